// One message while it is read, shown, saved from, quoted or composed, and the layout
// of a stored message.
//
// A stored message is one block chain of its folder's block file, named by its first
// block (the stream id), in one of two layouts:
//   indexed  a 32-byte head, the index-line area, the article text (header, blank
//            line, body), then the part table (Attachment.h) and any tail blobs.
//   plain    the index line up to its LF, then the article text to the end; no part
//            table. Messages stored before part tables existed.
// The head (little-endian):
//    0 u16 0x1900            the marker: a chain whose first u16 differs, or that is
//                            shorter than 32 bytes, is plain
//    2 u16 0
//    4 u16 part records at the part-table offset
//    6 u16 length of the index-line area (from 32 to the article start)
//    8 u32 part-table offset (the end of the article text and of any tail blobs)
//   12 u32 article start
//   16 u16 summary flags: 0x0001 a saveable attachment still stored or saved,
//          0x0002 every saveable attachment saved, 0x0004 a part that cannot be
//          shown inline
//   18 u32 time stored, seconds since 1970 UTC (unaligned)
//   22 u32 source id: 0 retrieved, the source list's id for a copy, 0xFFFFFFFF
//          composed (unaligned)
//   26 six zero bytes
#pragma once

#include "base/Ptr.h"
#include "content/Attachment.h"
#include "content/MessageText.h"
#include "content/MsgFields.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class ArticleList;
class HeaderFieldChoice;
class BlkFile;
class IStreamStore;
class MessageProps;
class MsgFields;
struct MsgPropsLine;
class StoreReader;

class Message {
public:
    // Not stored, nothing read.
    Message();
    // A message being composed: the fields and text are shared with the composition;
    // the part list holds the default text record.
    Message(bool mail, Ptr<MsgFields> fields, Ptr<std::string> text, uint32_t localeId);
    // A stored message: its part list is loaded at once.
    Message(ArticleList* owner, BlkFile* file, bool mail, bool sentForm, uint32_t streamId, uint32_t localeId,
            bool attachmentField);
    // The editable copy of a stored outgoing message (to edit or send again). With
    // `cancelled`, parts whose files or messages are gone are asked about (message
    // 11188: Yes drops them, No keeps them, Cancel stops), and *cancelled tells
    // whether the user stopped.
    Message(const Message& source, uint8_t* cancelled);
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    bool IsStored() const { return m_streamId != 0; }
    bool IsMail() const { return m_mail; }
    bool IsComposing() const { return m_composing; }
    // The text already ends with what storing a composed message adds to it (the
    // signature and the tag line): an editable copy of a stored message, whose text
    // is the stored one. Sending adds them to no such text again.
    bool IsTextComplete() const { return m_textComplete; }
    uint32_t GetStreamId() const { return m_streamId; }
    BlkFile* GetStore() const { return m_store; }
    uint32_t GetLocaleId() const { return m_localeId; }
    // A message being composed takes another locale (its properties changed).
    void SetLocaleId(uint32_t id) { m_localeId = id; }

    // The header fields, read from the store on the first call.
    MsgFields& GetFields();
    // The body of a message being composed (null for one only read from the store).
    std::string* GetText() const { return m_text.Get(); }
    // Part 0's header lines into the target, their values decoded for the message's
    // locale, or as received (encoded words and all) without decode; false when there
    // is nothing to read.
    bool LoadFields(MsgFields& target, bool decode = true) const;
    // Gives a header field of the stored message a new value in the store (the line,
    // with its folded lines, is replaced; a field it lacks goes first): the part
    // records behind the header and the part table move with it. False when the
    // message is not stored.
    bool SetStoredField(const std::string& name, const std::string& value);
    // A reader over part 0, and one from part 0 to the end of the article text.
    std::unique_ptr<IStreamStore> OpenFirstPartStream() const;
    std::unique_ptr<IStreamStore> OpenStreamFromFirstPart() const;

    AttachmentList& GetParts() { return m_parts; }
    const AttachmentList& GetParts() const { return m_parts; }
    // The message's readable text into out (MessageText.h): raw, the source; else the
    // parts decoded, with separators, descriptions of what is not text and the header
    // blocks the options ask for. `locale` is the locale to start from and receives
    // the one chosen for the first text part. False when the message is not stored.
    bool DecodePart(const RenderOptions& options, std::ostream& out, uint32_t& locale);
    // Writes the stored message to a file's stream. raw: its header fields by the field
    // mode (0 none; 1 those of the list, in the list's order, every field when the list
    // is empty; 2 all but the program's own fields, unless [Debugging]
    // ShowInternalFields), an empty line when any was written, then the text as
    // stored; with quoteFrom every text line starting "From " gets a '>' before it.
    // Not raw: the message decoded part by part, the header block by the same mode.
    // Lines end in CR LF. False when the message is not stored.
    bool WriteTo(bool raw, bool quoteFrom, int fieldMode, HeaderFieldChoice* fieldList, std::ostream& out,
                 uint32_t locale);
    // Plain separators, no header blocks, the message's own locale (the filters' body
    // search): raw, the article after its header as stored.
    bool DecodePart(bool raw, std::ostream& out);
    // Whether the message has an HTML page to show: true when a single displayable
    // HTML part was met, or an HTML alternative while HTML alternatives are preferred
    // ([Article] HTMLDisplayMode 1); `found` tells whether any HTML text part was
    // met where the walk looked.
    bool HasHtmlPart(bool& found);
    // The text of the first text part that is not an attachment as the quoted text
    // of a reply (cut before the signature with stripSignature); returns the locale
    // used. Nothing is written when there is no such part.
    uint32_t QuoteText(uint32_t locale, bool quoting, bool stripSignature, std::ostream& out);
    // The names of the attached files and messages, joined by ", ".
    std::string GetAttachmentNames();
    // Copies the parts into the target, numbering each by its list index first.
    void CopyPartList(AttachmentList& target);
    void CopyPartListPlain(AttachmentList& target) const;
    // One attached-message part per position, in ascending order.
    void AttachMessages(ArticleList* list, std::vector<uint32_t> positions);

