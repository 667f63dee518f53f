#!/usr/bin/env python3
"""Draws pdf_header.png, the banner at the top of every PDF page of the demo:
an 8-bit RGB picture (595 x 56, the width of an A4 page in points) with the
product's name in a small block font and a little line chart. Written with
the standard library only; run it again after changing it."""
import math
import struct
import sys
import zlib

W, H = 595, 56
FONT = {  # 5 x 7 glyphs, one string of five bits per row
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    ' ': ["00000"] * 7,
}

px = [[(0, 0, 0)] * W for _ in range(H)]
for y in range(H):  # a light blue band, darker towards the bottom
    shade = 236 - y // 3
    for x in range(W):
        px[y][x] = (shade - 20, shade - 6, 255)
for x in range(W):  # a rule under the band
    px[H - 2][x] = px[H - 1][x] = (30, 60, 140)


def text(s, x0, y0, scale, colour):
    for ch in s:
        for r, row in enumerate(FONT[ch]):
            for c, bit in enumerate(row):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            px[y0 + r * scale + dy][x0 + c * scale + dx] = colour
        x0 += 6 * scale


text("TRENDOR", 14, 8, 4, (20, 40, 110))
text("SALES STATISTICS", 14, 42, 1, (20, 40, 110))

# A small line chart at the right: two series over twelve points.
left, right, top, bottom = 430, 580, 8, 46
for x in range(left, right + 1):
    px[bottom][x] = (20, 40, 110)
for y in range(top, bottom + 1):
    px[y][left] = (20, 40, 110)
for series, colour in ((0, (220, 40, 40)), (1, (30, 150, 60))):
    points = []
    for j in range(12):
        v = 0.5 + 0.35 * math.sin(2 * math.pi * (j - 2 - series * 3) / 12) + 0.02 * j
        points.append((left + 4 + j * (right - left - 8) / 11, bottom - 3 - v * (bottom - top - 6)))
    for (x1, y1), (x2, y2) in zip(points, points[1:]):
        steps = int(max(abs(x2 - x1), abs(y2 - y1)) * 2) + 1
        for k in range(steps + 1):
            x = round(x1 + (x2 - x1) * k / steps)
            y = round(y1 + (y2 - y1) * k / steps)
            for dy in (0, 1):
                px[y + dy][x] = colour


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in px)
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
with open(sys.argv[1] if len(sys.argv) > 1 else "pdf_header.png", "wb") as f:
    f.write(png)
