// What the program's small query languages (group search, filters, views) share:
// which characters make words, and the operator words of the user's language.
#pragma once

#include <string_view>

// Letters and digits as the languages class them, whatever the ANSI code page: the
// ASCII ones and the Windows-1252 letters (0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F,
// 0xC0-0xD6, 0xD8-0xF6, 0xF8-0xFF).
bool IsLanguageLetter(unsigned char c);
bool IsLanguageAlnum(unsigned char c);

// UI strings of the operator words "and", "or" and "not" in the user's language.
constexpr unsigned WORD_AND = 11020;
constexpr unsigned WORD_OR = 11021;
constexpr unsigned WORD_NOT = 11022;

// '&', '|' or '!' when the word is one of the operator words (letter case ignored),
// else 0.
int FindOperatorWord(std::string_view word);
