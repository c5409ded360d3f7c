/*
 * Finds out whether the alert server has a newer page than the last one seen, and keeps that page
 * on disk for display. The manager compares stamps, made of a version and the first word of the
 * page's title, and stores the page, the alert flags and the time of the last check. A check is a
 * task whose state machine connects, opens a tunnel if a proxy is in use, requests the page and
 * collects the answer, which the manager then judges in the foreground. The task's destructor
 * posts a message telling the manager that the check has gone.
 */
#include "shell/updates/UpdateMgr.h"

#include "base/DateTime.h"
#include "base/Format.h"
#include "base/StartLog.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"
#include "sessions/HttpServerProps.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlTree.h"
#include "shell/frame/MainWin.h"
#include "shell/updates/ManageUpdateChecksDlg.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"
#include "tasks/TaskServices.h"
#include "tasks/net/ServerProps.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <wx/app.h>

namespace updatemgr {

enum : uint32_t {
    IDS_CHECKING = 12532,
    IDS_NEWER = 12533,
    IDS_NOT_NEWER = 12534,
    IDS_TASK_NAME = 12535,
    IDS_SERVER_ERROR = 10504,
};
constexpr const char* kAlertFile = "alert.htm";
constexpr const char* kStampField = "X-Pelbo-Timestamp";
constexpr const char* kDefaultAlertVersion = "072001";
constexpr const char* kCheckDatePattern = "d.MMMM.yyyy HH:mm:ss \\hrs";
// Settings files written before this build know no alert pages of this form.
constexpr uint32_t kFirstAlertBuild = 784;
// Level 11 of the start log's task lines: status, log window, monitor.
constexpr uint32_t kLevelBegin = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;
constexpr uint32_t kLevelResult = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_FINAL | TLF_STATUS_QUIET;
constexpr uint32_t kLevelFailure = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_COMMIT;

// Shared because tasks and their end messages hold the manager too: after Reset, one still in use
// lives on until the last of them lets go.
std::shared_ptr<UpdateMgrX> g_mgr;
std::function<time_t()> g_clock;
// A plain pointer that is not owned here. Whoever registers must set it back to null before being
// destroyed, or the next result is delivered to a dead object.
UpdateCheckWaiter* g_waiter = nullptr;
UpdateAlertShower g_shower;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

time_t ParseCheckTime(const std::string& text)
{
    DateTime date;
    std::tm fields{};
    if (!text.empty() && date.Parse(text.c_str(), false) && !date.IsSpecial()) {
        // std::tm counts years from 1900 and months from 0, so 5 March 2024 becomes 124, 2 and 5.
        fields.tm_year = date.GetYear() - 1900;
        fields.tm_mon = date.GetMonth() - 1;
        fields.tm_mday = date.GetDay();
        fields.tm_hour = date.GetHour();
        fields.tm_min = date.GetMinute();
        fields.tm_sec = date.GetSecond();
    } else {
        // Never checked, or a text that does not read: long ago.
        fields.tm_year = 2006 - 1900;
        fields.tm_mon = 0;
        fields.tm_mday = 1;
    }
    // A negative value makes mktime work out for itself whether daylight saving time applied on
    // that date.
    fields.tm_isdst = -1;
    return mktime(&fields);
}

// Writes local time because ParseCheckTime reads the text back through mktime, which expects local
// time. The pattern has to stay readable to DateTime::Parse, or the next start takes the last
// check for one long ago.
std::string FormatCheckTime(time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    DateTime date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return date.FormatPattern(kCheckDatePattern);
}

bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream in(platform::ToOsPath(path), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

// Through a new file and a rename: a reader never meets half a page.
bool WriteAlertFile(const std::string& path, const std::string& text)
{
    return platform::ReplaceWholeFile(path, text) == 0;
}

// To UI: the check's task has gone.
class CheckEndedMsg : public TaskMsg {
public:
    // Holding the manager by shared pointer keeps it alive until the message has been executed,
    // even when the task was its last other owner.
    CheckEndedMsg(std::shared_ptr<UpdateMgrX> mgr, bool failed, std::string text)
        : m_mgr(std::move(mgr)), m_failed(failed), m_text(std::move(text))
    {
    }
    void Execute(TaskMgr*) override
    {
        if (m_mgr)
            m_mgr->OnCheckEnded(m_failed, m_text);
    }

private:
    std::shared_ptr<UpdateMgrX> m_mgr;
    bool m_failed;
    std::string m_text;
};

} // namespace updatemgr

using namespace updatemgr;

// ---- the manager

UpdateMgrX& UpdateMgrX::Get()
{
    if (!g_mgr)
        g_mgr = std::make_shared<UpdateMgrX>();
    return *g_mgr;
}

void UpdateMgrX::Reset() { g_mgr.reset(); }

UpdateMgrX::UpdateMgrX()
{
    m_version = GetIniString("Debugging", "FakeUpdateAlertVersion", kDefaultAlertVersion);
    // The lowest starting point for this version: with "072001" it is "072001.0000000000", so a
    // page whose title begins with "2024010100" sorts above it. The precision cuts the version to
    // 20 characters, as MakeStamp does, so that both forms match.
    m_currentStamp = Format("%.20s.0000000000", m_version.c_str());
    m_lastCheck = ParseCheckTime(GetParamString(PRM_Alerts_LastUpdateCheck));
    m_period = GetParamInt(PRM_Alerts_UpdateCheckPeriod);
}

void UpdateMgrX::SetClock(std::function<time_t()> clock) { g_clock = std::move(clock); }

time_t UpdateMgrX::Now() { return g_clock ? g_clock() : time(nullptr); }

std::string UpdateMgrX::AlertFilePath() { return HomePath(kAlertFile); }

// Version "072001" and title " 2024010100 News" give "072001.2024010100". An empty or blank title
// gives an empty stamp, which ProcessAlertPage never treats as newer.
std::string UpdateMgrX::MakeStamp(const std::string& version, const std::string& title)
{
    size_t begin = 0;
    while (begin < title.size() && IsBlank(title[begin]))
        ++begin;
    size_t end = begin;
    while (end < title.size() && !IsBlank(title[end]))
        ++end;
    if (end == begin)
        return std::string();
    const std::string word = title.substr(begin, end - begin);
    return Format("%.20s.%.100s", version.c_str(), word.c_str());
}

bool UpdateMgrX::IsNewerStamp(const std::string& candidate, const std::string& current)
{
    // This compares text, not numbers: "072001.9" ranks above "072001.10". Title words therefore
    // sort by number only when they have the same count of digits. Equal stamps are not newer.
    return strcasecmp(candidate.c_str(), current.c_str()) > 0;
}

// Looks for the stamp field in the header lines of a stored file. The first such field decides,
// even with a blank value; no field at all gives an empty string, which makes OnStartup drop the
// file.
std::string UpdateMgrX::ReadStoredStamp(const std::string& fileText)
{
    std::istringstream in(fileText);
    for (std::string line; std::getline(in, line);) {
        // getline removes the line feed alone, so without this an empty line ending in CR LF would
        // not be seen as the end of the header.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Stops before the page body, where text that looks like the field must not count.
        if (line.empty())
            break;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        if (!EqualsAsciiNoCase(name, kStampField))
            continue;
        std::string value = line.substr(colon + 1);
        size_t first = value.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : value.substr(first);
    }
    return std::string();
}

// Returns what follows the first empty line. The file holds the stamp line and then the server's
// answer with its own header, so both are skipped in one go; without an empty line the result is
// an empty string.
std::string UpdateMgrX::StoredPageHtml(const std::string& fileText)
{
    size_t at = 0;
    while (at < fileText.size()) {
        size_t end = fileText.find('\n', at);
        std::string_view line(fileText.data() + at, (end == std::string::npos ? fileText.size() : end) - at);
        at = end == std::string::npos ? fileText.size() : end + 1;
        if (line.empty() || line.front() == '\r')
            return fileText.substr(at);
    }
    return std::string();
}

// Takes the first title element, in upper or lower case. Running out of input and a reader
// exception both give an empty title, hence no stamp and no alert.
std::string UpdateMgrX::ReadTitle(const std::string& text)
{
    std::istringstream in(text);
    XmlReader reader(in);
    try {
        for (;;) {
            int token = reader.ReadText();
            if (token == XmlReader::EndOfInput)
                break;
            if (token == XmlReader::StartTag && EqualsAsciiNoCase(reader.GetTag(), "title"))
                return reader.ReadElementText();
        }
    } catch (const std::exception&) {
        // A page the reader cannot follow has no title.
    }
    return std::string();
}

// Judges the stored page first, since dropping it clears the startup flag read at the end. Returns
// true after the upgrade question was shown, otherwise what the shower returns, or false when none
// was called.
bool UpdateMgrX::OnStartup()
{
    const std::string path = AlertFilePath();
    std::string text;
    std::string stamp;
    if (ReadWholeFile(path, text))
        stamp = ReadStoredStamp(text);
    const size_t dot = stamp.find('.');
    // The part before the first dot must be the current version: under "072001" a stamp "072001.5"
    // is kept and "071000.5" is dropped.
    const bool keep = dot != std::string::npos && EqualsAsciiNoCase(stamp.substr(0, dot), m_version) &&
                      GetIniBuildNumber() >= kFirstAlertBuild;
    if (keep) {
        m_currentStamp = stamp;
        // A kept page does not by itself turn the icon on; the saved flag decides.
        if (PelboMainWinX* main = PelboMainWinX::Get())
            main->SetUpdateAlert(GetParamBool(PRM_Alerts_DisplayAlertIcon));
    } else {
        SetUpdateAlertFlags(false);
        platform::DeleteFile(path);
    }
    if (!GetParamBool(PRM_Alerts_UpgradeConfigAlertsDone)) {
        // The constructor returns after the user has answered. Cancelling leaves the flag unset,
        // so the question comes again at the next start.
        ManageUpdateChecksDlg dialog(PelboMainWinX::Get(), true);
        return true;
    }
    if (GetParamBool(PRM_Alerts_DisplayStartupAlert) && g_shower)
        return g_shower();
    return false;
}

std::shared_ptr<UpdateMgrX> UpdateMgrX::MakeForCheckByHand()
{
    // Knows the newest stamp seen, so that a page already stored is not new again.
    auto mgr = std::make_shared<UpdateMgrX>();
    mgr->m_currentStamp = Get().m_currentStamp;
    return mgr;
}

void UpdateMgrX::CheckIfDue()
{
    // Read again on each call, as the user may have changed the period since the manager was
    // built.
    m_period = GetParamInt(PRM_Alerts_UpdateCheckPeriod);
    // With a period of 86400 seconds, a check made 86399 seconds ago is still too recent, and one
    // made 86400 seconds ago is due for repeating.
    if (Now() - m_lastCheck < time_t(m_period))
        return;
    StartCheck();
}

void UpdateMgrX::StartCheck()
{
    // At most one check runs per manager; the id goes back to 0 in ProcessAlertPage or
    // OnCheckEnded.
    if (m_runningTaskId != 0)
        return;
    // The time is saved before the outcome is known, so a failed check also waits a full period
    // before CheckIfDue tries again.
    m_lastCheck = Now();
    SetParamString(PRM_Alerts_LastUpdateCheck, FormatCheckTime(m_lastCheck));
    CommitParams();
    // shared_from_this needs a manager owned by a shared_ptr, which is how Get and
    // MakeForCheckByHand create it.
    auto* task = new CheckUpdateTask(shared_from_this());
    // The id is taken before queueing, while the task still surely belongs to this method.
    m_runningTaskId = task->GetId();
    QueueTask(task);
}

// Makes a stamp from the page's title and, if it beats the newest one known, remembers it, stores
// the page and raises the alert flags. The waiter is told in either case.
bool UpdateMgrX::ProcessAlertPage(const std::string& text)
{
    m_runningTaskId = 0;
    const std::string candidate = MakeStamp(m_version, ReadTitle(text));
    bool newer = false;
    if (!candidate.empty() && IsNewerStamp(candidate, m_currentStamp)) {
        m_currentStamp = candidate;
        // A manager of a check by hand tells the one manager, which would otherwise
        // take the stored page for new again.
        if (g_mgr && g_mgr.get() != this && IsNewerStamp(candidate, g_mgr->m_currentStamp))
            g_mgr->m_currentStamp = candidate;
        newer = true;
        // The page up to its end (a NUL the receiver appended ends it).
        const std::string page = text.substr(0, text.find('\0'));
        // The stamp goes in front of everything, so ReadStoredStamp meets it before the header
        // fields the server sent.
        WriteAlertFile(AlertFilePath(), std::string(kStampField) + ": " + candidate + "\n" + page);
        SetUpdateAlertFlags(true);
    }
    // Told after the file and the flags are written, so a waiter that opens the page at once finds
    // the new one.
    if (g_waiter)
        g_waiter->OnAlertPageProcessed(newer);
    return newer;
}

void UpdateMgrX::OnCheckEnded(bool failed, const std::string& errorText)
{
    // Needed for checks that fail before a page arrives, which never reach ProcessAlertPage;
    // without it StartCheck would refuse to start another.
    m_runningTaskId = 0;
    if (g_waiter)
        g_waiter->OnUpdateCheckEnded(failed, errorText);
}

void SetUpdateAlertFlags(bool on)
{
    // Parameters are written and committed just when one of them differs, but the main window is
    // told every time, as its display may not match them yet.
    if (GetParamBool(PRM_Alerts_DisplayAlertIcon) != on || GetParamBool(PRM_Alerts_DisplayStartupAlert) != on) {
        SetParamBool(PRM_Alerts_DisplayAlertIcon, on);
        SetParamBool(PRM_Alerts_DisplayStartupAlert, on);
        CommitParams();
    }
    if (PelboMainWinX* main = PelboMainWinX::Get())
        main->SetUpdateAlert(on);
}

void SetUpdateCheckWaiter(UpdateCheckWaiter* waiter) { g_waiter = waiter; }

UpdateCheckWaiter* GetUpdateCheckWaiter() { return g_waiter; }

// Hands back the previous shower, so a caller can replace it for a while and restore it
// afterwards.
UpdateAlertShower SetUpdateAlertShower(UpdateAlertShower shower) { return std::exchange(g_shower, std::move(shower)); }

// ---- the task

CheckUpdateTask::CheckUpdateTask(std::shared_ptr<UpdateMgrX> mgr)
    : SingleServerTask(TaskOrder{TK_CHECKUPDATE, 0, 0}, Resources::GetString(IDS_TASK_NAME), 0, 0,
                       ServerKey(SK_UPDATE, 1)),
      m_mgr(std::move(mgr)),
      m_version(m_mgr->GetVersion())
{
}

CheckUpdateTask::~CheckUpdateTask()
{
    // However the task ended, the manager learns that it has gone.
    const bool failed = GetResult() == TR_FAILED;
    // The text given to Fail comes first; failures that did not pass through it fall back on the
    // task's final message.
    std::string text = m_errorText.empty() ? GetFinalMessage() : m_errorText;
    // The pointer is set in OnQueued. The manager is moved into the message, which hands over this
    // task's share of it.
    if (m_taskMgr)
        m_taskMgr->PostToMainWindow(new CheckEndedMsg(std::move(m_mgr), failed, text));
}

void CheckUpdateTask::OnQueued() { m_taskMgr = GetTaskMgr(); }

std::shared_ptr<StateMachine> CheckUpdateTask::CreateStateMachine(TaskChannel*)
{
    return std::make_shared<CheckUpdateStateMachine>(this);
}

void CheckUpdateTask::Fail(const std::string& text)
{
    // The check's failure is told by the wizard and the task monitor (its errors pane
    // gets the line at the task's end, quietly), never by an error notice.
    m_errorText = text;
    Log(kLevelFailure, text);
    SetResult(TR_FAILED);
    SetDone();
}

std::string CheckUpdateTask::BuildRequest() const
{
    // HTTP/1.0 with "Connection: close" lets the end of the connection mark the end of an answer
    // without a length, and rules out chunked transfer coding, which this code does not decode.
    // Version "072001" requests "/pelbo.072001/".
    return "GET /pelbo." + m_version + "/ HTTP/1.0\r\nHost: " + GetAlertServerAddress().host +
           "\r\nConnection: close\r\n\r\n";
}

std::string CheckUpdateTask::BuildTunnelRequest() const
{
    const AlertServerAddress alert = GetAlertServerAddress();
    // CONNECT names its target as host and port, so port 443 is written out as ":443" even though
    // it is the HTTPS default.
    const std::string authority = alert.host + ":" + std::to_string(alert.port);
    return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
}

// Starts again at the first byte on each call and stores the header size when the empty line is
// reached, so a header split over several blocks is counted once. "HTTP/1.0 200 OK",
// "Content-Length: 10" and the empty line, each with CR LF, take 17 + 20 + 2 = 39 bytes; the total
// is then 49.
void CheckUpdateTask::ScanHeader()
{
    uint64_t header = 0;
    size_t at = 0;
    while (at < m_response.size()) {
        size_t end = m_response.find('\n', at);
        if (end == std::string::npos)
            return;  // the line is not complete yet
        const size_t length = end - at;
        // A longer line ends the scan: without a length the answer is read to the close.
        if (length > kMaxHeaderLine)
            return;
        header += length + 1;
        std::string_view line(m_response.data() + at, length);
        if (line.empty() || line.front() == '\r') {
            m_headerSize = header;
            if (m_haveLength)
                m_totalSize = header + m_contentLength;
            return;
        }
        constexpr std::string_view kLength = "content-length:";
        // The first length field with digits wins. m_haveLength also keeps a later scan of the
        // same bytes from reading it again.
        if (!m_haveLength && line.size() >= kLength.size() && EqualsAsciiNoCase(line.substr(0, kLength.size()), kLength)) {
            uint64_t value = 0;
            size_t i = kLength.size();
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            bool digits = false;
            // The bound keeps a long row of digits from growing the value without end.
            while (i < line.size() && line[i] >= '0' && line[i] <= '9' && value < kMaxResponse * 16) {
                value = value * 10 + uint64_t(line[i] - '0');
                digits = true;
                ++i;
            }
            if (digits) {
                m_contentLength = value;
                m_haveLength = true;
            }
        }
        at = end + 1;
    }
}

// Returns false when nothing more is wanted: the answer is complete or over the limit. Without a
// known length it keeps accepting data until the connection closes.
bool CheckUpdateTask::OnReceive(const char* data, size_t length)
{
    m_response.append(data, length);
    if (m_totalSize == kUnknownSize)
        ScanHeader();
    if (StartLog::IsOpen())
        StartLog::Write(Format("UPDATE receive uLen=%u uContentLen=%u uHeaderSize=%u uTotalSize=%u received=%u",
                               unsigned(length), unsigned(m_contentLength), unsigned(m_headerSize),
                               unsigned(m_totalSize), unsigned(m_response.size())));
    // Tested after appending, so the response can exceed the limit by part of one block. The flag
    // lets FinishReceiving tell this stop from a normal end.
    if (uint64_t(m_response.size()) > kMaxResponse) {
        m_tooLarge = true;
        return false;
    }
    return !IsComplete();
}

void CheckUpdateTask::ProcessResponse()
{
    // Works on a copy, so the NUL that ends the page for ProcessAlertPage does not enter the
    // stored response or its size.
    std::string page = m_response;
    page.push_back('\0');
    m_newerAlert = m_mgr->ProcessAlertPage(page);
}

void CheckUpdateTask::ReportResult() { Log(kLevelResult, Resources::GetString(m_newerAlert ? IDS_NEWER : IDS_NOT_NEWER)); }

// ---- the machine

CheckUpdateStateMachine::CheckUpdateStateMachine(CheckUpdateTask* task)
    : HttpTunnelMachine(Idle, Idle, true, {ReceivingTunnelHeader, SecuringTunnel}), m_task(task)
{
}

const StateTableRow* CheckUpdateStateMachine::GetStateTable() const
{
    static const StateTableRow table[] = {
        StateRow(&CheckUpdateStateMachine::OnBegin, "Begin"),
        StateRow(&CheckUpdateStateMachine::OnConnecting, "Connecting"),
        StateRow(&CheckUpdateStateMachine::OnWaitingForTunnel, "WaitingForTunnel"),
        StateRow(&CheckUpdateStateMachine::OnReceivingTunnelHeader, "ReceivingTunnelHeader"),
        StateRow(&CheckUpdateStateMachine::OnSecuringTunnel, "SecuringTunnel"),
        StateRow(&CheckUpdateStateMachine::OnWaitingForGetAck, "WaitingForGetAck"),
        StateRow(&CheckUpdateStateMachine::OnReceivingData, "ReceivingData"),
        StateRow(&CheckUpdateStateMachine::OnFinishing, "Finishing"),
        StateRow(&CheckUpdateStateMachine::OnIdle, "Idle"),
        StateEndRow()};
    return table;
}

int CheckUpdateStateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    // The protocol version first; the handlers judge the code.
    size_t blank = line.find(' ');
    // From "HTTP/1.0 200 OK" the part "200 OK" is passed on; a line without a blank passes on an
    // empty text.
    ParseResponseLine(blank == std::string::npos ? std::string() : line.substr(blank + 1), input);
    return RESPONSE;
}

