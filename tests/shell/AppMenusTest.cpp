#include "shell/app/AppMenus.h"
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "shell/app/AppEvents.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "tests/support/TestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <set>
#include <wx/app.h>
#include <wx/menu.h>

namespace {

// The submenu below the bar whose first item is the marker.
wxMenu* FindIn(wxMenuBar* bar, int marker)
{
    std::vector<wxMenu*> menus;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        menus.push_back(bar->GetMenu(i));
    while (!menus.empty()) {
        wxMenu* menu = menus.back();
        menus.pop_back();
        if (menu->GetMenuItemCount() && GetMenuItemAt(menu, 0)->GetId() == marker)
            return menu;
        for (wxMenuItem* item : menu->GetMenuItems())
            if (item->GetSubMenu())
                menus.push_back(item->GetSubMenu());
    }
    return nullptr;
}

class AppMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        m_enableMenu = GetParamBool(PRM_Debugging_EnableMenu);
        m_showBuild = GetParamInt(PRM_Debugging_ShowBuild);
    }
    void TearDown() override
    {
        SetParamBool(PRM_Debugging_EnableMenu, m_enableMenu);
        SetParamInt(PRM_Debugging_ShowBuild, m_showBuild);
        SetAppActiveQuery(nullptr);
        SetMailAlertClearer(nullptr);
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    // The submenu of the main window's menu bar whose first item is the marker.
    wxMenu* FindMenu(int marker) { return FindIn(m_frame->GetMenuBar(), marker); }
    static std::vector<int> Ids(wxMenu* menu)
    {
        std::vector<int> ids;
        for (wxMenuItem* item : menu->GetMenuItems())
            ids.push_back(item->IsSeparator() ? 0 : item->GetId());
        return ids;
    }

    PelboMainWinX* m_frame = nullptr;

private:
    bool m_enableMenu = false;
    int32_t m_showBuild = 0;
};

class LabelWin : public NewsMDIChild {
public:
    std::string undo;
    MDIWinClass* GetMDIWinClass() const override { return nullptr; }
    void GetEditMenuLabels(std::string& first, std::string& second) override
    {
        first = undo;
        (void)second;
    }
};

// A document window with the browser's menu bar, as browse windows have.
class MenuWin : public NewsMDIChild {
public:
    MDIWinClass* GetMDIWinClass() const override { return nullptr; }
};

// The Options menu is headed by the Options command, the online menu's marker.
constexpr MenuBarRow kBrowserMenus[] = {
    {"MENU_ACTION_BROWSER", 12211}, {"MENU_MESSAGE_BROWSER", 10092}, {"MENU_OPTIONS_BROWSER", 10087}, {nullptr, 0}};

} // namespace

// Menus are made and destroyed with their windows, and a new menu often lands where a
// destroyed one lay: it must be filled as a new menu all the same.
TEST_F(AppMenusTest, NoMenuLosesAnItemAfterAHundredWindowsOpenedAndClosed)
{
    SetParamInt(PRM_Debugging_ShowBuild, 10);
    SetParamBool(PRM_Debugging_EnableMenu, true);
    m_frame = new PelboMainWinX();
    std::set<wxMenu*> seen;
    int reused = 0;
    for (int i = 0; i < 100; ++i) {
        auto* window = new MenuWin();
        ASSERT_TRUE(window->Create(0, 0, nullptr, kBrowserMenus, nullptr, false, wxDefaultPosition, wxDefaultSize));
        wxMenuBar* bar = window->GetDocMenuBar();
        ASSERT_TRUE(bar);
        wxMenu* post = FindIn(bar, CM_ARTICLEPOST);
        wxMenu* online = FindIn(bar, CM_CONFIG);
        ASSERT_TRUE(post && online);
        reused += !seen.insert(post).second + !seen.insert(online).second;
        RefreshMenu(m_frame, post, post);
        RefreshMenu(m_frame, online, online);
        EXPECT_TRUE(post->FindItem(CM_BUGREPORT)) << "window " << i;
        EXPECT_TRUE(online->FindItem(CM_STARTLOG) && online->FindItem(CM_LOGOPTIONS)) << "window " << i;
        window->Destroy();
        wxTheApp->ProcessIdle();
    }
    // Under the plain allocator freed menus are handed out again (the fault needs it);
    // a sanitizer's quarantine keeps them apart, so this is only reported.
    RecordProperty("reused_menu_addresses", reused);
}

TEST_F(AppMenusTest, TogglingDiagnosticsTwiceReturnsTheOnlineMenuToItsItems)
{
    SetParamBool(PRM_Debugging_EnableMenu, false);
    m_frame = new PelboMainWinX();
    wxMenu* online = FindMenu(CM_CONFIG);
    ASSERT_TRUE(online);
    RefreshMenu(m_frame, online, online);
    std::vector<int> first = Ids(online);
    EXPECT_EQ(std::count(first.begin(), first.end(), CM_STARTLOG), 0);
    SetParamBool(PRM_Debugging_EnableMenu, true);
    RefreshMenu(m_frame, online, online);
    std::vector<int> grown = Ids(online);
    ASSERT_EQ(grown.size(), first.size() + 3);
    EXPECT_EQ(std::vector<int>(grown.end() - 3, grown.end()), (std::vector<int>{0, CM_STARTLOG, CM_LOGOPTIONS}));
    EXPECT_EQ(WxToAnsi(online->FindItem(CM_STARTLOG)->GetItemLabelText()),
              WxToAnsi(wxMenuItem::GetLabelText(AnsiToWx(Resources::GetString(10553)))));
    // Opening again unchanged adds nothing.
    RefreshMenu(m_frame, online, online);
    EXPECT_EQ(Ids(online), grown);
    SetParamBool(PRM_Debugging_EnableMenu, false);
    RefreshMenu(m_frame, online, online);
    EXPECT_EQ(Ids(online), first);
}

