// The message list in a browse window over a threaded folder on disk: threads open
// and close by key and by the glyph, the list follows the document's changes, the
// current message opens (or is retrieved, marked or edited) as its state says, the
// column layout is read, saved and stretched, and rows are painted as their state
// says.
#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/ComposeServices.h"
#include "articles/ReplyServices.h"
#include "articles/FolderEntryPoints.h"
#include "articles/views/MoveUndoList.h"
#include "articles/data/ArticleListData.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/headers/FolderUpdateWait.h"
#include "browser/cabinet/CabinetPane.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/Navigation.h"
#include "browser/FolderMenus.h"
#include "browser/list/ArticleListHeaderWin.h"
#include "browser/list/ArticleListPane.h"
#include "articles/ui/SaveMessages.h"
#include "browser/list/MessageListServices.h"
#include "display/pane/ArticlePane.h"
#include "display/text/TextBuf.h"
#include "display/view/ArticleViewer.h"
#include "display/view/ArticleViewerBase.h"
#include "display/view/ArticleWinView.h"
#include "articles/sort/SortOrder.h"
#include "content/LineCopier.h"
#include "content/MsgFields.h"
#include "content/FontMgr.h"
#include "content/MimeMapRef.h"
#include "content/CharsetMgr.h"
#include "content/LocaleControls.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/ShippedLocales.h"
#include "articles/folder/FolderMailList.h"
#include "sessions/MailTaskStream.h"
#include "settings/ParamsStatics.h"
#include "base/Format.h"
#include "platform/CodePage.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/BitmapStrip.h"
#include "shell/app/AppSteps.h"
#include "shell/frame/MainWin.h"
#include "tests/articles/RecordingRetrieval.h"
#include "tests/articles/SortFixture.h"
#include "tests/browser/CabinetRows.h"
#include "tests/support/ScriptedBoxes.h"
#include "ui/WxText.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MDIWinClass.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/Menus.h"
#include "ui/Resources.h"

#include <algorithm>
#include <filesystem>
#include <wx/menu.h>
#include "ui/views/ViewFilter.h"
#include "ui/CommandIds.h"

#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <wx/app.h>
#include <wx/dcmemory.h>

namespace browsertest {
namespace {

using articlestest::MessageSpec;

// The message pane: records what it is asked to show.
class RecordingMessagePane : public StandInPane {
public:
    explicit RecordingMessagePane(BrowseWinClient* client) : StandInPane(client, "Message") {}
    void ShowMessage(const DocKey& key, int32_t position, int) override
    {
        if (key[0] != 0)
            shown.push_back(position);
    }
    static std::vector<int32_t> shown;
};
std::vector<int32_t> RecordingMessagePane::shown;

// What the list asked of the services of later subsystems.
struct ServiceLog {
    int launches = 0, edits = 0, beeps = 0;
    int32_t editedPosition = -1;
    bool online = true, launchProperty = false, launchResult = true;
};

// The main window; the test may move the keyboard focus as the toolkit does on its own.
class FocusFrame : public PelboMainWinX {
public:
    wxWindow* FindFocusedWindow() const override { return moved ? focus : PelboMainWinX::FindFocusedWindow(); }
    void MoveFocus(wxWindow* window)
    {
        moved = true;
        focus = window;
    }
    bool moved = false;
    wxWindow* focus = nullptr;
};

// Rows (threaded by date, threads collapsed):
//   0 <a> topic 100, 1 <b> 200 (re <a>), 2 <c> 300 (re <b>), 3 <d> 400 (re <a>), 4 <e> 500 (re <a>)
//   5 <f> other 150, 6 <g> 250 (re <f>)
//   7 <h> single 350
class ArticleListPaneTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        SetIniXmlBlock("Windows", "");
        SetIniXmlBlock("WindowDefaults", "");
        for (ParamId id : {PRM_View_AutoOpenMode, PRM_View_RestoreWindows, PRM_Browser_CollapseThreads,
                           PRM_Online_AutoView, PRM_Browser_SmartView, PRM_Browser_ViewLaunchesOnRetrieve,
                           PRM_Browser_ExpandNewThread, PRM_Browser_AutoSizeColumns, PRM_Browser_LineCountMode,
                           PRM_Browser_MaxNestLevel, PRM_Browser_FollowUpIndent, PRM_Browser_SaveFolderState})
            m_ints.emplace_back(id, GetParamInt(id));
        m_cols = GetParamString(PRM_Browser_ArticleListCols);
        SetParamInt(PRM_View_AutoOpenMode, 0);
        SetParamInt(PRM_View_RestoreWindows, 1);
        SetParamInt(PRM_Browser_CollapseThreads, 1);
        SetParamInt(PRM_Online_AutoView, 0);
        SetParamInt(PRM_Browser_SmartView, 0);
        SetParamString(PRM_Browser_ArticleListCols, "");
        MDIWinClass::ForgetDefaults();

        BrowsePaneMakers makers = SetBrowsePaneMakers(BrowsePaneMakers());
        m_makers = makers;
        if (!m_realMessagePane)
            makers.message = [](BrowseWinClient* client, Pane*) -> Pane* { return new RecordingMessagePane(client); };
        SetBrowsePaneMakers(makers);
        RecordingMessagePane::shown.clear();

        MessageListServices& services = GetMessageListServices();
        m_services = services;
        services.isOnline = [this] { return m_log.online; };
        services.launchesOnOpen = [this](ArticleList&) { return m_log.launchProperty; };
        services.launchAttachments = [this](ArticleList&, const BitSet&, int, bool) {
            ++m_log.launches;
            return m_log.launchResult;
        };
        services.openOutgoingForEdit = [this](ArticleList&, int32_t position) {
            ++m_log.edits;
            m_log.editedPosition = position;
        };
        services.beep = [this] { ++m_log.beeps; };

        m_previousRetrieval = SetBodyRetrieval(&m_retrieval);
        BuildFolder();
        sortfixture::ResetFolderMgrWith({kFolder});
        m_holder = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
        m_holder->GetArticleList()->ResortIfNeeded(-1);

        m_frame = new FocusFrame();
        m_frame->SetSize(0, 0, 1000, 700);
        m_frame->Show();
        m_window = browsetest::OpenLaidOutBrowser(900, 600);
        ASSERT_NE(m_window, nullptr);
        m_pane = browsetest::ShowFolderInListPane(m_window, kFolder);
        ASSERT_NE(m_pane, nullptr);
        m_view = m_pane->GetView();
        m_list = m_view->GetArticleList();
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_holder.reset();
        sortfixture::ResetFolderMgr();
        SetBodyRetrieval(m_previousRetrieval);
        GetMessageListServices() = m_services;
        SetBrowsePaneMakers(m_makers);
        MDIWinClass::ForgetDefaults();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        for (auto& [id, value] : m_ints)
            SetParamInt(id, value);
        SetParamString(PRM_Browser_ArticleListCols, m_cols);
        FolderTest::TearDown();
    }

    void BuildFolder()
    {
        const std::vector<MessageSpec> specs = sortfixture::TwoThreadsAndASingle();
        Build(specs);
        sortfixture::SetThreadHashes(PathOf("IDX"), specs);
        sortfixture::MarkIndexUnsorted(PathOf("IDX"), specs.size());
    }

    int Lines() { return m_view->CountRows(); }
    int Current() { return m_pane->GetBrowser()->GetCurrentRow(); }
    std::string MsgIdAt(int row) { return m_list->GetMsgIdText(m_view->PositionOfRow(row)); }
    void Select(int row) { m_pane->GetBrowser()->SetCurrentRow(row, false); }
    // A command as the menu or a key sends it to the pane, and whether the pane enables it.
    void Run(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_pane->ProcessWindowEvent(event);
    }
    bool Enabled(int id)
    {
        wxUpdateUIEvent event(id);
        m_pane->ProcessWindowEvent(event);
        return event.GetEnabled();
    }
    // A click on the thread glyph of the row.
    bool ClickGlyph(int row)
    {
        const int x = m_pane->GetColumnPixels()[ArticleListPane::ColSize] + m_pane->GetFrameWidth() + 2;
        return m_pane->OnRowClick(row, x, false);
    }
    void SetStatus(int32_t position, int status)
    {
        ArticleListLock lock(*m_list);
        ArticleRec rec;
        m_list->GetData()->ReadRecord(position, rec);
        rec.SetStatus(status);
        m_list->GetData()->WriteRecord(position, rec);
    }
    void DeleteRows(std::initializer_list<int32_t> positions)
    {
        BitSet rows;
        for (int32_t p : positions)
            rows.Set(p);
        ArticleListLock lock(*m_list);
        ASSERT_TRUE(m_list->GetData()->DeleteRows(rows, true));
    }

    // The program's message pane in place of the recording one.
    bool m_realMessagePane = false;
    FocusFrame* m_frame = nullptr;
    BrowseWin* m_window = nullptr;
    ArticleListPane* m_pane = nullptr;
    ArticleListWinView* m_view = nullptr;
    ArticleList* m_list = nullptr;
    std::unique_ptr<sortfixture::HintLog> m_holder;
    BrowsePaneMakers m_makers;
    MessageListServices m_services;
    ServiceLog m_log;
    articlestest::RecordingRetrieval m_retrieval;
    BodyRetrieval* m_previousRetrieval = nullptr;
    std::string m_cols;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    std::vector<std::pair<ParamId, int32_t>> m_ints;
};

TEST_F(ArticleListPaneTest, ThreadsOpenAndCloseByKeysAndTheGlyph)
{
    ASSERT_EQ(Lines(), 3);
    EXPECT_EQ(m_view->RowKind(0), ThreadDisplayState::KindCollapsed);
    EXPECT_EQ(m_view->ThreadCount(0), 5);
    EXPECT_EQ(m_view->RowKind(2), ThreadDisplayState::KindSingle);
    EXPECT_EQ(MsgIdAt(2), "<h>");

    // The glyph of a collapsed head opens the thread; the head is current, alone selected.
    Select(2);
    EXPECT_TRUE(ClickGlyph(0));
    EXPECT_EQ(Lines(), 7);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(m_view->GetSelectedCount(), 1);
    EXPECT_EQ(m_view->RowKind(0), ThreadDisplayState::KindFirstExpanded);
    EXPECT_EQ(m_view->RowKind(1), ThreadDisplayState::KindMoreExpanded);
    // On an open head it closes the thread; on a follow-up or a single row it does
    // nothing but still keeps the list from selecting.
    EXPECT_TRUE(ClickGlyph(3));
    EXPECT_EQ(Lines(), 7);
    EXPECT_TRUE(ClickGlyph(0));
    EXPECT_EQ(Lines(), 3);
    // Elsewhere in the row the list selects as usual.
    EXPECT_FALSE(m_pane->OnRowClick(0, m_pane->GetColumnPixels()[ArticleListPane::ColSubject] + 20, false));

    // Keys: Right and the pad's plus open the current thread, Left and the pad's minus
    // close it with its head current; with Shift every thread.
    ArticleListBrowser* list = m_pane->GetBrowser();
    const struct {
        int key;
        bool shift;
        int select;
        int lines;
        int current;
    } cases[] = {
        {WXK_RIGHT, false, 1, 4, 1},           {WXK_LEFT, false, 2, 3, 1},        {WXK_NUMPAD_ADD, false, 0, 7, 0},
        {WXK_NUMPAD_SUBTRACT, false, 3, 3, 0}, {WXK_NUMPAD_RIGHT, true, 0, 8, 0}, {WXK_NUMPAD_LEFT, true, 6, 3, 1},
    };
    for (const auto& c : cases) {
        Select(c.select);
        EXPECT_TRUE(list->HandleThreadKey(c.key, c.shift));
        EXPECT_EQ(Lines(), c.lines) << c.key;
        EXPECT_EQ(Current(), c.current) << c.key;
    }
    EXPECT_FALSE(list->HandleThreadKey('A', false));
    Select(0);
    EXPECT_TRUE(list->HandleThreadChar('+'));
    EXPECT_EQ(Lines(), 7);
    Select(4);
    EXPECT_TRUE(list->HandleThreadChar('-'));
    EXPECT_EQ(Lines(), 3);
    EXPECT_EQ(Current(), 0);
}

TEST_F(ArticleListPaneTest, ExpandAllAndCollapseAllKeepTheCurrentMessage)
{
    const int before = m_pane->GetBrowser()->GetRowCount();
    Select(1);  // <f>
    // Every thread opens and closes with one change told to the list.
    int told = m_pane->GetRowsChangedCount();
    m_view->ExpandAll();
    EXPECT_EQ(m_pane->GetRowsChangedCount(), told + 1);
    EXPECT_EQ(m_pane->GetBrowser()->GetRowCount(), before + 5);
    EXPECT_EQ(MsgIdAt(Current()), "<f>");
    EXPECT_EQ(Current(), 5);
    Select(3);  // <d> inside the first thread
    told = m_pane->GetRowsChangedCount();
    EXPECT_EQ(m_view->CollapseAll(), 0);
    EXPECT_EQ(m_pane->GetRowsChangedCount(), told + 1);
    EXPECT_EQ(Lines(), 3);
}

TEST_F(ArticleListPaneTest, DeletionsKeepTheCurrentMessage)
{
    m_view->ExpandAll();
    ASSERT_EQ(Lines(), 8);
    // Rows above the current one go: the same message stays current.
    Select(6);  // <g>
    DeleteRows({1, 2});
    EXPECT_EQ(Lines(), 6);
    EXPECT_EQ(MsgIdAt(Current()), "<g>");
    // The current row goes: the next one becomes current ...
    DeleteRows({m_view->CurrentPosition()});
    EXPECT_EQ(MsgIdAt(Current()), "<h>");
    // ... and at the end the last one.
    DeleteRows({m_view->CurrentPosition()});
    EXPECT_EQ(Current(), Lines() - 1);
    EXPECT_EQ(MsgIdAt(Current()), "<f>");
}

