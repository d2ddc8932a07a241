"""An independent writer and reader of store containers, for the tests.

  write PATH NAME=TEXT[:z] ...   writes a container, ":z" entries compressed
  read PATH                      prints "name|flags|size|info|md5 of content" per entry
  hostile FOLDER                 writes the hostile fixtures, each named after its fault
"""
import hashlib
import struct
import sys
import uuid
import zlib

MAGIC = b"VELTO_STORE1"


def info_of(data):
    # The digest read as a GUID in its little-endian field layout.
    text = "{%s}" % str(uuid.UUID(bytes_le=hashlib.md5(data).digest())).upper()
    return text.encode().ljust(64, b"\0")


def entry(offset, flags, size, stored, info, name):
    return struct.pack("<IIII", offset, flags, size, stored) + info + struct.pack("<i", len(name)) + name


def container(entries, data, count=None, magic=MAGIC, dir_size=None, version=0x10000, tail=b""):
    directory = struct.pack("<I", len(entries) if count is None else count) + b"".join(entries) + tail
    packed = zlib.compress(directory, 6)
    header = magic + struct.pack("<III", 0, 60, version) + b"\0" * 24
    header += struct.pack("<III", 60, len(directory) if dir_size is None else dir_size, len(packed))
    return header + packed + data


def write(path, specs):
    entries, data = [], b""
    for spec in specs:
        name, _, rest = spec.partition("=")
        text, _, mode = rest.partition(":")
        raw = text.encode()
        stored = zlib.compress(raw, 9) if mode == "z" else raw
        entries.append(entry(len(data), 1 if mode == "z" else 0, len(raw), len(stored), info_of(raw),
                             name.encode()))
        data += stored
    with open(path, "wb") as f:
        f.write(container(entries, data))


def read(path):
    blob = open(path, "rb").read()
    assert blob[12:24] == struct.pack("<III", 0, 60, 0x10000), "header"
    dir_size, packed_size = struct.unpack_from("<II", blob, 52)
    directory = zlib.decompress(blob[60:60 + packed_size])
    assert len(directory) == dir_size, "directory size"
    data = blob[60 + packed_size:]
    (count,) = struct.unpack_from("<I", directory, 0)
    at = 4
    for _ in range(count):
        offset, flags, size, stored = struct.unpack_from("<IIII", directory, at)
        info = directory[at + 16:at + 80]
        (n,) = struct.unpack_from("<i", directory, at + 80)
        name = directory[at + 84:at + 84 + n].decode("latin-1")
        at += 84 + n
        content = data[offset:offset + stored]
        if flags & 1:
            content = zlib.decompress(content)
        assert len(content) == size, "size of " + name
        assert info[info.index(b"\0"):] == b"\0" * (64 - info.index(b"\0")), "padding of " + name
        print("%s|%x|%d|%s|%s" % (name, flags, size, info.split(b"\0")[0].decode(),
                                  hashlib.md5(content).hexdigest()))


def hostile(folder):
    ok = entry(0, 0, 3, 3, info_of(b"abc"), b"A")
    outfit = entry(3, 0, 8, 8, info_of(b"x"), b"*OUTFIT")
    thumb_header = struct.pack("<IiiHHIIiiII", 40, 1000, 1000, 1, 16, 0, 0, 0, 0, 0, 0)
    fixtures = {
        "count_past_directory": container([ok], b"abc", count=2),
        "name_past_directory": container([ok[:-1] + b""], b"abc"),
        "name_length_32001": container([entry(0, 0, 3, 3, info_of(b"abc"), b"") [:-4] +
                                        struct.pack("<i", 32001)], b"abc"),
        "info_without_nul": container([entry(0, 0, 3, 3, b"{" * 64, b"A")], b"abc"),
        "directory_size_4gb": container([ok], b"abc", dir_size=0xFFFFFFFF),
        "stored_size_past_end": container([entry(0, 1, 100, 0x7FFFFFF0, info_of(b"x"), b"A"),
                                           entry(0, 0, 1000, 1000, info_of(b"y"), b"B")], b"abc"),
        "outfit_count_too_large": container([ok, outfit], b"abc" + struct.pack("<II", 0x7FFFFFFF, 0)),
        "thumbnail_wider_than_bytes": container([entry(0, 0, 48, 48, info_of(b"t"), b"*TB*")],
                                                thumb_header + b"\0" * 8),
        "bytes_after_last_entry": container([ok], b"abc", tail=b"\x01\x02\x03"),
        "version_10001": container([ok], b"abc", version=0x10001),
        "unknown_magic": container([ok], b"abc", magic=b"VELTO_STORE2"),
    }
    for name, blob in fixtures.items():
        assert len(blob) <= 1024, name
        with open("%s/%s.store" % (folder, name), "wb") as f:
            f.write(blob)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        hostile(sys.argv[2])
