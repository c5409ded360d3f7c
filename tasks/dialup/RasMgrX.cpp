/*
 * Brings a dial-up connection up and down for a list of registered handlers, with m_state telling
 * what is under way. A request is answered at once, or it dials, directly or after a dialog on the
 * UI thread; dialog answers and backend events return as background messages that move the state
 * and notify the handlers. Socket activity drives an idle timer that can close the line again. The
 * known handle is kept under m_lock, and a helper thread minimises the dialler's window after a
 * connect.
 */
#include "tasks/dialup/RasMgrX.h"

#include "base/Format.h"
#include "base/ProgramLaunch.h"
#include "base/UiStrings.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskMsg.h"
#include "tasks/dialup/RasConnectTask.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace rasmgrx {

constexpr uint32_t kMsgNoErrorText = 10471;
constexpr uint32_t kMsgDialling = 10479;
constexpr uint32_t kMsgDialError = 10537;
constexpr uint32_t kMsgDialerTitle = 10746;
constexpr uint32_t kMsgHangUp = 11189;
constexpr int kButtonConnect = 5103;
constexpr int kButtonDecline = 5104;
constexpr int kButtonCancel = 5101;
// How long the shut-down waits for the minimise thread.
constexpr auto kMinimiseStopWait = std::chrono::milliseconds(2000);

// Guards both hooks below. Users copy a hook under the lock and call the copy after releasing it,
// so a dialog that stays open blocks nobody who wants to set a hook.
std::mutex g_hookLock;
RasConnectDlgRunner g_connectDlg;
std::function<void()> g_raiser;

RasConnectDlgRunner ConnectDlgRunner()
{
    std::lock_guard<std::mutex> hold(g_hookLock);
    return g_connectDlg;
}

// ---- the task messages

// To the UI thread: runs the connect dialog and posts its answer back.
class RasConnectDlgTaskMsg : public TaskMsg {
public:
    RasConnectDlgTaskMsg(RasMgrX* mgr, bool interactive) : m_mgr(mgr), m_interactive(interactive) {}
    void Execute(TaskMgr*) override;

private:
    RasMgrX* m_mgr;
    bool m_interactive;
};

// To the background thread: the dialog's closing button, parameters and flag. Made
// on the UI thread, where its constructor runs the dialog.
class RasConnectDlgDoneTaskMsg : public TaskMsg {
public:
    RasConnectDlgDoneTaskMsg(RasMgrX* mgr, bool interactive) : m_mgr(mgr)
    {
        platform::DialUpParams params;
        bool save = false;
        RasConnectDlgRunner runner = ConnectDlgRunner();
        // Without a runner the answer is a cancel. Parameters and the save flag are kept only for
        // the connect button; otherwise the members keep their defaults.
        m_button = runner ? runner(*mgr, interactive, params, save) : kButtonCancel;
        if (m_button == kButtonConnect) {
            m_params = std::move(params);
            m_savePassword = save;
        }
    }
    void Execute(TaskMgr*) override { m_mgr->OnConnectDlgDone(m_button, m_params, m_savePassword); }

private:
    RasMgrX* m_mgr;
    int m_button = kButtonCancel;
    platform::DialUpParams m_params;
    bool m_savePassword = false;
};

void RasConnectDlgTaskMsg::Execute(TaskMgr*) { m_mgr->PostBackground(new RasConnectDlgDoneTaskMsg(m_mgr, m_interactive)); }

// To the background thread, from the backend's notifier.
class RasCallbackTaskMsg : public TaskMsg {
public:
    RasCallbackTaskMsg(RasMgrX* mgr, uint64_t handle, uint32_t state, int error)
        : m_mgr(mgr), m_handle(handle), m_state(state), m_error(error)
    {
    }
    void Execute(TaskMgr*) override { m_mgr->OnDialEvent(m_handle, m_state, m_error); }

private:
    RasMgrX* m_mgr;
    uint64_t m_handle;
    uint32_t m_state;
    int m_error;
};

