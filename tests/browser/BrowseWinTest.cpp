/*
 * Runs real browse windows inside a real main frame, with recording panes in place of the
 * program's own. The fixture clears the settings, adds two folders, installs pane makers that
 * return TestPane objects and then builds the frame, so each browser opened gets these panes.
 * Commands enter at the frame and travel to a pane, the client or a program handler, and the tests
 * read from the panes' counters and lists what arrived. Layout, restart and navigation tests
 * compare the windows with the stored parameters. Opens put off to idle time must be run with
 * RunIdleFunctors before their result can be checked.
 */
#include "browser/framework/BrowseWin.h"
#include "articles/ArticleList.h"
#include "browser/DeskMgr.h"
#include "browser/framework/Navigation.h"
#include "browser/framework/SetLayoutDlg.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainTabs.h"
#include "shell/frame/MainWin.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/browser/DeskFixture.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Idle.h"
#include "ui/MDIWinClass.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>
#include <functional>
#include <wx/app.h>

namespace browsewintest {

using namespace browsertest;

// The values double as the client's pane indexes, as passed to GetPane and PaneOf, and as array
// indexes in the tests. Viewed from the stored focus number they are one lower: focus 2 is the
// list, index 1.
enum PaneKind { FOLDERS = 0, LIST = 1, MESSAGE = 2 };

// A pane that records what the client asks of it. Every kind handles Mark Read;
// only the folder pane handles Skip Folder (the others pass it on).
class TestPane : public StandInPane {
public:
    // The kind decides which commands the pane leaves to others; everything else behaves alike in
    // all three panes.
    TestPane(BrowseWinClient* client, PaneKind kind) : StandInPane(client, "test"), kind(kind) {}

    void OnMarkRead(wxCommandEvent&) override { ++markRead; }
    // Seen, and left to the program's handler as a pane without a folder does.
    void OnNewMessage(wxCommandEvent& event) override
    {
        // Counted before the event is skipped, so a test can see that the pane was asked although
        // it did not handle the command.
        ++newMessage;
        event.Skip();
    }
    void OnUpdateMarkRead(wxUpdateUIEvent& event) override { event.Enable(true); }
    void OnSkipFolder(wxCommandEvent& event) override
    {
        // Skipping marks the event as not handled, which lets the client offer the command to the
        // folder pane next.
        if (kind != FOLDERS) {
            event.Skip();
            return;
        }
        ++skipFolder;
        // Sends the event back to the client while the client is still forwarding it. The flag is
        // cleared first, so a second arrival here would be counted and would not recurse again.
        // The answer is kept as 1 or 0; -1 means that it was not tried.
        if (reenter) {
            reenter = false;
            reentryHandled = GetBrowseClient()->ProcessEvent(event) ? 1 : 0;
        }
    }
    void OnUpdateSkipFolder(wxUpdateUIEvent& event) override
    {
        // Must make the same choice as OnSkipFolder, or the menu item would be enabled for a pane
        // that does not take the command.
        if (kind != FOLDERS)
            event.Skip();
        else
            event.Enable(true);
    }

    // The folder pane's role.
    bool ShowLocation(const MessageLocation& where, bool, bool, bool, bool revealHidden) override
    {
        // Notes whether a hidden desk may be brought back: a place the user asks for passes true,
        // a place restored from saved settings passes false.
        reveals.push_back(revealHidden);
        location = where;
        current = where.GetFolder();
        return true;
    }
    FolderId GetCurrentFolder() override { return current; }
    void GetLocation(MessageLocation& where) override { where = location; }
    // The name becomes the window title. The number is decimal, so folder 0x101 appears as "folder
    // 257"; without a folder the name is empty.
    std::string GetCurrentName() override { return current ? Format("folder %u", current) : std::string(); }

    void ShowFolder(const std::set<uint32_t>& desks, FolderId folder) override
    {
        // Keeps the desks and the folder but leaves location as it was; only ShowLocation sets
        // that one.
        shownDesks = desks;
        current = folder;
    }
    // Adds to the set without clearing it, so a caller's own entries stay: {1} becomes {1, 7}.
    void GetSelectedDesks(std::set<uint32_t>& desks) override { desks.insert(7); }
    uint32_t CreateDesk() override { return 99; }

    // The list pane's role.
    void ShowFolder(FolderId folder, bool, bool, bool, bool) override { shownFolders.push_back(folder); }
    bool OpenFolderAt(FolderId folder, const DocKey&, int32_t) override
    {
        openedAt.push_back(folder);
        return true;
    }

    // Find in the pane.
    bool CanFind() override { return findable; }
    bool DoFind(bool fromStart, const std::string& text, FindMonitor*) override
    {
        // The prefix records whether the search began at the start or went on from the last place,
        // so one list shows the order and the kind of the searches.
        searches.push_back((fromStart ? "start:" : "next:") + text);
        return findResult;
    }
    void GetFindParams(uint32_t& titleId, uint32_t& notFoundId, int& helpId) override
    {
        // The three ids are told apart by the boxes they lead to: 20244 is seen as the id of the
        // find dialog and 13860 as that of the message when nothing is found.
        titleId = CM_EDITFIND;
        notFoundId = 13860;
        helpId = 20244;
    }
    void SetWindowActive(bool active) override { activeStates.push_back(active); }
    // Null until a test fills the list, and the pane then counts as having no folder. The pane
    // keeps ownership; callers get a plain pointer.
    ArticleList* GetArticleListView() override { return list.get(); }
    void OnUpdateTrainArticle(wxUpdateUIEvent& event) override { event.Enable(true); }

