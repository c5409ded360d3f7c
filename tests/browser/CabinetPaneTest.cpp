// The folder pane in a browse window over a fixture store: the counts it shows, the
// keys, the wheel, the header's desk menu, the next-folder command's fallbacks and
// the repaint of one row when a count changes.
#include "browser/cabinet/CabinetPane.h"
#include "browser/cabinet/CabinetDialogs.h"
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
#include "tests/support/BitSetSupport.h"
#include "tests/support/RecordingSpawner.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Idle.h"
#include "ui/MDIWinClass.h"
#include "ui/Resources.h"
#include "ui/controls/Controls.h"
#include "ui/resources/Dialog.h"
#include "ui/SystemMetrics.h"
#include "ui/store/SchemeUi.h"
#include "browser/desks/GroupDragDrop.h"
#include "ui/dnd/DragParams.h"
#include "ui/dnd/DropTarget.h"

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

// The header's right-click menu through the update pass a pop-up gets: All Desks is
// a check item, checked while every desk shows and cleared while one desk does (the
// toolkit's assertion, which fails this test, once came from checking a plain item).
TEST_F(CabinetPaneTest, TheHeaderMenuChecksAllDesksWithoutAnAssertion)
{
    for (bool oneDesk : {false, true}) {
        if (oneDesk) {
            wxCommandEvent desk(wxEVT_MENU, 20472);
            m_pane->GetEventHandler()->ProcessEvent(desk);
            ASSERT_TRUE(m_view->IsOneDesk());
        }
        wxMenu menu;
        m_pane->FillHeaderMenu(&menu);
        menu.UpdateUI(m_pane->GetEventHandler());
        wxMenuItem* all = menu.FindItem(20470);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->GetItemLabelText(), "All Desks");
        EXPECT_TRUE(all->IsCheckable());
        EXPECT_EQ(all->IsChecked(), !oneDesk);
        EXPECT_EQ(menu.FindItem(20472)->IsChecked(), oneDesk);
        EXPECT_TRUE(menu.FindItemByPosition(1)->IsSeparator());
    }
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
        // The folder and desk commands and the maintenance runs.
        {11913, "s"}, {11920, "s"}, {11921, "s"}, {11922, "d"}, {11923, "s"}, {10439, "d"}, {10442, "s"},
        {13844, "d"}, {10521, "s"}, {10523, "s"}, {10659, "s"}, {11147, "sd"}, {11148, "sd"}, {11149, "ss"},
        {11912, ""}, {11924, ""}, {11925, ""}, {12046, ""}, {10441, ""}, {10443, ""}, {13843, ""}, {10591, ""},
        {10593, ""}, {11144, ""}, {11146, ""}, {11150, ""}, {13851, ""}, {13852, ""}, {11227, ""}, {12207, ""},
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
    EXPECT_TRUE(m_pane->ShowLocation(MessageLocation(7, 0x12, ""), true, true, false, true));
    EXPECT_EQ(m_pane->GetCurrentFolder(), 0x12u);
    EXPECT_EQ(m_view->GetCurrentDesk(), 7u);
    MessageLocation here;
    m_pane->GetLocation(here);
    EXPECT_EQ(here.GetDesk(), 7u);
    EXPECT_EQ(here.GetFolder(), 0x12u);
    EXPECT_FALSE(m_pane->ShowLocation(MessageLocation(7, 0x99, ""), true, true, false, true));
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
        if (!r.IsModalRun())  // the folder-selection tips are dialogs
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
    // The sample (through its dialog) is enabled too.
    wxUpdateUIEvent sample(CM_SAMPLE);
    m_pane->ProcessWindowEvent(sample);
    EXPECT_TRUE(sample.GetEnabled());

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

