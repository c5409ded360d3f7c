// The folder pane in a browse window over a fixture store: the counts it shows, the
// keys, the wheel, the header's desk menu, the next-folder command's fallbacks and
// the repaint of one row when a count changes.
#include "browser/cabinet/CabinetPane.h"
#include "articles/folder/OutboxMgr.h"
#include "articles/views/UnreadToVisit.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "browser/DeskMgr.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/Navigation.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "store/DefGroupProps.h"
#include "tests/articles/OutgoingRows.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/browser/DeskFixture.h"
#include "tests/store/PropsDoubles.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Idle.h"
#include "ui/MDIWinClass.h"
#include "ui/Resources.h"
#include "ui/SystemMetrics.h"
#include "ui/store/SchemeUi.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

namespace browsertest {
namespace {

class CabinetPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        for (ParamId id : {PRM_View_BrowserLayout, PRM_View_InitialFoldersView})
            m_strings.emplace_back(id, GetParamString(id));
        for (ParamId id : {PRM_View_AutoOpenMode, PRM_View_RestoreWindows, PRM_FolderPane_UnreadPosition,
                           PRM_Browser_GotoFirstWhenDone, PRM_Browser_NextJumpsToDesks, PRM_View_HideAllFoldersDesk,
                           PRM_Browser_NextStaysInPane})
            m_ints.emplace_back(id, GetParamInt(id));
        SetIniXmlBlock("Windows", "");
        SetIniXmlBlock("WindowDefaults", "");
        SetParamInt(PRM_View_AutoOpenMode, 1);
        SetParamInt(PRM_View_RestoreWindows, 1);
        SetParamInt(PRM_View_HideAllFoldersDesk, 0);
        SetParamString(PRM_View_InitialFoldersView, "0,0");
        m_home = HomePath();
        SetHomeDirectory(testsupport::MakeTempDir("cabinet") + "/");
        DestroyDeskMgr();
        DestroyFolderMgr();
        FolderMgrX* folders = GetFolderMgr();
        folders->MarkLoaded();
        // Top (no unread) with Sub (5) and Sub2 (7) below; Out is the Outbox.
        AddFolderRecord(folders, 0x10, "Top", 1, 0);
        AddFolderRecord(folders, 0x11, "Sub", 9, 5);
        AddFolderRecord(folders, 0x12, "Sub2", 9, 7);
        AddFolderRecord(folders, 0x13, "Out", 4, 0);
        folders->SetSpecialFolder(SFR_Outbox, 0x13);
        std::string desks = DeskXml(1, "All", 1, {0x10, 0x13});
        for (uint32_t uid = 2; uid <= 26; ++uid)
            desks += DeskXml(uid, uid == 2 ? "R&D" : "Desk" + std::to_string(uid), 0, {0x10});
        SetIniXmlBlock("FolderTree", "<Folder><U>10</U><Children><Folder><U>11</U></Folder><Folder><U>12</U>"
                                     "</Folder></Children></Folder><Folder><U>13</U></Folder>");
        SetIniXmlBlock("Desks", desks);
        MDIWinClass::ForgetDefaults();
        m_beep = CabinetPane::SetBeepHook([this] { ++m_beeps; });
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 900, 600);
        m_frame->Show();
        m_window = browsetest::OpenLaidOutBrowser(600, 400);
        ASSERT_NE(m_window, nullptr);
        m_pane = dynamic_cast<CabinetPane*>(m_window->GetBrowseClient()->GetFolderPane());
        ASSERT_NE(m_pane, nullptr);
        m_view = m_pane->GetModel();
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        CabinetPane::SetBeepHook(m_beep);
        GetOutboxMgr().Close();
        MDIWinClass::ForgetDefaults();
        DestroyDeskMgr();
        DestroyFolderMgr();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        for (auto& [id, text] : m_strings)
            SetParamString(id, text);
        for (auto& [id, value] : m_ints)
            SetParamInt(id, value);
        SetHomeDirectory(m_home);
    }
    int RowOf(const std::string& name, uint32_t desk = 1)
    {
        for (int i = 0; i < m_view->GetCount(); ++i)
            if (m_view->GetRowInfo(i).name == name && m_view->GetDeskUid(i) == desk)
                return i;
        return -1;
    }
    CabinetPane::RowTexts Texts(const std::string& name) { return m_pane->GetRowTexts(m_view->GetRowInfo(RowOf(name))); }

    PelboMainWinX* m_frame = nullptr;
    BrowseWin* m_window = nullptr;
    CabinetPane* m_pane = nullptr;
    DeskView* m_view = nullptr;
    int m_beeps = 0;
    std::function<void()> m_beep;
    std::string m_home;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    std::vector<std::pair<ParamId, std::string>> m_strings;
    std::vector<std::pair<ParamId, int32_t>> m_ints;
};