void CheckUpdateStateMachine::SendText(const std::string& text, int next)
{
    // The state changes before the send, so the input that reports its completion is handled by
    // the next state.
    SetState(next);
    GetSocket()->SendString(text, uint32_t(TimeoutMs(PRM_Timing_SendTimeout)), false);
}

void CheckUpdateStateMachine::SendCheckRequest()
{
    Log(kLevelBegin, Resources::GetString(IDS_CHECKING));
    SendText(m_task->BuildRequest(), WaitingForGetAck);
}

void CheckUpdateStateMachine::OnBegin(StateMachineInput*)
{
    // The proxy settings as they are now, also after a tunnel of an earlier check.
    if (ServerProps* props = GetServerProps())
        props->Refresh();
    Connect(Connecting);
}

void CheckUpdateStateMachine::OnConnecting(StateMachineInput* input)
{
    if (input->kind != STATEDONE) {
        FailOnInput(input);
        return;
    }
    auto* props = dynamic_cast<QuarnServerProps*>(GetServerProps());
    // Through a proxy the CONNECT request goes first, and the page is requested from
    // OnTunnelSecured. On a direct connection it is requested at once.
    if (props && props->IsViaProxy()) {
        SendText(m_task->BuildTunnelRequest(), WaitingForTunnel);
        return;
    }
    SendCheckRequest();
}

