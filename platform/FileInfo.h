// What the system tells about one directory entry, by its exact name: the stand-in
// for reading a file's attributes, size and last-write time. Wildcard characters
// are ordinary name characters here, as they are in Linux file names.
#pragma once

#include <cstdint>

namespace platform {

struct FileInfo {
    bool directory = false;
    // 0 for directories.
    uint64_t size = 0;
    // 100-ns units since 1 January 1601 UTC.
    uint64_t writeTime = 0;
    // The file's number on its volume (inode): a file replaced by a rename over it
    // has another, whatever its time says.
    uint64_t fileId = 0;
};

// False when nothing exists under the ANSI path (symbolic links are followed).
bool GetFileInfo(const char* ansiPath, FileInfo& info);

} // namespace platform
