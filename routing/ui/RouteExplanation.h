// The page that tells the user why a received message was filed where it was: a
// summary comparing the mail filters, routing by identity and the junk filter, one
// section per analysis, and the router's step-by-step explanation. It is built from
// routing-log records ("routeinfo"): the record logged when the message arrived and
// a fresh one made by routing the message again with today's settings. When the two
// chose different folders, the page shows both, the fresh one below a rule.
//
// Every text that comes from a record, a message, the address book or the folder
// tree (filter expressions, folder names, contact names, the explanation) is escaped
// before it joins the page: a filter such as "from: <a@b>" or a folder named
// "Q&A" must show as written and leave the page whole. Limits on inserted texts
// count characters, never bytes, and apply before escaping, so that no character
// and no entity is cut.
#pragma once

#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class MatchedFilterList;
class ZoneRouteInfo;
namespace platform {
class CodePage;
}

// Either record may be null; with neither, every section shows its empty form.
std::string BuildRouteExplanationHtml(xmlNodePtr logged, xmlNodePtr current);

// The sections. describeCurrent: the summary describes the fresh record (the second
// set of sections), else the logged one (or the fresh one when nothing was logged).
std::string BuildRouteSummaryHtml(xmlNodePtr logged, xmlNodePtr current, bool describeCurrent,
                                  const ZoneRouteInfo& info, const MatchedFilterList& matches);
std::string BuildFilterSectionHtml(const MatchedFilterList& matches);
std::string BuildIdentitySectionHtml(const ZoneRouteInfo& info);
std::string BuildJunkSectionHtml(const ZoneRouteInfo& info);
std::string BuildDetailSectionHtml(const ZoneRouteInfo& info);

// The result sentences, as plain text (not escaped).
std::string FilterResultText(const MatchedFilterList& matches);
// ruleMatch: the router's rule (RouteRule); folderText: the routing folders, zone ids
// joined with ", ".
std::string RoutingResultText(int ruleMatch, const std::string& folderText);
std::string JunkResultText(const ZoneRouteInfo& info);

// A record's findings ("rbi") and matched filters ("filters") read back; an absent
// record or child gives the empty forms.
void ReadRouteRecord(xmlNodePtr record, ZoneRouteInfo& info, MatchedFilterList& matches);

// At most n characters of the text, cut on a character boundary of the code page
// (the program's when none is given).
std::string CutToChars(const std::string& text, size_t n, const platform::CodePage* page = nullptr);
