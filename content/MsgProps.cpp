/*
 * Keeps a message's settings in one header line of 19 numbers: kind, folder, persona, signature,
 * filing and the originals of some of them. Parsing fills gaps from other headers, then clears
 * references to things that no longer exist; formatting writes the whole line back and removes the
 * headers it replaces. The message-level object joins such a line with the settings record of its
 * folder, so the line must be known before the record can be fetched. Messages without a line get
 * one built from their headers, through the same folder search that parsing uses.
 */
#include "content/MsgProps.h"

#include "base/Format.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "settings/XmlTree.h"
#include "store/ArticleListServices.h"
#include "store/FolderMgr.h"
#include "store/PropsServices.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace msgprops {

// X-Sent-Folder and X-Signature stand in for numbers missing from the line; Format removes both
// once the line carries their values.
constexpr const char* kSentFolder = "X-Sent-Folder";
constexpr const char* kSignature = "X-Signature";
constexpr const char* kGroup = "X-Pelbo-Group";
constexpr const char* kDefaults = "X-Pelbo-Defaults";
constexpr const char* kFollowupTo = "Followup-To";
constexpr const char* kNoArchive = "X-No-Archive";
constexpr const char* kOriginalNoArchive = "X-Original-X-No-Archive";

// Image offsets of the record's values used here.
constexpr size_t kNewsFiling = 60;  // mode byte, home-folder byte, u32 folder
// Same layout as the news block: the mode at 70, the home-folder byte at 71, the folder at 72.
constexpr size_t kMailFiling = 70;
constexpr size_t kWantNoArchive = 501;
constexpr size_t kKeepNoArchive = 503;

MsgPropsTipFn g_tip = nullptr;

enum Conv { DEC, HEX, UNS };

// The conversions of the 19 fields as they are read.
constexpr Conv kConv[19] = {DEC, HEX, HEX, DEC, UNS, UNS, DEC, HEX, HEX, UNS,
                            UNS, UNS, DEC, HEX, UNS, UNS, UNS, DEC, DEC};

// Reads up to 19 numbers; a number that is not there, not a number or beyond 32
// bits ends the reading. Negative numbers in the unsigned fields wrap as the
// 32-bit conversions did.
int ReadNumbers(const std::string& text, int64_t (&values)[19])
{
    // Reading stops at the first bad number, so field n was read exactly when the count is at
    // least n. Values after that keep what the caller put there.
    const char* p = text.c_str();
    int count = 0;
    for (; count < 19; ++count) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        char* end = nullptr;
        errno = 0;
        const long long value = strtoll(p, &end, kConv[count] == HEX ? 16 : 10);
        if (end == p || errno == ERANGE || (*end && *end != ' ' && *end != '\t'))
            break;
        // Hexadecimal and unsigned fields take anything from INT32_MIN to UINT32_MAX; -1 becomes
        // 4294967295 once the caller casts it to 32 bits.
        if (kConv[count] == DEC ? (value < INT32_MIN || value > INT32_MAX)
                                : (value < INT32_MIN || value > int64_t(UINT32_MAX)))
            break;
        values[count] = value;
        p = end;
    }
    return count;
}

bool FolderExists(FolderId id) { return id != 0 && GetFolderMgr()->FolderExists(id); }

FolderId FolderNamed(const std::string& name) { return name.empty() ? 0 : GetFolderMgr()->FolderByName(name); }

std::vector<std::string> SplitWords(const std::string& text) { return SplitNumberList(text.c_str()); }

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : ",") + w;
    return text;
}

// The first word that names a folder; group gets it, or the first word.
FolderId FirstFolderOf(const std::vector<std::string>& words, std::string& group)
{
    for (const std::string& w : words)
        if (FolderId id = FolderNamed(w)) {
            group = w;
            return id;
        }
    group = words.empty() ? std::string() : words.front();
    return 0;
}

int32_t ConvertFilingMode(int64_t mode, bool present)
{
    // Modes 0 to 2 stay, 3 becomes 2, and a missing or unknown mode becomes 1.
    if (!present || mode < 0 || mode > 3)
        return 1;
    return mode == 3 ? 2 : int32_t(mode);
}

