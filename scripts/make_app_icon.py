#!/usr/bin/env python3
"""Draws the application icon (app/assets/icon/app_icon.png).

A rounded square in the brand accent, shaded toward the brand's dark tone,
with a white play mark. Standard library only; run it again after a change
and commit the picture:

    python3 scripts/make_app_icon.py [out.png]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per axis, for smooth edges
ACCENT = (0xA8, 0x55, 0xF7)
DEEP = (0x4C, 0x1D, 0x95)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_play(x, y, size):
    # A triangle pointing right, centred a little right of the middle.
    s = size
    ax, ay = 0.38 * s, 0.28 * s
    bx, by = 0.38 * s, 0.72 * s
    cx, cy = 0.74 * s, 0.50 * s

    def side(px, py, qx, qy, rx, ry):
        return (qx - px) * (ry - py) - (qy - py) * (rx - px)

    d1 = side(ax, ay, bx, by, x, y)
    d2 = side(bx, by, cx, cy, x, y)
    d3 = side(cx, cy, ax, ay, x, y)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def pixel(px, py):
    shape = 0
    mark = 0
    n = SAMPLES * SAMPLES
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if inside_rounded(x, y, SIZE, SIZE * 0.22):
                shape += 1
                if inside_play(x, y, SIZE):
                    mark += 1
    if shape == 0:
        return (0, 0, 0, 0)
    t = min(1.0, math.hypot(px, py) / (SIZE * math.sqrt(2)))
    base = tuple(round(a + (b - a) * t) for a, b in zip(ACCENT, DEEP))
    m = mark / shape
    rgb = tuple(round(c + (w - c) * m) for c, w in zip(base, WHITE))
    return rgb + (round(255 * shape / n),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "app", "assets", "icon", "app_icon.png")
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
