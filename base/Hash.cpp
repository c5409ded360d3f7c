/*
 * Computes two families of string hashes and picks table sizes. HashStringPrime runs PrimeStep
 * over the bytes, one text at a time or several side by side, and both ways must give the same
 * values. HashString is a separate shift-and-fold hash, and each family has a 16-bit form folded
 * from its 32-bit result.
 */
#include "base/Hash.h"

namespace hash {

// Must stay in ascending order, because NextHashSize returns the first entry that is large enough:
// 100 gives 193.
constexpr uint32_t kSizes[] = {53,    97,    193,    389,    769,    1543,   3079,  6151,
                               12289, 24593, 49157,  98317,  196613, 393241, 786433};
constexpr uint32_t kLargestSize = 1572869;

} // namespace hash

int32_t HashStringPrime(const char* text)
{
    if (!*text)
        return 0;
    int32_t h = 0;
    for (const char* p = text; *p; ++p)
        h = hash::PrimeStep(h, *p);
    // A text that hashes to 0 gets 1, which keeps 0 for the empty text; the other variants repeat
    // this rule.
    return h == 0 ? 1 : h;
}

int32_t HashStringPrime(const char* text, size_t length)
{
    if (length == 0)
        return 0;
    int32_t h = 0;
    for (size_t i = 0; i < length; ++i)
        h = hash::PrimeStep(h, text[i]);
    return h == 0 ? 1 : h;
}

namespace hash {

// N texts side by side up to the shortest one's end; each goes on alone after it.
template <size_t N>
void HashSideBySide(const std::string_view* texts, int32_t* hashes)
{
    size_t common = texts[0].size();
    for (size_t k = 1; k < N; ++k)
        common = texts[k].size() < common ? texts[k].size() : common;
    int32_t h[N] = {};
    const char* p[N];
    for (size_t k = 0; k < N; ++k)
        p[k] = texts[k].data();
    for (size_t i = 0; i < common; ++i) {
#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k)
            h[k] = PrimeStep(h[k], p[k][i]);
    }
    for (size_t k = 0; k < N; ++k) {
        // Starts from the running value at common, so the result equals that of hashing the text
        // alone.
        for (size_t i = common; i < texts[k].size(); ++i)
            h[k] = PrimeStep(h[k], texts[k][i]);
        hashes[k] = texts[k].empty() ? 0 : h[k] == 0 ? 1 : h[k];
    }
}

} // namespace hash

void HashStringPrimes(const std::string_view* texts, size_t count, int32_t* hashes)
{
    // Each step of a text depends on the one before it, so one text alone leaves the
    // processor waiting; up to four independent chains fill that wait.
    size_t at = 0;
    for (; count - at >= 4; at += 4)
        hash::HashSideBySide<4>(texts + at, hashes + at);
    switch (count - at) {
    case 3:
        hash::HashSideBySide<3>(texts + at, hashes + at);
        break;
    case 2:
        hash::HashSideBySide<2>(texts + at, hashes + at);
        break;
    case 1:
        hashes[at] = HashStringPrime(texts[at].data(), texts[at].size());
        break;
    default:
        break;
    }
}

uint16_t HashStringPrime16(const char* text)
{
    uint32_t h = uint32_t(HashStringPrime(text));
    // 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C. Equal halves give 0, so here 0 does not imply an
    // empty text.
    return uint16_t((h ^ (h >> 16)) & 0xFFFF);
}

uint32_t HashString(const char* text)
{
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // The top four bits are clear after each round, so the shift loses nothing; bits that
        // reach them are folded into bits 4 to 7 and then removed.
        h = (h << 4) + *p;
        uint32_t g = h & 0xF0000000u;
        if (g)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

uint16_t HashString16(const char* text)
{
    uint32_t h = HashString(text);
    return uint16_t((h & 0xFFFF) ^ (h >> 16));
}

uint32_t NextHashSize(uint32_t n)
{
    for (uint32_t size : hash::kSizes)
        if (size >= n)
            return size;
    return hash::kLargestSize;
}
