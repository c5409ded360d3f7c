// What the program's small query languages (group search, filters, views) share:
// which characters make words, and the operator words of the user's language.
#pragma once

#include <string_view>

// Letters and digits as the languages class them, whatever the ANSI code page: the
// ASCII ones and the Windows-1252 letters (0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F,
// 0xC0-0xD6, 0xD8-0xF6, 0xF8-0xFF).
// A table, inline here: the scanners ask for every character of every text.
namespace languagewords {

constexpr bool Letter(unsigned c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
        return true;
    default:
        return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    }
}

// Bit 0: a letter; bit 1: a letter or digit.
struct CharClasses {
    unsigned char bits[256] = {};
    constexpr CharClasses()
    {
        for (unsigned c = 0; c < 256; ++c)
            bits[c] = static_cast<unsigned char>((Letter(c) ? 3 : 0) | (c >= '0' && c <= '9' ? 2 : 0));
    }
};
inline constexpr CharClasses kCharClasses{};

} // namespace languagewords

inline bool IsLanguageLetter(unsigned char c) { return (languagewords::kCharClasses.bits[c] & 1) != 0; }
inline bool IsLanguageAlnum(unsigned char c) { return (languagewords::kCharClasses.bits[c] & 2) != 0; }

// UI strings of the operator words "and", "or" and "not" in the user's language.
constexpr unsigned WORD_AND = 11020;
constexpr unsigned WORD_OR = 11021;
constexpr unsigned WORD_NOT = 11022;

// '&', '|' or '!' when the word is one of the operator words (letter case ignored),
// else 0.
int FindOperatorWord(std::string_view word);
