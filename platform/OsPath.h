// Paths at the boundary to the operating system. The program's paths are ANSI text
// and stored ones may use '\' as separator (written on Windows); the system takes
// UTF-8 with '/'. Every call that hands a path to the system converts it here.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The path as the system takes it: UTF-8, every '\' a '/'. The separators are
// replaced after the conversion, so a '\' byte inside a double-byte character of
// the code page is never mistaken for one.
std::string ToOsPath(std::string_view ansiPath);
// A path from the system as ANSI text.
std::string FromOsPath(std::string_view osPath);

} // namespace platform
