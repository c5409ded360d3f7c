/*
 * Turns a raw mail stream into the lines or bytes that the tokenizer takes. NextLine takes a line
 * from one of three places, the line held back by unfolding, the active part decoder or the stream
 * itself, and puts it through the same chain of tests: message start, end of a header, unfolding,
 * field reading, boundary, rewriting. The fields gathered from a header are used at its empty
 * line, where ChoosePartReading picks the decoder. The decoder reads on from the same stream until
 * its part ends, and EndPart then passes the line it stopped at back into the chain. The decoder
 * pointers refer to members of the reader and are null outside a decoded part.
 */
#include "junk/reader/MessageReader.h"

#include "junk/AnnoyFilterError.h"
#include "junk/Dictionary.h"
#include "junk/reader/FlashText.h"
#include "junk/reader/HeaderText.h"
#include "junk/reader/Tokenizer.h"

#include <iostream>

namespace messagereader {

// White space as the header rules know it: bytes of 0x80 and above never are.
inline bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline bool StartsWith(const std::string& s, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so a long line is not
    // scanned.
    return s.rfind(prefix, 0) == 0;
}

inline char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
}

// Whether s begins with the lower-case prefix, compared without regard to ASCII case.
bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    // Only s is folded, so the prefix must be given in lower case: "X-Popfile-Link" matches
    // "x-popfile-link", but a capital in the prefix would match nothing. An s shorter than the
    // prefix fails at its end.
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || LowerAscii(s[i]) != prefix[i])
            return false;
    return true;
}

// A line of white space alone becomes empty. NextLine relies on this to see the end of a header in
// a CRLF message, where the line still holds a CR.
void TrimTrailingWhite(std::string& s)
{
    size_t n = s.size();
    while (n > 0 && IsWhite(static_cast<unsigned char>(s[n - 1])))
        --n;
    s.resize(n);
}

// "--" and the boundary at the start of the line.
bool IsBoundaryLine(const std::string& line, const std::string& boundary)
{
    // The length is tested first, so the two index reads stay inside the line. An empty boundary
    // would match any line that begins with "--", which is why NextLine rules that out before it
    // asks.
    return line.size() >= boundary.size() + 2 && line[0] == '-' && line[1] == '-' &&
           line.compare(2, boundary.size(), boundary) == 0;
}

// With the boundary "abc", "--abc--" closes the multipart and "--abc" opens its next part. The
// boundary test comes first and ensures that the second comparison starts within the line.
bool IsClosingLine(const std::string& line, const std::string& boundary)
{
    return IsBoundaryLine(line, boundary) && line.compare(2 + boundary.size(), 2, "--") == 0;
}

} // namespace messagereader


messageReader::messageReader() : messageReader(nullptr, 0) {}

// The Flash extractor is built without a source; ChoosePartReading points it at this reader when a
// Flash part comes.
messageReader::messageReader(std::istream* input, int tag)
    : m_input(input), m_tag(tag), m_flashExtractor(std::make_unique<flashTextExtractor>(nullptr))
{
}

// Defined here because the header only declares flashTextExtractor, and unique_ptr needs the
// complete type to delete it.
messageReader::~messageReader() = default;

void messageReader::ReportDiagnostic(const std::string& text)
{
    if (!IsJunkFilterVerbose())
        return;
    // Bad input is told once per message: a hostile message repeats the same fault
    // (or a fault per character) thousands of times, and would flood the log.
    if (m_reportsShown > kMaxReportsPerMessage || !m_reportsOfMessage.insert(text).second)
        return;
    std::ostream* stream = GetJunkDiagnosticStream();
    std::ostream& out = stream ? *stream : std::cerr;
    // The heading is written again when either value has changed since it was last shown. A report
    // made before the Message-ID field is read shows the first line alone; the next one after it
    // shows both.
    if (m_fromLine != m_shownFromLine || m_messageId != m_shownMessageId) {
        out << m_fromLine << '\n';
        if (!m_messageId.empty())
            out << "Message-ID: " << m_messageId << ":\n";
        m_shownFromLine = m_fromLine;
        m_shownMessageId = m_messageId;
    }
    // Texts one to eight are written. The ninth different one raises the count to 9 and writes the
    // closing line instead, and from then on the test above returns before the set can grow.
    if (++m_reportsShown > kMaxReportsPerMessage)
        out << "    Further problems of this message are not shown.\n";
    else
        out << "    " << text << '\n';
}

