#include "platform/FileReplace.h"

#include "platform/OsPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace filereplace {

constexpr char kMark[] = ".pelbo-";
constexpr size_t kMarkLength = sizeof kMark - 1;
constexpr size_t kRandomLength = 6;
constexpr char kEnd[] = ".tmp";
constexpr size_t kEndLength = sizeof kEnd - 1;
constexpr size_t kSuffixLength = kMarkLength + kRandomLength + kEndLength;
constexpr size_t kNameMax = NAME_MAX;

uint32_t Errno() { return errno ? uint32_t(errno) : uint32_t(EIO); }

struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};

// Folder and name of an OS path ("." for a bare name).
void Split(const std::string& osPath, std::string& folder, std::string& name)
{
    const size_t slash = osPath.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = osPath;
    } else {
        folder = slash == 0 ? "/" : osPath.substr(0, slash);
        name = osPath.substr(slash + 1);
    }
}

// The part of a target's name its temporaries begin with: the name, cut so that the
// temporary's name stays within the system's limit, never inside a UTF-8 sequence.
std::string TempStem(const std::string& name)
{
    if (name.size() + kSuffixLength <= kNameMax)
        return name;
    size_t end = kNameMax - kSuffixLength;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

bool IsRandomPart(std::string_view text)
{
    if (text.size() != kRandomLength)
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The stem of a temporary's name; false for a name of another form.
bool StemOf(std::string_view name, std::string_view& stem)
{
    if (name.size() <= kSuffixLength)
        return false;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    if (suffix.substr(0, kMarkLength) != kMark || suffix.substr(kMarkLength + kRandomLength) != kEnd ||
        !IsRandomPart(suffix.substr(kMarkLength, kRandomLength)))
        return false;
    stem = name.substr(0, name.size() - kSuffixLength);
    return true;
}

std::string RandomPart()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomLength];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += size_t(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    // Without the system's random bytes the process and the clock still make
    // the name unlikely to be taken; O_EXCL decides either way.
    for (size_t i = got; i < sizeof bytes; ++i)
        bytes[i] = static_cast<unsigned char>((uint64_t(getpid()) * 2654435761u + uint64_t(clock()) + i * 40503u) >> 3);
    std::string text;
    for (unsigned char b : bytes)
        text += kLetters[b % 62];
    return text;
}

// Removes the temporaries in the open folder that no writer holds: those whose stem
// is the given one, or every one with an empty stem.
void RemoveUnheld(const std::string& osFolder, const std::string* stem)
{
    DIR* dir = opendir(osFolder.c_str());
    if (!dir)
        return;
    std::vector<std::string> candidates;
    while (dirent* entry = readdir(dir)) {
        std::string_view found;
        if (StemOf(entry->d_name, found) && (!stem || found == *stem))
            candidates.emplace_back(entry->d_name);
    }
    const int folderFd = dirfd(dir);
    for (const std::string& name : candidates) {
        const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // A writer holds its temporary locked until it is renamed or removed: only
        // a file nobody holds is a leftover. It must still be the file the name
        // shows when it goes.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            unlinkat(folderFd, name.c_str(), 0);
        close(fd);
    }
    closedir(dir);
}

} // namespace filereplace

FileReplacement::FileReplacement(const std::string& target, unsigned flags, unsigned newMode)
    : m_requested(target), m_flags(flags), m_newMode(newMode & 07777)
{
}

namespace filereplace {

std::string OsPathOf(const std::string& path, unsigned flags)
{
    return flags & kReplaceOsPath ? path : ToOsPath(path);
}

std::string PathFromOs(const std::string& osPath, unsigned flags)
{
    return flags & kReplaceOsPath ? osPath : FromOsPath(osPath);
}

} // namespace filereplace

FileReplacement::~FileReplacement()
{
    if (!m_committed)
        Abandon();
}

void FileReplacement::Fail(uint32_t error)
{
    if (!m_error)
        m_error = error ? error : EIO;
}

