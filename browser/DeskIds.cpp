/*
 * Picks UIDs for new desks and converts between a desk-and-folder target and its comma-separated
 * text. Reading goes part by part: an optional desk part marked by a leading d, the folder number,
 * then the rest as message text. Both numbers pass the same strict decimal parser.
 */
#include "browser/DeskIds.h"

#include "base/Format.h"

#include <cstdlib>

namespace deskids {

// The decimal number of the whole text; false when it is empty or holds anything
// else, or does not fit 32 bits.
bool ParseDecimal(const std::string& text, uint32_t& value)
{
    // Ten digits hold the largest 32-bit number, and the limit keeps the 64-bit sum below from
    // overflowing.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + uint64_t(c - '0');
    }
    if (number > UINT32_MAX)
        return false;
    value = uint32_t(number);
    return true;
}

} // namespace deskids

uint32_t NewDeskUid(const std::set<uint32_t>& used)
{
    if (used.empty())
        return 1;
    const uint32_t highest = *used.rbegin(), lowest = *used.begin();
    if (highest < UINT32_MAX)
        return highest + 1;
    if (lowest >= 2)
        return lowest - 1;
    uint32_t candidate = 1;
    // The set runs in ascending order, so the walk ends at the first gap: with 1, 2, 4 and the
    // largest number in use, candidate climbs to 3 and 4 stops the loop.
    for (uint32_t uid : used) {
        if (uid > candidate)
            break;
        if (uid == candidate)
            ++candidate;
    }
    return candidate;
}

std::string FormatDeskTarget(uint32_t deskUid, FolderId folder, const std::string& messageText)
{
    return Format("d%lu,%lu,", static_cast<unsigned long>(deskUid), static_cast<unsigned long>(folder)) +
           messageText;
}

DeskTargetParts SplitDeskTarget(const std::string& text)
{
    DeskTargetParts parts;
    size_t at = 0;
    size_t comma = text.find(',');
    std::string first = text.substr(0, comma);
    if (!first.empty() && first[0] == 'd') {
        if (!deskids::ParseDecimal(first.substr(1), parts.deskUid) || comma == std::string::npos)
            return parts;
        parts.hasDesk = true;
        at = comma + 1;
        comma = text.find(',', at);
    }
    // For "d7,5,a,b" at is 3 and comma is 4: the folder is 5 and the message text "a,b", later
    // commas included.
    if (!deskids::ParseDecimal(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at),
                               parts.folder))
        return parts;
    if (comma != std::string::npos)
        parts.messageText = text.substr(comma + 1);
    parts.valid = true;
    return parts;
}
