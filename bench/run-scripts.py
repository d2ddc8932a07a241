#!/usr/bin/env python3
"""Times the script programs in bench/scripts against their Lua twins.

Each NAME.uni runs with `trolm run NAME.uni` (its FUNCTION Main), each NAME.lua with lua5.4 and
with `luajit -joff` (its interpreter alone), in the same run. All must print the same result. The
table gives the best CPU time (user + system, of the child alone, to the microsecond) of each
over several rounds, in which the three take turns so that they meet the same load of the
machine, and the ratios ours/lua5.4 and ours/luajit. A program that runs longer than LONG seconds is timed
once only. A missing luajit leaves its columns empty.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

LONG = 5.0
TIMEOUT = 300.0


def cpu_run(argv):
    """CPU seconds (user + system of the child, to the microsecond), exit code, stdout and stderr
    of one run; a run past TIMEOUT is killed and counts as TIMEOUT seconds."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen(argv, stdout=out, stderr=err)
        killer = threading.Timer(TIMEOUT, child.kill)
        killer.start()
        try:
            # wait4 answers the child's own usage; the clock ticks of os.times are 10 ms.
            _, status, usage = os.wait4(child.pid, 0)
        finally:
            killer.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)
        if status and os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL:
            return TIMEOUT, None, b"", b"timed out after %d s" % TIMEOUT
        out.seek(0)
        err.seek(0)
        return usage.ru_utime + usage.ru_stime, child.returncode, out.read(), err.read()


class Best:
    """The best CPU time of one command over the rounds, or its first failure."""

    def __init__(self, argv):
        self.argv = argv
        self.seconds, self.code, self.out, self.err = None, 0, b"", b""
        self.done = False

    def run(self):
        if self.done:
            return
        seconds, self.code, self.out, self.err = cpu_run(self.argv)
        if self.code != 0:
            self.seconds, self.done = None, True
            return
        self.seconds = seconds if self.seconds is None else min(self.seconds, seconds)
        self.done = seconds > LONG


def best_of(commands, repeat):
    """Runs the commands in turn, repeat rounds of each, so that all of them meet the same load
    of the machine; stops a command at its first failure or long run."""
    bests = [Best(argv) for argv in commands]
    for _ in range(repeat):
        for best in bests:
            best.run()
    return bests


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
        start_ours, start_lua = (best.seconds for best in best_of(
            [[trolm, "run", str(empty_ours)], [lua, str(empty_lua)]], 10))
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
        commands = [[trolm, "run", str(ours)], [lua, str(twin)]]
        if luajit:
            commands.append([luajit, "-joff", str(twin)])
        bests = best_of(commands, args.repeat)
        our_time, our_code, our_out, our_err = (bests[0].seconds, bests[0].code, bests[0].out,
                                                bests[0].err)
        lua_time, lua_code, lua_out, lua_err = (bests[1].seconds, bests[1].code, bests[1].out,
                                                bests[1].err)
        jit_time, jit_code, jit_out, jit_err = None, 0, lua_out, b""
        if luajit:
            jit_time, jit_code, jit_out, jit_err = (bests[2].seconds, bests[2].code, bests[2].out,
                                                    bests[2].err)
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
