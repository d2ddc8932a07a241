#!/usr/bin/env python3
"""Dumps a compound file as an independent reader sees it, for the source store's tests.

One line per element, sorted by path: "D path" for storages, "F path hexbytes" for streams.
Exit code 3 when the olefile module is missing.
"""
import sys

try:
    import olefile
except ImportError:
    sys.exit(3)


def main(path):
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    lines = []
    for parts in ole.listdir(streams=True, storages=True):
        name = "/".join(parts)
        if ole.get_type(parts) == olefile.STGTY_STORAGE:
            lines.append("D %s" % name)
        else:
            lines.append("F %s %s" % (name, ole.openstream(parts).read().hex()))
    lines.sort()
    sys.stdout.write("\n".join(lines) + "\n")
    ole.close()


if __name__ == "__main__":
    main(sys.argv[1])
