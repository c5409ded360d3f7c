/*
 * One stat call fills the record; its Unix write time is shifted to the 1601 epoch and scaled to
 * 100-ns units.
 */
#include "platform/FileInfo.h"

#include "platform/OsPath.h"

#include <sys/stat.h>

namespace platform {

namespace {

// Seconds from 1 January 1601 to 1 January 1970.
constexpr uint64_t kEpochDelta = 11644473600ull;

uint64_t ToFileTime(const timespec& t)
{
    if (t.tv_sec < -int64_t(kEpochDelta))
        return 0;
    // Nanoseconds below a whole unit are dropped: 250 ns after the start of 1970 gives
    // 116444736000000002.
    return (uint64_t(int64_t(t.tv_sec) + int64_t(kEpochDelta))) * 10000000ull + uint64_t(t.tv_nsec) / 100;
}

} // namespace

bool GetFileInfo(const char* ansiPath, FileInfo& info)
{
    // Cleared first, so a failed lookup leaves defaults, not old values.
    info = FileInfo();
    if (!ansiPath || !*ansiPath)
        return false;
    struct stat st;
    if (stat(ToOsPath(ansiPath).c_str(), &st) != 0)
        return false;
    info.directory = S_ISDIR(st.st_mode);
    info.size = info.directory ? 0 : uint64_t(st.st_size);
    info.writeTime = ToFileTime(st.st_mtim);
    info.fileId = uint64_t(st.st_ino);
    return true;
}

} // namespace platform
