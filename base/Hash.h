// String hashes and hash-table sizes.
//
// HashStringPrime values are kept in the message index records (the Message-ID of
// each message), so its arithmetic is part of the stored format: bytes are signed,
// and the running value wraps around in 32 bits exactly as it did when the records
// were written. HashString serves in-memory tables sized by NextHashSize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hash {

constexpr int32_t kPrime = 33554393;  // 0x1FFFFD9

// One character of HashStringPrime: the value times 128 plus the signed byte, wrapped
// in 32 bits, then its remainder by the prime with the sign of the dividend (C's %).
// Since the prime is 2^25 - 39, the remainder comes from the low 25 bits plus 39
// times the rest, with at most one correction, instead of a division. Each step waits
// for the one before it, so the 39 times is taken as 40 times less once: the low bits
// less the rest are ready beside five times the rest, and two address additions finish
// it sooner than a multiplication.
inline int32_t PrimeStep(int32_t h, char c)
{
    const int32_t s = int32_t(uint32_t(h) * 128u + uint32_t(int32_t(static_cast<signed char>(c))));
    const int32_t high = s >> 25;
    const int32_t v = ((s & 0x1FFFFFF) - high) + (high + high * 4) * 8;
    // s >= 0: v lies in [0, 2 * kPrime); s < 0: in [-2496, kPrime), the result in (-kPrime, 0].
    const int32_t most = s >= 0 ? kPrime - 1 : 0;
    return v > most ? v - kPrime : v;
}

} // namespace hash

// 0 for the empty text, never 0 otherwise; may be negative.
int32_t HashStringPrime(const char* text);
// The same of a text given by its length (it may hold no terminator).
int32_t HashStringPrime(const char* text, size_t length);
// HashStringPrime of several texts at once (into hashes[0 .. count)): the texts are
// walked side by side, so the chains of their characters overlap in the processor.
void HashStringPrimes(const std::string_view* texts, size_t count, int32_t* hashes);

// HashStringPrime folded to 16 bits: low half XOR high half.
uint16_t HashStringPrime16(const char* text);
// The ELF hash of the System V ABI.
uint32_t HashString(const char* text);
// HashString folded to 16 bits.
uint16_t HashString16(const char* text);
// The first table size of the program's prime list that is n or more; the largest
// prime for anything beyond it.
uint32_t NextHashSize(uint32_t n);
