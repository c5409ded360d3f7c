#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/DynamicMenu.h"
#include "shell/frame/MainWin.h"
#include "tasks/TaskMgr.h"
#include "tests/shell/ComposerDouble.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"
#include "ui/resources/ControlPanel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>

namespace {

// The main window with the focus where the test puts it.
class TestFrame : public PelboMainWinX {
public:
    wxWindow* focus = nullptr;
    wxWindow* FindFocusedWindow() const override { return focus; }
};

// Records the order in which the stops of the routing see a command; each lets it go
// on unless it is the one told to take it.
struct Trace {
    std::vector<std::string> stops;
    std::string taker;
    void See(const std::string& stop, wxEvent& event)
    {
        stops.push_back(stop);
        event.Skip(stop != taker);
    }
};

class TracingHandler : public GlobalCmdEvtHandler {
public:
    TracingHandler(Trace& trace, std::string name) : m_trace(trace), m_name(std::move(name))
    {
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_trace.See(m_name, e); });
    }

private:
    Trace& m_trace;
    std::string m_name;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
    }
};

} // namespace

TEST_F(FrameTest, CommandsTravelFocusGlobalHandlersFrameThenApplication)
{
    auto* frame = new TestFrame();
    auto* panel = new wxPanel(frame);
    auto* control = new wxButton(panel, wxID_ANY, "focus");
    frame->focus = control;
    Trace trace;
    control->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { trace.See("control", e); });
    panel->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { trace.See("panel", e); });
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { trace.See("frame", e); });
    auto onApp = [&](wxCommandEvent& e) { trace.See("application", e); };
    wxTheApp->Bind(wxEVT_MENU, onApp, 12345);
    {
        TracingHandler older(trace, "older global");
        TracingHandler newer(trace, "newer global");
        struct Case {
            std::string taker;
            std::vector<std::string> stops;
        } cases[] = {
            {"", {"control", "panel", "newer global", "older global", "frame", "application"}},
            {"panel", {"control", "panel"}},
            {"newer global", {"control", "panel", "newer global"}},  // the older never sees it
            {"frame", {"control", "panel", "newer global", "older global", "frame"}},
        };
        for (const auto& c : cases) {
            trace.stops.clear();
            trace.taker = c.taker;
            wxCommandEvent command(wxEVT_MENU, 12345);
            frame->ProcessEvent(command);
            EXPECT_EQ(trace.stops, c.stops) << "taken by " << c.taker;
        }
        // With no focused window the global handlers come first.
        frame->focus = nullptr;
        trace.stops.clear();
        trace.taker = "frame";
        wxCommandEvent command(wxEVT_MENU, 12345);
        frame->ProcessEvent(command);
        EXPECT_EQ(trace.stops, (std::vector<std::string>{"newer global", "older global", "frame"}));
    }
    wxTheApp->Unbind(wxEVT_MENU, onApp, 12345);
    frame->Destroy();
}

TEST_F(FrameTest, ACommandHandedBackToTheFrameDoesNotLoop)
{
    auto* frame = new TestFrame();
    auto* control = new wxButton(frame, wxID_ANY, "focus");
    frame->focus = control;
    int seen = 0;
    control->Bind(wxEVT_MENU, [&](wxCommandEvent& e) {
        ++seen;
        // A document window that hands the event back to the frame.
        EXPECT_FALSE(frame->ProcessEvent(e));
        e.Skip();
    });
    bool frameSaw = false;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { frameSaw = true; }, 12346);
    wxCommandEvent command(wxEVT_MENU, 12346);
    EXPECT_TRUE(frame->ProcessEvent(command));
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(frameSaw);
    frame->Destroy();
}