    PaneKind kind;
    bool findable = false;
    bool findResult = false;
    std::vector<std::string> searches;
    std::vector<bool> activeStates;
    std::unique_ptr<ArticleList> list;
    int markRead = 0;
    int newMessage = 0;
    int skipFolder = 0;
    bool reenter = false;
    int reentryHandled = -1;
    FolderId current = 0;
    std::vector<bool> reveals; // ShowLocation's: whether a hidden desk may come back
    std::set<uint32_t> shownDesks;
    MessageLocation location;
    std::vector<FolderId> shownFolders;
    std::vector<FolderId> openedAt;
};

// The signatures follow the members of BrowsePaneMakers, so the parameters not needed here are
// unnamed. The client calls these when a browser is built, and no test deletes the panes they
// return.
Pane* MakeFolders(BrowseWinClient* client, BrowseWinClient*, XmlElement*) { return new TestPane(client, FOLDERS); }
Pane* MakeList(BrowseWinClient* client) { return new TestPane(client, LIST); }
Pane* MakeMessage(BrowseWinClient* client, Pane*) { return new TestPane(client, MESSAGE); }

// A document window of another kind.
class OtherDocWin : public NewsMDIChild {
public:
    // A window without a window class that also refuses to save its state, so it can stand beside
    // a browser without adding anything to the saved windows.
    MDIWinClass* GetMDIWinClass() const override { return nullptr; }
    bool CanSaveState() override { return false; }
};

// The routing starts at the window the test names.
class TestFrame : public PelboMainWinX {
public:
    // Replaces the search for the real keyboard focus, which a test run can't control. Null stands
    // for no focus at all.
    wxWindow* FindFocusedWindow() const override { return focus; }
    wxWindow* focus = nullptr;
};

TestPane* PaneOf(BrowseWin* window, int index)
{
    // The cast is unchecked and holds only while the fixture's makers are installed. After the
    // program's makers are put back, as in the Screenshot test, this must not be called.
    return static_cast<TestPane*>(window->GetBrowseClient()->GetPane(index));
}

// Everything the tests change outside their windows is recorded in the members at the bottom and
// put back in TearDown. A test that touches a further parameter must add it to the lists in SetUp
// or restore it itself.
class BrowseWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // The saved text is optional, because a block may not exist. TearDown writes such a block
        // back as an empty one.
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        for (ParamId id : {PRM_View_BrowserLayout, PRM_View_LastMessageTag, PRM_View_LastView,
                           PRM_View_SelectedMessage, PRM_View_BrowserPosition})
            m_strings.emplace_back(id, GetParamString(id));
        for (ParamId id : {PRM_Browser_SkipGroupMarksRead, PRM_View_BrowserLayoutMode, PRM_View_ShowTabs, PRM_View_AutoOpenMode,
                           PRM_View_RestoreWindows, PRM_View_ReturnToMessage, PRM_URL_OpenNewBrowser,
                           PRM_View_UseDefaultPositions})
            m_ints.emplace_back(id, GetParamInt(id));
        SetIniXmlBlock("Windows", "");
        SetIniXmlBlock("WindowDefaults", "");
        SetIniXmlBlock("FolderTree", "");
        SetIniXmlBlock("Desks", "");
        SetParamString(PRM_View_BrowserLayout, "");
        // Mode 0 stores each layout change in the parameter at once; tests of the fixed mode set 1
        // themselves.
        SetParamInt(PRM_View_BrowserLayoutMode, 0);
        SetParamInt(PRM_View_AutoOpenMode, 1);
        SetParamInt(PRM_View_RestoreWindows, 1);
        SetParamInt(PRM_URL_OpenNewBrowser, 0);
        for (ParamId id : {PRM_View_LastMessageTag, PRM_View_LastView, PRM_View_SelectedMessage,
                           PRM_View_BrowserPosition})
            SetParamString(id, "");
        m_home = HomePath();
        SetHomeDirectory(testsupport::MakeTempDir("browse") + "/");
        // The managers are dropped after their blocks were emptied and the home directory was
        // changed, so the new ones start with neither the user's desks nor his folders.
        DestroyDeskMgr();
        DestroyFolderMgr();
        FolderMgrX* folders = GetFolderMgr();
        folders->MarkLoaded();
        AddFolderRecord(folders, 0x101, "alpha");
        AddFolderRecord(folders, 0x102, "beta");
        // The desk of all folders exists without being set up, and it is also the fallback when a
        // location names a desk that is gone.
        m_desk = GetAllFoldersDeskUid();
        // The class defaults are kept in memory once read. Without this call a test would work
        // with the defaults of the test before it, and the same holds for each later change of the
        // WindowDefaults block.
        MDIWinClass::ForgetDefaults();
        BrowsePaneMakers makers;
        makers.folder = &MakeFolders;
        makers.list = &MakeList;
        makers.message = &MakeMessage;
        // The call returns the makers that were installed before, which TearDown and the
        // Screenshot test put back. It has to come before the first browser opens, since existing
        // windows keep their panes.
        m_makers = SetBrowsePaneMakers(makers);
        m_services = GetBrowserServices();
        MakeFrame();
    }
    void TearDown() override
    {
        // The frame goes first, while the makers, services and managers its windows may use are
        // still there.
        DestroyFrame();
        SetBrowsePaneMakers(m_makers);
        GetBrowserServices() = m_services;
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

    void MakeFrame()
    {
        m_frame = new TestFrame();
        m_frame->SetSize(0, 0, 900, 600);
        m_frame->Enable();
        m_frame->Show();
    }
    void DestroyFrame()
    {
        // The pointer may already be null, as tests that play a restart call this themselves.
        // Destroying a top-level window only queues it; the idle run afterwards deletes it before
        // a new frame or the next test starts.
        if (m_frame)
            m_frame->Destroy();
        m_frame = nullptr;
        wxTheApp->ProcessIdle();
    }
    DocWindowHost* Host() { return m_frame->GetDocHost(); }
    // A browser with its client at a known size.
    BrowseWin* OpenSized()
    {
        // The fixed client of 600 by 400 lets tests use literal positions. The check reports a
        // missing window but does not stop the test.
        BrowseWin* window = browsetest::OpenLaidOutBrowser(600, 400);
        EXPECT_NE(window, nullptr);
        return window;
    }
    bool Command(int id)
    {
        // Sends the command to the frame as the menu bar does, so the whole routing is part of the
        // test. The result says whether anyone handled it.
        wxCommandEvent event(wxEVT_MENU, id);
        return m_frame->ProcessEvent(event);
    }
    bool UpdateEnabled(wxEvtHandler* handler, int id)
    {
        wxUpdateUIEvent event(id);
        handler->ProcessEvent(event);
        // Both conditions are needed: an update event starts out as enabled, so without
        // GetSetEnabled a command that nobody answered would count as available.
        return event.GetSetEnabled() && event.GetEnabled();
    }

    TestFrame* m_frame = nullptr;
    uint32_t m_desk = 0;
    std::string m_home;
    BrowsePaneMakers m_makers;
    BrowserServices m_services;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    std::vector<std::pair<ParamId, std::string>> m_strings;
    std::vector<std::pair<ParamId, int32_t>> m_ints;
};

// ---- layouts ----------------------------------------------------------------------

TEST_F(BrowseWinTest, EveryArrangementAndOrderPlacesTheThreePanes)
{
    // Goes through all 36 pairs of arrangement and order in one window, so each layout also has to
    // undo what the one before it left.
    BrowseWin* window = OpenSized();
    BrowseWinClient* client = window->GetBrowseClient();
    for (int arrangement = 0; arrangement < 6; ++arrangement)
        for (int order = 0; order < 6; ++order) {
            SCOPED_TRACE(Format("arrangement %d order %d", arrangement, order));
            client->ApplyArrangement(arrangement, order);
            EXPECT_EQ(client->GetLayout().GetArrangement(), arrangement);
            EXPECT_EQ(client->GetLayout().GetOrder(), order);
            const LayoutMetrics metrics = client->GetMetrics();
            for (int slot = 0; slot < 3; ++slot) {
                // The rectangles belong to slots and the table says which pane sits there. In
                // order 3, slot 0 is filled by pane 1, the list.
                PaneBase* pane = client->GetPane(PaneOrderTable[order][slot]);
                EXPECT_EQ(pane->GetRect(), client->GetSlotRect(slot)) << "slot " << slot;
                EXPECT_TRUE(pane->IsShown());
                EXPECT_GT(pane->GetSize().x, 0);
                EXPECT_GT(pane->GetSize().y, 0);
            }
            for (int m = 0; m < 2; ++m) {
                // Margins keep their number whatever the order is, so here the loop index is used
                // directly, and the margin's own position is passed to its rules.
                Margin* margin = client->GetMargin(m);
                EXPECT_TRUE(margin->IsShown());
                EXPECT_EQ(margin->GetRect(),
                          ApplyEdgeRules(LayoutGeometry[arrangement].margins[m].edges, metrics, metrics.position[m]));
                // The margin lies between the panes, overlapping none of them.
                for (int p = 0; p < 3; ++p)
                    EXPECT_FALSE(margin->GetRect().Intersects(client->GetPane(p)->GetRect()))
                        << "margin " << m << " pane " << p;
            }
        }
    // Mode 0 wrote the last choice.
    EXPECT_EQ(ParseLayoutText(GetParamString(PRM_View_BrowserLayout))[0], 5);
    EXPECT_EQ(ParseLayoutText(GetParamString(PRM_View_BrowserLayout))[1], 5);
}

