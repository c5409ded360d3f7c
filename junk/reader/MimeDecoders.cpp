/*
 * Undoes the transfer encoding of one MIME part. The base class reads raw lines through
 * NextEncodedLine and stops at the boundary, at a "From " line or at the end of the input. On top
 * of that each decoder supplies NextDecodedChar, which gives a byte from 0 to 255 or -1 at the
 * end, and the line and dump methods of the base class are built on it. Activate points a decoder
 * at a new part and clears what the last one left. The two functions at the end decode the payload
 * of encoded words in header lines.
 */
#include "junk/reader/MimeDecoders.h"

#include "junk/AnnoyFilterError.h"
#include "junk/Dictionary.h"
#include "junk/reader/MessageReader.h"
#include "platform/CodePage.h"
#include "platform/OsPath.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace mimedecoders {

// The end mark -1 is caught before the cast, which would turn it into an ordinary byte.
inline int HexValue(int c)
{
    return c < 0 ? -1 : platform::HexDigitValue(static_cast<char>(c));
}

std::string CharText(int c)
{
    return c < 0 ? std::string() : std::string(1, static_cast<char>(c));
}

} // namespace mimedecoders

// ---- MIMEdecoder ----

MIMEdecoder::MIMEdecoder(std::istream* source, messageReader* reader, const std::string& sentinel)
    : m_source(source), m_reader(reader), m_sentinel(sentinel)
{
}

// Lets one decoder object serve part after part. OnActivate comes last, when the common state is
// already fresh.
void MIMEdecoder::Activate(std::istream* source, messageReader* reader, const std::string& sentinel)
{
    m_source = source;
    m_reader = reader;
    m_sentinel = sentinel;
    m_line.clear();
    m_position = 0;
    m_linesRead = 0;
    m_pushedBack = false;
    m_atEnd = false;
    m_hitEndOfFile = false;
    OnActivate();
}

void MIMEdecoder::Report(const std::string& text)
{
    if (m_reader)
        m_reader->ReportDiagnostic(text);
}

// Once the part is over the result stays false and m_line stays empty, so character loops that
// compare the position with the line's length find nothing more to deliver.
bool MIMEdecoder::NextEncodedLine()
{
    if (!m_atEnd) {
        if (!m_source || !std::getline(*m_source, m_line)) {
            m_atEnd = true;
            m_hitEndOfFile = true;
        } else if (m_line.compare(0, 5, "From ") == 0) {
            // A "From " line ends the message even inside a part. It is kept for the reader, which
            // has to start the next message with it.
            m_endLine = m_line;
            // With a boundary set, the part should have ended there, so this is reported. The flag
            // makes NextLine accept the line as a message start although no empty line came before
            // it. The reader is required here, while Report does without one.
            if (!m_sentinel.empty()) {
                if (!m_reader)
                    throw AnnoyFilterError("mf!=NULL");
                m_reader->ReportDiagnostic("Unterminated MIME sentinel at end of message.");
                m_reader->SetPreviousLineBlank(true);
            }
            m_atEnd = true;
        } else if (!m_sentinel.empty() && m_line.size() >= 2 + m_sentinel.size() && m_line[0] == '-' &&
                   m_line[1] == '-' && m_line.compare(2, m_sentinel.size(), m_sentinel) == 0) {
            // Whether this line opens another part or closes the multipart is left to the reader.
            m_endLine = m_line;
            m_atEnd = true;
        } else {
            ++m_linesRead;
            m_position = 0;
        }
    }
    if (m_atEnd) {
        m_line.clear();
        m_position = 0;
        return false;
    }
    return true;
}

bool MIMEdecoder::NextDecodedLine(std::string& out)
{
    out.clear();
    for (;;) {
        int c;
        if (m_pushedBack) {
            m_pushedBack = false;
            c = m_pushedChar;
        } else {
            c = NextDecodedChar();
        }
        // A last line without a line end is still delivered, and the call after it returns false.
        if (c < 0)
            return !out.empty();
        // CR, LF, CR LF and LF CR each count as one line end, so the next character must be seen
        // first. In "a", CR, "b" the "b" is pushed back and starts the next line; in LF LF the
        // second LF is pushed back and gives an empty line. An end mark is pushed back in the same
        // way and ends the next call.
        if (c == '\r' || c == '\n') {
            int c2 = NextDecodedChar();
            if (!((c == '\r' && c2 == '\n') || (c == '\n' && c2 == '\r'))) {
                m_pushedBack = true;
                m_pushedChar = c2;
            }
            return true;
        }
        out += static_cast<char>(c);
    }
}

