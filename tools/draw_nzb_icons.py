#!/usr/bin/env python3
"""Draws the three action images of the NZB import's file list (16x16, with alpha)
into resources/bitmaps/BITMAP_NZB<MARK|DL|DLTOP>.png: marked for retrieval (the
cabinet's flag), retrieved (the list's download arrow) and retrieved first (the same
arrow in red). Uses the rasterizer of draw_folder_icons.py.

Run from the repository root: python3 tools/draw_nzb_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_cabinet_icons import draw_mark  # noqa: E402
from draw_folder_icons import Canvas, write_png  # noqa: E402
from draw_list_icons import draw_down, draw_downtop  # noqa: E402

ICONS = [("NZBMARK", draw_mark), ("NZBDL", draw_down), ("NZBDLTOP", draw_downtop)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw in ICONS:
        canvas = Canvas(16)
        draw(canvas)
        write_png(os.path.join(out, "BITMAP_%s.png" % name), canvas.rgba())


if __name__ == "__main__":
    main()
