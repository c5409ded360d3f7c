// The pieces the reply operations of ArticleList build a composition from: the
// References chain, the "X-Original-" copies, the intro line and the quoted body.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class ArticleRow;
class GroupPropsBase;
class Message;
class MsgFields;

// References of a reply: the source's References (with its In-Reply-To id added
// when missing), the oldest ids dropped until the row's Message-ID fits within 480
// characters, the row's id always last; an id of 479 characters or more stands
// alone. False (nothing set) when the row has no Message-ID.
bool SetReplyReferences(const ArticleRow& row, const MsgFields& source, MsgFields& outgoing);

// The source's address, subject, date, group and id fields copied into their
// "X-Original-" partners, and what the source lacks filled from the row.
void CopyOriginalFields(const ArticleRow& row, const MsgFields& source, const std::string& group,
                        MsgFields& outgoing);

// Writes the template with its %name% fields filled from the source ("full-name",
// "newsgroup(s)", any header field; "%%" a percent sign) and its \n and \t escapes
// into out; with outgoing fields the text also goes into "X-Intro" as
// DecodeIntroField reads it. False, writing nothing, for an empty template.
bool ExpandIntro(const MsgFields& source, const std::string& templateText, const ArticleRow& row,
                 const std::string& group, std::ostream& out, MsgFields* outgoing);

// Appends the intro and the quoted text (the selection when given, else the
// message's own text) to the body and returns the locale of what was written. A
// reply gets nothing when [Message] IncludeOriginalText is off.
uint32_t BuildReplyBody(Message* message, const MsgFields& source, uint32_t folderLocale, uint32_t callerLocale,
                        const std::string* selection, std::string& body, MsgFields& outgoing, const ArticleRow& row,
                        bool reply, bool quote, const std::string& intro, const std::string& group);

// The author is the user: a news persona's address, or the address of a From field
// the folder's properties add to new articles or follow-ups.
bool IsOwnAuthor(const std::string& author, const GroupPropsBase& props);
