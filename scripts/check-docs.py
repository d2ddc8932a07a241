#!/usr/bin/env python3
"""Keeps the documents short, true and in their shape.

    check-docs.py ROOT            check ROOT/README.md and ROOT/docs/*.md
    check-docs.py --selftest DIR  check that DIR/good passes and DIR/bad/* each fail for the
                                  rule they are named after (up to the first ".")

Rules (each problem is tagged with its rule):
  repeated-line      a line reads the same as another line of the same document once
                     whitespace is collapsed; blank lines, fences, table rules and lines under 40
                     characters (list markers, closing braces, short headings) do not count
  repeated-sentence  a sentence of 60 characters or more that the document already holds,
                     wherever it stands
  long-cell          a table cell over 600 characters
  long-paragraph     a paragraph over 1,200 characters: a run of non-blank lines, where a
                     heading, a list item and a table row each start a paragraph of their own
  long-map           docs/architecture.md over 300 lines: it is the map, the detail goes to the
                     libraries' documents
  missing-doc        a row of the map's table of libraries (the table whose header starts with
                     "folder") links no document of docs/, or links one that does not exist; or a
                     library folder of the top CMakeLists.txt (add_subdirectory) has no row
  walk               the map has fewer than three walks through the code (sections whose
                     heading starts "Walk"), or a walk names fewer than 5 or more than 10 files
                     (source paths with a folder, in backticks)
  walk-name          a step of a walk (a numbered item) names a function or type in backticks
                     (`Name`, `CClass::Name`, `Name(0)`) that none of the step's files holds
                     (a file's .h or .cpp twin counts with it)
  no-read-first      a library's document does not open (within its first 15 lines) with a
                     "Read first:" paragraph naming the three to five headers to read first
  missing-path       a document names a file that does not exist: a link's target, or a
                     source path in backticks (a name ending .h, .cpp, .py, .sh, .cmake, .md,
                     .txt or .json, or a folder ending "/"). A path with folders may stand for
                     any file of the tree that ends with it (`files/File.h` for
                     platform/files/File.h); a bare file name for any file of that name
Lines inside code blocks do not count: examples may well repeat a statement or name a file.
"""
import glob
import os
import re
import sys

MAX_CELL = 600
MAX_PARAGRAPH = 1200
MAX_MAP_LINES = 300
READ_FIRST_WITHIN = 15
READ_FIRST_COUNT = (3, 5)
MIN_WALKS = 3
WALK_FILES = (5, 10)
MIN_LINE = 40
MIN_SENTENCE = 60
SENTENCE_END_RE = re.compile(r"(?<=[.!?])\s+")
RULE_RE = re.compile(r"^[\s|:\-+=*_#>`]*$")
BLOCK_START_RE = re.compile(r"^\s*(#{1,6}\s|[-*+]\s|\d+[.)]\s|\|)")
CODE_SPAN_RE = re.compile(r"`([^`\n]+)`")
LINK_RE = re.compile(r"(?<!\\)\]\(([^)\s]+)\)")
SOURCE_PATH_RE = re.compile(
    r"^[A-Za-z0-9_][A-Za-z0-9_.\-/]*\.(h|hpp|cpp|c|py|sh|cmake|md|txt|json)$")
IDENTIFIER_RE = re.compile(r"^(?:[A-Za-z_]\w*::)*([A-Za-z_]\w*)(?:\(.*\))?$")
STEP_RE = re.compile(r"^\d+[.)]\s")
FOLDER_RE = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.\-]*/([A-Za-z0-9_.\-]+/)*$")
NOT_LIBRARIES = {"testsupport", "tools", "bench", "fuzz"}
SUBDIRECTORY_RE = re.compile(r"^\s*add_subdirectory\(\s*([\w/.-]+)", re.M)
SKIPPED_FOLDERS = {".git", "node_modules", "__pycache__"}
MAP = os.path.join("docs", "architecture.md")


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


def prose_lines(text):
    """(number, line) of every line outside code blocks; fences themselves are left out."""
    in_fence = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.strip().startswith("```"):
            in_fence = not in_fence
            continue
        if not in_fence:
            yield number, line


def paragraphs(text):
    """(first line number, text with whitespace collapsed) of every paragraph."""
    out, start, words = [], 0, []
    for number, line in prose_lines(text):
        if not line.strip() or BLOCK_START_RE.match(line):
            if words:
                out.append((start, " ".join(words)))
            start, words = number, []
        if line.strip():
            if not words:
                start = number
            words += line.split()
    if words:
        out.append((start, " ".join(words)))
    return out


