#!/usr/bin/env python3
"""Draws the message list's state icons (16x16, image and mask) into
resources/bitmaps/BITMAP_<name><S|M>.png: the outgoing states (draft, pending,
sending, sent, failed), watch and ignore, keep, the body states of news and mail
(stored, with attachments, partial, lost, queued) and the two thread glyphs.
BITMAP_MARKS/M (marked for retrieval) is shared with the folder pane and drawn by
draw_cabinet_icons.py. Uses the rasterizer of draw_folder_icons.py.

Run from the repository root: python3 tools/draw_list_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_folder_icons import (BLUE, GREEN, GREY, GREY_DARK, INK, RED, WHITE, YELLOW, Canvas,  # noqa: E402
                               envelope, mask_of, write_png)


def page(c, fill=WHITE):
    c.shape([(8, 4), (22, 4), (26, 8), (26, 28), (8, 28)], fill, outline=INK)
    for y in (11, 16, 21):
        c.segment((11, y), (23, y), 1.5, GREY_DARK)


def mail(c):
    envelope(c, 5, 9, 27, 25)
    c.stroke([(5, 9), (27, 9), (27, 25), (5, 25), (5, 9)], INK)


def clip(c):
    c.stroke([(22, 14), (22, 28), (28, 28), (28, 10), (24, 10), (24, 24)], BLUE)


def second_clip(c):
    c.stroke([(18, 18), (18, 30), (14, 30), (14, 20)], RED)


def arrow_down(c, color):
    c.shape([(12, 4), (20, 4), (20, 15), (26, 15), (16, 27), (6, 15), (12, 15)], color, outline=INK)


def draw_draft(c):
    page(c)
    c.segment((12, 26), (27, 11), 3.5, YELLOW)


def draw_pend(c):
    page(c)
    c.circle(22, 22, 7, WHITE)
    c.stroke([(22, 17), (22, 22), (26, 24)], INK)


def draw_sending(c):
    page(c)
    c.shape([(14, 16), (28, 22), (14, 28)], GREEN, outline=INK)


def draw_sent(c):
    page(c)
    c.stroke([(13, 20), (18, 26), (28, 12)], GREEN)


def draw_fail(c):
    page(c)
    c.segment((14, 14), (28, 28), 3, RED)
    c.segment((28, 14), (14, 28), 3, RED)


def draw_watch(c):
    c.shape([(3, 16), (10, 9), (22, 9), (29, 16), (22, 23), (10, 23)], WHITE, outline=INK)
    c.circle(16, 16, 5, BLUE)


def draw_ignore(c):
    c.circle(16, 16, 11, WHITE)
    c.segment((8, 8), (24, 24), 3.5, RED)


def draw_keep(c):
    c.shape([(9, 4), (23, 4), (23, 28), (16, 22), (9, 28)], YELLOW, outline=INK)


def draw_body(c):
    page(c)


def draw_lost(c):
    page(c, GREY)
    c.segment((8, 28), (26, 4), 2.5, RED)


def draw_down(c):
    arrow_down(c, BLUE)


def draw_downtop(c):
    arrow_down(c, RED)


def draw_bodmail(c):
    mail(c)


def draw_part(c):
    c.shape([(8, 4), (22, 4), (26, 8), (26, 16), (8, 16)], WHITE, outline=INK)
    c.segment((8, 20), (26, 20), 1.5, GREY_DARK)
    c.segment((8, 24), (18, 24), 1.5, GREY_DARK)


def draw_partm(c):
    c.shape([(5, 9), (27, 9), (27, 17), (5, 17)], WHITE, outline=INK)
    c.segment((5, 21), (27, 21), 1.5, GREY_DARK)
    c.segment((5, 25), (16, 25), 1.5, GREY_DARK)


def draw_bodya(c):
    page(c)
    clip(c)


def draw_bodyas(c):
    page(c)
    clip(c)
    second_clip(c)


def draw_bodma(c):
    mail(c)
    clip(c)


def draw_bodmas(c):
    mail(c)
    clip(c)
    second_clip(c)


def draw_outmsg(c):
    page(c)
    c.shape([(16, 30), (16, 20), (28, 25)], GREEN, outline=INK)


def draw_outmail(c):
    mail(c)
    c.shape([(16, 31), (16, 21), (28, 26)], GREEN, outline=INK)


def glyph_box(c):
    c.shape([(7, 7), (25, 7), (25, 25), (7, 25)], WHITE, outline=GREY_DARK)


def draw_colthrd(c):
    glyph_box(c)
    c.segment((11, 16), (21, 16), 2.5, INK)
    c.segment((16, 11), (16, 21), 2.5, INK)


def draw_expthrd(c):
    glyph_box(c)
    c.segment((11, 16), (21, 16), 2.5, INK)


# (image name, mask name, drawing): the image is BITMAP_<image>, the mask
# BITMAP_<mask>, as the list's strip names them.
ICONS = [
    ("DRAFTS", "DRAFTM", draw_draft),
    ("PENDS", "PENDM", draw_pend),
    ("SENDINGS", "SENDINGM", draw_sending),
    ("SENTS", "SENTM", draw_sent),
    ("FAILS", "FAILM", draw_fail),
    ("WATCHS", "WATCHM", draw_watch),
    ("IGNORES", "IGNOREM", draw_ignore),
    ("KEEPS", "KEEPM", draw_keep),
    ("BODYS", "BODYM", draw_body),
    ("LOSTS", "LOSTM", draw_lost),
    ("DOWNS", "DOWNM", draw_down),
    ("BODMAILS", "BODMAILM", draw_bodmail),
    ("PARTS", "PARTM", draw_part),
    ("BODYAS", "BODYAM", draw_bodya),
    ("BODYASS", "BODYASM", draw_bodyas),
    ("BODMAS", "BODMAM", draw_bodma),
    ("BODMASS", "BODMASM", draw_bodmas),
    ("PARTMS", "PARTMM", draw_partm),
    ("OUTMSGS", "OUTMSGM", draw_outmsg),
    ("OUTMAILS", "OUTMAILM", draw_outmail),
    ("DOWNTOPS", "DOWNTOPM", draw_downtop),
    ("COLTHRDS", "COLTHRDM", draw_colthrd),
    ("EXPTHRDS", "EXPTHRDM", draw_expthrd),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for image, mask, draw in ICONS:
        canvas = Canvas(16)
        draw(canvas)
        rows = canvas.rgba()
        write_png(os.path.join(out, "BITMAP_%s.png" % image), rows)
        write_png(os.path.join(out, "BITMAP_%s.png" % mask), mask_of(rows))


if __name__ == "__main__":
    main()