TEST_F(CabinetPaneTest, CountsOfCollapsedExpandedAndSpecialFolders)
{
    ASSERT_GE(RowOf("Top"), 0);
    CabinetPane::RowTexts top = Texts("Top");
    EXPECT_EQ(top.countText, "");  // expanded, nothing unread of its own
    EXPECT_EQ(top.nameSlot, 2);
    m_view->SetRowCollapsed(true, RowOf("Top"));
    top = Texts("Top");
    EXPECT_EQ(top.countText, " (12)");
    EXPECT_EQ(top.nameSlot, 6);
    // The Outbox shows the out-box's queue, not the folder's own count (4).
    EXPECT_EQ(Texts("Out").count, 0u);
    GetOutboxMgr().Open();
    ArticleList* outbox = GetOutboxMgr().GetList();
    ASSERT_NE(outbox, nullptr);
    outgoingrows::OutgoingSpec news;
    news.fields = {{"Newsgroups", "alt.test"}, {"Subject", "out"}};
    int32_t first = outgoingrows::AddOutgoingRow(*outbox, news);
    outgoingrows::AddOutgoingRow(*outbox, news);
    news.status = 4;  // held, not queued
    outgoingrows::AddOutgoingRow(*outbox, news);
    EXPECT_EQ(Texts("Out").countText, " (2)");
    // A posted row leaves the queue.
    EXPECT_FALSE(outbox->UpdateOutgoing(first, 0, false, 1000000000));
    EXPECT_EQ(Texts("Out").countText, " (1)");

    // The count column: right-aligned seven digits wide, nothing after the name.
    SetParamInt(PRM_FolderPane_UnreadPosition, 1);
    ParamsChangedEvent changed;
    changed.SetChanged(PRM_FolderPane_UnreadPosition);
    m_pane->GetEventHandler()->ProcessEvent(changed);
    EXPECT_TRUE(m_pane->HasCountColumn());
    EXPECT_EQ(Texts("Top").countText, "");
    EXPECT_EQ(Texts("Top").count, 12u);
    wxBitmap bitmap(400, 40);
    wxMemoryDC dc(bitmap);
    m_pane->PaintContents(dc, RowOf("Top"), false, false, false, wxRect(0, 0, 400, 20), wxRect(0, 0, 400, 20));
    dc.SetFont(m_pane->GetNormalFont());
    EXPECT_EQ(m_pane->GetCountColumnWidth(), 7 * dc.GetTextExtent("0").x + 3);
}

// The drafts filing folders (roles 5 and 7) count every message they hold, not the
// unread ones; the sent filing folders (roles 4 and 6) keep the unread count.
TEST_F(CabinetPaneTest, DraftFilingFoldersShowTheirTotal)
{
    GroupPropsBase saved;
    saved.AssignDefaults();
    struct Restore {
        const GroupPropsBase& props;
        ~Restore() { SetDefaultGroupProps(props); }
    } restore{saved};
    FolderMgrX* folders = GetFolderMgr();
    struct Case {
        int role;
        FolderId folder;
        const char* name;
        uint64_t count;
    };
    const Case cases[] = {
        {SFR_DraftFiling2, 0x11, "Sub", 9},  {SFR_DraftFiling1, 0x12, "Sub2", 9},
        {SFR_DraftFiling2, 0, "Sub", 5},     // no longer a filing folder: its unread again
        {SFR_SentFiling2, 0x11, "Sub", 5},   {SFR_SentFiling1, 0x12, "Sub2", 7},
        {SFR_DraftFiling1, 0x11, "Sub", 9},  // the other drafts role counts the same way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("role %d folder %s", c.role, c.name));
        for (int role : {SFR_SentFiling2, SFR_DraftFiling2, SFR_SentFiling1, SFR_DraftFiling1})
            folders->SetSpecialFolder(role, 0);
        folders->SetSpecialFolder(c.role, c.folder);
        ParamsChangedEvent changed;
        changed.SetChanged(PRM_Notify_FolderProperties);
        m_pane->GetEventHandler()->ProcessEvent(changed);
        const CabinetPane::RowTexts texts = Texts(c.name);
        EXPECT_EQ(texts.count, c.count);
        EXPECT_EQ(texts.countText, Format(" (%u)", unsigned(c.count)));
    }
}