TEST_F(FrameTest, UnansweredProgramCommandsAreDisabled)
{
    auto* frame = new TestFrame();
    struct Case {
        int id;
        bool answered;
        bool setsEnabled;
        bool enabled;
    } cases[] = {
        {10000, false, true, false},  // nobody answers: disabled
        {9999, false, false, false},  // below the program's range: left alone
        {12000, true, true, true},    // answered by a handler
    };
    frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, 12000);
    for (const auto& c : cases) {
        wxUpdateUIEvent update(c.id);
        frame->ProcessEvent(update);
        EXPECT_EQ(update.GetSetEnabled(), c.setsEnabled) << c.id;
        if (c.setsEnabled) {
            EXPECT_EQ(update.GetEnabled(), c.enabled) << c.id;
        }
    }
    // A menu item takes the answer only from an update the frame reports handled, as
    // when the toolkit opens the menu: nobody's answer must grey it there too.
    auto* menu = new wxMenu;
    menu->Append(10000, "unanswered");
    menu->Append(12000, "answered");
    frame->GetMenuBar()->Append(menu, "Test");
    menu->UpdateUI();
    EXPECT_FALSE(menu->IsEnabled(10000));
    EXPECT_TRUE(menu->IsEnabled(12000));
    frame->Destroy();
}

TEST_F(FrameTest, TheMenusComeFromTheArchiveWithTheirHelpTexts)
{
    auto* frame = new TestFrame();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar);
    std::vector<std::string> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        titles.push_back(WxToAnsi(wxMenuItem::GetLabelText(bar->GetMenuLabel(i))));
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Action", "Options", "Help", "Window"}));
    // The markers the dynamic menus look for.
    EXPECT_EQ(GetMenuItemAt(bar->GetMenu(1), 0)->GetId(), CM_EDITUNDO);
    EXPECT_EQ(GetMenuItemAt(bar->GetMenu(2), 0)->GetId(), CM_VIEWZOOM);
    EXPECT_EQ(GetMenuItemAt(bar->GetMenu(5), 0)->GetId(), CM_HELPCONTENTS);
    wxMenu* action = bar->GetMenu(3);
    EXPECT_EQ(GetMenuItemAt(GetMenuItemAt(action, 0)->GetSubMenu(), 0)->GetId(), CM_UPDATESUBSCRIBED);
    // The Options command heads the Options menu, where the diagnostic items join it.
    EXPECT_EQ(GetMenuItemAt(bar->GetMenu(4), 0)->GetId(), CM_CONFIG);
    EXPECT_EQ(bar->FindMenuItem("Action", "Update Subscribed Folders"), CM_UPDATESUBSCRIBED);
    EXPECT_EQ(GetMenuItemAt(GetMenuItemAt(action, 1)->GetSubMenu(), 0)->GetId(), CM_ARTICLEPOST);
    wxMenuItem* exit = bar->FindItem(CM_EXIT);
    ASSERT_TRUE(exit);
    EXPECT_EQ(WxToAnsi(exit->GetHelp()), "Close Pelbo");  // the long help only
    EXPECT_EQ(GetCommandText(CM_EXIT, true), "Exit");
    frame->Destroy();
}

// The status bar shows the help of the menu item under the pointer; when the menu
// closes the help goes, but what the chosen command said there stays, whether the
// toolkit tells of the closing before the command runs or after.
TEST_F(FrameTest, AMenuClosingTakesItsHelpButNotWhatTheCommandSaid)
{
    auto* frame = new TestFrame();
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_TRUE(status);
    auto highlight = [&](int id) {
        wxMenuEvent event(wxEVT_MENU_HIGHLIGHT, id);
        frame->ProcessWindowEvent(event);
    };
    auto shown = [&] { return WxToAnsi(status->GetStatusText()); };
    highlight(CM_EXIT);
    EXPECT_EQ(shown(), "Close Pelbo");
    highlight(-1);
    EXPECT_EQ(shown(), "");
    for (bool closedFirst : {true, false}) {
        highlight(CM_EXIT);
        if (closedFirst)
            highlight(-1);
        ShowStatusLine(frame, "Nothing to do");
        if (!closedFirst)
            highlight(-1);
        EXPECT_EQ(shown(), "Nothing to do") << closedFirst;
    }
    frame->Destroy();
}