uint32_t Existing(uint32_t id, bool (PersonaServices::*exists)(uint32_t))
{
    PersonaServices* personas = GetPersonaServices();
    return id != 0 && personas && (personas->*exists)(id) ? id : 0;
}

} // namespace msgprops


bool IsTrustedPropsSource(bool outgoingRow, const PartHeaderInfo& head)
{
    return outgoingRow || (head.indexed && head.sourceId == storedlayout::kComposedSource);
}

// Tests for the two news kinds, so any other number counts as e-mail.
bool IsEmailKind(int32_t kind) { return kind != MSGKIND_ARTICLE && kind != MSGKIND_FOLLOWUP; }

bool IsReplyKind(int32_t kind)
{
    return kind == MSGKIND_FOLLOWUP || kind == MSGKIND_MAIL_TO_ARTICLE || kind == MSGKIND_MAIL_REPLY;
}

int PersonaSlotOfKind(int32_t kind)
{
    // The slot picks a 4-byte persona id in the folder's record, counted from GP_IDENTITY_REFS:
    // offset 4 for news, 8 for mail to an article, 0 for the rest.
    if (kind == MSGKIND_ARTICLE || kind == MSGKIND_FOLLOWUP)
        return 1;
    return kind == MSGKIND_MAIL_TO_ARTICLE ? 2 : 0;
}

void MsgPropsLine::Parse(const MsgFields& fields, bool trusted)
{
    *this = MsgPropsLine();
    filingMode = 1;
    int64_t v[19] = {};
    int count = 0;
    const std::string text = trusted ? fields.Get(MsgField::Properties) : std::string();
    std::string group;
    if (text.empty())
        folder = FolderFromHeaders(fields, false, false, trusted, group);
    else
        count = msgprops::ReadNumbers(text, v);
    auto has = [&](int field) { return count >= field; };  // fields count from 1
    auto u32 = [&](int field) { return uint32_t(v[field - 1]); };
    auto i32 = [&](int field) { return int32_t(v[field - 1]); };

    if (has(2))
        flags = u32(2);
    if (has(3))
        folder = u32(3);
    // The kind field wins when it is not negative, and numbers past MSGKIND_MAIL_REPLY are read as
    // an article. Failing that, the first field decides (0 article, 1 mail), and last the presence
    // of Newsgroups.
    if (has(4) && i32(4) >= 0)
        kind = i32(4) > MSGKIND_MAIL_REPLY ? MSGKIND_ARTICLE : i32(4);
    else if (has(1) && (i32(1) == 0 || i32(1) == 1))
        kind = i32(1) == 0 ? MSGKIND_ARTICLE : MSGKIND_MAIL;
    else
        kind = fields.Has(MsgField::Newsgroups) ? MSGKIND_ARTICLE : MSGKIND_MAIL;
    if (has(5))
        personaId = u32(5);
    int64_t mode = 0;
    bool modeRead = has(7);
    if (modeRead) {
        mode = v[6];
    } else {
        std::string sent;
        // A value such as "3 1f" gives mode 3, turned into 2 below, and folder 31. A header that
        // is there but unreadable gives mode 1 and does not set filingUnknown.
        if (fields.LookupByName(msgprops::kSentFolder, sent)) {
            // "%d %lx": the mode, then the folder in hexadecimal.
            const char* p = sent.c_str();
            char* end = nullptr;
            errno = 0;
            const long long m = strtoll(p, &end, 10);
            if (end != p && errno != ERANGE && m >= INT32_MIN && m <= INT32_MAX) {
                mode = m;
                modeRead = true;
                p = end;
                errno = 0;
                const long long f = strtoll(p, &end, 16);
                if (end != p && errno != ERANGE && f >= INT32_MIN && f <= int64_t(UINT32_MAX))
                    filingFolder = uint32_t(f);
            }
        } else {
            // Neither source has a mode, so the MessageProps constructor takes mode and folder
            // from the folder's record.
            filingUnknown = true;
        }
    }
    filingMode = msgprops::ConvertFilingMode(mode, modeRead);
    if (has(8))
        filingFolder = u32(8);
    if (has(9))
        homeFolder = u32(9);
    if (has(10))
        mailServer = u32(10);
    if (has(16))
        version = u32(16);
    if (has(17))
        locale = u32(17);
    if (has(18))
        extra1 = i32(18);
    if (has(19))
        extra2 = i32(19);

    if (has(6)) {
        signatureId = u32(6);
    } else if (!fields.IsBlank(MsgField::FindId(msgprops::kSignature))) {
        PersonaServices* personas = GetPersonaServices();
        signatureId = personas ? personas->FindSignatureByName(fields.GetByName(msgprops::kSignature)) : 0;
    }

    // Comes before the originals are filled, so that those missing from the line start equal to
    // the checked values. Originals read from the line are kept even if they name something that
    // is gone.
    DropVanished();

    origPersonaId = has(11) ? u32(11) : personaId;
    origSignatureId = has(12) ? u32(12) : signatureId;
    origFilingMode = has(13) ? i32(13) : filingMode;
    origFilingFolder = has(14) ? u32(14) : filingFolder;
    origMailServer = has(15) ? u32(15) : mailServer;
}

