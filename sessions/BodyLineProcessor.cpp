// The body line processor's line dispatch, the header blocks, MIME nesting and the
// part list (uuencode and yEnc inside text: BodyBinaryLines.cpp; saving attachments
// as they arrive: BodyAttachmentSave.cpp).
#include "sessions/BodyLineProcessor.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "content/EncodingMgr.h"
#include "content/HeaderParams.h"
#include "content/LineCopier.h"
#include "content/MsgFields.h"
#include "sessions/MailTaskStream.h"
#include "settings/Params.h"
#include "platform/SystemError.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace bodylineproc {

bool ParamOn(ParamId id) { return GetParamInt(id) != 0; }

} // namespace bodylineproc

using namespace bodylineproc;

BodyTaskStreamBase::BodyTaskStreamBase(AttachmentList* attachments, bool keepPartialHeader, bool extractAttachments,
                                       bool saveAnyFileType, bool controlLineEnds)
    : TaskStream(controlLineEnds)
    , m_attachments(attachments)
    , m_keepPartialHeader(keepPartialHeader)
    , m_extractAttachments(extractAttachments)
    , m_saveAnyFileType(saveAnyFileType)
    , m_controlLineEnds(controlLineEnds)
{
    Reset();
}

BodyTaskStreamBase::~BodyTaskStreamBase() = default;

// Without settings a stream saves no attachments, splits no digests and detects neither uuencode
// nor yEnc, since each of these asks here first.
bool BodyTaskStreamBase::GetFolderSettings(BodyFolderSettings& /*settings*/) { return false; }

std::shared_ptr<MailFolderList> BodyTaskStreamBase::GetDigestFolder() { return nullptr; }

bool BodyTaskStreamBase::SplitDigests()
{
    BodyFolderSettings settings;
    return m_extractAttachments && GetDigestFolder() && GetFolderSettings(settings) && settings.splitDigests;
}

// Ends the digest stream's current work and takes over its reports. The stream is given away only
// if m_releaseDigest was set in the meantime; otherwise it stays in m_digest.
void BodyTaskStreamBase::FinishDigest()
{
    if (!m_digest)
        return;
    // Cleared before the call, so that the test below answers for this Finish and not for an
    // earlier request.
    m_releaseDigest = false;
    m_digest->Finish();
    // Files of the digest's messages that could not be saved are this message's to tell.
    for (SaveFailure& failure : m_digest->TakeSaveFailures())
        m_saveFailures.push_back(std::move(failure));
    for (DamagedFile& file : m_digest->TakeDamagedFiles())
        m_damagedFiles.push_back(std::move(file));
    // The digest stream is handed on only after its Finish has returned.
    if (m_releaseDigest) {
        m_releaseDigest = false;
        DigestDone(std::move(m_digest));
    }
}

// Puts the per-message state back to the start of a header. The lists of save failures and damaged
// files aren't cleared, so they outlive the message until they are taken.
void BodyTaskStreamBase::Reset()
{
    TaskStream::Reset();
    m_mode = MODE_HEADER;
    m_active = true;
    m_skipping = false;
    m_uuBeginPending = false;
    m_cutMarkerSeen = false;
    m_singlePartContainer = true;
    m_raw = false;
    m_headerLength = 0;
    m_levels.clear();
    m_depth = 0;
    m_laterAlternative = false;
    m_linesNotInBody = 0;
    m_justSwitched = false;
    m_extraction.reset();
    // The digest stream's reports are moved over before it is destroyed, or they would be lost
    // with it.
    if (m_digest) {
        for (SaveFailure& failure : m_digest->TakeSaveFailures())
            m_saveFailures.push_back(std::move(failure));
        for (DamagedFile& file : m_digest->TakeDamagedFiles())
            m_damagedFiles.push_back(std::move(file));
    }
    m_digest.reset();
    m_releaseDigest = false;
}

// m_raw is set last because Reset clears it.
void BodyTaskStreamBase::Restart(bool raw)
{
    Reset();
    OnRestart();
    m_raw = raw;
}

void BodyTaskStreamBase::OnLine(const char* text, bool complete, bool /*continued*/, char terminator)
{
    // The task stream's buffer keeps room for the line end and a NUL behind the line.
    ProcessLine(const_cast<char*>(text), complete, GetLineLength(), terminator);
}

