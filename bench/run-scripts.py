#!/usr/bin/env python3
"""Times the script programs in bench/scripts against their Lua twins.

Each NAME.uni runs with `trolm run NAME.uni` (its FUNCTION Main), each NAME.lua with lua5.4 and
with `luajit -joff` (its interpreter alone), in the same run. All must print the same result. The
table gives the best CPU time (user + system, of the child alone) of each over several runs and
the ratios ours/lua5.4 and ours/luajit. A program that runs longer than LONG seconds is timed
once only. A missing luajit leaves its columns empty.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

LONG = 5.0
TIMEOUT = 300.0


def run_once(argv):
    """CPU seconds, exit code, stdout and stderr of one run."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen(argv, stdout=out, stderr=err)
        try:
            child.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            return TIMEOUT, None, b"", b"timed out after %d s" % TIMEOUT
        # The child is reaped by wait(); its CPU time comes from the usage of reaped children.
        out.seek(0)
        err.seek(0)
        return None, child.returncode, out.read(), err.read()


def cpu_run(argv):
    """Like run_once, with the child's own CPU seconds measured."""
    before = os.times()
    _, code, out, err = run_once(argv)
    after = os.times()
    seconds = (after.children_user - before.children_user +
               after.children_system - before.children_system)
    return seconds, code, out, err


def best_of(argv, repeat):
    """The best CPU time of up to repeat runs; stops at the first failure or a long run."""
    best = None
    code, out, err = None, b"", b""
    for _ in range(repeat):
        seconds, code, out, err = cpu_run(argv)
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


def first_line(data):
    lines = data.decode("latin-1").strip().splitlines()
    return lines[0] if lines else ""


def ratio_text(ours, theirs):
    if ours is None or theirs is None or theirs <= 0:
        return "%9s" % "-"
    return "%9.2f" % (ours / theirs)


def time_text(seconds):
    return "%9.3f" % seconds if seconds is not None else "%9s" % "-"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trolm", help="the trolm program")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--luajit", default="luajit")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--dir", default=str(Path(__file__).resolve().parent / "scripts"))
    parser.add_argument("names", nargs="*", help="only these programs")
    args = parser.parse_intermixed_args()

    lua = shutil.which(args.lua)
    if not lua:
        print("run-scripts: %s not found" % args.lua, file=sys.stderr)
        return 2
    luajit = shutil.which(args.luajit)
    if not luajit:
        print("run-scripts: %s not found, its columns stay empty" % args.luajit, file=sys.stderr)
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
    print("CPU seconds, best of %d; start-up: ours %s, lua5.4 %s" %
          (args.repeat, time_text(start_ours).strip(), time_text(start_lua).strip()))
    print("%-10s %9s %9s %9s %9s %9s  %s" %
          ("program", "ours", "lua5.4", "luajit", "/lua5.4", "/luajit", "result"))
    failures = 0
    for ours in programs:
        name = ours.stem
        twin = ours.with_suffix(".lua")
        if not twin.exists():
            print("%-10s no Lua twin" % name)
            failures += 1
            continue
        lua_time, lua_code, lua_out, lua_err = best_of([lua, str(twin)], args.repeat)
        jit_time, jit_code, jit_out, jit_err = None, 0, lua_out, b""
        if luajit:
            jit_time, jit_code, jit_out, jit_err = best_of([luajit, "-joff", str(twin)],
                                                           args.repeat)
        our_time, our_code, our_out, our_err = best_of([trolm, "run", str(ours)], args.repeat)
        if lua_time is None:
            print("%-10s lua5.4 failed (exit %s): %s" % (name, lua_code, first_line(lua_err)))
            failures += 1
        elif luajit and jit_time is None:
            print("%-10s luajit failed (exit %s): %s" % (name, jit_code, first_line(jit_err)))
            failures += 1
        elif our_time is None:
            why = first_line(our_err) or first_line(our_out)
            print("%-10s ours failed (exit %s): %s" % (name, our_code, why))
            failures += 1
        elif our_out != lua_out or jit_out != lua_out:
            print("%-10s results differ: ours %r, lua5.4 %r, luajit %r" %
                  (name, short(our_out), short(lua_out), short(jit_out)))
            failures += 1
        else:
            print("%-10s %s %s %s %s %s  %s" %
                  (name, time_text(our_time), time_text(lua_time), time_text(jit_time),
                   ratio_text(our_time, lua_time), ratio_text(our_time, jit_time),
                   short(our_out)))
        sys.stdout.flush()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
