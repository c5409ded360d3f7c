// The fields of one block of Internet message header lines (name, ':', value, folded
// over lines that begin with white space, ended by an empty line) as an ordered list
// of name and value pairs; a name may occur several times.
#pragma once

#include <deque>
#include <istream>
#include <string>
#include <utility>

class HeaderFieldList : public std::deque<std::pair<std::string, std::string>> {
public:
    // The longest line read; the rest of a longer line is skipped and reading goes on.
    static constexpr size_t kMaxLine = 63999;

    // Appends the fields of the header block at the start of the text. Folded lines
    // are joined by a line feed (keepLineBreaks) or a blank.
    void Read(const char* text, bool keepLineBreaks);
    void ReadStream(std::istream& input, bool keepLineBreaks);

    // Splits an unfolded field line at its first ':' (writing a NUL there) and appends
    // {name, value without leading white space}; false when there is no ':'.
    bool AddLine(char* line);
    void AddField(const std::string& name, const std::string& value) { emplace_back(name, value); }
};
