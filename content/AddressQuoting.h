// Quoting of the words of an address list, and the handler that encodes only the
// names and comments of a list (RFC 2047 words) while copying everything else.
#pragma once

#include "base/Address.h"

#include <string>

class MimeMapRef;

// Modes: 0 display names, 1 local parts (blank, tab and 8-bit bytes quote too), 2
// MIME parameter values (also '/', '?' and '=').
std::string QuoteString(const std::string& text, int mode);
// Drops surrounding double quotes and every backslash (keeping the byte after it).
std::string UnquoteString(const std::string& text);
// "<" route local-part ["@" domain] ">", the local part quoted in mode 1.
std::string MakeAngleAddress(const std::string& route, const std::string& localPart, const std::string& domain);

// Run ADRSParser over the same list text with this handler; when the parse succeeds,
// GetResult is the list with its names and comment texts encoded by the map.
class FmtAdrsHandler : public AddressHandler {
public:
    FmtAdrsHandler(const std::string& list, MimeMapRef& map);
    void OnAddress(const std::string& route, const std::string& localPart, const std::string& domain,
                   const std::string& displayName, const std::string& text, int nameStart, int nameEnd) override;
    std::string GetResult() const;

private:
    const std::string& m_list;
    MimeMapRef& m_map;
    std::string m_result;
    size_t m_pos = 0;
};
