#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainTabs.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/BroadcastWindows.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <optional>
#include <set>

namespace {

// ---- a kind of document window for the tests ---------------------------------------

MDIDocWindow* CreateTestWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* element,
                            bool isNew, std::shared_ptr<void> argument);
MDIDocWindow* CreateOtherWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* element,
                             bool isNew, std::shared_ptr<void> argument);

MDIWinClass g_testKind("TestDocWin", CreateTestWin);
MDIWinClass g_otherKind("OtherDocWin", CreateOtherWin);

constexpr MenuBarRow kFileMenu[] = {{"MENU_FILE", 10083}, {nullptr, 0}};
constexpr MenuBarRow kEditMenus[] = {{"MENU_EDIT", 10084}, {"MENU_VIEW", 12210}, {nullptr, 0}};

struct Opened {
    wxPoint position;
    wxSize size;
    bool maximised = false;
    bool isNew = false;
    std::string target;
};
std::vector<Opened> g_opened;

class TestDocWin : public NewsMDIChild {
public:
    std::string target;
    bool saved = true;
    bool refuse = false;
    MDIWinClass* kind = &g_testKind;

    MDIWinClass* GetMDIWinClass() const override { return kind; }
    bool CanSaveState() override { return saved; }
    void SaveState(XmlElement& element) override { element.SetAttr("Target", target); }
    void CreateClient() override { SetClient(new wxPanel(this)); }
    bool Validate() override { return !refuse && NewsMDIChild::Validate(); }
};

class OtherDocWin : public TestDocWin {};

TestDocWin* OpenTestWin(const std::string& target, const char* icon, const MenuBarRow* menus, bool maximised = false,
                        const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        bool other = false)
{
    TestDocWin* window = other ? new OtherDocWin() : new TestDocWin();
    if (other)
        window->kind = &g_otherKind;
    window->target = target;
    window->Create(0, 0, icon, menus, nullptr, maximised, position, size);
    window->SetTitle(AnsiToWx(target));
    return window;
}

MDIDocWindow* CreateKindWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* element,
                            bool isNew, bool other)
{
    std::string target = element ? element->GetAttr("Target") : std::string();
    g_opened.push_back({position, size, maximised, isNew, target});
    return OpenTestWin(target, "ICON_PELBO", kFileMenu, maximised, position, size, other);
}

MDIDocWindow* CreateTestWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* element,
                            bool isNew, std::shared_ptr<void>)
{
    return CreateKindWin(position, size, maximised, element, isNew, false);
}

MDIDocWindow* CreateOtherWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* element,
                             bool isNew, std::shared_ptr<void>)
{
    return CreateKindWin(position, size, maximised, element, isNew, true);
}

// The settings' XML blocks and parameters the tests touch, put back afterwards.
class DocWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (const char* block : {"Windows", "WindowDefaults"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        m_showTabs = GetParamBool(PRM_View_ShowTabs);
        m_restore = GetParamBool(PRM_View_RestoreWindows);
        m_defaultPositions = GetParamBool(PRM_View_UseDefaultPositions);
        SetParamBool(PRM_View_ShowTabs, true);
        MDIWinClass::ForgetDefaults();
        g_opened.clear();
    }
    void TearDown() override
    {
        // The image has no removal of a block: one that was missing comes back empty,
        // which opens the same nothing.
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        SetParamBool(PRM_View_ShowTabs, m_showTabs);
        SetParamBool(PRM_View_RestoreWindows, m_restore);
        SetParamBool(PRM_View_UseDefaultPositions, m_defaultPositions);
        MDIWinClass::ForgetDefaults();
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    PelboMainWinX* MakeFrame()
    {
        if (m_frame) {
            m_frame->Destroy();
            wxTheApp->ProcessIdle();
        }
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 900, 600);
        return m_frame;
    }
    DocWindowHost* Host() { return m_frame->GetDocHost(); }
    std::vector<std::string> TabTargets()
    {
        std::vector<std::string> targets;
        MainTabsWin* tabs = Host()->GetTabs();
        for (size_t i = 0; i < tabs->GetTabCount(); ++i)
            targets.push_back(static_cast<TestDocWin*>(tabs->GetTabWindow(i))->target);
        return targets;
    }

    PelboMainWinX* m_frame = nullptr;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    bool m_showTabs = true, m_restore = true, m_defaultPositions = true;
};