// Message views by id: 5 shows the unread rows.
class UnreadView : public MsgViewMgrInterface {
public:
    UnreadView()
    {
        unread.program = {VIEWOP_FLAG0 + 0, VIEWOP_NOT, VIEWOP_END};
        unread.usesFlag[0] = true;
    }
    uint32_t FindViewId(const std::string&) override { return 0; }
    const ViewFilter* GetViewFilter(uint32_t id) override { return id == 5 ? &unread : &all; }
    ViewFilter unread, all{true};
};

TEST_F(ArticleListPaneTest, AChangedRowIsRevealedOnlyWhenItPassesTheView)
{
    UnreadView views;
    MsgViewMgrInterface* previous = SetMsgViewMgr(&views);
    GetMessageListServices().viewOfCommand = [](int command, uint32_t& id) {
        id = uint32_t(command);
        return true;
    };
    // The folder's view is kept with its properties: start from none.
    m_view->ApplyMessageView(0, false);
    m_list->SetReadAll(true);
    m_list->SetRead(7, false);
    m_view->ApplyMessageView(5, false);
    EXPECT_EQ(m_view->GetViewId(), 5u);
    EXPECT_EQ(m_list->GetViewId(), 5u);
    ASSERT_EQ(Lines(), 1);
    EXPECT_EQ(MsgIdAt(0), "<h>");
    // A hidden row that does not pass the view stays hidden, whatever changed.
    m_list->NotifyRow(1, ALC_Status);
    EXPECT_EQ(Lines(), 1);
    // One that passes now is revealed.
    m_list->SetRead(6, false);
    EXPECT_EQ(Lines(), 2);
    EXPECT_EQ(MsgIdAt(0), "<g>");

    // With a filter shown, a hidden row that changes stays hidden.
    BitSet shown;
    shown.Set(0);
    shown.Set(7);
    m_view->ShowFilter(shown, "two");
    ASSERT_EQ(Lines(), 2);
    m_list->SetRead(5, false);
    EXPECT_EQ(Lines(), 2);
    m_view->ApplyMessageView(0, false);
    EXPECT_FALSE(m_view->IsFilterActive());
    EXPECT_EQ(m_list->GetViewId(), 0u);
    SetMsgViewMgr(previous);
}

TEST_F(ArticleListPaneTest, SmartViewOpensOnlyTheStillCurrentMessage)
{
    SetParamInt(PRM_Browser_SmartView, 1);
    Select(2);  // <h>, no body
    m_pane->OpenCurrent(false, true, -1);
    EXPECT_TRUE(m_view->IsSmartView());
    EXPECT_TRUE(m_list->GetQueuedSet().Test(7));
    EXPECT_TRUE(RecordingMessagePane::shown.empty());
    // Another row's state changing leaves the request standing.
    m_list->NotifyRow(5, ALC_Status);
    EXPECT_TRUE(m_view->IsSmartView());
    EXPECT_TRUE(RecordingMessagePane::shown.empty());
    // A change while the body is still queued keeps the request.
    m_list->NotifyRow(7, ALC_Status);
    EXPECT_TRUE(m_view->IsSmartView());
    // The body arrives while the row is still current: it opens.
    SetStatus(7, 1);
    BitSet h;
    h.Set(7);
    m_list->ClearQueuedRows(h);
    m_list->NotifyRow(7, ALC_Status);
    EXPECT_EQ(RecordingMessagePane::shown, std::vector<int32_t>{7});
    EXPECT_FALSE(m_view->IsSmartView());

    // Moving away cancels the request: a body arriving later opens nothing.
    RecordingMessagePane::shown.clear();
    SetStatus(7, 0);
    m_list->GetQueuedSet().ClearAll();
    m_pane->OpenCurrent(false, true, -1);
    ASSERT_TRUE(m_view->IsSmartView());
    m_pane->GetBrowser()->SetCurrentRow(1, true);
    EXPECT_FALSE(m_view->IsSmartView());
    SetStatus(7, 1);
    m_list->ClearQueuedRows(h);
    m_list->NotifyRow(7, ALC_Status);
    EXPECT_TRUE(RecordingMessagePane::shown.empty());
}

struct OpenCase {
    int bodyState;  // of the current row
    int autoView;
    bool online, launchProperty, fromKey, smartView, launchesOnRetrieve;
    // Expected: shown in the message pane, retrieval queued, launched, smart flag, marked
    bool shown, queued, launched, smart, marked;
};

TEST_F(ArticleListPaneTest, OpenCurrentDecidesByBodyStateAndSettings)
{
    const OpenCase cases[] = {
        // No body, retrieval allowed: queued; without smart view it goes on and opens.
        {0, 0, false, false, false, false, false, true, true, false, false, false},
        // Smart view from a key: queued and waits.
        {0, 0, true, false, true, true, false, false, true, false, true, false},
        // Smart view but not from a key: opens at once.
        {0, 0, true, false, false, true, false, true, true, false, false, false},
        // Launch on retrieval: the attachments are launched instead.
        {0, 0, true, true, true, false, true, false, false, true, false, false},
        // AutoView 1 offline: the mark for retrieval is toggled, nothing opens.
        {0, 1, false, false, false, false, false, false, false, false, false, true},
        // AutoView 2 offline: nothing at all.
        {0, 2, false, false, false, false, false, false, false, false, false, false},
        // AutoView 1 online: as allowed.
        {0, 1, true, false, false, false, false, true, true, false, false, false},
        // Marked for retrieval (8), offline AutoView 1: toggled off.
        {8, 1, false, false, false, false, false, false, false, false, false, false},
        // Stored body: opens; with the launch property from a key it launches instead.
        {1, 2, false, false, false, false, false, true, false, false, false, false},
        {1, 0, true, true, true, false, false, false, false, true, false, false},
        // Partly stored (3): opens only when retrieval is allowed.
        {3, 2, false, false, false, false, false, false, false, false, false, false},
        {3, 0, false, false, false, false, false, true, false, false, false, false},
    };
    int index = 0;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(index++);
        RecordingMessagePane::shown.clear();
        m_list->GetQueuedSet().ClearAll();
        m_log = ServiceLog();
        m_log.online = c.online;
        m_log.launchProperty = c.launchProperty;
        SetParamInt(PRM_Online_AutoView, c.autoView);
        SetParamInt(PRM_Browser_SmartView, c.smartView);
        SetParamInt(PRM_Browser_ViewLaunchesOnRetrieve, c.launchesOnRetrieve);
        {
            ArticleListLock lock(*m_list);
            ArticleRec rec;
            m_list->GetData()->ReadRecord(7, rec);
            rec.SetStatus(c.bodyState == 8 ? 0 : c.bodyState);
            m_list->GetData()->WriteRecord(7, rec);
        }
        BitSet h;
        h.Set(7);
        m_list->MarkRows(h, c.bodyState == 8, false, nullptr);
        Select(2);
        ASSERT_EQ(m_list->GetRow(7, false).GetBodyState(), c.bodyState);
        m_pane->OpenCurrent(false, c.fromKey, -1);
        EXPECT_EQ(!RecordingMessagePane::shown.empty(), c.shown);
        EXPECT_EQ(m_list->GetQueuedSet().Test(7), c.queued);
        EXPECT_EQ(m_log.launches > 0, c.launched);
        EXPECT_EQ(m_view->IsSmartView(), c.smart);
        EXPECT_EQ(m_list->GetRow(7, false).retrievalMarked, c.marked);
        m_list->MarkRows(h, false, false, nullptr);
    }
}

TEST_F(ArticleListPaneTest, ALostBodyIsMarkedReadAndAnUnsentMessageOpensForEditing)
{
    {
        ArticleListLock lock(*m_list);
        ArticleRec rec;
        m_list->GetData()->ReadRecord(7, rec);
        rec.SetStatus(2);
        m_list->GetData()->WriteRecord(7, rec);
    }
    m_list->SetRead(7, false);
    Select(2);
    m_pane->OpenCurrent(false, true, -1);
    EXPECT_TRUE(RecordingMessagePane::shown.empty());
    EXPECT_FALSE(m_list->IsUnread(7));

    {
        ArticleListLock lock(*m_list);
        ArticleRec rec;
        m_list->GetData()->ReadRecord(7, rec);
        rec.InitOutgoing(2, false, false, false, false, false);
        rec.SetStatus(6);
        m_list->GetData()->WriteRecord(7, rec);
    }
    m_pane->RunOpenCommand();
    EXPECT_EQ(m_log.edits, 1);
    EXPECT_EQ(m_log.editedPosition, 7);
    EXPECT_TRUE(RecordingMessagePane::shown.empty());
}

// The composition's side of the list's replies for one test: what it was asked to
// open, put back afterwards.
struct RecordedReplies {
    RecordedReplies() : m_previous(GetReplyServices())
    {
        ReplyServices& services = GetReplyServices();
        services = ReplyServices();
        services.openComposition = [this](bool mail, Ptr<MsgFields> fields, Ptr<std::string>, uint32_t) {
            opened.push_back({mail, fields->Get(MsgField::Subject)});
            return true;
        };
        services.replyAllAddresses = [this](const MsgFields&, const std::set<uint32_t>&, std::string&, std::string&) {
            ++replyAll;
        };
        services.forwardMessages = [this](ArticleList&, const BitSet& rows) { forwarded.push_back(rows.Count()); };
    }
    ~RecordedReplies() { GetReplyServices() = m_previous; }

    std::vector<std::pair<bool, std::string>> opened;  // mail, subject
    int replyAll = 0;
    std::vector<int> forwarded;

private:
    ReplyServices m_previous;
};

TEST_F(ArticleListPaneTest, NewMessageStartsInTheFolderAndEditOutgoingTakesOneOutgoingRow)
{
    // Without the composition the pane leaves New Message to the program's handler.
    ReplyServices previous = GetReplyServices();
    GetReplyServices() = ReplyServices();
    wxUpdateUIEvent unanswered(CM_ARTICLEPOST);
    m_pane->GetEventHandler()->ProcessEventLocally(unanswered);
    EXPECT_FALSE(unanswered.GetSetEnabled());
    GetReplyServices() = previous;
    {
        RecordedReplies replies;
        EXPECT_TRUE(Enabled(CM_ARTICLEPOST));
        Run(CM_ARTICLEPOST);
        EXPECT_EQ(replies.opened, (std::vector<std::pair<bool, std::string>>{{false, ""}}));
    }

    // Edit Outgoing Message: only a single outgoing row, named by its kind.
    {
        ArticleListLock lock(*m_list);
        ArticleRec rec;
        m_list->GetData()->ReadRecord(7, rec);
        rec.InitOutgoing(2, false, false, false, false, false);
        rec.SetStatus(4);
        m_list->GetData()->WriteRecord(7, rec);
    }
    Select(0);
    ASSERT_NE(m_view->CurrentPosition(), 7);
    EXPECT_FALSE(Enabled(CM_ARTICLESENDAGAIN));
    Run(CM_ARTICLESENDAGAIN);
    EXPECT_EQ(m_log.edits, 0);
    Select(m_view->RowOfPosition(7));
    ASSERT_EQ(m_view->CurrentPosition(), 7);
    EXPECT_TRUE(Enabled(CM_ARTICLESENDAGAIN));
    Run(CM_ARTICLESENDAGAIN);
    EXPECT_EQ(m_log.edits, 1);
    EXPECT_EQ(m_log.editedPosition, 7);
    // Without the composition windows there is nothing to edit it in.
    GetMessageListServices().openOutgoingForEdit = nullptr;
    EXPECT_FALSE(Enabled(CM_ARTICLESENDAGAIN));
}

