/*
 * Runs a TaskThread through posting, a second start, stopping, a join that times out, a failing
 * Init, exceptions and a ThreadWaiter. Messages write to a Journal when they run and when they are
 * deleted, so a test can tell an executed message from one that was only freed. A Gate holds one
 * message inside the thread while the test arranges the queue behind it. Waiting goes mainly
 * through PumpUntil, so that what the thread sends to the application is executed meanwhile on the
 * test's thread.
 */
#include "tests/tasks/TaskTestSupport.h"

#include "base/ModalHook.h"
#include "base/Format.h"

#include <poll.h>

using namespace tasktest;

namespace {

// A message that journals its run (with the running thread) and its deletion.
class JournalledMsg : public TaskMsg {
public:
    // Keeps the journal by reference, so the journal must outlive the message, also when the
    // message is freed without having run.
    JournalledMsg(Journal& journal, std::string name, std::function<void()> body = {})
        : m_journal(journal), m_name(std::move(name)), m_body(std::move(body))
    {
    }
    ~JournalledMsg() override { m_journal.Add("delete " + m_name); }
    void Execute(TaskMgr*) override
    {
        m_journal.Add("run " + m_name);
        if (m_body)
            m_body();
    }

private:
    Journal& m_journal;
    std::string m_name;
    std::function<void()> m_body;
};

// Counts the message boxes shown and keeps their texts.
class BoxCounter {
public:
    BoxCounter()
        : m_previous(SetMessageBoxHook([this](const MessageBoxRequest& r) {
              texts.push_back(r.text);
              return int(ID_RESULT_OK);
          }))
    {
    }
    ~BoxCounter() { SetMessageBoxHook(m_previous); }
    // Declared before m_previous, so the list exists before the hook installed by that member's
    // initializer can push into it.
    std::vector<std::string> texts;

private:
    MessageBoxHook m_previous;
};

// Opens once and stays open, so it does not matter whether Open or Wait comes first.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        // Notifying under the lock keeps a waiter from returning, and its test from going on,
        // before notify_all is done.
        m_cond.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_cond.wait(guard, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_open = false;
};

using TaskThreadTest = TaskMgrFixture;

TEST_F(TaskThreadTest, RunsEachSendersMessagesInOrderOnItsThreadAndDeletesThem)
{
    TaskThread thread("test", -1);
    thread.Start();
    std::mutex lock;
    std::vector<std::pair<int, int>> runs;  // {sender, sequence}
    std::atomic<int> foreign{0}, deleted{0};
    std::thread::id self;
    RunOnBackground([&](TaskMgr*) {});
    auto send = [&](int sender) {
        for (int i = 0; i < 500; ++i) {
            struct Msg : TaskMsg {
                std::function<void()> fn;
                std::atomic<int>* deleted;
                // Counts deletions apart from runs: two senders with 500 messages each must give
                // 1000 of both.
                ~Msg() override { ++*deleted; }
                void Execute(TaskMgr*) override { fn(); }
            };
            auto* msg = new Msg;
            msg->deleted = &deleted;
            msg->fn = [&, sender, i] {
                if (std::this_thread::get_id() == self)
                    ++foreign;
                std::lock_guard<std::mutex> guard(lock);
                runs.emplace_back(sender, i);
            };
            ASSERT_TRUE(thread.PostMsg(msg));
        }
    };
    // Set before the senders start, so no message can compare against it too early; foreign counts
    // runs on the test's own thread.
    self = std::this_thread::get_id();
    std::thread a(send, 0), b(send, 1);
    a.join();
    b.join();
    Journal journal;
    // Posted after both senders have been joined, so it stands behind their 1000 messages and its
    // deletion means they are done.
    thread.PostMsg(new JournalledMsg(journal, "last"));
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("delete last") == 1; }));
    thread.Stop();

    EXPECT_EQ(foreign.load(), 0);
    EXPECT_EQ(deleted.load(), 1000);
    ASSERT_EQ(runs.size(), 1000u);
    // Only the order within one sender counts: {0,0}, {1,0}, {0,1} passes, while {0,1} before
    // {0,0} fails.
    int next[2] = {0, 0};
    for (auto [sender, seq] : runs)
        EXPECT_EQ(seq, next[sender]++);
}

TEST_F(TaskThreadTest, StopLetsTheMessageAtHandFinishAndDeletesTheRestUnexecuted)
{
    TaskThread thread("test", -1);
    thread.Start();
    Journal journal;
    Gate entered, release;
    thread.PostMsg(new JournalledMsg(journal, "first", [&] {
        entered.Open();
        release.Wait();
    }));
    // Once the first message is known to be running, the next two can only wait in the queue when
    // the stop is requested.
    entered.Wait();
    for (const char* name : {"second", "third"})
        thread.PostMsg(new JournalledMsg(journal, name));
    thread.RequestStop();
    release.Open();
    EXPECT_TRUE(thread.Join());

    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"run first", "delete first", "delete second", "delete third"}));
    // A refused message is deleted by PostMsg itself, so the caller must not touch it after
    // posting.
    EXPECT_FALSE(thread.PostMsg(new JournalledMsg(journal, "late")));
    EXPECT_EQ(journal.Count("delete late"), 1u);
    EXPECT_EQ(journal.Count("run late"), 0u);
}

