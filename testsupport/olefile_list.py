#!/usr/bin/env python3
"""Lists a compound file as an independent reader sees it, for the compound-file tests.

One line per element, sorted by path, after "R clsid" for the root: "D path clsid statebits"
for storages, "F path size crc32" for streams. With --bytes (for the source store's tests) no
root line, "D path" for storages and "F path hexbytes" for streams.
Structural defects make it exit non-zero. Exit code 3 when the olefile module is missing.
"""
import sys
import zlib

try:
    import olefile
except ImportError:
    sys.exit(3)


def main(path, bytes_form):
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    lines = []
    for parts in ole.listdir(streams=True, storages=True):
        name = "/".join(parts)
        if ole.get_type(parts) == olefile.STGTY_STORAGE:
            if bytes_form:
                lines.append("D %s" % name)
            else:
                entry = ole.direntries[ole._find(parts)]
                lines.append("D %s %s %08x" % (name, entry.clsid, entry.dwUserFlags))
        else:
            data = ole.openstream(parts).read()
            if bytes_form:
                lines.append("F %s %s" % (name, data.hex()))
            else:
                lines.append("F %s %d %08x" % (name, len(data), zlib.crc32(data)))
    lines.sort()
    if not bytes_form:
        lines.insert(0, "R %s" % ole.root.clsid)
    sys.stdout.write("\n".join(lines) + "\n")
    ole.close()


if __name__ == "__main__":
    args = sys.argv[1:]
    bytes_form = args[:1] == ["--bytes"]
    main(args[-1], bytes_form)
