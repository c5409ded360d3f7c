// The machines of body retrieval against a scripted news server on loopback: the
// folder's rows come from the server's overview through a real header retrieval, the
// bodies through the real body task; the server answers what a test needs (another
// article under a number, no Message-ID in the reply, a missing group or article).
#include "articles/bodies/ArticleBodyTaskStream.h"
#include "articles/ArticleList.h"
#include "articles/bodies/BodyMachines.h"
#include "articles/bodies/BodyTask.h"
#include "articles/headers/NewArticlesBuf.h"
#include "articles/bodies/RetrieveBodiesList.h"
#include "base/Format.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/GroupProps.h"
#include "store/PropsServices.h"
#include "base/XError.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/NewsFolderSupport.h"
#include "tests/articles/ScriptedNntpPeer.h"
#include "tests/articles/SortFixture.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

namespace bodymachinetest {

using namespace sessiontest;

// Each case of a table gets a folder of its own.
constexpr FolderId kFolders[] = {0x5B, 0x5C, 0x5D, 0x5E};
constexpr const char* kGroup = "alt.bodies";

// One article of the scripted group.
struct Post {
    uint64_t number;
    std::string msgId;
    std::string subject;
    std::string body;          // lines ending in CR LF
    std::string extraFields;   // header lines ending in CR LF
};

std::string ArticleText(const Post& post)
{
    return "From: Poster <poster@example.com>\r\nNewsgroups: " + std::string(kGroup) + "\r\nSubject: " +
           post.subject + "\r\nMessage-ID: " + post.msgId + "\r\nDate: Mon, 14 Dec 2026 01:00:00 GMT\r\n" +
           post.extraFields + "\r\n" + post.body;
}

using nntppeer::ScriptedNntpPeer;

void AddPosts(ScriptedNntpPeer& peer, const std::vector<Post>& posts)
{
    for (const Post& post : posts)
        peer.Add(post.number, post.msgId, ArticleText(post));
}

// The article, asked for by its number or by its Message-ID, gets the reply (a status
// line without its line end) instead of the normal one.
void ReplyToArticle(ScriptedNntpPeer& peer, uint64_t number, const std::string& msgId, const std::string& status)
{
    peer.Reply("ARTICLE " + std::to_string(number), status + "\r\n");
    peer.Reply("ARTICLE " + msgId, status + "\r\n");
}

class BodyMachineTest : public SessionFixture {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("body-machines");
        SetHomeDirectory(m_dir + "/");
        params.Set(PRM_Misc_DATFileLargeBlocks, 1);
        params.Set(PRM_Misc_FlushFileBuffers, 0);
        // The channels' clock stands still here: body steps are not spaced out.
        params.Set(PRM_Online_ThrottleBodyTasks, 0);
        // Traces reach the log (read when the manager starts).
        params.Set(PRM_Debugging_VerboseLog, 1);
        SessionFixture::SetUp();
        sortfixture::ResetFolderMgrWith(std::vector<FolderId>(std::begin(kFolders), std::end(kFolders)));
        m_previousUsable = SetNewsServerServices(&m_usable);
        m_previousServices = SetHeadersTaskServices(newsfoldertest::RealBufferServices());
        UseFolder(kFolders[0]);
    }
    void UseFolder(FolderId folder)
    {
        m_view.reset();
        m_folder = folder;
        m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
    }
    void TearDown() override
    {
        SessionFixture::TearDown();
        m_view.reset();
        SetHeadersTaskServices(m_previousServices);
        SetNewsServerServices(m_previousUsable);
        sortfixture::ResetFolderMgr();
    }

    ArticleList& List() { return *m_view->GetArticleList(); }

