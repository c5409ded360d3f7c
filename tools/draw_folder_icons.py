#!/usr/bin/env python3
"""Draws the nine folder icons, small (16x16) and medium (32x32), into
resources/bitmaps/BITMAP_FOLDER_<NAME><S|M>.png, the program's icon at 16, 32
and 48 pixels into resources/bitmaps/ICON_PELBO<size>.png and its new-mail form
into ICON_HAVEMAIL<size>.png, the browse window's icon into ICON_BROWSER<size>.png, the tab strip's four close buttons into
ICON_STOP<I|D|M|P>16.png, and the status bar's update marks (image and mask) into
BITMAP_<NUPDATE|UPDATE><S|M>.png.

Plain Python: a small anti-aliased rasterizer (8x8 samples per pixel) and a PNG
writer over zlib. Shapes are laid out on a 32x32 grid; outlines are two grid units
wide and follow odd grid lines, so they fall on whole pixels at both sizes.

Run from the repository root: python3 tools/draw_folder_icons.py
"""

import math
import os
import struct
import sys
import zlib

GRID = 32
SAMPLES = 8

INK = (52, 56, 66, 255)
WHITE = (252, 252, 250, 255)
PAPER = (240, 242, 246, 255)
RULE = (150, 156, 168, 255)
YELLOW = (246, 204, 92, 255)
YELLOW_DARK = (222, 168, 52, 255)
BLUE = (86, 142, 214, 255)
GREEN = (76, 170, 92, 255)
RED = (214, 52, 48, 255)
GREY = (168, 172, 182, 255)
GREY_DARK = (120, 124, 136, 255)
SKY = (214, 232, 250, 255)
BROWN_TOP = (226, 186, 130, 255)
BROWN_LEFT = (196, 146, 84, 255)
BROWN_RIGHT = (160, 112, 60, 255)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.n = size * SAMPLES
        self.scale = self.n / GRID
        self.pixels = [[None] * self.n for _ in range(self.n)]

    def polygon(self, points, color):
        """Even-odd fill; a sample is in when its centre is."""
        pts = [(x * self.scale, y * self.scale) for x, y in points]
        edges = list(zip(pts, pts[1:] + pts[:1]))
        ys = [p[1] for p in pts]
        top = max(0, int(math.floor(min(ys))))
        bottom = min(self.n, int(math.ceil(max(ys))))
        for row in range(top, bottom):
            yc = row + 0.5
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            line = self.pixels[row]
            for a, b in zip(xs[0::2], xs[1::2]):
                first = max(0, int(math.ceil(a - 0.5)))
                last = min(self.n, int(math.ceil(b - 0.5)))
                for col in range(first, last):
                    line[col] = color

    def circle(self, cx, cy, r, color):
        steps = 64
        self.polygon([(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
                      for i in range(steps)], color)

    def segment(self, a, b, width, color):
        (x0, y0), (x1, y1) = a, b
        length = math.hypot(x1 - x0, y1 - y0)
        if length == 0:
            return
        nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], color)

    def stroke(self, points, color=INK, width=2, closed=False, round_joins=True):
        pairs = list(zip(points, points[1:] + (points[:1] if closed else [])))
        for a, b in pairs:
            self.segment(a, b, width, color)
        if round_joins:
            joints = points if closed else points[1:-1]
            for x, y in joints:
                self.circle(x, y, width / 2, color)

    def shape(self, points, fill, outline=INK, width=2):
        self.polygon(points, fill)
        if outline:
            self.stroke(points, outline, width, closed=True, round_joins=False)
            for x, y in points:  # square corners
                h = width / 2
                self.polygon([(x - h, y - h), (x + h, y - h), (x + h, y + h), (x - h, y + h)], outline)

    def rgba(self):
        """Averages the samples of each pixel (premultiplied)."""
        rows = []
        for py in range(self.size):
            row = bytearray()
            for px in range(self.size):
                r = g = b = a = 0
                for sy in range(py * SAMPLES, (py + 1) * SAMPLES):
                    line = self.pixels[sy]
                    for sx in range(px * SAMPLES, (px + 1) * SAMPLES):
                        c = line[sx]
                        if c:
                            w = c[3]
                            r += c[0] * w
                            g += c[1] * w
                            b += c[2] * w
                            a += w
                count = SAMPLES * SAMPLES
                if a == 0:
                    row += bytes(4)
                else:
                    row += bytes((round(r / a), round(g / a), round(b / a), round(a / count)))
            rows.append(bytes(row))
        return rows