// To the background thread: the close question's answer, asked on the UI thread.
class RasClosePromptDoneTaskMsg : public TaskMsg {
public:
    explicit RasClosePromptDoneTaskMsg(RasMgrX* mgr) : m_mgr(mgr), m_answer(ConfirmById(kMsgHangUp)) {}
    void Execute(TaskMgr*) override { m_mgr->CloseConnection(m_answer); }

private:
    RasMgrX* m_mgr;
    bool m_answer;
};

// To the UI thread: creating the answer message there is what asks the question; the answer then
// travels back to the background thread.
class RasClosePromptTaskMsg : public TaskMsg {
public:
    explicit RasClosePromptTaskMsg(RasMgrX* mgr) : m_mgr(mgr) {}
    void Execute(TaskMgr*) override { m_mgr->PostBackground(new RasClosePromptDoneTaskMsg(m_mgr)); }

private:
    RasMgrX* m_mgr;
};

// To the background thread: an explicit close, so that the connection is looked up and hung up
// there and not on the caller's thread.
class RasCloseTaskMsg : public TaskMsg {
public:
    explicit RasCloseTaskMsg(RasMgrX* mgr) : m_mgr(mgr) {}
    void Execute(TaskMgr*) override { m_mgr->OnCloseRequest(); }

private:
    RasMgrX* m_mgr;
};

// On the UI thread: the main window comes back in front of the monitor program.
class RasRaiseMainWindowTaskMsg : public TaskMsg {
public:
    void Execute(TaskMgr*) override
    {
        std::function<void()> raiser;
        {
            std::lock_guard<std::mutex> hold(g_hookLock);
            raiser = g_raiser;
        }
        if (raiser)
            raiser();
    }
};

} // namespace rasmgrx

using namespace rasmgrx;

// Returns the runner that was set before, so that the caller can put it back.
RasConnectDlgRunner SetRasConnectDlgRunner(RasConnectDlgRunner runner)
{
    std::lock_guard<std::mutex> hold(g_hookLock);
    std::swap(g_connectDlg, runner);
    return runner;
}

void SetRasMainWindowRaiser(std::function<void()> raiser)
{
    std::lock_guard<std::mutex> hold(g_hookLock);
    g_raiser = std::move(raiser);
}

// ---- the minimise thread

// Shared with the thread, so that a thread left running past the shut-down's wait
// still finds what it reads.
struct RasMgrX::MinimiseThread {
    std::mutex lock;
    // Used in both directions: the owner signals stop through it, and the thread signals that
    // running has become false. Both flags change under the lock.
    std::condition_variable wake;
    int stop = 0;
    bool running = true;
    // Has to be joined or detached before the last reference goes, since destroying a joinable
    // std::thread ends the program.
    std::thread thread;
};

namespace rasmgrx {

// Looks for a window whose title begins with the sought title (letter case counts)
// and minimises it after a pause; gives up after the limit or when told to stop.
void MinimiseProc(std::shared_ptr<RasMgrX::MinimiseThread> self, platform::DialUpBackend* backend, std::string title,
                  RasMgrX::Timings timings)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto stopped = [&] { return self->stop != 0; };
    std::unique_lock<std::mutex> hold(self->lock);
    while (!stopped() && Clock::now() - start < std::chrono::milliseconds(timings.minimiseLimit)) {
        // Listing windows happens without the lock, so that StopMinimiseThread can set stop
        // meanwhile; the flag is looked at again once the lock is back.
        hold.unlock();
        uint64_t found = 0;
        bool haveOne = false;
        for (const platform::DialerWindow& window : backend->ListWindows()) {
            if (window.title.compare(0, title.size(), title) == 0) {
                found = window.id;
                haveOne = true;
                break;
            }
        }
        hold.lock();
        if (haveOne) {
            // The wait returns true when stop is set during the pause, and the window is then left
            // alone.
            if (!self->wake.wait_for(hold, std::chrono::milliseconds(timings.minimisePause), stopped)) {
                hold.unlock();
                backend->MinimiseWindow(found);
                hold.lock();
            }
            break;
        }
        self->wake.wait_for(hold, std::chrono::milliseconds(timings.minimisePoll), stopped);
    }
    // Set under the lock as the thread's last act on the shared state: StopMinimiseThread waits
    // for it, and StartMinimiseThread takes it as leave to join.
    self->running = false;
    self->wake.notify_all();
}

} // namespace rasmgrx

