#!/usr/bin/env python3
"""Draws the message boxes' two 32x32 icons into resources/bitmaps/: the warning
(BITMAP_MSGEXCLAMATION.png, a yellow triangle with an olive outline, a black
exclamation mark and a grey shadow) and the error (BITMAP_MSGERROR.png, a red disc
with a dark red outline, a white cross and a grey shadow). The pixels are hard-edged:
each icon holds its few colours and a transparent background, nothing blended.

Uses the shape rasterizer of draw_folder_icons.py, taking each pixel's centre sample.

Run from the repository root: python3 tools/draw_message_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import SAMPLES, Canvas, write_png  # noqa: E402

YELLOW = (0xFF, 0xFF, 0x00, 255)
OLIVE = (0x80, 0x80, 0x00, 255)
BLACK = (0x00, 0x00, 0x00, 255)
LIGHT_GREY = (0xC0, 0xC0, 0xC0, 255)
GREY = (0x80, 0x80, 0x80, 255)
RED = (0xFF, 0x00, 0x00, 255)
DARK_RED = (0x80, 0x00, 0x00, 255)
WHITE = (0xFF, 0xFF, 0xFF, 255)


def draw_exclamation(c):
    # The shadow falls to the lower right: a soft grey edge inside a darker one.
    c.polygon([(17, 4), (31, 30), (4, 30)], GREY)
    c.polygon([(17, 5), (30, 29), (5, 29)], LIGHT_GREY)
    c.polygon([(15, 1), (29, 27), (1, 27)], OLIVE)
    c.polygon([(15, 4), (26.5, 25.5), (3.5, 25.5)], YELLOW)
    c.polygon([(13.5, 9), (16.5, 9), (16, 19), (14, 19)], BLACK)
    c.polygon([(13.5, 21), (16.5, 21), (16.5, 24), (13.5, 24)], BLACK)


def draw_error(c):
    c.circle(17.5, 17.5, 13.5, GREY)
    c.circle(15, 15, 14, DARK_RED)
    c.circle(15, 15, 12, RED)
    c.segment((10, 10), (20, 20), 3.5, WHITE)
    c.segment((20, 10), (10, 20), 3.5, WHITE)


ICONS = [("MSGEXCLAMATION", draw_exclamation), ("MSGERROR", draw_error)]


def hard_pixels(canvas):
    """Each pixel takes the colour of its centre sample, or stays transparent."""
    rows = []
    middle = SAMPLES // 2
    for py in range(canvas.size):
        row = bytearray()
        line = canvas.pixels[py * SAMPLES + middle]
        for px in range(canvas.size):
            sample = line[px * SAMPLES + middle]
            row += bytes(sample) if sample else bytes(4)
        rows.append(bytes(row))
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw in ICONS:
        canvas = Canvas(32)
        draw(canvas)
        write_png(os.path.join(out, "BITMAP_%s.png" % name), hard_pixels(canvas))


if __name__ == "__main__":
    main()
