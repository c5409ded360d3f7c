// Retrieval of an article by its Message-ID from scripted news servers on loopback,
// stored into real folders through their article lists.
#include "articles/FolderEntryPoints.h"
#include "articles/folder/FolderMailList.h"
#include "sessions/MsgTask.h"
#include "tests/articles/SortFixture.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/ModalHook.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/PropsServices.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/tasks/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace msgtasktest {

using namespace sessiontest;
using namespace tasktest;

// Folder ids that SetUp inserts into the folder manager. The names in the comments are what the
// tree looks folders up by, so a newsgroup such as alt.nowhere, which has no entry, matches none
// of them.
constexpr FolderId kGroupFolder = 0x2A;  // "alt.test"
constexpr FolderId kInbox = 0x2B;
constexpr FolderId kOtherGroup = 0x2C;   // "alt.other"
constexpr FolderId kDownload = 0x2D;

// The folder tree finds the folders by name, as the browser's tree does.
class Node : public FolderTreeNode {
public:
    explicit Node(std::string name) : m_name(std::move(name)) {}
    std::string GetPath() const override { return m_name; }
    void Refresh() override {}
    void SetCounters(uint32_t, uint32_t, uint32_t) override {}

private:
    std::string m_name;
};

// Only the look-up by name does real work, and the one by path forwards to it. The tree owns its
// nodes while the folder records hold plain pointers to them, so a node must stay alive as long as
// its record is in the folder manager.
class Tree : public FolderTreeInterface {
public:
    bool ContainsFolder(FolderId) const override { return false; }
    void AddFolder(FolderId) override {}
    FolderTreeNode* FindFolderByName(const std::string& name) const override
    {
        auto it = nodes.find(name);
        // A name without a node gives null, which is how a group without a folder shows itself.
        return it == nodes.end() ? nullptr : it->second.get();
    }
    FolderTreeNode* FindFolderByPath(const std::string& path) const override { return FindFolderByName(path); }
    FolderTreeNode* FindFolderByNames(const std::vector<std::string>&) const override { return nullptr; }

    std::map<std::string, std::unique_ptr<Node>> nodes;
};

// Accepts server numbers 1 to 3, the range that UseServers fills when a test passes it three
// servers.
class AllServersUsable : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t server) override { return server >= 1 && server <= 3; }
};

// A news server that has the articles it is given; any other is "430".
class ArticleServer {
public:
    using Articles = std::map<std::string, std::string>;
    explicit ArticleServer(Articles articles = {}, std::string missing = "430 no such article")
        : m_articles(std::move(articles)), m_missing(std::move(missing)), m_server([this](int index, int fd) { Serve(index, fd); })
    {
    }
    uint16_t Port() const { return m_server.Port(); }
    // The ARTICLE commands it got.
    std::vector<std::string> Asked() const
    {
        // Keeps a recorded line from "ARTICLE" onwards, so whatever the script server puts in
        // front of the command does not disturb a comparison with "ARTICLE " + id.
        std::vector<std::string> out;
        for (const std::string& line : m_server.Lines())
            if (line.find("ARTICLE") != std::string::npos)
                out.push_back(line.substr(line.find("ARTICLE")));
        return out;
    }
    int Connections() const { return m_server.Connections(); }

private:
    void Serve(int index, int fd)
    {
        // In NNTP the server speaks first: without this greeting the client would go on waiting
        // and send no command.
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        while (m_server.ReadLine(index, fd, line)) {
            if (line == "MODE READER") {
                sockettest::WriteText(fd, "200 reader\r\n");
            } else if (line.rfind("ARTICLE ", 0) == 0) {
                // Skips the 8 characters of "ARTICLE ", so the key is the Message-ID with its
                // angle brackets, as in the map a test passes in. The reply puts ".\r\n" straight
                // after the stored text, which must therefore end with a line break.
                auto it = m_articles.find(line.substr(8));
                if (it == m_articles.end())
                    sockettest::WriteText(fd, m_missing + "\r\n");
                else
                    sockettest::WriteText(fd, "220 0 " + it->first + "\r\n" + it->second + ".\r\n");
            } else if (line == "QUIT") {
                sockettest::WriteText(fd, "205 bye\r\n");
                return;
            } else {
                // An unexpected command gets an error but keeps the connection open; the loop ends
                // at QUIT or when no further line can be read.
                sockettest::WriteText(fd, "500 what?\r\n");
            }
        }
    }

