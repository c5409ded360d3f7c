/*
 * Formats printf-style texts into bounded strings, and holds helpers for 8-bit text and the
 * CharBuf buffer. The variadic functions and their va_list forms all end in FormatInto with a
 * limit that counts the terminator; the message variants first fetch their format by id from
 * Resources. FormatInto takes the format apart through FormatCutText when the ANSI page is
 * multi-byte and a text has a precision. Otherwise, or when that walk gives up, vsnprintf does the
 * work.
 */
#include "base/Format.h"

#include "base/UiStrings.h"
#include "platform/CodePage.h"

#include <cstdio>
#include <cstring>
#include <algorithm>

namespace {

constexpr size_t kShortLimit = 1024;  // 1023 characters and the terminator
constexpr size_t kLongLimit = 64000;  // 63999 characters and the terminator

// True when a text conversion of the format has a precision ("%.200s", "%-*.*s"):
// printf cuts such a text by bytes, which splits a multi-byte character.
bool HasCutText(const char* format)
{
    // "%%" is stepped over as a pair, so "%%.3s" holds no conversion, while "%-*.*s" notes the
    // precision at its '.' and answers true at the 's'.
    for (const char* p = strchr(format, '%'); p; p = strchr(p, '%')) {
        ++p;
        bool precision = false;
        // strchr also finds the terminator of its set, so testing *p first is what stops the scan
        // at the end of the format.
        while (*p && strchr("-+ #0123456789.*hlLqjzt", *p)) {
            precision = precision || *p == '.';
            ++p;
        }
        if (*p == 's' && precision)
            return true;
        if (*p == '$')
            return false;  // positional arguments: left to printf
        if (*p)
            ++p;
    }
    return false;
}

// printf, conversion by conversion, with every cut text ending on a character
// boundary of the ANSI page. False (and nothing trusted in `out`) for a conversion it
// does not take apart; the caller formats with printf then.
bool FormatCutText(std::string& out, const char* format, va_list args)
{
    char piece[kShortLimit];
    for (const char* p = format; *p;) {
        const char* percent = strchr(p, '%');
        if (!percent) {
            out += p;
            break;
        }
        out.append(p, percent);
        const char* q = percent + 1;
        if (*q == '%') {
            out += '%';
            p = q + 1;
            continue;
        }
        std::string spec = "%";
        while (*q && strchr("-+ #0", *q))
            spec += *q++;
        if (*q == '*') {
            // A negative width needs no case of its own: -5 is written as "-5", which printf reads
            // as the '-' flag and a width of 5.
            spec += std::to_string(va_arg(args, int));
            ++q;
        } else {
            while (*q >= '0' && *q <= '9')
                spec += *q++;
        }
        // Stays negative without a '.', and a negative '*' argument likewise counts as no
        // precision; a '.' without digits means 0.
        int precision = -1;
        if (*q == '.') {
            ++q;
            if (*q == '*') {
                precision = va_arg(args, int);
                ++q;
            } else {
                precision = 0;
                while (*q >= '0' && *q <= '9')
                    precision = precision * 10 + (*q++ - '0');
            }
        }
        std::string length;
        while (*q && strchr("hlLqjzt", *q))
            length += *q++;
        const char conversion = *q;
        // A format that ends inside a conversion, a positional argument and %n are handed back to
        // the caller before any value is read for them.
        if (!conversion || conversion == '$' || conversion == 'n')
            return false;
        p = q + 1;
        std::string precisionText = precision >= 0 ? "." + std::to_string(precision) : std::string();
        int n = 0;
        switch (conversion) {
        case 's': {
            // With a length modifier the argument may be of another type ("%ls" takes wchar_t
            // text), so it must not be read as char here.
            if (!length.empty())
                return false;
            const char* text = va_arg(args, const char*);
            if (!text)
                text = "(null)";
            if (precision >= 0) {
                const size_t available = strnlen(text, size_t(precision) + 4);
                // Only the precision is replaced, the width stays: if the cut length for "%-8.3s"
                // is 2, the text is formatted with "%-8.2s" and still padded to 8.
                precisionText = "." + std::to_string(platform::AnsiCutLength(std::string_view(text, available),
                                                                              size_t(precision)));
            }
            // Texts may be long: formatted into the result itself.
            const std::string textFormat = spec + precisionText + "s";
            const int size = snprintf(nullptr, 0, textFormat.c_str(), text);
            if (size < 0)
                return false;
            // snprintf writes a terminator as well, so the string grows by one byte more than the
            // text and gives that byte back afterwards.
            const size_t at = out.size();
            out.resize(at + size_t(size) + 1);
            snprintf(out.data() + at, size_t(size) + 1, textFormat.c_str(), text);
            out.resize(at + size_t(size));
            continue;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'c': {
            // Integers are widened to long long and printed with "ll", so the length modifier
            // matters only for the type read from the arguments and for the narrowing below.
            const std::string f = spec + precisionText + "ll" + (conversion == 'c' ? 'd' : conversion);
            const bool isSigned = conversion == 'd' || conversion == 'i';
            long long value = 0;
            if (length.empty() || length == "h" || length == "hh")
                value = isSigned ? va_arg(args, int) : (long long)va_arg(args, unsigned);
            else if (length == "l")
                value = isSigned ? va_arg(args, long) : (long long)va_arg(args, unsigned long);
            else if (length == "ll" || length == "q" || length == "j")
                value = va_arg(args, long long);
            else if (length == "z" || length == "t")
                value = (long long)va_arg(args, size_t);
            else
                return false;
            if (conversion == 'c') {
                n = snprintf(piece, sizeof piece, (spec + "c").c_str(), int(value));
                break;
            }
            // printf would narrow these itself, but "ll" prints the whole value, so it is done by
            // hand: 65537 under "%hd" gives 1, 300 under "%hhu" gives 44.
            if (length == "h")
                value = isSigned ? (long long)(short)value : (long long)(unsigned short)value;
            else if (length == "hh")
                value = isSigned ? (long long)(signed char)value : (long long)(unsigned char)value;
            else if (!isSigned && (length.empty()))
                value = (long long)(unsigned)value;
            n = snprintf(piece, sizeof piece, f.c_str(), value);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // The type read must match the one passed, or the arguments after it are read wrongly;
            // a float arrives promoted to double.
            if (length == "L")
                n = snprintf(piece, sizeof piece, (spec + precisionText + "L" + conversion).c_str(),
                             va_arg(args, long double));
            else
                n = snprintf(piece, sizeof piece, (spec + precisionText + conversion).c_str(), va_arg(args, double));
            break;
        case 'p': n = snprintf(piece, sizeof piece, (spec + "p").c_str(), va_arg(args, void*)); break;
        default: return false;
        }
        if (n < 0)
            return false;
        // snprintf returns the length the conversion needed, not what it stored: "%2000d" gives
        // 2000, of which piece holds 1023.
        out.append(piece, std::min(size_t(n), sizeof piece - 1));
    }
    return true;
}

// The limit must be at least 1, since limit - 1 is the longest result; FormatToBuffer returns
// early for a size of 0.
std::string FormatInto(size_t limit, const char* format, va_list args)
{
    if (!format)
        return std::string();
    const platform::CodePage& page = platform::CodePage::Active();
    // On a single-byte page a cut by bytes cannot split a character, so printf's own precision
    // will do.
    if (!page.IsSingleByte() && HasCutText(format)) {
        std::string text;
        va_list copy;
        // The walk may give up after reading some arguments; on a copy, args still stands at the
        // first one for vsnprintf.
        va_copy(copy, args);
        const bool done = FormatCutText(text, format, copy);
        va_end(copy);
        if (done) {
            if (text.size() > limit - 1) {
                text.resize(limit - 1);
                text.resize(page.CompleteLength(text));
            }
            return text;
        }
    }
    // Short results (nearly all) are formatted once on the stack; longer ones a second
    // time straight into the string, cut at the limit.
    char small[kShortLimit];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // n is the full length even when the output was cut. If it fits, or the limit is no larger
    // than the stack buffer, small already holds all that may be returned. With the limit 64000,
    // an n of 5000 goes on to the second pass.
    if (size_t(n) < sizeof small || limit <= sizeof small) {
        const std::string_view text(small, std::min(size_t(n), limit - 1));
        return std::string(text.substr(0, size_t(n) >= limit ? page.CompleteLength(text) : text.size()));
    }
    // An n of 70000 gives 63999 characters here. The size passed below is one more, because
    // vsnprintf's terminator lands on the string's own.
    std::string text(std::min(size_t(n), limit - 1), '\0');
    va_copy(copy, args);
    vsnprintf(text.data(), text.size() + 1, format, copy);
    va_end(copy);
    // Only a cut result can end inside a character, so a complete one is left alone.
    if (size_t(n) >= limit)
        text.resize(page.CompleteLength(text));
    return text;
}

} // namespace

std::string FormatV(const char* format, va_list args) { return FormatInto(kShortLimit, format, args); }
std::string FormatStrV(const char* format, va_list args) { return FormatInto(kLongLimit, format, args); }

std::string FormatMsgV(uint32_t msgId, va_list args)
{
    // Kept in a local string so that the pointer from c_str() stays valid while the arguments are
    // formatted.
    std::string format = Resources::GetString(msgId);
    return FormatV(format.c_str(), args);
}

std::string FormatMsgStrV(uint32_t msgId, va_list args)
{
    std::string format = Resources::GetString(msgId);
    return FormatStrV(format.c_str(), args);
}

// Forms a whole function body, return included, because va_start and va_end must run in the same
// function; `last` has to be the parameter just before the "...".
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
        // Flags, digits and '.' are passed over without a trace; the test for a NUL is needed
        // because strchr would find one at the end of its set.
        for (; j < format.size() && format[j] && strchr("-+ #0123456789.*$hlLqjzt", format[j]); ++j)
            if (strchr("*$hlLqjzt", format[j]))
                out += format[j];
        if (j < format.size() && format[j] != '%')
            out += format[j];
        // Continues after the conversion's last character, so the second '%' of "%%" does not
        // start a new one.
        i = j;
    }
    return out;
}