// Sends one line to the handler for the current mode. The buffer needs room for three more bytes
// behind the text: CR, the terminator and the NUL that sscanf relies on later. An incomplete piece
// gets no line end, so handlers see 2 as the length of an empty line.
void BodyTaskStreamBase::ProcessLine(char* text, bool complete, uint32_t length, char terminator)
{
    if (!m_active)
        return;
    if (complete) {
        text[length++] = '\r';
        text[length++] = terminator;
    }
    text[length] = '\0';
    // Lines are dropped up to and including the next empty one, but counted as not in the body.
    if (m_skipping) {
        ++m_linesNotInBody;
        if (length <= 2)
            m_skipping = false;
        return;
    }
    switch (m_mode) {
    case MODE_HEADER:
    case MODE_PART_HEADER:
    case MODE_EMBEDDED_HEADER:
        CollectHeader(text, complete, length, terminator);
        return;
    // yEnc data is handled before the boundary test, so a data line that happens to start with
    // "--" can't end the part.
    case MODE_YENC_DATA:
    case MODE_BETWEEN_YENC:
        ProcessYenc(text, length);
        return;
    case MODE_EPILOGUE:
        EmitBodyLine(text, length);
        return;
    default:
        break;
    }
    if (TestBoundary(text, length))
        return;
    if (m_mode == MODE_PREAMBLE)
        EmitBodyLine(text, length);
    else if (m_mode == MODE_UU_DATA)
        ProcessUuData(text, length);
    else
        ProcessStarts(text, length);
}

// Gathers header lines in m_header until an empty line, or a line that no longer fits, ends the
// header.
void BodyTaskStreamBase::CollectHeader(char* text, bool complete, uint32_t length, char /*terminator*/)
{
    if (length > 2) {
        bool headerLine = true;
        // In a part header a line must have a colon before its first blank: "Content-Type:
        // text/plain" passes, "Hello world" doesn't. Lines that start with a blank or tab pass as
        // continuations.
        if (m_mode == MODE_PART_HEADER && text[0] != ' ' && text[0] != '\t') {
            headerLine = false;
            for (uint32_t i = 1; i < length && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
                                 text[i] != '\n';
                 ++i)
                if (text[i] == ':') {
                    headerLine = true;
                    break;
                }
        }
        if (!headerLine) {
            // A part header that ends without its empty line: end it, then take this
            // line as the part's first body line.
            std::string copy(text, complete ? length - 2 : length);
            // Room for the CR, LF and NUL that ProcessLine appends; the copy below has three extra
            // bytes for the same reason. The empty line ends the header and changes the mode, so
            // the second call no longer comes back here as a part header line.
            char empty[4] = {};
            ProcessLine(empty, true, 0, '\n');
            std::vector<char> again(copy.size() + 3);
            memcpy(again.data(), copy.data(), copy.size());
            ProcessLine(again.data(), complete, uint32_t(copy.size()), '\n');
            return;
        }
        if (kHeaderBufferSize - m_headerLength >= length) {
            memcpy(m_header + m_headerLength, text, length);
            m_headerLength += length;
            return;
        }
    }
    EndHeader(text, length);
}

