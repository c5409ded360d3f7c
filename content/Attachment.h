// A message's parts and the part table stored after its article.
//
// A part is a byte range of the stored message plus what is known about it: its kind,
// content type, charset, transfer encoding, disposition, nesting level, names and,
// once saved, the file it went to. Index 0 is the message's own header.
//
// Stored part record (one after the other in list order, tail parts last), little-
// endian at these offsets:
//    0 u32 owner        (the message's stream id for a tail blob, else 0)
//    4 u32 start        offset of the part's bytes in the stored message
//    8 u32 length
//   12 u32 locale slot  written 0; never read as a locale (old files hold a pointer)
//   16 u16 disposition  0 attachment, 1 inline, 2 inline text of a composition
//   18 u16 kind         see PartKind
//   20 u16 stringBytes  size of the five strings that follow, NULs included
//   22 u8  encoding     the transfer decoder's number (EncodingMgr::CTE)
//   23 u8  alternative
//   24 u16 level
//   26 u8  external     the data is the file named by path, not the store
//   27 u8  status       automatic saving's result, 0-4
//   28 i32 size         bytes of the part's file, -1 unknown
//   32 name, description, path, contentType, charset, each ending in a NUL.
// Each string is cut at kMaxPartString bytes when written, so that stringBytes,
// 16 bits wide, can never wrap.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/icon.h>

class ArticleList;
class BlkFile;
class ImagePartStore;
class GroupPropsBase;
class Message;
class MsgFields;
class UniqueName;
class StoreReader;
class StoreWriter;

// The head of a stored message's indexed layout (Message.h describes it); the part
// table writes it.
namespace storedlayout {
constexpr uint16_t kMarker = 0x1900;
constexpr uint32_t kHeadBytes = 32;
constexpr uint32_t kComposedSource = 0xFFFFFFFF;
} // namespace storedlayout

enum PartKind : uint16_t {
    PART_HEADER = 0,     // a message's or an embedded message's header
    PART_MULTIPART = 1,  // a multipart container; its children are one level deeper
    PART_DATA = 2,       // a leaf's content, a uu or yEnc section, a composition file
    PART_MESSAGE = 3,    // a message a composition attaches (name: its locator)
    PART_TAIL = 4,       // extra data kept after the article (images of HTML mail)
};

enum PartDisposition : uint16_t {
    DISP_ATTACHMENT = 0,
    DISP_INLINE = 1,
    DISP_COMPOSED_TEXT = 2,
};

// What the article lists answer about a message a composition attaches, by its
// locator. The article lists install it; without it every message is missing.
class AttachedMessageServices {
public:
    virtual ~AttachedMessageServices() = default;
    virtual std::string GetLocator(ArticleList* list, uint32_t position) = 0;
    // Whether the locator still names a message.
    virtual bool Exists(const std::string& locator) = 0;
    // The length of its article text; -1 when it is not stored.
    virtual int64_t GetArticleLength(const std::string& locator) = 0;
    virtual std::string GetSubject(const std::string& locator) = 0;
    virtual std::string GetAuthor(const std::string& locator) = 0;
    virtual std::string GetDate(const std::string& locator) = 0;
    // A reader over its article text that keeps the message readable while it lives
    // (an AttachedMsgStream); null when it is not stored.
    virtual std::unique_ptr<std::istream> OpenArticle(const std::string& locator) = 0;
};
AttachedMessageServices* SetAttachedMessageServices(AttachedMessageServices* services);
AttachedMessageServices* GetAttachedMessageServices();

// Opens a message a composition attached, by its locator, in a message window; true
// when it opened. The message windows install it; without one such parts do not open.
using AttachedMessageOpener = std::function<bool(const std::string& locator)>;
AttachedMessageOpener SetAttachedMessageOpener(AttachedMessageOpener opener);

// What one save or launch operation carries from part to part: the dialogs change
// them, so that "do not ask again" holds for the remaining parts.
struct PartSaveChoices {
    bool askOnDuplicate = true;
    bool askOnError = true;
    int dupMode = 0;    // ATTDUPNAMEMODE
    int errorMode = 0;  // ATTERRMODE
};

