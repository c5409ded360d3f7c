// The message list end to end: headers of a newsgroup on INN's nnrpd fetched by the
// header task and merged into a subscribed folder that gathers multi-part posts,
// then the folder chosen in the cabinet of a browse window; the rows come threaded
// and threads open and close by key and by a click on the glyph.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/headers/NewArticlesBuf.h"
#include "base/AbsDate.h"
#include "base/Format.h"
#include "browser/cabinet/CabinetPane.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/Navigation.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/ArticleListWinView.h"
#include "sessions/HeadersTask.h"
#include "sessions/ServerMgrs.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/frame/MainWin.h"
#include "store/GroupProps.h"
#include "store/PropsServices.h"
#include "tests/articles/NewsFolderSupport.h"
#include "tests/articles/SortFixture.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/browser/CabinetRows.h"
#include "tests/browser/DeskFixture.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "ui/MDIWinClass.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <algorithm>
#include <cinttypes>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace messagelistendtoend {

using namespace sessiontest;

constexpr FolderId kFolder = 0x3D;
constexpr const char* kGroup = "local.test.group0";
constexpr int32_t kBase = 1262304000;  // 2010-01-01
constexpr int kParts = 40;

class UsableServers : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t) override { return true; }
};

class MessageListEndToEndTest : public SessionFixture {
protected:
    void SetUp() override
    {
        SetHomeDirectory(testsupport::MakeTempDir("message-list-e2e") + "/");
        params.Set(PRM_Misc_DATFileLargeBlocks, 1);
        SessionFixture::SetUp();
        if (!sockettest::NnrpdServer::IsInstalled())
            GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
        m_installed = true;
        // The cabinet's desks are built afresh over this test's folder.
        browsertest::DestroyDeskMgr();
        sortfixture::ResetFolderMgrWith({kFolder});
        m_previousUsable = SetNewsServerServices(&m_usable);
        m_previousServices = SetHeadersTaskServices(newsfoldertest::RealBufferServices());
        m_holder = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        // Multi-part posts gathered into one row.
        newsfoldertest::PlanGroupOnServer1(*m_holder->GetArticleList(), kGroup, true);

        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        SetIniXmlBlock("Windows", "");
        SetIniXmlBlock("WindowDefaults", "");
        params.Set(PRM_View_AutoOpenMode, 0);
        params.Set(PRM_View_RestoreWindows, 1);
        params.Set(PRM_Browser_CollapseThreads, 1);
        params.Set(PRM_Online_AutoView, 0);
        params.Set(PRM_Browser_SmartView, 0);
        params.SetText(PRM_Browser_ArticleListCols, "");
        MDIWinClass::ForgetDefaults();
        nnrpd.Start();
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        SessionFixture::TearDown();
        if (!m_installed)
            return;
        m_holder.reset();
        SetHeadersTaskServices(m_previousServices);
        SetNewsServerServices(m_previousUsable);
        browsertest::DestroyDeskMgr();
        sortfixture::ResetFolderMgr();
        MDIWinClass::ForgetDefaults();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
    }

    static std::string Article(uint64_t number, const std::string& msgId, const std::string& subject,
                               const std::string& references, int lines)
    {
        std::string text = Format("Path: pelbo.test!not-for-mail\nFrom: Poster <poster@example.com>\n"
                                  "Newsgroups: %s\nSubject: %s\nDate: %s\nMessage-ID: %s\n",
                                  kGroup, subject.c_str(),
                                  AbsDate(time_t(kBase + int32_t(number) * 60), 0).FormatRfc822().c_str(),
                                  msgId.c_str());
        if (!references.empty())
            text += "References: " + references + "\n";
        text += Format("Lines: %d\n\n", lines);
        for (int i = 0; i < lines; ++i)
            text += "=ybegin line of encoded data for the test\n";
        return text;
    }
    static std::string PartId(int part) { return Format("<part%d.bin@example.com>", part); }