// Works on the collected header: parses it, emits it, adds the entries for it and sets the mode
// for what follows. The text is the line that ended the header; it is written last, after the part
// entries were made with positions that already allow for its two bytes.
void BodyTaskStreamBase::EndHeader(const char* text, uint32_t length)
{
    // Remembered now because ProcessMimeHeader may create a digest stream, and that one must not
    // get the line that ended its own part header.
    bool hadDigest = m_digest != nullptr;
    MsgFields fields;
    bool parsed = false;
    if (m_headerLength > 0) {
        std::istringstream in(std::string(m_header, m_headerLength));
        LineCopier copier(in, false, 0, m_controlLineEnds);
        parsed = copier.ReadFields(fields);
    }
    bool mime = parsed && (fields.HasByName("MIME-Version") ||
                           (ParamOn(PRM_Article_ContentMeansMime) && fields.HasByName("Content-Type")));
    int partIndex = -1;
    // partIndex counts from 0. The mode stays as it is and m_header keeps the merged fields, so
    // the enclosed header is gathered behind them and comes back here at its own end.
    if (mime && !m_keepPartialHeader && EncodingMgr::IsMessagePartial(fields, &partIndex) && partIndex == 0) {
        // Part 1 of a split message: the enclosed message's header follows and joins
        // this one; the next empty line ends both.
        MergePartialHeader();
        return;
    }
    uint32_t headerStart;
    if (m_mode == MODE_HEADER) {
        OnHeader(fields);
        // OnHeader may have switched the stream off; then nothing of the message is emitted.
        if (!m_active)
            return;
        m_linesNotInBody = GetLineCount();
        m_subject = Trim(fields.GetByName("Subject"));
        headerStart = GetPosition();
        if (parsed)
            EmitBodyLine(m_header, m_headerLength);
        OnHeaderDone();
        // The 2 is the empty line between header and body, which isn't written yet.
        m_bodyStart = GetPosition() + 2;
        // A header that can't be parsed is written after an empty line, so it becomes the first
        // lines of the body instead of being lost.
        if (!parsed) {
            EmitBodyLine("\r\n", 2);
            if (m_headerLength > 0)
                EmitBodyLine(m_header, m_headerLength);
        }
    } else {
        headerStart = GetPosition();
        if (m_headerLength > 0)
            EmitBodyLine(m_header, m_headerLength);
        m_bodyStart = GetPosition() + 2;
    }
    m_headerLength = 0;
    // Says that no text has come since the header; StartBinaryPart uses it to tell whether a file
    // opens the body.
    m_justSwitched = true;
    // A part header is read as MIME even without a MIME-Version field; the message and embedded
    // headers need the test above.
    if (m_mode == MODE_PART_HEADER) {
        ProcessMimeHeader(fields, false, 0, m_bodyStart);
    } else if (mime) {
        ProcessMimeHeader(fields, true, headerStart, m_bodyStart);
    } else {
        std::string description = m_mode == MODE_EMBEDDED_HEADER ? fields.GetByName("Subject") : std::string();
        m_mode = MODE_TEXT;
        AddPart(PART_HEADER, headerStart, m_bodyStart - 2 - headerStart, 0, DISP_INLINE, "", description,
                "multipart/single", "us-ascii");
        // The depth is raised between the two entries, so the text part lies one level below its
        // header.
        EnterLevel();
        AddTextPart(m_bodyStart);
    }
    if (hadDigest && m_digest)
        m_digest->ConsumePlain(text, length);
    // OnBodyLine and not EmitBodyLine: a saver just started by ProcessMimeHeader would take the
    // header's empty line as the first line of its file.
    OnBodyLine(text, length);
}

// Rewrites m_header without the fields that describe the split message itself. Dropping
// Content-Type also keeps the joined header from being taken for a partial message again on its
// account.
void BodyTaskStreamBase::MergePartialHeader()
{
    static const char* const kDropped[] = {"Message-ID",          "Content-Type",        "Content-Transfer-Encoding",
                                           "Content-ID",          "Content-Description", "Content-Disposition",
                                           "Content-MD5"};
    std::istringstream in(std::string(m_header, m_headerLength));
    LineCopier copier(in, false, 0, m_controlLineEnds);
    std::string merged;
    std::string name;
    for (;;) {
        int id = copier.NextLine(&name);
        if (id == MsgField::BodyStart || id == MsgField::TextEnd)
            break;
        const std::string& fieldName = name;
        std::string value = copier.ReadHeaderField(1);
        bool drop = false;
        for (const char* dropped : kDropped)
            drop = drop || EqualsAsciiNoCase(fieldName, dropped);
        if (drop)
            continue;
        std::string line = fieldName + ": " + value + "\r\n";
        // Whole lines only: a field that no longer fits is left out with the rest.
        if (merged.size() + line.size() > kHeaderBufferSize)
            break;
        merged += line;
    }
    memcpy(m_header, merged.data(), merged.size());
    m_headerLength = uint32_t(merged.size());
}

