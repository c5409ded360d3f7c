// The folder pane's sort commands over a folder on disk (messages whose subjects and
// authors are written in several scripts, some keys equal): the rows of the folder
// come in the order each command names, the menus check the order in force, and the
// order is still the folder's after the program has closed and reopened it. Beside
// them, the property dialog over several selected folders: what it shows and what
// Apply gives each folder.
#include "browser/cabinet/CabinetPane.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/sort/SortOrder.h"
#include "base/Broadcast.h"
#include "base/ModalHook.h"
#include "browser/DeskMgr.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListPane.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/browser/DeskFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/Resources.h"
#include "ui/store/SchemeUi.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

namespace browsertest {
namespace {

using articlestest::MessageSpec;

constexpr FolderId kSortFolder = 0x2A;
constexpr FolderId kSortSecond = 0x2B;
constexpr FolderId kSortThird = 0x2C;

// What the commands asked of the user: tips and dialogs by layout, boxes by message id.
struct CabinetSortAsked {
    std::vector<std::string> dialogs;
    std::vector<long> boxes;
    MessageBoxHook previous;
    CabinetSortAsked()
    {
        previous = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            if (r.IsModalRun())
                dialogs.push_back(r.dialogName);
            else
                boxes.push_back(long(r.textId));
            return r.IsModalRun() ? int(ID_RESULT_OK) : int(wxID_OK);
        });
    }
    ~CabinetSortAsked() { SetMessageBoxHook(previous); }
};

// Seven messages, minutes apart:
//   <a> "apple"  by "Anna"   size 30      <e> "Яблоко" by "山田"   size 50
//   <b> "Zebra"  by "Émile"  size 10      <f> "日本"    by "Zoë"    size 40
//   <c> "Ωmega"  by "Борис"  size 20      <g> "Re: apple" (a reply to <a>) by "Ärger" size 5
//   <d> "арбуз"  by "anna"   size 10
class CabinetSortTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        for (ParamId id : {PRM_View_AutoOpenMode, PRM_View_RestoreWindows, PRM_Sort_ColumnDefault, PRM_Sort_Author,
                           PRM_Sort_Subject, PRM_Sort_Date, PRM_Article_ShowFullAddress})
            m_ints.emplace_back(id, GetParamInt(id));
        SetIniXmlBlock("Windows", "");
        SetIniXmlBlock("WindowDefaults", "");
        SetIniXmlBlock("FolderTree", "");
        SetIniXmlBlock("Desks", "");
        SetParamInt(PRM_View_AutoOpenMode, 0);
        SetParamInt(PRM_View_RestoreWindows, 1);
        SetParamInt(PRM_Article_ShowFullAddress, 0);
        MDIWinClass::ForgetDefaults();

        BuildFolder();
        DestroyDeskMgr();
        sortfixture::ResetFolderMgrWith({kSortFolder, kSortSecond, kSortThird}, 51);
        GetFolderMgr()->WriteFolderList();
        m_holder = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kSortFolder), true, false);
        m_holder->GetArticleList()->ResortIfNeeded(-1);

        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 900, 600);
        m_frame->Show();
        m_window = browsetest::OpenLaidOutBrowser(700, 500);
        ASSERT_NE(m_window, nullptr);
        m_pane = dynamic_cast<CabinetPane*>(m_window->GetBrowseClient()->GetFolderPane());
        ASSERT_NE(m_pane, nullptr);
        m_view = m_pane->GetModel();
        m_pane->ShowFolder({}, kSortFolder);
        ASSERT_EQ(m_pane->GetCurrentFolder(), kSortFolder);
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_holder.reset();
        DestroyDeskMgr();
        sortfixture::ResetFolderMgr();
        MDIWinClass::ForgetDefaults();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        for (auto& [id, value] : m_ints)
            SetParamInt(id, value);
        FolderTest::TearDown();
    }

    void BuildFolder()
    {
        auto spec = [](const char* id, const char* subject, const char* author, int32_t minute, int32_t size,
                       const char* refs = "") {
            MessageSpec s = sortfixture::Spec(id, subject, 1700000000 + 60 * minute, refs, false);
            s.author = author;
            s.size = size;
            return s;
        };
        const std::vector<MessageSpec> specs = {
            spec("<a>", "apple", "Anna", 10, 30),
            spec("<b>", "Zebra", "\xC3\x89mile", 20, 10),
            spec("<c>", "\xCE\xA9mega", "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", 30, 20),
            spec("<d>", "\xD0\xB0\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7", "anna", 40, 10),
            spec("<e>", "\xD0\xAF\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE", "\xE5\xB1\xB1\xE7\x94\xB0", 50, 50),
            spec("<f>", "\xE6\x97\xA5\xE6\x9C\xAC", "Zo\xC3\xAB", 60, 40),
            spec("<g>", "Re: apple", "\xC3\x84rger", 70, 5, "<a>"),
        };
        Build(specs);
        sortfixture::SetThreadHashes(PathOf("IDX"), specs);
    }

    // The folder's rows by Message-ID, in list order.
    std::string Rows(ArticleList& list)
    {
        std::string text;
        for (int32_t row = 0; row < list.GetRowCount(); ++row)
            text += list.GetMsgIdText(row).substr(1, 1);
        return text;
    }
    std::string Rows() { return Rows(*m_holder->GetArticleList()); }
    void Run(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_pane->GetEventHandler()->ProcessEvent(event);
    }
    struct Update {
        bool enabled, checked;
    };
    Update Ask(int id)
    {
        wxUpdateUIEvent event(id);
        m_pane->GetEventHandler()->ProcessEvent(event);
        return {!event.GetSetEnabled() || event.GetEnabled(), event.GetSetChecked() && event.GetChecked()};
    }
    int RowOf(FolderId folder)
    {
        for (int i = 0; i < m_view->GetCount(); ++i)
            if (m_view->GetRowInfo(i).kind == 1 && FolderId(m_view->GetRowInfo(i).id) == folder)
                return i;
        return -1;
    }

    PelboMainWinX* m_frame = nullptr;
    BrowseWin* m_window = nullptr;
    CabinetPane* m_pane = nullptr;
    DeskView* m_view = nullptr;
    std::unique_ptr<sortfixture::HintLog> m_holder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    std::vector<std::pair<ParamId, int32_t>> m_ints;
};

