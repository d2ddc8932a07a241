#!/usr/bin/env python3
"""Writes the golden visit messages the puppet master's tests and the peer_message fuzz target
read: one frame per kind, laid out field by field from the message table, independent of the
C++ reader. Run from the repository root; the frames are committed.

    python3 actors/world/tests/make_peer_frames.py
"""
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
FIXTURES = os.path.join(ROOT, "actors/world/tests/fixtures/peer")
# The fuzz target's inputs: a selector byte (1: visiting, from the host), then the frame.
CORPUS = os.path.join(ROOT, "fuzz/corpus/peer_message")

SENDER = bytes([10, 0, 0, 5])   # a visitor's puppet
HOST = bytes([10, 0, 0, 1])     # the visited host
OWN = bytes([10, 0, 0, 9])      # this machine
ENTERING = bytes([10, 0, 0, 7])
FLT_MAX = 3.4028234663852886e38

# The scrambler is the wire oracles' own.
sys.path.insert(0, os.path.join(ROOT, "net/wire/tests"))
from oracle_common import scramble  # noqa: E402


def text(s):
    return s.encode("latin-1") + b"\0"


def frame(kind, payload, sender=SENDER):
    length = 14 + len(payload)
    return (b"KTRW" + struct.pack("<HHH", length, length ^ 0xFFFF, kind) + sender + payload)


def record(nickname, template, outfit, soul, blob_len):
    r = bytearray(388)
    for off, s in ((0, "Elsewhere"), (65, nickname), (130, template), (220, outfit),
                   (288, soul)):
        r[off:off + len(s)] = s.encode("latin-1")
    struct.pack_into("<I", r, 196, 1)
    struct.pack_into("<fffff", r, 200, 1.0, 0.0, 2.0, 0.0, 0.5)
    r[360:364] = SENDER
    struct.pack_into("<I", r, 364, blob_len)
    return bytes(r)


def joint_word(flex, twist, pivot):
    return struct.pack("<I", (flex << 18) + (twist << 9) + pivot)


# Joint 1 at (10, 20, 30), joint 2 at rest.
JOINTS = bytes([1]) + joint_word(10, 20, 30) + bytes([0x82])
# A face posture: name "grin", then eye and muscle values.
POSTURE = struct.pack("<I", 4) + b"grin" + b"|".join(str(v).encode() for v in
                                                    [0, 10, 0, 0, 10, 0, 5, 5, 0, 5]) + b"\0"
BLOB = bytes(range(1, 11))

# A thing's announcement: id 12 at (1, 0, 2), identity orientation, on group 17, steps 3 and 2,
# a 64 x 48 picture, written at 0x01D0000012345678, 2048 bytes, "photo.jpg", title and link.
THING_ENTER = (struct.pack("<ifff", 12, 1, 0, 2)
               + struct.pack("<12f", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)
               + struct.pack("<iiiiiIII", 17, 3, 2, 64, 48, 0x12345678, 0x01D00000, 2048)
               + text("photo.jpg") + text("Holiday") + text("http://example.org/"))

