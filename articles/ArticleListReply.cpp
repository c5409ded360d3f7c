// Replies, follow-ups, forwards, cancels and re-edits: each turns a row's message
// into the starting state of a composition window (fields, body, locale) and hands
// it to the composition through ReplyServices. Nothing is sent here.
#include "articles/ArticleList.h"
#include "articles/ArticleListReply.h"
#include "articles/ReplyServices.h"

#include "base/AbsDate.h"
#include "base/AddressText.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "content/FontMgr.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "content/ReplyPrefixes.h"
#include "settings/Params.h"
#include "store/GroupProps.h"

#include <sstream>
#include <wx/defs.h>

namespace articlelistreply {

constexpr uint32_t kNotOwnArticleMsg = 11142;
constexpr uint32_t kNoMessageIdMsg = 11143;
constexpr uint32_t kNothingToForwardMsg = 11190;
constexpr uint32_t kPartlyForwardMsg = 11191;

// References are kept to what a news server takes on one line.
constexpr size_t kReferencesLimit = 480;
// With one blank, an id of 479 characters fills the 480 of the line, leaving no room for another
// id.
constexpr size_t kLongIdLimit = 479;

// Folder properties the reply operations read (byte offsets of the record's image).
constexpr size_t kPersonaFromRecipients = 513;  // choose the reply persona from the recipients
constexpr size_t kMergeSharedAddresses = 610;   // personas sharing the preferred one's address count once
constexpr int kPersonaGroup = 15;

// The intro and subject templates of the folder properties.
enum Template : int {
    TPL_FOLLOWUP = 0,
    TPL_NEWS_REPLY_BY_MAIL = 1,
    TPL_NEWS_FORWARD = 2,
    TPL_MAIL_REPLY = 3,
    TPL_MAIL_FORWARD = 4,
    // Base index for the forward subjects: Reply adds the kind's distance from
    // REPLYKIND_FORWARD_QUOTED, so a kind one higher reads index 6.
    TPL_FORWARD_QUOTED_SUBJECT = 5,
};

// The row's message and its fields.
struct Source {
    ArticleRow row;
    // Null when the list has no message for the row. The fields are then empty, and values from
    // the row's header stand in for them.
    std::unique_ptr<Message> message;
    MsgFields fields;
    // Only a stored message has its text put into the new body; see FollowUp and Reply.
    bool stored = false;