def rounded_rect(x0, y0, x1, y1, r, steps=6):
    pts = []
    for cx, cy, start in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)):
        for i in range(steps + 1):
            t = math.radians(start + 90 * i / steps)
            pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return pts


def envelope(c, x0, y0, x1, y1):
    c.shape([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], WHITE)
    c.stroke([(x0, y0), ((x0 + x1) / 2, (y0 + y1) / 2 + 1), (x1, y0)])


def draw_generic(c):
    c.shape([(3, 7), (12, 7), (15, 10), (29, 10), (29, 27), (3, 27)], YELLOW_DARK)
    c.shape([(3, 13), (29, 13), (29, 27), (3, 27)], YELLOW)


def bubble(c, box, tail, color):
    """A rounded speech bubble; the tail's two points are on the bottom edge."""
    x0, y0, x1, y1 = box
    body = rounded_rect(x0, y0, x1, y1, 3)
    c.polygon(body, color)
    c.stroke(body, closed=True)
    (a, b), tip = tail
    c.polygon([(a, y1 - 1.5), (b, y1 - 1.5), tip], color)
    c.stroke([(a, y1), tip, (b, y1)])


def draw_group(c):
    bubble(c, (3, 3, 21, 17), ((7, 12), (6, 22)), BLUE)
    bubble(c, (11, 11, 29, 25), ((20, 25), (26, 30)), GREEN)
    for x in (16, 20, 24):
        c.circle(x, 18, 1.5, WHITE)


def draw_mail(c):
    envelope(c, 3, 7, 29, 25)


def draw_trash(c):
    c.shape([(7, 11), (25, 11), (23, 29), (9, 29)], GREY)
    for x in (13, 19):
        c.segment((x, 15), (x, 25), 2, GREY_DARK)
    c.shape([(13, 3), (19, 3), (19, 7), (13, 7)], GREY_DARK)
    c.shape([(5, 7), (27, 7), (27, 11), (5, 11)], GREY_DARK)


def pencil(c, tip, back, width):
    (tx, ty), (bx, by) = tip, back
    length = math.hypot(bx - tx, by - ty)
    ux, uy = (bx - tx) / length, (by - ty) / length
    nx, ny = -uy * width / 2, ux * width / 2
    cone = 6
    sx, sy = tx + ux * cone, ty + uy * cone
    c.shape([(sx + nx, sy + ny), (bx + nx, by + ny), (bx - nx, by - ny), (sx - nx, sy - ny)], YELLOW)
    c.shape([(tx, ty), (sx + nx, sy + ny), (sx - nx, sy - ny)], BROWN_TOP)


def draw_drafts(c):
    c.shape([(5, 3), (21, 3), (21, 29), (5, 29)], PAPER)
    for y in (9, 13, 17, 21):
        c.segment((9, y), (17, y), 2, RULE)
    pencil(c, (15, 27), (28, 8), 6)


def draw_outbox(c):
    envelope(c, 3, 13, 23, 28)
    c.shape([(13, 5), (21, 5), (21, 1), (30, 9), (21, 17), (21, 13), (13, 13)], GREEN)


def draw_sent(c):
    c.shape([(3, 15), (29, 4), (20, 28), (14, 19)], SKY)
    c.shape([(14, 19), (29, 4), (13, 27)], BLUE)


def draw_junk(c):
    envelope(c, 3, 5, 25, 21)
    c.circle(21.5, 21.5, 9.5, INK)
    c.circle(21.5, 21.5, 8, RED)
    c.polygon([(15.5, 19.5), (27.5, 19.5), (27.5, 23.5), (15.5, 23.5)], WHITE)


def draw_binary(c):
    c.shape([(3, 9), (16, 15), (16, 29), (3, 23)], BROWN_LEFT)
    c.shape([(16, 15), (29, 9), (29, 23), (16, 29)], BROWN_RIGHT)
    c.shape([(16, 3), (29, 9), (16, 15), (3, 9)], BROWN_TOP)
    c.segment((9.5, 6), (22.5, 12), 3, BROWN_LEFT)


ICONS = [
    ("GENERIC", draw_generic),
    ("GROUP", draw_group),
    ("MAIL", draw_mail),
    ("TRASH", draw_trash),
    ("DRAFTS", draw_drafts),
    ("OUTBOX", draw_outbox),
    ("SENT", draw_sent),
    ("JUNK", draw_junk),
    ("BINARY", draw_binary),
]


def draw_program(c):
    """A blue tile holding a letter and a speech bubble: mail and news."""
    c.shape(rounded_rect(1, 1, 31, 31, 6), BLUE, outline=INK)
    bubble(c, (13, 4, 28, 15), ((17, 22), (16, 19)), WHITE)
    envelope(c, 4, 14, 22, 27)


