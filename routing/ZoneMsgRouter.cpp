/*
 * Turns one routing decision into a destination folder, result fields, classifier training and a
 * log record. The engine fills a ZoneRouteInfo first, the destination is settled from it, and the
 * later steps all use that outcome, so their order matters. Two atomic pointers hold the
 * registered engine and its switches for both the router maker and the junk analysis; neither
 * pointer owns its object.
 */
#include "routing/ZoneMsgRouter.h"

#include "base/HeaderFieldList.h"
#include "content/MsgFields.h"
#include "routing/RouterCfg.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"

#include <libxml/tree.h>

#include <atomic>
#include <sstream>

namespace zonemsgrouter {
std::atomic<ZoneRouter*> g_router{nullptr};
std::atomic<RouterCfg*> g_cfg{nullptr};

// Frees a log record nobody took.
struct NodeOwner {
    xmlNodePtr node = nullptr;
    ~NodeOwner()
    {
        if (node)
            xmlFreeNode(node);
    }
};
} // namespace zonemsgrouter

void SetZoneRouter(ZoneRouter* router, RouterCfg* cfg)
{
    // The switches are stored before the engine, while readers load the engine first. A reader
    // that sees a newly registered engine therefore sees its switches too.
    zonemsgrouter::g_cfg = cfg;
    zonemsgrouter::g_router = router;
}

ZoneRouter* GetZoneRouter() { return zonemsgrouter::g_router.load(); }

std::unique_ptr<MsgRouter> NewZoneMsgRouter()
{
    ZoneRouter* router = zonemsgrouter::g_router.load();
    RouterCfg* cfg = zonemsgrouter::g_cfg.load();
    // Both are checked because a reader can run between the two stores of SetZoneRouter and find
    // only one of them set.
    if (!router || !cfg)
        return nullptr;
    // The new router keeps references, so the engine and switches must outlive it, and a later
    // SetZoneRouter does not change a router already made.
    return std::make_unique<ZoneMsgRouter>(*router, *cfg);
}

int ZoneMsgRouter::LogRule(bool filtersMatched, bool filterDecides, bool filterJunkCheck, FolderId result,
                           FolderId junk, int rulematch)
{
    // The test against 0 matters when there is no Junk folder: result and junk are then both 0 and
    // would otherwise count as a junk verdict.
    if (filterDecides)
        return filterJunkCheck && result != 0 && result == junk ? RLR_JunkFilter : RLR_EmailFilters;
    if (rulematch == RR_Junk)
        return RLR_JunkFilter;
    // Relies on the numeric order of RouteRule: 1 to 5 are the folder rules, so a recipient match
    // (3) gives RLR_Rbi, while 0 falls through to the filters' own outcome.
    if (rulematch >= RR_MailingList && rulematch <= RR_Content)
        return RLR_Rbi;
    return filtersMatched ? RLR_EmailFilters : RLR_None;
}

FolderId ZoneMsgRouter::RouteMessage(const MailRouteQuery& query, MailRouteFigures& figures)
{
    // Without a stream nothing is decided and the figures keep the caller's values.
    if (!query.stream)
        return 0;
    static const std::vector<MailFilterMatch> kNone;
    ZoneRouteInfo info;
    FolderId result = RouteMessage(query.filtersMatched, query.filterDecides, query.filterJunkCheck,
                                   query.filterTrain, query.filterFolder,
                                   query.filterMatches ? *query.filterMatches : kNone, query.train, query.message,
                                   *query.stream, query.fields, info, query.writeLog, nullptr);
    figures.junkprob = info.junkprob;
    figures.junkminprob = info.junkminprob;
    figures.destination = result;
    return result;
}