// Plays drags on margin 0 of arrangement 0, a vertical bar, so only the x of each point matters.
// BeginDrag, DragTo and EndDrag stand for pressing, moving and releasing the mouse.
TEST_F(BrowseWinTest, AMarginDragStoresTheNewSizeOfTheCurrentArrangement)
{
    BrowseWin* window = OpenSized();
    BrowseWinClient* client = window->GetBrowseClient();
    Margin* margin = client->GetMargin(0);
    // Taken from the client, as the thickness depends on the system and is not the fixed 4 of the
    // geometry tests.
    const int tv = client->GetMetrics().tv;
    margin->BeginDrag(wxPoint(margin->GetPosition() + 1, 20));
    EXPECT_TRUE(margin->IsDragging());
    margin->DragTo(wxPoint(250, 30));
    // The bar is centred on the pointer, wherever in the margin the drag began: with a thickness
    // of 4 and the pointer at 250 it stands at 248.
    EXPECT_EQ(margin->GetBarRect().x, 250 - tv / 2);
    margin->EndDrag(wxPoint(300, 30));
    EXPECT_FALSE(margin->IsDragging());
    const int position = 300 - tv / 2;
    EXPECT_EQ(client->GetLayout().GetSize(0), position);
    EXPECT_EQ(margin->GetPosition(), position);
    // GetRight is the last pixel inside the rectangle, so one more gives the margin's left edge.
    EXPECT_EQ(client->GetPane(0)->GetRect().GetRight() + 1, position);
    const auto saved = ParseLayoutText(GetParamString(PRM_View_BrowserLayout));
    // Three leading numbers come before the sizes, hence the 3. The value is stored in units of
    // the screen width, not of the client, so a different window size does not change it.
    EXPECT_EQ(saved[3 + LayoutSizeIndex(0, 0, 0)], LayoutPixelsToUnits(position, BrowseWinClientBase::ScreenWidth()));

    // Dragged beyond the client: clamped to the range. A cancelled drag stores nothing.
    margin->BeginDrag(wxPoint(position, 20));
    margin->EndDrag(wxPoint(5000, 20));
    // The margin must stay visible, so the pointer at 5000 leaves it at the client's width less
    // its own thickness.
    EXPECT_EQ(margin->GetPosition(), 600 - tv);
    margin->BeginDrag(wxPoint(600 - tv, 20));
    margin->DragTo(wxPoint(100, 20));
    margin->CancelDrag();
    EXPECT_EQ(margin->GetPosition(), 600 - tv);

    // Mode 1: the drag changes the window only.
    SetParamInt(PRM_View_BrowserLayoutMode, 1);
    // Taken before the drag, as the parameter still holds the layout written under mode 0 and must
    // come out unchanged.
    const std::string before = GetParamString(PRM_View_BrowserLayout);
    margin->BeginDrag(wxPoint(600 - tv, 20));
    margin->EndDrag(wxPoint(200, 20));
    EXPECT_EQ(margin->GetPosition(), 200 - tv / 2);
    EXPECT_EQ(GetParamString(PRM_View_BrowserLayout), before);
}

TEST_F(BrowseWinTest, ZoomShowsTheCurrentPaneAloneUnderTheTabs)
{
    BrowseWin* window = OpenSized();
    BrowseWinClient* client = window->GetBrowseClient();
    // The folder pane is the current one in a new window. The test depends on it, because the zoom
    // shows whichever pane is current.
    ASSERT_EQ(client->GetCurrentPane(), client->GetPane(0));
    EXPECT_FALSE(client->GetTabs()->IsShown());
    client->ToggleZoom();
    EXPECT_TRUE(client->IsZoomed());
    EXPECT_TRUE(client->GetTabs()->IsShown());
    const int tabs = client->GetTabs()->GetSize().y;
    EXPECT_GT(tabs, 0);
    // The zoomed pane gets the whole client below the tab strip. The strip's height depends on the
    // font, so it is read and not given as a number.
    EXPECT_EQ(client->GetPane(0)->GetRect(), wxRect(0, tabs, 600, 400 - tabs));
    EXPECT_FALSE(client->GetPane(1)->IsShown());
    EXPECT_FALSE(client->GetPane(2)->IsShown());
    EXPECT_FALSE(client->GetMargin(0)->IsShown());
    EXPECT_FALSE(client->GetMargin(1)->IsShown());
    // The pane's own zoom button has to show the zoomed state as well, since the command can come
    // from elsewhere.
    EXPECT_TRUE(PaneOf(window, 0)->GetMinMax()->GetState());
    EXPECT_EQ(ParseLayoutText(GetParamString(PRM_View_BrowserLayout))[2], 1);
    // The tab labels are the panes' short names.
    EXPECT_EQ(client->GetTabs()->GetLabel(2), "Message pane");

    // A click on the third tab brings the message pane.
    TabsWin* strip = client->GetTabs();
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    // Two tab widths plus 2 px falls just inside the third tab, the one with index 2.
    click.m_x = strip->GetTabWidth() * 2 + 2;
    click.m_y = 3;
    strip->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(strip->GetSelection(), 2);
    EXPECT_EQ(client->GetCurrentPane(), client->GetPane(2));
    EXPECT_TRUE(client->GetPane(2)->IsShown());
    EXPECT_FALSE(client->GetPane(0)->IsShown());
    EXPECT_EQ(client->GetPane(2)->GetRect(), wxRect(0, tabs, 600, 400 - tabs));

    // The pane's own button restores.
    wxCommandEvent restore(wxEVT_MENU, CMD_TOGGLE_ZOOM);
    // Sent to the pane, not to the client, to show that the command finds its way up from there.
    client->GetPane(2)->GetEventHandler()->ProcessEvent(restore);
    EXPECT_FALSE(client->IsZoomed());
    EXPECT_FALSE(strip->IsShown());
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(client->GetPane(p)->IsShown());
}

// Moves are made in slots and wrap at both ends. Pane 0 sits in slot 2, so the next pane is the
// one in slot 0; going back leads to slot 2 again, and once more back to slot 1, which holds pane
// 2.
TEST_F(BrowseWinTest, NextAndPreviousPaneFollowTheSlotsOfTheOrder)
{
    BrowseWin* window = OpenSized();
    BrowseWinClient* client = window->GetBrowseClient();
    client->ApplyArrangement(1, 3);  // slots hold panes 1, 2, 0
    client->SetCurrentPane(client->GetPane(0));
    wxCommandEvent next(wxEVT_MENU, CMD_NEXT_PANE);
    client->ProcessEvent(next);
    EXPECT_EQ(client->GetCurrentPane(), client->GetPane(1));  // slot 2 -> slot 0
    wxCommandEvent previous(wxEVT_MENU, CMD_PREVIOUS_PANE);
    client->ProcessEvent(previous);
    EXPECT_EQ(client->GetCurrentPane(), client->GetPane(0));  // slot 0 -> slot 2
    client->ProcessEvent(previous);
    EXPECT_EQ(client->GetCurrentPane(), client->GetPane(2));
}

