// Small operations the routing commands share with the junk filter, the content
// classifier, the address book and the message lists: tests on a message's index
// record, a few text operations, the personas remembered for addresses and the
// folder a reference names. The calendar-time comparisons are in base/SystemTime.h,
// the numeric XML attributes and node values in settings/XmlNodeObj.h.
#pragma once

#include "addressbook/store/ZContact.h"  // NoCaseLess: texts ordered without regard to case
#include "articles/data/ArticleRec.h"
#include "store/FolderServices.h"

#include <string>

// A mail message (not a news article) of a record in the current layout.
inline bool IsMailRecord(const ArticleRec& rec)
{
    return rec.IsMail();
}

// A message the user sent, of a record in the current layout.
inline bool IsSentRecord(const ArticleRec& rec)
{
    return rec.IsOutgoing();
}

// The set's texts in its order, joined by ", "; empty for an empty set.
template <class StringSet>
std::string JoinStrings(const StringSet& texts)
{
    std::string joined;
    bool first = true;
    for (const std::string& text : texts) {
        if (!first)
            joined += ", ";
        joined += text;
        first = false;
    }
    return joined;
}

// The address in angle brackets (at most 400 bytes of it); an empty text, and a text
// that already holds a '<', come back unchanged.
std::string AngleAddress(const std::string& address);

// The addresses of the personas the address book remembers for the addresses of the
// text, comma-separated; empty for an empty text or without an address book.
std::string GetRememberedPersonas(const std::string& addresses);

// The folder a reference names (eight hexadecimal digits of a known folder's id, or a
// folder name) and its path in the folder tree; 0 and an empty path when none does.
FolderId FolderFromRef(const std::string& ref, std::string& path);
