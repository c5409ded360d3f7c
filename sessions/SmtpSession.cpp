/*
 * Carries an SMTP connection from the server's greeting through EHLO or HELO, an optional STARTTLS
 * and the log-in to the point where jobs can run, and ends it with QUIT. Most rows send one
 * command and name the row that takes its reply, so control moves from reply to reply.
 * ParseResponse sees the lines first and turns the server's keywords into flags, which
 * DecideStartTls and StartAuth read later to choose the next step. After a TLS handshake the flags
 * are cleared and EHLO is sent again, so those choices rest on what the server offers inside TLS.
 */
#include "sessions/SmtpSession.h"

#include "base/Format.h"
#include "content/Base64.h"
#include "settings/Params.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskServices.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/SspiSequencer.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace smtpsession {

constexpr uint32_t kSmtpMsgStartTlsRequired = 12543;
constexpr uint32_t kSmtpMsgNoStartTls = 12544;
constexpr uint32_t kSmtpMsgNoLoginAfterTls = 12553;
constexpr uint32_t kSmtpMsgErrorReply = 10504;
constexpr uint32_t kSmtpLevelStatus = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;
constexpr uint32_t kSmtpLevelDetail = TLF_TRACE;

std::string TrimName(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    // A blank name gives an empty string, which SendHello later replaces by "unknown".
    if (b == std::string::npos)
        return std::string();
    size_t e = text.find_last_not_of(" \t\r\n");
    // For " pc1\r\n" b is 1 and e is 3, so three characters are kept.
    return text.substr(b, e - b + 1);
}

bool SameWord(const std::string& a, const char* b)
{
    size_t n = strlen(b);
    if (a.size() != n)
        return false;
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 may
    // have.
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace smtpsession

using namespace smtpsession;

// Idle and Running are the rows the base class switches to between jobs and during one; false
// selects the normal connect time-out.
SmtpStateMachine::SmtpStateMachine() : MetaStateMachine(Idle, Running, false) {}

const StateTableRow* SmtpStateMachine::GetStateTable() const
{
    static const StateTableRow table[] = {
        StateRow(&SmtpStateMachine::OnBegin, "Begin"),
        StateRow(&SmtpStateMachine::OnConnecting, "Connecting"),
        StateRow(&SmtpStateMachine::OnWaitingForGreeting, "WaitingForGreeting"),
        StateRow(&SmtpStateMachine::OnGettingLocalName, "GettingLocalName"),
        StateRow(&SmtpStateMachine::OnWaitingForSMTPEhloAck, "WaitingForSMTPEhloAck"),
        StateRow(&SmtpStateMachine::OnWaitingForSMTPHeloAck, "WaitingForSMTPHeloAck"),
        StateRow(&SmtpStateMachine::OnWaitingForStartTLSAck, "WaitingForStartTLSAck"),
        StateRow(&SmtpStateMachine::OnWaitingForPOPBeforeSMTP, "WaitingForPOPBeforeSMTP"),
        StateRow(&SmtpStateMachine::OnWaitingForSMTPAuthChallenge, "WaitingForSMTPAuthChallenge"),
        StateRow(&SmtpStateMachine::OnWaitingForSMTPAuthData, "WaitingForSMTPAuthData"),
        StateRow(&SmtpStateMachine::OnDoingSslConnect, "DoingSslConnect"),
        StateRow(&SmtpStateMachine::OnRunning, "Running"),
        StateRow(&SmtpStateMachine::OnIdle, "Idle"),
        StateRow(&SmtpStateMachine::OnWaitingForBye, "WaitingForBye"),
        StateRow(&SmtpStateMachine::OnSendingMetaCloseToken, "SendingMetaCloseToken"),
        StateEndRow()};
    return table;
}

int SmtpStateMachine::IsIdleState()
{
    int state = GetState();
    // A range test: it relies on Idle, WaitingForBye and SendingMetaCloseToken staying together in
    // this order, so a session that is quitting counts as idle too.
    return state >= Idle && state <= SendingMetaCloseToken ? 1 : 0;
}

// Without SMTP properties the mode is 0, for which DecideStartTls goes on without TLS.
int SmtpStateMachine::GetSslMode() const { return m_props ? m_props->connectionMode : 0; }

void SmtpStateMachine::Quit()
{
    GetChannel()->ReleaseForQuit();
    SendCommand("QUIT", WaitingForBye);
}

int SmtpStateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    int kind = ParseResponseSkipping1xx(line, input, false);
    // OPNOP means a 1xx line was skipped and the next line is already being read; starting another
    // receive here would be one too many.
    if (kind == OPNOP)
        return kind;
    int state = GetState();
    if ((input->code == 220 || input->code == 250) &&
        (state == WaitingForGreeting || state == WaitingForSMTPEhloAck || state == WaitingForSMTPHeloAck)) {
        // The greeting is free text, so its words must not be taken for keywords; only the EHLO
        // and HELO replies are searched.
        if (state != WaitingForGreeting)
            ReadKeywords(line);
        // A continued reply reaches its row once, with its last line.
        if (line.size() > 3 && line[3] == '-') {
            GetSocket()->ReceiveLine(false, uint32_t(TimeoutMs(GetReplyTimeout())));
            return OPNOP;
        }
    }
    return kind;
}

