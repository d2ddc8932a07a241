#!/usr/bin/env python3
"""Writes docs/ports.md from the code: every port with its interface, file, owner, installers,
fake and members, then the hooks that stay and the map from the old hook names to the ports
(scripts/ports-old-names.txt).

    gen-ports-doc.py ROOT           write ROOT/docs/ports.md
    gen-ports-doc.py --check ROOT   fail when ROOT/docs/ports.md is not what the code gives
"""
import os
import re
import sys

SKIP_DIRS = {"build", ".git", "docs", "data", "tests", "testing", "scripts", "bench", "fuzz"}
SOURCE_EXT = (".h", ".cpp", ".inc")

HEADER = """# Ports

Lower subsystems call higher ones only through ports: one abstract interface per owning
subsystem, declared in `base/ports/`, with a `Null` implementation that gives every member's
"none" answer and a recording fake in `base/testing/`. The owner installs its implementation at
start-up (`Install<Name>OwnPort()`, which hands it to `Install<Name>Port`); callers take a stable
copy (`<Name>Port()`, never null) and call through it, so a port installed or taken out by
another thread never leaves a caller between a test and a call (`base/ports/Port.h`). Tests install a fake for a scope with `CScopedPort`.

This file is written by `scripts/gen-ports-doc.py` from the code; a test fails when it is out of
date. Run `python3 scripts/gen-ports-doc.py .` after changing a port.
"""


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
        for name in sorted(filenames):
            if name.endswith(SOURCE_EXT):
                path = os.path.join(dirpath, name)
                yield os.path.relpath(path, root), path


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def ports(root):
    text = read(os.path.join(root, "base/ports/Ports.cpp"))
    return re.findall(r'\{"(\w+)", "([\w/]+)", &\w+\}', text)


def members(root, name):
    text = read(os.path.join(root, "base/ports", name + "Port.h"))
    m = re.search(r"class I%sPort \{(.*?)\n\};" % name, text, re.S)
    body = re.sub(r"//[^\n]*", "", m.group(1)) if m else ""
    found = re.findall(r"virtual\s+[^;{]*?\b(\w+)\s*\(", body)
    return [n for n in found if n != "I%sPort" % name]


def installers(root, name):
    call = re.compile(r"\bInstall%s(?:Own)?Port\s*\(" % name)
    found = []
    for rel, path in sources(root):
        if rel.startswith("base/ports/") or not rel.endswith(".cpp"):
            continue
        if call.search(read(path)):
            found.append(rel)
    return found


def old_names(root):
    path = os.path.join(root, "scripts/ports-old-names.txt")
    if not os.path.exists(path):
        return [], []
    moved, kept = [], []
    for line in read(path).splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split("\t")]
        if fields[0] == "kept" and len(fields) >= 3:
            kept.append((fields[1], fields[2]))
        elif len(fields) >= 2:
            moved.append((fields[0], fields[1]))
    return moved, kept


def render(root):
    out = [HEADER, "## The ports", "",
           "| port | file | owner | installed by | fake |", "|---|---|---|---|---|"]
    table = ports(root)
    for name, owner in table:
        inst = installers(root, name)
        who = ", ".join("`%s`" % f for f in inst) if inst else "not built yet"
        out.append("| `I%sPort` | `base/ports/%sPort.h` | `%s` | %s | `base/testing/%sPortFake.h` |"
                   % (name, name, owner, who, name))
    out.append("")
    out.append("## Members")
    out.append("")
    for name, _ in table:
        names = members(root, name)
        out.append("- `I%sPort`: %s" % (name, ", ".join("`%s`" % n for n in names) if names else "none yet"))
    moved, kept = old_names(root)
    if kept:
        out += ["", "## Hooks that stay", "", "| hook | why |", "|---|---|"]
        out += ["| `%s` | %s |" % k for k in kept]
    if moved:
        out += ["", "## Old hook names", "",
                "Issues written before the ports name the old hook sets and setters; each went here:", "",
                "| old name | now |", "|---|---|"]
        out += ["| `%s` | `%s` |" % m for m in moved]
    return "\n".join(out) + "\n"


def main(argv):
    check = "--check" in argv
    args = [a for a in argv[1:] if a != "--check"]
    root = args[0] if args else "."
    text = render(root)
    path = os.path.join(root, "docs/ports.md")
    if check:
        current = read(path) if os.path.exists(path) else ""
        if current != text:
            print("docs/ports.md is out of date: run python3 scripts/gen-ports-doc.py .")
            return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
