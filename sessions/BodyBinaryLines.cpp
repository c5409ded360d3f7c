// The body line processor's uuencoded and yEnc files inside text: the start lines that
// open them, their data lines and the end lines that close them.
#include "sessions/BodyLineProcessor.h"

#include "base/StringUtil.h"
#include "content/MimeTypes.h"
#include "store/YencLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace bodylineproc {

bool StartsWith(const char* text, uint32_t length, const char* prefix)
{
    size_t n = strlen(prefix);
    return length >= n && memcmp(text, prefix, n) == 0;
}

// Just the all-lower and all-capital spellings count, so a line with "Cut" is no marker.
bool ContainsCut(const char* text, uint32_t length)
{
    std::string_view view(text, length);
    return view.find("cut") != std::string_view::npos || view.find("CUT") != std::string_view::npos;
}

// The least length of 11 is "BEGIN" with a blank, "cut" and the line end, 5 + 1 + 3 + 2; the END
// marker's 9 is reckoned the same way.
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
    // The first character gives the number of bytes the line encodes. A character that can't be a
    // count comes back as 100 and so skips the length tests below.
    int n = UuLineCountIndex(text[0]);
    if (n <= 45) {
        uint32_t full = FullUuLength(n);
        // For 'M' (45 bytes) the full length is 3 + 4 * 15 = 63: the count character, 60 data
        // characters and the line end. One character more is accepted too.
        if (length == full || length == full + 1)
            return true;
        // A last line may be cut to the characters its bytes need instead of whole groups of four:
        // one byte takes 2 characters, so 5 with count and line end, where the full line has 7.
        // For n = 45 both lengths are 63, hence the upper limit of 44.
        if (n >= 1 && n <= 44 && length == 3 + uint32_t((4 * n + 2) / 3))
            return true;
        // A short line may also be filled with blanks to the width of a 45-byte line. The filling
        // starts at full - 2, right behind the data, and runs to index 60, with the line end at 61
        // and 62; for n = 3 it is 5 to 60.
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
    // The opening bracket guarantees a content length of at least 1, so the index can't fall below
    // 0.
    if (length >= 12 && text[0] == '[' && text[ContentLength(text, length) - 1] == ']')
        return true;
    if (length >= 14 && StartsWith(text, length, "sum -r/size "))
        return true;
    if (length >= 35 && StartsWith(text, length, "The following line should contain"))
        return true;
    // A line that starts with the 64 characters from 0x20 to 0x5F in order is an encoder's
    // character table; 66 is those 64 and the line end.
    if (length >= 66) {
        bool table = true;
        for (int i = 0; i < 64 && table; ++i)
            table = text[i] == char(0x20 + i);
        if (table)
            return true;
    }
    return false;
}

} // namespace bodylineproc

using namespace bodylineproc;

// Maps the count character of a uuencoded line to 0..63, or to 100 when it is outside 0x20..0x61.
// Through the mask both the blank and the backquote (0x60) give 0, and 'a' (0x61) gives 1 like
// '!'.
int UuLineCountIndex(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x61 ? (u - 0x20) & 0x3F : 100;
}

// Handles a line while a uuencoded file is open. In strict mode the first line that doesn't look
// like data ends the file, with or without an "end" line; otherwise the file runs on until "end".
// The 'e' of "end" is no valid count character, so the strict test doesn't swallow that line as
// data.
void BodyTaskStreamBase::ProcessUuData(const char* text, uint32_t length)
{
    bool dataLike = !m_strictUuencode || IsUuDataLike(text, length);
    if (m_strictUuencode && dataLike) {
        EmitBodyLine(text, length);
        return;
    }
    bool endLine = length >= 5 && StartsWith(text, length, "end");
    if (m_strictUuencode || endLine) {
        // The saver must get the end line before EndCurrentPart, which finishes and releases it.
        // EmitBodyLine below then finds no saver and doesn't write the line a second time.
        if (endLine && m_extraction)
            m_extraction->Write(text, length);
        // The end line isn't in the output yet, so its length is added to let the part include it.
        // A line that merely broke off strict data stays outside.
        EndCurrentPart(GetPosition() + (endLine ? length : 0));
        m_mode = MODE_AFTER_UU;
        m_justSwitched = true;
    }
    if (!m_strictUuencode || endLine) {
        EmitBodyLine(text, length);
        return;
    }
    // The line that broke off the data may itself open another file or be plain text, so it is
    // examined like any line outside a file.
    ProcessStarts(text, length);
}

