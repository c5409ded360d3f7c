// The body retrieval task on a real folder and retrieval list, with a scheduler that
// hands out a parked channel (or none): how many articles it takes on, its priority,
// the texts it ends with, cancelling, failing channels, its temporary file and its
// end while a parse step still runs.
#include "articles/ArticleList.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/bodies/BodyTask.h"
#include "articles/bodies/RetrieveBodiesList.h"
#include "base/Format.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/PropsServices.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/NewsFolderSupport.h"
#include "tests/articles/RecordingRetrieval.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace bodytasktest {

using namespace articlestest;
using namespace tasktest;
using testsupport::BitSetOf;
using testsupport::Members;

constexpr FolderId kOtherFolder = 0x2B;

// The task's texts, tagged so that a test finds them among the log lines.
std::map<uint32_t, std::string> TaskStrings()
{
    return {
        {12013, "name-first %s"},
        {12014, "name %s"},
        {12023, "queued-one %lu %s"},
        {12024, "queued-many %lu %s"},
        {11988, "no-server %s"},
        {13737, "no-group%s"},
        {12015, "status-one %s"},
        {12016, "status-many %lu %s %lu %lu %lu %lu %lu"},
        {12025, "started %lu %lu %s %lu %lu %lu %lu %lu"},
        {12026, "retrieved %lu %lu %s %lu %lu %lu %lu %lu"},
        {12027, "unavailable %lu %lu %s %lu %lu %lu %lu %lu"},
        {12036, "cancelled %lu %lu %s %lu %lu %lu %lu %lu"},
        {12020, "counts %lu %lu %lu"},
        {12021, "done-one %s"},
        {12037, "cancelled-one %s"},
        {12022, "not-retrieved-one %s"},
        {12019, "done-many %lu %s %lu %lu %lu"},
    };
}

// A channel that takes the task and runs nothing: the article it was given stays
// where the assignment left it.
class ParkedChannel : public TaskChannel {
public:
    ParkedChannel() : TaskChannel(nullptr) {}
    void StartTask(const IdPair& pair, TaskBase*) override { starts.Add(Format("%d %d", pair.first, pair.second)); }
    Journal starts;  // "body-number section"
};

// News server 1 exists and may be used.
class ServerOne : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t server) override { return server == 1; }
};

// What the task looks like on its own thread.
struct Snapshot {
    bool found = false;
    uint32_t id = 0;
    int state = -1, result = -1;
    uint32_t total = 0, active = 0, retrieved = 0, unavailable = 0, cancelled = 0;
    std::vector<int> subStates;
};

class BodyTaskTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        std::map<uint32_t, std::string> strings = TaskStrings();
        strings.insert({11304, "Cannot replace the file %s (step %s failed): %s."});
        m_strings.reset();  // the fixture's table gives way (providers nest)
        m_strings = std::make_unique<testsupport::ScopedStrings>(strings);
        sortfixture::ResetFolderMgrWith({kFolder, kOtherFolder});
        for (ParamId id : kParams)
            m_saved[id] = GetParamInt(id);

        mgr = TaskMgr::Get();
        scheduler = StartTaskMgrWithDoubles(recorder);
        channel = std::make_unique<ParkedChannel>();
        scheduler->channel = channel.get();
        scheduler->assignResult = 1;  // wait
        m_previousRetrieval = GetBodyRetrieval();
        InstallBodyRetrieval();
        m_previousServers = SetNewsServerServices(&m_servers);
    }
    void TearDown() override
    {
        StopTaskMgrWithDoubles();
        channel.reset();
        SetBodyRetrieval(m_previousRetrieval);
        SetNewsServerServices(m_previousServers);
        m_view.reset();
        m_other.reset();
        for (auto& [id, value] : m_saved)
            SetParamInt(id, value);
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }

    // n rows without bodies in the folder, opened, its plan naming a group on server 1.
    void MakeFolder(size_t n)
    {
        std::vector<MessageSpec> specs(n);
        for (size_t i = 0; i < n; ++i) {
            specs[i].msgId = Format("<b%zu@x>", i);
            specs[i].subject = Format("article %zu", i);
            specs[i].body = false;
        }
        Build(specs);
        m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        newsfoldertest::PlanGroupOnServer1(List(), "alt.test", false);
    }
    ArticleList& List() { return *m_view->GetArticleList(); }

    // Queues the rows' bodies through the list (which starts the task) and waits
    // until the task has taken on the articles it can: `articles` of them (none: a
    // task that can take nothing on is gone by then).
    void Retrieve(const BitSet& rows, size_t articles)
    {
        List().RetrieveBodies(rows, false, 0, false);
        ASSERT_TRUE(PumpUntil([&] {
            if (articles == 0)
                return !mgr->IsQueued(BodyTask::OrderOf(kFolder));
            return Snap().subStates.size() == articles;
        })) << ::testing::PrintToString(recorder.log.Lines());
    }

    Snapshot Snap()
    {
        Snapshot s;
        RunOnBackground([&](TaskMgr* m) {
            m->ForEachTask([&](TaskBase* task) {
                auto* body = dynamic_cast<BodyTask*>(task);
                if (!body || s.found)
                    return;
                s.found = true;
                s.id = body->GetId();
                s.state = body->GetState();
                s.result = body->GetResult();
                s.total = body->GetTotal();
                s.active = body->GetActive();
                s.retrieved = body->GetRetrieved();
                s.unavailable = body->GetUnavailable();
                s.cancelled = body->GetCancelled();
                for (const auto& sub : body->GetSubTasks())
                    s.subStates.push_back(sub->GetState());
            });
        });
        return s;
    }
    // Runs fn with the task on its thread.
    void WithTask(const std::function<void(BodyTask&)>& fn)
    {
        RunOnBackground([&](TaskMgr* m) {
            m->ForEachTask([&](TaskBase* task) {
                if (auto* body = dynamic_cast<BodyTask*>(task))
                    fn(*body);
            });
        });
    }
    bool TaskGone() { return PumpUntil([&] { return !mgr->IsQueued(BodyTask::OrderOf(kFolder)); }); }
    bool Logged(const std::string& text)
    {
        for (const std::string& line : recorder.log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string Path() { return GetFolderMgr()->GetFolderPath(kFolder); }

    static constexpr ParamId kParams[] = {PRM_Online_MaxActiveBodies,      PRM_Online_MaxBodyTaskLookaheads,
                                          PRM_Online_PriorityAttachments, PRM_Online_EnablePriorityTask,
                                          PRM_Online_DoPriorityBodies,    PRM_Online_PriorityBodyMaxLines};
    TaskMgr* mgr = nullptr;
    FakeScheduler* scheduler = nullptr;
    Recorder recorder;
    std::unique_ptr<ParkedChannel> channel;
    std::unique_ptr<ArticleListView> m_view, m_other;
    std::map<ParamId, int32_t> m_saved;
    BodyRetrieval* m_previousRetrieval = nullptr;
    ServerOne m_servers;
    NewsServerServices* m_previousServers = nullptr;
};

TEST(TaskProgressTest, AdvancesAnswerTheChangeOfTheCappedPercentage)
{
    struct Case {
        uint32_t total;
        std::vector<uint32_t> steps;
        std::vector<int> changes;
        int percentage;
    } cases[] = {
        {200, {1, 1, 98, 200}, {0, 1, 49, 50}, 100},
        {0, {1}, {100}, 100},               // a total of 0 counts as 1
        {3, {1, 1, 1}, {33, 33, 34}, 100},  // the rounding never loses a percent at the end
        {4000000000u, {2000000000u, 2000000000u, 2000000000u}, {50, 50, 0}, 100},  // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        TaskProgress progress;
        progress.Advance(7);
        progress.SetTotal(c.total);
        EXPECT_EQ(progress.count, 0u);
        std::vector<int> changes;
        for (uint32_t n : c.steps)
            changes.push_back(progress.Advance(n));
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(progress.percentage, c.percentage);
    }
}

TEST_F(BodyTaskTest, PriorityFollowsTheRequestTheTypeAndTheArticleSize)
{
    struct Case {
        bool request;
        int type;
        uint32_t maxLines;
        bool top;
        int attachments, enable, doBodies, bodyMaxLines;
        bool flag;
        int level;
    } cases[] = {
        {false, 0, 10, false, 0, 1, 1, 1000, false, 0},
        {true, 0, 10, false, 0, 1, 1, 1000, true, 3},
        {true, 0, 999, false, 0, 1, 1, 1000, true, 3},
        {true, 0, 1000, false, 0, 1, 1, 1000, true, 1},   // not below the limit
        {true, 0, 10, false, 0, 1, 0, 1000, true, 1},     // small bodies not preferred
        {true, 0, 10, false, 1, 0, 1, 1000, false, 3},    // type 0 asks EnablePriorityTask
        {true, 1, 10, false, 0, 1, 1, 1000, false, 3},    // other types ask PriorityAttachments
        {true, 2, 10, false, 1, 0, 1, 1000, true, 3},
        {false, 1, 10, true, 1, 1, 1, 1000, false, 6},    // top priority without a request
        {true, 0, 5000, true, 0, 1, 1, 1000, true, 6},
        {true, 0, 0xFFFFFFFFu, false, 0, 1, 1, -1, true, 1},  // the limit compares unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.request << " " << c.type << " " << c.maxLines << " " << c.top);
        SetParamInt(PRM_Online_PriorityAttachments, c.attachments);
        SetParamInt(PRM_Online_EnablePriorityTask, c.enable);
        SetParamInt(PRM_Online_DoPriorityBodies, c.doBodies);
        SetParamInt(PRM_Online_PriorityBodyMaxLines, c.bodyMaxLines);
        bool flag = !c.flag;
        int level = -1;
        ChooseBodyTaskPriority(c.request, c.type, c.maxLines, c.top, flag, level);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(level, c.level);
    }
}

TEST_F(BodyTaskTest, TheWindowsLimitTheArticlesTakenOn)
{
    struct Case {
        int maxActive, lookaheads, assign;
        std::vector<int> subStates;
        uint32_t active;
        size_t starts;
    } cases[] = {
        {20, 2, 1, {0, 0}, 0, 0},     // no channel: two wait for one
        {20, 0, 1, {}, 0, 0},         // none may wait: nothing is taken on
        {2, 1, 0, {1, 1}, 2, 2},      // channels for all: as many as may be active
        {0, 5, 0, {}, 0, 0},
        {2000, 1, 0, {1, 1, 1, 1, 1}, 5, 5},  // clamped to 1000: all five
        {20, -3, 1, {}, 0, 0},        // clamped to 0
    };
    MakeFolder(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.maxActive << " " << c.lookaheads << " " << c.assign);
        SetParamInt(PRM_Online_MaxActiveBodies, c.maxActive);
        SetParamInt(PRM_Online_MaxBodyTaskLookaheads, c.lookaheads);
        scheduler->assignResult = c.assign;
        channel->starts.Clear();
        Retrieve(BitSetOf({0, 1, 2, 3, 4}), c.subStates.size());
        Snapshot s = Snap();
        EXPECT_EQ(s.subStates, c.subStates);
        EXPECT_EQ(s.active, c.active);
        EXPECT_EQ(channel->starts.Lines().size(), c.starts);
        if (c.subStates.empty()) {
            // Nothing can ever be taken: the task completes with every count 0.
            EXPECT_TRUE(TaskGone());
            EXPECT_TRUE(Logged("done-many 5 " + Path() + " 0 0 0"));
            EXPECT_TRUE(Logged("counts 0 0 0"));
        } else {
            mgr->Cancel(s.id, false);
            EXPECT_TRUE(TaskGone());
        }
        List().ClearQueuedRows(BitSetOf({0, 1, 2, 3, 4}));
        recorder.log.Clear();
    }
}

