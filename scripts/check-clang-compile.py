#!/usr/bin/env python3
"""Compiles a few sources with the fuzz configuration's compiler and flags (clang), so that code
only clang refuses shows in the ordinary test run and not first in ./fuzz.sh.

usage: check-clang-compile.py SOURCE_DIR WORK_DIR FILE...   (FILE relative to SOURCE_DIR)
Exit 0 when every file compiles, 1 when one does not, 77 when there is no clang.
"""
import json
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

SKIP = 77


def preset_cache_variables(source: Path, name: str) -> dict:
    """The cache variables of a configure preset with those of the presets it inherits."""
    presets = {p["name"]: p for p in json.loads((source / "CMakePresets.json").read_text())
               ["configurePresets"]}
    chain, variables = [name], {}
    while chain:
        preset = presets[chain.pop()]
        for key, value in preset.get("cacheVariables", {}).items():
            variables.setdefault(key, value)
        inherits = preset.get("inherits", [])
        chain.extend([inherits] if isinstance(inherits, str) else inherits)
    return variables


def syntax_only(command: str) -> list:
    """The compile command without its outputs, checking syntax and semantics only."""
    args, out, skip = shlex.split(command), [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-MT", "-MF"):
            skip = True
        elif arg not in ("-MD", "-c"):
            out.append(arg)
    return out + ["-fsyntax-only"]


def main(argv: list) -> int:
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, work, files = Path(argv[1]).resolve(), Path(argv[2]), argv[3:]
    variables = preset_cache_variables(source, "fuzz")
    if not shutil.which(variables.get("CMAKE_CXX_COMPILER", "clang++")):
        print("no clang: nothing checked")
        return SKIP
    configure = ["cmake", "-S", str(source), "-B", str(work), "-G", "Ninja",
                 "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"]
    configure += [f"-D{key}={value}" for key, value in variables.items()]
    done = subprocess.run(configure, capture_output=True, text=True)
    if done.returncode != 0:
        print(done.stdout + done.stderr)
        return 1
    commands = {}
    for entry in json.loads((work / "compile_commands.json").read_text()):
        commands.setdefault(str(Path(entry["file"]).resolve()), entry)

    def check(name: str):
        entry = commands.get(str((source / name).resolve()))
        if entry is None:
            return name, 1, "not a source of the fuzz configuration"
        run = subprocess.run(syntax_only(entry["command"]), cwd=entry["directory"],
                             capture_output=True, text=True)
        return name, run.returncode, run.stderr

    failed = 0
    with ThreadPoolExecutor(2) as pool:
        for name, code, errors in pool.map(check, files):
            print(("ok    " if code == 0 else "FAIL  ") + name)
            if code != 0:
                failed += 1
                print(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
