// The base of every protocol state machine. A machine runs on one channel on the
// background thread, driven by inputs that the channel builds from socket events,
// time-outs and the ends of blocking calls; each input goes to the handler of the
// current row of the machine's state table. A handler runs to completion and chooses
// the next step itself: it sets the next state and starts a socket operation, or runs
// a row at once (GotoState), or starts a call elsewhere, or fails.
//
// A machine is held by shared owners, so that a blocking call running on another
// thread keeps it alive until the call returns, whatever its channel does meanwhile.
#pragma once

#include "tasks/TaskObj.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ServerProps;
class TaskBase;
class TaskChannel;
class TaskThread;
class WinSocket;
class WinSockReceiver;
enum ParamId : int32_t;

// Input kinds, as traces name them ("OPNOP", "OPDONE" …).
enum StateInputKind : int {
    OPNOP = 0,       // never produced
    OPDONE = 1,      // a socket operation other than reading a line completed
    OPERROR = 2,     // a socket operation failed or timed out, or an error reply
    RESPONSE = 3,    // a reply line read and classified as a normal reply
    KICK = 4,        // GotoState asked for the new state to run
    THREADDONE = 5,  // a blocking call elsewhere returned
    STATEDONE = 6,   // a machine stacked above this one reached its End row
};
const char* StateInputKindName(int kind);

// Error kinds of the protocol layer itself; any other error kind is a socket error code.
enum : int {
    ERRKIND_TIMEOUT = 20001,
    ERRKIND_REPLY = 20002,  // an error reply: code 0, 4xx or 5xx
};

// One input, refilled by the channel before each dispatch.
struct StateMachineInput {
    int kind = OPNOP;
    unsigned code = 0;       // the status code of the last reply line
    int operation = 0;       // the socket operation that completed (OPDONE)
    int errorKind = 0;
    std::string errorText;   // user-visible

    // An error reply of the server (code 0, 4xx or 5xx), as opposed to a socket error.
    static bool IsServerError(const StateMachineInput& input)
    {
        return input.kind == OPERROR && input.errorKind == ERRKIND_REPLY;
    }
};

class StateMachine;
using StateHandler = void (StateMachine::*)(StateMachineInput*);

// One row of a state table: state n is row n, state 0 the start; the last row is
// {nullptr, "End"}, and a machine whose current row has no handler has finished.
struct StateTableRow {
    StateHandler handler;
    const char* name;  // for traces
};

// A row for a handler of a concrete machine.
template <class M>
constexpr StateTableRow StateRow(void (M::*handler)(StateMachineInput*), const char* name)
{
    return StateTableRow{static_cast<StateHandler>(handler), name};
}
constexpr StateTableRow StateEndRow() { return StateTableRow{nullptr, "End"}; }

// The status code at the start of a reply line (0 when there is none); 0 and 400–599
// make an OPERROR with error kind 20002 and message 10504 of the line, any other code a
// RESPONSE. For overrides of StateMachine::ParseResponse.
int ParseResponseLine(const std::string& line, StateMachineInput* input);

// Command arguments that come from outside (a server's reply, an NZB file, a setting)
// must not end the command line early: true when the text holds CR, LF or NUL.
bool HoldsLineBreak(const std::string& text);

class StateMachine : public BGTaskObj, public std::enable_shared_from_this<StateMachine> {
public:
    // A member function run on another thread while the machine's channel waits.
    using Function = void (StateMachine::*)();

    StateMachine() = default;
    ~StateMachine() override;

    // ---- virtual operations
    // Takes the table, attaches to the channel, stores the task and runs state 0 on a KICK.
    virtual void Start(TaskChannel* channel, TaskBase* task);
    // Ends the session politely (the session machines send their quit command).
    virtual void Quit();
    // The properties of the server the machine talks to; the base answers those of the
    // channel's server.
    virtual ServerProps* GetServerProps();
    // Classifies a reply line just read: fills the input and answers the kind to
    // dispatch (0 dispatches nothing). The base takes every line as unexpected.
    virtual int ParseResponse(const std::string& line, StateMachineInput* input);
    // The user answered a credentials prompt for this machine's server.
    virtual void OnCredentials(bool ok);
    // The server closed the connection: 0 a failure, 1 the session sat idle and ends
    // quietly, 2 the machine takes the close as part of its protocol.
    virtual int IsIdleState();
    // A close (answered 0 above) that is a refusal no retry changes: true with the
    // text that says so, and the task ends without retrying.
    virtual bool IsLastingClose(std::string& /*text*/) { return false; }
    virtual const StateTableRow* GetStateTable() const = 0;

    // ---- state
    int GetState() const { return m_state; }
    // The next input goes to row n.
    void SetState(int n) { m_state = n; }
    // Row n runs soon with a KICK.
    void GotoState(int n);
    const char* GetStateName() const;
    // The current row has no handler: the machine has finished.
    bool IsFinished() const;
    const StateTableRow* GetTable() const { return m_table; }

