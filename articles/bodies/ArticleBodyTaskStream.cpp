#include "articles/bodies/ArticleBodyTaskStream.h"

#include "articles/ArticleList.h"
#include "articles/bodies/BodyTask.h"
#include "articles/bodies/RetrieveBodiesList.h"
#include "content/MsgFields.h"
#include "store/GroupProps.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace articlebodystream {

// True when the header line at text (up to its line end) is a field of that name.
bool IsField(const char* text, size_t length, const char* name)
{
    size_t n = strlen(name);
    if (length <= n || text[n] != ':')
        return false;
    return strncasecmp(text, name, n) == 0;
}

// A section's line as stored: a complete line gets its CR and line end written behind
// the text (the line buffer keeps room there). The stored length.
uint32_t WithLineEnd(const char* text, uint32_t length, bool complete, char terminator)
{
    if (!complete)
        return length;
    char* end = const_cast<char*>(text) + length;
    end[0] = '\r';
    end[1] = terminator;
    return length + 2;
}

// Copies received bytes into the room a section stream offers, as much as fits at a
// time; false once the stream has taken the section's end, rest then being the bytes
// of data behind it.
bool CopyIntoRoom(WinSockReceiver& stream, const char* data, size_t length, size_t& rest)
{
    while (length > 0) {
        size_t free = 0;
        char* into = stream.ReceiveRoom(free);
        const size_t n = std::min(length, free);
        memcpy(into, data, n);
        if (!stream.ReceivedInRoom(n)) {
            rest = stream.UnusedTail() + (length - n);
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

} // namespace articlebodystream

std::string DropGroupFields(const char* header, uint32_t length)
{
    std::string out;
    out.reserve(length);
    bool dropping = false;
    size_t at = 0;
    while (at < length) {
        const char* end = static_cast<const char*>(memchr(header + at, '\n', length - at));
        size_t next = end ? size_t(end - header) + 1 : length;
        const char* line = header + at;
        size_t lineLength = next - at;
        bool continuation = line[0] == ' ' || line[0] == '\t';
        if (!continuation)
            dropping = articlebodystream::IsField(line, lineLength, ArticleBodyTaskStream::kGroupField);
        if (!dropping)
            out.append(line, lineLength);
        at = next;
    }
    return out;
}

// ---- ProgressBatch ----

void ProgressBatch::Flush()
{
    if (m_lines == 0)
        return;
    const uint32_t lines = m_lines;
    m_lines = 0;
    m_owner->AdvanceProgress(lines * m_weight);
}

// ---- ArticleBodyTaskStream ------------------------------------------------------------------

ArticleBodyTaskStream::ArticleBodyTaskStream(BodySubTask* owner, bool multiSection, bool anyFileType, bool flag,
                                             const std::string& groupName)
    : BodyTaskStream(!multiSection, true, anyFileType, true, false), m_owner(owner), m_progress(owner, 1),
      m_multiSection(multiSection), m_flag(flag), m_headerLine(std::string(kGroupField) + ": " + groupName + "\r\n")
{
    // A binary's data lines (most of a big article) go through in runs.
    TakeLineRuns(true);
}

void ArticleBodyTaskStream::OnLine(const char* text, bool complete, bool continued, char terminator)
{
    BodyTaskStream::OnLine(text, complete, continued, terminator);
    m_progress.Add();
}

size_t ArticleBodyTaskStream::TakeLines(const char* data, size_t length, bool dotted, uint32_t& lines)
{
    const size_t taken = BodyTaskStream::TakeLines(data, length, dotted, lines);
    m_progress.Add(lines);
    return taken;
}

bool ArticleBodyTaskStream::OnReceive(const char* data, size_t length)
{
    const bool more = BodyTaskStream::OnReceive(data, length);
    m_progress.Flush();
    return more;
}

void ArticleBodyTaskStream::OnHeader(const MsgFields& fields)
{
    BodyTaskStream::OnHeader(fields);
    m_headerNext = true;
}

void ArticleBodyTaskStream::OnHeaderDone()
{
    m_headerNext = false;
    EmitBodyText(m_headerLine);
}

void ArticleBodyTaskStream::OnBodyLine(const char* text, uint32_t length)
{
    if (!m_headerNext) {
        BodyTaskStream::OnBodyLine(text, length);
        return;
    }
    // The article's own header: a group line it carries (from whatever program
    // posted or relayed it) would stand beside the one this retrieval writes.
    m_headerNext = false;
    std::string header = DropGroupFields(text, length);
    BodyTaskStream::OnBodyLine(header.data(), uint32_t(header.size()));
}

ArticleList* ArticleBodyTaskStream::GetArticleList()
{
    RetrieveBodiesList* list = m_owner->GetItem().GetList();
    return list ? list->GetArticleList() : nullptr;
}

bool ArticleBodyTaskStream::GetFolderSettings(BodyFolderSettings& settings)
{
    ArticleList* list = GetArticleList();
    if (!list)
        return false;
    settings = BodyFolderSettings();
    GroupPropsBase props(true);
    list->GetGroupProps(props, true);
    BodyTask* task = m_owner->GetOwner();
    if (task && task->UsesGivenDir())
        settings.attachmentDir = task->GetGivenDir();
    else
        props.GetAttachmentDir(settings.attachmentDir, true, true, false);
    // The folder's choice of the file types saved as they arrive; a retrieval that
    // saves attachments of any type (task type 1) passes it by.
    settings.fileTypes = props.GetAutoSaveTypes(settings.extensions);
    settings.decodeErrorAction = FolderDecodeErrorAction(props);
    return true;
}

StoreWriter* ArticleBodyTaskStream::CreateWriter(const MsgFields&, uint32_t& prefixLength)
{
    uint32_t sections = 0;
    std::unique_ptr<StoreWriter> writer = m_owner->GetItem().OpenBodyWriter(sections);
    if (!writer)
        return nullptr;
    // Behind the lead block the folder's lines of the message come first.
    uint32_t written = writer->GetLength();
    prefixLength = written > 32 ? written - 32 : 0;
    return writer.release();
}

void ArticleBodyTaskStream::OnStored(uint32_t streamId, uint32_t bodyLines)
{
    m_owner->GetItem().StoreBody(streamId, m_flag, int32_t(bodyLines), m_owner->ViewWhenStored());
}

// ---- SectionStream ------------------------------------------------------------------------------

SectionStream::SectionStream(BodySubTask* owner, BlkFile* file) : m_owner(owner), m_progress(owner, 10)
{
    m_writer.Open(file);
    // The next section's reply may follow the end line in the same read.
    KeepTail(true);
}

bool SectionStream::OnReceive(const char* data, size_t length)
{
    const bool more = TaskStream::OnReceive(data, length);
    m_progress.Flush();
    return more;
}

void SectionStream::OnLine(const char* text, bool complete, bool /*continued*/, char terminator)
{
    uint32_t length = articlebodystream::WithLineEnd(text, GetLineLength(), complete, terminator);
    m_writer.Write(text, length);
    m_progress.Add();
}

// ---- HeldSectionStream ----------------------------------------------------------------------

bool HeldSectionStream::OnReceive(const char* data, size_t length)
{
    return articlebodystream::CopyIntoRoom(*this, data, length, m_rest);
}

char* HeldSectionStream::ReceiveRoom(size_t& size)
{
    if (m_pieces.empty() || m_pieces.back().RoomSize() < kMinRoom)
        m_pieces.push_back(m_owner->TakeSparePiece(kPieceSize));
    size = m_pieces.back().RoomSize();
    return m_pieces.back().Room();
}

bool HeldSectionStream::ReceivedInRoom(size_t length)
{
    const uint64_t before = m_lines;
    bool ended = false;
    TextPiece& piece = m_pieces.back();
    // Bytes behind the end line are not the section's.
    const size_t taken = m_end.Take(piece.Room(), length, m_lines, ended);
    piece.size += taken;
    m_rest = ended ? length - taken : 0;
    m_progress.Add(uint32_t(m_lines - before));
    if (ended)
        m_progress.Flush();
    return !ended;
}

std::vector<TextPiece>& HeldSectionStream::GetText()
{
    // Only the end line: the section holds nothing to parse.
    if (m_lines == 0)
        m_pieces.clear();
    return m_pieces;
}

// ---- LiveSectionStream ----------------------------------------------------------------------

LiveSectionStream::LiveSectionStream(BodySubTask* owner)
    : m_owner(owner), m_progress(owner, 10), m_skip(owner->GetLiveFed())
{
}

bool LiveSectionStream::HandsOnNextLine() const
{
    // Lines are counted in the header (its empty last line included), then in the
    // body: another server's header may have other lines, never another body.
    const uint64_t line = m_seen.lines + 1;
    if (!m_seen.headerDone)
        return !(m_skip.headerDone || line <= m_skip.lines);
    return !(m_skip.headerDone && line <= m_skip.lines);
}

bool LiveSectionStream::OnReceive(const char* data, size_t length)
{
    return articlebodystream::CopyIntoRoom(*this, data, length, m_rest);
}

char* LiveSectionStream::ReceiveRoom(size_t& size)
{
    if (!m_piece.data) {
        m_piece = m_owner->TakeSparePiece(HeldSectionStream::kPieceSize);
        m_complete = 0;
    }
    if (m_piece.RoomSize() < kMinRoom && m_complete > 0)
        Flush();
    if (m_piece.RoomSize() < kMinRoom) {
        // A line longer than the piece: the piece grows.
        TextPiece larger = m_owner->TakeSparePiece(2 * m_piece.capacity);
        memcpy(larger.data.get(), m_piece.data.get(), m_piece.size);
        larger.size = m_piece.size;
        m_piece = std::move(larger);
    }
    size = m_piece.RoomSize();
    return m_piece.Room();
}

bool LiveSectionStream::ReceivedInRoom(size_t length)
{
    // The new bytes stand behind the text kept; those handed on stay (moved down
    // over the ones an earlier fetch handed on already), the others are dropped.
    char* const base = m_piece.data.get();
    size_t at = m_piece.size;
    const size_t end = at + length;
    size_t kept = at;     // where the next bytes kept go
    size_t runStart = at; // the run of bytes handed on not yet kept
    auto keepRun = [&] {
        if (m_handOn) {
            if (kept != runStart)
                memmove(base + kept, base + runStart, at - runStart);
            kept += at - runStart;
        }
        runStart = at;
    };
    uint32_t lines = 0;
    bool ended = false;
    while (at < end) {
        if (m_end.AtLineStart()) {
            const bool handOn = HandsOnNextLine();
            if (handOn != m_handOn) {
                keepRun();
                m_handOn = handOn;
            }
        }
        if (m_handOn && m_seen.headerDone && (!m_skip.headerDone || m_seen.lines >= m_skip.lines)) {
            // The body, with nothing left to skip: the rest of the read goes on whole.
            uint64_t counted = 0;
            size_t lastLineEnd = SIZE_MAX;
            const size_t n = m_end.Take(base + at, end - at, counted, ended, &lastLineEnd);
            if (lastLineEnd != SIZE_MAX)
                m_complete = kept + (at + lastLineEnd - runStart);
            lines += uint32_t(counted);
            m_seen.lines += counted;
            at += n;
            m_rest = ended ? end - at : 0;
            break;
        }
        bool lineEnded = false, blank = false;
        const size_t n = m_end.NextLine(base + at, end - at, lineEnded, blank, ended);
        if (ended) {
            m_rest = end - (at + n);
            break;
        }
        at += n;
        if (!lineEnded)
            continue;
        ++lines;
        ++m_seen.lines;
        if (!m_seen.headerDone && blank) {
            m_seen.headerDone = true;
            m_seen.lines = 0;
        }
        if (m_handOn)
            m_complete = kept + (at - runStart);
    }
    keepRun();
    // The end line is not the section's: neither its bytes in this read nor those an
    // earlier one kept.
    m_piece.size = ended ? m_complete : kept;
    m_progress.Add(lines);
    if (ended)
        m_progress.Flush();
    else if (m_complete >= kPieceSize)
        Flush();
    return !ended;
}

void LiveSectionStream::Flush()
{
    m_progress.Flush();
    // Whole lines only: the count handed on with the text names them; the rest
    // begins the next piece.
    TextPiece next = m_owner->TakeSparePiece(std::max(HeldSectionStream::kPieceSize, m_piece.capacity));
    if (m_piece.data) {
        next.size = m_piece.size - m_complete;
        memcpy(next.data.get(), m_piece.data.get() + m_complete, next.size);
        m_piece.size = m_complete;
    }
    std::swap(m_piece, next);
    m_complete = 0;
    m_owner->PostLiveText(std::move(next), m_seen);
}