TEST_F(BrowseWinTest, TheLayoutAndTargetSurviveARestart)
{
    BrowserViewState state;
    state.Clear();
    // The second number is the focus, counted from 1, so 2 makes the list pane current, as checked
    // below and again after the restart.
    state.SetNumbers(0, 2, 1, 1);
    state.location.Set(m_desk, 0x102, "");
    OpenBrowserForViewState(state);
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(PaneOf(window, FOLDERS)->current, 0x102u);
    EXPECT_EQ(PaneOf(window, FOLDERS)->reveals, std::vector<bool>{true}); // a place asked for
    EXPECT_EQ(window->GetBrowseClient()->GetCurrentPane(), window->GetBrowseClient()->GetPane(LIST));
    window->GetBrowseClient()->ApplyArrangement(4, 2);
    window->GetBrowseClient()->ToggleZoom();
    // Saving has to come before the frame is destroyed, as it reads layout, zoom and target from
    // the open windows.
    Host()->SaveWindows();
    DestroyFrame();

    // A new frame in the same process plays the restart. The folders and desks stay loaded, so the
    // saved location can still be resolved.
    MakeFrame();
    Host()->RestoreWindows();
    BrowseWin* restored = FindBrowseWin();
    ASSERT_NE(restored, nullptr);
    BrowseWinClient* client = restored->GetBrowseClient();
    EXPECT_EQ(client->GetLayout().GetArrangement(), 4);
    EXPECT_EQ(client->GetLayout().GetOrder(), 2);
    EXPECT_TRUE(client->IsZoomed());
    EXPECT_EQ(client->GetTargetLocation(), state.location);
    EXPECT_EQ(PaneOf(restored, FOLDERS)->current, 0x102u);
    // The saved place is restored: a desk the user hid stays hidden.
    EXPECT_EQ(PaneOf(restored, FOLDERS)->reveals, std::vector<bool>{false});
    EXPECT_EQ(client->GetCurrentPane(), client->GetPane(LIST));
}

// The class defaults and the parameter hold different layouts, so the result tells which was read:
// 2,1,0 comes from the parameter, 5,5,1 would come from the defaults.
TEST_F(BrowseWinTest, ANewWindowTakesTheLayoutParameterNotTheClassDefaults)
{
    SetIniXmlBlock("WindowDefaults", "<Window><Class>BrowseWin</Class><Layout>5,5,1</Layout></Window>");
    MDIWinClass::ForgetDefaults();
    SetParamString(PRM_View_BrowserLayout, "2,1,0");
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetBrowseClient()->GetLayout().GetArrangement(), 2);
    EXPECT_EQ(window->GetBrowseClient()->GetLayout().GetOrder(), 1);
    EXPECT_FALSE(window->GetBrowseClient()->IsZoomed());
}

TEST_F(BrowseWinTest, ChoosingTheFixedModeWritesTheLayoutOnce)
{
    BrowseWin* window = OpenSized();
    BrowseWinClient* client = window->GetBrowseClient();
    // Set before the arrangement changes, so the change stays in the window and the parameter is
    // still empty when the dialog opens.
    SetParamInt(PRM_View_BrowserLayoutMode, 1);
    client->ApplyArrangement(3, 1);
    EXPECT_EQ(GetParamString(PRM_View_BrowserLayout), "");
    int runs = 0;
    // The hook runs in place of the modal loop and its return value stands for the button pressed.
    // The dialog exists by then and arrives as the request's parent, so its controls can be set
    // directly.
    MessageBoxHook previous = SetMessageBoxHook([&runs](const MessageBoxRequest& request) {
        ++runs;
        EXPECT_EQ(request.dialogName, "DLG_SETLAYOUT");
        auto* dialog = static_cast<SetLayoutDlg*>(request.parent);
        EXPECT_EQ(dialog->GetMode(), 1);  // the mode it was opened with
        dialog->SetCheck(ID_SETLAYOUT_FIXED, true);
        return int(ID_RESULT_OK);
    });
    wxCommandEvent command(wxEVT_MENU, CMD_LAYOUT_MODE_DIALOG);
    client->ProcessEvent(command);
    SetMessageBoxHook(previous);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(GetParamInt(PRM_View_BrowserLayoutMode), 1);
    // Confirming the fixed mode stores the window's layout of that moment, here 3 and 1, even
    // though the mode was 1 already.
    auto saved = ParseLayoutText(GetParamString(PRM_View_BrowserLayout));
    EXPECT_EQ(saved[0], 3);
    EXPECT_EQ(saved[1], 1);
    // Later changes stay in the window.
    client->ApplyArrangement(5, 0);
    EXPECT_EQ(ParseLayoutText(GetParamString(PRM_View_BrowserLayout))[0], 3);

    // Cancel changes nothing; choosing mode 0 writes nothing at once.
    previous = SetMessageBoxHook([](const MessageBoxRequest& request) {
        static_cast<SetLayoutDlg*>(request.parent)->SetCheck(ID_SETLAYOUT_AUTO, true);
        return int(ID_RESULT_CANCEL);
    });
    client->ProcessEvent(command);
    EXPECT_EQ(GetParamInt(PRM_View_BrowserLayoutMode), 1);
    // The hook this replaces is not kept: previous already holds the one from before the test, and
    // storing the result here would put the cancelling hook back at the end.
    SetMessageBoxHook([](const MessageBoxRequest& request) {
        static_cast<SetLayoutDlg*>(request.parent)->SetCheck(ID_SETLAYOUT_AUTO, true);
        return int(ID_RESULT_OK);
    });
    client->ProcessEvent(command);
    SetMessageBoxHook(previous);
    EXPECT_EQ(GetParamInt(PRM_View_BrowserLayoutMode), 0);
    // The window shows arrangement 5 by now, yet the parameter still says 3; under mode 0 it is
    // the next layout change that writes.
    EXPECT_EQ(ParseLayoutText(GetParamString(PRM_View_BrowserLayout))[0], 3);
}

// ---- the window and its routing ---------------------------------------------------

TEST_F(BrowseWinTest, TheLastBrowserCannotBeClosed)
{
    // Tries each way of closing the only browser: the window's own answer, the menu item, the
    // host's call and Close. All of them must refuse, and the window must still be found
    // afterwards.
    OpenNewBrowser();
    BrowseWin* first = FindBrowseWin();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(BrowseWinCount(), 1);
    EXPECT_FALSE(first->CanCloseWindow());
    EXPECT_FALSE(UpdateEnabled(Host(), CM_CLOSEMDIWINDOW));
    EXPECT_FALSE(DocWindowHost::TryCloseWindow(first));
    EXPECT_FALSE(first->Close());
    EXPECT_EQ(FindBrowseWin(), first);

    OpenNewBrowser();
    BrowseWin* second = FindBrowseWin();
    ASSERT_NE(second, first);
    EXPECT_EQ(BrowseWinCount(), 2);
    EXPECT_TRUE(first->CanCloseWindow());
    EXPECT_TRUE(UpdateEnabled(Host(), CM_CLOSEMDIWINDOW));
    EXPECT_TRUE(DocWindowHost::TryCloseWindow(second));
    // The closed window stops counting at once, before it is deleted, so the remaining browser is
    // protected right away.
    EXPECT_EQ(BrowseWinCount(), 1);
    EXPECT_FALSE(first->CanCloseWindow());
    EXPECT_FALSE(UpdateEnabled(Host(), CM_CLOSEMDIWINDOW));
    // The host's list is checked after an idle run, which lets the deletion of the closed window
    // finish.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(Host()->GetWindows().size(), 1u);

    // Beside a window of another kind the tab strip shows; the browser's tab has no
    // close button while it is the last browser, and gets one with a second.
    auto* other = new OtherDocWin();
    other->Create(0, 0, nullptr, nullptr, nullptr, false, wxDefaultPosition, wxDefaultSize);
    MainTabsWin* tabs = Host()->GetTabs();
    ASSERT_EQ(tabs->GetTabCount(), 2u);
    // Tabs are found by their window and not by a fixed place; -1 means that the window has no
    // tab.
    auto tabOf = [tabs](NewsMDIChild* window) {
        for (size_t i = 0; i < tabs->GetTabCount(); ++i)
            if (tabs->GetTabWindow(i) == window)
                return int(i);
        return -1;
    };
    first->Activate();
    // The button rectangles are computed with the tab layout, so it has to run again after the
    // number of browsers changed.
    tabs->LayoutTabs();
    EXPECT_TRUE(tabs->CloseButtonRect(tabOf(first)).IsEmpty());
    OpenNewBrowser();
    first->Activate();
    tabs->LayoutTabs();
    EXPECT_FALSE(tabs->CloseButtonRect(tabOf(first)).IsEmpty());
}

