#!/usr/bin/env python3
"""Times the start-up of trolm against that of Lua: `trolm run` of a script whose Main returns 1
beside `lua5.4` of an empty script, each the best wall-clock time of several runs, and prints
the ratio ours/Lua. The runs alternate, so that both meet the same load of the machine.
"""

import argparse
import os
import shutil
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trolm", help="the trolm program")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--repeat", type=int, default=20)
    args = parser.parse_args()

    lua = shutil.which(args.lua)
    if not lua:
        print("startup: %s not found" % args.lua, file=sys.stderr)
        return 2
    trolm = os.path.abspath(args.trolm)
    with tempfile.TemporaryDirectory() as folder:
        ours = Path(folder) / "one.uni"
        ours.write_text("FUNCTION Main()\nRETURN 1\n")
        theirs = Path(folder) / "empty.lua"
        theirs.write_text("")
        commands = {"trolm": [trolm, "run", str(ours)], "lua": [lua, str(theirs)]}
        best = {name: None for name in commands}
        for _ in range(args.repeat):
            for name, argv in commands.items():
                seconds = run_once(argv)
                if seconds is None:
                    print("startup: %s failed" % " ".join(argv), file=sys.stderr)
                    return 1
                best[name] = seconds if best[name] is None else min(best[name], seconds)
    ratio = best["trolm"] / best["lua"]
    print("start-up (best of %d): trolm run %.1f ms, lua5.4 %.1f ms" %
          (args.repeat, best["trolm"] * 1e3, best["lua"] * 1e3))
    print("ratio trolm/lua start-up %.2f (goal %.1f)" % (ratio, GOAL))
    return 0


if __name__ == "__main__":
    sys.exit(main())
