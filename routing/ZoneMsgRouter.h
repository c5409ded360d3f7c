// The router a mail retrieval task routes each received message with: it runs the
// zone module's routing engine over the message, sets the result fields into the
// message, trains the classifiers as a deciding filter asks, and hands the decision to
// the routing log. The zone module registers its engine and its switches here at
// start-up; until then no router is made and mail goes where the filters say.
#pragma once

#include "articles/folder/Refilter.h"
#include "routing/RouteLogSink.h"
#include "routing/ZoneRouter.h"
#include "sessions/GetMail.h"

#include <istream>
#include <memory>
#include <vector>

class RouterCfg;

class ZoneMsgRouter : public MsgRouter {
public:
    ZoneMsgRouter(ZoneRouter& router, RouterCfg& cfg) : m_router(router), m_cfg(cfg) {}

    // A received message: a fresh record, trained unless a filter decided, logged.
    FolderId RouteMessage(const MailRouteQuery& query, MailRouteFigures& figures) override;

    // The whole form. filterDecides: a filter of high enough priority decided, so
    // routing only analyses and only that filter's junk check may send the message
    // to the Junk folder. fields (may be null) receive the result fields; logNode (may
    // be null) receives the log record, which is made for it even with logging off.
    // The destination chosen by routing, 0 for none.
    FolderId RouteMessage(bool filtersMatched, bool filterDecides, bool filterJunkCheck, bool filterTrain,
                          FolderId filterFolder, const std::vector<MailFilterMatch>& filterResults, bool train,
                          const MsgFields* message, std::istream& stream, MsgFields* fields, ZoneRouteInfo& info,
                          bool writeLog, xmlNodePtr* logNode);

    // The summary of a routing for the log.
    static int LogRule(bool filtersMatched, bool filterDecides, bool filterJunkCheck, FolderId result,
                       FolderId junk, int rulematch);

private:
    ZoneRouter& m_router;
    RouterCfg& m_cfg;
};

// The zone module's engine and switches (null: none, no message is routed).
void SetZoneRouter(ZoneRouter* router, RouterCfg* cfg);
ZoneRouter* GetZoneRouter();

// The retrieval task's router maker: a router over the registered engine, null when
// none is registered.
std::unique_ptr<MsgRouter> NewZoneMsgRouter();

// Re-filtering's junk analysis through the routing decision: the text (at most
// [Rbi] MaxAnalyzeLength bytes of it) decided without training; false when no
// probability was computed.
class RouterJunkAnalysis : public JunkAnalysis {
public:
    bool Analyze(const std::string& text, double& probability, double& minimum) override;
};
