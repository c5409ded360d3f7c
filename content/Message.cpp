/*
 * Holds a message either as a stored chain or as a composition with its own fields, text and
 * parts. For a stored one, the constructor loads the part list, whose offsets then serve each
 * later read: streams are opened over a range of the chain and a LineCopier parses the header from
 * them. Changing a stored field rewrites the chain in place, so the offsets in the part list move
 * with it. The free functions at the end work on a chain by its id alone and first tell its two
 * layouts apart: a binary head with offsets, or an index line followed directly by the article.
 */
#include "content/Message.h"

#include "base/Endian.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "content/BodyStreams.h"
#include "content/LineCopier.h"
#include "content/MsgFields.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace message {

constexpr uint32_t kMissingPartsMsg = 11188;
// While this is null, the copy constructor skips the check and leaves its cancel flag at 0.
EditablePropertiesCheck g_propertiesCheck = nullptr;

// The head of the chain when it is in the indexed layout.
bool ReadHead(StoreReader& reader, uint8_t (&head)[storedlayout::kHeadBytes])
{
    // A chain shorter than the head gives a short read and counts as not indexed. The bytes in
    // head are meaningful only after true.
    reader.Seek(0);
    return reader.Read(head, storedlayout::kHeadBytes) == storedlayout::kHeadBytes &&
           GetLE16(head) == storedlayout::kMarker;
}

// The offset just after the first LF (or the end), reading from the start.
uint32_t EndOfFirstLine(StoreReader& reader)
{
    // For "ab\ncd" the result is 3. Offsets run on across buffers: after a full first read, an LF
    // at index 3 of the second gives 512 + 3 + 1 = 516.
    reader.Seek(0);
    char buffer[512];
    uint32_t at = 0;
    for (;;) {
        uint32_t n = reader.Read(buffer, sizeof buffer);
        if (n == 0)
            return at;
        for (uint32_t i = 0; i < n; ++i)
            if (buffer[i] == '\n')
                return at + i + 1;
        at += n;
    }
}

// Whether a part of a stored outgoing message still has its source.
bool PartSourceExists(const Attachment& part)
{
    // For this kind the name is a file path; an attached message is looked up through the services
    // and counts as gone when none are installed. Other kinds have no outside source and always
    // pass.
    if (part.kind == PART_DATA)
        return !part.name.empty() && Path::Exists(part.name.c_str()) != 0;
    if (part.kind == PART_MESSAGE) {
        AttachedMessageServices* services = GetAttachedMessageServices();
        return services && services->Exists(part.name);
    }
    return true;
}

} // namespace message

// Hands back the previous check so that a caller can put it back later.
EditablePropertiesCheck SetEditablePropertiesCheck(EditablePropertiesCheck check)
{
    EditablePropertiesCheck previous = message::g_propertiesCheck;
    message::g_propertiesCheck = check;
    return previous;
}

Message::Message() = default;

// Starts a composition from ready fields and text; with no store behind it, the part list starts
// empty.
Message::Message(bool mail, Ptr<MsgFields> fields, Ptr<std::string> text, uint32_t localeId)
    : m_mail(mail), m_fields(fields), m_text(text), m_localeId(localeId), m_parts(true), m_composing(true)
{
}

Message::Message(ArticleList* owner, BlkFile* file, bool mail, bool sentForm, uint32_t streamId, uint32_t localeId,
                 bool attachmentField)
    : m_store(file), m_mail(mail), m_streamId(streamId), m_localeId(localeId)
{
    // Set even when nothing is stored, since the header readers pass it to LineCopier later.
    m_parts.sentForm = sentForm;
    if (IsStored()) {
        StoreReader reader(m_store, m_streamId);
        m_parts.Load(m_streamId, reader, sentForm, attachmentField, owner);
    }
}

