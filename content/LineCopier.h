// Reading message text line by line: header fields with their continuation lines
// into a MsgFields, and bodies copied with NNTP/SMTP dot-stuffing or mbox "From "
// quoting. Lines end at LF (a CR before it is dropped; other CRs are data), and in
// the program's stored text also at the marks 1, 2 and 3. Header parsing sees at most
// the first 1997 bytes of a line; copies pass longer lines through whole.
#pragma once

#include "base/AbsDate.h"

#include <cstdint>
#include <istream>
#include <string>

class MsgFields;

// Where an mbox import puts the body lines of one message.
class MboxBodyStream {
public:
    virtual ~MboxBodyStream() = default;
    // One body line without its line end.
    virtual void PutLine(const char* text, size_t length) = 0;
    // The body is complete.
    virtual void Finish() = 0;
};

class LineCopier {
public:
    explicit LineCopier(std::istream& source, bool decodeValues = false, uint32_t localeId = 0,
                        bool marksEndLines = false);

    // Copy modes.
    enum CopyMode {
        kUnstuff = 1,    // received dot-stuffed text: drops "." lines and the stuffing
        kStuff = 2,      // text to send: blank line, dot-stuffed lines, "." line
        kMboxWrite = 3,  // into an mbox file: "From " lines quoted with '>'
        kMboxRead = 4,   // one message out of an mbox file: stops at the next separator
    };

    // Starts over on another source, or on the same one (which the caller may have
    // moved): no line ready, no field current, the line number 0, the source's error
    // and end flags cleared.
    void Attach(std::istream& source);
    void Reset();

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

    bool IsDotLine() const { return m_line.size() == 1 && m_line[0] == '.' && m_rest.empty(); }
    // Reads and consumes lines to the end (false); with stopAtDot, stops at a "."
    // line and leaves it ready (true).
    bool SkipLines(bool stopAtDot);
    // The next line as it stands (whole, also past 1997 bytes), consumed.
    bool NextRawLine(const char** text, size_t* length);
    // Copies the rest of the text in one of the CopyModes; with keepAlive the
    // interface is kept alive on long copies.
    void CopyTo(std::ostream& out, int mode, bool keepAlive = false);
    // The ready line is an mbox separator: "From " and a ':'; with checkDate also an
    // asctime date (with or without a zone before the year) at its end.
    bool IsMboxSeparator(bool checkDate, AbsDate* date = nullptr) const;
    // Reads and consumes lines until one is a separator with a valid date (consumed
    // too; true) or the text ends (false).
    bool FindMboxSeparator(AbsDate& date);
    // Copies one message's body out of an mbox file, the header block having been
    // read: every line up to the next separator with a valid date (left ready, and
    // not counted as read) or the end of the text, without the last empty line before
    // it, which belongs to the separator. The UI is kept alive (RunDecodeYield) at the
    // first line and after each 1000 bytes of lines. Ends the body and makes the
    // reader ready for the next header block.
    void CopyMboxBody(MboxBodyStream& body);

private:
    enum State { kNoField = 0, kField = 1, kHeaderEnd = 2 };

    std::istream* m_source;
    std::string m_line;
    std::string m_rest;  // what a line holds past its first 1997 bytes
    std::string m_raw;
    bool m_decodeValues = false;
    uint32_t m_localeId = 0;
    bool m_marksEndLines = false;
    size_t m_valuePos = 0;
    State m_state = kNoField;
    bool m_ready = false;
    uint32_t m_lineNumber = 0;
};