TEST_F(CabinetPaneTest, KeysExpandAndCollapse)
{
    CabinetListBrowser* list = m_pane->GetListControl();
    m_view->SelectRow(RowOf("Top"));
    EXPECT_TRUE(list->HandleCabinetKey(WXK_NUMPAD_SUBTRACT, false));
    EXPECT_TRUE(m_view->GetRowInfo(RowOf("Top")).collapsed);
    EXPECT_TRUE(list->HandleCabinetKey(WXK_LEFT, false));  // to the desk
    EXPECT_EQ(m_view->GetCurrent(), RowOf("All"));
    EXPECT_FALSE(list->HandleCabinetKey('A', false));

    // Ctrl+minus collapses every desk, Ctrl+plus expands them all.
    EXPECT_TRUE(list->HandleCabinetKey(WXK_NUMPAD_SUBTRACT, true));
    EXPECT_LT(RowOf("Sub"), 0);
    EXPECT_TRUE(m_view->GetRowInfo(0).collapsed);
    EXPECT_TRUE(list->HandleCabinetKey(WXK_NUMPAD_ADD, true));
    EXPECT_GE(RowOf("Sub"), 0);
    EXPECT_GE(RowOf("Sub", 26), 0);

    // In one-desk mode only the shown desk's rows.
    m_view->ShowDesk(5);
    EXPECT_TRUE(list->HandleCabinetKey(WXK_NUMPAD_SUBTRACT, true));
    m_view->ShowDesk(0);
    EXPECT_GE(RowOf("Sub", 4), 0);
    m_view->ShowDesk(5);
    EXPECT_TRUE(list->HandleCabinetKey(WXK_NUMPAD_ADD, true));
    EXPECT_GE(RowOf("Sub", 5), 0);
    EXPECT_TRUE(list->HandleCabinetChar('-'));
    EXPECT_FALSE(list->HandleCabinetChar('x'));
}

TEST_F(CabinetPaneTest, HeaderMenuListsNineteenDesks)
{
    wxMenu menu;
    m_pane->FillDeskMenu(&menu);
    ASSERT_EQ(menu.GetMenuItemCount(), 21u);
    EXPECT_EQ(menu.FindItemByPosition(0)->GetId(), 20471);
    EXPECT_EQ(menu.FindItemByPosition(1)->GetItemLabel(), "R&&D");
    EXPECT_EQ(menu.FindItemByPosition(18)->GetId(), 20489);
    EXPECT_TRUE(menu.FindItemByPosition(19)->IsSeparator());
    EXPECT_EQ(menu.FindItemByPosition(20)->GetId(), CM_SELECTDESK);

    // A desk item shows that desk alone and names it in the header.
    wxCommandEvent command(wxEVT_MENU, 20472);
    m_pane->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(m_view->IsOneDesk());
    EXPECT_EQ(m_pane->GetHeaderLabel(), "R&D");
    wxCommandEvent all(wxEVT_MENU, 20470);
    m_pane->GetEventHandler()->ProcessEvent(all);
    EXPECT_FALSE(m_view->IsOneDesk());
    EXPECT_EQ(m_pane->GetHeaderLabel(), Resources::GetString(11900));
}

