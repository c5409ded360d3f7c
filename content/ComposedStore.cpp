/*
 * Stores outgoing messages in a folder's file and adds their rows to the folder. A message arrives
 * either as a Message with its fields or as plain text from a stream; both ways fill a
 * ComposedMessage and meet in StoreInto. That function reads the folder's format, lets the folder
 * prepare the index line and record, has the message written and committed, and then adds the row.
 * The text and folder services are reached through two global pointers, which must be installed
 * before anything is stored. The size functions for attachments decide whether the message needs a
 * text part.
 */
#include "content/ComposedStore.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "content/EncodingMgr.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgHeader.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/GroupProps.h"
#include "store/OutgoingFormat.h"
#include "store/StoreStream.h"

#include <iterator>
#include <sstream>

namespace composedstore {

// Both pointers are borrowed: the setters below neither copy nor delete, and return the previous
// value so that a caller can put it back. Until they are set, Text and Folders throw instead of
// handing out a null reference.
ComposedTextServices* g_text = nullptr;
ComposedFolderServices* g_folders = nullptr;

constexpr uint32_t kPlaceholder = 10672;
constexpr uint32_t kFileNotFound = 11309;
// The standard field that names the sending program.
constexpr int kVersionField = 23;
// The tag line's two line ends count as two lines of the body.
constexpr uint32_t kTaglineLines = 2;

ComposedTextServices& Text()
{
    if (!g_text)
        throw XError(0, -1, "Composed messages cannot be stored: the composition is not installed.");
    return *g_text;
}

ComposedFolderServices& Folders()
{
    if (!g_folders)
        throw XError(0, -1, "Composed messages cannot be stored: the folders are not installed.");
    return *g_folders;
}

// The record that covers the header, and the one that covers the body.
Attachment HeaderRecord(uint32_t start, uint32_t length, bool multipart)
{
    // Entry 0 of the stored part table. The content type tells a message of several parts from one
    // with a single part.
    return Attachment(PART_HEADER, 0, start, length, 0, 0, DISP_INLINE, 0, false, "", "",
                      multipart ? "multipart/mixed" : "multipart/single", "us-ascii");
}

Attachment BodyRecord(uint32_t start, uint32_t length)
{
    return Attachment(PART_DATA, 0, start, length, 0, 7, DISP_INLINE, 1, false, "", "", "text/plain", "");
}

// The attachment format and text encoding the folder gives a message of the kind,
// and whether attached messages travel as one part.
struct FolderFormat {
    int msgFormat = 0;
    uint32_t bodyEncoding = 1;
    bool groupMessages = false;
};

FolderFormat ReadFolderFormat(ArticleList* list, bool mail, uint32_t locale)
{
    GroupPropsBase props(true);
    Folders().GetGroupProps(list, props);
    OutgoingFormat format;
    // The folder's defaults are loaded first because GetTransferEncoding takes the format as
    // input. Mail and news have separate format settings in the same property image.
    format.SetFolderDefaults(SendFormat::From(props.Image() + (mail ? GP_SEND_FORMAT_MAIL : GP_SEND_FORMAT_NEWS)));
    FolderFormat result;
    result.msgFormat = format.binaryEncoding;
    result.bodyEncoding = props.GetTransferEncoding(mail, locale, format);
    result.groupMessages = format.digestMessages && format.binaryEncoding == 0;
    return result;
}

} // namespace composedstore

using namespace composedstore;

ComposedTextServices* SetComposedTextServices(ComposedTextServices* services)
{
    ComposedTextServices* previous = g_text;
    g_text = services;
    return previous;
}

ComposedFolderServices* SetComposedFolderServices(ComposedFolderServices* services)
{
    ComposedFolderServices* previous = g_folders;
    g_folders = services;
    return previous;
}

// ---- sizes of a composition's parts ---------------------------------------------------