// Tests a line against the open boundaries, innermost first, and closes whatever the match ends.
// With A outside B, "--A" closes B and starts A's next part, while "--A--" closes both and leaves
// the epilogue.
bool BodyTaskStreamBase::TestBoundary(const char* text, uint32_t length)
{
    if (length <= 2 || text[0] != '-' || text[1] != '-' || m_levels.empty())
        return false;
    // Any line starting with "--" inside a multipart cancels a waiting "begin" or cut marker, even
    // if no boundary matches.
    m_uuBeginPending = false;
    m_cutMarkerSeen = false;
    std::string t = Trim(std::string_view(text + 2, length - 2));
    size_t match = m_levels.size();
    bool closing = false;
    for (size_t i = m_levels.size(); i-- > 0;) {
        const std::string& b = m_levels[i].boundary;
        if (t.compare(0, b.size(), b) != 0)
            continue;
        // The boundary has to fill the trimmed line, or be followed by just "--"; a longer line
        // that merely starts with it is no match.
        if (t.size() == b.size()) {
            match = i;
            break;
        }
        if (t.size() == b.size() + 2 && t.compare(t.size() - 2, 2, "--") == 0) {
            match = i;
            closing = true;
            break;
        }
    }
    if (match == m_levels.size())
        return false;
    m_mode = MODE_TEXT;
    size_t keep = closing ? match : match + 1;
    // Inner multiparts that lack their closing line are closed here as well, each giving back the
    // depth it had added.
    while (m_levels.size() > keep) {
        BoundaryLevel popped = m_levels.back();
        m_levels.pop_back();
        m_depth -= popped.openLevels;
        ClosePartAtBoundary(popped.digestOwner);
        if (m_levels.empty())
            m_mode = MODE_EPILOGUE;
    }
    if (!closing) {
        BoundaryLevel& level = m_levels.back();
        m_mode = MODE_PART_HEADER;
        m_headerLength = 0;
        // NextPartCount must run before the next test, since it raises partCount: the first part
        // gives 1 and isn't a later alternative, the second gives 2 and is.
        m_depth -= NextPartCount(level);
        m_laterAlternative = level.alternative && level.partCount > 1;
        m_singlePartContainer = true;
        ClosePartAtBoundary(level.digestOwner);
    }
    EmitBodyLine(text, length);
    return true;
}

// Counts the new part and returns how many levels the previous one opened beyond the multipart's
// own. With openLevels at 3 it returns 2 and leaves 1, so the next part starts at the same depth.
int32_t BodyTaskStreamBase::NextPartCount(BoundaryLevel& level)
{
    ++level.partCount;
    if (level.openLevels == 0)
        return 0;
    int32_t count = level.openLevels - 1;
    level.openLevels = 1;
    return count;
}

// The level is also noted on the innermost multipart, so that its next boundary can take it off
// m_depth again.
void BodyTaskStreamBase::EnterLevel()
{
    ++m_depth;
    if (!m_levels.empty())
        ++m_levels.back().openLevels;
}

void BodyTaskStreamBase::ClosePartAtBoundary(bool finishDigestMessage)
{
    if (finishDigestMessage)
        FinishDigest();
    // The line end before a boundary line belongs to the boundary.
    EndCurrentPart(GetPosition() >= 2 ? GetPosition() - 2 : 0);
}

// Expects the container right before the last entry, so it must be called while its one part is
// last. The kind test leaves an ordinary data part alone.
void BodyTaskStreamBase::MarkContainerMixed()
{
    int32_t count = m_attachments->GetCount();
    if (count >= 2) {
        Attachment& container = m_attachments->GetAt(count - 2);
        if (container.kind != PART_DATA)
            container.contentType = "multipart/mixed";
    }
}

// Closes the last entry, first finishing a file that is being saved. When the saver reports
// success, the part's text is cut from the output and the notice takes its place; otherwise the
// text stays.
void BodyTaskStreamBase::EndCurrentPart(uint32_t position)
{
    if (m_attachments->GetCount() == 0)
        return;
    Attachment& last = m_attachments->GetAt(m_attachments->GetCount() - 1);
    if (m_extraction) {
        // Taken out of the member first, so that no later line reaches the finished saver; the
        // local keeps it alive for the reports below.
        std::unique_ptr<AttachmentSaver> extraction = std::move(m_extraction);
        if (extraction->Finish(last)) {
            TruncateTo(last.start);
            std::string notice = FormatSavedNotice(last);
            OnBodyLine(notice.data(), uint32_t(notice.size()));
        }
        if (last.status == AttachmentSaver::WRITE_ERROR)
            m_saveFailures.push_back({extraction->GetTargetPath(), FormatSystemError(extraction->GetError())});
        else if (extraction->IsDamaged())
            m_damagedFiles.push_back({extraction->GetTargetPath(), DescribeDecodeFaults(extraction->GetFaults()),
                                      extraction->GetDecodeErrorAction()});
    }
    // A length of 0 marks a part that is still open. A part that already has its length keeps it,
    // so a second call, as when several levels close at one boundary, doesn't move its end.
    if (last.length == 0)
        last.SetEnd(position);
}

