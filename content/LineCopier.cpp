/*
 * Reads a stream line by line with one line of look-ahead, and on top of that splits headers into
 * fields, copies text with dot or mailbox quoting, and finds the "From " lines between mailbox
 * messages. ReadLine returns the same line until it is consumed, so a method can inspect a line
 * and leave it for the next call. The state records whether a header field is open: NextLine opens
 * one and ReadHeaderField takes its value. After the empty line NextLine keeps answering BodyStart
 * until Reset, SkipLines or CopyTo puts the state back.
 */
#include "content/LineCopier.h"

#include "content/MimeDecoder.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "content/Rfc822Date.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace linecopier {

constexpr size_t kMaxLine = 1997;

// c may be the end-of-file value, which is negative and so matches neither test.
bool IsLineEndByte(int c, bool marks) { return c == '\n' || (marks && c >= 1 && c <= 3); }

} // namespace linecopier

LineCopier::LineCopier(std::istream& source, bool decodeValues, uint32_t localeId, bool marksEndLines)
    : m_source(&source), m_decodeValues(decodeValues), m_localeId(localeId), m_marksEndLines(marksEndLines)
{
}

void LineCopier::Attach(std::istream& source)
{
    // The pointer must change first, since Reset clears the stream flags of the current source.
    m_source = &source;
    Reset();
}

void LineCopier::Reset()
{
    m_state = kNoField;
    m_ready = false;
    m_lineNumber = 0;
    m_line.clear();
    m_rest.clear();
    m_valuePos = 0;
    // A source read to its end before (eof set) reads again once the caller has moved
    // it; the flags would otherwise make a stream's own readers stop at once.
    m_source->clear();
}

bool LineCopier::ReadLine()
{
    if (m_ready)
        return true;
    m_line.clear();
    m_rest.clear();
    std::streambuf* buf = m_source->rdbuf();
    bool any = false;
    for (;;) {
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // Reading straight from the buffer bypasses the stream's own bookkeeping, so the end
            // has to be flagged by hand.
            m_source->setstate(std::ios::eofbit);
            break;
        }
        any = true;
        // A CR belongs to the line end only when a line-end byte follows; sgetc looks at that byte
        // without taking it. Any other CR is data: "a CR CR LF" gives the line "a CR".
        if (c == '\r') {
            if (linecopier::IsLineEndByte(buf->sgetc(), m_marksEndLines)) {
                buf->sbumpc();
                m_ready = true;
                ++m_lineNumber;
                return true;
            }
        } else if (linecopier::IsLineEndByte(c, m_marksEndLines)) {
            m_ready = true;
            ++m_lineNumber;
            return true;
        }
        // Header parsing sees the first 1997 bytes; the rest is kept for the copies,
        // which must not cut a long body line (one-line HTML, say).
        if (m_line.size() < linecopier::kMaxLine)
            m_line += char(c);
        else
            m_rest += char(c);
    }
    // A last line without its terminator counts unless it is empty.
    m_ready = any && !m_line.empty();
    if (m_ready)
        ++m_lineNumber;
    return m_ready;
}

int LineCopier::NextLine(std::string* name)
{
    if (m_state == kHeaderEnd)
        return MsgField::BodyStart;
    for (;;) {
        if (m_state == kField) {
            // The caller did not read the open field, so its first line and its continuation lines
            // are skipped here.
            Consume();
            while (ReadLine() && IsContinuation())
                Consume();
            m_state = kNoField;
        }
        if (!ReadLine())
            return MsgField::TextEnd;
        if (IsEmptyLine()) {
            Consume();
            m_state = kHeaderEnd;
            return MsgField::BodyStart;
        }
        // Set before the name is checked, so that a line without a valid name is skipped together
        // with its continuation lines on the next pass.
        m_state = kField;
        size_t colon = m_line.find(':');
        // A blank before the colon rules the line out, so "From joe Mon 10:20:30" is not taken for
        // a field.
        if (colon != std::string::npos && m_line.find_first_of(" \t") > colon) {
            std::string fieldName = m_line.substr(0, colon);
            m_valuePos = m_line.find_first_not_of(" \t", colon + 1);
            // An empty value starts at the end of the line; substr in ReadHeaderField would throw
            // on npos.
            if (m_valuePos == std::string::npos)
                m_valuePos = m_line.size();
            if (name)
                *name = fieldName;
            return MsgField::FindId(fieldName);
        }
    }
}

std::string LineCopier::ReadHeaderField(int mode)
{
    if (m_state != kField)
        return std::string();
    std::string value = m_line.substr(m_valuePos);
    Consume();
    while (ReadLine() && IsContinuation()) {
        // Mode 1 keeps the line breaks and indentation; otherwise each continuation's leading
        // blanks shrink to a single space.
        if (mode == 1) {
            value += "\r\n";
            value += m_line;
        } else {
            size_t text = m_line.find_first_not_of(" \t");
            value += ' ';
            value += m_line.substr(text == std::string::npos ? m_line.size() : text);
        }
        Consume();
    }
    m_state = kNoField;
    return m_decodeValues ? DecodeHeaderWords(value, m_localeId) : value;
}