int64_t Attachment::GetFileSize(bool throwError) const
{
    // -1 stands for "not found", which keeps a missing file apart from an empty one of 0 bytes. An
    // attached message is measured by what it refers to and needs no file.
    int64_t bytes = -1;
    if (kind == PART_MESSAGE) {
        bytes = GetReferencedSize();
    } else if (!name.empty() && Path::Exists(name.c_str()) == 1) {
        bytes = int64_t(GetFileSize64(name.c_str()));
    }
    if (bytes >= 0)
        return bytes;
    if (throwError)
        throw XError(0, -1, FormatMsgStr(kFileNotFound, GetName().c_str()));
    return 0;
}

// Text parts count at their plain size unless the format is 1 or 2; other parts grow by the
// encoding. A text/plain file of 3000 bytes counts 3000 in format 0, but goes through EncodedSize
// in format 1. Composed text is never encoded here.
int64_t Attachment::GetEncodedSize(int msgFormat, bool throwError) const
{
    const int64_t bytes = GetFileSize(throwError);
    if (disposition == DISP_COMPOSED_TEXT ||
        (EncodingMgr::IsTextType(GetContentType()) && msgFormat != 1 && msgFormat != 2))
        return bytes;
    return EncodingMgr::EncodedSize(bytes, msgFormat);
}

void Attachment::WritePlaceholder(std::ostream& out) const { out << FormatMsgStr(kPlaceholder, GetName().c_str()); }

AttachmentList::PartSizes AttachmentList::CountSizes(int msgFormat, bool hasBodyText, bool groupAttachedMessages,
                                                     bool noThrow) const
{
    PartSizes sizes;
    int32_t textParts = hasBodyText ? 1 : 0;
    int32_t otherParts = 0;
    // Entry 0 is not an attachment, so this loop and the ones in WriteComposedMessage start at 1.
    for (int32_t i = 1; i < GetCount(); ++i) {
        const Attachment& part = GetAtConst(i);
        const int64_t bytes = part.GetEncodedSize(msgFormat, !noThrow);
        if (part.disposition == DISP_COMPOSED_TEXT) {
            sizes.defaultTextBytes += bytes;
            ++textParts;
        } else {
            sizes.otherBytes += bytes;
            if (part.kind == PART_MESSAGE && groupAttachedMessages)
                sizes.hasGroupedMessages = true;
            else
                ++otherParts;
        }
    }
    if (sizes.hasGroupedMessages)
        ++otherParts;  // every attached message in one part
    // A message with neither text nor attachments still gets a text part, so partCount is at least
    // 1. All texts share one part: body text, two files and three attached messages give 2 + 1 + 1
    // = 4 parts when the messages are grouped, and 5 + 1 = 6 when they are not.
    sizes.needsTextPart = textParts > 0 || otherParts == 0;
    sizes.partCount = otherParts + (sizes.needsTextPart ? 1 : 0);
    return sizes;
}

// ---- writing the stored message ------------------------------------------------------

