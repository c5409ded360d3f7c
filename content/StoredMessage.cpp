#include "content/StoredMessage.h"

#include "content/LineCopier.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"

#include <array>
#include <string>
#include <string_view>

namespace storedmessage {

constexpr uint16_t kIndexedMarker = 0x1900;
constexpr size_t kLeadBytes = 32;
constexpr size_t kMaxColumns = 11;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads one line up to LF or the end of the reader. False for an empty line or an
// exhausted reader; a line holding only CR counts.
bool ReadLine(StoreReader& reader, std::string& line)
{
    line.clear();
    bool any = false;
    char c;
    while (reader.Read(&c, 1) == 1 && c != '\n') {
        any = true;
        line += c;
    }
    return any;
}

// The columns of an index line: a CR ends the line's text, TABs separate at most
// eleven columns. Columns not found are absent (count tells how many there are).
struct Columns {
    std::array<std::string_view, kMaxColumns> text;
    size_t count = 0;
};

Columns Split(std::string_view line)
{
    Columns columns;
    line = line.substr(0, line.find('\r'));
    size_t start = 0;
    while (columns.count < kMaxColumns) {
        size_t tab = line.find('\t', start);
        columns.text[columns.count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    return columns;
}

uint32_t Number(std::string_view text)
{
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + uint32_t(c - '0');
    }
    return n;
}

// The short line: Subject, Author, Message-ID, References, Sections, Locations.
// Returns the number of sections it announces.
uint32_t ReadShortLine(StoreReader& reader, StoredHeader& out)
{
    std::string line;
    out.parsed = ReadLine(reader, line);
    if (!out.parsed)
        return 0;
    Columns columns = Split(line);
    std::string* fields[] = {&out.subject, &out.author, &out.msgId, &out.refs};
    for (size_t i = 0; i < 4 && i < columns.count; ++i)
        *fields[i] = columns.text[i];
    if (columns.count > 5)
        out.servers = columns.text[5];
    return columns.count > 4 ? Number(columns.text[4]) : 0;
}

uint32_t ReadSections(StoreReader& reader, uint32_t announced)
{
    std::string line;
    uint32_t read = 0;
    while (read < announced && ReadLine(reader, line))
        ++read;
    return read;
}

// Where the head lines and the article lie in the chain.
struct Layout {
    uint32_t headStart = 0;
    uint32_t headEnd = 0;
    uint32_t articleStart = 0;  // the article's size is the header's bodySize
};

// The indexed layout's lead says where the article lies; a plain message has a body
// when text follows its index line.
Layout ReadHead(BlkFile& file, uint32_t firstBlock, StoredHeader& out)
{
    out = StoredHeader();
    Layout layout;
    StoreReader reader(&file, firstBlock);
    uint8_t lead[kLeadBytes];
    if (reader.Read(lead, kLeadBytes) == kLeadBytes && Get16(lead) == kIndexedMarker) {
        uint32_t articleEnd = GetLE32(lead + 8);
        layout.articleStart = GetLE32(lead + 12);
        out.hasBody = true;
        out.bodySize = articleEnd > layout.articleStart ? articleEnd - layout.articleStart : 0;
        reader.SetRange(firstBlock, kLeadBytes, Get16(lead + 6));
        layout.headStart = kLeadBytes;
        out.sections = ReadSections(reader, ReadShortLine(reader, out));
        layout.headEnd = reader.GetPosition();
        return layout;
    }
    reader.Seek(0);
    uint32_t announced = ReadShortLine(reader, out);
    if (!out.parsed)
        return layout;
    if (announced > 0) {
        out.sections = ReadSections(reader, announced);
    } else if (reader.GetPosition() < reader.GetLength()) {
        out.hasBody = true;
        out.bodySize = reader.GetLength() - reader.GetPosition();
    }
    layout.headEnd = layout.articleStart = reader.GetPosition();
    return layout;
}

} // namespace storedmessage

void ReadStoredMessageHeader(BlkFile& file, uint32_t firstBlock, StoredHeader& out)
{
    storedmessage::ReadHead(file, firstBlock, out);
}

void ReadStoredMessage(BlkFile& file, uint32_t firstBlock, StoredHeader& out, MsgFields& fields)
{
    storedmessage::Layout layout = storedmessage::ReadHead(file, firstBlock, out);
    if (!out.hasBody)
        return;
    StoreReader reader(&file, firstBlock);
    reader.SetRange(firstBlock, layout.articleStart, out.bodySize);
    IStreamStore stream(reader);
    LineCopier(stream).ReadFields(fields);
}

bool ReadStoredHeadLines(BlkFile& file, uint32_t firstBlock, StoredHeader& out, std::string& lines)
{
    storedmessage::Layout layout = storedmessage::ReadHead(file, firstBlock, out);
    lines.clear();
    if (!out.parsed)
        return false;
    lines.resize(layout.headEnd - layout.headStart);
    StoreReader reader(&file, firstBlock);
    reader.SetRange(firstBlock, layout.headStart, uint32_t(lines.size()));
    return reader.Read(lines.data(), uint32_t(lines.size())) == lines.size();
}

void InstallStoredMessageReader() { SetStoredHeaderReader(&ReadStoredMessageHeader); }
