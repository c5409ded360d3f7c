#include "base/Format.h"
#include "settings/Params.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/DynamicMenu.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "shell/frame/ToolbarAccessibility.h"
#include "shell/frame/Toolbars.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace {

constexpr int kSeparator = -1;

// The frame counting how often it is handed a toolbar.
class CountingFrame : public PelboMainWinX {
public:
    int toolbarsSet = 0;
    void SetToolBar(wxToolBar* toolbar) override
    {
        ++toolbarsSet;
        PelboMainWinX::SetToolBar(toolbar);
    }
};

// A document window of a kind with its own toolbar.
MDIDocWindow* CreateToolbarKindWin(const wxPoint&, const wxSize&, bool, XmlElement*, bool, std::shared_ptr<void>)
{
    return nullptr;
}
MDIWinClass g_toolbarKind("ToolbarTestWin", CreateToolbarKindWin);
constexpr MenuBarRow kToolbarWinMenus[] = {{"MENU_FILE", 10083}, {nullptr, 0}};

class ToolbarKindWin : public NewsMDIChild {
public:
    MDIWinClass* GetMDIWinClass() const override { return &g_toolbarKind; }
    bool CanSaveState() override { return false; }
    void CreateClient() override { SetClient(new wxPanel(this)); }
};

std::vector<int> Ids(const ToolbarButtons& buttons)
{
    std::vector<int> ids;
    for (const ToolbarCommand* command : buttons)
        ids.push_back(command->id);
    return ids;
}

const ParamId kToolbarParams[] = {PRM_Toolbars_Browser,      PRM_Toolbars_Composition, PRM_Toolbars_UsenetFilters,
                                  PRM_Toolbars_EmailFilters, PRM_Toolbars_Log,         PRM_Toolbars_TaskMonitor};

class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (ParamId id : kToolbarParams) {
            m_saved.push_back(GetParamString(id));
            SetParamString(id, "*");
        }
        m_size = GetParamInt(PRM_View_ToolBarSize);
        m_shown = GetParamBool(PRM_View_ShowToolBar);
        SetParamInt(PRM_View_ToolBarSize, 100);
        SetParamBool(PRM_View_ShowToolBar, true);
        g_toolbarMgr.Destroy();
    }
    void TearDown() override
    {
        g_toolbarMgr.Destroy();
        for (size_t i = 0; i < m_saved.size(); ++i)
            SetParamString(kToolbarParams[i], m_saved[i]);
        SetParamInt(PRM_View_ToolBarSize, m_size);
        SetParamBool(PRM_View_ShowToolBar, m_shown);
    }
    // A start of the program: the manager reads the stored lists anew.
    ToolbarMgrX& Restart()
    {
        g_toolbarMgr.Destroy();
        return *g_toolbarMgr.Get();
    }
    static void Changed(wxFrame* frame, std::initializer_list<ParamId> ids)
    {
        ParamsChangedEvent event;
        for (ParamId id : ids)
            event.SetChanged(id);
        frame->GetEventHandler()->ProcessEvent(event);
    }

    std::vector<std::string> m_saved;
    int m_size = 100;
    bool m_shown = true;
};

} // namespace

TEST_F(ToolbarTest, TheCommandTableHasOneCodeIdBitmapAndTextPerCommand)
{
    const ToolbarCommand* rows = GetToolbarCommands();
    ASSERT_EQ(GetToolbarCommandCount(), 260u);
    EXPECT_TRUE(rows[0].IsSeparator());
    EXPECT_STREQ(rows[0].code, "s");
    EXPECT_EQ(rows[0].flags & kToolKindsAll, uint32_t(kToolKindsAll));
    std::set<std::string> codes;
    std::set<int> ids;
    std::set<uint32_t> descriptions;
    for (size_t i = 0; i < GetToolbarCommandCount(); ++i) {
        std::string code = rows[i].code;
        std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        EXPECT_TRUE(codes.insert(code).second) << "code " << code << " twice";
        EXPECT_TRUE(ids.insert(rows[i].id).second) << rows[i].name;
        EXPECT_TRUE(descriptions.insert(rows[i].description).second) << rows[i].name;
        if (rows[i].IsSeparator())
            continue;
        EXPECT_NE(rows[i].flags & kToolKindsAll, 0u) << rows[i].name;
        wxBitmap bitmap = LoadResourceBitmap(rows[i].name);
        EXPECT_TRUE(bitmap.IsOk()) << rows[i].name;
        if (bitmap.IsOk()) {
            EXPECT_EQ(bitmap.GetSize(), wxSize(18, 18)) << rows[i].name;
        }
        EXPECT_FALSE(GetCommandText(rows[i].id, false).empty()) << rows[i].name;
        EXPECT_FALSE(GetCommandText(rows[i].id, true).empty()) << rows[i].name;
    }
    // The two rows the stored lists could not tell apart, and the composition
    // default that the browse-only mask would have dropped.
    ToolbarMgrX& mgr = *g_toolbarMgr.Get();
    EXPECT_STREQ(mgr.FindCommand(CM_DELETEGROUP)->code, "fdd");
    EXPECT_STRNE(mgr.FindCommand(CM_DELETEDESK)->code, "fdd");
    EXPECT_EQ(mgr.FindCommand(CM_HIDEQUOTEDTEXT)->flags, uint32_t(kToolKindBrowse | kToolKindCompose | kToolToggle));
}

