// Volume information: the stand-in for asking the system about the file system
// that holds a path. Linux mounts volumes anywhere in one tree, so a volume's root
// is the mount point of the file system that holds the path.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The mount point (ANSI, ending with '/') of the file system that holds the path,
// found from the path's nearest existing ancestor; empty when the path is not
// absolute or nothing of it exists.
std::string VolumeRoot(const char* ansiPath);

// The file system's name as the program knows file systems ("FAT", "NTFS", "HPFS";
// others by their Linux name, upper case) and its longest file-name component.
// False when the system cannot tell.
bool GetVolumeInformation(const char* ansiRoot, std::string& fileSystemName, uint32_t& maxComponentLength);

} // namespace platform
