#include "junk/FilterFile.h"

#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/OsPath.h"

#include <sys/stat.h>
#include <unistd.h>

bool ReplaceFilterFile(const std::string& path, const std::string& bytes)
{
    // One fixed temporary name per target: a killed save leaves at most this one
    // file, which the next save replaces.
    const std::string temp = path + ".tmp";
    platform::DeleteFile(temp);
    uint32_t error = 0;
    platform::FileHandle file = platform::OpenFileAlways(temp, &error);
    if (file == platform::kInvalidFile)
        return false;
    size_t done = 0;
    bool ok = platform::SetFileSize(file, 0, &error) &&
              platform::WriteFileAt(file, 0, bytes.data(), bytes.size(), &done, &error) && done == bytes.size() &&
              platform::FlushFile(file, &error);
    platform::CloseFile(file);
    if (!ok || platform::ReplaceFile(temp, path) != 0) {
        platform::DeleteFile(temp);
        return false;
    }
    platform::SyncDirectoryOf(path);
    return true;
}

void RemoveStaleFilterTemp(const std::string& path)
{
    if (!path.empty())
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