TEST_F(CabinetPaneTest, ViewMenuRebuiltOnlyWhenTheRowsChanged)
{
    wxMenu menu;
    menu.Append(CM_VIEWALLDESKS, "All desks");
    auto* sub = new wxMenu();
    menu.AppendSubMenu(sub, "Desk");
    menu.Append(CM_HIDEALLFOLDERSDESK, "Hide %s Desk");
    m_pane->FillViewMenu(&menu);
    EXPECT_EQ(sub->GetMenuItemCount(), 21u);
    EXPECT_EQ(menu.FindItem(CM_HIDEALLFOLDERSDESK)->GetItemLabel(), "Hide All Desk");
    sub->Append(30000, "marker");
    m_pane->FillViewMenu(&menu);  // same generation: kept
    EXPECT_EQ(sub->GetMenuItemCount(), 22u);
    m_view->ToggleAllDesks();
    m_pane->FillViewMenu(&menu);
    EXPECT_EQ(sub->GetMenuItemCount(), 21u);
}

TEST_F(CabinetPaneTest, NextFolderFallbacks)
{
    SetParamInt(PRM_Browser_NextJumpsToDesks, 0);
    SetParamInt(PRM_Browser_GotoFirstWhenDone, 0);
    m_view->SelectRow(RowOf("Out"));
    m_view->ClearMovedFlag();
    EXPECT_EQ(m_pane->GoToNextFolder(true, false, false, false), 1);
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(m_view->GetCurrent(), RowOf("Out"));
    SetParamInt(PRM_Browser_GotoFirstWhenDone, 1);
    EXPECT_EQ(m_pane->GoToNextFolder(true, false, false, false), 2);
    EXPECT_EQ(m_view->GetCurrent(), 1);  // the first row of the current desk
    EXPECT_EQ(m_pane->GoToNextFolder(true, false, false, false), 0);
    EXPECT_EQ(m_view->GetCurrent(), RowOf("Sub"));
}

TEST_F(CabinetPaneTest, ShiftWheelAndSelectionOpenAtIdle)
{
    BrowseWinClient* client = m_window->GetBrowseClient();
    client->ActivatePane(m_pane);
    EXPECT_TRUE(m_view->OnWheelShift(-120, true));
    EXPECT_EQ(client->GetCurrentPane(), m_pane);
    EXPECT_TRUE(m_view->OnWheelShift(120, true));
    EXPECT_EQ(client->GetCurrentPane(), client->GetListPane());

    m_view->SelectRow(RowOf("Sub"));
    EXPECT_TRUE(client->IsFolderOpenPending());
    RunIdleFunctors();
    EXPECT_FALSE(client->IsFolderOpenPending());
    EXPECT_EQ(m_pane->GetCurrentFolder(), 0x11u);
}