FRAMES = [
    ("07_fileready", frame(7, scramble(text("Face.vtg")), HOST)),
    ("16_walkto", frame(16, struct.pack("<ffffi", 1, 2, 3, 0.5, 1))),
    ("17_teleport", frame(17, struct.pack("<fffff", 4, 5, 6, 0.25, 1.5))),
    ("18_pstnotify", frame(18, JOINTS)),
    ("19_expnotify", frame(19, struct.pack("<i", 3))),
    ("19_expnotify_posture", frame(19, struct.pack("<i", -1) + POSTURE)),
    ("20_jntnotify", frame(20, struct.pack("<iii", 0, 1, 33))),
    ("21_ractorchg", frame(21, record("Bob", "BOX", "RED", "BOX", 4) + struct.pack("<I", 4)
                           + bytes([1, 2, 3, 4]))),
    ("22_chat", frame(22, scramble(text("Hello there")))),
    ("23_whisper", frame(23, OWN + scramble(text("psst")))),
    ("24_ractorenter", frame(24, record("Eve", "BOX", "RED", "BOX", 0) + ENTERING
                             + struct.pack("<I", len(BLOB)) + BLOB + bytes(12), HOST)),
    ("25_ractorleave", frame(25, b"")),
    ("26_callfunc", frame(26, OWN + text("GAMEMODE(TRUE)"), HOST)),
    ("38_interact", frame(38, b"\xff\xff\xff\xff" + text("Wave"))),
    ("39_confirm", frame(39, OWN + struct.pack("<i", 1) + text("Hug"))),
    ("48_begin_ci", frame(48, struct.pack("<II", 1025, 3))),
    ("49_ci", frame(49, struct.pack("<II", 0, 5) + b"piece")),
    ("50_finteract", frame(50, struct.pack("<i", 3) + text("Sit") + text("Chair"))),
    ("54_tplinfochg", frame(54, struct.pack("<I", 4) + bytes([1, 64, 64, 64]))),
    ("66_dismiss", frame(66, OWN + struct.pack("<i", 0) + text(""), HOST)),
    ("96_servantadd", frame(96, text("Butler") + text("BOX") + text("RED") + text(""), HOST)),
    ("97_servantdel", frame(97, text("Butler"), HOST)),
    ("98_swalkto", frame(98, struct.pack("<ffffi", 7, 0, 8, FLT_MAX, 1) + text("Butler"),
                         HOST)),
    ("99_steleport", frame(99, struct.pack("<fffff", 1, 0, 2, 0, 3.0) + text("Butler"), HOST)),
    ("100_spstnotify", frame(100, text("Butler") + JOINTS, HOST)),
    ("101_sexpnotify", frame(101, struct.pack("<i", 4) + text("Butler"), HOST)),
    ("102_ssay", frame(102, text("Good day") + text("Butler"), HOST)),
    ("109_roomsig", frame(109, scramble(text("bell")))),
    ("118_shotdesc", frame(118, struct.pack("<I", 7) + struct.pack("<ffffff", 0, 1, 0, 5, 1, 5)
                           + struct.pack("<iii", 1, 5, 0) + OWN)),
    ("125_ownerset", frame(125, text("BOX") + text("RED") + text("SoulX"), HOST)),
    # The space's integer values first, then the light's direction.
    ("09_lighting", frame(9, struct.pack("<iiifff", 120, 200, 3, 0.5, -1.0, 0.25), HOST)),
    ("32_groupmove", frame(32, struct.pack("<ifff", 17, 1, 0, 2) + text("Chair"), HOST)),
    ("40_thingenter", frame(40, THING_ENTER, HOST)),
    ("41_thingleave", frame(41, struct.pack("<i", 12), HOST)),
    ("52_quest", frame(52, text("Tea?") + text("Please answer"), HOST)),
    ("53_ans", frame(53, text("Tea?") + text("Yes"))),
    ("55_sendfile_vis", frame(55, struct.pack("<i", 5) + OWN + text("photo.jpg"))),
    ("56_sendfile_rsp", frame(56, struct.pack("<ii", 5, 0) + OWN)),
    ("57_thingdragto", frame(57, struct.pack("<iifffii", 12, 4, 1, 0, 2, 3, 0), HOST)),
    # A data piece: picture 1, piece 0, six bytes of the picture.
    ("65_snapshot", frame(65, struct.pack("<III", 1, 0, 6)
                          + bytes([0xFF, 0xD8, 0xFF, 0xE0, 0, 16]))),
    ("68_thingdragtog", frame(68, struct.pack("<ifffi", 12, 1, 0.5, 2, 17) + text("Chair"),
                              HOST)),
    ("87_paint", frame(87, struct.pack("<i", 2) + text("Oak"), HOST)),
    ("104_lquest", frame(104, text("Colour?") + text("Pick one") + struct.pack("<I", 3)
                         + text("red") + text("green") + text("blue"), HOST)),
    ("105_lans", frame(105, struct.pack("<i", 2) + text("blue"))),
    ("106_squest", frame(106, text("Tea?") + text("Sir") + text("Butler"), HOST)),
    ("107_slquest", frame(107, text("Tea?") + text("Sir") + text("Butler") + struct.pack("<I", 2)
                          + text("black") + text("green"), HOST)),
    ("110_groupsay", frame(110, text("Chair") + text("Creak") + text("Ghost"), HOST)),
    ("112_prgroupmove", frame(112, struct.pack("<fff", 3, 0, 4) + text("Chair"))),
    ("113_prgrouprot", frame(113, struct.pack("<i", 90) + text("Chair"))),
    ("114_packcheck", frame(114, text("Dragon") + text("Missing") + text("Get it"), HOST)),
    ("116_msgbox", frame(116, text("Closing soon") + text("Host") + struct.pack("<I", 0x30),
                         HOST)),
    ("117_urlopen", frame(117, scramble(text("https://example.org/a")), HOST)),
    ("120_furnadd", frame(120, struct.pack("<fff", 1, 0, 1) + text("G:Chair"), HOST)),
    ("121_furndel", frame(121, text("Chair"), HOST)),
    ("123_thingallgone", frame(123, b"", HOST)),
    ("124_furnallgone", frame(124, b"", HOST)),
    ("136_paintallgone", frame(136, b"", HOST)),
]


def main():
    os.makedirs(FIXTURES, exist_ok=True)
    os.makedirs(CORPUS, exist_ok=True)
    for name, data in FRAMES:
        with open(os.path.join(FIXTURES, name + ".bin"), "wb") as f:
            f.write(data)
        with open(os.path.join(CORPUS, name + ".bin"), "wb") as f:
            f.write(bytes([1 if data[10:14] == HOST else 0]) + data)


if __name__ == "__main__":
    main()
