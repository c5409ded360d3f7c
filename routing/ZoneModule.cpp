#include "routing/ZoneModule.h"

#include "addressbook/windows/ContactEditor.h"
#include "addressbook/windows/ContactGridDialog.h"
#include "addressbook/windows/PickAddressPanel.h"
#include "articles/folder/Refilter.h"
#include "base/StartLog.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "junk/BayesFilterCfg.h"
#include "platform/OsPath.h"
#include "routing/FilterAnalysisInfo.h"
#include "routing/log/RouteLogWindow.h"
#include "routing/training/TrainingCommands.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/RoutingServices.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeProps.h"
#include "shell/app/AppSteps.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>
#include <wx/app.h>
#include <wx/defs.h>

namespace zonemodule {

const ParamId kJunkFilterParams[] = {
    PRM_JunkFilter_ProbCalcType,     PRM_JunkFilter_SigWords,          PRM_JunkFilter_UseUnknownWords,
    PRM_JunkFilter_UnknownWordProb,  PRM_JunkFilter_MailBias,          PRM_JunkFilter_CountMultiple,
    PRM_JunkFilter_MinOccurrences,   PRM_JunkFilter_MinJunkProb,       PRM_JunkFilter_PruneSize,
    PRM_JunkFilter_TrainOnError,     PRM_JunkFilter_TrainAlways,       PRM_JunkFilter_TrainSpeedLimitMs,
    PRM_JunkFilter_SaveSpeedLimitMs, PRM_JunkFilter_PruneSpeedLimitMs, PRM_JunkFilter_Verbose,
};

// The content classifier's group, the same keys as the junk filter's without Verbose.
const ParamId kContentFilterParams[] = {
    PRM_ContentFilter_ProbCalcType,     PRM_ContentFilter_SigWords,          PRM_ContentFilter_UseUnknownWords,
    PRM_ContentFilter_UnknownWordProb,  PRM_ContentFilter_MailBias,          PRM_ContentFilter_CountMultiple,
    PRM_ContentFilter_MinOccurrences,   PRM_ContentFilter_MinJunkProb,       PRM_ContentFilter_PruneSize,
    PRM_ContentFilter_TrainOnError,     PRM_ContentFilter_TrainAlways,       PRM_ContentFilter_TrainSpeedLimitMs,
    PRM_ContentFilter_SaveSpeedLimitMs, PRM_ContentFilter_PruneSpeedLimitMs,
};

const ParamId kRouterParams[] = {
    PRM_Rbi_FilterJunk,     PRM_Rbi_EnableRbi,      PRM_Rbi_AnalyzeSender,         PRM_Rbi_AnalyzeRecipient,
    PRM_Rbi_AnalyzePersona, PRM_Rbi_AnalyzeContent, PRM_Rbi_IsContentTieBreakOnly,
};

template <size_t N>
void PushParams(const ParamId (&ids)[N], xmlNodePtr node)
{
    if (node)
        WriteParamsToXml(ids, int(N), node);
}

template <size_t N>
bool AnyChanged(const ParamId (&ids)[N], const ParamsChangedEvent& event)
{
    return std::any_of(std::begin(ids), std::end(ids), [&](ParamId id) { return event.IsChanged(id); });
}

bool CanRead(const std::string& path) { return ::access(platform::ToOsPath(path).c_str(), R_OK) == 0; }

// The older classifier file carried over once: never over a file that exists.
void CopyOldContentFile(const std::string& from, const std::string& to)
{
    if (CanRead(to) || !CanRead(from))
        return;
    const int in = ::open(platform::ToOsPath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const int out = ::open(platform::ToOsPath(to).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            ok = w > 0;
            done += ok ? w : 0;
        }
    }
    if (out >= 0) {
        ok = ::fsync(out) == 0 && ok;
        ::close(out);
        // A half copy would read as a damaged classifier: none is better.
        if (!ok)
            ::unlink(platform::ToOsPath(to).c_str());
    }
    ::close(in);
    if (!ok)
        StartLog::Write("The older content classifier " + from + " could not be copied to " + to);
}

void ReportDamaged(uint32_t msgId, const std::string& path, const std::string& copy)
{
    StartLog::Write("Damaged classifier file " + path + " set aside as " + copy);
    MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, msgId, path.c_str(), copy.c_str());
}