uint32_t FileReplacement::Open()
{
    using namespace filereplace;
    if (m_fd >= 0 || m_committed)
        return m_error;
    std::string osTarget = OsPathOf(m_requested, m_flags);
    if (m_flags & kReplaceFollowLink) {
        // The file itself, not the link to it: renaming over a link would replace
        // the link. A link whose file is missing is replaced as the link's name.
        std::unique_ptr<char, FreeDeleter> resolved(realpath(osTarget.c_str(), nullptr));
        if (resolved)
            osTarget = resolved.get();
    }
    m_targetPath = PathFromOs(osTarget, m_flags);
    std::string folder, name;
    Split(osTarget, folder, name);
    if (name.empty()) {
        Fail(EISDIR);
        return m_error;
    }
    const std::string stem = TempStem(name);
    RemoveUnheld(folder, &stem);

    mode_t mode = m_newMode;
    if (m_flags & kReplaceKeepMode) {
        struct stat st;
        if (stat(osTarget.c_str(), &st) == 0)
            mode = st.st_mode & 07777;
    }
    const std::string prefix = (folder == "/" ? "/" : folder + "/") + stem + kMark;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string osTemp = prefix + RandomPart() + kEnd;
        const int fd = open(osTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            Fail(filereplace::Errno());
            return m_error;
        }
        m_tempPath = PathFromOs(osTemp, m_flags);
        m_fd = fd;
        // Held from here on: RemoveUnheld takes only what nobody holds. The mode is
        // set on the open file, so the umask cannot narrow a kept mode.
        if (flock(fd, LOCK_EX) != 0 || fchmod(fd, mode) != 0) {
            Fail(filereplace::Errno());
            Abandon();
        }
        return m_error;
    }
    Fail(EEXIST);
    return m_error;
}

bool FileReplacement::Write(std::string_view bytes)
{
    if (m_fd < 0) {
        Fail(EBADF);
        return false;
    }
    if (m_error)
        return false;
    if (!WriteAllNext(m_fd, bytes)) {
        Fail(filereplace::Errno());
        return false;
    }
    return true;
}

uint32_t FileReplacement::Commit()
{
    if (m_committed)
        return 0;
    if (m_fd < 0) {
        Fail(EBADF);
        return m_error;
    }
    if (!m_error && fsync(m_fd) != 0)
        Fail(filereplace::Errno());
    // Renamed while still held, so that no sweep can take it first.
    if (!m_error && rename(filereplace::OsPathOf(m_tempPath, m_flags).c_str(),
                           filereplace::OsPathOf(m_targetPath, m_flags).c_str()) != 0)
        Fail(filereplace::Errno());
    if (m_error) {
        Abandon();
        return m_error;
    }
    m_committed = true;
    // The rename itself reaches the disk only with the folder. The new contents are
    // in place either way: a failed folder sync is not the replacement's failure.
    if (m_flags & kReplaceOsPath)
        SyncDirectoryOf(FromOsPath(m_targetPath));
    else
        SyncDirectoryOf(m_targetPath);
    close(m_fd);
    m_fd = -1;
    return 0;
}

void FileReplacement::Abandon()
{
    if (m_fd < 0)
        return;
    // Removed before the lock goes with the close.
    unlink(filereplace::OsPathOf(m_tempPath, m_flags).c_str());
    close(m_fd);
    m_fd = -1;
}

uint32_t ReplaceWholeFile(const std::string& target, std::string_view bytes, unsigned flags, unsigned newMode)
{
    FileReplacement replacement(target, flags, newMode);
    if (uint32_t error = replacement.Open())
        return error;
    replacement.Write(bytes);
    return replacement.Commit();
}

void RemoveStaleReplacements(const std::string& target, unsigned flags)
{
    using namespace filereplace;
    std::string folder, name;
    Split(OsPathOf(target, flags), folder, name);
    if (name.empty())
        return;
    const std::string stem = TempStem(name);
    RemoveUnheld(folder, &stem);
}

void RemoveStaleReplacementsIn(const std::string& folder, unsigned flags)
{
    std::string osFolder = filereplace::OsPathOf(folder, flags);
    while (osFolder.size() > 1 && osFolder.back() == '/')
        osFolder.pop_back();
    filereplace::RemoveUnheld(osFolder.empty() ? "." : osFolder, nullptr);
}

bool IsReplacementTempName(std::string_view name)
{
    std::string_view stem;
    return filereplace::StemOf(name, stem);
}

} // namespace platform