    std::map<std::string, std::string> m_articles;
    std::string m_missing;
    // Declared last, so it is built after the articles and the "missing" reply that Serve reads,
    // and destroyed before them.
    channeltest::ScriptServer m_server;
};

// The fields are whole header lines, each with its own CRLF. The "\r\n" added after them is then
// the blank line between header and body; a field without its line end would swallow that blank
// line.
std::string Article(const std::string& id, const std::string& fields)
{
    return "From: a@example.com\r\nSubject: wanted\r\nMessage-ID: " + id + "\r\n" + fields + "\r\nThe body.\r\n";
}

class MsgTaskTest : public SessionFixture {
protected:
    // Replaces process-wide state: parameters, folder manager, tree, opener, server check, shower,
    // message box hook and default plan. Anything newly replaced here needs its counterpart in
    // TearDown, or it leaks into later tests.
    void SetUp() override
    {
        SessionFixture::SetUp();
        m_dir = testsupport::MakeTempDir("msgtask");
        SetHomeDirectory(m_dir + "/");
        m_flush = GetParamInt(PRM_Misc_FlushFileBuffers);
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        // 0 means no Download folder is set, so an article without a group folder falls back to
        // the Inbox.
        params.Set(PRM_Folders_DownloadUid, 0);
        sortfixture::ResetFolderMgr();
        GetFolderMgr()->MarkLoaded();
        const std::pair<FolderId, const char*> folders[] = {
            {kGroupFolder, "alt.test"}, {kInbox, "Inbox"}, {kOtherGroup, "alt.other"}, {kDownload, "Downloads"}};
        for (const auto& [id, name] : folders) {
            FolderRec rec;
            rec.id = id;
            rec.name = name;
            rec.state = FOLDER_LOADED;
            m_tree.nodes[name] = std::make_unique<Node>(name);
            // A plain pointer into m_tree, which keeps the ownership.
            rec.treeNode = m_tree.nodes[name].get();
            // The record is inserted with the folder manager's lock held; the lock is released at
            // the end of each round of the loop.
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        GetFolderMgr()->SetSpecialFolder(SFR_Inbox, kInbox);
        m_previousTree = SetFolderTree(&m_tree);
        m_previousOpener = SetMailFolderOpener(&OpenMailFolder);
        m_previousServers = SetNewsServerServices(&m_usable);
        m_previousShower = SetStoredArticleShower(&MsgTaskTest::RecordShown);
        {
            std::lock_guard<std::mutex> guard(s_lock);
            // The list is static and would otherwise still hold what an earlier test showed.
            s_shown.clear();
        }
        // Answers OK at once, so a box cannot block the run, and keeps its text for Boxes(). The
        // lock is the same one that Boxes() takes, so a test may poll while a box is being
        // reported.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            std::lock_guard<std::mutex> guard(s_lock);
            m_boxes.push_back(request.text);
            return int(ID_RESULT_OK);
        });
        // Filled by AssignDefaults, not read from the defaults in force; TearDown installs these
        // values in place of the test's plan.
        m_savedDefaults.AssignDefaults();
        UsePlan({1, 2, 3});
    }
    void TearDown() override
    {
        SessionFixture::TearDown();
        SetDefaultGroupProps(m_savedDefaults);
        SetMessageBoxHook(m_previousHook);
        SetStoredArticleShower(m_previousShower);
        SetNewsServerServices(m_previousServers);
        SetMailFolderOpener(m_previousOpener);
        // The records go before the tree is put back, since they point at nodes that m_tree owns.
        sortfixture::ResetFolderMgr();
        SetFolderTree(m_previousTree);
        SetParamInt(PRM_Misc_FlushFileBuffers, m_flush);
    }

    // The default news plan asks these servers, in this order.
    void UsePlan(const std::vector<uint32_t>& servers)
    {
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        NewsPlan plan = defaults.newsPlan.GetPlan();
        plan.headerServers.clear();
        // Bodies use the header servers' list, so the one list filled below decides whom an
        // article retrieval asks.
        plan.bodiesLikeHeaders = true;
        for (uint32_t uid : servers)
            plan.headerServers.push_back({uid, true});
        defaults.newsPlan.SetPlan(plan);
        SetDefaultGroupProps(defaults);
    }
    void UseServers(const std::vector<const ArticleServer*>& servers)
    {
        // Numbers follow the position in the list, starting at 1: the second server passed becomes
        // number 2. UsePlan must name these same numbers for the servers to be asked.
        int number = 1;
        for (const ArticleServer* server : servers) {
            TestServer settings;
            settings.settings = Loopback(server->Port());
            SetServer(SK_NNTP, settings, number++);
        }
    }
    // The Message-IDs of the folder's rows.
    static std::vector<std::string> Rows(FolderId folder)
    {
        FolderMailList list(folder);
        std::vector<std::string> ids;
        for (int32_t row = 0, n = list.GetList().GetRowCount(); row < n; ++row)
            ids.push_back(list.GetList().GetMsgIdText(row));
        return ids;
    }
    static std::vector<std::pair<FolderId, std::string>> Shown()
    {
        std::lock_guard<std::mutex> guard(s_lock);
        return s_shown;
    }
    std::vector<std::string> Boxes()
    {
        std::lock_guard<std::mutex> guard(s_lock);
        return m_boxes;
    }
    // Static because it is installed as a plain function without a fixture object; this is also
    // why the list and its lock are static members.
    static void RecordShown(FolderId folder, const std::string& id)
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_shown.emplace_back(folder, id);
    }

    std::string m_dir;
    int32_t m_flush = 0;
    testsupport::ScopedProgramPaths m_paths;
    AllServersUsable m_usable;
    Tree m_tree;
    FolderTreeInterface* m_previousTree = nullptr;
    NewsServerServices* m_previousServers = nullptr;
    MailFolderOpener m_previousOpener = nullptr;
    StoredArticleShower m_previousShower = nullptr;
    MessageBoxHook m_previousHook;
    GroupPropsBase m_savedDefaults;
    std::vector<std::string> m_boxes;
    static inline std::mutex s_lock;
    static inline std::vector<std::pair<FolderId, std::string>> s_shown;
};

