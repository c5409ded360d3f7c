// The text of PELBO.INI: its lines as the reader and the merge-save see them, and
// the lines written for values and XML blocks.
//
// A line is a section header "[name]", a key line "key=value", the opening "<tag>"
// or the closing "</tag>" line of an XML block, or anything else (comments, blank
// lines), which is never interpreted. Names are letters, digits, '-' and '_';
// leading blanks and tabs are allowed and whatever follows the matched part is
// ignored. Lines end in CR LF or LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>

// Lines this long or longer (a trailing carriage return included) are never
// interpreted.
constexpr size_t kIniLineBuffer = 10000;

struct IniLine {
    enum Kind : uint8_t { kOther, kSection, kKey, kOpenTag, kCloseTag };

    size_t start = 0;   // offset in the file's text
    size_t length = 0;  // without the line end and a trailing carriage return
    size_t next = 0;    // offset of the next line
    Kind kind = kOther;
    bool overLong = false;
    // An opening line that a closing line with the same tag (compared exactly)
    // follows somewhere later. One that is never closed is an ordinary line.
    bool closed = false;
    std::string_view name;   // the section, key or tag
    std::string_view value;  // a key line's value as read (quotes taken off)
};

// The lines of a file's text, one after the other; the views point into the text,
// which must outlive the reader and its lines.
class IniLineReader {
public:
    explicit IniLineReader(std::string_view text);
    IniLineReader(const IniLineReader&) = delete;
    IniLineReader& operator=(const IniLineReader&) = delete;
    ~IniLineReader();

    // The next line; false at the end of the text.
    bool Next(IniLine& line);

private:
    void Split(IniLine& line);
    void Classify(IniLine& line);

    std::string_view m_text;
    size_t m_at = 0;
    struct Grammar;
    std::unique_ptr<Grammar> m_grammar;
};

// The whole file, opened (and created empty, for the owner only, when missing) for
// reading and writing; false with *error set when it cannot be opened or read.
bool LoadIniText(const std::string& path, std::string& text, uint32_t* error);

// "key=value" with CR LF. The value is enclosed in double quotes when it begins or
// ends with a blank or a tab or begins with a double quote, so that it reads back as
// it was; a carriage return or line feed in it is written as a blank, since the
// format cannot hold one and it would start a line of its own.
void AppendIniValueLine(std::string& out, std::string_view key, std::string_view value);

// "<tag>", the block's text with LF line ends written as CR LF, and "</tag>", each
// line ending in CR LF. A text whose last line lacks its line end gets one, so that
// the closing line stands on a line of its own.
void AppendIniXmlBlock(std::string& out, std::string_view tag, std::string_view text);