// Every row of the table as the stored toolbar lists, the bitmaps, the texts and the
// enabling know it: its code, its name (the bitmap's), its id (the command and its
// text) and its kind bits with the toggle, in the table's order. The file is the
// table as it was written when it became data; a row added to the table is added there.
TEST(ToolbarTable, EveryRowStaysWithItsCodeBitmapTextAndToolbars)
{
    std::vector<std::string> expected;
    {
        const std::string file = testsupport::SourceDir() + "/tests/shell/data/toolbar-commands.txt";
        std::istringstream in(testsupport::ReadFileText(file));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                expected.push_back(line);
    }
    std::vector<std::string> actual;
    for (size_t i = 0; i < GetToolbarCommandCount(); ++i) {
        const ToolbarCommand& row = GetToolbarCommands()[i];
        actual.push_back(Format("%s %s %d %u 0x%04X", row.code, row.name, row.id, unsigned(row.description),
                                unsigned(row.flags)));
    }
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "row " << i;
}

TEST_F(ToolbarTest, TheDefaultIsStoredAsCodesAndSurvivesARestart)
{
    ToolbarMgrX& mgr = *g_toolbarMgr.Get();
    const ToolbarButtons& browse = mgr.GetDescriptor(0).buttons;
    ASSERT_EQ(browse.size(), 37u);
    EXPECT_EQ(std::count_if(browse.begin(), browse.end(), [](auto* c) { return c->IsSeparator(); }), 10);
    const std::string stored = GetParamString(PRM_Toolbars_Browser);
    EXPECT_EQ(stored.rfind("ognhiseg,agnhid,s,ogmmb,", 0), 0u) << stored;
    EXPECT_EQ(stored.substr(stored.size() - 5), ",s,hc");

    std::vector<std::vector<int>> before;
    for (size_t i = 0; i < kToolbarCount; ++i)
        before.push_back(Ids(mgr.GetDescriptor(i).buttons));
    ToolbarMgrX& again = Restart();
    for (size_t i = 0; i < kToolbarCount; ++i)
        EXPECT_EQ(Ids(again.GetDescriptor(i).buttons), before[i]) << "toolbar " << i;
    // The composition toolbar keeps its hide-quotes button.
    const std::vector<int> compose = Ids(again.GetDescriptor(1).buttons);
    EXPECT_NE(std::find(compose.begin(), compose.end(), CM_HIDEQUOTEDTEXT), compose.end());
    EXPECT_EQ(compose.size(), 29u);
    // The two filter toolbars share their default; the log's is short.
    EXPECT_EQ(Ids(again.GetDescriptor(2).buttons), Ids(again.GetDescriptor(3).buttons));
    EXPECT_EQ(
        Ids(again.GetDescriptor(4).buttons),
        (std::vector<int>{CM_RETRIEVEMARKEDARTICLES, kSeparator, CM_ARTICLEPOST, CM_ARTICLEMAIL, kSeparator, CM_STOP}));
}

TEST_F(ToolbarTest, StoredListsLoseUnknownAndUnfittingCodes)
{
    struct Case {
        ParamId param;
        size_t index;
        const char* stored;
        std::vector<int> ids;
    } cases[] = {
        // Capitals match; spaces and commas both separate; "nosuch" names nothing;
        // the composition's cut has no place on the browse toolbar.
        {PRM_Toolbars_Browser, 0, "OGNHISEG, s ,nosuch,ecut", {CM_TOOLSRETRIEVENEWARTICLES, kSeparator}},
        {PRM_Toolbars_Browser, 0, "", {}}, // empty: an empty toolbar, not the default
        {PRM_Toolbars_Browser, 0, "fdd,fddk", {CM_DELETEGROUP, CM_DELETEDESK}}, // the folder's code stays the folder's
        {PRM_Toolbars_Composition, 1, "vhqt,mfpf,md", {CM_HIDEQUOTEDTEXT, CM_FIXEDFONTTOGGLE}},
        {PRM_Toolbars_TaskMonitor, 5, "tmu,,tmd fcde", {CM_MOVEUP, CM_MOVEDN}},
        {PRM_Toolbars_EmailFilters,
         3,
         "fcde,gauf,esa",
         {CM_CONFIRMMSGFILTERDELETES, CM_EDITSELECTALL}}, // apply filters: Usenet only
        {PRM_Toolbars_Log, 4, "esa,osat", {CM_STOP}},     // select all: not on the log's
    };
    for (const Case& c : cases) {
        SetParamString(c.param, c.stored);
        ToolbarMgrX& mgr = Restart();
        EXPECT_EQ(Ids(mgr.GetDescriptor(c.index).buttons), c.ids) << c.stored;
        EXPECT_EQ(GetParamString(c.param), c.stored) << "a stored list is left as it is";
    }
    // Storing writes the codes joined by commas.
    ToolbarMgrX& mgr = *g_toolbarMgr.Get();
    mgr.GetDescriptor(0).SetButtons(
        {mgr.FindCommand(CM_TOOLSRETRIEVENEWARTICLES), &GetToolbarCommands()[0], mgr.FindCommand(CM_STOP)});
    EXPECT_EQ(GetParamString(PRM_Toolbars_Browser), "ognhiseg,s,osat");
}

