/*
 * Turns one message into one or more articles and hands each out as a stream of bytes. Begin
 * settles format, charsets, headers, article count and size estimates; NextArticle then prepares
 * the headers of the next article, and Read delivers its bytes until it returns 0, which is also
 * what moves the article number on. Inside Read, Step is a state machine that picks the encoder
 * for the next piece, and CopyStuffed copies the encoder's chunks out with dot-stuffing. An
 * article that fills up parks its state, encoder and rest of chunk, and the next one resumes them
 * after its own headers. Time, message ids and boundaries live in the FormatterPass, so another
 * pass over it repeats them.
 */
#include "compose/format/MsgFormatter.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/XError.h"
#include "compose/identity/Signatures.h"
#include "compose/send/UniqueId.h"
#include "content/AddressQuoting.h"
#include "content/Attachment.h"
#include "content/EncodingMgr.h"
#include "content/FontMgr.h"
#include "content/Message.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "shell/app/ProductTexts.h"
#include "store/OutgoingFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace msgformatter {

constexpr uint32_t kFileMissingMsg = 11309;
constexpr uint32_t kMessageFollowsMsg = 10658;
// Begin subtracts 470 from the part size for yEnc, so this floor also keeps that unsigned
// subtraction from wrapping and the bytes per part above zero.
constexpr uint32_t kMinPartSize = 1024;
// What an article's header block is reckoned to add to its size.
constexpr uint32_t kHeaderEstimate = 300;
constexpr int kVersionFieldId = 23;

int FieldId(const char* name)
{
    return MsgField::FindId(name);
}

// The ids are looked up during static initialisation, so MsgField::FindId has to work before main
// starts.
const int kMimeVersion = FieldId("MIME-Version");
const int kContentType = FieldId("Content-Type");
const int kTransferEncoding = FieldId("Content-Transfer-Encoding");
const int kDescription = FieldId("Content-Description");
const int kDisposition = FieldId("Content-Disposition");
const int kControl = FieldId("Control");

// The encoding code of attachments for an attachment format: base64 for MIME.
int BinaryCode(uint32_t binaryEncoding)
{
    // The codes are the cases StartAttachmentBody switches on: 3 base64, 4 uuencode, 8 yEnc. Code
    // 6, a plain copy, is set only by WritePartHeaders.
    return binaryEncoding == 1 ? 4 : binaryEncoding == 2 ? 8 : 3;
}

bool IsInlineFormat(uint32_t binaryEncoding)
{
    return binaryEncoding == 1 || binaryEncoding == 2;
}

// The estimated size of a file once encoded.
uint64_t EncodedEstimate(uint64_t size, uint32_t binaryEncoding)
{
    // Uuencode adds a length character and CR LF for each 45 bytes, yEnc CR LF for each 128,
    // base64 CR LF for each 57. As base64, 5,700 bytes come to 7,600 + 200 = 7,800. Begin lines,
    // trailers and yEnc escapes are not counted, so the result is for estimates only.
    switch (binaryEncoding) {
    case 1: return size * 4 / 3 + size / 45 + (size / 45) * 2;
    case 2: return size + (size / 128) * 2;
    default: return size * 4 / 3 + (size / 57) * 2;
    }
}

