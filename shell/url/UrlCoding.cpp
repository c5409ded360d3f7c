/*
 * Decodes and encodes URL text one byte at a time, with no regard to character sets or to where a
 * URL's parts begin. The two encoders write their escapes through one helper and differ only in
 * which bytes they escape; the decoder turns such escapes back into the same bytes.
 */
#include "shell/url/UrlCoding.h"

#include <cstring>

namespace urlcoding {

constexpr char kHex[] = "0123456789ABCDEF";

unsigned HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    return 63;
}

void AppendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

} // namespace urlcoding

std::string UrlDecode(std::string_view text, bool raw)
{
    if (raw)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += ' ';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += ' ';
        } else if (c == '%' && i + 1 < text.size()) {
            unsigned value = urlcoding::HexValue(text[i + 1]) * 16;
            if (i + 2 < text.size()) {
                value |= urlcoding::HexValue(text[i + 2]);
                i += 2;
            } else {
                i += 1;
            }
            // A character that is no digit can push the value past one byte, so the low eight bits
            // are kept: "%G1" gives 63 * 16 | 1 = 0x3F1, stored as 0xF1.
            out += char(value & 0xFF);
        } else {
            out += c;
        }
    }
    return out;
}

std::string MailtoEncode(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // strchr also finds the terminating zero, so a NUL byte is ruled out first and passes
        // unescaped.
        if (c && std::strchr(" ?=&<>%", c))
            urlcoding::AppendEscaped(out, static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out;
}

std::string UrlEncode(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127 || std::strchr(";/?:@=& \"'<>#%{}|\\^~[]`", c))
            urlcoding::AppendEscaped(out, u);
        else
            out += c;
    }
    return out;
}
