/*
 * Gives the task tests a wx application, a hand-driven UI loop and doubles that turn the calls
 * they receive into text lines in a Journal. The thread running the test acts as the UI thread:
 * PumpUntil and PumpFor process its pending events, while RunOnBackground and BackgroundLatch post
 * a call to the background thread and block until it is reached. The doubles are plugged into the
 * task manager before it starts and taken out after it has stopped and the last UI messages have
 * run. The recorder is handed over as a plain pointer, so it must live until then.
 */
#include "tests/tasks/TaskTestSupport.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"

#include <chrono>
#include <wx/app.h>
#include <wx/init.h>

namespace tasktest {

namespace {

// The console application that the UI road leads to, and the UI strings the tests
// read back.
class TaskTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A program with the GUI test main has its application already.
        if (!wxAppConsole::GetInstance()) {
            // Remembered in m_initialized, so that TearDown shuts down wx only if it was started
            // here.
            ASSERT_TRUE(wxInitialize());
            m_initialized = true;
        }
        // The task manager's logs live in the data directory.
        SetHomeDirectory(testsupport::MakeTempDir("home") + "/");
        std::map<uint32_t, std::string> strings{
            {10540, "%d tasks"},
            {10541, "Online"},
            {10542, "Offline"},
            {11815, "Cannot start a thread (%s)"},
            {11817, "Cancelled"},
            {11888, "Tasks"},
            {12017, "The server cannot be used"},
            {12386, "%d tasks, %d servers, %d connections"},
            {12387, "Idle, %d/%d servers, %d connections"},
        };
        // The English names of dates (the logs write RFC 822 dates).
        const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        // January is string 10029 and December 10040; the weekdays below run from Sunday at 10048
        // to Saturday at 10054.
        for (uint32_t i = 0; i < 12; ++i)
            strings[10029 + i] = months[i];
        for (uint32_t i = 0; i < 7; ++i)
            strings[10048 + i] = weekdays[i];
        // A program that links these helpers into its own tests may have installed the
        // archive's strings from its own environment already; environments set up in
        // the order their files were initialised (the link order, which unity batches
        // change), so the fixed table must not cover the archive's.
        const Resources::StringProvider* current = Resources::SetStringProvider(nullptr);
        // SetStringProvider returns the provider it replaces, so null was swapped in just to read
        // the current one, which goes back at once.
        Resources::SetStringProvider(current);
        if (!current)
            m_strings = std::make_unique<testsupport::ScopedStrings>(std::move(strings));
    }
    void TearDown() override
    {
        // Empty if another provider was already installed; the reset then does nothing.
        m_strings.reset();
        if (m_initialized)
            wxUninitialize();
    }

private:
    std::unique_ptr<testsupport::ScopedStrings> m_strings;
    bool m_initialized = false;
};

// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TaskTestEnvironment);

} // namespace

// Call it on the UI thread, because the events run on the caller's. The condition is checked after
// each round of events and before the deadline, so it is tested at least once even with 0 ms, and
// success in the last round still counts.
bool PumpUntil(const std::function<bool()>& done, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void PumpFor(int ms)
{
    // The condition never holds, so this pumps for the whole time and the false result means
    // nothing.
    PumpUntil([] { return false; }, ms);
}

// Blocks without pumping the UI loop, so fn must not wait for work on the UI thread: neither side
// would get on until the timeout.
void RunOnBackground(const std::function<void(TaskMgr*)>& fn)
{
    // Shared with the message, so that a call which comes only after the wait has timed out still
    // finds a live promise. The callable must also be copyable, which a bare promise is not.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    bool posted = TaskMgr::Get()->PostToBackground(new CallMsg([fn, done](TaskMgr* mgr) {
        fn(mgr);
        done->set_value();
    }));
    // Without this check a refused message would cost the full wait before failing.
    ASSERT_TRUE(posted);
    // Only a guard against a hang: under a sanitizer on a loaded machine the background
    // thread can take many seconds to come to the call.
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

