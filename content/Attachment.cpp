/*
 * Describes the parts of a message as records and keeps those records in step with the message's
 * byte chain in the store. Load reads them from the table behind a marked head or, where there is
 * none, derives them from the text. Saving makes sure of the head first, then writes the table at
 * tableOffset and patches the head last. A file part's name and path swap roles between
 * composition and stored form, so code that opens or sizes a file must know which form it holds.
 * Attached messages are reached through one replaceable services pointer.
 */
#include "content/Attachment.h"

#include "base/Endian.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "content/Base64.h"
#include "content/BodyStreams.h"
#include "content/EncodingMgr.h"
#include "content/FileNameText.h"
#include "content/LineCopier.h"
#include "content/MimeMapRef.h"
#include "content/MimeTypes.h"
#include "content/MsgFields.h"
#include "platform/CodePage.h"
#include "platform/OsPath.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <istream>
#include <sstream>
#include <vector>

namespace attachment {

constexpr uint32_t kNoSubjectMsg = 10643;
// GetStatusText adds status - 1, so statuses 1 to 4 use the texts 10661 to 10664, which must stay
// consecutive.
constexpr uint32_t kFirstStatusMsg = 10661;
// The head's summary flags.
constexpr uint16_t kHasAttachments = 0x0001;
// Set only together with kHasAttachments, so a message with nothing to save does not count as
// saved.
constexpr uint16_t kAllSaved = 0x0002;
constexpr uint16_t kHasRealAttachment = 0x0004;

// Not owned here. It may be null, and the code below tests it before each use, falling back to an
// empty text, a size of -1 or a failed stream.
AttachedMessageServices* g_attached = nullptr;


// The text cut to at most kMaxPartString bytes without splitting a double-byte
// character of the ANSI code page.
std::string_view CutString(const std::string& text)
{
    // The view returned points into the argument, which must outlive it.
    if (text.size() <= Attachment::kMaxPartString)
        return text;
    unsigned codePage = platform::AnsiCodePage();
    // The walk starts at the front because a trail byte cannot be told from a single byte when
    // looking backwards. If the limit falls between a lead byte and its trail byte, both are left
    // out and the result is one byte shorter than the limit.
    size_t end = 0;
    while (end < text.size()) {
        size_t step = platform::IsCodePageLeadByte(codePage, uint8_t(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + step > Attachment::kMaxPartString)
            break;
        end += step;
    }
    return std::string_view(text).substr(0, end);
}

std::string FileNameOf(const std::string& path) { return Path(path).GetFullName(); }

// Bidirectional formatting characters: the marks (LRM, RLM, ALM), the embeddings and
// overrides (LRE to RLO) and the isolates (LRI to PDI).
bool IsBidiControl(uint32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The text without its bidirectional controls into out; false when the text is not
// well-formed UTF-8 (overlong forms and surrogates included).
bool DropBidiControls(std::string_view text, std::string& out)
{
    // Indexed by the sequence's length: the smallest code that needs that many bytes. The bytes C0
    // 80 decode to 0, below 0x80, and are refused as overlong.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = uint8_t(text[i]);
        size_t n = 1;
        uint32_t code = lead;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0)
                n = 2, code = lead & 0x1F;
            else if ((lead & 0xF0) == 0xE0)
                n = 3, code = lead & 0x0F;
            else if ((lead & 0xF8) == 0xF0)
                n = 4, code = lead & 0x07;
            else
                return false;
            // A sequence cut off by the end of the text makes the whole text count as not UTF-8.
            if (i + n > text.size())
                return false;
            for (size_t k = 1; k < n; ++k) {
                const unsigned char trail = uint8_t(text[i + k]);
                if ((trail & 0xC0) != 0x80)
                    return false;
                code = (code << 6) | (trail & 0x3F);
            }
            if (code < kLeast[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
                return false;
        }
        // The original bytes are copied rather than encoded again; a control is left out with its
        // whole sequence.
        if (!IsBidiControl(code))
            out.append(text.substr(i, n));
        i += n;
    }
    return true;
}

// UTF-8 as the program's text, without bidirectional controls; a text that is not
// UTF-8 comes back unchanged.
std::string FromUtf8Name(std::string_view text)
{
    std::string utf8;
    if (!DropBidiControls(text, utf8))
        return std::string(text);
    std::string out = platform::CodePage::Active().FromUtf8(utf8);
    // As in any decoded header text, a line break or NUL is a blank.
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

// A run of the name outside encoded words. Names in 8-bit UTF-8 are common; a run
// that is not UTF-8 is taken as the program's text already.
std::string PlainNameText(std::string_view text)
{
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
    return ascii ? std::string(text) : FromUtf8Name(text);
}

// The bytes an encoded word's text stands for: base64 for B, for Q quoted-printable
// with '_' for a blank.
std::string DecodeWordBytes(char encoding, std::string_view text)
{
    if (encoding == 'B' || encoding == 'b')
        return DecodeBase64Text(std::string(text));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=' && i + 2 < text.size() && isxdigit(uint8_t(text[i + 1])) &&
                   isxdigit(uint8_t(text[i + 2]))) {
            // "=41" becomes "A". Both characters were checked to be hex digits, so stoi cannot
            // throw here; an '=' without two hex digits behind it is kept as a plain character.
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsNameBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int32_t FileSizeOrUnknown(const std::string& path)
{
    // -1 stands for a file that is not there. Larger sizes are held at INT32_MAX because the
    // record keeps its size in 32 bits.
    if (Path::Exists(path.c_str()) != 1)
        return -1;
    uint64_t size = GetFileSize64(path.c_str());
    return size > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(size);
}

uint32_t Now() { return uint32_t(time(nullptr)); }

int XAttachment()
{
    // The id is looked up on the first call and kept for later ones.
    static const int id = MsgField::FindId("X-Attachment");
    return id;
}

} // namespace attachment

AttachedMessageServices* SetAttachedMessageServices(AttachedMessageServices* services)
{
    // The previous services go back to the caller, who can restore them after a temporary
    // replacement.
    AttachedMessageServices* previous = attachment::g_attached;
    attachment::g_attached = services;
    return previous;
}

AttachedMessageServices* GetAttachedMessageServices() { return attachment::g_attached; }

// ---- records ---------------------------------------------------------------------------

Attachment::Attachment() = default;

Attachment::Attachment(uint16_t kind_, uint32_t owner_, uint32_t start_, uint32_t length_, uint32_t locale_,
                       uint8_t encoding_, uint16_t disposition_, uint16_t level_, bool alternative_, std::string name_,
                       std::string description_, std::string contentType_, std::string charset_)
    : owner(owner_), start(start_), length(length_), locale(locale_), disposition(disposition_), kind(kind_),
      encoding(encoding_), alternative(alternative_), level(level_), name(std::move(name_)),
      description(std::move(description_)), contentType(std::move(contentType_)), charset(std::move(charset_))
{
}

Attachment Attachment::AttachmentField(const std::string& filePath, int msgFormat, uint16_t disp, uint32_t localeId)
{
    // Composition form: name holds the full path, from which OpenDataStream reads, and path only
    // the file name for display. PlainOutgoingFile uses the two the other way round.
    Attachment a;
    a.name = filePath;
    a.path = attachment::FileNameOf(filePath);
    a.contentType = GetMimeTypeForFile(filePath);
    // For message formats 1 and 2 an inline disposition turns into an attachment; for the others
    // the caller's disposition stands.
    a.disposition = (msgFormat == 1 || msgFormat == 2) && disp == DISP_INLINE ? uint16_t(DISP_ATTACHMENT) : disp;
    a.locale = localeId;
    return a;
}

Attachment Attachment::PlainOutgoingFile(uint32_t start, uint32_t length, const std::string& filePath)
{
    // Here name is the bare file name and path the full one. The external mark makes HasSavedFile
    // look for the file on disk instead of counting on bytes in the store.
    Attachment a(PART_DATA, 0, start, length, 0, 4, DISP_ATTACHMENT, 1, false, attachment::FileNameOf(filePath), "",
                 GetMimeTypeForFile(filePath), "");
    a.path = filePath;
    a.external = true;
    a.size = attachment::FileSizeOrUnknown(filePath);
    return a;
}

Attachment Attachment::FileAtOffset(uint32_t start, const std::string& filePath)
{
    // The length is 0 because no bytes of the chain belong to the file; start only gives its
    // place. Unlike in PlainOutgoingFile, name keeps the full path.
    Attachment a(PART_DATA, 0, start, 0, 0, 4, DISP_ATTACHMENT, 1, false, filePath, "", GetMimeTypeForFile(filePath),
                 "");
    a.path = filePath;
    a.external = true;
    a.size = attachment::FileSizeOrUnknown(filePath);
    return a;
}

namespace attachment {

// A record that keeps only what names a composition part: its kind, locale,
// disposition, name, description and type; every other field is cleared.
Attachment SameIdentity(const Attachment& part)
{
    Attachment a;
    a.kind = part.kind;
    a.locale = part.locale;
    a.disposition = part.disposition;
    a.name = part.name;
    a.description = part.description;
    a.contentType = part.contentType;
    return a;
}

} // namespace attachment

Attachment Attachment::StoredFormOf(uint32_t start, const Attachment& part)
{
    // SameIdentity clears start, length, size and the rest, so everything the stored form needs is
    // set again below.
    Attachment a = attachment::SameIdentity(part);
    if (part.kind == PART_MESSAGE) {
        // Without services the length is -1, the same value as for a file that is not found.
        int64_t length = attachment::g_attached ? attachment::g_attached->GetArticleLength(part.name) : -1;
        a.size = length > INT32_MAX ? INT32_MAX : int32_t(length);
    } else {
        // The roles swap: a composition part with name "C:\a\b.txt" and path "b.txt" is stored
        // with name "b.txt" and path "C:\a\b.txt". The size is taken after the swap, since a.path
        // must be the full path by then.
        a.name = part.path;
        a.path = part.name;
        a.size = attachment::FileSizeOrUnknown(a.path);
    }
    a.start = start;
    a.encoding = 7;
    a.level = 1;
    // Only file parts are external. An attached message keeps its locator in name and an empty
    // path, so GetSize reaches its recorded size.
    a.external = part.kind == PART_DATA;
    return a;
}

Attachment Attachment::CompositionCopyOf(const Attachment& part)
{
    Attachment a = attachment::SameIdentity(part);
    if (part.kind == PART_DATA) {
        // The reverse of the swap in StoredFormOf: the full path returns to name and the bare file
        // name to path. Other kinds keep name as it is and get an empty path.
        a.name = part.path;
        a.path = attachment::FileNameOf(part.name);
    }
    return a;
}

Attachment Attachment::Rebased(const Attachment& part, uint16_t newLevel, uint32_t newStart, uint32_t newLength)
{
    // Works on a copy, so the part passed in keeps its own position and level.
    Attachment a(part);
    a.level = newLevel;
    a.start = newStart;
    a.length = newLength;
    return a;
}

Attachment Attachment::AttachedMessage(ArticleList* list, uint32_t position)
{
    // The name of a message part is its locator, not a title: the services take it to find
    // subject, author, date, length and text.
    Attachment a(PART_MESSAGE, 0, 0, 0, 0, 0, DISP_INLINE, 0, false,
                 attachment::g_attached ? attachment::g_attached->GetLocator(list, position) : std::string(), "",
                 "message/rfc822", "");
    return a;
}

std::string Attachment::GetContentType() const
{
    std::string type = contentType;
    // A missing or generic type is no real statement about the content, so the file name decides,
    // and if that yields only the generic type again, the path does. Any other declared type is
    // kept.
    if ((type.empty() || EqualsAsciiNoCase(type, "application/octet-stream")) && !name.empty())
        type = GetMimeTypeForFile(name);
    if (EqualsAsciiNoCase(type, "application/octet-stream") && !path.empty())
        type = GetMimeTypeForFile(path);
    return type;
}

int Attachment::GetMainTypeIndex() const { return EncodingMgr::MimeMainTypeIndex(GetContentType()); }

int Attachment::GetSubtypeIndex() const { return EncodingMgr::MultipartSubtypeIndex(GetContentType()); }

std::string Attachment::GetSubtype() const { return EncodingMgr::GetSubtype(GetContentType()); }

std::string Attachment::GetName() const
{
    // A locator means nothing to a reader, so for an attached message the subject takes its place.
    if (kind == PART_MESSAGE)
        return attachment::g_attached ? attachment::g_attached->GetSubject(name) : std::string();
    return name;
}

std::string Attachment::GetMessageAuthor() const
{
    return kind == PART_MESSAGE && attachment::g_attached ? attachment::g_attached->GetAuthor(name) : std::string();
}

std::string Attachment::GetMessageDate() const
{
    return kind == PART_MESSAGE && attachment::g_attached ? attachment::g_attached->GetDate(name) : std::string();
}

std::string Attachment::GetFileName() const { return path.empty() ? GetName() : path; }

std::string Attachment::GetPathOrUnknown() const { return path.empty() ? std::string("unknown") : path; }

std::string Attachment::GetDisplayText() const
{
    std::string text;
    if (kind == PART_MESSAGE) {
        text = GetName();
        if (text.empty())
            text = "[" + Resources::GetString(attachment::kNoSubjectMsg) + "]";
    } else {
        text = path;
    }
    // The type shown is the one stored, not the one GetContentType would derive from the name.
    return text + " (" + contentType + ")";
}

bool Attachment::IsInlineDisplayable() const
{
    return IsMimeTypeShownInline(contentType, disposition != DISP_ATTACHMENT);
}

bool Attachment::IsRealAttachment() const
{
    if (!IsDataPart())
        return false;
    // An appledouble record does not count as an attachment, whatever its disposition.
    if (EncodingMgr::MimeMainTypeIndex(contentType) == 1 &&
        EqualsAsciiNoCase(EncodingMgr::GetSubtype(contentType), "appledouble"))
        return false;
    return !IsInlineDisplayable();
}

// Bytes held in the store need no check; an external file may have been moved or deleted since.
bool Attachment::HasSavedFile() const { return !external || Path::Exists(path.c_str()) == 1; }

bool Attachment::IsSaveable() const
{
    // Tested first, so the setting leaves out an alternative even when its disposition says
    // attachment.
    if (alternative && GetParamInt(PRM_Article_SkipAlternatives))
        return false;
    if (disposition == DISP_ATTACHMENT)
        return true;
    return IsDataPart() && !name.empty() && GetParamInt(PRM_Article_SaveNamedInlines);
}

int64_t Attachment::GetSize() const
{
    // A path means the part has a file, whose recorded size is exact. Without one, the size of a
    // part in the store is estimated below from its encoded length.
    if (!path.empty())
        return size;
    if (external)
        return -1;
    if (kind == PART_MESSAGE)
        return size;
    switch (encoding) {
    case 0:
    case 1:
    case 2:
    case 8:
        return length;
    case 4:
    case 5:
        // The encoded form is longer than the data: 6300 stored bytes count as 4500 here, and 7800
        // as 5700 in the default case. Widening to 64 bits comes first because the product would
        // overflow 32 bits beyond about 95 million bytes.
        return int64_t(length) * 45 / 63;
    default:
        return int64_t(length) * 57 / 78;
    }
}

std::string Attachment::GetSizeText() const
{
    int64_t bytes = GetSize();
    return bytes < 0 ? std::string() : FormatByteSize(uint64_t(bytes), true, 0);
}

std::string Attachment::GetStatusText() const
{
    // The status can come from a stored record, so a value outside 1 to 4 gives no text instead of
    // a wrong message id.
    if (status < 1 || status > 4)
        return {};
    return Resources::GetString(attachment::kFirstStatusMsg + status - 1);
}

const wxIcon& Attachment::GetIcon() const
{
    // Built on the first call and then kept. The reference lasts only as long as this icon, which
    // ReadRecord discards.
    if (!m_icon.icon)
        m_icon.icon = std::make_unique<wxIcon>(GetMimeTypeIcon(contentType, GetFileName()));
    return *m_icon.icon;
}

std::unique_ptr<std::istream> Attachment::OpenDataStream() const
{
    if (kind == PART_MESSAGE) {
        std::unique_ptr<std::istream> stream;
        if (attachment::g_attached)
            stream = attachment::g_attached->OpenArticle(name);
        if (!stream) {
            // The result for a message is never null: a missing article gives an empty stream
            // already in the failed state, so callers test the stream and not the pointer.
            stream = std::make_unique<std::istringstream>();
            stream->setstate(std::ios::failbit);
        }
        return stream;
    }
    // Opens name, which is the full path only in the composition form.
    return std::make_unique<std::ifstream>(platform::ToOsPath(name), std::ios::binary);
}

int64_t Attachment::GetReferencedSize() const
{
    return attachment::g_attached ? attachment::g_attached->GetArticleLength(name) : -1;
}

void Attachment::SetSaved(const std::string& savedPath, int32_t savedSize, uint8_t saveStatus)
{
    // A path that is not empty changes what other methods answer: GetSize returns savedSize,
    // GetFileName the path, and the next table written counts the part as saved. The change stays
    // in memory until the table is saved.
    path = savedPath;
    size = savedSize;
    status = saveStatus;
}

void Attachment::SetInfo(const std::string& newDescription, const std::string& newPath,
                         const std::string& newContentType, uint16_t newDisposition, uint32_t newLocale)
{
    description = newDescription;
    path = newPath;
    contentType = newContentType;
    disposition = newDisposition;
    locale = newLocale;
}

std::string DecodeFileName(const std::string& raw)
{
    using namespace attachment;
    std::string out;
    // pending marks where the plain text not yet copied begins, while i searches for the next
    // encoded word. For "=?utf-8?Q?a_b?=.txt" the word gives "a b", pending moves behind it, and
    // the last step adds ".txt".
    size_t pending = 0, i = 0;
    const size_t n = raw.size();
    // Blanks between two encoded words are dropped, as in any header text.
    bool afterWord = false;
    while (i < n) {
        if (raw[i] != '=' || i + 1 >= n || raw[i + 1] != '?') {
            // Blanks leave afterWord set, so a gap of blanks only is dropped once another word
            // follows; any other character makes the gap ordinary text.
            if (!IsNameBlank(raw[i]))
                afterWord = false;
            ++i;
            continue;
        }
        // What does not have the form charset, one encoding letter, text stays plain: only the '='
        // is stepped over, and pending still covers it.
        size_t q = raw.find('?', i + 2);
        if (q == std::string::npos || q + 2 >= n || raw[q + 2] != '?' ||
            std::string_view("BbQq").find(raw[q + 1]) == std::string_view::npos) {
            afterWord = false;
            ++i;
            continue;
        }
        // The search begins behind the second '?', at the text itself. In "=?utf-8?Q?=41?=" a
        // search from that '?' would match "?=" at once and take the word for empty.
        size_t end = raw.find("?=", q + 3);
        if (end == std::string::npos) {
            afterWord = false;
            ++i;
            continue;
        }
        if (!afterWord)
            out += PlainNameText(std::string_view(raw).substr(pending, i - pending));
        // A language after '*' (RFC 2231) is no part of the charset's name.
        std::string charset = raw.substr(i + 2, q - i - 2);
        // "utf-8*en" is compared as "utf-8". Without a '*', erase begins at the end and removes
        // nothing.
        charset.erase(std::min(charset.size(), charset.find('*')));
        // UTF-8 words are decoded here, so that their bidirectional controls can go;
        // every other charset has none and decodes as any header text does.
        const bool utf8Word = EqualsAsciiNoCase(charset, "utf-8") || EqualsAsciiNoCase(charset, "utf8");
        std::string utf8;
        // Bytes that claim to be UTF-8 but are not well-formed fall through to the general header
        // decoder, which gets the complete word with its marks.
        if (utf8Word &&
            DropBidiControls(DecodeWordBytes(raw[q + 1], std::string_view(raw).substr(q + 3, end - q - 3)), utf8))
            out += FromUtf8Name(utf8);
        else
            out += DecodeHeaderWords(raw.substr(i, end + 2 - i));
        i = pending = end + 2;
        afterWord = true;
    }
    out += PlainNameText(std::string_view(raw).substr(pending));
    return out;
}

std::string Attachment::MakeFileName(const std::string& fallback) const
{
    // A saved path is the program's own; a name is as the message gave it, and is
    // decoded before the rules below apply.
    std::string n = path.empty() ? DecodeFileName(GetName()) : path;
    // Remembers whether a path or name was present. Only these may supply an extension: a
    // description such as "Report v1.2" keeps its whole text as the base, and ".2" is not taken
    // for a file type.
    bool given = !n.empty();
    if (n.empty())
        n = description;
    if (n.empty())
        n = fallback;
    if (n.empty())
        n = "data";
    // A name from outside may carry directories (either separator): only its last
    // component names the file.
    size_t slash = n.find_last_of("/\\");
    if (slash != std::string::npos)
        n.erase(0, slash + 1);
    // "docs/" leaves nothing after its last separator, and "." and ".." name directories. All of
    // them become "data", with the extension taken from the content type.
    if (n.empty() || n == "." || n == "..") {
        n = "data";
        given = false;
    }
    Path p(n);
    std::string extension = given && p.HasExtension() ? p.GetExtension() : std::string();
    std::string base = n;
    // A name that ends in a dot has no extension: the table's is appended once.
    if (extension.size() <= 1)
        extension.clear();
    else
        base = p.GetName();
    if (extension.empty()) {
        MimeProgram program;
        ResolveMimeProgram(contentType, n, program);
        // The trailing dots go before the extension is joined, so "name." with ".dat" gives
        // "name.dat" and not "name..dat".
        while (!base.empty() && base.back() == '.')
            base.pop_back();
        extension = program.extension.empty() ? std::string(".dat") : program.extension;
        if (extension[0] != '.')
            extension.insert(0, ".");
    }
    base = SanitizeFileName(base, VOLUME_OTHER);
    // A leading '.' would hide the file, a leading '-' reads as an option to a program.
    if (base[0] == '.' || base[0] == '-')
        base.insert(0, "_");
    // Base and extension are cleaned separately, and the dot between them is added afterwards, so
    // cleaning cannot remove or move it.
    std::string ext = SanitizeFileName(extension.substr(1), VOLUME_OTHER);
    return base + "." + ext;
}

std::string Attachment::FormatRecord() const
{
    // The order name, description, path, type, charset is part of the stored format; ReadRecord
    // assigns the strings in the same order.
    std::string_view strings[] = {
        attachment::CutString(name), attachment::CutString(description), attachment::CutString(path),
        attachment::CutString(contentType), attachment::CutString(charset),
    };
    // Each string counts with its NUL: "a.txt" takes 6 bytes, and five empty strings still take 5.
    size_t stringBytes = 0;
    for (std::string_view s : strings)
        stringBytes += s.size() + 1;
    std::string out(kRecordBytes, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
    PutLE32(p + 0, owner);
    PutLE32(p + 4, start);
    PutLE32(p + 8, length);
    PutLE32(p + 12, 0);  // the locale is an in-memory reference: never stored
    PutLE16(p + 16, disposition);
    PutLE16(p + 18, kind);
    // The length of the string block is a 16-bit field, so the limit per string must keep all five
    // with their NULs within 65535 bytes.
    PutLE16(p + 20, uint16_t(stringBytes));
    p[22] = encoding;
    p[23] = alternative ? 1 : 0;
    PutLE16(p + 24, level);
    p[26] = external ? 1 : 0;
    p[27] = status;
    // An unknown size of -1 is stored as FFFFFFFF and turns back into -1 through the signed cast
    // in ReadRecord.
    PutLE32(p + 28, uint32_t(size));
    for (std::string_view s : strings) {
        out.append(s);
        out.push_back('\0');
    }
    return out;
}

void Attachment::WriteRecord(StoreWriter& writer) const
{
    std::string bytes = FormatRecord();
    writer.Write(bytes.data(), uint32_t(bytes.size()));
}

bool Attachment::ReadRecord(StoreReader& reader)
{
    // The strings are set before the numbers, so after a false return the record may be partly
    // filled and must be dropped, as Load does.
    uint8_t head[kRecordBytes];
    if (reader.Read(head, kRecordBytes) != kRecordBytes)
        return false;
    uint16_t stringBytes = GetLE16(head + 20);
    std::vector<char> buffer(size_t(stringBytes) + 1, '\0');
    uint32_t got = reader.Read(buffer.data(), stringBytes);
    buffer[got] = '\0';
    // A block cut short still ends in the NUL added above; a string that would begin
    // past it is missing.
    std::string* strings[] = {&name, &description, &path, &contentType, &charset};
    size_t at = 0;
    for (std::string* s : strings) {
        // A string may begin exactly at the added NUL and is then empty. If only the 6 bytes of
        // "a.txt" and its NUL arrive, the description at 6 is empty, and the path, which would
        // begin at 7, fails the record.
        if (at > got)
            return false;
        *s = std::string(buffer.data() + at);
        at += s->size() + 1;
    }
    owner = GetLE32(head + 0);
    start = GetLE32(head + 4);
    length = GetLE32(head + 8);
    locale = 0;
    disposition = GetLE16(head + 16);
    kind = GetLE16(head + 18);
    encoding = head[22];
    alternative = head[23] != 0;
    level = GetLE16(head + 24);
    external = head[26] != 0;
    status = head[27];
    size = int32_t(GetLE32(head + 28));
    // The kept icon belonged to the old type and name.
    m_icon.icon.reset();
    return true;
}

// ---- the list ----------------------------------------------------------------------------

AttachmentList::AttachmentList(bool withDefault)
{
    if (withDefault)
        m_records.emplace_back();
}

void AttachmentList::RemoveAt(int32_t from, int32_t to)
{
    // Moves a record instead of discarding it: to is its index once it has been taken out. Moving
    // 0 to 1 turns a, b, c into b, a, c, and a target past the end puts it last. A from outside
    // the list throws before anything changes.
    Attachment moving = m_records.at(size_t(from));
    m_records.erase(m_records.begin() + from);
    m_records.insert(m_records.begin() + std::min<int32_t>(to, int32_t(m_records.size())), moving);
}

bool AttachmentList::Load(uint32_t id, StoreReader& reader, bool sentFormFlag, bool attachmentField,
                          ArticleList* owner)
{
    streamId = id;
    sentForm = sentFormFlag;
    tailCount = 0;
    m_records.clear();
    reader.Seek(0);
    uint32_t chainLength = reader.GetLength();
    uint8_t head[storedlayout::kHeadBytes];
    // The marker alone decides the layout: a chain too short for a head, or without the marker, is
    // read as plain text with an index line in front.
    if (reader.Read(head, storedlayout::kHeadBytes) == storedlayout::kHeadBytes &&
        GetLE16(head) == storedlayout::kMarker) {
        m_indexedLayout = true;
        // The offsets come from the stored file: they are held inside the chain, so
        // that a damaged head cannot send a later rewrite past its end.
        tableOffset = articleEnd = std::min(GetLE32(head + 8), chainLength);
        indexLength = GetLE16(head + 6);
        // Held below the table as well, which keeps articleStart <= tableOffset <= chainLength
        // whatever the head says.
        articleStart = std::min(GetLE32(head + 12), tableOffset);
        storedTime = GetLE32(head + 18);
        sourceId = GetLE32(head + 22);
        uint16_t count = GetLE16(head + 4);
        if (reader.GetPosition() != tableOffset)
            reader.Seek(tableOffset);
        for (uint16_t i = 0; i < count; ++i) {
            Attachment record;
            // A damaged or truncated record ends the table, and the records read before it are
            // kept.
            if (!record.ReadRecord(reader))
                break;
            if (record.kind == PART_TAIL) {
                // The first tail record marks the end of the article itself; what follows are the
                // appended blobs, and the table comes after those.
                if (tailCount == 0)
                    articleEnd = record.start;
                ++tailCount;
            }
            m_records.push_back(std::move(record));
        }
    } else {
        m_indexedLayout = false;
        tableOffset = articleEnd = chainLength;
        reader.Seek(0);
        // The article begins after the first line. Without any line break the whole chain is that
        // line, and the article is empty.
        uint32_t afterLine = chainLength;
        char c;
        while (reader.Read(&c, 1) == 1)
            if (c == '\n') {
                afterLine = reader.GetPosition();
                break;
            }
        indexLength = int32_t(afterLine);
        articleStart = afterLine;
        storedTime = sourceId = 0;
    }
    // A head whose table yields no ordinary records counts as no table, so the parts are derived
    // below, while m_indexedLayout still remembers that the head exists.
    hasTable = GetCount() != 0;
    if (hasTable)
        return true;
    // Id 0 gets one record of composed text over the whole chain, with no scan for parts.
    if (id == 0) {
        m_records.emplace_back(PART_HEADER, 0, 0, chainLength, 0, 1, DISP_COMPOSED_TEXT, 0, false, "", "",
                               "text/plain", "us-ascii");
        return false;
    }
    reader.Seek(articleStart);
    if (sentForm || attachmentField) {
        MsgFields fields;
        IStreamStore stream(reader);
        LineCopier(stream).ReadFields(fields);
        // The position after the header's blank line.
        std::streamoff after = stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        // A failed position query gives a negative value; the header then takes in the whole chain
        // and the body is empty.
        uint32_t x = after < 0 ? chainLength : uint32_t(after);
        bool hasFile = !fields.IsBlank(attachment::XAttachment());
        if (sentForm) {
            // Three ranges follow each other: the header up to x, the text from x to the end, and
            // the named file, if there is one, as an empty range at the end. With a chain of 900,
            // an article start of 100 and x at 300, they start at 100, 300 and 900.
            m_records.emplace_back(PART_HEADER, 0, articleStart, x - articleStart, 0, 0, DISP_INLINE, 0, false, "", "",
                                   hasFile ? "multipart/mixed" : "multipart/single", "us-ascii");
            m_records.emplace_back(PART_DATA, 0, x, chainLength - x, 0, 7, DISP_INLINE, 1, false, "", "",
                                   "text/plain", "");
            if (hasFile)
                m_records.push_back(Attachment::FileAtOffset(chainLength, fields.Get(attachment::XAttachment())));
            return false;
        }
        if (hasFile) {
            m_records.emplace_back(PART_HEADER, 0, articleStart, x - articleStart, 0, 0, DISP_INLINE, 0, false, "",
                                   "", "multipart/single", "us-ascii");
            m_records.push_back(Attachment::PlainOutgoingFile(x, chainLength - x, fields.Get(attachment::XAttachment())));
            return false;
        }
        // Reading the fields has moved the reader into the text, so it goes back before the part
        // scan starts at the header.
        reader.Seek(articleStart);
    }
    // The indexer is given this list to fill. The false that follows tells the caller that the
    // records were derived and are not from a stored table.
    IndexerBodyStream indexer(*this, owner);
    indexer.Run(reader, articleStart);
    return false;
}

void AttachmentList::WritePartTable(StoreWriter& writer, int32_t indexLen, uint32_t articleStartAt, uint32_t time,
                                    uint32_t source)
{
    uint8_t head[storedlayout::kHeadBytes] = {};
    PutLE16(head, storedlayout::kMarker);
    PutLE16(head + 4, uint16_t(m_records.size()));
    PutLE16(head + 6, uint16_t(indexLen));
    // The writer's length at this moment is where the table begins, so it must be read before the
    // first record is written.
    PutLE32(head + 8, writer.GetLength());
    PutLE32(head + 12, articleStartAt);
    // A time of 0 means none was recorded, and the current one is stored instead.
    PutLE32(head + 18, time ? time : attachment::Now());
    PutLE32(head + 22, source);
    uint16_t flags = 0;
    bool allSaved = true;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const Attachment& record = m_records[i];
        // Tail records are written like the others but have no influence on the summary flags.
        if (int32_t(i) < GetCount()) {
            if (record.IsSaveable()) {
                // With two parts in the store that can be saved, one of them saved, only 0x0001
                // results; with both saved it is 0x0003. An external part without a path does not
                // count as an attachment but still prevents the mark for all saved.
                bool saved = !record.path.empty();
                if (saved || !record.external)
                    flags |= attachment::kHasAttachments;
                if (!saved)
                    allSaved = false;
            }
            if (record.IsRealAttachment())
                flags |= attachment::kHasRealAttachment;
        }
        record.WriteRecord(writer);
    }
    if ((flags & attachment::kHasAttachments) && allSaved)
        flags |= attachment::kAllSaved;
    PutLE16(head + 16, flags);
    // The head goes last because its flags are known only after the loop. It overwrites bytes at
    // the start of the chain, so room for it must already exist there; InsertHead sees to that.
    writer.PatchStart(head, storedlayout::kHeadBytes);
}

void AttachmentList::InsertHead(BlkFile* file)
{
    // Only a plain-layout message lacks the head; an indexed one whose table held no
    // record has it already, and a second one would hide its index line.
    if (!hasTable && !sentForm && !m_indexedLayout) {
        static const uint8_t zeros[storedlayout::kHeadBytes] = {};
        // Inserting the empty head pushes every stored byte back by its size, so all offsets kept
        // in memory move by the same amount below. indexLength is a length and stays.
        ReplaceStoredRange(file, streamId, 0, 0, zeros, storedlayout::kHeadBytes);
        for (Attachment& record : m_records)
            record.start += storedlayout::kHeadBytes;
        tableOffset += storedlayout::kHeadBytes;
        articleEnd += storedlayout::kHeadBytes;
        articleStart += storedlayout::kHeadBytes;
        m_indexedLayout = true;
    }
    // A sent-form message without a head ends up with no table, which is why both callers test
    // hasTable and leave.
    if (m_indexedLayout)
        hasTable = true;
}

void AttachmentList::SavePartTable(BlkFile* file)
{
    InsertHead(file);
    if (!hasTable)
        return;
    StoreWriter writer;
    // Writing starts at tableOffset, where the old table lies, so the new one takes its place and
    // the article and blobs before it stay untouched.
    writer.OpenAppend(file, streamId, tableOffset);
    WritePartTable(writer, indexLength, articleStart, storedTime, sourceId);
    writer.CommitAndSync();
}

void AttachmentList::AppendTailParts(BlkFile* file, const std::vector<TailBlob>& blobs, std::istream& input,
                                     std::map<int32_t, size_t>* map, const std::atomic<bool>* stop)
{
    // The table written after the blobs needs the head of the indexed layout.
    InsertHead(file);
    if (!hasTable)
        return;
    StoreWriter writer;
    // The blobs start where the old table lay, and a new table follows the last one. With
    // tableOffset 1000, blobs of 300 and 200 bytes start at 1000 and 1300, and the table moves to
    // 1500.
    writer.OpenAppend(file, streamId, tableOffset);
    bool copied = false;
    std::vector<char> buffer(4096);
    // stop is looked at between blobs only, so one that has been started is read to its end.
    for (size_t b = 0; b < blobs.size() && !(stop && *stop); ++b) {
        const TailBlob& blob = blobs[b];
        uint32_t at = tableOffset;
        uint32_t kept = 0;
        if (blob.size < 0) {
            // A negative size means skip: -500 passes over 500 bytes of input, which keeps the
            // following blobs aligned, and leaves a record of length 0.
            input.ignore(-blob.size);
        } else {
            // The blob's size comes from outside: it is checked against what the chain
            // can still hold before any byte is taken.
            writer.Reserve(uint64_t(blob.size));
            int64_t left = blob.size;
            while (left > 0) {
                std::streamsize n = std::streamsize(std::min<int64_t>(left, int64_t(buffer.size())));
                input.read(buffer.data(), n);
                std::streamsize got = input.gcount();
                // If the input ends early, the record gets the length that really arrived, not the
                // one announced.
                if (got <= 0)
                    break;
                writer.Write(buffer.data(), uint32_t(got));
                left -= got;
                kept += uint32_t(got);
            }
            tableOffset += kept;
            // The count before push_back is the index the record is about to get, so this must
            // stay ahead of the push below.
            if (map)
                (*map)[GetTotal()] = b;
            copied = true;
        }
        Attachment record(PART_TAIL, streamId, at, kept, 0, 6, DISP_ATTACHMENT, 1, false, blob.name, "",
                          blob.contentType, "");
        m_records.push_back(record);
        ++tailCount;
    }
    // With no blob copied, no new table is written and nothing is committed.
    if (!copied)
        return;
    // The first tail record stands at GetCount, right after the ordinary ones, and its start is
    // the end of the article.
    if (tailCount > 0)
        articleEnd = m_records[size_t(GetCount())].start;
    WritePartTable(writer, indexLength, articleStart, storedTime, sourceId);
    writer.CommitAndSync();
}

int32_t AttachmentList::FindTailByName(const std::string& blobName) const
{
    // Only the tail records are searched, so an ordinary part with the same name is not found.
    for (int32_t i = GetCount(); i < GetTotal(); ++i)
        if (m_records[size_t(i)].name == blobName)
            return i;
    return -1;
}

void AttachmentList::AddAttachmentField(const MsgFields& fields, uint32_t localeId)
{
    // Format 0 leaves the attachment disposition as given, and a blank field adds no record.
    if (!fields.IsBlank(attachment::XAttachment()))
        m_records.push_back(Attachment::AttachmentField(fields.Get(attachment::XAttachment()), 0, DISP_ATTACHMENT, localeId));
}

int32_t AttachmentList::FindFirstImage() const
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        const Attachment& record = m_records[size_t(i)];
        if (record.GetMainTypeIndex() == 2) {
            if (record.HasSavedFile())
                return i;
        } else if (record.GetMainTypeIndex() == 6 && record.GetSubtypeIndex() == 3) {
            // Steps over what lies below this record, up to the next one of the same level. With
            // levels 1, 2, 2, 1 from index 1, j stops at 4 and i becomes 3, so the loop's own
            // increment goes on at 4.
            int32_t j = i + 1;
            while (j < GetCount() && m_records[size_t(j)].level != record.level)
                ++j;
            i = j - 1;
        }
    }
    return -1;
}

std::string AttachmentList::GetContentId(BlkFile* file, int32_t i) const
{
    // The first record has no predecessor whose end could mark where this part's header begins.
    if (i < 1 || i >= GetCount())
        return {};
    const Attachment& record = m_records[size_t(i)];
    if (record.GetMainTypeIndex() != 2)
        return {};
    const Attachment& previous = m_records[size_t(i - 1)];
    // A part's record covers its content only, so its header lies between the previous part's end
    // and its own start. A previous part at 200 with length 50 and a start of 400 leave the bytes
    // 250 to 399 to search.
    uint32_t from = previous.start + previous.length;
    if (record.start <= from)
        return {};
    // The bytes before the part hold the line end that belongs to the boundary, the
    // boundary line itself and then the part's header: the header starts after the last
    // line that begins with "--". Only the end of a long gap can hold it.
    constexpr uint32_t kMaxHeaderGap = 65536;
    const uint32_t gap = record.start - from;
    // A longer gap loses its front, since the header stands directly before the part.
    const uint32_t skip = gap > kMaxHeaderGap ? gap - kMaxHeaderGap : 0;
    StoreReader reader(file, streamId);
    reader.SetRange(streamId, from + skip, gap - skip);
    IStreamStore stream(reader);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // Each boundary line moves this forward, so the last one wins; without one, the fields are
    // read from the first byte of the gap.
    size_t header = 0;
    for (size_t line = 0; line < bytes.size();) {
        size_t end = bytes.find('\n', line);
        end = end == std::string::npos ? bytes.size() : end + 1;
        if (bytes.compare(line, 2, "--") == 0)
            header = end;
        line = end;
    }
    std::istringstream fieldText(bytes.substr(header));
    MsgFields fields;
    LineCopier(fieldText).ReadFields(fields);
    std::string id = fields.GetByName("Content-ID");
    // The first and last characters are cut off, so "<a@b>" gives "a@b"; "<>" has nothing between
    // them and counts as no id.
    if (id.size() <= 2)
        return {};
    return id.substr(1, id.size() - 2);
}

// ---- iterating ----------------------------------------------------------------------------

PartIterator::PartIterator(AttachmentList& list, int filter) : m_list(list), m_filter(filter)
{
    // Moves onto the first matching record, so Current can be read straight after construction.
    // Advance steps before it tests, and the starting value of m_index has to allow for that.
    Advance();
}

bool PartIterator::Passes(const Attachment& part) const
{
    // Composed text passes through its own flag alone, whatever its kind. The flags can be
    // combined, and a tail record with the attachment disposition passes none of them.
    if ((m_filter & COMPOSED_TEXT) && part.disposition == DISP_COMPOSED_TEXT)
        return true;
    if ((m_filter & FILES) && part.disposition != DISP_COMPOSED_TEXT && part.kind == PART_DATA)
        return true;
    return (m_filter & MESSAGES) && part.disposition != DISP_COMPOSED_TEXT && part.kind == PART_MESSAGE;
}

Attachment* PartIterator::Current() const
{
    // Null marks the end of the iteration. The pointer leads into the list itself, so it should
    // not be kept across changes to the list.
    return m_index < m_list.GetTotal() ? &m_list.GetAt(m_index) : nullptr;
}

void PartIterator::Advance()
{
    // At the end the index stays put, so further calls change nothing and Current keeps returning
    // null.
    if (m_index >= m_list.GetTotal())
        return;
    ++m_index;
    while (m_index < m_list.GetTotal() && !Passes(m_list.GetAt(m_index)))
        ++m_index;
}
