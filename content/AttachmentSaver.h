// Decodes one part of an incoming message into a file while the part's lines arrive.
// The file is written under a temporary name and put in place under the reserved
// target name only when it is whole; a saver destroyed before its Finish deletes the
// temporary file, so an interrupted message leaves nothing half-written behind.
// Decoded bytes are written at their places in the file (MimeDecoderX::PlaceOutput):
// a multi-part yEnc file with a part missing keeps its size and every good byte its
// offset, the missing part a hole, so that recovery data can repair it.
#pragma once

#include "content/MimeDecoder.h"
#include "platform/FileApi.h"
#include "store/UniqueName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Attachment;
namespace platform {
class FileSyncer;
}

class AttachmentSaver {
public:
    // What happens to a file whose data failed to decode.
    enum DecodeErrorAction { KEEP = 0, KEEP_AND_REPLACE_TEXT = 1, DELETE_FILE = 2 };
    enum Status : uint8_t { SAVED = 0, WRITE_ERROR = 2, DECODE_ERROR = 3 };

    // file: the temporary file, open for writing; the saver closes it. joined: the
    // message is the parts of one post put together (never one part given alone).
    AttachmentSaver(const Attachment& entry, std::unique_ptr<UniqueName> target, std::string tempPath,
                    platform::FileHandle file, int decodeErrorAction, bool removeSavedText, bool joined = false);
    ~AttachmentSaver();
    AttachmentSaver(const AttachmentSaver&) = delete;
    AttachmentSaver& operator=(const AttachmentSaver&) = delete;

    // One line of the part (its line end included).
    void Write(const char* text, size_t length);
    // Closes the file and records the result in the entry (saved path, size, status,
    // text-removed flag). True when the part's text is to be replaced by a notice.
    bool Finish(Attachment& entry);
    // The system's error code of a failed write or move (0 when none was given).
    uint32_t GetError() const { return m_error; }
    // The name the file was to be saved under.
    const std::string& GetTargetPath() const { return m_target->Path(); }
    // After Finish: whether the data decoded with errors, and what they were. The
    // decode-error action has been applied to the file then.
    bool IsDamaged() const { return m_damaged; }
    const std::vector<DecodeFault>& GetFaults() const { return m_faults; }
    int GetDecodeErrorAction() const { return m_action; }

private:
    void Flush();
    void Discard();

    MimeDecoderRef m_decoder;
    uint64_t m_bufferAt = 0; // where the bytes in m_out go in the file
    std::unique_ptr<UniqueName> m_target;
    std::string m_tempPath;
    platform::FileHandle m_file;
    int m_action;
    bool m_removeSavedText;
    bool m_writeError = false;
    uint32_t m_error = 0;
    bool m_finished = false;
    uint64_t m_size = 0;    // the file's size, after Finish
    uint64_t m_written = 0; // bytes handed to the file
    // Syncs a large file while it grows; how many bytes had been written at its last request.
    std::unique_ptr<platform::FileSyncer> m_syncer;
    uint64_t m_syncAsked = 0;
    std::vector<unsigned char> m_out;
    size_t m_used = 0;
    bool m_damaged = false;
    std::vector<DecodeFault> m_faults;
};

// Makes a file whose decoded bytes were written at their places what the decoder's
// layout says (after its Finish): a multi-part file the size its header names, a
// part missing at its end a hole too; data of one part given alone that part's bytes,
// moved to the start. Unplaced, the file stays as written. size: the file's size then.
bool FinishPlacedFile(platform::FileHandle file, const PlacedLayout& layout, uint64_t& size, uint32_t* error);
