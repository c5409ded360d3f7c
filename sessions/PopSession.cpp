/*
 * Logs in to a mail-retrieval server and holds the session for its jobs, each state handler
 * starting an operation and naming the row that takes the outcome. ParsePopResponse first turns
 * each reply into a numbered one, which the handlers then test. The greeting is where the log-in
 * branches into USER and PASS, APOP, or AUTH with a system package, and the branches meet again in
 * OnLoggedIn. Quitting goes through the reply to QUIT and the closing of TLS to the channel's
 * reset.
 */
#include "sessions/PopSession.h"

#include "base/Format.h"
#include "base/Md5.h"
#include "settings/Params.h"
#include "tasks/TaskChannel.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/SspiSequencer.h"

#include <cctype>

namespace popsession {

// Message numbers for FormatMsg: the first text takes the reply line, the second the host name.
constexpr uint32_t kPopMsgErrorReply = 10504;
constexpr uint32_t kPopMsgNoTimeStamp = 11333;
// Shown of "PASS secret" in traces: the command and its blank.
constexpr int kPopPassVisible = 5;

// The word must be given in capitals, as only the line's characters are converted. A line shorter
// than the word does not match. The cast is needed because toupper is undefined for negative char
// values.
bool StartsNoCase(const std::string& line, const char* word)
{
    for (size_t i = 0; word[i]; ++i)
        if (i >= line.size() || toupper(static_cast<unsigned char>(line[i])) != word[i])
            return false;
    return true;
}

} // namespace popsession

using namespace popsession;

int ParsePopResponse(const std::string& line, StateMachineInput* input)
{
    if (StartsNoCase(line, "+OK")) {
        input->code = 99;
        return RESPONSE;
    }
    // The blank is required: a bare "+" falls through to the error reply below.
    if (line.compare(0, 2, "+ ") == 0) {
        input->code = 399;
        return RESPONSE;
    }
    input->code = 599;
    input->errorKind = ERRKIND_REPLY;
    input->errorText = FormatMsg(kPopMsgErrorReply, line.c_str());
    return OPERROR;
}

// For "+OK <> ready <12.3@host>" the first pair stands at 4 and 5 and is skipped; the search
// resumes at 5 and finds the bracket at 13. An opening bracket that is never closed gives an empty
// result.
std::string ApopDigest(const std::string& greeting, const std::string& secret)
{
    size_t open = greeting.find('<');
    if (open == std::string::npos)
        return std::string();
    size_t close = greeting.find('>', open + 1);
    // "<>" is no time stamp: at least one character stands between.
    while (close == open + 1) {
        open = greeting.find('<', close);
        if (open == std::string::npos)
            return std::string();
        close = greeting.find('>', open + 1);
    }
    if (close == std::string::npos)
        return std::string();
    // The brackets are part of the hashed text, hence the + 1, and the secret follows with nothing
    // between.
    return Md5(greeting.substr(open, close - open + 1) + secret).HexDigest();
}

PopStateMachine::PopStateMachine() : MetaStateMachine(Idle, Running, false) {}

// The rows follow the order of the state enum, with the end row in the place of End; a new state
// must be added to both at the same position.
const StateTableRow* PopStateMachine::GetStateTable() const
{
    static const StateTableRow table[] = {
        StateRow(&PopStateMachine::OnBegin, "Begin"),
        StateRow(&PopStateMachine::OnConnecting, "Connecting"),
        StateRow(&PopStateMachine::OnWaitingForGreeting, "WaitingForGreeting"),
        StateRow(&PopStateMachine::OnWaitingForUserAck, "WaitingForUserAck"),
        StateRow(&PopStateMachine::OnWaitingForPassAck, "WaitingForPassAck"),
        StateRow(&PopStateMachine::OnWaitingForAuthAck, "WaitingForAuthAck"),
        StateRow(&PopStateMachine::OnReceivingAuthPkgs, "ReceivingAuthPkgs"),
        StateRow(&PopStateMachine::OnWaitingForAuthData, "WaitingForAuthData"),
        StateRow(&PopStateMachine::OnRunning, "Running"),
        StateRow(&PopStateMachine::OnIdle, "Idle"),
        StateRow(&PopStateMachine::OnWaitingForBye, "WaitingForBye"),
        StateRow(&PopStateMachine::OnSendingMetaCloseToken, "SendingMetaCloseToken"),
        StateEndRow()};
    return table;
}

int PopStateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    return ParsePopResponse(line, input);
}

// Depends on Idle (9) to SendingMetaCloseToken (11) being adjacent in the enum, so a session that
// is quitting still counts as idle.
int PopStateMachine::IsIdleState()
{
    int state = GetState();
    return state >= Idle && state <= SendingMetaCloseToken ? 1 : 0;
}

// The channel is released before QUIT is sent, and OnWaitingForBye carries on whatever the answer
// is.
void PopStateMachine::Quit()
{
    GetChannel()->ReleaseForQuit();
    SendCommand("QUIT", WaitingForBye);
}

// The shared end of the three log-ins: the properties are marked before OnSessionReady lets work
// begin.
void PopStateMachine::OnLoggedIn()
{
    if (m_props)
        m_props->MarkLoggedIn();
    OnSessionReady();
}

