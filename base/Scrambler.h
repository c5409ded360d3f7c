// The password scrambler: stored passwords (in PELBO.INI and in server items) are
// kept as a string of upper-case hexadecimal digits instead of the plain text. It is
// a scrambler, not encryption: its only secret is a fixed table, and its output must
// be guarded like the password itself (private files, never logged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The byte-level steps, in place: interleave, chain, then add the table (and back).
void ScrambleBytes(uint8_t* buffer, size_t n);
void UnscrambleBytes(uint8_t* buffer, size_t n);

// Two upper-case hexadecimal digits per byte.
std::string HexEncode(const uint8_t* bytes, size_t n);
// One byte per pair of characters (a lone last character is ignored; a character
// that is no hexadecimal digit counts as 0); returns the number of bytes written to
// out, which must hold length / 2 bytes.
size_t HexDecode(const char* hex, size_t length, uint8_t* out);

// The scrambled form of a text: 2n upper-case hexadecimal digits for n bytes.
std::string ScrambleText(std::string_view text);
// The text of a scrambled form; it ends at its first NUL byte.
std::string UnscrambleText(std::string_view hex);
