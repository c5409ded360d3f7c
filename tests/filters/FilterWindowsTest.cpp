// The filter windows over real filter sets in a data directory of their own: opening
// (a second window only with Shift), the first view from the settings, the command
// enabling, the selection following its filters, find next, the folder column, a
// deleted view folder, and the saved "View" and "Selection".
#include "filters/ui/FilterWindows.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "filters/MsgFilters.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "store/FolderMgrDoc.h"
#include "tests/browser/TreeFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Resources.h"
#include "settings/XmlTree.h"
#include "filters/FilterRuns.h"

#include <gtest/gtest.h>

#include <wx/app.h>

namespace filterwindowstest {

constexpr FolderId kGroup = 0x101;
constexpr FolderId kOther = 0x102;

// ShiftHeld is a free function with no test object to ask, so the pretended key state lives at
// namespace scope. A test sets it just before the command it should affect.
bool g_shift = false;
bool ShiftHeld() { return g_shift; }

// Runs each test against a real main window, folder tree and filter set. SetUp saves the
// process-wide state it or a test changes (two INI blocks, the view parameters, the confirm flag
// and two hooks), and TearDown puts it back so that tests do not affect each other.
class FilterWindowsTest : public browsertest::FolderTreeTest {
protected:
    void SetUp() override
    {
        browsertest::FolderTreeTest::SetUp();
        Resources::Install();
        uitest::UseBuiltArchive();
        // The old blocks are kept and then blanked, so window state left by another test cannot
        // decide how the windows here open.
        for (const char* block : {"Windows", "WindowDefaults"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        SetIniXmlBlock("Windows", "");
        SetIniXmlBlock("WindowDefaults", "");
        for (ParamId id : {PRM_Filters_View, PRM_EMailFilters_View})
            m_strings.emplace_back(id, GetParamString(id));
        m_confirm = GetParamBool(PRM_Confirm_DeleteFilter);
        // A new window's starting view is cached, so the cache is dropped here and again in
        // TearDown. Without this, a window could start from settings that another test had in
        // force.
        MDIWinClass::ForgetDefaults();
        browsertest::FolderTreeTest::Add(kGroup, "alt.test");
        browsertest::FolderTreeTest::Add(kOther, "alt.other");
        m_root->AddFolder(kGroup);
        m_root->AddFolder(kOther);
        CreateGlobalCmdHandlers();
        m_previousShift = SetFilterWinShiftState(&ShiftHeld);
        // A test that stops early on a failed ASSERT may leave the flag true, so each test starts
        // by clearing it.
        g_shift = false;
        // Answers Yes to each box and records its message id. No test waits for a user, and a
        // confirmed deletion really goes ahead.
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(uint32_t(request.MessageId()));
            return int(ID_RESULT_YES);
        });
        m_usenet = std::make_unique<MsgFiltersView>(0);
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 900, 600);
        m_frame->Enable();
        m_frame->Show();
    }
    void TearDown() override
    {
        // Destroy on a top-level window only queues the deletion; the idle pass carries it out.
        // Both must come before the command handlers and the filter view are released, because the
        // frame's windows may still use them while closing.
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        DestroyGlobalCmdHandlers();
        m_usenet.reset();
        SetMessageBoxHook(m_previousBoxes);
        SetFilterWinShiftState(m_previousShift);
        MDIWinClass::ForgetDefaults();
        // A block that did not exist before has no saved text and is written back as an empty one.
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        for (auto& [id, text] : m_strings)
            SetParamString(id, text);
        SetParamBool(PRM_Confirm_DeleteFilter, m_confirm);
        browsertest::FolderTreeTest::TearDown();
    }

    MsgFiltersX& Usenet() { return m_usenet->X(); }
    // Returns the new filter's id, the same value the client's index holds for its row. Tests
    // compare these ids because row numbers shift when filters come and go.
    uint32_t AddFilter(const std::string& text, int action, int priority, int scope = 0, FolderId folder = 0)
    {
        MsgFilter filter;
        filter.text = text;
        filter.action = action;
        filter.priority = priority;
        filter.scope = scope;
        filter.folder = folder;
        filter.train = false;
        return Usenet().AddFilter(filter);
    }
    // Sends the command through the frame as a menu choice would, and returns whether a handler
    // took it.
    bool Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        return m_frame->ProcessEvent(event);
    }
    int Windows()
    {
        int count = 0;
        // Other document windows may share the host, so only children that cast to MsgFiltersWin
        // add one.
        for (NewsMDIChild* child : m_frame->GetDocHost()->GetWindows())
            count += dynamic_cast<MsgFiltersWin*>(child) != nullptr;
        return count;
    }
    static bool Enabled(FilterWinClient* client, int id)
    {
        wxUpdateUIEvent event(id);
        event.SetEventObject(client);
        client->ProcessWindowEvent(event);
        // GetSetEnabled is true only when a handler called Enable, so a command that nobody
        // answers counts as disabled here.
        return event.GetSetEnabled() && event.GetEnabled();
    }
    // The row texts' last fields: the filters' texts as listed.
    static std::vector<std::string> Texts(FilterWinClient* client)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < client->GetRowCount(); ++row)
            texts.push_back(client->DescribeFilter(Filter(client, row)));
        return texts;
    }
    static MsgFilter Filter(FilterWinClient* client, int row)
    {
        // The index maps a row to a filter id, so the row must lie between 0 and GetRowCount() -
        // 1.
        return client->X().GetFilter(client->GetIndex()[size_t(row)]);
    }

    // A raw pointer because wxWidgets deletes the frame itself after Destroy.
    PelboMainWinX* m_frame = nullptr;
    std::vector<uint32_t> boxes;

