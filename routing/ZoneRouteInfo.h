// The record of one routing decision: what the message's header fields said, which
// addresses and identities were recognised, the folder candidates of each analysis,
// the junk and content probabilities, the rule that settled the folder and the
// explanation, written line by line as the decision goes. The caller makes a fresh
// record per message; the routing log keeps it as an "rbi" element and reads it back
// for display.
//
// Folder sets hold zone ids (folder ids in eight hex digits), ordered and compared
// without regard to case; the first spelling inserted is kept. Joined, they are the
// ids in order separated by ", ".
#pragma once

#include "addressbook/store/ContactRouteInfo.h"
#include "addressbook/store/ZContact.h"
#include "base/Format.h"
#include "base/SystemTime.h"
#include "settings/RoutingServices.h"

#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class HeaderFieldList;
class ZoneRouter;

// The rule that settled the folder.
enum RouteRule {
    RR_None = 0,
    RR_MailingList = 1,
    RR_Sender = 2,
    RR_Recipient = 3,
    RR_Persona = 4,
    RR_Content = 5,
    RR_Junk = 6,
};

// "None", "Mailing list", "Sender", "Recipient", "Persona", "Content", "Junk"; a value
// outside 0 to 6 is "None".
std::string RouteRuleName(int rule);
// The rule whose name equals the text ignoring case; 0 when none does.
int RouteRuleFromName(const std::string& name);

typedef NoCaseStringSet ZoneSet;

// A folder the content classifier found at or above its minimum probability.
struct ContentCandidate {
    bool consider = true;
    std::string folder;  // zone id
    double prob = -1;
};

class ZoneRouteInfo {
public:
    // Every field at its initial value; datetime the local time now (the route clock).
    ZoneRouteInfo();
    virtual ~ZoneRouteInfo() = default;

    // Appends one explanation line: the printf-formatted text (at most 63999
    // characters) after three spaces per level of depth (none at depth 0 or below),
    // then "\n". With [Debugging] TimestampRouting on, the UTC time
    // "yyyy-mm-ddThh:mm:ss.<ms>: " comes first.
    void Log(const char* format, ...) PELBO_PRINTF(2, 3);

    // Appends the result fields: the junk probability always, the sender, persona and
    // recipient folder sets when not empty, and with exactly one folder the reason
    // ("Junk" for the Junk folder, else the rule's name) and the folder.
    void AddRouteHeaders(const ZoneRouter& router, HeaderFieldList& headers) const;

    // A new standalone "rbi" element (the caller owns it), and the reverse: the items
    // an "rbi" element holds over the record's fields (absent ones keep theirs).
    xmlNodePtr ToXml() const;
    void FromXml(xmlNodePtr element);

    // Orders the content candidates by probability, highest first.
    void SortContents();

    std::string mailinglistmatch;
    ContactRouteInfoList mailinglist;
    std::string from;
    std::string sender;
    ContactRouteInfoList senders;
    ZoneSet senderfolders;
    std::string to;
    std::string cc;
    ContactRouteInfoList recipients;
    ZoneSet recipientfolders;
    PersonaInfoList personas;
    ZoneSet personafolders;
    std::string listid;
    std::string replyto;
    double junkprob = -1;
    double junkminprob = -1;
    int rulematch = RR_None;
    ZoneSet folder;
    std::string detail;
    int depth = 0;  // not stored
    std::string messageid;
    SystemTime datetime;
    ContactRouteInfoList emaddrs;
    double contentminprob = -1;
    std::vector<ContentCandidate> contents;
};

// The explanation's indentation: one level deeper for the guard's lifetime, back
// also when the stage it covers throws.
namespace RouteAnalysis {
class LeaveLevel {
public:
    explicit LeaveLevel(ZoneRouteInfo& info) : m_info(info) { ++m_info.depth; }
    ~LeaveLevel() { --m_info.depth; }
    LeaveLevel(const LeaveLevel&) = delete;
    LeaveLevel& operator=(const LeaveLevel&) = delete;

private:
    ZoneRouteInfo& m_info;
};
} // namespace RouteAnalysis

// The local time of routing records and made-up message ids; tests set their own.
using RouteClock = SystemTime (*)();
RouteClock SetRouteClock(RouteClock clock);
SystemTime RouteLocalTime();

// A set's ids in order joined with ", ".
std::string JoinZoneSet(const ZoneSet& zones);
// The ids of a comma-separated text, trimmed, empty items dropped.
void SplitZoneSet(const std::string& text, ZoneSet& zones);
// The ids in both sets, in the first set's spelling.
ZoneSet IntersectZoneSets(const ZoneSet& a, const ZoneSet& b);
