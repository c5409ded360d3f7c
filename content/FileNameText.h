// File names that come from messages.
#pragma once

#include <string>

// A file name as the sender wrote it, in the program's text: RFC 2047 encoded words
// decoded, a name in UTF-8 read as UTF-8, and the bidirectional formatting characters
// (U+202E and its kin, which make "fdp.exe" show as "exe.pdf") dropped. The file-name
// rules (last component, cleaning) apply to the result.
std::string DecodeFileName(const std::string& raw);
