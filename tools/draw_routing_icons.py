#!/usr/bin/env python3
"""Draws the pictures of the routing windows into resources/bitmaps/: the route log's
mark of a sent message BITMAP_OUTGOING (16x16, alpha) and the training wizards'
picture BITMAP_TRAINING_WIZARD (48x48: a folder, a letter going into it and a tick).
The route log's sort arrows are the lists' own (draw_contact_icons.py). Uses the
rasterizer and PNG writer of draw_folder_icons.py.

Run from the repository root: python3 tools/draw_routing_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import (BLUE, GREEN, INK, WHITE, YELLOW, YELLOW_DARK, Canvas, envelope,  # noqa: E402
                               write_png)


def draw_outgoing(c):
    envelope(c, 3, 11, 23, 27)
    c.shape([(15, 5), (22, 5), (22, 1), (30, 8), (22, 15), (22, 11), (15, 11)], GREEN)


def draw_training(c):
    # A folder, a letter dropping into it, and a tick: the folder learns.
    c.shape([(2, 10), (12, 10), (15, 13), (27, 13), (27, 29), (2, 29)], YELLOW_DARK)
    envelope(c, 8, 3, 24, 15)
    c.shape([(2, 17), (27, 17), (27, 29), (2, 29)], YELLOW)
    c.circle(25, 24, 6.5, INK)
    c.circle(25, 24, 5, BLUE)
    c.stroke([(22, 24), (24.5, 26.5), (28.5, 21.5)], WHITE, width=2)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw, size in (("OUTGOING", draw_outgoing, 16), ("TRAINING_WIZARD", draw_training, 48)):
        canvas = Canvas(size)
        draw(canvas)
        write_png(os.path.join(out, "BITMAP_%s.png" % name), canvas.rgba())


if __name__ == "__main__":
    main()