// ---- RasMgrX

RasMgrX::RasMgrX(platform::DialUpBackend& backend, RasMsgPoster* poster)
    : m_backend(backend), m_poster(poster), m_available(backend.IsAvailable()),
      m_perEntry(m_available && backend.KeepsCredentialsPerEntry())
{
}

RasMgrX::~RasMgrX() { StopMinimiseThread(); }

void RasMgrX::PostForeground(TaskMsg* msg)
{
    // A poster given to the constructor replaces the global functions; the leading :: keeps the
    // call from coming back to this method.
    if (m_poster)
        m_poster->PostForeground(msg);
    else
        ::PostForeground(msg);
}

void RasMgrX::PostBackground(TaskMsg* msg)
{
    if (m_poster)
        m_poster->PostBackground(msg);
    else
        ::PostBackground(msg);
}

// With RasUseAny a missing entry name is no obstacle: RequestConnection then lets the dialog
// supply one.
bool RasMgrX::HasEntryToDial() const
{
    return m_available &&
           (GetParamBool(PRM_Online_RasUseAny) || !GetParamString(PRM_Online_RasConnection).empty());
}

// Gives the first listed connection with that entry name, or simply the first one when the name is
// empty. 0 means none found and also a failed enumeration.
uint64_t RasMgrX::FindConnection(const std::string& name)
{
    std::vector<platform::DialUpConnection> connections;
    if (m_backend.EnumConnections(connections) != 0)
        return 0;
    for (const platform::DialUpConnection& connection : connections)
        if (name.empty() || connection.entry == name)
            return connection.handle;
    return 0;
}

// Answers from a cached handle that is looked up again when forced, on the first call, or when the
// recheck time has passed. With a recheck of 1000 ms, a look at 5000 serves calls up to 6000, and
// one at 6001 looks again. If RasUseAny is off and no entry is set, the old handle stays.
bool RasMgrX::IsConnected(bool force)
{
    if (!m_available)
        return false;
    int state = m_state.load();
    // A dial or close under way counts as connected without a look at the backend; callers that
    // need the real answer must leave these states first, as HangUp does.
    if (state == DIALLING || state == CLOSING)
        return true;
    uint64_t handle;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const int64_t now = taskclock::NowMs();
        if (force || !m_checked || now - m_lastCheck > int64_t(m_timings.recheck)) {
            m_lastCheck = now;
            m_checked = true;
            if (GetParamBool(PRM_Online_RasUseAny)) {
                m_handle = FindConnection(std::string());
            } else {
                std::string entry = GetParamString(PRM_Online_RasConnection);
                if (!entry.empty())
                    m_handle = FindConnection(entry);
            }
        }
        handle = m_handle;
    }
    // Ownership ends with the connection, so that a line someone else opens later is not taken for
    // ours by CheckIdleClose.
    if (handle == 0)
        m_ownConnection = false;
    return handle != 0;
}

// 0 means nothing to dial, 1 not connected, 2 connected, which includes dialling and closing.
int RasMgrX::GetStatus()
{
    if (!HasEntryToDial())
        return 0;
    return IsConnected(false) ? 2 : 1;
}

void RasMgrX::StoreHandle(uint64_t handle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_handle = handle;
}

// Reads and clears the handle in one locked step, so that two callers cannot both get it and hang
// it up.
uint64_t RasMgrX::TakeHandle()
{
    std::lock_guard<std::mutex> hold(m_lock);
    uint64_t handle = m_handle;
    m_handle = 0;
    return handle;
}