    // Two threads (one reply nested under another), a post of 40 parts, a lone article.
    void StoreGroup()
    {
        std::vector<std::pair<uint64_t, std::string>> articles;
        uint64_t n = 0;
        auto add = [&](const std::string& id, const std::string& subject, const std::string& refs, int lines = 1) {
            ++n;
            articles.emplace_back(n, Article(n, id, subject, refs, lines));
        };
        add("<topic@example.com>", "topic", "");
        add("<topic.r1@example.com>", "Re: topic", "<topic@example.com>");
        add("<topic.r2@example.com>", "Re: topic", "<topic@example.com> <topic.r1@example.com>");
        add("<other@example.com>", "other", "");
        add("<topic.r3@example.com>", "Re: topic", "<topic@example.com>");
        add("<other.r1@example.com>", "Re: other", "<other@example.com>");
        for (int part = 1; part <= kParts; ++part)
            add(PartId(part), Format("file.bin (%02d/%d) yEnc", part, kParts), "", 20);
        add("<single@example.com>", "single", "");
        nnrpd.StoreArticles(kGroup, articles);
    }

    // A browse window with the folder chosen in its cabinet.
    void OpenInBrowser()
    {
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 1000, 700);
        m_frame->Show();
        BrowseWin* window = browsetest::OpenLaidOutBrowser(900, 600);
        ASSERT_NE(window, nullptr);
        BrowseWinClient* client = window->GetBrowseClient();
        m_pane = dynamic_cast<ArticleListPane*>(client->GetListPane());
        ASSERT_NE(m_pane, nullptr);
        m_view = m_pane->GetView();
        auto* cabinet = dynamic_cast<CabinetPane*>(client->GetFolderPane());
        ASSERT_NE(cabinet, nullptr);
        int row = browsertest::CabinetRowOf(*cabinet, "Folder");
        ASSERT_GE(row, 0);
        cabinet->SelectRow(row);
        ASSERT_EQ(FolderRoleOf(cabinet).GetCurrentFolder(), kFolder);
        client->OpenFolderList(true, true, false, false, false);
        ASSERT_EQ(m_pane->GetFolder(), kFolder);
        m_list = m_view->GetArticleList();
        ASSERT_NE(m_list, nullptr);
    }

    int Lines() { return m_view->CountRows(); }
    int Current() { return m_pane->GetBrowser()->GetCurrentRow(); }
    std::string IdAt(int row) { return m_list->GetMsgIdText(m_view->PositionOfRow(row)); }
    int DepthAt(int row) { return m_list->GetRow(m_view->PositionOfRow(row), false).depth; }
    std::vector<std::string> Ids()
    {
        std::vector<std::string> ids;
        for (int row = 0; row < Lines(); ++row)
            ids.push_back(IdAt(row));
        return ids;
    }
    void Select(int row) { m_pane->GetBrowser()->SetCurrentRow(row, false); }
    // A real key press on the list.
    void Press(int key, bool shift)
    {
        ArticleListBrowser* list = m_pane->GetBrowser();
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.m_shiftDown = shift;
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }
    // A real left click (press and release) on the list at x in the row.
    void Click(int row, int x)
    {
        ArticleListBrowser* list = m_pane->GetBrowser();
        const int height = list->GetRowHeight();
        const int y = (row - list->GetTopRow()) * height + height / 2;
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.m_x = x;
            event.m_y = y;
            event.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(event);
        }
    }
    int GlyphX() { return m_pane->GetColumnPixels()[ArticleListPane::ColSize] + m_pane->GetFrameWidth() + 2; }
    int SubjectX() { return m_pane->GetColumnPixels()[ArticleListPane::ColSubject] + 20; }

    sockettest::NnrpdServer nnrpd;
    PelboMainWinX* m_frame = nullptr;
    ArticleListPane* m_pane = nullptr;
    ArticleListWinView* m_view = nullptr;
    ArticleList* m_list = nullptr;