TEST_F(BrowseWinTest, ACommandReachesTheFocusedPaneOnceAndFolderCommandsWorkFromAnyPane)
{
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    TestPane* folders = PaneOf(window, FOLDERS);
    TestPane* list = PaneOf(window, LIST);
    TestPane* message = PaneOf(window, MESSAGE);

    // The focus names the pane's child window, as it would in the program; the routing has to find
    // the pane from there.
    m_frame->focus = list->GetChildWindow();
    EXPECT_TRUE(Command(CM_MARKREAD));
    EXPECT_EQ(list->markRead, 1);
    EXPECT_EQ(folders->markRead, 0);

    // Only the folder pane handles Skip Folder: from the list, once.
    EXPECT_TRUE(Command(CM_SKIPNEWGROUP));
    // The list skips the command, the client hands it to the folder pane, and the count of 1 shows
    // that no second path delivered it too.
    EXPECT_EQ(folders->skipFolder, 1);
    wxUpdateUIEvent update(CM_SKIPNEWGROUP);
    m_frame->ProcessEvent(update);
    EXPECT_TRUE(update.GetEnabled());
    // From the message pane, and from the folder pane itself, once each.
    m_frame->focus = message->GetChildWindow();
    EXPECT_TRUE(Command(CM_SKIPNEWGROUP));
    EXPECT_EQ(folders->skipFolder, 2);
    m_frame->focus = folders->GetChildWindow();
    EXPECT_TRUE(Command(CM_SKIPNEWGROUP));
    EXPECT_EQ(folders->skipFolder, 3);
    EXPECT_TRUE(Command(CM_MARKREAD));
    EXPECT_EQ(folders->markRead, 1);
    // The counters run on through the test, so the list's 1 is still the one from the first
    // command.
    EXPECT_EQ(list->markRead, 1);

    // A command nobody handles is dropped.
    EXPECT_FALSE(Command(CM_SKIPNEWGROUP + 20000));
}

// The menu bar's commands go to the pane the user last clicked or typed in, not to
// wherever the focus went since; before any act, to the focused pane. Each step's
// Mark Read reaches one pane, once.
TEST_F(BrowseWinTest, CommandsFollowThePaneLastActedInNotTheFocus)
{
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    // Clicks and keys are sent to a pane's child window, which is where the mouse and the keyboard
    // act in a real window.
    auto child = [window](int pane) { return PaneOf(window, pane)->GetChildWindow(); };
    auto click = [&](int pane) {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        // The event object must be set by hand, as an event made in a test does not know the
        // window it comes from.
        event.SetEventObject(child(pane));
        child(pane)->GetEventHandler()->ProcessEvent(event);
    };
    auto key = [&](wxEventType type, int pane, int code) {
        wxKeyEvent event(type);
        event.m_keyCode = code;
        event.SetEventObject(child(pane));
        child(pane)->GetEventHandler()->ProcessEvent(event);
    };
    // One act, the focus set after it, and the pane that must get the command. The steps build on
    // each other: "the focus gone" still expects the list because the click before it was there,
    // so their order can't be changed.
    struct Step {
        const char* what;
        std::function<void()> act;
        int focus;  // -1: nothing has the focus
        int reached;
    };
    const Step steps[] = {
        {"nothing acted in yet", [] {}, MESSAGE, MESSAGE},
        {"a click in the list", [&] { click(LIST); }, FOLDERS, LIST},
        {"the focus gone", [] {}, -1, LIST},
        {"Ctrl alone in the folder pane", [&] { key(wxEVT_KEY_DOWN, FOLDERS, WXK_CONTROL); }, FOLDERS, LIST},
        // Tab: pressed in the list, released in the pane it moved the focus to.
        {"Tab from the list", [&] {
             key(wxEVT_KEY_DOWN, LIST, WXK_TAB);
             key(wxEVT_KEY_UP, FOLDERS, WXK_TAB);
         }, MESSAGE, FOLDERS},
        {"a click in the message pane", [&] { click(MESSAGE); }, LIST, MESSAGE},
        {"the list chosen by command", [&] { EXPECT_TRUE(Command(CMD_SELECT_LIST_PANE)); }, FOLDERS, LIST},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The focus is set after the act and mostly to another pane than the one expected, so
        // following the focus would fail the step.
        m_frame->focus = step.focus < 0 ? nullptr : child(step.focus);
        // The counters are not reset between steps, so each step compares with the values from
        // before its command.
        int before[3];
        for (int pane : {FOLDERS, LIST, MESSAGE})
            before[pane] = PaneOf(window, pane)->markRead;
        // The menu state and the command itself must find the same pane, so both are asked.
        EXPECT_TRUE(UpdateEnabled(m_frame, CM_MARKREAD));
        EXPECT_TRUE(Command(CM_MARKREAD));
        for (int pane : {FOLDERS, LIST, MESSAGE})
            EXPECT_EQ(PaneOf(window, pane)->markRead - before[pane], pane == step.reached ? 1 : 0) << pane;
    }
}

// A command the folder pane sees and leaves (New Message without a folder) goes on to
// the program's handler, never back into the folder pane.
TEST_F(BrowseWinTest, ACommandTheFolderPaneLeavesIsNotHandedBackToIt)
{
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    // Starting in the folder pane, that pane sees the command once. Starting in the list, the list
    // sees it first and the folder pane second. In both cases the folder pane must be asked
    // exactly once.
    for (int start : {FOLDERS, LIST}) {
        for (int pane : {FOLDERS, LIST, MESSAGE})
            PaneOf(window, pane)->newMessage = 0;
        m_frame->focus = PaneOf(window, start)->GetChildWindow();
        // The result is not checked, as it depends on what the program's own handler does with the
        // command.
        Command(CM_ARTICLEPOST);
        EXPECT_EQ(PaneOf(window, FOLDERS)->newMessage, 1) << start;
        EXPECT_EQ(PaneOf(window, LIST)->newMessage, start == LIST ? 1 : 0) << start;
        EXPECT_EQ(PaneOf(window, MESSAGE)->newMessage, 0) << start;
    }
}

TEST_F(BrowseWinTest, TheEventBeingForwardedComesBackUnhandled)
{
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    TestPane* folders = PaneOf(window, FOLDERS);
    m_frame->focus = PaneOf(window, LIST)->GetChildWindow();
    // The folder pane sends the same event back to the client. The client must answer that it is
    // not handled; passing it on again would raise skipFolder to 2.
    folders->reenter = true;
    EXPECT_TRUE(Command(CM_SKIPNEWGROUP));
    EXPECT_EQ(folders->reentryHandled, 0);
    EXPECT_EQ(folders->skipFolder, 1);
}

