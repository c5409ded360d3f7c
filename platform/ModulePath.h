// Where the running program lies, from /proc/self/exe, as ANSI text.
#pragma once

#include <string>

namespace platform {

// The full path of the program file; empty when it cannot be read.
std::string ProgramFile();
// The folder of the program file, without a trailing separator.
std::string ProgramDirectory();

} // namespace platform
