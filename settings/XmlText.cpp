/*
 * Converts whole texts between Windows-1252 and UTF-8 by way of code points, using one table for
 * the bytes 0x80 to 0x9F in both directions. Decoding checks each UTF-8 sequence itself and
 * carries on after a bad one, so damaged input costs single characters and not the rest of the
 * text.
 */
#include "settings/XmlText.h"

#include <cstdint>

namespace {

// Windows-1252: 0x80–0x9F; the five bytes Windows leaves undefined map to the C1
// controls of the same number.
const uint16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint32_t AnsiToCodePoint(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : c;
}

// Returns -1 for a character the code page lacks. 0x81 is found through the table, where it stands
// for itself.
int CodePointToAnsi(uint32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == cp)
            return 0x80 + i;
    return -1;
}

// Three bytes are enough, as the largest code point in the table is 0x2122. Byte 0x80 is 0x20AC
// and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string AnsiToUtf8Text(const char* text, size_t length)
{
    std::string out;
    // Only an estimate; the string grows when many characters need two or three bytes.
    out.reserve(length + length / 4);
    for (size_t i = 0; i < length; ++i)
        AppendUtf8(out, AnsiToCodePoint((unsigned char)text[i]));
    return out;
}

std::string Utf8ToAnsiText(const char* utf8, size_t length)
{
    std::string out;
    out.reserve(length);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    size_t i = 0;
    while (i < length) {
        unsigned char lead = s[i];
        if (lead < 0x80) {
            out += char(lead);
            ++i;
            continue;
        }
        size_t need;
        uint32_t cp, min;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1, cp = lead & 0x1F, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2, cp = lead & 0x0F, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3, cp = lead & 0x07, min = 0x10000;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // Here j counts the bytes accepted so far, the lead included. E2 82 41 stops with j = 2,
        // gives one "?" and goes on at 41, so the "A" survives.
        size_t j = 1;
        for (; j <= need && i + j < length && (s[i + j] & 0xC0) == 0x80; ++j)
            cp = cp << 6 | (s[i + j] & 0x3F);
        if (j <= need) {
            // An incomplete sequence at the very end is dropped; elsewhere the
            // lead byte stands for one bad character.
            if (i + j >= length)
                break;
            out += '?';
            i += j;
            continue;
        }
        i += need + 1;
        // Overlong forms, surrogates and values past the Unicode range are refused. E0 80 80
        // decodes to 0, below the minimum 0x800, and the whole sequence gives one "?".
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += '?';
            continue;
        }
        int b = CodePointToAnsi(cp);
        out += b < 0 ? '?' : char(b);
    }
    return out;
}