TEST_F(BodyTaskTest, ATaskEndsWithTheTextOfWhatBecameOfItsArticles)
{
    MakeFolder(3);
    SetParamInt(PRM_Online_MaxBodyTaskLookaheads, 5);
    struct Case {
        std::vector<int> rows;
        const char* action;  // "none": no article can be taken on; "finish"; "cancel"
        std::string text;
    } cases[] = {
        {{0}, "none", "not-retrieved-one " + Path()},
        {{0}, "finish", "done-one " + Path()},
        {{1}, "cancel", "cancelled-one " + Path()},
        {{0, 1, 2}, "finish", "done-many 3 " + Path() + " 3 0 0"},
        {{0, 1, 2}, "cancel", "done-many 3 " + Path() + " 0 0 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetParamInt(PRM_Online_MaxBodyTaskLookaheads, std::string(c.action) == "none" ? 0 : 5);
        BitSet rows;
        for (int row : c.rows)
            rows.Set(row);
        Retrieve(rows, std::string(c.action) == "none" ? 0 : c.rows.size());
        if (std::string(c.action) == "finish") {
            WithTask([](BodyTask& task) {
                for (const auto& sub : task.GetSubTasks())
                    sub->OnFinished();
            });
        } else if (std::string(c.action) == "cancel") {
            CancelBodies(ArticleList::MakeKey(kFolder), rows);
        }
        EXPECT_TRUE(TaskGone());
        EXPECT_TRUE(Logged(c.text));
        List().ClearQueuedRows(rows);
        recorder.log.Clear();
    }
    // A one-article task tells no status line of a cancel; the detail lines need the
    // task log.
    EXPECT_FALSE(Logged("status-one"));
}

TEST_F(BodyTaskTest, CancellingCountsEachArticleOnceAndOnlyInItsFolder)
{
    MakeFolder(3);
    SetParamInt(PRM_Online_MaxActiveBodies, 1);
    SetParamInt(PRM_Online_MaxBodyTaskLookaheads, 1);
    scheduler->assignResult = 0;
    Retrieve(BitSetOf({0, 1, 2}), 1);
    Snapshot before = Snap();
    ASSERT_EQ(before.subStates, (std::vector<int>{BodySubTask::kFetching}));
    ASSERT_EQ(before.active, 1u);
    EXPECT_EQ(channel->starts.Lines(), (std::vector<std::string>{"1 0"}));

    // The same rows of another folder change nothing.
    CancelBodies(ArticleList::MakeKey(kOtherFolder), BitSetOf({0, 1, 2}));
    PumpFor(100);
    Snapshot other = Snap();
    EXPECT_EQ(other.subStates, before.subStates);
    EXPECT_EQ(other.cancelled, 0u);
    EXPECT_EQ(other.active, 1u);

    // The article being fetched, named twice: cancelled once, no longer active.
    scheduler->assignResult = 1;
    CancelBodies(ArticleList::MakeKey(kFolder), BitSetOf({0}));
    CancelBodies(ArticleList::MakeKey(kFolder), BitSetOf({0, 1}));
    ASSERT_TRUE(PumpUntil([&] { return Snap().cancelled == 2; }));
    PumpFor(100);
    Snapshot after = Snap();
    EXPECT_EQ(after.cancelled, 2u);  // article 1 fetched, article 2 not taken yet
    EXPECT_EQ(after.active, 0u);
    EXPECT_EQ(after.retrieved + after.unavailable, 0u);
    // Its fetch channel was let go (the task manager resets it).
    EXPECT_GE(scheduler->releases.Count("1 0"), 1u);
    // The cancelled rows' queued marks are cleared; the third row stays queued.
    EXPECT_TRUE(PumpUntil([&] { return Members(List().GetQueuedSet()) == std::vector<int>{2}; }));

    CancelBodies(ArticleList::MakeKey(kFolder), BitSetOf({2}));
    EXPECT_TRUE(TaskGone());
    EXPECT_TRUE(Logged("done-many 3 " + Path() + " 0 0 3"));
    EXPECT_TRUE(PumpUntil([&] { return List().GetQueuedSet().IsEmpty(); }));
}

TEST_F(BodyTaskTest, AFailedChannelRetriesOrEndsTheTask)
{
    MakeFolder(1);
    struct Case {
        int serverKind, server, status, answer;
        bool failed;
    } cases[] = {
        {SK_NNTP, 1, 0, 3, false},  // retry: the section is fetched again
        {SK_NNTP, 1, 1, 1, true},   // the only server given up: no server left
        {SK_NNTP, 1, 2, 2, true},   // the channel was given up before use
        {SK_NNTP, 9, 1, 1, true},   // a server the plan does not know
        {SK_BG, 2, 0, 3, false},    // a parse step is asked for again
        {SK_BG, 2, 1, 1, true},     // a parse that raised ends the task
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.serverKind << " " << c.server << " " << c.status);
        scheduler->assignResult = 0;
        Retrieve(BitSetOf({0}), 1);
        int answer = -1, sectionState = -1;
        bool parseBusy = true;
        WithTask([&](BodyTask& task) {
            BodySubTask& sub = *task.GetSubTasks().front();
            if (c.serverKind == SK_BG)
                sub.SetParseBusy(true);
            // Seen from the list: the section is being fetched.
            EXPECT_EQ(sub.GetItem().GetSectionState(0), RetrieveBodiesList::SS_Pending);
            scheduler->assignResult = 1;
            answer = task.OnChannelDone(IdPair{int32_t(sub.GetBodyNumber()), 0}, ServerKey(c.serverKind, c.server),
                                        c.status);
            sectionState = sub.GetItem().GetSectionState(0);
            parseBusy = sub.IsParseBusy();
        });
        EXPECT_EQ(answer, c.answer);
        Snapshot s = Snap();
        if (c.failed) {
            EXPECT_TRUE(!s.found || (s.state == TaskBase::TS_DONE && s.result == TaskBase::TR_FAILED));
        } else {
            EXPECT_EQ(s.state, TaskBase::TS_WAITING);
            if (c.serverKind == SK_NNTP)
                EXPECT_EQ(sectionState, RetrieveBodiesList::SS_NotFetched);
            else
                EXPECT_FALSE(parseBusy);
            mgr->Cancel(s.id, false);
        }
        EXPECT_TRUE(TaskGone());
        List().ClearQueuedRows(BitSetOf({0}));
    }
}

