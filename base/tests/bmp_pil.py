#!/usr/bin/env python3
"""Another implementation of BMP files for the DIB tests (Debian python3-pil).

    bmp_pil.py read FILE         prints "W H", then each row top-down as "rrggbb" words
    bmp_pil.py write24 FILE      writes a 5 x 3 RGB picture: (x*40+y*7, y*60+x, x*y*13+5)
    bmp_pil.py write8 FILE       writes a 5 x 3 palette picture: index (x*3+y*5) % 256 of the
                                 palette i -> (i, 255-i, i*7 % 256)
"""
import sys

from PIL import Image


def main(argv):
    cmd, path = argv[1], argv[2]
    if cmd == "read":
        im = Image.open(path)
        im.load()
        rgb = im.convert("RGB")
        w, h = rgb.size
        print(w, h)
        for y in range(h):
            print(" ".join("%02x%02x%02x" % rgb.getpixel((x, y)) for x in range(w)))
    elif cmd == "write24":
        im = Image.new("RGB", (5, 3))
        for y in range(3):
            for x in range(5):
                im.putpixel((x, y), ((x * 40 + y * 7) % 256, (y * 60 + x) % 256, (x * y * 13 + 5) % 256))
        im.save(path, "BMP")
    elif cmd == "write8":
        im = Image.new("P", (5, 3))
        palette = []
        for i in range(256):
            palette += [i, 255 - i, i * 7 % 256]
        im.putpalette(palette)
        for y in range(3):
            for x in range(5):
                im.putpixel((x, y), (x * 3 + y * 5) % 256)
        im.save(path, "BMP")
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
