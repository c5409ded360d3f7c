// Listing a directory: the stand-in for the find-first/find-next calls. Entries
// come sorted by name (byte order), so that every listing of the same directory
// gives the same order; "." and ".." are never listed. Every entry is described by
// itself, never by what a symbolic link points to: a link is not a directory, so
// nothing that goes through a listing ever leaves the directory tree it was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FindRecord {
    std::string name;        // ANSI file name, no directory
    bool directory = false;  // a real directory (never a link to one)
    bool link = false;       // a symbolic link, whatever it points to
    uint64_t size = 0;       // 0 for directories
    uint64_t writeTime = 0;  // 100-ns units since 1 January 1601 UTC
};

// The entries of the directory, sorted by name. False when it cannot be listed
// (missing, not a directory, no access); entries that vanish while listing are
// left out.
bool ListDirectory(const std::string& ansiDir, std::vector<FindRecord>& entries);

// The entry at the path itself, a link not followed; its name is left empty. False
// when nothing is there.
bool GetEntryInfo(const std::string& ansiPath, FindRecord& entry);

// Renames an entry unless something already has the new name: 0 or the errno value
// (EEXIST then).
uint32_t RenameNoReplace(const std::string& ansiFrom, const std::string& ansiTo);

// Removes an empty directory; 0 or the errno value.
uint32_t RemoveDirectory(const std::string& ansiPath);

} // namespace platform
