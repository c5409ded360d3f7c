/*
 * Drives a body parser over message bytes and adapts outgoing text to standard input streams. Both
 * Run methods create a parser through the installed factory, feed it pieces until the reader
 * returns 0, then finish it. While copying, the parser's Passed calls do the writing, so the
 * writer's length serves as the parser's position; while indexing, Passed just advances a counter.
 * The formatter buffer refills itself on demand and carries a few old bytes across each refill.
 */
#include "content/BodyStreams.h"

#include "content/Attachment.h"
#include "content/MimeDecoder.h"
#include "store/BlkFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace bodystreams {

constexpr size_t kPiece = 4096;
BodyParserFactory g_factory = nullptr;

std::unique_ptr<BodyParser> MakeParser(BodyStreamBase& stream)
{
    return g_factory ? g_factory(stream) : nullptr;
}

} // namespace bodystreams

// Each Run asks for the factory anew, so a change takes effect from the next run. The previous
// factory is returned so that the caller can put it back.
BodyParserFactory SetBodyParserFactory(BodyParserFactory factory)
{
    BodyParserFactory previous = bodystreams::g_factory;
    bodystreams::g_factory = factory;
    return previous;
}

// ---- the indexer ---------------------------------------------------------------------------

void IndexerBodyStream::Run(StoreReader& reader, uint32_t articleStart)
{
    // Set before the parser is made, because the parser may ask for the position as soon as it has
    // the stream.
    m_position = articleStart;
    std::unique_ptr<BodyParser> parser = bodystreams::MakeParser(*this);
    if (!parser)
        return;
    std::vector<char> piece(bodystreams::kPiece);
    for (;;) {
        uint32_t n = reader.Read(piece.data(), uint32_t(piece.size()));
        if (n == 0)
            break;
        parser->Input(piece.data(), n);
    }
    parser->Finish();
}

// ---- the copier ----------------------------------------------------------------------------

CopierBodyStream::CopierBodyStream(BlkFile* destination, std::string indexLine, std::string extraHeader,
                                   ArticleList* owner, bool copierFlag, uint32_t sourceId)
    : m_destination(destination), m_indexLine(std::move(indexLine)), m_extraHeader(std::move(extraHeader)),
      m_owner(owner), m_copierFlag(copierFlag), m_sourceId(sourceId), m_parts(std::make_unique<AttachmentList>())
{
}

// Defined here because the header merely declares AttachmentList, and unique_ptr needs the
// complete type to delete it.
CopierBodyStream::~CopierBodyStream() = default;

AttachmentList& CopierBodyStream::GetParts() { return *m_parts; }

uint64_t CopierBodyStream::GetPosition() const { return m_writer ? m_writer->GetLength() : 0; }

void CopierBodyStream::Write(const char* data, size_t n)
{
    if (n > 0)
        m_writer->Write(data, uint32_t(n));
}

void CopierBodyStream::Passed(const char* data, size_t n) { Write(data, n); }

void CopierBodyStream::OnAfterHeader()
{
    // The extra lines stand among the copied header lines, before the blank line.
    if (!m_headerEnded && !m_extraHeader.empty())
        Write(m_extraHeader.data(), m_extraHeader.size());
    // Set even when there are no extra lines, so a later call, as for an embedded message's
    // header, adds nothing.
    m_headerEnded = true;
}

uint32_t CopierBodyStream::Run(StoreReader& reader)
{
    // The copy: the 32-byte head (written last), the index line, the article, the
    // part table.
    m_writer = std::make_unique<StoreWriter>();
    m_writer->Open(m_destination);
    // Zeros reserve the head's place, so that offsets measured from here on already count it.
    static const char head[32] = {};
    m_writer->Write(head, sizeof head);
    Write(m_indexLine.data(), m_indexLine.size());
    uint32_t indexLength = uint32_t(m_indexLine.size());
    // Taken before the parser runs: with a 40-byte index line the article starts at 32 + 40 = 72.
    uint32_t articleStart = m_writer->GetLength();

    std::unique_ptr<BodyParser> parser = bodystreams::MakeParser(*this);
    std::vector<char> piece(bodystreams::kPiece);
    for (;;) {
        uint32_t n = reader.Read(piece.data(), uint32_t(piece.size()));
        if (n == 0)
            break;
        // Without a parser the article is copied as it is.
        if (parser)
            parser->Input(piece.data(), n);
        else
            Write(piece.data(), n);
        RunDecodeYield();
    }
    // Finish must come before the part table: it may still pass bytes to be written or append
    // parts.
    if (parser)
        parser->Finish();
    m_parts->WritePartTable(*m_writer, int32_t(indexLength), articleStart, 0, m_sourceId);
    // No sync per message: a copy of many messages syncs the file once, before the
    // index names any of them (every caller does).
    m_writer->Commit();
    m_newStreamId = m_writer->GetFirstBlock();
    m_writer.reset();
    return m_newStreamId;
}

// ---- outgoing text ----------------------------------------------------------------------------

IMsgStreamBuf::int_type IMsgStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // Keep the last bytes read (at most kPutBack) just before the new data.
    size_t keep = std::min(kPutBack, size_t(gptr() - (m_buffer + kPutBack)));
    // After a full 4096-byte read, the last 32 bytes move to the front of the buffer; after a
    // 10-byte read, keep is 10 and they land at offsets 22 to 31. New data starts at offset 32
    // either way.
    std::memmove(m_buffer + kPutBack - keep, gptr() - keep, keep);
    size_t n = m_formatter.Read(m_buffer + kPutBack, kData);
    if (n == 0) {
        setg(m_buffer + kPutBack - keep, m_buffer + kPutBack, m_buffer + kPutBack);
        return traits_type::eof();
    }
    setg(m_buffer + kPutBack - keep, m_buffer + kPutBack, m_buffer + kPutBack + n);
    return traits_type::to_int_type(*gptr());
}

// Steps back one byte if any kept byte remains, storing c there unless c is eof. not_eof makes the
// result differ from eof, which would mean failure.
IMsgStreamBuf::int_type IMsgStreamBuf::pbackfail(int_type c)
{
    if (gptr() <= eback())
        return traits_type::eof();
    gbump(-1);
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        *gptr() = traits_type::to_char_type(c);
    return traits_type::not_eof(c);
}

// ---- attached messages ----------------------------------------------------------------------

AttachedMsgStream::AttachedMsgStream(std::shared_ptr<void> keepOpen, BlkFile* file, uint32_t firstBlock,
                                     uint32_t start, uint32_t length)
    : IStreamStore(file, firstBlock, start), m_keepOpen(std::move(keepOpen))
{
    // The range bounds reading to the length bytes of the attached message.
    GetReader().SetRange(firstBlock, start, length);
}
