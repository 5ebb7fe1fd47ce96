#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the application icon and writes it as MAINICON.ico (one 64 x 64 image
with a 256-colour palette, for the Windows resource and the Qt resource), as
zalvento.png (the same pixels, for the windows and the 64 px desktop icon), and
as icons/<size>/zalvento.png at the other desktop sizes.

The picture is drawn on a 64-unit square. At 64 px each pixel takes the colour
at its centre, so the edges stay crisp; at other sizes each pixel averages a
grid of samples, so the same picture scales down and up without blocky or
missing strokes."""
import struct
import zlib
from pathlib import Path

UNITS = 64
DESKTOP_SIZES = (16, 32, 48, 128, 256)
# Palette indices.
CLEAR, BLUE, DARK, WHITE, GOLD = range(5)
PALETTE = {CLEAR: (0, 0, 0), BLUE: (31, 78, 156), DARK: (18, 46, 96), WHITE: (255, 255, 255), GOLD: (240, 184, 32)}


def within(value, first, last):
    """Whether a coordinate lies in the pixels first..last of the 64 grid,
    a pixel reaching half a unit either side of its centre."""
    return first - 0.5 <= value < last + 0.5


def inside_rounded_square(x, y, margin=2, radius=11):
    lo, hi = margin, UNITS - 1 - margin
    if not (within(x, lo, hi) and within(y, lo, hi)):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The palette index at a point of the 64-unit square, in pixel-centre
    coordinates (the centre of the top left pixel is 0, 0)."""
    colour = CLEAR
    if inside_rounded_square(x, y):
        colour = DARK
    if inside_rounded_square(x, y, margin=4, radius=9):
        colour = BLUE
    # A large plus sign, the drill's first operation.
    if (within(y, 12, 43) and within(x, 24, 31)) or (within(y, 24, 31) and within(x, 12, 43)):
        colour = WHITE
    # A stopwatch ring in the corner, with its hand and crown: one minute to play.
    cx, cy = 46, 46
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if 64 <= d2 <= 121:
        colour = GOLD
    elif d2 < 64 and within(x, cx, cx) and within(y, cy - 6, cy):
        colour = GOLD
    if within(x, cx - 2, cx + 2) and within(y, cy - 14, cy - 13):
        colour = GOLD
    return colour


def draw():
    """The 64 x 64 picture as palette indices."""
    return [[colour_at(x, y) for x in range(UNITS)] for y in range(UNITS)]


def draw_rgba(size, samples=4):
    """The picture at any size as rows of straight RGBA pixels."""
    scale = UNITS / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            red = green = blue = alpha = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale - 0.5
                    y = (py + (sy + 0.5) / samples) * scale - 0.5
                    colour = colour_at(x, y)
                    if colour != CLEAR:
                        r, g, b = PALETTE[colour]
                        red, green, blue, alpha = red + r, green + g, blue + b, alpha + 1
            if alpha:
                row.append((round(red / alpha), round(green / alpha), round(blue / alpha),
                            round(255 * alpha / samples ** 2)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def write_ico(pixels, path):
    palette = b''.join(struct.pack('<BBBB', *reversed(PALETTE.get(i, (0, 0, 0))), 0) for i in range(256))
    xor = b''.join(bytes(row) for row in reversed(pixels))
    and_rows = []
    for row in reversed(pixels):
        bits = 0
        for x, p in enumerate(row):
            if p == CLEAR:
                bits |= 1 << (UNITS - 1 - x)
        and_rows.append(bits.to_bytes(UNITS // 8, 'big'))
    mask = b''.join(and_rows)
    header = struct.pack('<IiiHHIIiiII', 40, UNITS, UNITS * 2, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    image = header + palette + xor + mask
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', UNITS, UNITS, 0, 0, 1, 8, len(image), 6 + 16)
    path.write_bytes(directory + image)


def write_png(rgba_rows, path):
    size = len(rgba_rows)
    raw = b''.join(b'\x00' + bytes(c for pixel in row for c in pixel) for row in rgba_rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png)


if __name__ == '__main__':
    here = Path(__file__).resolve().parent
    picture = draw()
    write_ico(picture, here / 'MAINICON.ico')
    write_png([[(*PALETTE[p], 0 if p == CLEAR else 255) for p in row] for row in picture], here / 'zalvento.png')
    for size in DESKTOP_SIZES:
        write_png(draw_rgba(size), here / 'icons' / str(size) / 'zalvento.png')
