#include "junk/FilterFile.h"

#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"

#include <sys/stat.h>
#include <unistd.h>

bool ReplaceFilterFile(const std::string& path, const std::string& bytes)
{
    return platform::ReplaceWholeFile(path, bytes) == 0;
}

void RemoveStaleFilterTemp(const std::string& path)
{
    if (path.empty())
        return;
    platform::RemoveStaleReplacements(path);
    // The one fixed name earlier runs wrote through.
    platform::DeleteFile(path + ".tmp");
}

bool SetDamagedFilterFileAside(std::string& damagedPath, const std::string& path, std::string& copy)
{
    if (damagedPath != path)
        return true;
    // What could not be read is kept before the file is replaced.
    struct stat st;
    if (::stat(platform::ToOsPath(path).c_str(), &st) == 0) {
        std::string made;
        if (platform::SetDamagedFileAside(path, &made) != 0)
            return false;
        copy = made;
    }
    damagedPath.clear();
    return true;
}

bool MoveDamagedFilterFileAside(std::string& damagedPath, std::string& copy)
{
    if (damagedPath.empty())
        return false;
    const std::string path = damagedPath;
    std::string made;
    if (!SetDamagedFilterFileAside(damagedPath, path, made) || made.empty())
        return false;
    // The copy is kept: only now may the unreadable file go.
    ::unlink(platform::ToOsPath(path).c_str());
    copy = made;
    return true;
}