    // The peers become servers 1, 2 … with bodies fetched by number or by Message-ID.
    void UseServers(const std::vector<ScriptedNntpPeer*>& peers, bool byMessageId, int channels = 1)
    {
        for (size_t i = 0; i < peers.size(); ++i) {
            TestServer server;
            server.settings = Loopback(peers[i]->Port());
            server.settings.maxChannels = channels;
            server.extra = [byMessageId](ServerProps& props) {
                if (auto* news = dynamic_cast<NntpServerProps*>(&props))
                    news->getBodiesByMsgId = byMessageId;
            };
            SetServer(SK_NNTP, server, int(i) + 1);
        }
        GroupPropsBase props;
        List().GetGroupProps(props, true);
        for (int flag = 0; flag < GROUPPROPS_GROUP_COUNT; ++flag)
            props.SetGroupFlag(flag, 0);
        props.Set8(newsfoldertest::kCombineParts, 1);
        props.newsPlan.newsgroupMark = 0;
        NewsPlan& plan = props.newsPlan.GetPlan();
        plan.groupName = kGroup;
        plan.state = 0;
        plan.useGroupDir = false;
        // A section no listing server has is asked of the others by its Message-ID.
        plan.bodyMode = NewsPlan::BODIES_KNOWN_THEN_LISTED;
        plan.tryAllBodyServers = true;
        plan.headerServers.clear();
        for (size_t i = 0; i < peers.size(); ++i)
            plan.headerServers.push_back({uint32_t(i) + 1, true});
        List().SetGroupProps(props, false);
    }
    // The folder's rows from the servers' overview; then the connections are closed so
    // that the retrieval starts on fresh ones.
    void FetchHeaders(const std::vector<ScriptedNntpPeer*>& peers)
    {
        ASSERT_EQ(Run(new HeadersTask(HeadersTask::OrderOf(m_folder), m_folder, RK_NewHeaders, 0)),
                  TaskBase::TR_SUCCEEDED);
        ASSERT_TRUE(tasktest::PumpUntil([&] { return !List().IsUpdating() && !HasHeadersTask(m_folder); }, 15000));
        CloseConnections();
        for (ScriptedNntpPeer* peer : peers)
            peer->Mark();
        recorder.log.Clear();
    }
    void CloseConnections()
    {
        mgr->Cancel(0, true);
        ASSERT_TRUE(tasktest::PumpUntil([&] { return ChannelState(SK_NNTP) == -1; }, 15000));
    }
    int32_t RowOf(const std::string& msgId)
    {
        for (int32_t row = 0, n = List().GetRowCount(); row < n; ++row)
            if (List().GetMsgIdText(row) == msgId)
                return row;
        return -1;
    }
    // Queues the body task for the rows; answers its result.
    int Retrieve(const std::vector<int32_t>& rows)
    {
        BitSet set;
        for (int32_t row : rows)
            set.Set(row);
        std::shared_ptr<RetrieveBodiesList> work;
        {
            ArticleListLock lock(List());
            work = MakeRetrieveBodiesList(List(), set, nullptr);
        }
        EXPECT_TRUE(work);
        if (!work)
            return -1;
        return Run(new BodyTask(List().GetDocKey(), work, BitSet(), 12014, false, 0, 0, BitSet(), false,
                                std::string()));
    }
    std::string Stored(int32_t row)
    {
        ArticleListLock lock(List());
        ArticleListData* data = List().GetData();
        uint32_t block = List().GetStoreBlock(row);
        return data && block ? articlestest::ReadChain(data->GetDataFile(), block) : std::string();
    }
    int BodyState(int32_t row) { return List().GetRow(row, false).GetBodyState(); }

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    std::string m_dir;
    testsupport::ScopedProgramPaths m_paths;
    class Usable : public NewsServerServices {
    public:
        bool IsNewsServerUsable(uint32_t server) override { return server >= 1 && server <= 3; }
    } m_usable;
    NewsServerServices* m_previousUsable = nullptr;
    HeadersTaskServices m_previousServices;
    std::unique_ptr<ArticleListView> m_view;
    FolderId m_folder = 0;
};

std::string TextLines(const std::string& tag, int n)
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += Format("%s line %d\r\n", tag.c_str(), i);
    return text;
}

// ---- pure pieces ---------------------------------------------------------------------------------

