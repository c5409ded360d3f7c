// The pieces the transfer decoders share below their interface: the word-at-a-time
// byte tests of the decoding loops, the line helpers, the shuffle that squeezes
// escape bytes out of sixteen, and the constructor of the yEnc decoder, which has a
// file of its own. Only the decoders' sources include it.
#pragma once

#include "content/MimeDecoder.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mimedecoder {

// ---- eight bytes at a time -----------------------------------------------------------
// The decoding loops read a 64-bit word and take the common case (no byte that needs
// handling) for all eight bytes at once; only a word holding such a byte goes on
// byte by byte, from that byte.

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t Load64(const unsigned char* p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

inline void Store64(unsigned char* p, uint64_t w) { memcpy(p, &w, 8); }

// The high bit of every byte of w equal to b. Exact up to the first such byte, which
// is all the loops use (bytes above it may show a false mark).
inline uint64_t BytesEqual(uint64_t w, unsigned char b)
{
    uint64_t x = w ^ (kOnes * b);
    return (x - kOnes) & ~x & kHighBits;
}

// The number of bytes before the first marked one (the words are little-endian in
// memory order).
inline size_t BytesBefore(uint64_t marks)
{
    if constexpr (std::endian::native == std::endian::little)
        return size_t(std::countr_zero(marks)) / 8;
    else
        return size_t(std::countl_zero(marks)) / 8;
}

// Every byte minus b, modulo 256, without borrows between bytes (b < 0x80).
inline uint64_t SubtractFromBytes(uint64_t w, unsigned char b)
{
    return ((w | kHighBits) - kOnes * b) ^ (~w & kHighBits);
}

template <size_t N>
inline bool StartsWith(const unsigned char* s, size_t n, const char (&prefix)[N])
{
    return n >= N - 1 && memcmp(s, prefix, N - 1) == 0;
}

// The line's length without its line end (CR LF, or a bare LF).
inline size_t BodyLength(const unsigned char* s, size_t n)
{
    if (n > 0 && s[n - 1] == '\n')
        return n >= 2 && s[n - 2] == '\r' ? n - 2 : n - 1;
    return n;
}

#if defined(__x86_64__)
// For each set of escapes among eight bytes (a bit per byte), the positions of the
// bytes that remain, in order; the rest of the row is 0x80, which the shuffle reads
// as zero.
struct CompactTable {
    alignas(8) unsigned char keep[256][8];
    CompactTable()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int k = 0;
            for (int j = 0; j < 8; ++j)
                if (!(mask >> j & 1))
                    keep[mask][k++] = (unsigned char)j;
            for (; k < 8; ++k)
                keep[mask][k] = 0x80;
        }
    }
};
inline const CompactTable kCompact;

inline bool HasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
}

// Writes the sixteen bytes at out without those whose bit is set in drop, in order,
// and gives how many it kept. The stores reach sixteen bytes past out whatever is
// kept: the callers' output always has that room.
__attribute__((target("ssse3,popcnt"))) inline size_t StoreSqueezed(__m128i bytes, unsigned drop, unsigned char* out)
{
    unsigned lo = drop & 0xFF, hi = drop >> 8;
    __m128i order = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact.keep[lo])),
        _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact.keep[hi])), _mm_set1_epi8(8)));
    __m128i packed = _mm_shuffle_epi8(bytes, order);
    size_t first = 8 - size_t(_mm_popcnt_u32(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + first), _mm_unpackhi_epi64(packed, packed));
    return 16 - size_t(_mm_popcnt_u32(drop));
}
#endif

MimeDecoderX* NewYencDecoder(MimeMap* map);

} // namespace mimedecoder
