/*
 * Writes and reads texts as length-prefixed records at the file's current position. Both writers
 * end in WriteBytes, which turns a failed or short write into an XError with the path and the
 * system error, while ReadPascalString reports failure only through atEnd.
 */
#include "base/PascalString.h"

#include "base/Format.h"
#include "base/XError.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cstring>

namespace pascalstr {

constexpr XErrorCode kWriteCode = MakeXErrorCode(2, 112, 40);
constexpr uint32_t kWriteMsg = 11303;
// With the NUL this makes 255, the most a length byte can hold.
constexpr size_t kMaxText = 254;

void WriteBytes(platform::FileHandle file, const void* data, size_t n)
{
    size_t done = 0;
    uint32_t error = 0;
    if (platform::WriteFileNext(file, data, n, &done, &error) && done == n)
        return;
    std::string path = platform::FilePathOf(file);
    throw XError(kWriteCode, int32_t(kWriteMsg),
                 FormatMsg(kWriteMsg, path.c_str(), FormatSystemError(error).c_str()));
}

} // namespace pascalstr

void WritePascalString(platform::FileHandle file, const char* text)
{
    size_t length = std::min(strlen(text), pascalstr::kMaxText);
    unsigned char record[1 + pascalstr::kMaxText + 1];
    record[0] = uint8_t(length + 1);
    memcpy(record + 1, text, length);
    record[1 + length] = 0;
    // The length byte does not count itself: "abc" stores 4, the three letters and a NUL, five
    // bytes in all.
    pascalstr::WriteBytes(file, record, length + 2);
}

void WritePascalString(platform::FileHandle file, const std::string& text)
{
    // Like the C form: the text ends at its first NUL.
    WritePascalString(file, text.c_str());
}

std::string ReadPascalString(platform::FileHandle file, bool& atEnd)
{
    unsigned char length = 0;
    size_t done = 0;
    uint32_t error = 0;
    // atEnd is set here but never cleared, so the caller must start it as false.
    if (!platform::ReadFileNext(file, &length, 1, &done, &error) || done == 0 || length == 0) {
        atEnd = true;
        return std::string();
    }
    char buffer[260];
    if (!platform::ReadFileNext(file, buffer, length, &done, &error) || done == 0) {
        atEnd = true;
        return std::string();
    }
    // Stops at the stored NUL, or after the bytes actually read if the record is cut short.
    return std::string(buffer, strnlen(buffer, done));
}
