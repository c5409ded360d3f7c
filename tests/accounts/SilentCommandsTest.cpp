// Commands of the main window's menus where they have nothing to act on: each is
// greyed, or acts, or says in the status bar why it does nothing. Driven as the menus
// drive them, through the main window with the program's own wiring, over a folder of
// two threads and a single message shown in the message list.
#include "articles/ArticleList.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/data/ArticleListData.h"
#include "browser/cabinet/CabinetPane.h"
#include "browser/cabinet/DeskView.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/ArticleListWinView.h"
#include "browser/list/MessageListServices.h"
#include "filters/search/SearchDlg.h"
#include "filters/search/SearchHistory.h"
#include "routing/training/TrainingCommands.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/RecordingRetrieval.h"
#include "tests/articles/SortFixture.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/browser/DeskFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/statusbr.h>

#include <functional>
#include <optional>

namespace silentcommands {

// The focus where the test puts it.
class FocusFrame : public PelboMainWinX {
public:
    // Null until SetUp points it at the message list pane. A case that needs the folder pane in
    // front changes it, and it then stays changed for the cases that follow.
    wxWindow* focus = nullptr;
    wxWindow* FindFocusedWindow() const override { return focus; }
};

// SetUp saves whatever global state it replaces (settings blocks, parameters, message list
// services, body retrieval) before touching it, and TearDown puts it back once the windows are
// gone. A new global changed in SetUp needs both halves, or it leaks into later tests of the same
// process.
class SilentCommandsTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();
        uitest::UseBuiltArchive();
        // Each block is saved as an optional before being emptied. One that did not exist is
        // restored as an empty string through value_or.
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"}) {
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
            SetIniXmlBlock(block, "");
        }
        // This list must name each parameter set below, since TearDown restores only what was
        // recorded here.
        for (ParamId id : {PRM_View_AutoOpenMode, PRM_View_RestoreWindows, PRM_Browser_CollapseThreads,
                           PRM_Online_AutoView, PRM_Browser_SmartView, PRM_Browser_ExpandNewThread})
            m_ints.emplace_back(id, GetParamInt(id));
        SetParamInt(PRM_View_AutoOpenMode, 0);
        SetParamInt(PRM_View_RestoreWindows, 1);
        SetParamInt(PRM_Browser_CollapseThreads, 1);
        SetParamInt(PRM_Online_AutoView, 0);
        SetParamInt(PRM_Browser_SmartView, 0);
        SetParamInt(PRM_Browser_ExpandNewThread, 0);
        MDIWinClass::ForgetDefaults();
        // Copied before InstallTrainingCommands and the command binding run, so that TearDown's
        // assignment brings back the table as it was before them.
        m_services = GetMessageListServices();
        InstallTrainingCommands();
        // The recorder is a member of the fixture, so the previous retrieval has to be reinstated
        // before the fixture dies. Otherwise the global pointer would dangle.
        m_previousRetrieval = SetBodyRetrieval(&m_retrieval);
        // With no search entries left from an earlier test, the Search Next case really starts
        // with nothing searched.
        GlobalSearchStatics::Reset();
        GlobalSearchStatics::Get().SetEntries({});

        const std::vector<articlestest::MessageSpec> specs = sortfixture::TwoThreadsAndASingle();
        // The thread hashes and the unsorted mark are written into the index file after Build has
        // made it and before m_holder opens the list and has it resorted.
        Build(specs);
        sortfixture::SetThreadHashes(PathOf("IDX"), specs);
        sortfixture::MarkIndexUnsorted(PathOf("IDX"), specs.size());
        sortfixture::ResetFolderMgrWith({kFolder});
        browsertest::DestroyDeskMgr();
        m_holder = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
        m_holder->GetArticleList()->ResortIfNeeded(-1);

        // The application's table, the last stop behind the frame in the program.
        BindAppCommands(&m_app);
        CreateGlobalCmdHandlers();
        m_frame = new FocusFrame();
        m_frame->SetSize(0, 0, 1000, 700);
        m_frame->Show();
        m_window = browsetest::OpenLaidOutBrowser(900, 600);
        ASSERT_NE(m_window, nullptr);
        m_pane = browsetest::ShowFolderInListPane(m_window, kFolder);
        ASSERT_NE(m_pane, nullptr);
        m_list = m_pane->GetView()->GetArticleList();
        ASSERT_NE(m_list, nullptr);
        // The message list is in front by default, so the thread commands are tried there.
        m_frame->focus = m_pane;
    }
    void TearDown() override
    {
        // The Search Next case leaves its dialog open, because the test body only looks for it.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* search = dynamic_cast<SearchDlg*>(window))
                search->SaveAndClose();
        // TearDown also runs when an ASSERT stops SetUp, so the frame may not exist yet.
        if (m_frame)
            m_frame->Destroy();
        // Destroy only schedules a top-level window for deletion, and idle processing carries it
        // out. The frame is therefore gone before the handlers, the list and the folder manager
        // are taken down.
        wxTheApp->ProcessIdle();
        DestroyGlobalCmdHandlers();
        m_holder.reset();
        sortfixture::ResetFolderMgr();
        browsertest::DestroyDeskMgr();
        SetBodyRetrieval(m_previousRetrieval);
        GetMessageListServices() = m_services;
        GlobalSearchStatics::Reset();
        MDIWinClass::ForgetDefaults();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text.value_or(""));
        for (auto& [id, value] : m_ints)
            SetParamInt(id, value);
        FolderTest::TearDown();
    }

    // The menu item's state as the main window's menus ask for it (the application
    // answers its own commands; an update nobody answers leaves an item enabled).
    bool Enabled(int id)
    {
        wxUpdateUIEvent update(id);
        if (!m_app.ProcessEvent(update))
            m_frame->ProcessEvent(update);
        // GetSetEnabled is false when no handler called Enable, and that counts as enabled. A
        // Greyed result thus needs a handler that explicitly called Enable(false).
        return !update.GetSetEnabled() || update.GetEnabled();
    }
    void Run(int id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        // The application's table gets the command only if the frame left it unprocessed, so a
        // command runs once.
        if (!m_frame->ProcessEvent(command))
            m_app.ProcessEvent(command);
    }
    std::string Status() { return WxToAnsi(m_frame->GetStatusBar()->GetStatusText()); }
    // Counts displayed rows, not messages. Expanding a thread raises it and collapsing one lowers
    // it, which is how the cases detect an effect.
    int Lines() { return m_pane->GetView()->CountRows(); }
    int RowOf(const char* messageId)
    {
        // Only displayed rows are searched, each mapped to its position in the list. A message
        // hidden in a collapsed thread gives -1, just like an absent one.
        ArticleListWinView* view = m_pane->GetView();
        for (int row = 0; row < view->CountRows(); ++row)
            if (m_list->GetMsgIdText(view->PositionOfRow(row)) == messageId)
                return row;
        return -1;
    }
    // Sets both the current row and the selection, replacing the old selection so that exactly one
    // row is selected. The row must not be negative, as it is cast to unsigned.
    void Select(int row)
    {
        m_pane->GetBrowser()->SetCurrentRow(row, false);
        m_pane->GetView()->selection = BitSet();
        m_pane->GetView()->selection.Set(uint32_t(row));
    }
    // Null when the folder pane is of another class; Cabinet passes that null on.
    CabinetPane* CabinetWindow() { return dynamic_cast<CabinetPane*>(m_window->GetBrowseClient()->GetFolderPane()); }
    DeskView* Cabinet()
    {
        CabinetPane* cabinet = CabinetWindow();
        return cabinet ? cabinet->GetModel() : nullptr;
    }

    // Created with new and released through Destroy, never deleted directly. The window, pane and
    // list pointers below are borrowed.
    FocusFrame* m_frame = nullptr;
    BrowseWin* m_window = nullptr;
    ArticleListPane* m_pane = nullptr;
    ArticleList* m_list = nullptr;
    wxEvtHandler m_app;
    std::unique_ptr<sortfixture::HintLog> m_holder;
    MessageListServices m_services;
    articlestest::RecordingRetrieval m_retrieval;
    BodyRetrieval* m_previousRetrieval = nullptr;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    std::vector<std::pair<ParamId, int32_t>> m_ints;
};

