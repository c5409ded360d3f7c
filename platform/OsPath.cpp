/*
 * Converts paths between the program's ANSI text and the system's UTF-8; only the outgoing
 * direction changes separators.
 */
#include "platform/OsPath.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace platform {

std::string ToOsPath(std::string_view ansiPath)
{
    std::string os = AnsiToUtf8(ansiPath);
    std::replace(os.begin(), os.end(), '\\', '/');
    return os;
}

std::string FromOsPath(std::string_view osPath) { return Utf8ToAnsi(osPath); }

} // namespace platform