    bool Lookup(const char* name, std::string& value) const { return fields.LookupByName(name, value); }
    bool Has(const char* name) const { return fields.HasByName(name); }
    std::string Get(const char* name) const { return fields.GetByName(name); }
    std::string Subject() const
    {
        std::string subject;
        if (!fields.Lookup(MsgField::Subject, subject))
            subject = row.header->GetSubject();
        return subject;
    }
    // Reply-To, else From; else, for a stranger's row, the row's author.
    std::string Recipient() const
    {
        std::string to;
        if (Lookup("Reply-To", to) || fields.Lookup(MsgField::From, to))
            return to;
        return row.outgoing ? std::string() : std::string(row.header->GetAuthor());
    }
};

// Fails for a position out of range or a row that holds nothing. A missing message is no failure,
// since a reply can still be addressed and titled from the row.
bool LoadSource(ArticleList& list, int32_t position, Source& source)
{
    if (position < 0 || position >= list.GetRowCount())
        return false;
    source.row = list.GetRow(position, true);
    if (source.row.rowState == ARS_NoRow)
        return false;
    source.message = list.GetMessage(position);
    if (source.message) {
        source.stored = source.message->IsStored();
        source.message->LoadFields(source.fields);
    }
    return true;
}

void MarkReadWhenAsked(ArticleList& list, int32_t position)
{
    if (GetParamBool(PRM_Browser_MarkReadReply))
        list.SetRead(position, true);
}

bool GroupByte(const GroupPropsBase& props, size_t offset)
{
    // scratch is lent to EffectiveGroup and has to stay alive until the byte has been read from
    // the group it returns.
    GroupPropsBase scratch;
    return props.EffectiveGroup(props.GetGroupFlag(kPersonaGroup), scratch).Get8(offset) != 0;
}

// The persona references lie four bytes apart, so slot 2 is read 8 bytes after slot 0.
uint32_t FolderPersona(const GroupPropsBase& props, int slot) { return props.Get32(GP_IDENTITY_REFS + 4 * slot); }

// Words of a header list: split at blanks, tabs and commas.
std::vector<std::string> SplitGroups(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // The added comma closes the last word, so no extra step is needed after the loop. Line breaks
    // separate words too, which handles a folded header, and runs of separators give no empty
    // words.
    for (char c : text + ",") {
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Returns false when no composition service is set; the operations below don't look at the result.
bool OpenComposition(bool mail, Ptr<MsgFields> fields, Ptr<std::string> body, uint32_t locale)
{
    auto& open = GetReplyServices().openComposition;
    return open && open(mail, fields, body, locale);
}

// The posting group of a follow-up or reply and the folder it is written from (the
// list's folder when nothing better is found).
void PostingGroup(ArticleList& list, const Source& source, bool useFollowupGroup, std::string& group,
                  FolderId& folder)
{
    GroupPropsBase props;
    list.GetGroupProps(props, true);
    // Fills in group as well as returning the folder. Only FollowUp lets a setting choose
    // useFollowupGroup; Reply and CancelArticle pass false.
    folder = FolderFromHeadersOrGroup(props, list.GetFolder(), source.fields, false, useFollowupGroup,
                                      source.row.outgoing, group);
    if (!folder)
        folder = list.GetFolder();
}

} // namespace articlelistreply

using namespace articlelistreply;

// Asks the personas first and then the From fields in the folder's own header list. CancelArticle
// relies on the answer to refuse articles by others.
bool IsOwnAuthor(const std::string& author, const GroupPropsBase& props)
{
    std::set<uint32_t> uids;
    if (auto& match = GetReplyServices().matchNewsPersonas)
        match(author, uids);
    if (!uids.empty())
        return true;
    const std::string address = ExtractAddress(author);
    if (address.empty())
        return false;
    // A From field the folder adds to the articles it posts is the user's too.
    constexpr uint16_t kNewsKinds = (1u << (MSGKIND_ARTICLE + 2)) | (1u << (MSGKIND_FOLLOWUP + 2));
    // An entry's flags hold one bit for each message kind, at the kind's number plus 2. The entry
    // counts when the bit for articles or the one for follow-ups is set.
    for (const HeaderFieldEntry& field : props.headerFields) {
        if (field.state == HeaderFieldEntry::REMOVED || (field.flags & kNewsKinds) == 0 ||
            StrICmp(field.name.c_str(), "From") != 0)
            continue;
        // Bare addresses are compared, ignoring case, so a different display name doesn't matter.
        const std::string own = ExtractAddress(field.value);
        if (!own.empty() && StrICmp(own.c_str(), address.c_str()) == 0)
            return true;
    }
    return false;
}

// ---- the helpers of every reply -------------------------------------------------------------

bool SetReplyReferences(const ArticleRow& row, const MsgFields& source, MsgFields& outgoing)
{
    // Without an id nothing is written, and the false result also keeps Reply from setting
    // In-Reply-To.
    const std::string id = row.header->GetMsgId();
    if (id.empty())
        return false;
    std::string refs = source.Get(MsgField::References);
    std::string inReplyTo;
    // A message that names its parent only in In-Reply-To still passes that id on. An id already
    // among the references isn't added twice.
    if (source.GetInReplyToId(inReplyTo) && refs.find(inReplyTo) == std::string::npos)
        refs += " " + inReplyTo;
    // Keeps the span from the first opening to the last closing bracket, which drops stray text at
    // both ends. Without a usable pair the references are treated as empty.
    const size_t first = refs.find('<'), last = refs.rfind('>');
    refs = first == std::string::npos || last == std::string::npos || last < first
               ? std::string()
               : refs.substr(first, last - first + 1);
    // The oldest ids go first; an id too long to share the line stands alone.
    while (id.size() < kLongIdLimit && !refs.empty() && refs.size() + 1 + id.size() > kReferencesLimit) {
        // The search starts at 1 to step over the bracket that opens the text, so the erase drops
        // exactly the oldest id. With an id of 40 characters and references of 450, 450 + 1 + 40 =
        // 491 is too long; dropping a first id of 50 and its blank leaves 399, and 440 fits.
        const size_t next = refs.find('<', 1);
        if (next == std::string::npos)
            refs.clear();
        else
            refs.erase(0, next);
    }
    if (id.size() >= kLongIdLimit)
        refs.clear();
    // The row's own id goes last, because References runs from the oldest ancestor to the direct
    // parent.
    outgoing.Set(MsgField::References, refs.empty() ? id : refs + " " + id, 4);
    return true;
}

// Carries the source's header over under X-Original- names. A field the source lacks is left out,
// except for the five handled after the loop, which the row or the posting group can supply. With
// no message loaded, those five are all that gets copied.
void CopyOriginalFields(const ArticleRow& row, const MsgFields& source, const std::string& group,
                        MsgFields& outgoing)
{
    static const char* const kCopied[] = {"From",       "Reply-To", "Sender",     "Apparently-From", "To",
                                          "Cc",         "Bcc",      "Subject",    "Date",            "Newsgroups",
                                          "Followup-To", "Organization", "Message-ID", "X-No-Archive"};
    for (const char* name : kCopied) {
        std::string value;
        if (source.LookupByName(name, value))
            outgoing.SetByName(std::string("X-Original-") + name, value, 4);
    }
    if (!source.Has(MsgField::Subject))
        outgoing.SetByName("X-Original-Subject", row.header->GetSubject(), 4);
    if (!source.Has(MsgField::MessageId))
        outgoing.SetByName("X-Original-Message-ID", row.header->GetMsgId(), 4);
    if (!source.Has(MsgField::From))
        outgoing.SetByName("X-Original-From", row.header->GetAuthor(), 4);
    if (!source.Has(MsgField::Newsgroups) && !group.empty())
        outgoing.SetByName("X-Original-Newsgroups", group, 4);
    if (!source.Has(MsgField::Date))
        outgoing.SetByName("X-Original-Date", AbsDate(time_t(row.date)).FormatRfc822(), 4);
}

// Expands percent-enclosed names and backslash escapes into out, building the escaped copy
// alongside. An empty template returns false with nothing written, which tells Reply to keep the
// plain subject and BuildReplyBody to leave out the blank line.
bool ExpandIntro(const MsgFields& source, const std::string& templateText, const ArticleRow& row,
                 const std::string& group, std::ostream& out, MsgFields* outgoing)
{
    if (templateText.empty())
        return false;
    // The copy is the expanded text as an "X-Intro" value: quoted, its backslashes
    // doubled and its line breaks written as backslash-n, so that DecodeIntroField
    // gives the text back and the header value never holds a line break.
    std::string copy = "\"";
    // A raw line break inside a value becomes a blank in the copy, so a CR LF pair gives two. Only
    // the template's own line-break escape is stored as backslash-n.
    auto toCopy = [&copy](const std::string& text) {
        for (char c : text) {
            if (c == '\\')
                copy += "\\\\";
            else if (c == '\r' || c == '\n')
                copy += ' ';
            else
                copy += c;
        }
    };
    const size_t n = templateText.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = templateText[i];
        if (c == '%') {
            // Without a closing percent sign the name runs to the end of the template, and moving
            // i there ends the loop.
            const size_t close = templateText.find('%', i + 1);
            const size_t end = close == std::string::npos ? n : close;
            const std::string name = templateText.substr(i + 1, end - i - 1);
            i = end;
            std::string value;
            // Two percent signs in a row give one. A single one at the very end has no partner and
            // gives nothing.
            if (close == i && name.empty() && close != std::string::npos) {
                value = "%";
            } else if (StrICmp(name.c_str(), "full-name") == 0) {
                value = AuthorDisplayName(source.Get(MsgField::From));
                // An author whose From field yields no display name is taken from the row's header
                // instead.
                if (value.empty())
                    value = AuthorDisplayName(row.header->GetAuthor());
            } else if (StrICmp(name.c_str(), "newsgroups") == 0 || StrICmp(name.c_str(), "newsgroup") == 0) {
                value = group;
            } else if (!name.empty()) {
                // Other names are looked up as header fields, so "%Date%" inserts the Date field;
                // a name that isn't found expands to nothing.
                source.LookupByName(name, value);
            }
            out << value;
            toCopy(value);
        } else if (c == '\\') {
            // A lone backslash at the end of the template is dropped, as there is no character
            // after it to escape.
            if (i + 1 == n)
                break;
            const char next = templateText[++i];
            if (next == 'n' || next == 'N') {
                out << "\r\n";
                copy += "\\n";
            } else if (next == 't' || next == 'T') {
                out << '\t';
                copy += '\t';
            } else {
                // Other escaped characters stand for themselves, which is how a template writes a
                // literal percent sign or backslash.
                out << next;
                toCopy(std::string(1, next));
            }
        } else {
            out << c;
            toCopy(std::string(1, c));
        }
    }
    // The subject expansion in Reply passes null here, so only the body's intro is recorded in the
    // outgoing fields.
    if (outgoing)
        outgoing->Set(MsgField::Intro, copy + "\"", 4);
    return true;
}

namespace articlelistreply {

// The selected text as it stands, each line quoted when asked.
void WriteSelection(const std::string& selection, bool quote, std::ostream& out)
{
    const std::string prefix = quote ? GetParamString(PRM_Message_QuotePrefix) : std::string();
    size_t start = 0;
    while (start < selection.size()) {
        size_t end = selection.find('\n', start);
        if (end == std::string::npos)
            end = selection.size();
        // The CR is cut off before CR LF is written, so lines ending in LF and in CR LF come out
        // alike. A last line without a break gets one too.
        size_t stop = end;
        if (stop > start && selection[stop - 1] == '\r')
            --stop;
        out << prefix << selection.substr(start, stop - start) << "\r\n";
        start = end + 1;
    }
}

} // namespace articlelistreply

// Appends the intro and the original text to body and returns the locale the composition should
// start from. A selection takes the place of the whole message.
uint32_t BuildReplyBody(Message* message, const MsgFields& source, uint32_t folderLocale, uint32_t callerLocale,
                        const std::string* selection, std::string& body, MsgFields& outgoing, const ArticleRow& row,
                        bool reply, bool quote, const std::string& intro, const std::string& group)
{
    // This setting holds back intro and text for replies only; a forward keeps both whatever its
    // value.
    if (reply && GetParamInt(PRM_Message_IncludeOriginalText) == 0)
        return folderLocale;
    std::ostringstream out;
    if (ExpandIntro(source, intro, row, group, out, &outgoing))
        out << "\r\n";
    uint32_t locale = folderLocale;
    if (selection) {
        WriteSelection(*selection, reply || quote, out);
        // The selected text comes in the caller's locale, with 0 meaning the caller has none to
        // offer.
        locale = callerLocale ? callerLocale : folderLocale;
    } else if (message) {
        // The message's own locale, or the folder's if it has none, is only the starting point:
        // QuoteText returns the one to go on with. Replies are quoted here, forwards only when
        // quote is set.
        const uint32_t start = message->GetLocaleId() ? message->GetLocaleId() : folderLocale;
        locale = message->QuoteText(start, reply || quote, reply, out);
    }
    out << "\r\n";
    body += out.str();
    return locale;
}

// ---- the operations ---------------------------------------------------------------------------

void ArticleList::NewArticle()
{
    Ptr<MsgFields> fields(new MsgFields);
    // PrepareMessage completes the fields and returns the locale, so it has to run before the
    // composition is opened.
    const uint32_t locale = ::PrepareMessage(*fields, MSGKIND_ARTICLE, GetFolder(), GetFolder(), 0, 0);
    OpenComposition(false, fields, Ptr<std::string>(new std::string), locale);
}

void ArticleList::NewMailMessage()
{
    Ptr<MsgFields> fields(new MsgFields);
    const uint32_t locale = ::PrepareMessage(*fields, MSGKIND_MAIL, GetFolder(), GetFolder(), 0, 0);
    OpenComposition(true, fields, Ptr<std::string>(new std::string), locale);
}

// Builds a news follow-up, or a mail to the author when Followup-To asks for that and the user
// agrees. The questions come before the composition opens, so declining one leaves no window
// behind. Mail rows are ignored.
void ArticleList::FollowUp(int32_t position, const std::string* selection, uint32_t callerLocale)
{
    Source source;
    if (!LoadSource(*this, position, source) || source.row.mail)
        return;
    // This happens before any question is asked, so the row stays read even if the user then backs
    // out.
    MarkReadWhenAsked(*this, position);
    ReplyServices& services = GetReplyServices();

    std::string group;
    FolderId folder = 0;
    PostingGroup(*this, source, GetParamBool(PRM_Message_UseFollowUpToGroup), group, folder);
    const GroupPropsBase props = GetFolderOrDefaultProps(folder);

    bool mailOnly = false;
    // The folder's posting switch gives the default; the answer to a "poster" request can override
    // it.
    bool alsoMail = props.GetPostingSwitch();
    std::string groups;
    bool chosen = false;
    std::string followupTo;
    if (source.Lookup("Followup-To", followupTo)) {
        bool poster = false;
        std::string rest;
        // Either the word "poster" or an address asks for mail, and the remaining words are kept
        // as groups. "poster, misc.a misc.b" sets poster and leaves rest as "misc.a,misc.b".
        for (const std::string& word : SplitGroups(followupTo)) {
            if (StrICmp(word.c_str(), "poster") == 0 || word.find('@') != std::string::npos) {
                poster = true;
            } else {
                if (!rest.empty())
                    rest += ",";
                rest += word;
            }
        }
        if (poster) {
            // With no way to ask, the answer counts as none, and the switch ends the follow-up.
            const int answer = services.askFollowupPoster ? services.askFollowupPoster() : FOLLOWUP_POSTER_NONE;
            switch (answer) {
            case FOLLOWUP_POSTER_MAIL_ONLY: mailOnly = true; break;
            case FOLLOWUP_POSTER_POST_ONLY: alsoMail = false; break;
            case FOLLOWUP_POSTER_POST_AND_MAIL: alsoMail = true; break;
            default: return;
            }
            // If no groups are left beside "poster", chosen stays false and the groups come from
            // the Newsgroups field below.
            if (!rest.empty()) {
                groups = rest;
                chosen = true;
            }
        } else {
            groups = followupTo;
            chosen = true;
        }
    }

    Ptr<MsgFields> fields(new MsgFields);
    if (!mailOnly) {
        if (!chosen)
            groups = source.Has("Newsgroups") ? source.Get("Newsgroups") : group;
        const std::vector<std::string> list = SplitGroups(groups);
        // A single group needs no crosspost decision. With several, a setting that names neither
        // fixed choice makes the program ask.
        if (list.size() > 1) {
            int action = GetParamInt(PRM_Message_XpostAction);
            if (action != XPOST_ALL_GROUPS && action != XPOST_CURRENT_GROUP)
                action = services.askXpostAction ? services.askXpostAction(int(list.size())) : XPOST_NONE;
            // Posting to all groups leaves the list as it is; an answer that is neither of the two
            // choices abandons the follow-up.
            if (action == XPOST_CURRENT_GROUP)
                groups = group;
            else if (action != XPOST_ALL_GROUPS)
                return;
        }
        fields->Set(MsgField::Newsgroups, groups, 0);
    }

    const std::string recipient = source.Recipient();
    if (mailOnly || alsoMail)
        fields->Set(MsgField::To, recipient, 0);
    if (alsoMail && !mailOnly)
        fields->SetByName("X-Pelbo-Display-Fields", "To", 4);
    fields->Set(MsgField::Subject, MakeReplySubject(source.Subject().c_str()), 0);
    SetReplyReferences(source.row, source.fields, *fields);
    CopyOriginalFields(source.row, source.fields, group, *fields);

    Ptr<std::string> body(new std::string);
    const MsgLocale* folderLocale = props.GetLocale();
    // An unstored message contributes its locale but no text, so the body stays empty.
    uint32_t locale = source.message ? source.message->GetLocaleId() : 0;
    if (source.stored)
        locale = BuildReplyBody(source.message.get(), source.fields, folderLocale ? folderLocale->uid : 0,
                                callerLocale, selection, *body, *fields, source.row, true, true,
                                props.introStrings[mailOnly ? TPL_NEWS_REPLY_BY_MAIL : TPL_FOLLOWUP], group);
    const int32_t kind = mailOnly ? MSGKIND_MAIL_TO_ARTICLE : MSGKIND_FOLLOWUP;
    // Called once the fields are filled; the locale it returns replaces the one from the body. The
    // 0 passed here is the place where Reply hands over a chosen persona.
    locale = ::PrepareMessage(*fields, kind, folder, GetFolder(), 0, locale);
    OpenComposition(mailOnly, fields, body, locale);
}

// Serves replies, reply-all, the three forward kinds and plain text sending, for mail and news
// rows. It collects the persona, addresses, subject and body, and opens the composition last, so
// each early return leaves no window open.
void ArticleList::Reply(int32_t position, int kind, const std::string* selection, uint32_t callerLocale)
{
    // The range check relies on REPLYKIND_REPLY being the lowest kind and REPLYKIND_SEND_TEXT the
    // highest; a new kind has to lie between them.
    if (kind < REPLYKIND_REPLY || kind > REPLYKIND_SEND_TEXT)
        return;
    Source source;
    if (!LoadSource(*this, position, source))
        return;
    const bool reply = kind == REPLYKIND_REPLY || kind == REPLYKIND_REPLY_ALL;
    const bool all = kind == REPLYKIND_REPLY_ALL;
    const bool mailRow = source.row.mail;
    MarkReadWhenAsked(*this, position);
    ReplyServices& services = GetReplyServices();

    std::string group;
    // A mail row keeps the list's own folder and an empty group; only news rows look for a posting
    // group.
    FolderId folder = GetFolder();
    if (!mailRow)
        PostingGroup(*this, source, false, group, folder);
    const GroupPropsBase props = GetFolderOrDefaultProps(folder);

    Ptr<MsgFields> fields(new MsgFields);
    const std::string to = reply ? source.Recipient() : std::string();

    // The persona: the one the mail was addressed to, when the folder asks for it.
    uint32_t persona = 0;
    std::set<uint32_t> matched;
    std::string newAddress;
    uint32_t newPersona = 0;
    const bool matchRecipients = reply && mailRow && GroupByte(props, kPersonaFromRecipients);
    if (matchRecipients) {
        const bool merge = GroupByte(props, kMergeSharedAddresses);
        const bool hasPersonas = services.matchMessagePersonas &&
                                 services.matchMessagePersonas(source.fields, merge, FolderPersona(props, 0), matched,
                                                               newAddress, newPersona);
        if (hasPersonas) {
            // One match is used without asking. No match leaves persona at 0, and the new-address
            // step further down may then apply.
            if (matched.size() == 1) {
                persona = *matched.begin();
            } else if (matched.size() > 1) {
                uint32_t chosen = 0;
                // If the question can't be asked or is declined, the reply is abandoned.
                if (!services.askAmbiguousPersona ||
                    !services.askAmbiguousPersona(matched, all, FolderPersona(props, 0), chosen))
                    return;
                persona = chosen;
            }
        } else if (services.commonMemberPersona) {
            std::string addresses;
            for (const char* name : {"To", "Cc", "Bcc", "Sender", "Reply-To", "From"}) {
                std::string value;
                if (source.Lookup(name, value) && !value.empty())
                    addresses += (addresses.empty() ? "" : ", ") + value;
            }
            persona = services.commonMemberPersona(addresses);
        }
    } else if (all) {
        // Without recipient matching, the folder's persona in slot 2 is the one handed to
        // replyAllAddresses.
        matched.insert(FolderPersona(props, 2));
    }

    if (all) {
        std::string toCc, bcc;
        if (services.replyAllAddresses)
            services.replyAllAddresses(source.fields, matched, toCc, bcc);
        std::string shown;
        // Display names are gathered for the filled fields only: with both present, shown becomes
        // "Cc Bcc".
        if (!toCc.empty()) {
            fields->Set(MsgField::Cc, toCc, 0);
            shown = "Cc";
        }
        if (!bcc.empty()) {
            fields->Set(MsgField::Bcc, bcc, 0);
            shown += shown.empty() ? "Bcc" : " Bcc";
        }
        if (!shown.empty())
            fields->SetByName("X-Pelbo-Display-Fields", shown, 4);
    }
    fields->Set(MsgField::To, to, 0);

    // Plain text sending leaves the subject unset.
    if (kind != REPLYKIND_SEND_TEXT) {
        std::string subject = source.Subject();
        if (reply) {
            subject = MakeReplySubject(subject.c_str());
        } else {
            // The forward subject templates follow the kinds: quoted, plain, attached.
            // A message without a Subject is named by its row's, in the template too.
            MsgFields named = source.fields;
            if (!named.Has(MsgField::Subject))
                named.Set(MsgField::Subject, subject, 0);
            std::ostringstream expanded;
            // The result goes into the subject alone: null keeps an intro copy out of the fields,
            // and an empty template leaves the original subject.
            if (ExpandIntro(named, props.introStrings[TPL_FORWARD_QUOTED_SUBJECT + kind - REPLYKIND_FORWARD_QUOTED],
                            source.row, group, expanded, nullptr))
                subject = expanded.str();
        }
        fields->Set(MsgField::Subject, subject, 0);
    }

    // In-Reply-To is set only when the references were, that is, when the row has a message id.
    if (reply && SetReplyReferences(source.row, source.fields, *fields))
        fields->Set(MsgField::InReplyTo, source.row.header->GetMsgId(), 4);
    CopyOriginalFields(source.row, source.fields, group, *fields);

    std::string intro;
    // Attached forwards and plain text sending match neither branch, so their intro stays empty
    // and nothing is expanded.
    if (reply)
        intro = props.introStrings[mailRow ? TPL_MAIL_REPLY : TPL_NEWS_REPLY_BY_MAIL];
    else if (kind == REPLYKIND_FORWARD_QUOTED || kind == REPLYKIND_FORWARD)
        intro = props.introStrings[mailRow ? TPL_MAIL_FORWARD : TPL_NEWS_FORWARD];
    Ptr<std::string> body(new std::string);
    const MsgLocale* folderLocale = props.GetLocale();
    uint32_t locale = source.message ? source.message->GetLocaleId() : 0;
    // An attached forward takes no text into the body. A plain forward takes it unquoted, since
    // both reply and the quote test are false.
    if (source.stored && kind != REPLYKIND_FORWARD_ATTACHED)
        locale = BuildReplyBody(source.message.get(), source.fields, folderLocale ? folderLocale->uid : 0,
                                callerLocale, selection, *body, *fields, source.row, reply,
                                kind == REPLYKIND_FORWARD_QUOTED, intro, group);

    const int32_t msgKind = !reply ? MSGKIND_MAIL : mailRow ? MSGKIND_MAIL_REPLY : MSGKIND_MAIL_TO_ARTICLE;

    // An address like the user's that is no persona yet.
    bool useNewAddress = false;
    // Applies only when no persona matched but a similar address turned up. Action 0 ignores the
    // address, 2 uses it at once, and other values ask; declining abandons the reply.
    if (matchRecipients && matched.empty() && newPersona != 0) {
        const int action = GetParamInt(PRM_Message_ReplyNewPersonaAction);
        if (action == 2) {
            useNewAddress = true;
        } else if (action != 0) {
            uint32_t chosen = 0;
            if (!services.askReplyNewPersona ||
                !services.askReplyNewPersona(FolderPersona(props, 0), newAddress, chosen, useNewAddress))
                return;
            persona = chosen;
        }
    }

    locale = ::PrepareMessage(*fields, msgKind, folder, GetFolder(), persona, locale);
    // Set after PrepareMessage, so that the new address is the From that remains.
    if (useNewAddress)
        fields->Set(MsgField::From, newAddress, 2);
    OpenComposition(true, fields, body, locale);
}

// Prepares a cancel message for one of the user's own articles and opens it in a composition
// window. The ownership check comes before any field is built.
void ArticleList::CancelArticle(int32_t position)
{
    Source source;
    if (!LoadSource(*this, position, source) || source.row.mail)
        return;
    std::string groups = source.Get("Newsgroups");
    std::string group;
    FolderId folder = 0;
    PostingGroup(*this, source, false, group, folder);
    // Without a Newsgroups field, the group comes from the row's first location, and failing that
    // from the news plan in the list's own folder properties.
    if (groups.empty()) {
        XrefList locations;
        std::string buffer;
        source.row.GetLocations(locations, buffer);
        if (locations.GetCount() > 0 && *locations.GetEntry(0).GetGroup()) {
            groups = locations.GetEntry(0).GetGroup();
        } else {
            GroupPropsBase own;
            GetGroupProps(own, true);
            if (const NewsPlan* plan = own.newsPlan.FindPlan())
                groups = plan->groupName;
        }
    }

    // Only the user's own articles may be cancelled.
    if (source.row.outgoing) {
        // An outgoing row needs no author check, but without an id there is nothing a cancel could
        // name. A blank id counts as missing.
        if (Trim(std::string(source.row.header->GetMsgId())).empty()) {
            MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kNoMessageIdMsg);
            return;
        }
    } else if (!IsOwnAuthor(source.row.header->GetAuthor(), GetFolderOrDefaultProps(folder))) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kNotOwnArticleMsg);
        return;
    }

    Ptr<MsgFields> fields(new MsgFields);
    const uint32_t locale = ::PrepareMessage(*fields, MSGKIND_ARTICLE, folder, GetFolder(), 0, 0);
    // These fields are set after PrepareMessage, so they replace whatever it put there.
    fields->Set(MsgField::Newsgroups, groups, 0);
    fields->Set(MsgField::Subject, std::string("Cancel \"") + source.row.header->GetSubject() + "\"", 0);
    std::string control = "cancel";
    // Cutting six characters removes the word "cancel" but keeps the blank after it: "cancel
    // <1@a>" and "cancel <2@a>" join to "cancel <1@a> <2@a>". Texts of up to seven characters hold
    // no id and are skipped.
    for (const std::string& text : MakeCancelTexts(position))
        if (text.size() > 7)
            control += text.substr(6);
    fields->SetByName("Control", control, 4);
    std::string from;
    // The original From is carried over, so the cancel names the same sender as the article.
    if (source.fields.Lookup(MsgField::From, from))
        fields->Set(MsgField::From, from, 0);
    OpenComposition(false, fields, Ptr<std::string>(new std::string), locale);
}

