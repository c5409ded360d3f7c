// The dial-up manager. Each time a session is about to connect it decides whether a
// dial-up connection must be made first; it dials an entry asynchronously, asks the
// user through the connect dialog when the settings say so or lack credentials,
// keeps track of the connection, hangs it up after a time without network activity
// (after asking, when so configured), starts the optional monitor program after
// dialling and minimises the dialer's window once the line stands.
//
// Its decisions run on the task manager's background thread; what needs the user
// travels to the UI thread and back as task messages. The system's side is a
// platform::DialUpBackend: without a usable one every request goes ahead at once.
//
// States: 0 idle, 1 dialling or waiting for the connect dialog, 2 the last dial
// failed (the next request redials at once, without the dialog), 3 closing (the
// close question or the hang-up).
//
//   from    event                                          to
//   0, 2    a request finds a connection                   0
//   0       a request asks through the dialog              1
//   0, 2    the dial starts                                1
//   0, 2    the dial fails at once                         2
//   1       a dial notice with an error                    2
//   1       a dial notice "connected"                      0
//   1       the dialog answered "do not connect"/cancelled 0
//   1       the dialog answered "connect"                  1 or 2 (by the dial)
//   1       the last handler goes                          0 (hung up)
//   2       the last handler goes                          0
//   0, 2    the idle check or a close request finds one    3
//   3       the close confirmed                            0 (hung up)
//   3       the close refused                              0
//
// Events handed to the handlers (RasEventHandler::OnRasEvent):
//   0 a dial or the dialog is under way (text: the status), another event follows;
//   1 go ahead (connected, or nothing to dial); 2 the user chose not to connect;
//   3 the entry's stored parameters could not be read; 4 dialling failed (text: the
//   error); 5 the connect dialog was cancelled.
#pragma once

#include "platform/DialUp.h"
#include "tasks/TaskServices.h"
#include "tasks/net/RasMgr.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TaskMsg;

enum RasEvent : int {
    RAS_EVENT_PROGRESS = 0,
    RAS_EVENT_ONLINE = 1,
    RAS_EVENT_DECLINED = 2,
    RAS_EVENT_NO_PARAMS = 3,
    RAS_EVENT_DIAL_FAILED = 4,
    RAS_EVENT_CANCELLED = 5,
};

// Where the manager's task messages go: the UI thread and the background thread.
// Tests put a poster of their own in place of the task manager's threads.
class RasMsgPoster {
public:
    virtual ~RasMsgPoster() = default;
    virtual void PostForeground(TaskMsg* msg) = 0;
    virtual void PostBackground(TaskMsg* msg) = 0;
};

// The connect dialog, run on the UI thread: fills the parameters and the
// save-password flag and answers the closing button (5103 connect, 5104 do not
// connect, anything else cancelled). Registered by the window's folder.
class RasMgrX;
using RasConnectDlgRunner =
    std::function<int(RasMgrX& mgr, bool interactive, platform::DialUpParams& params, bool& savePassword)>;
RasConnectDlgRunner SetRasConnectDlgRunner(RasConnectDlgRunner runner);
// Brings the main window to the front (UI thread), after the monitor program started.
void SetRasMainWindowRaiser(std::function<void()> raiser);

class RasMgrX : public RasService, public DialUpService {
public:
    enum State { IDLE = 0, DIALLING = 1, FAILED = 2, CLOSING = 3 };
    enum IdleTimer { NOT_TIMING = 0, SOCKETS_BUSY = 1, TIMING_IDLE = 2 };
    // Waits of the manager and its minimise thread, in milliseconds.
    struct Timings {
        uint32_t recheck = 3000;         // a connection check older than this looks again
        uint32_t connectedPause = 500;   // after "connected", before the handlers hear it
        uint32_t minimiseLimit = 10000;  // how long the dialer's window is looked for
        uint32_t minimisePoll = 500;     // between two looks
        uint32_t minimisePause = 500;    // before the window found is minimised
    };

    // The minimise thread's shared state (it looks for the dialer's window).
    struct MinimiseThread;