// The bytes of a part's data: the file's size (a missing file fails the whole
// message), or the length of an attached message's article.
uint64_t DataSize(const Attachment& part)
{
    // A negative length counts as 0, so it can't turn into a huge unsigned size in the totals.
    if (part.kind == PART_MESSAGE) {
        int64_t length = part.GetReferencedSize();
        return length > 0 ? uint64_t(length) : 0;
    }
    struct stat info;
    // A directory or other non-regular file fails like a missing one. Begin sizes every file
    // through Analyze, so the error comes before any output.
    if (stat(part.name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw XError(MakeXErrorCode(2, 161, 60), int32_t(kFileMissingMsg), FormatMsg(kFileMissingMsg, part.name.c_str()));
    return uint64_t(info.st_size);
}

// The name an attachment goes out under: a file's last path component, an attached
// message's subject. A CR, LF or NUL in it would end the header line or the begin
// line it is written into.
std::string OutgoingName(const Attachment& part)
{
    std::string name = part.GetName();
    if (part.kind != PART_MESSAGE) {
        // Only file names are cut at the slash: "/tmp/a.txt" becomes "a.txt", while a subject such
        // as "yes/no" stays whole.
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
    }
    for (char& c : name)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return name;
}

// Digits of the article count as the numbering "(01/12)" pads them.
int CountWidth(uint32_t count)
{
    // NextArticle passes this as the minimum width of the article number, so with 12 articles the
    // first is "01". Numbers wider than the result are still printed in full.
    return count < 10 ? 1 : count < 100 ? 2 : count < 1000 ? 3 : count < 10000 ? 4 : count <= 99999 ? 5 : 6;
}

// The message's text read where it stands: a long text is never copied.
class TextViewBuf : public std::streambuf {
public:
    explicit TextViewBuf(const std::string& text)
    {
        // setg wants a non-const pointer, but only a get area is set and nothing here writes
        // through it. There is no refill, so the end of the string is the end of the stream. The
        // string must outlive the buffer and stay unchanged.
        char* p = const_cast<char*>(text.data());
        setg(p, p, p + text.size());
    }
};

class TextViewStream : public std::istream {
public:
    // The base is built before m_buf exists, so it starts with no buffer, which sets badbit; the
    // rdbuf call then attaches m_buf and clears the error state.
    explicit TextViewStream(const std::string& text) : std::istream(nullptr), m_buf(text) { rdbuf(&m_buf); }

private:
    TextViewBuf m_buf;
};

// Stands in for the text of a message that has none. It is static because a TextViewStream keeps
// pointing at the string it was given.
const std::string& NoText()
{
    static const std::string empty;
    return empty;
}

Ptr<std::istream> OpenData(const Attachment& part)
{
    // Moves ownership from the unique_ptr to the Ptr type that the encoders take.
    return Ptr<std::istream>(part.OpenDataStream().release());
}

} // namespace msgformatter

using namespace msgformatter;

MsgFormatter::MsgFormatter(Message* message) : m_message(message), m_fields(new MsgFields) {}

MsgFormatter::~MsgFormatter() = default;

std::string MsgFormatter::MakeBoundary(std::string& passSlot)
{
    // A filled slot is returned as it is, so a later pass writes the boundary of the first one.
    if (passSlot.empty())
        passSlot = Format("--=_%.200s.KWZQRTVNXP", MakeUniqueId(m_time).c_str());
    return passSlot;
}

std::string MsgFormatter::Delimiter(const std::string& boundary, bool digest, bool close) const
{
    // The leading CR LF belongs to the delimiter, not to the part before it. A digest's opening
    // delimiter gets an extra blank line because its messages follow with no part headers of their
    // own; other opening delimiters are followed by a header block. With boundary "b" the closing
    // form is CR LF, "--b--", CR LF.
    return "\r\n--" + boundary + (digest && !close ? "\r\n" : "") + (close ? "--" : "") + "\r\n";
}

void MsgFormatter::NewMessageId(MsgFields& target, uint32_t time)
{
    // The first pass appends ids and later ones take them back by position. Every pass must
    // therefore ask for ids in the same order, or articles would get each other's.
    if (m_messageIdCount < m_pass->messageIds.size()) {
        target.Set(MsgField::MessageId, m_pass->messageIds[m_messageIdCount]);
    } else {
        GenerateMessageId(target, time);
        m_pass->messageIds.push_back(target.Get(MsgField::MessageId));
    }
    ++m_messageIdCount;
}

void MsgFormatter::MakeIterators()
{
    AttachmentList& parts = m_message->GetParts();
    // With a digest, attached messages have an iterator of their own; without one they travel
    // among the files. The iterators hold the position in the parts, so making them anew starts
    // the attachments from the beginning.
    m_messageParts.reset(m_hasDigest ? new PartIterator(parts, PartIterator::MESSAGES) : nullptr);
    m_textParts = std::make_unique<PartIterator>(parts, PartIterator::COMPOSED_TEXT);
    m_fileParts = std::make_unique<PartIterator>(
        parts, m_hasDigest ? PartIterator::FILES : PartIterator::FILES | PartIterator::MESSAGES);
}

Attachment* MsgFormatter::CurrentFile() const
{
    return m_fileParts ? m_fileParts->Current() : nullptr;
}

Attachment* MsgFormatter::CurrentMessage() const
{
    // Null when there is no digest, even if messages are attached: CurrentFile gives them then.
    return m_messageParts ? m_messageParts->Current() : nullptr;
}

Attachment* MsgFormatter::CurrentText() const
{
    return m_textParts ? m_textParts->Current() : nullptr;
}

void MsgFormatter::Analyze(bool bodyHasText, bool digest)
{
    AttachmentList& parts = m_message->GetParts();
    uint32_t texts = 0, files = 0, messages = 0;
    uint64_t attachments = 0;
    for (PartIterator it(parts, PartIterator::COMPOSED_TEXT); it.Current(); it.Advance()) {
        ++texts;
        m_textPartSize += DataSize(*it.Current());
    }
    for (PartIterator it(parts, PartIterator::FILES); it.Current(); it.Advance()) {
        ++files;
        attachments += EncodedEstimate(DataSize(*it.Current()), m_binaryEncoding);
    }
    for (PartIterator it(parts, PartIterator::MESSAGES); it.Current(); it.Advance()) {
        ++messages;
        attachments += DataSize(*it.Current());
    }
    // A message with neither text nor attachments still counts as having text, so there is at
    // least one part.
    m_hasText = bodyHasText || texts > 0 || files + messages == 0;
    m_hasDigest = digest && messages > 0;
    // The body and all composed text parts count as one part, and so does a whole digest. Text,
    // two files and three messages make 4 parts with a digest and 6 without.
    m_partCount = files + (m_hasDigest ? 1 : messages) + (m_hasText ? 1 : 0);
    m_restSize = attachments;
}

void MsgFormatter::Begin(const MessageProps& props, bool asMail, bool noSplit, FormatterPass& pass)
{
    m_pass = &pass;
    m_asMail = asMail;
    m_isMail = m_message->IsMail();
    m_messageLocale = m_message->GetLocaleId();
    // The message keeps its own fields: every pass starts from them again.
    m_fields.Reset(new MsgFields(m_message->GetFields()));
    const std::string* text = m_message->GetText();
    const size_t bodyLength = text ? text->size() : 0;

    m_control = m_fields->Get(kControl);
    // A cancel message goes out as one article per id in its Control field. The cursor starts on
    // the blank after "cancel", where NextArticle looks for the first "<"; the ids are counted by
    // their ">", with at least one article.
    m_isCancel = m_control.compare(0, 7, "cancel ") == 0;
    if (m_isCancel) {
        m_cancelCursor = 6;
        m_articleCount = std::max<uint32_t>(1, uint32_t(std::count(m_control.begin() + 6, m_control.end(), '>')));
    }
    if (m_fields->Has(MsgField::Newsgroups))
        m_fields->NormalizeList(MsgField::Newsgroups);

    const GroupPropsBase& folder = props.GetProps();
    OutgoingFormat format = folder.GetOutgoingFormat(m_isMail, m_messageLocale, *m_fields);
    m_explicitEncoding = format.explicitEncoding != 0;
    m_textEncoding = format.textEncoding;
    m_mimeHeaders = format.mimeHeaders != 0;
    m_charset = format.charset;
    m_autoCharset = format.autoCharset != 0;
    m_binaryEncoding = format.binaryEncoding;
    const MsgLocale* folderLocale = folder.GetLocale();
    m_folderLocale = folderLocale ? folderLocale->uid : 0;

    TheFontMgr().PrepareLocaleConversion(m_headerMap, m_messageLocale, m_folderLocale, m_explicitEncoding,
                                         m_mimeHeaders, true, m_isMail, const_cast<Charset*>(m_charset),
                                         m_autoCharset);

    // A body of two bytes or less, such as a lone line end, counts as no text. This must come
    // before the iterators are made, as they depend on m_hasDigest.
    Analyze(bodyLength > 2, format.digestMessages && m_binaryEncoding == 0);
    MakeIterators();

    // A pass that was filled before keeps its time, which dates, ids and boundaries are made from.
    if (!pass.filled)
        pass.time = uint32_t(AbsDate::Now().ToTimeT());
    m_time = pass.time;
    m_fields->Set(kMimeVersion, "1.0");
    m_fields->Set(kVersionFieldId, GetVersionString(true, false, false));
    // Blind-copy recipients must not show in what is sent.
    m_fields->Remove(MsgField::Bcc);
    m_fields->KeepOnly(asMail ? 0x001 : 0x002);

    // A stored message's text has them already: they were written when it was stored.
    m_signature.clear();
    // The signature has to be in place before PrepareTextMap runs, because its characters count
    // when the text's charset is chosen.
    if (!m_message->IsTextComplete()) {
        m_signature = SignatureMgrX::GetSignatureText(props.GetLine().signatureId);
        if (GetParamBool(PRM_Message_SendTagLine))
            m_signature += MakePostingTagline();
    }

    // Header text the locale writes as 8-bit text goes out in the charset the
    // message's text declares, so that a reader reads both alike; a value that
    // charset cannot hold is written as encoded words. A message without text
    // declares no charset, and its headers stay as they are. News servers take
    // 8-bit header text only as UTF-8 and refuse a post with other bytes there, so
    // a post whose text is in another charset has its header values written as
    // encoded words in that charset.
    if (m_headerMap.IsNone() && m_hasText) {
        PrepareTextMap(m_headerMap);
        m_headerMap.SetEightBitHeaders(m_isMail || m_headerMap.Message() == GetCharsetMgr().GetUtf8());
    }

    // Separate text goes into article 0 ahead of the attachments, so it needs at least one other
    // part. It is then no part of the multipart: text and one file give two single-part articles,
    // and only more attachments make the rest multipart/mixed.
    m_separateText = format.separateText && m_hasText && m_partCount >= 2 && !noSplit && !m_isCancel;
    m_mixed = m_binaryEncoding == 0 && (m_separateText ? m_partCount > 2 : m_partCount > 1);
    m_inlineBinaries = IsInlineFormat(m_binaryEncoding) && (m_hasText ? m_partCount >= 2 : m_partCount >= 1);

    if (m_mixed) {
        m_mixedBoundary = MakeBoundary(pass.mixedBoundary);
        m_contentType = Format("multipart/mixed; boundary=\"%s\"", m_mixedBoundary.c_str());
    }
    if (m_hasDigest)
        m_digestBoundary = MakeBoundary(pass.digestBoundary);
    // A lone part, or the separate text, has no delimiter to put its headers behind, so they go
    // into the message header. Article 0 starts this way even when the later articles are mixed.
    if (m_mixed && !m_separateText)
        m_fields->Set(kContentType, m_contentType);
    else
        WritePartHeaders(*m_fields, m_hasText || IsInlineFormat(m_binaryEncoding),
                         !m_separateText && m_inlineBinaries);

    if (m_separateText) {
        // Article 0 has its own size and stays out of m_restSize. It isn't in m_articleCount
        // either, so m_articlesShown starts at 1 to include it.
        m_firstSize = uint32_t(std::min<uint64_t>(bodyLength + m_textPartSize + kHeaderEstimate, UINT32_MAX));
        m_articleNumber = 0;
        m_articlesShown = 1;
    } else {
        m_restSize += bodyLength + m_textPartSize;
        m_articleNumber = 1;
        m_articlesShown = 0;
    }

    // Each cancel article repeats the whole message, so the total is the size of one, headers
    // included, times the count. NextArticle then takes one share off for each article.
    if (m_isCancel) {
        m_partSize = uint32_t(std::min<uint64_t>(m_restSize + kHeaderEstimate, UINT32_MAX));
        m_restSize = uint64_t(m_partSize) * m_articleCount;
    } else if (!format.split || noSplit) {
        m_articleCount = 1;
    } else {
        m_partSize = std::max(format.splitSize, kMinPartSize);
        uint64_t count = 0;
        if (m_binaryEncoding == 2) {
            // Room is kept for the worst case, where every byte is escaped into two characters,
            // and for the CR LF that makes 130 bytes of each 128. A part size of 100,470 gives
            // half = 50,000 and 50,000 * 128 / 130 = 49,230 file bytes per part.
            uint32_t half = (m_partSize - 470) / 2;
            // From 2^25 on, the shift by 7 would overflow 32 bits, so larger values divide first
            // and lose a little precision.
            m_yencBytesPerPart = half < (1u << 25) ? (half << 7) / 130 : half / 130 * 128;
            for (PartIterator it(m_message->GetParts(), PartIterator::FILES); it.Current(); it.Advance()) {
                uint64_t size = DataSize(*it.Current());
                // Each file is rounded up on its own, since a yEnc article never holds parts of
                // two files. An empty file still takes one article for its header and trailer.
                count += size ? (size + m_yencBytesPerPart - 1) / m_yencBytesPerPart : 1;
            }
            uint64_t messages = 0;
            for (PartIterator it(m_message->GetParts(), PartIterator::MESSAGES); it.Current(); it.Advance())
                messages += DataSize(*it.Current());
            count += (messages + m_partSize - 1) / m_partSize;
        } else {
            count = (m_restSize + m_partSize - 1) / m_partSize;
        }
        // A count of 0 would make NextArticle stop before the first article.
        m_articleCount = uint32_t(std::clamp<uint64_t>(count, 1, UINT32_MAX));
    }
    if (!m_isCancel)
        m_restSize += uint64_t(kHeaderEstimate) * m_articleCount;
    m_articlesShown += m_articleCount;

    m_subject = m_fields->Get(MsgField::Subject);
    Attachment* first = CurrentFile();
    // The name is added only when a single attachment stands alone or beside the text. In a MIME
    // message it must also be marked as an attachment, not inline.
    if (m_partCount == (m_hasText ? 2u : 1u) && format.fileNameInSubject && first &&
        (IsInlineFormat(m_binaryEncoding) || first->disposition == DISP_ATTACHMENT)) {
        std::string name = OutgoingName(*first);
        if (!name.empty()) {
            if (!m_subject.empty())
                m_subject += " - ";
            if (m_binaryEncoding == 2) {
                // The name stands between double quotes in a yEnc subject, so quotes inside it
                // become blanks.
                std::replace(name.begin(), name.end(), '"', ' ');
                m_subject += "\"" + name + "\"";
                // Kept apart from the subject because NextArticle puts the numbering between the
                // two: "name" (1/5), then the size and "yEnc".
                m_yencSuffix = Format(" %s yEnc", FormatByteSize(DataSize(*first), false, 0).c_str());
            } else {
                m_subject += name;
            }
        }
    }

    // ArticleStart as the saved state means that nothing waits from an earlier article.
    m_chunkLength = 0;
    m_savedState = ArticleStart;
    m_articlesDone = 0;
    m_messageIdCount = 0;
    m_laterBoundaryCount = 0;
    pass.filled = true;
}

void MsgFormatter::ChooseTextCharset(MimeMapRef& map, std::istream* attached)
{
    // An attached text is judged alone. Otherwise the body, signature and composed text parts are
    // all marked before one charset is chosen, because they go out under a single charset
    // declaration.
    map.ResetUsed();
    if (attached) {
        map.MarkUsed(*attached);
    } else {
        if (const std::string* text = m_message->GetText()) {
            TextViewStream in(*text);
            map.MarkUsed(in);
        }
        if (!m_signature.empty())
            map.MarkUsed(m_signature);
        for (PartIterator it(m_message->GetParts(), PartIterator::COMPOSED_TEXT); it.Current(); it.Advance()) {
            std::unique_ptr<std::istream> in = it.Current()->OpenDataStream();
            map.MarkUsed(*in);
        }
    }
    map.ChooseCharset();
}

void MsgFormatter::PrepareTextMap(MimeMapRef& map)
{
    TheFontMgr().PrepareLocaleConversion(map, m_messageLocale, m_folderLocale, m_explicitEncoding, m_mimeHeaders,
                                         false, m_isMail, const_cast<Charset*>(m_charset), m_autoCharset);
    ChooseTextCharset(map, nullptr);
}

void MsgFormatter::WritePartHeaders(MsgFields& target, bool textPart, bool inlineBinaries)
{
    // Besides filling the header fields, this sets m_transferEncoding and, for text, m_bodyMap,
    // which the encoder of the part's body is then built with. It must run before that encoder is
    // made and describes the part the iterators stand on: the text if asked for, else the current
    // file, else the digest.
    std::string type;
    std::string name;
    m_isTextPart = false;
    if (textPart) {
        m_isTextPart = true;
        m_partLocale = m_messageLocale;
        type = "text/plain";
        PrepareTextMap(m_bodyMap);
    } else if (Attachment* file = CurrentFile()) {
        const int main = file->GetMainTypeIndex();
        if (main != 0 && main != 5) {
            m_transferEncoding = BinaryCode(m_binaryEncoding);
        } else if (main == 5) {
            // Code 6 copies the part unchanged and writes no transfer encoding header; the digest
            // below is handled the same way.
            m_transferEncoding = 6;
        } else if (file->disposition == DISP_ATTACHMENT) {
            m_transferEncoding = BinaryCode(m_binaryEncoding);
        } else {
            m_isTextPart = true;
            m_partLocale = file->locale;
            // An inline text file has a locale of its own, so the shared map is set up again and
            // its charset chosen from this file only. The message's own text must be finished by
            // then.
            TheFontMgr().PrepareLocaleConversion(m_bodyMap, m_partLocale, m_folderLocale, false, false, false, false,
                                                 nullptr, false);
            std::unique_ptr<std::istream> in = file->OpenDataStream();
            ChooseTextCharset(m_bodyMap, in.get());
        }
        name = OutgoingName(*file);
        if (file->disposition == DISP_ATTACHMENT) {
            std::string disposition = "attachment";
            if (!name.empty())
                disposition += Format("; filename=%.400s", QuoteString(name, 2).c_str());
            target.Set(kDisposition, disposition);
        } else {
            target.Set(kDisposition, "inline");
        }
        if (!file->description.empty())
            target.Set(kDescription, file->description);
        type = file->GetContentType();
        if (type.empty())
            type = "application/octet-stream";
    } else {
        // The target may be the message's own fields, which can still hold these two from
        // elsewhere; they would describe the wrong part.
        target.Remove(kDescription);
        target.Remove(kDisposition);
        m_transferEncoding = 6;
        type = Format("multipart/digest; boundary=\"%s\"", m_digestBoundary.c_str());
    }
    if (m_isTextPart) {
        std::string charsetName = m_bodyMap.GetCharsetName();
        // yEnc data puts 8-bit bytes into the same article, so the text can't be declared 7-bit
        // even if it is.
        const bool sevenBit = m_bodyMap.Is7Bit() && !(inlineBinaries && m_binaryEncoding == 2);
        m_transferEncoding = TheFontMgr().GetLocaleEncoding(m_partLocale, m_folderLocale, m_explicitEncoding,
                                                            int32_t(m_textEncoding), m_isMail, inlineBinaries,
                                                            sevenBit);
        if (!charsetName.empty())
            type += "; charset=" + QuoteString(charsetName, 2);
    }
    if (!name.empty())
        type += "; name=" + QuoteString(name, 2);
    target.Set(kContentType, type);
    if (m_transferEncoding != 6)
        target.Set(kTransferEncoding, EncodingMgr::CteName(m_transferEncoding));
}

void MsgFormatter::PreparePartial()
{
    m_enclosedFields.Reset(new MsgFields);
    // The fields that describe the content move into an inner header block, written once in the
    // first article behind the outer headers. The outer Content-Type is then free for
    // message/partial.
    for (int id : {kContentType, kTransferEncoding, kDescription, kDisposition}) {
        std::string value;
        if (m_fields->Lookup(id, value)) {
            m_enclosedFields->Set(id, value);
            m_fields->Remove(id);
        }
    }
    // The original id goes to the enclosed message and serves as the id that links the parts,
    // while the outer article gets a new one. When the article carries none, one is made for the
    // enclosed message only.
    m_partialId = m_fields->Get(MsgField::MessageId);
    if (!m_partialId.empty()) {
        m_enclosedFields->Set(MsgField::MessageId, m_partialId);
        NewMessageId(*m_fields, m_time);
    } else {
        NewMessageId(*m_enclosedFields, m_time);
        m_partialId = m_enclosedFields->Get(MsgField::MessageId);
    }
    m_pass->partialId = m_partialId;
}

bool MsgFormatter::NextArticle(std::string& subjectOut, uint32_t& sizeOut)
{
    if (m_articleNumber > m_articleCount)
        return false;
    // Later cancel articles carry the same content again, so the attachments start over and the
    // boundaries are new. Each boundary has a slot in the pass, taken in order, so another pass
    // finds the same ones.
    if (m_isCancel && m_articleNumber > 1) {
        MakeIterators();
        auto later = [this]() -> std::string {
            if (m_laterBoundaryCount >= m_pass->laterBoundaries.size())
                m_pass->laterBoundaries.emplace_back();
            return MakeBoundary(m_pass->laterBoundaries[m_laterBoundaryCount++]);
        };
        if (m_mixed) {
            m_mixedBoundary = later();
            m_contentType = Format("multipart/mixed; boundary=\"%s\"", m_mixedBoundary.c_str());
            m_fields->Set(kContentType, m_contentType);
        }
        if (m_hasDigest)
            m_digestBoundary = later();
    }
    // The fields still describe the text of article 0. From here on they must describe the
    // multipart or, when it stands alone, the one attachment.
    if (m_separateText && m_articlesDone == 1) {
        if (m_mixed) {
            m_fields->Set(kContentType, m_contentType);
            m_fields->Remove(kTransferEncoding);
        } else if (m_binaryEncoding == 0) {
            WritePartHeaders(*m_fields, false, false);
        }
    }
    // Articles with inline uuencode or yEnc go out without MIME headers. Only the fields are
    // removed: m_transferEncoding and m_bodyMap keep their values and still drive the text
    // encoder.
    if (m_articleNumber == 1 && m_inlineBinaries)
        for (int id : {kMimeVersion, kContentType, kTransferEncoding, kDisposition})
            m_fields->Remove(id);

    const int32_t bias = GetParamBool(PRM_Message_GMTDates2) ? 0 : AbsDate::LocalBias;
    // Each article is dated one second after the one before, so they sort in order.
    m_fields->Set(MsgField::Date, AbsDate(time_t(m_time) + m_articlesDone, bias).FormatRfc822());

    if (!ShouldWriteMessageId(m_isMail))
        m_fields->Remove(MsgField::MessageId);
    else if (m_articlesDone > 0)
        NewMessageId(*m_fields, m_time + m_articlesDone);

    // Separate text is numbered 0, so with 12 further articles it shows as "(00/12)".
    if (m_separateText || m_articleCount > 1)
        subjectOut = Format("%.450s (%0*u/%u)", m_subject.c_str(), CountWidth(m_articleCount), m_articleNumber,
                            m_articleCount);
    else
        subjectOut = m_subject;
    subjectOut += m_yencSuffix;
    // A MIME mail keeps the plain subject in its header, split or not; only subjectOut carries the
    // numbering.
    if (m_binaryEncoding == 0 && m_isMail && !m_separateText)
        m_fields->Set(MsgField::Subject, m_subject, 0);
    else
        m_fields->Set(MsgField::Subject, subjectOut, 0);

    // These sizes are estimates. Full parts are taken off m_restSize and the last article reports
    // what is left; a rest smaller than a part isn't reduced, so it can't wrap below zero.
    if (m_articleNumber == 0) {
        sizeOut = m_firstSize;
    } else if (m_articleNumber == m_articleCount) {
        sizeOut = uint32_t(std::min<uint64_t>(m_restSize, UINT32_MAX));
    } else {
        sizeOut = m_partSize;
        if (m_restSize >= m_partSize)
            m_restSize -= m_partSize;
    }

    if (m_isCancel) {
        // For "cancel <a@b> <c@d>" the first article finds "<" at 7 and ">" at 11, takes "<a@b>"
        // and leaves the cursor at 12; the second finds "<c@d>" from there. An id without ">" runs
        // to the end of the field.
        size_t open = m_control.find('<', m_cancelCursor);
        std::string id;
        if (open != std::string::npos) {
            size_t close = m_control.find('>', open);
            size_t end = close == std::string::npos ? m_control.size() : close + 1;
            id = m_control.substr(open, end - open);
            m_cancelCursor = end;
        } else {
            m_cancelCursor = m_control.size();
        }
        m_fields->Set(kControl, Format("cancel %.400s", id.c_str()));
    } else if (m_binaryEncoding == 0 && m_articleCount > 1 && m_articleNumber >= 1) {
        // Must follow the message id handling above, since PreparePartial takes the id from
        // m_fields.
        if (m_articleNumber == 1)
            PreparePartial();
        m_fields->Set(kContentType, Format("message/partial; id=\"%s\"; number=%u; total=%u", m_partialId.c_str(),
                                           m_articleNumber, m_articleCount));
    }

    // Only the state of the article itself is reset. What a split saved stays untouched until Step
    // has written this article's headers.
    m_state = ArticleStart;
    m_encoder.Reset();
    m_chunkLength = 0;
    m_articleBytes = 0;
    m_dotState = 0;
    m_lastByte = '\n';
    return true;
}

void MsgFormatter::Enter(FormatterState state, Encoder* encoder)
{
    // The state names the piece now being delivered; Step decides what follows once its encoder
    // has run dry.
    m_state = state;
    m_encoder.Reset(encoder);
}

void MsgFormatter::Continue(FormatterState state)
{
    // For a state that delivers nothing here: with no encoder to drain, Step goes straight on to
    // what follows it.
    m_state = state;
    m_encoder.Reset();
    Step();
}

void MsgFormatter::EndArticle()
{
    // The transport's "." must start a line of its own.
    Enter(ArticleEnd, new StrEncoder(m_lastByte != '\n' ? "\r\n" : ""));
}

void MsgFormatter::AfterText()
{
    // The composed text parts follow the body one by one, then the signature. With no signature
    // its state is passed through, so that AfterSignature is reached either way.
    if (Attachment* part = CurrentText())
        Enter(TextPart, new TextEncoder(OpenData(*part), m_transferEncoding, &m_bodyMap));
    else if (!m_signature.empty())
        Enter(SignatureText, new SignatureEncoder(m_signature, m_transferEncoding, &m_bodyMap));
    else
        Continue(SignatureText);
}

void MsgFormatter::AfterSignature()
{
    // Also called after each attachment. Files come first, then the digest, then the closing
    // delimiter. Without a multipart there is no delimiter, and the part's headers are already in
    // the message header or, for inline data, not written.
    if (m_articleNumber == 0)
        EndArticle();
    else if (CurrentFile())
        m_mixed ? Enter(AttachmentBoundary, new StrEncoder(Delimiter(m_mixedBoundary, false, false)))
                : Continue(AttachmentHeaders);
    else if (CurrentMessage())
        m_mixed ? Enter(DigestBoundary, new StrEncoder(Delimiter(m_mixedBoundary, false, false)))
                : Continue(DigestHeaders);
    else if (m_mixed)
        Enter(ClosingBoundary, new StrEncoder(Delimiter(m_mixedBoundary, false, true)));
    else
        EndArticle();
}

void MsgFormatter::StartAttachmentBody()
{
    Attachment* file = CurrentFile();
    // The separator is only entered for a message attached in an inline format, which is copied as
    // it is. The test must come before Enter changes m_state.
    if (m_state == MessageSeparator) {
        Enter(AttachmentBody, new RawEncoder(OpenData(*file)));
        return;
    }
    // In an inline format m_transferEncoding still holds the encoding of the text, so the
    // attachment's own is set here.
    if (IsInlineFormat(m_binaryEncoding))
        m_transferEncoding = BinaryCode(m_binaryEncoding);
    const std::string name = OutgoingName(*file);
    Encoder* encoder;
    switch (m_transferEncoding) {
    case 3: encoder = new Base64Encoder(OpenData(*file)); break;
    case 4: encoder = new UUEncoder(OpenData(*file), name); break;
    case 6: encoder = new RawEncoder(OpenData(*file)); break;
    case 8:
        encoder = new YencEncoder(OpenData(*file), name, uint32_t(DataSize(*file)), m_articleCount > 1,
                                  m_yencBytesPerPart);
        break;
    default: encoder = new TextEncoder(OpenData(*file), m_transferEncoding, &m_bodyMap); break;
    }
    Enter(AttachmentBody, encoder);
}

void MsgFormatter::Step()
{
    switch (m_state) {
    case ArticleStart:
        Enter(MessageHeaders, new FieldsEncoder(*m_fields, &m_headerMap));
        break;
    case MessageHeaders:
        // A continued article picks up where the last one stopped. The chunk pointer may point
        // into the encoder's buffer, so the two are kept and restored together. Without a saved
        // encoder, as when a new yEnc file begins, Step moves on at once.
        if (m_savedState != ArticleStart) {
            m_state = m_savedState;
            m_encoder = m_savedEncoder;
            m_chunk = m_savedChunk;
            m_chunkLength = m_savedChunkLength;
            m_lineChunk = m_savedLineChunk;
            m_savedState = ArticleStart;
            m_savedEncoder.Reset();
            m_savedChunkLength = 0;
            if (!m_encoder)
                Step();
        } else if (m_enclosedFields) {
            // The state stays MessageHeaders while the enclosed block goes out. Clearing the
            // fields makes the next Step go on to the body instead of writing them again.
            Enter(MessageHeaders, new FieldsEncoder(*m_enclosedFields, &m_headerMap));
            m_enclosedFields.Reset();
        } else if (m_hasText && (!m_separateText || m_articleNumber == 0)) {
            if (m_binaryEncoding == 0 && !m_separateText && m_partCount > 1) {
                Enter(TextBoundary, new StrEncoder(Delimiter(m_mixedBoundary, false, false)));
            } else {
                // The encoder gets a plain pointer and doesn't own the stream, so m_bodyText keeps
                // it alive while the text is read.
                m_bodyText = std::make_unique<TextViewStream>(m_message->GetText() ? *m_message->GetText() : NoText());
                Enter(BodyText, new TextEncoder(m_bodyText.get(), m_transferEncoding, &m_bodyMap, true));
            }
        } else {
            // This article has no text, either because the message has none or because it went out
            // in article 0. Entering SignatureText this way skips the signature too and goes on to
            // the attachments.
            Continue(SignatureText);
        }
        break;
    case TextBoundary: {
        MsgFields part;
        // The local fields may go away after this case: FieldsEncoder has no member that refers to
        // them, only text.
        WritePartHeaders(part, true, false);
        Enter(TextPartHeaders, new FieldsEncoder(part, &m_headerMap));
        break;
    }
    case TextPartHeaders:
        m_bodyText = std::make_unique<TextViewStream>(m_message->GetText() ? *m_message->GetText() : NoText());
        Enter(BodyText, new TextEncoder(m_bodyText.get(), m_transferEncoding, &m_bodyMap, true));
        break;
    case BodyText:
        AfterText();
        break;
    case TextPart:
        m_textParts->Advance();
        AfterText();
        break;
    case SignatureText:
        AfterSignature();
        break;
    case AttachmentBoundary: {
        MsgFields part;
        WritePartHeaders(part, false, false);
        Enter(AttachmentHeaders, new FieldsEncoder(part, &m_headerMap));
        break;
    }
    case AttachmentHeaders:
        // An inline format has no part headers to announce an attached message, so a line of text
        // does it.
        if (IsInlineFormat(m_binaryEncoding) && CurrentFile()->kind == PART_MESSAGE)
            Enter(MessageSeparator,
                  new StrEncoder(Format("\r\n%s\r\n\r\n", FormatMsg(kMessageFollowsMsg).c_str())));
        else
            StartAttachmentBody();
        break;
    case AttachmentBody:
        m_fileParts->Advance();
        if (m_binaryEncoding == 2 && m_articleCount > 1 && CurrentFile()) {
            // The next file starts a new article; it goes on with that file, not with
            // the text again.
            m_savedState = SignatureText;
            m_savedEncoder.Reset();
            m_savedChunkLength = 0;
            EndArticle();
        } else {
            AfterSignature();
        }
        break;
    case ClosingBoundary:
        EndArticle();
        break;
    case DigestBoundary: {
        MsgFields part;
        WritePartHeaders(part, false, false);
        Enter(DigestHeaders, new FieldsEncoder(part, &m_headerMap));
        break;
    }
    case DigestHeaders:
        Enter(DigestDelimiter, new StrEncoder(Delimiter(m_digestBoundary, true, false)));
        break;
    case DigestDelimiter:
        Enter(DigestMessage, new RawEncoder(OpenData(*CurrentMessage())));
        break;
    case DigestMessage:
        // The messages of a digest follow one another, each behind its own delimiter, until the
        // iterator runs out and the digest's boundary is closed.
        m_messageParts->Advance();
        if (CurrentMessage())
            Enter(DigestDelimiter, new StrEncoder(Delimiter(m_digestBoundary, true, false)));
        else
            Enter(DigestClose, new StrEncoder(Delimiter(m_digestBoundary, true, true)));
        break;
    case DigestClose:
        if (m_mixed)
            Enter(ClosingBoundary, new StrEncoder(Delimiter(m_mixedBoundary, false, true)));
        else
            EndArticle();
        break;
    case MessageSeparator:
        StartAttachmentBody();
        break;
    // Read handles these two itself; nothing follows them within the article.
    case ArticleEnd:
    case ArticleDone:
        break;
    }
}

bool MsgFormatter::InDataState() const
{
    // In these states a chunk may be cut in the middle. Headers, delimiters and the signature go
    // out in whole chunks, unless the encoder marks a chunk as a batch of lines.
    return m_state == AttachmentBody || m_state == DigestMessage || m_state == BodyText || m_state == TextPart;
}

bool MsgFormatter::SplitPossible() const
{
    // The last article is never cut, so it takes all that remains even if the estimates were too
    // low. Article 0 and cancel articles are never cut either.
    return m_articleNumber >= 1 && m_articleNumber < m_articleCount && m_encoder && m_state != ArticleEnd &&
           m_state != ArticleDone && !m_isCancel && (m_chunkLength == 0 || InDataState() || m_lineChunk);
}

size_t MsgFormatter::Read(char* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // An article ends only after a line end, so that the transport's "." stands
        // on a line of its own and the next article starts a line. A chunk cut there
        // waits with its encoder for the next article.
        if (m_lastByte == '\n' && SplitPossible() && m_encoder->IsPartFull(m_articleBytes + uint32_t(done), m_partSize)) {
            m_savedState = m_state;
            m_savedEncoder = m_encoder;
            m_savedChunk = m_chunk;
            m_savedChunkLength = m_chunkLength;
            m_savedLineChunk = m_lineChunk;
            m_chunkLength = 0;
            EndArticle();
        }
        if (m_chunkLength == 0) {
            if (m_state == ArticleDone)
                break;
            // ArticleStart has no encoder yet, so the loop falls through to Step, which creates
            // the one for the headers.
            if (m_state != ArticleStart && m_encoder) {
                m_chunk = m_encoder->Next(m_chunkLength);
                m_lineChunk = m_chunkLength && m_encoder->IsLineBatch();
            }
            if (m_chunkLength == 0) {
                if (m_state == ArticleEnd) {
                    // The article is counted as done only by a call that delivers nothing. If
                    // bytes were already copied, they are returned first and the next call gives
                    // 0, so the caller must read up to that 0 before it asks for the next article.
                    if (done == 0) {
                        ++m_articleNumber;
                        ++m_articlesDone;
                        m_state = ArticleDone;
                        m_encoder.Reset();
                    }
                    break;
                }
                Step();
                continue;
            }
        }
        // Past the part size, data is handed out up to its next line end, where the
        // article can end; in a chunk of lines, up to the line end that reaches it.
        size_t breakAfter = SIZE_MAX;
        if (SplitPossible()) {
            const uint64_t written = uint64_t(m_articleBytes) + done;
            // With a part size of 5,000 and 4,900 bytes written, a batch of lines gets breakAfter
            // 100 and stops at the line end that reaches it. Other chunks are copied without a
            // stop until the limit is passed, then up to the next line end.
            if (written >= m_partSize)
                breakAfter = 0;
            else if (m_lineChunk)
                breakAfter = size_t(m_partSize - written);
        }
        done += CopyStuffed(buffer + done, count - done, breakAfter);
    }
    // Counts the bytes as sent, doubled dots included.
    m_articleBytes += uint32_t(done);
    return done;
}