TEST_F(ArticleListPaneTest, ReplyCommandsFollowTheSelectionAndTheRowKind)
{
    RecordedReplies replies;
    // The shipped subject templates of forwards, whatever strings the record was made with.
    struct RestoreDefaults {
        RestoreDefaults() { g_defGroupProps->Get(record); }
        ~RestoreDefaults() { g_defGroupProps->Set(record); }
        GroupPropsBase record;
    } restore;
    GroupPropsBase defaults;
    g_defGroupProps->Get(defaults);
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        defaults.introStrings[i] = Resources::GetString(10895 + i);
    g_defGroupProps->Set(defaults);
    enum Kind { News, Mail, Outgoing };
    auto make = [this](Kind kind) {
        ArticleListLock lock(*m_list);
        ArticleRec rec;
        m_list->GetData()->ReadRecord(7, rec);
        rec.SetFlag(ArticleRec::FlagMail, kind == Mail);
        if (kind == Outgoing)
            rec.InitOutgoing(2, false, false, false, false, false);
        rec.SetStatus(kind == Mail ? 1 : kind == Outgoing ? 4 : 0);
        m_list->GetData()->WriteRecord(7, rec);
    };
    const int ids[] = {CM_ARTICLEREPLY,          CM_ARTICLEREPLYTOPOSTER,   CM_ARTICLEREPLYTOALL, CM_ARTICLEFORWARDQUOTED,
                       CM_ARTICLEFORWARDUNQUOTED, CM_ARTICLEFORWARDVERBATIM, CM_ARTICLECANCEL};
    struct Case {
        const char* name;
        Kind kind;
        int row;  // 2: the single message; -1: every row
        std::vector<bool> enabled;  // in the order of ids
        const char* replyText;
    };
    const Case cases[] = {
        {"a news article without body", News, 2, {true, true, false, false, false, false, true}, "&Follow Up..."},
        {"a stored mail", Mail, 2, {true, false, true, true, true, true, false}, "&Reply..."},
        {"an outgoing article", Outgoing, 2, {true, true, false, true, true, false, true}, "&Follow Up..."},
        {"several rows", News, -1, {false, false, false, false, false, true, false}, "&Reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.kind);
        Select(2);
        if (c.row < 0)
            m_pane->GetBrowser()->SelectAll();
        std::vector<bool> enabled;
        for (int id : ids)
            enabled.push_back(Enabled(id));
        EXPECT_EQ(enabled, c.enabled);
        wxUpdateUIEvent reply(CM_ARTICLEREPLY);
        m_pane->ProcessWindowEvent(reply);
        EXPECT_EQ(WxToAnsi(reply.GetText()), c.replyText);
    }

    // What each command runs: on news Reply follows up, on mail it answers (all with Shift).
    bool shift = false;
    static bool* s_shift = nullptr;
    s_shift = &shift;
    bool (*previousShift)() = ArticleListPane::s_shiftHeld;
    ArticleListPane::s_shiftHeld = [] { return *s_shift; };
    make(News);
    Select(2);
    Run(CM_ARTICLEREPLY);
    Run(CM_ARTICLEREPLYTOPOSTER);
    Run(CM_REPLYDEFAULT);
    Run(CM_ARTICLEREPLYTOALL);  // not on news
    make(Mail);
    Run(CM_ARTICLEREPLY);
    shift = true;
    Run(CM_ARTICLEREPLY);
    Run(CM_REPLYDEFAULT);
    Run(CM_ARTICLEFORWARDQUOTED);
    Run(CM_ARTICLEREPLYTOPOSTER);  // not on mail
    Run(CM_ARTICLEFORWARDVERBATIM);
    ArticleListPane::s_shiftHeld = previousShift;
    const std::vector<std::pair<bool, std::string>> expected = {
        {false, "Re: single"}, {true, "Re: single"}, {true, "Re: single"},  // news: follow-up, by mail, default
        {true, "Re: single"},  {true, "Re: single"}, {true, "Re: single"},  // mail: reply, Shift: all, default: all
        {true, "Fwd: single"},
    };
    EXPECT_EQ(replies.opened, expected);
    EXPECT_EQ(replies.replyAll, 2);
    EXPECT_EQ(replies.forwarded, std::vector<int>{1});
}

TEST_F(ArticleListPaneTest, TheAttachmentAndRestoreCommandsReachTheList)
{
    testsupport::ScriptedBoxes boxes;
    boxes.AnswerDialog("DLG_SAVEALLATTACHMENTS", ID_RESULT_CANCEL);
    Select(7);  // no body stored
    for (int id : {CM_SAVEBINARIES, CM_SAVEALL, CM_VIEWBINARIES})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(CM_UNDELETEMSG)) << "restoring is for the Trash";

    Run(CM_SAVEALL);  // asks for the directory; cancelled, which is no failure
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(m_retrieval.started.size(), 0u);
    EXPECT_EQ(m_log.beeps, 0);
    Run(CM_SAVEBINARIES);  // into the folder's directory: the body is queued for saving
    EXPECT_EQ(m_retrieval.started.size(), 1u);
    EXPECT_EQ(m_log.beeps, 0);
    Run(CM_SAVEBINARIES);  // the row is busy now: nothing to do
    EXPECT_EQ(m_log.beeps, 1);
    Run(CM_VIEWBINARIES);
    EXPECT_EQ(m_log.launches, 1);
}

// Marking read, unread and for retrieval and retrieving bodies act on the whole
// selection (a collapsed thread's hidden replies too), as the menu and keys run them.
TEST_F(ArticleListPaneTest, MarkAndRetrieveCommandsActOnTheSelection)
{
    for (ParamId id : {PRM_Browser_MarkSkipsToNextUnread})
        m_ints.emplace_back(id, GetParamInt(id));
    SetParamInt(PRM_Browser_MarkSkipsToNextUnread, 1);
    auto unread = [this](std::initializer_list<int32_t> positions) {
        std::vector<bool> out;
        for (int32_t p : positions)
            out.push_back(m_list->IsUnread(p));
        return out;
    };
    auto marked = [this](int32_t position) { return m_list->GetRow(position, false).retrievalMarked; };

    m_list->SetReadAll(false);
    Select(1);  // the collapsed thread "other": rows 5 and 6
    for (int id : {CM_MARKREAD, CM_MARKUNREAD, CM_TOGGLEREAD, CM_ARTICLEMARKFORRETRIEVAL, CM_RETRIEVEBODIES})
        EXPECT_TRUE(Enabled(id)) << id;
    Run(CM_MARKREAD);
    EXPECT_EQ(unread({5, 6, 7}), (std::vector<bool>{false, false, true}));
    Run(CM_TOGGLEREAD);  // the current message is read: toggling makes the selection unread
    EXPECT_EQ(unread({5, 6, 7}), (std::vector<bool>{true, true, true}));
    Run(CM_MARKREAD);
    Run(CM_MARKUNREAD);
    EXPECT_EQ(unread({5, 6}), (std::vector<bool>{true, true}));

    // Marking moves on to the next unread message (the single one); unmarking stays.
    Run(CM_ARTICLEMARKFORRETRIEVAL);
    EXPECT_TRUE(marked(5) && marked(6));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(m_list->GetRow(7, false).GetBodyState(), 0);
    Select(1);
    Run(CM_ARTICLEMARKFORRETRIEVAL);
    EXPECT_FALSE(marked(5) || marked(6));
    EXPECT_EQ(Current(), 1);

    // A message whose body is stored takes no mark, and the current row stays.
    SetStatus(7, 1);
    Select(2);
    Run(CM_ARTICLEMARKFORRETRIEVAL);
    EXPECT_FALSE(marked(7));
    EXPECT_EQ(Current(), 2);

    // Retrieving: only the rows without a body are queued, in one task.
    SetStatus(7, 0);
    Select(1);
    Run(CM_ARTICLEMARKFORRETRIEVAL);
    Select(1);
    Run(CM_RETRIEVEBODIES);
    ASSERT_EQ(m_retrieval.started.size(), 1u);
    EXPECT_TRUE(m_retrieval.started[0].rows.Test(5) && m_retrieval.started[0].rows.Test(6));
    EXPECT_FALSE(m_retrieval.started[0].rows.Test(7));
    EXPECT_TRUE(m_list->GetQueuedSet().Test(5) && m_list->GetQueuedSet().Test(6));
    EXPECT_EQ(m_list->GetRow(5, false).GetBodyState(), ARS_Queued);
}

// Group > Mark All Read and Mark All Unread mark every message of the folder, hidden
// replies too, whatever is selected; each asks first while its confirmation is on,
// and No leaves every mark as it was.
TEST_F(ArticleListPaneTest, MarkAllReadAndUnreadMarkTheWholeFolderAfterTheQuestion)
{
    m_ints.emplace_back(PRM_Confirm_MarkAllRead, GetParamInt(PRM_Confirm_MarkAllRead));
    auto unreadCount = [this] {
        int n = 0;
        for (int32_t p = 0; p < m_list->GetRowCount(); ++p)
            n += m_list->IsUnread(p);
        return n;
    };
    for (int id : {CM_MARKALLREAD, CM_MARKALLUNREAD}) {
        wxUpdateUIEvent event(id);
        m_pane->ProcessWindowEvent(event);
        EXPECT_TRUE(event.GetEnabled()) << id;
        EXPECT_EQ(WxToAnsi(event.GetText()), id == CM_MARKALLREAD ? "Mark &All Read" : "Mark All &Unread");
    }
    const int rows = m_list->GetRowCount();
    ASSERT_GT(rows, 2);
    m_list->SetReadAll(false);
    Select(1);
    SetParamInt(PRM_Confirm_MarkAllRead, 1);
    {
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11224, ID_RESULT_NO);
        Run(CM_MARKALLREAD);
        EXPECT_EQ(unreadCount(), rows);
        boxes.Answer(11224, ID_RESULT_YES);
        Run(CM_MARKALLREAD);
        EXPECT_EQ(unreadCount(), 0);
        boxes.Answer(11225, ID_RESULT_YES);
        Run(CM_MARKALLUNREAD);
        EXPECT_EQ(unreadCount(), rows);
        EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{11224, 11224, 11225}));
    }
    SetParamInt(PRM_Confirm_MarkAllRead, 0);
    testsupport::ScriptedBoxes none;
    Run(CM_MARKALLREAD);
    EXPECT_EQ(unreadCount(), 0);
    EXPECT_TRUE(none.seen.empty());
}

// ---- reading on, threads, marks, deletion and the commands of later owners ----------

// The folder pane's answer to "the next folder": none, recorded.
class RecordingFolderPane : public StandInPane {
public:
    explicit RecordingFolderPane(BrowseWinClient* client) : StandInPane(client, "Folders")
    {
        // A command only the folder pane has: Get New Headers of its folder.
        Bind(wxEVT_MENU, [](wxCommandEvent&) { ++headerUpdates; }, CM_TOOLSRETRIEVENEWARTICLES);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CM_TOOLSRETRIEVENEWARTICLES);
    }
    int GoToNextFolder(bool, bool, bool, bool restricted) override
    {
        calls.push_back(restricted);
        return 1;
    }
    static std::vector<bool> calls;
    static int headerUpdates;
};
std::vector<bool> RecordingFolderPane::calls;
int RecordingFolderPane::headerUpdates = 0;

// The message list with a folder pane that records the moves to the next folder, and
// the settings reading on depends on.
class ListCommandsTest : public ArticleListPaneTest {
protected:
    void SetUp() override
    {
        m_outerMakers = SetBrowsePaneMakers(BrowsePaneMakers());
        BrowsePaneMakers makers = m_outerMakers;
        makers.folder = [](BrowseWinClient* client, BrowseWinClient*, XmlElement*) -> Pane* {
            return new RecordingFolderPane(client);
        };
        SetBrowsePaneMakers(makers);
        RecordingFolderPane::calls.clear();
        RecordingFolderPane::headerUpdates = 0;
        for (ParamId id : {PRM_Browser_NextStaysInPane, PRM_Browser_SkipGroupMarksRead, PRM_Confirm_MarkAllRead,
                           PRM_Browser_MarkSkipsToNextUnread, PRM_Browser_WatchSkipsToNextUnread,
                           PRM_Confirm_DeleteAttachments, PRM_Browser_ExpandNewThread, PRM_Browser_IgnoreSubthread,
                           PRM_Confirm_DeleteArticleToTrash, PRM_Confirm_DeleteArticle})
            m_saved.emplace_back(id, GetParamInt(id));
        SetParamInt(PRM_Browser_NextStaysInPane, 1);
        SetParamInt(PRM_Browser_ExpandNewThread, 0);
        ArticleListPaneTest::SetUp();
    }
    void TearDown() override
    {
        ArticleListPaneTest::TearDown();
        SetBrowsePaneMakers(m_outerMakers);
        for (auto& [id, value] : m_saved)
            SetParamInt(id, value);
    }
    // Rows selected as the list's selection (the current row the first).
    void SelectRows(std::initializer_list<int> rows)
    {
        if (rows.size() == 0) {
            Select(0);
            m_view->selection = BitSet();
            return;
        }
        Select(*rows.begin());
        for (int row : rows)
            m_view->selection.Set(uint32_t(row));
    }
    int Unread()
    {
        int n = 0;
        for (int32_t p = 0; p < m_list->GetRowCount(); ++p)
            n += m_list->IsUnread(p);
        return n;
    }
    std::string MenuText(int id)
    {
        wxUpdateUIEvent event(id);
        m_pane->ProcessWindowEvent(event);
        return WxToAnsi(event.GetText());
    }

    static constexpr FolderId kTrash = 0x57;
    void AddTrash()
    {
        {
            CritSectLock lock(GetFolderMgr()->GetLock());
            FolderRec rec;
            rec.id = kTrash;
            rec.name = "Trash";
            rec.state = FOLDER_LOADED;
            GetFolderMgr()->InsertRecord(rec);
        }
        GetFolderMgr()->SetSpecialFolder(SFR_Trash, kTrash);
    }

    BrowsePaneMakers m_outerMakers;
    std::vector<std::pair<ParamId, int32_t>> m_saved;
};

