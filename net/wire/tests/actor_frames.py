#!/usr/bin/env python3
"""The actor messages' golden frames, laid out with struct from the message table: movement,
postures, expressions and joints, the actor description records, interactions and the pieces of
a creation record. Writes golden/ActorFrames.inc; --check compares it.

    python3 net/wire/tests/actor_frames.py
"""
import struct

from oracle_common import FLT_MAX, emit, f32, frame, i32, text, u32

ENTERING = bytes([10, 0, 0, 7])
OWN_ACTOR = b"\xff\xff\xff\xff"


def record():
    """A description record of every byte value; its blob words (364, 368) zero."""
    r = bytearray((i * 7 + 3) & 0xFF for i in range(388))
    r[364:372] = bytes(8)
    return bytes(r)


def joint(j, flex=0, twist=0, pivot=0):
    if flex == twist == pivot == 0:
        return bytes([0x80 + j])
    return bytes([j]) + u32((flex << 18) + (twist << 9) + pivot)


# Joint 1 bent, joint 2 at rest, joint 5 with a flex below zero and the largest twist, joint
# 127 at rest.
POSTURE = joint(1, 10, 20, 30) + joint(2) + joint(5, -3, 511, 0) + joint(127)
# A face posture as the actors give it: the name's length, the name, values ended by a NUL.
FACE = u32(5) + b"smile" + b"0|10|0|0|10|0|5|5|0|5|20|0|0|0" + b"\0"
assert len(FACE) == 40
BLOB = bytes(range(1, 11))
PIECE = bytes((i * 13) & 0xFF for i in range(512))

CASES = [
    ("walkto", frame(16, f32(1, 2, 3, 0.5) + i32(1))),
    ("walkto_no_direction", frame(16, f32(-4, 0, 2.5, FLT_MAX) + i32(2))),
    ("teleport", frame(17, f32(4, 5, 6, 0.25, 1.5))),
    ("swalkto_no_target", frame(98, f32(FLT_MAX, 0, 0, FLT_MAX) + i32(1) + text("Butler"))),
    ("swalkto", frame(98, f32(7, 0, 8, 1.25) + i32(0) + text("Butler"))),
    ("steleport", frame(99, f32(1, 0, 2, 0, 3) + text("Butler"))),
    ("pstnotify", frame(18, POSTURE)),
    ("pstnotify_no_joints", frame(18, b"")),
    ("spstnotify", frame(100, text("Butler") + POSTURE)),
    ("expnotify", frame(19, i32(3))),
    ("expnotify_given", frame(19, i32(-1) + FACE)),
    ("sexpnotify", frame(101, i32(4) + text("Butler"))),
    ("jntnotify", frame(20, i32(0) + i32(1) + i32(33))),
    ("jntnotify_pivot", frame(20, i32(2) + i32(127) + i32(-90))),
    ("ractorchg", frame(21, record() + u32(4) + bytes([1, 2, 3, 4]))),
    ("ractorenter", frame(24, record() + ENTERING + u32(len(BLOB)) + BLOB + bytes(12))),
    ("ractorenter_no_blob", frame(24, record() + ENTERING + u32(0) + bytes(12))),
    ("tplinfochg", frame(54, u32(4) + bytes([1, 64, 64, 64]))),
    ("interact_own_actor", frame(38, OWN_ACTOR + text("Wave"))),
    ("interact", frame(38, ENTERING + text("Hug"))),
    ("confirm", frame(39, ENTERING + i32(1) + text("Hug"))),
    ("finteract", frame(50, u32(3) + text("Sit") + text("Chair"))),
    ("begin_ci", frame(48, u32(1025) + u32(3))),
    ("ci", frame(49, u32(0) + u32(5) + b"piece")),
    ("ci_full", frame(49, u32(2) + u32(512) + PIECE)),
]

if __name__ == "__main__":
    assert len(dict(CASES)) == len(CASES)
    assert len(dict(CASES)["walkto"]) == 34
    assert len(dict(CASES)["ractorenter"]) == 432
    assert len(dict(CASES)["expnotify_given"]) == 58
    emit("Actor", CASES)