private:
    std::unique_ptr<MsgFiltersView> m_usenet;
    // An empty optional records that the block was missing when the test began.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    std::vector<std::pair<ParamId, std::string>> m_strings;
    bool m_confirm = true;
    FilterWinShiftFn m_previousShift = nullptr;
    MessageBoxHook m_previousBoxes;
};

TEST_F(FilterWindowsTest, ASecondWindowOpensOnlyWithShiftAndStartsFromTheSettings)
{
    // With no stored view the kind's built-in default applies: 895 0, meaning the flags and then
    // the folder id.
    SetParamString(PRM_Filters_View, "");
    ASSERT_TRUE(Command(CM_WINDOWMSGFILTERS));
    ASSERT_EQ(Windows(), 1);
    MsgFiltersWin* first = FindFiltersWin(false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetFilterClient()->GetView().ToText(), "895 0");
    ASSERT_TRUE(Command(CM_WINDOWMSGFILTERS));
    EXPECT_EQ(Windows(), 1);
    // A changed default: the next new window starts with it.
    SetParamString(PRM_Filters_View, "71 0");
    // The first window has already filled the cache, so without this call the second would not
    // pick up 71 0.
    MDIWinClass::ForgetDefaults();
    g_shift = true;
    ASSERT_TRUE(Command(CM_WINDOWMSGFILTERS));
    ASSERT_EQ(Windows(), 2);
    MsgFiltersWin* second = FindFiltersWin(false);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->GetFilterClient()->GetView().ToText(), "71 0");
    // The mail window is a kind of its own.
    g_shift = false;
    ASSERT_TRUE(Command(CM_WINDOWMAILFILTERS));
    ASSERT_TRUE(FindFiltersWin(true));
    EXPECT_EQ(FindFiltersWin(true)->GetFilterClient()->GetView().ToText(), "559 0");
}

TEST_F(FilterWindowsTest, CommandsFollowTheSelectionAndTheSelectionFollowsItsFilters)
{
    AddFilter("subject:alpha", 0, 50);
    const uint32_t beta = AddFilter("subject:beta", 3, 40);
    AddFilter("subject:gamma", 1, 30);
    MsgFiltersWin* window = OpenUsenetFiltersWin(0, false);
    ASSERT_TRUE(window);
    FilterWinClient* client = window->GetFilterClient();
    ASSERT_EQ(client->GetRowCount(), 3);
    // The row of beta depends on the list's sorting, so it is looked up by id instead of being
    // assumed from the order of adding.
    client->GetList()->SetCurrentRow(int(std::find(client->GetIndex().begin(), client->GetIndex().end(), beta) -
                                         client->GetIndex().begin()));
    EXPECT_TRUE(Enabled(client, CM_COPYMSGFILTER));
    EXPECT_TRUE(Enabled(client, CM_EDITMSGFILTER));
    EXPECT_TRUE(Enabled(client, CM_DELETEMSGFILTER));
    // With three rows selected, copying is off because it needs a single filter, while editing
    // stays available.
    client->GetList()->SelectAll();
    EXPECT_FALSE(Enabled(client, CM_COPYMSGFILTER));
    EXPECT_TRUE(Enabled(client, CM_EDITMSGFILTER));
    client->GetList()->SetCurrentRow(0);
    const uint32_t current = client->GetIndex()[size_t(client->GetCurrentRow())];
    // Filters added and deleted elsewhere: the current row stays on its filter.
    AddFilter("subject:delta", 0, 99);
    // Priorities 99 and 1 lie on either side of the existing 30 to 50, so new rows can land above
    // as well as below the current one. That is why the id is compared and not the row number.
    AddFilter("subject:epsilon", 0, 1);
    ASSERT_EQ(client->GetRowCount(), 5);
    EXPECT_EQ(client->GetIndex()[size_t(client->GetCurrentRow())], current);
    // The bits are positions in the index passed along, so bit 0 deletes the filter in the first
    // row. The check below needs one of the new filters to be there; otherwise the current filter
    // itself would go.
    BitSet first;
    first.Set(0);
    // A copy, because the deletion makes the client rebuild its own index.
    const MsgFilterIndex index = client->GetIndex();
    Usenet().DeleteFilters(index, first);
    ASSERT_EQ(client->GetRowCount(), 4);
    EXPECT_EQ(client->GetIndex()[size_t(client->GetCurrentRow())], current);
    // Delete asks first under its parameter, and deletes the selection.
    uitest::Screenshot(window, "UsenetFiltersWin");
    SetParamBool(PRM_Confirm_DeleteFilter, true);
    client->GetList()->SetCurrentRow(0);
    // Cleared so that the comparison below sees only the box raised by this deletion.
    boxes.clear();
    client->DeleteSelected();
    EXPECT_EQ(boxes, (std::vector<uint32_t>{11127}));
    EXPECT_EQ(client->GetRowCount(), 3);
}