WinSockReceiver* CheckUpdateStateMachine::ResetTunnelHeader()
{
    // Text left from an earlier tunnel could otherwise join the new header and falsify the search
    // for its empty line.
    m_tunnelHeader.Reset();
    return &m_tunnelHeader;
}

void CheckUpdateStateMachine::OnTunnelRefused()
{
    Fail(true, true, FormatMsg(IDS_SERVER_ERROR, GetResponseText().c_str()));
}

void CheckUpdateStateMachine::OnTunnelOpen()
{
    if (auto* props = dynamic_cast<QuarnServerProps*>(GetServerProps()))
        props->SetTunnelledAlertServer();
}

void CheckUpdateStateMachine::OnTunnelSecured() { SendCheckRequest(); }

// Code 0 and codes 400 to 599 end the check with the server's text. Other codes lead on to
// receiving, with the task itself as the receiver that collects the bytes.
void CheckUpdateStateMachine::OnWaitingForGetAck(StateMachineInput* input)
{
    if (!ReadStatusLine(input))
        return;
    const unsigned code = input->code;
    if (code == 0 || (code >= 400 && code <= 599)) {
        Fail(true, true, FormatMsg(IDS_SERVER_ERROR, GetResponseText().c_str()));
        return;
    }
    // A redirection is not followed: its answer is taken as the page.
    ReceiveDataWithTimeout(m_task, ReceivingData, PRM_Timing_ShortResponseTimeout);
}