// What a folder's properties say about saving its parts when they are opened.
struct FolderSaveSettings {
    bool saveOnLaunch = false;
    std::string attachmentDir;  // with a trailing separator
    int dupMode = 0;
    int errorMode = 0;
    bool replaceStored = false;
    bool useName = false;
};
FolderSaveSettings GetFolderSaveSettings(const GroupPropsBase& props);

class Attachment {
public:
    static constexpr size_t kRecordBytes = 32;
    // The longest string a stored record keeps: five of them stay below 65536.
    static constexpr size_t kMaxPartString = 4096;

    // The default record: the text body of a composition.
    Attachment();
    Attachment(uint16_t kind, uint32_t owner, uint32_t start, uint32_t length, uint32_t locale, uint8_t encoding,
               uint16_t disposition, uint16_t level, bool alternative, std::string name, std::string description,
               std::string contentType, std::string charset);

    // A file named by an X-Attachment field of a stored outgoing message.
    static Attachment AttachmentField(const std::string& path, int msgFormat, uint16_t disposition, uint32_t locale);
    // A file an outgoing message carries after its text, and one at an offset.
    static Attachment PlainOutgoingFile(uint32_t start, uint32_t length, const std::string& path);
    static Attachment FileAtOffset(uint32_t start, const std::string& path);
    // The record a composition part gets in the stored outgoing message.
    static Attachment StoredFormOf(uint32_t start, const Attachment& part);
    // The composition part made again from such a stored record.
    static Attachment CompositionCopyOf(const Attachment& part);
    static Attachment Rebased(const Attachment& part, uint16_t level, uint32_t start, uint32_t length);
    static Attachment AttachedMessage(ArticleList* list, uint32_t position);

    // ---- queries ----
    // The given type, or the one the name's or path's extension gives.
    std::string GetContentType() const;
    int GetMainTypeIndex() const;
    int GetSubtypeIndex() const;
    std::string GetSubtype() const;
    // The name; for an attached message its subject (and its author and date).
    std::string GetName() const;
    std::string GetMessageAuthor() const;
    std::string GetMessageDate() const;
    std::string GetFileName() const;
    std::string GetPathOrUnknown() const;
    std::string GetDisplayText() const;
    bool IsDataPart() const { return kind == PART_DATA || kind == PART_TAIL; }
    bool IsInlineDisplayable() const;
    bool IsRealAttachment() const;
    bool HasSavedFile() const;
    bool IsSaveable() const;
    int64_t GetSize() const;
    std::string GetSizeText() const;
    std::string GetStatusText() const;
    const wxIcon& GetIcon() const;
    // The data of a composition part for the formatter: the file the name holds, or
    // the attached message's article. A missing file gives a stream in the failed
    // state.
    std::unique_ptr<std::istream> OpenDataStream() const;
    // The length of an attached message's article; -1 when it is not stored.
    int64_t GetReferencedSize() const;
    // The bytes of the part's data: an attached message's article length, else the
    // size of the file the record's name holds (a composition part's source path).
    // Unknown: XError with message 11309 when throwError, else 0.
    int64_t GetFileSize(bool throwError) const;
    // What the part adds to an outgoing message in the attachment format (0 MIME, 1
    // uuencode, 2 yEnc): inline text parts, and text parts outside formats 1 and 2, as
    // they are; the others their encoded size.
    int64_t GetEncodedSize(int msgFormat, bool throwError) const;
    // The line an inline text part of a composition leaves in the stored body, where
    // the formatter puts the part's text (message 10672 with its name).
    void WritePlaceholder(std::ostream& out) const;

    // The texts of the part's row in an attachment list: its icon, description, name
    // (the saved path, or "Detached:" and the name of an external part), size and
    // status.
    void DescribeForList(const wxIcon*& icon, std::string& description, std::string& rowName, std::string& sizeText,
                         std::string& statusText) const;

    void SetSaved(const std::string& savedPath, int32_t savedSize, uint8_t saveStatus);