// Greyed: the command is disabled and not run. Acts: it is enabled and the case's acted check must
// hold. Says: it is enabled and the status bar must show the case's message.
enum Expected { Greyed, Acts, Says };

// The cases share one window and run in order, each starting from what the last one left. Expand
// on row 0 takes the list above 3 rows, the next case finds Expand greyed there, and Collapse from
// row 1, now inside that thread, shrinks the list again. Moving or removing a case can break those
// after it.
TEST_F(SilentCommandsTest, EachCommandIsGreyedOrActsOrSaysWhyNot)
{
    ASSERT_EQ(Lines(), 3);  // topic and other collapsed, single
    const int single = RowOf("<h>");
    ASSERT_GE(single, 0);
    struct Case {
        const char* what;
        int id;
        std::function<void()> setup;
        Expected expected;
        // Resource id of the expected text, read only for Says; the other cases pass 0.
        uint32_t says;                 // the status bar's message
        // Null when there is no effect to check beyond the state or the message.
        std::function<bool()> acted;   // what the command did
    };
    int linesBefore = 0;
    auto threadRow = [&](int row) {
        // The row is copied because this lambda runs later, from the loop, when threadRow's
        // argument is gone. The count is shared by reference, so acted compares with the value
        // taken just before the command.
        return [&, row] {
            Select(row);
            linesBefore = Lines();
        };
    };
    // The folder pane in front with its first row of the kind current (0 a desk, 1 a
    // folder without subfolders).
    int foldersBefore = 0;
    auto cabinetRow = [&](int kind) {
        return [&, kind] {
            // Nothing moves the focus back to the message list, so the cases using cabinetRow have
            // to come after the thread cases.
            m_frame->focus = CabinetWindow();
            DeskView* cabinet = Cabinet();
            ASSERT_NE(cabinet, nullptr);
            for (int row = 0; row < cabinet->GetCount(); ++row)
                if (cabinet->GetRowInfo(row).kind == kind) {
                    // The cases for kind 1 rely on the first folder row being a leaf, so a fixture
                    // that gave it subfolders would fail here rather than in a puzzling greyed
                    // check.
                    ASSERT_FALSE(kind == 1 && cabinet->GetRowInfo(row).hasChildren);
                    cabinet->SelectRow(row);
                    break;
                }
            foldersBefore = cabinet->GetCount();
        };
    };
    auto cabinetRows = [&] { return Cabinet()->GetCount(); };
    const Case cases[] = {
        {"Paste with no file on the clipboard", CM_EDITPASTE,
         [&] {
             ASSERT_TRUE(wxTheClipboard->Open());
             wxTheClipboard->Clear();
             wxTheClipboard->Close();
             // The folder pane's current row is the folder the files would go to.
             DeskView* cabinet = Cabinet();
             ASSERT_NE(cabinet, nullptr);
             // There is no break, so the last folder row ends up current.
             for (int row = 0; row < cabinet->GetCount(); ++row)
                 if (cabinet->GetRowInfo(row).kind == 1)
                     cabinet->SelectRow(row);
         },
         Says, 21530, nullptr},
        {"Retrieve Marked Bodies with none marked", CM_RETRIEVEMARKEDARTICLES, [] {}, Says, 21532, nullptr},
        {"Search Next with nothing searched", CM_GOTONEXTFOUNDMSG, [] {}, Acts, 0,
         [] {
             // The command hands back no pointer to the dialog, so its effect is found by looking
             // for a shown SearchDlg among the top-level windows.
             for (wxWindow* window : wxTopLevelWindows)
                 if (dynamic_cast<SearchDlg*>(window) && window->IsShown())
                     return true;
             return false;
         }},
        {"Expand Thread on a single message", CM_EXPAND, threadRow(single), Greyed, 0, nullptr},
        {"Expand Thread Fully on a single message", CM_SHOWFULLTHREAD, threadRow(single), Greyed, 0, nullptr},
        {"Collapse Thread on a single message", CM_COLLAPSE, threadRow(single), Greyed, 0, nullptr},
        {"Collapse Thread on a collapsed thread", CM_COLLAPSE, threadRow(0), Greyed, 0, nullptr},
        {"Expand Thread on a collapsed thread", CM_EXPAND, threadRow(0), Acts, 0,
         [&] { return Lines() > linesBefore; }},
        {"Expand Thread on the expanded thread", CM_EXPAND, threadRow(0), Greyed, 0, nullptr},
        {"Collapse Thread in the expanded thread", CM_COLLAPSE, threadRow(1), Acts, 0,
         [&] { return Lines() < linesBefore; }},
        {"Expand Thread Fully on a collapsed thread", CM_SHOWFULLTHREAD, threadRow(0), Acts, 0,
         [&] { return Lines() > linesBefore; }},
        {"Expand Thread Fully on the fully expanded thread", CM_SHOWFULLTHREAD, threadRow(0), Greyed, 0, nullptr},
        {"Cancel Retrieval with nothing queued", CM_CANCELBODIES, threadRow(single), Greyed, 0, nullptr},
        {"Cancel Retrieval of a queued message", CM_CANCELBODIES,
         [&] {
             Select(single);
             // The queued set is indexed by list position while the selection is indexed by row,
             // hence the conversion. The recorder must then hold exactly one cancellation.
             m_list->GetQueuedSet().Set(m_pane->GetView()->PositionOfRow(single));
         },
         Acts, 0, [&] { return m_retrieval.cancelled.size() == 1; }},
        {"Mark as Legitimate Mail on a news article", CM_ARTICLETRAINJUNK, threadRow(single), Greyed, 0, nullptr},
        {"Mark as Legitimate Mail on a received mail", CM_ARTICLETRAINJUNK,
         [&] {
             Select(single);
             const int32_t position = m_pane->GetView()->PositionOfRow(single);
             // The record is read, flagged and written back under the list's lock, keeping its
             // other fields. The flag stays set, so the news article case has to run before this
             // one.
             ArticleListLock lock(*m_list);
             ArticleRec rec;
             m_list->GetData()->ReadRecord(position, rec);
             rec.SetFlag(ArticleRec::FlagMail, true);
             m_list->GetData()->WriteRecord(position, rec);
         },
         Says, 21535, nullptr},  // its body is not here: nothing learned, and said so
        // The folder pane's Expand and Collapse act only where a row would change.
        {"Expand on a folder without subfolders", CM_EXPAND, cabinetRow(1), Greyed, 0, nullptr},
        {"Collapse on a folder without subfolders", CM_COLLAPSE, cabinetRow(1), Greyed, 0, nullptr},
        {"Expand All with nothing collapsed", CM_EXPANDALL, cabinetRow(1), Greyed, 0, nullptr},
        {"Collapse on a desk", CM_COLLAPSE, cabinetRow(0), Acts, 0, [&] { return cabinetRows() < foldersBefore; }},
        {"Collapse on the collapsed desk", CM_COLLAPSE, cabinetRow(0), Greyed, 0, nullptr},
        {"Collapse All with every desk collapsed", CM_COLLAPSEALL, cabinetRow(0), Greyed, 0, nullptr},
        {"Expand All with a desk collapsed", CM_EXPANDALL, cabinetRow(0), Acts, 0,
         [&] { return cabinetRows() > foldersBefore; }},
        {"Collapse All with the desks open", CM_COLLAPSEALL, cabinetRow(1), Acts, 0,
         [&] { return cabinetRows() < foldersBefore; }},
        {"Expand on the collapsed desk", CM_EXPAND, cabinetRow(0), Acts, 0,
         [&] { return cabinetRows() > foldersBefore; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        // Cleared so that a message left by an earlier case cannot satisfy a Says check.
        m_frame->GetStatusBar()->SetStatusText(wxString());
        const bool enabled = Enabled(c.id);
        EXPECT_EQ(enabled, c.expected != Greyed);
        // A menu would not send a greyed command, so it is not run. A command greyed unexpectedly
        // has already failed the check above.
        if (!enabled)
            continue;
        Run(c.id);
        if (c.expected == Says) {
            EXPECT_EQ(Status(), Resources::GetString(c.says));
        }
        if (c.acted) {
            EXPECT_TRUE(c.acted());
        }
    }
}

} // namespace silentcommands