private:
    testsupport::ScopedProgramPaths m_paths;
    UsableServers m_usable;
    NewsServerServices* m_previousUsable = nullptr;
    HeadersTaskServices m_previousServices;
    std::unique_ptr<ArticleListView> m_holder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    bool m_installed = false;
};

TEST_F(MessageListEndToEndTest, FetchedHeadersShowThreadedAndThreadsOpenAndCloseByKeyAndGlyph)
{
    SetServer(SK_NNTP, TestServer{Loopback(nnrpd.Port()), {}});
    StoreGroup();
    EXPECT_EQ(Run(new HeadersTask(HeadersTask::OrderOf(kFolder), kFolder, RK_NewHeaders, 0)),
              TaskBase::TR_SUCCEEDED);
    ArticleList& fetched = *ArticleListView(ArticleList::MakeKey(kFolder), true, false).GetArticleList();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return !fetched.IsUpdating() && !HasHeadersTask(kFolder); }, 15000));
    // 46 articles: six in two threads, the 40 parts gathered into one row, one alone.
    ASSERT_EQ(fetched.GetRowCount(), 8);

    OpenInBrowser();
    if (HasFatalFailure())
        return;
    // Threads collapsed: one row per thread, the post's parts one row among them.
    ASSERT_EQ(Ids(), (std::vector<std::string>{"<topic@example.com>", "<other@example.com>", PartId(1),
                                               "<single@example.com>"}));
    EXPECT_EQ(m_view->RowKind(0), ThreadDisplayState::KindCollapsed);
    EXPECT_EQ(m_view->ThreadCount(0), 4);
    EXPECT_EQ(m_view->RowKind(1), ThreadDisplayState::KindCollapsed);
    EXPECT_EQ(m_view->ThreadCount(1), 2);
    EXPECT_EQ(m_view->RowKind(2), ThreadDisplayState::KindSingle);
    EXPECT_EQ(m_view->RowKind(3), ThreadDisplayState::KindSingle);
    ArticleRec post;
    ASSERT_TRUE(m_list->GetData()->ReadRecord(m_view->PositionOfRow(2), post));
    EXPECT_TRUE(post.HasSections());

    // Shift+Right opens every thread: replies under their roots, the nested one deeper.
    Select(3);
    Press(WXK_RIGHT, true);
    ASSERT_EQ(Ids(), (std::vector<std::string>{"<topic@example.com>", "<topic.r1@example.com>",
                                               "<topic.r2@example.com>", "<topic.r3@example.com>",
                                               "<other@example.com>", "<other.r1@example.com>", PartId(1),
                                               "<single@example.com>"}));
    const int depths[] = {0, 1, 2, 1, 0, 1, 0, 0};
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(DepthAt(row), depths[row]) << IdAt(row);
    EXPECT_EQ(IdAt(Current()), "<single@example.com>");
    // Shift+Left closes them all again.
    Press(WXK_LEFT, true);
    EXPECT_EQ(Lines(), 4);
    EXPECT_EQ(IdAt(Current()), "<single@example.com>");

    // One thread at a time: Right and the pad's plus open the current one, Left and the
    // pad's minus close it from any of its rows, the head then current and alone selected.
    const struct {
        int key;
        const char* select;  // the message current before the key
        int lines;
        const char* current;
    } cases[] = {
        {WXK_RIGHT, "<topic@example.com>", 7, "<topic@example.com>"},
        {WXK_LEFT, "<topic.r2@example.com>", 4, "<topic@example.com>"},
        {WXK_NUMPAD_ADD, "<other@example.com>", 5, "<other@example.com>"},
        {WXK_NUMPAD_SUBTRACT, "<other.r1@example.com>", 4, "<other@example.com>"},
        {WXK_NUMPAD_RIGHT, "<topic@example.com>", 7, "<topic@example.com>"},
        {WXK_NUMPAD_LEFT, "<topic.r3@example.com>", 4, "<topic@example.com>"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids = Ids();
        auto at = std::find(ids.begin(), ids.end(), c.select);
        ASSERT_NE(at, ids.end()) << c.select;
        Select(int(at - ids.begin()));
        Press(c.key, false);
        EXPECT_EQ(Lines(), c.lines) << c.key;
        EXPECT_EQ(IdAt(Current()), c.current) << c.key;
        EXPECT_EQ(m_view->GetSelectedCount(), 1) << c.key;
    }

    // A click on the glyph of a collapsed head opens the thread: the head current, the
    // selection reset to it; a second click closes it again.
    Select(3);
    m_pane->GetBrowser()->SetFocus();
    Click(0, GlyphX());
    EXPECT_EQ(Lines(), 7);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(m_view->GetSelectedCount(), 1);
    EXPECT_TRUE(m_view->SelectedRowsAsPositions().Test(m_view->PositionOfRow(0)));
    Click(2, SubjectX());  // <topic.r2>: elsewhere in a row a click selects it
    EXPECT_EQ(IdAt(Current()), "<topic.r2@example.com>");
    EXPECT_EQ(Lines(), 7);
    EXPECT_EQ(m_view->GetSelectedCount(), 1);
    EXPECT_TRUE(m_view->SelectedRowsAsPositions().Test(m_view->PositionOfRow(2)));
    Click(0, GlyphX());
    EXPECT_EQ(Lines(), 4);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(m_view->GetSelectedCount(), 1);
    // The post's row has no thread to open: a click on its glyph changes no lines.
    Click(2, SubjectX());
    EXPECT_EQ(IdAt(Current()), PartId(1));
    Click(2, GlyphX());
    EXPECT_EQ(Lines(), 4);
}

