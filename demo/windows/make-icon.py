#!/usr/bin/env python3
"""Draws the program's icon, a lit cube seen from above a corner as the demo
shows its cubes, at 16, 32 and 48 pixels, into a Windows icon file:

    make-icon.py vantrel.ico

Each size is a 32-bit image with its alpha (and the 1-bit mask older readers
want), drawn with 4 x 4 samples a pixel for smooth edges."""

import struct
import sys

# The cube's corners on the image, in units of its size (0..1, y downwards):
# the hexagon's outline and its centre, where the three faces meet.
CENTRE = (0.5, 0.5)
TOP, UPPER_RIGHT, LOWER_RIGHT = (0.5, 0.06), (0.89, 0.28), (0.89, 0.72)
BOTTOM, LOWER_LEFT, UPPER_LEFT = (0.5, 0.94), (0.11, 0.72), (0.11, 0.28)
# Each face and its colour (blue-green, lit from above and the left).
FACES = [
    ((TOP, UPPER_RIGHT, CENTRE, UPPER_LEFT), (150, 214, 232)),
    ((UPPER_LEFT, CENTRE, BOTTOM, LOWER_LEFT), (62, 148, 186)),
    ((CENTRE, UPPER_RIGHT, LOWER_RIGHT, BOTTOM), (28, 88, 124)),
]
SAMPLES = 4


def inside(polygon, x, y):
    """Whether (x, y) is inside the convex, clockwise `polygon`."""
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        if (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) < 0:
            return False
    return True


def draw(size):
    """Rows of (r, g, b, a), top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    for polygon, colour in FACES:
                        if inside(polygon, x, y):
                            r, g, b, hits = r + colour[0], g + colour[1], b + colour[2], hits + 1
                            break
            if hits:
                row.append((r // hits, g // hits, b // hits, 255 * hits // SAMPLES ** 2))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bitmap(size):
    """One icon image: the header, the colours bottom row first, the mask."""
    rows = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row_bytes = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, (_r, _g, _b, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colours + mask


def icon(sizes):
    images = [bitmap(size) for size in sizes]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(icon([16, 32, 48]))
