#include "platform/FileApi.h"

#include "platform/OsPath.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

uint32_t Errno() { return errno ? uint32_t(errno) : uint32_t(EIO); }

std::string DirectoryOf(const std::string& osPath)
{
    size_t slash = osPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : osPath.substr(0, slash);
}

constexpr char kCopyMark[] = ".copy-";
constexpr size_t kCopySuffix = 6;

// Names an unnamed file beside its target: "<target>.copy-" and six letters or
// digits. EEXIST when every try met a name in use.
uint32_t NameCopy(int fd, const std::string& to, std::string& name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = (uint64_t(getpid()) << 32) ^ uint64_t(reinterpret_cast<uintptr_t>(&name)) ^
                        (uint64_t(attempt) * 0x9E3779B97F4A7C15ull) ^ uint64_t(clock());
        name = to + kCopyMark;
        for (size_t i = 0; i < kCopySuffix; ++i, bits /= 62)
            name += kLetters[bits % 62];
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return Errno();
    }
    return EEXIST;
}

// Copies a file into the target's folder, syncs it and renames it over the target:
// the stand-in for a move or link between file systems. The copy is written as an
// unnamed file and named only once it is whole, so a process killed while copying
// leaves nothing; one killed between the naming and the rename leaves
// "<target>.copy-XXXXXX", which RemoveStaleCopies takes away.
uint32_t CopyOver(const std::string& from, const std::string& to)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Errno();
    std::string name;
    bool named = false;
    int out = open(DirectoryOf(to).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            uint32_t err = Errno();
            close(in);
            return err;
        }
        // A file system without unnamed files: a named copy from the start.
        std::string temp = to + kCopyMark + std::string(kCopySuffix, 'X');
        std::vector<char> buffer(temp.begin(), temp.end());
        buffer.push_back(0);
        out = mkostemp(buffer.data(), O_CLOEXEC);
        if (out < 0) {
            uint32_t err = Errno();
            close(in);
            return err;
        }
        name = buffer.data();
        named = true;
    }
    uint32_t err = 0;
    uint64_t offset = 0;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t got = read(in, buf.data(), buf.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            err = Errno();
            break;
        }
        if (got == 0)
            break;
        size_t done = 0;
        if (!WriteFileAt(out, offset, buf.data(), size_t(got), &done, &err))
            break;
        offset += done;
    }
    if (!err && fsync(out) != 0)
        err = Errno();
    close(in);
    if (!err && !named) {
        err = NameCopy(out, to, name);
        named = err == 0;
    }
    if (close(out) != 0 && !err)
        err = Errno();
    if (!err && rename(name.c_str(), to.c_str()) != 0)
        err = Errno();
    if (err && named)
        unlink(name.c_str());
    return err;
}

// Repeats a read or write call until n bytes are done, the file ends (reads) or the
// call fails; call(offset into the buffer, bytes left) returns what read/write do.
template <class Call>
bool Transfer(Call call, size_t n, size_t* done, uint32_t* error, bool reading)
{
    *done = 0;
    *error = 0;
    while (*done < n) {
        ssize_t moved = call(*done, n - *done);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            *error = Errno();
            return false;
        }
        if (moved == 0) {
            if (reading)
                break;
            *error = ENOSPC;
            return false;
        }
        *done += size_t(moved);
    }
    return true;
}

} // namespace

FileHandle OpenFileAlways(const std::string& path, uint32_t* error)
{
    int fd;
    do
        fd = open(ToOsPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    *error = fd < 0 ? Errno() : 0;
    return fd < 0 ? kInvalidFile : fd;
}

FileHandle OpenOutputFile(const std::string& path, bool replaceExisting, uint32_t* error)
{
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replaceExisting ? O_TRUNC : O_EXCL);
    int fd;
    do
        fd = open(ToOsPath(path).c_str(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = Errno();
        return kInvalidFile;
    }
    // A file emptied for its new content keeps its owner's permissions, but never the
    // right to run what came from outside.
    struct stat info;
    if (replaceExisting && fstat(fd, &info) == 0 && (info.st_mode & 0111) != 0)
        fchmod(fd, info.st_mode & 07666);
    *error = 0;
    return fd;
}

void CloseFile(FileHandle file)
{
    if (file != kInvalidFile)
        close(file);
}

bool ReadFileAt(FileHandle file, uint64_t offset, void* buffer, size_t n, size_t* done, uint32_t* error)
{
    char* bytes = static_cast<char*>(buffer);
    return Transfer([&](size_t at, size_t left) { return pread(file, bytes + at, left, off_t(offset + at)); }, n,
                    done, error, true);
}

bool WriteFileAt(FileHandle file, uint64_t offset, const void* data, size_t n, size_t* done, uint32_t* error)
{
    const char* bytes = static_cast<const char*>(data);
    return Transfer([&](size_t at, size_t left) { return pwrite(file, bytes + at, left, off_t(offset + at)); }, n,
                    done, error, false);
}

bool ReadFileNext(FileHandle file, void* buffer, size_t n, size_t* done, uint32_t* error)
{
    char* bytes = static_cast<char*>(buffer);
    return Transfer([&](size_t at, size_t left) { return read(file, bytes + at, left); }, n, done, error, true);
}

bool WriteFileNext(FileHandle file, const void* data, size_t n, size_t* done, uint32_t* error)
{
    const char* bytes = static_cast<const char*>(data);
    return Transfer([&](size_t at, size_t left) { return write(file, bytes + at, left); }, n, done, error, false);
}

bool WriteAllNext(FileHandle file, std::string_view text)
{
    size_t done = 0;
    uint32_t error = 0;
    if (WriteFileNext(file, text.data(), text.size(), &done, &error))
        return true;
    errno = int(error);
    return false;
}

std::string FilePathOf(FileHandle file)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", file);
    std::vector<char> target(4096);
    ssize_t n = readlink(link, target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size())
        return std::string();
    return FromOsPath(std::string_view(target.data(), size_t(n)));
}

