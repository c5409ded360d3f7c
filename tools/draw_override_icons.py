#!/usr/bin/env python3
"""Draws the marks of the folder-management list (16x16, with their own
transparency): how a folder's own values stand against its scheme.
BITMAP_OVERRIDEUX.png: some own values differ from the scheme (an orange disc
with a struck-through equals sign); BITMAP_OVERRIDEXU.png: own values that only
repeat the scheme (a grey disc with an equals sign); BITMAP_OVERRIDEUU.png: both
(the disc split, orange and grey). Uses the rasterizer of draw_folder_icons.py.

Run from the repository root: python3 tools/draw_override_icons.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import GREY, INK, WHITE, Canvas, write_png  # noqa: E402

ORANGE = (232, 128, 36, 255)


def disc(c, color):
    c.circle(16, 16, 14, INK)
    c.circle(16, 16, 12, color)


def half_disc(c, color):
    """The left half of the inner disc."""
    points = [(16 + 12 * math.cos(a), 16 + 12 * math.sin(a))
              for a in (math.pi / 2 + i * math.pi / 24 for i in range(25))]
    c.polygon(points, color)


def equals(c, struck):
    c.segment((9, 12.5), (23, 12.5), 3.5, WHITE)
    c.segment((9, 19.5), (23, 19.5), 3.5, WHITE)
    if struck:
        c.segment((20, 7), (12, 25), 3.5, WHITE)


def draw_differs(c):
    disc(c, ORANGE)
    equals(c, True)


def draw_both(c):
    disc(c, GREY)
    half_disc(c, ORANGE)
    c.segment((16, 4), (16, 28), 2, INK)


def draw_same(c):
    disc(c, GREY)
    equals(c, False)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw in (("UX", draw_differs), ("UU", draw_both), ("XU", draw_same)):
        canvas = Canvas(16)
        draw(canvas)
        write_png(os.path.join(out, "BITMAP_OVERRIDE%s.png" % name), canvas.rgba())


if __name__ == "__main__":
    main()
