#include "sessions/BodyTaskStream.h"

#include "store/BlkFile.h"
#include "store/StoreStream.h"

BodyTaskStream::BodyTaskStream(bool keepPartialHeader, bool extractAttachments, bool saveAnyFileType, bool ownsWriter,
                               bool controlLineEnds)
    : BodyTaskStreamBase(&m_parts, keepPartialHeader, extractAttachments, saveAnyFileType, controlLineEnds)
    , m_ownsWriter(ownsWriter)
{
}

BodyTaskStream::~BodyTaskStream() { DropWriter(); }

StoreWriter* BodyTaskStream::OpenWriter(BlkFile* file)
{
    auto* writer = new StoreWriter;
    try {
        writer->Open(file);
        static const char lead[32] = {};
        writer->Write(lead, sizeof lead);
    } catch (...) {
        delete writer;
        throw;
    }
    return writer;
}

StoreWriter* BodyTaskStream::OpenWriter(BlkFile* file, const std::string& prefix, uint32_t& prefixLength)
{
    StoreWriter* writer = OpenWriter(file);
    try {
        writer->Write(prefix.data(), uint32_t(prefix.size()));
    } catch (...) {
        delete writer;
        throw;
    }
    prefixLength = uint32_t(prefix.size());
    return writer;
}

void BodyTaskStream::ConsumeInRuns(const char* text, size_t length, bool dotted)
{
    BlkFile* file = m_writer && m_ownsWriter ? m_writer->GetFile() : nullptr;
    if (!file) {
        Consume(text, length, !dotted);
        return;
    }
    file->BeginWriteBatch();
    try {
        Consume(text, length, !dotted);
    } catch (...) {
        // The text's own error is the one reported; the batch ends all the same.
        try {
            file->EndWriteBatch();
        } catch (...) {
        }
        throw;
    }
    file->EndWriteBatch();
}

void BodyTaskStream::DropWriter()
{
    StoreWriter* writer = m_writer;
    m_writer = nullptr;
    bool cutBack = m_cutBack;
    m_cutBack = false;
    if (!writer || !m_ownsWriter)
        return;
    BlkFile* file = writer->GetFile();
    uint32_t first = writer->GetFirstBlock();
    // An uncommitted writer gives back its blocks as it goes; a record committed
    // only to be cut back has no index naming it and is freed whole.
    delete writer;
    if (cutBack && file && first != 0) {
        FreeStoredMessage(file, first);
        file->Sync();
    }
}

void BodyTaskStream::OnHeader(const MsgFields& fields)
{
    DropWriter();
    m_prefixLength = 0;
    m_writer = CreateWriter(fields, m_prefixLength);
    m_headerStart = m_writer ? m_writer->GetLength() : 0;
}

void BodyTaskStream::OnEnd(uint32_t bodyLines)
{
    if (!m_writer)
        return;
    m_parts.WritePartTable(*m_writer, int32_t(m_prefixLength), m_headerStart, 0, m_formerFolder);
    m_writer->CommitAndSync();
    m_cutBack = false;
    OnStored(m_writer->GetFirstBlock(), bodyLines);
}

void BodyTaskStream::OnRestart()
{
    m_parts = AttachmentList();
    DropWriter();
}

uint32_t BodyTaskStream::GetPosition() { return m_writer ? m_writer->GetLength() : 0; }

void BodyTaskStream::OnBodyLine(const char* text, uint32_t length)
{
    if (m_writer)
        m_writer->Write(text, length);
}

void BodyTaskStream::TruncateTo(uint32_t position)
{
    if (!m_writer || position >= m_writer->GetLength())
        return;
    // The writer can only cut back what it committed: the message is committed as
    // it stands (no index names it yet) and reopened with the text before position.
    m_writer->CommitAndReopen(position);
    m_cutBack = true;
}
