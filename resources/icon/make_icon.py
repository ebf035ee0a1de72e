#!/usr/bin/env python3
"""Draws the program's icon: a rising price chart on a green tile, on a 32 x 32 grid.

Writes beside this script:
- tdwl.png, 32 x 32, 16 colours (4-bit indexed PNG): the window's own icon;
- tdwl.svg, the same drawing as squares of the grid, for the desktop's icon theme (the build
  renders it at 16 to 256 pixels).
Standard library only.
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
TILE, FRAME, GRID, AXIS, WICK, TREND = 9, 3, 8, 6, 0, 7
GRID_ROWS = (8, 14, 20)
GRID_COLUMNS = range(4, 29, 2)
AXIS_FROM, AXIS_TO, AXIS_X, AXIS_Y = 3, 28, 3, 28
# candles: (x, top, bottom, body_top, body_bottom, colour); bodies are three columns wide
CANDLES = [(6, 18, 26, 20, 24, 4), (11, 16, 24, 18, 23, 5), (16, 11, 21, 13, 19, 4),
           (21, 9, 18, 11, 16, 4), (26, 4, 14, 6, 12, 4)]
TREND_FROM, TREND_TO = 4, 28


def trend_y(x):
    """The trend line from bottom left to top right, one row per column."""
    return 25 - (x - TREND_FROM) * 20 // 24


def pixels():
    """The drawing in paint order as (x, y, width, height, colour) squares of the grid."""
    squares = [(0, 0, SIZE, SIZE, FRAME), (1, 1, SIZE - 2, SIZE - 2, TILE)]
    squares += [(x, y, 1, 1, GRID) for y in GRID_ROWS for x in GRID_COLUMNS]
    squares += [(AXIS_X, AXIS_FROM, 1, AXIS_TO - AXIS_FROM + 1, AXIS),
                (AXIS_FROM, AXIS_Y, AXIS_TO - AXIS_FROM + 1, 1, AXIS)]
    for x, top, bottom, body_top, body_bottom, colour in CANDLES:
        squares.append((x, top, 1, bottom - top + 1, WICK))
        squares.append((x - 1, body_top, 3, body_bottom - body_top + 1, colour))
    squares += [(x, trend_y(x), 1, 1, TREND) for x in range(TREND_FROM, TREND_TO + 1)]
    return squares


def raster():
    px = [[0] * SIZE for _ in range(SIZE)]
    for x0, y0, width, height, colour in pixels():
        for y in range(y0, y0 + height):
            for x in range(x0, x0 + width):
                px[y][x] = colour
    return px


def png(px):
    rows = b""
    for row in px:
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))
        rows += b"\0" + packed

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0)  # 4-bit, indexed
    plte = b"".join(bytes(c) for c in PALETTE)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", plte) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def svg():
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
        f'viewBox="0 0 {SIZE} {SIZE}" shape-rendering="crispEdges">',
        '  <title>tdwl</title>',
    ]
    for x, y, width, height, colour in pixels():
        fill = "#%02x%02x%02x" % PALETTE[colour]
        lines.append(f'  <rect x="{x}" y="{y}" width="{width}" height="{height}" fill="{fill}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "tdwl.png"), "wb") as f:
        f.write(png(raster()))
    with open(os.path.join(here, "tdwl.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