TEST_F(FilterWindowsTest, FindNextStopsAtTheLastRow)
{
    AddFilter("subject:needle one", 0, 50);
    AddFilter("subject:hay", 0, 40);
    // The capitals show that the search ignores case, and the hay row between the two matches must
    // be skipped.
    AddFilter("subject:NEEDLE two", 0, 30);
    FilterWinClient* client = OpenUsenetFiltersWin(0, false)->GetFilterClient();
    ASSERT_TRUE(client->FindFilter(true, "needle", nullptr));
    const int first = client->GetCurrentRow();
    ASSERT_TRUE(client->FindFilter(false, "needle", nullptr));
    EXPECT_GT(client->GetCurrentRow(), first);
    boxes.clear();
    // Both matches are used up, so a third search fails with a message instead of wrapping round
    // to the first.
    EXPECT_FALSE(client->FindFilter(false, "needle", nullptr));
    EXPECT_EQ(boxes, (std::vector<uint32_t>{10452}));
}

TEST_F(FilterWindowsTest, FolderPathsShowWithScopedFiltersAndAGoneFolderWidensTheView)
{
    AddFilter("subject:scoped", 0, 50, 1, kGroup);
    AddFilter("subject:global", 0, 40, 0, 0);
    FilterWinClient* client = OpenUsenetFiltersWin(0, false)->GetFilterClient();
    FilterListView view;
    // 64 asks for the global filters and 256 for those of every folder, so both rows show, and
    // only the scoped one carries a folder path.
    view.flags = 1 | 2 | 4 | 64 | 256;
    client->SetView(view);
    ASSERT_EQ(client->GetRowCount(), 2);
    std::vector<std::string> texts = Texts(client);
    // Sorting makes the comparison independent of the row order; '[' sorts before 's', so the
    // scoped filter comes first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"[alt.test] subject:scoped", "subject:global"}));
    // 128 limits the view to the one folder set below. The path prefix is then left out, since it
    // would be the same on each row.
    view.flags = 1 | 2 | 4 | 128;
    view.folder = kGroup;
    client->SetView(view);
    EXPECT_EQ(Texts(client), (std::vector<std::string>{"subject:scoped"}));
    // The view's folder goes: the view shows every folder's own filters.
    std::vector<FolderTreeNode*> nodes;
    GetFolderMgr()->DeleteFolders({kGroup}, nodes);
    ASSERT_FALSE(GetFolderMgr()->FolderExists(kGroup));
    // Deleting the folder and announcing the change are separate steps, and the window is checked
    // after both.
    FolderMgrDoc::AnnounceFolderListChanged();
    // The mask picks out the two folder scopes: 128 has been replaced by 256, and the folder id is
    // back to 0.
    EXPECT_EQ(client->GetView().flags & (128 | 256), 256u);
    EXPECT_EQ(client->GetView().folder, 0u);
}

TEST_F(FilterWindowsTest, AWindowComesBackWithItsViewAndSelection)
{
    for (int i = 0; i < 4; ++i)
        AddFilter("subject:f" + std::to_string(i), 0, 50 - i);
    FilterWinClient* client = OpenUsenetFiltersWin(0, false)->GetFilterClient();
    FilterListView view;
    // 1 | 64 is 65, the number expected in the saved "View" text.
    view.flags = 1 | 64;
    client->SetView(view);
    client->GetList()->SetCurrentRow(2);
    XmlElement saved("Window");
    client->GetFrame()->SaveState(saved);
    EXPECT_EQ(saved.GetAttr("View"), "65 0");
    EXPECT_EQ(saved.GetAttr("Selection"), "2");
    client->GetFrame()->Destroy();
    // The old window must really be gone before the new one is made, or the count below would
    // still include it.
    wxTheApp->ProcessIdle();
    ASSERT_EQ(Windows(), 0);
    // The saved element supplies both view and selection, so 65 0 must win over the default a new
    // window would take.
    auto* restored = dynamic_cast<MsgFiltersWin*>(
        UsenetFiltersWinClass().CreateWindow(&saved, false, nullptr));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetFilterClient()->GetView().ToText(), "65 0");
    EXPECT_EQ(restored->GetFilterClient()->GetCurrentRow(), 2);
}

} // namespace filterwindowstest
