#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the application icon and writes it as MAINICON.ico (one 64 x 64 image
with a 256-colour palette, for the Windows resource and the Qt resource) and
as zalvento.png (the same pixels, for Linux desktops)."""
import struct
import zlib
from pathlib import Path

SIZE = 64
# Palette indices.
CLEAR, BLUE, DARK, WHITE, GOLD = range(5)
PALETTE = {CLEAR: (0, 0, 0), BLUE: (31, 78, 156), DARK: (18, 46, 96), WHITE: (255, 255, 255), GOLD: (240, 184, 32)}


def inside_rounded_square(x, y, margin=2, radius=11):
    lo, hi = margin, SIZE - 1 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def draw():
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if inside_rounded_square(x, y):
                pixels[y][x] = DARK
            if inside_rounded_square(x, y, margin=4, radius=9):
                pixels[y][x] = BLUE
    # A large plus sign, the drill's first operation.
    for y in range(12, 44):
        for x in range(24, 32):
            pixels[y][x] = WHITE
    for y in range(24, 32):
        for x in range(12, 44):
            pixels[y][x] = WHITE
    # A stopwatch ring in the corner: one minute to play.
    cx, cy = 46, 46
    for y in range(SIZE):
        for x in range(SIZE):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if 64 <= d2 <= 121:
                pixels[y][x] = GOLD
            elif d2 < 64 and x == cx and cy - 6 <= y <= cy:
                pixels[y][x] = GOLD
    for x in range(cx - 2, cx + 3):
        for y in (cy - 14, cy - 13):
            pixels[y][x] = GOLD
    return pixels


def write_ico(pixels, path):
    palette = b''.join(struct.pack('<BBBB', *reversed(PALETTE.get(i, (0, 0, 0))), 0) for i in range(256))
    xor = b''.join(bytes(row) for row in reversed(pixels))
    and_rows = []
    for row in reversed(pixels):
        bits = 0
        for x, p in enumerate(row):
            if p == CLEAR:
                bits |= 1 << (SIZE - 1 - x)
        and_rows.append(bits.to_bytes(SIZE // 8, 'big'))
    mask = b''.join(and_rows)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    image = header + palette + xor + mask
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    path.write_bytes(directory + image)


def write_png(pixels, path):
    raw = b''.join(b'\x00' + bytes(c for p in row for c in (*PALETTE[p], 0 if p == CLEAR else 255)) for row in pixels)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    path.write_bytes(png)


if __name__ == '__main__':
    here = Path(__file__).resolve().parent
    picture = draw()
    write_ico(picture, here / 'MAINICON.ico')
    write_png(picture, here / 'zalvento.png')
