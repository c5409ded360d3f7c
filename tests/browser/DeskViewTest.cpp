// The folder pane's model: its saved state, the next-folder search, finding and
// locating folders, the arrow keys and the wheel, over a real list in a frame.
#include "tests/browser/DeskFixture.h"

#include "articles/views/UnreadToVisit.h"
#include "browser/cabinet/DeskView.h"
#include "browser/framework/ViewState.h"
#include "settings/XmlTree.h"
#include "ui/lists/ListBrowser.h"

#include <wx/frame.h>

namespace browsertest {
namespace {

const uint32_t kPlainColours[] = {23, 24, 27, 28};

// The pane's side: a real list over the model; records what the model asks.
class HostDouble : public DeskViewHost {
public:
    ListBrowser* GetList() override { return list; }
    void OnModelRowsChanged(const RowMap& map) override
    {
        ++rowChanges;
        if (list)
            list->OnListChanged(view, 1, 0, &map);
    }
    void OpenFolderList(bool, bool, bool, bool, bool) override { ++opens; }
    void UpdateTitle() override { ++titles; }
    bool HitExpander(int, int, bool) override { return false; }
    void OpenCurrent() override {}
    void SingleKeyView() override {}
    void ShowSpeedMenu(wxMenu*, const wxPoint&) override {}
    void ActivateListPane() override { ++listActivations; }
    bool IsCurrentPane() override { return true; }
    bool GetMessagePaneLocation(MessageLocation&) override { return false; }

    DeskView* view = nullptr;
    ListBrowser* list = nullptr;
    int rowChanges = 0, opens = 0, titles = 0, listActivations = 0;
};

class DeskViewTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        m_oldJumps = GetParamBool(PRM_Browser_NextJumpsToDesks);
        m_oldExpands = GetParamBool(PRM_Browser_NextExpandsDesks);
        m_oldFirst = GetParamBool(PRM_Browser_GotoFirstWhenDone);
        // 0 [All] 1 A 2 B 3 Mail 4 .Lists 5 ..Deep, 6 [News] 7 A 8 B, 9 [Mail] 10 Mail
        // 11 .Lists 12 ..Deep; unread: B 3, Lists 5, Deep 2.
        Add(1, "A");
        Add(2, "B", 10, 3);
        Add(0x2A, "Mail");
        Add(0x2B, "Lists", 20, 5);
        Add(0x2C, "Deep", 4, 2);
        Load("<Folder><U>1</U></Folder><Folder><U>2</U></Folder><Folder><U>2A</U><Children><Folder><U>2B</U>"
             "<Children><Folder><U>2C</U></Folder></Children></Folder></Children></Folder>",
             DeskXml(1, "All", 1, {1, 2, 0x2A}) + DeskXml(7, "News", 2, {1, 2}) + DeskXml(5, "Mail", 0, {0x2A}));
        SetHideAllFoldersDesk(true);
    }
    void TearDown() override
    {
        CloseView();
        for (FolderId id : {1u, 2u, 0x2Au, 0x2Bu, 0x2Cu})
            ForgetUnreadWithBody(id);
        SetParamBool(PRM_Browser_NextJumpsToDesks, m_oldJumps);
        SetParamBool(PRM_Browser_NextExpandsDesks, m_oldExpands);
        SetParamBool(PRM_Browser_GotoFirstWhenDone, m_oldFirst);
        DeskTest::TearDown();
    }
    // The model over a list in a frame, its state from the text (null: none given).
    DeskView* Open(const char* state, DeskView* copyFrom = nullptr)
    {
        CloseView();
        XmlElement element("Window");
        if (state)
            element.SetAttr("FolderState", state);
        m_view = std::make_unique<DeskView>(&m_host, kCabinetSpeedMenu, copyFrom, state ? &element : nullptr);
        m_frame = new wxFrame(nullptr, wxID_ANY, "desks", wxDefaultPosition, wxSize(300, 400));
        m_painter = std::make_unique<ListPainter>(kPlainColours, 4);
        m_host.view = m_view.get();
        m_host.list = new ListBrowser(m_frame, 0, m_view.get(), m_painter.get());
        m_frame->Show();
        return m_view.get();
    }
    void CloseView()
    {
        if (m_frame)
            m_frame->Destroy();
        m_frame = nullptr;
        m_host.list = nullptr;
        wxTheApp->ProcessPendingEvents();
        m_view.reset();
    }
    // The visible rows as "[desk] folder .subfolder", '+' on collapsed rows, '*' on
    // the current row.
    std::string Shown()
    {
        std::string shown;
        for (int i = 0; i < m_view->GetCount(); ++i) {
            const DeskRowInfo info = m_view->GetRowInfo(i);
            if (!shown.empty())
                shown += " ";
            shown += info.kind == 0 ? "[" + info.name + "]" : std::string(info.depth - 1, '.') + info.name;
            if (info.collapsed)
                shown += "+";
            if (i == m_view->GetCurrent())
                shown += "*";
        }
        return shown;
    }

