#!/usr/bin/env python3
"""Draws the default user-interface style from its small description.

    make-style.py DESCRIPTION.json OUTPUT.style     writes the style file
    make-style.py --check DESCRIPTION.json SHIPPED  exits 1 when SHIPPED holds other content

A style file is one zlib stream holding a compound file: the picture sheet "Bitmap" (the 59
pieces the windows cut from it sit at fixed rectangles), the text streams "Colors", "Fonts",
"Metrics" and "Settings", the "Toolbars", "ItemPics" and "MenuPics" sheets, the two busy
animations "LargeAVI" (RLE8) and "SmallAVI" (uncompressed, 8 bits) and one storage per pin
picture. Everything here is drawn from the description, so the output is the same on every
run; the check compares inflated content, which does not depend on the zlib build.
"""
import json
import struct
import sys
import zlib

SHEET_W, SHEET_H = 480, 372
MAGENTA = (255, 0, 255)


# ---- pictures ----

class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][3 * x:3 * x + 3] = c

    def get(self, x, y):
        return tuple(self.px[y][3 * x:3 * x + 3])

    def rect(self, x, y, w, h, c):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, c)

    def vgradient(self, x, y, w, h, top, bottom):
        for i in range(h):
            t = i / max(h - 1, 1)
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            self.rect(x, y + i, w, 1, c)

    def frame(self, x, y, w, h, light, dark):
        self.rect(x, y, w, 1, light)
        self.rect(x, y, 1, h, light)
        self.rect(x, y + h - 1, w, 1, dark)
        self.rect(x + w - 1, y, 1, h, dark)

    def pattern(self, x, y, rows, c):
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch == '#':
                    self.put(x + i, y + j, c)


def mix(a, b, t):
    return tuple(round(p + (q - p) * t) for p, q in zip(a, b))


