"""Shared pieces of the payload oracles: frames laid out with struct from the message tables,
independent of the C++ writers. Each <group>_frames.py builds its cases and calls emit(), which
writes the committed table golden/<Group>Frames.inc, or with --check compares it and fails when it
differs.
"""
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
SENDER = bytes([192, 168, 0, 5])  # every golden frame's sender
FLT_MAX = 3.4028234663852886e38


def scrambler_key():
    text = open(os.path.join(ROOT, "base/crypt/ScramblerKey.inc")).read()
    stored = [int(x, 16) for x in re.findall(r"0x([0-9A-Fa-f]{2})", text)]
    return bytes((256 - b) & 0xFF for b in stored)


KEY = scrambler_key()


def scramble(data):
    """The text scrambler: a keystream seeded by the length, XORed with the cyclic key."""
    state = len(data) & 0xFF
    out = bytearray()
    k = 0
    for b in data:
        state = (((state >> 1) | (state << 7)) + 0x5D) & 0xFF
        out.append(b ^ state ^ KEY[k])
        k = (k + 1) % len(KEY)
    return bytes(out)


def text(s):
    return (s.encode("latin-1") if isinstance(s, str) else s) + b"\0"


def u32(n):
    return struct.pack("<I", n & 0xFFFFFFFF)


def i32(n):
    return struct.pack("<i", n)


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


def frame(kind, payload, sender=SENDER):
    length = 14 + len(payload)
    return b"KTRW" + struct.pack("<HHH", length, length ^ 0xFFFF, kind) + sender + payload


def emit(group, cases):
    """cases: (case name, frame bytes) in table order. Writes or checks golden/<group>Frames.inc:
    one C++ initializer {"name", "hex"} per case."""
    lines = ["// Written by net/wire/tests/%s_frames.py; do not edit." % group.lower()]
    for name, data in cases:
        lines.append('{"%s", "%s"},' % (name, data.hex()))
    body = "\n".join(lines) + "\n"
    path = os.path.join(GOLDEN, "%sFrames.inc" % group)
    if "--check" in sys.argv:
        old = open(path).read() if os.path.exists(path) else ""
        if old != body:
            sys.exit("%s differs from what the oracle writes" % path)
        return
    os.makedirs(GOLDEN, exist_ok=True)
    with open(path, "w") as f:
        f.write(body)