def draw_browser(c):
    """A window of three panes: folders on the left, a list and a message on the right."""
    c.shape([(1, 3), (31, 3), (31, 29), (1, 29)], WHITE, outline=INK)
    c.shape([(1, 3), (31, 3), (31, 9), (1, 9)], BLUE, outline=INK)
    c.shape([(3, 11), (11, 11), (11, 27), (3, 27)], YELLOW, outline=INK)
    c.shape([(13, 11), (29, 11), (29, 17), (13, 17)], PAPER, outline=INK)
    c.shape([(13, 19), (29, 19), (29, 27), (13, 27)], PAPER, outline=INK)


def draw_group_directory(c):
    """A bound directory with a group's speech bubble on its cover."""
    c.shape([(5, 3), (27, 3), (27, 29), (5, 29)], BLUE, outline=INK)
    c.shape([(8, 3), (10, 3), (10, 29), (8, 29)], INK)
    bubble(c, (13, 9, 25, 19), ((16, 19), (15, 24)), WHITE)


def draw_have_mail(c):
    """The program's icon with a red mark: mail is waiting."""
    draw_program(c)
    c.circle(25, 7, 6.5, INK)
    c.circle(25, 7, 5, RED)


def close_button(fill, cross):
    def draw(c):
        c.circle(16, 16, 14, fill)
        c.segment((10, 10), (22, 22), 4, cross)
        c.segment((22, 10), (10, 22), 4, cross)
    return draw


STOP_ICONS = [
    ("I", close_button(GREY_DARK, WHITE)),   # the active tab's
    ("D", close_button(GREY, WHITE)),        # another tab's
    ("M", close_button(RED, WHITE)),         # under the mouse
    ("P", close_button((150, 30, 28, 255), WHITE)),  # held down
]


def draw_no_update(c):
    c.circle(16, 16, 13, GREY)
    c.shape([(16, 7), (25, 17), (20, 17), (20, 25), (12, 25), (12, 17), (7, 17)], WHITE, outline=GREY_DARK)


def draw_update(c):
    c.circle(16, 16, 13, GREEN)
    c.shape([(16, 7), (25, 17), (20, 17), (20, 25), (12, 25), (12, 17), (7, 17)], WHITE, outline=INK)


def mask_of(rows):
    """Black under the icon, white where the background shows (opaque)."""
    out = []
    for row in rows:
        m = bytearray()
        for i in range(0, len(row), 4):
            v = 0 if row[i + 3] >= 128 else 255
            m += bytes((v, v, v, 255))
        out.append(bytes(m))
    return out


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    height, width = len(rows), len(rows[0]) // 4
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_png(path, rows):
    with open(path, "wb") as f:
        f.write(png(rows))
    print(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw in ICONS:
        for suffix, size in (("S", 16), ("M", 32)):
            canvas = Canvas(size)
            draw(canvas)
            path = os.path.join(out, "BITMAP_FOLDER_%s%s.png" % (name, suffix))
            write_png(path, canvas.rgba())
    for size in (16, 32, 48):
        canvas = Canvas(size)
        draw_program(canvas)
        path = os.path.join(out, "ICON_PELBO%d.png" % size)
        write_png(path, canvas.rgba())
    for size in (16, 32, 48):
        canvas = Canvas(size)
        draw_have_mail(canvas)
        path = os.path.join(out, "ICON_HAVEMAIL%d.png" % size)
        write_png(path, canvas.rgba())
    for size in (16, 32, 48):
        canvas = Canvas(size)
        draw_browser(canvas)
        path = os.path.join(out, "ICON_BROWSER%d.png" % size)
        write_png(path, canvas.rgba())
    for size in (16, 32, 48):
        canvas = Canvas(size)
        draw_group_directory(canvas)
        path = os.path.join(out, "ICON_ADRSBOOK%d.png" % size)
        write_png(path, canvas.rgba())
    for name, draw in STOP_ICONS:
        canvas = Canvas(16)
        draw(canvas)
        path = os.path.join(out, "ICON_STOP%s16.png" % name)
        write_png(path, canvas.rgba())
    for name, draw in (("NUPDATE", draw_no_update), ("UPDATE", draw_update)):
        canvas = Canvas(16)
        draw(canvas)
        rows = canvas.rgba()
        for suffix, data in (("S", rows), ("M", mask_of(rows))):
            path = os.path.join(out, "BITMAP_%s%s.png" % (name, suffix))
            write_png(path, data)


if __name__ == "__main__":
    main()