// Parks the background thread inside a call until Release, so that messages posted meanwhile pile
// up behind it. The call holds its own copies of the promise and the future and does not refer to
// the latch.
BackgroundLatch::BackgroundLatch() : m_released(m_release.get_future().share())
{
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> inside = entered->get_future();
    std::shared_future<void> released = m_released;
    TaskMgr::Get()->PostToBackground(new CallMsg([entered, released](TaskMgr*) {
        entered->set_value();
        released.wait();
    }));
    // Returns only when the thread is inside the call. EXPECT is used because ASSERT cannot return
    // from a constructor.
    EXPECT_EQ(inside.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

void BackgroundLatch::Release()
{
    // A second set_value on a promise throws, so repeated calls stop here.
    if (!m_done) {
        m_done = true;
        m_release.set_value();
    }
}

void Journal::Add(const std::string& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
}

std::vector<std::string> Journal::Lines() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A copy made under the lock, so the caller can go through it while other threads add lines.
    return m_lines;
}

size_t Journal::Count(const std::string& prefix) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t n = 0;
    // Adds 1 for each line that starts with the prefix: "delete after-stop" counts both "delete
    // after-stop-ui" and "delete after-stop-bg". An empty prefix counts every line.
    for (const std::string& line : m_lines)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

void Journal::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
}

const StateTableRow* StatelessMachine::GetStateTable() const
{
    // Static because the caller gets a pointer to it; the end row alone makes a table without
    // states.
    static const StateTableRow table[] = {StateEndRow()};
    return table;
}

// ---- tasks

std::atomic<std::thread::id> FakeTask::s_deleteThread;

Journal& FakeTask::Deleted()
{
    // One journal for the whole program, since a deleted task can no longer be asked. The fixture
    // clears it before each test.
    static Journal journal;
    return journal;
}

Journal& FakeTask::Scheduled()
{
    static Journal journal;
    return journal;
}

FakeTask::FakeTask(const std::string& name, int queuePriority, Action onSchedule, TaskOrder key)
    : TaskBase(key, name, 0, queuePriority), m_onSchedule(std::move(onSchedule))
{
}

FakeTask::~FakeTask()
{
    // Stored before the line is added, so a test that sees the name in the journal also reads the
    // thread of that deletion or a later one.
    s_deleteThread = std::this_thread::get_id();
    Deleted().Add(GetName());
}

void FakeTask::Schedule()
{
    // Journalled before the action, which may complete the task; nothing here uses the task
    // afterwards.
    Scheduled().Add(GetName());
    if (m_onSchedule)
        m_onSchedule(*this);
}

// ---- scheduler

int FakeScheduler::AssignChannel(const ServerKey&, uint32_t, int, TaskChannel** out)
{
    ++assignCalls;
    // Read once, so the value tested and the value returned agree even if a test changes it
    // meanwhile. The channel is handed out only for 0; otherwise *out stays untouched.
    int result = assignResult.load();
    if (result == 0)
        *out = channel.load();
    return result;
}

void FakeScheduler::RetryNow(const ChannelKey& key) { events.Add("retry " + key.ToString()); }

void FakeScheduler::UpdateCredentials(const CredentialsRecord& record, bool ok)
{
    events.Add(Format("credentials %s %s %s %s", record.server.ToString().c_str(), record.userName.c_str(),
                      record.password.c_str(), ok ? "ok" : "cancel"));
}

void FakeScheduler::ClearServers()
{
    // The hook runs before "clear" is journalled, so it sees the events as they were up to this
    // call.
    if (onClearServers)
        onClearServers();
    events.Add("clear");
}

// ---- recorder

