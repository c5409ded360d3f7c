#!/usr/bin/env python3
"""Draws one 18x18 toolbar bitmap per command of the toolbar command table into
resources/bitmaps/<command name>.png (CM_ARTICLEREPLY.png ...).

Each icon is a pictogram for what the command works on or does (an envelope, a
folder, a magnifier ...), and most carry a small second pictogram, a digit or a
letter in the lower right corner that tells commands on the same thing apart
(folder + plus: new folder; folder + cross: delete folder). The script refuses two
commands with the same drawing. The rasterizer and the PNG writer are those of
draw_folder_icons.py.

Run from the repository root: python3 tools/draw_toolbar_icons.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_folder_icons as base  # noqa: E402
from draw_folder_icons import (BLUE, BROWN_TOP, GREEN, GREY, GREY_DARK, INK, PAPER,  # noqa: E402
                               RED, RULE, SKY, WHITE, YELLOW, YELLOW_DARK)

SIZE = 18
ORANGE = (236, 132, 40, 255)
PURPLE = (140, 90, 190, 255)
TEAL = (40, 160, 160, 255)


class Placed:
    """Draws a 32-grid pictogram scaled by `s` and moved to (ox, oy)."""

    def __init__(self, canvas, ox=0.0, oy=0.0, s=1.0):
        self.c, self.ox, self.oy, self.s = canvas, ox, oy, s

    def p(self, pts):
        return [(self.ox + x * self.s, self.oy + y * self.s) for x, y in pts]

    def w(self, width):
        # Thin strokes would vanish in a badge: keep them at least a pixel wide.
        return max(width * self.s, 1.9)

    def polygon(self, pts, color):
        self.c.polygon(self.p(pts), color)

    def circle(self, cx, cy, r, color):
        (x, y), = self.p([(cx, cy)])
        self.c.circle(x, y, r * self.s, color)

    def segment(self, a, b, width, color):
        a, b = self.p([a, b])
        self.c.segment(a, b, self.w(width), color)

    def stroke(self, pts, color=INK, width=2, closed=False, round_joins=True):
        self.c.stroke(self.p(pts), color, self.w(width), closed, round_joins)

    def shape(self, pts, fill, outline=INK, width=2):
        self.c.shape(self.p(pts), fill, outline, self.w(width) if outline else width)


# ---- a 3x5 pixel font for digits and letters
FONT = {
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111", "3": "111001111001111",
    "4": "101101111001001", "5": "111100111001111", "6": "111100111101111", "7": "111001010010010",
    "8": "111101111101111", "9": "111101111001111", "A": "010101111101101", "B": "110101110101110",
    "C": "011100100100011", "D": "110101101101110", "E": "111100110100111", "F": "111100110100100",
    "H": "101101111101101", "I": "111010010010111", "K": "101110100110101", "L": "100100100100111",
    "M": "101111111101101", "N": "110101101101101", "O": "111101101101111", "Q": "111101101111001",
    "R": "110101110101101", "S": "011100010001110", "U": "101101101101111", "V": "101101101101010",
    "?": "111001011000010", "!": "010010010000010",
}


def glyph(c, ch, color=INK):
    """A character filling the 32 grid (cells of 6 units on a 5x7 frame)."""
    bits = FONT[ch]
    cell = 5.2
    x0, y0 = 16 - 1.5 * cell, 16 - 2.5 * cell
    for i, bit in enumerate(bits):
        if bit == "1":
            x, y = x0 + (i % 3) * cell, y0 + (i // 3) * cell
            c.polygon([(x, y), (x + cell, y), (x + cell, y + cell), (x, y + cell)], color)


# ---- pictograms, each on the 32 grid
def arrow(c, direction, color=BLUE):
    pts = [(4, 12), (17, 12), (17, 5), (29, 16), (17, 27), (17, 20), (4, 20)]
    turn = {"R": lambda x, y: (x, y), "L": lambda x, y: (32 - x, y),
            "D": lambda x, y: (32 - y, x), "U": lambda x, y: (y, 32 - x)}[direction]
    c.shape([turn(x, y) for x, y in pts], color)


def p_note(c):
    c.shape([(6, 3), (21, 3), (27, 9), (27, 29), (6, 29)], PAPER)
    for y in (11, 16, 21):
        c.segment((10, y), (23, y), 2, RULE)


def p_file(c):
    c.shape([(6, 3), (20, 3), (27, 10), (27, 29), (6, 29)], WHITE)
    c.shape([(20, 3), (20, 10), (27, 10)], SKY)


def p_env(c):
    base.envelope(c, 3, 7, 29, 25)


def p_bubble(c):
    base.bubble(c, (3, 4, 29, 23), ((9, 15), (8, 29)), SKY)


def p_bubbles(c):
    base.draw_group(c)


def p_folder(c):
    base.draw_generic(c)


def p_folders(c):
    c.shape([(7, 3), (15, 3), (17, 6), (29, 6), (29, 19), (7, 19)], YELLOW_DARK)
    c.shape([(3, 10), (10, 10), (13, 13), (25, 13), (25, 28), (3, 28)], YELLOW)


def p_open(c):
    c.shape([(3, 5), (12, 5), (15, 8), (26, 8), (26, 14), (3, 27)], YELLOW_DARK)
    c.shape([(8, 14), (30, 14), (25, 27), (3, 27)], YELLOW)


def p_desk(c):
    c.shape([(2, 10), (30, 10), (30, 15), (2, 15)], BROWN_TOP)
    c.shape([(5, 15), (10, 15), (10, 29), (5, 29)], base.BROWN_LEFT)
    c.shape([(18, 15), (27, 15), (27, 29), (18, 29)], base.BROWN_LEFT)
    c.segment((19.5, 21), (25.5, 21), 2, INK)


def p_funnel(c):
    c.shape([(3, 4), (29, 4), (19, 16), (19, 28), (13, 24), (13, 16)], TEAL)


def p_list(c):
    for y in (5, 13, 21):
        c.shape([(3, y), (9, y), (9, y + 6), (3, y + 6)], GREEN)
        c.shape([(12, y + 1), (29, y + 1), (29, y + 5), (12, y + 5)], PAPER)


def p_window(c):
    c.shape([(3, 5), (29, 5), (29, 27), (3, 27)], WHITE)
    c.polygon([(4, 6), (28, 6), (28, 11), (4, 11)], BLUE)


def panes(c, lit):
    c.shape([(3, 5), (29, 5), (29, 27), (3, 27)], WHITE)
    boxes = {"left": [(4, 6), (12, 6), (12, 26), (4, 26)], "top": [(13, 6), (28, 6), (28, 15), (13, 15)],
             "bottom": [(13, 16), (28, 16), (28, 26), (13, 26)]}
    if lit:
        c.polygon(boxes[lit], SKY)
    c.segment((12.5, 5), (12.5, 27), 2, INK)
    c.segment((12.5, 15.5), (29, 15.5), 2, INK)


def p_cascade(c):
    for d in (0, 6, 12):
        c.shape([(3 + d, 3 + d), (19 + d, 3 + d), (19 + d, 17 + d), (3 + d, 17 + d)], WHITE)
        c.polygon([(4 + d, 4 + d), (18 + d, 4 + d), (18 + d, 7 + d), (4 + d, 7 + d)], BLUE)


def p_tileh(c):
    for y in (3, 17):
        c.shape([(3, y), (29, y), (29, y + 12), (3, y + 12)], WHITE)
        c.polygon([(4, y + 1), (28, y + 1), (28, y + 4), (4, y + 4)], BLUE)


def p_tilev(c):
    for x in (3, 17):
        c.shape([(x, 4), (x + 12, 4), (x + 12, 28), (x, 28)], WHITE)
        c.polygon([(x + 1, 5), (x + 11, 5), (x + 11, 8), (x + 1, 8)], BLUE)


def p_arrange(c):
    c.shape([(3, 3), (29, 3), (29, 29), (3, 29)], WHITE)
    for x in (5, 13, 21):
        c.shape([(x, 22), (x + 6, 22), (x + 6, 27), (x, 27)], BLUE)


def p_help(c):
    c.circle(16, 16, 14, INK)
    c.circle(16, 16, 12.5, BLUE)
    glyph(Placed(c, 4, 4, 0.75), "?", WHITE)


def p_glass(c):
    c.segment((19, 19), (28, 28), 5, INK)
    c.circle(13, 13, 10, INK)
    c.circle(13, 13, 8, SKY)


def p_eye(c):
    pts = [(16 + 14 * math.cos(math.radians(a)), 16 + 9 * math.sin(math.radians(a)) * (1 if a < 180 else 1))
           for a in range(0, 360, 15)]
    c.shape(pts, WHITE)
    c.circle(16, 16, 6, BLUE)
    c.circle(16, 16, 2.5, INK)


def p_thread(c):
    c.stroke([(7, 5), (7, 26), (15, 26)], GREY_DARK, 2, round_joins=False)
    c.segment((7, 15.5), (15, 15.5), 2, GREY_DARK)
    for x, y in ((3, 2), (14, 12), (14, 23)):
        c.shape([(x, y), (x + 14, y), (x + 14, y + 7), (x, y + 7)], PAPER)


def p_threads(c):
    c.stroke([(6, 5), (6, 27), (12, 27)], GREY_DARK, 2, round_joins=False)
    for y in (12, 19):
        c.segment((6, y + 0.5), (12, y + 0.5), 2, GREY_DARK)
    for x, y in ((2, 2), (11, 9), (11, 16), (11, 24)):
        c.shape([(x, y), (x + 18, y), (x + 18, y + 5), (x, y + 5)], PAPER)


def p_ribbon(c):
    c.shape([(8, 3), (24, 3), (24, 29), (16, 22), (8, 29)], RED)


def p_copy(c):
    c.shape([(3, 3), (19, 3), (19, 22), (3, 22)], PAPER)
    c.shape([(12, 10), (28, 10), (28, 29), (12, 29)], WHITE)


def p_move(c):
    c.shape([(3, 3), (19, 3), (19, 22), (3, 22)], PAPER)
    arrow(Placed(c, 10, 10, 0.65), "R", GREEN)


def p_clip(c):
    c.stroke([(20, 9), (20, 24), (16, 28), (12, 24), (12, 6), (15, 3), (18, 3), (21, 6)], GREY_DARK, 3)
    c.stroke([(16, 9), (16, 22)], GREY_DARK, 3)


def p_download(c):
    c.shape([(4, 24), (28, 24), (28, 29), (4, 29)], GREY)
    arrow(Placed(c, 3, -2, 0.8), "D", GREEN)


def p_disk(c):
    c.shape([(3, 3), (26, 3), (29, 6), (29, 29), (3, 29)], BLUE)
    c.polygon([(9, 4), (22, 4), (22, 12), (9, 12)], WHITE)
    c.shape([(7, 18), (25, 18), (25, 28), (7, 28)], PAPER)


def p_printer(c):
    c.shape([(9, 3), (23, 3), (23, 12), (9, 12)], WHITE)
    c.shape([(3, 12), (29, 12), (29, 24), (3, 24)], GREY)
    c.shape([(9, 20), (23, 20), (23, 29), (9, 29)], WHITE)


def p_gear(c):
    pts = []
    for i in range(16):
        r = 14 if i % 2 == 0 else 10
        for d in (-9, 9):
            a = math.radians(i * 22.5 + d)
            pts.append((16 + r * math.cos(a), 16 + r * math.sin(a)))
    c.shape(pts, GREY)
    c.circle(16, 16, 4.5, WHITE)


def p_server(c):
    for y in (3, 12, 21):
        c.shape([(5, y), (27, y), (27, y + 8), (5, y + 8)], GREY)
        c.circle(22, y + 4, 1.8, GREEN)


def p_plug(c):
    c.segment((12, 3), (12, 10), 3, INK)
    c.segment((20, 3), (20, 10), 3, INK)
    c.shape([(6, 10), (26, 10), (26, 17), (20, 23), (12, 23), (6, 17)], GREEN)
    c.segment((16, 23), (16, 30), 3, INK)


def p_globe(c):
    c.circle(16, 16, 14, INK)
    c.circle(16, 16, 12.5, SKY)
    c.stroke([(16 + 6 * math.cos(math.radians(a)), 16 + 12.5 * math.sin(math.radians(a)))
              for a in range(0, 361, 20)], BLUE, 2)
    c.segment((3.5, 16), (28.5, 16), 2, BLUE)


def p_stop(c):
    pts = [(16 + 14 * math.cos(math.radians(22.5 + 45 * i)), 16 + 14 * math.sin(math.radians(22.5 + 45 * i)))
           for i in range(8)]
    c.shape(pts, RED)
    c.segment((9, 16), (23, 16), 4, WHITE)


def p_pause(c):
    for x in (7, 18):
        c.shape([(x, 5), (x + 7, 5), (x + 7, 27), (x, 27)], BLUE)


def p_play(c):
    c.shape([(8, 4), (27, 16), (8, 28)], GREEN)


def p_person(c):
    c.shape(base.rounded_rect(5, 18, 27, 31, 6), BLUE)
    c.circle(16, 10, 7.5, INK)
    c.circle(16, 10, 6, BROWN_TOP)


def p_book(c):
    c.shape([(5, 2), (27, 2), (27, 30), (5, 30)], RED)
    c.shape([(9, 2), (27, 2), (27, 30), (9, 30)], PAPER)
    c.circle(18, 12, 4, BLUE)
    c.polygon(base.rounded_rect(12, 17, 24, 25, 3), BLUE)


def p_star(c):
    pts = []
    for i in range(10):
        r = 14 if i % 2 == 0 else 6
        a = math.radians(-90 + 36 * i)
        pts.append((16 + r * math.cos(a), 17 + r * math.sin(a)))
    c.shape(pts, YELLOW)


def p_link(c):
    c.stroke(base.rounded_rect(2, 11, 18, 21, 5), GREY_DARK, 3, closed=True)
    c.stroke(base.rounded_rect(14, 11, 30, 21, 5), BLUE, 3, closed=True)


def p_picture(c):
    c.shape([(3, 5), (29, 5), (29, 27), (3, 27)], SKY)
    c.polygon([(4, 26), (13, 14), (20, 22), (24, 18), (28, 26)], GREEN)
    c.circle(22, 11, 3, YELLOW)


def p_trash(c):
    base.draw_trash(c)


def p_junk(c):
    base.draw_junk(c)


def p_tags(c):
    c.stroke([(11, 7), (3, 16), (11, 25)], PURPLE, 3)
    c.stroke([(21, 7), (29, 16), (21, 25)], PURPLE, 3)
    c.segment((18, 5), (14, 27), 2.5, INK)


def p_abc(c):
    glyph(Placed(c, -7, 2, 0.8), "A", INK)
    glyph(Placed(c, 9, 6, 0.7), "B", BLUE)


def p_quote(c):
    c.shape([(3, 4), (29, 4), (29, 28), (3, 28)], WHITE)
    c.segment((8, 8), (8, 24), 3, BLUE)
    for y in (10, 16, 22):
        c.segment((13, y), (25, y), 2, RULE)


def p_wrap(c):
    for y in (7, 14):
        c.segment((3, y), (28, y), 2.5, INK)
    c.stroke([(3, 21), (24, 21), (28, 24), (24, 28), (16, 28)], BLUE, 2.5)
    c.polygon([(17, 24), (12, 28), (17, 32)], BLUE)


def p_send(c):
    base.draw_sent(c)


def p_reply(c):
    c.polygon([(3, 13), (13, 4), (13, 9)] + [(13 + 15 * math.sin(math.radians(a)), 24 - 15 * math.cos(math.radians(a)))
                                               for a in range(0, 91, 15)]
              + [(28, 29)] + [(13 + 10 * math.sin(math.radians(a)), 24 - 7 * math.cos(math.radians(a)))
                              for a in range(90, -1, -15)] + [(13, 17), (13, 22)], BLUE)


def p_replyall(c):
    p_reply(Placed(c, 4, 0, 0.9))
    c.stroke([(9, 5), (1, 12.5), (9, 20)], BLUE, 2.5)


def p_forward(c):
    p_reply(MirrorX(c))


class MirrorX(Placed):
    def __init__(self, canvas):
        super().__init__(canvas)

    def p(self, pts):
        return [(32 - x, y) for x, y in pts]


def p_undo(c):
    c.stroke([(12, 11)] + [(17 + 10 * math.cos(math.radians(a)), 18 + 9 * math.sin(math.radians(a)))
                           for a in range(-100, 140, 20)], ORANGE, 3.5, round_joins=True)
    c.polygon([(3, 11), (14, 4), (14, 18)], ORANGE)


def p_redo(c):
    p_undo(MirrorX(c))


def p_bigleft(c):
    arrow(c, "L", GREEN)


def p_bigright(c):
    arrow(c, "R", GREEN)


def p_next(c):
    arrow(c, "R", BLUE)


def p_clipboard(c):
    c.shape([(5, 5), (27, 5), (27, 30), (5, 30)], BROWN_TOP)
    c.shape([(9, 10), (23, 10), (23, 27), (9, 27)], WHITE)
    c.shape([(11, 2), (21, 2), (21, 8), (11, 8)], GREY)


def p_scissors(c):
    c.segment((8, 3), (21, 21), 2.5, GREY_DARK)
    c.segment((24, 3), (11, 21), 2.5, GREY_DARK)
    for x in (9, 23):
        c.circle(x, 25, 5.5, INK)
        c.circle(x, 25, 3.5, WHITE)


def p_pen(c):
    c.segment((3, 28), (29, 28), 2, RULE)
    base.pencil(c, (5, 25), (27, 4), 7)


def p_props(c):
    c.shape([(5, 3), (27, 3), (27, 29), (5, 29)], WHITE)
    for y in (8, 15, 22):
        c.stroke([(8, y), (10, y + 2.5), (13, y - 2)], GREEN, 2)
        c.segment((16, y), (24, y), 2, RULE)


def p_form(c):
    c.shape([(3, 3), (29, 3), (29, 29), (3, 29)], PAPER)
    for y in (7, 14, 21):
        c.segment((6, y + 2), (11, y + 2), 2, INK)
        c.shape([(14, y), (26, y), (26, y + 4), (14, y + 4)], WHITE)


def p_advice(c):
    c.shape([(16, 3), (30, 28), (2, 28)], YELLOW)
    c.segment((16, 11), (16, 20), 3, INK)
    c.circle(16, 24, 1.8, INK)


def p_exit(c):
    c.shape([(4, 3), (18, 3), (18, 29), (4, 29)], BROWN_TOP)
    arrow(Placed(c, 8, 6, 0.65), "R", GREEN)


def p_clock(c):
    c.circle(16, 16, 14, INK)
    c.circle(16, 16, 12.5, WHITE)
    c.stroke([(16, 7), (16, 16), (22, 20)], INK, 2.5)


def plus(c, color):
    c.polygon([(12, 3), (20, 3), (20, 12), (29, 12), (29, 20), (20, 20), (20, 29), (12, 29), (12, 20), (3, 20),
               (3, 12), (12, 12)], color)


def p_plus(c):
    plus(c, GREEN)


def p_aid(c):
    plus(c, RED)


def p_minus(c):
    c.polygon([(3, 12), (29, 12), (29, 20), (3, 20)], RED)


def p_x(c):
    c.segment((5, 5), (27, 27), 6, RED)
    c.segment((27, 5), (5, 27), 6, RED)


def p_check(c):
    c.stroke([(4, 16), (12, 25), (28, 6)], GREEN, 6)


def p_cycle(c):
    c.stroke([(16 + 11 * math.cos(math.radians(a)), 16 + 11 * math.sin(math.radians(a)))
              for a in range(-60, 240, 20)], BLUE, 5)
    c.polygon([(27, 2), (27, 16), (15, 9)], BLUE)


def p_skip(c):
    arrow(Placed(c, -2, 0, 0.9), "R", BLUE)
    c.polygon([(26, 4), (30, 4), (30, 28), (26, 28)], BLUE)


def p_top(c):
    arrow(Placed(c, 0, 3, 0.9), "U", BLUE)
    c.polygon([(4, 1), (28, 1), (28, 5), (4, 5)], BLUE)


def p_bottom(c):
    arrow(Placed(c, 0, 0, 0.9), "D", BLUE)
    c.polygon([(4, 27), (28, 27), (28, 31), (4, 31)], BLUE)


def p_lock(c):
    c.stroke([(10, 15), (10, 9), (13, 5), (19, 5), (22, 9), (22, 15)], GREY_DARK, 3.5)
    c.shape([(6, 14), (26, 14), (26, 29), (6, 29)], YELLOW_DARK)


def p_dot(c):
    c.circle(16, 16, 10, INK)
    c.circle(16, 16, 8, ORANGE)


PICTOGRAMS = {name[2:]: f for name, f in globals().items() if name.startswith("p_")}
PICTOGRAMS.update({
    "left": p_bigleft, "right": p_bigright,
    "paneleft": lambda c: panes(c, "left"), "panetop": lambda c: panes(c, "top"),
    "panebottom": lambda c: panes(c, "bottom"), "panes": lambda c: panes(c, None),
    "aR": lambda c: arrow(c, "R"), "aL": lambda c: arrow(c, "L"),
    "aU": lambda c: arrow(c, "U"), "aD": lambda c: arrow(c, "D"),
})

# Command name (without CM_) -> "pictogram" or "pictogram/badge"; a badge is a
# pictogram, or a single digit or letter.
ICONS = {
    "ADDKILLMSGFILTER": "funnel/x", "ADDTOADDRESSBOOK": "book/plus", "ADDWATCHMSGFILTER": "funnel/eye",
    "ARTICLECANCEL": "bubble/x", "ARTICLECOPYALLFOLDERS": "copy/folder", "ARTICLEDELETE": "note/x",
    "ARTICLEFORWARDQUOTED": "forward/Q", "ARTICLEFORWARDUNQUOTED": "forward/U",
    "ARTICLEFORWARDVERBATIM": "forward/V", "ARTICLEIGNORE": "thread/x", "ARTICLEKEEP": "note/lock",
    "ARTICLEMAKEAVAILABLE": "note/clock", "ARTICLEMARKFORRETRIEVAL": "note/aD",
    "ARTICLEMOVEALLFOLDERS": "move/folder", "ARTICLENEXT": "note/aR",
    "ARTICLENEXTNEWARTICLE": "next/star", "ARTICLENEXTTHREAD": "thread/aR", "ARTICLEPREVIOUS": "note/aL",
    "ARTICLEREPLY": "reply", "ARTICLEREPLYTOALL": "replyall", "ARTICLEREPLYTOPOSTER": "reply/person",
    "ARTICLESENDAGAIN": "env/cycle", "ARTICLEWATCH": "thread/eye", "ASSIGNFOLDERTODESKS": "desk/folder",
    "BACKUP": "left", "BOOKMARKITEM": "ribbon/plus", "CANCELBODIES": "download/x", "CATCHUP": "folder/skip",
    "COLLAPSE": "thread/minus", "COLLAPSEALL": "threads/minus", "REPAIR": "folder/aid",
    "DELETEBINARIES": "clip/x", "DELETEBODIES": "note/minus", "DELETEDESK": "desk/x",
    "DELETEGROUP": "folder/x", "EXPAND": "thread/plus", "EXPANDALL": "threads/plus",
    "FILEEXPORT": "disk/note", "FILEPRINT": "printer", "FORWARD": "right", "GLOBALSEARCH": "glass/folder",
    "GOTONEXTFOUNDMSG": "glass/aR", "GROUPPROPS": "props/folder", "MANUALBINARIES": "clip/plus",
    "MARKALLREAD": "folder/check", "MARKALLUNREAD": "folder/star", "MARKREAD": "note/check",
    "MARKUNREAD": "note/star", "MESSAGEINDEX": "note/list", "MESSAGELOCALE": "abc/aD",
    "MSGNEXTSECTION": "note/bottom", "MSGPREVSECTION": "note/top", "MSGVIEWALL": "eye/A",
    "MSGVIEWMANAGE": "eye/pen", "MSGVIEWREFRESH": "eye/cycle", "MSGVIEWSELECT": "eye/aD",
    "NEWDESK": "desk/plus", "NEWFOLDER": "folder/plus", "PURGESELECTEDGROUPS": "trash/folder",
    "REMOVEFOLDERFROMDESK": "desk/minus", "RENAMEFOLDERDESK": "desk/pen",
    "RETRIEVEALLSUMMARIES": "download/A", "RETRIEVEBODIES": "download/note", "SAMPLE": "download/S",
    "SAVEALL": "disk/A", "SAVEATTACHMENT": "disk/clip", "SAVEBINARIES": "clip/aD", "SELECTDESK": "desk/aD",
    "SHOWFULLTHREAD": "threads/eye", "SHOWHEADER": "note/H", "SHOWRAWMSGTOGGLE": "note/R",
    "SINGLEKEYREAD": "note/skip", "SKIPNEWARTICLEBODY": "next/B", "SKIPNEWGROUP": "folder/aR",
    "SKIPNEXTNEWTHREAD": "thread/skip", "SPLITSECTIONS": "note/S", "TOOLSRETRIEVEINCURDESK": "download/desk",
    "TOOLSRETRIEVEINDESKS": "download/D", "TOOLSRETRIEVENEWARTICLES": "download/star",
    "UNDELETEMSG": "note/cycle", "VIEWALLDESKS": "desk/eye", "VIEWARTICLELISTPANE": "panetop",
    "VIEWARTICLEPANE": "panebottom", "VIEWBINARIES": "clip/eye", "VIEWCABINETPANE": "paneleft",
    "VIEWNEWARTICLE": "eye/star", "VIEWNEWARTICLEBODY": "eye/B", "VIEWOPEN": "open", "VIEWUPPANE": "panes/aU",
    "HIDEQUOTEDTEXT": "quote/minus", "SHRINKSUBJECT": "abc/minus", "ARTICLEJUNK": "junk",
    "ARTICLEANALYZE": "junk/?", "ARTICLETRAIN": "junk/check", "SHOWIMAGEPREVIEW": "picture",
    "MAXIMIZEIMAGEPREVIEW": "picture/plus", "DOWNLOADHTMLIMAGES": "picture/aD", "SHOWHTMLMSGS": "tags",
    "LAUNCHMSG": "tags/aR", "SORTFOLDERS": "folders/aD", "OPENATTACHMENTFOLDER": "open/clip",
    "HIDEALLFOLDERSDESK": "desk/A", "EXPORTNZBFILE": "file/N",
    # every toolbar
    "ARRANGEICONS": "arrange", "ARTICLEMAIL": "env/plus", "ARTICLEPOST": "bubble/plus",
    "BROWSEGROUPDIR": "bubbles", "CASCADECHILDREN": "cascade", "CHECKEMAIL": "env/aD",
    "CHECKEMAILSPECIAL": "env/S", "CLOSECHILDREN": "cascade/x", "CLOSEMDIWINDOW": "window/x",
    "COMPRESSALLGROUPS": "folders/minus", "CONFIG": "gear", "SERVEROPT": "server", "DEFGROUPPROPS": "props/D",
    "FOLDERSCHEMES": "props/S", "EMPTYTRASH": "trash", "EXIT": "exit", "EXPORTADDRESSES": "book/aR",
    "FILEIMPORTMESSAGES": "folder/aL", "HELPCONTENTS": "help", "HELPGETTINGSTARTED": "help/play",
    "HELPHOWTO": "help/check", "HELPINDEX": "help/list", "HELPSEARCH": "glass/?", "HELPWEBCONTACT": "globe/?",
    "HELPWHATSNEW": "help/star", "IMPORTADDRESSES": "book/aL", "JUMPTOBOOKMARK": "ribbon/aR",
    "LOGOPTIONS": "gear/L", "MANAGEBOOKMARKS": "ribbon/pen", "MARKALLGROUPSREAD": "folders/check",
    "ONLINE": "plug", "PAGESETUP": "printer/pen", "PAUSEALL": "pause/A", "POSTSUPPORT": "env/?",
    "PURGEALLGROUPS": "trash/desk", "RESUMEALL": "play/A", "RETRIEVEMARKEDARTICLES": "download/check",
    "SENDMESSAGES": "env/aR", "STARTLOG": "file/L", "STOP": "stop", "GOOFFLINE": "plug/x",
    "RETRYTASKS": "list/cycle", "TILECHILDREN": "tilev", "TILECHILDRENHORIZ": "tileh",
    "WINDOWADRSBOOK": "book", "WINDOWFAVORITES": "star", "WINDOWLOG": "window/L",
    "WINDOWMAILFILTERS": "funnel/env", "WINDOWMSGFILTERS": "funnel/bubble", "WINDOWNEWBROWSER": "window/plus",
    "WINDOWNEXT": "window/aR", "WINDOWPREV": "window/aL", "WINDOWTASKMON": "list",
    "FOLDER_TRAINING_WIZARD": "junk/folder", "ZMFAI": "junk/cycle", "REVIEWRECENTEMAIL": "env/eye",
    "IMPORTNZBFILES": "download/N",
    # composition windows
    "ADDATTACHMENT": "clip/plus2", "ALLFIELDS": "form/A", "SHOWCC": "form/C", "SHOWBCC": "form/B",
    "SHOWEMAILTO": "form/env", "SHOWOTHERFIELDS": "form/O", "SHOWBUTTONS": "form/dot",
    "SHOWADVISOR": "advice", "ARTICLEQUEUE": "env/clock", "ARTICLESAVE": "disk", "ARTICLESENDNOW": "send",
    "CANCELMESSAGE": "env/x", "CHECKSPELLING": "abc/check", "EDITCUT": "scissors", "EDITDELETE": "abc/x",
    "EDITPASTE": "clipboard", "EDITPASTEQUOTE": "clipboard/Q", "EDITPASTEQUOTESPECIAL": "clipboard/S",
    "EDITREDO": "redo", "FILEIMPORT": "file/aL", "MANAGEATTACHMENTS": "clip/pen", "MESSAGEPROPS": "props/env",
    "MSGCHECKADDRESSES": "book/check", "MSGPICKADDRESSES": "person/plus", "MSGEXPLAIN": "advice/?",
    "PASTEMSGFIELDS": "clipboard/F", "PASTESIGNATURE": "pen",
    # browse and composition windows
    "ADDTOFAVORITES": "star/plus", "ADDURLTOADRSBOOK": "link/person", "COPYURL": "link/C", "EDITCOPY": "copy",
    "EDITROT13": "abc/cycle", "EDITUNDO": "undo", "FIXEDFONTTOGGLE": "abc/F", "JUMPTOMSG": "link/note",
    "LAUNCHURL": "link/aR", "WORDWRAP": "wrap",
    # task monitor
    "CANCEL": "list/x", "MOVEDN": "list/aD", "MOVETOBOTTOM": "list/bottom", "MOVETOTOP": "list/top",
    "MOVEUP": "list/aU", "PAUSE": "pause", "RESUME": "play", "VIEWACTIVETASKPANE": "list/play",
    "VIEWDONETASKPANE": "list/check", "VIEWERRORSPANE": "list/!",
    # filter windows
    "CONFIRMMSGFILTERDELETES": "funnel/?", "COPYMSGFILTER": "funnel/copy", "DELETEMSGFILTER": "funnel/minus",
    "EDITMSGFILTER": "funnel/pen", "FILTERADDKILLMSGFILTER": "funnel/K", "FILTERADDWATCHMSGFILTER": "funnel/W",
    "MSGFILTERVIEW": "funnel/aD",
    # browse windows and task monitor
    "BROWSERLAYOUT": "panes", "SAVEDEFAULTLAYOUT": "panes/disk", "VIEWNEXTPANE": "panes/aR",
    "VIEWPREVPANE": "panes/aL", "VIEWZOOM": "panes/plus",
    "EDITFIND": "glass", "EDITFINDNEXT": "glass/skip", "APPLYMSGFILTERS": "funnel/play", "EDITSELECTALL": "abc/A",
}
PICTOGRAMS["plus2"] = lambda c: plus(c, BLUE)
FONT["W"] = "101101101111101"
for n in range(1, 10):
    ICONS["ARTICLECOPYFOLDER%d" % n] = "copy/%d" % n
    ICONS["ARTICLEMOVEFOLDER%d" % n] = "move/%d" % n
    ICONS["MSGVIEW%d" % n] = "eye/%d" % n
    ICONS["JUMPTOBOOKMARK%d" % n] = "ribbon/%d" % n


def draw_badge(c, badge):
    # A white disc behind the badge keeps it apart from the pictogram.
    c.circle(23, 23, 9.5, WHITE)
    placed = Placed(c, 15, 15, 0.5)
    if badge in PICTOGRAMS:
        PICTOGRAMS[badge](placed)
    else:
        glyph(placed, badge, INK)


def draw(spec):
    c = base.Canvas(SIZE)
    main, _, badge = spec.partition("/")
    PICTOGRAMS[main](c)
    if badge:
        draw_badge(c, badge)
    return c


def main():
    out = os.path.join("resources", "bitmaps")
    if not os.path.isdir(out):
        sys.exit("run from the repository root")
    specs = {}
    for name, spec in ICONS.items():
        if spec in specs:
            sys.exit("CM_%s and CM_%s would look the same (%s)" % (name, specs[spec], spec))
        specs[spec] = name
    for name, spec in sorted(ICONS.items()):
        with open(os.path.join(out, "CM_%s.png" % name), "wb") as f:
            f.write(base.png(draw(spec).rgba()))


if __name__ == "__main__":
    main()