    // The backend is borrowed; a null poster posts to the task manager's threads.
    explicit RasMgrX(platform::DialUpBackend& backend, RasMsgPoster* poster = nullptr);
    ~RasMgrX() override;
    RasMgrX(const RasMgrX&) = delete;
    RasMgrX& operator=(const RasMgrX&) = delete;

    void SetTimings(const Timings& timings) { m_timings = timings; }
    platform::DialUpBackend& GetBackend() const { return m_backend; }

    bool IsAvailable() const { return m_available; }
    bool IsPerEntryMode() const { return m_perEntry; }
    // Available, and any connection counts or an entry is named.
    bool HasEntryToDial() const;
    bool IsConnected(bool force);
    // 0 nothing to dial, 1 not connected, 2 connected. Any thread.
    int GetStatus();
    int GetState() const { return m_state.load(); }
    int GetIdleTimerState() const { return m_idleTimer.load(); }
    bool IsOwnConnection() const { return m_ownConnection.load(); }

    // ---- background thread
    int RequestConnection(bool interactive, std::string& text);
    int Dial(std::string& text);
    // Registers the handler (once) and hands it the request's event at once.
    void RequestFor(RasEventHandler* handler, bool interactive);
    void AddHandler(RasEventHandler* handler);
    void RemoveHandler(RasEventHandler* handler);
    size_t GetHandlerCount() const { return m_handlers.size(); }
    void Notify(int code, const std::string& text);
    void OnConnectDlgDone(int button, const platform::DialUpParams& params, bool savePassword);
    void OnDialEvent(uint64_t handle, uint32_t connectionState, int error);
    void CloseConnection(bool confirmed);
    void OnCloseRequest();
    void HangUp();
    void OnSocketActivity(bool busy);
    void CheckIdleClose();
    // Shut-down: stops the minimise thread; the connection stays up.
    void Close();

    // ---- texts
    std::string MakeDialStatusText();
    std::string MakeDialErrorText(int code);
    std::string GetErrorText(int code);
    // The entries of the phone book (none when they cannot be listed).
    std::vector<std::string> EnumerateEntries();
    bool MonitorStarted() const { return m_monitorStarted; }

    // ---- RasService: the sessions' connect machines ask here.
    int EnsureConnection(RasEventHandler* handler, const ServerProps& server, std::string& text) override;
    void Forget(RasEventHandler* handler) override { RemoveHandler(handler); }
    void NotifySocketActivity(bool busy) override { OnSocketActivity(busy); }

    // ---- DialUpService: the task manager's commands and checks.
    int GetRasStatus() override { return GetStatus(); }
    void PostRasClose() override;
    void CheckRasIdleClose() override { CheckIdleClose(); }
    TaskBase* NewConnectTask() override;

    void PostForeground(TaskMsg* msg);
    void PostBackground(TaskMsg* msg);

private:
    uint64_t FindConnection(const std::string& name);
    void StoreHandle(uint64_t handle);
    uint64_t TakeHandle();
    void StartMonitor();
    void StoreDialledCredentials();
    void StartMinimiseThread();
    void StopMinimiseThread();

    platform::DialUpBackend& m_backend;
    RasMsgPoster* m_poster;
    Timings m_timings;
    bool m_available;
    bool m_perEntry;

    platform::DialUpParams m_params;
    bool m_askedThroughDialog = false;
    bool m_savePassword = false;
    std::string m_statusText;
    bool m_monitorStarted = false;
    std::atomic<int> m_state{IDLE};
    std::atomic<int> m_idleTimer{NOT_TIMING};
    std::vector<RasEventHandler*> m_handlers;
    int64_t m_idleStart = 0;
    // Guards the last check's time and the connection's handle, for one check or one
    // store at a time.
    std::mutex m_lock;
    int64_t m_lastCheck = 0;
    bool m_checked = false;
    uint64_t m_handle = 0;
    std::atomic<bool> m_ownConnection{false};

    std::shared_ptr<MinimiseThread> m_minimise;
};

// ---- module functions over the program's manager

// The manager, made on first use over the system's backend and installed as the
// sessions' dial-up service.
RasMgrX* GetRasMgr();
bool HasRasMgr();
void CloseRasMgr();
// 1 when there is no manager.
int GetRasStatus();
void NotifyRasSocketActivity(bool busy);
void CheckRasIdleClose();
void PostRasClose();
