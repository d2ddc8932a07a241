#!/usr/bin/env python3
"""Golden frames of the thing, group, furniture, paint and lighting messages, laid out with struct
from the message tables. Writes golden/ThingFrames.inc; with --check compares it."""
import struct

from oracle_common import emit, f32, frame, i32, text, u32

IDENTITY = f32(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)


def thing(kind, thing_id, pos, placement, support, steps, picture, time, size, texts):
    return frame(kind, u32(thing_id) + f32(*pos) + placement + i32(support) + i32(steps[0]) +
                 i32(steps[1]) + i32(picture[0]) + i32(picture[1]) + struct.pack("<Q", time) +
                 u32(size) + b"".join(text(t) for t in texts))


CASES = [
    ("ping", frame(10, b"")),
    ("ractorleave", frame(25, b"")),
    ("thingallgone", frame(123, b"")),
    ("furnallgone", frame(124, b"")),
    ("paintallgone", frame(136, b"")),
    # The integer values first, then the light's direction.
    ("lighting", frame(9, i32(96) + i32(-1) + i32(1) + f32(0.5, -1.0, 0.25))),
    ("groupmove", frame(32, u32(0x1234) + f32(1.5, 0.0, -2.0) + text("Table"))),
    ("thingenter", thing(40, 5, (10.5, 0.0, -20.25), IDENTITY, 7, (3, 2), (400, 300),
                         0x01D9ABCD12345678, 123456, ("pic.jpg", "Home", "http://x/"))),
    ("thingrefresh_bare", thing(70, 0xFFFFFFFE, (0.0, 0.0, 0.0), f32(*range(12)), -1, (0, -3),
                                (-1, -1), 0, 0, ("", "", ""))),
    ("thingleave", frame(41, u32(5))),
    ("thingurlreq", frame(69, u32(0x80000001))),
    ("thingdragto", frame(57, u32(5) + i32(5) + f32(1.0, 2.0, 3.0) + i32(7) + i32(-9))),
    ("thingdragtog", frame(68, u32(5) + f32(1.0, 2.0, 3.0) + u32(0x4A) + text("Table"))),
    ("paint", frame(87, u32(3) + text("1|brick.bmp"))),
    ("prgroupmove", frame(112, f32(-4.0, 0.5, 8.0) + text("Sofa"))),
    ("prgrouprot", frame(113, i32(-90) + text("Sofa"))),
    ("furnadd", frame(120, f32(100.0, 0.0, 250.0) + text("Lamp 100 0 250 0"))),
    ("furndel", frame(121, text("Lamp"))),
]

if __name__ == "__main__":
    emit("Thing", CASES)
