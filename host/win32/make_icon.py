#!/usr/bin/env python3
"""Writes the program icon: one 256 x 256 PNG image (32 bits per pixel) in an
.ico container. Drawn here from shapes, so the icon needs no artwork file and
the same script always gives the same bytes."""

import math
import struct
import sys
import zlib

SIZE = 256
BACKGROUND = (0x1F, 0x5F, 0xA8)
LETTER = (0xFF, 0xFF, 0xFF)


def rounded_square(x, y):
    """Signed distance to a square with rounded corners filling the icon."""
    half, radius, centre = 112.0, 40.0, SIZE / 2.0
    qx = abs(x - centre) - (half - radius)
    qy = abs(y - centre) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def stroke(x, y, a, b, width):
    """Signed distance to a line from a to b of the given width, round ends."""
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2.0


def letter_k(x, y):
    return min(
        stroke(x, y, (88, 64), (88, 192), 34),
        stroke(x, y, (100, 136), (172, 64), 32),
        stroke(x, y, (118, 118), (176, 192), 32),
    )


def coverage(distance):
    """Share of a pixel inside a shape, for smooth edges."""
    return min(max(0.5 - distance, 0.0), 1.0)


def pixels():
    rows = bytearray()
    for row in range(SIZE):
        rows.append(0)  # PNG filter type "none"
        y = row + 0.5
        for column in range(SIZE):
            x = column + 0.5
            square = coverage(rounded_square(x, y))
            ink = coverage(letter_k(x, y)) * square
            colour = [round(b * (1.0 - ink) + l * ink) for b, l in zip(BACKGROUND, LETTER)]
            rows.extend(colour)
            rows.append(round(255 * square))
    return bytes(rows)


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(pixels(), 9)) + chunk(b"IEND", b""))


def ico(image):
    # One entry; width and height 0 stand for 256.
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(ico(png()))


if __name__ == "__main__":
    main()
