#include "platform/SystemError.h"

#include "platform/CodePage.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// strerror_r comes in two shapes; both are handled so the code builds with either.
[[maybe_unused]] const char* Pick(int result, const char* buf) { return result == 0 ? buf : nullptr; }
[[maybe_unused]] const char* Pick(const char* result, const char*) { return result; }

} // namespace

std::string FormatSystemError(unsigned long code)
{
    std::string text;
    if (code <= unsigned(INT_MAX)) {
        char buf[1024];
        buf[0] = 0;
        const char* message = Pick(strerror_r(int(code), buf, sizeof buf), buf);
        // glibc answers codes it does not know with "Unknown error N".
        if (message && *message && strncmp(message, "Unknown error", 13) != 0)
            text = platform::Utf8ToAnsi(message);
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) {
        char buf[40];
        snprintf(buf, sizeof buf, "Windows error %lu", code);
        text = buf;
    }
    return text;
}

std::string GetLastErrorText()
{
    int code = errno;
    return FormatSystemError((unsigned long)code);
}