wxString FirstMenuTitle(wxFrame* frame) { return frame->GetMenuBar()->GetMenuLabelText(0); }

int AcceleratorCommand(wxFrame* frame, int flags, int key)
{
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.m_controlDown = (flags & wxACCEL_CTRL) != 0;
    event.m_shiftDown = (flags & wxACCEL_SHIFT) != 0;
    event.m_altDown = (flags & wxACCEL_ALT) != 0;
    return frame->GetAcceleratorTable()->GetCommand(event);
}

} // namespace

TEST_F(DocWinTest, WindowsOpenAsTabsAndSwapMenusIconsAndShortcuts)
{
    PelboMainWinX* frame = MakeFrame();
    wxMenuBar* own = frame->GetMenuBar();
    TestDocWin* first = OpenTestWin("first", "ICON_PELBO", kFileMenu);
    first->SetDocAccelerators({wxAcceleratorEntry(wxACCEL_CTRL, 'Q', 20001)});
    // One window: no tab strip.
    EXPECT_FALSE(Host()->GetTabs()->IsShown());
    TestDocWin* second = OpenTestWin("second", "ICON_HAVEMAIL", kEditMenus);
    second->SetDocAccelerators({wxAcceleratorEntry(wxACCEL_CTRL, 'Q', 20002)});
    EXPECT_TRUE(Host()->GetTabs()->IsShown());
    EXPECT_EQ(TabTargets(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Host()->GetActiveChild(), second);
    EXPECT_EQ(frame->GetMenuBar(), second->GetDocMenuBar());
    EXPECT_EQ(FirstMenuTitle(frame), AnsiToWx(Resources::GetString(10084)).AfterFirst('&').Prepend(
                                         AnsiToWx(Resources::GetString(10084)).BeforeFirst('&')));
    EXPECT_EQ(AcceleratorCommand(frame, wxACCEL_CTRL, 'Q'), 20002);
    EXPECT_TRUE(second->IsShown());
    EXPECT_FALSE(first->IsShown());
    ASSERT_TRUE(first->GetSmallIcon().IsOk());
    ASSERT_TRUE(second->GetSmallIcon().IsOk());
    EXPECT_NE(first->GetSmallIcon().ConvertToImage().GetData()[0] * 0 + first->GetSmallIcon().GetWidth(), 0);

    // Activating the first tab swaps menus, shortcuts and the shown window.
    Host()->GetTabs()->ActivateTab(0);
    EXPECT_EQ(Host()->GetActiveChild(), first);
    EXPECT_EQ(frame->GetMenuBar(), first->GetDocMenuBar());
    EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), 2u);  // File and the window list
    EXPECT_EQ(AcceleratorCommand(frame, wxACCEL_CTRL, 'Q'), 20001);
    EXPECT_TRUE(first->IsShown());
    EXPECT_FALSE(second->IsShown());

    // A third window, then closing the active one activates the one before it.
    TestDocWin* third = OpenTestWin("third", "ICON_PELBO", kFileMenu);
    Host()->GetTabs()->ActivateTab(1);
    EXPECT_EQ(Host()->GetActiveChild(), second);
    ASSERT_TRUE(DocWindowHost::TryCloseWindow(second));
    EXPECT_EQ(Host()->GetActiveChild(), third);
    EXPECT_EQ(TabTargets(), (std::vector<std::string>{"first", "third"}));
    // A window that refuses stays.
    third->refuse = true;
    EXPECT_FALSE(DocWindowHost::TryCloseWindow(third));
    third->refuse = false;
    ASSERT_TRUE(Host()->CloseAll());
    EXPECT_EQ(Host()->GetActiveChild(), nullptr);
    EXPECT_EQ(frame->GetMenuBar(), own);
    EXPECT_FALSE(Host()->GetTabs()->IsShown());
    wxTheApp->ProcessIdle();
}