TEST_F(BrowseWinTest, AutoOpenModeDefersOpensAndForcedOpensAlwaysWork)
{
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    BrowseWinClient* client = window->GetBrowseClient();
    TestPane* folders = PaneOf(window, FOLDERS);
    TestPane* list = PaneOf(window, LIST);
    // Opening the window may already have shown a folder in the list, so the record starts empty
    // here.
    list->shownFolders.clear();
    folders->current = 0x101;

    // The first argument forces the open. Without it the open is only noted as pending, and the
    // list hears of it when the idle functions run.
    client->OpenFolderList(false, false, false, false, false);
    EXPECT_TRUE(client->IsFolderOpenPending());
    EXPECT_TRUE(list->shownFolders.empty());
    RunIdleFunctors();
    EXPECT_FALSE(client->IsFolderOpenPending());
    // The folder comes from the folder pane's current one, and the title from that pane's name.
    EXPECT_EQ(list->shownFolders, std::vector<FolderId>{0x101});
    EXPECT_EQ(window->GetTitle().ToStdString(), "folder 257");

    SetParamInt(PRM_View_AutoOpenMode, 0);
    folders->current = 0x102;
    // In mode 0 neither call leads to an open, not even after an idle run. The forced call below
    // takes effect at once, with no idle run in between.
    client->OpenFolderList(false, true, false, false, false);
    client->OpenFolderList(false, false, false, false, false);
    RunIdleFunctors();
    EXPECT_EQ(list->shownFolders.size(), 1u);
    client->OpenFolderList(true, false, false, false, false);
    EXPECT_EQ(list->shownFolders, (std::vector<FolderId>{0x101, 0x102}));
}