void CheckUpdateStateMachine::FinishReceiving()
{
    // Both a KICK and a completed receive lead here; the flag makes sure the page is processed
    // once.
    if (m_received)
        return;
    m_received = true;
    if (m_task->IsTooLarge()) {
        Fail(true, true, FormatMsg(IDS_SERVER_ERROR, Format("%llu+ bytes", (unsigned long long)m_task->GetResponse().size()).c_str()));
        return;
    }
    // The page is judged in the foreground because that touches the manager, the main window and
    // the waiter. The machine meanwhile waits in Finishing.
    ExecInForeground(static_cast<Function>(&CheckUpdateStateMachine::RunProcessResponse), Finishing);
}

void CheckUpdateStateMachine::RunProcessResponse() { m_task->ProcessResponse(); }

void CheckUpdateStateMachine::OnReceivingData(StateMachineInput* input)
{
    if (input->kind == KICK) {
        FinishReceiving();
        return;
    }
    if (!IsOpDone(input))
        return;
    FinishReceiving();
}

void CheckUpdateStateMachine::OnFinishing(StateMachineInput* input)
{
    // Other inputs are passed over until the foreground work is done, since ReportResult reads
    // m_newerAlert, which ProcessResponse sets.
    if (input->kind != THREADDONE)
        return;
    m_task->ReportResult();
    SetState(End);
}