TEST_F(DocWinTest, TabCommandsWalkAndCloseUnderTheSpeedMenu)
{
    PelboMainWinX* frame = MakeFrame();
    for (const char* name : {"a", "b", "c"})
        OpenTestWin(name, "ICON_PELBO", kFileMenu);
    auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    };
    auto active = [&] { return static_cast<TestDocWin*>(Host()->GetActiveChild())->target; };
    EXPECT_EQ(active(), "c");
    command(CM_NEXTTAB); // next tab after the last: the first
    EXPECT_EQ(active(), "a");
    command(CM_PREVTAB); // previous before the first: the last
    EXPECT_EQ(active(), "c");
    command(CM_TAB1 + 1);
    EXPECT_EQ(active(), "b");
    command(CM_TAB1 + 8); // no ninth tab
    EXPECT_EQ(active(), "b");
    // Next window visits every window, the active one going to the back.
    std::vector<std::string> visited;
    for (int i = 0; i < 3; ++i) {
        command(CM_WINDOWNEXT);
        visited.push_back(active());
    }
    EXPECT_EQ(visited.back(), "b");
    EXPECT_EQ(std::set<std::string>(visited.begin(), visited.end()).size(), 3u);
    wxTheApp->ProcessIdle();
}

TEST_F(DocWinTest, PressingACloseButtonAndReleasingElsewhereClosesNothing)
{
    // The mouse is captured only by a window on the screen.
    MakeFrame()->Show();
    TestDocWin* first = OpenTestWin("first", "ICON_PELBO", kFileMenu);
    TestDocWin* second = OpenTestWin("second", "ICON_PELBO", kFileMenu);
    MainTabsWin* tabs = Host()->GetTabs();
    ASSERT_TRUE(tabs->IsShown());
    wxRect close = tabs->CloseButtonRect(1);  // the active tab has one
    ASSERT_FALSE(close.IsEmpty());
    auto mouse = [&](wxEventType type, wxPoint at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(tabs);
        tabs->ProcessWindowEvent(event);
    };
    wxPoint onClose = close.GetPosition() + wxPoint(close.width / 2, close.height / 2);
    mouse(wxEVT_LEFT_DOWN, onClose);
    mouse(wxEVT_LEFT_UP, wxPoint(tabs->GetSlots()[0].left + 8, onClose.y));
    EXPECT_EQ(tabs->GetTabCount(), 2u);
    // Pressed and released on the same button: the window closes.
    mouse(wxEVT_LEFT_DOWN, onClose);
    mouse(wxEVT_LEFT_UP, onClose);
    EXPECT_EQ(tabs->GetTabCount(), 1u);
    EXPECT_EQ(Host()->GetActiveChild(), first);
    (void)second;
    wxTheApp->ProcessIdle();
}

TEST(TabLayout, AllFitSpreadsTheRemainderOverTheFirstTabs)
{
    // available = 400 - 4 - 16 = 380; 380 / 3 = 126 (below the maximum 200),
    // remainder 2: the first two tabs get one pixel more.
    std::vector<TabSlot> tabs(3);
    TabLayoutState state = LayoutTabSlots(tabs, {400, 4, 16, 100, 200}, 0, 0);
    EXPECT_TRUE(state.allFit);
    EXPECT_EQ(state.firstX, 4);
    EXPECT_EQ(state.rightEnd, 384);
    EXPECT_EQ(tabs[0].width, 127);
    EXPECT_EQ(tabs[1].width, 127);
    EXPECT_EQ(tabs[2].width, 126);
    EXPECT_EQ(tabs[1].left, 127);
    EXPECT_EQ(tabs[2].right, 379);
    // Wide enough for the maximum: no remainder is spread.
    std::vector<TabSlot> wide(2);
    LayoutTabSlots(wide, {1000, 4, 16, 100, 200}, 0, 0);
    EXPECT_EQ(wide[0].width, 200);
    EXPECT_EQ(wide[1].width, 200);
}