namespace msgformatter {

// The first position from 1 on in the `n` bytes where a "." follows a LF; n if none.
size_t LineDot(const char* p, size_t n)
{
    // The byte at 0 is left to the caller, which knows from m_dotState what came before it.
    // Starting at 1 also makes the result at least 1 for any non-empty input, so the copy loop
    // always moves on.
    size_t i = 1;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), dot = _mm_set1_epi8('.');
    for (; i + 16 <= n; i += 16) {
        // Compares 16 neighbouring pairs at once: the bytes from i - 1 against LF and those from i
        // against ".". Neither load reaches past n.
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(before, lf), _mm_cmpeq_epi8(at, dot)));
        // The lowest set bit is the first hit in the block; the bytes left over are checked one by
        // one below.
        if (hits)
            return i + size_t(__builtin_ctz(unsigned(hits)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '.' && p[i - 1] == '\n')
            return i;
    return n;
}

} // namespace msgformatter

// Copies from the chunk with the dot-stuffing, and stops after the first line end at
// which `breakAfter` bytes were copied (never, for SIZE_MAX).
size_t MsgFormatter::CopyStuffed(char* out, size_t room, size_t breakAfter)
{
    char* const start = out;
    while (room && m_chunkLength) {
        // m_dotState is 2 after CR LF, 1 after a CR and 0 otherwise. A "." after a bare LF is
        // found by LineDot but not doubled, as the state is 0 there.
        if (m_dotState == 2 && *m_chunk == '.') {
            // A line that begins with "." gets a second one; the line's own "." then
            // follows as an ordinary byte, in this call or the next.
            *out++ = '.';
            --room;
            m_dotState = 0;
            m_lastByte = '.';
            continue;
        }
        const size_t n = std::min(room, m_chunkLength);
        // Only a "." after a line end can need a second one: the bytes up to the next
        // go in one copy.
        size_t take = LineDot(m_chunk, n);
        bool stop = false;
        if (breakAfter != SIZE_MAX) {
            // No line end before the one that reaches breakAfter counts.
            const size_t copied = size_t(out - start);
            // With breakAfter 100 and 40 bytes copied, the search starts at offset 59: a LF there
            // makes exactly 100. If that lies beyond this piece, from equals take and memchr looks
            // at nothing.
            const size_t from = breakAfter > copied + 1 ? std::min(take, breakAfter - copied - 1) : 0;
            if (const void* lf = memchr(m_chunk + from, '\n', take - from)) {
                take = size_t(static_cast<const char*>(lf) - m_chunk) + 1;
                stop = true;
            }
        }
        memcpy(out, m_chunk, take);
        const char last = m_chunk[take - 1];
        if (last == '\n') {
            // When the piece is only the LF, its CR came at the end of the piece before, perhaps
            // in another chunk or call, and only m_dotState remembers it.
            const bool afterCr = take >= 2 ? m_chunk[take - 2] == '\r' : m_dotState == 1;
            m_dotState = afterCr ? 2 : 0;
        } else {
            m_dotState = last == '\r' ? 1 : 0;
        }
        m_lastByte = last;
        out += take;
        room -= take;
        m_chunk += take;
        m_chunkLength -= take;
        if (stop)
            break;
    }
    return size_t(out - start);
}
