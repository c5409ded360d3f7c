// The zone module: the one owner of the objects that judge and file received mail.
// It holds the junk filter, the content classifier, the routing switches, the router
// and the junk score scale for the life of the process (never destroyed: the mail
// download's thread may still reach them while the program exits). Its start-up step
// loads the address book and both classifier files, pushes the [JunkFilter],
// [ContentFilter] and [Rbi] parameters into their elements and registers the router,
// re-filtering's junk analysis and the store's view of the content classifier; its
// shut-down step stops routing new mail and saves both classifier files.
//
// A classifier file that reads as damaged is copied aside ("<name>.damaged-<time>")
// and removed, the user is told once, and the classifier starts empty; it writes a
// new file at its next save.
#pragma once

#include "junk/AnnoyFilter.h"
#include "routing/FilterScore.h"
#include "routing/RouterCfg.h"
#include "routing/ZoneFilter.h"
#include "routing/ZoneMsgRouter.h"
#include "routing/ZoneRouter.h"

#include <string>

class ZonePelboStatics {
public:
    ZonePelboStatics() = default;
    ZonePelboStatics(const ZonePelboStatics&) = delete;
    ZonePelboStatics& operator=(const ZonePelboStatics&) = delete;

    AnnoyFilter junkFilter;
    ZoneFilter contentFilter;
    ZoneFilterAdapter contentView{contentFilter};
    RouterCfg routerCfg;
    ZoneRouter router;
    LogarithmicFilterScore score;
    RouterJunkAnalysis junkAnalysis;
};

// The module, made on first use.
ZonePelboStatics& GetZonePelboStatics();

// The junk filter, its dictionary read again first when another process rewrote it.
AnnoyFilter& GetAnnoyFilter();
// The content classifier, read again first when another process rewrote its file.
ZoneFilter& GetContentClassifier();
RouterCfg& GetRouterCfg();

// Writes the junk-filter parameters into the junk filter's settings element, and the
// routing switches into the router's.
void PushJunkFilterParams();
void PushRouterParams();

// Start-up over the data directory: the classifiers loaded (damaged files set aside
// and reported with 13841 and 13842), the settings pushed, the router, the junk
// analysis and the classifier's store view registered. The address book must be
// loaded before (the router asks it). Always true; errors other than a damaged file
// propagate.
bool InitZoneModule(const std::string& dataDir);
// Shut-down: no new mail is routed and both classifier files are saved; a save that
// fails is written to the start log.
void ShutdownZoneModule();