// Makes a new composition out of a message. With a null cancelled pointer nothing is asked or
// checked and parts are copied even if their source is gone. When *cancelled comes back as 1 the
// object may be half filled and should be dropped.
Message::Message(const Message& source, uint8_t* cancelled)
    : m_mail(source.m_mail), m_fields(new MsgFields()), m_text(new std::string()), m_localeId(source.m_localeId),
      m_parts(true), m_composing(true)
{
    if (cancelled)
        *cancelled = 0;
    const AttachmentList& from = source.m_parts;
    bool asked = false;
    bool dropMissing = false;
    // Parts 0 and 1 are skipped because the header and text are read from the stored article
    // further down.
    for (int32_t i = 2; i < from.GetTotal(); ++i) {
        const Attachment& part = from.GetAtConst(i);
        if (cancelled && !message::PartSourceExists(part)) {
            // The question comes once, at the first missing part, and its answer holds for later
            // ones: Yes drops them, No copies them like the others.
            if (!asked) {
                asked = true;
                MessageBoxRequest request;
                request.style = wxYES_NO | wxCANCEL | wxICON_QUESTION;
                request.textId = message::kMissingPartsMsg;
                request.text = Resources::GetString(message::kMissingPartsMsg);
                int answer = RunMessageBox(request);
                if (answer == ID_RESULT_CANCEL) {
                    *cancelled = 1;
                    // Leaves before the header and text are read, so fields and text are still
                    // empty here.
                    return;
                }
                dropMissing = answer == ID_RESULT_YES;
            }
            if (dropMissing)
                continue;
        }
        m_parts.Append(Attachment::CompositionCopyOf(part));
    }
    if (from.GetCount() > 0 && source.IsStored()) {
        m_textComplete = true;
        // The range must reach past the header: ReadFields takes the header lines, and the loop
        // below goes on in the same stream where it stopped.
        std::unique_ptr<IStreamStore> stream = source.OpenStreamFromFirstPart();
        LineCopier(*stream).ReadFields(*m_fields);
        // The stored text marks a folded blank with CR 0x01 and its end with CR 0x02.
        std::string& text = *m_text;
        std::streambuf* buf = stream->rdbuf();
        for (int c = buf->sbumpc(); c != std::char_traits<char>::eof(); c = buf->sbumpc()) {
            if (c == '\r') {
                // Only peeks, so a CR without a marker is kept and the next byte is handled by the
                // next round. The bytes "a", CR, 0x01, "b" become "a b".
                int next = buf->sgetc();
                if (next == 0x01) {
                    buf->sbumpc();
                    text += ' ';
                    continue;
                }
                if (next == 0x02) {
                    text += "\r\n";
                    break;
                }
            }
            text += char(c);
        }
        // The text ends with a line end: stored lines end with theirs already, and
        // another would add a blank line the user never typed at each send or edit.
        if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
            text += "\r\n";
    }
    if (cancelled && message::g_propertiesCheck)
        *cancelled = message::g_propertiesCheck(*m_fields, m_mail) ? 1 : 0;
}

// Parsed on first use and then kept until SetStoredField drops it. A message without a store or
// parts gets empty fields, never null.
MsgFields& Message::GetFields()
{
    if (!m_fields) {
        m_fields.Reset(new MsgFields());
        if (IsStored() && m_parts.GetCount() > 0) {
            std::unique_ptr<IStreamStore> stream = OpenStreamFromFirstPart();
            LineCopier(*stream, true, m_localeId, m_parts.sentForm).ReadFields(*m_fields);
        }
    }
    return *m_fields;
}

// Reads the header afresh and bypasses the cached fields. On false the target is untouched.
bool Message::LoadFields(MsgFields& target, bool decode) const
{
    if (!IsStored() || m_parts.GetCount() == 0)
        return false;
    std::unique_ptr<IStreamStore> stream = OpenFirstPartStream();
    LineCopier(*stream, decode, m_localeId, m_parts.sentForm).ReadFields(target);
    return true;
}