// Returns the event that answers the asker now. ONLINE also covers the cases where no dialling is
// wanted: no dial-up available, no entry, or a non-interactive request with RasOpen off. PROGRESS
// means that the outcome follows through Notify, so the asker has to be registered as a handler.
int RasMgrX::RequestConnection(bool interactive, std::string& text)
{
    text.clear();
    if (!m_available)
        return RAS_EVENT_ONLINE;
    // New demand stops the idle timing; it starts again only after sockets have been busy and
    // fallen idle.
    m_idleTimer = NOT_TIMING;
    // A second asker joins the dial or the open dialog and gets its status text, instead of
    // starting another.
    if (m_state == DIALLING) {
        text = m_statusText;
        return RAS_EVENT_PROGRESS;
    }
    if (!HasEntryToDial() || (!interactive && !GetParamBool(PRM_Online_RasOpen)))
        return RAS_EVENT_ONLINE;
    // Also true in CLOSING: going to IDLE here withdraws a close that still waits for the user's
    // answer.
    if (IsConnected(true)) {
        m_state = IDLE;
        return RAS_EVENT_ONLINE;
    }
    // After a failed dial the same parameters are dialled again without another dialog. The
    // settings are read afresh once the state has left FAILED, for instance when the last handler
    // goes.
    if (m_state != FAILED) {
        m_state = IDLE;
        m_params = platform::DialUpParams();
        m_params.entry = GetParamString(PRM_Online_RasConnection);
        if (m_perEntry) {
            if (!m_params.entry.empty()) {
                bool hasPassword = false;
                int error = m_backend.GetEntryParams(m_params, hasPassword);
                if (error != 0) {
                    text = MakeDialErrorText(error);
                    return RAS_EVENT_NO_PARAMS;
                }
            }
        } else {
            m_params.callbackNumber = "*";
            m_params.userName = GetParamString(PRM_Online_RasUserName);
            m_params.password = GetParamUnscrambled(PRM_Online_RasPassword);
        }
        m_params.Clip();
        // The dialog is needed if the user wants to be asked, if no entry is named, or if
        // credentials kept in the settings are incomplete: a user name with no password is enough
        // to bring it up.
        m_askedThroughDialog = GetParamBool(PRM_Online_RasOpenPrompt) || m_params.entry.empty() ||
                               (!m_perEntry && (GetParamString(PRM_Online_RasUserName).empty() ||
                                                GetParamString(PRM_Online_RasPassword).empty()));
        if (m_askedThroughDialog) {
            PostForeground(new RasConnectDlgTaskMsg(this, interactive));
            // DIALLING is set although there is no handle yet, so that further requests wait for
            // the dialog's answer.
            m_state = DIALLING;
            // The status the handlers keep showing until the dialog is answered.
            m_statusText = MakeDialStatusText();
            text = m_statusText;
            return RAS_EVENT_PROGRESS;
        }
    }
    return Dial(text);
}

// Starts dialling with m_params and returns without waiting for the connection; text receives the
// status line or the error.
int RasMgrX::Dial(std::string& text)
{
    text = MakeDialStatusText();
    uint64_t handle = 0;
    // The notifier only posts a message, so OnDialEvent changes the state on the background thread
    // and not from inside the backend's call.
    int error = m_backend.Dial(
        m_params,
        [this](uint64_t h, uint32_t state, int code) { PostBackground(new RasCallbackTaskMsg(this, h, state, code)); },
        handle);
    if (error != 0) {
        // A failed start can still hand out a handle, which has to be given back.
        if (handle != 0)
            m_backend.HangUp(handle);
        m_state = FAILED;
        text = MakeDialErrorText(error);
        return RAS_EVENT_DIAL_FAILED;
    }
    // Stored before the connection is up, so that HangUp can cancel a dial halfway.
    StoreHandle(handle);
    m_state = DIALLING;
    if (GetParamBool(PRM_Online_RasRunMonitor) && !m_monitorStarted)
        StartMonitor();
    return RAS_EVENT_PROGRESS;
}

// The monitor command is split into words and started without a shell; an empty
// command starts nothing, and a failed start is ignored (the next dial tries again).
void RasMgrX::StartMonitor()
{
    platform::CommandArgs command = platform::BuildCommandLine(GetParamString(PRM_Online_RasMonitor), "", true);
    if (command.empty() || command.front().empty())
        return;
    std::string error;
    if (!LaunchProgram(command, error))
        return;
    m_monitorStarted = true;
    PostForeground(new RasRaiseMainWindowTaskMsg);
}