TEST_F(BrowseWinTest, FindInAPaneKeepsTheTextAndSaysWhenNothingIsFound)
{
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    TestPane* list = PaneOf(window, LIST);
    m_frame->focus = list->GetChildWindow();
    wxUpdateUIEvent find(CM_EDITFIND);
    m_frame->ProcessEvent(find);
    // The list pane can't search yet, so Find is disabled although the pane has the focus.
    EXPECT_FALSE(find.GetEnabled());
    {
        // A key brings the command whatever the menu says: a pane that cannot search
        // opens no dialog.
        std::vector<long> opened;
        MessageBoxHook before = SetMessageBoxHook([&opened](const MessageBoxRequest& request) {
            opened.push_back(request.MessageId());
            return int(ID_RESULT_CANCEL);
        });
        Command(CM_EDITFIND);
        SetMessageBoxHook(before);
        EXPECT_TRUE(opened.empty());
    }
    list->findable = true;
    // Find needs only a pane that can search; Find Next also needs a text from an earlier search.
    EXPECT_TRUE(UpdateEnabled(m_frame, CM_EDITFIND));
    EXPECT_FALSE(UpdateEnabled(m_frame, CM_EDITFINDNEXT)); // nothing searched yet

    std::vector<long> boxes;
    // Serves both boxes of the test. The search runs while the find dialog is still open, so the
    // message about nothing found arrives inside the first call; the ids are therefore recorded as
    // 20244 and then 13860.
    MessageBoxHook previous = SetMessageBoxHook([&boxes](const MessageBoxRequest& request) {
        boxes.push_back(request.MessageId());
        if (!request.IsModalRun())
            return int(ID_RESULT_OK);
        auto* dialog = dynamic_cast<PaneFindDlg*>(request.parent);
        EXPECT_NE(dialog, nullptr);
        dialog->SetText("needle");
        dialog->Search(true);
        return int(ID_RESULT_CANCEL);
    });
    EXPECT_TRUE(Command(CM_EDITFIND));
    EXPECT_EQ(list->searches, std::vector<std::string>{"start:needle"});
    EXPECT_EQ(boxes, (std::vector<long>{20244, 13860}));
    // The pane keeps the text although the dialog was closed with Cancel, and Find Next takes it
    // from there.
    EXPECT_EQ(list->GetLastSearchText(), "needle");
    EXPECT_TRUE(UpdateEnabled(m_frame, CM_EDITFINDNEXT));
    // Find next searches again without the dialog; a hit says nothing.
    list->findResult = true;
    boxes.clear();
    EXPECT_TRUE(Command(CM_EDITFINDNEXT));
    SetMessageBoxHook(previous);
    EXPECT_EQ(list->searches, (std::vector<std::string>{"start:needle", "next:needle"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(BrowseWinTest, TheListPaneHearsWhetherItsWindowIsTheActiveOne)
{
    OpenNewBrowser();
    BrowseWin* first = FindBrowseWin();
    TestPane* list = PaneOf(first, LIST);
    // Cleared so that only later changes are recorded: opening the second browser gives false,
    // activating the first again gives true.
    list->activeStates.clear();
    OpenNewBrowser();
    BrowseWin* second = FindBrowseWin();
    ASSERT_NE(second, first);
    first->Activate();
    EXPECT_EQ(list->activeStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(PaneOf(second, LIST)->activeStates.back(), false);
}

TEST_F(BrowseWinTest, APaneKnowsItsFolderAndWhetherItIsTrashOrJunk)
{
    OpenNewBrowser();
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    TestPane* list = PaneOf(window, LIST);
    EXPECT_FALSE(list->HasFolder());
    EXPECT_EQ(list->GetFolderSortCode(), int(kDefaultSortOrder));
    // Skipping a folder asks nothing without one.
    SetParamInt(PRM_Browser_SkipGroupMarksRead, 1);
    // The setting is on, but without a folder there is nothing to mark, so the answer is No and no
    // box appears.
    EXPECT_EQ(list->ConfirmSkipMarksRead(), int(ID_RESULT_NO));

    // The pane derives its folder from the article list it shows, so giving it a list is enough to
    // put it in folder 0x101.
    list->list = std::make_unique<ArticleList>(ArticleList::MakeKey(0x101));
    EXPECT_EQ(list->GetFolder(), 0x101u);
    EXPECT_EQ(list->GetFolderKind(), 0);
    // These two parameters are not in the fixture's lists, so the test keeps them itself and
    // writes them back at its end.
    const int32_t trash = GetParamInt(PRM_Folders_TrashUid), junk = GetParamInt(PRM_Folders_JunkUid);
    // Place 0 of the special folders is Trash and gives kind 1; place 3 is Junk and gives kind 2.
    // The first is cleared before the second is set, so the folder is one of them at a time.
    GetFolderMgr()->SetSpecialFolder(0, 0x101);
    EXPECT_EQ(list->GetFolderKind(), 1);
    EXPECT_TRUE(list->IsTrashOrJunk());
    EXPECT_TRUE(UpdateEnabled(list, CM_ARTICLEJUNK));
    GetFolderMgr()->SetSpecialFolder(0, 0);
    GetFolderMgr()->SetSpecialFolder(3, 0x101);
    EXPECT_EQ(list->GetFolderKind(), 2);
    // Nothing moves to Junk from Junk.
    EXPECT_FALSE(UpdateEnabled(list, CM_ARTICLEJUNK));
    GetFolderMgr()->SetSpecialFolder(3, 0);
    SetParamInt(PRM_Folders_TrashUid, trash);
    SetParamInt(PRM_Folders_JunkUid, junk);
    // The list is freed here, before TearDown destroys the folder manager.
    list->list.reset();
}

// ---- navigation -------------------------------------------------------------------

TEST_F(BrowseWinTest, OpenViewStateFindsTheBrowserThatShowsTheLocation)
{
    BrowserViewState state;
    state.Clear();
    state.SetNumbers(BrowserViewState::WINDOW_SHOWING, 1, 1, 1);
    state.location.Set(m_desk, 0x101, "");
    // The search for a showing browser needs a location that names something, so the test stops if
    // the folder does not resolve.
    ASSERT_FALSE(state.location.IsEmpty());
    // None shows it: a new one.
    OpenViewState(state);
    ASSERT_EQ(BrowseWinCount(), 1);
    BrowseWin* showing = FindBrowseWin();
    BrowserViewState elsewhere = state;
    elsewhere.location.Set(m_desk, 0x102, "");
    // Asks for a new window outright, where the first state looks for a browser that shows the
    // place.
    elsewhere.window = BrowserViewState::WINDOW_NEW;
    OpenViewState(elsewhere);
    ASSERT_EQ(BrowseWinCount(), 2);
    // FindBrowseWin gives the browser opened or activated last, so it must be called before
    // another window comes forward.
    BrowseWin* other = FindBrowseWin();
    ASSERT_NE(other, showing);
    EXPECT_EQ(FindBrowserShowing(state.location), showing);
    // One shows it: only activated.
    OpenViewState(state);
    EXPECT_EQ(BrowseWinCount(), 2);
    EXPECT_EQ(Host()->GetActiveChild(), showing);
    // Once it moved elsewhere it no longer counts as showing it.
    PaneOf(showing, FOLDERS)->location.Set(m_desk, 0x102, "");
    // The search asks each browser's folder pane where it is now, so changing the pane's location
    // is enough; the place the window was opened with does not count.
    EXPECT_EQ(FindBrowserShowing(state.location), nullptr);
    OpenViewState(state);
    EXPECT_EQ(BrowseWinCount(), 3);
}

TEST_F(BrowseWinTest, GoToLocationOpensASecondBrowserOnlyFromTheOnlyOne)
{
    OpenNewBrowser();
    BrowseWin* first = FindBrowseWin();
    ASSERT_NE(first, nullptr);
    MessageLocation location(m_desk, 0x102, "");
    // The first browser is given as the window to use, yet a second one opens, because it is the
    // only one and going there would lose its place.
    GoToLocation(location, true, false, first);
    EXPECT_EQ(BrowseWinCount(), 2);
    BrowseWin* second = FindBrowseWin();
    EXPECT_NE(second, first);
    EXPECT_EQ(PaneOf(second, FOLDERS)->current, 0x102u);
    EXPECT_EQ(second->GetBrowseClient()->GetCurrentPane(), second->GetBrowseClient()->GetPane(MESSAGE));
    // With two open and one active, the given window is reused.
    GoToLocation(MessageLocation(m_desk, 0x101, ""), true, false, first);
    EXPECT_EQ(BrowseWinCount(), 2);
    EXPECT_EQ(PaneOf(first, FOLDERS)->current, 0x101u);
    EXPECT_EQ(Host()->GetActiveChild(), first);
    // A location that names no folder shows nothing.
    GoToLocation(MessageLocation(m_desk, 0x999, ""), true, false, first);
    EXPECT_EQ(BrowseWinCount(), 2);
    // [URL] OpenNewBrowser without reuse opens another.
    SetParamInt(PRM_URL_OpenNewBrowser, 1);
    // The third argument allows reuse. Without it the setting opens a third browser; with it, in
    // the next call, the count stays at 3.
    GoToLocation(MessageLocation(m_desk, 0x101, ""), false, false, nullptr);
    EXPECT_EQ(BrowseWinCount(), 3);
    GoToLocation(MessageLocation(m_desk, 0x101, ""), false, true, nullptr);
    EXPECT_EQ(BrowseWinCount(), 3);
}

TEST_F(BrowseWinTest, TheEntryPointsReachTheMostRecentBrowser)
{
    // Without a browser: nothing to ask, a desk made without one.
    std::set<uint32_t> desks{1};
    // The set is passed in with an entry to show that without a browser it comes back as it was,
    // neither cleared nor added to.
    GetBrowserSelectedDesks(desks);
    EXPECT_EQ(desks, std::set<uint32_t>{1});
    {
        // The new-desk dialog, cancelled: no desk.
        testsupport::ScriptedBoxes boxes;
        boxes.AnswerDialog("DLG_NEWDESK", ID_RESULT_CANCEL);
        EXPECT_EQ(CreateDeskInBrowser(), 0u);
        EXPECT_EQ(boxes.seen.size(), 1u);
    }
    const auto runNewDesk = GetBrowserServices().runNewDesk;
    // Stands in for the dialog that is used when no browser is open. Once one is open, its folder
    // pane makes the desk and the result is 99, not 55.
    GetBrowserServices().runNewDesk = [] { return uint32_t(55); };
    EXPECT_EQ(CreateDeskInBrowser(), 55u);
    GetBrowserServices().runNewDesk = runNewDesk;

    // Command CM_WINDOWNEWBROWSER goes to the browser's global handler.
    {
        // The handler serves the command while the object lives, so the command is sent inside
        // this block.
        BrowserEvtHandler handler;
        EXPECT_TRUE(Command(CMD_NEW_BROWSER));
    }
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    GetBrowserSelectedDesks(desks);
    EXPECT_EQ(desks, (std::set<uint32_t>{1, 7}));
    EXPECT_EQ(CreateDeskInBrowser(), 99u);
    ShowFolderInBrowser({m_desk}, 0x102, true, false);
    EXPECT_EQ(BrowseWinCount(), 1);
    EXPECT_EQ(PaneOf(window, FOLDERS)->current, 0x102u);
    EXPECT_EQ(PaneOf(window, FOLDERS)->shownDesks, std::set<uint32_t>{m_desk});

    // A Message-ID is looked up in the browser's current folder. The look-up names
    // the message's row (a message key, as the lists give it) or its folder.
    FolderId scope = 0;
    // The look-up is replaced and notes the folder it was asked to search. It refers to the local
    // scope variable, so it must be removed before the test ends.
    GetBrowserServices().findMessageById = [&](const std::string& id, FolderId where, bool) {
        scope = where;
        if (id == "<known@x>")
            return DocKey(DK_Article, 0, 0x101, 77, m_desk, 0, 4);
        return id == "<folder@x>" ? MakeDeskFolderKey(m_desk, 0x101, -1) : DocKey();
    };
    for (const char* id : {"<known@x>", "<folder@x>"}) {
        SCOPED_TRACE(id);
        // Puts the browser back in 0x102 for each round. The 0 passed as folder below means the
        // current one, so the noted scope has to be 0x102.
        ShowFolderInBrowser({m_desk}, 0x102, true, false);
        OpenMessageById(id, 0, false);
        EXPECT_EQ(scope, 0x102u);
        EXPECT_EQ(BrowseWinCount(), 1);
        // A message key and a folder key must both end in the same location, with the Message-ID
        // taken from the call and not from the key.
        EXPECT_EQ(PaneOf(window, FOLDERS)->location, MessageLocation(m_desk, 0x101, id));
        EXPECT_EQ(window->GetBrowseClient()->GetCurrentPane(), window->GetBrowseClient()->GetPane(MESSAGE));
    }
    OpenMessageById("<unknown@x>", 0x101, false);
    // A folder given by the caller takes the place of the browser's current one in the search.
    EXPECT_EQ(scope, 0x101u);
    EXPECT_EQ(PaneOf(window, FOLDERS)->current, 0x101u);
    GetBrowserServices().findMessageById = nullptr;
    // Article numbers find nothing yet: nothing is shown.
    OpenMessageByNumber("news.example", "alt.test", 12);
    EXPECT_EQ(BrowseWinCount(), 1);
}

TEST_F(BrowseWinTest, ANewWindowThatNeitherRestoresNorReturnsTakesOnlyTheFocusChoices)
{
    // The numbers in front of desk and folder hold the focus in second place (2, the list) and the
    // zoom in fourth (2, zoomed).
    const std::string target = Format("0,2,0,2,%u,%u,", m_desk, 0x101u);
    for (int returnToMessage : {0, 1}) {
        SCOPED_TRACE(returnToMessage);
        SetIniXmlBlock("WindowDefaults", "<Window><Class>BrowseWin</Class><Target>" + target + "</Target></Window>");
        MDIWinClass::ForgetDefaults();
        SetParamInt(PRM_View_RestoreWindows, 0);
        SetParamInt(PRM_View_ReturnToMessage, returnToMessage);
        DestroyFrame();
        MakeFrame();
        OpenNewBrowser();
        BrowseWin* window = FindBrowseWin();
        ASSERT_NE(window, nullptr);
        // The place is taken only when returning to the last message is switched on. Focus and
        // zoom are taken in both rounds.
        EXPECT_EQ(PaneOf(window, FOLDERS)->current, returnToMessage ? 0x101u : 0u);
        EXPECT_EQ(window->GetBrowseClient()->GetCurrentPane(), window->GetBrowseClient()->GetPane(LIST));
        EXPECT_TRUE(window->GetBrowseClient()->IsZoomed());
    }
}

TEST_F(BrowseWinTest, LocationTextsResolveThroughTheDesks)
{
    MessageLocation location;
    location.FromText(Format("d%u,%u,", m_desk, 0x101u));
    EXPECT_EQ(location.GetKind(), MessageLocation::FOLDER);
    EXPECT_FALSE(location.IsEmpty());
    EXPECT_EQ(location.Resolve(), MakeDeskFolderKey(m_desk, 0x101, -1));
    // Without the desk part, and with a desk that is gone: the fallback desk.
    location.FromText(Format("%u,<a,b@c>", 0x102u));
    // The text after the folder's comma belongs to the Message-ID as a whole, so the comma inside
    // it does not split it.
    EXPECT_EQ(location.GetMessageId(), "<a,b@c>");
    EXPECT_EQ(location.GetKind(), MessageLocation::NONE);
    MessageLocation gone(0xDEAD, 0x102, "");
    // Element 4 of the key is the desk. The unknown desk 0xDEAD is replaced by the desk of all
    // folders, while the folder stays.
    EXPECT_EQ(gone.Resolve()[4], m_desk);
    // A folder that is gone names nothing; nothing at all names nothing.
    EXPECT_TRUE(MessageLocation(m_desk, 0x999, "").IsEmpty());
    EXPECT_TRUE(MessageLocation().IsEmpty());
    location.FromText("");
    EXPECT_TRUE(location.IsEmpty());
    // A desk alone names the desk.
    EXPECT_FALSE(MessageLocation(m_desk, 0, "").IsEmpty());
    MessageLocation back;
    // The last number of the folder key has no part in the location, so the 3 does not prevent the
    // match.
    back.FromKey(MakeDeskFolderKey(m_desk, 0x101, 3), "<m>");
    EXPECT_EQ(back, MessageLocation(m_desk, 0x101, "<m>"));
}

TEST_F(BrowseWinTest, OldViewSettingsBecomeTheClassDefaults)
{
    SetParamString(PRM_View_LastMessageTag, "");
    SetParamString(PRM_View_LastView, "0,1,2");
    SetParamString(PRM_View_SelectedMessage, Format("d%u,%u,<old@x>", m_desk, 0x101u));
    SetParamString(PRM_View_BrowserPosition, "0 1 -1 -1 -1 -1 10 20 500 400");
    // The old settings are turned into a target when the defaults are next read, so the cached
    // ones have to be dropped after the settings are written.
    MDIWinClass::ForgetDefaults();
    XmlElement* defaults = GetBrowseWinClass().GetDefaultsNode();
    // Focus 3 is the message pane and the 2 in fourth place means zoomed. The old location's
    // leading "d" is dropped, as the target has its desk in a place of its own.
    EXPECT_EQ(defaults->GetAttr("Target"), Format("0,3,0,2,%u,%u,<old@x>", m_desk, 0x101u));
    EXPECT_EQ(defaults->GetAttr("Pos"), "0 1 -1 -1 -1 -1 10 20 500 400");

    // A stored tag wins; defaults that hold more than the class are left alone.
    SetParamString(PRM_View_LastMessageTag, "0,1,1,1,5,6,");
    MDIWinClass::ForgetDefaults();
    // The old view and message are still set at this point, so the result shows that the tag goes
    // before them.
    EXPECT_EQ(GetBrowseWinClass().GetDefaultsNode()->GetAttr("Target"), "0,1,1,1,5,6,");
    SetIniXmlBlock("WindowDefaults", "<Window><Class>BrowseWin</Class><Target>2,2,2,2,1,1,</Target></Window>");
    MDIWinClass::ForgetDefaults();
    // The tag is still set too, and the block's own target is kept all the same.
    EXPECT_EQ(GetBrowseWinClass().GetDefaultsNode()->GetAttr("Target"), "2,2,2,2,1,1,");
    // Unknown views pick the folder pane, not zoomed.
    SetIniXmlBlock("WindowDefaults", "");
    SetParamString(PRM_View_LastMessageTag, "");
    SetParamString(PRM_View_LastView, "7");
    SetParamString(PRM_View_SelectedMessage, "");
    MDIWinClass::ForgetDefaults();
    EXPECT_EQ(GetBrowseWinClass().GetDefaultsNode()->GetAttr("Target"), "0,1,0,1,0,0,");
}

TEST_F(BrowseWinTest, Screenshot)
{
    // The panes as the program makes them (stand-ins for the kinds not built yet).
    SetBrowsePaneMakers(m_makers);
    // A cleared state names no place, so the window opens with its default view.
    BrowserViewState state;
    state.Clear();
    OpenBrowserForViewState(state);
    BrowseWin* window = FindBrowseWin();
    ASSERT_NE(window, nullptr);
    // Gives the window time to lay out and paint itself; the picture would otherwise show an
    // unfinished frame.
    uitest::Pump(200);
    uitest::Screenshot(m_frame, "BrowseWin");
    window->GetBrowseClient()->ToggleZoom();
    uitest::Pump(200);
    uitest::Screenshot(m_frame, "BrowseWinZoomed");
}

} // namespace

namespace browsewintest {

// Works without the browse window fixture, so it loads the resources for itself. Both modes are
// checked on the closed dialog, and one of them is shown for the picture.
TEST(SetLayoutDlgTest, ScreenshotShowsTheModeItOpensWith)
{
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");
    for (int mode : {0, 1}) {
        SetLayoutDlg dialog(mode);
        EXPECT_EQ(dialog.GetMode(), mode);
        EXPECT_EQ(dialog.GetHelpId(), HELP_SETLAYOUT);
        if (mode == 1) {
            dialog.Show();
            uitest::Pump(100);
            uitest::Screenshot(&dialog, "DLG_SETLAYOUT");
            dialog.Hide();
        }
    }
}

} // namespace
