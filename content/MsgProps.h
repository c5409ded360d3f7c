// The property line of a composed message: the header field "X-Pelbo-Properties"
// records what kind of message it is, its folder, persona, signature, mail server,
// filing and locale, each of the chosen ones also with the value first derived from
// the folder and persona, so that the user's own choices can be told apart later.
//
// Trust: the line and the fields "X-Pelbo-Defaults" and "X-Pelbo-Group" are the
// program's own. They are believed only on messages the program stored itself (its
// out-box rows and the messages it filed); on any other message (retrieved from a
// server, imported) a caller passes trusted = false and the message is read as if
// it had none of them, so that a message from outside cannot pick the user's
// persona, folder or server.
#pragma once

#include "store/FolderServices.h"
#include "store/GroupProps.h"

#include <cstdint>
#include <set>
#include <string>

class MsgFields;
struct OutgoingFormat;
struct PartHeaderInfo;

// Message kinds: 0 a new article, 1 a follow-up, 2 an e-mail reply to an article, 3
// a new e-mail, 4 an e-mail reply.
enum MsgKind : int32_t {
    MSGKIND_ARTICLE = 0,
    MSGKIND_FOLLOWUP = 1,
    MSGKIND_MAIL_TO_ARTICLE = 2,
    MSGKIND_MAIL = 3,
    MSGKIND_MAIL_REPLY = 4,
};

// Whether a stored message's own fields are believed (trusted above): an out-box
// row, or a message whose stored head says the program composed it (source id
// 0xFFFFFFFF of the indexed layout). Retrieved, imported and copied messages are not.
bool IsTrustedPropsSource(bool outgoingRow, const PartHeaderInfo& head);

// Kinds other than 0 and 1 (negative ones too).
bool IsEmailKind(int32_t kind);
bool IsReplyKind(int32_t kind);
// The persona slot of the folder record: 1 for articles, 2 for mail to an article,
// 0 otherwise.
int PersonaSlotOfKind(int32_t kind);

struct MsgPropsLine {
    uint32_t version = 0;  // 1 for lines of this form, 0 for absent or older ones
    int32_t kind = MSGKIND_ARTICLE;
    uint32_t flags = 0;  // the composition window's; kept as read
    FolderId folder = 0;
    uint32_t personaId = 0;
    uint32_t signatureId = 0;
    int32_t filingMode = 1;  // 0 no copy, 1 the default filing, 2 into filingFolder
    FolderId filingFolder = 0;
    FolderId homeFolder = 0;  // where the composition started
    uint32_t mailServer = 0;
    uint32_t origPersonaId = 0;
    uint32_t origSignatureId = 0;
    int32_t origFilingMode = 1;
    FolderId origFilingFolder = 0;
    uint32_t origMailServer = 0;
    uint32_t locale = 0;
    int32_t extra1 = 0;  // the composition window's; kept as read
    int32_t extra2 = 0;
    bool filingUnknown = false;  // neither the line nor "X-Sent-Folder" gave a filing

    // Reads the message's line (see the trust rule above), then checks the folders,
    // persona, signature and mail server it names.
    void Parse(const MsgFields& fields, bool trusted);
    // Folders, persona, signature and mail server that no longer exist are dropped
    // (a filing into a vanished folder becomes the default filing).
    void DropVanished();
    // The line's text: 19 numbers.
    std::string ToText() const;
    // Writes the line into the message and removes "X-Signature" and
    // "X-Sent-Folder", whose information it carries.
    void Format(MsgFields& fields) const;
};

// The effective property record of a folder; the default record for folder 0.
GroupPropsBase GetFolderOrDefaultProps(FolderId folder);

// The folder a message belongs to by its headers: for articles the follow-up groups
// (without "poster" and addresses) when useFollowupGroups, then "X-Pelbo-Group"
// (trusted messages only), then for articles the follow-up groups and
// "Newsgroups". group gets the word that named the folder, or the first word of
// the last list tried.
FolderId FolderFromHeaders(const MsgFields& fields, bool isEmail, bool useFollowupGroups, bool trusted,
                           std::string& group);
// The same; when no group text comes out and the record names a newsgroup, that
// name and the given folder.
FolderId FolderFromHeadersOrGroup(const GroupPropsBase& props, FolderId folder, const MsgFields& fields,
                                  bool isEmail, bool useFollowupGroups, bool trusted, std::string& group);

// A message's line with the effective record of its folder.
class MessageProps {
public:
    // From a stored message: the line, the folder's record, with applyDefaults the
    // stored field defaults, the filing from the record when the message had none,
    // and for lines of version 0 the conversion of the "X-No-Archive" handling.
    MessageProps(MsgFields& fields, bool trusted, bool applyDefaults);
    // For a new message: persona (0: the folder's for the kind), filing, signature,
    // mail server and locale (0: the folder's) derived from the folder.
    MessageProps(int32_t kind, uint32_t flags, FolderId folder, FolderId homeFolder, uint32_t persona,
                 uint32_t localeId, MsgFields& fields);
    // A copy working on another field set, which gets the source's fields.
    MessageProps(const MessageProps& source, MsgFields& fields);
    MessageProps(const MessageProps&) = delete;
    // Copies the line, the record and the fields (into this object's field set).
    MessageProps& operator=(const MessageProps& source);