// alt.nowhere has no folder, so the second group of the line, alt.test, decides. The other two
// lines name existing folders on purpose: had X-Pelbo-Group or Followup-To counted, the row would
// be in the Inbox or in alt.other, which are checked to be empty.
TEST_F(MsgTaskTest, TheServersAreAskedInTurnOnChannelsOfTheirOwnAndTheArticleIsStoredOnce)
{
    const std::string id = "<wanted@example.com>";
    // A forged folder line and a follow-up group take no part in the choice.
    const std::string text = Article(id, "Newsgroups: alt.nowhere,alt.test\r\nFollowup-To: alt.other\r\n"
                                         "X-Pelbo-Group: Inbox\r\n");
    // Both "not found" replies move on to the next server.
    ArticleServer first({}, "423 no such article number"), second, third(ArticleServer::Articles{{id, text}});
    UseServers({&first, &second, &third});
    EXPECT_EQ(Run(new MsgTask(id)), TaskBase::TR_SUCCEEDED);
    for (const ArticleServer* server : {&first, &second, &third}) {
        EXPECT_EQ(server->Connections(), 1);
        EXPECT_EQ(server->Asked(), std::vector<std::string>{"ARTICLE " + id});
    }
    EXPECT_EQ(Rows(kGroupFolder), std::vector<std::string>{id});
    EXPECT_TRUE(Rows(kInbox).empty());
    EXPECT_TRUE(Rows(kOtherGroup).empty());
    EXPECT_EQ(Shown(), (std::vector<std::pair<FolderId, std::string>>{{kGroupFolder, id}}));
    EXPECT_TRUE(HasLine("", "Stored " + id));
    EXPECT_TRUE(Boxes().empty());

    // Asked again, the article is received but not stored twice, and not shown.
    EXPECT_EQ(Run(new MsgTask(id)), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Rows(kGroupFolder), std::vector<std::string>{id});
    EXPECT_EQ(Shown().size(), 1u);
}

// Without a newsgroup folder the article goes to the Download folder, which is the
// Inbox until one is set.
TEST_F(MsgTaskTest, AnArticleOfNoSubscribedGroupGoesToDownloadOrTheInbox)
{
    // With 0 the article is expected in the Inbox, with kDownload in that folder itself.
    struct Case {
        FolderId download;
        FolderId expected;
    } cases[] = {{0, kInbox}, {kDownload, kDownload}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.download);
        params.Set(PRM_Folders_DownloadUid, int32_t(c.download));
        const std::string id = "<elsewhere" + std::to_string(n++) + "@example.com>";
        ArticleServer server(
            ArticleServer::Articles{{id, Article(id, "Newsgroups: alt.nowhere\r\nFollowup-To: alt.test\r\n")}});
        // Cuts the plan to the one server that this round sets up.
        UsePlan({1});
        UseServers({&server});
        EXPECT_EQ(Run(new MsgTask(id)), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(Rows(c.expected), std::vector<std::string>{id});
        EXPECT_TRUE(Rows(kGroupFolder).empty());
    }
}