namespace browsertest {
namespace {

// What the commands asked: message ids of boxes, layouts of dialogs and tips.
struct CabinetAsked {
    std::vector<long> boxes;
    std::vector<std::string> dialogs;
    std::vector<std::string> texts;
    std::function<int(const MessageBoxRequest&)> answer;
    MessageBoxHook previous;
    CabinetAsked()
    {
        previous = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            if (r.IsModalRun())
                dialogs.push_back(r.dialogName);
            else {
                boxes.push_back(long(r.textId));
                texts.push_back(r.text);
            }
            if (answer)
                return answer(r);
            return r.IsModalRun() ? int(ID_RESULT_OK) : int(wxID_OK);
        });
    }
    ~CabinetAsked() { SetMessageBoxHook(previous); }
    void Clear()
    {
        boxes.clear();
        dialogs.clear();
        texts.clear();
    }
};

// The folder-selection rule over the kinds of selection: folder rows win over desk
// rows, desks alone stand for their folders, each kind shows its tip, and an empty
// result is reported once.
TEST_F(CabinetPaneTest, FolderSelectionRuleByScopeAndSelection)
{
    CabinetAsked asked;
    m_window->GetBrowseClient()->ActivatePane(m_pane);
    auto select = [this](std::initializer_list<std::pair<const char*, uint32_t>> rows) {
        m_view->selection.ClearAll();
        if (rows.size())
            m_view->SelectRow(RowOf(rows.begin()->first, rows.begin()->second));
        for (auto [name, desk] : rows)
            m_view->selection.Set(RowOf(name, desk));
    };
    struct Case {
        std::initializer_list<std::pair<const char*, uint32_t>> rows;
        int scope;
        std::vector<FolderId> folders;
        std::vector<std::string> tips;
        std::vector<long> boxes;
    } cases[] = {
        {{{"Sub", 1}}, 0, {0x11}, {"DLG_FOLDERSELECTIONTIPSINGLE"}, {}},
        {{{"Sub2", 1}, {"Top", 1}}, 0, {0x10, 0x12}, {"DLG_FOLDERSELECTIONTIPMULTI"}, {}},
        {{{"All", 1}}, 0, {0x10, 0x11, 0x12, 0x13}, {"DLG_FOLDERSELECTIONTIPDESKS"}, {}},
        // Two desks and a folder: only the folder.
        {{{"All", 1}, {"Desk3", 3}, {"Sub", 1}}, 0, {0x11}, {"DLG_FOLDERSELECTIONTIPHETERO"}, {}},
        {{{"Sub", 1}}, 2, {0x10, 0x11, 0x12, 0x13}, {}, {}},
        {{{"Sub", 1}, {"Desk3", 3}}, 1, {0x10, 0x11, 0x12, 0x13}, {}, {}},
        {{}, 0, {}, {}, {11970}},
    };
    for (const Case& c : cases) {
        asked.Clear();
        select(c.rows);
        const std::vector<FolderId> folders =
            GetSelectedFolderList(*m_pane, true, true, nullptr, c.scope, 0, 0, ParamId(0), nullptr);
        const std::string name = c.rows.size() ? c.rows.begin()->first : "-";
        EXPECT_EQ(folders, c.folders) << name << " scope " << c.scope;
        EXPECT_EQ(asked.dialogs, c.tips) << name;
        EXPECT_EQ(asked.boxes, c.boxes) << name;
    }
    // Without complaint neither tip nor message; extension adds the subfolders.
    asked.Clear();
    select({{"Top", 1}});
    bool extended = false;
    EXPECT_EQ(GetSelectedFolderList(*m_pane, false, true, &extended, 0, 0, 0, ParamId(0), nullptr),
              (std::vector<FolderId>{0x10, 0x11, 0x12}));
    EXPECT_TRUE(extended);
    EXPECT_TRUE(asked.dialogs.empty());
    EXPECT_EQ(SelectionText(*m_pane, 1, 2, 3, 4), 1u);
    select({{"All", 1}, {"Desk3", 3}});
    EXPECT_EQ(SelectionText(*m_pane, 1, 2, 3, 4), 4u);
}

