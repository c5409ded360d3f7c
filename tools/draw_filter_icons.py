#!/usr/bin/env python3
"""Draws the filter windows' icons: the marks of a filter row (16x16, with their
own transparency) into resources/bitmaps/BITMAP_DISABLES.png (the filter is
switched off) and BITMAP_GLOBALS.png (a Usenet filter of every folder), and the
icons of the two filter windows at 16, 32 and 48 pixels into
ICON_MSGFILTERS<size>.png (a funnel over a speech bubble) and
ICON_MAILFILTERS<size>.png (a funnel over a letter). Uses the rasterizer of
draw_folder_icons.py.

Run from the repository root: python3 tools/draw_filter_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import (BLUE, GREEN, INK, RED, WHITE, YELLOW, Canvas, bubble,  # noqa: E402
                               envelope, write_png)


def draw_disabled(c):
    """A red circle struck through: the filter does nothing."""
    c.circle(16, 16, 12, INK)
    c.circle(16, 16, 10, RED)
    c.circle(16, 16, 6.5, WHITE)
    c.segment((9, 23), (23, 9), 4, RED)


def draw_global(c):
    """A globe: the filter applies in every folder."""
    c.circle(16, 16, 12, INK)
    c.circle(16, 16, 10, BLUE)
    c.shape([(9, 11), (15, 8), (17, 13), (12, 18), (8, 16)], GREEN, outline=None, width=0)
    c.shape([(18, 17), (24, 15), (23, 23), (18, 24)], GREEN, outline=None, width=0)


def funnel(c):
    c.shape([(3, 3), (29, 3), (19, 15), (19, 27), (13, 30), (13, 15)], YELLOW, outline=INK)


def draw_news_filters(c):
    bubble(c, (14, 16, 31, 28), ((19, 28), (17, 31)), WHITE)
    funnel(c)


def draw_mail_filters(c):
    envelope(c, 12, 17, 31, 30)
    funnel(c)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw in (("DISABLES", draw_disabled), ("GLOBALS", draw_global)):
        canvas = Canvas(16)
        draw(canvas)
        write_png(os.path.join(out, "BITMAP_%s.png" % name), canvas.rgba())
    for name, draw in (("MSGFILTERS", draw_news_filters), ("MAILFILTERS", draw_mail_filters)):
        for size in (16, 32, 48):
            canvas = Canvas(size)
            draw(canvas)
            write_png(os.path.join(out, "ICON_%s%d.png" % (name, size)), canvas.rgba())


if __name__ == "__main__":
    main()