// Takes one reply line. "250-AUTH LOGIN PLAIN" loses its first four characters and splits into
// AUTH, LOGIN and PLAIN; "AUTH=LOGIN" splits the same way because '=' separates too. The flags are
// only ever set here, so they add up over the lines of a reply.
void SmtpStateMachine::ReadKeywords(const std::string& line)
{
    // Code and separator take four characters; a shorter line has no keyword, and substr(4) would
    // throw on fewer than four.
    if (line.size() < 5)
        return;
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line.substr(4)) {
        if (c == ' ' || c == '=' || c == '\t') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    if (tokens.empty())
        return;
    if (SameWord(tokens[0], "starttls")) {
        m_startTlsOffered = true;
    } else if (SameWord(tokens[0], "auth")) {
        for (size_t i = 1; i < tokens.size(); ++i) {
            if (m_loginProtocol == LOGIN_SSPI)
                GetAuthSequencer()->AddPackage(tokens[i]);
            if (SameWord(tokens[i], "login"))
                m_authLoginOffered = true;
        }
    }
}

void SmtpStateMachine::FailOnReply()
{
    // The first argument is false, as for other failures worth a retry; the TLS failures in
    // DecideStartTls pass true.
    Fail(false, false, FormatMsg(kSmtpMsgErrorReply, GetChannel()->GetLastLine().c_str()));
}

void SmtpStateMachine::OnBegin(StateMachineInput*)
{
    // The cast gives null for properties of another kind; the session then runs with mode 0 and no
    // log-in.
    m_props = dynamic_cast<SmtpServerProps*>(GetServerProps());
    m_loginProtocol = m_props ? m_props->authMethod : LOGIN_NONE;
    Connect(Connecting);
}

void SmtpStateMachine::OnConnecting(StateMachineInput* input)
{
    if (input->kind != STATEDONE)
        return;
    SetState(WaitingForGreeting);
    ReceiveLine(PRM_Timing_ResponseTimeout);
}

void SmtpStateMachine::OnWaitingForGreeting(StateMachineInput* input)
{
    if (!IsResponse(input))
        return;
    if (GetParamBool(PRM_Online_UseGetHostName)) {
        m_localName = TrimName(WinSocket::GetHostName());
        SendHello(nullptr);
        return;
    }
    SetState(GettingLocalName);
    GetSocket()->ResolveAddress(GetSocket()->GetLocalAddress().address,
                                uint32_t(TimeoutMs(PRM_Timing_GetHostByNameTimeout)));
}

void SmtpStateMachine::OnGettingLocalName(StateMachineInput* input)
{
    // A failed look-up does not end the session: the name stays as it was and the greeting is sent
    // all the same.
    if (input->kind == OPDONE)
        m_localName = TrimName(GetSocket()->GetResolvedName());
    SendHello(nullptr);
}

// The argument is null for the first greeting and the server's error after a refused EHLO. EHLO is
// needed to learn of STARTTLS (modes 2 to 4) or of the log-in methods. A refusal sets the log-in
// to none, so in mode 0 the next greeting is HELO, while modes 2 to 4 repeat EHLO until kMaxEhlo
// refusals have been counted.
void SmtpStateMachine::SendHello(StateMachineInput* refused)
{
    if (m_localName.empty())
        m_localName = "unknown";
    int mode = GetSslMode();
    bool ehlo = mode == 2 || mode == 3 || mode == 4 ||
                ((m_loginProtocol == LOGIN_AUTH_LOGIN || m_loginProtocol == LOGIN_SSPI) &&
                 !GetServerProps()->GetUserName().empty());
    if (ehlo) {
        // A server that refuses every EHLO would otherwise be greeted for ever.
        if (refused && m_ehloRefused >= kMaxEhlo) {
            FailOnInput(refused);
            return;
        }
        SendCommand(Format("EHLO %.400s", m_localName.c_str()), WaitingForSMTPEhloAck);
    } else {
        SendCommand(Format("HELO %.400s", m_localName.c_str()), WaitingForSMTPHeloAck);
    }
}

