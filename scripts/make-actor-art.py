#!/usr/bin/env python3
"""The program's "ART" resources of the default body, drawn from the shipped "Mark" template.

    make-actor-art.py TROLM_FOLDER ART_FOLDER          writes the resources
    make-actor-art.py --check TROLM_FOLDER ART_FOLDER  exits 1 when ART_FOLDER holds other bytes

Resources (files named by number, as the resource pack keeps them):
    506  the outfit item "Mark@Red": one look per part of TEMPLATE Mark, in its part order, each a
         plain colour on the part's box (no surface mesh, no texture)
    509  the part picture "__Mark_part_red": a 32 x 32 red picture, 24 bits
    101  the picture "Missing": the shipped placeholder VELTO.ART/BMP/Missing.BMP, unchanged
"""
import os
import struct
import sys

# The look record: surface (65), second name (65), six texture names (81 each), then nine
# 32-bit values.
LOOK_TEXT_BYTES = 65 + 65 + 6 * 81
LOOK_CULLING = 1 << 0
LOOK_MESH_MISSING = 1 << 2

# Colours by part name; a part the table lacks gets the body colour.
BODY = (196, 32, 36)
COLOURS = {
    'HEAD': (232, 190, 152),
    'PELVIS': (60, 60, 84),
    'LLEG': (60, 60, 84),
    'RLEG': (60, 60, 84),
}


def template_parts(trolm_folder, name='Mark'):
    """The PART names of the TEMPLATE in the folder's script files, in their order."""
    for file_name in sorted(os.listdir(trolm_folder)):
        if not file_name.lower().endswith('.uni'):
            continue
        with open(os.path.join(trolm_folder, file_name), encoding='cp1252') as f:
            lines = f.read().splitlines()
        parts, inside = [], False
        for line in lines:
            words = line.split()
            if not words:
                continue
            keyword = words[0].upper()
            if keyword in ('FUNCTION', 'ACTION', 'CLASS', 'ON', 'POSTURE', 'TEMPLATE'):
                if inside:
                    break
                inside = keyword == 'TEMPLATE' and len(words) > 1 and words[1].upper() == name.upper()
                continue
            if inside and keyword == 'PART' and len(words) > 1 and words[1].upper() not in parts:
                parts.append(words[1].upper())
        if parts:
            return parts
    raise SystemExit(f'no TEMPLATE {name} with parts in {trolm_folder}')


def look(rgb):
    r, g, b = rgb
    return bytes(LOOK_TEXT_BYTES) + struct.pack(
        '<9i', 1, 1, 1, 1, r, g, b, LOOK_CULLING | LOOK_MESH_MISSING, -1)


def outfit(parts):
    body = b''.join(look(COLOURS.get(part, BODY)) for part in parts)
    # The part count, the looks, then empty picture and comment texts (their lengths only).
    return struct.pack('<I', len(parts)) + body + struct.pack('<II', 0, 0)


def picture(width, height, rgb):
    row = bytes((rgb[2], rgb[1], rgb[0])) * width
    row += bytes((4 - len(row) % 4) % 4)
    pixels = row * height
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def resources(trolm_folder):
    data_folder = os.path.dirname(os.path.abspath(trolm_folder))
    with open(os.path.join(data_folder, 'VELTO.ART', 'BMP', 'Missing.BMP'), 'rb') as f:
        missing = f.read()
    return {
        '506': outfit(template_parts(trolm_folder)),
        '509': picture(32, 32, BODY),
        '101': missing,
    }


def main(argv):
    check = len(argv) > 1 and argv[1] == '--check'
    args = argv[2:] if check else argv[1:]
    if len(args) != 2:
        print(__doc__)
        return 2
    trolm_folder, art_folder = args
    made = resources(trolm_folder)
    if check:
        stale = []
        for name, data in made.items():
            path = os.path.join(art_folder, name)
            if not os.path.isfile(path) or open(path, 'rb').read() != data:
                stale.append(name)
        if stale:
            print(f'{art_folder}: {", ".join(stale)} differ from what make-actor-art.py makes from '
                  f'{trolm_folder}; run scripts/make-actor-art.py {trolm_folder} {art_folder}')
            return 1
        return 0
    os.makedirs(art_folder, exist_ok=True)
    for name, data in made.items():
        with open(os.path.join(art_folder, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
