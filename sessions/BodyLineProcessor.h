// The body line processor: a task stream that understands a whole incoming message,
// header and body, line by line while it arrives. It collects the message header (and
// the header of every MIME part and embedded message) into one block, builds the
// message's part list (one entry for the message, one per MIME part, one per uuencoded
// or yEnc file found inside text, each with its start and length in the output),
// follows multipart nesting with a stack of boundaries, and hands every line on to its
// derived class, which stores the text.
//
// The derived class supplies the output (OnBodyLine, GetPosition, TruncateTo) and the
// folder's detection settings; without a folder, uuencoded and yEnc data stay text.
#pragma once

#include "content/Attachment.h"
#include "content/AttachmentSaver.h"
#include "sessions/TaskStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ArticleList;
class DigestTaskStream;
class GroupPropsBase;
class FragmentFolderSet;
class MailFolderList;
class MsgFields;

// The folder settings the processor reads when a start line needs them.
struct BodyFolderSettings {
    bool detectUuencode = true;
    bool strictUuencode = false;
    bool detectYenc = true;
    bool splitDigests = false;
    // Extraction: where files go, which types (0 none, 1 every type, 2 only the listed
    // extensions, separated by blanks, commas or tabs), whether the first file is
    // named after the subject, the unique-name mode (UniqueMgr::Mode), the
    // decode-error action (AttachmentSaver) and whether saved text is replaced.
    std::string attachmentDir;
    int fileTypes = 1;
    std::string extensions;
    bool nameAfterSubject = false;
    int uniqueMode = 0;
    int decodeErrorAction = 0;
    bool removeSavedText = false;
};

// The folder's choice for a file that decodes with errors (its ATTERRMODE byte), as
// the saver's action; a value out of range keeps the file.
int FolderDecodeErrorAction(const GroupPropsBase& props);

// Whether the extraction settings take a file of this name.
bool AcceptsFileType(const BodyFolderSettings& settings, const std::string& fileName);
// The name an extracted file gets from a name or subject that comes from outside:
// its last component on '/' and '\', cleaned as a saved part's name is, at most 255
// bytes.
std::string ExtractionFileName(const Attachment& entry);
// The line that replaces a saved file's text.
std::string FormatSavedNotice(const Attachment& entry);

// The count a uuencoded line's first character gives: 0 to 63 for ' ' to 'a' (so '`'
// gives 0), 100 for anything else.
int UuLineCountIndex(char c);

class BodyTaskStreamBase : public TaskStream {
public:
    static constexpr uint32_t kHeaderBufferSize = 30000;

    enum Mode : int32_t {
        MODE_HEADER = 0,
        MODE_PREAMBLE = 1,
        MODE_TEXT = 2,
        MODE_UU_DATA = 3,
        MODE_AFTER_UU = 4,
        MODE_BETWEEN_YENC = 5,
        MODE_YENC_DATA = 6,
        MODE_AFTER_YENC = 7,
        MODE_PART_HEADER = 8,
        MODE_EMBEDDED_HEADER = 9,
        MODE_EPILOGUE = 10,
    };

    BodyTaskStreamBase(AttachmentList* attachments, bool keepPartialHeader, bool extractAttachments,
                       bool saveAnyFileType, bool controlLineEnds = false);
    ~BodyTaskStreamBase() override;

    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    // Inside yEnc data, the run of data lines up to the next control line ("=y...")
    // or a line the one-at-a-time path treats differently (too long for the line
    // buffer, a carriage return other than the one before its LF, the end-of-data
    // line): the store takes the run's text in one write, the decoder its lines.
    size_t TakeLines(const char* data, size_t length, bool dotted, uint32_t& lines) override;

    void Reset();
    void Restart(bool raw);
    // text must have room for two more characters and a NUL behind the line.
    void ProcessLine(char* text, bool complete, uint32_t length, char terminator);
    // The input has ended: closes what is open, calls OnEnd and restarts.
    void Finish();
    // Drops the next lines up to and including the first empty one (the header of a
    // further section of the same body).
    void SkipSectionHeader() { m_skipping = true; }
    uint32_t GetBodyLineCount() const { return GetLineCount() - m_linesNotInBody; }
    void EmitBodyLine(const char* text, uint32_t length);
    void EmitBodyText(const std::string& text) { EmitBodyLine(text.data(), uint32_t(text.size())); }

    // Called by the digest stream when its message is stored: it is handed on once
    // its Finish has returned.
    void ReleaseDigestStream() { m_releaseDigest = true; }

    // A file found in a message that could not be saved: where it was to go and why.
    struct SaveFailure {
        std::string path;
        std::string reason;
    };
    // The files of the messages so far that could not be saved; taking them empties
    // the list. Whoever runs the stream reports them: a lost file is never silent.
    std::vector<SaveFailure> TakeSaveFailures() { return std::move(m_saveFailures); }

