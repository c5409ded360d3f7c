// The junk filter's own reader of raw message text. It walks a byte stream holding
// one message or a whole mailbox of them and hands the tokenizer the text one line at
// a time: header lines (unfolded), body lines and the decoded text of MIME parts; or,
// for parts scanned as binary, their decoded bytes one at a time. On the way it picks
// how each MIME part is read: text parts are decoded and, for Chinese, Korean and
// UTF-8 text, rewritten into pseudo-words; images and video are skipped; application
// parts are scanned as bytes; Flash parts go through the Flash text extractor. Header
// lines that this filter or other mail classifiers write are dropped, so that their
// verdicts never feed back into the counts.
//
// The decoders report through ReportDiagnostic and set the previous-line-blank flag
// when a message ends inside a part; test doubles derive from this class for that.
//
// A reader belongs to the one call that built it and runs on its thread; it never
// owns the stream (any seekable stream over the message in memory serves).
#pragma once

#include "junk/reader/MbcsDecoders.h"
#include "junk/reader/MimeDecoders.h"

#include <istream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class applicationStringParser;
class flashTextExtractor;
class tokenDefinition;

class messageReader {
public:
    // A reader over no stream: NextLine returns false at once. What the decoders'
    // test doubles build on.
    messageReader();
    messageReader(std::istream* input, int tag);
    virtual ~messageReader();
    messageReader(const messageReader&) = delete;
    messageReader& operator=(const messageReader&) = delete;

    // The next line for the tokenizer, without its line end; false when the input
    // is exhausted.
    bool NextLine(std::string& out);
    // The next decoded byte (0-255) of the current part, or -1 at its end, which
    // also ends byte-stream mode. Requires an active decoder. Virtual so that the
    // Flash extractor can be driven from bytes alone.
    virtual int NextByte();

    // Shown only while the junk filter is verbose, to the diagnostic stream when one
    // is set, else to the standard error stream: the current message's first line and
    // Message-ID once per message, then the text indented by four spaces. A text is
    // told once per message, and after eight texts one line says that the message's
    // further problems are not shown.
    virtual void ReportDiagnostic(const std::string& text);
    void ReportDiagnostic(const std::ostringstream& text) { ReportDiagnostic(text.str()); }
    virtual void SetPreviousLineBlank(bool blank) { m_previousLineBlank = blank; }
    bool PreviousLineBlank() const { return m_previousLineBlank; }

    int Tag() const { return m_tag; }
    // The line just delivered started a message.
    bool FirstLineOfMessage() const { return m_firstLineOfMessage; }
    // The tokenizer takes the current part's decoded bytes instead of lines.
    bool ByteStreamMode() const { return m_byteStreamMode; }
    // Parts are scanned as bytes only while a binary token definition with a minimum
    // length above 0 is set (the tokenizer sets its own).
    void SetBinaryTokenDefinition(const tokenDefinition* btd) { m_binaryDefinition = btd; }

    const std::string& MessageId() const { return m_messageId; }
    const std::string& Boundary() const { return m_boundary; }
    bool IsMime() const { return m_isMime; }
    bool InMessageHeader() const { return m_inMessageHeader; }
    bool InPartHeader() const { return m_inPartHeader; }

private:
    bool ReadRawLine(std::string& out);
    void EndPart(std::string& out);
    void StartMessage(const std::string& line);
    void ClearPartFields();
    void DropDecoders();
    void UnfoldHeader(std::string& line);
    void ReadMessageHeaderField(const std::string& line);
    void ReadPartHeaderField(const std::string& line);
    void ChoosePartReading();
    // Chooses the multi-byte pair for a charset; false when there is none.
    bool CharsetPair(const std::string& charset, MBCSdecoder*& decoder, MBCSinterpreter*& interpreter);
    // Decodes the encoded words of a header line in place; false when there are none.
    bool DecodeEncodedWords(std::string& line);

    std::istream* m_input = nullptr;
    int m_tag = 0;
    std::string m_heldBackLine;
    bool m_lookedAhead = false;
    bool m_firstLineOfMessage = false;
    bool m_awaitingFirstMessage = true;
    bool m_previousLineBlank = true;
    bool m_inMessageHeader = false;
    std::string m_fromLine;
    std::string m_messageId;
    std::string m_shownFromLine;
    std::string m_shownMessageId;
    // The texts told for the current message, and how many lines they took.
    static constexpr int kMaxReportsPerMessage = 8;
    std::set<std::string> m_reportsOfMessage;
    int m_reportsShown = 0;
    std::string m_messageContentType;
    std::string m_messageCharset;
    std::string m_messageName;
    std::string m_messageTransferEncoding;
    std::string m_boundary;
    bool m_isMime = false;
    bool m_inPartHeader = false;
    std::vector<std::string> m_boundaryStack;
    std::string m_partContentType;
    std::string m_partCharset;
    std::string m_partName;
    std::string m_partBoundary;
    std::string m_partTransferEncoding;
    std::string m_partFilename;

    MIMEdecoder* m_mdp = nullptr;
    identityMIMEdecoder m_identityDecoder;
    base64MIMEdecoder m_base64Decoder;
    quotedPrintableMIMEdecoder m_quotedPrintableDecoder;
    sinkMIMEdecoder m_sinkDecoder;

    MBCSinterpreter* m_interpreter = nullptr;
    EUC_MBCSdecoder m_eucDecoder;
    GB2312_MBCSinterpreter m_gb2312Interpreter;
    KR_MBCSinterpreter m_krInterpreter;
    Big5_MBCSdecoder m_big5Decoder;
    Big5_MBCSinterpreter m_big5Interpreter;
    UTF_8_Unicode_MBCSdecoder m_utf8Decoder;
    Unicode_MBCSinterpreter m_unicodeInterpreter;

    applicationStringParser* m_appDecoder = nullptr;
    std::unique_ptr<flashTextExtractor> m_flashExtractor;
    bool m_byteStreamMode = false;
    const tokenDefinition* m_binaryDefinition = nullptr;
};