    // ---- saving and opening (results: 0 done, 1 not done, 2 cancelled) ----
    // Decodes the stored part into the target, a name reserved for it (or a file the
    // user typed): modes 0 and 1 and temporary files are made new, never through a
    // link; an existing file is emptied only for the overwrite mode. Decoding errors
    // are settled by the error mode (asked when askOnError is set); replace tells the
    // caller whether the stored data may give way to the saved note.
    int SaveToFile(bool several, bool temporary, bool& askOnError, int& errorMode, bool& replace, UniqueName& target,
                   BlkFile* file, uint32_t streamId, bool overwrite);
    // Saves the part into the directory under its own name (or the given one), as
    // SaveOverwriteMode and the duplicate mode allow.
    int SaveInto(Message& message, int32_t index, uint32_t locale, bool several, bool autoSave,
                 PartSaveChoices& choices, const std::string& directory, bool replace, const std::string* name);
    // Opens the part with its program: its saved file, else a temporary copy.
    // *saved tells whether the folder's save-on-launch saved it.
    int Launch(Message* message, int32_t index, bool several, uint32_t locale, const FolderSaveSettings* folder,
               const std::string* name, bool* saved);
    // The part's data, decoded, into the stream; XError 11291 when decoding reports
    // errors or the stream fails.
    void WriteTo(BlkFile* file, uint32_t locale, uint32_t streamId, std::ostream& out, const bool* stop) const;
    // Deletes the saved file and forgets it; true when the record changed.
    bool RemoveSavedFile();
    // The line that stands in the message for data saved to a file.
    std::string SavedNote() const;
    // length = end - start, or 0 when the end lies before the start.
    void SetEnd(uint32_t end) { length = end >= start ? end - start : 0; }
    void SetExternal(bool on) { external = on; }
    void SetStatus(uint8_t value) { status = value; }
    void SetInfo(const std::string& newDescription, const std::string& newPath, const std::string& newContentType,
                 uint16_t newDisposition, uint32_t newLocale);

    // The name a saved or dragged part gets: its own last path component, cleaned, with
    // an extension from the type table when it has none.
    std::string MakeFileName(const std::string& fallback) const;

    // False when fewer than 32 bytes or not all five strings could be read.
    bool ReadRecord(StoreReader& reader);
    void WriteRecord(StoreWriter& writer) const;
    // The bytes WriteRecord writes.
    std::string FormatRecord() const;

    uint32_t owner = 0;
    uint32_t start = 0;
    uint32_t length = 0;
    // The message locale's id; 0: the message's own. Kept in memory only.
    uint32_t locale = 0;
    uint16_t disposition = DISP_COMPOSED_TEXT;
    uint16_t kind = PART_DATA;
    uint8_t encoding = 0;
    bool alternative = false;
    uint16_t level = 0;
    bool external = false;
    uint8_t status = 0;
    int32_t size = 0;
    std::string name;
    std::string description;
    std::string path;
    std::string contentType = "text/plain";
    std::string charset;
    int32_t index = -1;

private:
    // Built on first use; a copied record starts without one.
    struct IconCache {
        IconCache() = default;
        IconCache(const IconCache&) {}
        IconCache& operator=(const IconCache&)
        {
            icon.reset();
            return *this;
        }
        std::unique_ptr<wxIcon> icon;
    };
    mutable IconCache m_icon;
};

// A message's parts in reading order, tail blobs last.
class AttachmentList {
public:
    explicit AttachmentList(bool withDefault = false);

    int32_t GetCount() const { return int32_t(m_records.size()) - tailCount; }
    int32_t GetTotal() const { return int32_t(m_records.size()); }
    Attachment& GetAt(int32_t i) { return m_records.at(size_t(i)); }
    const Attachment& GetAtConst(int32_t i) const { return m_records.at(size_t(i)); }
    void Append(const Attachment& record) { m_records.push_back(record); }
    void SetAt(int32_t i, const Attachment& record) { m_records.at(size_t(i)) = record; }
    void EraseAt(int32_t i) { m_records.erase(m_records.begin() + i); }
    // Moves the record at `from` so that it stands at `to`.
    void RemoveAt(int32_t from, int32_t to);
    std::vector<Attachment>& Records() { return m_records; }
    const std::vector<Attachment>& Records() const { return m_records; }

