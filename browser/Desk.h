// Desks: named, user-ordered groups of top-level folders, and their settings block.
#pragma once

#include "browser/DeskFolderList.h"

#include <string>
#include <vector>

enum DeskType : int {
    DESK_PLAIN = 0,
    DESK_ALLFOLDERS = 1,
    DESK_NEWSGROUPS = 2,
    DESK_FOUNDFOLDERS = 3,
    DESK_LOCALFOLDERS = 4,
};

struct Desk {
    std::string name;
    uint32_t uid = 0;
    DeskType type = DESK_PLAIN;
    Ptr<DeskFolderList> folders{new DeskFolderList()};
    int ordinal = 0;
    int previousRow = -1;
};

// Reads the text of the block "Desks" into desks (appended in order) against the
// registered tree: only top-level folders go on a desk. A desk with UID 0 or a UID
// an earlier desk has gets a new one, a desk without a name is dropped, a type is
// clamped to 0..4 and each of the types 1 to 4 stays with its first desk. modified
// is set by each of these repairs, so the repaired block is saved at once.
void LoadDesksText(const std::string& text, std::vector<Desk>& desks, bool& modified);
// The text of the block: each desk with its UID, name, type and folders.
std::string SaveDesksText(const std::vector<Desk>& desks);