// The first answer reaches the handler before this returns, later ones through Notify. The handler
// may end its task during the call, so it is not touched afterwards.
void RasMgrX::RequestFor(RasEventHandler* handler, bool interactive)
{
    AddHandler(handler);
    std::string text;
    int code = RequestConnection(interactive, text);
    handler->OnRasEvent(code, text);
}

// Unlike RequestFor it returns the first answer to the caller instead of sending it as an event;
// later events still come through Notify.
int RasMgrX::EnsureConnection(RasEventHandler* handler, const ServerProps&, std::string& text)
{
    AddHandler(handler);
    return RequestConnection(false, text);
}

// Adding a handler twice has no effect, which RasConnectStateMachine relies on: it registers in
// its constructor and again through RequestFor. The list does not own the handlers, so each has to
// be removed before it is destroyed.
void RasMgrX::AddHandler(RasEventHandler* handler)
{
    for (RasEventHandler* known : m_handlers)
        if (known == handler)
            return;
    m_handlers.push_back(handler);
}

void RasMgrX::RemoveHandler(RasEventHandler* handler)
{
    size_t before = m_handlers.size();
    std::erase(m_handlers, handler);
    // Only the departure of the last handler goes on: it cancels a dial nobody waits for any more,
    // or forgets a failure so that the next request starts afresh.
    if (before == 0 || !m_handlers.empty())
        return;
    if (m_state == DIALLING)
        HangUp();
    else if (m_state == FAILED)
        m_state = IDLE;
}

void RasMgrX::Notify(int code, const std::string& text)
{
    // A handler may go while an earlier one is told (its task ends): only those still
    // registered hear the event.
    std::vector<RasEventHandler*> handlers = m_handlers;
    // Walking a copy keeps the loop valid while handlers come and go; one added during the round
    // does not hear this event.
    for (RasEventHandler* handler : handlers)
        if (std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end())
            handler->OnRasEvent(code, text);
}

// Dials with the dialog's parameters or gives up, then tells every handler, including those that
// joined while the dialog was open. A dial that fails at once is reported the same way.
void RasMgrX::OnConnectDlgDone(int button, const platform::DialUpParams& params, bool savePassword)
{
    std::string text;
    int code;
    if (button == kButtonConnect) {
        m_params = params;
        m_params.Clip();
        m_savePassword = savePassword;
        code = Dial(text);
    } else {
        code = button == kButtonDecline ? RAS_EVENT_DECLINED : RAS_EVENT_CANCELLED;
        m_state = IDLE;
    }
    Notify(code, text);
}

void RasMgrX::OnDialEvent(uint64_t handle, uint32_t connectionState, int error)
{
    // Events that arrive after the dial was cancelled or settled are dropped here.
    if (m_state != DIALLING)
        return;
    if (error != 0) {
        if (handle != 0)
            m_backend.HangUp(handle);
        m_state = FAILED;
        Notify(RAS_EVENT_DIAL_FAILED, MakeDialErrorText(error));
        return;
    }
    // Intermediate stages change nothing and are not passed on.
    if (connectionState != platform::kDialUpConnected)
        return;
    StoreHandle(handle);
    // The state has to leave DIALLING before Notify: a handler that asks again would otherwise be
    // told that the dial is still in progress.
    m_state = IDLE;
    m_ownConnection = true;
    StartMinimiseThread();
    if (m_askedThroughDialog)
        StoreDialledCredentials();
    // Sleeps on the thread that handles the event, so the handlers and the messages queued behind
    // it wait as well.
    if (m_timings.connectedPause)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_timings.connectedPause));
    Notify(RAS_EVENT_ONLINE, std::string());
}

