#!/usr/bin/env python3
"""Draws the program's icon: 32 x 32, 16 colours, a rising price chart on a green tile.

Writes tdwl.png (4-bit indexed PNG) beside this script. Standard library only.
"""
import os
import struct
import zlib

PALETTE = [
    (0, 0, 0),  # 0 outline
    (255, 255, 255),  # 1 paper
    (192, 220, 192),  # 2 money green, the window's accent
    (0, 128, 0),  # 3 dark green
    (0, 176, 80),  # 4 rising candle
    (204, 0, 0),  # 5 falling candle
    (0, 64, 128),  # 6 axis
    (255, 204, 0),  # 7 trend line
    (128, 128, 128),  # 8 grid
    (216, 233, 216),  # 9 pale green
    (64, 64, 64),
    (160, 160, 160),
    (0, 96, 0),
    (255, 128, 0),
    (96, 160, 224),
    (240, 240, 240),
]
SIZE = 32


def draw():
    px = [[9] * SIZE for _ in range(SIZE)]
    # tile with a dark green frame
    for i in range(SIZE):
        px[0][i] = px[SIZE - 1][i] = px[i][0] = px[i][SIZE - 1] = 3
    # grid
    for y in (8, 14, 20):
        for x in range(4, 29, 2):
            px[y][x] = 8
    # axes
    for i in range(3, 29):
        px[i][3] = 6
        px[28][i] = 6
    # candles: (x, top, bottom, open_top, open_bottom, colour)
    candles = [(6, 18, 26, 20, 24, 4), (11, 16, 24, 18, 23, 5), (16, 11, 21, 13, 19, 4),
               (21, 9, 18, 11, 16, 4), (26, 4, 14, 6, 12, 4)]
    for x, top, bottom, body_top, body_bottom, colour in candles:
        for y in range(top, bottom + 1):
            px[y][x] = 0
        for y in range(body_top, body_bottom + 1):
            for dx in (-1, 0, 1):
                px[y][x + dx] = colour
    # trend line from bottom left to top right
    for x in range(4, 29):
        y = 25 - (x - 4) * 20 // 24
        px[y][x] = 7
    return px


def png(pixels):
    rows = b""
    for row in pixels:
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))
        rows += b"\0" + packed

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0)  # 4-bit, indexed
    plte = b"".join(bytes(c) for c in PALETTE)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", plte) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tdwl.png")
    with open(out, "wb") as f:
        f.write(png(draw()))
