#!/usr/bin/env python3
"""Writes docs/ports.md from the code: every port with its interface, file, owner, installers,
fake, then every member with what answers it in the running client (the owner's class that
overrides it, or the line of base/ports/PortsAwaiting.txt), then the hooks that stay and the map
from the old hook names to the ports (scripts/ports-old-names.txt).

    gen-ports-doc.py ROOT                   write ROOT/docs/ports.md
    gen-ports-doc.py --check ROOT           fail when ROOT/docs/ports.md is not what the code gives
    gen-ports-doc.py --members-inc OUT ROOT write the member list the wiring test compiles
    gen-ports-doc.py --prune ROOT           take the members the owners answer now, and names that
                                            are no members, out of the awaiting list first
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

A call made before the owner has installed its port gets the Null answer, not the owner's: a
start step calls a member only after its owner's step. The start-order test
(`app/tests/StartOrderTest.cpp`) runs the client's start with a recording layer over every
port's Null object and fails on each member called before its owner, except the by-design
members below and a short list of its own, each with its reason.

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


AWAITING = "base/ports/PortsAwaiting.txt"
REGENERATE = "run python3 scripts/gen-ports-doc.py ."
OWN_SKIP = {"tests", "testing", "fuzz", "bench"}


class PortError(Exception):
    pass


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def awaiting(root):
    """{(port, member): (kind, text)} from the awaiting list; kind is "awaiting" or "by design"."""
    path = os.path.join(root, AWAITING)
    found = {}
    if not os.path.exists(path):
        return found
    for number, line in enumerate(read(path).splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split("\t") if f.strip()]
        where = "%s:%d" % (AWAITING, number)
        if len(fields) != 3 or "." not in fields[0] or fields[1] not in ("awaiting", "by design"):
            raise PortError("%s: want IXPort.Member<TAB>awaiting|by design<TAB>title or reason"
                            % where)
        port, member = fields[0].split(".", 1)
        if (port, member) in found:
            raise PortError("%s: %s.%s is listed twice" % (where, port, member))
        found[(port, member)] = (fields[1], fields[2])
    return found


def class_bodies(text):
    """(name, bases, body) of every class or struct defined in the text."""
    for m in re.finditer(r"\b(?:class|struct)\s+(\w+)(?:\s+final)?\s*:\s*([^{;()]*)\{", text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        bases = [re.sub(r"\b(public|protected|private|virtual)\b", "", b).strip()
                 for b in m.group(2).split(",")]
        yield m.group(1), bases, text[m.end():i - 1]


def overrides(body):
    """The names of the members the class body declares with override."""
    names, depth, start = [], 0, 0
    for i, c in enumerate(body):
        if c == "{":
            if depth == 0:
                names += declared_override(body[start:i])
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                start = i + 1
        elif c == ";" and depth == 0:
            names += declared_override(body[start:i])
            start = i + 1
    return names


def declared_override(decl):
    m = re.search(r"\)[\s\w&]*\boverride\b", decl)
    if not m:
        return []
    depth, i = 0, m.start()
    while i >= 0:
        depth += {")": 1, "(": -1}.get(decl[i], 0)
        if depth == 0:
            break
        i -= 1
    name = re.search(r"(\w+)\s*$", decl[:i])
    return [name.group(1)] if name else []


def owner_overrides(root, name, owner):
    """{member: [files]} of the members the owner's classes derived from the port override."""
    files = {}
    top = os.path.join(root, owner)
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS | OWN_SKIP)
        for f in sorted(filenames):
            if f.endswith((".h", ".cpp")):
                path = os.path.join(dirpath, f)
                files[os.path.relpath(path, root)] = strip_comments(read(path))
    classes = []
    for rel, text in files.items():
        for cls, bases, body in class_bodies(text):
            classes.append((cls, bases, body, rel))
    chain = {"I%sPort" % name, "CNull%sPort" % name}
    grew = True
    while grew:
        grew = False
        for cls, bases, _, _ in classes:
            if cls not in chain and any(b in chain for b in bases):
                chain.add(cls)
                grew = True
    # Where several of the owner's classes override a member, the deepest and fullest answers
    # for the running client (the script system's port over the bare machine's).
    own = [(cls, bases, overrides(body), rel) for cls, bases, body, rel in classes
           if cls in chain and any(b in chain for b in bases)]
    parents = {cls: bases for cls, bases, _, _ in own}

    def depth(cls):
        return 1 + max((depth(b) for b in parents.get(cls, []) if b in parents), default=0)

    own.sort(key=lambda c: (depth(c[0]), len(c[2])), reverse=True)
    found = {}
    for cls, bases, names, rel in own:
        for member in names:
            found.setdefault(member, [rel])
    return found