// The text is at most one character shorter than the smaller of size and kLongLimit, so the
// terminator fits. The return value counts what was stored, not the length the full output would
// have had as with snprintf.
size_t FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    std::string text = FormatInto(size < kLongLimit ? size : kLongLimit, format, args);
    va_end(args);
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return text.size();
}

std::string FormatByteSize(uint64_t value, bool uiUnits, unsigned shift)
{
    static const char* const kUnits[] = {"", "k", "M", "G"};
    auto unitText = [&](int unit) {
        return uiUnits ? Resources::GetString(12571 + unit) : std::string(kUnits[unit]);
    };
    // Zero has no highest bit, and __builtin_clzll is undefined for it.
    if (value == 0)
        return "0" + unitText(0);

    // h is the position of the highest set bit, so e is that of the scaled value, found without
    // computing value × 2^shift. For value 3 and shift 10, h is 1 and e is 11, which selects "k".
    unsigned h = 63 - unsigned(__builtin_clzll(value));
    unsigned e = shift + h;
    int unit = e >= 30 ? 3 : e >= 20 ? 2 : e >= 10 ? 1 : 0;
    unsigned d = unsigned(unit) * 10;
    // 128-bit intermediate: value × 10 overflows 64 bits for the largest values.
    unsigned __int128 wide = value;
    // Tenths of the unit, rounded down: 1536 gives 15360 >> 10 = 15, shown as "1.5k", and 1535
    // gives 14, shown as "1.4k".
    uint64_t tenths = uint64_t(shift >= d ? (wide << (shift - d)) * 10 : (wide * 10) >> (d - shift));
    uint32_t t = uint32_t(tenths);

    char digits[16];
    int n = snprintf(digits, sizeof digits, "%u", t);
    std::string text;
    // The last digit is the decimal. Plain bytes drop it, since it is a 0 there, and so do round
    // values from 100 up: 1000 tenths become "100k", but 120 stay "12.0k" and 1005 stay "100.5k".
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

// Orders by collation, whereas StrNICmp orders by folded byte values, so the two may sort the same
// texts differently and should not be mixed in one ordering.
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
        // Both bytes are equal at this point, so one flag serves both texts. A byte just taken as
        // a trail byte is not tested as a lead byte.
        trail = !trail && page.IsLeadByte(ca);
    }
    return 0;
}