TEST_F(TaskThreadTest, ASecondStartOfARunningThreadStartsNothing)
{
    TaskThread thread("test", -1);
    auto threadId = [&] {
        std::promise<std::thread::id> id;
        thread.PostMsg(new CallMsg([&](TaskMgr*) { id.set_value(std::this_thread::get_id()); }));
        // Blocks until the thread has reported its own id, which also shows that it still serves
        // its queue.
        return id.get_future().get();
    };
    thread.Start();
    std::thread::id first = threadId();
    thread.Start();
    EXPECT_EQ(threadId(), first);
    EXPECT_NE(first, std::this_thread::get_id());
}

TEST_F(TaskThreadTest, AThreadWhoseInitFailsShowsOneErrorAndNeverRunsItsLoopOrExit)
{
    struct FailingThread : TaskThread {
        FailingThread() : TaskThread("failing", -1) {}
        // Stops here because the overrides and members of this struct are gone by the time the
        // base destructor runs.
        ~FailingThread() override { Stop(); }
        void Init() override { throw std::runtime_error("no socket"); }
        void Exit() override { exited = true; }
        std::atomic<bool> exited{false};
    } thread;
    thread.Start();
    ASSERT_TRUE(PumpUntil([&] { return !Lines("error").empty(); }));
    // Goes on pumping for a while so that a second error message, if there were one, would be
    // seen.
    PumpFor(30);
    EXPECT_EQ(Lines("error"), std::vector<std::string>{"error Cannot start a thread (failing: no socket)"});

    Journal journal;
    EXPECT_FALSE(thread.PostMsg(new JournalledMsg(journal, "m")));
    EXPECT_EQ(journal.Lines(), std::vector<std::string>{"delete m"});
    thread.Stop();
    EXPECT_FALSE(thread.exited);
}

TEST_F(TaskThreadTest, JoinGivesUpOnAThreadThatDoesNotEndAndTheThreadLaterFreesItsQueue)
{
    TaskThread thread("stuck", -1);
    thread.SetJoinTimeout(50);
    thread.Start();
    Journal journal;
    Gate entered, release;
    thread.PostMsg(new JournalledMsg(journal, "stuck", [&] {
        entered.Open();
        release.Wait();
    }));
    entered.Wait();
    thread.PostMsg(new JournalledMsg(journal, "queued"));
    thread.RequestStop();
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread.Join());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(50));
    // After the timeout the object already counts as not started, although the thread is still
    // inside its message.
    EXPECT_FALSE(thread.IsStarted());

    // Left running, the thread finishes its message, ends, and frees what it never ran.
    release.Open();
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("delete queued") == 1; }));
    EXPECT_EQ(journal.Count("run queued"), 0u);
}

TEST_F(TaskThreadTest, CallsReachOnCallAndExceptionsGoToTheUserWhileTheLoopGoesOn)
{
    struct CallThread : TaskThread {
        CallThread() : TaskThread("calls", -1) {}
        ~CallThread() override { Stop(); }
        void OnCall(uint32_t w, int32_t l) override
        {
            if (w == 2)
                throw std::runtime_error("bad call");
            calls.Add(Format("%u %d", w, l));
        }
        Journal calls;
    } thread;
    BoxCounter boxes;
    thread.Start();
    Journal journal;
    thread.PostCall(1, -5);
    // One exception comes from a message and one from OnCall; the call and the message posted
    // behind them must still be served.
    thread.PostMsg(new CallMsg([](TaskMgr*) { throw std::runtime_error("boom"); }));
    thread.PostCall(2, 0);
    thread.PostCall(3, 7);
    thread.PostMsg(new JournalledMsg(journal, "after"));
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("delete after") == 1 && boxes.texts.size() == 2; }));
    EXPECT_EQ(thread.calls.Lines(), (std::vector<std::string>{"1 -5", "3 7"}));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"boom", "bad call"}));
}

TEST_F(TaskThreadTest, AServiceOfTheThreadIsServedWhileItWaitsForMessages)
{
    struct Reactor : ThreadWaiter {
        void Wait(int fd) override
        {
            ++turns;
            pollfd p{fd, POLLIN, 0};
            // Returns after 5 ms even when no message arrives, so turns keeps growing on an idle
            // thread.
            poll(&p, 1, 5);
        }
        std::atomic<int> turns{0};
    };
    struct ReactorThread : TaskThread {
        explicit ReactorThread(Reactor* r) : TaskThread("reactor", -1), reactor(r) {}
        ~ReactorThread() override { Stop(); }
        void Init() override { SetWaiter(reactor); }
        Reactor* reactor;
    };
    // Declared before the thread, so it is destroyed after the thread's destructor has stopped the
    // loop that uses it.
    Reactor reactor;
    ReactorThread thread(&reactor);
    thread.Start();
    ASSERT_TRUE(PumpUntil([&] { return reactor.turns > 3; }));
    Journal journal;
    thread.PostMsg(new JournalledMsg(journal, "m"));
    ASSERT_TRUE(PumpUntil([&] { return journal.Count("delete m") == 1; }));
    EXPECT_EQ(journal.Count("run m"), 1u);
}

} // namespace
