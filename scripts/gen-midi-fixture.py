#!/usr/bin/env python3
"""Writes the small MIDI file of the media tests: one track, a piano playing C, E, G and C as
eighth notes at 120 beats a minute (one second), then a tempo change to 60 beats a minute
before an eighth of silence (half a second at that tempo), so that the length depends on the
tempo map: 1.5 s in all.
Run once; the file is committed."""
import struct
import sys


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def main(path):
    division = 480
    events = bytearray()
    events += var_len(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big")  # 120 bpm
    events += var_len(0) + b"\xc0\x00"  # piano
    for i, note in enumerate([60, 64, 67, 72]):
        events += var_len(0) + bytes([0x90, note, 100])
        events += var_len(division // 2) + bytes([0x80, note, 0])
    events += var_len(0) + b"\xff\x51\x03" + (1000000).to_bytes(3, "big")  # 60 bpm
    # An eighth of silence at the new tempo, then the end of the track.
    events += var_len(division // 2) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
    track = b"MTrk" + struct.pack(">I", len(events)) + events
    with open(path, "wb") as f:
        f.write(header + track)


if __name__ == "__main__":
    main(sys.argv[1])