    // Reads the part table of the stored message (reader on its chain), or builds the
    // list of a message stored without one. Returns whether the message has a table.
    bool Load(uint32_t id, StoreReader& reader, bool sentFormFlag, bool attachmentField, ArticleList* owner);
    // Writes the records at the writer's position and the 32-byte head over the start
    // of the chain; time 0 means now.
    void WritePartTable(StoreWriter& writer, int32_t indexLen, uint32_t articleStartAt, uint32_t time,
                        uint32_t source);
    // Rewrites the stored table after a change (a plain-layout message first gets the
    // 32-byte head it lacked).
    void SavePartTable(BlkFile* file);

    // A blob to keep after the article: size bytes of the input (a negative size skips
    // that many bytes and keeps nothing).
    struct TailBlob {
        std::string name;
        std::string contentType;
        int64_t size = 0;
    };
    // Copies the blobs from the input into the chain, each with a kind-4 record, until
    // *stop is set (by another thread: the display's picture worker stops when its
    // message goes); map receives record index → blob index.
    void AppendTailParts(BlkFile* file, const std::vector<TailBlob>& blobs, std::istream& input,
                         std::map<int32_t, size_t>* map, const std::atomic<bool>* stop);
    int32_t FindTailByName(const std::string& blobName) const;
    // Opens the parts first..last (a composition's: files by their source path,
    // attached messages in a message window) with their programs; 1 when none of
    // them could be opened, else 0.
    int Launch(int32_t first, int32_t last);
    void AddAttachmentField(const MsgFields& fields, uint32_t localeId);
    int32_t FindFirstImage() const;

    // How a composition's parts (index 1 on) become MIME parts: inline text parts join
    // the text part, attached messages travel in one part when grouped, every other
    // part is a part of its own.
    struct PartSizes {
        bool needsTextPart = false;
        bool hasGroupedMessages = false;
        int32_t partCount = 0;
        int64_t defaultTextBytes = 0;  // of the inline text parts
        int64_t otherBytes = 0;
    };
    // Sizes through Attachment::GetEncodedSize (which raises 11309 unless noThrow).
    PartSizes CountSizes(int msgFormat, bool hasBodyText, bool groupAttachedMessages, bool noThrow) const;
    // Hands the selected parts to the HTML display's image store, in the order of the
    // selection, until an index past the records or *stop: an external part as its
    // file, a stored one decoded (in the part's charset, chosen from `locale`). An
    // index with nothing to hand over gets no stream and size 0.
    void LoadImageParts(BlkFile* file, uint32_t& locale, ImagePartStore& store, const std::vector<int32_t>& selected,
                        const bool* stop);
    std::string GetContentId(BlkFile* file, int32_t i) const;

    int32_t tailCount = 0;
    uint32_t tableOffset = 0;
    uint32_t articleEnd = 0;
    uint32_t streamId = 0;
    bool sentForm = false;
    bool hasTable = false;
    int32_t indexLength = 0;
    uint32_t articleStart = 0;
    uint32_t storedTime = 0;
    uint32_t sourceId = 0;

private:
    // Gives a plain-layout message the head its table needs.
    void InsertHead(BlkFile* file);

    std::vector<Attachment> m_records;
    // The chain starts with the 32-byte head.
    bool m_indexedLayout = false;
};

// The parts from index 1 that pass the filter.
class PartIterator {
public:
    enum : int {
        COMPOSED_TEXT = 1,  // disposition 2
        FILES = 2,          // other dispositions, kind 2
        MESSAGES = 4,       // other dispositions, kind 3
    };
    PartIterator(AttachmentList& list, int filter);
    Attachment* Current() const;
    void Advance();

private:
    bool Passes(const Attachment& part) const;

    AttachmentList& m_list;
    int m_filter;
    int32_t m_index = 0;
};
