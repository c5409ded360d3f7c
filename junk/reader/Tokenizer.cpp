/*
 * Turns the lines or bytes a message reader supplies into lower-case tokens, with one definition
 * for text and another for binary data. NextToken asks for the reader's mode before each attempt
 * and calls the text or the byte scanner; both gather bytes in m_token and let Finish trim, judge
 * and lower-case the result. Line, position and HTML state carry over between calls, so a comment
 * can span lines. Both definitions and a reader must be set before the first token is requested.
 */
#include "junk/reader/Tokenizer.h"

#include "junk/AnnoyFilterError.h"
#include "junk/reader/HeaderText.h"
#include "junk/reader/MessageReader.h"

#include <cstring>

namespace tokenizer {

inline bool IsAsciiLetterOrDigit(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// pos must not exceed the line's size, or the unsigned subtraction would wrap; the callers test
// this first.
inline bool At(const std::string& line, size_t pos, const char* text, size_t n)
{
    return line.size() - pos >= n && std::memcmp(line.data() + pos, text, n) == 0;
}

inline char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 0x20) : c;
}

// The four bytes read "HTML" when ASCII lower-case letters are raised.
inline bool IsHtmlWord(const char* p)
{
    return UpperAscii(p[0]) == 'H' && UpperAscii(p[1]) == 'T' && UpperAscii(p[2]) == 'M' && UpperAscii(p[3]) == 'L';
}

} // namespace tokenizer

// ---- tokenDefinition ----

void tokenDefinition::ThrowOutOfRange()
{
    throw AnnoyFilterError("c>=0&&c<numTokenChars");
}

void tokenDefinition::Clear()
{
    std::memset(tokenChar, 0, sizeof tokenChar);
    std::memset(countedChar, 0, sizeof countedChar);
    std::memset(trailerChar, 0, sizeof trailerChar);
    minLength = 1;
    maxLength = 65535;
}

void tokenDefinition::InitLengths(uint32_t min, uint32_t max)
{
    // Clear has to come first, as it resets the lengths and wipes the trailer table filled below.
    Clear();
    if (min)
        minLength = min;
    if (max)
        maxLength = max;
    // Both kinds drop an apostrophe or hyphen at a token's ends.
    trailerChar[static_cast<unsigned char>('\'')] = 1;
    trailerChar[static_cast<unsigned char>('-')] = 1;
}

void tokenDefinition::InitText(uint32_t min, uint32_t max)
{
    InitLengths(min, max);
    for (int c = 0; c < numTokenChars; ++c) {
        // From 0xC0 up Latin-1 holds letters, except for the multiplication sign 0xD7 and the
        // division sign 0xF7.
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
        bool digit = c >= '0' && c <= '9';
        // Hyphen and apostrophe are token bytes as well as trailers, so they survive inside a word
        // such as don't. The dollar sign is not counted: $100 has 3 counted bytes out of 4 and is
        // kept, while 2024 has 4 out of 4 and is dropped.
        if (letter || digit || c == '-' || c == '\'' || c == '$')
            tokenChar[c] = 1;
        if (digit || c == '-')
            countedChar[c] = 1;
    }
}

void tokenDefinition::InitBinary(uint32_t min, uint32_t max)
{
    InitLengths(min, max);
    for (int c = 0; c < numTokenChars; ++c) {
        if (tokenizer::IsAsciiLetterOrDigit(c) || c == '_')
            tokenChar[c] = 1;
        // A run such as 12_34 has all 5 bytes counted and is dropped.
        if ((c >= '0' && c <= '9') || c == '-' || c == '_')
            countedChar[c] = 1;
    }
}

// ---- messageTokenizer ----

void messageTokenizer::Attach(messageReader* reader)
{
    m_source = reader;
    // An empty line makes the first text scan fetch one at once.
    m_line.clear();
    m_position = 0;
    m_atEnd = m_inHTML = m_inHTMLComment = false;
    if (m_source)
        m_source->SetBinaryTokenDefinition(btd);
}