TEST(Toolbars, ButtonSizeAndToolTipRules)
{
    const std::pair<int, int> sizes[] = {{100, 18}, {150, 27}, {5, 2}, {10, 2}, {5000, 180}, {1000, 180}, {-7, 2}};
    for (const auto& [percent, size] : sizes)
        EXPECT_EQ(ToolbarButtonSize(percent), size) << percent;
    const std::string sixty(60, 'x');
    EXPECT_EQ(ToolbarTipText(sixty), std::string(50, 'x') + "...");
    EXPECT_EQ(ToolbarTipText(std::string(50, 'y')), std::string(50, 'y'));
    EXPECT_EQ(ToolbarTipText(""), "");
}

TEST_F(ToolbarTest, TheMainWindowShowsTheBrowseToolbar)
{
    auto* frame = new CountingFrame();
    wxToolBar* bar = frame->GetToolBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar, g_toolbarMgr->GetDescriptor(0).window);
    EXPECT_EQ(bar->GetToolsCount(), 37u);
    EXPECT_EQ(bar->GetToolBitmapSize(), wxSize(18, 18));
    const wxToolBarToolBase* retrieve = bar->FindById(CM_TOOLSRETRIEVENEWARTICLES);
    ASSERT_TRUE(retrieve);
    EXPECT_EQ(WxToAnsi(retrieve->GetShortHelp()), GetCommandText(CM_TOOLSRETRIEVENEWARTICLES, true));
    EXPECT_EQ(WxToAnsi(retrieve->GetLongHelp()), GetCommandText(CM_TOOLSRETRIEVENEWARTICLES, false));
    EXPECT_TRUE(retrieve->GetNormalBitmap().IsOk());
    EXPECT_EQ(retrieve->GetKind(), wxITEM_NORMAL);
    ASSERT_TRUE(bar->FindById(CM_SHOWIMAGEPREVIEW));
    EXPECT_EQ(bar->FindById(CM_SHOWIMAGEPREVIEW)->GetKind(), wxITEM_CHECK); // image preview toggles
    EXPECT_TRUE(bar->IsShown());
    frame->Destroy();
}

// A button shows only its picture: its tool tip is its accessible name, which screen
// readers read and the accessibility tree finds it by. Every button has one.
TEST_F(ToolbarTest, EveryButtonIsNamedByItsToolTip)
{
    auto* frame = new CountingFrame();
    wxToolBar* bar = frame->GetToolBar();
    ASSERT_TRUE(bar);
    size_t buttons = 0;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(int(i));
        if (tool->IsSeparator())
            continue;
        ++buttons;
        const std::string tip = WxToAnsi(tool->GetShortHelp());
        EXPECT_FALSE(tip.empty()) << tool->GetId();
        EXPECT_EQ(GetToolbarButtonAccessibleName(bar, tool->GetId()), tip) << tool->GetId();
    }
    EXPECT_EQ(buttons, 27u);  // the default browse toolbar: 37 tools, 10 of them separators
    // A rebuilt toolbar (another button size) names its new buttons too.
    SetParamInt(PRM_View_ToolBarSize, 150);
    Changed(frame, {PRM_View_ToolBarSize});
    bar = frame->GetToolBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(GetToolbarButtonAccessibleName(bar, CM_TOOLSRETRIEVENEWARTICLES),
              GetCommandText(CM_TOOLSRETRIEVENEWARTICLES, true));
    frame->Destroy();
}

