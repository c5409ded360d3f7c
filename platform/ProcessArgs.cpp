/*
 * Splits the zero-separated bytes of /proc/self/cmdline into arguments and converts each to ANSI.
 */
#include "platform/ProcessArgs.h"

#include "platform/CodePage.h"

#include <fstream>
#include <iterator>

namespace platform {

std::vector<std::string> ProcessArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\0', start);
        // A last argument without its zero runs to the end. Empty arguments are kept: "a", zero,
        // zero gives "a" and "".
        if (end == std::string::npos)
            end = bytes.size();
        args.push_back(Utf8ToAnsi(std::string_view(bytes).substr(start, end - start)));
        start = end + 1;
    }
    return args;
}

} // namespace platform