ComposedResult WriteComposedMessage(BlkFile& file, const std::string& indexLine, const ComposedMessage& message)
{
    // These are the caller's own fields, not a copy: Date is set in them, and a blank X-Attachment
    // is removed. The stored order is reserved head, index line, header, body, part table. A body
    // of at most 2 bytes, such as a lone line end, counts as no text.
    MsgFields& fields = *message.fields;
    AttachmentList& parts = *message.parts;
    ComposedTextServices& text = Text();

    // Sizes never stop the store: a file that is gone counts 0 bytes here and is
    // reported when the message is formatted for sending.
    const AttachmentList::PartSizes sizes =
        parts.CountSizes(message.msgFormat, message.bodyLength > 2, false, true);

    // A time of 0 means now. The bias affects just how the Date field is written; the part table
    // gets the same moment as plain seconds.
    const uint32_t time = message.time ? message.time : uint32_t(AbsDate::Now().ToTimeT());
    const int32_t bias = GetParamBool(PRM_Message_GMTDates2) ? 0 : AbsDate::LocalBias;
    fields.Set(MsgField::Date, AbsDate(time_t(time), bias).FormatRfc822());
    if (message.addGenerated)
        fields.Set(kVersionField, text.GetVersionText());
    std::string attachmentField;
    if (fields.LookupByName("X-Attachment", attachmentField) && Trim(attachmentField).empty())
        fields.RemoveByName("X-Attachment");

    StoreWriter writer;
    writer.Open(&file);
    static const char head[storedlayout::kHeadBytes] = {};
    writer.Write(head, storedlayout::kHeadBytes);
    writer.Write(indexLine.data(), uint32_t(indexLine.size()));
    // Offsets are taken from the writer's length as the sections are laid down, so the sections
    // cannot be reordered without changing the records built from them below.
    const uint32_t articleStart = writer.GetLength();
    uint32_t lines = 0;
    {
        OStreamStore out(writer);
        fields.WriteAll(out);
        out << "\r\n";
        // Flushed before the length is read again; text still held in the stream would make
        // bodyStart too small.
        out.flush();
    }
    const uint32_t bodyStart = writer.GetLength();
    if (sizes.needsTextPart) {
        OStreamStore out(writer);
        // Quoted-printable text keeps its long lines unless the user wants them
        // wrapped as well.
        const bool wrap = !(GetParamInt(PRM_Message_WrapQP) == 0 && message.bodyEncoding == 2);
        if (message.body)
            lines += uint32_t(text.WriteLines(*message.body, out, wrap));
        for (int32_t i = 1; i < parts.GetCount(); ++i)
            if (parts.GetAt(i).disposition == DISP_COMPOSED_TEXT)
                parts.GetAt(i).WritePlaceholder(out);
        // Version field, signature and tag line all depend on addGenerated, so a message that was
        // written before does not get them a second time.
        const std::string signature =
            message.props && message.addGenerated ? text.GetSignatureText(*message.props) : std::string();
        if (!signature.empty()) {
            std::istringstream in(signature);
            lines += uint32_t(text.WriteLines(in, out, false));
        }
        if (message.addGenerated && GetParamBool(PRM_Message_SendTagLine)) {
            out << text.GetPostingTagline();
            lines += kTaglineLines;
        }
        out.flush();
    }
    const uint32_t bodyEnd = writer.GetLength();

    AttachmentList table;
    // The body record is added even when no text part was written; its length is then 0. The
    // header is thus entry 0, the body entry 1, and the attachments follow from 2.
    table.Append(HeaderRecord(articleStart, bodyStart - articleStart, sizes.partCount > 1));
    table.Append(BodyRecord(bodyStart, bodyEnd - bodyStart));
    for (int32_t i = 1; i < parts.GetCount(); ++i)
        table.Append(Attachment::StoredFormOf(bodyEnd, parts.GetAt(i)));
    table.WritePartTable(writer, int32_t(indexLine.size()), articleStart, time, storedlayout::kComposedSource);
    writer.CommitAndSync();
    return {writer.GetFirstBlock(), lines};
}

// ---- the store operations ------------------------------------------------------------

