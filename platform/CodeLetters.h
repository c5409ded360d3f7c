// The case and letter model the code pages share (CodeLetters.cpp): locale-free, for
// the scripts the ANSI pages hold.
#pragma once

#include <cstdint>

namespace platform::codeletters {

// What a character no page holds becomes.
constexpr char16_t kReplacement = 0xFFFD;

// The character's lower and upper case (itself where it has none).
char16_t UniLower(char16_t c);
char16_t UniUpper(char16_t c);
// Punctuation, signs and other characters that are neither letters nor digits.
bool IsSymbol(char16_t c);
// A letter or digit of any script, beyond the basic plane too (emoji and the other
// signs of the supplementary planes are none).
bool IsLetterOrDigit(char32_t c);
// An ideograph or kana: scripts written without blanks between words, where each of
// these characters is taken as a word of its own.
bool IsWordByItself(char32_t c);
// The base letter of a lower-case Latin letter with a diacritic (else itself).
char16_t BaseLetter(char16_t c);
// Collation weight of a case-folded character: symbols (by code), then digits, then
// letters by base letter.
uint32_t Primary(char16_t folded);

} // namespace platform::codeletters
