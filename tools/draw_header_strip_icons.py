#!/usr/bin/env python3
"""Draws the message pane's header strip icons that the message list does not share
(16x16, image and mask) into resources/bitmaps/: the HTML state of the message
(BITMAP_HTMLONS/M shown as HTML, BITMAP_HTMLOFFS/M shown as text) and the junk
analysis button (BITMAP_ARTICLE_ANALYZES/M, and BITMAP_ARTICLE_ANALYZED, its
disabled look). Uses the rasterizer of draw_folder_icons.py.

Run from the repository root: python3 tools/draw_header_strip_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import (BLUE, GREY, GREY_DARK, INK, RED, WHITE, Canvas,  # noqa: E402
                               mask_of, write_png)


def angle_brackets(c, color):
    c.stroke([(12, 8), (4, 16), (12, 24)], color, width=3)
    c.stroke([(20, 8), (28, 16), (20, 24)], color, width=3)


def draw_htmlon(c):
    angle_brackets(c, BLUE)
    c.segment((18, 6), (14, 26), 2.5, INK)


def draw_htmloff(c):
    angle_brackets(c, GREY_DARK)
    c.segment((6, 26), (26, 6), 3, RED)


def magnifier(c, lens, handle):
    c.circle(13, 13, 9, INK)
    c.circle(13, 13, 6.5, lens)
    c.segment((19, 19), (28, 28), 4, handle)


def draw_analyze(c):
    magnifier(c, WHITE, INK)
    c.segment((9, 13), (17, 13), 2, BLUE)
    c.segment((13, 9), (13, 17), 2, BLUE)


def draw_analyze_disabled(c):
    c.circle(13, 13, 9, GREY_DARK)
    c.circle(13, 13, 6.5, WHITE)
    c.segment((19, 19), (28, 28), 4, GREY)


# (image name, mask name or None, drawing)
ICONS = [
    ("HTMLONS", "HTMLONM", draw_htmlon),
    ("HTMLOFFS", "HTMLOFFM", draw_htmloff),
    ("ARTICLE_ANALYZES", "ARTICLE_ANALYZEM", draw_analyze),
    ("ARTICLE_ANALYZED", None, draw_analyze_disabled),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for image, mask, draw in ICONS:
        canvas = Canvas(16)
        draw(canvas)
        rows = canvas.rgba()
        write_png(os.path.join(out, "BITMAP_%s.png" % image), rows)
        if mask:
            write_png(os.path.join(out, "BITMAP_%s.png" % mask), mask_of(rows))


if __name__ == "__main__":
    main()
