// String hashes and hash-table sizes.
//
// HashStringPrime values are kept in the message index records (the Message-ID of
// each message), so its arithmetic is part of the stored format: bytes are signed,
// and the running value wraps around in 32 bits exactly as it did when the records
// were written. HashString serves in-memory tables sized by NextHashSize.
#pragma once

#include <cstdint>

// 0 for the empty text, never 0 otherwise; may be negative.
int32_t HashStringPrime(const char* text);
// HashStringPrime folded to 16 bits: low half XOR high half.
uint16_t HashStringPrime16(const char* text);
// The ELF hash of the System V ABI.
uint32_t HashString(const char* text);
// HashString folded to 16 bits.
uint16_t HashString16(const char* text);
// The first table size of the program's prime list that is n or more; the largest
// prime for anything beyond it.
uint32_t NextHashSize(uint32_t n);