// A dial prepared through the dialog stores what the user chose: the entry, and the
// credentials (with the system per entry, else in the settings, the password only
// when it is to be saved).
void RasMgrX::StoreDialledCredentials()
{
    SetParamString(PRM_Online_RasConnection, m_params.entry);
    if (m_perEntry) {
        // A copy is trimmed, so that m_params keeps its phone number, callback number and domain.
        platform::DialUpParams stored = m_params;
        stored.phoneNumber.clear();
        stored.callbackNumber.clear();
        stored.domain.clear();
        m_backend.SetEntryParams(stored, !m_savePassword);
    } else {
        SetParamString(PRM_Online_RasUserName, m_params.userName);
        SetParamScrambled(PRM_Online_RasPassword, m_savePassword ? m_params.password : std::string());
    }
}

// Ends a dial or an open connection. A dial's handle comes from Dial; without one, a forced look
// finds the connection to close.
void RasMgrX::HangUp()
{
    uint64_t handle = 0;
    if (m_state == DIALLING)
        handle = TakeHandle();
    // Has to come before IsConnected, which in DIALLING or CLOSING returns true without refreshing
    // the handle.
    m_state = IDLE;
    if (handle == 0 && IsConnected(true))
        handle = TakeHandle();
    if (handle != 0)
        m_backend.HangUp(handle);
}

void RasMgrX::OnSocketActivity(bool busy)
{
    if (!m_available)
        return;
    // Timing starts at the change from busy to idle. Repeated idle reports do not restart it, and
    // an idle report with no busy one before it starts nothing.
    if (busy) {
        m_idleTimer = SOCKETS_BUSY;
    } else if (m_idleTimer == SOCKETS_BUSY) {
        m_idleStart = taskclock::NowMs();
        m_idleTimer = TIMING_IDLE;
    }
}

void RasMgrX::CheckIdleClose()
{
    if (!m_available || m_idleTimer != TIMING_IDLE || m_state == DIALLING || m_state == CLOSING ||
        !GetParamBool(PRM_Online_RasClose))
        return;
    // The delay is in seconds, the clock in milliseconds: with a delay of 60 and idle since 10000,
    // the close becomes due at 70000.
    if (taskclock::NowMs() - m_idleStart < int64_t(GetParamInt(PRM_Online_RasCloseDelay)) * 1000)
        return;
    if (GetParamBool(PRM_Online_RasCloseOursOnly) && !m_ownConnection)
        return;
    // One attempt per idle period: after a refusal the question does not return until sockets have
    // been busy and idle again.
    m_idleTimer = NOT_TIMING;
    if (!IsConnected(true))
        return;
    // Marks the close as pending, which keeps further checks from asking twice and lets
    // CloseConnection accept the answer.
    m_state = CLOSING;
    if (GetParamBool(PRM_Online_RasClosePrompt))
        PostForeground(new RasClosePromptTaskMsg(this));
    else
        CloseConnection(true);
}

void RasMgrX::CloseConnection(bool confirmed)
{
    // The answer counts only while the close is pending; a connection request made in the meantime
    // has already withdrawn it.
    if (m_state != CLOSING)
        return;
    if (confirmed)
        HangUp();
    else
        m_state = IDLE;
}

// An explicit close skips the question, the idle delay and the check whose connection it is.
void RasMgrX::OnCloseRequest()
{
    if (IsConnected(true)) {
        m_state = CLOSING;
        CloseConnection(true);
    }
}

void RasMgrX::PostRasClose() { PostBackground(new RasCloseTaskMsg(this)); }

TaskBase* RasMgrX::NewConnectTask() { return new RasConnectTask(this); }

// Ends only the minimise thread; the connection stays up and the object stays usable.
void RasMgrX::Close()
{
    if (m_available)
        StopMinimiseThread();
}

// Also remembers the text in m_statusText, which later askers get while the dial goes on.
std::string RasMgrX::MakeDialStatusText()
{
    m_statusText = FormatMsg(kMsgDialling, m_params.entry.c_str());
    return m_statusText;
}

std::string RasMgrX::MakeDialErrorText(int code)
{
    return FormatMsg(kMsgDialError, m_params.entry.c_str(), GetErrorText(code).c_str());
}