TEST(TabLayout, TheActiveTabScrollsIntoViewAndTheArrowsStopAtTabBoundaries)
{
    // 20 tabs of 100 in a strip with 400 - 2*16 = 368 pixels of tab area.
    std::vector<TabSlot> tabs(20);
    TabStripGeometry geometry{400, 4, 16, 100, 200};
    TabLayoutState state = LayoutTabSlots(tabs, geometry, 10, 0);
    EXPECT_FALSE(state.allFit);
    EXPECT_EQ(state.firstX, 16);
    EXPECT_EQ(state.rightEnd, 368);
    // Tab 10 (1000..1099) ends just before the right end.
    EXPECT_EQ(state.firstX + tabs[10].right - state.scroll, state.rightEnd - 1);
    EXPECT_EQ(state.scroll, 1099 + 16 - 367);
    // Left arrow: back to the boundary of tab 7, then one whole tab.
    int back = ScrollTabsBack(state.scroll, 100);
    EXPECT_EQ(back, 700);
    EXPECT_EQ(ScrollTabsBack(back, 100), 600);
    EXPECT_EQ(ScrollTabsBack(0, 100), 0);
    // The active tab before the view: the view starts at it.
    state = LayoutTabSlots(tabs, geometry, 2, 900);
    EXPECT_EQ(state.scroll, 200);
    // Scrolled beyond the last tab: pulled back so that the last tab ends at the end.
    state = LayoutTabSlots(tabs, geometry, -1, 5000);
    EXPECT_EQ(state.firstX + tabs.back().right - state.scroll, state.rightEnd - 1);
    // Right arrow: the tab crossing the end becomes fully visible.
    state = LayoutTabSlots(tabs, geometry, 0, 0);
    ASSERT_TRUE(CanScrollTabsForward(tabs, state));
    state.scroll = ScrollTabsForward(tabs, state);
    EXPECT_EQ(state.firstX + tabs[3].right - state.scroll, state.rightEnd - 1);
}

TEST(WindowKinds, PosTextsAndKindNames)
{
    struct Case {
        const char* pos;
        bool placed;
        int order;
    } cases[] = {
        {"0 1 -1 -1 -1 -1 10 20 310 220 3", true, 3},
        {"0 1 -1 -1 -1 -1 10 20 310 220", true, 0},  // ten numbers: order 0
        {"0 1 -1 -1 -1 -1 10 20 310", false, 0},     // nine: no placement
        {"", false, 0},
        {"x 1 -1 -1 -1 -1 10 20 310 220", false, 0},
    };
    for (const Case& c : cases) {
        XmlElement element("Window");
        element.SetAttr("Pos", c.pos);
        auto read = MDIWinClass::ReadPlacement(element);
        EXPECT_EQ(read.has_value(), c.placed) << c.pos;
        if (read && c.placed) {
            EXPECT_EQ(read->second, c.order) << c.pos;
            EXPECT_EQ(read->first.left, 10);
            EXPECT_EQ(read->first.bottom, 220);
        }
    }
    MDIPlacement placement;
    placement.showCommand = 3;
    placement.left = -5;
    placement.right = 100;
    EXPECT_EQ(MDIWinClass::FormatPos(placement, 2), "0 3 -1 -1 -1 -1 -5 0 100 0 2");
    EXPECT_EQ(MDIWinClass::Find("testdocwin"), &g_testKind);
    EXPECT_EQ(MDIWinClass::Find("TESTDOCWIN"), &g_testKind);
    EXPECT_EQ(MDIWinClass::Find("nosuchwin"), nullptr);
}

