// What the router hands to the routing log: the log builds one record element per
// routed message and appends it to the day's file. The routing log registers itself
// here; without it nothing is logged and no message gets a log tag.
#pragma once

#include "sessions/MailTaskStream.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class MsgFields;
class ZoneRouteInfo;

// The summary of one routing the log keeps.
enum RouteLogRule {
    RLR_None = 0,         // nothing decided
    RLR_EmailFilters = 1, // a mail filter decided
    RLR_Rbi = 2,          // routing decided
    RLR_JunkFilter = 3,   // junk
    RLR_Outgoing = 4,     // a sent message stored in a folder
};

class RouteLogSink {
public:
    virtual ~RouteLogSink() = default;
    // A new standalone record element (the caller owns it) for the rule, the routing
    // record, the filters that matched (in matching order) and the message's header
    // fields (null when none are at hand).
    virtual xmlNodePtr BuildRouteLogRecord(int rule, const ZoneRouteInfo& info,
                                           const std::vector<MailFilterMatch>& filterMatches,
                                           const MsgFields* messageFields) = 0;
    // Appends a copy of the record to the day's file (the caller keeps the element):
    // day names the day file and position is that file's size before the append.
    // An empty day means nothing was appended.
    virtual void AddRecord(xmlNodePtr record, std::string& day, uint32_t& position) = 0;
};

// The registered log; null before the routing log registered one. Answers the
// previous one.
RouteLogSink* GetRouteLogSink();
RouteLogSink* SetRouteLogSink(RouteLogSink* sink);

// [EMailFilters] LogEnable.
bool IsRouteLogEnabled();

// The log tag of a record: the day, a dot and the position.
std::string FormatRouteLogTag(const std::string& day, uint32_t position);
