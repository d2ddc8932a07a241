#!/usr/bin/env python3
"""Times start-ups against references: `trolm run` of a script whose Main returns 1 beside `lua5.4`
of an empty script, `tessarand --version` beside `lua5.4 -v`, and the client's start to its first
idle event beside a minimal wxWidgets program's (bench/MinimalWx_ui.cpp: what GTK itself costs).
Each pair's runs alternate, so that both meet the same load of the machine; the best wall time of
the runs stands for an idle machine and the median for the load of this one. Prints the ratios
ours/reference of each pair.

The first-idle pair needs a display: without DISPLAY it runs under `xvfb-run -a`. Both programs
say "first idle" on standard output at that event (the client when TESSARAND_FIRST_IDLE_EXIT is
set) and then end; the time runs from the start to that line. The client runs in a folder of its
own (base folder, settings, runtime folder), started once before the timed runs so that these
time a usual start rather than the first one.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

GOAL = 2.0


def run_once(argv):
    """Wall-clock seconds of one run, or None when it failed. The end is waited for by the kernel,
    not polled: a wait with a time limit polls at growing intervals, which would add up to half
    the run's time to it."""
    start = time.perf_counter()
    with subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as process:
        limit = threading.Timer(60, process.kill)
        limit.start()
        code = process.wait()
        seconds = time.perf_counter() - start
        limit.cancel()
    return seconds if code == 0 else None


FIRST_IDLE = b"first idle"


def run_to_first_idle(argv, env=None):
    """Wall-clock seconds from the start to the program's "first idle" line, or None when the
    line did not come or the program then failed."""
    start = time.perf_counter()
    with subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          env=env) as process:
        seconds = None
        for line in process.stdout:
            if line.strip() == FIRST_IDLE:
                seconds = time.perf_counter() - start
                break
        process.stdout.close()
        try:
            code = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            return None
    return seconds if code == 0 else None


def compare(label, ours, theirs, repeat, runner=run_once):
    """Runs the two commands alternately; prints their times and ratios. False when one failed."""
    times = {"ours": [], "theirs": []}
    for _ in range(repeat):
        for name, argv in (("ours", ours), ("theirs", theirs)):
            seconds = runner(argv)
            if seconds is None:
                print("startup: %s failed" % " ".join(argv), file=sys.stderr)
                return False
            times[name].append(seconds)
    best = {name: min(values) for name, values in times.items()}
    median = {name: statistics.median(values) for name, values in times.items()}
    print("%s: best %.2f ms against %.2f ms, median %.2f ms against %.2f ms (%d runs each)" %
          (label, best["ours"] * 1e3, best["theirs"] * 1e3, median["ours"] * 1e3,
           median["theirs"] * 1e3, repeat))
    print("ratio %s best %.2f, median %.2f (goal %.1f)" %
          (label, best["ours"] / best["theirs"], median["ours"] / median["theirs"], GOAL))
    return True


def first_idle_env(folder):
    """The environment of a client that starts on its own base, settings and runtime folders
    below folder and ends at its first idle event."""
    env = dict(os.environ)
    for variable, name in (("TESSARAND_HOME", "home"), ("TESSARAND_CONFIG", "config"),
                           ("XDG_RUNTIME_DIR", "run")):
        path = Path(folder) / name
        path.mkdir(mode=0o700)
        env[variable] = str(path)
    env["TESSARAND_FIRST_IDLE_EXIT"] = "1"
    return env


def compare_first_idle(client, reference, repeat):
    """The client's start to its first idle event against the minimal wxWidgets program's."""
    with tempfile.TemporaryDirectory() as folder:
        env = first_idle_env(folder)

        def runner(argv):
            return run_to_first_idle(argv, env if argv[0] == str(client) else None)

        # The first start makes the base folder and the settings.
        if runner([str(client)]) is None:
            print("startup: %s did not reach its first idle event" % client, file=sys.stderr)
            return False
        return compare("tessarand first idle/minimal wx", [str(client)], [str(reference)],
                       repeat, runner)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trolm", help="the trolm program")
    parser.add_argument("--tessarand", help="the client program (default: beside trolm's build)")
    parser.add_argument("--minimal-wx", help="the minimal wxWidgets program (default: in the "
                        "build's bench folder)")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--repeat", type=int, default=30)
    parser.add_argument("--first-idle-only", action="store_true",
                        help="time only the client's start to its first idle event")
    args = parser.parse_args()

    lua = shutil.which(args.lua)
    if not lua:
        print("startup: %s not found" % args.lua, file=sys.stderr)
        return 2
    trolm = Path(args.trolm).resolve()
    # build/<preset>/tools/trolm/trolm beside build/<preset>/app/tessarand
    client = Path(args.tessarand) if args.tessarand else trolm.parents[2] / "app" / "tessarand"
    # build/<preset>/bench/minimal_wx
    reference = (Path(args.minimal_wx) if args.minimal_wx
                 else trolm.parents[2] / "bench" / "minimal_wx")
    for program in (client, reference):
        if not os.access(program, os.X_OK):
            print("startup: %s not found" % program, file=sys.stderr)
            return 2
    client = client.resolve()
    reference = reference.resolve()
    if args.first_idle_only:
        return 0 if compare_first_idle(client, reference, args.repeat) else 1
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        ours = Path(folder) / "one.uni"
        ours.write_text("FUNCTION Main()\nRETURN 1\n")
        theirs = Path(folder) / "empty.lua"
        theirs.write_text("")
        ok = compare("trolm run/lua5.4", [str(trolm), "run", str(ours)], [lua, str(theirs)],
                     args.repeat) and ok
    ok = compare("tessarand --version/lua5.4 -v", [str(client), "--version"],
                 [lua, "-v"], args.repeat) and ok
    sys.stdout.flush()
    if os.environ.get("DISPLAY"):
        ok = compare_first_idle(client, reference, args.repeat) and ok
    elif shutil.which("xvfb-run"):
        again = ["xvfb-run", "-a", sys.executable, str(Path(__file__).resolve()), str(trolm),
                 "--tessarand", str(client), "--minimal-wx", str(reference), "--lua", args.lua,
                 "--repeat", str(args.repeat), "--first-idle-only"]
        ok = subprocess.run(again).returncode == 0 and ok
    else:
        print("startup: no display and no xvfb-run: the first-idle pair is not timed",
              file=sys.stderr)
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