// Replaces one header field inside the stored chain, which keeps its id, and then shifts every
// recorded offset behind the change. False means there is no stored header to edit.
bool Message::SetStoredField(const std::string& name, const std::string& value)
{
    if (!IsStored() || m_parts.GetCount() == 0)
        return false;
    Attachment& head = m_parts.GetAt(0);
    std::string header(head.length, '\0');
    StoreReader reader(m_store, m_streamId);
    reader.SetRange(m_streamId, head.start, head.length);
    // Cut to what was really read, so the search never runs over padding zeros.
    header.resize(reader.Read(header.data(), head.length));
    // The field's line and its folded lines; none: the new line goes first.
    size_t from = 0, to = 0;
    for (size_t line = 0; line < header.size();) {
        const size_t end = header.find('\n', line);
        const size_t next = end == std::string::npos ? header.size() : end + 1;
        // The size test keeps the index inside the buffer. The colon must follow the name at once,
        // so "Subject" does not match "Subject-Old:".
        if (header.size() > line + name.size() && header[line + name.size()] == ':' &&
            EqualsAsciiNoCase(std::string_view(header).substr(line, name.size()), name)) {
            from = line;
            to = next;
            // A line starting with a blank or tab continues the field and goes with it; left
            // behind, it would be taken as part of the new value.
            while (to < header.size() && (header[to] == ' ' || header[to] == '\t')) {
                const size_t folded = header.find('\n', to);
                to = folded == std::string::npos ? header.size() : folded + 1;
            }
            break;
        }
        line = next;
    }
    const std::string text = name + ": " + value + "\r\n";
    const uint32_t oldStart = head.start, oldLength = head.length;
    ReplaceStoredRange(m_store, m_streamId, oldStart + uint32_t(from), uint32_t(to - from), text.data(),
                       uint32_t(text.size()));
    // Signed, as the field may shrink. Replacing "Subject: x" (12 bytes with its line end) by
    // "Subject: hello" (16) gives +4; the reverse gives -4.
    const int64_t change = int64_t(text.size()) - int64_t(to - from);
    auto moved = [change](uint32_t offset) { return uint32_t(int64_t(offset) + change); };
    std::vector<Attachment>& records = m_parts.Records();
    // Starts at 1 because the header's own record is corrected after the loop. Parts behind the
    // old header move, while parts that enclose it keep their start and change length.
    for (size_t i = 1; i < records.size(); ++i) {
        Attachment& other = records[i];
        if (other.start >= oldStart + oldLength)
            other.start = moved(other.start);
        else if (other.start <= oldStart && other.start + other.length >= oldStart + oldLength)
            other.length = moved(other.length);  // a container around the header
    }
    head.length = moved(head.length);
    m_parts.articleEnd = moved(m_parts.articleEnd);
    if (m_parts.hasTable) {
        // The offset must be moved before saving, as the table itself shifted with the bytes
        // before it.
        m_parts.tableOffset = moved(m_parts.tableOffset);
        m_parts.SavePartTable(m_store);
    }
    // The cached fields still hold the old value; the next GetFields reads the header again.
    m_fields.Reset();
    return true;
}

// Limited to the first part, so a reader stops at the header's end. Without a store or parts the
// result is an empty stream, not null.
std::unique_ptr<IStreamStore> Message::OpenFirstPartStream() const
{
    if (!IsStored() || m_parts.GetCount() == 0)
        return std::make_unique<IStreamStore>(nullptr, 0);
    const Attachment& first = m_parts.GetAtConst(0);
    auto stream = std::make_unique<IStreamStore>(m_store, m_streamId, first.start);
    stream->GetReader().SetRange(m_streamId, first.start, first.length);
    return stream;
}

// Runs from the first part to the end of the article, for callers that go on into the body.
std::unique_ptr<IStreamStore> Message::OpenStreamFromFirstPart() const
{
    if (!IsStored() || m_parts.GetCount() == 0)
        return std::make_unique<IStreamStore>(nullptr, 0);
    uint32_t start = m_parts.GetAtConst(0).start;
    auto stream = std::make_unique<IStreamStore>(m_store, m_streamId, start);
    uint32_t end = m_parts.articleEnd;
    stream->GetReader().SetRange(m_streamId, start, end > start ? end - start : 0);
    return stream;
}

// Numbers this message's own parts before copying, so each copy carries its position here;
// CopyPartListPlain leaves the index as it was.
void Message::CopyPartList(AttachmentList& target)
{
    for (int32_t i = 0; i < m_parts.GetTotal(); ++i)
        m_parts.GetAt(i).index = i;
    CopyPartListPlain(target);
}

void Message::CopyPartListPlain(AttachmentList& target) const { target = m_parts; }

void Message::AttachMessages(ArticleList* list, std::vector<uint32_t> positions)
{
    // Attached in list order, whatever order the positions came in; a position given twice is
    // attached twice.
    std::sort(positions.begin(), positions.end());
    for (uint32_t position : positions)
        m_parts.Append(Attachment::AttachedMessage(list, position));
}

// ---- stored messages without a Message ---------------------------------------------------------

void SetRangeToArticle(StoreReader& reader, uint32_t streamId)
{
    // Opened to the whole chain first, because a range left from earlier use could hide the head.
    reader.SetRange(streamId, 0, UINT32_MAX);
    uint8_t head[storedlayout::kHeadBytes];
    if (message::ReadHead(reader, head)) {
        uint32_t start = GetLE32(head + 12), end = GetLE32(head + 8);
        // An end at or before the start gives an empty range. Without the test, start 200 and end
        // 150 would wrap to a length near 4 GB.
        reader.SetRange(streamId, start, end > start ? end - start : 0);
        return;
    }
    uint32_t start = message::EndOfFirstLine(reader);
    reader.SetRange(streamId, start, UINT32_MAX);
}

