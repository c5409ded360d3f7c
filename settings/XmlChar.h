// Small helpers around libxml2: program text handed to calls that take xmlChar
// strings (the bytes are already UTF-8 where the call needs it), node kinds.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include <string>

inline const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
inline const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

inline bool IsElement(xmlNodePtr node) { return node && node->type == XML_ELEMENT_NODE; }
