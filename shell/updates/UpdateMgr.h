// The update check: the maker's alert server is asked, over TLS, for the alert page of
// the running version. A page whose stamp is newer than the last one seen is kept as
// "alert.htm" in the data directory, lights the status bar's alert icon and is shown
// once at the next start. Checks run by themselves at most once per period, after the
// program made a connection of its own, and on demand through the wizard.
//
// The manager lives on the UI thread; the task's receiving runs on "taskbg". The
// downloaded page is only ever shown as HTML: nothing of it is run.
#pragma once

#include "sessions/HttpTunnel.h"
#include "sessions/SessionMachine.h"
#include "tasks/TaskBase.h"
#include "tasks/net/WinSocket.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

class UpdateMgrX;

// Told the outcome of the check it waits for (the wizard): a page was processed
// (newer or not), or the task ended without a page, failed or not.
class UpdateCheckWaiter {
public:
    virtual ~UpdateCheckWaiter() = default;
    virtual void OnAlertPageProcessed(bool newer) = 0;
    virtual void OnUpdateCheckEnded(bool failed, const std::string& errorText) = 0;
};

class UpdateMgrX : public std::enable_shared_from_this<UpdateMgrX> {
public:
    // The one manager, made on first use.
    static UpdateMgrX& Get();
    // Drops the one manager (tests; the next Get reads the settings again).
    static void Reset();

    // Reads the alert version, the newest stamp, the last check and the period. Made
    // through make_shared: a running check keeps its manager.
    UpdateMgrX();

    // A manager of its own for a check by hand: it neither waits for nor blocks the
    // automatic check, and starts from the newest stamp seen.
    static std::shared_ptr<UpdateMgrX> MakeForCheckByHand();

    // Start-up: validates alert.htm, shows the upgrade question or the stored alert;
    // true when a dialog was shown.
    bool OnStartup();
    // After a connection of the program's own: a check when the period has passed.
    void CheckIfDue();
    // Queues a check unless one of this manager runs.
    void StartCheck();
    // UI thread, with the response (header lines, empty line, body): true when its
    // title gave a newer stamp, which is then stored with the page.
    bool ProcessAlertPage(const std::string& text);
    // UI thread: the check's task has gone.
    void OnCheckEnded(bool failed, const std::string& errorText);

    const std::string& GetVersion() const { return m_version; }
    const std::string& GetCurrentStamp() const { return m_currentStamp; }
    time_t GetLastCheck() const { return m_lastCheck; }
    uint32_t GetRunningTaskId() const { return m_runningTaskId; }

    // "%.20s.%.100s" of the version and the first word of the title (cut at any white
    // space); empty when the title holds no word.
    static std::string MakeStamp(const std::string& version, const std::string& title);
    // Case-insensitive order of the stamps.
    static bool IsNewerStamp(const std::string& candidate, const std::string& current);
    // The stamp of a stored alert.htm's first header field "X-Pelbo-Timestamp"; empty
    // when it has none.
    static std::string ReadStoredStamp(const std::string& fileText);
    // The HTML of alert.htm: everything after the first empty line.
    static std::string StoredPageHtml(const std::string& fileText);
    // The full path of alert.htm.
    static std::string AlertFilePath();
    // The first "title" element's text of an HTML page (empty without one).
    static std::string ReadTitle(const std::string& text);

    // The time that CheckIfDue and StartCheck take as now (tests; null: the clock).
    static void SetClock(std::function<time_t()> clock);
    static time_t Now();

private:
    std::string m_version;
    std::string m_currentStamp;
    uint32_t m_runningTaskId = 0;
    time_t m_lastCheck = 0;
    int32_t m_period = 0;
};

// DisplayAlertIcon and DisplayStartupAlert, and the status bar's alert icon.
void SetUpdateAlertFlags(bool on);

// The wizard that waits for the outcome of its check; null clears it. One at a time.
void SetUpdateCheckWaiter(UpdateCheckWaiter* waiter);
UpdateCheckWaiter* GetUpdateCheckWaiter();