// Renaming checks the name before anything changes: the folder manager's characters
// and blanks, a name taken beside it, a change of case only; a new desk's name must
// be free in any case.
TEST_F(CabinetPaneTest, RenameAndNewDeskNameChecks)
{
    CabinetAsked asked;
    DeskTable* table = m_view->GetDeskTable();
    const int sub = m_view->VisibleToRow(RowOf("Sub"));
    struct Case {
        const char* name;
        long message;  // 0: accepted
    } cases[] = {
        {"", 10990}, {"a/b", 13846}, {"a,b", 13846}, {" Sub", 13862}, {"Sub2", 10991}, {"SUB", 0}, {"Neu", 0},
    };
    for (const Case& c : cases) {
        RenameFolderDlg dialog(nullptr, *table, sub, false, "Sub", false);
        dialog.SetControlText(RenameFolderDlg::ID_NAME, c.name);
        asked.Clear();
        EXPECT_EQ(dialog.TransferDataFromWindow(), c.message == 0) << c.name;
        EXPECT_EQ(asked.boxes, c.message ? std::vector<long>{c.message} : std::vector<long>{}) << c.name;
        dialog.Destroy();
    }
    // Through the command: the case-only change renames the folder.
    asked.answer = [](const MessageBoxRequest& r) {
        if (auto* dialog = dynamic_cast<RenameFolderDlg*>(r.parent)) {
            dialog->SetControlText(RenameFolderDlg::ID_NAME, "SUB");
            return dialog->TransferDataFromWindow() ? int(ID_RESULT_OK) : int(ID_RESULT_CANCEL);
        }
        return int(wxID_OK);
    };
    m_view->SelectRow(RowOf("Sub"));
    CabinetCommands::Run(*m_pane, CM_RENAMEFOLDERDESK);
    EXPECT_EQ(GetFolderMgr()->GetFolderName(0x11), "SUB");
    EXPECT_EQ(asked.dialogs, std::vector<std::string>{"DLG_RENAMEFOLDER"});

    NewDeskDlg desk(nullptr);
    for (auto [name, message] : {std::pair<const char*, long>{"", 11912}, {"all", 11913}, {"desk3", 11913}}) {
        asked.Clear();
        desk.SetControlText(NewDeskDlg::ID_NAME, name);
        EXPECT_FALSE(desk.TransferDataFromWindow()) << name;
        EXPECT_EQ(asked.boxes, std::vector<long>{message}) << name;
    }
    desk.SetControlText(NewDeskDlg::ID_NAME, "Fresh");
    EXPECT_TRUE(desk.TransferDataFromWindow());
    EXPECT_EQ(desk.GetNewName(), "Fresh");
    desk.Destroy();
}