// getline removes the LF but leaves the CR of a CRLF line, which callers trim. A null stream
// counts as exhausted.
bool messageReader::ReadRawLine(std::string& out)
{
    return m_input && std::getline(*m_input, out);
}

int messageReader::NextByte()
{
    if (!m_mdp)
        throw AnnoyFilterError("mdp!=NULL");
    int c = m_mdp->NextDecodedChar();
    // The decoder stays active after its last byte. The next NextLine call then finds the part
    // over and lets EndPart take the line that ended it.
    if (c < 0)
        m_byteStreamMode = false;
    return c;
}

// The current boundary is not among these fields, because it outlives the part: the next part of
// the same multipart ends at it too.
void messageReader::ClearPartFields()
{
    m_partContentType.clear();
    m_partCharset.clear();
    m_partName.clear();
    m_partBoundary.clear();
    m_partTransferEncoding.clear();
    m_partFilename.clear();
}

// Only the pointers are dropped. The decoders are members and serve again once ChoosePartReading
// activates them for a later part.
void messageReader::DropDecoders()
{
    m_mdp = nullptr;
    m_interpreter = nullptr;
    m_appDecoder = nullptr;
    m_byteStreamMode = false;
}

void messageReader::EndPart(std::string& out)
{
    if (m_appDecoder) {
        // The extractor may stop before the part's end (a damaged file): the rest of
        // the part is still the decoder's, never lines of the message.
        while (m_mdp->NextDecodedChar() >= 0) {
        }
        m_appDecoder->Reset();
    }
    // Both facts must be taken from the decoder before DropDecoders clears the pointer. At the end
    // of the input there is no stopping line, so an empty one stands in and the next call finds
    // the stream exhausted.
    const bool hitEnd = m_mdp->HitEndOfFile();
    out = hitEnd ? std::string() : m_mdp->EndLine();
    // A part that ended at a "From " line ended its message: that line separates the
    // next one, as after an empty line (a part of a multipart message sets this with
    // its report; a single decoded body has no boundary to miss).
    if (!hitEnd && messagereader::StartsWith(out, "From "))
        m_previousLineBlank = true;
    ClearPartFields();
    DropDecoders();
    // An opening boundary line leads straight into the next part's header. A closing one ends this
    // multipart, and the enclosing boundary that ChoosePartReading had put on the stack becomes
    // current again.
    m_inPartHeader = !messagereader::IsClosingLine(out, m_boundary);
    if (!m_inPartHeader && !m_boundaryStack.empty()) {
        m_boundary = m_boundaryStack.back();
        m_boundaryStack.pop_back();
    }
}

void messageReader::StartMessage(const std::string& line)
{
    m_firstLineOfMessage = true;
    m_awaitingFirstMessage = false;
    m_inMessageHeader = true;
    m_isMime = false;
    m_inPartHeader = false;
    m_messageContentType.clear();
    m_messageCharset.clear();
    m_messageName.clear();
    m_messageTransferEncoding.clear();
    m_fromLine = line;
    m_messageId.clear();
    m_shownFromLine.clear();
    m_shownMessageId.clear();
    m_reportsOfMessage.clear();
    m_reportsShown = 0;
    // A closing line takes one boundary off the stack, so what is left here comes from a message
    // that ended inside a nested multipart. Left in place, it would become the current boundary at
    // some closing line of a later message.
    while (!m_boundaryStack.empty()) {
        ReportDiagnostic("Orphaned part boundary on stack: \"" + m_boundaryStack.back() + "\"");
        m_boundaryStack.pop_back();
    }
    ClearPartFields();
    DropDecoders();
}

