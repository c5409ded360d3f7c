/*
 * Writes directive lines into display text and reads them back. The writers share WriteHead and
 * WriteTail, which put the same kind letter on both sides of the payload. A reader first
 * recognises a line by its lead byte and marker, then takes the title or picture number from the
 * fixed payload offset. The picture functions go through AttachmentLineNumber and check its result
 * against the list before they call it.
 */
#include "display/text/DirectiveLines.h"

#include <climits>
#include <cstring>

namespace directive {

void WriteHead(std::ostream& out, char kind)
{
    out.put(kDirectiveLead);
    out.write(kDirectiveMarker, kDirectiveMarkerLength);
    out.put(kind);
}

void WriteTail(std::ostream& out, char kind)
{
    out.put(kind);
    out.put(kDirectiveEnd);
    out.write("\r\n", 2);
}

} // namespace directive

void WriteDirectiveLine(std::ostream& out)
{
    directive::WriteHead(out, 'A');
    directive::WriteTail(out, 'A');
}

void WriteHiddenQuoteLine(std::ostream& out)
{
    directive::WriteHead(out, 'D');
    directive::WriteTail(out, 'D');
}

// A TAB ends the title for GetSectionTitle, and a CR or LF would end the line itself, so "a", TAB,
// "b" is written as "a b".
void WriteSectionTitleLine(std::ostream& out, const std::string& title)
{
    std::string text = title;
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    directive::WriteHead(out, 'B');
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\t');
    directive::WriteTail(out, 'B');
}

void WriteAttachmentLine(std::ostream& out, int number)
{
    directive::WriteHead(out, 'C');
    out << number;
    out.put(' ');
    directive::WriteTail(out, 'C');
}

bool IsDirectiveLine(const char* line)
{
    // strncmp stops at a NUL in the line, so a short terminated line fails safely.
    return std::strncmp(line + 1, kDirectiveMarker, kDirectiveMarkerLength) == 0;
}

bool IsDirectiveLineStart(const char* line)
{
    return line[0] == kDirectiveLead && IsDirectiveLine(line);
}

// The length is tested first, because memcmp reads all the marker's bytes whatever they hold.
bool IsDirectiveLineStart(const char* line, int32_t length)
{
    return length >= kDirectiveHeadLength && line[0] == kDirectiveLead &&
           std::memcmp(line + 1, kDirectiveMarker, kDirectiveMarkerLength) == 0;
}

char DirectiveKind(const char* line, int32_t length)
{
    return length > kDirectiveKindOffset ? line[kDirectiveKindOffset] : 0;
}

void GetSectionTitle(const char* line, int32_t length, std::string& title)
{
    title.clear();
    if (length <= kDirectivePayloadOffset)
        return;
    const char* p = line + kDirectivePayloadOffset;
    const char* end = line + length;
    const char* tab = static_cast<const char*>(std::memchr(p, '\t', end - p));
    title.assign(p, tab ? tab : end);
}

// "12 " goes from -1 to 1 to 12 and stops at the blank. The range is tested after each digit, so
// the 64-bit value cannot overflow however many digits follow.
int32_t AttachmentLineNumber(const char* line, int32_t length)
{
    int64_t value = -1;
    for (int32_t i = kDirectivePayloadOffset; i < length && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = (value < 0 ? 0 : value * 10) + (line[i] - '0');
        if (value > INT32_MAX)
            return -1;
    }
    return static_cast<int32_t>(value);
}

bool MeasureAttachmentLine(const char* line, int32_t length, AttachmentPictures& pictures, wxDC& dc, int sizeLimit,
                           int& width, int& height)
{
    width = height = 0;
    int32_t number = AttachmentLineNumber(line, length);
    if (number < 0 || number >= pictures.Count())
        return false;
    pictures.Measure(number, dc, sizeLimit, width, height);
    return true;
}

bool DrawAttachmentLine(const char* line, int32_t length, AttachmentPictures& pictures, wxDC& dc, int x, int y)
{
    int32_t number = AttachmentLineNumber(line, length);
    if (number < 0 || number >= pictures.Count())
        return false;
    pictures.Draw(number, dc, x, y);
    return true;
}
