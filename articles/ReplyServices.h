// What a list's reply, follow-up, forward, cancel and edit operations need of the
// composition code above them: the composition window, the persona matching, the
// address book's persona of a sender and the questions asked before a window opens.
// The composition registers each entry at start-up; an entry left empty makes its
// step do nothing (no window opens, no persona matches, a question answers as if
// cancelled), so a list without the composition never opens anything.
#pragma once

#include "base/BitSet.h"
#include "base/Ptr.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class ArticleList;
class MsgFields;

// What ArticleList::Reply makes of its source.
enum ReplyKind : int {
    REPLYKIND_REPLY = 0,             // mail to the sender (of a news article: its author)
    REPLYKIND_REPLY_ALL = 1,         // mail to the sender and every recipient
    REPLYKIND_FORWARD_QUOTED = 2,    // forward with the source text quoted
    REPLYKIND_FORWARD = 3,           // forward with the source text as it is
    REPLYKIND_FORWARD_ATTACHED = 4,  // forward window without text; the caller attaches
    REPLYKIND_SEND_TEXT = 5,         // new mail whose body is the text, nothing else set
};

// The answers of the follow-up question for an article that asks for replies by mail.
enum FollowupPosterAnswer : int {
    FOLLOWUP_POSTER_NONE = 0,       // closed without a choice: the follow-up ends
    FOLLOWUP_POSTER_MAIL_ONLY = 1,  // mail the poster only
    FOLLOWUP_POSTER_POST_ONLY = 2,  // post to the groups only
    FOLLOWUP_POSTER_POST_AND_MAIL = 3,
};

// The answers of the cross-post question.
enum XpostAnswer : int {
    XPOST_ALL_GROUPS = 0,
    XPOST_CURRENT_GROUP = 1,
    XPOST_NONE = 3,  // closed without a choice: the follow-up ends
};

struct ReplyServices {
    // ---- the composition window ----
    // Opens a window (mail or news) over the fields, body and locale; false when
    // none opened.
    std::function<bool(bool mail, Ptr<MsgFields> fields, Ptr<std::string> body, uint32_t locale)> openComposition;
    // Opens a window over an editable copy of the list's stored message at the row.
    std::function<bool(ArticleList& list, int32_t row)> openStoredCopy;
    // Forwards the rows as attached messages: into a composition window the user
    // picks, or a new forward window (which calls ArticleList::Reply with
    // REPLYKIND_FORWARD_ATTACHED for the first row).
    std::function<void(ArticleList& list, const BitSet& rows)> forwardMessages;

    // ---- personas ----
    // The personas a received message was addressed to (mail personas named in To,
    // Cc, Bcc, Sender, Reply-To, From), merged as the flag says around the preferred
    // persona, and an address of the message that looks like one of the user's but
    // is no persona with the uid of the persona it resembles (0 and empty when
    // none). False when the user has no personas at all.
    std::function<bool(const MsgFields& fields, bool merge, uint32_t preferred, std::set<uint32_t>& uids,
                       std::string& newAddress, uint32_t& newUid)>
        matchMessagePersonas;
    // Adds the news personas whose address is one of the text's addresses.
    std::function<void(const std::string& addresses, std::set<uint32_t>& uids)> matchNewsPersonas;
    // The reply-to-all recipients: the message's To and Cc, and its Bcc, each address
    // once, without the addresses of the excluded personas.
    std::function<void(const MsgFields& fields, const std::set<uint32_t>& excluded, std::string& toCc,
                       std::string& bcc)>
        replyAllAddresses;
    // The persona the address book routes the addresses' contacts from, when all
    // that name one name the same; 0 otherwise.
    std::function<uint32_t(const std::string& addresses)> commonMemberPersona;

    // ---- the questions ----
    std::function<int()> askFollowupPoster;          // a FollowupPosterAnswer
    std::function<int(int groupCount)> askXpostAction;  // an XpostAnswer
    // Several personas received the message: the one to reply with. The set may be
    // reduced to the chosen one. False: cancelled.
    std::function<bool(std::set<uint32_t>& uids, bool replyAll, uint32_t folderPersona, uint32_t& chosen)>
        askAmbiguousPersona;
    // An address like the user's that is no persona: the persona to reply with and
    // whether to send from the new address. False: cancelled.
    std::function<bool(uint32_t persona, const std::string& address, uint32_t& chosen, bool& useAddress)>
        askReplyNewPersona;
};

// The one set of the process (UI thread).
ReplyServices& GetReplyServices();

// An "X-Intro" value back to the intro text it was made from: the enclosing double
// quotes dropped, backslash-n a line feed, a backslash before any other character
// that character, a lone backslash at the end dropped.
std::string DecodeIntroField(const std::string& value);