std::string RasMgrX::GetErrorText(int code)
{
    std::string text;
    if (m_backend.GetErrorText(code, text))
        return text;
    return Resources::GetString(kMsgNoErrorText);
}

// A failed enumeration gives an empty list, even if the backend had filled in part of it.
std::vector<std::string> RasMgrX::EnumerateEntries()
{
    std::vector<std::string> entries;
    if (!m_available || m_backend.EnumEntries(entries) != 0)
        entries.clear();
    return entries;
}

void RasMgrX::StartMinimiseThread()
{
    if (m_minimise) {
        {
            std::lock_guard<std::mutex> hold(m_minimise->lock);
            // A search still under way serves the new connection too, so no second thread is
            // started.
            if (m_minimise->running)
                return;
        }
        // A finished thread still has to be joined before its object can be released.
        if (m_minimise->thread.joinable())
            m_minimise->thread.join();
        m_minimise.reset();
    }
    std::string title = GetParamString(PRM_Online_RasConnectedTitle);
    if (title.empty())
        title = Resources::GetString(kMsgDialerTitle);
    auto thread = std::make_shared<MinimiseThread>();
    m_minimise = thread;
    // The thread gets its own reference to the shared state and copies of title and timings, but
    // only a pointer to the backend, which therefore has to outlive it.
    thread->thread = std::thread(&MinimiseProc, thread, &m_backend, std::move(title), m_timings);
}

void RasMgrX::StopMinimiseThread()
{
    if (!m_minimise)
        return;
    // Moving the pointer out leaves m_minimise null, so a second call, such as the destructor's
    // after Close, returns at once.
    std::shared_ptr<MinimiseThread> thread = std::move(m_minimise);
    bool ended;
    {
        std::unique_lock<std::mutex> hold(thread->lock);
        ++thread->stop;
        thread->wake.notify_all();
        // The wait releases the lock, which the thread needs in order to see stop and clear
        // running. If it is still busy after the limit, it is detached and keeps the shared state
        // alive itself.
        ended = thread->wake.wait_for(hold, kMinimiseStopWait, [&] { return !thread->running; });
    }
    if (ended)
        thread->thread.join();
    else
        thread->thread.detach();
}

// ---- module functions

namespace rasmgrx {
// Readers use the atomic pointer without a lock; g_mgrLock only keeps two threads from both
// creating a manager.
std::atomic<RasMgrX*> g_mgr{nullptr};
std::mutex g_mgrLock;
} // namespace rasmgrx

RasMgrX* GetRasMgr()
{
    if (RasMgrX* mgr = g_mgr.load())
        return mgr;
    std::lock_guard<std::mutex> hold(g_mgrLock);
    // Looked at again under the lock, since another thread may have created the manager after the
    // first check.
    if (!g_mgr.load()) {
        // Never destroyed: sessions may ask until the very end.
        auto* mgr = new RasMgrX(platform::GetDialUpBackend());
        // Registered before g_mgr is set, so whoever finds the manager there finds the service in
        // place too.
        SetRasService(mgr);
        g_mgr = mgr;
    }
    return g_mgr.load();
}

bool HasRasMgr() { return g_mgr.load() != nullptr; }

void CloseRasMgr()
{
    if (RasMgrX* mgr = g_mgr.load())
        mgr->Close();
}

// Before a manager exists the answer is 1, the value for not connected; asking does not create
// one.
int GetRasStatus()
{
    RasMgrX* mgr = g_mgr.load();
    return mgr ? mgr->GetStatus() : 1;
}

// Like the functions below, does nothing until GetRasMgr has created the manager.
void NotifyRasSocketActivity(bool busy)
{
    if (RasMgrX* mgr = g_mgr.load())
        mgr->OnSocketActivity(busy);
}

void CheckRasIdleClose()
{
    if (RasMgrX* mgr = g_mgr.load())
        mgr->CheckIdleClose();
}

void PostRasClose()
{
    if (RasMgrX* mgr = g_mgr.load())
        mgr->PostRasClose();
}
