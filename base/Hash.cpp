#include "base/Hash.h"

namespace hash {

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

void HashStringPrimes(const std::string_view* texts, size_t count, int32_t* hashes)
{
    // Four at a time: each step depends on the one before it, so one text alone
    // leaves the processor waiting; four independent chains fill that wait.
    constexpr size_t kLanes = 4;
    size_t at = 0;
    for (; at + kLanes <= count; at += kLanes) {
        const std::string_view* t = texts + at;
        size_t common = t[0].size();
        for (size_t k = 1; k < kLanes; ++k)
            common = t[k].size() < common ? t[k].size() : common;
        int32_t h0 = 0, h1 = 0, h2 = 0, h3 = 0;
        const char *p0 = t[0].data(), *p1 = t[1].data(), *p2 = t[2].data(), *p3 = t[3].data();
        for (size_t i = 0; i < common; ++i) {
            h0 = hash::PrimeStep(h0, p0[i]);
            h1 = hash::PrimeStep(h1, p1[i]);
            h2 = hash::PrimeStep(h2, p2[i]);
            h3 = hash::PrimeStep(h3, p3[i]);
        }
        int32_t h[kLanes] = {h0, h1, h2, h3};
        for (size_t k = 0; k < kLanes; ++k) {
            for (size_t i = common; i < t[k].size(); ++i)
                h[k] = hash::PrimeStep(h[k], t[k][i]);
            hashes[at + k] = t[k].empty() ? 0 : h[k] == 0 ? 1 : h[k];
        }
    }
    for (; at < count; ++at)
        hashes[at] = HashStringPrime(texts[at].data(), texts[at].size());
}

uint16_t HashStringPrime16(const char* text)
{
    uint32_t h = uint32_t(HashStringPrime(text));
    return uint16_t((h ^ (h >> 16)) & 0xFFFF);
}

uint32_t HashString(const char* text)
{
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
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