// Finding the end of a folded field means reading one line too many. That line is kept in
// m_heldBackLine, and NextLine must take it before it reads the stream again. When the input ends
// first, nothing is held back.
void messageReader::UnfoldHeader(std::string& line)
{
    std::string next;
    while (ReadRawLine(next)) {
        size_t i = 0;
        while (i < next.size() && messagereader::IsWhite(static_cast<unsigned char>(next[i])))
            ++i;
        // A line of white space only is the empty line that ends the header (a CRLF
        // message's empty line is a lone CR), never a continuation.
        if (i == 0 || i == next.size()) {
            m_heldBackLine.swap(next);
            m_lookedAhead = true;
            return;
        }
        // The continuation's own line end (the CR of a CRLF message) would otherwise end
        // up inside the unfolded line, and in a boundary taken from it.
        messagereader::TrimTrailingWhite(next);
        // The continuation loses its leading blanks as well, so "text/plain;" followed by a tab
        // and "charset=big5" becomes "text/plain;charset=big5".
        line.append(next, i, std::string::npos);
    }
}

void messageReader::ReadMessageHeaderField(const std::string& line)
{
    std::string value;
    if (HeaderFieldValue(line, "message-id", value)) {
        m_messageId = value;
        m_shownMessageId.clear();
    }
    if (HeaderFieldValue(line, "content-type", value)) {
        std::string lc = line;
        LowercaseLatin1(lc);
        // The search starts just past the 13 characters of "content-type:". Offsets found in the
        // lower-case copy are used on the line itself, so both must keep the same length.
        size_t multipart = lc.find("multipart/", 13);
        size_t at = multipart == std::string::npos ? multipart : lc.find("boundary=", multipart);
        if (at != std::string::npos) {
            m_isMime = true;
            // 9 is the length of "boundary=". The boundary is cut from the line and not from the
            // lower-case copy, because boundary lines are compared exactly. For boundary="abc" the
            // start is the quote, and close - start - 1 gives the 3 characters inside.
            size_t start = at + 9;
            if (start < line.size() && line[start] == '"') {
                size_t close = line.find('"', start + 1);
                m_boundary = line.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
            } else {
                m_boundary = line.substr(std::min(start, line.size()));
            }
        }
        // Stored before the parameters are looked up, since those calls reuse the same variable.
        m_messageContentType = value;
        if (HeaderParameterValue(line, "charset", value)) {
            // CharsetPair compares with lower-case names.
            LowercaseLatin1(value);
            m_messageCharset = value;
        }
        if (HeaderParameterValue(line, "name", value))
            m_messageName = value;
    }
    if (HeaderFieldValue(line, "content-transfer-encoding", value))
        m_messageTransferEncoding = value;
}

void messageReader::ReadPartHeaderField(const std::string& line)
{
    std::string value;
    if (HeaderFieldValue(line, "content-type", value)) {
        m_partContentType = value;
        if (HeaderParameterValue(line, "charset", value)) {
            LowercaseLatin1(value);
            m_partCharset = value;
        }
        // Kept apart from the current boundary, which still ends this part. ChoosePartReading
        // makes it current if the part is a multipart/alternative.
        if (HeaderParameterValue(line, "boundary", value))
            m_partBoundary = value;
        if (HeaderParameterValue(line, "name", value))
            m_partName = value;
    } else if (HeaderFieldValue(line, "content-transfer-encoding", value)) {
        m_partTransferEncoding = value;
    } else if (HeaderFieldValue(line, "content-disposition", value)) {
        if (HeaderParameterValue(line, "filename", value))
            m_partFilename = value;
    }
}