TEST_F(DocWinTest, SavedWindowsComeBackInTheirTabOrderWithTheirPlacements)
{
    MakeFrame();
    TestDocWin* a = OpenTestWin("a", "ICON_PELBO", kFileMenu, false, wxPoint(10, 20), wxSize(300, 200));
    TestDocWin* unsaved = OpenTestWin("unsaved", "ICON_PELBO", kFileMenu);
    unsaved->saved = false;  // a message window without a stored message
    TestDocWin* b = OpenTestWin("b", "ICON_PELBO", kFileMenu, true, wxPoint(30, 40), wxSize(500, 400), true);
    Host()->GetTabs()->ActivateTab(0);
    (void)a;
    (void)b;
    Host()->SaveWindows();
    std::optional<std::string> block = GetIniXmlBlock("Windows");
    ASSERT_TRUE(block);
    EXPECT_EQ(block->find("unsaved"), std::string::npos) << *block;
    // The first window, written while the active one is not maximised, keeps its state.
    EXPECT_NE(block->find("<Class>TestDocWin</Class>"), std::string::npos) << *block;
    EXPECT_NE(block->find("<Pos>0 1 -1 -1 -1 -1 10 20 310 220 0</Pos>"), std::string::npos) << *block;
    EXPECT_NE(block->find("<Class>OtherDocWin</Class>"), std::string::npos) << *block;
    EXPECT_NE(block->find("30 40 530 440 2</Pos>"), std::string::npos) << *block;

    // The next start: the windows come back, their tabs in the saved order.
    MakeFrame();
    g_opened.clear();
    Host()->RestoreWindows();
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_FALSE(g_opened[0].isNew);
    EXPECT_EQ(g_opened[0].position, wxPoint(10, 20));
    EXPECT_EQ(g_opened[0].size, wxSize(300, 200));
    EXPECT_EQ(TabTargets(), (std::vector<std::string>{"a", "b"}));
    // A window saved maximised opens maximised, its normal rectangle kept.
    EXPECT_FALSE(g_opened[0].maximised);
    EXPECT_TRUE(g_opened[1].maximised);
    EXPECT_EQ(g_opened[1].position, wxPoint(30, 40));
    EXPECT_EQ(g_opened[1].size, wxSize(500, 400));
    auto* restoredB = static_cast<TestDocWin*>(Host()->GetTabs()->GetTabWindow(1));
    EXPECT_EQ(typeid(*restoredB), typeid(OtherDocWin));
    Host()->SaveWindows();
    block = GetIniXmlBlock("Windows");
    // Saved while the active window is maximised: every window is written maximised.
    EXPECT_NE(block->find("<Pos>0 3 -1 -1 -1 -1 10 20 310 220 0</Pos>"), std::string::npos) << *block;
    EXPECT_NE(block->find("<Pos>2 3 -1 -1 -1 -1 30 40 530 440 1</Pos>"), std::string::npos) << *block;
    wxTheApp->ProcessIdle();
}

TEST_F(DocWinTest, SavedTabNumbersOnlyReorderWhenTheyAreDistinct)
{
    MakeFrame();
    TestDocWin* first = OpenTestWin("first", "ICON_PELBO", kFileMenu);
    TestDocWin* second = OpenTestWin("second", "ICON_PELBO", kFileMenu);
    TestDocWin* third = OpenTestWin("third", "ICON_PELBO", kFileMenu);
    first->SetOrderNumber(1);
    second->SetOrderNumber(1);
    third->SetOrderNumber(0);
    Host()->GetTabs()->UpdateTabs();
    EXPECT_EQ(TabTargets(), (std::vector<std::string>{"first", "second", "third"}));
    second->SetOrderNumber(-2);  // negative numbers count by their size
    Host()->GetTabs()->UpdateTabs();
    EXPECT_EQ(TabTargets(), (std::vector<std::string>{"third", "first", "second"}));
    first->SetOrderNumber(3);  // beyond the count
    third->SetOrderNumber(0);
    second->SetOrderNumber(2);
    Host()->GetTabs()->UpdateTabs();
    EXPECT_EQ(TabTargets(), (std::vector<std::string>{"third", "first", "second"}));
    wxTheApp->ProcessIdle();
}

