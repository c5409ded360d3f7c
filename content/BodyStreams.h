// Streams that move message bytes between the store, the body parser and the senders.
//
// The body parser of the body tasks finds where a message's parts lie while it reads
// the article: it appends one record per part to the stream's part list and hands every
// byte it has consumed back to the stream (Passed), in order, so that the stream's
// position is the stored offset of the next byte. The parser lives with the body
// tasks, which install its factory; the streams here drive it:
//   IndexerBodyStream  runs it over an article already stored, only to find the parts;
//   CopierBodyStream   runs it while copying an article into another block file, which
//                      stores the copy with a fresh part table;
//   IMsgStream         reads a message formatter's output as an input stream;
//   AttachedMsgStream  reads a message a composition attaches.
#pragma once

#include "store/StoreStream.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

class ArticleList;
class AttachmentList;
class BlkFile;

// What the parser sees of the stream it runs in.
class BodyStreamBase {
public:
    virtual ~BodyStreamBase() = default;

    // The list the parser appends the parts to.
    virtual AttachmentList& GetParts() = 0;
    // The header of the message (or of an embedded one) has been read; after the
    // message's own header, before its blank line; the message's end.
    virtual void OnHeaderParsed() {}
    virtual void OnAfterHeader() {}
    virtual void OnEndOfMessage() {}
    // The stored offset of the next byte.
    virtual uint64_t GetPosition() const = 0;
    // The parser consumed these bytes (in order, each once).
    virtual void Passed(const char* data, size_t n) = 0;
    virtual void SetPosition(uint64_t offset) = 0;
    virtual ArticleList* GetOwner() const = 0;
};

// The body parser: fed in pieces, finished once.
class BodyParser {
public:
    virtual ~BodyParser() = default;
    virtual void Input(const char* data, size_t n) = 0;
    virtual void Finish() = 0;
};

// Makes a parser that reports to the stream. The body tasks install it; without one
// an indexer run finds no parts and a copy stores the article with its bytes alone.
using BodyParserFactory = std::unique_ptr<BodyParser> (*)(BodyStreamBase& stream);
BodyParserFactory SetBodyParserFactory(BodyParserFactory factory);

class IndexerBodyStream : public BodyStreamBase {
public:
    IndexerBodyStream(AttachmentList& parts, ArticleList* owner) : m_parts(parts), m_owner(owner) {}

    // Parses the reader's bytes from its position in 4096-byte pieces; the offsets of
    // the parts start at articleStart.
    void Run(StoreReader& reader, uint32_t articleStart);

    AttachmentList& GetParts() override { return m_parts; }
    uint64_t GetPosition() const override { return m_position; }
    void Passed(const char*, size_t n) override { m_position += n; }
    void SetPosition(uint64_t offset) override { m_position = offset; }
    ArticleList* GetOwner() const override { return m_owner; }

private:
    AttachmentList& m_parts;
    ArticleList* m_owner;
    uint64_t m_position = 0;
};

class CopierBodyStream : public BodyStreamBase {
public:
    // indexLine: the copy's index line, LF included. extraHeader: lines put among the
    // copied header lines. sourceId goes to offset 22 of the copy's head.
    CopierBodyStream(BlkFile* destination, std::string indexLine, std::string extraHeader, ArticleList* owner,
                     bool copierFlag, uint32_t sourceId);
    ~CopierBodyStream() override;

    // Copies the reader's bytes from its position and returns the new stream id.
    uint32_t Run(StoreReader& reader);

    AttachmentList& GetParts() override;
    void OnAfterHeader() override;
    uint64_t GetPosition() const override;
    void Passed(const char* data, size_t n) override;
    void SetPosition(uint64_t) override {}
    ArticleList* GetOwner() const override { return m_owner; }
    // The copying code's flag, for the parser.
    bool IsCopierFlag() const { return m_copierFlag; }

private:
    void Write(const char* data, size_t n);

    BlkFile* m_destination;
    std::string m_indexLine;
    std::string m_extraHeader;
    ArticleList* m_owner;
    bool m_copierFlag;
    uint32_t m_sourceId;
    uint32_t m_newStreamId = 0;
    bool m_headerEnded = false;
    std::unique_ptr<AttachmentList> m_parts;
    std::unique_ptr<StoreWriter> m_writer;
};

// The source of an outgoing message's text: its formatter.
class MsgFormatterSource {
public:
    virtual ~MsgFormatterSource() = default;
    // Up to n more bytes of the formatted message; 0 at its end.
    virtual size_t Read(char* out, size_t n) = 0;
};

// Reads the formatter 4096 bytes at a time and keeps up to 32 of the bytes already
// read for putting back.
class IMsgStreamBuf : public std::streambuf {
public:
    static constexpr size_t kPutBack = 32;
    static constexpr size_t kData = 4096;

    explicit IMsgStreamBuf(MsgFormatterSource& formatter) : m_formatter(formatter) { setg(m_buffer, m_buffer + kPutBack, m_buffer + kPutBack); }

protected:
    int_type underflow() override;
    int_type pbackfail(int_type c) override;

private:
    MsgFormatterSource& m_formatter;
    char m_buffer[kPutBack + kData];
};

class IMsgStream : public std::istream {
public:
    explicit IMsgStream(MsgFormatterSource& formatter) : std::istream(nullptr), m_buf(formatter) { rdbuf(&m_buf); }

private:
    IMsgStreamBuf m_buf;
};

// The input stream over a message a composition attaches. Whatever keeps that message
// readable (its folder's open list) is held until the stream is destroyed.
class AttachedMsgStream : public IStreamStore {
public:
    AttachedMsgStream(std::shared_ptr<void> keepOpen, BlkFile* file, uint32_t firstBlock, uint32_t start,
                      uint32_t length);

private:
    std::shared_ptr<void> m_keepOpen;
};
