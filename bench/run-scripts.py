#!/usr/bin/env python3
"""Times the script programs in bench/scripts against their Lua twins.

Each NAME.uni runs with `trolm run NAME.uni` (its FUNCTION Main), each NAME.lua with lua5.4, in
the same run. Both must print the same result; the table gives the best wall-clock time of each
and the ratio ours/Lua. A program that runs longer than LONG seconds is timed once only.
The start-up of each program (an empty Main, an empty Lua file) is timed too; the last column is
the ratio of the times without it, which is what the machine itself does.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

LONG = 5.0
TIMEOUT = 300.0


def run_once(argv):
    """Wall-clock seconds, exit code, stdout and stderr of one run."""
    start = time.perf_counter()
    try:
        done = subprocess.run(argv, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return TIMEOUT, None, b"", b"timed out after %d s" % TIMEOUT
    return time.perf_counter() - start, done.returncode, done.stdout, done.stderr


def best_of(argv, repeat):
    """The best time of up to repeat runs; stops at the first failure or a long run."""
    best = None
    for _ in range(repeat):
        seconds, code, out, err = run_once(argv)
        if code != 0:
            return None, code, out, err
        best = seconds if best is None else min(best, seconds)
        if seconds > LONG:
            break
    return best, code, out, err


def short(data, width=24):
    """A result as the table shows it: its first characters and, when cut, its length."""
    text = data.decode("latin-1").rstrip("\n")
    if len(text) <= width:
        return text
    return "%s... (%d chars)" % (text[:width - 12], len(text))


def seconds_text(seconds):
    return "%.3f s" % seconds if seconds is not None else "failed"


def first_line(data):
    lines = data.decode("latin-1").strip().splitlines()
    return lines[0] if lines else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trolm", help="the trolm program")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--dir", default=str(Path(__file__).resolve().parent / "scripts"))
    parser.add_argument("names", nargs="*", help="only these programs")
    args = parser.parse_intermixed_args()

    lua = shutil.which(args.lua)
    if not lua:
        print("run-scripts: %s not found" % args.lua, file=sys.stderr)
        return 2
    trolm = os.path.abspath(args.trolm)
    programs = sorted(Path(args.dir).glob("*.uni"))
    if args.names:
        programs = [p for p in programs if p.stem in args.names]

    with tempfile.TemporaryDirectory() as folder:
        empty_ours = Path(folder) / "empty.uni"
        empty_ours.write_text("FUNCTION Main()\nRETURN 0\n")
        empty_lua = Path(folder) / "empty.lua"
        empty_lua.write_text("")
        start_ours = best_of([trolm, "run", str(empty_ours)], 5)[0]
        start_lua = best_of([lua, str(empty_lua)], 5)[0]
    print("start-up: ours %s, Lua %s" % (seconds_text(start_ours), seconds_text(start_lua)))

    print("%-12s %10s %10s %9s %9s  %s" %
          ("program", "ours (s)", "Lua (s)", "ours/Lua", "net", "result"))
    failures = 0
    for ours in programs:
        twin = ours.with_suffix(".lua")
        if not twin.exists():
            print("%-12s no Lua twin" % ours.stem)
            failures += 1
            continue
        lua_time, lua_code, lua_out, lua_err = best_of([lua, str(twin)], args.repeat)
        our_time, our_code, our_out, our_err = best_of([trolm, "run", str(ours)], args.repeat)
        name = ours.stem
        lua_text = "%10.3f" % lua_time if lua_time is not None else "%10s" % "failed"
        if lua_time is None:
            print("%-12s %10s %s  Lua failed (exit %s): %s" %
                  (name, "-", lua_text, lua_code, first_line(lua_err)))
            failures += 1
        elif our_time is None:
            why = first_line(our_err) or first_line(our_out)
            print("%-12s %10s %s %9s %9s  ours failed (exit %s): %s" %
                  (name, "failed", lua_text, "-", "-", our_code, why))
            failures += 1
        elif our_out != lua_out:
            print("%-12s %10.3f %s %9s %9s  results differ: ours %r, Lua %r" %
                  (name, our_time, lua_text, "-", "-", short(our_out), short(lua_out)))
            failures += 1
        else:
            ratio = our_time / lua_time if lua_time > 0 else float("inf")
            net = "-"
            if start_ours is not None and start_lua is not None:
                net_ours = max(our_time - start_ours, 0.0)
                net_lua = lua_time - start_lua
                net = "%9.2f" % (net_ours / net_lua) if net_lua > 0 else "-"
            print("%-12s %10.3f %s %9.2f %9s  %s" %
                  (name, our_time, lua_text, ratio, net, short(our_out)))
        sys.stdout.flush()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