// Depth and the later-alternative mark come from the current state, so both must be right before
// the call.
void BodyTaskStreamBase::AddPart(uint16_t kind, uint32_t start, uint32_t length, uint8_t encoding,
                                 uint16_t disposition, std::string name, std::string description,
                                 std::string contentType, std::string charset)
{
    m_attachments->Append(Attachment(kind, 0, start, length, 0, encoding, disposition, uint16_t(m_depth),
                                     m_laterAlternative, std::move(name), std::move(description),
                                     std::move(contentType), std::move(charset)));
}

// The text part is provisional: StartBinaryPart may still replace it when a file opens the body.
void BodyTaskStreamBase::AddTextPart(uint32_t position)
{
    AddPart(PART_DATA, position, 0, 1, DISP_INLINE, "", "", "text/plain", "");
}

// Turns a parsed header into part entries and the next mode: an embedded message leads to another
// header, a multipart to a new boundary level, anything else to body text.
void BodyTaskStreamBase::ProcessMimeHeader(const MsgFields& fields, bool messageHeader, uint32_t headerStart,
                                           uint32_t bodyStart)
{
    HeaderParams ct(fields.GetByName("Content-Type"));
    std::string name = ct.Get("name");
    std::string type;
    // Under a digest a part is a message unless its own header says otherwise: a
    // digest's table of contents is commonly a text part of its own.
    if (!messageHeader && !m_levels.empty() && m_levels.back().digest &&
        (ct.GetValue().empty() || EqualsAsciiNoCase(ct.GetValue(), "message/rfc822"))) {
        type = "message/rfc822";
        if (!m_digest && SplitDigests())
            m_digest = std::make_unique<DigestTaskStream>(this, GetDigestFolder(), GetPartialFolderSet(),
                                                          m_extractAttachments, m_saveAnyFileType, m_raw);
    } else
        type = ct.GetValue().empty() ? std::string("text/plain") : ToLower(ct.GetValue());
    int main = EncodingMgr::MimeMainTypeIndex(type);
    int sub = EncodingMgr::MultipartSubtypeIndex(type);
    std::string charset;
    std::string boundary = ct.Get("boundary");
    // A multipart without a boundary has no part lines to find: its body is text.
    if ((main == 5 && sub == 5) || m_raw || (main == 6 && boundary.empty())) {
        main = 0;
        sub = 8;
        type = "text/plain";
    } else if (main == 0) {
        charset = ct.Get("charset");
    }
    if (charset.empty())
        charset = "us-ascii";
    HeaderParams cd(fields.GetByName("Content-Disposition"));
    HeaderParams cte(fields.GetByName("Content-Transfer-Encoding"));
    bool filter = ParamOn(PRM_Article_FilterAppleDouble);
    bool appleDouble = main == 6 && sub == 6;
    if (messageHeader) {
        std::string description = m_mode == MODE_EMBEDDED_HEADER ? fields.GetByName("Subject") : std::string();
        // A body that isn't multipart gets the container type "multipart/single", which
        // MarkContainerMixed changes when a second part turns up.
        AddPart(PART_HEADER, headerStart, bodyStart - 2 - headerStart, 0, DISP_INLINE, "", description,
                main == 6 && !(filter && appleDouble) ? type : std::string("multipart/single"), "us-ascii");
        // A multipart's level is counted on its own BoundaryLevel, pushed below with openLevels at
        // 1; EnterLevel here would charge it to the enclosing one.
        if (main == 6)
            ++m_depth;
        else
            EnterLevel();
    }
    bool inAppleDouble = !m_levels.empty() && m_levels.back().appleDouble;
    bool hidden = appleDouble || (inAppleDouble && EqualsAsciiNoCase(type, "application/applefile"));
    // Kept for the sibling part with the file's data, which may carry no name itself.
    if (hidden && !name.empty())
        m_appleDoubleName = name;
    // No entry of its own for an embedded message, whose header makes one next, for a multipart
    // already entered as the message's header, or for AppleDouble wrapping that is filtered out.
    if (!(main == 5 || (main == 6 && messageHeader) || (filter && hidden))) {
        std::string fileName = cd.Get("filename");
        if (fileName.empty())
            fileName = name;
        if (fileName.empty() && inAppleDouble)
            fileName = m_appleDoubleName;
        uint16_t disposition;
        // With the setting on, a file name outweighs even an explicit "inline"; otherwise the
        // header decides, and without one the presence of a name.
        if (!fileName.empty() && ParamOn(PRM_Article_FileMeansAttachment))
            disposition = DISP_ATTACHMENT;
        else if (fields.HasByName("Content-Disposition"))
            disposition = uint16_t(EncodingMgr::ParseDisposition(cd.GetValue()));
        else
            disposition = fileName.empty() ? DISP_INLINE : DISP_ATTACHMENT;
        uint8_t encoding = uint8_t(EncodingMgr::ParseCte(cte.GetValue()));
        AddPart(main == 6 ? PART_MULTIPART : PART_DATA, bodyStart, 0, encoding, disposition, fileName,
                fields.GetByName("Content-Description"), type, charset);
        if (m_extractAttachments && main != 6 && !fileName.empty() &&
            (disposition == DISP_ATTACHMENT ||
             (disposition == DISP_INLINE && ParamOn(PRM_Article_SaveNamedInlines))))
            StartExtraction(m_attachments->GetCount() - 1);
    }
    if (main == 5) {
        m_mode = MODE_EMBEDDED_HEADER;
    } else if (main == 6) {
        BoundaryLevel level;
        level.boundary = boundary;
        level.digest = sub == 4;
        level.appleDouble = appleDouble;
        // The level whose parts end the digest stream's messages.
        level.digestOwner = sub == 4 && !m_digest;
        level.alternative = sub == 2;
        // Inside a second or later alternative the count starts at 1, so the first part of a
        // nested alternative gets 2 and is marked as a later one too.
        level.partCount =
            !m_levels.empty() && m_levels.back().alternative && m_levels.back().partCount > 1 ? 1 : 0;
        m_levels.push_back(level);
        // A filtered AppleDouble made no entry, so it adds no depth and its parts appear at the
        // level of the wrapping.
        if (messageHeader)
            m_levels.back().openLevels = 1;
        else if (!(filter && appleDouble))
            EnterLevel();
        // Lines before the first boundary are emitted but belong to no part.
        m_mode = MODE_PREAMBLE;
    } else {
        m_mode = MODE_TEXT;
    }
    if (!hidden)
        m_appleDoubleName.clear();
}