// Deleting: the special folders are named and left out, the rest is asked about in
// the short form with the subfolders counted; removing from a desk takes only folders
// that lie directly on a desk other than the all-folders desk.
TEST_F(CabinetPaneTest, DeleteAndRemoveRefuseWhatMustStay)
{
    CabinetAsked asked;
    GetFolderMgr()->SetSpecialFolder(SFR_Inbox, 0x12);
    m_window->GetBrowseClient()->ActivatePane(m_pane);
    SetParamBool(PRM_Confirm_DeleteGroup, true);
    // Cancel the question: nothing is deleted.
    asked.answer = [](const MessageBoxRequest& r) { return r.IsModalRun() ? int(ID_RESULT_CANCEL) : int(wxID_OK); };
    m_view->SelectRow(RowOf("Top"));
    CabinetCommands::Run(*m_pane, CM_DELETEGROUP);
    ASSERT_EQ(asked.boxes.size(), 1u);  // the tip and the question are dialogs
    EXPECT_EQ(asked.boxes[0], 0);      // a literal text: 12046 with the path
    EXPECT_NE(asked.texts[0].find(Resources::GetString(12046)), std::string::npos);
    EXPECT_NE(asked.texts[0].find("\r\n        " + GetFolderMgr()->GetFolderPath(0x12)), std::string::npos);
    EXPECT_EQ(asked.dialogs.back(), "DLG_DELETEFOLDERQUERYSHORT");
    EXPECT_TRUE(GetFolderMgr()->FolderExists(0x10));
    EXPECT_TRUE(GetFolderMgr()->FolderExists(0x11));

    // The question's OK waits for the box.
    DeleteFolderQueryDlg query(nullptr, "DLG_DELETEFOLDERQUERYSHORT", FormatMsg(13844, 2), "sure");
    wxWindow* ok = query.FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->IsEnabled());
    wxCommandEvent tick(wxEVT_CHECKBOX, DeleteFolderQueryDlg::ID_CONFIRM);
    tick.SetInt(1);
    query.ProcessWindowEvent(tick);
    EXPECT_TRUE(ok->IsEnabled());
    query.Destroy();

    // A subfolder on a desk, and a folder of the all-folders desk.
    asked.answer = nullptr;
    asked.Clear();
    m_view->SelectRow(RowOf("Sub", 2));
    CabinetCommands::Run(*m_pane, CM_REMOVEFOLDERFROMDESK);
    EXPECT_EQ(asked.boxes, std::vector<long>{13843});
    asked.Clear();
    m_view->SelectRow(RowOf("Top", 1));
    CabinetCommands::Run(*m_pane, CM_REMOVEFOLDERFROMDESK);
    ASSERT_EQ(asked.boxes.size(), 1u);
    EXPECT_EQ(asked.texts[0], FormatMsg(11920, "All"));
    // The all-folders desk cannot go.
    asked.Clear();
    m_view->SelectRow(RowOf("All"));
    CabinetCommands::Run(*m_pane, CM_DELETEDESK);
    EXPECT_EQ(asked.texts, std::vector<std::string>{FormatMsg(11923, "All")});
    // Yes on a plain desk's question deletes it, its folders stay.
    asked.Clear();
    asked.answer = [](const MessageBoxRequest&) { return int(ID_RESULT_YES); };
    const size_t desks = GetDeskMgr()->GetDesks().size();
    m_view->SelectRow(RowOf("Desk3", 3));
    CabinetCommands::Run(*m_pane, CM_DELETEDESK);
    EXPECT_EQ(asked.texts, std::vector<std::string>{FormatMsg(11921, "Desk3")});
    EXPECT_EQ(GetDeskMgr()->GetDesks().size(), desks - 1);
    EXPECT_TRUE(GetFolderMgr()->FolderExists(0x10));
}

// The sample command asks its dialog first and queues by the mode it stored; Shift
// queues first.
TEST_F(CabinetPaneTest, SampleHeadersQueueTheDialogsMode)
{
    CabinetAsked asked;
    std::vector<std::pair<uint32_t, int>> queued;
    QueueCabinetHeadersFn previous = SetCabinetHeadersQueue(
        [&](uint32_t mode, const std::vector<FolderId>&, int kind) { queued.emplace_back(mode, kind); });
    const int32_t savedMode = GetParamInt(PRM_Groups_SampleMode);
    m_window->GetBrowseClient()->ActivatePane(m_pane);
    m_view->SelectRow(RowOf("Sub"));
    SetParamInt(PRM_Groups_SampleMode, 1);
    RunCabinetHeaderCommand(*m_pane, CM_SAMPLE, true);
    SetParamInt(PRM_Groups_SampleMode, 0);
    RunCabinetHeaderCommand(*m_pane, CM_SAMPLE, false);
    asked.answer = [](const MessageBoxRequest& r) { return r.IsModalRun() ? int(ID_RESULT_CANCEL) : int(wxID_OK); };
    RunCabinetHeaderCommand(*m_pane, CM_SAMPLE, false);  // the tip is cancelled too: its answer is not used
    EXPECT_EQ(queued, (std::vector<std::pair<uint32_t, int>>{{4, 0}, {2, 2}}));
    EXPECT_NE(std::find(asked.dialogs.begin(), asked.dialogs.end(), "DLG_SAMPLEGROUP"), asked.dialogs.end());
    // The date text of the days.
    EXPECT_EQ(SampleGroupDlg::SinceText(0), "");
    EXPECT_EQ(SampleGroupDlg::SinceText(32768), "");
    EXPECT_FALSE(SampleGroupDlg::SinceText(1).empty());
    SetParamInt(PRM_Groups_SampleMode, savedMode);
    SetCabinetHeadersQueue(previous);
}