TEST_F(ToolbarTest, SwitchingToolbarsAndParameterChanges)
{
    auto* frame = new CountingFrame();
    ToolbarMgrX& mgr = *g_toolbarMgr.Get();
    ToolbarDescriptor* browse = mgr.GetActive();
    ASSERT_EQ(browse, &mgr.GetDescriptor(0));
    ASSERT_TRUE(browse->window);

    // A kind's toolbar is built on request and waits hidden; an unknown kind gets
    // the browse toolbar.
    ToolbarDescriptor* compose = mgr.GetToolbar(10812);
    EXPECT_EQ(compose, &mgr.GetDescriptor(1));
    ASSERT_TRUE(compose->window);
    EXPECT_FALSE(compose->window->IsShown());
    EXPECT_EQ(mgr.GetToolbar(4242), browse);

    frame->toolbarsSet = 0;
    mgr.SetActiveToolbar(browse);
    EXPECT_EQ(frame->toolbarsSet, 0) << "the active toolbar again lays nothing out";
    mgr.SetActiveToolbar(compose);
    EXPECT_EQ(frame->toolbarsSet, 1);
    EXPECT_EQ(frame->GetToolBar(), compose->window);
    EXPECT_TRUE(compose->window->IsShown());
    EXPECT_FALSE(browse->window->IsShown());
    mgr.SetActiveToolbar(nullptr);  // back to the browse toolbar
    EXPECT_EQ(frame->GetToolBar(), browse->window);

    // Hiding keeps the windows; showing brings the same one back.
    wxToolBar* kept = browse->window;
    SetParamBool(PRM_View_ShowToolBar, false);
    Changed(frame, {PRM_View_ShowToolBar});
    EXPECT_EQ(browse->window, kept);
    EXPECT_FALSE(kept->IsShown());
    EXPECT_FALSE(frame->GetToolBar());
    EXPECT_FALSE(mgr.BuildActiveToolbar());
    SetParamBool(PRM_View_ShowToolBar, true);
    Changed(frame, {PRM_View_ShowToolBar});
    EXPECT_EQ(browse->window, kept);
    EXPECT_TRUE(kept->IsShown());
    EXPECT_EQ(frame->GetToolBar(), kept);

    // A new size rebuilds every window with the bitmaps scaled anew.
    SetParamInt(PRM_View_ToolBarSize, 150);
    Changed(frame, {PRM_View_ToolBarSize});
    EXPECT_FALSE(compose->window);
    ASSERT_TRUE(frame->GetToolBar());
    EXPECT_EQ(frame->GetToolBar()->GetToolBitmapSize(), wxSize(27, 27));
    EXPECT_EQ(frame->GetToolBar()->FindById(CM_TOOLSRETRIEVENEWARTICLES)->GetNormalBitmap().GetSize(), wxSize(27, 27));
    // Changed toolbar contents rebuild too.
    mgr.GetDescriptor(0).SetButtons({mgr.FindCommand(CM_STOP)});
    Changed(frame, {PRM_Notify_MenusAndToolbars});
    ASSERT_TRUE(frame->GetToolBar());
    EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 1u);
    frame->Destroy();
    EXPECT_FALSE(Restart().BuildActiveToolbar()) << "no frame, no toolbar";
}

TEST_F(ToolbarTest, TheActiveDocumentWindowsKindPicksTheToolbar)
{
    auto* frame = new CountingFrame();
    ToolbarMgrX& mgr = *g_toolbarMgr.Get();
    auto* compose = new ToolbarKindWin();
    compose->Create(0, 10812, "ICON_PELBO", kToolbarWinMenus, nullptr, false, wxDefaultPosition, wxDefaultSize);
    EXPECT_EQ(mgr.GetActive(), &mgr.GetDescriptor(1));
    EXPECT_EQ(frame->GetToolBar(), mgr.GetDescriptor(1).window);
    auto* log = new ToolbarKindWin();
    log->Create(0, 10811, "ICON_PELBO", kToolbarWinMenus, nullptr, false, wxDefaultPosition, wxDefaultSize);
    ASSERT_TRUE(frame->GetToolBar());
    EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 6u);
    EXPECT_FALSE(mgr.GetDescriptor(1).window->IsShown());
    // With no document window left the browse toolbar is back.
    ASSERT_TRUE(frame->GetDocHost()->CloseAll());
    EXPECT_EQ(frame->GetToolBar(), mgr.GetDescriptor(0).window);
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

TEST_F(ToolbarTest, ToolsWithoutABitmapAreStillAdded)
{
    // An archive without the toolbar bitmaps.
    uitest::UseLayouts("");
    auto* frame = new CountingFrame();
    wxToolBar* bar = frame->GetToolBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetToolsCount(), 37u);
    EXPECT_TRUE(bar->FindById(CM_TOOLSRETRIEVENEWARTICLES));
    frame->Destroy();
    wxTheApp->ProcessIdle();
    Resources::InitFrom({testsupport::BuildDir()}, "");
}