namespace composedstore {

// The row's state and time when the caller gives them (a message written before).
struct RowState {
    int state = 0;
    uint32_t time = 0;
};

// Fills in the format and encoding that WriteComposedMessage needs, so callers leave them unset.
// The missing file is caught before anything is written, and the row is added after the commit, so
// a failed write leaves no row behind.
int32_t StoreInto(ArticleList* list, int32_t position, uint16_t flags, ComposedMessage& message, uint32_t locale,
                  const RowState* row = nullptr)
{
    message.fields->NormalizeList(MsgField::Newsgroups);
    const FolderFormat format = ReadFolderFormat(list, message.mail, locale);
    message.msgFormat = format.msgFormat;
    message.bodyEncoding = format.bodyEncoding;
    ComposedFolderServices& folders = Folders();
    ComposedRecord record;
    BlkFile* file = nullptr;
    const std::string indexLine = folders.PrepareMessage(list, *message.fields, message.mail, locale, record, file);
    if (!file)
        throw XError(0, -1, "The folder is not open.");
    // The state goes into the record before AddMessage receives it.
    if (row)
        folders.SetRowState(record, row->state, row->time);
    const ComposedResult stored = WriteComposedMessage(*file, indexLine, message);
    return folders.AddMessage(list, position, stored.streamId, record, flags, stored.lines);
}

// An outgoing message given as its text: the header up to its blank line (folded
// lines continue the field before them), then the body.
void ReadMessageText(std::istream& input, MsgFields& fields, std::string& body)
{
    std::string line;
    std::string current;
    // Ends the field collected so far. A line without a colon, or with nothing before it, is
    // dropped.
    auto flush = [&] {
        const size_t colon = current.find(':');
        if (colon != std::string::npos && colon > 0)
            fields.Add(current.substr(0, colon), Trim(current.substr(colon + 1)));
        current.clear();
    };
    while (std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        if ((line[0] == ' ' || line[0] == '\t') && !current.empty()) {
            // "Subject: Hello" followed by " world" becomes "Subject: Hello world": the fold
            // shrinks to one blank.
            current += ' ' + Trim(line);
            continue;
        }
        flush();
        current = line;
    }
    // The last field has no following line to end it, so it is added here. The body is then the
    // remaining bytes as they are, or empty when the input had no blank line.
    flush();
    body.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// The ComposedMessage holds pointers to the locals of this function, which must therefore live
// until StoreInto returns. A given row means the message was written before: it keeps its time and
// gets no generated text.
int32_t StoreText(ArticleList* list, std::istream& input, bool mail, int32_t position, uint16_t flags,
                  uint32_t locale, const RowState* row)
{
    MsgFields fields;
    std::string body;
    ReadMessageText(input, fields, body);
    // The message's "X-Attachment" field names its attached files.
    AttachmentList parts(true);
    parts.AddAttachmentField(fields, 0);
    MsgPropsLine props;
    props.Parse(fields, true);
    std::istringstream in(body);
    ComposedMessage message;
    message.fields = &fields;
    message.body = &in;
    message.bodyLength = body.size();
    message.parts = &parts;
    message.props = &props;
    message.mail = mail;
    if (row) {
        message.time = row->time;
        message.addGenerated = false;
    }
    return StoreInto(list, position, flags, message, locale, row);
}

} // namespace composedstore

// Changes the caller's fields, since StoreInto works on them directly. A rowState of 0 means that
// no row state is given, and rowTime is then ignored.
int32_t Message::Store(MsgFields& fields, ArticleList* list, int32_t position, const MsgPropsLine& props,
                       uint16_t flags, int rowState, uint32_t rowTime)
{
    const std::string empty;
    const std::string& body = m_text ? *m_text : empty;
    std::istringstream in(body);
    ComposedMessage message;
    message.fields = &fields;
    message.body = &in;
    message.bodyLength = body.size();
    message.parts = &m_parts;
    message.props = &props;
    message.mail = m_mail;
    const composedstore::RowState row{rowState, rowTime};
    return composedstore::StoreInto(list, position, flags, message, m_localeId, rowState ? &row : nullptr);
}

int32_t Message::StoreComposed(MsgFields& fields, ArticleList* list, int32_t position, uint16_t flags, int rowState,
                               uint32_t rowTime)
{
    MsgPropsLine props;
    props.Parse(fields, true);
    return Store(fields, list, position, props, flags, rowState, rowTime);
}

int32_t Message::StoreComposedAs(const MsgFields& fields, ArticleList* list, int32_t position,
                                 const MessageProps& props, uint16_t flags)
{
    // The copy keeps the caller's const fields free of the changes that storing makes.
    MsgFields copy = fields;
    return Store(copy, list, position, props.GetLine(), flags);
}

// Passes no row, so an imported message is treated as a new one and gets the current time as its
// Date.
int32_t StoreImportedMessage(ArticleList* list, std::istream& input, bool mail, int32_t position, uint16_t flags)
{
    return StoreText(list, input, mail, position, flags, 0, nullptr);
}

int32_t Message::StoreFromStream(ArticleList* list, std::istream& input, bool mail, uint32_t time, uint32_t localeId,
                                 int rowState, uint16_t rowFlags)
{
    const RowState row{rowState, time};
    return StoreText(list, input, mail, -1, rowFlags, localeId, &row);
}
