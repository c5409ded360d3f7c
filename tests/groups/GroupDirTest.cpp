/*
 * Checks that one group directory is shared by counted holders, loaded and written on its own
 * thread, and announced to views only when its content changed. BaseGroupDir objects, GroupDir
 * documents and queued writes all hold the same GroupDirData through GroupDirHolder. A retrieval
 * is bracketed by AddUser and ReleaseUser, and the last ReleaseUser queues a write if there is
 * something new. Tests that look at groupdir.dat after such a write first drain the thread, then
 * read the file through a separate GroupDirData.
 */
#include "groups/GroupDir.h"

#include "settings/ProgramPaths.h"
#include "store/FolderOpsServices.h"
#include "store/PartitionFile.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskThread.h"
#include "tests/groups/GroupDirTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using groupdirtest::Retrieve;

// Polls for up to ten seconds without handling UI events, so the condition must be something
// another thread brings about.
template <class F>
bool WaitFor(F&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs on "groupdir" after everything queued before it.
class MarkerMsg : public TaskMsg {
public:
    // The flag belongs to the waiting caller. It is atomic because the groupdir thread sets it
    // while the test thread polls it.
    explicit MarkerMsg(std::atomic<bool>& ran) : m_ran(ran) {}
    void Execute(TaskMgr*) override { m_ran = true; }

private:
    std::atomic<bool>& m_ran;
};

class GroupDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("groupdir-doc");
        SetHomeDirectory(m_dir + "/");
        // The shared directory knows servers 1, 2 and 4 as configured.
        m_factory = GroupDirHolder::Instance().SetFactory([] {
            return std::make_unique<GroupDirData>([](ServerIndex& index) {
                // Uid 3 is left out, so the uids have a gap. All are added before BuildDirect() is
                // called.
                for (uint32_t uid : {1u, 2u, 4u})
                    index.Add(uid, "server", 0);
                index.BuildDirect();
            });
        });
    }
    void TearDown() override
    {
        // A queued write may still hold the directory, so the count must reach 0 before the thread
        // stops and the factory is changed back.
        EXPECT_TRUE(WaitFor([] { return GroupDirHolder::Instance().UseCount() == 0; }));
        TaskMgr::Get()->GetGroupDirThread().Stop();
        GroupDirHolder::Instance().SetFactory(m_factory);
    }

    // The factory that SetFactory() replaced, kept for TearDown.
    GroupDirHolder::Factory m_factory;

    // Waits until the thread has run everything queued so far.
    static bool DrainThread()
    {
        // Messages run in the order they were posted, so once the marker has run, earlier loads
        // and writes are finished. False means that posting failed or the wait ran out.
        std::atomic<bool> ran{false};
        if (!PostToGroupDirThread(new MarkerMsg(ran)))
            return false;
        return WaitFor([&] { return ran.load(); });
    }

    std::string FileBytes() const { return testsupport::ReadFileText(m_dir + "/groupdir.dat"); }

    // Goes past the holder with a directory of its own, so it sees what is on disk and not what
    // the shared one has in memory. No load is requested first; FindGroup gets the file's content
    // itself.
    static bool InFile(const char* name)
    {
        GroupDirData fresh([](ServerIndex&) {});
        return fresh.FindGroup(name, nullptr);
    }


    testsupport::ScopedProgramPaths m_paths;
    std::string m_dir;
};

