#include "base/Hash.h"

namespace hash {

constexpr int32_t kPrime = 33554393;  // 0x1FFFFD9

constexpr uint32_t kSizes[] = {53,    97,    193,    389,    769,    1543,   3079,  6151,
                               12289, 24593, 49157,  98317,  196613, 393241, 786433};
constexpr uint32_t kLargestSize = 1572869;

} // namespace hash

int32_t HashStringPrime(const char* text)
{
    if (!*text)
        return 0;
    int32_t h = 0;
    for (const char* p = text; *p; ++p) {
        // The multiplication wraps in 32 bits; unsigned arithmetic keeps it defined.
        int32_t shifted = int32_t(uint32_t(h) * 128u + uint32_t(int32_t(static_cast<signed char>(*p))));
        h = shifted % hash::kPrime;
    }
    return h == 0 ? 1 : h;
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