TEST(BodyMachineReplyTest, TheThirdTokenOfA220IsTheMessageIdItNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"220 12 <a@b> article", "<a@b>"},
        {"220 12 <a@b>", "<a@b>"},
        {"220  12   <a@b>   follows", "<a@b>"},   // runs of blanks
        {"220 12 <a@b", "<a@b>"},                 // closed when it opens with '<'
        {"220 12 <a@b>trailing", "<a@b>"},        // up to the first '>'
        {"220 12 <a@b>>", "<a@b>"},
        {"220 12 a@b", "a@b"},                    // no '<': taken as it is
        {"220 12", ""},                           // no third token
        {"220", ""},
        {"220 12 ", ""},
        {"220 12 <A@B>", "<A@B>"},                // compared byte for byte later
    };
    for (const auto& [line, id] : cases)
        EXPECT_EQ(BodyStateMachine::ReplyMessageId(line), id) << line;
}

TEST(BodyMachineReplyTest, OnlyTheArticlesOwnGroupFieldsLeaveItsHeader)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Subject: s\r\nX-Pelbo-Group: forged\r\nFrom: f\r\n", "Subject: s\r\nFrom: f\r\n"},
        {"x-pelbo-group: forged\r\nSubject: s\r\n", "Subject: s\r\n"},                // any case
        {"X-Pelbo-Group: forged\r\n\tcontinued\r\n more\r\nFrom: f\r\n", "From: f\r\n"},  // with its folded lines
        {"Subject: s\r\n\tfolded\r\nX-Pelbo-Group: a\r\n", "Subject: s\r\n\tfolded\r\n"},
        {"X-Pelbo-Groups: kept\r\nX-Pelbo-Group-Old: kept\r\n", "X-Pelbo-Groups: kept\r\nX-Pelbo-Group-Old: kept\r\n"},
        {"Subject: X-Pelbo-Group: not a field\r\n", "Subject: X-Pelbo-Group: not a field\r\n"},
        {"", ""},
    };
    for (const auto& [header, expected] : cases) {
        std::string in = header;
        EXPECT_EQ(DropGroupFields(in.data(), uint32_t(in.size())), expected) << header;
    }
}

// ---- against the scripted server -------------------------------------------------------------------

// By number: one GROUP per connection before its first ARTICLE. A reply without a
// Message-ID is taken; one naming another article is read, thrown away, and the
// article asked for by its id on the same connection. The stored body has the
// retrieval's group line once, whatever group line the article carried.
TEST_F(BodyMachineTest, ByNumberAReplyNamingAnotherArticleIsDumpedAndAskedAgainById)
{
    ScriptedNntpPeer peer(kGroup);
    AddPosts(peer, {{1, "<one@x>", "first", TextLines("one", 3), "X-Pelbo-Group: forged.group\r\n\tfolded\r\n"},
                    {2, "<two@x>", "second", TextLines("two", 3), ""}});
    UseServers({&peer}, false);
    FetchHeaders({&peer});
    ASSERT_EQ(List().GetRowCount(), 2);

    Post other{7, "<other@x>", "other", TextLines("other", 2), ""};
    peer.Reply("ARTICLE 1", "220 1\r\n" +
                                ArticleText({1, "<one@x>", "first", TextLines("one", 3),
                                             "X-Pelbo-Group: forged.group\r\n\tfolded\r\n"}) +
                                ".\r\n");
    peer.Reply("ARTICLE 2", "220 2 <other@x> article\r\n" + ArticleText(other) + ".\r\n");
    EXPECT_EQ(Retrieve({RowOf("<one@x>"), RowOf("<two@x>")}), TaskBase::TR_SUCCEEDED);

    // Per connection: GROUP once, then the articles; the refetch follows the dumped
    // reply on its connection.
    std::map<int, std::vector<std::string>> byConnection;
    for (const auto& [index, command] : peer.Journal())
        if (command != "MODE READER" && command != "QUIT")
            byConnection[index].push_back(command);
    bool refetched = false;
    for (const auto& [index, commands] : byConnection) {
        SCOPED_TRACE(index);
        if (commands.empty())
            continue;
        EXPECT_EQ(commands.front(), std::string("GROUP ") + kGroup);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("GROUP ") + kGroup), 1);
        auto two = std::find(commands.begin(), commands.end(), "ARTICLE 2");
        if (two != commands.end()) {
            ASSERT_NE(two + 1, commands.end());
            EXPECT_EQ(*(two + 1), "ARTICLE <two@x>");
            refetched = true;
        }
    }
    EXPECT_TRUE(refetched);
    EXPECT_FALSE(peer.WasAsked("ARTICLE <one@x>"));

    std::string one = Stored(RowOf("<one@x>"));
    std::string two = Stored(RowOf("<two@x>"));
    EXPECT_NE(one.find("one line 3\r\n"), std::string::npos);
    EXPECT_NE(two.find("two line 3\r\n"), std::string::npos);
    EXPECT_EQ(two.find("other line"), std::string::npos);
    for (const std::string* text : {&one, &two}) {
        EXPECT_EQ(Count(*text, "X-Pelbo-Group"), 1u);
        EXPECT_EQ(Count(*text, std::string("X-Pelbo-Group: ") + kGroup + "\r\n"), 1u);
        EXPECT_EQ(text->find("forged.group"), std::string::npos);
        EXPECT_EQ(text->find("folded"), std::string::npos);
    }
    // The group line follows the article's header, before its empty line.
    EXPECT_NE(one.find(std::string("X-Pelbo-Group: ") + kGroup + "\r\n\r\none line 1"), std::string::npos);
}