void MsgPropsLine::DropVanished()
{
    if (!msgprops::FolderExists(folder))
        folder = 0;
    if (!msgprops::FolderExists(homeFolder))
        homeFolder = 0;
    // Mode 2 needs a folder, so without one it falls back to 1.
    if (!msgprops::FolderExists(filingFolder)) {
        filingFolder = 0;
        if (filingMode == 2)
            filingMode = 1;
    }
    personaId = msgprops::Existing(personaId, &PersonaServices::PersonaExists);
    signatureId = msgprops::Existing(signatureId, &PersonaServices::SignatureExists);
    mailServer = msgprops::Existing(mailServer, &PersonaServices::MailServerExists);
}

// Order and number bases must match kConv, which reads this text back. The first field is a coarse
// kind that Parse falls back on when the fourth is missing. Field 16 is always written as 1, so a
// parsed version 0 does not survive a rewrite.
std::string MsgPropsLine::ToText() const
{
    using UL = unsigned long;
    return ::Format("%d %08lx %08lx %d %lu %lu %d %08lx %08lx %lu %lu %lu %d %08lx %lu %u %lu %d %d",
                  kind < 0 || kind >= MSGKIND_MAIL ? 1 : 0, UL(flags), UL(folder), kind, UL(personaId),
                  UL(signatureId), filingMode, UL(filingFolder), UL(homeFolder), UL(mailServer), UL(origPersonaId),
                  UL(origSignatureId), origFilingMode, UL(origFilingFolder), UL(origMailServer), 1u, UL(locale),
                  extra1, extra2);
}

void MsgPropsLine::Format(MsgFields& fields) const
{
    fields.Set(MsgField::Properties, ToText(), 4);
    fields.RemoveByName(msgprops::kSignature);
    fields.RemoveByName(msgprops::kSentFolder);
}

GroupPropsBase GetFolderOrDefaultProps(FolderId folder)
{
    GroupPropsBase props;
    ArticleListInterface* lists = GetArticleLists();
    if (folder == 0 || !lists) {
        props.AssignDefaults();
        return props;
    }
    lists->GetGroupProps(folder, props);
    props.ResolveForFolder(folder);
    return props;
}

// With useFollowupGroups the Followup-To groups are tried first, then X-Pelbo-Group if trusted is
// set, then Newsgroups. Without it the Followup-To groups come after X-Pelbo-Group and ahead of
// Newsgroups. E-mail uses X-Pelbo-Group alone. A result of 0 may still come with a group name,
// when the headers name a group that has no folder.
FolderId FolderFromHeaders(const MsgFields& fields, bool isEmail, bool useFollowupGroups, bool trusted,
                           std::string& group)
{
    group.clear();
    std::vector<std::string> followups;
    if (!isEmail) {
        // "poster" asks for replies by mail, and a word with "@" is an address, so neither is
        // taken as a group.
        for (const std::string& w : msgprops::SplitWords(fields.GetByName(msgprops::kFollowupTo)))
            if (StrICmp(w.c_str(), "poster") != 0 && w.find('@') == std::string::npos)
                followups.push_back(w);
        if (useFollowupGroups && !followups.empty())
            if (FolderId id = msgprops::FirstFolderOf(followups, group))
                return id;
    }
    std::string named;
    if (trusted && fields.LookupByName(msgprops::kGroup, named) && !fields.IsBlank(MsgField::FindId(msgprops::kGroup))) {
        group = named;
        if (FolderId id = msgprops::FolderNamed(named))
            return id;
    }
    if (isEmail)
        return 0;
    // Followup-To "a.b" with Newsgroups "c.d,e.f" makes the list "a.b c.d,e.f", so a.b is tried
    // first. With useFollowupGroups those groups have already failed above and are left out.
    std::string list = useFollowupGroups ? std::string() : msgprops::Joined(followups) + " ";
    list += fields.Get(MsgField::Newsgroups);
    return msgprops::FirstFolderOf(msgprops::SplitWords(list), group);
}

