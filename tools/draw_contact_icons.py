#!/usr/bin/env python3
"""Draws the contact list's row images (16x16 with alpha) into
resources/bitmaps/BITMAP_<name>.png: the sort arrows (ASCEND, DESCEND), a contact
(CONTACT), an outbound distribution list (LISTOUT), an inbound mailing list
(LISTIN), a routing address of domains only (DOMAIN) and any other routing address
(ROUTE), and for the pick list each of the four kinds excluded from it (_EX, a red
bar) and included in it (_IN, a green tick). Uses the rasterizer of
draw_folder_icons.py.

Run from the repository root: python3 tools/draw_contact_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import (BLUE, GREEN, GREY_DARK, RED, SKY, WHITE, YELLOW, Canvas,  # noqa: E402
                               envelope, write_png)

SKIN = (248, 212, 170, 255)
SHIRT = (86, 142, 214, 255)
SHIRT_DARK = (62, 104, 170, 255)


def person(c, x, y, scale=1.0, shirt=SHIRT):
    """A head and shoulders with (x, y) the top of the head."""
    s = scale
    c.shape([(x - 9 * s, y + 24 * s), (x - 9 * s, y + 17 * s), (x - 5 * s, y + 13 * s), (x + 5 * s, y + 13 * s),
             (x + 9 * s, y + 17 * s), (x + 9 * s, y + 24 * s)], shirt)
    c.circle(x, y + 6 * s, 6 * s, (52, 56, 66, 255))
    c.circle(x, y + 6 * s, 4.5 * s, SKIN)


def draw_ascend(c):
    c.shape([(8, 22), (24, 22), (16, 10)], GREY_DARK, outline=None)


def draw_descend(c):
    c.shape([(8, 10), (24, 10), (16, 22)], GREY_DARK, outline=None)


def draw_contact(c):
    person(c, 16, 4)


def arrow(c, x0, y, x1, color):
    """A short arrow from x0 to x1 along y."""
    head = 5 if x1 > x0 else -5
    c.shape([(x0, y - 2), (x1 - head, y - 2), (x1 - head, y - 6), (x1, y), (x1 - head, y + 6), (x1 - head, y + 2),
             (x0, y + 2)], color)


def draw_listout(c):
    person(c, 11, 3, 0.8, SHIRT_DARK)
    person(c, 19, 7, 0.8)
    arrow(c, 17, 25, 30, GREEN)


def draw_listin(c):
    envelope(c, 2, 16, 20, 29)
    person(c, 22, 2, 0.75)
    arrow(c, 30, 25, 21, YELLOW)


def draw_domain(c):
    c.circle(16, 16, 13, (52, 56, 66, 255))
    c.circle(16, 16, 11, SKY)
    c.segment((5, 16), (27, 16), 2, BLUE)
    c.segment((16, 5), (16, 27), 2, BLUE)
    c.segment((8, 9), (24, 9), 1.5, BLUE)
    c.segment((8, 23), (24, 23), 1.5, BLUE)


def draw_route(c):
    c.segment((9, 4), (9, 30), 3, GREY_DARK)
    c.shape([(11, 5), (25, 5), (30, 10), (25, 15), (11, 15)], YELLOW)
    c.shape([(7, 17), (22, 17), (22, 27), (7, 27), (2, 22)], BLUE)


def excluded(draw):
    def badge(c):
        draw(c)
        c.circle(25, 25, 7, WHITE)
        c.circle(25, 25, 6, RED)
        c.segment((21, 25), (29, 25), 3, WHITE)
    return badge


def included(draw):
    def badge(c):
        draw(c)
        c.circle(25, 25, 7, WHITE)
        c.circle(25, 25, 6, GREEN)
        c.stroke([(21.5, 25), (24, 28), (28.5, 22)], WHITE, width=2.5)
    return badge


ICONS = [
    ("ASCEND", draw_ascend),
    ("DESCEND", draw_descend),
    ("CONTACT", draw_contact),
    ("LISTOUT", draw_listout),
    ("LISTIN", draw_listin),
    ("DOMAIN", draw_domain),
    ("ROUTE", draw_route),
    ("CONTACT_EX", excluded(draw_contact)),
    ("CONTACT_IN", included(draw_contact)),
    ("LISTOUT_EX", excluded(draw_listout)),
    ("LISTOUT_IN", included(draw_listout)),
    ("LISTIN_EX", excluded(draw_listin)),
    ("LISTIN_IN", included(draw_listin)),
    ("ROUTE_EX", excluded(draw_route)),
    ("ROUTE_IN", included(draw_route)),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw in ICONS:
        canvas = Canvas(16)
        draw(canvas)
        write_png(os.path.join(out, "BITMAP_%s.png" % name), canvas.rgba())


if __name__ == "__main__":
    main()