TEST_F(CabinetPaneTest, ACountChangeRepaintsItsRow)
{
    int before = m_view->GetGeneration();
    GetFolderMgr()->UpdateCounters(0x11, 9, 6, 0, true);
    EXPECT_EQ(int(m_view->GetGeneration()), before);  // no rebuild, one row
    EXPECT_EQ(m_view->GetRowInfo(RowOf("Sub")).folder.counters[1], 6u);
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

TEST_F(CabinetPaneTest, ScreenshotShowsDesksFoldersAndCounts)
{
    // A collapsed folder with unread subfolders, a narrowed-down second look.
    m_view->SetRowCollapsed(true, RowOf("Top", 3));
    m_view->SelectRow(RowOf("Sub"));
    EXPECT_TRUE(m_pane->GetListControl()->IsShownOnScreen());
    EXPECT_EQ(m_pane->GetRowTexts(m_view->GetRowInfo(RowOf("Top", 3))).countText, " (12)");
    uitest::Pump(200);
    uitest::Screenshot(m_frame, "BrowseWinCabinet");
    m_view->ShowDesk(2);
    m_pane->RefreshTitle();
    EXPECT_EQ(m_pane->GetHeaderLabel(), "R&D");
    uitest::Pump(200);
    uitest::Screenshot(m_frame, "BrowseWinCabinetOneDesk");
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

TEST_F(CabinetPaneTest, AClickOnTheExpanderTogglesTheRow)
{
    const int top = RowOf("Top", 3);
    // Off the marker: nothing; on it: collapsed, the current row kept.
    EXPECT_FALSE(m_pane->HitExpander(top, 200, false));
    const int markerX = 2 * GetFrameBorderX(m_pane) + 16 + 4;  // unit 16, depth 1
    EXPECT_TRUE(m_pane->HitExpander(top, markerX, false));
    EXPECT_TRUE(m_view->GetRowInfo(top).collapsed);
    EXPECT_EQ(m_view->GetCurrent(), 0);
    // Only collapsed rows: an expanded row is not hit.
    EXPECT_FALSE(m_pane->HitExpander(RowOf("Top"), markerX, true));
    EXPECT_FALSE(m_pane->HitExpander(RowOf("Out"), markerX, false));  // no children
    EXPECT_TRUE(m_pane->HitExpander(RowOf("All"), GetFrameBorderX(m_pane) + 2, false));
    EXPECT_TRUE(m_view->GetRowInfo(RowOf("All")).collapsed);
}

TEST(CabinetStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {10434, "s"},   // the not-found box, with the text searched
        {11908, "s"},   // a desk item's help, with the desk's name
        {13630, "ss"},  // the hide command's text, the all-folders desk's name twice
        {11961, ""}, {11617, ""}, {11900, ""}, {12252, ""}, {11909, ""}, {10470, ""}, {12259, ""},
        {12260, ""}, {12261, ""}, {20599, ""}, {12250, ""}, {12309, ""}, {12310, ""}, {12316, ""}, {12317, ""},
    };
    for (const auto& c : cases) {
        const std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

TEST_F(CabinetPaneTest, DeskModeOfAViewStateAndShownLocations)
{
    m_view->SelectRow(RowOf("Sub", 4));
    m_pane->RestoreDeskMode(0);  // nothing changes
    EXPECT_FALSE(m_view->IsOneDesk());
    m_pane->RestoreDeskMode(2);  // the current row's desk alone
    EXPECT_TRUE(m_view->IsOneDesk());
    EXPECT_EQ(m_view->GetShownDesk(), 4u);
    EXPECT_EQ(m_pane->GetHeaderLabel(), "Desk4");
    EXPECT_EQ(m_pane->GetCurrentFolder(), 0x11u);
    m_pane->RestoreDeskMode(1);
    EXPECT_FALSE(m_view->IsOneDesk());
    EXPECT_EQ(m_pane->GetCurrentFolder(), 0x11u);

    // A location on another desk: that desk's row of the folder becomes current.
    EXPECT_TRUE(m_pane->ShowLocation(MessageLocation(7, 0x12, ""), true, true, false));
    EXPECT_EQ(m_pane->GetCurrentFolder(), 0x12u);
    EXPECT_EQ(m_view->GetCurrentDesk(), 7u);
    MessageLocation here;
    m_pane->GetLocation(here);
    EXPECT_EQ(here.GetDesk(), 7u);
    EXPECT_EQ(here.GetFolder(), 0x12u);
    EXPECT_FALSE(m_pane->ShowLocation(MessageLocation(7, 0x99, ""), true, true, false));
}

// The header commands queue the new headers of the folders they name: the selected
// folder rows, or every folder of the selected desks when only desks are selected,
// or the current desk's folders; Shift puts the tasks first. With nothing to act
// on the user is told so and nothing is queued.
TEST_F(CabinetPaneTest, HeaderCommandsQueueTheFoldersTheyName)
{
    struct Queued {
        uint32_t mode;
        std::vector<FolderId> folders;
        int queueKind;
        bool operator==(const Queued&) const = default;
    };
    std::vector<Queued> queued;
    QueueCabinetHeadersFn previous = SetCabinetHeadersQueue(
        [&](uint32_t mode, const std::vector<FolderId>& folders, int kind) { queued.push_back({mode, folders, kind}); });
    std::vector<long> boxes;
    MessageBoxHook hook = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        boxes.push_back(r.MessageId());
        return int(wxID_OK);
    });
    m_window->GetBrowseClient()->ActivatePane(m_pane);
    auto select = [this](std::initializer_list<const char*> names) {
        m_view->SelectRow(RowOf(*names.begin()));
        for (const char* name : names)
            m_view->selection.Set(RowOf(name));
    };
    struct Case {
        std::initializer_list<const char*> rows;
        int command;
        bool shift;
        Queued expected;
    } cases[] = {
        {{"Sub"}, CM_TOOLSRETRIEVENEWARTICLES, false, {0, {0x11}, 2}},
        {{"Sub2", "Top"}, CM_TOOLSRETRIEVENEWARTICLES, true, {0, {0x10, 0x12}, 0}},      // row order, Shift first
        {{"All"}, CM_TOOLSRETRIEVENEWARTICLES, false, {0, {0x10, 0x11, 0x12, 0x13}, 2}}, // a desk: all its folders
        {{"All", "Sub"}, CM_TOOLSRETRIEVENEWARTICLES, false, {0, {0x11}, 2}},            // folders win over desks
        {{"Sub"}, CM_TOOLSRETRIEVEINCURDESK, false, {0, {0x10, 0x11, 0x12, 0x13}, 2}},   // the current row's desk
        {{"Sub"}, CM_CATCHUP, false, {1, {0x11}, 2}},
        {{"Sub"}, CM_RETRIEVEALLSUMMARIES, false, {5, {0x11}, 2}},
    };
    for (const Case& c : cases) {
        queued.clear();
        select(c.rows);
        RunCabinetHeaderCommand(*m_pane, c.command, c.shift);
        ASSERT_EQ(queued.size(), 1u) << c.command << " " << *c.rows.begin();
        EXPECT_EQ(queued[0], c.expected) << c.command << " " << *c.rows.begin();
    }
    EXPECT_TRUE(boxes.empty());

    // The menu command reaches the pane, enabled, and queues the same way.
    queued.clear();
    select({"Sub2"});
    wxUpdateUIEvent update(CM_TOOLSRETRIEVENEWARTICLES);
    m_pane->ProcessWindowEvent(update);
    EXPECT_TRUE(update.GetEnabled());
    wxCommandEvent command(wxEVT_MENU, CM_TOOLSRETRIEVENEWARTICLES);
    m_pane->ProcessWindowEvent(command);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].folders, std::vector<FolderId>{0x12});
    // The sample waits for its dialog: disabled.
    wxUpdateUIEvent sample(CM_SAMPLE);
    m_pane->ProcessWindowEvent(sample);
    EXPECT_FALSE(sample.GetEnabled());

    // No selection: the user hears it, nothing is queued.
    queued.clear();
    m_view->selection.ClearAll();
    RunCabinetHeaderCommand(*m_pane, CM_TOOLSRETRIEVENEWARTICLES, false);
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(boxes, std::vector<long>{11970});

    SetMessageBoxHook(hook);
    SetCabinetHeadersQueue(previous);
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// The schemes the scheme dialog was opened on; the dialog itself is not shown.
std::vector<SchemeUid> g_cabinetSchemesOpened;
void RecordCabinetSchemesDlg(wxWindow*, SchemeUid preselected) { g_cabinetSchemesOpened.push_back(preselected); }

