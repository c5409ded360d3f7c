/*
 * Keeps lines of "number value" in a temporary file and finds them again by number in one forward
 * pass. AppendLine gathers lines in memory and writes them in chunks; Rewind flushes and starts
 * reading over; Seek then reads on line by line until the number matches. Writing and reading have
 * separate offsets, so the order matters: append all, rewind, then seek in the file's own order.
 * Closing deletes the file.
 */
#include "articles/headers/XhdrSpool.h"

#include "base/XError.h"
#include "settings/ProgramPaths.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace xhdrspool {

constexpr size_t kWriteChunk = 64 * 1024;
constexpr size_t kReadChunk = 64 * 1024;
constexpr XErrorCode kSpoolError = 0x025C121C;
constexpr int32_t kFileErrorMsg = 11303;

} // namespace xhdrspool

using namespace xhdrspool;

std::string TempFileName(FolderId folder, uint32_t n)
{
    char name[40];
    std::snprintf(name, sizeof name, "%" PRIu32 "-%" PRIu32 ".tmp", uint32_t(folder), n);
    return HomePath(name);
}

uint64_t SplitNumberValue(std::string_view line, std::string_view& value)
{
    value = {};
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return 0;
    value = line.substr(blank + 1);
    if (value == "(none)")
        value = {};
    uint64_t number = 0;
    for (size_t i = 0; i < blank; ++i) {
        char c = line[i];
        if (c < '0' || c > '9')
            break;
        uint64_t digit = uint64_t(c - '0');
        // Rearranged from number * 10 + digit > UINT64_MAX, so that the test itself cannot
        // overflow.
        if (number > (UINT64_MAX - digit) / 10)
            return 0;  // no article has such a number
        number = number * 10 + digit;
    }
    return number;
}

XhdrSpoolFile::~XhdrSpoolFile() { Close(); }

void XhdrSpoolFile::Fail(uint32_t error)
{
    throw XError(kSpoolError, kFileErrorMsg, m_path + ": " + std::strerror(int(error)));
}

void XhdrSpoolFile::Open(const std::string& path)
{
    // Opening again deletes the file of the former path first.
    Close();
    m_path = path;
    uint32_t error = 0;
    m_file = platform::OpenFileAlways(path, &error);
    if (m_file == platform::kInvalidFile)
        Fail(error);
    if (!platform::SetFileSize(m_file, 0, &error))
        Fail(error);
    m_writeAt = 0;
    m_pending.clear();
    Rewind();
}

void XhdrSpoolFile::AppendLine(std::string_view line)
{
    m_pending.append(line);
    m_pending.push_back('\n');
    if (m_pending.size() >= kWriteChunk)
        FlushWrites();
}

void XhdrSpoolFile::FlushWrites()
{
    if (m_pending.empty() || !IsOpen())
        return;
    size_t done = 0;
    uint32_t error = 0;
    if (!platform::WriteFileAt(m_file, m_writeAt, m_pending.data(), m_pending.size(), &done, &error))
        Fail(error);
    // Reached only when the write succeeded: Fail throws, leaving the offset and the pending lines
    // as they were.
    m_writeAt += m_pending.size();
    m_pending.clear();
}

void XhdrSpoolFile::Rewind()
{
    // Must come before reading restarts, as reads see only what is in the file. Equal buffer
    // positions then force a fresh read.
    FlushWrites();
    m_readAt = 0;
    m_bufPos = m_bufEnd = 0;
    m_eof = false;
    m_started = false;
    m_value.clear();
}

bool XhdrSpoolFile::ReadLine()
{
    m_line.clear();
    bool any = false;
    for (;;) {
        if (m_bufPos == m_bufEnd) {
            if (m_eof)
                return any;
            // No more than the spool holds: a pass of a few lines reads (and clears) a
            // few bytes, not a whole chunk.
            const size_t want = size_t(std::clamp<uint64_t>(m_writeAt - std::min(m_readAt, m_writeAt), 1, kReadChunk));
            if (m_buffer.size() < want)
                m_buffer.resize(want);
            size_t done = 0;
            uint32_t error = 0;
            if (!platform::ReadFileAt(m_file, m_readAt, m_buffer.data(), want, &done, &error))
                Fail(error);
            m_readAt += done;
            m_bufPos = 0;
            m_bufEnd = done;
            // Nothing more to read. any is true when characters of a last line without LF were
            // gathered, so that line is still returned.
            if (done == 0) {
                m_eof = true;
                return any;
            }
        }
        any = true;
        const char* start = m_buffer.data() + m_bufPos;
        const void* lf = std::memchr(start, '\n', m_bufEnd - m_bufPos);
        size_t n = lf ? size_t(static_cast<const char*>(lf) - start) : m_bufEnd - m_bufPos;
        // Keeps at most 8191 characters; the rest of a longer line is passed over by moving
        // m_bufPos on.
        if (m_line.size() < kLineMax - 1)
            m_line.append(start, std::min(n, kLineMax - 1 - m_line.size()));
        m_bufPos += n;
        if (lf) {
            ++m_bufPos;
            return true;
        }
    }
}

bool XhdrSpoolFile::Seek(uint64_t number)
{
    if (!IsOpen())
        return false;
    if (!m_started) {
        FlushWrites();
        m_started = true;
    }
    // Lines that do not match are used up, so a number missing from the file runs the pass to its
    // end, and later calls find nothing until Rewind. The value is set only on a match; after
    // false it is still the former one.
    while (ReadLine()) {
        std::string_view value;
        if (SplitNumberValue(m_line, value) == number) {
            m_value.assign(value);
            return true;
        }
    }
    return false;
}

void XhdrSpoolFile::Close()
{
    if (IsOpen()) {
        platform::CloseFile(m_file);
        m_file = platform::kInvalidFile;
        platform::DeleteFile(m_path);
    }
    // Lines still pending are dropped, as the file goes too.
    m_pending.clear();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_bufPos = m_bufEnd = 0;
}