void CheckUpdateStateMachine::OnIdle(StateMachineInput*) { SetState(End); }

// More than a query: in ReceivingData it enters the state again, so it must not be called merely
// to look at the machine.
int CheckUpdateStateMachine::IsIdleState()
{
    switch (GetState()) {
    case ReceivingData:
        // An answer without a length ends with the connection.
        GotoState(ReceivingData);
        return 2;
    case Finishing:
    case Idle:
    case End:
        return 2;
    default:
        return 0;
    }
}

// Finds the empty line that ends the proxy's header, even when it is split between blocks. If one
// block ends in CR LF CR, the last CR stays in m_tail; the LF of the next block then completes the
// empty line and the method returns false.
bool CheckUpdateStateMachine::TunnelHeader::OnReceive(const char* data, size_t length)
{
    m_tail.append(data, length);
    size_t at = 0;
    for (;;) {
        size_t end = m_tail.find('\n', at);
        if (end == std::string::npos)
            break;
        if (end == at || (end == at + 1 && m_tail[at] == '\r'))
            return false;  // the empty line: the tunnel is open
        at = end + 1;
    }
    // Drops the finished lines and keeps the incomplete one, so the next block continues it from
    // its start.
    m_tail.erase(0, at);
    // A proxy that never ends its header is not waited for past a sane size.
    return m_tail.size() < 8192;
}
