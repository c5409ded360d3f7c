/*
 * Turns a text into scrambled hexadecimal digits and back. Scrambling runs three reversible byte
 * steps in place and then encodes the result; unscrambling decodes and undoes the steps in the
 * opposite order. A change to one direction needs the matching change in the other, or stored
 * texts no longer read back.
 */
#include "base/Scrambler.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Texts scrambled with this table can be read back only with it: stored passwords
// depend on every value.
constexpr uint8_t kScrambleTable[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x61, 0x9D,
                                        0x36, 0xE8, 0x0F, 0xB2, 0x74, 0x4C, 0xA9, 0xD1};

// Anything but a hexadecimal digit counts as 0.
int ScrambleHexValue(char c) { return std::max(0, platform::HexDigitValue(c)); }

} // namespace

// For four bytes a b c d the swaps give b a c d and then b d c a; the inverse must therefore run k
// downwards.
void ScrambleBytes(uint8_t* buffer, size_t n)
{
    // Byte 2k+1 trades places with byte k, for k upwards.
    for (size_t k = 0; k < n / 2; ++k)
        std::swap(buffer[2 * k + 1], buffer[k]);
    // Each byte is combined with its already changed predecessor: 42 41 (hex) becomes 42 03.
    for (size_t i = 1; i < n; ++i)
        buffer[i] ^= buffer[i - 1];
    for (size_t i = 0; i < n; ++i)
        buffer[i] = uint8_t(buffer[i] + kScrambleTable[i % 16]);
}

void UnscrambleBytes(uint8_t* buffer, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        buffer[i] = uint8_t(buffer[i] - kScrambleTable[i % 16]);
    // Runs from the end so that each predecessor still has its chained value; byte 0 was never
    // changed, and n = 0 or 1 skips the loop.
    for (size_t i = n; i-- > 1;)
        buffer[i] ^= buffer[i - 1];
    for (size_t k = n / 2; k-- > 0;)
        std::swap(buffer[2 * k + 1], buffer[k]);
}

std::string HexEncode(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        hex[2 * i] = digits[bytes[i] >> 4];
        hex[2 * i + 1] = digits[bytes[i] & 15];
    }
    return hex;
}

size_t HexDecode(const char* hex, size_t length, uint8_t* out)
{
    size_t n = length / 2;
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(ScrambleHexValue(hex[2 * i]) << 4 | ScrambleHexValue(hex[2 * i + 1]));
    return n;
}

std::string ScrambleText(std::string_view text)
{
    std::vector<uint8_t> work(text.begin(), text.end());
    ScrambleBytes(work.data(), work.size());
    return HexEncode(work.data(), work.size());
}

std::string UnscrambleText(std::string_view hex)
{
    std::vector<uint8_t> work(hex.size() / 2);
    size_t n = HexDecode(hex.data(), hex.size(), work.data());
    UnscrambleBytes(work.data(), n);
    std::string text(work.begin(), work.begin() + n);
    // Without a NUL, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}
