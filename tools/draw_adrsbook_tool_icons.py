#!/usr/bin/env python3
"""Draws the address-book window's eleven toolbar images (18x18 with alpha) into
resources/bitmaps/BITMAP_ZABTOOL<n>.png, n in toolbar order: new contact, new
outbound distribution list, new inbound mailing list, new routing address, open,
delete, new message To, Cc and Bcc, assign to folder, help. Uses the contact
pictograms of draw_contact_icons.py and the rasterizer of draw_folder_icons.py.

Run from the repository root: python3 tools/draw_adrsbook_tool_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_contact_icons import draw_contact, draw_listin, draw_listout, draw_route, person  # noqa: E402
from draw_folder_icons import (BLUE, GREEN, RED, WHITE, YELLOW, YELLOW_DARK, Canvas,  # noqa: E402
                               envelope, write_png)


def plus(c):
    c.circle(25, 25, 7, WHITE)
    c.circle(25, 25, 6, GREEN)
    c.segment((21, 25), (29, 25), 2.5, WHITE)
    c.segment((25, 21), (25, 29), 2.5, WHITE)


def with_plus(draw):
    def icon(c):
        draw(c)
        plus(c)
    return icon


def draw_open(c):
    person(c, 13, 3)
    c.shape([(20, 14), (29, 14), (29, 29), (20, 29)], WHITE)
    for y in (18, 22, 26):
        c.segment((22, y), (27, y), 1.2, BLUE)


def draw_delete(c):
    person(c, 14, 3)
    c.segment((17, 17), (29, 29), 3.5, RED)
    c.segment((29, 17), (17, 29), 3.5, RED)


def letter_badge(strokes, color):
    def icon(c):
        envelope(c, 2, 6, 26, 24)
        c.circle(24, 24, 7.5, WHITE)
        c.circle(24, 24, 6.5, color)
        for a, b in strokes:
            c.segment(a, b, 2, WHITE)
    return icon


# T, C and B drawn with straight strokes inside the badge around (24, 24).
T_STROKES = [((20.5, 20.5), (27.5, 20.5)), ((24, 20.5), (24, 28))]
C_STROKES = [((27, 20.5), (21, 20.5)), ((21, 20.5), (21, 27.5)), ((21, 27.5), (27, 27.5))]
B_STROKES = [((21, 20.5), (21, 27.5)), ((21, 20.5), (26, 20.5)), ((26, 20.5), (26, 24)),
             ((21, 24), (27, 24)), ((27, 24), (27, 27.5)), ((21, 27.5), (27, 27.5))]


def draw_assign(c):
    c.shape([(2, 10), (12, 10), (15, 13), (30, 13), (30, 29), (2, 29)], YELLOW_DARK)
    c.shape([(2, 15), (30, 15), (30, 29), (2, 29)], YELLOW)
    person(c, 16, 1, 0.6)


def draw_help(c):
    c.circle(16, 16, 13, BLUE)
    c.circle(16, 16, 11, WHITE)
    c.stroke([(11, 12), (12, 8.5), (16, 7), (20, 8.5), (21, 12), (16, 16), (16, 20)], BLUE, width=3)
    c.circle(16, 25, 2, BLUE)


ICONS = [
    with_plus(draw_contact),
    with_plus(draw_listout),
    with_plus(draw_listin),
    with_plus(draw_route),
    draw_open,
    draw_delete,
    letter_badge(T_STROKES, BLUE),
    letter_badge(C_STROKES, GREEN),
    letter_badge(B_STROKES, RED),
    draw_assign,
    draw_help,
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for index, draw in enumerate(ICONS):
        canvas = Canvas(18)
        draw(canvas)
        write_png(os.path.join(out, "BITMAP_ZABTOOL%d.png" % index), canvas.rgba())


if __name__ == "__main__":
    main()