    // Stores the message being composed (its text and parts, its mail flag and
    // locale) into the list's folder (ComposedStore.h), with the index record's flags
    // the composition passes on; position -1 appends. The signature is the one its
    // fields' properties line names. rowState (4 held, 6 waiting to be sent) with
    // rowTime gives the row its state and time; 0 leaves the folder's default.
    // Returns the row.
    int32_t StoreComposed(MsgFields& fields, ArticleList* list, int32_t position, uint16_t flags, int rowState = 0,
                          uint32_t rowTime = 0);
    // The same with a copy of the fields and the given properties.
    int32_t StoreComposedAs(const MsgFields& fields, ArticleList* list, int32_t position, const MessageProps& props,
                            uint16_t flags);
    // Stores an outgoing message written before, given as its header and body text,
    // as a new row of the list: its text as it was (no signature or tag line added),
    // "Date" and the row's time the given time, the row state (4 held, 5 sent, 6
    // waiting to be sent) and the index record's flags given. Returns the row.
    static int32_t StoreFromStream(ArticleList* list, std::istream& input, bool mail, uint32_t time,
                                   uint32_t localeId, int rowState, uint16_t rowFlags);
    // ---- saving and opening parts (results: 0 done, 1 not done, 2 cancelled) ----
    // An end of kAllParts means every part; others are limited to the part count.
    static constexpr int32_t kAllParts = 2147483647;
    // Saves one part into the reserved target; a saved part's record keeps the file,
    // and with `replace` its stored data gives way to the saved note. overwrite: an
    // existing file at the target is emptied (else the file must be new). 1 when the
    // message is not stored.
    int SavePart(int32_t index, uint32_t locale, bool several, bool temporary, bool& askOnError, int& errorMode,
                 bool replace, UniqueName& target, bool overwrite = false);
    // Saves the parts of [first, end) into the directory; with useName the first
    // attachment is named `name` (keeping its own extension). 0 when one was saved.
    int SaveParts(int32_t first, int32_t end, uint32_t locale, bool several, bool autoSave, PartSaveChoices& choices,
                  const std::string& directory, bool replace, bool useName, const std::string& name);
    // Deletes the saved files of [first, end) and the message's tail parts; true when
    // the stored part table changed.
    bool RemoveSavedFiles(int32_t first, int32_t end);
    // The part's data, decoded, into the stream (XError 11291 on errors).
    void WritePart(int32_t index, std::ostream& out, uint32_t locale);
    // Opens the first part of [first, end) that is an attachment (all: alternatives
    // too; inlineParts: parts of disposition 0 too).
    int LaunchParts(bool all, int32_t first, int32_t end, bool several, bool inlineParts, uint32_t locale,
                    const FolderSaveSettings* folder, const std::string* name, bool* saved);
    // Opens the message's main text part (an alternative's HTML first); true when it
    // was opened.
    bool LaunchMainPart(uint32_t locale);

private:
    int32_t Store(MsgFields& fields, ArticleList* list, int32_t position, const MsgPropsLine& props, uint16_t flags,
                  int rowState = 0, uint32_t rowTime = 0);

    BlkFile* m_store = nullptr;
    bool m_mail = false;
    uint32_t m_streamId = 0;
    Ptr<MsgFields> m_fields;
    Ptr<std::string> m_text;
    uint32_t m_localeId = 0;
    AttachmentList m_parts;
    bool m_composing = false;
    bool m_textComplete = false;
};

// Checks, for an editable copy, the folder properties the message's fields name (may
// ask the user); true when the user cancelled. The properties code installs it.
using EditablePropertiesCheck = bool (*)(MsgFields& fields, bool mail);
EditablePropertiesCheck SetEditablePropertiesCheck(EditablePropertiesCheck check);

// Moves the reader to the article text / the index-line area of the stored message.
void SetRangeToArticle(StoreReader& reader, uint32_t streamId);
void SetRangeToIndexLine(StoreReader& reader, uint32_t streamId);
// Keeps only the index-line area in a new chain, frees the old one and returns the
// new stream id.
uint32_t ReduceToIndexLine(BlkFile* file, uint32_t streamId, bool sync);
// Copies a stored message into another block file and returns the new stream id.
// With `convert`, a plain message is stored again in the indexed layout (through the
// body parser, with the extra header lines among its header), and an indexed one gets
// the current time and the given source id in its head; without it every byte is
// copied as it is. The copy is committed, not synced: the caller syncs the file before
// an index names it.
uint32_t CopyStoredMessage(BlkFile* source, uint32_t streamId, const std::string& extraHeader, uint32_t sourceId,
                           bool convert, bool copierFlag, BlkFile* destination, ArticleList* owner);

// What the head of a stored message says.
struct PartHeaderInfo {
    bool indexed = false;
    uint16_t flags = 0;
    uint32_t sourceId = 0;
    uint32_t storedTime = 0;
    uint32_t indexLength = 0;
};
// Reads the head; the reader then stands at the index line (32 for the indexed
// layout, 0 for the plain one).
PartHeaderInfo ReadPartHeaderInfo(StoreReader& reader);