// What shows the stored alert (the alert dialog, above the shell); returns whether
// it was shown. Without one nothing is shown.
using UpdateAlertShower = std::function<bool()>;
UpdateAlertShower SetUpdateAlertShower(UpdateAlertShower shower);

// Reads the alert page from the bytes a server sends after its status line.
class CheckUpdateTask : public SingleServerTask, public WinSockReceiver {
public:
    // Larger answers fail the check.
    static constexpr uint64_t kMaxResponse = 1024 * 1024;
    static constexpr size_t kMaxHeaderLine = 511;

    // The manager is told the outcome on the UI thread; the task keeps it until then.
    explicit CheckUpdateTask(std::shared_ptr<UpdateMgrX> mgr);
    ~CheckUpdateTask() override;

    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    void Fail(const std::string& text) override;
    void OnQueued() override;

    // ---- receiving
    bool OnReceive(const char* data, size_t length) override;
    // All of the answer arrived (its length is known and reached).
    bool IsComplete() const { return m_totalSize != kUnknownSize && m_response.size() >= m_totalSize; }
    bool IsTooLarge() const { return m_tooLarge; }
    const std::string& GetResponse() const { return m_response; }
    uint64_t GetTotalSize() const { return m_totalSize; }

    // "GET /pelbo.<version>/ HTTP/1.0", Host, Connection: close, the empty line.
    std::string BuildRequest() const;
    // "CONNECT host:port HTTP/1.1" with its Host line and the empty line.
    std::string BuildTunnelRequest() const;
    // UI thread: the page goes to the manager.
    void ProcessResponse();
    // The result line of the task.
    void ReportResult();

    static constexpr uint64_t kUnknownSize = ~uint64_t(0);

private:
    // The header lines while the content length is not known yet.
    void ScanHeader();

    std::shared_ptr<UpdateMgrX> m_mgr;
    std::string m_version;
    std::string m_response;
    uint64_t m_totalSize = kUnknownSize;
    uint64_t m_contentLength = 0;
    uint64_t m_headerSize = 0;
    bool m_haveLength = false;
    bool m_newerAlert = false;
    bool m_tooLarge = false;
    std::string m_errorText;
    TaskMgr* m_taskMgr = nullptr;
};

// One connection to the alert server: connect (through the proxy's tunnel when one
// is set, TLS inside it), one request, the answer read to its length or the close.
class CheckUpdateStateMachine : public HttpTunnelMachine {
public:
    enum {
        Begin,
        Connecting,
        WaitingForTunnel,
        ReceivingTunnelHeader,
        SecuringTunnel,
        WaitingForGetAck,
        ReceivingData,
        Finishing,
        Idle,
        End,
    };

    explicit CheckUpdateStateMachine(CheckUpdateTask* task);

    int ParseResponse(const std::string& line, StateMachineInput* input) override;
    int IsIdleState() override;
    const StateTableRow* GetStateTable() const override;

    void OnBegin(StateMachineInput* input);
    void OnConnecting(StateMachineInput* input);
    void OnWaitingForGetAck(StateMachineInput* input);
    void OnReceivingData(StateMachineInput* input);
    void OnFinishing(StateMachineInput* input);
    void OnIdle(StateMachineInput* input);

private:
    WinSockReceiver* ResetTunnelHeader() override;
    void OnTunnelRefused() override;
    void OnTunnelOpen() override;
    void OnTunnelSecured() override;

    void SendText(const std::string& text, int next);
    // The page's request, in the open connection or the secured tunnel.
    void SendCheckRequest();
    void FinishReceiving();
    void RunProcessResponse();

    // The proxy's answer to CONNECT: its header lines, read to the empty line.
    class TunnelHeader : public WinSockReceiver {
    public:
        bool OnReceive(const char* data, size_t length) override;
        void Reset() { m_tail.clear(); }

    private:
        std::string m_tail;
    };

    CheckUpdateTask* m_task;
    TunnelHeader m_tunnelHeader;
    bool m_received = false;
};
