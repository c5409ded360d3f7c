// ANSI ↔ UTF-8 conversion of whole texts for the XML layer, one character at a
// time: every ANSI byte has a character, and a character the code page cannot
// hold (or a byte of an invalid UTF-8 sequence) becomes '?'.
#pragma once

#include <cstddef>
#include <string>

std::string AnsiToUtf8Text(const char* text, size_t length);
std::string Utf8ToAnsiText(const char* utf8, size_t length);
