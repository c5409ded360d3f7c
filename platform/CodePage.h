// The ANSI code page: the program's 8-bit text. Windows-1252 unless the environment
// variable PELBO_ACP names another code page number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The active ANSI code page number (1252 by default), read once.
unsigned AnsiCodePage();

// Case mapping of one ANSI byte in the active code page (single-byte pages; bytes
// of multi-byte pages outside ASCII map to themselves).
unsigned char AnsiToLower(unsigned char c);
unsigned char AnsiToUpper(unsigned char c);

// Case-insensitive comparison of two ANSI texts in the code page's collation.
int AnsiCompareNoCase(const char* a, const char* b);

} // namespace platform
