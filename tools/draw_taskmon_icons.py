#!/usr/bin/env python3
"""Draws the task monitor's four task states (16x16, image and mask) into
resources/bitmaps/BITMAP_<WAITING|RUNNING|PAUSED|PAUSER><S|M>.png: waiting (a clock),
running (a green arrow), paused (two bars) and pausing (two bars on a running
arrow); and the icons of the task monitor and the log window at 16, 32 and 48
pixels into ICON_TASKMON<size>.png and ICON_LOG<size>.png. Uses the rasterizer of
draw_folder_icons.py.

Run from the repository root: python3 tools/draw_taskmon_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import (BLUE, GREEN, GREY_DARK, INK, PAPER, RULE, WHITE, YELLOW, Canvas,  # noqa: E402
                               mask_of, write_png)


def clock(c):
    c.circle(16, 16, 12, INK)
    c.circle(16, 16, 10, WHITE)
    c.stroke([(16, 9), (16, 16), (21, 19)], INK)


def arrow(c, color):
    c.shape([(6, 11), (16, 11), (16, 5), (27, 16), (16, 27), (16, 21), (6, 21)], color, outline=INK)


def bars(c, color, left=7, right=19):
    for x in (left, right):
        c.shape([(x, 6), (x + 6, 6), (x + 6, 26), (x, 26)], color, outline=INK)


def draw_waiting(c):
    clock(c)


def draw_running(c):
    arrow(c, GREEN)


def draw_paused(c):
    bars(c, YELLOW)


def draw_pauser(c):
    arrow(c, GREEN)
    for x in (15, 23):
        c.shape([(x, 12), (x + 4, 12), (x + 4, 28), (x, 28)], YELLOW, outline=INK)


def draw_taskmon(c):
    # A list of tasks, each with its bar of progress.
    c.shape([(3, 4), (29, 4), (29, 28), (3, 28)], PAPER, outline=INK)
    for y, done in ((9, 20), (16, 12), (23, 6)):
        c.shape([(7, y - 2), (25, y - 2), (25, y + 2), (7, y + 2)], WHITE, outline=GREY_DARK, width=1)
        c.polygon([(7, y - 2), (7 + done, y - 2), (7 + done, y + 2), (7, y + 2)], GREEN)


def draw_log(c):
    # A page of lines, the newest at the bottom in colour.
    c.shape([(6, 3), (22, 3), (27, 8), (27, 29), (6, 29)], PAPER, outline=INK)
    for y in (10, 15, 20):
        c.segment((10, y), (23, y), 2, RULE)
    c.segment((10, 25), (23, 25), 2.5, BLUE)


STATES = [
    ("WAITINGS", "WAITINGM", draw_waiting),
    ("RUNNINGS", "RUNNINGM", draw_running),
    ("PAUSEDS", "PAUSEDM", draw_paused),
    ("PAUSERS", "PAUSERM", draw_pauser),
]

ICONS = [("TASKMON", draw_taskmon), ("LOG", draw_log)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for image, mask, draw in STATES:
        canvas = Canvas(16)
        draw(canvas)
        rows = canvas.rgba()
        write_png(os.path.join(out, "BITMAP_%s.png" % image), rows)
        write_png(os.path.join(out, "BITMAP_%s.png" % mask), mask_of(rows))
    for name, draw in ICONS:
        for size in (16, 32, 48):
            canvas = Canvas(size)
            draw(canvas)
            write_png(os.path.join(out, "ICON_%s%d.png" % (name, size)), canvas.rgba())


if __name__ == "__main__":
    main()
