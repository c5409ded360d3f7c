// The compact references text of a stored head line: "#", a blank and the count
// ("# %2d"), then that many blank-preceded lowercase hexadecimal Message-ID hashes,
// newest reference first. The hash of a Message-ID is HashStringPrime of the
// identifier with its angle brackets, printed as an unsigned 32-bit number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kMaxRefHashes = 50;

// Scans a References header from its end: the hashes of at most 50 identifiers,
// newest first, into *hashes when given. The text holds them all, or all but the
// first (the parent) when withParent is false. Returns the number of identifiers
// found.
int BuildRefHashes(std::string_view references, std::string& text, std::vector<uint32_t>* hashes,
                   bool withParent);
// The four-byte head of a count; empty for a count of 0 or less.
std::string FormatRefCount(int count);
