#include "platform/Volume.h"

#include "platform/OsPath.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace platform {

namespace {

struct FileSystemName {
    unsigned long magic;
    const char* name;
};

// The file systems the program tells apart, and a few common ones by name.
const FileSystemName kFileSystems[] = {
    {0x4d44, "FAT"},         // msdos and vfat
    {0x5346544e, "NTFS"},    // ntfs
    {0x7366746e, "NTFS"},    // ntfs3
    {0xf995e849, "HPFS"},
    {0x2011bab0, "EXFAT"},
    {0xef53, "EXT"},
    {0x58465342, "XFS"},
    {0x9123683e, "BTRFS"},
    {0x01021994, "TMPFS"},
    {0x65735546, "FUSE"},
};

// The longest vfat component is 255 characters; Linux reports it in bytes of the
// widest character set (255 * 6).
constexpr uint32_t kFatLongName = 255;

} // namespace

std::string VolumeRoot(const char* ansiPath)
{
    std::string path = ansiPath ? ToOsPath(ansiPath) : std::string();
    if (path.empty() || path[0] != '/')
        return std::string();
    // The nearest existing ancestor, with its links resolved.
    struct stat st;
    while (stat(path.c_str(), &st) != 0) {
        size_t slash = path.find_last_of('/');
        path.erase(slash == 0 ? 1 : slash);
    }
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved) || stat(resolved, &st) != 0)
        return std::string();
    path = resolved;
    // Up while the parent lies on the same device.
    while (path != "/") {
        size_t slash = path.find_last_of('/');
        std::string parent = path.substr(0, slash == 0 ? 1 : slash);
        struct stat up;
        if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        path = parent;
    }
    if (path.back() != '/')
        path.push_back('/');
    return FromOsPath(path);
}

bool GetVolumeInformation(const char* ansiRoot, std::string& fileSystemName, uint32_t& maxComponentLength)
{
    fileSystemName.clear();
    maxComponentLength = 0;
    struct statfs fs;
    if (!ansiRoot || !*ansiRoot || statfs(ToOsPath(ansiRoot).c_str(), &fs) != 0)
        return false;
    fileSystemName = "UNKNOWN";
    for (const FileSystemName& known : kFileSystems)
        if ((unsigned long)(unsigned)fs.f_type == known.magic)
            fileSystemName = known.name;
    maxComponentLength = fs.f_namelen > 0 ? uint32_t(fs.f_namelen) : 0;
    if (fileSystemName == "FAT" && maxComponentLength > kFatLongName)
        maxComponentLength = kFatLongName;
    return true;
}

} // namespace platform