void messageTokenizer::SetTokenDefinitions(uint32_t textMax, uint32_t textMin, uint32_t binaryMax, uint32_t binaryMin)
{
    // Both pointers are tested before a length changes, so a throw leaves the definitions as they
    // were.
    if (!td)
        throw AnnoyFilterError("td!=NULL");
    if (!btd)
        throw AnnoyFilterError("btd!=NULL");
    if (textMax)
        td->maxLength = textMax;
    if (textMin)
        td->minLength = textMin;
    if (binaryMax)
        btd->maxLength = binaryMax;
    if (binaryMin)
        btd->minLength = binaryMin;
    // The reader scans application parts as bytes only for a binary definition.
    if (m_source)
        m_source->SetBinaryTokenDefinition(btd);
}

void messageTokenizer::ReportDiagnostic(const std::string& text)
{
    if (!m_source)
        throw AnnoyFilterError("source!=NULL");
    m_source->ReportDiagnostic(text);
}

// Loads the next line and rewinds the position. A failed read sets m_atEnd, which ends NextToken's
// loop until Attach is called again.
void messageTokenizer::FetchLine()
{
    if (!m_source)
        throw AnnoyFilterError("source!=NULL");
    m_position = 0;
    if (!m_source->NextLine(m_line)) {
        m_atEnd = true;
        m_line.clear();
        return;
    }
    // Each message starts as plain text: HTML or a comment left open by the one before is reported
    // and closed, since an open comment would hide this message's words.
    if (m_source->FirstLineOfMessage()) {
        if (m_inHTML)
            ReportDiagnostic("<HTML> tag unterminated at end of message.");
        if (m_inHTMLComment)
            ReportDiagnostic("HTML comment unterminated at end of message.");
        m_inHTML = m_inHTMLComment = false;
    }
}

// The length tests come first in each condition and keep the reads of p[5] and p[6] inside the
// line. An opening tag may end in a space, so one with attributes counts too; the closing tag
// needs its bracket at once.
void messageTokenizer::HtmlTagTest(size_t at)
{
    const size_t remain = m_line.size() - at;
    const char* p = m_line.data() + at;
    if (remain >= 6 && (p[1] == 'H' || p[1] == 'h') && (p[5] == '>' || p[5] == ' ') && tokenizer::IsHtmlWord(p + 1))
        m_inHTML = true;
    if (remain >= 7 && p[1] == '/' && (p[2] == 'H' || p[2] == 'h') && p[6] == '>' && tokenizer::IsHtmlWord(p + 2))
        m_inHTML = false;
}

// Both scanners refuse a trailer as first byte, so trimming leaves at least one byte. The length
// is judged after trimming: don't- has 6 bytes but is measured as 5.
bool messageTokenizer::Finish(std::string& token, uint32_t counted, const tokenDefinition& def, std::string& out)
{
    size_t n = token.size();
    while (n > 0 && def.IsTrailerChar(static_cast<unsigned char>(token[n - 1])))
        --n;
    token.resize(n);
    // Removed trailers were counted too: "12-" is not made of counted bytes alone.
    if (!def.LengthOk(static_cast<uint32_t>(n)) || counted == n)
        return false;
    LowercaseLatin1(token);
    // The swap leaves out's former text in token; both scanners assign m_token afresh before using
    // it.
    out.swap(token);
    return true;
}