TEST_F(CabinetPaneTest, GroupSchemesOpensTheSchemeDialogOnTheCurrentFoldersScheme)
{
    auto enabled = [this] {
        wxUpdateUIEvent update(CM_FOLDERSCHEMES);
        update.SetEventObject(m_window);
        m_window->ProcessWindowEvent(update);
        return update.GetSetEnabled() && update.GetEnabled();
    };
    const SchemesDlgFn previous = SetSchemesDlg(nullptr);
    EXPECT_FALSE(enabled()) << "no scheme dialog to open";
    SetSchemesDlg(&RecordCabinetSchemesDlg);
    g_cabinetSchemesOpened.clear();
    {
        // Folder records that name a scheme.
        storetest::FakeFolderProps lists(*GetFolderMgr());
        for (auto [folder, scheme] : {std::pair<FolderId, SchemeUid>{0x11, 7}, {0x12, SCHEME_NOT_FIXED}}) {
            GroupPropsBase record(true);
            record.Set32(GP_SCHEME, scheme);
            lists.records[folder] = record;
        }
        for (const char* name : {"Sub", "Sub2", "All"}) {
            m_view->SelectRow(RowOf(name));
            EXPECT_TRUE(enabled()) << name;
            wxCommandEvent command(wxEVT_MENU, CM_FOLDERSCHEMES);
            command.SetEventObject(m_window);
            m_window->ProcessWindowEvent(command);
        }
    }
    SetSchemesDlg(previous);
    // The folder's scheme; none for a scheme not fixed and for a desk.
    EXPECT_EQ(g_cabinetSchemesOpened, (std::vector<SchemeUid>{7, 0, 0}));
}

} // namespace
} // namespace browsertest