TEST_F(MsgTaskTest, NoServerHasItTheUserIsToldAndBadIdsNeverLeave)
{
    ArticleServer first, second;
    UsePlan({1, 2});
    UseServers({&first, &second});
    const std::string id = "<gone@example.com>";
    // A task that asked all its servers in vain still counts as succeeded; the log line and the
    // message box carry the bad news. Compare the empty plan below, where nobody can be asked and
    // the task fails.
    EXPECT_EQ(Run(new MsgTask(id)), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(first.Asked().size(), 1u);
    EXPECT_EQ(second.Asked().size(), 1u);
    EXPECT_TRUE(HasLine("", "No news server has " + id));
    // The box may appear after Run has returned, so messages are pumped until it is there.
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }, 5000));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No news server has the article " + id + "."});
    EXPECT_TRUE(Shown().empty());

    // A Message-ID from another program that could change the command is refused
    // before anything is queued.
    const char* bad[] = {"<a@b>\r\nQUIT", "<a b@c>", "a@b", "<>", "<a<b>", "<a@b>>", ""};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsValidMessageIdForRetrieval(text));
        size_t boxes = Boxes().size();
        StartMsgTask(text);
        // Exactly one more box right after the call, without pumping: the refusal happens inside
        // StartMsgTask.
        EXPECT_EQ(Boxes().size(), boxes + 1);
    }
    EXPECT_TRUE(IsValidMessageIdForRetrieval("<a.b$c@d-e>"));
    // Gives a task queued by mistake time to reach the server; the counts below must still be
    // those of the first retrieval.
    PumpFor(100);
    EXPECT_EQ(first.Connections(), 1);
    EXPECT_EQ(first.Asked().size(), 1u);

    // An empty plan fails the task.
    UsePlan({});
    EXPECT_EQ(Run(new MsgTask(id)), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("", "No news server is chosen in the default news plan."));
}

// A reference that the folder does not hold goes to the news server by its Message-ID
// when the look-up may ask it (the other folders are not searched here: that search
// and its window are the transfer tests'): INN's nnrpd has the article, it is filed
// where its group says (no folder of the group here: the Inbox), and a look-up from
// there finds it without asking the server again.
TEST_F(MsgTaskTest, AReferenceNoFolderHoldsIsFetchedFromTheNewsServer)
{
    // A missing nnrpd fails the test instead of skipping it, so the gap cannot go unnoticed.
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    nnrpd.Start();
    const std::string id = "<late@example.com>";
    nnrpd.StoreArticles("local.test.group0",
                        {{1, "Path: pelbo.test!not-for-mail\nFrom: a@example.com\nNewsgroups: local.test.group0\n"
                             "Subject: late\nMessage-ID: " + id + "\nDate: Mon, 7 Dec 2026 10:00:00 +0000\n\n"
                             "The body.\n"}});
    UsePlan({1});
    TestServer server;
    server.settings = Loopback(nnrpd.Port());
    SetServer(SK_NNTP, server, 1);
    // Searching other folders is off, asking the server is on and its prompt is off, so the fetch
    // starts without a question; the empty Boxes() below confirms that.
    params.Set(PRM_URL_SearchGroup, 0);
    params.Set(PRM_URL_SearchServer, 1);
    params.Set(PRM_URL_SearchServerPrompt, 0);

    // The look-up returns an empty key without waiting for the server. The fetch goes on by
    // itself, hence the pumping until its log line appears.
    EXPECT_TRUE(FindMessageByReference(ArticleList::MakeKey(kGroupFolder), id, false).IsEmpty());
    ASSERT_TRUE(PumpUntil([&] { return HasLine("", "Stored " + id); }, 20000));
    EXPECT_EQ(Rows(kInbox), std::vector<std::string>{id});
    EXPECT_EQ(Shown(), (std::vector<std::pair<FolderId, std::string>>{{kInbox, id}}));
    EXPECT_TRUE(Boxes().empty());

    const DocKey found = FindMessageByReference(ArticleList::MakeKey(kInbox), id, false);
    ASSERT_FALSE(found.IsEmpty());
    // Element 2 of the key is the folder id.
    EXPECT_EQ(found[2], kInbox);
    // A second fetch started by mistake would get time to run here; the single row and the single
    // shown article rule out a repeat.
    PumpFor(100);
    EXPECT_EQ(Rows(kInbox), std::vector<std::string>{id});
    EXPECT_EQ(Shown().size(), 1u);
}

} // namespace msgtasktest