    // ---- access
    TaskChannel* GetChannel() const { return m_channel; }
    TaskBase* GetTask() const { return m_task; }
    WinSocket* GetSocket();
    // "UNKNOWN" without a channel.
    std::string GetServerName();
    std::string GetHostName();
    // The socket's last line without its status code and the blanks after it.
    std::string GetResponseText();

    // Runs the current row with the channel's input (a reply request after a command
    // that has just been sent).
    void Dispatch(StateMachineInput* input);

    // ---- commands: the text gets CR LF appended; a text that holds CR, LF or NUL is
    // refused with an XError and nothing is sent. The reply comes to row next.
    // visible ≥ 0: traces show only that many characters, then "<password>" (unless
    // [Debugging] LogPasswords is on).
    void SendCommandEx(const std::string& text, int next, ParamId timeoutParam, int visible);
    void SendCommand(const std::string& text, int next);
    void SendCommandWithTimeout(const std::string& text, int next, ParamId timeoutParam);
    void SendCommandMasked(const std::string& text, int visible, int next);
    // Pipelining (a server that allows it): the command goes out while the replies of
    // earlier ones are still to come, so no waiting line counts as stray; the send's
    // end comes to row next, and the reply is asked for later with AwaitReply, after
    // those before it.
    void SendCommandAhead(const std::string& text, int next);
    // Asks for the next reply line (of a command sent ahead); it comes to row next.
    void AwaitReply(int next);

    // ---- data
    // One line with the time-out of the parameter (a greeting right after connecting).
    void ReceiveLine(ParamId timeoutParam);
    // The socket hands what it receives to the receiver until it declines.
    void ReceiveData(WinSockReceiver* receiver, int next);
    void ReceiveDataWithTimeout(WinSockReceiver* receiver, int next, ParamId timeoutParam);
    void SendData(const char* data, size_t length, int next);
    // Hands data the socket already holds to the current receiver.
    void FlushReceived();

    // ---- classifying inputs: true when the input is what the handler expects;
    // otherwise the machine fails (FailOnInput) and the answer is false.
    bool IsResponse(StateMachineInput* input);
    bool IsOpDone(StateMachineInput* input);
    // A RESPONSE with a code in [lo, hi]; a RESPONSE outside fails fatally.
    bool ExpectResponseRange(StateMachineInput* input, unsigned lo, unsigned hi);
    bool ExpectResponseClass(StateMachineInput* input, unsigned n) { return ExpectResponseRange(input, n, n + 9); }

    // ---- failing
    // Fatal gives up without retrying; quiet retries at once without logging the error.
    void Fail(bool fatal, bool quiet, const std::string& text);
    // Fails with the input's error text, fatal by the socket error table, never quiet.
    void FailOnInput(StateMachineInput* input);
    // The server rejected the log-in; answers CheckRefusal. Retried only when the user
    // is asked for the password again; a stored one that was refused ends the task.
    bool FailLogin();
    // A refused connection counts as a failure when the channel runs a task or the
    // server's limit cannot be lowered; otherwise the limit is lowered (false) and the
    // caller resets the channel.
    bool CheckRefusal();
    // Gives up the channel's task as cancelled (or the tasks waiting for the server).
    void AbortTask();
    // True when the server's properties hold usable credentials; otherwise asks the UI.
    bool HaveCredentials();
    // Pushes another machine onto the channel and starts it with the channel's task.
    void RunSubMachine(std::shared_ptr<StateMachine> machine, bool busy);

    // ---- logging (level: flags of the task log)
    void Log(uint32_t level, const std::string& text);
    void LogHostMessage(uint32_t msgId);
    void LogLoggedIn();
    void LogLinesReceived(unsigned long n);

    // ---- blocking calls: the function runs elsewhere while the channel waits;
    // THREADDONE then comes to row next (a throwing function fails the channel).
    // thread null: the task manager's "WorkerThread".
    void ExecInThread(TaskThread* thread, Function function, int next);
    void ExecInNewThread(Function function, int next);
    // On the UI thread.
    void ExecInForeground(Function function, int next);

protected:
    // A session machine takes a new job on a connection that is already open.
    void SetTask(TaskBase* task) { m_task = task; }
    // The reply time-out of the command under way (a reader of several lines keeps it).
    ParamId GetReplyTimeout() const { return m_replyTimeout; }

private:
    const StateTableRow* m_table = nullptr;
    TaskChannel* m_channel = nullptr;
    TaskBase* m_task = nullptr;
    int m_state = 0;
    bool m_awaitingReply = false;  // a command was handed to the socket, its reply not yet asked for
    ParamId m_replyTimeout = static_cast<ParamId>(609);  // ResponseTimeout
};