    HostDouble m_host;
    std::unique_ptr<DeskView> m_view;
    std::unique_ptr<ListPainter> m_painter;
    wxFrame* m_frame = nullptr;
    bool m_oldJumps = false, m_oldExpands = false, m_oldFirst = false;
};

TEST_F(DeskViewTest, FolderStateTexts)
{
    struct Case {
        const char* state;  // nullptr: no element
        bool oneDesk;
        uint32_t desk;
        const char* shown;
    } cases[] = {
        {"1,5", true, 5, "Mail* .Lists ..Deep"},
        {"1 5", true, 5, "Mail* .Lists ..Deep"},
        {"1,9", false, 0, "[News]* A B [Mail] Mail .Lists ..Deep"},  // desk 9 is gone
        {"1,1", false, 0, "[News]* A B [Mail] Mail .Lists ..Deep"},  // the hidden all-folders desk
        {"", false, 0, "[News]* A B [Mail]+"},                        // only the newsgroups desk open
        {nullptr, false, 0, "[News]* A B [Mail]+"},
        {"7", false, 0, "[News]* A B [Mail]+"},
        {"0,0,7,5:0000002B", false, 0, "[News]+* [Mail] Mail .Lists+"},
        {"0,0,\t7 ,junk,5:00000099", false, 0, "[News]+* [Mail] Mail .Lists ..Deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state ? c.state : "(no element)");
        DeskView* view = Open(c.state);
        EXPECT_EQ(view->IsOneDesk(), c.oneDesk);
        EXPECT_EQ(view->GetShownDesk(), c.desk);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(DeskViewTest, SavedStateNamesCollapsedDesksAndFolders)
{
    SetHideAllFoldersDesk(false);
    DeskView* view = Open("0,0");
    EXPECT_EQ(view->GetStateText(), "0,0");
    // Collapse the News desk (UID 7) and the folder 2A on the Mail desk (UID 5).
    view->SetRowCollapsed(true, view->VisibleIndexOfDesk(7));
    view->SetRowCollapsed(true, view->RowToVisible(GetFolderRowOnDesk(5, 0x2A)));
    EXPECT_EQ(view->GetStateText(), "0,0,7,5:0000002A");
    XmlElement element("Window");
    view->SaveState(element);
    EXPECT_EQ(element.GetAttr("FolderState"), "0,0,7,5:0000002A");

    view->SelectRow(view->VisibleIndexOfDesk(5));
    view->SetOneDeskMode(true);
    EXPECT_EQ(view->GetStateText(), "1,5,7,5:0000002A");
}

TEST_F(DeskViewTest, AViewOpenedFromAnotherCopiesStateAndScrollPosition)
{
    DeskView* first = Open("0,0,5:0000002B");
    first->top = 2;
    const std::string state = first->GetStateText();
    HostDouble secondHost;
    DeskView second(&secondHost, kCabinetSpeedMenu, first, nullptr);
    EXPECT_EQ(second.GetStateText(), state);
    EXPECT_EQ(second.top, 2);
    EXPECT_EQ(second.GetCount(), first->GetCount());
}

TEST_F(DeskViewTest, NextFolderSearch)
{
    struct Case {
        const char* name;
        const char* state;
        int start;  // visible row made current
        bool moved;
        bool jumps, expands;
        bool restricted;
        bool found;
        const char* after;
    } cases[] = {
        {"next in the desk", "0,0", 1, false, false, true, false, true, "[News] A B* [Mail] Mail .Lists ..Deep"},
        {"moved: the current folder itself", "0,0", 2, true, false, true, false, true,
         "[News] A B* [Mail] Mail .Lists ..Deep"},
        {"stops at the next desk", "0,0", 2, false, false, true, false, false, "[News] A B* [Mail] Mail .Lists ..Deep"},
        {"crosses desks", "0,0", 2, false, true, true, false, true, "[News] A B [Mail] Mail .Lists* ..Deep"},
        {"from a desk row that is current", "0,0", 3, false, false, true, false, true,
         "[News] A B [Mail] Mail .Lists* ..Deep"},
        {"collapsed desk skipped", "0,0,5", 2, false, true, false, false, false, "[News] A B* [Mail]+"},
        {"collapsed desk expanded", "0,0,5", 2, false, true, true, false, true, "[News] A B [Mail] Mail .Lists* ..Deep"},
        {"hidden subfolder revealed", "0,0,5:0000002A", 2, false, true, false, false, true,
         "[News] A B [Mail] Mail .Lists* ..Deep"},
        {"one desk ends at its last folder", "1,7", 1, false, true, true, false, false, "A B*"},
        {"restricted skips folders without bodies", "0,0", 0, false, true, true, true, true,
         "[News] A B [Mail] Mail .Lists ..Deep*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParamBool(PRM_Browser_NextJumpsToDesks, c.jumps);
        SetParamBool(PRM_Browser_NextExpandsDesks, c.expands);
        NoteUnreadWithBody(2, 0);
        NoteUnreadWithBody(0x2B, 0);
        NoteUnreadWithBody(0x2C, 1);
        DeskView* view = Open(c.state);
        view->SelectRow(c.start);
        if (!c.moved)
            view->ClearMovedFlag();
        EXPECT_EQ(view->FindNextFolder(true, c.restricted), c.found);
        EXPECT_FALSE(view->IsMoved());
        EXPECT_EQ(Shown(), c.after);
    }
}

TEST_F(DeskViewTest, RowWhenNothingIsFound)
{
    struct Case {
        const char* state;
        int start;
        bool jumps;
        int row;
    } cases[] = {
        {"1,5", 2, false, 0},  // one desk: the top
        {"0,0", 5, true, 1},   // crossing desks: the first folder
        {"0,0", 5, false, 4},  // the first row of the current desk
        {"0,0", 3, false, 3},  // on a desk row: that row
    };
    for (const Case& c : cases) {
        SetParamBool(PRM_Browser_NextJumpsToDesks, c.jumps);
        DeskView* view = Open(c.state);
        view->SelectRow(c.start);
        EXPECT_EQ(view->GetRowWhenDone(), c.row) << c.state << " from " << c.start;
    }
}

TEST_F(DeskViewTest, FindTextRevealsAFolderInACollapsedFolder)
{
    DeskView* view = Open("0,0,5:0000002A");
    EXPECT_EQ(Shown(), "[News]* A B [Mail] Mail+");
    EXPECT_TRUE(view->FindText("DEEP", true, nullptr));
    EXPECT_EQ(Shown(), "[News] A B [Mail] Mail .Lists ..Deep*");
    EXPECT_FALSE(view->FindText("deep", false, nullptr));  // nothing after it
    EXPECT_TRUE(view->FindText("mail", true, nullptr));     // the desk's name comes first
    EXPECT_EQ(view->GetCurrent(), 3);
    EXPECT_TRUE(view->FindText("mail", false, nullptr));
    EXPECT_EQ(view->GetCurrent(), 4);
}

TEST_F(DeskViewTest, LocateFolderInBothModes)
{
    DeskView* view = Open("1,7");
    // Shown on the shown desk: the view stays on it.
    EXPECT_EQ(view->LocateFolder({}, 2, false), 1);
    EXPECT_TRUE(view->IsOneDesk());
    // Not on the shown desk: all desks, the ancestors expanded.
    const int row = view->LocateFolder({}, 0x2C, false);
    EXPECT_FALSE(view->IsOneDesk());
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->GetRowInfo(row).name, "Deep");
    EXPECT_EQ(view->GetDeskUid(row), 5u);

    // A desk set limits the desks: folder 2 is on News and All; with All in the set
    // the hidden all-folders desk comes back.
    Open("1,7");
    const int all = m_view->LocateFolder({1}, 2, true);
    EXPECT_FALSE(IsAllFoldersDeskHidden());
    EXPECT_FALSE(m_view->IsOneDesk());
    EXPECT_EQ(m_view->GetDeskUid(all), 1u);
    EXPECT_EQ(m_view->GetRowInfo(all).name, "B");

    // Desks: the shown one changes nothing, another one is found in all-desks mode.
    SetHideAllFoldersDesk(true);
    Open("1,7");
    EXPECT_EQ(m_view->LocateFolder({7}, 0, true), -1);
    EXPECT_TRUE(m_view->IsOneDesk());
    const int desk = m_view->LocateFolder({5}, 0, true);
    EXPECT_EQ(desk, m_view->VisibleIndexOfDesk(5));
    EXPECT_FALSE(m_view->IsOneDesk());
    EXPECT_EQ(m_view->LocateFolder({}, 0x99, false), -1);
}

// A window's saved place is restored, not asked for: the all-folders desk the user
// hid stays hidden, and the setting with it. A folder another desk shows is shown
// there; one only the hidden desk shows, or the hidden desk itself, is not found.
// Asked for by a command, the folder brings the desk back.
TEST_F(DeskViewTest, ARestoredPlaceKeepsTheHiddenDeskHidden)
{
    // Folder 2 (B) is on the all-folders desk alone now.
    Load("<Folder><U>1</U></Folder><Folder><U>2</U></Folder><Folder><U>2A</U></Folder>",
         DeskXml(1, "All", 1, {1, 2, 0x2A}) + DeskXml(7, "News", 2, {1}) + DeskXml(5, "Mail", 0, {0x2A}));
    SetHideAllFoldersDesk(true);
    DeskView* view = Open("0,0");
    const int row = view->LocateFolder({1}, 1, true, false);
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->GetDeskUid(row), 7u);
    EXPECT_EQ(view->GetRowInfo(row).name, "A");
    EXPECT_EQ(view->LocateFolder({1}, 2, true, false), -1);
    EXPECT_EQ(view->LocateFolder({}, 2, false, false), -1);
    EXPECT_EQ(view->LocateFolder({1}, 0, true, false), -1);
    EXPECT_TRUE(IsAllFoldersDeskHidden());
    EXPECT_TRUE(GetParamBool(PRM_View_HideAllFoldersDesk));

    const int asked = view->LocateFolder({}, 2, false);
    EXPECT_FALSE(IsAllFoldersDeskHidden());
    ASSERT_GE(asked, 0);
    EXPECT_EQ(view->GetDeskUid(asked), 1u);
    // Not hidden, a restored place on the all-folders desk is shown there.
    EXPECT_EQ(view->GetDeskUid(view->LocateFolder({1}, 1, true, false)), 1u);
}

TEST_F(DeskViewTest, LeftAndRightKeys)
{
    DeskView* view = Open("0,0");
    view->SelectRow(4);  // Mail, expanded
    view->CollapseOrGoToParent();
    EXPECT_EQ(Shown(), "[News] A B [Mail] Mail+*");
    view->CollapseOrGoToParent();  // collapsed top-level folder: to its desk
    EXPECT_EQ(view->GetCurrent(), 3);
    view->SelectRow(4);
    view->ExpandOrGoToChild();  // collapsed: expands, stays
    EXPECT_EQ(Shown(), "[News] A B [Mail] Mail* .Lists ..Deep");
    view->ExpandOrGoToChild();  // expanded: to the deeper next row
    EXPECT_EQ(view->GetCurrent(), 5);
    view->SelectRow(6);
    view->ExpandOrGoToChild();  // no children: nothing
    EXPECT_EQ(view->GetCurrent(), 6);
    view->SelectRow(0);  // an expanded desk: to its first folder
    view->ExpandOrGoToChild();
    EXPECT_EQ(view->GetCurrent(), 1);

    Open("1,5");
    m_view->SelectRow(0);
    m_view->SetRowCollapsed(true, 0);
    m_view->CollapseOrGoToParent();  // one desk: no desk row to go to
    EXPECT_EQ(Shown(), "Mail+*");
}

TEST_F(DeskViewTest, ShiftWheelUpActivatesTheListPane)
{
    DeskView* view = Open("0,0");
    EXPECT_FALSE(view->OnWheelShift(120, false));
    EXPECT_EQ(m_host.listActivations, 0);
    EXPECT_TRUE(view->OnWheelShift(-120, true));
    EXPECT_EQ(m_host.listActivations, 0);
    EXPECT_TRUE(view->OnWheelShift(120, true));
    EXPECT_EQ(m_host.listActivations, 1);
}

TEST_F(DeskViewTest, CurrentChangesSetTheMovedFlagAndAskForTheFolder)
{
    DeskView* view = Open("0,0");
    view->ClearMovedFlag();
    const int opens = m_host.opens;
    view->SelectRow(2);
    EXPECT_TRUE(view->IsMoved());
    EXPECT_GT(m_host.opens, opens);
    EXPECT_EQ(view->GetCurrentFolder(), 2u);
    EXPECT_EQ(view->GetCurrentDesk(), 7u);
    view->SelectRow(0);
    EXPECT_EQ(view->GetCurrentFolder(), 0u);
    const uint32_t generation = view->GetGeneration();
    view->ToggleAllDesks();
    EXPECT_GT(view->GetGeneration(), generation);
    EXPECT_TRUE(view->IsOneDesk());
}

TEST_F(DeskViewTest, UnreadToVisit)
{
    const DocKey b(20363, 0, 2), a(20363, 0, 1), none(20363, 0, 0x77);
    EXPECT_FALSE(HasUnreadToVisit(a, false));  // no unread
    EXPECT_FALSE(HasUnreadToVisit(none, false));
    EXPECT_TRUE(HasUnreadToVisit(b, false));
    EXPECT_TRUE(HasUnreadToVisit(b, true));  // nothing known yet: the list pane looks
    NoteUnreadWithBody(2, 0);
    EXPECT_FALSE(HasUnreadToVisit(b, true));
    EXPECT_TRUE(HasUnreadToVisit(b, false));
    NoteUnreadWithBody(2, 2);
    EXPECT_TRUE(HasUnreadToVisit(b, true));
    ForgetUnreadWithBody(2);
    EXPECT_EQ(KnownUnreadWithBody(2), -1);
}

} // namespace
} // namespace browsertest
