# Writes the Flash fixtures of the junk filter's tests: small SWF files, one per kind
# of tag that carries text. Run it in this folder after a deliberate change; the
# tests read the files it writes and check each with yaswfp.
import struct
import zlib


class Bits:
    def __init__(self):
        self.bits = []

    def u(self, value, n):
        self.bits += [(value >> (n - 1 - i)) & 1 for i in range(n)]
        return self

    def s(self, value, n):
        return self.u(value & ((1 << n) - 1), n)

    def bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int(''.join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def rect(xmin, xmax, ymin, ymax, n=16):
    b = Bits().u(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.s(v, n)
    return b.bytes()


def matrix():
    # A scale, no rotation, a translation with negative y: the bit reader's widths.
    return Bits().u(1, 1).u(17, 5).s(65536, 17).s(65536, 17).u(0, 1).u(8, 5).s(10, 8).s(-20, 8).bytes()


def tag(code, body, long=False):
    if len(body) < 63 and not long:
        return struct.pack('<H', code << 6 | len(body)) + body
    return struct.pack('<HI', code << 6 | 63, len(body)) + body


def swf(*tags):
    body = rect(0, 11000, 0, 8000) + struct.pack('<HH', 0x0C00, 1) + b''.join(tags) + tag(0, b'')
    return b'FWS' + bytes([6]) + struct.pack('<I', 8 + len(body)) + body


def cws(*tags):
    plain = swf(*tags)
    return b'CWS' + plain[3:8] + zlib.compress(plain[8:])


def define_font(font, glyphs):
    # Each glyph an empty shape: fill and line bit counts, then the end record.
    offsets = [2 * glyphs + 2 * i for i in range(glyphs)]
    return tag(10, struct.pack('<H', font) + b''.join(struct.pack('<H', o) for o in offsets) + b'\x10\x00' * glyphs)


def define_font_info(font, name, flags, codes):
    wide = flags & 0x01
    table = b''.join(struct.pack('<H' if wide else '<B', c) for c in codes)
    return tag(13, struct.pack('<HB', font, len(name)) + name + bytes([flags]) + table)


def define_font2(font, name):
    return tag(48, struct.pack('<HBBB', font, 0, 1, len(name)) + name + struct.pack('<HH', 0, 0))


def glyph_record(indexes, glyph_bits=5, advance_bits=7):
    b = Bits()
    for i in indexes:
        b.u(i, glyph_bits).u(40, advance_bits)
    return bytes([len(indexes)]) + b.bytes()


def define_text(font, indexes, code=11, long=False):
    colour = b'\x10\x20\x30' + (b'\xff' if code == 33 else b'')
    style = bytes([0x80 | 0x08 | 0x04 | 0x01]) + struct.pack('<H', font) + colour + struct.pack('<hH', 15, 240)
    body = struct.pack('<H', 20) + rect(0, 2000, -100, 300) + matrix() + bytes([5, 7])
    body += style + glyph_record(indexes) + b'\x00'
    return tag(code, body, long)


def define_edit_text(variable, text=None):
    flags = 0x0001 | 0x0004 | 0x0002 | 0x2000 | (0x0080 if text is not None else 0)
    body = struct.pack('<H', 30) + rect(0, 4000, 0, 400) + struct.pack('<H', flags)
    body += struct.pack('<HH', 1, 240) + b'\x00\x00\x00\xff' + struct.pack('<H', 100)
    body += bytes([0]) + struct.pack('<HHHH', 0, 0, 0, 40)
    body += variable + b'\x00' + (text + b'\x00' if text is not None else b'')
    return tag(37, body)


def do_action(url, target):
    get_url = url + b'\x00' + target + b'\x00'
    actions = b'\x06' + b'\x81' + struct.pack('<HH', 2, 3) + b'\x83' + struct.pack('<H', len(get_url)) + get_url
    return tag(12, actions + b'\x00')


def frame_label(label):
    return tag(43, label + b'\x00')


FIXTURES = {
    'empty.swf': swf(),
    'font_info_text.swf': swf(define_font(1, 3), define_font_info(1, b'Arial', 0x01, [0x48, 0x69, 0x4E2D]),
                              define_text(1, [0, 1, 2, 1])),
    'text2_colours.swf': swf(define_font(2, 3), define_font_info(2, b'Mincho', 0x21, [0x4F, 0x4B, 0x4E2D]),
                             define_font(3, 2), define_font_info(3, b'Gothic', 0x10, [0x41, 0xB1]),
                             define_text(2, [0, 1, 2], code=33), define_text(3, [1, 0], code=33, long=True)),
    'edit_text.swf': swf(define_edit_text(b'greeting', b'Buy now'), define_edit_text(b'empty')),
    'get_url.swf': swf(do_action(b'http://example.com/buy', b'_blank'), frame_label(b'offer')),
    'font2.swf': swf(define_font2(4, b'Verdana'), define_text(4, [0]), define_text(9, [1]), define_font(5, 2),
                     define_text(5, [0, 1])),
    'two_font_infos.swf': swf(define_font(1, 2), define_font_info(1, b'First', 0, [0x61, 0x62]),
                              define_font_info(1, b'Second', 0, [0x78, 0x79]), define_text(1, [0, 1])),
    'unknown_font_info.swf': swf(define_font_info(7, b'Ghost', 0x01, [0x41, 0x42, 0x43]), frame_label(b'after')),
    'compressed.swf': cws(frame_label(b'hidden')),
}

if __name__ == '__main__':
    for name, data in FIXTURES.items():
        with open(name, 'wb') as f:
            f.write(data)