bool GetFileSize(FileHandle file, uint64_t* size, uint32_t* error)
{
    struct stat st;
    if (fstat(file, &st) != 0) {
        *error = Errno();
        *size = 0;
        return false;
    }
    *error = 0;
    *size = uint64_t(st.st_size);
    return true;
}

bool SetFileSize(FileHandle file, uint64_t size, uint32_t* error)
{
    int rc;
    do
        rc = ftruncate(file, off_t(size));
    while (rc != 0 && errno == EINTR);
    *error = rc != 0 ? Errno() : 0;
    return rc == 0;
}

bool FlushFile(FileHandle file, uint32_t* error)
{
    *error = fdatasync(file) != 0 ? Errno() : 0;
    return *error == 0;
}

uint32_t DeleteFile(const std::string& path)
{
    if (unlink(ToOsPath(path).c_str()) == 0 || errno == ENOENT)
        return 0;
    return Errno();
}

uint32_t ReplaceFile(const std::string& from, const std::string& to)
{
    std::string osFrom = ToOsPath(from), osTo = ToOsPath(to);
    if (rename(osFrom.c_str(), osTo.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return Errno();
    uint32_t err = CopyOver(osFrom, osTo);
    if (!err)
        unlink(osFrom.c_str());
    return err;
}

uint32_t LinkFile(const std::string& existing, const std::string& link)
{
    std::string osExisting = ToOsPath(existing), osLink = ToOsPath(link);
    if (::link(osExisting.c_str(), osLink.c_str()) == 0)
        return 0;
    // File systems that cannot link (or not across each other) get a copy.
    if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return Errno();
    return CopyOver(osExisting, osLink);
}

uint32_t MoveFile(const std::string& from, const std::string& to)
{
    std::string osFrom = ToOsPath(from), osTo = ToOsPath(to);
    if (renameat2(AT_FDCWD, osFrom.c_str(), AT_FDCWD, osTo.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return Errno();
    // File systems without the no-replace rename: test, then rename.
    struct stat st;
    if (lstat(osTo.c_str(), &st) == 0)
        return EEXIST;
    return rename(osFrom.c_str(), osTo.c_str()) == 0 ? 0 : Errno();
}

uint32_t SyncFileAt(const std::string& path)
{
    int fd = open(ToOsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Errno();
    uint32_t err = fsync(fd) != 0 ? Errno() : 0;
    close(fd);
    return err;
}

uint32_t SyncDirectoryOf(const std::string& path)
{
    int fd = open(DirectoryOf(ToOsPath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Errno();
    uint32_t err = fsync(fd) != 0 ? Errno() : 0;
    close(fd);
    return err;
}

uint32_t ProbeCreateFile(const std::string& path)
{
    std::string osPath = ToOsPath(path);
    // An unnamed file in the folder proves the same as the file itself, and no kill
    // can leave it behind.
    int fd = open(DirectoryOf(osPath).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return Errno();
    // A file system without unnamed files: the file itself, removed at once.
    fd = open(osPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Errno();
    close(fd);
    unlink(osPath.c_str());
    return 0;
}

void RemoveStaleCopies(const std::string& folder)
{
    DIR* dir = opendir(ToOsPath(folder).c_str());
    if (!dir)
        return;
    const std::string mark = kCopyMark;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        size_t at = name.rfind(mark);
        if (at == std::string::npos || at == 0 || name.size() != at + mark.size() + kCopySuffix)
            continue;
        bool random = true;
        for (size_t i = at + mark.size(); i < name.size(); ++i)
            random = random && isalnum((unsigned char)name[i]);
        if (random)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

} // namespace platform
