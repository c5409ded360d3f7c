// Reading the section lines stored behind a message's short line.
#pragma once

#include "content/MsgHeader.h"

#include <cctype>
#include <cstdint>
#include <istream>
#include <string>

namespace articleliststore {

// Reads the section lines after a short line: at most `limit`, stopping at an
// unreadable one; f returns false to stop early. Returns the lines read.
template <class F>
uint32_t ForEachSectionLine(std::istream& in, const MsgHeader& head, const std::string& group, uint32_t limit,
                            MsgHeader& line, F f)
{
    std::string servers = head.GetServers();
    XrefList locations(servers.data(), group.c_str(), 0xFFFFFFFF);
    uint32_t n = 0;
    while (n < limit && in && line.Read(head, locations, in, 0)) {
        // A section line begins with its number: anything else (the message's own
        // header behind fewer lines than counted) ends the list.
        unsigned char first = static_cast<unsigned char>(*line.GetColumn(MsgHeader::FieldSectionNumber));
        if (!std::isdigit(first))
            break;
        ++n;
        if (!f(line))
            break;
    }
    return n;
}

} // namespace articleliststore