    // A file found in a message whose data decoded with errors: where it was saved
    // (or was to be), what was wrong, and what the folder's decode-error action made
    // of it (AttachmentSaver's actions: kept, kept with the text replaced, deleted).
    struct DamagedFile {
        std::string path;
        std::string faults;
        int action = 0;
    };
    // The damaged files of the messages so far; taking them empties the list. Whoever
    // runs the stream reports them: a damaged file never passes as a good one.
    std::vector<DamagedFile> TakeDamagedFiles() { return std::move(m_damagedFiles); }

    int32_t GetMode() const { return m_mode; }
    bool IsActive() const { return m_active; }
    void SetActive(bool on) { m_active = on; }

protected:
    virtual void OnHeader(const MsgFields& fields) = 0;
    virtual void OnHeaderDone() = 0;
    virtual void OnEnd(uint32_t bodyLines) = 0;
    virtual void OnRestart() = 0;
    virtual uint32_t GetPosition() = 0;
    virtual void OnBodyLine(const char* text, uint32_t length) = 0;
    virtual void TruncateTo(uint32_t /*position*/) {}
    virtual ArticleList* GetArticleList() { return nullptr; }
    // The folder's detection settings; false when there is no folder, which switches
    // uuencode and yEnc detection, extraction and digest splitting off. The default
    // answers for GetArticleList: no list, no folder.
    virtual bool GetFolderSettings(BodyFolderSettings& settings);
    // The list that receives a digest's messages when digests are split; none here,
    // which never splits them.
    virtual std::shared_ptr<MailFolderList> GetDigestFolder();
    // The set that collects folders receiving message/partial fragments; only passed
    // on to digest streams.
    virtual FragmentFolderSet* GetPartialFolderSet() { return nullptr; }
    // The message is the parts of one post put together (the sections of one article,
    // rows joined): a multi-part file in it is that file, never one part given alone.
    virtual bool JoinsParts() const { return false; }

    AttachmentList* m_attachments;

private:
    struct BoundaryLevel {
        std::string boundary;
        bool digest = false;
        int32_t openLevels = 0;
        bool appleDouble = false;
        bool digestOwner = false;
        bool alternative = false;
        int32_t partCount = 0;
    };

    void CollectHeader(char* text, bool complete, uint32_t length, char terminator);
    void EndHeader(const char* text, uint32_t length);
    bool TestBoundary(const char* text, uint32_t length);
    void ProcessUuData(const char* text, uint32_t length);
    void ProcessStarts(const char* text, uint32_t length);
    void ProcessTextAfterBinary(const char* text, uint32_t length);
    void ProcessYenc(const char* text, uint32_t length);
    void ProcessMimeHeader(const MsgFields& fields, bool messageHeader, uint32_t headerStart, uint32_t bodyStart);
    void MergePartialHeader();
    void EnterLevel();
    void ClosePartAtBoundary(bool finishDigestMessage);
    void EndCurrentPart(uint32_t position);
    void StartExtraction(int32_t index);
    void StartBinaryPart(uint32_t start, uint8_t encoding, std::string name);
    void AddPart(uint16_t kind, uint32_t start, uint32_t length, uint8_t encoding, uint16_t disposition,
                 std::string name, std::string description, std::string contentType, std::string charset);
    void AddTextPart(uint32_t position);
    void MarkContainerMixed();
    int32_t NextPartCount(BoundaryLevel& level);
    bool SplitDigests();
    void FinishDigest();

    int32_t m_mode = MODE_HEADER;
    bool m_active = true;
    bool m_skipping = false;
    bool m_uuBeginPending = false;
    bool m_cutMarkerSeen = false;
    bool m_singlePartContainer = true;
    std::string m_uuFileName;
    uint32_t m_binaryPartStart = 0;
    uint32_t m_bodyStart = 0;
    bool m_justSwitched = false;
    char m_header[kHeaderBufferSize + 4];
    uint32_t m_headerLength = 0;
    uint32_t m_linesNotInBody = 0;
    bool m_keepPartialHeader;
    bool m_extractAttachments;
    bool m_saveAnyFileType;
    bool m_controlLineEnds;
    bool m_raw = false;
    bool m_strictUuencode = false;
    bool m_yencMultiPart = false;
    uint64_t m_yencTotalSize = 0;
    uint64_t m_yencSizeSoFar = 0;
    std::vector<BoundaryLevel> m_levels; // innermost last
    int32_t m_depth = 0;
    bool m_laterAlternative = false;
    std::string m_appleDoubleName;
    std::string m_subject;
    std::unique_ptr<AttachmentSaver> m_extraction;
    std::vector<SaveFailure> m_saveFailures;
    std::vector<DamagedFile> m_damagedFiles;
    std::unique_ptr<DigestTaskStream> m_digest;
    bool m_releaseDigest = false;
};

// Makes the processor the parser the stored-message streams run (the indexer and the
// copier of the content layer); called once at start-up.
void InstallBodyLineParser();