// Which commands the menus offer for no row, one row and several rows selected (rows:
// 0 the collapsed thread "topic", 1 the collapsed thread "other", 2 a single message),
// with the commands of later owners before and after their owner installs them.
TEST_F(ListCommandsTest, TheMenusOfferEachCommandForItsSelection)
{
    ASSERT_TRUE(SortOrder(m_pane->GetFolderSortCode()).IsThreaded());
    ASSERT_EQ(Lines(), 3);
    // The NZB export installs itself when the library links: taken away here (the
    // fixture puts it back) to see its command greyed without an owner.
    GetMessageListServices().exportNzb = nullptr;
    struct Case {
        int id;
        bool none, one, several;
    };
    const Case selectionCases[] = {
        {CM_ARTICLEWATCH, false, true, true},       {CM_ARTICLEIGNORE, false, true, true},
        {CM_ARTICLEKEEP, false, true, true},        {CM_ARTICLEMAKEAVAILABLE, false, true, true},
        {CM_DELETEBINARIES, false, true, true},
        {CM_DELETEBODIES, false, true, true},       {CM_ARTICLEDELETE, false, true, true},
        {CM_COLLAPSEALL, false, true, true},        {CM_ARTICLEJUNK, false, true, true},
        // On the current row: the collapsed thread "topic" without a selection, the
        // single message else; nothing is queued to cancel.
        {CM_EXPAND, true, false, false},            {CM_SHOWFULLTHREAD, true, false, false},
        {CM_COLLAPSE, false, false, false},         {CM_CANCELBODIES, false, false, false},
        {CM_ARTICLENEXTNEWARTICLE, true, true, true}, {CM_SKIPNEWGROUP, true, true, true},
        {CM_VIEWNEWARTICLEBODY, true, true, true},  {CM_SINGLEKEYREAD, true, true, true},
        {CM_MSGWINCLOSE, true, true, true},
        // The browser installs the real Save As itself.
        {CM_FILEEXPORT, false, true, true},
        {20500, false, true, true},                 {20501, false, true, true},  // the submenus
        // Printing is installed by the display library, which this program links.
        {CM_FILEPRINT, false, true, true},
        // Their owners have not installed them yet.
        {CM_EXPORTNZBFILE, false, false, false},    {CM_ADDKILLMSGFILTER, false, false, false},
        {CM_ADDWATCHMSGFILTER, false, false, false}, {CM_ADDTOADDRESSBOOK, false, false, false},
        {CM_ARTICLEANALYZE, false, false, false},   {CM_ARTICLETRAIN, false, false, false},
        {CM_MESSAGEINDEX, false, false, false},     {CM_LAUNCHMSG, false, false, false},
    };
    auto check = [&](const Case* cases, size_t count, const char* what) {
        const std::initializer_list<int> states[] = {{}, {2}, {2, 0}};
        for (int state = 0; state < 3; ++state) {
            SelectRows(states[state]);
            for (size_t i = 0; i < count; ++i) {
                const bool expected = state == 0 ? cases[i].none : state == 1 ? cases[i].one : cases[i].several;
                EXPECT_EQ(Enabled(cases[i].id), expected) << what << " " << cases[i].id << " state " << state;
            }
        }
    };
    check(selectionCases, std::size(selectionCases), "");

    MessageListServices& services = GetMessageListServices();
    using SaveFn = void (*)(ArticleList&, const BitSet&, wxWindow*);
    ASSERT_TRUE(services.saveToMbox.target<SaveFn>());
    EXPECT_EQ(*services.saveToMbox.target<SaveFn>(), &SaveMessagesToFile);
    services.printMessages = [](ArticleList&, const BitSet&, wxWindow*) {};
    services.saveToMbox = services.printMessages;
    services.exportNzb = services.printMessages;
    services.addFilter = [](ArticleList&, int32_t, int, wxWindow*) {};
    services.addSender = [](ArticleList&, int32_t, wxWindow*) {};
    services.senderKnown = [](ArticleList&, int32_t position) { return position == 7; };
    services.explainRouting = services.addSender;
    services.trainMessages = services.printMessages;
    services.chooseMessagePart = [](ArticleList&, int32_t, wxWindow*) { return -1; };
    const Case installedCases[] = {
        {CM_FILEPRINT, false, true, true},           {CM_FILEEXPORT, false, true, true},
        {CM_EXPORTNZBFILE, false, true, true},       {CM_ADDKILLMSGFILTER, false, true, false},
        {CM_ADDWATCHMSGFILTER, false, true, false},  {CM_ADDTOADDRESSBOOK, false, true, false},
        {CM_ARTICLETRAIN, false, true, true},
        // News, and no body stored: neither the junk analysis nor the index.
        {CM_ARTICLEANALYZE, false, false, false},    {CM_MESSAGEINDEX, false, false, false},
    };
    check(installedCases, std::size(installedCases), "installed");

    SelectRows({2});
    EXPECT_EQ(MenuText(CM_ADDTOADDRESSBOOK), "Edit &Sender in Address Book...");
    SelectRows({1});
    EXPECT_EQ(MenuText(CM_ADDTOADDRESSBOOK), "Add &Sender to Address Book...");
    // The user's own Usenet post has no sender to add; outgoing mail has.
    const int32_t ownPosition = m_view->CurrentPosition();
    ArticleRec ownOriginal;
    {
        ArticleListLock lock(*m_list);
        m_list->GetData()->ReadRecord(ownPosition, ownOriginal);
    }
    for (const bool mail : {false, true}) {
        const int32_t position = ownPosition;
        {
            ArticleListLock lock(*m_list);
            ArticleRec rec;
            m_list->GetData()->ReadRecord(position, rec);
            rec.InitOutgoing(2, false, false, false, false, false);
            rec.SetFlag(ArticleRec::FlagMail, mail);
            rec.SetStatus(4);
            m_list->GetData()->WriteRecord(position, rec);
        }
        EXPECT_EQ(Enabled(CM_ADDTOADDRESSBOOK), mail) << "outgoing, mail " << mail;
    }
    {
        ArticleListLock lock(*m_list);
        m_list->GetData()->WriteRecord(ownPosition, ownOriginal);
    }
    SetStatus(5, 1);
    EXPECT_TRUE(Enabled(CM_MESSAGEINDEX)) << "a stored body has an index";

    // Row steps: not past either end.
    const struct {
        int row;
        bool next, previous;
    } steps[] = {{0, true, false}, {1, true, true}, {2, false, true}};
    for (const auto& step : steps) {
        SelectRows({step.row});
        EXPECT_EQ(Enabled(CM_ARTICLENEXT), step.next) << step.row;
        EXPECT_EQ(Enabled(CM_ARTICLEPREVIOUS), step.previous) << step.row;
    }
    // Reading on in the thread: a collapsed head, or a row followed by its thread.
    SelectRows({2});
    EXPECT_FALSE(Enabled(CM_ARTICLENEXTTHREAD));
    SelectRows({0});
    EXPECT_TRUE(Enabled(CM_SKIPNEXTNEWTHREAD));
    m_view->ExpandThread(0, false);
    SelectRows({4});  // <e>, the last row of the open thread
    EXPECT_FALSE(Enabled(CM_ARTICLENEXTTHREAD));
    SelectRows({1});
    EXPECT_TRUE(Enabled(CM_ARTICLENEXTTHREAD));

    // The thread commands need a threaded order.
    GetFolderMgr()->SetSortOrder(kFolder, uint16_t(SortOrder(m_pane->GetFolderSortCode()).WithThreaded(false).GetCode()));
    EXPECT_FALSE(Enabled(CM_EXPAND));
    EXPECT_FALSE(Enabled(CM_COLLAPSE));
}

// Export NZB File... with the export the program installs: the selected message is
// written as an NZB file to the path the save dialog gives.
TEST_F(ListCommandsTest, ExportNzbFileWritesTheSelection)
{
    ASSERT_TRUE(GetMessageListServices().exportNzb);
    const std::string dir = testsupport::MakeTempDir("list-nzb");
    const std::string path = dir + "/list.nzb";
    const bool clipboard = GetParamBool(PRM_NZB_ExportCopyToClipboard);
    const std::string folder = GetParamString(PRM_Directories_ExportNZB);
    SetParamBool(PRM_NZB_ExportCopyToClipboard, false);
    FileDialogHook previous = SetFileDialogHook([&](const FileDialogRun&) {
        FileDialogAnswer answer;
        answer.result = wxID_OK;
        answer.path = path;
        return answer;
    });
    SelectRows({2});
    EXPECT_TRUE(Enabled(CM_EXPORTNZBFILE));
    Run(CM_EXPORTNZBFILE);
    SetFileDialogHook(previous);
    SetParamBool(PRM_NZB_ExportCopyToClipboard, clipboard);
    SetParamString(PRM_Directories_ExportNZB, folder);
    const std::string text = testsupport::FileExists(path) ? testsupport::ReadFileText(path) : std::string();
    size_t files = 0;
    for (size_t at = text.find("\t<file "); at != std::string::npos; at = text.find("\t<file ", at + 1))
        ++files;
    EXPECT_EQ(files, 1u) << text;
    EXPECT_NE(text.find(MsgIdAt(2).substr(1, MsgIdAt(2).size() - 2) + "</segment>"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

// Reading on: the next unread row becomes current (and opens with the view commands);
// at the end of the list Next Unread moves to the next folder without asking, Skip
// Folder asks first when "skip marks read" is on: Yes marks the folder read and
// moves, No moves, Cancel stays.
TEST_F(ListCommandsTest, ReadingOnReachesTheNextFolderAskingOnlyWhenSkipping)
{
    m_list->SetReadAll(true);
    m_list->SetRead(6, false);  // <g>, in the collapsed thread "other"
    m_list->SetRead(7, false);  // <h>
    SetStatus(7, 1);
    SelectRows({0});
    Run(CM_ARTICLENEXTNEWARTICLE);
    EXPECT_EQ(Current(), 1) << "the head of the thread with the unread reply";
    EXPECT_TRUE(RecordingMessagePane::shown.empty());
    Run(CM_VIEWNEWARTICLE);
    EXPECT_EQ(MsgIdAt(Current()), "<h>");
    EXPECT_EQ(RecordingMessagePane::shown, (std::vector<int32_t>{7}));
    EXPECT_TRUE(RecordingFolderPane::calls.empty());

    SetParamInt(PRM_Browser_SkipGroupMarksRead, 1);
    SetParamInt(PRM_Confirm_MarkAllRead, 1);
    {
        testsupport::ScriptedBoxes boxes;
        Run(CM_ARTICLENEXTNEWARTICLE);
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_EQ(RecordingFolderPane::calls, (std::vector<bool>{false}));
        Run(CM_SKIPNEWARTICLEBODY);
        EXPECT_EQ(RecordingFolderPane::calls, (std::vector<bool>{false, true})) << "with a body";
    }

    const struct {
        int answer;
        int unreadAfter;
        bool moved;
    } skips[] = {{ID_RESULT_YES, 0, true}, {ID_RESULT_NO, 2, true}, {ID_RESULT_CANCEL, 2, false}};
    for (const auto& skip : skips) {
        m_list->SetRead(6, false);
        m_list->SetRead(7, false);
        RecordingFolderPane::calls.clear();
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11224, skip.answer);
        SelectRows({0});
        Run(CM_SKIPNEWGROUP);
        EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{11224})) << skip.answer;
        EXPECT_EQ(Unread(), skip.unreadAfter) << skip.answer;
        EXPECT_EQ(RecordingFolderPane::calls.size(), skip.moved ? 1u : 0u) << skip.answer;
    }
    SetParamInt(PRM_Browser_SkipGroupMarksRead, 0);
    testsupport::ScriptedBoxes none;
    RecordingFolderPane::calls.clear();
    Run(CM_SKIPNEWGROUP);
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(RecordingFolderPane::calls.size(), 1u);
}

// Watching and ignoring mark whole threads and clear the mark the focus message
// carries; ignoring reads on to the next unread message when marking skips.
TEST_F(ListCommandsTest, WatchAndIgnoreMarkThreadsAndIgnoringReadsOn)
{
    SetParamInt(PRM_Browser_MarkSkipsToNextUnread, 1);
    SetParamInt(PRM_Browser_WatchSkipsToNextUnread, 0);
    SetParamInt(PRM_Browser_IgnoreSubthread, 0);
    testsupport::ScriptedBoxes boxes;
    m_list->SetReadAll(false);
    auto marks = [this](std::initializer_list<int32_t> positions) {
        std::vector<int> out;
        for (int32_t p : positions)
            out.push_back(m_list->GetRow(p, false).mark);
        return out;
    };
    SelectRows({1});  // "other": <f> and <g>
    Run(CM_ARTICLEWATCH);
    EXPECT_EQ(marks({5, 6, 7}), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Current(), 1) << "watching stays while WatchSkipsToNextUnread is off";
    Run(CM_ARTICLEWATCH);
    EXPECT_EQ(marks({5, 6}), (std::vector<int>{0, 0}));

    SelectRows({0});  // "topic"
    Run(CM_ARTICLEIGNORE);
    EXPECT_EQ(marks({0, 1, 2, 3, 4, 5}), (std::vector<int>{2, 2, 2, 2, 2, 0}));
    EXPECT_EQ(Current(), 1) << "on to the next unread thread";
    SelectRows({0});
    Run(CM_ARTICLEIGNORE);
    EXPECT_EQ(marks({0, 4}), (std::vector<int>{0, 0}));
    EXPECT_EQ(Current(), 0) << "clearing stays";
}

// Keep, reset lost bodies, cancel retrieval and deleting saved attachments act on
// the selection; the last asks first while its confirmation is on.
TEST_F(ListCommandsTest, SelectionCommandsReachTheRows)
{
    SelectRows({2});
    Run(CM_ARTICLEKEEP);
    EXPECT_TRUE(m_list->GetRow(7, false).kept);
    Run(CM_ARTICLEKEEP);
    EXPECT_FALSE(m_list->GetRow(7, false).kept);

    SetStatus(7, 2);
    SetStatus(5, 2);
    SelectRows({2});
    Run(CM_ARTICLEMAKEAVAILABLE);
    EXPECT_EQ(m_list->GetRow(7, false).GetBodyState(), 0);
    EXPECT_EQ(m_list->GetRow(5, false).GetBodyState(), 2) << "not selected";

    Run(CM_RETRIEVEBODIES);
    ASSERT_TRUE(m_list->GetQueuedSet().Test(7));
    Run(CM_CANCELBODIES);
    ASSERT_EQ(m_retrieval.cancelled.size(), 1u);
    EXPECT_TRUE(m_retrieval.cancelled[0].Test(7));

    SetParamInt(PRM_Confirm_DeleteAttachments, 1);
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(11130, ID_RESULT_NO);
    Run(CM_DELETEBINARIES);
    EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{11130}));
}