// GB2312 and EUC-KR share one decoder, as both are read as EUC byte pairs; the interpreter makes
// the difference in the pseudo-words. When the result is false the two pointers are left as they
// were, so callers set them to null first.
bool messageReader::CharsetPair(const std::string& charset, MBCSdecoder*& decoder, MBCSinterpreter*& interpreter)
{
    if (messagereader::StartsWith(charset, "gb2312")) {
        decoder = &m_eucDecoder;
        interpreter = &m_gb2312Interpreter;
    } else if (charset == "big5") {
        decoder = &m_big5Decoder;
        interpreter = &m_big5Interpreter;
    } else if (charset == "utf-8") {
        decoder = &m_utf8Decoder;
        interpreter = &m_unicodeInterpreter;
    } else if (charset == "euc-kr") {
        decoder = &m_eucDecoder;
        interpreter = &m_krInterpreter;
    } else {
        return false;
    }
    return true;
}

// Runs at the empty line after a header. When it selects no decoder, m_mdp stays null and the
// part's lines come raw from the stream, with NextLine watching for the boundary.
void messageReader::ChoosePartReading()
{
    const std::string& type = m_partContentType;
    if (type == "multipart/alternative" && !m_partBoundary.empty()) {
        // The parts inside now end at the inner boundary. The outer one waits on the stack until
        // EndPart meets the inner closing line.
        m_boundaryStack.push_back(m_boundary);
        m_boundary = m_partBoundary;
    }
    // Decided before the tests below, which look at m_appDecoder: "image/vnd.rn-realflash" would
    // otherwise be skipped along with the other images.
    if (type == "application/x-shockwave-flash" || type == "image/vnd.rn-realflash") {
        m_flashExtractor->SetSource(this);
        m_appDecoder = m_flashExtractor.get();
    }
    if (!m_appDecoder && m_binaryDefinition && m_binaryDefinition->minLength > 0) {
        m_byteStreamMode = messagereader::StartsWith(type, "application/") ||
                           ((messagereader::StartsWith(type, "audio/") || messagereader::StartsWith(type, "image/")) &&
                            (IsExecutableFileName(m_partName) || IsExecutableFileName(m_partFilename)));
    }
    if (messagereader::StartsWith(type, "video/") || (messagereader::StartsWith(type, "image/") && !m_appDecoder)) {
        m_sinkDecoder.Activate(m_input, this, m_boundary);
        m_mdp = &m_sinkDecoder;
        return;
    }
    if (!(m_byteStreamMode || m_appDecoder || type == "plain/txt" || messagereader::StartsWith(type, "text/") ||
          type == "message/rfc822"))
        return;

    MBCSdecoder* decoder = nullptr;
    MBCSinterpreter* interpreter = nullptr;
    if (CharsetPair(m_partCharset, decoder, interpreter)) {
        // The interpreter works on lines after the transfer encoding has been undone, so a base64
        // part in Big5 goes through both stages.
        decoder->SetReporter(this);
        interpreter->SetDecoder(decoder);
        m_interpreter = interpreter;
    }

    // An encoding not named here goes to the sink: a part marked "x-uuencode" is read past and
    // yields no text.
    const std::string& encoding = m_partTransferEncoding;
    MIMEdecoder* mdp;
    if (encoding.empty() || messagereader::StartsWith(encoding, "7bit") || messagereader::StartsWith(encoding, "8bit") || encoding == "ascii")
        mdp = &m_identityDecoder;
    else if (encoding == "base64")
        mdp = &m_base64Decoder;
    else if (encoding == "quoted-printable")
        mdp = &m_quotedPrintableDecoder;
    else
        mdp = &m_sinkDecoder;
    // For a single-part message the boundary is empty, and the decoder runs until a "From " line
    // or the end of the input.
    mdp->Activate(m_input, this, m_boundary);
    m_mdp = mdp;

    // The enclosed message begins with a header of its own. With the decoder dropped again, its
    // lines come from the stream and are read as message header fields.
    if (type == "message/rfc822") {
        ClearPartFields();
        DropDecoders();
        m_inMessageHeader = true;
    }
}

