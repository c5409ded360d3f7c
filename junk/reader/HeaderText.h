// Small text functions the junk filter's message reader uses on header lines. Texts
// are Latin-1 byte strings; white space is a byte below 0x80 that C's isspace accepts
// in the C locale, whatever the process locale is.
#pragma once

#include <string>

// Latin-1 upper-case letters (A-Z, 0xC0-0xDE except 0xD7) to lower case, in place.
void LowercaseLatin1(std::string& s);
// Whether the line is the named field (name in lower case) and the first word of its
// value, lower-cased, in out.
bool HeaderFieldValue(const std::string& line, const std::string& name, std::string& out);
// The value of the named parameter (name in lower case) anywhere in the line, with
// its case kept.
bool HeaderParameterValue(const std::string& line, const std::string& name, std::string& out);
// Whether the file name ends in ".exe", ".bat", ".scr", ".lnk", ".pif" or ".com" (any
// case) after at least one other byte.
bool IsExecutableFileName(const std::string& name);