char* SafeStrCopy(char* dst, const char* src, size_t size)
{
    // size is the whole buffer with its terminator. At most size - 1 bytes of src are examined,
    // and at least one byte is left to clear, which terminates the result; with size 0 nothing is
    // written.
    if (size > 0) {
        // The rest of the buffer is cleared as well: fixed fields are written whole.
        size_t len = strnlen(src, size - 1);
        memcpy(dst, src, len);
        memset(dst + len, 0, size - len);
    }
    return dst;
}

// size is the whole of dst, not the room left, and dst must already be terminated. With "abc" in a
// buffer of 6, up to 2 characters are added; a full buffer stays as it is.
char* SafeStrCat(char* dst, const char* src, size_t size)
{
    if (size > 0) {
        size_t len = strlen(dst);
        if (len < size - 1)
            SafeStrCopy(dst + len, src, size - len);
    }
    return dst;
}

// Both texts must be terminated even when longer than n, because their full lengths are taken
// first.
int CompareNoCaseN(const char* a, const char* b, size_t n)
{
    size_t la = strlen(a), lb = strlen(b);
    size_t m = std::min({la, lb, n});
    int r = StrNICmp(a, b, m);
    if (r != 0)
        return r;
    // The common part is equal here, so a length decides only if a text ends before n: "ab" and
    // "ABC" are equal for n = 2, but give -1 for n = 5.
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

// The member initializers have set the pointer to null, so the assignment can release the old
// block as usual.
CharBuf::CharBuf(const CharBuf& other) { *this = other; }

CharBuf& CharBuf::operator=(const CharBuf& other)
{
    // Resize frees the old block first, which in a self-assignment would be the source.
    if (this != &other) {
        Resize(other.m_length);
        if (m_length)
            memcpy(m_data, other.m_data, m_length);
    }
    return *this;
}

CharBuf::~CharBuf() { delete[] m_data; }

// The old contents are not carried over, the new bytes are uninitialized, and pointers obtained
// earlier become invalid. A size of 0 leaves a null pointer.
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
    // The buffer only grows here, so m_length is the allocated size and may exceed the text: after
    // "abcdef" and then "ab" it is still 7.
    if (m_length < n + 1)
        Resize(n + 1);
    // A buffer that is large enough is kept, so data may lie inside it; memmove allows that
    // overlap.
    memmove(m_data, data, n);
    m_data[n] = 0;
    return m_data;
}

// Reads up to the first NUL, so after Resize the buffer must have been filled and terminated
// before this is called.
std::string CharBuf::ToString() const { return m_data ? std::string(m_data) : std::string(); }
