#include "sessions/GetImages.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "sessions/HttpServerProps.h"
#include "settings/Params.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsgs.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/SspiSequencer.h"
#include "tasks/net/VirtualBuffer.h"

#include <algorithm>

namespace getimages {

constexpr uint32_t kMsgTaskName = 13388;
constexpr uint32_t kMsgFetching = 13399;
constexpr uint32_t kMsgOneDone = 13401;
constexpr uint32_t kMsgManyDone = 13402;
constexpr uint32_t kMsgNoneDone = 13404;
constexpr uint32_t kMsgSomeFailed = 13405;
constexpr size_t kBufferBlock = 65536;
constexpr const char* kNoType = "application/octet-stream";

// Log kinds: the per-URL detail line, the URL being fetched, the task's result.
constexpr uint32_t kLevelDetail = TLF_TRACE;
constexpr uint32_t kLevelFetching = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_STATUS_QUIET;
constexpr uint32_t kLevelResult = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_FINAL | TLF_STATUS_QUIET;

bool IsImageType(const std::string& type)
{
    return type.size() >= 7 && EqualsAsciiNoCase(std::string_view(type).substr(0, 6), "image/");
}

bool IsAccepted(unsigned code) { return code == 200 || code == 203 || code == 206; }

bool IsRedirection(unsigned code)
{
    return code == 300 || code == 301 || code == 302 || code == 303 || code == 305 || code == 307;
}

// A host as a connection names it: an IPv6 literal without its brackets.
std::string ConnectHost(const std::string& host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

} // namespace getimages

using namespace getimages;

// ---- the machine

GetImagesStateMachine::GetImagesStateMachine(GetImagesTask* task)
    : HttpTunnelMachine(Idle, Idle, true, {ReceivingTunnelHeader, SecuringTunnel}), m_task(task)
{
}

const StateTableRow* GetImagesStateMachine::GetStateTable() const
{
    static const StateTableRow table[] = {
        StateRow(&GetImagesStateMachine::OnBegin, "Begin"),
        StateRow(&GetImagesStateMachine::OnConnecting, "Connecting"),
        StateRow(&GetImagesStateMachine::OnIdle, "Idle"),
        StateRow(&GetImagesStateMachine::OnWaitingForGetAck, "WaitingForGetAck"),
        StateRow(&GetImagesStateMachine::OnReceivingRedirHeader, "ReceivingRedirHeader"),
        StateRow(&GetImagesStateMachine::OnReceivingData, "ReceivingData"),
        StateRow(&GetImagesStateMachine::OnWaitingForTunnel, "WaitingForTunnel"),
        StateRow(&GetImagesStateMachine::OnReceivingTunnelHeader, "ReceivingTunnelHeader"),
        StateRow(&GetImagesStateMachine::OnSecuringTunnel, "SecuringTunnel"),
        StateEndRow()};
    return table;
}

int GetImagesStateMachine::ParseResponse(const std::string& line, StateMachineInput* input)
{
    size_t blank = line.find(' ');
    int kind = ParseResponseLine(blank == std::string::npos ? line : line.substr(blank + 1), input);
    // A 4xx or 5xx answer is about that one URL: the handler finishes it and goes on.
    // Only a status line that does not parse is the channel's error.
    if (kind == OPERROR && input->code != 0)
        kind = RESPONSE;
    return kind;
}

void GetImagesStateMachine::SendRequestText(const std::string& text, int next)
{
    if (GetTaskMgr()->IsLogging(false)) {
        std::string shown = text;
        std::replace(shown.begin(), shown.end(), '\r', '|');
        std::replace(shown.begin(), shown.end(), '\n', '|');
        Log(TLF_LOGWIN, Format("   <%.200s", shown.c_str()));
    }
    SetState(next);
    // The request is several lines: it goes out as data, and the status line of the
    // answer is asked for once it has been sent (OPDONE in row next).
    GetSocket()->SendString(text, uint32_t(TimeoutMs(PRM_Timing_SendTimeout)), false);
}

void GetImagesStateMachine::SendRequest()
{
    m_task->ResetHttpStream();
    SendRequestText(m_task->BuildRequest(), WaitingForGetAck);
}

void GetImagesStateMachine::OnBegin(StateMachineInput*)
{
    m_task->ApplyServerProps(GetServerProps());
    m_task->ResetHttpStream();
    Connect(Connecting);
}

void GetImagesStateMachine::OnConnecting(StateMachineInput* input)
{
    if (input->kind != STATEDONE) {
        FailOnInput(input);
        return;
    }
    if (m_task->NeedsTunnel())
        SendRequestText(m_task->TunnelRequest(), WaitingForTunnel);
    else
        SendRequest();
}

void GetImagesStateMachine::OnIdle(StateMachineInput*) { SetState(End); }

void GetImagesStateMachine::OnWaitingForGetAck(StateMachineInput* input)
{
    if (!ReadStatusLine(input))
        return;
    ++m_responses;
    if (IsAccepted(input->code)) {
        ReceiveDataWithTimeout(&m_task->GetHttpStream(), ReceivingData, PRM_Timing_ShortResponseTimeout);
    } else if (IsRedirection(input->code)) {
        m_redir.Reset();
        ReceiveDataWithTimeout(&m_redir, ReceivingRedirHeader, PRM_Timing_ShortResponseTimeout);
    } else {
        // The rest of this answer is never read: the next URL takes a new connection.
        m_task->FinishImage();
        SetState(End);
    }
}

void GetImagesStateMachine::OnReceivingRedirHeader(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    m_task->FollowRedirect(m_redir.GetLocation());
    SetState(End);
}

void GetImagesStateMachine::OnReceivingData(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    m_task->FinishImage();
    if (m_task->NextImageOnConnection())
        SendRequest();
    else
        SetState(End);
}

WinSockReceiver* GetImagesStateMachine::ResetTunnelHeader()
{
    m_redir.Reset();
    return &m_redir;
}

void GetImagesStateMachine::OnTunnelRefused()
{
    // The proxy will not reach the image host.
    m_task->ResetHttpStream();
    m_task->FinishImage();
    SetState(End);
}

void GetImagesStateMachine::OnTunnelOpen() { m_task->ApplyTunnelledHost(GetServerProps()); }

void GetImagesStateMachine::OnTunnelSecured()
{
    m_secured = true;
    SendRequest();
}

bool GetImagesStateMachine::IsInTlsHandshake()
{
    if (!HasTlsSequencer())
        return false;
    SspiSequencer* tls = GetTlsSequencer();
    return !tls->GetFilter();
}

int GetImagesStateMachine::IsIdleState()
{
    switch (GetState()) {
    case ReceivingData:
        // A body without a length ends with the connection.
        m_task->FinishImage();
        break;
    case ReceivingRedirHeader:
        m_task->FollowRedirect(m_redir.GetLocation());
        break;
    case WaitingForGetAck:
        // A kept-alive connection the server closed before it answered: the URL is
        // asked again on a new one. On a fresh connection the close is an error.
        if (m_responses == 0)
            return 0;
        m_task->SetRestartPending();
        break;
    case Idle:
    case End:
        break;
    default:
        return 0;
    }
    GotoState(Idle);
    return 2;
}

// ---- the task

uint32_t GetImagesTask::Start(const DocKey& key, uint32_t messageNumber, const std::set<std::string>& urls)
{
    GetImagesTask* task = new GetImagesTask(key, messageNumber, urls);
    uint32_t id = task->GetId();
    QueueTask(task);
    return id;
}

void GetImagesTask::CancelById(uint32_t taskId)
{
    if (taskId != 0)
        TaskMgr::Get()->PostToBackground(new CancelTaskMsg(taskId, false));
}

GetImagesTask::GetImagesTask(const DocKey& key, uint32_t messageNumber, const std::set<std::string>& urls)
    : SingleServerTask(TaskOrder{TK_GETIMAGES, 0, 0}, FormatMsg(kMsgTaskName), 0, 0, ServerKey(SK_IMAGES, 1)),
      m_key(key),
      m_messageNumber(messageNumber),
      m_urls(urls),
      m_buffer(std::make_shared<VirtualBuffer>(nullptr, kBufferBlock)),
      m_bufferStream(m_buffer.get()),
      m_http(&m_staging, GetParamInt(PRM_Online_MaxHttpImageSize)),
      m_httpProxy(GetParamBool(PRM_Online_UseHttpProxy)),
      m_httpProxyHost(GetParamString(PRM_Online_HttpProxyHost)),
      m_httpProxyPort(GetParamInt(PRM_Online_HttpProxyPort)),
      m_httpsProxy(GetParamBool(PRM_Online_UseHttpsProxy)),
      m_httpsProxyPort(GetParamInt(PRM_Online_HttpsProxyPort))
{
    m_httpsProxyHost = m_httpProxy && GetParamBool(PRM_Online_UseHttpProxyForHttps)
                           ? m_httpProxyHost
                           : GetParamString(PRM_Online_HttpsProxyHost);
    m_next = m_urls.begin();
}

void GetImagesTask::OnQueued()
{
    // The first URL is taken here, where the task has its manager to log to.
    m_haveUrl = NextImage();
}

GetImagesTask::~GetImagesTask() = default;

bool GetImagesTask::NextImage()
{
    for (;;) {
        uint32_t i = m_started++;
        if (i > 0 && !m_urls.empty())
            SetProgress(int(std::min<uint64_t>(100, uint64_t(i) * 100 / m_urls.size())));
        if (m_next == m_urls.end())
            return false;
        m_currentUrl = *m_next++;
        m_visited.clear();
        Log(kLevelFetching, FormatMsg(kMsgFetching, m_currentUrl.c_str()));
        if (SetUrl(m_currentUrl))
            return true;
        FinishUnfetchable();
    }
}

bool GetImagesTask::SetUrl(const std::string& url)
{
    m_requestUrl = url;
    ResetHttpStream();
    if (!m_url.Parse(url) || !m_url.IsHttpOrHttps() || m_url.GetPort() < 0)
        return false;
    bool https = m_url.IsHttps();
    Target target;
    m_tunnel = false;
    if (!https && m_httpProxy) {
        target.host = m_httpProxyHost;
        target.port = m_httpProxyPort;
        target.customPort = true;
    } else if (https && m_httpsProxy) {
        // The proxy is asked for a tunnel; TLS then runs with the image host inside it.
        target.host = m_httpsProxyHost;
        target.port = m_httpsProxyPort;
        target.customPort = true;
        target.tunnel = m_tunnel = true;
    } else {
        target.host = ConnectHost(m_url.host);
        target.port = m_url.GetPort();
        target.tls = https;
        target.customPort = !m_url.port.empty();
    }
    m_target = target;
    return true;
}

void GetImagesTask::ApplyServerProps(ServerProps* props) const
{
    if (auto* images = dynamic_cast<ImageServerProps*>(props))
        images->SetForUrl(m_target.host, m_target.tls, m_target.customPort, m_target.port);
}

void GetImagesTask::ApplyTunnelledHost(ServerProps* props) const
{
    if (auto* images = dynamic_cast<ImageServerProps*>(props))
        images->SetForUrl(ConnectHost(m_url.host), true, true, m_url.GetPort());
}

std::string GetImagesTask::TunnelRequest() const
{
    std::string authority = m_url.host + ":" + std::to_string(m_url.GetPort());
    return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
}

std::string GetImagesTask::BuildRequest() const
{
    // Through a plain proxy the request line names the whole URL.
    bool wholeUrl = !m_url.IsHttps() && m_httpProxy;
    std::string target = wholeUrl ? m_url.AbsoluteTarget() : m_url.RequestTarget();
    return "GET " + target + " HTTP/1.1\r\nHost: " + m_url.host + "\r\n\r\n";
}

void GetImagesTask::ResetHttpStream()
{
    m_http.Reset();
    m_staging.str(std::string());
    m_staging.clear();
}

void GetImagesTask::FinishImage()
{
    const std::string& type = m_http.GetContentType();
    int64_t stored = m_http.GetStoredCount();
    int64_t received = m_http.GetReceivedCount();
    ImageResult result{m_currentUrl, type, 0};
    // Once the results are handed over (a cancel) the buffer is the UI thread's.
    if (m_posted) {
        ResetHttpStream();
        return;
    }
    std::string bytes = m_staging.str();
    m_bufferStream.write(bytes.data(), std::streamsize(bytes.size()));
    m_bufferStream.flush();
    if (IsImageType(type)) {
        Log(kLevelDetail, Format("Downloaded image %.200s size=%lld written=%lld", m_requestUrl.c_str(),
                                 (long long)stored, (long long)received));
        result.size = stored;
    } else {
        Log(kLevelDetail,
            Format("Skipped %.50s %.200s size=%lld", type.c_str(), m_requestUrl.c_str(), (long long)received));
        result.size = -stored;
    }
    m_results.push_back(std::move(result));
    ResetHttpStream();
}

void GetImagesTask::FinishUnfetchable()
{
    ResetHttpStream();
    FinishImage();
}

void GetImagesTask::FollowRedirect(const std::string& location)
{
    int most = GetParamInt(PRM_Online_MaxHttpRedirections);
    if (!location.empty() && int64_t(m_visited.size()) < most) {
        std::string target = ResolveUrl(m_requestUrl, location);
        if (m_visited.insert(target).second) {
            if (SetUrl(target)) {
                m_restartPending = true;
                return;
            }
        }
    }
    // No target, one too many, one seen before or one that is not fetched: the URL
    // ends without an image.
    ResetHttpStream();
    FinishImage();
}

bool GetImagesTask::NextImageOnConnection()
{
    bool keepAlive = m_http.IsKeepAlive();
    Target before = m_target;
    bool tunnel = m_tunnel;
    std::string host = m_url.host;
    int port = m_url.GetPort();
    bool more = NextImage();
    m_haveUrl = more;
    if (!more)
        return false;
    // The connection serves the next URL only when it goes to the same place: the
    // same host (or proxy), and inside a tunnel the same image host as well.
    bool same = keepAlive && m_target == before && (!tunnel || (m_url.host == host && m_url.GetPort() == port));
    if (!same) {
        m_restartPending = true;
        return false;
    }
    return true;
}

void GetImagesTask::Schedule()
{
    if (!m_haveUrl) {
        // No URL of the set can be fetched: nothing needs a connection.
        FinishTask();
        return;
    }
    SingleServerTask::Schedule();
}

std::shared_ptr<StateMachine> GetImagesTask::CreateStateMachine(TaskChannel*)
{
    auto machine = std::make_shared<GetImagesStateMachine>(this);
    m_machine = machine;
    return machine;
}

int GetImagesTask::OnMachineDone(TaskChannel* channel, int status)
{
    std::shared_ptr<GetImagesStateMachine> machine = m_machine.lock();
    if (status != 0 && machine && machine->IsInTlsHandshake()) {
        // The image host's certificate did not pass (or its handshake failed for
        // good): that URL ends without an image, the others are still fetched.
        ResetHttpStream();
        FinishImage();
        m_haveUrl = NextImage();
        if (m_haveUrl)
            RequestChannelAgain();
        else
            FinishTask();
        return 1;
    }
    (void)channel;
    return SingleServerTask::OnMachineDone(channel, status);
}

void GetImagesTask::Complete(TaskChannel*)
{
    if (m_restartPending || NextImage()) {
        m_restartPending = false;
        m_haveUrl = true;
        RequestChannelAgain();
        return;
    }
    m_haveUrl = false;
    FinishTask();
}

void GetImagesTask::FinishTask()
{
    if (GetState() == TS_DONE)
        return;
    size_t done = m_results.size();
    size_t failed = m_urls.size() - std::min(done, m_urls.size());
    std::string text;
    if (done == 0)
        text = FormatMsg(kMsgNoneDone, int(done), int(failed));
    else if (done != m_urls.size())
        text = FormatMsg(kMsgSomeFailed, int(done), int(failed));
    else
        text = FormatMsg(done == 1 ? kMsgOneDone : kMsgManyDone, int(done));
    Log(kLevelResult, text);
    PostResults(false);
    if (done == 0)
        SetResult(TR_FAILED);
    SingleServerTask::Complete(nullptr);
}

bool GetImagesTask::Cancel()
{
    PostResults(true);
    return SingleServerTask::Cancel();
}

void GetImagesTask::PostResults(bool cancelled)
{
    if (m_posted)
        return;
    m_posted = true;
    m_bufferStream.flush();
    GetTaskMgr()->PostToMainWindow(new ProcessImagesTaskMsg(m_key, m_messageNumber, m_results, m_buffer, cancelled));
}

// ---- the message

ProcessImagesTaskMsg::ProcessImagesTaskMsg(const DocKey& key, uint32_t messageNumber, std::vector<ImageResult> results,
                                           std::shared_ptr<VirtualBuffer> buffer, bool cancelled)
    : DocViewTaskMsg(key, 0, GetImagesTask::kHint, int32_t(messageNumber), reinterpret_cast<intptr_t>(this)),
      m_messageNumber(messageNumber),
      m_results(std::move(results)),
      m_buffer(std::move(buffer)),
      m_cancelled(cancelled)
{
}
