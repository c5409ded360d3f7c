// Desk identities and the target texts of bookmarks that name a folder on a desk.
#pragma once

#include "store/FolderServices.h"

#include <cstdint>
#include <set>
#include <string>

// The UID a new desk gets: 1 without desks; else one above the highest UID, or when
// that is the largest number one below the lowest, or else the smallest positive
// number no desk uses.
uint32_t NewDeskUid(const std::set<uint32_t>& used);

// "d<desk>,<folder>," in decimal, followed by the message text when one is given.
std::string FormatDeskTarget(uint32_t deskUid, FolderId folder, const std::string& messageText);

// The parts of a target text; valid is false when no folder part can be read (an
// empty text, or a desk part alone such as "d7"). A text without a desk part leaves
// hasDesk false: the desk is then chosen when the target is resolved.
struct DeskTargetParts {
    bool valid = false;
    bool hasDesk = false;
    uint32_t deskUid = 0;
    FolderId folder = 0;
    std::string messageText;
};
DeskTargetParts SplitDeskTarget(const std::string& text);
