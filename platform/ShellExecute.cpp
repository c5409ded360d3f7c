#include "platform/ShellExecute.h"

#include "platform/OsPath.h"

#include <cerrno>
#include <cstdint>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

uint32_t ShellOpen(const std::string& ansiTarget)
{
    std::string target = ToOsPath(ansiTarget);
    // A relative name that begins with '-' would be read as an option.
    if (!target.empty() && target[0] == '-')
        target.insert(0, "./");
    char opener[] = "xdg-open";
    char* argv[] = {opener, target.data(), nullptr};
    pid_t pid;
    const int error = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
    if (error != 0)
        return uint32_t(error);
    // Reaped in the background, so that no finished opener lingers.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 0;
}

} // namespace platform