TEST_F(DocWinTest, DefaultsRoundTripAndTheRestoreAndDefaultPositionSwitches)
{
    MakeFrame();
    // A defaults block with a kind named in another case and a saved placement.
    SetIniXmlBlock("WindowDefaults",
                   "<Window><Class>testdocwin</Class><Pos>0 1 -1 -1 -1 -1 50 60 450 360 0</Pos>"
                   "<Target>remembered</Target></Window>");
    MDIWinClass::ForgetDefaults();
    EXPECT_TRUE(g_testKind.HasSavedDefaults());
    EXPECT_FALSE(g_otherKind.HasSavedDefaults());
    g_testKind.OpenWindow();
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_TRUE(g_opened[0].isNew);
    EXPECT_EQ(g_opened[0].position, wxPoint(50, 60));
    EXPECT_EQ(g_opened[0].target, "remembered");
    // [View] UseDefaultPositions off: a new window opens where the system puts it.
    SetParamBool(PRM_View_UseDefaultPositions, false);
    g_testKind.OpenWindow();
    EXPECT_EQ(g_opened[1].position, wxDefaultPosition);
    SetParamBool(PRM_View_UseDefaultPositions, true);

    // Closing the most recent window of its class stores its placement as the default;
    // the other window of the class does not.
    auto* newest = static_cast<TestDocWin*>(Host()->GetActiveChild());
    auto* older = static_cast<TestDocWin*>(Host()->GetWindows()[1]);
    older->target = "older";
    ASSERT_TRUE(older->TransferDataFromWindow());
    EXPECT_EQ(g_testKind.GetDefaultsNode()->GetAttr("Target"), "remembered");
    newest->target = "newest";
    ASSERT_TRUE(newest->TransferDataFromWindow());
    EXPECT_EQ(g_testKind.GetDefaultsNode()->GetAttr("Target"), "newest");
    std::optional<std::string> defaults = GetIniXmlBlock("WindowDefaults");
    ASSERT_TRUE(defaults);
    EXPECT_NE(defaults->find("<Class>testdocwin</Class>"), std::string::npos) << *defaults;
    EXPECT_NE(defaults->find("<Class>OtherDocWin</Class>"), std::string::npos) << *defaults;
    EXPECT_NE(defaults->find("<Target>newest</Target>"), std::string::npos) << *defaults;
    // Read back: the same document.
    MDIWinClass::ForgetDefaults();
    EXPECT_EQ(g_testKind.GetDefaultsNode()->GetAttr("Target"), "newest");

    // [View] RestoreWindows off: the saved windows stay closed.
    SetIniXmlBlock("Windows", "<Window><Class>TestDocWin</Class><Target>x</Target></Window>");
    SetParamBool(PRM_View_RestoreWindows, false);
    MakeFrame();
    g_opened.clear();
    Host()->RestoreWindows();
    EXPECT_TRUE(g_opened.empty());
    SetParamBool(PRM_View_RestoreWindows, true);
    Host()->RestoreWindows();
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].target, "x");
    // An unknown kind is skipped.
    SetIniXmlBlock("Windows", "<Window><Class>NoSuchWin</Class></Window>");
    g_opened.clear();
    Host()->RestoreWindows();
    EXPECT_TRUE(g_opened.empty());
    wxTheApp->ProcessIdle();
}

TEST_F(DocWinTest, ScreenshotOfTwoDocumentWindows)
{
    PelboMainWinX* frame = MakeFrame();
    OpenTestWin("alt.test", "ICON_PELBO", kFileMenu);
    OpenTestWin("New mail", "ICON_HAVEMAIL", kEditMenus);
    OpenTestWin("comp.lang.c++", "ICON_PELBO", kFileMenu);
    frame->SetTaskText("Retrieving headers of comp.lang.c++", 40, false);
    frame->SetOnlineText("Tasks: 2");
    frame->SetConnectionState(false, true);
    frame->Show();
    EXPECT_TRUE(Host()->GetTabs()->IsShown());
    EXPECT_GT(Host()->GetTabs()->GetStripHeight(), 16);
    uitest::Screenshot(frame, "PelboMainWinTabs");
    wxTheApp->ProcessIdle();
}