def check_text(name, text):
    problems = []
    seen = {}
    sentences = {}
    for number, line in prose_lines(text):
        stripped = line.strip()
        row = cells(line)
        for cell in row:
            if len(cell) > MAX_CELL:
                problems.append("%s:%d: [long-cell] a table cell of %d characters (at most %d): "
                                "%.60s..." % (name, number, len(cell), MAX_CELL, cell))
        key = " ".join(stripped.split())
        if len(key) < MIN_LINE or RULE_RE.match(key):
            continue
        if key in seen:
            problems.append("%s:%d: [repeated-line] repeats line %d: %.80s" %
                            (name, number, seen[key], key))
            continue
        seen[key] = number
        for part in row or [key]:
            for sentence in SENTENCE_END_RE.split(part):
                sentence = " ".join(sentence.split())
                if len(sentence) < MIN_SENTENCE:
                    continue
                if sentence in sentences and sentences[sentence] != number:
                    problems.append("%s:%d: [repeated-sentence] repeats a sentence of line %d: "
                                    "%.80s" % (name, number, sentences[sentence], sentence))
                sentences.setdefault(sentence, number)
    for number, paragraph in paragraphs(text):
        if len(paragraph) > MAX_PARAGRAPH and not paragraph.startswith("|"):
            problems.append("%s:%d: [long-paragraph] a paragraph of %d characters (at most %d): "
                            "%.60s..." % (name, number, len(paragraph), MAX_PARAGRAPH, paragraph))
    return problems


class Tree:
    """The files and folders under a root, each also known by every tail of its path."""

    def __init__(self, root):
        self.root = root
        self.files, self.folders = set(), set()
        for folder, subfolders, names in os.walk(root):
            subfolders[:] = [s for s in subfolders
                             if s not in SKIPPED_FOLDERS and not s.startswith("build")]
            rel = os.path.relpath(folder, root).replace(os.sep, "/")
            parts = [] if rel == "." else rel.split("/")
            for i in range(len(parts)):
                self.folders.add("/".join(parts[i:]) + "/")
            for n in names:
                full = parts + [n]
                for i in range(len(full)):
                    self.files.add("/".join(full[i:]))

    def has(self, path):
        return path in (self.folders if path.endswith("/") else self.files)


def named_paths(text):
    """(line number, path) of every source path a document names in backticks."""
    for number, line in prose_lines(text):
        for span in CODE_SPAN_RE.findall(line):
            span = span.strip()
            if SOURCE_PATH_RE.match(span) or FOLDER_RE.match(span):
                yield number, span


def links(text):
    """(line number, target) of every link to a file of the tree."""
    for number, line in prose_lines(text):
        for target in LINK_RE.findall(line):
            if re.match(r"^([a-z]+:|#)", target):
                continue
            target = target.split("#", 1)[0]
            if target:
                yield number, target


def check_paths(path, root, tree):
    name = os.path.relpath(path, root)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    problems = []
    for number, target in links(text):
        if not os.path.exists(os.path.join(os.path.dirname(path), target)):
            problems.append("%s:%d: [missing-path] links a file that does not exist: %s" %
                            (name, number, target))
    for number, named in named_paths(text):
        if not tree.has(named):
            problems.append("%s:%d: [missing-path] names a file that does not exist: %s" %
                            (name, number, named))
    return problems


def library_rows(text):
    """(line number, folder cell, linked documents) of each row of the map's library table."""
    rows, in_table = [], False
    for number, line in prose_lines(text):
        row = cells(line)
        if not row:
            in_table = False
            continue
        if row[0].strip("`").lower() == "folder":
            in_table = True
            continue
        if in_table and not RULE_RE.match(line.strip()):
            documents = [t for t in LINK_RE.findall(line) if t.endswith(".md")]
            rows.append((number, row[0], documents))
    return rows


def walks(text):
    """(line number, heading, distinct files named) of each walk of the map."""
    out = []
    for number, line in prose_lines(text):
        if line.startswith("## "):
            out.append([number, line[3:].strip(), set()])
        elif out:
            out[-1][2].update(span.strip() for span in CODE_SPAN_RE.findall(line)
                              if "/" in span and SOURCE_PATH_RE.match(span.strip()))
    return [(n, h, files) for n, h, files in out if h.startswith("Walk")]


def walk_steps(text):
    """(line number, text) of each numbered step of the map's walks."""
    steps, in_walk = [], False
    for number, line in prose_lines(text):
        if line.startswith("## "):
            in_walk = line[3:].startswith("Walk")
        elif in_walk and STEP_RE.match(line):
            steps.append([number, line])
        elif in_walk and steps and steps[-1][0] is not None and line.startswith(" ") and line.strip():
            steps[-1][1] += " " + line.strip()
        elif not line.strip() and steps:
            steps.append([None, ""])
    return [(n, t) for n, t in steps if n is not None]


