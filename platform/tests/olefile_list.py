#!/usr/bin/env python3
"""Lists a compound file as an independent reader sees it, for the compound-file tests.

One line per element, sorted by path: "D path clsid statebits" for storages,
"F path size crc32" for streams. Structural defects make it exit non-zero.
Exit code 3 when the olefile module is missing.
"""
import sys
import zlib

try:
    import olefile
except ImportError:
    sys.exit(3)


def main(path):
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    lines = []
    for parts in ole.listdir(streams=True, storages=True):
        name = "/".join(parts)
        kind = ole.get_type(parts)
        if kind == olefile.STGTY_STORAGE:
            entry = ole.direntries[ole._find(parts)]
            lines.append("D %s %s %08x" % (name, entry.clsid, entry.dwUserFlags))
        else:
            data = ole.openstream(parts).read()
            lines.append("F %s %d %08x" % (name, len(data), zlib.crc32(data)))
    root = ole.root
    lines.sort()
    lines.insert(0, "R %s" % root.clsid)
    sys.stdout.write("\n".join(lines) + "\n")
    ole.close()


if __name__ == "__main__":
    main(sys.argv[1])