// Returns 0 to send STARTTLS, 1 to go on without it and 2 when the session has already been
// failed, so that the caller must do nothing more. When STARTTLS is not offered, modes 2 and 4 log
// that and go on, while mode 3 fails.
int SmtpStateMachine::DecideStartTls()
{
    switch (GetSslMode()) {
    case 2:
    case 4:
        if (m_startTlsOffered)
            return 0;
        Log(kSmtpLevelStatus, FormatMsg(kSmtpMsgNoStartTls, GetHostName().c_str()));
        return 1;
    case 3:
        if (m_startTlsOffered)
            return 0;
        Fail(true, false, FormatMsg(kSmtpMsgStartTlsRequired, GetHostName().c_str()));
        return 2;
    default:
        return 1;
    }
}

void SmtpStateMachine::StartAuth()
{
    if (m_loginProtocol == LOGIN_SSPI) {
        LogLoggedIn();
        // Raises 11329 while no package of the system's is installed.
        std::string package = GetAuthSequencer()->SelectPackage();
        std::string token;
        GetAuthSequencer()->NextToken(std::string(), token);
        // The number is the length of "AUTH " plus the package name, 9 for a name of four letters,
        // which is where the token part begins. Lines that are secret as a whole pass 0.
        SendCommandMasked(Format("AUTH %.400s", (package + " " + token).c_str()), int(5 + package.size()),
                          WaitingForSMTPAuthData);
    } else if (m_loginProtocol == LOGIN_AUTH_LOGIN && m_authLoginOffered) {
        LogLoggedIn();
        // The challenge row tells the user name from the password by this count alone, so each
        // log-in must start it at 0.
        m_loginStep = 0;
        SendCommand("AUTH LOGIN", WaitingForSMTPAuthChallenge);
    } else if (m_loginProtocol == LOGIN_AUTH_LOGIN && m_tlsActive && !GetServerProps()->GetUserName().empty()) {
        // Secured for the log-in, and then no log-in is offered: going on without one
        // would look like success while the server may refuse or misroute the mail.
        Fail(true, false, FormatMsg(kSmtpMsgNoLoginAfterTls, GetHostName().c_str()));
    } else {
        // Also reached when AUTH LOGIN is set but not offered on a connection without TLS: the
        // session then goes on without a log-in.
        OnSessionReady();
    }
}

// Only a 5xx reply counts as a refused log-in; everything else is left to IsResponse. On false the
// calling row must return at once.
bool SmtpStateMachine::CheckAuthReply(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input) && input->code >= 500 && input->code <= 599) {
        FailLogin();
        return false;
    }
    return IsResponse(input);
}

void SmtpStateMachine::OnWaitingForSMTPEhloAck(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input)) {
        m_loginProtocol = LOGIN_NONE;
        ++m_ehloRefused;
        SendHello(input);
        return;
    }
    if (!ExpectResponseClass(input, 250))
        return;
    // This is the second EHLO, sent inside TLS. Asking DecideStartTls again would fail mode 3,
    // since a server does not offer STARTTLS once TLS is on.
    if (m_tlsActive) {
        StartAuth();
        return;
    }
    switch (DecideStartTls()) {
    case 0:
        SendCommand("STARTTLS", WaitingForStartTLSAck);
        break;
    case 1:
        StartAuth();
        break;
    default:
        break;
    }
}

void SmtpStateMachine::OnWaitingForSMTPHeloAck(StateMachineInput* input)
{
    if (input->kind == RESPONSE && input->code >= 250 && input->code <= 259) {
        OnSessionReady();
        return;
    }
    if (m_props)
        m_props->ForgetPopLogin();
    // The good replies have returned above, so the result is not needed; the call is made for its
    // handling of the wrong ones.
    ExpectResponseClass(input, 250);
}