def check_walk_names(root, text):
    problems = []
    for number, step in walk_steps(text):
        spans = [s.strip() for s in CODE_SPAN_RE.findall(step)]
        files = [s for s in spans if "/" in s and SOURCE_PATH_RE.match(s)]
        source = ""
        for f in files:
            stem = os.path.splitext(f)[0]
            for candidate in dict.fromkeys([f, stem + ".h", stem + ".cpp"]):
                path = os.path.join(root, candidate)
                if os.path.isfile(path):
                    with open(path, encoding="utf-8", errors="replace") as handle:
                        source += handle.read()
        for span in spans:
            m = IDENTIFIER_RE.match(span)
            if not m or span in files:
                continue
            if not re.search(r"\b%s\b" % re.escape(m.group(1)), source):
                problems.append("%s:%d: [walk-name] %s is in none of the step's files %s" %
                                (MAP, number, span, ", ".join(files) or "(none named)"))
    return problems


def check_map(root):
    path = os.path.join(root, MAP)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    problems = []
    lines = len(text.splitlines())
    if lines > MAX_MAP_LINES:
        problems.append("%s: [long-map] %d lines (at most %d)" % (MAP, lines, MAX_MAP_LINES))
    found = walks(text)
    if len(found) < MIN_WALKS:
        problems.append("%s: [walk] %d walks through the code (at least %d)" %
                        (MAP, len(found), MIN_WALKS))
    for number, heading, files in found:
        if not WALK_FILES[0] <= len(files) <= WALK_FILES[1]:
            problems.append("%s:%d: [walk] \"%s\" names %d files (%d to %d)" %
                            (MAP, number, heading, len(files), WALK_FILES[0], WALK_FILES[1]))
    problems += check_walk_names(root, text)
    rows = library_rows(text)
    cmake = os.path.join(root, "CMakeLists.txt")
    if os.path.exists(cmake):
        folders = [r[1].strip("`").strip("/") for r in rows]
        with open(cmake, encoding="utf-8") as f:
            for library in SUBDIRECTORY_RE.findall(f.read()):
                if library in NOT_LIBRARIES:
                    continue
                if not any(x == library or x.startswith(library + "/") for x in folders):
                    problems.append("%s: [missing-doc] the library %s of CMakeLists.txt has no "
                                    "row in the table of libraries" % (MAP, library))
    checked = set()
    for number, folder, documents in rows:
        if not documents:
            problems.append("%s:%d: [missing-doc] the library %s links no document" %
                            (MAP, number, folder))
        for document in documents:
            target = os.path.normpath(os.path.join(root, "docs", document))
            if not os.path.exists(target):
                problems.append("%s:%d: [missing-doc] the library %s links %s, which does not "
                                "exist" % (MAP, number, folder, document))
            elif target not in checked:
                checked.add(target)
                with open(target, encoding="utf-8") as f:
                    head = "\n".join(f.read().splitlines()[:READ_FIRST_WITHIN])
                first = [p for _, p in paragraphs(head) if p.startswith("Read first:")]
                count = len(set(CODE_SPAN_RE.findall(first[0]))) if first else 0
                if not READ_FIRST_COUNT[0] <= count <= READ_FIRST_COUNT[1]:
                    problems.append("%s: [no-read-first] the document of %s does not open with "
                                    "\"Read first:\" and %d to %d headers (%s)" %
                                    (os.path.relpath(target, root), folder, READ_FIRST_COUNT[0],
                                     READ_FIRST_COUNT[1], "%d named" % count if first else
                                     "no such line"))
    return problems


def documents(root):
    paths = sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    readme = os.path.join(root, "README.md")
    return ([readme] if os.path.exists(readme) else []) + paths


def check_root(root):
    tree = Tree(root)
    problems = []
    for path in documents(root):
        with open(path, encoding="utf-8") as f:
            problems += check_text(os.path.relpath(path, root), f.read())
        problems += check_paths(path, root, tree)
    return problems + check_map(root)


def check_case(path):
    """A case is a document on its own (text rules only) or a folder laid out as a root."""
    if os.path.isdir(path):
        return check_root(path)
    with open(path, encoding="utf-8") as f:
        return check_text(os.path.basename(path), f.read())


def selftest(folder):
    failures = ["good case fails: " + p for p in check_root(os.path.join(folder, "good"))]
    for path in sorted(glob.glob(os.path.join(folder, "bad", "*"))):
        # "rule.md", "rule/" or a second case of one rule, "rule.more/".
        rule = os.path.basename(path).split(".")[0]
        problems = check_case(path)
        if not any("[%s]" % rule in p for p in problems):
            failures.append("bad case passes its rule %s: %s %s" %
                            (rule, os.path.relpath(path, folder), problems))
    for f in failures:
        print(f)
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--selftest":
        sys.exit(selftest(sys.argv[2]))
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    problems = check_root(sys.argv[1])
    for p in problems:
        print(p)
    print("docs: %d problem(s)" % len(problems))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