// Drops inside the cabinet: messages only onto another folder's row; desks only
// between desks in all-desks mode; folders never inside the block they drag.
TEST_F(CabinetPaneTest, DropsAreRefusedWhereTheyCannotGo)
{
    DeskTable* table = m_view->GetDeskTable();
    const wxPoint point(400, 0);
    bool repaint = false;
    // A desk drag.
    CopyFolderDragDropInfo desk(true, testsupport::BitSetOf({m_view->VisibleToRow(RowOf("Desk3", 3))}), *table);
    EXPECT_TRUE(m_view->CanAcceptDrop(&desk));
    EXPECT_TRUE(m_view->CanDropAt(RowOf("R&D", 2), point, &desk, repaint));   // before a desk row
    EXPECT_TRUE(m_view->CanDropAt(m_view->GetCount(), point, &desk, repaint)); // past the end
    EXPECT_FALSE(m_view->CanDropAt(RowOf("Sub", 1), point, &desk, repaint));  // between folders
    EXPECT_FALSE(desk.IsCopyAllowed());

    // Top dragged (with Sub and Sub2): not inside its own block, but just above and below.
    const int top = RowOf("Top", 2);
    CopyFolderDragDropInfo folders(false, testsupport::BitSetOf({m_view->VisibleToRow(top)}), *table);
    EXPECT_EQ(folders.folders, (std::set<FolderId>{0x10, 0x11, 0x12}));
    EXPECT_FALSE(m_view->CanDropAt(top + 1, point, &folders, repaint));
    // Under its own subfolder: allowed only as deep as the dragged folder, however far right.
    EXPECT_TRUE(m_view->CanDropAt(top + 2, point, &folders, repaint));
    EXPECT_EQ(uint32_t(m_view->GetDropDepth()), m_view->GetRowInfo(top).depth);
    EXPECT_TRUE(m_view->CanDropAt(top, point, &folders, repaint));
    EXPECT_TRUE(m_view->CanDropAt(top + 3, point, &folders, repaint));
    EXPECT_FALSE(m_view->CanDropAt(0, point, &folders, repaint));  // above the first desk

    // A child whose parent is selected too goes along inside the parent.
    m_view->SelectRow(top);
    m_view->selection.Set(top + 1);
    bool desks = true;
    EXPECT_EQ(testsupport::Members(m_view->GetDragRows(desks)), std::vector<int>{m_view->VisibleToRow(top)});
    EXPECT_FALSE(desks);

    // In one-desk mode desks stay where they are.
    m_view->SetOneDeskMode(true);
    EXPECT_FALSE(m_view->CanDropAt(m_view->GetCount(), point, &desk, repaint));
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// The attachment folder reaches the program as one word whatever it holds; a program
// that cannot start is an error naming the command line.
TEST(CabinetAttachmentFolder, DirectoryIsOneArgumentAndFailureThrows)
{
    testsupport::ArchiveStrings strings;  // the error's text names the command line
    const std::string saved = GetParamString(PRM_Attachment_OpenFoldersCmd);
    SetParamString(PRM_Attachment_OpenFoldersCmd, "xdg-open \"%1\"");
    const std::string directory = "/tmp/a b/it's \"q\" $(x)";
    {
        testsupport::RecordingSpawner spawner;
        LaunchAttachmentFolder(directory);
        ASSERT_EQ(spawner.Commands().size(), 1u);
        EXPECT_EQ(spawner.Commands()[0], (platform::CommandArgs{"xdg-open", directory}));
    }
    {
        testsupport::RecordingSpawner spawner(ENOENT);
        try {
            LaunchAttachmentFolder(directory);
            ADD_FAILURE() << "no error";
        } catch (const XError& error) {
            EXPECT_EQ(error.GetCode(), XErrorCode(0x02721444));
            EXPECT_NE(std::string(error.what()).find("xdg-open"), std::string::npos);
        }
    }
    SetParamString(PRM_Attachment_OpenFoldersCmd, saved);
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// Each dialog of the folder and desk commands loads with the controls its code
// reaches and (for tools/screenshots.sh) is shown and saved as a picture.
TEST_F(CabinetPaneTest, ScreenshotsOfTheFolderCommandDialogs)
{
    auto show = [](wxDialog& dialog, const char* name) {
        if (getenv("PELBO_SCREENSHOT_DIR")) {
            dialog.Show();
            uitest::Pump(200);
            uitest::Screenshot(&dialog, name);
        }
        dialog.Destroy();
    };
    {
        auto* dialog = new NewDeskDlg(nullptr);
        EXPECT_TRUE(dialog->HasControl(NewDeskDlg::ID_NAME));
        show(*dialog, "DLG_NEWDESK");
    }
    for (bool desk : {true, false}) {
        auto* dialog = new RenameFolderDlg(nullptr, *m_view->GetDeskTable(), m_view->VisibleToRow(RowOf("Sub")), desk,
                                           desk ? "R&D" : "comp.lang.c.moderated", !desk);
        EXPECT_TRUE(dialog->HasControl(RenameFolderDlg::ID_OLD_NAME));
        EXPECT_EQ(dialog->GetControlText(RenameFolderDlg::ID_NAME), desk ? "R&D" : "comp.lang.c.moderated");
        show(*dialog, desk ? "DLG_RENAMEDESK" : "DLG_RENAMEFOLDER");
    }
    for (const char* layout : {"DLG_DELETEFOLDERQUERY", "DLG_DELETEFOLDERQUERYSHORT"}) {
        const bool one = std::string(layout) == "DLG_DELETEFOLDERQUERY";
        auto* dialog = new DeleteFolderQueryDlg(nullptr, layout, one ? FormatMsg(10442, "Top/Sub") : FormatMsg(13844, 3),
                                                Resources::GetString(one ? 10443 : 10441));
        show(*dialog, layout);
    }
    {
        auto* dialog = new SelectDeskDlg(nullptr, 3);
        auto* list = dialog->FindControlOf<FListBox>(SelectDeskDlg::ID_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetSelectedItemData(), ItemValue(3));
        EXPECT_TRUE(dialog->TransferDataFromWindow());
        EXPECT_EQ(dialog->GetDesk(), 3u);
        show(*dialog, "DLG_SELECTDESK");
    }
    {
        auto* dialog = new ViewGroupDlg(nullptr);
        EXPECT_TRUE(dialog->HasControl(ViewGroupDlg::ID_COUNT));
        show(*dialog, "DLG_VIEWGROUP");
    }
    {
        auto* dialog = new SampleGroupDlg(nullptr);
        for (int id : {7991, 7992, 7993, 7994, 7995, 7996, 7997, 7998})
            EXPECT_TRUE(dialog->HasControl(id)) << id;
        show(*dialog, "DLG_SAMPLEGROUP");
    }
    for (const char* layout : {"DLG_FOLDERSELECTIONTIPHETERO", "DLG_FOLDERSELECTIONTIPDESKS",
                               "DLG_FOLDERSELECTIONTIPSINGLE", "DLG_FOLDERSELECTIONTIPMULTI"}) {
        auto* dialog = new FDialog(nullptr, layout, 20520);
        EXPECT_TRUE(dialog->HasControl(8675)) << layout;
        EXPECT_TRUE(dialog->HasControl(8676)) << layout;
        show(*dialog, layout);
    }
    {
        auto* dialog = new FDialog(nullptr, "DLG_PURGING", 0);
        EXPECT_TRUE(dialog->HasControl(7716));
        EXPECT_TRUE(dialog->HasControl(7001));
        dialog->SetControlText(7716, FormatMsg(10521, "comp.lang.c"));
        show(*dialog, "DLG_PURGING");
    }
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// Files from another program, as the drop target hands them over.
class CabinetFilesDropData : public DropData {
public:
    explicit CabinetFilesDropData(std::vector<std::string> files) : m_files(std::move(files)) {}
    bool HasText() const override { return false; }
    bool GetText(std::string&) const override { return false; }
    bool HasFiles() const override { return !m_files.empty(); }
    bool GetFiles(std::vector<std::string>& paths) const override
    {
        paths = m_files;
        return true;
    }
    bool GetPrivate(std::string&) const override { return false; }

private:
    std::vector<std::string> m_files;
};

// Files dropped on a folder row go to the NZB import of that folder, in order and
// without directories; a drop of only a directory, or on a desk row, is refused.
TEST_F(CabinetPaneTest, FilesDroppedOnAFolderAreImportedThere)
{
    std::vector<std::pair<std::vector<std::string>, FolderId>> imported;
    CabinetFileImportFn previous = SetCabinetFileImport(
        [&](const std::vector<std::string>& files, FolderId folder) { imported.emplace_back(files, folder); });
    const std::string dir = testsupport::MakeTempDir("cabinet-drop");
    const std::string first = dir + "/b.nzb", second = dir + "/a.nzb";
    testsupport::WriteFileText(first, "<nzb/>");
    testsupport::WriteFileText(second, "<nzb/>");
    CabinetListBrowser* list = m_pane->GetListControl();
    const int rowHeight = list->GetRowHeight();
    auto pointAt = [&](int row) { return wxPoint(20, (row - m_view->top) * rowHeight + rowHeight / 2); };
    int effect = 0;
    CabinetFilesDropData files({first, dir, second});
    ASSERT_TRUE(list->OnEnter(files, 0, pointAt(RowOf("Sub")), effect));
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    list->OnOver(0, pointAt(RowOf("All")), effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);  // a desk row takes no files
    EXPECT_TRUE(list->OnDrop(files, 0, pointAt(RowOf("Sub")), effect));
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].first, (std::vector<std::string>{first, second}));
    EXPECT_EQ(imported[0].second, 0x11u);

    CabinetFilesDropData onlyDirectory({dir});
    ASSERT_TRUE(list->OnEnter(onlyDirectory, 0, pointAt(RowOf("Sub")), effect));
    EXPECT_FALSE(list->OnDrop(onlyDirectory, 0, pointAt(RowOf("Sub")), effect));
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_FALSE(list->OnEnter(CabinetFilesDropData({}), 0, pointAt(RowOf("Sub")), effect));
    EXPECT_EQ(imported.size(), 1u);
    SetCabinetFileImport(previous);
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// Newsgroups dragged from the group directory, as the cabinet sees them: where the
// drop went is recorded.
class CabinetNewsgroupDrop : public NewsgroupDragDropInfo {
public:
    void Drop(int deskRow, int depth) override { drops.emplace_back(deskRow, depth); }
    std::vector<std::pair<int, int>> drops;
};

// Newsgroups go between rows, never above the first desk in all-desks mode; the
// pointer's x chooses the depth between the row below's and one below the row above.
// On a desk's own row they go into that desk, before its first folder (the place
// above the row would be the desk before), and the row shows as the target.
TEST_F(CabinetPaneTest, NewsgroupsDropBetweenRowsAtTheChosenDepth)
{
    CabinetNewsgroupDrop groups;
    bool repaint = false;
    const wxPoint left(0, 0), right(2000, 0);
    m_view->ClearFolderDrag();
    EXPECT_TRUE(m_view->CanAcceptDrop(&groups));
    EXPECT_TRUE(m_view->IsFolderDrag());  // the pane marks the place between rows
    int desk = -1;
    for (int row = 1; row < m_view->GetCount() && desk < 0; ++row)
        if (m_view->GetRowInfo(row).kind == 0 && m_view->GetRowInfo(row).name == "R&D")
            desk = row;
    ASSERT_GT(desk, 0);
    for (int row : {0, desk}) {
        EXPECT_TRUE(m_view->CanDropAt(row, right, &groups, repaint)) << row;
        EXPECT_TRUE(m_view->IsDropOnDesk());
        EXPECT_EQ(m_view->GetDropDepth(), 1);
        EXPECT_TRUE(m_view->Drop(row, right, &groups)) << row;
    }
    const std::vector<std::pair<int, int>> onDesks{{m_view->VisibleToRow(0) + 1, 1},
                                                   {m_view->VisibleToRow(desk) + 1, 1}};
    EXPECT_EQ(groups.drops, onDesks);
    groups.drops.clear();

    // Between Sub2 (depth 2) and Out (depth 1): from depth 1 up to 3.
    const int out = RowOf("Out");
    EXPECT_TRUE(m_view->CanDropAt(out, left, &groups, repaint));
    EXPECT_FALSE(m_view->IsDropOnDesk());
    EXPECT_EQ(m_view->GetDropDepth(), 1);
    EXPECT_TRUE(m_view->CanDropAt(out, right, &groups, repaint));
    EXPECT_EQ(m_view->GetDropDepth(), 3);
    EXPECT_TRUE(m_view->Drop(out, right, &groups));
    // Between Top and its first child: the child's depth, wherever the pointer is.
    const int sub = RowOf("Sub");
    EXPECT_TRUE(m_view->Drop(sub, left, &groups));
    // Past the last row: a folder of the last desk.
    EXPECT_TRUE(m_view->Drop(m_view->GetCount(), left, &groups));
    const std::vector<std::pair<int, int>> expected{{m_view->VisibleToRow(out), 3},
                                                    {m_view->VisibleToRow(sub), 2},
                                                    {m_view->VisibleToRow(m_view->GetCount()), 1}};
    EXPECT_EQ(groups.drops, expected);

    // One desk shown: its first row takes them too.
    m_view->SetOneDeskMode(true);
    groups.drops.clear();
    EXPECT_TRUE(m_view->Drop(0, left, &groups));
    ASSERT_EQ(groups.drops.size(), 1u);
    EXPECT_EQ(groups.drops[0].first, m_view->VisibleToRow(0));
}

// Files dragged over the folder list from another program: held in the band along
// the bottom edge the list scrolls down a line once the target's wait is over and a
// line each interval after; in the top band up again, never above the first row;
// elsewhere, the side bands included, it stays.
TEST_F(CabinetPaneTest, AFileDragHeldAtAnEdgeScrollsTheTree)
{
    CabinetListBrowser* list = m_pane->GetListControl();
    ASSERT_NE(dynamic_cast<FDropTarget*>(list->GetDropTarget()), nullptr);
    ASSERT_GT(m_view->GetCount(), list->GetPageRows() + 3);
    uint32_t now = 1000;
    DragTickSource previous = SetDragTickSource([&now] { return now; });
    const DragParams& params = DragParams::Get();
    const wxSize size = list->GetClientSize();
    const wxPoint top(size.x / 2, 1), bottom(size.x / 2, size.y - 2), middle(size.x / 2, size.y / 2),
        side(1, size.y / 2);
    const std::string dir = testsupport::MakeTempDir("cabinet-scroll");
    testsupport::WriteFileText(dir + "/a.nzb", "<nzb/>");
    CabinetFilesDropData files({dir + "/a.nzb"});
    int effect = 0;
    ASSERT_TRUE(list->OnEnter(files, 0, middle, effect));
    struct Step {
        wxPoint point;
        uint32_t after;  // milliseconds since the last step
        int top;         // the list's top row after it
    } steps[] = {
        {bottom, 0, 0},                                       // the wait begins
        {bottom, uint32_t(params.scrollDelay) - 1, 0},        // not yet
        {bottom, 1, 1},                                       // the wait is over
        {bottom, uint32_t(params.scrollInterval) - 1, 1},     // between two steps
        {bottom, 1, 2},
        {middle, 1000, 2},                                    // out of the band
        {side, 0, 2},                                         // the side band: no line
        {side, uint32_t(params.scrollDelay), 2},
        {middle, 0, 2},
        {top, 0, 2},
        {top, uint32_t(params.scrollDelay), 1},
        {top, uint32_t(params.scrollInterval), 0},
        {top, uint32_t(params.scrollInterval), 0},            // at the first row already
    };
    int index = 0;
    for (const Step& step : steps) {
        now += step.after;
        list->OnOver(0, step.point, effect);
        EXPECT_EQ(list->GetTopRow(), step.top) << "step " << index;
        ++index;
    }
    list->OnLeave();
    EXPECT_EQ(list->GetDropRow(), -1);
    SetDragTickSource(previous);
}

} // namespace
} // namespace browsertest
