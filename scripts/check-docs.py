#!/usr/bin/env python3
"""Fails when a document repeats itself or grows a table cell past a few lines.

    check-docs.py ROOT            check ROOT/README.md and ROOT/docs/*.md
    check-docs.py --selftest DIR  check that DIR/good passes and DIR/bad/* each fail

A line counts as repeated when another line of the same document reads the same once
whitespace is collapsed; blank lines, fences, table rules and lines under 40 characters (list
markers, closing braces, short headings) do not count. So does a sentence of 60 characters or
more that the document already holds, wherever it stands. Lines inside code blocks do not count:
examples may well repeat a statement.
"""
import glob
import os
import re
import sys

MAX_CELL = 600
MIN_LINE = 40
MIN_SENTENCE = 60
SENTENCE_END_RE = re.compile(r"(?<=[.!?])\s+")
RULE_RE = re.compile(r"^[\s|:\-+=*_#>`]*$")


def cells(line):
    """The cells of a table row; escaped bars and bars in code spans stay inside a cell."""
    out, cur, in_code, i = [], [], False, 0
    while i < len(line):
        c = line[i]
        if c == "\\" and i + 1 < len(line):
            cur.append(line[i:i + 2])
            i += 2
            continue
        if c == "`":
            in_code = not in_code
        if c == "|" and not in_code:
            out.append("".join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    out.append("".join(cur))
    return [c.strip() for c in out[1:-1]] if line.strip().startswith("|") else []


def check_text(name, text):
    problems = []
    seen = {}
    sentences = {}
    in_fence = False
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        row = cells(line)
        for cell in row:
            if len(cell) > MAX_CELL:
                problems.append("%s:%d: a table cell of %d characters (at most %d): %.60s..." %
                                (name, number, len(cell), MAX_CELL, cell))
        key = " ".join(stripped.split())
        if len(key) < MIN_LINE or RULE_RE.match(key):
            continue
        if key in seen:
            problems.append("%s:%d: repeats line %d: %.80s" % (name, number, seen[key], key))
            continue
        seen[key] = number
        for part in row or [key]:
            for sentence in SENTENCE_END_RE.split(part):
                sentence = " ".join(sentence.split())
                if len(sentence) < MIN_SENTENCE:
                    continue
                if sentence in sentences and sentences[sentence] != number:
                    problems.append("%s:%d: repeats a sentence of line %d: %.80s" %
                                    (name, number, sentences[sentence], sentence))
                sentences.setdefault(sentence, number)
    return problems


def check_files(paths, top):
    problems = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            problems += check_text(os.path.relpath(path, top), f.read())
    return problems


def documents(root):
    paths = sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    readme = os.path.join(root, "README.md")
    return ([readme] if os.path.exists(readme) else []) + paths


def selftest(folder):
    failures = []
    good = check_files(sorted(glob.glob(os.path.join(folder, "good", "*.md"))), folder)
    failures += ["good case fails: " + p for p in good]
    for path in sorted(glob.glob(os.path.join(folder, "bad", "*.md"))):
        if not check_files([path], folder):
            failures.append("bad case passes: " + os.path.relpath(path, folder))
    for f in failures:
        print(f)
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--selftest":
        sys.exit(selftest(sys.argv[2]))
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    problems = check_files(documents(sys.argv[1]), sys.argv[1])
    for p in problems:
        print(p)
    print("docs: %d problem(s)" % len(problems))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
