#include "sessions/BodyLineProcessor.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "content/BodyStreams.h"
#include "content/EncodingMgr.h"
#include "content/FileNameText.h"
#include "content/HeaderParams.h"
#include "content/LineCopier.h"
#include "content/MimeTypes.h"
#include "content/MsgFields.h"
#include "sessions/MailTaskStream.h"
#include "settings/Params.h"
#include "platform/OsPath.h"
#include "platform/SystemError.h"
#include "store/UniqueName.h"
#include "store/YencLine.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

namespace bodylineproc {

bool StartsWith(const char* text, uint32_t length, const char* prefix)
{
    size_t n = strlen(prefix);
    return length >= n && memcmp(text, prefix, n) == 0;
}

bool ContainsCut(const char* text, uint32_t length)
{
    std::string_view view(text, length);
    return view.find("cut") != std::string_view::npos || view.find("CUT") != std::string_view::npos;
}

bool IsBeginCutMarker(const char* text, uint32_t length)
{
    return length >= 11 && StartsWith(text, length, "BEGIN") && ContainsCut(text, length);
}

bool IsEndCutMarker(const char* text, uint32_t length)
{
    return length >= 9 && StartsWith(text, length, "END") && ContainsCut(text, length);
}

// The length of a full data line for n bytes, line end included.
uint32_t FullUuLength(int n) { return 3 + 4 * uint32_t((n + 2) / 3); }

// The length of the line without the CR LF the processor appended.
uint32_t ContentLength(const char* text, uint32_t length)
{
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return length;
}

bool IsYencControlLine(const char* text, uint32_t length)
{
    return length > 12 && text[0] == '=' && text[1] == 'y';
}

// Whether a line inside strict uuencoded data still belongs to the data: a data line
// of a plausible length, or one of the comment and marker lines encoders write.
bool IsUuDataLike(const char* text, uint32_t length)
{
    if (length <= 2)
        return true;
    int n = UuLineCountIndex(text[0]);
    if (n <= 45) {
        uint32_t full = FullUuLength(n);
        if (length == full || length == full + 1)
            return true;
        if (n >= 1 && n <= 44 && length == 3 + uint32_t((4 * n + 2) / 3))
            return true;
        if (n < 45 && length == 63) {
            bool blanks = true;
            for (uint32_t i = full - 2; i <= 60 && blanks; ++i)
                blanks = text[i] == ' ';
            if (blanks)
                return true;
        }
    }
    if (IsBeginCutMarker(text, length) || IsEndCutMarker(text, length))
        return true;
    if (length >= 10 && StartsWith(text, length, "section "))
        return true;
    if (length >= 12 && text[0] == '[' && text[ContentLength(text, length) - 1] == ']')
        return true;
    if (length >= 14 && StartsWith(text, length, "sum -r/size "))
        return true;
    if (length >= 35 && StartsWith(text, length, "The following line should contain"))
        return true;
    if (length >= 66) {
        bool table = true;
        for (int i = 0; i < 64 && table; ++i)
            table = text[i] == char(0x20 + i);
        if (table)
            return true;
    }
    return false;
}

bool ParamOn(ParamId id) { return GetParamInt(id) != 0; }

} // namespace bodylineproc

using namespace bodylineproc;

int UuLineCountIndex(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x61 ? (u - 0x20) & 0x3F : 100;
}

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

bool BodyTaskStreamBase::GetFolderSettings(BodyFolderSettings& /*settings*/) { return false; }

std::shared_ptr<MailFolderList> BodyTaskStreamBase::GetDigestFolder() { return nullptr; }

bool BodyTaskStreamBase::SplitDigests()
{
    BodyFolderSettings settings;
    return m_extractAttachments && GetDigestFolder() && GetFolderSettings(settings) && settings.splitDigests;
}

void BodyTaskStreamBase::FinishDigest()
{
    if (!m_digest)
        return;
    m_releaseDigest = false;
    m_digest->Finish();
    // Files of the digest's messages that could not be saved are this message's to tell.
    for (SaveFailure& failure : m_digest->TakeSaveFailures())
        m_saveFailures.push_back(std::move(failure));
    // The digest stream is handed on only after its Finish has returned.
    if (m_releaseDigest) {
        m_releaseDigest = false;
        DigestDone(std::move(m_digest));
    }
}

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
    if (m_digest)
        for (SaveFailure& failure : m_digest->TakeSaveFailures())
            m_saveFailures.push_back(std::move(failure));
    m_digest.reset();
    m_releaseDigest = false;
}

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