def member_table(root):
    """[(port, [(member, answer)])]: answer is ("provided", [files]), ("awaiting", title) or
    ("by design", reason)."""
    listed = awaiting(root)
    problems, table = [], []
    for name, owner in ports(root):
        port = "I%sPort" % name
        names = members(root, name)
        seen = set()
        for n in names:
            if n in seen:
                problems.append("%s.%s is overloaded: give each form its own name" % (port, n))
            seen.add(n)
        own = owner_overrides(root, name, owner)
        rows = []
        for n in names:
            files = own.get(n, [])
            kind = listed.get((port, n))
            if files and kind:
                problems.append("%s.%s is answered by %s now: take its line out of %s (run python3 "
                                "scripts/gen-ports-doc.py --prune .)" % (port, n, ", ".join(files), AWAITING))
            elif files:
                rows.append((n, ("provided", files)))
            elif kind:
                rows.append((n, kind))
            else:
                problems.append("%s.%s answers its Null value: provide it in its owner (%s/) or "
                                "add a line to %s with the title of the issue that builds it, "
                                "then %s" % (port, n, owner, AWAITING, REGENERATE))
        for (p, n) in listed:
            if p == port and n not in names:
                problems.append("%s lists %s.%s, which is no member of the port"
                                % (AWAITING, p, n))
        table.append((port, rows))
    ports_named = {"I%sPort" % n for n, _ in ports(root)}
    for (p, n) in listed:
        if p not in ports_named:
            problems.append("%s lists %s.%s, and %s is no port" % (AWAITING, p, n, p))
    if problems:
        raise PortError("\n".join(problems))
    return table


def answer_text(answer, titles):
    kind, what = answer
    if kind == "provided":
        text = ", ".join("`%s`" % f for f in what)
        if all(re.search(r"_ui\.(h|cpp)$", f) for f in what):
            text += " (windowed start)"
        return text
    if kind == "awaiting":
        return "awaiting (%d)" % titles[what]
    return "%s: %s" % (kind, what)


def render(root):
    out = [HEADER, "## The ports", "",
           "| port | file | owner | installed by | fake |", "|---|---|---|---|---|"]
    table = ports(root)
    for name, owner in table:
        inst = installers(root, name)
        who = ", ".join("`%s`" % f for f in inst) if inst else "not built yet"
        out.append("| `I%sPort` | `base/ports/%sPort.h` | `%s` | %s | `base/testing/%sPortFake.h` |"
                   % (name, name, owner, who, name))
    out += ["", "## Members", "",
            "What answers each member in the running client: the owner's file whose class",
            "overrides it (\"windowed start\": only once the windows are up), or the line of",
            "`%s`: \"awaiting\" the issue that builds it (its title at the end), or" % AWAITING,
            "\"by design\" where the client answers the Null value on purpose. The wiring test",
            "(`app/tests/WiringTest.cpp`) checks every row against the installed ports of the real",
            "start-up.", ""]
    table = member_table(root)
    titles = {}
    for _, rows in table:
        for _, (kind, what) in rows:
            if kind == "awaiting" and what not in titles:
                titles[what] = len(titles) + 1
    for port, rows in table:
        provided = sum(1 for _, a in rows if a[0] == "provided")
        out += ["### `%s` (%d of %d provided)" % (port, provided, len(rows)), "",
                "| member | answered by |", "|---|---|"]
        out += ["| `%s` | %s |" % (n, answer_text(a, titles)) for n, a in rows]
        out.append("")
    if titles:
        out += ["## What the awaiting members wait for", "",
                "\"awaiting (n)\" above: the issue titled", ""]
        out += ["%d. %s" % (n, t) for t, n in sorted(titles.items(), key=lambda i: i[1])]
        out.append("")
    moved, kept = old_names(root)
    if kept:
        out += ["## Hooks that stay", "", "| hook | why |", "|---|---|"]
        out += ["| `%s` | %s |" % k for k in kept]
    if moved:
        out += ["", "## Old hook names", "",
                "Issues written before the ports name the old hook sets and setters; each went here:", "",
                "| old name | now |", "|---|---|"]
        out += ["| `%s` | `%s` |" % m for m in moved]
    return "\n".join(out) + "\n"