TEST(Menus, LocalizingAndStampingMenus)
{
    testsupport::ScopedStrings strings(
        {{CM_TOOLSRETRIEVENEWARTICLES, "Get new headers\nHeaders"}, {CM_CATCHUP, "One line"}, {20000, "Sub"}});
    wxMenu menu;
    menu.Append(CM_TOOLSRETRIEVENEWARTICLES, "Label");
    menu.AppendSeparator();
    auto* sub = new wxMenu;
    sub->Append(CM_CATCHUP, "Inner");
    wxMenuItem* subItem = menu.AppendSubMenu(sub, "Sub", "kept");
    menu.Append(10299, "No string");
    Resources::LocalizeMenu(&menu);
    EXPECT_EQ(WxToAnsi(menu.FindItem(CM_TOOLSRETRIEVENEWARTICLES)->GetHelp()), "Get new headers");
    EXPECT_EQ(WxToAnsi(menu.FindItem(CM_TOOLSRETRIEVENEWARTICLES)->GetItemLabelText()), "Label");
    EXPECT_EQ(WxToAnsi(sub->FindItem(CM_CATCHUP)->GetHelp()), "One line");
    EXPECT_EQ(WxToAnsi(subItem->GetHelp()), "kept");
    EXPECT_EQ(WxToAnsi(menu.FindItem(10299)->GetHelp()), "");

    EXPECT_TRUE(SetClientDataIfChanged(&menu, 3));
    EXPECT_FALSE(SetClientDataIfChanged(&menu, 3));
    EXPECT_TRUE(SetClientDataIfChanged(&menu, 4));
    ForgetMenuStamp(&menu);

    struct Case {
        std::string text, first, second;
    } cases[] = {
        {"long\nshort", "long", "short"}, {"whole", "whole", "whole"}, {"ends\n", "ends", ""}, {"", "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(SplitAtNewline(c.text, false), c.first) << c.text;
        EXPECT_EQ(SplitAtNewline(c.text, true), c.second) << c.text;
    }
}

namespace {
class MarkerMgr : public DynamicMenuMgr {
public:
    MarkerMgr(int marker, bool last) : DynamicMenuMgr(marker, last) {}
    void FillMenu(wxMenu* menu) override { filled.push_back(menu); }
    bool GetCommandText(int id, std::string& text) const override
    {
        if (id != 30001)
            return false;
        text = "Dynamic\nDyn";
        return true;
    }
    std::vector<wxMenu*> filled;
};
} // namespace

TEST(Menus, DynamicMenusRefreshTheOpeningMenuAndItsSubmenusNeverItsParents)
{
    MarkerMgr first(CM_EDITUNDO, false);
    MarkerMgr last(CM_MSGVIEWMANAGE, true);
    wxMenu empty;
    EXPECT_FALSE(first.IsManagedMenu(&empty));
    EXPECT_FALSE(last.IsManagedMenu(&empty));

    wxMenu top;
    top.Append(CM_EDITUNDO, "Undo");
    auto* sub = new wxMenu;
    sub->Append(1, "x");
    sub->Append(CM_MSGVIEWMANAGE, "views");
    top.AppendSubMenu(sub, "Views");
    EXPECT_TRUE(first.IsManagedMenu(&top));
    EXPECT_FALSE(first.IsManagedMenu(sub));
    EXPECT_TRUE(last.IsManagedMenu(sub));  // its marker is the last item

    RefreshMenu(nullptr, &top, sub);  // the sub-menu opens: only it is refilled
    EXPECT_TRUE(first.filled.empty());
    EXPECT_EQ(last.filled, std::vector<wxMenu*>{sub});
    RefreshMenu(nullptr, &top, &top);
    EXPECT_EQ(first.filled, std::vector<wxMenu*>{&top});
    // Its sub-menu is filled too, before it shows.
    EXPECT_EQ(last.filled, (std::vector<wxMenu*>{sub, sub}));

    testsupport::ScopedStrings strings({{30002, "From the table\nTable"}});
    EXPECT_EQ(GetCommandText(30001, false), "Dynamic");
    EXPECT_EQ(GetCommandText(30002, true), "Table");
    EXPECT_EQ(GetCommandText(30003, false), "");
}

TEST(Accelerators, KeyNamesAreToolkitKeys)
{
    struct Case {
        std::string text;
        int code;
    } cases[] = {
        {"a", 'a'},      {"A", 'A'},          {"F5", WXK_F5},      {"f5", WXK_F5},   {"f12", WXK_F12},
        {"Delete", WXK_DELETE}, {"BACK", WXK_BACK}, {"space", WXK_SPACE}, {"Return", WXK_RETURN},
        {"escape", WXK_ESCAPE}, {"tab", WXK_TAB}, {"left", WXK_LEFT}, {"Down", WXK_DOWN},
        {"Insert", WXK_INSERT}, {"PageUp", WXK_PAGEUP}, {"pagedown", WXK_PAGEDOWN}, {"Clear", 0}, {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccelKeyCode(c.text), c.code) << c.text;
    EXPECT_EQ(AccelFlags("wxACCEL_CTRL|wxACCEL_SHIFT"), wxACCEL_CTRL | wxACCEL_SHIFT);
    EXPECT_EQ(AccelFlags(" wxACCEL_ALT "), wxACCEL_ALT);
    EXPECT_EQ(AccelFlags(""), wxACCEL_NORMAL);
}

TEST_F(FrameTest, AcceleratorTablesFromTheArchiveAndTheSimplifiedMode)
{
    auto has = [](const std::vector<wxAcceleratorEntry>& entries, int flags, int key, int id) {
        for (const auto& e : entries)
            if (e.GetFlags() == flags && e.GetKeyCode() == key && e.GetCommand() == id)
                return true;
        return false;
    };
    SetParamBool(PRM_View_MomMode, false);
    std::vector<wxAcceleratorEntry> entries = LoadAcceleratorEntries("ACCEL_FRAME");
    EXPECT_TRUE(has(entries, wxACCEL_NORMAL, WXK_F1, CM_HELPCONTENTS));
    EXPECT_TRUE(has(entries, wxACCEL_CTRL, 'm', CM_VIEWZOOM));
    EXPECT_TRUE(has(entries, wxACCEL_CTRL, 'M', CM_VIEWZOOM)); // the twin GTK reports
    EXPECT_TRUE(LoadAcceleratorEntries("ACCEL_NOSUCH").empty());

    // The simplified mode drops its commands' keys; the menu items stay.
    SetParamString(PRM_View_MomModeCmds2, "10195, 10156,,0");
    SetParamBool(PRM_View_MomMode, true);
    EXPECT_EQ(MomModeCommands(), (std::vector<int>{CM_ALLFIELDS, CM_VIEWZOOM}));
    entries = LoadAcceleratorEntries("ACCEL_FRAME");
    EXPECT_FALSE(has(entries, wxACCEL_CTRL, 'm', CM_VIEWZOOM));
    EXPECT_TRUE(has(entries, wxACCEL_NORMAL, WXK_F1, CM_HELPCONTENTS));
    auto* frame = new TestFrame();
    EXPECT_TRUE(frame->GetMenuBar()->FindItem(CM_VIEWZOOM));
    frame->Destroy();
    SetParamBool(PRM_View_MomMode, false);
    SetParamString(PRM_View_MomModeCmds2, "10195,10163,10165,13439,12341,10156,13773,13869");
}

TEST(Placement, DefaultAndShowCommand)
{
    WindowPlacement placement = DefaultMainWinPlacement(1400, 1000);
    EXPECT_EQ(placement.showCommand, 3u);
    EXPECT_EQ(placement.flags, 2u);
    EXPECT_EQ(placement.normalPosition, (WindowRect{100, 125, 1300, 875}));
    EXPECT_EQ(PlacementShowCommand(1, 3), 3u);   // shown normally: the saved command
    EXPECT_EQ(PlacementShowCommand(10, 2), 2u);  // shown by default: the saved command
    EXPECT_EQ(PlacementShowCommand(2, 3), 2u);   // started minimised: stays so
}

TEST_F(FrameTest, PlacementIsSavedAndRestored)
{
    SetParamString(PRM_View_MainWindowPosition, "garbage");
    auto* frame = new TestFrame();
    frame->RestorePlacement(1);
    wxRect screen = frame->GetRect();
    EXPECT_GT(screen.width, 0);
    frame->SetSize(40, 50, 600, 400);
    frame->SavePlacement();
    WindowPlacement saved;
    ASSERT_TRUE(GetParamWindowPlacement(PRM_View_MainWindowPosition, saved));
    EXPECT_EQ(saved.normalPosition.right - saved.normalPosition.left, 600);
    EXPECT_EQ(saved.normalPosition.bottom - saved.normalPosition.top, 400);
    frame->Destroy();
    SetParamString(PRM_View_MainWindowPosition, "");
}

TEST_F(FrameTest, TheApplicationsCommands)
{
    wxEvtHandler app;
    BindAppCommands(&app);
    auto run = [&](int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        return app.ProcessEvent(command);
    };
    auto enabled = [&](int id) {
        wxUpdateUIEvent e(id);
        app.ProcessEvent(e);
        return e.GetSetEnabled() && e.GetEnabled();
    };
    // Writing to support opens a message, and the help a viewer: each is greyed until
    // there is one.
    shelltest::RecordingComposer composer;
    ComposeService* previous = SetComposeService(nullptr);
    EXPECT_FALSE(enabled(CM_POSTSUPPORT) || enabled(CM_BUGREPORT));
    SetComposeService(&composer);
    EXPECT_TRUE(enabled(CM_POSTSUPPORT) && enabled(CM_BUGREPORT));
    EXPECT_TRUE(run(CM_POSTSUPPORT));
    EXPECT_TRUE(run(CM_BUGREPORT));
    SetComposeService(previous);
    HelpTopicHook help = SetHelpTopicHook(nullptr);
    EXPECT_FALSE(enabled(CM_HELPCONTENTS) || enabled(CM_HELPINDEX) || enabled(CM_HELPSEARCH));
    SetHelpTopicHook([](int) {});
    EXPECT_TRUE(enabled(CM_HELPCONTENTS) && enabled(CM_HELPINDEX) && enabled(CM_HELPSEARCH));
    SetHelpTopicHook(help);
    ASSERT_EQ(composer.requests.size(), 2u);
    EXPECT_TRUE(composer.requests[0].mail);
    EXPECT_EQ(composer.requests[0].recipient, kSupportAddress);
    EXPECT_EQ(composer.requests[0].subject, "");
    EXPECT_FALSE(composer.requests[1].mail);
    EXPECT_EQ(composer.requests[1].recipient, kBetaNewsgroup);
    EXPECT_EQ(composer.requests[1].subject, "BUG (build 1218): ");

    // Repair: the folders are chosen first; nothing chosen, no wizard.
    testsupport::ScriptedBoxes boxes;
    boxes.AnswerDialog("DLG_CHOOSE_REPAIR_FOLDERS", wxID_CANCEL).Answer(11944, ID_RESULT_NO);
    EXPECT_TRUE(run(CM_REPAIR));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].dialogName, "DLG_CHOOSE_REPAIR_FOLDERS");
    // Showing the tips again asks first; No keeps them suppressed.
    SetParamString(PRM_Misc_DisabledTips, "7,9");
    EXPECT_TRUE(run(CM_RESETTIPS));
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "7,9");
    EXPECT_EQ(boxes.AskedIds(), std::vector<uint32_t>{11944});
    SetParamString(PRM_Misc_DisabledTips, "");

    // What the application answers is enabled; exit always.
    wxUpdateUIEvent update(CM_EXIT);
    app.ProcessEvent(update);
    EXPECT_TRUE(update.GetSetEnabled() && update.GetEnabled());

    // Going online dials: greyed while dial-up cannot be used (as here, always),
    // ticked while connected. Disconnect needs an open connection; Retry Failed Tasks
    // a channel waiting to retry.
    struct DialUp : DialUpService {
        int status = 0;
        int GetRasStatus() override { return status; }
        void PostRasClose() override {}
        void CheckRasIdleClose() override {}
        TaskBase* NewConnectTask() override { return nullptr; }
    } dialUp;
    TaskMgr* mgr = TaskMgr::Get();
    DialUpService* savedDialUp = mgr->GetDialUp();
    mgr->SetDialUp(&dialUp);
    auto state = [&](int id) {
        wxUpdateUIEvent e(id);
        app.ProcessEvent(e);
        return std::make_pair(e.GetSetEnabled() && e.GetEnabled(), e.GetSetChecked() && e.GetChecked());
    };
    const std::pair<int, std::pair<bool, bool>> online[] = {{0, {false, false}}, {1, {true, false}}, {2, {true, true}}};
    for (const auto& [status, expected] : online) {
        dialUp.status = status;
        EXPECT_EQ(state(CM_ONLINE), expected) << status;
    }
    dialUp.status = 0;
    EXPECT_TRUE(run(CM_ONLINE)); // nothing to dial: nothing happens
    mgr->SetDialUp(savedDialUp);
    const bool connected = mgr->IsConnected();
    for (bool on : {false, true}) {
        mgr->SetConnected(on);
        EXPECT_EQ(state(CM_GOOFFLINE).first, on);
    }
    mgr->SetConnected(connected);
    EXPECT_FALSE(state(CM_RETRYTASKS).first);
    mgr->AddRetryingChannels(1);
    EXPECT_TRUE(state(CM_RETRYTASKS).first);
    mgr->AddRetryingChannels(-1);
}