// found tells whether out holds a token, the return value whether the bytes go on: a good run cut
// off by the end sets found and returns false. Runs that Finish rejects are passed over inside the
// loop.
bool messageTokenizer::NextBinaryToken(std::string& out, bool& found)
{
    const tokenDefinition& def = *btd;
    found = false;
    for (;;) {
        int c = m_source->NextByte();
        if (c < 0)
            return false;
        if (!def.IsTokenChar(c) || def.IsTrailerChar(c))
            continue;
        m_token.assign(1, static_cast<char>(c));
        uint32_t counted = def.IsCountedChar(c) ? 1 : 0;
        bool ended = false;
        for (;;) {
            c = m_source->NextByte();
            if (c < 0) {
                ended = true;
                break;
            }
            if (!def.IsTokenChar(c))
                break;
            m_token += static_cast<char>(c);
            if (def.IsCountedChar(c))
                ++counted;
        }
        if (Finish(m_token, counted, def, out)) {
            found = true;
            return !ended;
        }
        if (ended)
            return false;
    }
}

// Makes one attempt on the current line. False does not mean the end: a line was fetched, a
// trailer skipped or a word refused, and NextToken tries again.
bool messageTokenizer::NextTextToken(std::string& out)
{
    const tokenDefinition& def = *td;
    const std::string& line = m_line;
    size_t pos = m_position;
    // Find where a token starts.
    for (;;) {
        if (pos >= line.size()) {
            // Returning after the fetch, not scanning on, lets NextToken see whether the reader is
            // now in byte-stream mode.
            FetchLine();
            return false;
        }
        const unsigned char c = static_cast<unsigned char>(line[pos]);
        if (!m_inHTMLComment && def.IsTokenChar(c))
            break;
        if (m_inHTML && !m_inHTMLComment && tokenizer::At(line, pos, "<!--", 4)) {
            pos += 4;
            m_inHTMLComment = true;
            continue;
        }
        if (m_inHTMLComment && tokenizer::At(line, pos, "-->", 3)) {
            pos += 3;
            m_inHTMLComment = false;
            continue;
        }
        // Just the bracket is passed over after the test, so the words of the tag itself are still
        // cut into tokens.
        if (c == '<')
            HtmlTagTest(pos);
        ++pos;
    }
    const unsigned char first = static_cast<unsigned char>(line[pos]);
    // Leading trailers go one per attempt: for --abc two attempts return false and the third
    // starts at a.
    if (def.IsTrailerChar(first)) {
        m_position = pos + 1;
        return false;
    }
    m_token.assign(1, static_cast<char>(first));
    uint32_t counted = def.IsCountedChar(first) ? 1 : 0;
    ++pos;
    // Inside HTML, comments are stepped over without ending the token: wo, a comment and rd give
    // word. The line's end does end it, even within a comment, whose state then carries on to the
    // next line.
    while (pos < line.size()) {
        const unsigned char c = static_cast<unsigned char>(line[pos]);
        if (!m_inHTMLComment && def.IsTokenChar(c)) {
            m_token += static_cast<char>(c);
            if (def.IsCountedChar(c))
                ++counted;
            ++pos;
        } else if (m_inHTML && !m_inHTMLComment && tokenizer::At(line, pos, "<!--", 4)) {
            pos += 4;
            m_inHTMLComment = true;
        } else if (m_inHTMLComment && tokenizer::At(line, pos, "-->", 3)) {
            pos += 3;
            m_inHTMLComment = false;
        } else if (m_inHTMLComment) {
            ++pos;
        } else {
            break;
        }
    }
    // The byte that stopped the word stays unread, because a tag is recognised only by the start
    // search of the next call.
    m_position = pos;
    return Finish(m_token, counted, def, out);
}

bool messageTokenizer::NextToken(std::string& out)
{
    if (!m_source)
        throw AnnoyFilterError("source!=NULL");
    if (!td)
        throw AnnoyFilterError("td!=NULL");
    if (!btd)
        throw AnnoyFilterError("btd!=NULL");
    // The end of a byte run does not set m_atEnd; only a failed line fetch does.
    while (!m_atEnd) {
        if (m_source->ByteStreamMode()) {
            bool found = false;
            NextBinaryToken(out, found);
            if (found)
                return true;
            continue;
        }
        if (NextTextToken(out))
            return true;
    }
    return false;
}