TEST_F(DocWinTest, AClickIntoAWindowBringsItForwardAndAnyWindowCanKeepTheProgramOpen)
{
    PelboMainWinX* frame = MakeFrame();
    TestDocWin* first = OpenTestWin("first", "ICON_PELBO", kFileMenu);
    TestDocWin* second = OpenTestWin("second", "ICON_PELBO", kFileMenu);
    ASSERT_EQ(Host()->GetActiveChild(), second);
    // A control deep inside the first window's client.
    auto* inner = new wxPanel(first->GetClient());
    SendActivateFrameEvent(inner);
    EXPECT_EQ(Host()->GetActiveChild(), first);
    EXPECT_EQ(Host()->GetWindows(), (std::vector<NewsMDIChild*>{first, second}));
    // The main window closes only when every document window agrees.
    EXPECT_TRUE(frame->CanClose());
    second->refuse = true;
    EXPECT_FALSE(frame->CanClose());
    second->refuse = false;
    // Close-all closes none while one refuses.
    first->refuse = true;
    EXPECT_FALSE(Host()->CloseAll());
    EXPECT_EQ(Host()->GetWindows().size(), 2u);
    first->refuse = false;
    wxTheApp->ProcessIdle();
}

TEST_F(DocWinTest, TheFirstWindowOpensMaximisedAndTheSimplifiedModeDropsWindowShortcuts)
{
    PelboMainWinX* frame = MakeFrame();
    // The first window of a default position opens maximised, a later one like it;
    // a window given a place opens normal.
    TestDocWin* first = OpenTestWin("first", "ICON_PELBO", kFileMenu);
    EXPECT_TRUE(first->IsMaximized());
    TestDocWin* placed = OpenTestWin("placed", "ICON_PELBO", kFileMenu, false, wxPoint(5, 5), wxSize(200, 100));
    EXPECT_FALSE(placed->IsMaximized());
    TestDocWin* next = OpenTestWin("next", "ICON_PELBO", kFileMenu);
    EXPECT_FALSE(next->IsMaximized());  // the active one was not maximised

    // A window's shortcuts from the archive; the simplified mode drops its commands'
    // keys from the window's table too, while F1 stays.
    auto* keyed = new TestDocWin();
    keyed->Create(0, 0, "ICON_PELBO", kFileMenu, "ACCEL_FRAME", false, wxDefaultPosition, wxDefaultSize);
    EXPECT_EQ(AcceleratorCommand(frame, wxACCEL_CTRL, 'M'), CM_VIEWZOOM);
    std::string oldCommands = GetParamString(PRM_View_MomModeCmds2);
    SetParamString(PRM_View_MomModeCmds2, "10156");
    SetParamBool(PRM_View_MomMode, true);
    ParamsChangedEvent changed;
    changed.SetChanged(PRM_View_MomMode);
    BroadcastToWindowTree(frame, changed);
    // The host applies the window's new table once the frame has reloaded its own.
    EXPECT_TRUE(uitest::PumpUntil([&] { return AcceleratorCommand(frame, wxACCEL_CTRL, 'M') == -1; }));
    EXPECT_EQ(AcceleratorCommand(frame, 0, WXK_F1), CM_HELPCONTENTS);
    SetParamBool(PRM_View_MomMode, false);
    SetParamString(PRM_View_MomModeCmds2, oldCommands);
    BroadcastToWindowTree(frame, changed);
    EXPECT_TRUE(uitest::PumpUntil([&] { return AcceleratorCommand(frame, wxACCEL_CTRL, 'M') == CM_VIEWZOOM; }));
    wxTheApp->ProcessIdle();
}