// A row chosen by a click keeps the menu bar's commands with the list, wherever the
// toolkit moves the keyboard focus afterwards (into another pane, or nowhere): Message
// > Save Attachments and Retrieve Bodies are enabled and act once on the clicked
// row, and a command only the folder pane has still reaches it, once.
TEST_F(ListCommandsTest, TheMenuBarFollowsThePaneLastClickedInWhereverTheFocusGoes)
{
    BrowseWinClient* client = m_window->GetBrowseClient();
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    auto menuEnabled = [bar](int id) {
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            bar->GetMenu(i)->UpdateUI();
        return bar->IsEnabled(id);
    };
    auto click = [this](int row) {
        ArticleListBrowser* browser = m_pane->GetBrowser();
        const wxPoint at(40, row * browser->GetRowHeight() + browser->GetRowHeight() / 2);
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(at);
            event.SetEventObject(browser);
            browser->GetEventHandler()->ProcessEvent(event);
        }
    };
    struct Case {
        const char* what;
        int id;
        int row;                         // clicked
        std::vector<int32_t> positions;  // what the retrieval gets; empty: the folder pane's command
    };
    const Case cases[] = {
        {"Save Attachments", CM_SAVEBINARIES, 2, {7}},
        {"Retrieve Bodies", CM_RETRIEVEBODIES, 1, {5, 6}},
        {"Get New Headers", CM_TOOLSRETRIEVENEWARTICLES, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(bar->FindItem(c.id), nullptr);
        m_frame->moved = false;
        click(c.row);
        ASSERT_EQ(Current(), c.row);
        EXPECT_EQ(client->GetActedPane(), m_pane);
        const std::pair<const char*, wxWindow*> focusPlaces[] = {
            {"in the folder pane", client->GetFolderPane()->GetChildWindow()},
            {"in the message pane", client->GetMessagePane()->GetChildWindow()},
            {"nowhere", nullptr},
        };
        for (const auto& [where, focus] : focusPlaces) {
            m_frame->MoveFocus(focus);
            EXPECT_TRUE(menuEnabled(c.id)) << "focus " << where;
        }
        m_frame->MoveFocus(client->GetFolderPane()->GetChildWindow());
        const size_t started = m_retrieval.started.size();
        wxCommandEvent command(wxEVT_MENU, c.id);
        EXPECT_TRUE(m_frame->ProcessEvent(command));
        if (c.positions.empty()) {
            EXPECT_EQ(RecordingFolderPane::headerUpdates, 1);
            EXPECT_EQ(m_retrieval.started.size(), started);
        } else {
            ASSERT_EQ(m_retrieval.started.size(), started + 1);
            EXPECT_EQ(m_retrieval.started.back().rows.Count(), int(c.positions.size()));
            for (int32_t position : c.positions)
                EXPECT_TRUE(m_retrieval.started.back().rows.Test(position)) << position;
        }
        EXPECT_EQ(m_log.beeps, 0);
    }
    // A pane the program activates (one chosen from the View menu) takes them over.
    client->ActivatePane(client->GetFolderPane());
    EXPECT_FALSE(menuEnabled(CM_SAVEBINARIES));
    EXPECT_TRUE(menuEnabled(CM_TOOLSRETRIEVENEWARTICLES));
}

// The list with the program's message pane beside it.
class MessagePaneCommandsTest : public ListCommandsTest {
protected:
    void SetUp() override
    {
        m_realMessagePane = true;
        ListCommandsTest::SetUp();
    }
};

// A click into the text of the message shown keeps the Message menu's commands of that
// message enabled, in the menu bar and in the text's context menu, and they act on it
// alone, whatever else the list has chosen: Keep, Reply by Mail... and Delete. The
// pane's own commands stay its own (Select All); once the message is gone they grey.
TEST_F(MessagePaneCommandsTest, AClickIntoTheMessagesTextKeepsItsCommands)
{
    AddTrash();
    InstallMessageTransfer();
    SetParamInt(PRM_Confirm_DeleteArticleToTrash, 0);
    SetParamInt(PRM_Confirm_DeleteArticle, 0);
    RecordedReplies replies;
    testsupport::ScriptedBoxes boxes;
    for (int32_t p = 0; p < 8; ++p)
        SetStatus(p, 1);
    BrowseWinClient* client = m_window->GetBrowseClient();
    auto* messagePane = dynamic_cast<ArticlePane*>(client->GetMessagePane());
    ASSERT_NE(messagePane, nullptr);
    // <h> "single" (position 7) shown; the threads "topic" and "other" chosen too.
    SelectRows({2, 0, 1});
    m_pane->OpenCurrent(false, false, -1);
    Article* shown = messagePane->GetArticleView().GetArticle();
    ASSERT_TRUE(shown && shown->IsRowValid());
    ASSERT_EQ(shown->GetRowNumber(), 7);
    ASSERT_FALSE(Enabled(CM_ARTICLEREPLYTOPOSTER)) << "the list itself has three rows chosen";

    wxWindow* text = messagePane->GetCurrentViewer()->GetWindow();
    // The fixture's stored messages write no text; the viewer is given some.
    ASSERT_EQ(text, messagePane->GetPlainViewer());
    TextBuf lines;
    lines.Load("Some text of the message\r\n");
    messagePane->GetPlainViewer()->SetText(&lines);
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(10, 10));
        event.SetEventObject(text);
        text->GetEventHandler()->ProcessEvent(event);
    }
    ASSERT_EQ(client->GetActedPane(), messagePane);
    m_frame->MoveFocus(text);
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        bar->GetMenu(i)->UpdateUI();
    std::unique_ptr<wxMenu> context(Resources::LoadMenu(kArticleSpeedMenuNames[SPEED_Article]));
    ASSERT_NE(context, nullptr);
    context->UpdateUI(m_frame->GetEventHandler());
    for (int id : {CM_ARTICLEREPLYTOPOSTER, CM_ARTICLEDELETE, CM_ARTICLEKEEP, CM_ARTICLEWATCH, CM_ARTICLEIGNORE,
                   CM_EDITSELECTALL}) {
        SCOPED_TRACE(id);
        ASSERT_NE(bar->FindItem(id), nullptr);
        EXPECT_TRUE(bar->IsEnabled(id));
        ASSERT_NE(context->FindItem(id), nullptr);
        EXPECT_TRUE(context->IsEnabled(id));
    }
    EXPECT_EQ(WxToAnsi(bar->FindItem(CM_ARTICLEREPLY)->GetItemLabel()), "&Follow Up...");

    auto command = [this](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        EXPECT_TRUE(m_frame->ProcessEvent(event)) << id;
    };
    command(CM_ARTICLEKEEP);
    for (int32_t p = 0; p < 8; ++p)
        EXPECT_EQ(m_list->GetRow(p, false).kept, p == 7) << p;
    command(CM_ARTICLEKEEP);
    EXPECT_FALSE(m_list->GetRow(7, false).kept);
    command(CM_ARTICLEREPLYTOPOSTER);
    EXPECT_EQ(replies.opened, (std::vector<std::pair<bool, std::string>>{{true, "Re: single"}}));
    command(CM_ARTICLEDELETE);
    EXPECT_EQ(m_list->GetRowCount(), 7);
    EXPECT_EQ(GetFolderMessageCount(kTrash), 1);
    for (int32_t p = 0; p < m_list->GetRowCount(); ++p)
        EXPECT_NE(m_list->GetMsgIdText(p), "<h>");
    EXPECT_FALSE(shown->IsRowValid());
    wxUpdateUIEvent gone(CM_ARTICLEKEEP);
    messagePane->ProcessWindowEvent(gone);
    EXPECT_FALSE(gone.GetSetEnabled() && gone.GetEnabled()) << "no message shown";
    EXPECT_EQ(m_log.beeps, 0);
    messagePane->GetPlainViewer()->SetText(nullptr);
    UninstallMessageTransfer();
}

// The commands of later owners hand the focus message or the selection to them: the
// add-filter dialog with kind 1 for 10338 and 0 for 10339.
TEST_F(ListCommandsTest, LaterOwnersGetTheFocusMessageOrTheSelection)
{
    std::vector<std::string> calls;
    MessageListServices& services = GetMessageListServices();
    services.addFilter = [&](ArticleList& list, int32_t position, int kind, wxWindow*) {
        calls.push_back(Format("filter %s %d", list.GetMsgIdText(position).c_str(), kind));
    };
    services.printMessages = [&](ArticleList&, const BitSet& rows, wxWindow*) {
        calls.push_back(Format("print %u", unsigned(rows.Count())));
    };
    services.openHtmlPart = [&](ArticleList&, int32_t, wxWindow*) { return false; };
    SelectRows({2});
    Run(CM_ADDKILLMSGFILTER);
    Run(CM_ADDWATCHMSGFILTER);
    SelectRows({0, 2});
    Run(CM_FILEPRINT);
    EXPECT_EQ(calls, (std::vector<std::string>{"filter <h> 1", "filter <h> 0", "print 6"}));
    Run(CM_LAUNCHMSG);
    EXPECT_EQ(m_log.beeps, 1) << "no HTML part";
}

// Copy to Folder and Move to Folder > a favourite: the selection goes to that folder;
// a favourite that is the list's own folder gives no target and stays disabled.
TEST_F(ListCommandsTest, FavouriteFoldersTakeTheSelection)
{
    constexpr FolderId kOther = 0x58;
    {
        CritSectLock lock(GetFolderMgr()->GetLock());
        FolderRec rec;
        rec.id = kOther;
        rec.name = "Other";
        rec.state = FOLDER_LOADED;
        GetFolderMgr()->InsertRecord(rec);
    }
    InstallMessageTransfer();
    GetMessageListServices().moveMessages = m_services.moveMessages;
    const std::string section = GetIniString("FolderMenu", "Menu1", "");
    CopyMenuMgrX::Forget();
    CopyMenuMgrX::Get().SetFolders({kOther, kFolder});
    testsupport::ScriptedBoxes boxes;
    SelectRows({2});
    EXPECT_TRUE(Enabled(CM_ARTICLECOPYFOLDER1));
    EXPECT_FALSE(Enabled(CM_ARTICLECOPYFOLDER1 + 1)) << "the list's own folder";
    EXPECT_FALSE(Enabled(CM_ARTICLEMOVEFOLDER1 + 2)) << "no third favourite";
    Run(CM_ARTICLECOPYFOLDER1);
    EXPECT_EQ(GetFolderMessageCount(kOther), 1);
    EXPECT_EQ(m_list->GetRowCount(), 8);
    SelectRows({1});
    Run(CM_ARTICLEMOVEFOLDER1);
    EXPECT_EQ(GetFolderMessageCount(kOther), 3);
    EXPECT_EQ(m_list->GetRowCount(), 6);
    CopyMenuMgrX::Get().SetFolders({});
    CopyMenuMgrX::Forget();
    UninstallMessageTransfer();
}

// Delete moves the selection to the Trash (undoable), and with AutoOpenMode the
// message pane shows the message that became current.
TEST_F(ListCommandsTest, DeleteMovesToTheTrashAndTheNextMessageShows)
{
    AddTrash();
    InstallMessageTransfer();
    SetParamInt(PRM_View_AutoOpenMode, 1);
    SetParamInt(PRM_Confirm_DeleteArticleToTrash, 0);
    SetParamInt(PRM_Confirm_DeleteArticle, 0);
    testsupport::ScriptedBoxes boxes;
    for (int32_t p = 0; p < 8; ++p)
        SetStatus(p, 1);
    SelectRows({1});
    RecordingMessagePane::shown.clear();
    Run(CM_ARTICLEDELETE);
    EXPECT_EQ(m_list->GetRowCount(), 6);
    EXPECT_EQ(GetFolderMessageCount(kTrash), 2);
    ASSERT_FALSE(RecordingMessagePane::shown.empty());
    EXPECT_EQ(RecordingMessagePane::shown.back(), m_view->CurrentPosition());
    EXPECT_EQ(m_pane->GetUndoList()->GetCount(), 1u);
    EXPECT_TRUE(m_pane->GetUndoList()->Undo());
    EXPECT_EQ(m_list->GetRowCount(), 8);
    UninstallMessageTransfer();
}

// The list's launch takes the caller's mode (1 for the launch command, 0 when opening
// a message launches) as the alternative action and Shift as "first".
TEST_F(ArticleListPaneTest, TheListLaunchesWithTheModeAsAlternativeAndShiftFirst)
{
    struct Launch {
        int32_t row;
        bool alternative, activate;
        bool operator==(const Launch&) const = default;
    };
    class Opener : public ArticleOpener {
    public:
        std::unique_ptr<ArticleAttachmentOps> OpenArticle(ArticleList&, int32_t row) override
        {
            return std::make_unique<Doc>(*this, row);
        }
        std::vector<Launch> launches;
        std::vector<int32_t> folders;

    private:
        class Doc : public ArticleAttachmentOps {
        public:
            Doc(Opener& owner, int32_t row) : m_owner(owner), m_row(row) {}
            int SaveAttachmentsTo(const AttachmentSaveRequest&, AttachmentSaveCarry&) override { return 1; }
            int LaunchAttachments(int32_t, int32_t, bool, bool alternative, bool activate) override
            {
                m_owner.launches.push_back({m_row, alternative, activate});
                return ARTICLE_DONE;
            }
            bool DeleteSavedFile(int32_t, int32_t) override { return false; }
            void OpenAttachmentFolder(int32_t, int32_t) override { m_owner.folders.push_back(m_row); }

        private:
            Opener& m_owner;
            int32_t m_row;
        };
    };
    Opener opener;
    ArticleOpener* previous = SetArticleOpener(&opener);
    SetStatus(7, 1);
    BitSet positions;
    positions.Set(7);
    struct Case {
        int mode;
        bool shift;
    };
    for (const Case c : {Case{1, false}, Case{1, true}, Case{0, false}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << c.mode << c.shift);
        opener.launches.clear();
        EXPECT_TRUE(m_services.launchAttachments(*m_list, positions, c.mode, c.shift));
        EXPECT_EQ(opener.launches, (std::vector<Launch>{{7, c.mode == 1, c.shift}}));
    }
    // The toolbar's attachment folder is the current message's, opened through the
    // opener; without one the button is off.
    Select(2);
    const int32_t current = m_view->PositionOfRow(2);
    ASSERT_GE(current, 0);
    EXPECT_TRUE(Enabled(CM_OPENATTACHMENTFOLDER));
    Run(CM_OPENATTACHMENTFOLDER);
    EXPECT_EQ(opener.folders, std::vector<int32_t>{current});
    SetArticleOpener(nullptr);
    EXPECT_FALSE(Enabled(CM_OPENATTACHMENTFOLDER));
    SetArticleOpener(previous);
}