// Every order command puts the rows in its order: text keys compare lower-cased
// by character (Latin, Greek, Cyrillic, CJK), equal keys fall back to the date, and
// the threaded orders keep a reply under its thread. The order's own items are
// checked, and the choice is remembered for its column.
TEST_F(CabinetSortTest, EachOrderGivesItsRowSequence)
{
    CabinetSortAsked asked;
    ASSERT_EQ(Rows(), "abcdefg");  // flat by date, oldest first
    // The message list shows the folder: its header follows the order.
    auto* listPane = dynamic_cast<ArticleListPane*>(m_window->GetBrowseClient()->GetListPane());
    ASSERT_NE(listPane, nullptr);
    ListRoleOf(listPane).ShowFolder(kSortFolder, false, false, false, false);
    ASSERT_EQ(listPane->GetSortCode(), 51);
    struct Case {
        int command;
        int32_t code;
        const char* rows;
        int keyLabel;
    } cases[] = {
        {CM_SORTSUBJECTUP, 49, "agbcdef", CM_SORTKEYSUBJECT},
        {CM_SORTSUBJECTDOWN, 58, "fedcbga", CM_SORTKEYSUBJECT},
        {CM_SORTAUTHORUP, 50, "adfgbce", CM_SORTKEYAUTHOR},
        {CM_SORTAUTHORDOWN, 59, "ecbgfda", CM_SORTKEYAUTHOR},
        {CM_SORTSIZEUP, 53, "gbdcafe", CM_SORTKEYSIZE},
        {CM_SORTSIZEDOWN, 54, "efacdbg", CM_SORTKEYSIZE},
        {CM_SORTDATEDOWN, 52, "gfedcba", CM_SORTKEYDATE},
        {CM_SORTDATETHREADSUP, 60, "agbcdef", CM_SORTKEYDATE},
        {CM_SORTDATETHREADSNEWEST, 13, "agfedcb", CM_SORTKEYDATE},
        {CM_SORTSUBJECTTHREADSDOWN, 27, "fedcbag", CM_SORTKEYSUBJECT},
        {CM_SORTDATEUP, 51, "abcdefg", CM_SORTKEYDATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(Ask(c.command).enabled);
        Run(c.command);
        EXPECT_EQ(GetFolderMgr()->GetSortOrder(kSortFolder), c.code);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(listPane->GetSortCode(), c.code);
        EXPECT_TRUE(Ask(c.command).checked);
        EXPECT_TRUE(Ask(c.keyLabel).checked);
        for (int other : {CM_SORTSTATUSUP, CM_SORTKEYSTATUS, c.command == CM_SORTDATEUP ? CM_SORTDATEDOWN : CM_SORTDATEUP})
            EXPECT_FALSE(Ask(other).checked) << other;
        EXPECT_EQ(GetParamInt(SortOrder(c.code).GetKey() == SortKey::Date      ? PRM_Sort_Date
                              : SortOrder(c.code).GetKey() == SortKey::Subject ? PRM_Sort_Subject
                              : SortOrder(c.code).GetKey() == SortKey::Author  ? PRM_Sort_Author
                                                                               : PRM_Sort_Size),
                  c.code);
    }
    // One folder selected: the single-folder tip with the order commands.
    EXPECT_FALSE(asked.dialogs.empty());
    for (const std::string& dialog : asked.dialogs)
        EXPECT_EQ(dialog, "DLG_FOLDERSELECTIONTIPSINGLE");
    EXPECT_TRUE(asked.boxes.empty());
}

// The switch of threads keeps key and direction; the key items sort as a click on
// their column; the deletion date is offered only in the Trash and Junk folders; a
// column click of the message list reaches the selected folders.
TEST_F(CabinetSortTest, ThreadSwitchKeyItemsAndColumnClicks)
{
    CabinetSortAsked asked;
    EXPECT_FALSE(Ask(CM_SORTTHREADED).checked);
    Run(CM_SORTTHREADED);
    EXPECT_EQ(GetFolderMgr()->GetSortOrder(kSortFolder), 60);
    EXPECT_TRUE(Ask(CM_SORTTHREADED).checked);
    EXPECT_EQ(Rows(), "agbcdef");
    Run(CM_SORTTHREADED);
    EXPECT_EQ(GetFolderMgr()->GetSortOrder(kSortFolder), 51);
    EXPECT_TRUE(asked.dialogs.empty()) << "the switch shows no tip";

    // The author column last sorted descending comes back that way.
    SetParamInt(PRM_Sort_ColumnDefault, 1);
    SetParamInt(PRM_Sort_Author, 59);
    Run(CM_SORTKEYAUTHOR);
    EXPECT_EQ(GetFolderMgr()->GetSortOrder(kSortFolder), 59);
    EXPECT_EQ(Rows(), "ecbgfda");
    // Chosen again: nothing changes (no direction turned over).
    Run(CM_SORTKEYAUTHOR);
    EXPECT_EQ(GetFolderMgr()->GetSortOrder(kSortFolder), 59);

    EXPECT_FALSE(Ask(CM_SORTDATEDELETEDUP).enabled);
    EXPECT_FALSE(Ask(CM_SORTKEYDATEDELETED).enabled);
    EXPECT_TRUE(Ask(CM_SORTDATEUP).enabled);
    GetFolderMgr()->SetSpecialFolder(SFR_Trash, kSortFolder);
    EXPECT_TRUE(Ask(CM_SORTDATEDELETEDUP).enabled);
    EXPECT_TRUE(Ask(CM_SORTKEYDATEDELETED).enabled);
    GetFolderMgr()->SetSpecialFolder(SFR_Trash, 0);

    // Two folders selected: a column click sorts both.
    m_view->selection.Set(RowOf(kSortSecond));
    m_window->GetBrowseClient()->SetSortOrder(49);
    EXPECT_EQ(GetFolderMgr()->GetSortOrder(kSortFolder), 49);
    EXPECT_EQ(GetFolderMgr()->GetSortOrder(kSortSecond), 49);
    EXPECT_EQ(GetFolderMgr()->GetSortOrder(kSortThird), 51);
    EXPECT_EQ(Rows(), "agbcdef");
    EXPECT_EQ(GetParamInt(PRM_Sort_Subject), 49);
}

// The order is the folder's: after the program closed the folder and its list of
// folders, both come back with the rows in the chosen order.
TEST_F(CabinetSortTest, TheOrderSurvivesReopening)
{
    CabinetSortAsked asked;
    Run(CM_SORTAUTHORUP);
    ASSERT_EQ(Rows(), "adfgbce");
    m_frame->Destroy();
    m_frame = nullptr;
    wxTheApp->ProcessIdle();
    m_holder.reset();
    DestroyDeskMgr();
    sortfixture::ResetFolderMgr();

    FolderMgrX* folders = GetFolderMgr();
    for (FolderId id : {kSortFolder, kSortSecond, kSortThird}) {
        FolderRec placeholder;
        placeholder.id = id;
        folders->InsertRecord(placeholder);
    }
    folders->ReadFolderList();
    folders->MarkLoaded();
    EXPECT_EQ(folders->GetSortOrder(kSortFolder), 50);
    EXPECT_EQ(folders->GetSortOrder(kSortSecond), 51);
    ArticleListView reopened(ArticleList::MakeKey(kSortFolder), true, false);
    EXPECT_EQ(Rows(*reopened.GetArticleList()), "adfgbce");
}

// What the property dialog was given, and what it does before it closes.
struct CabinetPropsRun {
    std::string title;
    int mode = -1;
    bool training = false;
    uint32_t folder = 0;
    uint16_t markReadFlag = 0, markReadValue = 0, purgeFlag = 0;
    bool change = true;
    int runs = 0;
};
CabinetPropsRun g_cabinetPropsRun;

bool RecordCabinetPropsDlg(GroupPropsDlgRunner& runner, const GroupPropsDlgRunner::Run& run)
{
    CabinetPropsRun& seen = g_cabinetPropsRun;
    ++seen.runs;
    seen.title = run.title;
    seen.mode = run.mode;
    seen.training = run.training;
    seen.folder = run.folder;
    GroupPropsBase& record = runner.GetRecord();
    seen.markReadFlag = record.GetGroupFlag(0);
    seen.markReadValue = record.Get16(2);
    seen.purgeFlag = record.GetGroupFlag(1);
    // The user sets how new messages are marked read, for all of them, and applies.
    if (seen.change) {
        record.SetGroupFlag(0, 0);
        record.Set16(2, 3);
    }
    runner.Apply();
    return true;
}

int g_cabinetPropsNotices = 0;
void CountCabinetPropsNotices(wxEvent& event)
{
    if (auto* params = dynamic_cast<ParamsChangedEvent*>(&event); params && params->IsChanged(PRM_Notify_FolderProperties))
        ++g_cabinetPropsNotices;
}

// Several folders share one dialog: a property they hold alike shows with its value,
// one that differs shows as mixed; Apply gives each folder what was set and leaves
// the mixed property as each had it. A run that changed nothing tells no window.
TEST_F(CabinetSortTest, PropertiesOfSeveralFolders)
{
    CabinetSortAsked asked;
    const uint16_t purgeDays[] = {10, 20, 20};
    const FolderId folders[] = {kSortFolder, kSortSecond, kSortThird};
    for (int i = 0; i < 3; ++i) {
        const DocKey key = ArticleList::MakeKey(folders[i]);
        GroupPropsBase own = GetFolderProps(key, false);
        own.SetGroupFlag(0, 0);
        own.Set16(2, 1);
        own.SetGroupFlag(1, 0);
        own.Set16(10, purgeDays[i]);
        SetFolderProps(key, own);
    }
    const GroupPropsDlgRunner::DialogFn previous = GroupPropsDlgRunner::SetDialog(&RecordCabinetPropsDlg);
    const BroadcastHook previousHook = SetBroadcastHook(CountCabinetPropsNotices);
    g_cabinetPropsRun = CabinetPropsRun();
    g_cabinetPropsNotices = 0;

    m_view->selection.Set(RowOf(kSortSecond));
    m_view->selection.Set(RowOf(kSortThird));
    EXPECT_TRUE(Ask(CM_FOLDERPROPS).enabled);
    Run(CM_FOLDERPROPS);
    EXPECT_EQ(g_cabinetPropsRun.runs, 1);
    EXPECT_EQ(g_cabinetPropsRun.title, Resources::GetString(10418));
    EXPECT_EQ(g_cabinetPropsRun.mode, 1);
    EXPECT_TRUE(g_cabinetPropsRun.training);
    // The first of the folders in the pane's order.
    const int first = std::min({RowOf(kSortFolder), RowOf(kSortSecond), RowOf(kSortThird)});
    EXPECT_EQ(g_cabinetPropsRun.folder, FolderId(m_view->GetRowInfo(first).id));
    EXPECT_EQ(g_cabinetPropsRun.markReadFlag, 0);
    EXPECT_EQ(g_cabinetPropsRun.markReadValue, 1);
    EXPECT_EQ(g_cabinetPropsRun.purgeFlag, 2);
    EXPECT_EQ(asked.dialogs, (std::vector<std::string>{"DLG_FOLDERSELECTIONTIPMULTI"}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GroupPropsBase own = GetFolderProps(ArticleList::MakeKey(folders[i]), false);
        EXPECT_EQ(own.GetGroupFlag(0), 0);
        EXPECT_EQ(own.Get16(2), 3);
        EXPECT_EQ(own.GetGroupFlag(1), 0);
        EXPECT_EQ(own.Get16(10), purgeDays[i]);
    }
    EXPECT_EQ(g_cabinetPropsNotices, 1);

    // Nothing set: nothing stored, nobody told.
    g_cabinetPropsRun.change = false;
    Run(CM_GROUPPROPS);
    EXPECT_EQ(g_cabinetPropsRun.runs, 2);
    EXPECT_EQ(g_cabinetPropsRun.markReadValue, 3);
    EXPECT_EQ(g_cabinetPropsNotices, 1);

    // One folder: its own record under its own title.
    m_view->SelectRow(RowOf(kSortSecond));
    g_cabinetPropsRun.change = true;
    Run(CM_FOLDERPROPS);
    EXPECT_EQ(g_cabinetPropsRun.mode, 0);
    EXPECT_EQ(g_cabinetPropsRun.folder, kSortSecond);
    EXPECT_EQ(g_cabinetPropsRun.purgeFlag, 0);
    EXPECT_NE(g_cabinetPropsRun.title, Resources::GetString(10418));

    SetBroadcastHook(previousHook);
    GroupPropsDlgRunner::SetDialog(previous);
}

} // namespace
} // namespace browsertest
