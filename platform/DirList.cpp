/*
 * Reads directory entries and their metadata into records, and renames or removes entries,
 * converting between the program's ANSI names and system paths at each call. Listing and single
 * look-up fill their records through the same helper, so both report links, sizes and times alike.
 */
#include "platform/DirList.h"

#include "platform/OsPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace dirlist {

constexpr uint64_t kEpochDelta = 11644473600ull;  // seconds from 1601 to 1970

uint64_t FileTimeOf(const timespec& t)
{
    // An earlier time would go negative and wrap to a huge unsigned value.
    if (t.tv_sec < -int64_t(kEpochDelta))
        return 0;
    // Half a second past 1970 gives 11644473600 * 10000000 + 5000000 = 116444736005000000.
    return uint64_t(int64_t(t.tv_sec) + int64_t(kEpochDelta)) * 10000000ull + uint64_t(t.tv_nsec) / 100;
}

void Describe(const struct stat& st, FindRecord& entry)
{
    entry.link = S_ISLNK(st.st_mode);
    entry.directory = S_ISDIR(st.st_mode);
    entry.size = entry.directory ? 0 : uint64_t(st.st_size);
    entry.writeTime = FileTimeOf(st.st_mtim);
}

} // namespace dirlist

bool ListDirectory(const std::string& ansiDir, std::vector<FindRecord>& entries)
{
    entries.clear();
    const std::string osDir = ToOsPath(ansiDir.empty() ? std::string(".") : ansiDir);
    DIR* dir = opendir(osDir.c_str());
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    while (const dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        struct stat st;
        // Looks up the raw system name, not the converted one, relative to the open directory, so
        // renaming the folder meanwhile does no harm. The descriptor belongs to dir and closes
        // with it.
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FindRecord entry;
        entry.name = FromOsPath(d->d_name);
        dirlist::Describe(st, entry);
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    // Compares the converted names bytewise, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const FindRecord& a, const FindRecord& b) { return a.name < b.name; });
    return true;
}

bool GetEntryInfo(const std::string& ansiPath, FindRecord& entry)
{
    entry = FindRecord();
    if (ansiPath.empty())
        return false;
    struct stat st;
    if (lstat(ToOsPath(ansiPath).c_str(), &st) != 0)
        return false;
    dirlist::Describe(st, entry);
    return true;
}

uint32_t RenameNoReplace(const std::string& ansiFrom, const std::string& ansiTo)
{
    // The flag makes the kernel test and rename in one step, so no file created in between is
    // overwritten.
    if (renameat2(AT_FDCWD, ToOsPath(ansiFrom).c_str(), AT_FDCWD, ToOsPath(ansiTo).c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    return uint32_t(errno);
}

uint32_t RemoveDirectory(const std::string& ansiPath)
{
    return rmdir(ToOsPath(ansiPath).c_str()) == 0 ? 0 : uint32_t(errno);
}

} // namespace platform
