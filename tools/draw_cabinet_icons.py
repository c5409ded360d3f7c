#!/usr/bin/env python3
"""Draws the folder pane's small state icons (16x16, image and mask) into
resources/bitmaps/BITMAP_<name><S|M>.png: the expand and collapse markers of desks
and folders, the marked-messages flag, the two routing marks and the trash and zone
marks. Uses the rasterizer of draw_folder_icons.py.

Run from the repository root: python3 tools/draw_cabinet_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import (BLUE, GREEN, GREY, GREY_DARK, INK, RED, WHITE, YELLOW, Canvas,  # noqa: E402
                               mask_of, write_png)


def box(c):
    c.shape([(7, 7), (25, 7), (25, 25), (7, 25)], WHITE, outline=GREY_DARK)


def draw_collapsed(c):
    box(c)
    c.segment((11, 16), (21, 16), 2.5, INK)
    c.segment((16, 11), (16, 21), 2.5, INK)


def draw_expanded(c):
    box(c)
    c.segment((11, 16), (21, 16), 2.5, INK)


def draw_mark(c):
    c.segment((10, 5), (10, 28), 2.5, INK)
    c.shape([(11, 5), (26, 10), (11, 16)], RED, outline=INK)


def draw_route_address(c):
    c.shape([(4, 9), (28, 9), (28, 24), (4, 24)], WHITE, outline=INK)
    c.stroke([(4, 9), (16, 18), (28, 9)], INK)
    c.circle(24, 23, 6, BLUE)


def draw_route_domain(c):
    c.circle(16, 16, 12, BLUE)
    c.stroke([(4, 16), (28, 16)], WHITE)
    c.stroke([(16, 4), (16, 28)], WHITE)


def draw_trash(c):
    c.shape([(9, 10), (23, 10), (21, 28), (11, 28)], GREY, outline=INK)
    c.segment((6, 8), (26, 8), 2.5, INK)


def draw_zone(c):
    c.circle(16, 16, 12, GREEN)
    c.circle(16, 16, 6, YELLOW)


ICONS = [
    ("DESKCOLLAPSED", draw_collapsed),
    ("DESKEXPANDED", draw_expanded),
    ("MARK", draw_mark),
    ("RBIADRS", draw_route_address),
    ("RBIDOM", draw_route_domain),
    ("TRASH", draw_trash),
    ("FOLDER_ZONE", draw_zone),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw in ICONS:
        canvas = Canvas(16)
        draw(canvas)
        rows = canvas.rgba()
        for suffix, data in (("S", rows), ("M", mask_of(rows))):
            write_png(os.path.join(out, "BITMAP_%s%s.png" % (name, suffix)), data)


if __name__ == "__main__":
    main()