// The older junk-filter settings file carries its own "converted" marker: while it
// reads false its settings become the program's, once. A file without the marker, or
// one that does not load, is left as it is.
void ConvertOldJunkSettings(const std::string& path)
{
    if (!CanRead(path))
        return;
    XmlDocNodeObj document;
    if (!document.Load(path))
        return;
    xmlNodePtr root = document.GetNode();
    bool converted = true;
    if (!root || !XmlGetAttrBool(root, "converted", converted) || converted)
        return;
    // Every setting the file lacks takes its default before it is read.
    BayesFilterCfg settings(root);
    ReadParamsFromXml(kJunkFilterParams, int(std::size(kJunkFilterParams)), root);
    // The settings are kept before the file says they were: a failure in between
    // converts again at the next start rather than losing them.
    CommitParams();
    XmlSetAttrBool(root, "converted", true);
    settings.Detach();
    if (!document.Save())
        StartLog::Write("The converted junk-filter settings file " + path + " could not be saved");
}

// Routing work is taken only while the module runs. Closing waits for the decisions
// under way, so that what they trained is in the files the shut-down saves.
class RoutingGate {
public:
    bool Enter()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open)
            return false;
        ++m_inFlight;
        return true;
    }
    void Leave()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_inFlight == 0)
            m_idle.notify_all();
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }
    void Close()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_open = false;
        m_idle.wait(lock, [this] { return m_inFlight == 0; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_open = false;
    int m_inFlight = 0;
};

RoutingGate& Gate()
{
    static RoutingGate* gate = new RoutingGate;
    return *gate;
}

// The retrieval's router while the module runs: a message handed over after the
// shut-down began is refused, so its retrieval leaves it on the server.
class ModuleMsgRouter : public ZoneMsgRouter {
public:
    using ZoneMsgRouter::ZoneMsgRouter;
    using ZoneMsgRouter::RouteMessage;

    FolderId RouteMessage(const MailRouteQuery& query, MailRouteFigures& figures) override
    {
        if (!Gate().Enter())
            throw std::runtime_error("Mail routing has stopped: the program is closing");
        struct Leave {
            ~Leave() { Gate().Leave(); }
        } leave;
        return ZoneMsgRouter::RouteMessage(query, figures);
    }
};

std::unique_ptr<MsgRouter> NewModuleMsgRouter()
{
    if (!Gate().IsOpen())
        return nullptr;
    ZonePelboStatics& module = GetZonePelboStatics();
    return std::make_unique<ModuleMsgRouter>(module.router, module.routerCfg);
}

// Bound once and never unbound: the shut-down runs inside the application's own
// event handlers, whose table must not change under them. While the module is not
// running the notice changes nothing.
bool g_paramsBound = false;
std::atomic<bool> g_running{false};

void BindParamsNotice()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app || g_paramsBound)
        return;
    app->Bind(PELBO_EVT_PARAMS_CHANGED, &OnZoneParamsChanged);
    g_paramsBound = true;
}

void SaveWindowSettings(ZonePelboStatics& module)
{
    if (module.zabHelper.GetNode() && !module.zabHelper.Save())
        StartLog::Write("The address book's window settings could not be saved");
}

// Ends the module's hold on the window without destroying it.
void ForgetAddressBookWindow(ZonePelboStatics& module)
{
    AddressBookWindow* window = module.addressBookWindow;
    module.addressBookWindow = nullptr;
    if (window)
        window->Unsubscribe(&module);
}

} // namespace zonemodule

using namespace zonemodule;