FolderId FolderFromHeadersOrGroup(const GroupPropsBase& props, FolderId folder, const MsgFields& fields,
                                  bool isEmail, bool useFollowupGroups, bool trusted, std::string& group)
{
    const FolderId found = FolderFromHeaders(fields, isEmail, useFollowupGroups, trusted, group);
    // An empty group means that the headers named none. Then the news plan supplies the group, and
    // the folder passed in is returned in place of the search's result.
    if (group.empty() && props.HasNamedNewsPlan()) {
        const NewsPlan* plan = props.newsPlan.FindPlan();
        group = plan ? plan->groupName : std::string();
        return folder;
    }
    return found;
}

// ---- MessageProps ------------------------------------------------------------------

void MessageProps::FilingFromRecord(const GroupPropsBase& props, int32_t kind, FolderId homeFolder, int32_t& mode,
                                    FolderId& folder)
{
    // For replies the home-folder byte wins over the mode. Mode 3 also means the home folder and
    // is turned into mode 2, so bytes 3 and 0 with home folder 12 give mode 2 and folder 12.
    const size_t block = IsEmailKind(kind) ? msgprops::kMailFiling : msgprops::kNewsFiling;
    const uint8_t modeByte = props.Get8(block);
    const bool repliesHome = props.Get8(block + 1) != 0;
    if (IsReplyKind(kind) && repliesHome) {
        mode = 2;
        folder = homeFolder;
    } else if (modeByte == 2) {
        mode = 2;
        folder = props.Get32(block + 2);
    } else if (modeByte == 3) {
        mode = 2;
        folder = homeFolder;
    } else {
        mode = modeByte;
        folder = 0;
    }
}

// Keeps a pointer to the fields and may change them, so they must outlive this object. The line is
// parsed first because its folder selects the record.
MessageProps::MessageProps(MsgFields& fields, bool trusted, bool applyDefaults) : m_fields(&fields)
{
    m_line.Parse(fields, trusted);
    m_props = GetFolderOrDefaultProps(m_line.folder);
    std::string defaults;
    if (applyDefaults && trusted && fields.LookupByName(msgprops::kDefaults, defaults))
        fields.ParseStates(defaults);
    if (m_line.filingUnknown) {
        const size_t block = IsEmailKind(m_line.kind) ? msgprops::kMailFiling : msgprops::kNewsFiling;
        m_line.filingMode = m_props.Get8(block);
        m_line.filingFolder = m_props.Get32(block + 2);
    }
    // ToText writes version 1, so a message whose line it has written skips these header changes
    // on the next load.
    if (m_line.version == 0) {
        if (m_line.kind == MSGKIND_ARTICLE) {
            if (m_props.Get8(msgprops::kWantNoArchive))
                fields.SetByName(msgprops::kNoArchive, "yes", 4);
        } else if (m_line.kind == MSGKIND_FOLLOWUP) {
            std::string value;
            if (fields.LookupByName(msgprops::kNoArchive, value)) {
                // The value is saved under the other name first; the record's keep byte then
                // decides whether the header itself stays.
                fields.SetByName(msgprops::kOriginalNoArchive, value, 4);
                if (!m_props.Get8(msgprops::kKeepNoArchive))
                    fields.RemoveByName(msgprops::kNoArchive);
            }
        }
    }
}

