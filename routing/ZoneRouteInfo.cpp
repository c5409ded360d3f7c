/*
 * Collects, prints and stores the record of one routing decision. Log gathers the explanation in
 * detail, AddRouteHeaders turns the outcome into header fields, and ToXml writes an element from
 * which FromXml restores part of the record. The helpers in routeinfo fix the text forms of
 * numbers, times and rule names, so writing and reading must change together. The route clock is
 * shared by all records.
 */
#include "routing/ZoneRouteInfo.h"

#include "base/DelimitedList.h"
#include "base/HeaderFieldList.h"
#include "base/StringUtil.h"
#include "routing/ZoneRouter.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"

#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace routeinfo {

// Indexed by RouteRule, so the order must match the enum. The names are also stored in log
// elements: after a renaming, older entries would read back as RR_None.
const char* const kRuleNames[] = {"None", "Mailing list", "Sender", "Recipient", "Persona", "Content", "Junk"};

RouteClock g_clock = nullptr;

// Six significant digits are kept, so 0.123456789 is stored as 0.123457 and a value read back may
// differ slightly from the one decided on.
std::string FormatNumber(double value) { return Format("%lg", value); }

// The last part is a plain count of milliseconds, not a decimal fraction: 7 ms is written as ".7",
// and ParseTime reads it back as 7.
std::string FormatTime(const SystemTime& t)
{
    return Format("%04d-%02d-%02dT%02d:%02d:%02d.%d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.milliseconds);
}

bool ParseTime(const std::string& text, SystemTime& t)
{
    // Parsed into a local first, so a text lacking any of the seven numbers leaves the caller's
    // time unchanged.
    SystemTime read;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%d", &read.year, &read.month, &read.day, &read.hour,
                    &read.minute, &read.second, &read.milliseconds) != 7)
        return false;
    t = read;
    return true;
}

// A missing attribute or one that does not start with a number leaves value as it was, so the
// caller's default stands.
void ReadNumber(xmlNodePtr node, const char* name, double& value)
{
    std::string text;
    if (XmlGetAttrStringOpt(node, name, text))
        std::sscanf(text.c_str(), "%lg", &value);
}

SystemTime UtcNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    SystemTime t;
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    // Taken from the same clock reading as the seconds, so the two parts belong to one instant.
    t.milliseconds = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

} // namespace routeinfo

std::string RouteRuleName(int rule)
{
    return rule >= 0 && rule <= 6 ? routeinfo::kRuleNames[rule] : routeinfo::kRuleNames[0];
}

int RouteRuleFromName(const std::string& name)
{
    for (int rule = 0; rule <= 6; ++rule)
        if (StrICmp(name.c_str(), routeinfo::kRuleNames[rule]) == 0)
            return rule;
    return RR_None;
}

// Returns the clock it replaces so that a caller can put it back; null restores the system's local
// time.
RouteClock SetRouteClock(RouteClock clock)
{
    RouteClock previous = routeinfo::g_clock;
    routeinfo::g_clock = clock;
    return previous;
}

SystemTime RouteLocalTime() { return routeinfo::g_clock ? routeinfo::g_clock() : LocalSystemTimeNow(); }

std::string JoinZoneSet(const ZoneSet& zones)
{
    std::string joined;
    for (const std::string& zone : zones) {
        if (!joined.empty())
            joined += ", ";
        joined += zone;
    }
    return joined;
}

// Adds to the set without clearing it. For "a, ,b" the blank middle item is dropped and a and b
// are inserted; an id already present in another case changes nothing.
void SplitZoneSet(const std::string& text, ZoneSet& zones)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        // The last item has no comma after it, so it ends at the end of the text; start then
        // becomes size + 1, which ends the loop.
        if (comma == std::string::npos)
            comma = text.size();
        std::string item = Trim(std::string_view(text).substr(start, comma - start));
        if (!item.empty())
            zones.insert(item);
        start = comma + 1;
    }
}

ZoneSet IntersectZoneSets(const ZoneSet& a, const ZoneSet& b)
{
    ZoneSet both;
    for (const std::string& zone : a)
        if (b.count(zone))
            both.insert(zone);
    return both;
}

ZoneRouteInfo::ZoneRouteInfo() : datetime(RouteLocalTime()) {}

// Lines are only ever appended, so detail reads in the order of the calls. The indentation comes
// from depth, which LeaveLevel raises and lowers around each stage.
void ZoneRouteInfo::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStrV(format, args);
    va_end(args);
    std::string line;
    if (GetParamBool(PRM_Debugging_TimestampRouting))
        line = routeinfo::FormatTime(routeinfo::UtcNow()) + ": ";
    // At depth 2 the text is indented by six spaces. The test also keeps a negative depth from
    // turning into a huge unsigned count.
    if (depth > 0)
        line.append(size_t(depth) * 3, ' ');
    line += text;
    line += "\n";
    detail += line;
}

