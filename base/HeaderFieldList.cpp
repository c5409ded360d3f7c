/*
 * Reads a block of header lines into name and value pairs. ReadStream gathers a line and its
 * continuations in one string and passes it to AddLine, which splits it and appends the pair.
 */
#include "base/HeaderFieldList.h"

#include "base/CharStream.h"
#include "base/StringUtil.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace headerfields {

// Bytes from 128 up may belong to a multi-byte character and are no blanks; the cast keeps
// negative values from isspace.
bool IsBlank(char c) { return (unsigned char)c < 128 && isspace((unsigned char)c); }

} // namespace headerfields

void HeaderFieldList::Read(const char* text, bool keepLineBreaks)
{
    ConstCharIStream input(text);
    ReadStream(input, keepLineBreaks);
}

void HeaderFieldList::ReadStream(std::istream& input, bool keepLineBreaks)
{
    std::string field;
    std::vector<char> buffer(kMaxLine + 1);
    for (;;) {
        input.getline(buffer.data(), std::streamsize(buffer.size()));
        if (input.fail() && !input.eof() && !input.bad() && input.gcount() == std::streamsize(kMaxLine)) {
            // A line too long for the buffer is cut: stopping would hide the fields
            // after it (From, List-Id, Message-ID).
            input.clear();
            input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        } else if (input.fail()) {
            // A last line without a line feed sets only eof and is still used; the next getline
            // fails and ends here.
            break;
        }
        std::string_view line(buffer.data());
        if (line.empty() || line == "\r")
            break;
        if (headerfields::IsBlank(line[0])) {
            size_t rest = 0;
            while (rest < line.size() && headerfields::IsBlank(line[rest]))
                ++rest;
            // A line of nothing but white space ends the block like an empty one.
            if (rest == line.size())
                break;
            field += keepLineBreaks ? '\n' : ' ';
            field.append(line.substr(rest));
            continue;
        }
        // A field is complete only once a line that does not continue it arrives, so the last one
        // is added after the loop.
        if (!field.empty())
            AddLine(field.data());
        field = Trim(line);
    }
    if (!field.empty())
        AddLine(field.data());
}

bool HeaderFieldList::AddLine(char* line)
{
    char* colon = strchr(line, ':');
    // ReadStream ignores this result, so lines without a colon are dropped.
    if (!colon)
        return false;
    *colon = 0;
    const char* value = colon + 1;
    while (headerfields::IsBlank(*value))
        ++value;
    AddField(line, value);
    return true;
}