void MIMEdecoder::WriteDecoded(std::ostream& out)
{
    for (int c = NextDecodedChar(); c >= 0; c = NextDecodedChar())
        out.put(static_cast<char>(c));
}

void MIMEdecoder::DumpToFile(const std::string& path)
{
    // The file is created readable and writable by its owner alone, and an existing one is
    // emptied. When it cannot be opened, the part is left undecoded.
    int fd = ::open(platform::ToOsPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (IsJunkFilterVerbose())
            std::cerr << "Cannot create MIMEdecoder dump file: " << path << '\n';
        return;
    }
    std::ostringstream bytes;
    WriteDecoded(bytes);
    const std::string data = bytes.str();
    size_t done = 0;
    // write may take fewer bytes than it was given, so the loop goes on from where it stopped. An
    // interrupted call is repeated; another error ends the writing.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
}

// ---- identity ----

int identityMIMEdecoder::NextDecodedChar()
{
    // Empty lines just go round the loop. The cast to unsigned char keeps bytes from 0x80 up
    // positive, so that none is mistaken for the -1 of the end.
    while (!m_atEnd) {
        if (m_position < m_line.size())
            return static_cast<unsigned char>(m_line[m_position++]);
        NextEncodedLine();
    }
    return -1;
}

bool identityMIMEdecoder::NextDecodedLine(std::string& out)
{
    // Lines are passed on whole instead of byte by byte. If two bytes of "abcde" were already
    // taken singly, the call returns "cde". Moving the position to the line's end marks it as
    // used.
    if (m_position < m_line.size())
        out = m_line.substr(m_position);
    else if (NextEncodedLine())
        out = m_line;
    else
        return false;
    m_position = static_cast<uint32_t>(m_line.size());
    return true;
}

// ---- base64 ----