void BodyTaskStreamBase::EmitBodyLine(const char* text, uint32_t length)
{
    // The text goes to the output too, even when it is to be replaced: only a file
    // that was written whole may take its place (a full disk must not lose it).
    if (m_digest)
        m_digest->ConsumePlain(text, length);
    if (m_extraction)
        m_extraction->Write(text, length);
    OnBodyLine(text, length);
}

// Closes what is still open when the message ends, reports the end and makes the stream ready for
// the next message.
void BodyTaskStreamBase::Finish()
{
    // A message that ends within its header gets the missing empty line, so the header is still
    // processed. This may change the mode, which is why the switch comes after it.
    if (m_mode == MODE_HEADER) {
        char empty[4] = {};
        ProcessLine(empty, true, 0, '\n');
    }
    switch (m_mode) {
    case MODE_TEXT:
    case MODE_AFTER_UU:
    case MODE_AFTER_YENC:
        FinishDigest();
        EndCurrentPart(GetPosition());
        break;
    // Data that stopped without its end line still gets its part closed and its saver finished.
    case MODE_UU_DATA:
    case MODE_BETWEEN_YENC:
    case MODE_YENC_DATA:
        EndCurrentPart(GetPosition());
        break;
    default:
        break;
    }
    // Must come before Restart, which resets the message's state.
    OnEnd(GetBodyLineCount());
    Restart(false);
}