void Recorder::OnLogLine(const TaskLogEntry& e)
{
    log.Add(Format("status-line %u %x %s", e.taskId, e.flags, e.text.c_str()));
}
void Recorder::SetStatusText(uint32_t id, const std::string& text, int percent)
{
    // Count("status") would also match the "status-line" entries above; include the blank, "status
    // ", to get these alone.
    log.Add(Format("status %u %s %d", id, text.c_str(), percent));
}
void Recorder::SetProgress(uint32_t id, int percent) { log.Add(Format("progress %u %d", id, percent)); }
void Recorder::SetFirstTask(uint32_t id) { log.Add(Format("first %u", id)); }
void Recorder::UpdateRows(std::shared_ptr<const TaskStateList> r)
{
    // Keeps the latest list for tests to inspect; the journal gets only its size.
    rows = r;
    log.Add(Format("rows %zu", r->size()));
}
void Recorder::SetStatusText(uint32_t id, const std::string& text)
{
    log.Add(Format("monitor-text %u %s", id, text.c_str()));
}
void Recorder::SetStatus(uint32_t id, const std::string& text, int progress)
{
    log.Add(Format("monitor-status %u %s %d", id, text.c_str(), progress));
}
void Recorder::SetState(uint32_t id, int state, bool busy, int progress)
{
    log.Add(Format("monitor-state %u %d %d %d", id, state, int(busy), progress));
}
// The time is left out so that tests can compare whole lines.
void Recorder::AddLine(time_t, const std::string& line) { log.Add("logwin " + line); }
void Recorder::WriteError(time_t, uint32_t id, int32_t, const std::string& task, const std::string& server,
                          const std::string& message)
{
    log.Add(Format("errorlog %u %s|%s|%s", id, task.c_str(), server.c_str(), message.c_str()));
}
void Recorder::WriteTask(uint32_t id, int32_t, time_t, const std::string& task, int result, const std::string& message)
{
    log.Add(Format("tasklog %u %s %d %s", id, task.c_str(), result, message.c_str()));
}
void Recorder::Start()
{
    if (onThrottleStart)
        onThrottleStart();
    log.Add("throttle-start");
}
void Recorder::Stop()
{
    if (onThrottleStop)
        onThrottleStop();
    log.Add("throttle-stop");
}
void Recorder::NotifyTaskError(const TaskLogEntry& e) { log.Add(Format("notify %u %s", e.taskId, e.text.c_str())); }
void Recorder::SetOnlineStatusText(const std::string& text) { log.Add("online " + text); }
int Recorder::RunPasswordDlg(CredentialsRecord& record)
{
    log.Add("prompt " + record.server.ToString());
    // Without a password hook the dialog counts as cancelled. A hook gets the record by reference
    // and can fill it in.
    return password ? password(record) : ID_RESULT_CANCEL;
}

// ---- fixture

FakeScheduler* StartTaskMgrWithDoubles(Recorder& recorder)
{
    TaskMgr* mgr = TaskMgr::Get();
    auto owned = std::make_unique<FakeScheduler>(mgr);
    // Taken before ownership moves to the task manager. The pointer must not be used once
    // StopTaskMgrWithDoubles has replaced the scheduler with null.
    FakeScheduler* scheduler = owned.get();
    mgr->SetScheduler(std::move(owned));
    mgr->SetStatusSink(&recorder);
    mgr->SetLogWriter(&recorder);
    mgr->SetThrottle(&recorder);
    mgr->SetHost(&recorder);
    StartTaskMgr();
    return scheduler;
}

void StartTaskMgrWithRecorder(Recorder& recorder)
{
    TaskMgr* mgr = TaskMgr::Get();
    // Runs without a scheduler and, unlike the start with doubles, sets the log window but no
    // throttle.
    mgr->SetScheduler(nullptr);
    mgr->SetStatusSink(&recorder);
    mgr->SetLogWriter(&recorder);
    mgr->SetHost(&recorder);
    mgr->SetLogWindow(&recorder);
    StartTaskMgr();
}

void StopTaskMgrWithDoubles()
{
    TaskMgr* mgr = TaskMgr::Get();
    StopTaskMgr();
    // Messages still on their way to the UI thread arrive and run.
    PumpFor(20);
    // Detached only after the pumping above, because late messages may still call these sinks. The
    // list covers both ways of starting, so either can be ended here.
    mgr->SetStatusSink(nullptr);
    mgr->SetMonitorSink(nullptr);
    mgr->SetLogWindow(nullptr);
    mgr->SetLogWriter(nullptr);
    mgr->SetThrottle(nullptr);
    mgr->SetHost(nullptr);
    mgr->SetScheduler(nullptr);
}

void TaskMgrFixture::SetUp()
{
    mgr = TaskMgr::Get();
    // These journals outlast a test, so they are emptied before the task manager starts and new
    // tasks can write to them.
    FakeTask::Deleted().Clear();
    FakeTask::Scheduled().Clear();
    scheduler = StartTaskMgrWithDoubles(recorder);
}

void TaskMgrFixture::TearDown()
{
    StopTaskMgrWithDoubles();
    // Parameters also outlast a test; tracing switched on in one would add log lines to the next.
    for (ParamId id : {PRM_Debugging_TaskMsgLog, PRM_Debugging_VerboseLog, PRM_Debugging_ShowTaskStatusDetails})
        SetParamInt(id, 0);
}

std::vector<std::string> TaskMgrFixture::Lines(const std::string& prefix) const
{
    std::vector<std::string> out;
    // Works on a copy of the journal and keeps its order, so positions in the result can be
    // compared.
    for (const std::string& line : recorder.log.Lines())
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

} // namespace tasktest