TEST_F(ArticleListPaneTest, ColumnLayoutsAreReadWholeOrNotAtAll)
{
    const struct {
        const char* text;
        bool normal, zoomed;
    } cases[] = {
        {"1,200,400,900,1500,500,700,1,100,300,800,1200,600,500", true, true},
        {"1,200,400,900,1500,500,700,0,100,300,800,1200,600,500", true, false},
        {"1,200,400,900,1500,500,700,1,100,300,800,1200,600", false, false},      // 13
        {"1,200,400,900,1500,500,700,1,100,300,800,1200,600,500,9", false, false},  // 15
        {"1, 200 ,,400,900,1500,500,700,1,100,300,800,1200,600,500", true, true},
        {"junk", false, false},
    };
    for (const auto& c : cases) {
        SetParamString(PRM_Browser_ArticleListCols, c.text);
        m_pane->ReadColumnLayouts();
        const int* cols = m_pane->GetColumnRecords();
        EXPECT_EQ(cols[0] != 0, c.normal) << c.text;
        EXPECT_EQ(cols[7] != 0, c.zoomed) << c.text;
        if (c.normal) {
            EXPECT_EQ(cols[2], 400);
            EXPECT_EQ(cols[5], 500);
        }
    }
    // A share above 1000 is clamped; starts keep their minimum apart.
    SetParamString(PRM_Browser_ArticleListCols, "1,0,0,0,0,5000,0,0,0,0,0,0,0,0");
    m_pane->ReadColumnLayouts();
    const int* cols = m_pane->GetColumnRecords();
    EXPECT_EQ(cols[5], 1000);
    EXPECT_GT(cols[1], 0);
    EXPECT_GT(cols[2], cols[1]);
    EXPECT_GT(cols[6], 0);
}

TEST_F(ArticleListPaneTest, AutoSizedColumnsSplitTheGainAndKeepTheDate)
{
    SetParamInt(PRM_Browser_AutoSizeColumns, 1);
    HeaderWin* header = m_pane->GetListHeader();
    // Subject takes 3/4 of the room between the size column and the date column.
    SetParamString(PRM_Browser_ArticleListCols, "1,200,400,900,1500,750,1000,0,0,0,0,0,0,0");
    m_pane->ReadColumnLayouts();
    m_pane->GetBrowser()->SetSize(0, 0, 500, 300);
    m_pane->LayoutColumns(false);
    int small[4];
    header->GetColumnPositions(small);
    const int smallWidth = m_pane->GetBrowser()->GetClientSize().x;
    m_pane->GetBrowser()->SetSize(0, 0, 800, 300);
    m_pane->LayoutColumns(false);
    int wide[4];
    header->GetColumnPositions(wide);
    const int wideWidth = m_pane->GetBrowser()->GetClientSize().x;
    const int gained = header->PixelsToUnits(wideWidth) - header->PixelsToUnits(smallWidth);
    EXPECT_EQ(wide[0], small[0]);
    EXPECT_EQ(wide[1], small[1]);
    EXPECT_NEAR(wide[2] - small[2], gained * 3 / 4, 2);
    EXPECT_NEAR(wide[3] - small[3], gained, 2);
    // The date column keeps its width: it ends at the window's right edge.
    EXPECT_NEAR(header->PixelsToUnits(wideWidth) - wide[3], 1000, 2);

    // A hidden pane (width 0) leaves the starts as they are.
    m_pane->GetBrowser()->SetSize(0, 0, 0, 300);
    m_pane->LayoutColumns(false);
    int hidden[4];
    header->GetColumnPositions(hidden);
    EXPECT_EQ(std::vector<int>(hidden, hidden + 4), std::vector<int>(wide, wide + 4));
}

TEST_F(ArticleListPaneTest, DraggedColumnsAreSavedAsFourteenNumbers)
{
    m_pane->GetBrowser()->SetSize(0, 0, 800, 300);
    m_pane->LayoutColumns(true);
    HeaderWin* header = m_pane->GetListHeader();
    int starts[4];
    header->GetColumnPositions(starts);
    starts[2] = starts[1] + (starts[3] - starts[1]) / 4;
    header->SetColumnPositions(starts);
    m_pane->OnColumnsResized();
    const std::string saved = GetParamString(PRM_Browser_ArticleListCols);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), ','), 13) << saved;
    const int* cols = m_pane->GetColumnRecords();
    EXPECT_EQ(cols[0], 1);
    EXPECT_NEAR(cols[5], 250, 2);
    m_pane->ReadColumnLayouts();
    EXPECT_EQ(m_pane->GetColumnRecords()[3], starts[2]);
}

TEST_F(ArticleListPaneTest, SizeTextsAndFollowUpIndentation)
{
    wxBitmap bitmap(400, 20);
    wxMemoryDC dc(bitmap);
    ArticleRow row;
    row.size = -1;
    // An unknown size shows stars at any width.
    for (int room : {0, 10, 1000})
        EXPECT_EQ(m_pane->SizeText(row, ThreadDisplayState::KindSingle, 1, room, dc), "******");
    // A collapsed thread of five shows the four hidden ones.
    EXPECT_EQ(m_pane->SizeText(row, ThreadDisplayState::KindCollapsed, 5, 1000, dc), "[+4]");
    row.size = 123456;
    EXPECT_EQ(m_pane->SizeText(row, ThreadDisplayState::KindSingle, 1, 1000, dc), "123456");
    const int digit = m_pane->GetDigitWidth();
    ASSERT_GT(digit, 0);
    const int narrow = (6 * digit + 3) / 6 - 1;  // less than six digits' room
    SetParamInt(PRM_Browser_LineCountMode, 0);
    const std::string compact = m_pane->SizeText(row, ThreadDisplayState::KindSingle, 1, narrow, dc);
    EXPECT_TRUE(compact == "123 k " || compact == "******") << compact;
    EXPECT_EQ(m_pane->SizeText(row, ThreadDisplayState::KindSingle, 1, 1, dc), "******");
    SetParamInt(PRM_Browser_LineCountMode, 1);
    EXPECT_EQ(m_pane->SizeText(row, ThreadDisplayState::KindSingle, 1, narrow, dc), "******");

    // Nesting deeper than the limit is indented by the limit; without room left the
    // author stands at the right end behind ">> ".
    SetParamInt(PRM_Browser_MaxNestLevel, 3);
    SetParamInt(PRM_Browser_FollowUpIndent, 2);
    m_pane->OnParamsChangedIds({PRM_Browser_FollowUpIndent});
    m_view->ExpandAll();
    m_pane->GetBrowser()->Update();
    wxBitmap rowBitmap(900, 20);
    wxMemoryDC rowDc(rowBitmap);
    m_pane->PaintContents(rowDc, 2, false, false, false, wxRect(0, 0, 900, 20), wxRect(0, 0, 900, 20));
    const int step = m_pane->GetIndentStep();
    ASSERT_GT(step, 0);
    ArticleRow deep;
    deep.depth = 9;
    int x = 0;
    EXPECT_EQ(m_pane->FollowUpText(deep, wxRect(100, 0, 300, 20), x), deep.GetAuthorCaption());
    EXPECT_EQ(x, 100 + 3 * step);
    const std::string tight = m_pane->FollowUpText(deep, wxRect(100, 0, 3 * step, 20), x);
    EXPECT_EQ(tight.rfind(">> ", 0), 0u) << tight;
    EXPECT_EQ(x, 100 + 3 * step - step + 1);
}

TEST_F(ArticleListPaneTest, StatusIconsFollowTheRowState)
{
    const struct {
        bool outgoing, mail, sendFailed, marked, a, as, incomplete;
        int state, watch;
        bool kept;
        int icons[4];
    } cases[] = {
        {true, true, true, false, false, false, false, 6, 0, false, {5, -1, -1, 11}},   // failed mail
        {true, true, false, false, false, false, false, 6, 0, false, {2, -1, -1, 11}},  // pending mail
        {true, false, false, false, true, false, false, 5, 1, true, {4, 0, 0, 5}},      // sent news, attachment
        {true, false, false, false, false, false, false, 4, 2, false, {1, 1, -1, 10}},  // draft
        {false, false, false, true, false, false, false, 8, 0, false, {0, -1, -1, -1}}, // marked
        {false, true, false, false, true, true, false, 1, 0, false, {-1, -1, -1, 8}},   // mail, both flags
        {false, false, false, false, false, false, true, 1, 0, false, {-1, -1, -1, 4}}, // partial news
        {false, false, false, false, false, false, false, 2, 0, false, {-1, -1, -1, 1}},
        {false, false, false, false, false, false, false, 9, 0, false, {-1, -1, -1, 2}},
    };
    for (const auto& c : cases) {
        ArticleRow row;
        row.outgoing = c.outgoing;
        row.mail = c.mail;
        row.sendFailed = c.sendFailed;
        row.retrievalMarked = c.marked;
        row.leadFlags[0] = c.a;
        row.leadFlags[1] = c.as;
        row.incomplete = c.incomplete;
        row.rowState = c.state;
        row.mark = c.watch;
        row.kept = c.kept;
        int icons[4];
        ArticleListPane::StatusIcons(row, icons);
        EXPECT_EQ(std::vector<int>(icons, icons + 4), std::vector<int>(c.icons, c.icons + 4)) << c.state;
    }
    ArticleRow queued;
    queued.rowState = ARS_Queued;
    queued.active = true;
    EXPECT_EQ(ArticleListPane::BodyIcon(queued), 12);
    EXPECT_EQ(m_pane->GetIconStrip().ColumnCount(), 4);
    EXPECT_EQ(m_pane->GetGlyphStrip().ColumnCount(), 1);
    EXPECT_GT(m_pane->GetGlyphStrip().Size().x, 0);
}

TEST_F(ArticleListPaneTest, TheDeletionDateStandsInOnlyWhereThereIsOne)
{
    ArticleRow row;
    row.date = 1000000000;
    row.time = 0;
    const std::string own = m_pane->DateText(row);
    row.time = 1100000000;
    // Not sorted by deletion date: the own date.
    EXPECT_EQ(m_pane->DateText(row), own);
    // Sorted by deletion date: the deletion date, and the own date without one.
    int32_t code = 0;
    while (code < 64 && SortOrder(code).GetKey() != SortKey::DateDel)
        ++code;
    ASSERT_LT(code, 64);
    m_pane->SetSortCode(code);
    EXPECT_NE(m_pane->DateText(row), own);
    row.time = 0;
    EXPECT_EQ(m_pane->DateText(row), own);
    // A row stored without a date (a message with no or an unreadable Date field)
    // shows none, not 1970.
    row.date = 0;
    EXPECT_EQ(m_pane->DateText(row), "");
}

// A Date folded over two lines, as some mail programs write a long one, reaches the
// date column like an unfolded one: the header is read from the message text, the row
// added to the folder shown, and its column text compared.
TEST_F(ArticleListPaneTest, AFoldedDateReachesTheDateColumn)
{
    // Tue, 14 Nov 2023 22:13:20 +0000 is 1700000000.
    ArticleRow expected;
    expected.date = 1700000000;
    const std::string want = m_pane->DateText(expected);
    const char* headers[] = {
        "From: a@example.org\r\nSubject: folded\r\nMessage-ID: <fold1@x>\r\nDate: Wed, 15 Nov 2023\r\n"
        " 00:13:20 +0200\r\n\r\nText.\r\n",
        "From: a@example.org\r\nSubject: folded\r\nMessage-ID: <fold2@x>\r\nDate:\r\n\tTue, 14 Nov 2023 "
        "17:13:20\r\n -0500 (EST)\r\n\r\nText.\r\n",
        "From: a@example.org\r\nSubject: one line\r\nMessage-ID: <fold3@x>\r\nDate: Tue, 14 Nov 2023 22:13:20 "
        "+0000\r\n\r\nText.\r\n",
    };
    for (const char* text : headers) {
        std::istringstream in(text);
        LineCopier copier(in);
        MsgFields fields;
        ASSERT_TRUE(copier.ReadFields(fields));
        ArticleRec record;
        m_list->PrepareMessage(fields, record, nullptr, 1, false, 0, nullptr, 0, false, false);
        int32_t row = m_list->AddMessage(-1, 0, record, 1);
        ASSERT_GE(row, 0);
        EXPECT_EQ(m_pane->DateText(m_list->GetRow(row, false)), want) << text;
    }
}

TEST_F(ArticleListPaneTest, NextUnreadLandsOnTheHeadOrOpensTheThread)
{
    m_list->SetReadAll(true);
    m_list->SetRead(3, false);  // <d>, inside the collapsed first thread
    Select(0);
    int row = -1;
    int32_t position = -1;
    SetParamInt(PRM_Browser_ExpandNewThread, 0);
    ASSERT_TRUE(m_view->FindNextUnread(true, false, false, false, row, position));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(Lines(), 3);
    SetParamInt(PRM_Browser_ExpandNewThread, 2);
    ASSERT_TRUE(m_view->FindNextUnread(true, false, false, false, row, position));
    EXPECT_EQ(Lines(), 7);
    EXPECT_EQ(MsgIdAt(row), "<d>");
}

// A folder update in flight: the list waits for it (the waiter keeps events flowing,
// so the finishing step posted to the UI thread runs) and then shows the result.
class PumpingWaiter : public FolderUpdateWaiter {
public:
    void WaitForUpdate(FolderId) override
    {
        ++waits;
        uitest::PumpUntil([this] { return done; }, 5000);
    }
    void Done(FolderId) override { done = true; }
    int waits = 0;
    bool done = false;
};

