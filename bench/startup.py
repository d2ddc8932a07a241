#!/usr/bin/env python3
"""Times start-ups against Lua's: `trolm run` of a script whose Main returns 1 beside `lua5.4` of
an empty script, and `tessarand --version` beside `lua5.4 -v`. Each pair's runs alternate, so
that both meet the same load of the machine; the best wall time of the runs stands for an idle
machine and the median for the load of this one. Prints the ratios ours/Lua of both.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

GOAL = 2.0


def run_once(argv):
    """Wall-clock seconds of one run, or None when it failed."""
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=60)
    seconds = time.perf_counter() - start
    return seconds if done.returncode == 0 else None


def compare(label, ours, theirs, repeat):
    """Runs the two commands alternately; prints their times and ratios. False when one failed."""
    times = {"ours": [], "theirs": []}
    for _ in range(repeat):
        for name, argv in (("ours", ours), ("theirs", theirs)):
            seconds = run_once(argv)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trolm", help="the trolm program")
    parser.add_argument("--tessarand", help="the client program (default: beside trolm's build)")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--repeat", type=int, default=30)
    args = parser.parse_args()

    lua = shutil.which(args.lua)
    if not lua:
        print("startup: %s not found" % args.lua, file=sys.stderr)
        return 2
    trolm = Path(args.trolm).resolve()
    # build/<preset>/tools/trolm/trolm beside build/<preset>/app/tessarand
    client = Path(args.tessarand) if args.tessarand else trolm.parents[2] / "app" / "tessarand"
    if not os.access(client, os.X_OK):
        print("startup: %s not found" % client, file=sys.stderr)
        return 2
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        ours = Path(folder) / "one.uni"
        ours.write_text("FUNCTION Main()\nRETURN 1\n")
        theirs = Path(folder) / "empty.lua"
        theirs.write_text("")
        ok = compare("trolm run/lua5.4", [str(trolm), "run", str(ours)], [lua, str(theirs)],
                     args.repeat) and ok
    ok = compare("tessarand --version/lua5.4 -v", [str(client.resolve()), "--version"],
                 [lua, "-v"], args.repeat) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