// An article's start goes to the log once, when its first connection is given: the
// machines its connections make later (another try after a failed connection, the
// parse, the finish) only bring the status line up to date.
TEST_F(BodyTaskTest, AnArticlesStartIsLoggedOnceHoweverManyMachinesItsConnectionsMake)
{
    mgr->SetLogWindow(&recorder);
    MakeFolder(1);
    scheduler->assignResult = 0;
    Retrieve(BitSetOf({0}), 1);
    WithTask([](BodyTask& task) {
        BodySubTask& sub = *task.GetSubTasks().front();
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_NE(sub.CreateStateMachine(0, false), nullptr);
        sub.SetParseBusy(false);
        EXPECT_NE(sub.CreateStateMachine(0, true), nullptr);
    });
    PumpFor(50);
    size_t started = 0;
    for (const std::string& line : recorder.log.Lines())
        if (line.rfind("logwin ", 0) == 0 && line.find("started 1 1 ") != std::string::npos)
            ++started;
    EXPECT_EQ(started, 1u) << ::testing::PrintToString(recorder.log.Lines());
    mgr->Cancel(Snap().id, false);
    EXPECT_TRUE(TaskGone());
}

TEST_F(BodyTaskTest, ASectionLeftWithoutAServerIsUnavailableInsteadOfAwaitedForEver)
{
    MakeFolder(1);
    scheduler->assignResult = 0;
    Retrieve(BitSetOf({0}), 1);
    ASSERT_EQ(Snap().subStates, (std::vector<int>{BodySubTask::kFetching}));
    // A fatal failure elsewhere gave up the only server of the article's section while
    // the task went on.
    scheduler->assignResult = 1;
    WithTask([](BodyTask& task) {
        BodySubTask& sub = *task.GetSubTasks().front();
        EXPECT_TRUE(sub.GetItem().OnChannelEnded(0, true, 1));
        task.Notify();
    });
    ASSERT_TRUE(PumpUntil([&] { return Snap().subStates == std::vector<int>{BodySubTask::kSettled}; }));
    WithTask([](BodyTask& task) {
        BodySubTask& sub = *task.GetSubTasks().front();
        EXPECT_TRUE(sub.AllSectionsUnavailable());
        sub.OnFinished();
    });
    EXPECT_TRUE(TaskGone());
    EXPECT_TRUE(Logged("not-retrieved-one " + Path()));
    EXPECT_TRUE(Logged("counts 0 1 0"));
}

