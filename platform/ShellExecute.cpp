#include "platform/ShellExecute.h"

#include "platform/OsPath.h"
#include "platform/ProgramLaunch.h"

namespace platform {

uint32_t ShellOpen(const std::string& ansiTarget)
{
    std::string target = ToOsPath(ansiTarget);
    // A relative name that begins with '-' would be read as an option.
    if (!target.empty() && target[0] == '-')
        target.insert(0, "./");
    // The target is already the system's text; the launch converts ANSI words, so
    // it gets the target back as ANSI.
    return uint32_t(SpawnProgram({"xdg-open", FromOsPath(target)}));
}

} // namespace platform
