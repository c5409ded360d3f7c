#!/usr/bin/env python3
"""Draws the eight cursors of dragging rows between lists, 32x32, into
resources/bitmaps/CURSOR_<NAME>.png: an arrow whose tip is the hot spot (pixel 1,1;
the code's cursor table says so), one page or a stack of pages for one or several
rows, a plus badge for a copy, and a barred circle where no list takes the rows.

Uses the rasterizer and PNG writer of draw_folder_icons.py.
Run from the repository root: python3 tools/draw_drag_cursors.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import BLUE, INK, PAPER, RED, WHITE, Canvas, png  # noqa: E402

ARROW = [(1, 1), (1, 20), (5.5, 15.5), (9, 23), (12, 21.5), (8.5, 14.5), (14.5, 14.5)]


def page(c, x0, y0):
    c.shape([(x0, y0), (x0 + 10, y0), (x0 + 10, y0 + 12), (x0, y0 + 12)], PAPER, INK, 1.5)
    for i in range(3):
        c.segment((x0 + 2.5, y0 + 3.5 + 2.5 * i), (x0 + 7.5, y0 + 3.5 + 2.5 * i), 1, INK)


def draw(several, copy, refused):
    def paint(c):
        if several:
            page(c, 19, 15)
            page(c, 16, 18)
        else:
            page(c, 17, 17)
        c.shape(ARROW, WHITE, INK, 1.5)
        if copy:
            c.circle(26, 26, 5.5, BLUE)
            c.segment((23, 26), (29, 26), 2, WHITE)
            c.segment((26, 23), (26, 29), 2, WHITE)
        if refused:
            c.circle(24, 8, 6.5, RED)
            c.circle(24, 8, 4.2, WHITE)
            c.segment((20.5, 11.5), (27.5, 4.5), 2.2, RED)
    return paint


CURSORS = [
    ("DRAGONEM", False, False, False),
    ("DRAGONEC", False, True, False),
    ("DRAGMULM", True, False, False),
    ("DRAGMULC", True, True, False),
    ("DRGONEMX", False, False, True),
    ("DRGONECX", False, True, True),
    ("DRGMULMX", True, False, True),
    ("DRGMULCX", True, True, True),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, several, copy, refused in CURSORS:
        canvas = Canvas(32)
        draw(several, copy, refused)(canvas)
        path = os.path.join(out, "CURSOR_%s.png" % name)
        with open(path, "wb") as f:
            f.write(png(canvas.rgba()))
        print(path)


if __name__ == "__main__":
    main()