void PopStateMachine::OnBegin(StateMachineInput*)
{
    m_props = dynamic_cast<PopServerProps*>(GetServerProps());
    // Without mail-retrieval properties the log-in falls back to USER and PASS.
    m_loginProtocol = m_props ? m_props->authMethod : LOGIN_USER;
    Connect(Connecting);
}

void PopStateMachine::OnConnecting(StateMachineInput* input)
{
    if (input->kind != STATEDONE)
        return;
    // Set by hand because ReceiveLine names no row for its outcome.
    SetState(WaitingForGreeting);
    ReceiveLine(PRM_Timing_ResponseTimeout);
}

void PopStateMachine::OnWaitingForGreeting(StateMachineInput* input)
{
    if (!IsResponse(input))
        return;
    LogLoggedIn();
    ServerProps* props = GetServerProps();
    if (m_loginProtocol == LOGIN_APOP) {
        std::string digest = ApopDigest(GetResponseText(), props->GetPassword());
        // An empty digest ends the attempt; the password is not sent by USER and PASS instead.
        if (digest.empty()) {
            Fail(true, false, FormatMsg(kPopMsgNoTimeStamp, GetHostName().c_str()));
            return;
        }
        // Built separately so that its length marks the visible part: for the user "bob" the trace
        // shows the 9 characters of "APOP bob " and hides the digest. The reply shares the row of
        // PASS.
        std::string command = Format("APOP %.400s ", props->GetUserName().c_str());
        SendCommandMasked(command + digest, int(command.size()), WaitingForPassAck);
    } else if (m_loginProtocol == LOGIN_SSPI) {
        SendCommand("AUTH", WaitingForAuthAck);
    } else {
        SendCommand(Format("USER %.400s", props->GetUserName().c_str()), WaitingForUserAck);
    }
}

void PopStateMachine::OnWaitingForUserAck(StateMachineInput* input)
{
    // Tested before IsResponse so that a refused user name is treated as a failed log-in.
    if (StateMachineInput::IsServerError(*input)) {
        FailLogin();
        return;
    }
    if (IsResponse(input))
        SendCommandMasked(Format("PASS %.400s", GetServerProps()->GetPassword().c_str()), kPopPassVisible,
                          WaitingForPassAck);
}

void PopStateMachine::OnWaitingForPassAck(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input)) {
        // A mailbox another session holds, or a fault of the server, is no refusal of
        // the log-in (the response codes of RFC 2449): it is tried again later.
        const std::string text = GetResponseText();
        // The text is matched from its start and in capitals: "-ERR [IN-USE] busy" goes to
        // FailOnInput, a plain "-ERR" to FailLogin.
        if (text.rfind("-ERR [IN-USE]", 0) == 0 || text.rfind("-ERR [SYS/TEMP]", 0) == 0)
            FailOnInput(input);
        else
            FailLogin();
        return;
    }
    if (IsResponse(input))
        OnLoggedIn();
}

void PopStateMachine::OnWaitingForAuthAck(StateMachineInput* input)
{
    if (!IsResponse(input))
        return;
    m_packages.Reset();
    ReceiveData(&m_packages, ReceivingAuthPkgs);
}

// Skips empty lines and incomplete pieces, which are no package names.
void PopStateMachine::PackageStream::OnLine(const char* text, bool complete, bool, char)
{
    if (complete && *text)
        m_owner->GetAuthSequencer()->AddPackage(text);
}

void PopStateMachine::OnReceivingAuthPkgs(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    // Raises 11329 while no package of the system's is installed.
    std::string package = GetAuthSequencer()->SelectPackage();
    // No challenge exists yet, so the first token comes from empty input. The visible length is
    // "AUTH " plus the package name, 5 + 4 = 9 for a name of four letters; the token stays hidden.
    std::string token;
    GetAuthSequencer()->NextToken(std::string(), token);
    SendCommandMasked(Format("AUTH %.400s", (package + " " + token).c_str()), int(5 + package.size()),
                      WaitingForAuthData);
}

// Code 399 marks a continuation: the two characters "+ " are cut off, the rest feeds the
// sequencer, and the next token returns to this row. A "+OK" (99) ends the exchange. Tokens are
// sent with no visible character, since the line holds nothing else.
void PopStateMachine::OnWaitingForAuthData(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input)) {
        FailLogin();
        return;
    }
    if (!IsResponse(input))
        return;
    if (input->code == 399) {
        std::string line = GetChannel()->GetLastLine();
        std::string token;
        if (GetAuthSequencer()->NextToken(line.size() > 2 ? line.substr(2) : std::string(), token) ==
            SspiSequencer::TOKEN_SEND)
            SendCommandMasked(token, 0, WaitingForAuthData);
        else
            FailOnInput(input);
    } else {
        OnLoggedIn();
    }
}

void PopStateMachine::OnRunning(StateMachineInput* input)
{
    if (input->kind == STATEDONE)
        OnJobDone();
}

// Nothing happens here while the session waits; this machine has no keep-alive states.
void PopStateMachine::OnIdle(StateMachineInput*) {}

void PopStateMachine::OnWaitingForBye(StateMachineInput*) { CloseTls(SendingMetaCloseToken); }

void PopStateMachine::OnSendingMetaCloseToken(StateMachineInput*) { GetChannel()->Reset(); }