TEST_F(GroupDirTest, HolderBuildsOnFirstAcquireAndDeletesOnLastRelease)
{
    int built = 0;
    // A failed build must leave the count at 0 and nothing stored, so that the next acquire tries
    // again.
    int failures = 1;  // the first build fails
    // Lives exactly as long as the directory that holds it.
    struct Tracker {
        int* live;
        explicit Tracker(int* l) : live(l) { ++*live; }
        ~Tracker() { --*live; }
    };
    int live = 0;
    GroupDirHolder holder([&]() -> std::unique_ptr<GroupDirData> {
        if (failures > 0) {
            --failures;
            throw std::runtime_error("no directory");
        }
        ++built;
        // The lambda kept by the directory owns the tracker. Through the shared_ptr, copies of the
        // lambda still count as one, and live returns to 0 when the directory is deleted.
        auto tracker = std::make_shared<Tracker>(&live);
        return std::make_unique<GroupDirData>([tracker](ServerIndex&) {});
    });

    // One call and the state expected after it: whether a pointer came back, the use count, the
    // builds so far, and whether a directory is alive.
    struct Step {
        const char* op;
        bool nonNull;
        int count;
        int built;
        bool exists;
    };
    // A successful peek counts as a use: two acquires and a peek give 3, so three releases are
    // needed. The acquire after that builds a second directory.
    const Step steps[] = {
        {"peek", false, 0, 0, false},    {"acquire-fails", false, 0, 0, false}, {"peek", false, 0, 0, false},
        {"acquire", true, 1, 1, true},   {"acquire", true, 2, 1, true},         {"peek", true, 3, 1, true},
        {"release", true, 2, 1, true},   {"release", true, 1, 1, true},         {"release", false, 0, 1, false},
        {"peek", false, 0, 1, false},    {"acquire", true, 1, 2, true},         {"release", false, 0, 2, false},
    };
    GroupDirData* first = nullptr;
    for (const Step& s : steps) {
        const std::string op = s.op;
        GroupDirData* got = nullptr;
        if (op == "peek") {
            // Without a directory this gives null and builds nothing; with one, the caller owes a
            // Release().
            got = holder.AcquireIfExists();
        } else if (op == "acquire-fails") {
            EXPECT_THROW(holder.Acquire(), std::runtime_error);
        } else if (op == "acquire") {
            got = holder.Acquire();
            if (!first) {
                first = got;
            } else if (s.count > 1) {
                // A further acquire must hand out the same object, not an equal one.
                EXPECT_EQ(got, first);
            }
        } else {
            holder.Release();
        }
        // Release() returns no pointer, so nonNull is not checked for it.
        if (op != "release") {
            EXPECT_EQ(got != nullptr, s.nonNull) << op;
        }
        EXPECT_EQ(holder.UseCount(), s.count) << op;
        EXPECT_EQ(built, s.built) << op;
        EXPECT_EQ(live > 0, s.exists) << op;
        // The next directory is a new object, so the old address must not be compared with it.
        if (op == "release" && s.count == 0)
            first = nullptr;
    }
}

TEST_F(GroupDirTest, DocumentHoldsTheSharedDirectory)
{
    GroupDirHolder& holder = GroupDirHolder::Instance();
    EXPECT_EQ(holder.UseCount(), 0);
    {
        View view(GroupDir::Key());
        auto* doc = dynamic_cast<GroupDir*>(view.GetDocument());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(holder.UseCount(), 1);
        // A plain BaseGroupDir, which is no document, gets the same data as the open one.
        BaseGroupDir other;
        EXPECT_EQ(other.GetData(), doc->GetData());
    }
    EXPECT_EQ(holder.UseCount(), 0);
}

TEST_F(GroupDirTest, LoadRunsOnTheGroupDirThread)
{
    {
        // The inner block writes a file and then drops the last hold, so the directory acquired
        // below is a new one that has not loaded anything.
        BaseGroupDir dir;
        Retrieve(dir, 1, {"alt.a"});
        dir.GetData()->Write();
    }
    BaseGroupDir dir;
    EXPECT_FALSE(dir.GetData()->IsLoaded());
    // False leaves the load to the groupdir thread, hence the wait; true loads before the call
    // returns.
    dir.StartLoad(0, false);
    EXPECT_TRUE(WaitFor([&] { return dir.GetData()->IsLoaded(); }));
    // Synchronous loading of a loaded directory does nothing.
    dir.StartLoad(0, true);
    EXPECT_TRUE(dir.GetData()->IsLoaded());
}

TEST_F(GroupDirTest, ViewsHearOfALoadThatReadTheFileAndOfAChangedServer)
{
    {
        BaseGroupDir dir;
        Retrieve(dir, 1, {"alt.a"});
        dir.GetData()->Write();
    }
    struct HintView : View {
        std::vector<int32_t> hints;
        void OnDocChange(int32_t hint, int32_t, intptr_t) override { hints.push_back(hint); }
    };
    // The UI road leads to a console application, made once when the program has
    // none. It stays: the task manager keeps its handlers bound to the last target.
    if (!wxAppConsole::GetInstance()) {
        ASSERT_TRUE(wxInitialize());
    }
    TaskMgr* mgr = TaskMgr::Get();
    // Changes are reported to views through this target's event queue, so each check below first
    // calls ProcessPendingEvents() to deliver them on this thread.
    mgr->SetUiTarget(wxAppConsole::GetInstance());
    {
        HintView view;
        view.Attach(GroupDir::Key());
        auto* doc = dynamic_cast<GroupDir*>(view.GetDocument());
        ASSERT_NE(doc, nullptr);
        doc->StartLoad(0, false);
        ASSERT_TRUE(WaitFor([&] { return doc->GetData()->IsLoaded(); }));
        // IsLoaded() can turn true before the load message has posted its notice. After the drain
        // that message is over and the notice is in the queue.
        ASSERT_TRUE(DrainThread());
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        EXPECT_EQ(view.hints, std::vector<int32_t>{GroupDirData::kChangedHint});
        // Loading again, or a retrieval that changes nothing, tells nobody.
        doc->StartLoad(0, true);
        // Server 1 already has alt.a, so the count stays at one; adding alt.b below is a change
        // and brings the second hint.
        Retrieve(*doc, 1, {"alt.a"});
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        EXPECT_EQ(view.hints.size(), 1u);
        Retrieve(*doc, 1, {"alt.a", "alt.b"});
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        EXPECT_EQ(view.hints.size(), 2u);
    }
    // Reset after the block, when the view is already gone.
    mgr->SetUiTarget(nullptr);
}