    const MsgPropsLine& GetLine() const { return m_line; }
    MsgPropsLine& GetLine() { return m_line; }
    const GroupPropsBase& GetProps() const { return m_props; }
    MsgFields& GetFields() { return *m_fields; }
    uint32_t Locale() const { return m_line.locale; }
    int32_t FilingMode() const { return m_line.filingMode; }
    FolderId FilingFolder() const { return m_line.filingFolder; }
    void SetFiling(int32_t mode, FolderId folder);

    // The filing the record gives a message of the kind from the home folder (mode
    // and folder).
    static void FilingFromRecord(const GroupPropsBase& props, int32_t kind, FolderId homeFolder, int32_t& mode,
                                 FolderId& folder);

    // The message moves to another folder. The composition's locale (localeId and
    // whether the user picked it) and its format (explicitEncoding: the user picked
    // the transfer encoding) follow the new folder too. What the user changed by hand
    // is listed in a question first (ask off: persona and filing are not listed);
    // No keeps the listed values, Cancel changes nothing and gives false.
    bool OnFolderChanged(FolderId folder, uint32_t& localeId, OutgoingFormat& format, bool& localeChanged, bool ask);
    // Another persona: as a folder change, but persona, locale and format are never
    // listed and the persona is always taken. False when the user cancelled.
    bool OnPersonaChanged(uint32_t persona, bool ask);
    // The copy is to be filed in folder; when the filing was changed by hand (and
    // ask) the user is asked first. True when the filing folder was replaced.
    bool OnFilingFolderChanged(FolderId folder, bool ask);
    // Writes the record's and the persona's fields into the message: keep leaves
    // fields the message already has as they are. Ends with WriteLine.
    void ApplyToMessage(bool keep);
    // The filing the current record gives the message.
    void ApplyFilingFromProps();
    // "X-Pelbo-Defaults" from the fields' states, then the property line.
    void WriteLine();
    // Reloads the record of the line's folder and drops ids that name nothing now.
    void Revalidate();

    // The answers of the question asked when fields would be replaced.
    enum UpdateAnswer : int { UPDATE_CANCEL = 5101, UPDATE_YES = 5103, UPDATE_NO = 5104 };
    // Which question: the filing folder, a move to another folder, another persona.
    enum UpdateQuery : int { QUERY_FILING = 0, QUERY_FOLDER = 1, QUERY_PERSONA = 2 };
    // An empty text answers Yes; then [Message] UpdateFieldsAction (1 No, 2 Yes);
    // otherwise the question is shown (through the registered window).
    static UpdateAnswer AskUpdate(UpdateQuery query, const std::string& text);

private:
    // What a folder or persona change would replace that the user changed by hand.
    struct Conflicts {
        std::string text;  // the question's list, one entry a line
        bool persona = false, signature = false, filing = false, server = false, locale = false, format = false;
        std::set<std::string> written;  // the fields the change writes
    };
    // format null: persona mode.
    Conflicts CollectConflicts(bool ask, uint32_t newPersona, const GroupPropsBase& newProps, uint32_t localeId,
                               const OutgoingFormat* format, bool localeChanged) const;
    // The common end of both changes: fields, signature and server, then the fields
    // of the record and the persona.
    void FinishUpdate(bool keep, const Conflicts& listed);

    MsgPropsLine m_line;
    GroupPropsBase m_props;
    MsgFields* m_fields;
};

// A new message of the kind started from homeFolder, to go into folder: its
// persona (0: the folder's for the kind), signature, mail server, filing, locale
// (0: the folder's) and the record's and persona's fields go into the message with
// its property line. Returns the message's locale id.
uint32_t PrepareMessage(MsgFields& fields, int32_t kind, FolderId folder, FolderId homeFolder, uint32_t persona,
                        uint32_t localeId);
// A new article (kind 0) or e-mail (kind 3) from the folder.
uint32_t PrepareUsenetMessage(FolderId folder, MsgFields& fields);
uint32_t PrepareMailMessage(FolderId folder, MsgFields& fields);

// Whether mail goes through the system's mail program instead of an SMTP server
// (never on Linux; tests switch it).
bool IsMapiMailEnabled();
void SetMapiMailEnabled(bool enabled);

// The window of the update question: (query, text) gives the answer. Registered by
// the windows; without one the question answers Cancel, which changes nothing.
using UpdateQueryFn = MessageProps::UpdateAnswer (*)(MessageProps::UpdateQuery query, const std::string& text);
UpdateQueryFn SetUpdateQueryWindow(UpdateQueryFn show);

// Messages without a line get one: unless it is a new e-mail (e-mail without a
// "X-Pelbo-Group"), the user is told with the tip 20532 and the folder comes from
// the headers. For the program's own messages (out-box, composition).
void EnsureMsgPropsLine(MsgFields& fields, bool isEmail);
// Writes a new line without the tip.
void DeriveMsgPropsLine(MsgFields& fields, bool isEmail);
// The effective record of the folder the message's line names.
GroupPropsBase GetMessageFolderProps(const MsgFields& fields, bool trusted);

// The tip shown when a message without a line is sent; registered by the windows.
using MsgPropsTipFn = void (*)();
MsgPropsTipFn SetMsgPropsNotFoundTip(MsgPropsTipFn show);