void BodyTaskStreamBase::ProcessLine(char* text, bool complete, uint32_t length, char terminator)
{
    if (!m_active)
        return;
    if (complete) {
        text[length++] = '\r';
        text[length++] = terminator;
    }
    text[length] = '\0';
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

void BodyTaskStreamBase::CollectHeader(char* text, bool complete, uint32_t length, char /*terminator*/)
{
    if (length > 2) {
        bool headerLine = true;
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

void BodyTaskStreamBase::EndHeader(const char* text, uint32_t length)
{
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
    if (mime && !m_keepPartialHeader && EncodingMgr::IsMessagePartial(fields, &partIndex) && partIndex == 0) {
        // Part 1 of a split message: the enclosed message's header follows and joins
        // this one; the next empty line ends both.
        MergePartialHeader();
        return;
    }
    uint32_t headerStart;
    if (m_mode == MODE_HEADER) {
        OnHeader(fields);
        if (!m_active)
            return;
        m_linesNotInBody = GetLineCount();
        m_subject = Trim(fields.GetByName("Subject"));
        headerStart = GetPosition();
        if (parsed)
            EmitBodyLine(m_header, m_headerLength);
        OnHeaderDone();
        m_bodyStart = GetPosition() + 2;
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
    m_justSwitched = true;
    if (m_mode == MODE_PART_HEADER) {
        ProcessMimeHeader(fields, false, 0, m_bodyStart);
    } else if (mime) {
        ProcessMimeHeader(fields, true, headerStart, m_bodyStart);
    } else {
        std::string description = m_mode == MODE_EMBEDDED_HEADER ? fields.GetByName("Subject") : std::string();
        m_mode = MODE_TEXT;
        AddPart(PART_HEADER, headerStart, m_bodyStart - 2 - headerStart, 0, DISP_INLINE, "", description,
                "multipart/single", "us-ascii");
        EnterLevel();
        AddTextPart(m_bodyStart);
    }
    if (hadDigest && m_digest)
        m_digest->ConsumePlain(text, length);
    OnBodyLine(text, length);
}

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

bool BodyTaskStreamBase::TestBoundary(const char* text, uint32_t length)
{
    if (length <= 2 || text[0] != '-' || text[1] != '-' || m_levels.empty())
        return false;
    m_uuBeginPending = false;
    m_cutMarkerSeen = false;
    std::string t = Trim(std::string_view(text + 2, length - 2));
    size_t match = m_levels.size();
    bool closing = false;
    for (size_t i = m_levels.size(); i-- > 0;) {
        const std::string& b = m_levels[i].boundary;
        if (t.compare(0, b.size(), b) != 0)
            continue;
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
        m_depth -= NextPartCount(level);
        m_laterAlternative = level.alternative && level.partCount > 1;
        m_singlePartContainer = true;
        ClosePartAtBoundary(level.digestOwner);
    }
    EmitBodyLine(text, length);
    return true;
}

int32_t BodyTaskStreamBase::NextPartCount(BoundaryLevel& level)
{
    ++level.partCount;
    if (level.openLevels == 0)
        return 0;
    int32_t count = level.openLevels - 1;
    level.openLevels = 1;
    return count;
}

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

void BodyTaskStreamBase::ProcessUuData(const char* text, uint32_t length)
{
    bool dataLike = !m_strictUuencode || IsUuDataLike(text, length);
    if (m_strictUuencode && dataLike) {
        EmitBodyLine(text, length);
        return;
    }
    bool endLine = length >= 5 && StartsWith(text, length, "end");
    if (m_strictUuencode || endLine) {
        if (endLine && m_extraction)
            m_extraction->Write(text, length);
        EndCurrentPart(GetPosition() + (endLine ? length : 0));
        m_mode = MODE_AFTER_UU;
        m_justSwitched = true;
    }
    if (!m_strictUuencode || endLine) {
        EmitBodyLine(text, length);
        return;
    }
    ProcessStarts(text, length);
}

void BodyTaskStreamBase::ProcessStarts(const char* text, uint32_t length)
{
    BodyFolderSettings settings;
    YencLine yenc;
    if (IsYencControlLine(text, length) && yenc.Parse(YencLine::BeginLine, text, length) &&
        GetFolderSettings(settings) && settings.detectYenc) {
        m_yencMultiPart = yenc.Has(YencLine::Part);
        m_yencTotalSize = yenc.GetValue(YencLine::Size);
        m_yencSizeSoFar = 0;
        StartBinaryPart(GetPosition(), 8, Trim(yenc.GetName()));
        m_mode = MODE_YENC_DATA;
        EmitBodyLine(text, length);
        return;
    }
    if (IsBeginCutMarker(text, length)) {
        m_binaryPartStart = GetPosition();
        m_cutMarkerSeen = true;
    } else if (length >= 12 && StartsWith(text, length, "begin ") && !m_raw && m_attachments->GetCount() > 0 &&
               [](uint8_t e) { return e == 0 || e == 1 || e == 4 || e == 6; }(
                   m_attachments->GetAt(m_attachments->GetCount() - 1).encoding)) {
        unsigned int mode = 0;
        int offset = 0;
        if (sscanf(text, "begin %o %n", &mode, &offset) >= 1 && offset > 0 && uint32_t(offset) < length - 2 &&
            GetFolderSettings(settings) && settings.detectUuencode) {
            m_strictUuencode = settings.strictUuencode;
            m_uuBeginPending = true;
            m_uuFileName = Trim(std::string_view(text + offset, length - uint32_t(offset)));
            if (m_cutMarkerSeen)
                m_cutMarkerSeen = false;
            else
                m_binaryPartStart = GetPosition();
        }
    } else if (m_uuBeginPending && length > 2) {
        m_uuBeginPending = false;
        m_cutMarkerSeen = false;
        int n = UuLineCountIndex(text[0]);
        if (n >= 1 && n <= 45 && (length == FullUuLength(n) || length == FullUuLength(n) + 1)) {
            StartBinaryPart(m_binaryPartStart, 4, m_uuFileName);
            m_mode = MODE_UU_DATA;
        } else {
            m_justSwitched = false;
        }
    }
    ProcessTextAfterBinary(text, length);
}

void BodyTaskStreamBase::ProcessTextAfterBinary(const char* text, uint32_t length)
{
    // An END cut marker right after a uuencoded file still belongs to the file's
    // frame: it must not make the empty lines after it start a text part.
    bool endMarkerAfterFile = m_mode == MODE_AFTER_UU && IsEndCutMarker(text, length);
    if (m_mode != MODE_UU_DATA && !m_uuBeginPending && !m_cutMarkerSeen && length > 2 && !endMarkerAfterFile)
        m_justSwitched = false;
    if ((m_mode == MODE_AFTER_UU && !m_justSwitched && !endMarkerAfterFile) ||
        (m_mode == MODE_AFTER_YENC && !m_justSwitched)) {
        m_mode = MODE_TEXT;
        if (m_singlePartContainer) {
            m_singlePartContainer = false;
            MarkContainerMixed();
        }
        AddTextPart(GetPosition());
    }
    EmitBodyLine(text, length);
}

void BodyTaskStreamBase::ProcessYenc(const char* text, uint32_t length)
{
    YencLine yenc;
    if (m_mode == MODE_BETWEEN_YENC) {
        if (IsYencControlLine(text, length) && yenc.Parse(YencLine::BeginLine, text, length))
            m_mode = MODE_YENC_DATA;
        EmitBodyLine(text, length);
        return;
    }
    if (IsYencControlLine(text, length) &&
        yenc.Parse(m_yencMultiPart ? YencLine::PartEndLine : YencLine::EndLine, text, length) &&
        yenc.Has(YencLine::Size) && (!m_yencMultiPart || yenc.Has(YencLine::Part))) {
        if (m_yencMultiPart) {
            m_yencSizeSoFar += yenc.GetValue(YencLine::Size);
            if (m_yencSizeSoFar < m_yencTotalSize) {
                m_mode = MODE_BETWEEN_YENC;
                EmitBodyLine(text, length);
                return;
            }
        }
        if (m_extraction)
            m_extraction->Write(text, length);
        EndCurrentPart(GetPosition() + length);
        m_mode = MODE_AFTER_YENC;
        m_justSwitched = true;
    }
    EmitBodyLine(text, length);
}

void BodyTaskStreamBase::MarkContainerMixed()
{
    int32_t count = m_attachments->GetCount();
    if (count >= 2) {
        Attachment& container = m_attachments->GetAt(count - 2);
        if (container.kind != PART_DATA)
            container.contentType = "multipart/mixed";
    }
}

void BodyTaskStreamBase::StartBinaryPart(uint32_t start, uint8_t encoding, std::string name)
{
    if (name.size() > 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    int32_t count = m_attachments->GetCount();
    Attachment previous = count > 0 ? m_attachments->GetAt(count - 1) : Attachment();
    bool previousBinary = previous.encoding == 4 || previous.encoding == 8;
    bool split = m_singlePartContainer && (previousBinary || !m_justSwitched);
    if (split)
        MarkContainerMixed();
    if (m_singlePartContainer && count > 0)
        m_attachments->EraseAt(count - 1);
    if (split) {
        m_singlePartContainer = false;
        previous.start = m_bodyStart;
        previous.length = start >= m_bodyStart ? start - m_bodyStart : 0;
        m_attachments->Append(previous);
    } else if (!previousBinary) {
        EndCurrentPart(start);
    }
    AddPart(PART_DATA, start, 0, encoding, DISP_ATTACHMENT, name, "", GetMimeTypeForFile(name), "");
    if (m_extractAttachments && !name.empty())
        StartExtraction(m_attachments->GetCount() - 1);
}

void BodyTaskStreamBase::EndCurrentPart(uint32_t position)
{
    if (m_attachments->GetCount() == 0)
        return;
    Attachment& last = m_attachments->GetAt(m_attachments->GetCount() - 1);
    if (m_extraction) {
        std::unique_ptr<AttachmentSaver> extraction = std::move(m_extraction);
        if (extraction->Finish(last)) {
            TruncateTo(last.start);
            std::string notice = FormatSavedNotice(last);
            OnBodyLine(notice.data(), uint32_t(notice.size()));
        }
        if (last.status == AttachmentSaver::WRITE_ERROR)
            m_saveFailures.push_back({extraction->GetTargetPath(), FormatSystemError(extraction->GetError())});
    }
    if (last.length == 0)
        last.SetEnd(position);
}

void BodyTaskStreamBase::AddPart(uint16_t kind, uint32_t start, uint32_t length, uint8_t encoding,
                                 uint16_t disposition, std::string name, std::string description,
                                 std::string contentType, std::string charset)
{
    m_attachments->Append(Attachment(kind, 0, start, length, 0, encoding, disposition, uint16_t(m_depth),
                                     m_laterAlternative, std::move(name), std::move(description),
                                     std::move(contentType), std::move(charset)));
}

void BodyTaskStreamBase::AddTextPart(uint32_t position)
{
    AddPart(PART_DATA, position, 0, 1, DISP_INLINE, "", "", "text/plain", "");
}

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
        AddPart(PART_HEADER, headerStart, bodyStart - 2 - headerStart, 0, DISP_INLINE, "", description,
                main == 6 && !(filter && appleDouble) ? type : std::string("multipart/single"), "us-ascii");
        if (main == 6)
            ++m_depth;
        else
            EnterLevel();
    }
    bool inAppleDouble = !m_levels.empty() && m_levels.back().appleDouble;
    bool hidden = appleDouble || (inAppleDouble && EqualsAsciiNoCase(type, "application/applefile"));
    if (hidden && !name.empty())
        m_appleDoubleName = name;
    if (!(main == 5 || (main == 6 && messageHeader) || (filter && hidden))) {
        std::string fileName = cd.Get("filename");
        if (fileName.empty())
            fileName = name;
        if (fileName.empty() && inAppleDouble)
            fileName = m_appleDoubleName;
        uint16_t disposition;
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
        level.partCount =
            !m_levels.empty() && m_levels.back().alternative && m_levels.back().partCount > 1 ? 1 : 0;
        m_levels.push_back(level);
        if (messageHeader)
            m_levels.back().openLevels = 1;
        else if (!(filter && appleDouble))
            EnterLevel();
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

bool AcceptsFileType(const BodyFolderSettings& settings, const std::string& fileName)
{
    // 0 saves no type, 1 every type, 2 the listed ones.
    if (settings.fileTypes != 2)
        return settings.fileTypes == 1;
    size_t dot = fileName.find_last_of("./\\");
    if (dot == std::string::npos || fileName[dot] != '.')
        return false;
    std::string extension = fileName.substr(dot + 1);
    size_t at = 0;
    const std::string& list = settings.extensions;
    while (at < list.size()) {
        size_t end = list.find_first_of(" ,\t", at);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(at, end - at);
        if (!item.empty() && item[0] == '.')
            item.erase(0, 1);
        if (!item.empty() && EqualsAsciiNoCase(item, extension))
            return true;
        at = end + 1;
    }
    return false;
}

std::string ExtractionFileName(const Attachment& entry)
{
    std::string name = entry.MakeFileName("data");
    constexpr size_t kMaxName = 255;
    if (name.size() > kMaxName) {
        size_t dot = name.rfind('.');
        std::string extension = dot != std::string::npos && name.size() - dot < 32 ? name.substr(dot) : "";
        name = name.substr(0, kMaxName - extension.size()) + extension;
    }
    return name;
}

namespace bodylineproc {
constexpr uint32_t kMsgSavedNotice = 10674;
constexpr uint32_t kMsgNoFreeName = 14942;
}

std::string FormatSavedNotice(const Attachment& entry)
{
    std::string notice = FormatMsg(bodylineproc::kMsgSavedNotice, entry.path.c_str());
    // Without the string table the path alone still tells where the file went.
    return (notice.empty() ? entry.path : notice) + "\r\n";
}

void BodyTaskStreamBase::StartExtraction(int32_t index)
{
    BodyFolderSettings settings;
    Attachment& entry = m_attachments->GetAt(index);
    // The type test and the subject's extension read the name as the sender meant it.
    const std::string decoded = DecodeFileName(entry.name);
    if (!m_raw && GetFolderSettings(settings) && (m_saveAnyFileType || AcceptsFileType(settings, decoded))) {
        Attachment named = entry;
        if (settings.nameAfterSubject && !m_subject.empty()) {
            std::string last = decoded.substr(decoded.find_last_of("/\\") == std::string::npos
                                                  ? 0
                                                  : decoded.find_last_of("/\\") + 1);
            size_t dot = last.rfind('.');
            named.name = m_subject + (dot != std::string::npos && dot > 0 ? last.substr(dot) : std::string());
        }
        std::string fileName = ExtractionFileName(named);
        auto target = std::make_unique<UniqueName>();
        UniqueName temp;
        UniqueMgr& names = UniqueMgr::Instance();
        if (!names.MakeUniqueName(settings.attachmentDir, fileName, settings.uniqueMode, *target) ||
            !names.MakeUniqueName(settings.attachmentDir, "TEMP.TMP", UniqueMgr::MODE_NUMBER, temp)) {
            entry.status = 4;
            m_saveFailures.push_back({target->Path(), Resources::GetString(bodylineproc::kMsgNoFreeName)});
        } else {
            // Created here and only here: never through a link planted under the name,
            // never readable by others, never executable.
            int fd = ::open(platform::ToOsPath(temp.Path()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const int error = errno;
            std::string tempPath = temp.Release();
            if (fd < 0) {
                entry.status = 1;
                m_saveFailures.push_back({target->Path(), FormatSystemError(unsigned(error))});
            } else {
                m_extraction = std::make_unique<AttachmentSaver>(entry, std::move(target), tempPath, fd,
                                                                 settings.decodeErrorAction, settings.removeSavedText);
            }
        }
    }
    m_subject.clear();
}

void BodyTaskStreamBase::Finish()
{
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
    case MODE_UU_DATA:
    case MODE_BETWEEN_YENC:
    case MODE_YENC_DATA:
        EndCurrentPart(GetPosition());
        break;
    default:
        break;
    }
    OnEnd(GetBodyLineCount());
    Restart(false);
}

// ---- the parser of the stored-message streams ---------------------------------------------------

namespace bodylineproc {

// Runs the processor over a stored message for a stream of the content layer: the
// stream's position places the parts, and every line goes back to it.
class StoredBodyProcessor : public BodyTaskStreamBase {
public:
    explicit StoredBodyProcessor(BodyStreamBase& stream)
        : BodyTaskStreamBase(&stream.GetParts(), true, false, false), m_stream(stream)
    {
    }

protected:
    void OnHeader(const MsgFields&) override { m_stream.OnHeaderParsed(); }
    void OnHeaderDone() override { m_stream.OnAfterHeader(); }
    void OnEnd(uint32_t) override { m_stream.OnEndOfMessage(); }
    void OnRestart() override {}
    uint32_t GetPosition() override { return uint32_t(m_stream.GetPosition()); }
    void OnBodyLine(const char* text, uint32_t length) override { m_stream.Passed(text, length); }
    ArticleList* GetArticleList() override { return m_stream.GetOwner(); }

private:
    BodyStreamBase& m_stream;
};

class StoredBodyParser : public BodyParser {
public:
    explicit StoredBodyParser(BodyStreamBase& stream) : m_processor(stream) {}
    void Input(const char* data, size_t n) override { m_processor.ConsumePlain(data, n); }
    void Finish() override { m_processor.Finish(); }

private:
    StoredBodyProcessor m_processor;
};

std::unique_ptr<BodyParser> MakeStoredBodyParser(BodyStreamBase& stream)
{
    return std::make_unique<StoredBodyParser>(stream);
}

} // namespace bodylineproc

void InstallBodyLineParser() { SetBodyParserFactory(&bodylineproc::MakeStoredBodyParser); }