void PelboImportExportMgr::ImportAddresses(wxWindow* parent) { RunAddressImport(parent); }

void PelboImportExportMgr::ExportAddressBook(wxWindow* parent) { RunAddressExport(parent); }

ZonePelboStatics::ZonePelboStatics() : routeLog(GetParamInt(PRM_EMailFilters_LogType))
{
    // Never a relative folder, even before the start-up sets it.
    routeLog.SetLogDir(GetParamString(PRM_EMailFilters_LogPath));
}

void ZonePelboStatics::Notify(AddressBookWindow* source, int code)
{
    if (code != AddressBookWindow::kClosing || !addressBookWindow || source != addressBookWindow)
        return;
    SaveWindowSettings(*this);
    ForgetAddressBookWindow(*this);
}

ZonePelboStatics& GetZonePelboStatics()
{
    static ZonePelboStatics* module = new ZonePelboStatics;
    return *module;
}

AnnoyFilter& GetAnnoyFilter()
{
    AnnoyFilter& filter = GetZonePelboStatics().junkFilter;
    filter.ReloadIfChanged();
    return filter;
}

ZoneFilter& GetContentClassifier()
{
    ZoneFilter& filter = GetZonePelboStatics().contentFilter;
    filter.ReloadIfChanged();
    return filter;
}

RouterCfg& GetRouterCfg() { return GetZonePelboStatics().routerCfg; }

RouterLogMgr* GetRouterLogMgr() { return &GetZonePelboStatics().routeLog; }

ZabHelper& GetZabHelper()
{
    ZabHelper& helper = GetZonePelboStatics().zabHelper;
    helper.ReloadIfChanged();
    return helper;
}

void PushJunkFilterParams() { PushParams(kJunkFilterParams, GetZonePelboStatics().junkFilter.cfg.GetNode()); }

void PushRouterParams() { PushParams(kRouterParams, GetZonePelboStatics().routerCfg.GetNode()); }

void PullJunkFilterParams()
{
    if (xmlNodePtr node = GetZonePelboStatics().junkFilter.cfg.GetNode())
        ReadParamsFromXml(kJunkFilterParams, int(std::size(kJunkFilterParams)), node);
}

void PullContentFilterParams()
{
    if (xmlNodePtr node = GetZonePelboStatics().contentFilter.GetConfig().GetNode())
        ReadParamsFromXml(kContentFilterParams, int(std::size(kContentFilterParams)), node);
}

void OnZoneParamsChanged(ParamsChangedEvent& event)
{
    event.Skip();
    if (!g_running)
        return;
    if (AnyChanged(kJunkFilterParams, event))
        PushJunkFilterParams();
    if (AnyChanged(kRouterParams, event))
        PushRouterParams();
}