def bmp24(canvas):
    stride = (canvas.w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(canvas.h - 1, -1, -1):
        row = canvas.px[y]
        line = bytearray()
        for x in range(canvas.w):
            r, g, b = row[3 * x:3 * x + 3]
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    return bmp(canvas.w, canvas.h, 24, b'', pixels)


def bmp1(rows):
    h, w = len(rows), len(rows[0])
    stride = ((w + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, ch in enumerate(row):
            if ch == '#':
                line[x // 8] |= 0x80 >> (x % 8)
        pixels += line
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    return bmp(w, h, 1, palette, pixels)


def bmp(w, h, bits, palette, pixels):
    offset = 14 + 40 + len(palette)
    header = b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    return header + info + palette + pixels


# ---- the picture sheet ----

GLYPH_MIN = ["..........", "..........", "..........", "..........", "..........",
             "..........", "..........", "##########", "##########", ".........."]
GLYPH_MAX = ["##########", "##########", "#........#", "#........#", "#........#",
             "#........#", "#........#", "#........#", "##########", ".........."]
GLYPH_CLOSE = ["##......##", "###....###", ".###..###.", "..######..", "...####...",
               "...####...", "..######..", ".###..###.", "###....###", "##......##"]
GLYPH_ARROW = ["...#....", "...##...", "######..", "#######.", "######..", "...##...",
               "...#...."]


def caption_button(cv, x, y, glyph, pal, close=False):
    """A 24 × 24 caption button face with its glyph, at (x, y) of the sheet."""
    cv.vgradient(x + 2, y + 2, 20, 20, mix(pal['caption_top'], pal['glyph'], 0.25),
                 pal['caption_bottom'])
    cv.frame(x + 2, y + 2, 20, 20, pal['caption_line'], pal['border_dark'])
    cv.pattern(x + 7, y + 7, glyph, pal['glyph_close'] if close else pal['glyph'])


def caption(cv, x, y, w, h, top, bottom, pal, buttons):
    cv.vgradient(x, y, w, h, top, bottom)
    cv.rect(x, y, w, 1, pal['caption_line'])
    cv.rect(x, y + h - 1, w, 1, pal['border_dark'])
    for bx, glyph, close in buttons:
        # The hit rectangles start at the window top (NCBUTTOP 0), so the faces do too.
        caption_button(cv, x + bx, y, glyph, pal, close)


def push_button_state(cv, x, y, sub, h, top, bottom, edge):
    """Left, middle and right piece of one state; the outer corners are colour-keyed."""
    cv.vgradient(x, y, 3 * sub, h, top, bottom)
    cv.rect(x, y, 3 * sub, 1, edge)
    cv.rect(x, y + h - 1, 3 * sub, 1, edge)
    cv.rect(x, y, 1, h, edge)
    cv.rect(x + 3 * sub - 1, y, 1, h, edge)
    for cx, cy in ((x, y), (x + 3 * sub - 1, y), (x, y + h - 1), (x + 3 * sub - 1, y + h - 1)):
        cv.put(cx, cy, MAGENTA)
    # The middle piece repeats: its edges must meet seamlessly.
    cv.put(x + 1, y + 1, edge)
    cv.put(x + 3 * sub - 2, y + 1, edge)
    cv.put(x + 1, y + h - 2, edge)
    cv.put(x + 3 * sub - 2, y + h - 2, edge)


def draw_sheet(pal):
    cv = Canvas(SHEET_W, SHEET_H, pal['face'])
    # 45 and 47: full captions with the three buttons in the 96-pixel right piece (the window's
    # right edge minus 69, 49 and 29 falls at 27, 47 and 67 of it).
    full_buttons = [(144 + 27, GLYPH_MIN, False), (144 + 47, GLYPH_MAX, False),
                    (144 + 67, GLYPH_CLOSE, True)]
    caption(cv, 0, 0, 240, 48, pal['caption_top'], pal['caption_bottom'], pal, full_buttons)
    caption(cv, 240, 0, 240, 48, pal['caption_inactive_top'], pal['caption_inactive_bottom'],
            pal, [(b[0], b[1], b[2]) for b in full_buttons])
    # 46 and 48: mini captions; the 35-pixel right piece holds the close button at 6.
    caption(cv, 0, 78, 113, 30, pal['caption_top'], pal['caption_bottom'], pal,
            [(78 + 6, GLYPH_CLOSE, True)])
    caption(cv, 240, 78, 113, 30, pal['caption_inactive_top'], pal['caption_inactive_bottom'],
            pal, [(78 + 6, GLYPH_CLOSE, True)])
    # 49: the right end of a mini caption with minimise and maximise buttons (stretched to 96).
    caption(cv, 242, 318, 83, 30, pal['caption_top'], pal['caption_bottom'], pal,
            [(2, GLYPH_MIN, False), (26, GLYPH_MAX, False), (54, GLYPH_CLOSE, True)])
    # 50 to 54: the caption buttons on their own.
    for i, (glyph, close) in enumerate([(GLYPH_MIN, False), (GLYPH_MAX, False),
                                        (GLYPH_MAX, False), (GLYPH_CLOSE, True),
                                        (GLYPH_CLOSE, True)]):
        cv.rect(24 * i, 108, 24, 24, pal['caption_bottom'])
        caption_button(cv, 24 * i, 108, glyph, pal, close)
    # 37 to 43 and 55 to 57: border pieces, 10 × 10, light outside and dark inside.
    for bx in range(0, 60, 10):
        for by in (48, 58, 68):
            cv.vgradient(bx, by, 10, 10, pal['border_light'], pal['caption_bottom'])
    for by in (48, 58, 68):
        cv.rect(0, by, 1, 10, pal['border_dark'])      # left side: outer edge
        cv.rect(29, by, 1, 10, pal['border_dark'])     # right side: outer edge
    cv.rect(0, 77, 30, 1, pal['border_dark'])          # bottom edge
    cv.rect(40, 58, 10, 10, pal['face_dark'])          # 56 splitter bar tile
    cv.rect(40, 62, 10, 2, pal['face_light'])
    # 44: the push-button strip, normal, hot, pressed and disabled, three 24-pixel pieces each.
    states = [('button_top', 'button_bottom', 'button_edge'),
              ('button_hot_top', 'button_hot_bottom', 'button_edge'),
              ('button_down_top', 'button_down_bottom', 'button_edge'),
              ('button_off_top', 'button_off_bottom', 'button_off_edge')]
    for i, (top, bottom, edge) in enumerate(states):
        push_button_state(cv, 180 + 72 * i, 348, 24, 24, pal[top], pal[bottom], pal[edge])
    # 58: the "->" button, four 24-pixel frames in the same states.
    for i, (top, bottom, edge) in enumerate(states):
        x = 384 + 24 * i
        cv.vgradient(x, 132, 24, 24, pal[top], pal[bottom])
        cv.frame(x, 132, 24, 24, pal[edge], pal[edge])
        cv.pattern(x + 8, 140, GLYPH_ARROW, pal['button_edge'] if i != 3 else pal['face_dark'])
    # 16 and 17: background tiles, a quiet weave.
    for ty in (220, 284):
        for j in range(64):
            for i in range(64):
                shade = 0.04 if (i // 4 + j // 4) % 2 else 0.0
                cv.put(416 + i, ty + j, mix(pal['face'], pal['face_dark'], shade))
    # 13: the actor windows' picture; 14 and 15: the scope frames.
    cv.vgradient(416, 156, 64, 64, pal['face_light'], pal['face_dark'])
    cv.frame(416, 156, 64, 64, pal['button_edge'], pal['button_edge'])
    # The room-mode picture shows a house to switch to the page, the browser-mode one a dark
    # ground under the miniature scene.
    cv.vgradient(168, 48, 72, 54, pal['face_light'], pal['room'])
    cv.pattern(168 + 28, 48 + 17, ['    ##    ', '   ####   ', '  ######  ', ' ######## ',
                                   '##########', '  ##  ##  ', '  ##  ##  ', '  ######  ',
                                   '  ######  '], pal['border_dark'])
    cv.vgradient(408, 48, 72, 54, pal['caption_bottom'], pal['border_dark'])
    for sx in (168, 408):
        cv.frame(sx, 48, 72, 54, pal['border_light'], pal['border_dark'])
        cv.frame(sx + 1, 49, 70, 52, pal['border_light'], pal['border_dark'])
    # 18: slider thumb; 19 to 22: meter pictures.
    cv.vgradient(216, 214, 13, 12, pal['button_top'], pal['button_bottom'])
    cv.frame(216, 214, 13, 12, pal['button_edge'], pal['button_edge'])
    for i in range(4):
        cv.rect(180 + 12 * i, 250, 12, 15, pal['face_dark'])
        cv.rect(182 + 12 * i, 252 + 3 * (3 - i), 8, 11 - 3 * (3 - i), pal['pin_lit'])
    # 26 to 28: the lit, afterglow and unlit pins.
    for i, name in enumerate(('pin_lit', 'pin_glow', 'pin_unlit')):
        cv.rect(240, 250 + 5 * i, 5, 5, pal['face_dark'])
        cv.rect(241, 251 + 5 * i, 3, 3, pal[name])
    # 0 to 12: the rooms window's icons, markers and pane buttons.
    cv.vgradient(0, 132, 180, 188, pal['face_light'], pal['room'])
    cv.frame(0, 132, 180, 188, pal['button_edge'], pal['button_edge'])
    cv.vgradient(0, 320, 180, 52, pal['room'], pal['face_dark'])
    cv.vgradient(180, 132, 180, 52, pal['room_other'], pal['face_dark'])
    for i, name in enumerate(('pin_lit', 'pin_glow', 'pin_unlit')):
        cv.rect(180 + 30 * i + 5, 189, 20, 20, pal[name])
    for i in range(4):
        cv.rect(180 + 18 * (i % 2) + 3, 214 + 18 * (i // 2) + 3, 12, 12, pal['button_edge'])
    for i, (top, bottom, edge) in enumerate(states[:3]):
        cv.vgradient(180, 276 + 24 * i, 62, 24, pal[top], pal[bottom])
        cv.frame(180, 276 + 24 * i, 62, 24, pal[edge], pal[edge])
    return cv


def draw_strip(width, height, rows, pal):
    cv = Canvas(width, height * rows, pal['face'])
    for r in range(rows):
        top, bottom = [('button_top', 'button_bottom'), ('button_hot_top', 'button_hot_bottom'),
                       ('button_down_top', 'button_down_bottom')][r % 3]
        for x in range(0, width, height):
            cv.vgradient(x + 1, r * height + 1, height - 2, height - 2, pal[top], pal[bottom])
            cv.frame(x + 1, r * height + 1, height - 2, height - 2, pal['button_edge'],
                     pal['button_edge'])
    return cv


# ---- the compound file ----

FREE, END, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
SECTOR, MINI, CUTOFF = 512, 64, 4096


class Entry:
    def __init__(self, name, data=None):
        self.name, self.data, self.children = name, data, []
        self.left = self.right = self.child = NOSTREAM
        self.start, self.size, self.index = END, 0, 0


def sort_key(entry):
    return (len(entry.name), entry.name.upper())


def link_tree(entries):
    """Siblings as a balanced tree in the format's name order; answers the root's index."""
    if not entries:
        return NOSTREAM
    mid = len(entries) // 2
    entries[mid].left = link_tree(entries[:mid])
    entries[mid].right = link_tree(entries[mid + 1:])
    return entries[mid].index


def compound_file(tree):
    root = Entry('Root Entry')
    order = [root]

    def add(parent, items):
        for name, value in items:
            e = Entry(name, value if isinstance(value, bytes) else None)
            e.index = len(order)
            order.append(e)
            parent.children.append(e)
            if not isinstance(value, bytes):
                add(e, value)
    add(root, tree)
    for e in order:
        e.child = link_tree(sorted(e.children, key=sort_key))

    mini, minifat = bytearray(), []
    big = []
    for e in order[1:]:
        if e.data is None:
            continue
        e.size = len(e.data)
        if e.size == 0:
            continue
        if e.size < CUTOFF:
            n = (e.size + MINI - 1) // MINI
            e.start = len(minifat)
            minifat += [len(minifat) + i + 1 for i in range(n - 1)] + [END]
            mini += e.data + bytes(n * MINI - e.size)
        else:
            big.append(e)
    root.size = len(mini)

    sectors = []    # payloads of the sectors after the header
    fat = []

    def place(data):
        n = (len(data) + SECTOR - 1) // SECTOR
        start = len(sectors)
        for i in range(n):
            sectors.append(data[i * SECTOR:(i + 1) * SECTOR].ljust(SECTOR, b'\0'))
            fat.append(start + i + 1 if i < n - 1 else END)
        return start if n else END

    for e in big:
        e.start = place(e.data)
    root.start = place(bytes(mini)) if mini else END
    minifat_bytes = b''.join(struct.pack('<I', v) for v in minifat)
    minifat_bytes += struct.pack('<I', FREE) * ((-len(minifat)) % (SECTOR // 4))
    minifat_start = place(minifat_bytes) if minifat else END
    minifat_count = len(minifat_bytes) // SECTOR if minifat else 0

    dir_bytes = bytearray()
    for e in order:
        name = e.name.encode('utf-16-le') + b'\0\0'
        kind = 5 if e is root else (2 if e.data is not None else 1)
        dir_bytes += (name.ljust(64, b'\0') + struct.pack('<HBB', len(name), kind, 1) +
                      struct.pack('<III', e.left, e.right, e.child) + bytes(16 + 4 + 16) +
                      struct.pack('<IQ', e.start, e.size))
    while len(dir_bytes) % SECTOR:
        dir_bytes += (bytes(64) + struct.pack('<HBB', 0, 0, 0) +
                      struct.pack('<III', NOSTREAM, NOSTREAM, NOSTREAM) + bytes(36) +
                      struct.pack('<IQ', 0, 0))
    dir_start = place(bytes(dir_bytes))

    # The FAT covers itself: grow it until its own sectors fit.
    nfat = 1
    while (len(sectors) + nfat) > nfat * (SECTOR // 4):
        nfat += 1
    assert nfat <= 109
    fat_start = len(sectors)
    fat += [FATSECT] * nfat
    fat += [FREE] * (nfat * (SECTOR // 4) - len(fat))
    fat_bytes = b''.join(struct.pack('<I', v) for v in fat)
    for i in range(nfat):
        sectors.append(fat_bytes[i * SECTOR:(i + 1) * SECTOR])

    difat = [fat_start + i for i in range(nfat)] + [FREE] * (109 - nfat)
    header = (bytes.fromhex('D0CF11E0A1B11AE1') + bytes(16) +
              struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + bytes(6) +
              struct.pack('<IIIIIIIII', 0, nfat, dir_start, 0, CUTOFF, minifat_start,
                          minifat_count, END, 0) +
              b''.join(struct.pack('<I', v) for v in difat))
    assert len(header) == SECTOR
    return header + b''.join(sectors)


# ---- the style ----

# ---- busy animations ----

def riff_chunk(fourcc, data):
    return fourcc + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')


def riff_list(kind, fourcc, body):
    return kind + struct.pack('<I', len(body) + 4) + fourcc + body


def rle8(w, h, rows):
    """Rows top-down of palette indices, encoded bottom-up in runs of equal indices."""
    out = bytearray()
    for row in reversed(rows):
        x = 0
        while x < w:
            n = 1
            while x + n < w and n < 255 and row[x + n] == row[x]:
                n += 1
            out += bytes((n, row[x]))
            x += n
        out += b'\0\0'
    out[-2:] = b'\0\1'
    return bytes(out)


def raw8(w, h, rows):
    stride = (w + 3) & ~3
    return b''.join(bytes(row) + b'\0' * (stride - w) for row in reversed(rows))


def avi_clip(w, h, palette, frames, frame_ms, rle):
    """An AVI file of one video stream: frames are lists of rows of palette indices."""
    data = [rle8(w, h, f) if rle else raw8(w, h, f) for f in frames]
    avih = struct.pack('<14I', frame_ms * 1000, 0, 0, 0x10, len(frames), 0, 1,
                       max(len(d) for d in data), w, h, 0, 0, 0, 0)
    strh = (b'vids' + b'\0\0\0\0' + struct.pack('<IHHIIIIIIIIhhhh', 0, 0, 0, 0, frame_ms, 1000,
                                                0, len(frames), max(len(d) for d in data),
                                                0xFFFFFFFF, 0, 0, 0, w, h))
    strf = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1 if rle else 0, 0, 0, 0, len(palette),
                       0) + b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    hdrl = riff_list(b'LIST', b'hdrl', riff_chunk(b'avih', avih) + riff_list(
        b'LIST', b'strl', riff_chunk(b'strh', strh) + riff_chunk(b'strf', strf)))
    movi = riff_list(b'LIST', b'movi',
                     b''.join(riff_chunk(b'00dc' if rle else b'00db', d) for d in data))
    return riff_list(b'RIFF', b'AVI ', hdrl + movi)


def spinner_frames(w, h, count, dots, radius, size):
    """A ring of dots, one lit and the two before it fading, turning one step a frame."""
    import math
    frames = []
    for f in range(count):
        rows = [[0] * w for _ in range(h)]
        for d in range(dots):
            a = 2 * math.pi * d / dots - math.pi / 2
            cx, cy = w / 2 + radius * math.cos(a), h / 2 + radius * math.sin(a)
            shade = 1 + min((f - d) % dots, 3)
            for y in range(h):
                for x in range(w):
                    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= size * size:
                        rows[y][x] = shade
        frames.append(rows)
    return frames


def bar_frames(w, h, count):
    """A block running along a bar, for the frame bar's small animation."""
    frames = []
    block = w // 4
    for f in range(count):
        rows = [[1 if y in (0, h - 1) or x in (0, w - 1) else 0 for x in range(w)]
                for y in range(h)]
        start = 1 + f * (w - 2 - block) // max(count - 1, 1)
        for y in range(2, h - 2):
            for x in range(start, start + block):
                rows[y][x] = 2
        frames.append(rows)
    return frames


def busy_animations(desc, pal):
    anim = desc['animations']
    bk = tuple(desc['Colors']['PANELBK'])
    lit = pal[anim['lit']]
    ramp = [bk, lit] + [mix(lit, bk, t) for t in (0.35, 0.6, 0.8)]
    # The built-in size of the panel's animation unless the style's metrics give another.
    w = desc['Metrics'].get('LARGEAVIWIDTH', 50)
    h = desc['Metrics'].get('LARGEAVIHEIGHT', 54)
    large = avi_clip(w, h, ramp, spinner_frames(w, h, 8, 8, 15, 4), anim['frame_ms'], True)
    w, h = anim['small_size']
    small = avi_clip(w, h, [bk, pal[anim['edge']], lit],
                     bar_frames(w, h, 8), anim['frame_ms'], False)
    return large, small


def text_lines(entries):
    return ''.join(f'{k}:{v}\n' for k, v in entries).encode('cp1252')


def style_content(desc):
    pal = {k: tuple(v) for k, v in desc['palette'].items()}
    metrics = desc['Metrics']
    streams = [
        ('Bitmap', bmp24(draw_sheet(pal))),
        ('Colors', text_lines((k, '%d,%d,%d' % tuple(v)) for k, v in desc['Colors'].items())),
        ('Fonts', text_lines(desc['Fonts'].items())),
        ('Metrics', text_lines(metrics.items())),
        ('Settings', text_lines(desc['Settings'].items())),
    ]
    but = metrics['PANELBUTWIDTH']
    streams.append(('Toolbars', bmp24(draw_strip(but * desc['toolbar']['buttons'], but, 3, pal))))
    item = desc['itempics']
    streams.append(('ItemPics', bmp24(draw_strip(metrics['ITEMPICWIDTH'] * item['count'],
                                                 item['height'], 1, pal))))
    menu = desc['menupics']
    streams.append(('MenuPics', bmp24(draw_strip(metrics['MENUPICWIDTH'] * menu['count'],
                                                 metrics['MENUPICHEIGHT'], 1, pal))))
    large, small = busy_animations(desc, pal)
    streams.append(('LargeAVI', large))
    streams.append(('SmallAVI', small))
    pins = desc['pins']
    info = ('%d,%d,%d,%d,%d,%d\n' % (pins['flags'], pins['step'][0], pins['step'][1],
                                     pins['interval'], pins['cell'][0], pins['cell'][1]))
    for name, rows in pins['pictures'].items():
        streams.append((name, [('Bitmap', bmp1(rows)), ('Info', info.encode())]))
    return compound_file(streams)


def main(argv):
    if len(argv) == 4 and argv[1] == '--check':
        with open(argv[2]) as f:
            want = style_content(json.load(f))
        with open(argv[3], 'rb') as f:
            try:
                have = zlib.decompress(f.read())
            except zlib.error as e:
                print(f'{argv[3]}: not one zlib stream: {e}')
                return 1
        if have != want:
            print(f'{argv[3]} differs from what make-style.py draws from {argv[2]}; '
                  f'run scripts/make-style.py {argv[2]} {argv[3]}')
            return 1
        return 0
    if len(argv) != 3:
        print(__doc__)
        return 2
    with open(argv[1]) as f:
        content = style_content(json.load(f))
    with open(argv[2], 'wb') as f:
        f.write(zlib.compress(content, 9))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
