// Identifiers: random (version 4) UUIDs, and the time-unique text that stands in
// when no UUID can be made.
#pragma once

#include <cstdint>
#include <string>

// A new UUID as 36 characters, lower-case hexadecimal digits in the groups
// 8-4-4-4-12. When the system's random source fails, MakeTimeUniqueText instead, so
// the result is never empty.
std::string NewUuidString();

// A new UUID as four 32-bit words: the first field, the second and third fields
// together, and the last eight bytes as two words.
struct UuidRecord {
    uint32_t data[4];
};
UuidRecord NewUuid();

// 40 characters over "0123456789abcdefghijklmnopqrstuv", unique to this machine
// and moment: the time, an MD5 digest of machine-specific data with a running count,
// and the tick count.
std::string MakeTimeUniqueText();
// 25 bytes as 40 characters: each 5-byte group, read as a little-endian 40-bit
// number, gives 8 characters of the alphabet, lowest 5 bits first.
std::string EncodeUniqueIdBytes(const uint8_t (&bytes)[25]);