bool InitZoneModule(const std::string& dataDir)
{
    ZonePelboStatics& module = GetZonePelboStatics();
    const std::string dir = dataDir.empty() || dataDir.back() == '/' ? dataDir : dataDir + "/";

    ForgetAddressBookWindow(module);
    LoadProgramAddressBook(dir);
    // The contact links of reports and the address checks edit contacts here.
    SetContactEditorRunner(&RunContactGridDialog);
    // The composition window picks its recipients from the book.
    InstallPickAddressDialog();
    ZabMgr::Program().SetImportExportMgr(&module.importExport);

    ConvertOldJunkSettings(dir + "junkfilter.xml");
    PushJunkFilterParams();
    const std::string junkPath = dir + "junk.zf";
    module.junkFilter.LoadDictionary(junkPath);
    std::string copy;
    if (module.junkFilter.MoveDamagedFileAside(copy))
        ReportDamaged(13841, junkPath, copy);

    PushParams(kContentFilterParams, module.contentFilter.GetConfig().GetNode());
    const std::string contentPath = dir + "content.zf";
    CopyOldContentFile(dir + "zone.zf", contentPath);
    module.contentFilter.Load(contentPath, ZabMgr::Program().GetZoneMgr());
    if (module.contentFilter.MoveDamagedFileAside(copy))
        ReportDamaged(13842, contentPath, copy);
    module.contentFilter.SetRecomputeInterval(
        uint32_t(std::max(1, GetParamInt(PRM_ContentFilter_AddMsgCountToUpdate))));

    module.zabHelper.Load();
    GetWindowLayoutManager().SetDocument(&module.zabHelper);

    if (GetParamString(PRM_JunkStats_StartDate).empty()) {
        GetFilterAnalysisInfo().SetStartDateOnce();
        CommitParams();
    }

    module.router.Init(&ZabMgr::Program(), &module.junkFilter, &module.contentFilter, &module.score);
    PushRouterParams();
    SetZoneFilter(&module.contentView);
    SetJunkAnalysis(&module.junkAnalysis);
    SetZoneRouter(&module.router, &module.routerCfg);
    // Moves of messages train the filters; the training commands reach them.
    InstallTrainingCommands();
    Gate().Open();
    SetZoneMsgRouterFactory(&NewModuleMsgRouter);
    g_running = true;
    BindParamsNotice();

    module.routeLog.SetLogDir(GetParamString(PRM_EMailFilters_LogPath));
    module.routeLog.Prune(GetParamInt(PRM_EMailFilters_LogDaysToKeep));
    return true;
}

void ShutdownZoneModule()
{
    ZonePelboStatics& module = GetZonePelboStatics();
    g_running = false;
    // A retrieval that starts from now on files mail where the filters say; one under
    // way has its next message refused, and the decision it is making now ends first.
    SetZoneRouter(nullptr, nullptr);
    SetMessageRouting(nullptr);
    Gate().Close();
    // Only once no decision runs: a decision holds the computed properties it asks.
    DestroyNodePropRegistry();
    if (!module.junkFilter.Save())
        StartLog::Write("The junk filter's words could not be saved to " + module.junkFilter.DictionaryPath());
    if (!module.contentFilter.Save())
        StartLog::Write("The content classifier could not be saved to " + module.contentFilter.GetFilePath());
    CloseRouteLogWindow();
    if (AddressBookWindow* window = module.addressBookWindow) {
        ForgetAddressBookWindow(module);
        window->QueryCloseEditors();
        window->SaveDividers();
        window->DestroyWindow();
    }
    SaveWindowSettings(module);
    // The layouts' document stays the module's; the manager goes.
    DestroyWindowLayoutManager();
}

bool QueryCloseAddressBook()
{
    AddressBookWindow* window = GetZonePelboStatics().addressBookWindow;
    if (!window || !window->HasUnsavedEditors())
        return true;
    const int answer = MessageBoxMsg(nullptr, wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE, 0, 13647);
    if (answer != ID_RESULT_YES && answer != ID_RESULT_NO)
        return false;
    return window->CloseEditors(answer == ID_RESULT_YES);
}

void ShowAddressBookWindow()
{
    ZonePelboStatics& module = GetZonePelboStatics();
    if (module.addressBookWindow) {
        module.addressBookWindow->BringToFront();
        return;
    }
    AddressBookWindowPlace place;
    place.caption = "Pelbo";
    place.x = 100;
    place.y = 100;
    place.width = 800;
    place.height = 600;
    place.icon = "ICON_ADRSBOOK";
    AddressBookWindow* window = MakeAddressBookWindow(*ZabMgr::Get(), place);
    if (!window)
        return;
    module.addressBookWindow = window;
    window->Subscribe(&module);
}

namespace zonemodule {
const bool g_registered =
    (SetStartupHook(StartupStep::ZoneModule,
                    [] {
                        InitZoneModule(HomePath(""));
                        return 0;
                    }),
     SetShutdownHook(ShutdownStep::ZoneModule, [](const ExitOptions&) { ShutdownZoneModule(); }),
     SetMayExitHook(&QueryCloseAddressBook), true);
} // namespace zonemodule