TEST_F(BodyMachineTest, ByMessageIdNoGroupIsSelected)
{
    ScriptedNntpPeer peer(kGroup);
    AddPosts(peer, {{5, "<five@x>", "five", TextLines("five", 2), ""}, {6, "<six@x>", "six", TextLines("six", 2), ""}});
    UseServers({&peer}, true);
    FetchHeaders({&peer});
    EXPECT_EQ(Retrieve({RowOf("<five@x>"), RowOf("<six@x>")}), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(peer.Commands("GROUP").empty());
    std::vector<std::string> articles = peer.Commands("ARTICLE");
    std::sort(articles.begin(), articles.end());
    EXPECT_EQ(articles, (std::vector<std::string>{"ARTICLE <five@x>", "ARTICLE <six@x>"}));
    EXPECT_NE(Stored(RowOf("<six@x>")).find("six line 2\r\n"), std::string::npos);
}

// A group the first server does not carry (411, logged) or an article it does not
// have (423, 430) is asked of the second (which the overview did not list, so by its
// Message-ID); missing on both, the row has no body.
TEST_F(BodyMachineTest, AMissingGroupOrArticleMovesOnToTheNextServer)
{
    struct Case {
        const char* name;
        const char* groupReply;    // server 1's answer to GROUP (null: the usual)
        const char* articleReply;  // server 1's answer to ARTICLE (null: the usual)
        bool secondHasIt;
        bool stored;
    } cases[] = {
        {"411", "411 no such group", nullptr, true, true},
        {"423", nullptr, "423 no such article number", true, true},
        {"430", nullptr, "430 no such article", true, true},
        {"nowhere", nullptr, "430 no such article", false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        UseFolder(kFolders[i]);
        ScriptedNntpPeer first(kGroup), second(kGroup);
        AddPosts(first, {{3, "<three@x>", "three", TextLines("three", 2), ""}});
        AddPosts(second, {{3, "<three@x>", "three", TextLines("three", 2), ""}});
        UseServers({&first, &second}, false);
        FetchHeaders({&first, &second});
        int32_t row = RowOf("<three@x>");
        ASSERT_GE(row, 0);
        if (c.groupReply)
            first.Reply(std::string("GROUP ") + kGroup, std::string(c.groupReply) + "\r\n");
        if (c.articleReply)
            ReplyToArticle(first, 3, "<three@x>", c.articleReply);
        if (!c.secondHasIt)
            ReplyToArticle(second, 3, "<three@x>", "423 gone");
        EXPECT_EQ(Retrieve({row}), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(first.Commands("ARTICLE").size(), c.groupReply ? 0u : 1u);
        EXPECT_EQ(second.Commands("ARTICLE"), std::vector<std::string>{"ARTICLE <three@x>"});
        EXPECT_TRUE(second.Commands("GROUP").empty());
        EXPECT_EQ(HasLine("", std::string("does not carry the newsgroup ") + kGroup), c.groupReply != nullptr);
        EXPECT_EQ(Stored(row).find("three line 2\r\n") != std::string::npos, c.stored);
        EXPECT_EQ(BodyState(row), c.stored ? 1 : 2);
        CloseConnections();
    }
}

// A server whose reply makes no sense is given up for the article; when the other
// server then lacks the section too, the section is lost because of that server, and
// the retrieval ends as failed rather than filing the article as having no body.
TEST_F(BodyMachineTest, ALossAfterAServerWasGivenUpEndsTheRetrieval)
{
    ScriptedNntpPeer first(kGroup), second(kGroup);
    AddPosts(first, {{4, "<four@x>", "four", TextLines("four", 2), ""}});
    AddPosts(second, {{4, "<four@x>", "four", TextLines("four", 2), ""}});
    UseServers({&first, &second}, false);
    FetchHeaders({&first, &second});
    int32_t row = RowOf("<four@x>");
    ASSERT_GE(row, 0);
    ReplyToArticle(first, 4, "<four@x>", "290 something else");
    ReplyToArticle(second, 4, "<four@x>", "430 no such article");
    EXPECT_EQ(Retrieve({row}), TaskBase::TR_FAILED);
    EXPECT_EQ(first.Commands("ARTICLE"), std::vector<std::string>{"ARTICLE 4"});
    EXPECT_EQ(second.Commands("ARTICLE"), std::vector<std::string>{"ARTICLE <four@x>"});
    EXPECT_TRUE(HasLine("", "A part of the article is on no server"));
    EXPECT_EQ(BodyState(row), 0);
}

// Three posts of one file become one row of three sections. The second is on no
// server: the first and third are parsed in section order (the third arrives first)
// and the third's header stays out of the body.
TEST_F(BodyMachineTest, AMultiSectionArticleSkipsTheMissingSectionAndTheLaterHeaders)
{
    ScriptedNntpPeer peer(kGroup);
    AddPosts(peer, {{11, "<p1@x>", "pictures.bin (1/3)", TextLines("part1", 40), ""},
                    {12, "<p2@x>", "pictures.bin (2/3)", TextLines("part2", 40), ""},
                    {13, "<p3@x>", "pictures.bin (3/3)", TextLines("part3", 40), "X-Third: yes\r\n"}});
    UseServers({&peer}, true, 3);
    FetchHeaders({&peer});
    ASSERT_EQ(List().GetRowCount(), 1);

    // The first section's reply waits (with a deadline) until the third was asked.
    std::mutex lock;
    std::condition_variable asked;
    bool thirdAsked = false;
    peer.Reply("ARTICLE <p2@x>", "430 no such article\r\n");
    peer.OnCommand([&](const std::string& command) {
        if (command == "ARTICLE <p3@x>") {
            std::lock_guard<std::mutex> guard(lock);
            thirdAsked = true;
            asked.notify_all();
        } else if (command == "ARTICLE <p1@x>") {
            std::unique_lock<std::mutex> guard(lock);
            asked.wait_for(guard, std::chrono::seconds(3), [&] { return thirdAsked; });
        }
    });
    EXPECT_EQ(Retrieve({0}), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(peer.Commands("ARTICLE <p2@x>").size(), 1u);

    // The stored message's own lines (its sections' subjects and ids) come first.
    std::string stored = Stored(0);
    ASSERT_NE(stored.find("From: Poster"), std::string::npos) << stored;
    std::string text = stored.substr(stored.find("From: Poster"));
    size_t header = text.find("Subject: pictures.bin (1/3)");
    size_t group = text.find(std::string("X-Pelbo-Group: ") + kGroup + "\r\n\r\n");
    size_t first = text.find("part1 line 1\r\n");
    size_t firstEnd = text.find("part1 line 40\r\n");
    size_t third = text.find("part3 line 1\r\n");
    size_t thirdEnd = text.find("part3 line 40\r\n");
    ASSERT_NE(header, std::string::npos) << text;
    ASSERT_NE(thirdEnd, std::string::npos) << text;
    EXPECT_LT(header, group);
    EXPECT_LT(group, first);
    EXPECT_LT(first, firstEnd);
    EXPECT_LT(firstEnd, third);
    EXPECT_LT(third, thirdEnd);
    EXPECT_EQ(text.find("part2"), std::string::npos);
    EXPECT_EQ(text.find("(3/3)"), std::string::npos);
    EXPECT_EQ(text.find("X-Third"), std::string::npos);
    EXPECT_EQ(text.find("<p3@x>\r\n"), std::string::npos);
    EXPECT_EQ(Count(text, "X-Pelbo-Group"), 1u);
}

// A header retrieval whose merge waits and then fails holds the folder's update; the
// body's finish waits for it and goes on once the failed merge has ended the update.
TEST_F(BodyMachineTest, TheFinishWaitsForAnUpdateThatEndsInAFailedMerge)
{
    ScriptedNntpPeer peer(kGroup);
    AddPosts(peer, {{21, "<wait@x>", "waiting", TextLines("wait", 2), ""}});
    UseServers({&peer}, true);
    FetchHeaders({&peer});
    int32_t row = RowOf("<wait@x>");
    ASSERT_GE(row, 0);

    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    class FailingMerge : public NewArticlesBufX {
    public:
        FailingMerge(TaskBase* task, FolderId folder, uint32_t kind, std::shared_ptr<Gate> gate)
            : NewArticlesBufX(task, folder, kind), m_gate(std::move(gate))
        {
        }
        bool EndMerge() override
        {
            std::unique_lock<std::mutex> guard(m_gate->lock);
            m_gate->entered = true;
            m_gate->changed.notify_all();
            m_gate->changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_gate->open; });
            throw XError(0, -1, "the merge failed");
        }

    private:
        std::shared_ptr<Gate> m_gate;
    };
    HeadersTaskServices services = newsfoldertest::RealBufferServices();
    services.makeBuffer = [gate](TaskBase* task, FolderId folder, uint32_t kind) -> std::unique_ptr<NewHeadersBuffer> {
        return std::make_unique<FailingMerge>(task, folder, kind, gate);
    };
    SetHeadersTaskServices(services);
    QueueTask(new HeadersTask(HeadersTask::OrderOf(m_folder), m_folder, RK_NewHeaders, 0));
    ASSERT_TRUE(tasktest::PumpUntil(
        [&] {
            std::lock_guard<std::mutex> guard(gate->lock);
            return gate->entered;
        },
        15000));
    ASSERT_TRUE(List().IsUpdating());

    std::shared_ptr<RetrieveBodiesList> work;
    {
        BitSet rows;
        rows.Set(row);
        ArticleListLock lock(List());
        work = MakeRetrieveBodiesList(List(), rows, nullptr);
    }
    ASSERT_TRUE(work);
    auto* task = new BodyTask(List().GetDocKey(), work, BitSet(), 12014, false, 0, 0, BitSet(), false, std::string());
    const std::string done = Format("tasklog %u ", task->GetId());
    QueueTask(task);
    // The article arrives and its finish begins, then waits however often it looks.
    auto tick = [&] {
        Tick();
        return HasLine("", "begin finish body 1");
    };
    ASSERT_TRUE(tasktest::PumpUntil(tick, 15000));
    for (int i = 0; i < 5; ++i)
        Tick();
    tasktest::PumpFor(50);
    EXPECT_TRUE(List().IsUpdating());
    EXPECT_EQ(Stored(row).find("wait line"), std::string::npos);
    EXPECT_TRUE(Lines(done).empty());

    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->open = true;
        gate->changed.notify_all();
    }
    EXPECT_TRUE(tasktest::PumpUntil(
        [&] {
            Tick();
            return !Lines(done).empty();
        },
        15000));
    EXPECT_FALSE(List().IsUpdating());
    EXPECT_NE(Stored(row).find("wait line 2\r\n"), std::string::npos);
    EXPECT_EQ(BodyState(row), 1);
}

} // namespace bodymachinetest
