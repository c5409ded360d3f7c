// Opening a file or a folder with the program the desktop associates with it:
// the stand-in for ShellExecute's "open". The desktop's opener "xdg-open" is started
// with the target as its one argument (an argument vector, never a shell command
// line), so no character of the target can change what runs.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Starts the opener without waiting for it; 0 when it started, else the errno value.
uint32_t ShellOpen(const std::string& ansiTarget);

} // namespace platform