void SmtpStateMachine::OnWaitingForStartTLSAck(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input)) {
        // Refused: as if it had not been offered. Required, the session ends here
        // without a log-in; otherwise it goes on in the clear.
        m_startTlsOffered = false;
        if (DecideStartTls() == 1)
            StartAuth();
        return;
    }
    if (input->kind == OPERROR) {
        FailOnInput(input);
        return;
    }
    if (input->kind != RESPONSE)
        return;
    // The row must be set before StartTls, which takes no next row: its STATEDONE comes to
    // whichever row is current.
    SetState(DoingSslConnect);
    m_tlsActive = true;
    StartTls();
}

void SmtpStateMachine::OnWaitingForPOPBeforeSMTP(StateMachineInput*) {}

// Answers by count, not by what the challenge says: step 0 sends the user name, step 1 the
// password, and a third 3xx reply fails. A 2xx reply ends the exchange at any step. The decoded
// challenge serves only the trace.
void SmtpStateMachine::OnWaitingForSMTPAuthChallenge(StateMachineInput* input)
{
    if (!CheckAuthReply(input))
        return;
    unsigned code = input->code;
    if (code >= 200 && code <= 299) {
        OnSessionReady();
        return;
    }
    if (code < 300 || code > 399) {
        FailOnReply();
        return;
    }
    std::string line = GetChannel()->GetLastLine();
    std::string challenge = line.size() > 4 ? DecodeBase64Text(line.substr(4)) : std::string();
    std::string shown;
    bool failed = !m_authLoginOffered || m_loginStep > 1;
    int step = m_loginStep++;
    if (!failed && step == 0) {
        std::string user = GetServerProps()->GetUserName();
        shown = user;
        SendCommand(EncodeBase64(user), WaitingForSMTPAuthChallenge);
    } else if (!failed) {
        // The trace shows a placeholder unless the task manager is set to log passwords.
        shown = GetTaskMgr()->LogsPasswords() ? GetServerProps()->GetPassword() : std::string("<password>");
        SendCommandMasked(EncodeBase64(GetServerProps()->GetPassword()), 0, WaitingForSMTPAuthChallenge);
    } else {
        shown = "<failed>";
    }
    if (GetTaskMgr()->IsLogging(true))
        Log(kSmtpLevelDetail, Format("challenge \"%.200s\" response \"%.200s\"", challenge.c_str(), shown.c_str()));
    // Left until after the trace, so that the failing challenge is logged before the session
    // fails.
    if (failed)
        FailOnReply();
}

void SmtpStateMachine::OnWaitingForSMTPAuthData(StateMachineInput* input)
{
    if (!CheckAuthReply(input))
        return;
    // Each 3xx reply feeds the sequencer, whose next token goes back to this same row until a 2xx
    // ends the exchange; any result but TOKEN_SEND fails it.
    if (input->code >= 200 && input->code <= 299) {
        OnSessionReady();
    } else if (input->code >= 300 && input->code <= 399) {
        std::string token;
        if (GetAuthSequencer()->NextToken(GetResponseText(), token) == SspiSequencer::TOKEN_SEND)
            SendCommandMasked(token, 0, WaitingForSMTPAuthData);
        else
            FailOnReply();
    } else {
        FailOnReply();
    }
}

void SmtpStateMachine::OnDoingSslConnect(StateMachineInput* input)
{
    if (input->kind != STATEDONE)
        return;
    if (m_tlsActive) {
        // The keywords of the clear session no longer hold.
        m_startTlsOffered = m_authLoginOffered = false;
        SendCommand(Format("EHLO %.400s", m_localName.c_str()), WaitingForSMTPEhloAck);
    } else {
        StartAuth();
    }
}

void SmtpStateMachine::OnRunning(StateMachineInput* input)
{
    // The job's machine has ended; OnJobDone completes the task and then runs the next job or
    // turns idle.
    if (input->kind == STATEDONE)
        OnJobDone();
}

void SmtpStateMachine::OnIdle(StateMachineInput*) {}

// Any input will do, be it the reply to QUIT or an error. Without a TLS layer CloseTls resets the
// channel itself and the last row is not reached.
void SmtpStateMachine::OnWaitingForBye(StateMachineInput*) { CloseTls(SendingMetaCloseToken); }

// The channel is reset whether or not the close-notify could be sent.
void SmtpStateMachine::OnSendingMetaCloseToken(StateMachineInput*) { GetChannel()->Reset(); }