def members_inc(root):
    out = ["// Written by scripts/gen-ports-doc.py from base/ports/*Port.h at build time.",
           "// TESS_PORT(IXPort, CNullXPort, XPort) then TESS_PORT_MEMBER(IXPort, Member)."]
    for name, _ in ports(root):
        out.append("TESS_PORT(I%sPort, CNull%sPort, %sPort)" % (name, name, name))
        out += ["TESS_PORT_MEMBER(I%sPort, %s)" % (name, n) for n in members(root, name)]
    return "\n".join(out) + "\n"


def prune(root):
    path = os.path.join(root, AWAITING)
    known = {(("I%sPort" % name), n): owner_overrides(root, name, owner).get(n)
             for name, owner in ports(root) for n in members(root, name)}
    kept = []
    for line in read(path).splitlines():
        key = tuple(line.split("\t", 1)[0].split(".", 1))
        if line.strip() and not line.startswith("#") and (key not in known or known[key]):
            print("%s: took out %s" % (AWAITING, ".".join(key)))
            continue
        kept.append(line)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(kept) + "\n")


def row_lines(text):
    """{(port, member): row} of the member rows of a ports.md text."""
    rows, port = {}, None
    for line in text.splitlines():
        m = re.match(r"### `(\w+)`", line)
        if m:
            port = m.group(1)
            continue
        m = re.match(r"\| `(\w+)` \| (.*) \|$", line)
        if port and m:
            rows[(port, m.group(1))] = m.group(2)
        if line.startswith("## ") and not line.startswith("## Members"):
            port = None
    return rows


def main(argv):
    check = "--check" in argv
    args = [a for a in argv[1:] if a != "--check"]
    inc = None
    if "--members-inc" in args:
        i = args.index("--members-inc")
        inc = args[i + 1]
        del args[i:i + 2]
    root = args[0] if args else "."
    if inc:
        text = members_inc(root)
        os.makedirs(os.path.dirname(os.path.abspath(inc)), exist_ok=True)
        with open(inc, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    if "--prune" in args:
        args.remove("--prune")
        root = args[0] if args else "."
        prune(root)
    try:
        text = render(root)
    except PortError as e:
        print(e)
        return 1
    path = os.path.join(root, "docs/ports.md")
    if check:
        current = read(path) if os.path.exists(path) else ""
        if current != text:
            want, have = row_lines(text), row_lines(current)
            for key in sorted(want):
                if key not in have:
                    print("docs/ports.md has no row for %s.%s" % key)
                elif have[key] != want[key]:
                    print("docs/ports.md answers %s.%s by %s, the code by %s"
                          % (key + (have[key], want[key])))
            for key in sorted(have):
                if key not in want:
                    print("docs/ports.md has a row for %s.%s, which is no member" % key)
            print("docs/ports.md is out of date: " + REGENERATE)
            return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
