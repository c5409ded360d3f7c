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

// ---- ArticleBodyTaskStream ------------------------------------------------------------------

ArticleBodyTaskStream::ArticleBodyTaskStream(BodySubTask* owner, bool multiSection, bool anyFileType, bool flag,
                                             const std::string& groupName)
    : BodyTaskStream(!multiSection, true, anyFileType, true, false), m_owner(owner), m_flag(flag),
      m_headerLine(std::string(kGroupField) + ": " + groupName + "\r\n")
{
}

void ArticleBodyTaskStream::OnLine(const char* text, bool complete, bool continued, char terminator)
{
    BodyTaskStream::OnLine(text, complete, continued, terminator);
    m_owner->AdvanceProgress(1);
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

SectionStream::SectionStream(BodySubTask* owner, BlkFile* file) : m_owner(owner) { m_writer.Open(file); }

void SectionStream::OnLine(const char* text, bool complete, bool /*continued*/, char terminator)
{
    uint32_t length = articlebodystream::WithLineEnd(text, GetLineLength(), complete, terminator);
    m_writer.Write(text, length);
    m_owner->AdvanceProgress(10);
}

// ---- HeldSectionStream ----------------------------------------------------------------------

void HeldSectionStream::OnLine(const char* text, bool complete, bool /*continued*/, char terminator)
{
    uint32_t length = articlebodystream::WithLineEnd(text, GetLineLength(), complete, terminator);
    if (m_pieces.empty() || m_pieces.back().size() + length > kPieceSize) {
        m_pieces.emplace_back();
        m_pieces.back().reserve(std::max<size_t>(kPieceSize, length));
    }
    m_pieces.back().append(text, length);
    m_owner->AdvanceProgress(10);
}

// ---- LiveSectionStream ----------------------------------------------------------------------

LiveSectionStream::LiveSectionStream(BodySubTask* owner) : m_owner(owner), m_skip(owner->GetLiveFed())
{
    m_piece.reserve(kPieceSize + kBufferSize);
}

void LiveSectionStream::OnLine(const char* text, bool complete, bool continued, char terminator)
{
    // Lines are counted in the header (its empty last line included), then in the
    // body: another server's header may have other lines, never another body.
    bool handedOn;
    ++m_seen.lines;
    if (!m_seen.headerDone) {
        handedOn = m_skip.headerDone || m_seen.lines <= m_skip.lines;
        if (complete && !continued && GetLineLength() == 0) {
            m_seen.headerDone = true;
            m_seen.lines = 0;
        }
    } else {
        handedOn = m_skip.headerDone && m_seen.lines <= m_skip.lines;
    }
    m_owner->AdvanceProgress(10);
    if (handedOn)
        return;
    m_piece.append(text, GetLineLength());
    if (complete) {
        m_piece += '\r';
        m_piece += terminator;
    }
    if (m_piece.size() >= kPieceSize)
        Flush();
}

void LiveSectionStream::Flush()
{
    std::string piece;
    piece.swap(m_piece);
    m_owner->PostLiveText(std::move(piece), m_seen);
    m_piece.reserve(kPieceSize + kBufferSize);
}
