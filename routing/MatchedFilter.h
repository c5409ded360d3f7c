// The mail filters that matched a received message, in matching order, as routing
// keeps them in its log record: an element "filters" with one "filter" element per
// match, so that the explanation of a message can show which filters matched and
// where they would have sent it.
#pragma once

#include "sessions/MailTaskStream.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;

// The fields are the mail filters' own record of a match (expression, action code
// with 7 deciding nothing, priority, destination folder).
struct MatchedFilter : public MailFilterMatch {
    MatchedFilter() = default;
    MatchedFilter(const MailFilterMatch& match) : MailFilterMatch(match) {}
    MatchedFilter(std::string expn, int32_t actionCode, uint32_t filterPriority, FolderId folderId)
        : MailFilterMatch{std::move(expn), actionCode, filterPriority, folderId}
    {
    }

    // A new unlinked "filter" element; the caller owns it.
    xmlNodePtr ToXml() const;
    // Reads the attributes present over the current values.
    void FromXml(xmlNodePtr element);
    // The folder's path in the folder tree; empty for an unknown folder.
    std::string GetFolderPath() const;

    bool operator==(const MatchedFilter& other) const
    {
        return expression == other.expression && action == other.action && priority == other.priority &&
               folder == other.folder;
    }
};

class MatchedFilterList : public std::vector<MatchedFilter> {
public:
    MatchedFilterList() = default;
    explicit MatchedFilterList(const std::vector<MailFilterMatch>& matches) : std::vector<MatchedFilter>(matches.begin(), matches.end()) {}
    // A new unlinked element (named "filters" unless a name is given) holding one
    // "filter" per entry in list order; the caller owns it.
    xmlNodePtr ToXml(const char* name = nullptr) const;
    // Appends one entry per "filter" child, each starting from the defaults.
    void FromXml(xmlNodePtr element);
};
