// Texts stored as a length byte n (1 to 255: the bytes that follow, the
// terminating NUL included), the text and a NUL, on an open file at its current
// position. The longest text stored has 254 characters; a longer one is cut.
#pragma once

#include "platform/FileApi.h"

#include <string>

// Raises XError 11303 when the file takes fewer bytes than given.
void WritePascalString(platform::FileHandle file, const char* text);
void WritePascalString(platform::FileHandle file, const std::string& text);

// One stored text. At the end of the file (or at a length byte of 0) the result is
// empty and atEnd is set; a read error also ends reading (atEnd set).
std::string ReadPascalString(platform::FileHandle file, bool& atEnd);
