/*
 * Finds the running program through its /proc link and cuts the folder from that path.
 */
#include "platform/ModulePath.h"

#include "platform/CodePage.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string ProgramFile()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink cuts silently, so a full buffer counts as a failure.
    if (n <= 0 || size_t(n) >= sizeof buf)
        return std::string();
    return Utf8ToAnsi(std::string_view(buf, size_t(n)));
}

std::string ProgramDirectory()
{
    std::string file = ProgramFile();
    size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/prog" lies in "/", not in an empty path.
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

} // namespace platform
