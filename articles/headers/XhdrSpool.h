// The XHDR passes of a header retrieval fetch one field at a time for a whole range;
// each pass is written to a spool file of its own and the References pass joins them
// article by article. Files are read forward only, so the join is one linear pass
// when the server answers every field in the same ascending order; an article whose
// number a file has already passed is not found there (and is dropped).
#pragma once

#include "platform/FileApi.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The path of "%lu-%u.tmp" (folder id, n) in the data directory.
std::string TempFileName(FolderId folder, uint32_t n);

// "number value": the digits up to the first blank as a 64-bit number (0 when they
// are not a number) and the rest after the blank; a value of exactly "(none)" is
// empty, a line without a blank gives 0 and an empty value.
uint64_t SplitNumberValue(std::string_view line, std::string_view& value);

class XhdrSpoolFile {
public:
    // The longest line read; the rest of a longer line is skipped.
    static constexpr size_t kLineMax = 8192;

    XhdrSpoolFile() = default;
    ~XhdrSpoolFile();
    XhdrSpoolFile(const XhdrSpoolFile&) = delete;
    XhdrSpoolFile& operator=(const XhdrSpoolFile&) = delete;

    // Creates the file (0600) or empties it; raises XError 11303 on failure.
    void Open(const std::string& path);
    bool IsOpen() const { return m_file != platform::kInvalidFile; }
    // The line and LF.
    void AppendLine(std::string_view line);
    // Reading starts again at the beginning.
    void Rewind();
    // Reads on until a line of the number; true when found (its value is GetValue).
    bool Seek(uint64_t number);
    const std::string& GetValue() const { return m_value; }
    // Closes and deletes the file.
    void Close();
    const std::string& GetPath() const { return m_path; }

private:
    void FlushWrites();
    // The next line into m_line; false at the end of the file.
    bool ReadLine();
    [[noreturn]] void Fail(uint32_t error);

    platform::FileHandle m_file = platform::kInvalidFile;
    std::string m_path;
    std::string m_pending;  // lines not yet written
    uint64_t m_writeAt = 0;
    // Reading.
    std::vector<char> m_buffer;
    size_t m_bufPos = 0, m_bufEnd = 0;
    uint64_t m_readAt = 0;
    bool m_eof = false;
    bool m_started = false;
    std::string m_line;
    std::string m_value;
};