TEST_F(ArticleListPaneTest, AttachWaitsForAMergeInFlightWithoutBlockingItsEnd)
{
    PumpingWaiter waiter;
    FolderUpdateWaiter* previous = SetFolderUpdateWaiter(&waiter);
    m_pane->ShowFolder(ArticleList::MakeKey(0x77), false, false, false, false);
    m_list->BeginUpdate();
    ArticleList* list = m_list;
    std::thread merge([list] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The finishing step runs on the UI thread.
        wxTheApp->CallAfter([list] { list->EndUpdate(); });
    });
    EXPECT_TRUE(m_pane->ShowFolder(ArticleList::MakeKey(kFolder), false, false, false, false));
    merge.join();
    EXPECT_GE(waiter.waits, 1);
    EXPECT_FALSE(m_list->IsUpdating());
    EXPECT_EQ(Lines(), 3);
    SetFolderUpdateWaiter(previous);
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

TEST_F(ArticleListPaneTest, ScreenshotShowsThreadedRows)
{
    // The first thread open, the other closed; a watched, a kept and an unread row.
    m_view->ExpandThread(0, false);
    BitSet rows;
    rows.Set(0);
    m_list->SetWatch(rows, 0, 1, false);
    BitSet kept;
    kept.Set(3);
    m_list->SetKeep(kept, true);
    m_list->SetReadAll(true);
    m_list->SetRead(2, false);
    m_list->SetRead(7, false);
    Select(2);
    m_window->GetBrowseClient()->ActivatePane(m_pane);
    m_pane->GetBrowser()->Refresh();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(Lines(), 7);
    uitest::Screenshot(m_frame, "BrowseWinMessageList");
}

// Mail in three scripts arrives in a Western folder of a reader who has set up
// nothing: the locales are those a first start creates. Each row is stored in the
// locale whose page shows its subject and drawn through that page.
TEST_F(ArticleListPaneTest, ScreenshotShowsSubjectsInThreeScripts)
{
    testsupport::ShippedLocales locales;
    ASSERT_GE(TheFontMgr().Locales().size(), 4u);
    ASSERT_EQ(TheFontMgr().Locales()[0].charset.local->GetName(), "cp1252");
    struct Mail {
        const char* subject;
        const char* from;
        const char* shown;  // UTF-8
    } mails[] = {
        {"=?ISO-2022-JP?B?GyRCMnE1RCRONUQ7dk8/GyhC?=", "=?shift_jis?B?jlKTYw==?= <yamada@example.jp>",
         "\u4F1A\u8B70\u306E\u8B70\u4E8B\u9332"},
        {"=?iso-8859-7?B?yuHr5+zd8eEg6vzz7OU=?=", "Nikos <nikos@example.gr>",
         "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5"},
        {"=?koi8-r?B?69XS0yDQ0s/H0sHNzcnSz9fBzsnR?=", "=?utf-8?B?0JjQstCw0L0=?= <ivan@example.ru>",
         "\u041A\u0443\u0440\u0441 \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0438\u0440\u043E\u0432"
         "\u0430\u043D\u0438\u044F"},
    };
    // Received as the mail check receives them: stored whole, then listed.
    MailTaskStream stream(nullptr, false);
    stream.SetFolder(std::make_shared<FolderMailList>(kFolder));
    const int32_t first = m_list->GetRowCount();
    for (const Mail& mail : mails) {
        const std::string text = std::string("From: ") + mail.from + "\r\nSubject: " + mail.subject +
                                 "\r\nDate: Tue, 14 Nov 2023 22:13:20 +0000\r\nMIME-Version: 1.0\r\n\r\nText.\r\n";
        stream.Init(nullptr, false);
        stream.ConsumePlain(text.data(), text.size());
        stream.Finish();
        const int32_t row = m_list->GetRowCount() - 1;
        ASSERT_EQ(row, first + int32_t(&mail - mails));
        const ArticleRow shown = m_list->GetRow(row, true);
        EXPECT_NE(shown.locale, 0) << mail.subject;
        // What the list draws: the stored subject read through the row's locale.
        EXPECT_EQ(platform::Utf16ToUtf8(RowTextToWide(shown.header->GetSubject(), shown.locale)), mail.shown)
            << mail.subject;
    }
    m_list->SetReadAll(true);
    // The list shown afresh, as the folder is when chosen again.
    m_pane->ShowFolder(ArticleList::MakeKey(0x77), false, false, false, false);
    ASSERT_TRUE(m_pane->ShowFolder(ArticleList::MakeKey(kFolder), false, false, false, false));
    m_view = m_pane->GetView();
    m_list = m_view->GetArticleList();
    ASSERT_TRUE(uitest::PumpUntil([this] { return Lines() == 6; }, 3000)) << Lines();
    m_window->GetBrowseClient()->ActivatePane(m_pane);
    m_pane->GetBrowser()->Refresh();
    wxTheApp->ProcessIdle();
    uitest::Screenshot(m_frame, "BrowseWinMessageListScripts");
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

TEST_F(ArticleListPaneTest, FindRevealsAHiddenMatchAndMakesItCurrent)
{
    EXPECT_TRUE(m_pane->CanFind());
    // From the start: the reply inside the collapsed thread; its thread opens.
    ASSERT_TRUE(m_pane->DoFind(true, "re: other", nullptr));
    EXPECT_EQ(MsgIdAt(Current()), "<g>");
    EXPECT_EQ(Lines(), 4);
    // From the row after the current one on.
    ASSERT_TRUE(m_pane->DoFind(false, "SINGLE", nullptr));
    EXPECT_EQ(MsgIdAt(Current()), "<h>");
    // Nothing after the last row.
    EXPECT_FALSE(m_pane->DoFind(false, "other", nullptr));
    EXPECT_EQ(MsgIdAt(Current()), "<h>");
    uint32_t title = 0, notFound = 0;
    int help = 0;
    m_pane->GetFindParams(title, notFound, help);
    EXPECT_EQ(title, 10444u);
    EXPECT_EQ(notFound, 10445u);
    EXPECT_EQ(help, 100);
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// Choosing the folder in the folder pane shows its messages in the list.
TEST_F(ArticleListPaneTest, TheFolderChosenInTheFolderPaneIsShown)
{
    m_pane->ShowFolder(ArticleList::MakeKey(0x77), false, false, false, false);
    ASSERT_EQ(Lines(), 0);
    BrowseWinClient* client = m_window->GetBrowseClient();
    auto* cabinet = dynamic_cast<CabinetPane*>(client->GetFolderPane());
    ASSERT_NE(cabinet, nullptr);
    int row = browsertest::CabinetRowOf(*cabinet, "Folder");
    ASSERT_GE(row, 0);
    cabinet->SelectRow(row);
    ASSERT_EQ(FolderRoleOf(cabinet).GetCurrentFolder(), kFolder);
    client->OpenFolderList(true, true, false, false, false);
    EXPECT_EQ(m_pane->GetFolder(), kFolder);
    EXPECT_EQ(Lines(), 3);
    EXPECT_EQ(client->GetCurrentPane(), m_pane);
}

// The folder pane's Mark All Read and Mark All Unread: every message of the selected
// folder, after the question for the chosen folders.
TEST_F(ArticleListPaneTest, TheFolderPaneMarksTheSelectedFoldersWhole)
{
    m_ints.emplace_back(PRM_Confirm_MarkAllRead, GetParamInt(PRM_Confirm_MarkAllRead));
    SetParamInt(PRM_Confirm_MarkAllRead, 1);
    auto* cabinet = dynamic_cast<CabinetPane*>(m_window->GetBrowseClient()->GetFolderPane());
    ASSERT_NE(cabinet, nullptr);
    const int row = browsertest::CabinetRowOf(*cabinet, "Folder");
    ASSERT_GE(row, 0);
    cabinet->SelectRow(row);
    auto unreadCount = [this] {
        int n = 0;
        for (int32_t p = 0; p < m_list->GetRowCount(); ++p)
            n += m_list->IsUnread(p);
        return n;
    };
    auto run = [cabinet](int id) {
        wxUpdateUIEvent update(id);
        cabinet->ProcessWindowEvent(update);
        EXPECT_TRUE(update.GetEnabled()) << id;
        wxCommandEvent command(wxEVT_MENU, id);
        cabinet->ProcessWindowEvent(command);
    };
    m_list->SetReadAll(false);
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(11226, ID_RESULT_NO).Answer(11228, ID_RESULT_YES);
    // The tip about the chosen folder comes first each time (until it is silenced).
    boxes.AnswerDialog("DLG_FOLDERSELECTIONTIPSINGLE", ID_RESULT_OK);
    run(CM_MARKALLREAD);
    EXPECT_EQ(unreadCount(), m_list->GetRowCount());
    boxes.Answer(11226, ID_RESULT_YES);
    run(CM_MARKALLREAD);
    EXPECT_EQ(unreadCount(), 0);
    run(CM_MARKALLUNREAD);
    EXPECT_EQ(unreadCount(), m_list->GetRowCount());
    EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{11226, 11226, 11228}));

    // Skipping the folder asks its own question, and Yes marks it without another.
    m_ints.emplace_back(PRM_Browser_SkipGroupMarksRead, GetParamInt(PRM_Browser_SkipGroupMarksRead));
    SetParamInt(PRM_Browser_SkipGroupMarksRead, 1);
    boxes.Answer(11224, ID_RESULT_YES);
    cabinet->SelectRow(row);
    wxCommandEvent skip(wxEVT_MENU, CM_SKIPNEWGROUP);
    cabinet->ProcessWindowEvent(skip);
    EXPECT_EQ(unreadCount(), 0);
    EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{11226, 11226, 11228, 11224}));
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

TEST_F(ArticleListPaneTest, ADropMovesTheRowsAndTheBrowseWindowUndoesIt)
{
    {
        CritSectLock lock(GetFolderMgr()->GetLock());
        FolderRec rec;
        rec.id = 0x55;
        rec.name = "Target";
        rec.state = FOLDER_LOADED;
        GetFolderMgr()->InsertRecord(rec);
    }
    InstallMessageTransfer();  // as the program's start-up does
    GetMessageListServices().moveMessages = m_services.moveMessages;
    ASSERT_TRUE(GetMessageListServices().moveMessages);
    Select(0);
    std::unique_ptr<DragDropInfo> info(m_view->CreateDragDropInfo(0));
    auto* payload = dynamic_cast<CopyArticleDragDropInfo*>(info.get());
    ASSERT_NE(payload, nullptr);
    payload->m_copy = true;
    payload->Drop(0x55);
    EXPECT_EQ(GetFolderMessageCount(0x55), 5);
    EXPECT_EQ(m_list->GetRowCount(), 8);
    MoveUndoList* undo = m_pane->GetUndoList();
    ASSERT_EQ(undo->GetCount(), 1u);
    EXPECT_EQ(undo->GetUndoKind(), MUK_Copy);
    EXPECT_TRUE(undo->Undo());
    EXPECT_EQ(GetFolderMessageCount(0x55), 0);
    UninstallMessageTransfer();
}

// The exit's housekeeping step empties the Trash (the fixture's folder here) with the
// exit's choices; its rows are decades old.
TEST_F(ArticleListPaneTest, TheExitStepEmptiesTheTrashWithTheExitsChoices)
{
    {
        CritSectLock lock(GetFolderMgr()->GetLock());
        FolderRec rec;
        rec.id = 0x56;
        rec.name = "Junk";
        rec.state = FOLDER_LOADED;
        GetFolderMgr()->InsertRecord(rec);
    }
    GetFolderMgr()->SetSpecialFolder(SFR_Trash, kFolder);
    GetFolderMgr()->SetSpecialFolder(SFR_Junk, 0x56);
    RunShutdownStep(ShutdownStep::EmptyTrashAndJunk, ExitOptions(false, false, false, 0, true, 0, false));
    EXPECT_EQ(m_list->GetRowCount(), 8);  // the Trash was not chosen
    RunShutdownStep(ShutdownStep::EmptyTrashAndJunk, ExitOptions(false, false, true, 30, true, 0, false));
    EXPECT_EQ(m_list->GetRowCount(), 0);
}