TEST_F(GroupDirTest, ClosingEveryWindowDuringARetrievalKeepsTheDirectoryUntilTheTaskEnds)
{
    GroupDirHolder& holder = GroupDirHolder::Instance();
    auto view = std::make_unique<View>(GroupDir::Key());
    auto task = std::make_unique<BaseGroupDir>();
    task->AddUser();
    task->StartLoad(0, true);
    // Kept to prove below that the directory was never deleted and built anew.
    GroupDirData* data = task->GetData();
    view.reset();  // the last window goes
    // The view's hold is gone and the task's is the one that remains.
    EXPECT_EQ(holder.UseCount(), 1);
    Retrieve(*task, 1, {"alt.kept"});
    EXPECT_EQ(task->GetData(), data);
    task->ReleaseUser();  // the last retrieval: the write is queued
    // From here only the queued write can keep the directory alive; the drain lets it finish and
    // let go.
    task.reset();
    ASSERT_TRUE(DrainThread());
    EXPECT_TRUE(InFile("alt.kept"));
    EXPECT_EQ(holder.UseCount(), 0);
}

TEST_F(GroupDirTest, OverlappingRetrievalsWriteOnceAfterTheLastEnds)
{
    BaseGroupDir first, second;
    // Users are counted on the shared data, not per object: two here, one after the first
    // ReleaseUser(), none after the second.
    first.AddUser();
    second.AddUser();
    first.StartLoad(0, true);
    Retrieve(first, 1, {"alt.one"});
    Retrieve(second, 2, {"alt.two"});
    first.ReleaseUser();
    // Draining first makes the next check meaningful: a write queued too early would have reached
    // the file by now.
    ASSERT_TRUE(DrainThread());
    EXPECT_FALSE(InFile("alt.one"));
    second.ReleaseUser();
    ASSERT_TRUE(DrainThread());
    EXPECT_TRUE(InFile("alt.one"));
    EXPECT_TRUE(InFile("alt.two"));
    // Writing clears the modified mark.
    EXPECT_FALSE(first.GetData()->IsModified());
}

TEST_F(GroupDirTest, RetrievalFindingNothingNewWritesNothing)
{
    {
        BaseGroupDir dir;
        Retrieve(dir, 1, {"alt.a", "alt.b"});
        dir.GetData()->Write();
    }
    const std::string before = FileBytes();
    struct stat st {};
    ASSERT_EQ(stat((m_dir + "/groupdir.dat").c_str(), &st), 0);
    // Equal bytes alone would not reveal a needless rewrite, but a new inode number does.
    const ino_t inode = st.st_ino;
    {
        BaseGroupDir task;
        task.AddUser();
        task.StartLoad(0, true);
        EXPECT_FALSE(task.GetData()->IsModified());
        EXPECT_FALSE(task.GetData()->IsDamaged());
        // The same two groups in reverse order: the order of a server's list is no change.
        Retrieve(task, 1, {"alt.b", "alt.a"});
        EXPECT_FALSE(task.GetData()->IsModified());
        task.ReleaseUser();
    }
    EXPECT_EQ(GroupDirHolder::Instance().UseCount(), 0);  // no write message holds it
    ASSERT_TRUE(DrainThread());
    ASSERT_EQ(stat((m_dir + "/groupdir.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);  // a rewrite renames a new file into place
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(GroupDirTest, OldStoreConversionFillsTheRealDirectory)
{
    GroupDirInterface* groupDir = GetGroupDir();
    ASSERT_NE(groupDir, nullptr);
    groupDir->AddGroup(4, "alt.old.one", 1000);
    groupDir->AddGroup(4, "alt.old.two", 1000);
    // Ends the list of server 4 and writes it before returning, so the file is read below without
    // draining the thread.
    groupDir->EndGroups(4);
    EXPECT_EQ(GroupDirHolder::Instance().UseCount(), 0);
    std::set<uint32_t> uids;
    GroupDirData fresh([](ServerIndex&) {});
    EXPECT_TRUE(fresh.FindGroup("alt.old.two", &uids));
    // The reading directory was given no servers, so uid 4 must come from the file itself.
    EXPECT_EQ(uids, std::set<uint32_t>{4});
    EXPECT_TRUE(InFile("alt.old.one"));
}

} // namespace
