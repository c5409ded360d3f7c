/*
 * Sets mode 0600 outright, clearing execute and special bits too; symbolic links are followed.
 */
#include "platform/FileMode.h"

#include "platform/OsPath.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

uint32_t RestrictToOwner(const std::string& path)
{
    return chmod(ToOsPath(path).c_str(), S_IRUSR | S_IWUSR) == 0 ? 0 : uint32_t(errno);
}

} // namespace platform