TEST_F(BodyTaskTest, TheTemporaryFileIsPrivateAndGoesOnEveryEnd)
{
    MakeFolder(1);
    for (const char* end : {"done", "failed", "cancelled", "shut-down"}) {
        SCOPED_TRACE(end);
        if (!mgr->IsRunning())
            StartTaskMgr();
        Retrieve(BitSetOf({0}), 1);
        std::string path;
        WithTask([&](BodyTask& task) {
            task.GetTempFile();
            path = task.GetTempFilePath();
        });
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(path.substr(path.size() - 16), Format("task%08lx.tmp", (unsigned long)Snap().id));

        std::string which = end;
        if (which == "done") {
            WithTask([](BodyTask& task) { task.GetSubTasks().front()->OnFinished(); });
        } else if (which == "failed") {
            WithTask([](BodyTask& task) { task.OnChannelDone(IdPair{1, 0}, ServerKey(SK_NNTP, 1), 2); });
        } else if (which == "cancelled") {
            mgr->Cancel(Snap().id, false);
        } else {
            StopTaskMgr();
        }
        EXPECT_TRUE(TaskGone());
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        List().ClearQueuedRows(BitSetOf({0}));
    }
    StartTaskMgr();
}

TEST_F(BodyTaskTest, TheEndOfTheTaskWaitsForAParseStepHowLongItTakes)
{
    MakeFolder(1);
    Retrieve(BitSetOf({0}), 1);
    // A parse step that is blocked for longer than the thread join's usual time-out
    // and then still uses the article's stream.
    std::atomic<bool> stepStarted{false}, stepEnded{false};
    WithTask([&](BodyTask& task) {
        BodySubTask* sub = task.GetSubTasks().front().get();
        TaskThread* thread = sub->GetParseThread();
        thread->Start();
        thread->PostMsg(new CallMsg([sub, &stepStarted, &stepEnded](TaskMgr*) {
            stepStarted = true;
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10500);
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Freed under it, this is a use after free.
            sub->AdvanceProgress(1);
            EXPECT_NE(sub->GetArticleStream(), nullptr);
            stepEnded = true;
        }));
    });
    // A step still queued when the task ends is never run: the end meets it running.
    ASSERT_TRUE(PumpUntil([&] { return stepStarted.load(); }));
    auto start = std::chrono::steady_clock::now();
    mgr->Cancel(Snap().id, false);
    ASSERT_TRUE(PumpUntil([&] { return !mgr->IsQueued(BodyTask::OrderOf(kFolder)); }, 30000));
    // The task was deleted only after the step ended.
    EXPECT_TRUE(stepEnded.load());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9000));
}