// A pop-up menu driven by keys as a user would: the sub-menu's opening is reported
// with its own menu, and the chosen command has run when the pop-up returns.
TEST_F(FrameTest, APopupMenuRunsItsCommandBeforeItReturns)
{
    auto* frame = new TestFrame();
    frame->SetSize(0, 0, 400, 300);
    frame->Enable(true);
    frame->Show();
    frame->Raise();
    uitest::PumpUntil([&] { return frame->IsShownOnScreen(); });
    auto* sub = new wxMenu;
    sub->Append(30002, "Inner");
    wxMenu menu;
    menu.AppendSubMenu(sub, "Sub");
    menu.Append(30001, "Outer");
    std::vector<wxMenu*> opened;
    std::vector<std::string> journal;
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        opened.push_back(e.GetMenu());
        e.Skip();
    });
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { journal.push_back("ran " + std::to_string(e.GetId())); },
                30001, 30002);
    frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, 30001, 30002);
    // Keys typed while the pop-up is up: into the sub-menu, and its item chosen. Each
    // key waits for the menu it is meant for; a pop-up that never takes them is ended.
    auto isOpen = [&](wxMenu* m) { return std::find(opened.begin(), opened.end(), m) != opened.end(); };
    wxTimer keys;
    int step = 0, ticks = 0;
    keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxUIActionSimulator sim;
        if (++ticks > 100)
            sim.Char(WXK_ESCAPE);
        else if (step == 0 && !opened.empty())
            sim.Char(WXK_DOWN), ++step;
        else if (step == 1)
            sim.Char(WXK_RIGHT), ++step;
        else if (step == 2 && isOpen(sub))
            sim.Char(WXK_RETURN), ++step;
    });
    keys.Start(100);
    frame->PopupSpeedMenu(&menu, wxPoint(20, 20), false);
    journal.push_back("returned");
    keys.Stop();
    EXPECT_EQ(journal, (std::vector<std::string>{"ran 30002", "returned"}));
    EXPECT_TRUE(isOpen(sub)) << "the sub-menu's own opening";
    frame->Destroy();
}

