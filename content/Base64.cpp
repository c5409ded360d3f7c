#include "content/Base64.h"

#include <cstdint>

const char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

size_t EncodeBase64To(const void* data, size_t count, char* out)
{
    const char* const kAlphabet = kBase64Alphabet;
    const auto* p = static_cast<const unsigned char*>(data);
    char* const start = out;
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
        out += 4;
    }
    if (count - i == 1) {
        uint32_t v = uint32_t(p[i]) << 16;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = out[3] = '=';
        out += 4;
    } else if (count - i == 2) {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = '=';
        out += 4;
    }
    return size_t(out - start);
}

std::string EncodeBase64(const void* data, size_t count)
{
    std::string out((count + 2) / 3 * 4, '\0');
    EncodeBase64To(data, count, out.data());
    return out;
}

std::string EncodeBase64(const std::string& text) { return EncodeBase64(text.data(), text.size()); }

std::string DecodeBase64Text(const std::string& text)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        if (c == '=')
            break;
        int v = Base64Value(c);
        if (v < 0)
            continue;
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}
