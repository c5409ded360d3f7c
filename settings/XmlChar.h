// Program text handed to libxml2 calls that take xmlChar strings (the bytes are
// already UTF-8 where the call needs it).
#pragma once

#include <libxml/xmlstring.h>

#include <string>

inline const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
inline const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
