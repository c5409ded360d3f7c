#include "platform/TempFile.h"

#include "platform/OsPath.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

FileHandle CreateTempFile(const std::string& directory, const std::string& prefix, std::string* path, uint32_t* error)
{
    std::string name = directory + prefix + "XXXXXX";
    std::string os = ToOsPath(name);
    std::vector<char> buffer(os.begin(), os.end());
    buffer.push_back('\0');
    int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = uint32_t(errno);
        return kInvalidFile;
    }
    fchmod(fd, 0600);
    // The made part of the name is ASCII: the ANSI path keeps the caller's spelling.
    *path = name.substr(0, name.size() - 6) + std::string(buffer.end() - 7, buffer.end() - 1);
    *error = 0;
    return fd;
}

} // namespace platform