void ArticleList::ForwardMessages(const BitSet& rows)
{
    BitSet kept;
    uint32_t selected = 0, count = 0;
    BitSetIterator it(rows);
    for (int32_t row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        ++selected;
        const ArticleRow data = GetRow(row, false);
        const int32_t status = data.rowState;
        // Rows in state 1 or 4 to 7 that aren't outgoing can be forwarded; state 3, for example,
        // is counted as selected but not kept.
        if ((status == 1 || (status >= 4 && status <= 7)) && !data.outgoing) {
            kept.Set(row);
            ++count;
        }
    }
    if (count == 0) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kNothingToForwardMsg);
        return;
    }
    // Asks only when some rows were dropped, say 2 kept out of 5; anything but yes stops here,
    // before rows are marked as read.
    if (count < selected &&
        MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, kPartlyForwardMsg, int(count), int(selected)) !=
            ID_RESULT_YES)
        return;
    if (GetParamBool(PRM_Browser_MarkReadReply))
        SetReadRows(kept, true);
    if (auto& forward = GetReplyServices().forwardMessages)
        forward(*this, kept);
}

void ArticleList::EditMessage(int32_t position)
{
    if (position < 0 || position >= GetRowCount())
        return;
    std::unique_ptr<Message> message = GetMessage(position);
    if (!message || !message->IsStored())
        return;
    // The message was loaded only to check that it is stored, and is released before the stored
    // copy is opened.
    message.reset();
    if (auto& open = GetReplyServices().openStoredCopy)
        open(*this, position);
}