TEST_F(AppMenusTest, TheBugReportItemFollowsTheBuildModeOfTheFirstOpening)
{
    SetParamInt(PRM_Debugging_ShowBuild, 0);
    m_frame = new PelboMainWinX();
    wxMenu* post = FindMenu(CM_ARTICLEPOST);
    ASSERT_TRUE(post);
    RefreshMenu(m_frame, post, post);
    EXPECT_EQ(Ids(post), (std::vector<int>{CM_ARTICLEPOST}));
    SetParamInt(PRM_Debugging_ShowBuild, 10);
    RefreshMenu(m_frame, post, post);
    EXPECT_EQ(Ids(post), (std::vector<int>{CM_ARTICLEPOST})); // filled once: the next start
    // A new menu bar (the next start) shows it.
    m_frame->Destroy();
    m_frame = new PelboMainWinX();
    post = FindMenu(CM_ARTICLEPOST);
    RefreshMenu(m_frame, post, post);
    EXPECT_EQ(Ids(post), (std::vector<int>{CM_ARTICLEPOST, 0, CM_BUGREPORT}));
}

TEST_F(AppMenusTest, TheEditMenuCarriesTheActiveWindowsLabels)
{
    m_frame = new PelboMainWinX();
    auto* window = new LabelWin();
    ASSERT_TRUE(window->Create(0, 0, nullptr, nullptr, nullptr, false, wxDefaultPosition, wxDefaultSize));
    wxMenu* edit = FindMenu(CM_EDITUNDO);
    ASSERT_TRUE(edit);
    RefreshMenu(m_frame, edit, edit);
    EXPECT_EQ(WxToAnsi(edit->FindItem(CM_EDITUNDO)->GetItemLabel().BeforeFirst('\t')), Resources::GetString(10965));
    EXPECT_EQ(WxToAnsi(edit->FindItem(CM_EDITREDO)->GetItemLabel().BeforeFirst('\t')), Resources::GetString(10976));
    // The shortcut shown after the label stays.
    EXPECT_EQ(edit->FindItem(CM_EDITUNDO)->GetItemLabel().AfterFirst('\t'), "Ctrl+Z");
    window->undo = "&Undo Delete";
    RefreshMenu(m_frame, edit, edit);
    EXPECT_EQ(WxToAnsi(edit->FindItem(CM_EDITUNDO)->GetItemLabel().BeforeFirst('\t')), "&Undo Delete");
    window->Destroy();
}

TEST_F(AppMenusTest, TwoGenericErrorEventsInARowGiveOneBox)
{
    testsupport::ScopedStrings strings({{11568, "Pelbo"}});
    wxEvtHandler app;
    BindAppEvents(&app);
    std::vector<std::string> boxes;
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        boxes.push_back(r.text);
        // The second event arrives while the first box shows.
        DisplayGenericErrEvent second("second 100%");
        app.ProcessEvent(second);
        return int(ID_RESULT_OK);
    });
    DisplayGenericErrEvent first("first 100%s");
    app.ProcessEvent(first);
    EXPECT_EQ(boxes, std::vector<std::string>{"first 100%s"});  // the text as given
    DisplayGenericErrEvent later("later");
    app.ProcessEvent(later);
    EXPECT_EQ(boxes.size(), 2u);
    SetMessageBoxHook(previous);

    // The other events reach their handlers; a posted one runs once queued events do.
    std::string location;
    PositionAtMsgHandler oldPosition = SetPositionAtMsgHandler([&](const std::string& text) { location = text; });
    uint32_t action = 0;
    ViewBinaryHandler oldView = SetViewBinaryHandler([&](uint32_t a, const DocKey&) { action = a; });
    PositionAtMsgEvent position("desk/folder/42");
    app.ProcessEvent(position);
    ViewBinaryEvent view(2, DocKey(7, 1, 2, 3));
    std::unique_ptr<wxEvent> copy(view.Clone());
    app.ProcessEvent(*copy);
    EXPECT_EQ(location, "desk/folder/42");
    EXPECT_EQ(action, 2u);
    EXPECT_EQ(static_cast<ViewBinaryEvent&>(*copy).GetKey(), DocKey(7, 1, 2, 3));
    SetPositionAtMsgHandler(oldPosition);
    SetViewBinaryHandler(oldView);
}

TEST_F(AppMenusTest, TheNewMailIndicatorWithAndWithoutForce)
{
    m_frame = new PelboMainWinX();
    m_frame->Enable();
    bool active = false;
    SetAppActiveQuery([&] { return active; });
    int alertsCleared = 0;
    SetMailAlertClearer([&] { ++alertsCleared; });
    m_frame->SetTaskText("new mail", 0, true);

    SetNewMailIndicator(true);
    EXPECT_TRUE(IsNewMailPending());
    // In the background the indicator stays unless forced.
    ClearNewMailIndicator(false);
    EXPECT_TRUE(IsNewMailPending());
    EXPECT_EQ(alertsCleared, 0);
    active = true;
    m_frame->Enable(false);
    ClearNewMailIndicator(false);  // a disabled main window (a dialog runs)
    EXPECT_TRUE(IsNewMailPending());
    m_frame->Enable();
    ClearNewMailIndicator(false);
    EXPECT_FALSE(IsNewMailPending());
    EXPECT_EQ(alertsCleared, 1);

    active = false;
    SetNewMailIndicator(false);
    ClearNewMailIndicator(true);
    EXPECT_FALSE(IsNewMailPending());
    EXPECT_EQ(alertsCleared, 2);
}