// Looks for the start of a file in a line outside binary data. A yEnc start line opens its part at
// once; a uuencode "begin" line is just remembered, and the next line that isn't empty decides
// whether a file really starts.
void BodyTaskStreamBase::ProcessStarts(const char* text, uint32_t length)
{
    BodyFolderSettings settings;
    YencLine yenc;
    if (IsYencControlLine(text, length) && yenc.Parse(YencLine::BeginLine, text, length) &&
        GetFolderSettings(settings) && settings.detectYenc) {
        m_yencMultiPart = yenc.Has(YencLine::Part);
        m_yencTotalSize = yenc.GetValue(YencLine::Size);
        m_yencSizeSoFar = 0;
        // The part is opened before the line is emitted, so the start line lies inside the part
        // and reaches the saver too.
        StartBinaryPart(GetPosition(), 8, Trim(yenc.GetName()));
        m_mode = MODE_YENC_DATA;
        EmitBodyLine(text, length);
        return;
    }
    if (IsBeginCutMarker(text, length)) {
        // The part of a uuencoded file that follows will start at the marker, not at its "begin"
        // line.
        m_binaryPartStart = GetPosition();
        m_cutMarkerSeen = true;
    } else if (length >= 12 && StartsWith(text, length, "begin ") && !m_raw && m_attachments->GetCount() > 0 &&
               [](uint8_t e) { return e == 0 || e == 1 || e == 4 || e == 6; }(
                   m_attachments->GetAt(m_attachments->GetCount() - 1).encoding)) {
        unsigned int mode = 0;
        int offset = 0;
        // %n isn't counted in sscanf's result, so the offset is tested as well. In "begin 644
        // a.txt" with its line end the name starts at 10 and the length is 17; 10 < 15 shows that
        // at least one character of name is there.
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
        // The line after "begin" must have a count from 1 to 45 and the matching length. If so the
        // part is opened with a start that reaches back to the "begin" line or the cut marker,
        // which are already in the output; if not, "begin" was ordinary text.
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

// Emits a line and, after a finished file, opens a text part at the first line with content. Empty
// lines leave m_justSwitched set, so blanks at the end of a file make no text part.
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
        // The container is found as the entry before the last one, so it has to be marked before
        // AddTextPart appends another.
        if (m_singlePartContainer) {
            m_singlePartContainer = false;
            MarkContainerMixed();
        }
        AddTextPart(GetPosition());
    }
    EmitBodyLine(text, length);
}

// Handles lines of a yEnc file. A multi-part file stays one part of the message: after a part's
// end line the lines are passed on until the next start line, and the file ends once the part
// sizes add up to the total.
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
            // With a total of 1000 and parts of 600 and 400, the first end line gives 600 and
            // waits for another start line; the second gives 1000 and closes the file.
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

// Takes a run of whole yEnc data lines from the raw input at once and returns the number of bytes
// consumed. It stops before the first line it can't treat as plain data, which then goes the
// ordinary way, and adds the lines taken to the caller's count.
size_t BodyTaskStreamBase::TakeLines(const char* data, size_t length, bool dotted, uint32_t& lines)
{
    // A digest stream must see each line through EmitBodyLine, which this path bypasses, so no run
    // is taken while there is one.
    if (!m_active || m_skipping || m_mode != MODE_YENC_DATA || m_digest)
        return 0;
    // A line of the run must come out exactly as the one-at-a-time path would write
    // it: its text, CR, LF.
    constexpr size_t kMostLine = kMaxLineChars + 2;
    const char* const end = data + length;
    const char* p = data;
    const char* written = data; // the run's text not yet in the output
    auto writeRun = [&](const char* upTo) {
        if (upTo != written)
            OnBodyLine(written, uint32_t(upTo - written));
    };
    while (p != end) {
        const char* line = p;
        if (dotted && *line == '.') {
            // A stuffed dot goes; the end-of-data line ends the run.
            if (line + 1 == end || line[1] == '\r' || line[1] == '\n')
                break;
            ++line;
        }
        // Two characters are needed to tell a control line, and control lines are left to
        // ProcessYenc because they can change the mode.
        if (end - line < 2 || (line[0] == '=' && line[1] == 'y'))
            break;
        const char* lf = static_cast<const char*>(memchr(line, '\n', std::min(size_t(end - line), kMostLine)));
        // A line that is incomplete, too long or not ended by CR LF is left over. Testing lf ==
        // line first keeps lf[-1] from reaching before the line.
        if (!lf || lf == line || lf[-1] != '\r')
            break;
        const size_t n = size_t(lf + 1 - line);
        if (n > 2 && memchr(line, '\r', n - 2))
            break;
        // The output so far is written up to the stuffed dot and the run goes on behind it: "ab",
        // "..cd" comes out as "ab", ".cd".
        if (line != p) {
            writeRun(p);
            written = line;
        }
        if (m_extraction)
            m_extraction->Write(line, n);
        ++lines;
        p = lf + 1;
    }
    writeRun(p);
    return size_t(p - data);
}

// Opens a part for a file found in the text. A file at the very start of a single-part body
// replaces the empty text part made for that body; when something came before it, that part is
// kept and the container becomes mixed.
void BodyTaskStreamBase::StartBinaryPart(uint32_t start, uint8_t encoding, std::string name)
{
    if (name.size() > 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    int32_t count = m_attachments->GetCount();
    // A copy, since the entry may be erased below and appended again.
    Attachment previous = count > 0 ? m_attachments->GetAt(count - 1) : Attachment();
    bool previousBinary = previous.encoding == 4 || previous.encoding == 8;
    // m_justSwitched is still set when nothing but empty lines has followed the header, so there
    // is no text worth a part of its own.
    bool split = m_singlePartContainer && (previousBinary || !m_justSwitched);
    if (split)
        MarkContainerMixed();
    if (m_singlePartContainer && count > 0)
        m_attachments->EraseAt(count - 1);
    if (split) {
        m_singlePartContainer = false;
        previous.start = m_bodyStart;
        // The kept part runs from the body's start to the new file: from 500 to 800 it is 300
        // long. The test keeps the unsigned difference from wrapping.
        previous.length = start >= m_bodyStart ? start - m_bodyStart : 0;
        m_attachments->Append(previous);
    } else if (!previousBinary) {
        EndCurrentPart(start);
    }
    AddPart(PART_DATA, start, 0, encoding, DISP_ATTACHMENT, name, "", GetMimeTypeForFile(name), "");
    if (m_extractAttachments && !name.empty())
        StartExtraction(m_attachments->GetCount() - 1);
}
