// The process's arguments as the program's ANSI text, read from /proc/self/cmdline
// (the system gives UTF-8 bytes whatever the locale of the toolkit).
#pragma once

#include <string>
#include <vector>

namespace platform {

// argv[0] first; empty when the arguments cannot be read.
std::vector<std::string> ProcessArguments();

} // namespace platform