FolderId ZoneMsgRouter::RouteMessage(bool filtersMatched, bool filterDecides, bool filterJunkCheck,
                                     bool filterTrain, FolderId filterFolder,
                                     const std::vector<MailFilterMatch>& filterResults, bool train,
                                     const MsgFields* message, std::istream& stream, MsgFields* fields,
                                     ZoneRouteInfo& info, bool writeLog, xmlNodePtr* logNode)
{
    FolderMgrX* folders = GetFolderMgr();
    const FolderId junk = folders ? folders->GetSpecialFolder(SFR_Junk) : 0;
    FolderId result = 0;
    HeaderFieldList headers;
    if (filterDecides) {
        // Training is off in this call whatever the caller's train says; filterTrain is handled
        // further down, once the result is known.
        m_router.Decide(stream, true, m_cfg, false, info, headers);
        // Only a computed probability can make the filter's junk check send it to Junk.
        if (filterJunkCheck && info.junkprob >= 0 && info.junkminprob <= info.junkprob)
            result = junk;
    } else {
        // Junk outranks any folder found. Otherwise exactly one zone is needed: with none or
        // several the choice is open and the result stays 0.
        m_router.Decide(stream, true, m_cfg, train, info, headers);
        if (info.rulematch == RR_Junk)
            result = junk;
        else if (info.folder.size() == 1)
            result = ZoneToFolder(*info.folder.begin());
    }
    if (fields) {
        info.AddRouteHeaders(m_router, headers);
        for (const auto& [name, value] : headers)
            fields->SetByName(name, value, 4);
    }
    const int rule = LogRule(filtersMatched, filterDecides, filterJunkCheck, result, junk, info.rulematch);
    // Training follows the final destination: junk if the filter files into Junk or its junk check
    // sent the message there. With junk at 0 the guard keeps an unset filterFolder, also 0, from
    // matching it and training the message as junk.
    if (filterDecides && filterTrain) {
        const bool toJunk = junk != 0 && (filterFolder == junk || result == junk);
        if (toJunk) {
            m_router.TrainJunk(stream);
        } else {
            m_router.TrainLegitimate(stream);
            if (filterFolder != 0)
                m_router.TrainContent(stream, FolderToZone(filterFolder));
        }
    }
    const bool logging = IsRouteLogEnabled() && writeLog;
    RouteLogSink* log = GetRouteLogSink();
    // The record is built if the caller wants it or the log does, but only the log's own condition
    // adds it to the log below.
    if (log && (logNode || logging)) {
        zonemsgrouter::NodeOwner record{log->BuildRouteLogRecord(rule, info, filterResults, message)};
        // No filter or routing rule accounts for the destination here, so the record is given the
        // path of the folder passed in by the caller.
        if (record.node && rule == RLR_None)
            XmlSetAttrString(record.node, "folder", folders ? folders->GetFolderPath(filterFolder) : std::string());
        if (record.node && logging) {
            std::string day;
            uint32_t position = 0;
            log->AddRecord(record.node, day, position);
            // The tag points to the stored record, so it can only be set after AddRecord has
            // filled in day and position; an empty day means there is nothing to point to.
            if (!day.empty() && fields)
                fields->SetByName("X-Pelbo-Log-Tag", FormatRouteLogTag(day, position), 4);
        }
        // Ownership passes to the caller; clearing the guard's pointer keeps its destructor from
        // freeing the node just handed out.
        if (logNode) {
            *logNode = record.node;
            record.node = nullptr;
        }
    }
    return result;
}

bool RouterJunkAnalysis::Analyze(const std::string& text, double& probability, double& minimum)
{
    ZoneRouter* router = zonemsgrouter::g_router.load();
    RouterCfg* cfg = zonemsgrouter::g_cfg.load();
    if (!router || !cfg)
        return false;
    const int32_t limit = GetParamInt(PRM_Rbi_MaxAnalyzeLength);
    // A limit of 0 or less means the whole text. With a limit of 1000, a text of 5000 bytes is cut
    // to its first 1000 and one of 800 is used as it is.
    std::istringstream stream(limit > 0 && text.size() > size_t(limit) ? text.substr(0, size_t(limit)) : text);
    ZoneRouteInfo info;
    HeaderFieldList headers;
    router->Decide(stream, true, *cfg, false, info, headers);
    // Both outputs are written even when the answer is false, the probability then being negative;
    // with no engine registered they are left untouched.
    probability = info.junkprob;
    minimum = info.junkminprob;
    return info.junkprob >= 0;
}
