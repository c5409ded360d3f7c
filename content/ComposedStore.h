// Storing a message being composed into a folder, in the indexed layout (Message.h):
// the 32-byte head, the index line, the header fields and CR LF, the body text (the
// text written line by line, a placeholder line for each inline text part, the
// signature and the optional posting tag line), then the part table. Record 0 covers
// the header (content type "multipart/mixed" when the message will have more than one
// MIME part, else "multipart/single"), record 1 the body (encoding 7, the text as
// composed), then one record per attached part of the composition in its stored form
// (start = end of the body, length 0: the data stays in the files and messages the
// records name). The head's source id is 0xFFFFFFFF and its time the time of storing.
//
// The composition lends its line writer, the signature text and the program's texts
// (ComposedTextServices); the article lists build and insert the index record
// (ComposedFolderServices). Content never calls either folder directly.
#pragma once

#include "content/Attachment.h"

#include <cstdint>
#include <istream>
#include <string>

class ArticleList;
class BlkFile;
class GroupPropsBase;
class MessageProps;
class MsgFields;
struct MsgPropsLine;

class ComposedTextServices {
public:
    virtual ~ComposedTextServices() = default;
    // Writes the text line by line as the composition writes outgoing text (wrap: the
    // writer's wrapping switch); the number of lines written.
    virtual int WriteLines(std::istream& text, std::ostream& out, bool wrap) = 0;
    // The text of the signature the message's properties choose; empty for none.
    virtual std::string GetSignatureText(const MsgPropsLine& line) = 0;
    // The value of the field that names the sending program.
    virtual std::string GetVersionText() = 0;
    // CR LF "[Posted with <name> 7.20. For info, email <address>.]" CR LF.
    virtual std::string GetPostingTagline() = 0;
};
// Installs the services (not owned) and returns the previous ones.
ComposedTextServices* SetComposedTextServices(ComposedTextServices* services);

// The folder's index record of a message being stored; its layout is the article
// list's.
struct ComposedRecord {
    uint8_t bytes[32] = {};
};

class ComposedFolderServices {
public:
    virtual ~ComposedFolderServices() = default;
    // The property record in force for the list's folder.
    virtual void GetGroupProps(ArticleList* list, GroupPropsBase& props) = 0;
    // Fills the record of an outgoing message about to be stored, names the data file
    // that receives it and returns its index line.
    virtual std::string PrepareMessage(ArticleList* list, const MsgFields& fields, bool mail, uint32_t locale,
                                       ComposedRecord& record, BlkFile*& dataFile) = 0;
    // Sets the caller's flags on the record and files the stored message (position
    // -1: appended) with its line count; returns its row.
    virtual int32_t AddMessage(ArticleList* list, int32_t position, uint32_t streamId, ComposedRecord& record,
                               uint16_t flags, uint32_t lines) = 0;
    // Gives the record its row state (4 held, 5 sent, 6 waiting to be sent) and its
    // time (seconds since 1970).
    virtual void SetRowState(ComposedRecord& record, int state, uint32_t time) = 0;
};
ComposedFolderServices* SetComposedFolderServices(ComposedFolderServices* services);

// What is stored, and how.
struct ComposedMessage {
    MsgFields* fields = nullptr;
    std::istream* body = nullptr;
    uint64_t bodyLength = 0;
    AttachmentList* parts = nullptr;  // index 0 the default text record, attached parts from 1
    const MsgPropsLine* props = nullptr;
    bool mail = false;
    int msgFormat = 0;        // the folder's attachment format for the mail flag: 0 MIME, 1 uu, 2 yEnc
    uint32_t bodyEncoding = 1;  // the folder's transfer encoding of the text
    uint32_t time = 0;        // the Date field's time; 0: now
    // False for a message written before: its text stays as it was, without the
    // signature, the tag line or this program's version field.
    bool addGenerated = true;
};
struct ComposedResult {
    uint32_t streamId = 0;
    uint32_t lines = 0;
};
// Sets the generated fields (Date, the program's version, a normalised Newsgroups; a
// blank "X-Attachment" goes) and writes the message as a new committed and synced
// record of the file. The caller's index record may name it afterwards.
ComposedResult WriteComposedMessage(BlkFile& file, const std::string& indexLine, const ComposedMessage& message);

// Stores an outgoing message given as its header and body text: the message's
// "X-Attachment" field names its attached files. Returns the row.
int32_t StoreImportedMessage(ArticleList* list, std::istream& message, bool mail, int32_t position, uint16_t flags);
