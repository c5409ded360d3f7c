// printf-style formatting into strings, bounded copies and case-insensitive
// comparison of 8-bit ANSI text, and the heap character buffer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#define PELBO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Results of up to 1023 characters; longer output is cut.
std::string Format(const char* format, ...) PELBO_PRINTF(1, 2);
std::string FormatV(const char* format, va_list args);
// The format is the UI string of msgId; an id without text gives "".
std::string FormatMsg(uint32_t msgId, ...);
std::string FormatMsgV(uint32_t msgId, va_list args);
// Results of up to 63999 characters.
std::string FormatStr(const char* format, ...) PELBO_PRINTF(1, 2);
std::string FormatStrV(const char* format, va_list args);
std::string FormatMsgStr(uint32_t msgId, ...);
std::string FormatMsgStrV(uint32_t msgId, va_list args);

// The conversions of a printf format, in order, each as its length modifiers, a '*'
// for each width or precision taken from the arguments, and its letter ("%-5ld" gives
// "ld", "%*s" gives "*s", "%%" nothing); "$" marks a positional argument. Texts that
// come from an archive are checked with it before they are used as a format.
std::string FormatConversions(std::string_view format);

// Formats into buffer[size]; writes at most size-1 characters and always the
// terminator (when size > 0). Returns the number of characters written.
size_t FormatToBuffer(char* buffer, size_t size, const char* format, ...) PELBO_PRINTF(3, 4);

// value × 2^shift bytes as "1.5k", "999k", "12.0k", "1023" …; with uiUnits the unit
// texts come from UI strings 12571–12574.
std::string FormatByteSize(uint64_t value, bool uiUnits, unsigned shift);

// Case-insensitive collation in the ANSI code page (platform::CodePage::CompareNoCase:
// letters by base letter after digits and symbols, then by folded character); <0, 0,
// >0, and 0 only for texts that differ in case alone.
int StrICmp(const char* a, const char* b);
// Up to n characters, each lower-cased by the code page's case table (the second
// byte of a double-byte character as it is); -1, 0, 1.
int StrNICmp(const char* a, const char* b, size_t n);
char* SafeStrCopy(char* dst, const char* src, size_t size);
char* SafeStrCat(char* dst, const char* src, size_t size);
int CompareNoCaseN(const char* a, const char* b, size_t n);
void AppendChar(std::string& s, char c);
const char* BoolToString(bool b);

// A heap buffer of characters handed to calls that fill text in place.
class CharBuf {
public:
    CharBuf() = default;
    explicit CharBuf(size_t n);
    explicit CharBuf(const char* text);
    CharBuf(const CharBuf& other);
    CharBuf& operator=(const CharBuf& other);
    ~CharBuf();

    char* Resize(size_t n);
    char* Assign(const char* text);
    char* Assign(const char* data, size_t n);
    std::string ToString() const;

    char* Data() { return m_data; }
    const char* Data() const { return m_data; }
    size_t Length() const { return m_length; }

private:
    size_t m_length = 0;
    char* m_data = nullptr;
};
