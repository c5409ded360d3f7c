/*
 * Works on files the user names by path: a check of what the program may do with one, a bounded
 * read of its start and a rewrite of its whole content. Each function converts the path with
 * ToOsPath and shares no state with the others.
 */
#include "platform/UserFiles.h"

#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace userfiles {

// A zero errno becomes EIO, since callers take 0 for success.
uint32_t LastErrno() { return errno ? uint32_t(errno) : uint32_t(EIO); }

struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};

} // namespace userfiles

UserFileAccess GetUserFileAccess(const std::string& path)
{
    std::string os = ToOsPath(path);
    struct stat st;
    if (os.empty() || stat(os.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || access(os.c_str(), R_OK) != 0)
        return UserFileAccess::Missing;
    return access(os.c_str(), W_OK) == 0 ? UserFileAccess::Writable : UserFileAccess::ReadOnly;
}

bool ReadUserFileHead(const std::string& path, size_t maxBytes, std::string& out, uint32_t* error)
{
    out.clear();
    int fd = open(ToOsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = userfiles::LastErrno();
        return false;
    }
    // Sized up front and cut to done at the end: a 10-byte file read with maxBytes 4096 gives 10
    // bytes.
    out.resize(maxBytes);
    size_t done = 0;
    while (done < maxBytes) {
        ssize_t n = read(fd, out.data() + done, maxBytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = userfiles::LastErrno();
            // The error is taken before close, which may change errno itself.
            close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    close(fd);
    out.resize(done);
    return true;
}

uint32_t RewriteUserFile(const std::string& path, std::string_view data)
{
    // Only an existing file is rewritten: the link to it stays, and it keeps its mode.
    struct stat st;
    if (stat(ToOsPath(path).c_str(), &st) != 0)
        return userfiles::LastErrno();
    return ReplaceWholeFile(path, data, kReplaceKeepMode | kReplaceFollowLink);
}

} // namespace platform