TEST_F(ArticleListPaneTest, DragWheelAndRowMenuGoToTheirTargets)
{
    // A drag carries the selection's positions, the hidden ones of a collapsed
    // thread too, and moves unless Ctrl made it a copy.
    Select(0);
    std::unique_ptr<DragDropInfo> info(m_view->CreateDragDropInfo(0));
    auto* payload = dynamic_cast<CopyArticleDragDropInfo*>(info.get());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->GetPositions().Count(), 5);
    EXPECT_FALSE(payload->CanDropOn(kFolder));
    EXPECT_TRUE(payload->CanDropOn(0x55));
    std::vector<std::pair<FolderId, bool>> moves;
    GetMessageListServices().moveMessages = [&moves](ArticleList&, const BitSet& rows, FolderId target, bool move,
                                                     wxWindow*) {
        EXPECT_EQ(rows.Count(), 5);
        moves.emplace_back(target, move);
    };
    payload->Drop(kFolder);
    payload->Drop(0x55);
    payload->m_copy = true;
    payload->Drop(0x56);
    EXPECT_EQ(moves, (std::vector<std::pair<FolderId, bool>>{{0x55, true}, {0x56, false}}));

    // Shift and the wheel move to the message pane (forwards) or the folder pane.
    BrowseWinClient* client = m_window->GetBrowseClient();
    EXPECT_FALSE(m_view->HandleWheel(120, false));
    EXPECT_TRUE(m_view->HandleWheel(120, true));
    EXPECT_EQ(client->GetCurrentPane(), client->GetMessagePane());
    EXPECT_TRUE(m_view->HandleWheel(-120, true));
    EXPECT_EQ(client->GetCurrentPane(), client->GetFolderPane());

    // The right button activates the list and asks for the folder kind's row menu.
    std::vector<std::string> menus;
    auto popup = GetMessageListServices().popupRowMenu;
    GetMessageListServices().popupRowMenu = [&menus](wxWindow*, const char* name, const wxPoint&) {
        menus.push_back(name);
    };
    EXPECT_FALSE(m_view->OnRowAction(LIST_ACTION_RIGHT, 0, 0, wxPoint(5, 5)));
    GetMessageListServices().popupRowMenu = popup;
    EXPECT_EQ(menus, std::vector<std::string>{"SPEEDMENU_ARTICLELIST"});
    // The row menus of every folder kind are in the resource archive, with the
    // marking commands.
    for (const char* name : {"SPEEDMENU_ARTICLELIST", "SPEEDMENU_TRASHLIST", "SPEEDMENU_JUNKLIST"}) {
        std::unique_ptr<wxMenu> menu(Resources::LoadMenu(name));
        ASSERT_TRUE(menu) << name;
        EXPECT_NE(menu->FindItem(CM_MARKREAD), nullptr) << name;
    }
    EXPECT_EQ(client->GetCurrentPane(), m_pane);
    // Space is the single-key view, handled; Enter is not the list's.
    EXPECT_TRUE(m_view->OnRowAction(LIST_ACTION_SPACE, 0, 0, wxPoint()));
    EXPECT_FALSE(m_view->OnRowAction(LIST_ACTION_ENTER, 0, 0, wxPoint()));
    // Enter is the browser's key of the open command, which the pane in front takes.
    const std::vector<wxAcceleratorEntry> keys = LoadAcceleratorEntries("ACCEL_BROWSER");
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const wxAcceleratorEntry& key) {
        return key.GetFlags() == wxACCEL_NORMAL && key.GetKeyCode() == WXK_RETURN && key.GetCommand() == CM_VIEWOPEN;
    }));
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// Coming back to a folder puts the current message back when the setting asks. The
// state is kept per desk row (the key's sixth word): the folders stand on rows 1 and 2.
TEST_F(ArticleListPaneTest, ReturningToAFolderRestoresItsCurrentMessage)
{
    const DocKey key = ArticleList::MakeKey(kFolder, 0, 1);
    for (bool save : {true, false}) {
        SCOPED_TRACE(save);
        SetParamInt(PRM_Browser_SaveFolderState, save);
        ASSERT_TRUE(m_pane->ShowFolder(key, true, false, false, true));
        m_view->ExpandThread(0, false);
        Select(3);  // <d>, inside the first thread
        m_pane->ShowFolder(ArticleList::MakeKey(0x77, 0, 2), false, false, false, false);
        EXPECT_EQ(Lines(), 0);
        // Threads start collapsed again; the saved message is revealed.
        ASSERT_TRUE(m_pane->ShowFolder(key, false, false, false, true));
        if (save) {
            EXPECT_EQ(MsgIdAt(Current()), "<d>");
            EXPECT_EQ(Lines(), 7);
        } else {
            EXPECT_EQ(Current(), 0);
            EXPECT_EQ(Lines(), 3);
        }
    }
    // The same key again changes nothing.
    EXPECT_FALSE(m_pane->ShowFolder(key, false, false, false, true));

    // Opened from no desk row, the folder keeps no state: it opens at its start.
    SetParamInt(PRM_Browser_SaveFolderState, 1);
    const DocKey loose = ArticleList::MakeKey(kFolder);
    m_pane->ShowFolder(ArticleList::MakeKey(0x77, 0, 2), false, false, false, false);
    ASSERT_TRUE(m_pane->ShowFolder(loose, false, false, false, true));
    m_view->ExpandThread(0, false);
    Select(3);
    m_pane->ShowFolder(ArticleList::MakeKey(0x77, 0, 2), false, false, false, false);
    ASSERT_TRUE(m_pane->ShowFolder(loose, false, false, false, true));
    EXPECT_EQ(Current(), 0);
}

TEST_F(ArticleListPaneTest, PositionsFromOutsideBecomeCurrent)
{
    const DocKey key = ArticleList::MakeKey(kFolder);
    // Opening the folder at a message inside a collapsed thread reveals it.
    m_pane->OpenFolderAt(key, 6, -1);
    EXPECT_EQ(MsgIdAt(Current()), "<g>");
    int32_t position = -1;
    const DocKey message = m_pane->GetCurrentMessage(position);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(message[2], kFolder);
    long current = 0, total = 0;
    m_pane->GetItemCounts(current, total);
    EXPECT_EQ(total, Lines());
    EXPECT_EQ(current, Current() + 1);

    // The message pane's position: revealed only when ExpandFromBody says so.
    m_view->CollapseAll();
    SetParamInt(PRM_Browser_ExpandFromBody, 0);
    m_pane->GoToPosition(key, 3);
    EXPECT_EQ(Current(), 0);  // the collapsed thread that holds it
    EXPECT_EQ(Lines(), 3);
    SetParamInt(PRM_Browser_ExpandFromBody, 1);
    m_pane->GoToPosition(key, 3);
    EXPECT_EQ(MsgIdAt(Current()), "<d>");
    // Then an action: collapse all keeps the thread's line current ...
    m_pane->GoToPositionAndAct(3, key, 3);
    EXPECT_EQ(Lines(), 3);
    EXPECT_EQ(Current(), 0);
    // ... expanding all makes the position current again.
    m_pane->GoToPositionAndAct(1, key, 6);
    EXPECT_EQ(Lines(), 8);
    EXPECT_EQ(MsgIdAt(Current()), "<g>");
    // A position of another list is ignored.
    m_pane->GoToPosition(ArticleList::MakeKey(0x77), 0);
    EXPECT_EQ(MsgIdAt(Current()), "<g>");
}

TEST_F(ArticleListPaneTest, NextUnreadInTheThreadOpensACollapsedHead)
{
    m_list->SetReadAll(true);
    m_list->SetRead(4, false);  // <e>, last of the first thread
    m_list->SetRead(7, false);  // <h>, a thread of its own
    Select(0);
    int row = -1;
    ASSERT_TRUE(m_view->FindNextUnreadInThread(row));
    EXPECT_EQ(Lines(), 7);
    EXPECT_EQ(MsgIdAt(row), "<e>");
    // From the thread's last row nothing further in the thread.
    Select(row);
    EXPECT_FALSE(m_view->FindNextUnreadInThread(row));
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// A change of the message views rebuilds the rows unless a filter is shown; a change
// of the indent is measured again at the next paint.
TEST_F(ArticleListPaneTest, SettingChangesRebuildOrRemeasure)
{
    m_view->ExpandThread(0, false);
    ASSERT_EQ(Lines(), 7);
    m_pane->OnParamsChangedIds({PRM_Notify_MessageViews});
    EXPECT_EQ(Lines(), 3);  // built afresh: threads start collapsed

    BitSet shown;
    shown.Set(7);
    m_view->ShowFilter(shown, "one");
    m_pane->OnParamsChangedIds({PRM_Notify_MessageViews});
    EXPECT_EQ(Lines(), 1);
    EXPECT_TRUE(m_view->IsFilterActive());

    SetParamInt(PRM_Browser_FollowUpIndent, 2);
    m_pane->OnParamsChangedIds({PRM_Browser_FollowUpIndent});
    wxBitmap bitmap(900, 20);
    wxMemoryDC dc(bitmap);
    m_pane->PaintContents(dc, 0, false, false, false, wxRect(0, 0, 900, 20), wxRect(0, 0, 900, 20));
    const int two = m_pane->GetIndentStep();
    SetParamInt(PRM_Browser_FollowUpIndent, 4);
    m_pane->PaintContents(dc, 0, false, false, false, wxRect(0, 0, 900, 20), wxRect(0, 0, 900, 20));
    EXPECT_EQ(m_pane->GetIndentStep(), two);  // not told yet
    m_pane->OnParamsChangedIds({PRM_Browser_FollowUpIndent});
    m_pane->PaintContents(dc, 0, false, false, false, wxRect(0, 0, 900, 20), wxRect(0, 0, 900, 20));
    EXPECT_EQ(m_pane->GetIndentStep(), 2 * two);
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// The header's buttons are hidden, not clipped, when their column is too narrow; the
// right-click menus follow where the buttons were drawn.
TEST_F(ArticleListPaneTest, HeaderButtonsAndMenusFollowTheColumnWidths)
{
    auto* header = dynamic_cast<ArticleListHeaderWin*>(m_pane->GetListHeader());
    ASSERT_NE(header, nullptr);
    auto paint = [&](int sizeWidth, int subjectWidth) {
        const int sizeStart = 60;
        const int starts[4] = {header->PixelsToUnits(sizeStart), header->PixelsToUnits(sizeStart + sizeWidth),
                               header->PixelsToUnits(sizeStart + sizeWidth + subjectWidth),
                               header->PixelsToUnits(sizeStart + sizeWidth + subjectWidth + 100)};
        header->SetColumnPositions(starts);
        header->Refresh();
        header->Update();
        wxTheApp->ProcessIdle();
    };
    paint(150, 400);
    ASSERT_TRUE(uitest::PumpUntil([&] { return header->GetViewsButton()->IsShown(); }));
    EXPECT_TRUE(header->GetThreadButton()->IsShown());
    const int threadEnd = header->GetThreadAreaEnd();
    ASSERT_GT(threadEnd, 0);
    EXPECT_STREQ(header->MenuAt(ArticleListPane::ColSize, threadEnd - 1, false), "SPEEDMENU_THREADBUTTON");
    EXPECT_STREQ(header->MenuAt(ArticleListPane::ColSize, threadEnd + 1, false), "SPEEDMENU_SORTSIZE");
    const int viewsStart = header->GetViewsStart();
    EXPECT_STREQ(header->MenuAt(ArticleListPane::ColSubject, viewsStart, false), "SPEEDMENU_VIEWMESSAGES");
    EXPECT_STREQ(header->MenuAt(ArticleListPane::ColSubject, 1, false), "SPEEDMENU_SORTSUBJECT");
    EXPECT_STREQ(header->MenuAt(ArticleListPane::ColDate, 5, true), "SPEEDMENU_SORTDATETRASH");
    EXPECT_STREQ(header->MenuAt(ArticleListPane::ColDate, 5, false), "SPEEDMENU_SORTDATE");
    // The least width of the subject column leaves room for the label, arrow and button.
    EXPECT_GE(header->UnitsToPixels(header->GetColumnMinWidth(ArticleListPane::ColSubject)),
              viewsStart + header->GetViewsButton()->GetSize().x);

    // Too narrow for either button: both hidden.
    paint(10, 30);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !header->GetViewsButton()->IsShown(); }));
    EXPECT_FALSE(header->GetThreadButton()->IsShown());
}

// A left click sorts the folder by the column; the date label follows the order.
TEST_F(ArticleListPaneTest, HeaderClickSortsByTheColumn)
{
    auto* header = dynamic_cast<ArticleListHeaderWin*>(m_pane->GetListHeader());
    ASSERT_NE(header, nullptr);
    wxMouseEvent event(wxEVT_LEFT_UP);
    m_pane->OnColumnClick(event, ArticleListPane::ColSubject, 1, false);
    EXPECT_EQ(SortOrder(m_pane->GetSortCode()).GetKey(), SortKey::Subject);
    EXPECT_EQ(header->GetSortColumn(), ArticleListPane::ColSubject);
    EXPECT_EQ(header->GetSortCode(), m_pane->GetSortCode());
    // A right click with no menu service shows nothing and changes nothing.
    const int32_t code = m_pane->GetSortCode();
    GetMessageListServices().popupRowMenu = nullptr;
    m_pane->OnColumnClick(event, ArticleListPane::ColDate, 1, true);
    EXPECT_EQ(m_pane->GetSortCode(), code);
}

// Message > Message Locale: a single row's dialog starts at the row's own locale (the
// folder's row while it has none), the locale chosen goes to every selected message,
// the hidden members of a collapsed thread too, and Cancel changes nothing.
TEST_F(ArticleListPaneTest, MessageLocaleGoesToEverySelectedMessage)
{
    testsupport::ShippedLocales locales;
    const std::vector<MsgLocale>& all = TheFontMgr().Locales();
    ASSERT_GE(all.size(), 3u);
    std::vector<std::optional<uint32_t>> presets;
    uint32_t choose = 0;
    int answer = wxID_OK;
    // The dialog runs, its choice is made as a person makes it, and it ends with the
    // answer.
    const MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        auto* dialog = dynamic_cast<SelectLocaleDlg*>(request.parent);
        LocaleComboBox* choice = dialog ? FindLocaleComboBox(dialog, SelectLocaleDlg::ID_LOCALE) : nullptr;
        if (!choice)
            return int(ID_RESULT_CANCEL);
        presets.push_back(choice->GetSelectedLocale());
        dialog->CallAfter([&, dialog, choice] {
            choice->Select(choose);
            if (presets.size() == 1)
                uitest::Screenshot(dialog, "MessageLocale");
            dialog->EndModal(answer);
        });
        return request.runDialog();
    });
    auto localeAt = [&](int32_t position) { return int(m_list->GetRow(position, false).locale); };
    const int second = int(all[1].uid & 0xFF);
    const int third = int(all[2].uid & 0xFF);

    ASSERT_EQ(MsgIdAt(2), "<h>");
    Select(2);
    EXPECT_TRUE(Enabled(CM_MESSAGELOCALE));
    choose = all[1].uid;
    Run(CM_MESSAGELOCALE);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0], std::nullopt);
    EXPECT_EQ(localeAt(7), second);

    choose = all[2].uid;
    answer = wxID_CANCEL;
    Run(CM_MESSAGELOCALE);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[1], std::optional<uint32_t>(all[1].uid));
    EXPECT_EQ(localeAt(7), second);

    // The single row and the collapsed thread of <f>, <g>: several rows start at the
    // folder's row.
    answer = wxID_OK;
    Select(2);
    m_view->selection.Set(1);
    Run(CM_MESSAGELOCALE);
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[2], std::nullopt);
    for (int32_t position : {5, 6, 7})
        EXPECT_EQ(localeAt(position), third) << position;
    EXPECT_EQ(localeAt(0), 0);
    SetMessageBoxHook(previous);
}

} // namespace
} // namespace browsertest
