#include "content/AttachmentSaver.h"

#include "content/Attachment.h"
#include "platform/FileSyncer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace attachmentsaver {

// Decoded bytes are collected and written in blocks of this size.
constexpr size_t kWriteBlock = 256 * 1024;
// Written bytes are synced on a worker each time this much more was written, so that
// the closing sync waits for the last run only, not for a disk cache holding the whole
// file. Ranges handed to the writeback without a sync went at a third of the disk's
// speed on a virtual disk.
constexpr uint64_t kEarlySyncBytes = 8u << 20;

} // namespace attachmentsaver

bool FinishPlacedFile(platform::FileHandle file, const PlacedLayout& layout, uint64_t& size, uint32_t* error)
{
    if (!layout.placed)
        return platform::GetFileSize(file, &size, error);
    if (layout.from != 0) {
        // Front to back: the bytes move down, never over ones still to be read.
        std::vector<unsigned char> buffer(size_t(std::min<uint64_t>(layout.size, attachmentsaver::kWriteBlock)));
        for (uint64_t done = 0; done < layout.size;) {
            const size_t n = size_t(std::min<uint64_t>(layout.size - done, buffer.size()));
            size_t got = 0, put = 0;
            if (!platform::ReadFileAt(file, layout.from + done, buffer.data(), n, &got, error))
                return false;
            if (got == 0)
                break; // a hole's end is no data
            if (!platform::WriteFileAt(file, done, buffer.data(), got, &put, error))
                return false;
            done += got;
        }
    }
    // Holes the parts left, up to the size, read as zeros and take no room.
    if (!platform::SetFileSize(file, layout.size, error))
        return false;
    size = layout.size;
    return true;
}

AttachmentSaver::AttachmentSaver(const Attachment& entry, std::unique_ptr<UniqueName> target, std::string tempPath,
                                 platform::FileHandle file, int decodeErrorAction, bool removeSavedText, bool joined)
    : m_decoder(entry.encoding, nullptr), m_target(std::move(target)), m_tempPath(std::move(tempPath)), m_file(file),
      m_action(decodeErrorAction), m_removeSavedText(removeSavedText), m_out(attachmentsaver::kWriteBlock)
{
    m_decoder.PlaceOutput(joined);
    // The real "begin" line went to the output before the saver existed; the decoder
    // needs one to accept the data lines.
    if (entry.encoding == 4) {
        static const char begin[] = "begin 644 foo.bar\r\n";
        Write(begin, sizeof begin - 1);
    }
}

AttachmentSaver::~AttachmentSaver()
{
    if (!m_finished)
        Discard();
}

void AttachmentSaver::Discard()
{
    m_syncer.reset();
    if (m_file != platform::kInvalidFile) {
        platform::CloseFile(m_file);
        m_file = platform::kInvalidFile;
    }
    platform::DeleteFile(m_tempPath);
}

void AttachmentSaver::Flush()
{
    if (m_used == 0)
        return;
    size_t done = 0;
    if (!m_writeError && !platform::WriteFileAt(m_file, m_bufferAt, m_out.data(), m_used, &done, &m_error))
        m_writeError = true;
    m_bufferAt += m_used;
    m_written += m_used;
    m_used = 0;
    // Every decoded byte has gone to the file now, unless a write failed.
    if (!m_writeError && m_written - m_syncAsked >= attachmentsaver::kEarlySyncBytes) {
        if (!m_syncer)
            m_syncer = std::make_unique<platform::FileSyncer>(m_file);
        m_syncer->Request();
        m_syncAsked = m_written;
    }
}

void AttachmentSaver::Write(const char* text, size_t length)
{
    if (m_finished)
        return;
    size_t most = m_decoder.MaxOutput(length);
    if (m_out.size() - m_used < most) {
        Flush();
        if (m_out.size() < most)
            m_out.resize(most);
    }
    size_t n = m_decoder.Decode(reinterpret_cast<const unsigned char*>(text), length, m_out.data() + m_used);
    if (n == 0)
        return;
    const uint64_t at = m_decoder.OutputOffset();
    if (at != m_bufferAt + m_used) {
        // The bytes go elsewhere than after those gathered (a part missing before
        // them): those go first, these begin the next block.
        const size_t gathered = m_used;
        Flush();
        memmove(m_out.data(), m_out.data() + gathered, n);
        m_bufferAt = at;
    }
    m_used += n;
}

bool AttachmentSaver::Finish(Attachment& entry)
{
    m_decoder.Finish();
    Flush();
    m_finished = true;
    if (!m_writeError && !FinishPlacedFile(m_file, m_decoder.PlacedFile(), m_size, &m_error))
        m_writeError = true;
    // A file is judged by what it should hold: data of one part of a multi-part file
    // is that part, whole or damaged.
    bool decodeError = m_decoder.IsDamaged();
    if (decodeError)
        m_faults = m_decoder.Faults();
    m_damaged = decodeError;
    if (m_syncer) {
        uint32_t early = m_syncer->Finish();
        m_syncer.reset();
        if (early != 0 && !m_writeError) {
            m_writeError = true;
            m_error = early;
        }
    }
    if (!m_writeError && !platform::FlushFile(m_file, &m_error))
        m_writeError = true;
    platform::CloseFile(m_file);
    m_file = platform::kInvalidFile;

    bool keep = !m_writeError && !(decodeError && m_action == DELETE_FILE);
    std::string savedPath;
    if (keep) {
        // Never over a file that appeared under the reserved name meanwhile.
        m_error = platform::MoveFile(m_tempPath, m_target->Path());
        if (m_error == 0)
            savedPath = m_target->Release();
        else
            m_writeError = true;
    }
    if (savedPath.empty())
        platform::DeleteFile(m_tempPath);

    uint8_t status = m_writeError ? WRITE_ERROR : decodeError ? DECODE_ERROR : SAVED;
    // The text goes only when a file holds what it encoded.
    bool removeText = false;
    if (!savedPath.empty())
        removeText = decodeError ? m_action == KEEP_AND_REPLACE_TEXT : m_removeSavedText;
    entry.SetSaved(savedPath, int32_t(std::min<uint64_t>(m_size, INT32_MAX)), status);
    entry.SetExternal(removeText);
    return removeText;
}