// Markers and charset are matched in a lower-case copy, but the payload is cut from the line
// itself because Base64 distinguishes case. Once a word has been replaced, the text around it is
// in lower case too.
bool messageReader::DecodeEncodedWords(std::string& line)
{
    std::string lc = line;
    LowercaseLatin1(lc);
    if (lc.find("=?") == std::string::npos)
        return false;
    // Built as it goes: what precedes each word, then its decoded text.
    std::string out;
    size_t copied = 0;
    size_t from = 0;
    bool replaced = false;
    // The searches only move forward: each marker's next place is found once, so a
    // long line of words costs one pass.
    size_t q = 0, b = 0;
    bool qKnown = false, bKnown = false;
    for (;;) {
        size_t start = lc.find("=?", from);
        if (start == std::string::npos)
            break;
        // A marker not found stays not found: one missing after an earlier start is missing after
        // later ones as well.
        if (!qKnown || (q != std::string::npos && q < start + 2)) {
            q = lc.find("?q?", start + 2);
            qKnown = true;
        }
        if (!bKnown || (b != std::string::npos && b < start + 2)) {
            b = lc.find("?b?", start + 2);
            bKnown = true;
        }
        // The nearer of the two encodings, so that a B word before a Q word on the
        // same line is not read as one word reaching into the next.
        size_t mark = std::min(q, b);
        // The search starts behind the marker's second question mark. In "?q?=41" that mark and
        // the "=" of the first escape would otherwise pass for the end of the word. For
        // "=?utf-8?B?SGk=?=" the marker is at 7 and the end at 14, which leaves the 4 characters
        // "SGk=", decoded to "Hi".
        size_t close = mark == std::string::npos ? mark : lc.find("?=", mark + 3);
        if (close == std::string::npos) {
            // An unfinished word stays as text: the search moves past its "=?", while the copy
            // position remains behind and takes it along later.
            from = start + 2;
            continue;
        }
        const char etype = lc[mark + 1];
        const std::string charset = lc.substr(start + 2, mark - start - 2);
        const std::string payload = line.substr(mark + 3, close - mark - 3);
        std::string decoded;
        if (etype == 'q')
            decoded = decodeEscapedText(payload, this);
        else if (etype == 'b')
            decoded = decodeBase64Text(payload, this);
        else
            throw AnnoyFilterError("etype=='b'");

        MBCSdecoder* decoder = nullptr;
        MBCSinterpreter* interpreter = nullptr;
        if (charset.rfind("gb2312", 0) == 0 || charset == "big5" || charset == "utf-8" || charset == "euc-kr") {
            // A pair of its own: the part being read may be using the reader's pair.
            EUC_MBCSdecoder euc;
            Big5_MBCSdecoder big5;
            UTF_8_Unicode_MBCSdecoder utf8;
            GB2312_MBCSinterpreter gb;
            KR_MBCSinterpreter kr;
            Big5_MBCSinterpreter big5i;
            Unicode_MBCSinterpreter uni;
            if (charset == "big5") {
                decoder = &big5;
                interpreter = &big5i;
            } else if (charset == "utf-8") {
                decoder = &utf8;
                interpreter = &uni;
            } else if (charset == "euc-kr") {
                decoder = &euc;
                interpreter = &kr;
            } else {
                decoder = &euc;
                interpreter = &gb;
            }
            // The chosen pair lives only until the end of this block, so the decoding is done here
            // and just the resulting string leaves it.
            decoder->SetReporter(this);
            interpreter->SetDecoder(decoder);
            decoded = interpreter->DecodeLine(decoded);
        } else if (!(charset.rfind("iso-8859", 0) == 0 || charset == "us-ascii")) {
            // The text is kept all the same, as the single bytes that the transfer decoding gave.
            ReportDiagnostic("Header line: no interpreter for (" + charset + ") character set.");
        }
        out.append(lc, copied, start - copied);
        out += decoded;
        copied = from = close + 2;
        replaced = true;
    }
    if (!replaced)
        return false;
    out.append(lc, copied, std::string::npos);
    line.swap(out);
    return true;
}