MessageProps::MessageProps(int32_t kind, uint32_t flags, FolderId folder, FolderId homeFolder, uint32_t persona,
                           uint32_t localeId, MsgFields& fields)
    : m_fields(&fields)
{
    m_line.version = 1;
    m_line.kind = kind;
    m_line.flags = flags;
    m_line.folder = folder;
    m_line.homeFolder = homeFolder;
    m_props = GetFolderOrDefaultProps(folder);
    // Persona 0 means that none was chosen, so the folder's record supplies the one for this kind.
    // This must come before the signature and server lookup, which goes by persona.
    m_line.personaId = persona ? persona : m_props.Get32(GP_IDENTITY_REFS + 4 * PersonaSlotOfKind(kind));
    // The originals start equal to the current values, so a later difference shows a change.
    m_line.origPersonaId = m_line.personaId;
    FilingFromRecord(m_props, kind, homeFolder, m_line.filingMode, m_line.filingFolder);
    m_line.origFilingMode = m_line.filingMode;
    m_line.origFilingFolder = m_line.filingFolder;
    if (PersonaServices* personas = GetPersonaServices())
        personas->GetSignatureAndServer(m_line.personaId, IsReplyKind(kind), m_line.signatureId, m_line.mailServer);
    m_line.origSignatureId = m_line.signatureId;
    m_line.origMailServer = m_line.mailServer;
    m_line.locale = localeId ? localeId : m_props.Get32(GP_LOCALE);
}

MessageProps::MessageProps(const MessageProps& source, MsgFields& fields)
    : m_line(source.m_line), m_props(source.m_props), m_fields(&fields)
{
    // The new object is bound to the fields passed in and fills them from the source's; when both
    // are the same object there is nothing to copy.
    if (m_fields != source.m_fields)
        *m_fields = *source.m_fields;
}

MessageProps& MessageProps::operator=(const MessageProps& source)
{
    if (this != &source) {
        m_line = source.m_line;
        m_props = source.m_props;
        // m_fields itself is not reassigned: the object stays bound to its own fields and takes
        // over the source's contents.
        if (m_fields != source.m_fields)
            *m_fields = *source.m_fields;
    }
    return *this;
}

void MessageProps::SetFiling(int32_t mode, FolderId folder)
{
    // The original values stay as they were, so the change remains visible beside them.
    m_line.filingMode = mode;
    m_line.filingFolder = folder;
}

// ---- lines of messages that have none ------------------------------------------------

namespace msgprops {

// A line for a message that has none: a new e-mail (no "X-Pelbo-Group") has no
// folder; any other takes it from the headers. ensure: the user is told, and the
// kind is only mail or article.
void WriteNewLine(MsgFields& fields, bool isEmail, bool ensure)
{
    MsgPropsLine line;
    line.version = 1;
    const bool newMail = isEmail && fields.IsBlank(MsgField::FindId(kGroup));
    if (!newMail) {
        if (ensure && g_tip)
            g_tip();
        std::string group;
        line.folder = FolderFromHeaders(fields, isEmail, false, true, group);
    }
    // Without ensure, an e-mail that has an X-Pelbo-Group value becomes MSGKIND_MAIL_TO_ARTICLE;
    // with ensure the same message is plain mail.
    if (ensure)
        line.kind = isEmail ? MSGKIND_MAIL : MSGKIND_ARTICLE;
    else
        line.kind = newMail ? MSGKIND_MAIL : isEmail ? MSGKIND_MAIL_TO_ARTICLE : MSGKIND_ARTICLE;
    line.homeFolder = line.folder;
    line.Format(fields);
}

} // namespace msgprops

void EnsureMsgPropsLine(MsgFields& fields, bool isEmail)
{
    // An existing line is left alone, whatever it holds.
    if (!fields.Has(MsgField::Properties))
        msgprops::WriteNewLine(fields, isEmail, true);
}

// Builds a line even when there is one already, and shows no tip.
void DeriveMsgPropsLine(MsgFields& fields, bool isEmail) { msgprops::WriteNewLine(fields, isEmail, false); }

GroupPropsBase GetMessageFolderProps(const MsgFields& fields, bool trusted)
{
    MsgPropsLine line;
    line.Parse(fields, trusted);
    return GetFolderOrDefaultProps(line.folder);
}

MsgPropsTipFn SetMsgPropsNotFoundTip(MsgPropsTipFn show)
{
    // The earlier callback is returned so that the caller can put it back; setting null turns the
    // tip off.
    MsgPropsTipFn previous = msgprops::g_tip;
    msgprops::g_tip = show;
    return previous;
}