void SetRangeToIndexLine(StoreReader& reader, uint32_t streamId)
{
    reader.SetRange(streamId, 0, UINT32_MAX);
    uint8_t head[storedlayout::kHeadBytes];
    if (message::ReadHead(reader, head)) {
        uint32_t start = GetLE32(head + 12);
        // The index text lies between the head and the start of the article.
        reader.SetRange(streamId, storedlayout::kHeadBytes,
                        start > storedlayout::kHeadBytes ? start - storedlayout::kHeadBytes : 0);
        return;
    }
    // Without a head the range stays the whole chain, so the caller has to stop at the first LF
    // itself.
    reader.SetRange(streamId, 0, UINT32_MAX);
}

// Keeps only the index text, in a new chain without the binary head, and frees the old one. The
// old id is invalid afterwards; callers must store the returned one.
uint32_t ReduceToIndexLine(BlkFile* file, uint32_t streamId, bool sync)
{
    StoreReader reader(file, streamId);
    uint8_t head[storedlayout::kHeadBytes];
    if (message::ReadHead(reader, head)) {
        uint32_t start = GetLE32(head + 12);
        reader.SetRange(streamId, storedlayout::kHeadBytes,
                        start > storedlayout::kHeadBytes ? start - storedlayout::kHeadBytes : 0);
    } else {
        uint32_t end = message::EndOfFirstLine(reader);
        reader.SetRange(streamId, 0, end);
    }
    StoreWriter writer;
    writer.Open(file);
    reader.CopyAllTo(writer);
    // The new chain is committed before the old one goes, so that a failure leaves
    // one of them whole.
    if (sync)
        writer.CommitAndSync();
    else
        writer.Commit();
    uint32_t newId = writer.GetFirstBlock();
    FreeStoredMessage(file, streamId);
    return newId;
}

// Copies a chain in one of three ways: byte for byte without convert, with a fresh time and source
// id in the head when it is already indexed, or rebuilt through the body copier. Only the rebuild
// uses extraHeader, copierFlag and owner. The source chain stays.
uint32_t CopyStoredMessage(BlkFile* source, uint32_t streamId, const std::string& extraHeader, uint32_t sourceId,
                           bool convert, bool copierFlag, BlkFile* destination, ArticleList* owner)
{
    StoreReader reader(source, streamId);
    uint8_t head[storedlayout::kHeadBytes];
    bool indexed = message::ReadHead(reader, head);
    if (convert && !indexed) {
        uint32_t lineEnd = message::EndOfFirstLine(reader);
        std::string indexLine(lineEnd, '\0');
        reader.Seek(0);
        reader.Read(indexLine.data(), lineEnd);
        // The index line is handed over separately, so the copier must start at the article or the
        // line would be stored twice.
        reader.Seek(lineEnd);
        CopierBodyStream copier(destination, indexLine, extraHeader, owner, copierFlag, sourceId);
        return copier.Run(reader);
    }
    StoreWriter writer;
    writer.Open(destination);
    reader.Seek(0);
    if (convert) {
        reader.Read(head, storedlayout::kHeadBytes);
        // The same two places that ReadPartHeaderInfo reads back as storedTime and sourceId.
        PutLE32(head + 18, uint32_t(time(nullptr)));
        PutLE32(head + 22, sourceId);
        writer.Write(head, storedlayout::kHeadBytes);
    }
    reader.CopyAllTo(writer);
    writer.Commit();
    return writer.GetFirstBlock();
}

// Leaves the reader just behind the head, or at 0 when there is none, so the next read gets the
// index text either way.
PartHeaderInfo ReadPartHeaderInfo(StoreReader& reader)
{
    PartHeaderInfo info;
    uint8_t head[storedlayout::kHeadBytes];
    if (message::ReadHead(reader, head)) {
        info.indexed = true;
        // Keeps the low three bits only: 0x000D becomes 0x0005.
        info.flags = uint16_t(GetLE16(head + 16) & 0x0007);
        info.sourceId = GetLE32(head + 22);
        info.storedTime = GetLE32(head + 18);
        info.indexLength = GetLE16(head + 6);
    } else {
        reader.Seek(0);
    }
    return info;
}