TEST_F(MessageListEndToEndTest, AnArticleNumberOpensThatArticleInTheBrowser)
{
    SetServer(SK_NNTP, TestServer{Loopback(nnrpd.Port()), {}});
    StoreGroup();
    EXPECT_EQ(Run(new HeadersTask(HeadersTask::OrderOf(kFolder), kFolder, RK_NewHeaders, 0)), TaskBase::TR_SUCCEEDED);
    ArticleList& fetched = *ArticleListView(ArticleList::MakeKey(kFolder), true, false).GetArticleList();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return !fetched.IsUpdating() && !HasHeadersTask(kFolder); }, 15000));
    OpenInBrowser();
    if (HasFatalFailure())
        return;
    // The rows name their server by number: the master list gives its host.
    struct RestoreServers {
        NewsServers saved;
        RestoreServers() { NewsServerMgrX::CopyServers(saved); }
        ~RestoreServers() { NewsServerMgrX::ReplaceServers(saved); }
    } restore;
    NewsServers servers;
    NewsServerMgrX::CopyServers(servers);
    ASSERT_EQ(servers.AddServer("Loopback", "127.0.0.1").GetUid(), 1u);
    NewsServerMgrX::ReplaceServers(servers);
    // An nntp: link names the article by host, group and number: the browser shows that
    // article (a reply inside a collapsed thread, and the last row), not the folder's
    // first row.
    const struct {
        const char* host;
        uint32_t number;
        const char* shown;
    } cases[] = {
        {"127.0.0.1", 3, "<topic.r2@example.com>"},
        {"127.0.0.1", 47, "<single@example.com>"},
        {"127.0.0.1", 6, "<other.r1@example.com>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        Select(0);
        EXPECT_TRUE(OpenMessageByNumber(c.host, kGroup, c.number));
        EXPECT_TRUE(tasktest::PumpUntil([&] { return IdAt(Current()) == c.shown; }, 5000)) << IdAt(Current());
    }
    // A number no row holds, or another host's, shows nothing: the current row stays.
    for (const auto& [host, number] : {std::pair<const char*, uint32_t>{"127.0.0.1", 99}, {"news.example", 3}}) {
        Select(0);
        EXPECT_FALSE(OpenMessageByNumber(host, kGroup, number)) << host << " " << number;
        EXPECT_EQ(IdAt(Current()), "<topic@example.com>");
    }
}

} // namespace messagelistendtoend
