#!/usr/bin/env python3
"""Moves source files and rewrites every reference to them.

    move-files.py MAP [--rewrite-only]

MAP has one move per line, "old/path new/path", both relative to the repository's top; blank
lines and lines starting with # are skipped. Without --rewrite-only each file is moved with
`git mv`. Then every tracked text file has its references rewritten: include lines and
document paths by their full path, and each CMakeLists.txt also by the path relative to its own
folder. --rewrite-only just rewrites, for a branch written against the old places that has
been merged after the move.
"""
import os
import re
import subprocess
import sys

TEXT_SUFFIXES = ('.h', '.cpp', '.inc', '.in', '.md', '.py', '.txt', '.sh', '.cmake', '.json', '.uni')


def read_map(path):
    moves = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            old, new = line.split()
            moves.append((old, new))
    return moves


def tracked_files(top):
    out = subprocess.run(['git', 'ls-files'], cwd=top, check=True, capture_output=True, text=True)
    return [p for p in out.stdout.splitlines() if p.endswith(TEXT_SUFFIXES) or os.path.basename(p) == 'CMakeLists.txt']


def bounded(old):
    # A path may follow "${...}/" but not another folder name.
    # A sentence's full stop may follow it; a file extension may not.
    return re.compile(r'(?<![A-Za-z0-9_.-])(?<![A-Za-z0-9_.-]/)' + re.escape(old) +
                      r'(?![A-Za-z0-9_/-])(?!\.[A-Za-z0-9_/-])')


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    if len(args) != 1:
        sys.exit(__doc__)
    top = subprocess.run(['git', 'rev-parse', '--show-toplevel'], check=True, capture_output=True,
                         text=True).stdout.strip()
    moves = read_map(args[0])
    if '--rewrite-only' not in sys.argv:
        for old, new in moves:
            os.makedirs(os.path.join(top, os.path.dirname(new)), exist_ok=True)
            subprocess.run(['git', 'mv', old, new], cwd=top, check=True)
    full = [(bounded(old), new) for old, new in moves]
    for rel in tracked_files(top):
        path = os.path.join(top, rel)
        if not os.path.isfile(path):
            continue
        try:
            with open(path, encoding='utf-8') as f:
                text = f.read()
        except UnicodeDecodeError:
            continue
        changed = text
        for pattern, new in full:
            changed = pattern.sub(new, changed)
        if os.path.basename(rel) == 'CMakeLists.txt':
            folder = os.path.dirname(rel)
            prefix = folder + '/' if folder else ''
            for old, new in moves:
                if prefix and old.startswith(prefix) and new.startswith(prefix):
                    changed = bounded(old[len(prefix):]).sub(new[len(prefix):], changed)
        if changed != text:
            with open(path, 'w', encoding='utf-8') as f:
                f.write(changed)


if __name__ == '__main__':
    main()