base64MIMEdecoder::base64MIMEdecoder(std::istream* source, messageReader* reader, const std::string& sentinel)
    : MIMEdecoder(source, reader, sentinel)
{
    // 0x80 marks characters outside the alphabet. Values of the alphabet end at 63, so that bit is
    // free.
    for (int i = 0; i < 256; ++i)
        m_table[i] = 0x80;
    for (int i = 0; i < 26; ++i) {
        m_table['A' + i] = static_cast<unsigned char>(i);
        m_table['a' + i] = static_cast<unsigned char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        m_table['0' + i] = static_cast<unsigned char>(52 + i);
    m_table['+'] = 62;
    m_table['/'] = 63;
    // Padding counts as a legal character with zero bits; the decoder recognises it by the
    // character itself.
    m_table['='] = 0;
}

int base64MIMEdecoder::NextDecodedChar()
{
    // NextDecodedLine may have read one character ahead. Delivering it here keeps the order when a
    // caller changes from lines to bytes.
    if (m_pushedBack) {
        m_pushedBack = false;
        return m_pushedChar;
    }
    if (m_next >= m_queued && m_position + 4 <= m_line.size()) {
        // A whole group of alphabet characters without padding, as most are.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(m_line.data()) + m_position;
        unsigned s1 = m_table[p[0]], s2 = m_table[p[1]], s3 = m_table[p[2]], s4 = m_table[p[3]];
        // One test of the joined bits finds any illegal character among the four. Such groups, and
        // those with padding at the end, are left to the slower path below.
        if (((s1 | s2 | s3 | s4) & 0x80) == 0 && p[2] != '=' && p[3] != '=') {
            m_position += 4;
            // Four 6-bit values make three bytes, and the casts cut off the bits that belong to
            // the byte before. "TWFu" has the values 19, 22, 5 and 46: 76 + 1 gives "M", 352 cut
            // to 96 + 1 gives "a", and 64 + 46 gives "n".
            m_queue[0] = static_cast<unsigned char>((s1 << 2) | (s2 >> 4));
            m_queue[1] = static_cast<unsigned char>((s2 << 4) | (s3 >> 2));
            m_queue[2] = static_cast<unsigned char>((s3 << 6) | s4);
            m_queued = 3;
            m_next = 1;
            return m_queue[0];
        }
    }
    if (m_next >= m_queued) {
        m_next = m_queued = 0;
        unsigned char chars[4];
        int filled = 0;
        // A group may be spread over several lines, so the characters are collected one at a time.
        while (filled < 4) {
            if (m_position >= m_line.size()) {
                if (!NextEncodedLine()) {
                    // An end between two groups is the normal one. Inside a group, the characters
                    // collected so far are dropped and reported.
                    if (filled > 0) {
                        ++m_errorCount;
                        Report("Unexpected end of file in Base64 decoding.");
                    }
                    return -1;
                }
                continue;
            }
            unsigned char c = static_cast<unsigned char>(m_line[m_position++]);
            // As signed values, bytes from 0x80 up are negative, so they are passed over silently
            // together with blanks and control characters.
            if (static_cast<signed char>(c) <= 0x20)
                continue;
            if (m_table[c] == 0x80) {
                ++m_errorCount;
                Report("Illegal character '" + std::to_string(int(c)) + "' in Base64 input stream.");
                continue;
            }
            chars[filled++] = c;
        }
        unsigned s1 = m_table[chars[0]], s2 = m_table[chars[1]], s3 = m_table[chars[2]], s4 = m_table[chars[3]];
        m_queue[0] = static_cast<unsigned char>((s1 << 2) | (s2 >> 4));
        m_queue[1] = static_cast<unsigned char>((s2 << 4) | (s3 >> 2));
        m_queue[2] = static_cast<unsigned char>((s3 << 6) | s4);
        // Padding shortens the group: "SGk=" gives the two bytes "Hi" and "SA==" the single byte
        // "H".
        m_queued = chars[2] == '=' ? 1 : chars[3] == '=' ? 2 : 3;
    }
    return m_queue[m_next++];
}

// ---- quoted-printable ----

int quotedPrintableMIMEdecoder::NextInput()
{
    for (;;) {
        // getline has removed the line end, and it is put back after the last character, so a line
        // "ab" is delivered as "a", "b", LF. Soft line breaks cannot be recognised without it.
        if (m_lineEndPending) {
            m_lineEndPending = false;
            return '\n';
        }
        if (m_lineLoaded && m_position < m_line.size()) {
            unsigned char c = static_cast<unsigned char>(m_line[m_position++]);
            if (m_position == m_line.size())
                m_lineEndPending = true;
            return c;
        }
        if (!NextEncodedLine()) {
            m_lineLoaded = false;
            return -1;
        }
        m_lineLoaded = true;
        // An empty line has no last character to set the pending flag, so its line end is
        // delivered at once.
        if (m_line.empty())
            return '\n';
    }
}

// The quick path leaves out the last character of a line, because NextInput has to note there that
// the line end is due. It also stands back while a pushed-back or pending character waits, which
// must come first.
int quotedPrintableMIMEdecoder::NextDecodedChar()
{
    // Most bytes are plain text inside a line.
    if (!m_pushedBack && m_pendingCount == 0 && m_lineLoaded && !m_lineEndPending &&
        m_position + 1 < m_line.size() && m_line[m_position] != '=')
        return static_cast<unsigned char>(m_line[m_position++]);
    if (m_pushedBack) {
        m_pushedBack = false;
        return m_pushedChar;
    }
    // What followed the "=" of a bad escape is delivered from here without being examined again:
    // "=ZZ" comes out as "=", "Z", "Z".
    if (m_pendingNext < m_pendingCount) {
        unsigned char c = static_cast<unsigned char>(m_pending[m_pendingNext++]);
        if (m_pendingNext == m_pendingCount)
            m_pendingNext = m_pendingCount = 0;
        return c;
    }
    int c = NextInput();
    if (c != '=')
        return c;
    for (;;) {
        int c2 = NextInput();
        // CR is among the blanks because a CRLF line keeps its CR: "=" CR LF passes through here
        // and leaves the loop as a plain soft line break.
        if (c2 == ' ' || c2 == '\t' || c2 == '\r') {
            // Blanks after '=': the rest of the line up to its end is padding of a soft
            // line break; anything else there is reported and dropped.
            for (;;) {
                int c3 = NextInput();
                if (c3 == ' ' || c3 == '\t' || c3 == '\r')
                    continue;
                if (c3 == '\n' || c3 < 0) {
                    c2 = c3;
                    break;
                }
                ++m_errorCount;
                Report("Invalid character '" + mimedecoders::CharText(c3) +
                       "' after soft line break in Quoted-Printable MIME part.");
            }
            if (c2 < 0)
                return -1;
        }
        if (c2 == '\n') {
            // A soft line break joins the lines.
            c = NextInput();
            // The joined line may itself begin with an escape, which needs another round: "a="
            // followed by a line "=41" gives "aA".
            if (c != '=')
                return c;
            continue;
        }
        if (c2 < 0)
            return '=';  // an escape cut by the end of the part: what was read, then -1
        int c3 = NextInput();
        int high = mimedecoders::HexValue(c2), low = mimedecoders::HexValue(c3);
        // "=3D" gives 3 * 16 + 13 = 61, the equals sign itself.
        if (high >= 0 && low >= 0)
            return high * 16 + low;
        // An escape cut short by the end of the part is not reported; the character that was read
        // is still delivered.
        if (c3 >= 0) {
            ++m_errorCount;
            Report("Invalid escape sequence '=" + mimedecoders::CharText(c2) + mimedecoders::CharText(c3) +
                   "' in Quoted-Printable MIME part.");
        }
        // Delivered as they were, so the text goes on.
        m_pending[0] = static_cast<char>(c2);
        m_pendingCount = 1;
        if (c3 >= 0)
            m_pending[m_pendingCount++] = static_cast<char>(c3);
        m_pendingNext = 0;
        return '=';
    }
}

// ---- sink ----

int sinkMIMEdecoder::NextDecodedChar()
{
    if (m_atEnd)
        return -1;
    // The first call reads the whole part away, so the stream then stands behind the line that
    // ended it. Later calls return at the test above.
    while (NextEncodedLine()) {
    }
    if (!m_atEnd)
        throw AnnoyFilterError("atEnd");
    return -1;
}

// ---- encoded words ----

std::string decodeEscapedText(const std::string& text, messageReader* reader)
{
    std::string out;
    out.reserve(text.size());
    // Only the first bad escape is told: a word of nothing but bad escapes must not
    // write a line for each of them.
    std::string problem;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // An escape needs two characters after the "=". In "a=4" the "=" is at 1 and 1 + 2 reaches
        // the length 3, so it is kept as text.
        if (i + 2 >= text.size()) {
            if (problem.empty())
                problem = "decodeEscapedText: escape too near end of string: " + text;
            out += c;
            continue;
        }
        int high = mimedecoders::HexValue(static_cast<unsigned char>(text[i + 1]));
        int low = mimedecoders::HexValue(static_cast<unsigned char>(text[i + 2]));
        if (high < 0 || low < 0) {
            if (problem.empty())
                problem = "decodeEscapedText: invalid escape sequence \"" + text.substr(i, 3) + "\"";
            // Only the "=" is passed on here, and the next round goes on with the character after
            // it: "=G1" stays "=G1".
            out += c;
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        // Passes the two digits; the loop's own step passes the "=".
        i += 2;
    }
    if (reader && !problem.empty())
        reader->ReportDiagnostic(problem);
    return out;
}

// Runs the part decoder over the payload as if it were a part without a boundary. An object of its
// own leaves the state of the reader's part decoder untouched, and faults in the payload are
// reported through the given reader.
std::string decodeBase64Text(const std::string& text, messageReader* reader)
{
    std::istringstream in(text);
    base64MIMEdecoder decoder;
    decoder.Activate(&in, reader, "");
    std::string out;
    for (int c = decoder.NextDecodedChar(); c >= 0; c = decoder.NextDecodedChar())
        out += static_cast<char>(c);
    return out;
}
