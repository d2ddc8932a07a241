#!/usr/bin/env python3
"""Writes the ten predefined sounds the client ships (short tones and noises, 22050 Hz, 16-bit
mono WAVE files) into a folder.

    make-slot-sounds.py FOLDER           write the files
    make-slot-sounds.py --check FOLDER   fail when a file differs from what this script writes
"""
import math
import os
import struct
import sys

RATE = 22050


class Noise:
    """A small linear congruential generator: the same bytes on every Python."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


def envelope(t, length, attack, release):
    if t < attack:
        return t / attack
    if t > length - release:
        return max(0.0, (length - t) / release)
    return 1.0


def swoosh():
    noise, length, low = Noise(1), 0.45, 0.0
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        # A low-pass whose corner sweeps up and down gives the rush of air.
        k = 0.05 + 0.4 * math.sin(math.pi * t / length)
        low += k * (noise.next() - low)
        out.append(0.8 * low * math.sin(math.pi * t / length))
    return out


def thud():
    noise, length = Noise(2), 0.3
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        body = math.sin(2 * math.pi * 60 * t) * math.exp(-t * 14)
        hit = noise.next() * math.exp(-t * 80) * 0.3
        out.append(0.8 * (body + hit))
    return out


def bell():
    length = 0.9
    return [0.5 * math.exp(-i / RATE * 4) *
            (math.sin(2 * math.pi * 880 * i / RATE) + 0.3 * math.sin(2 * math.pi * 2200 * i / RATE))
            for i in range(int(RATE * length))]


def chirp(f0, f1, length, level):
    out, phase = [], 0.0
    for i in range(int(RATE * length)):
        t = i / RATE
        phase += 2 * math.pi * (f0 + (f1 - f0) * t / length) / RATE
        out.append(level * math.sin(phase) * envelope(t, length, 0.01, 0.05))
    return out


def magic():
    return [a + 0.3 * b for a, b in zip(chirp(600, 1800, 0.5, 0.5), chirp(900, 2700, 0.5, 0.5))]


def error():
    out = []
    for i in range(int(RATE * 0.36)):
        t = i / RATE
        on = t < 0.14 or 0.2 <= t < 0.34
        square = 1.0 if math.sin(2 * math.pi * 220 * t) >= 0 else -1.0
        out.append(0.35 * square if on else 0.0)
    return out


def mental():
    out, phase, length = [], 0.0, 0.6
    for i in range(int(RATE * length)):
        t = i / RATE
        phase += 2 * math.pi * (330 + 25 * math.sin(2 * math.pi * 7 * t)) / RATE
        out.append(0.5 * math.sin(phase) * envelope(t, length, 0.05, 0.2))
    return out


def servo():
    out, phase, length = [], 0.0, 0.5
    for i in range(int(RATE * length)):
        t = i / RATE
        phase += (120 + 40 * math.sin(2 * math.pi * 3 * t)) / RATE
        saw = 2.0 * (phase - math.floor(phase)) - 1.0
        out.append(0.35 * saw * envelope(t, length, 0.02, 0.05))
    return out


def door():
    noise, length, low = Noise(8), 0.5, 0.0
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        low += 0.1 * (noise.next() - low)
        creak = math.sin(2 * math.pi * 90 * t) * (0.5 + 0.5 * math.sin(2 * math.pi * 11 * t))
        out.append(0.6 * (0.6 * creak + 0.8 * low) * envelope(t, length, 0.02, 0.15))
    return out


def doorbell():
    out = []
    for i in range(int(RATE * 0.9)):
        t = i / RATE
        ding = math.sin(2 * math.pi * 660 * t) * math.exp(-t * 5)
        dong = math.sin(2 * math.pi * 523 * (t - 0.35)) * math.exp(-(t - 0.35) * 5) if t >= 0.35 else 0.0
        out.append(0.45 * (ding + dong))
    return out


def zip_():
    return chirp(2000, 300, 0.25, 0.5)


SOUNDS = [
    ("SWOOSH.wav", swoosh), ("THUD.wav", thud), ("BELL.wav", bell), ("MAGIC.wav", magic),
    ("ERROR.wav", error), ("MENTAL.wav", mental), ("SERVO.wav", servo), ("DOOR.wav", door),
    ("DOORBELL.wav", doorbell), ("ZIP.wav", zip_),
]


def wave_bytes(samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main(argv):
    check = "--check" in argv
    args = [a for a in argv[1:] if a != "--check"]
    if len(args) != 1:
        print(__doc__)
        return 2
    folder = args[0]
    failed = False
    for name, make in SOUNDS:
        path = os.path.join(folder, name)
        data = wave_bytes(make())
        if check:
            current = open(path, "rb").read() if os.path.exists(path) else b""
            if current != data:
                print("%s is not what scripts/make-slot-sounds.py writes" % path)
                failed = True
            continue
        os.makedirs(folder, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
