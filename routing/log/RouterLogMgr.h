// The routing log: one record per received message that routing filed and per sent
// message stored in a folder, in day files "RouterLog-yyyy-mm-dd.xml" with root
// "routerlog" and one "routeinfo" element per record.
//
// A record's attributes: logid (the Message-ID, or a new UUID and "-RouterLog"),
// messageid, hdrdate, hdrsubject, hdrfrom, hdrto, datetime (local time of the
// decision, "yyyy-mm-ddThh:mm:ss.m"), rule (by name) and folder; a router's record
// also holds the matched filters ("filters") and the router's findings ("rbi").
//
// An index entry ("logx", or the same fields in the binary index): logid, logtag,
// hdrdate, hdrsubject, hdrfrom, hdrto (strings), datetime (16-byte time), rule
// (u32), folder (string), rulematch, junkscore, junkminscore (u32), fpa (one byte).
// An absent field is written as an empty string, 0, or 16 zero bytes.
#pragma once

#include "base/SystemTime.h"
#include "routing/RouteLogSink.h"
#include "routing/log/XmlLogMgr.h"
#include "store/FolderServices.h"

#include <string>

class MatchedFilterList;
class MsgFields;
class ZoneRouteInfo;

// "None", "Email Filters", "RBI", "Junk Filter", "Outgoing"; any other value is
// "None".
std::string RouteLogRuleName(int rule);
// Without regard to case; "Route by Identity (RBI)" also reads as RLR_Rbi, any
// other text as RLR_None.
int RouteLogRuleFromName(const std::string& name);

class RouterLogMgr : public XmlLogMgr {
public:
    explicit RouterLogMgr(int indexKind);

    xmlNodePtr MakeIndexNode(xmlNodePtr record, const std::string& logTag) override;
    void WriteIndexFields(xmlNodePtr entry, const std::string& logTag, std::string& out) override;
    void ReadIndexFields(xmlNodePtr entry, ByteStringReader& reader) override;

protected:
    void SkipIndexFields(ByteStringReader& reader) override;
};

// Fills a record element's attributes from the message's fields: the rule by name,
// the decision time, and the folder (for the Junk Filter rule the Junk folder's id
// in eight hex digits; for rules 1, 2 and 4 the text given; none otherwise).
void WriteRouteLogRecord(xmlNodePtr element, int rule, const SystemTime& decisionTime, const std::string& folderText,
                         const MsgFields& fields);

// The router's record of one message: its matched filters ("filters", naming the
// first match's folder by its zone id), its findings ("rbi") and the attributes of
// WriteRouteLogRecord with the decision's time; the folder is the first filter's
// for rule 1, the router's one folder for rule 2. The caller owns the element.
xmlNodePtr BuildRouteLogRecord(int rule, const ZoneRouteInfo& info, const MatchedFilterList& filterMatches,
                               const MsgFields& fields);

// The program's routing log, the zone module's (routing/ZoneModule.cpp): made with
// the module over [EMailFilters] LogPath with the index kind of LogType; the module's
// start-up sets its folder again and prunes it by LogDaysToKeep. It is the router's
// log (RouteLogSink) and the out-box's.
RouterLogMgr* GetRouterLogMgr();
// Records a sent message the out-box stored in a folder (rule "Outgoing", the
// present local time, the folder's id in eight hex digits or empty) while
// [EMailFilters] LogEnable is on.
void LogSentMessage(RouterLogMgr& log, FolderId folder, const MsgFields& fields);