void ZoneRouteInfo::AddRouteHeaders(const ZoneRouter& router, HeaderFieldList& headers) const
{
    headers.AddField("X-Pelbo-Junk-Probability", router.FormatProbability(junkprob));
    if (!senderfolders.empty())
        headers.AddField("X-Pelbo-Folder-Sender", JoinZoneSet(senderfolders));
    if (!personafolders.empty())
        headers.AddField("X-Pelbo-Folder-Persona", JoinZoneSet(personafolders));
    if (!recipientfolders.empty())
        headers.AddField("X-Pelbo-Folder-Recipient", JoinZoneSet(recipientfolders));
    // The sets above are reported whatever the outcome, but a reason and a folder are given only
    // for a settled choice; two candidate folders give neither.
    if (folder.size() != 1)
        return;
    const std::string& zone = *folder.begin();
    const FolderId junk = router.GetJunkFolder();
    // Compared as folder ids, not as zone text. A sender rule that leads to the Junk folder is
    // therefore reported as "Junk" and not "Sender"; a junk id of 0 matches nothing.
    std::string reason = junk != 0 && ZoneToFolder(zone) == junk ? "Junk" : RouteRuleName(rulematch);
    if (!reason.empty())
        headers.AddField("X-Pelbo-Folder-Reason", reason);
    headers.AddField("X-Pelbo-Folder", zone);
}

// Only part of the record is stored. The sender, recipient and persona sets and the mailing list
// fields are not written, so a record read back has them at their initial values.
xmlNodePtr ZoneRouteInfo::ToXml() const
{
    using namespace routeinfo;
    InitXmlLibrary();
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "rbi");
    XmlSetAttrString(node, "junkprob", FormatNumber(junkprob));
    XmlSetAttrString(node, "junkminprob", FormatNumber(junkminprob));
    XmlSetAttrString(node, "rulematch", RouteRuleName(rulematch));
    if (!folder.empty())
        XmlSetAttrString(node, "folder", JoinZoneSet(folder));
    if (!detail.empty()) {
        xmlNodePtr child = xmlNewChild(node, nullptr, BAD_CAST "detail", nullptr);
        XmlSetNodeText(child, detail);
    }
    if (!messageid.empty())
        XmlSetAttrString(node, "messageid", messageid);
    XmlSetAttrString(node, "datetime", FormatTime(datetime));
    // xmlAddChild makes the address element part of this tree, so freeing the "rbi" node frees it
    // as well.
    if (!emaddrs.empty())
        xmlAddChild(node, emaddrs.ToXml("emaddrs"));
    XmlSetAttrString(node, "contentminprob", FormatNumber(contentminprob));
    if (!contents.empty()) {
        xmlNodePtr list = xmlNewChild(node, nullptr, BAD_CAST "contents", nullptr);
        for (const ContentCandidate& candidate : contents) {
            xmlNodePtr child = xmlNewChild(list, nullptr, BAD_CAST "content", nullptr);
            XmlSetAttrString(child, "consider", candidate.consider ? "true" : "false");
            XmlSetAttrString(child, "folder", candidate.folder);
            XmlSetAttrString(child, "prob", FormatNumber(candidate.prob));
        }
    }
    return node;
}

// Meant for a fresh record: folder and contents are added to rather than replaced, so reading a
// second element into the same record would mix the two.
void ZoneRouteInfo::FromXml(xmlNodePtr element)
{
    using namespace routeinfo;
    if (!element)
        return;
    ReadNumber(element, "junkprob", junkprob);
    ReadNumber(element, "junkminprob", junkminprob);
    std::string text;
    // A name that is present but unknown sets the rule to RR_None, whereas an absent attribute
    // leaves the current rule alone.
    if (XmlGetAttrStringOpt(element, "rulematch", text))
        rulematch = RouteRuleFromName(text);
    if (XmlGetAttrStringOpt(element, "folder", text))
        SplitZoneSet(text, folder);
    if (xmlNodePtr child = XmlFindChild(element, "detail"))
        detail = XmlGetNodeValue(child);
    if (XmlGetAttrStringOpt(element, "messageid", text))
        messageid = text;
    // The result is ignored on purpose of keeping a value: if the text does not parse, datetime
    // stays at the time the record was constructed.
    if (XmlGetAttrStringOpt(element, "datetime", text))
        ParseTime(text, datetime);
    if (xmlNodePtr child = XmlFindChild(element, "emaddrs"))
        emaddrs.FromXml(child);
    ReadNumber(element, "contentminprob", contentminprob);
    if (xmlNodePtr list = XmlFindChild(element, "contents")) {
        for (xmlNodePtr child = list->children; child; child = child->next) {
            // The child list can also hold text nodes, such as the white space of an indented
            // file, so everything but "content" elements is passed over.
            if (child->type != XML_ELEMENT_NODE || !XmlNameIs(child->name, "content"))
                continue;
            // A new candidate for each element, so an attribute missing from one falls back to the
            // defaults (considered, no folder, -1) and not to the previous element's values.
            ContentCandidate candidate;
            XmlGetAttrBool(child, "consider", candidate.consider);
            XmlGetAttrStringOpt(child, "folder", candidate.folder);
            ReadNumber(child, "prob", candidate.prob);
            contents.push_back(candidate);
        }
    }
}

// The sort is stable, so equal probabilities keep the order in which they were added: 0.4, 0.9,
// 0.4 becomes 0.9 and then the two 0.4 entries as they stood. A candidate still at -1 goes behind
// those with a computed probability.
void ZoneRouteInfo::SortContents()
{
    std::stable_sort(contents.begin(), contents.end(),
                     [](const ContentCandidate& a, const ContentCandidate& b) { return a.prob > b.prob; });
}
