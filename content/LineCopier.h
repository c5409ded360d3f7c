// Reading message text line by line: header fields with their continuation lines
// into a MsgFields. Lines end at LF (a CR before it is dropped); a line keeps at most
// its first 1997 bytes.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

class MsgFields;

class LineCopier {
public:
    explicit LineCopier(std::istream& source);

    // Makes the next line ready unless one is; false at the end of the text.
    bool ReadLine();
    void Consume() { m_ready = false; }
    bool IsEmptyLine() const { return m_line.empty(); }
    bool IsContinuation() const { return !m_line.empty() && (m_line[0] == ' ' || m_line[0] == '\t'); }
    const std::string& GetLine() const { return m_line; }
    // Lines made ready so far, counted from 1.
    uint32_t GetLineNumber() const { return m_lineNumber; }

    // The id of the next header field (MsgField::Unknown for a name the table lacks;
    // the name itself into *name), MsgField::BodyStart at the end of the header and
    // MsgField::TextEnd at the end of the text. Lines that are no field lines are
    // skipped with their continuation lines.
    int NextLine(std::string* name = nullptr);
    // The current field's value with its continuation lines: mode 0 joins them with
    // one blank, mode 1 keeps the line breaks.
    std::string ReadHeaderField(int mode);
    // The whole header into the set (repeated fields joined); true when a field was
    // read.
    bool ReadFields(MsgFields& fields);

private:
    enum State { kNoField = 0, kField = 1, kHeaderEnd = 2 };

    std::istream& m_source;
    std::string m_line;
    size_t m_valuePos = 0;
    State m_state = kNoField;
    bool m_ready = false;
    uint32_t m_lineNumber = 0;
};