// The desk table's answer, as a test gives it.
class FixedMarkedFolders : public MarkedFolderSource {
public:
    std::vector<uint32_t> GetFoldersWithMarked() override { return folders; }
    std::vector<uint32_t> folders;
};

// What reaches body retrieval from the lists: the folder, its rows and whether the task
// goes first (ahead of the queue or at its top).
struct Started {
    uint32_t folder;
    std::vector<int> rows;
    bool first;
    bool operator==(const Started&) const = default;
};

std::vector<Started> StartedOf(const articlestest::RecordingRetrieval& retrieval)
{
    std::vector<Started> out;
    for (const articlestest::RecordingRetrieval::Start& start : retrieval.started)
        out.push_back({start.folder, Members(start.rows), start.priority || start.top});
    return out;
}

TEST_F(BodyTaskTest, MarkedBodiesOfEveryFolderThatHasSomeAreRetrieved)
{
    MakeFolder(3);
    List().GetData()->GetSets().retrievalMarks.Set(1, 1);
    List().GetData()->GetSets().retrievalMarks.Set(2, 1);
    m_other = std::make_unique<ArticleListView>(ArticleList::MakeKey(kOtherFolder), true, false);

    articlestest::RecordingRetrieval retrieval;
    SetBodyRetrieval(&retrieval);
    FixedMarkedFolders source;
    MarkedFolderSource* previous = SetMarkedFolderSource(&source);
    struct Case {
        std::vector<uint32_t> folders;
        bool modifier;
        std::vector<Started> started;
    } cases[] = {
        {{}, false, {}},
        {{kFolder}, false, {{kFolder, {1, 2}, false}}},
        {{kOtherFolder, kFolder}, true, {{kFolder, {1, 2}, true}}},  // the other folder has none marked
    };
    for (const Case& c : cases) {
        source.folders = c.folders;
        retrieval.started.clear();
        List().GetQueuedSet().ClearAll();
        RetrieveMarkedInAllFolders(c.modifier);
        EXPECT_EQ(StartedOf(retrieval), c.started);
    }
    SetMarkedFolderSource(nullptr);
    RetrieveMarkedInAllFolders(false);  // no desk table: nothing, no crash
    SetMarkedFolderSource(previous);
}

TEST(BodyTaskStrings, FormatsTakeTheTasksArguments)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {12013, "s"}, {12014, "s"}, {12023, "lus"}, {12024, "lus"}, {13737, "s"}, {12015, "s"},
        {12016, "luslululululu"}, {12025, "luluslululululu"}, {12026, "luluslululululu"},
        {12027, "luluslululululu"}, {12036, "luluslululululu"}, {13876, ""}, {12020, "lululu"},
        {12021, "s"}, {12037, "s"}, {12022, "s"}, {12019, "luslululu"},
        // A damaged file (path, body, folder, faults), and the ends with damaged bodies.
        {14976, "sluss"}, {14977, "sluss"}, {14978, "sluss"}, {14990, "lulululu"}, {14991, "lululululu"},
        {14992, "s"}, {14993, "luslulululu"},
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace bodytasktest
