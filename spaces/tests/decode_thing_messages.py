#!/usr/bin/env python3
"""Decodes the golden thing frames with struct alone and checks every field, so the frames are
pinned independently of the writer. With --write it makes them from the same field values."""
import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent / "fixtures"
HEADER = 14

ENTER = dict(kind=40, id=5, pos=(10.5, 0.0, -20.25),
             orient=(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0), group=7, res_step=3, wall_step=2,
             width=400, height=300, write_time=0x01D9ABCD12345678, size=123456,
             texts=(b"pic.jpg", b"Home", b"http://x/"))
DRAGTO = dict(kind=57, id=5, type=5, pos=(1.0, 2.0, 3.0), section=7, extra=9)
DRAGTOG = dict(kind=68, id=5, pos=(1.0, 2.0, 3.0), group=7, name=b"Table")


def framed(kind, payload):
    """The whole frame: magic, length and its complement, kind, and the sender the test peer
    port writes (zeros)."""
    length = HEADER + len(payload)
    return b"KTRW" + struct.pack("<HHH", length, length ^ 0xFFFF, kind) + bytes(4) + payload


def kind_of(b):
    assert b[:4] == b"KTRW" and struct.unpack_from("<HH", b, 4) == (len(b), len(b) ^ 0xFFFF)
    return struct.unpack_from("<H", b, 8)[0]


def make():
    e = ENTER
    enter = framed(e["kind"], struct.pack("<I3f12f5iQI", e["id"], *e["pos"], *e["orient"],
                                          e["group"], e["res_step"], e["wall_step"], e["width"],
                                          e["height"], e["write_time"], e["size"])
                   + b"".join(t + b"\0" for t in e["texts"]))
    d = DRAGTO
    dragto = framed(d["kind"], struct.pack("<Ii3fii", d["id"], d["type"], *d["pos"],
                                           d["section"], d["extra"]))
    g = DRAGTOG
    dragtog = framed(g["kind"], struct.pack("<I3fI", g["id"], *g["pos"], g["group"]) +
                     g["name"] + b"\0")
    return {"thing_enter.bin": enter, "thing_dragto.bin": dragto, "thing_dragtog.bin": dragtog}


def check():
    b = (HERE / "thing_enter.bin").read_bytes()
    e = ENTER
    assert len(b) == 113 + sum(len(t) for t in e["texts"]), len(b)
    assert kind_of(b) == e["kind"]
    assert struct.unpack_from("<I", b, 14)[0] == e["id"]
    assert struct.unpack_from("<3f", b, 18) == e["pos"]
    assert struct.unpack_from("<12f", b, 30) == tuple(float(v) for v in e["orient"])
    assert struct.unpack_from("<i", b, 78)[0] == e["group"]
    assert struct.unpack_from("<4i", b, 82) == (e["res_step"], e["wall_step"], e["width"],
                                                e["height"])
    assert struct.unpack_from("<Q", b, 98)[0] == e["write_time"]
    assert struct.unpack_from("<I", b, 106)[0] == e["size"]
    assert tuple(b[110:].split(b"\0")[:3]) == e["texts"]

    b = (HERE / "thing_dragto.bin").read_bytes()
    d = DRAGTO
    assert len(b) == 42
    assert kind_of(b) == d["kind"]
    assert struct.unpack_from("<Ii3fii", b, 14) == (d["id"], d["type"], *d["pos"], d["section"],
                                                    d["extra"])

    b = (HERE / "thing_dragtog.bin").read_bytes()
    g = DRAGTOG
    assert len(b) == 34 + len(g["name"]) + 1
    assert kind_of(b) == g["kind"]
    assert struct.unpack_from("<I3fI", b, 14) == (g["id"], *g["pos"], g["group"])
    assert b[34:-1] == g["name"] and b[-1] == 0
    print("thing frames decode")


if __name__ == "__main__":
    if "--write" in sys.argv:
        for name, data in make().items():
            (HERE / name).write_bytes(data)
    check()