bool messageReader::NextLine(std::string& out)
{
    // A further round is made only for a header line that is dropped; other lines are returned in
    // the round that read them.
    for (;;) {
        // Obtain a line.
        bool partOver = false;
        // This line has already been taken from the stream, so it comes before anything still to
        // be read.
        if (m_lookedAhead) {
            out.swap(m_heldBackLine);
            m_lookedAhead = false;
        } else if (m_mdp) {
            partOver = m_appDecoder ? !m_appDecoder->NextString(out) : !m_mdp->NextDecodedLine(out);
        } else if (!ReadRawLine(out)) {
            return false;
        }
        // The line handed back goes through the tests below like a raw one, so a boundary or "From
        // " line that stopped the decoder is acted on in this same round.
        if (partOver)
            EndPart(out);

        // Message start.
        if ((m_previousLineBlank && messagereader::StartsWith(out, "From ")) ||
            (m_awaitingFirstMessage && !out.empty() && !messagereader::IsWhite(static_cast<unsigned char>(out[0]))))
            StartMessage(out);
        else
            m_firstLineOfMessage = false;

        messagereader::TrimTrailingWhite(out);
        // Noted for the next round, where a "From " line counts as a message start only after an
        // empty line. In running text it stays text.
        m_previousLineBlank = out.empty();

        // The empty line that ends a header.
        if ((m_inMessageHeader || m_inPartHeader) && out.empty()) {
            if (m_inMessageHeader && !m_isMime && !m_messageTransferEncoding.empty()) {
                // A single-part message with a transfer encoding: its body is one part.
                m_partContentType = m_messageContentType;
                m_partCharset = m_messageCharset;
                m_partName = m_messageName;
                m_partTransferEncoding = m_messageTransferEncoding;
                m_isMime = true;
                // The member may still hold the boundary of an earlier message, which must not end
                // this body.
                m_boundary.clear();
            }
            // Cleared before the choice is made, because ChoosePartReading sets m_inMessageHeader
            // again for a message/rfc822 part.
            m_inPartHeader = false;
            m_inMessageHeader = false;
            if (m_isMime)
                ChoosePartReading();
            return true;
        }

        const bool spoofed = m_inMessageHeader && messagereader::StartsWithNoCase(out, "x-annoyance-filter-");

        if (m_inMessageHeader || m_inPartHeader)
            UnfoldHeader(out);

        // Dropped only after unfolding, so that its continuation lines go with it.
        if (spoofed) {
            ReportDiagnostic("Spoofed header rejected: " + out);
            continue;
        }

        if (m_inMessageHeader) {
            // The fields are read before the encoded words are decoded, since that step may turn
            // the line into lower case and would spoil a boundary.
            ReadMessageHeaderField(out);
            DecodeEncodedWords(out);
        }
        if (m_isMime && m_inPartHeader)
            ReadPartHeaderField(out);

        // Text before the first part and parts without a decoder arrive as raw lines, so their
        // boundary is noticed here and not by a decoder. A closing line is left out because no
        // part header follows it.
        if (m_isMime && !m_inMessageHeader && !m_boundary.empty() && messagereader::IsBoundaryLine(out, m_boundary) &&
            !messagereader::IsClosingLine(out, m_boundary)) {
            m_inPartHeader = true;
            m_partContentType.clear();
            m_partCharset.clear();
            m_partBoundary.clear();
            m_partTransferEncoding.clear();
        }

        // Header lines are left alone here, and so is a boundary line, which has just set
        // m_inPartHeader.
        if (m_interpreter && !m_inMessageHeader && !m_inPartHeader)
            out = m_interpreter->DecodeLine(out);

        if (m_inMessageHeader &&
            (messagereader::StartsWithNoCase(out, "x-text-classification") || messagereader::StartsWithNoCase(out, "x-popfile-link") ||
             (out.size() > 7 && messagereader::StartsWithNoCase(out, "x-pelbo"))))
            continue;

        return true;
    }
}