bool LineCopier::ReadFields(MsgFields& fields)
{
    bool any = false;
    std::string name;
    for (;;) {
        int id = NextLine(&name);
        if (id == MsgField::BodyStart || id == MsgField::TextEnd)
            return any;
        fields.Add(name, ReadHeaderField(0));
        any = true;
    }
}

bool LineCopier::SkipLines(bool stopAtDot)
{
    m_state = kNoField;
    while (ReadLine()) {
        // The dot line is not consumed, so the next read returns it again.
        if (stopAtDot && IsDotLine())
            return true;
        Consume();
    }
    return false;
}

bool LineCopier::NextRawLine(const char** text, size_t* length)
{
    if (!ReadLine())
        return false;
    // The copy keeps the returned pointer usable after the line is consumed, but only until the
    // next call overwrites it.
    m_raw = m_line;
    m_raw += m_rest;
    Consume();
    *text = m_raw.c_str();
    *length = m_raw.size();
    return true;
}

void LineCopier::CopyTo(std::ostream& out, int mode, bool keepAlive)
{
    if (mode == kStuff)
        out.write("\r\n", 2);
    // Starting at 1000 makes the first line yield at once; after that a yield comes whenever at
    // least 1000 more bytes have been read.
    size_t counter = 1000;
    while (ReadLine()) {
        if (keepAlive) {
            counter += m_line.size() + m_rest.size();
            if (counter > 999) {
                RunDecodeYield();
                counter = 0;
            }
        }
        // A lone dot is dropped without ending the copy; the lines after it are still copied.
        if (mode == kUnstuff && IsDotLine()) {
            Consume();
            continue;
        }
        // The separator stays unconsumed, so a following FindMboxSeparator finds it and gets its
        // date.
        if (mode == kMboxRead && IsMboxSeparator(true)) {
            --m_lineNumber;
            break;
        }
        // Stuffing turns ".a" into "..a" and unstuffing takes one dot off again. Mailbox writing
        // quotes on the looser test without a date, so it covers every line that reading could
        // take for a separator.
        size_t skip = 0;
        if (mode == kStuff && !m_line.empty() && m_line[0] == '.')
            out.put('.');
        else if (mode == kUnstuff && !m_line.empty() && m_line[0] == '.')
            skip = 1;
        else if (mode == kMboxWrite && IsMboxSeparator(false))
            out.put('>');
        out.write(m_line.data() + skip, std::streamsize(m_line.size() - skip));
        out.write(m_rest.data(), std::streamsize(m_rest.size()));
        out.write("\r\n", 2);
        Consume();
    }
    m_state = kNoField;
    if (mode == kStuff)
        out.write(".\r\n", 3);
    out.flush();
}

bool LineCopier::IsMboxSeparator(bool checkDate, AbsDate* date) const
{
    if (m_line.compare(0, 5, "From ") != 0 || m_line.find(':') == std::string::npos)
        return false;
    if (!checkDate)
        return true;
    AbsDate scratch;
    AbsDate& out = date ? *date : scratch;
    const char* line = m_line.c_str();
    // Back over the last words: the asctime date, with or without a zone before the
    // year. An '@' before them means the words belong to an address.
    auto start = [&](int words) -> const char* {
        size_t p = m_line.size();
        for (int i = 0; i < words; ++i) {
            while (p > 0 && (line[p - 1] == ' ' || line[p - 1] == '\t'))
                --p;
            while (p > 0 && line[p - 1] != ' ' && line[p - 1] != '\t' && line[p - 1] != '@')
                --p;
        }
        return p > 0 && line[p - 1] == '@' ? nullptr : line + p;
    };
    char weekday[4], month[4], day[3], time[9], zone[20], year[5];
    char text[80];
    if (const char* p = start(5)) {
        if (sscanf(p, " %3s %3s %2s %8s %4s", weekday, month, day, time, year) == 5) {
            // The asctime order is rearranged for the RFC 822 parser: "Mon Jan  5 10:20:30 2009"
            // becomes "Mon, 5 Jan 2009 10:20:30". If that fails, the six-word form with a zone is
            // tried.
            snprintf(text, sizeof text, "%s, %s %s %s %s %s", weekday, day, month, year, time, "");
            if (TryParseRfc822(text, out))
                return true;
        }
    }
    if (const char* p = start(6)) {
        if (sscanf(p, " %3s %3s %2s %8s %19s %4s", weekday, month, day, time, zone, year) == 6) {
            snprintf(text, sizeof text, "%s, %s %s %s %s %s", weekday, day, month, year, time, zone);
            if (TryParseRfc822(text, out))
                return true;
        }
    }
    return false;
}

bool LineCopier::FindMboxSeparator(AbsDate& date)
{
    while (ReadLine()) {
        const bool separator = IsMboxSeparator(true, &date);
        // The separator is consumed as well, so the next read starts at the line below it.
        Consume();
        if (separator)
            return true;
    }
    return false;
}
