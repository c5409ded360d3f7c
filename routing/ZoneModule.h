// The zone module: the one owner of the objects that judge and file received mail.
// It holds the junk filter, the content classifier, the routing switches, the router,
// the routing log, the address import and export service and the junk score scale
// for the life of the process (never destroyed: the mail download's thread may still
// reach them while the program exits). Its start-up step loads the address book and
// both classifier files, converts an older "junkfilter.xml" once, pushes the
// [JunkFilter], [ContentFilter] and [Rbi] parameters into their elements, registers
// the router, re-filtering's junk analysis and the store's view of the content
// classifier, and prunes the routing log; its shut-down step stops routing new mail,
// waits for a decision under way and saves both classifier files.
//
// A classifier file that reads as damaged is copied aside ("<name>.damaged-<time>")
// and removed, the user is told once, and the classifier starts empty; it writes a
// new file at its next save.
#pragma once

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/AddressBookWindow.h"
#include "junk/AnnoyFilter.h"
#include "routing/FilterScore.h"
#include "routing/ZabHelper.h"
#include "routing/RouterCfg.h"
#include "routing/ZoneFilter.h"
#include "routing/ZoneMsgRouter.h"
#include "routing/ZoneRouter.h"
#include "routing/log/RouterLogMgr.h"

#include <string>

class ParamsChangedEvent;

// The address import and export the address book's commands call: the dialogs
// registered with SetAddressImportRunner and SetAddressExportRunner.
class PelboImportExportMgr : public IImportExportMgr {
public:
    void ImportAddresses(wxWindow* parent) override;
    void ExportAddressBook(wxWindow* parent) override;
};

class ZonePelboStatics : public Subscriber<AddressBookWindow> {
public:
    ZonePelboStatics();
    ZonePelboStatics(const ZonePelboStatics&) = delete;
    ZonePelboStatics& operator=(const ZonePelboStatics&) = delete;

    // The window's closing notice (AddressBookWindow::kClosing) while it is the open
    // one: the module forgets it. Every other notice is ignored.
    void Notify(AddressBookWindow* source, int code) override;

    AnnoyFilter junkFilter;
    ZoneFilter contentFilter;
    ZoneFilterAdapter contentView{contentFilter};
    // The address book's window settings, the window layouts' document.
    ZabHelper zabHelper;
    RouterCfg routerCfg;
    ZoneRouter router;
    // The open address-book window; null when none is open.
    AddressBookWindow* addressBookWindow = nullptr;
    RouterLogMgr routeLog;
    PelboImportExportMgr importExport;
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
// The window settings document, read again first when it changed.
ZabHelper& GetZabHelper();

// Writes the junk-filter parameters into the junk filter's settings element, and the
// routing switches into the router's.
void PushJunkFilterParams();
void PushRouterParams();
// The other way: the settings elements' values into the parameters (not committed).
void PullJunkFilterParams();
void PullContentFilterParams();
// The application's notice of committed parameters: the junk-filter group or the
// routing switches pushed again when one of theirs changed. The content classifier
// keeps the settings it started with until the next start.
void OnZoneParamsChanged(ParamsChangedEvent& event);

// Start-up over the data directory: the address book loaded, an older
// "junkfilter.xml" converted, the classifiers loaded (damaged files set aside and
// reported with 13841 and 13842), the window settings document loaded as the window
// layouts' document (with the screen's metrics, saved), the statistics' start set once,
// the settings pushed, the router, the junk analysis and the classifier's store view
// registered, the routing log's folder set and pruned. Always true; errors other than
// a damaged file propagate.
bool InitZoneModule(const std::string& dataDir);
// Shut-down: no new mail is routed (a message handed over from now on is refused, and
// its retrieval leaves it on the server), a decision under way is waited for, both
// classifier files are saved (a save that fails is written to the start log), the
// route log window and an open address-book window are closed and the window
// settings document saved.
void ShutdownZoneModule();

// Asked before the program closes: true when it may. Unsaved contact editors of the
// open address-book window are offered for saving (13647): Cancel, or an editor that
// refuses to close, keeps the program running.
bool QueryCloseAddressBook();
// Opens the address-book window, or brings the open one to the front.
void ShowAddressBookWindow();
