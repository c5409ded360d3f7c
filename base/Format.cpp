#include "base/Format.h"

#include "base/UiStrings.h"
#include "platform/CodePage.h"

#include <cstdio>
#include <cstring>
#include <algorithm>

namespace {

constexpr size_t kShortLimit = 1024;  // 1023 characters and the terminator
constexpr size_t kLongLimit = 64000;  // 63999 characters and the terminator

std::string FormatInto(size_t limit, const char* format, va_list args)
{
    if (!format)
        return std::string();
    // Short results (nearly all) are formatted once on the stack; longer ones a second
    // time straight into the string, cut at the limit.
    char small[kShortLimit];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (size_t(n) < sizeof small || limit <= sizeof small)
        return std::string(small, std::min(size_t(n), limit - 1));
    std::string text(std::min(size_t(n), limit - 1), '\0');
    va_copy(copy, args);
    vsnprintf(text.data(), text.size() + 1, format, copy);
    va_end(copy);
    return text;
}

} // namespace

std::string FormatV(const char* format, va_list args) { return FormatInto(kShortLimit, format, args); }
std::string FormatStrV(const char* format, va_list args) { return FormatInto(kLongLimit, format, args); }

std::string FormatMsgV(uint32_t msgId, va_list args)
{
    std::string format = Resources::GetString(msgId);
    return FormatV(format.c_str(), args);
}

std::string FormatMsgStrV(uint32_t msgId, va_list args)
{
    std::string format = Resources::GetString(msgId);
    return FormatStrV(format.c_str(), args);
}

#define PELBO_VA_FORWARD(call, last)                                                                          \
    va_list args;                                                                                            \
    va_start(args, last);                                                                                    \
    std::string result = call;                                                                               \
    va_end(args);                                                                                            \
    return result

std::string Format(const char* format, ...) { PELBO_VA_FORWARD(FormatV(format, args), format); }
std::string FormatStr(const char* format, ...) { PELBO_VA_FORWARD(FormatStrV(format, args), format); }
std::string FormatMsg(uint32_t msgId, ...) { PELBO_VA_FORWARD(FormatMsgV(msgId, args), msgId); }
std::string FormatMsgStr(uint32_t msgId, ...) { PELBO_VA_FORWARD(FormatMsgStrV(msgId, args), msgId); }

std::string FormatConversions(std::string_view format)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        size_t j = i + 1;
        for (; j < format.size() && format[j] && strchr("-+ #0123456789.*$hlLqjzt", format[j]); ++j)
            if (strchr("*$hlLqjzt", format[j]))
                out += format[j];
        if (j < format.size() && format[j] != '%')
            out += format[j];
        i = j;
    }
    return out;
}

size_t FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    return size_t(n) < size ? size_t(n) : size - 1;
}

std::string FormatByteSize(uint64_t value, bool uiUnits, unsigned shift)
{
    static const char* const kUnits[] = {"", "k", "M", "G"};
    auto unitText = [&](int unit) {
        return uiUnits ? Resources::GetString(12571 + unit) : std::string(kUnits[unit]);
    };
    if (value == 0)
        return "0" + unitText(0);

    unsigned h = 63 - unsigned(__builtin_clzll(value));
    unsigned e = shift + h;
    int unit = e >= 30 ? 3 : e >= 20 ? 2 : e >= 10 ? 1 : 0;
    unsigned d = unsigned(unit) * 10;
    // 128-bit intermediate: value × 10 overflows 64 bits for the largest values.
    unsigned __int128 wide = value;
    uint64_t tenths = uint64_t(shift >= d ? (wide << (shift - d)) * 10 : (wide * 10) >> (d - shift));
    uint32_t t = uint32_t(tenths);

    char digits[16];
    int n = snprintf(digits, sizeof digits, "%u", t);
    std::string text;
    if (unit == 0 || (digits[n - 1] == '0' && n - 1 >= 3)) {
        text.assign(digits, size_t(n - 1));
    } else {
        text.assign(digits, size_t(n - 1));
        text += '.';
        text += digits[n - 1];
    }
    if (text.empty() || text[0] == '.')
        text.insert(0, "0");
    return text + unitText(unit);
}

int StrICmp(const char* a, const char* b) { return platform::AnsiCompareNoCase(a, b); }

int StrNICmp(const char* a, const char* b, size_t n)
{
    // The second byte of a double-byte character is compared as it is: folding it
    // would make different characters equal.
    const platform::CodePage& page = platform::CodePage::Active();
    bool trail = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (!trail) {
            ca = page.ToLower(ca);
            cb = page.ToLower(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        trail = !trail && page.IsLeadByte(ca);
    }
    return 0;
}

char* SafeStrCopy(char* dst, const char* src, size_t size)
{
    if (size > 0) {
        strncpy(dst, src, size - 1);
        dst[size - 1] = 0;
    }
    return dst;
}

char* SafeStrCat(char* dst, const char* src, size_t size)
{
    if (size > 0) {
        size_t len = strlen(dst);
        if (len < size - 1)
            SafeStrCopy(dst + len, src, size - len);
    }
    return dst;
}

int CompareNoCaseN(const char* a, const char* b, size_t n)
{
    size_t la = strlen(a), lb = strlen(b);
    size_t m = std::min({la, lb, n});
    int r = StrNICmp(a, b, m);
    if (r != 0)
        return r;
    if (la >= n && lb >= n)
        return 0;
    if (la < lb)
        return -1;
    if (lb < la)
        return 1;
    return 0;
}

void AppendChar(std::string& s, char c) { s.push_back(c); }

const char* BoolToString(bool b) { return b ? "true" : "false"; }

// ---- CharBuf ---------------------------------------------------------------------

CharBuf::CharBuf(size_t n) { Resize(n); }

CharBuf::CharBuf(const char* text) { Assign(text); }

CharBuf::CharBuf(const CharBuf& other) { *this = other; }

CharBuf& CharBuf::operator=(const CharBuf& other)
{
    if (this != &other) {
        Resize(other.m_length);
        if (m_length)
            memcpy(m_data, other.m_data, m_length);
    }
    return *this;
}

CharBuf::~CharBuf() { delete[] m_data; }

char* CharBuf::Resize(size_t n)
{
    delete[] m_data;
    m_data = n ? new char[n] : nullptr;
    m_length = n;
    return m_data;
}

char* CharBuf::Assign(const char* text) { return Assign(text, strlen(text)); }

char* CharBuf::Assign(const char* data, size_t n)
{
    if (m_length < n + 1)
        Resize(n + 1);
    memmove(m_data, data, n);
    m_data[n] = 0;
    return m_data;
}

std::string CharBuf::ToString() const { return m_data ? std::string(m_data) : std::string(); }
