// Turns one composed message into the exact text that goes to a news or mail server:
// the header block, the MIME structure, the text in its charset and transfer encoding,
// the signature and tag line, and the encoded attachments, cut into several articles
// when the message is long, carries its text in an article of its own, or cancels
// several articles.
//
// The formatter is a pull stream: Begin once, then for every article NextArticle and
// Read until it returns 0; NextArticle returns false when all are done. Read applies
// the transport's dot-stuffing (a line beginning with "." gets a second one); the
// terminating "." line is the transport's.
//
// A formatter works on its own copy of the message's header fields, and everything it
// makes up (the time, the MIME boundaries, the Message-IDs and the partial id) goes
// into the pass record handed to Begin. A later pass over the same message with that
// record (after a lost connection) produces the same bytes.
#pragma once

#include "base/Ptr.h"
#include "compose/format/MsgEncoders.h"
#include "content/BodyStreams.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class Attachment;
class Charset;
class Message;
class MessageProps;
class PartIterator;

// What one formatting pass made up; empty before the first pass, reused by later ones.
struct FormatterPass {
    bool filled = false;
    uint32_t time = 0;                   // seconds since 1970 when the first pass began
    std::string mixedBoundary;
    std::string digestBoundary;
    std::string partialId;
    // Every Message-ID the formatter generated, in the order it generated them: one
    // per article after the first, and the ones a message/partial split makes.
    std::vector<std::string> messageIds;
    // Boundaries made again for the second and later articles of a cancel message.
    std::vector<std::string> laterBoundaries;
};

class MsgFormatter : public MsgFormatterSource {
public:
    using Encoder = MsgEncoder;

    enum FormatterState : int {
        ArticleStart = 0,
        MessageHeaders = 1,
        TextBoundary = 2,
        TextPartHeaders = 3,
        BodyText = 4,
        TextPart = 5,
        SignatureText = 6,
        AttachmentBoundary = 7,
        AttachmentHeaders = 8,
        AttachmentBody = 9,
        ClosingBoundary = 10,
        ArticleEnd = 11,
        ArticleDone = 12,
        DigestBoundary = 13,
        DigestHeaders = 14,
        DigestDelimiter = 15,
        DigestMessage = 16,
        DigestClose = 17,
        MessageSeparator = 18,
    };

    // The message is not owned and must outlive the formatter.
    explicit MsgFormatter(Message* message);
    ~MsgFormatter() override;
    MsgFormatter(const MsgFormatter&) = delete;
    MsgFormatter& operator=(const MsgFormatter&) = delete;

    // Plans the whole message. asMail: for the mail-sending task (else posting);
    // noSplit forbids splitting and a separate text article. A missing attachment file
    // raises XError 11309.
    void Begin(const MessageProps& props, bool asMail, bool noSplit, FormatterPass& pass);
    // Prepares the next article: its subject and a size estimate. False when all
    // articles are done.
    bool NextArticle(std::string& subjectOut, uint32_t& sizeOut);
    // The next bytes of the current article; 0 at its end.
    size_t Read(char* buffer, size_t count) override;
    uint32_t GetTime() const { return m_time; }
    // Writes the content fields of one part into target: the text part, or the current
    // file attachment (the digest when there is none).
    void WritePartHeaders(MsgFields& target, bool textPart, bool inlineBinaries);

    // The formatter's copy of the message's fields as the current article has them.
    const MsgFields& GetFields() const { return *m_fields; }
    uint32_t GetArticleCount() const { return m_articleCount; }

private:
    void Analyze(bool bodyHasText, bool digest);
    void MakeIterators();
    std::string MakeBoundary(std::string& passSlot);
    std::string Delimiter(const std::string& boundary, bool digest, bool close) const;
    void NewMessageId(MsgFields& target, uint32_t time);
    void PreparePartial();
    void ChooseTextCharset(MimeMapRef& map, std::istream* attached);
    // The map of the message's own text: its locale's conversion and the charset its
    // characters choose.
    void PrepareTextMap(MimeMapRef& map);
    Attachment* CurrentFile() const;
    Attachment* CurrentMessage() const;
    Attachment* CurrentText() const;

    // The table's "when the output is exhausted" step of the current state.
    void Step();
    void Enter(FormatterState state, Encoder* encoder);
    void Continue(FormatterState state);
    void AfterText();
    void AfterSignature();
    void StartAttachmentBody();
    void EndArticle();
    bool InDataState() const;
    bool SplitPossible() const;
    size_t CopyStuffed(char* out, size_t room, size_t breakAfter);

    Message* m_message;
    FormatterPass* m_pass = nullptr;
    Ptr<MsgFields> m_fields;
    Ptr<MsgFields> m_enclosedFields;
    std::string m_partialId;
    std::string m_subject;
    std::string m_yencSuffix;
    uint32_t m_binaryEncoding = 0;
    uint32_t m_partCount = 0;
    bool m_hasText = false;
    bool m_hasDigest = false;
    bool m_separateText = false;
    bool m_inlineBinaries = false;
    bool m_asMail = false;
    bool m_isMail = false;
    uint32_t m_partSize = 0;
    uint32_t m_yencBytesPerPart = 0;
    uint32_t m_articleCount = 1;
    uint32_t m_articleNumber = 1;
    uint32_t m_articlesShown = 0;
    uint32_t m_articlesDone = 0;
    bool m_mixed = false;
    uint32_t m_articleBytes = 0;
    uint32_t m_firstSize = 0;
    uint64_t m_restSize = 0;
    uint64_t m_textPartSize = 0;
    std::string m_mixedBoundary;
    std::string m_digestBoundary;
    std::string m_contentType;
    uint32_t m_time = 0;
    std::string m_signature;
    std::unique_ptr<PartIterator> m_textParts;
    std::unique_ptr<PartIterator> m_fileParts;
    std::unique_ptr<PartIterator> m_messageParts;
    uint32_t m_folderLocale = 0;
    uint32_t m_messageLocale = 0;
    int m_transferEncoding = 0;
    uint32_t m_partLocale = 0;
    bool m_isTextPart = false;
    FormatterState m_state = ArticleStart;
    FormatterState m_savedState = ArticleStart;
    Ptr<Encoder> m_encoder;
    Ptr<Encoder> m_savedEncoder;
    // The body text of the article being written (the text encoder reads it).
    std::unique_ptr<std::istream> m_bodyText;
    const char* m_chunk = nullptr;
    size_t m_chunkLength = 0;
    // The chunk is whole lines (the encoder's IsLineBatch).
    bool m_lineChunk = false;
    // The rest of a chunk cut at a split, handed out after the next article's header.
    const char* m_savedChunk = nullptr;
    size_t m_savedChunkLength = 0;
    bool m_savedLineChunk = false;
    int m_dotState = 0;
    // The last byte the current article delivered ('\n' before the first): an article
    // is split only after a line end, and one that ends without gets CR LF.
    char m_lastByte = '\n';
    bool m_isCancel = false;
    std::string m_control;
    size_t m_cancelCursor = 0;
    size_t m_laterBoundaryCount = 0;
    size_t m_messageIdCount = 0;
    const Charset* m_charset = nullptr;
    bool m_autoCharset = false;
    MimeMapRef m_headerMap;
    MimeMapRef m_bodyMap;
    bool m_explicitEncoding = false;
    uint32_t m_textEncoding = 1;
    bool m_mimeHeaders = false;
};
