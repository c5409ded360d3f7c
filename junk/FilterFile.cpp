/*
 * Keeps a filter's file whole on disk and tracks what two writers did to it. Replacing the file
 * does not look for damage, so a save has to call SetDamagedFilterFileAside first and stop when
 * that fails. The stamp tells when another writer's file has taken the path; the unsaved counts
 * are then moved onto it.
 */
#include "junk/FilterFile.h"

#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/FileInfo.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

bool ReplaceFilterFile(const std::string& path, const std::string& bytes)
{
    return platform::ReplaceWholeFile(path, bytes) == 0;
}

void RemoveStaleFilterTemp(const std::string& path)
{
    // An empty path would make the name below a bare ".tmp" in the working directory.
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
    // A copy, because the call below clears damagedPath, and the unlink still needs the name.
    const std::string path = damagedPath;
    std::string made;
    if (!SetDamagedFilterFileAside(damagedPath, path, made) || made.empty())
        return false;
    // The copy is kept: only now may the unreadable file go.
    ::unlink(platform::ToOsPath(path).c_str());
    copy = made;
    return true;
}

void FilterFileStamp::Note(const std::string& path)
{
    platform::FileInfo info;
    platform::GetFileInfo(path.c_str(), info);
    m_writeTime = info.writeTime;
    m_fileId = info.fileId;
}

bool FilterFileStamp::ChangedSince(const std::string& path) const
{
    platform::FileInfo info;
    if (path.empty() || !platform::GetFileInfo(path.c_str(), info))
        return false;
    // A file with an older write time counts as unchanged, whatever its identity.
    return info.writeTime > m_writeTime || (info.writeTime == m_writeTime && info.fileId != m_fileId);
}

void UnsavedCounts::Add(const UnsavedCounts& other)
{
    messages += other.messages;
    tokens += other.tokens;
    for (const auto& [text, by] : other.words)
        words[text] += by;
}

uint32_t UnsavedCounts::Moved(uint32_t count, int64_t by)
{
    // Summed in 64 bits so that 3 moved by -5 gives 0 instead of wrapping to 4294967294.
    return uint32_t(std::clamp<int64_t>(int64_t(count) + by, 0, int64_t(UINT32_MAX)));
}