// A pop-up menu's items are the window's that had the focus when it was asked for:
// the toolkit hands the focus to the menu while it shows, and the items must neither
// turn grey nor send their command elsewhere then.
TEST_F(FrameTest, APopupMenuServesTheWindowThatHadTheFocus)
{
    auto* frame = new PelboMainWinX();
    frame->SetSize(0, 0, 400, 300);
    frame->Enable(true);
    frame->Show();
    frame->Raise();
    auto* owner = new wxButton(frame, wxID_ANY, "owner");
    bool ran = false;
    owner->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, 30003);
    owner->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ran = true; }, 30003);
    owner->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return frame->IsShownOnScreen() && wxWindow::FindFocus() == owner; }));
    wxMenu menu;
    menu.Append(30003, "Owner's command");
    bool opened = false;
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        opened = true;
        e.Skip();
    });
    std::vector<bool> enabledWhileShown;
    wxTimer keys;
    int step = 0, ticks = 0;
    keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxUIActionSimulator sim;
        if (++ticks > 100) {
            sim.Char(WXK_ESCAPE);
        } else if (opened && step < 2) {
            enabledWhileShown.push_back(menu.IsEnabled(30003));
            ++step;
        } else if (step == 2) {
            sim.Char(WXK_DOWN), ++step;
        } else if (step == 3) {
            sim.Char(WXK_RETURN), ++step;
        }
    });
    keys.Start(100);
    frame->PopupSpeedMenu(&menu, wxPoint(20, 20), false);
    keys.Stop();
    EXPECT_EQ(enabledWhileShown, (std::vector<bool>{true, true}));
    EXPECT_TRUE(ran);
    frame->Destroy();
}
