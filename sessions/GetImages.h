// The download of the images an HTML message refers to. The message display starts
// one GetImagesTask per message with the set of image URLs; the task runs on the
// image-host server kind like any server task, fetches each URL once (in byte-wise
// order of the texts) over HTTP/1.1, through the configured proxies and redirections,
// and copies each image into one shared buffer. At the end (or when cancelled) one
// ProcessImagesTaskMsg hands the buffer and the list of {URL, content type, size}
// to the views of the message's document on the UI thread.
//
// A URL ends as an entry of size 0 (and the task goes on) when it cannot or must not
// be fetched: CR, LF or NUL in it, a scheme other than http or https (also after a
// redirection), a status other than accepted or redirection (a 4xx or 5xx too), a
// redirection loop or chain too long, a CONNECT the proxy refuses, or an image host
// whose TLS certificate fails verification (image hosts are never put to the user and
// nothing is stored for them). Only socket errors and time-outs go to the channel's
// retry rules.
#pragma once

#include "sessions/HttpStream.h"
#include "sessions/HttpTunnel.h"
#include "sessions/HttpUrl.h"
#include "sessions/SessionMachine.h"
#include "store/Document.h"
#include "tasks/DocViewTaskMsg.h"
#include "tasks/TaskBase.h"

#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class GetImagesTask;
class ServerProps;
class VirtualBuffer;

// One finished URL: a positive size is an image of that many bytes of the buffer; a
// size of 0 or below is no image, and |size| bytes of the buffer are skipped.
struct ImageResult {
    std::string url;  // the URL of the set, never a redirection's target
    std::string contentType;
    int64_t size = 0;

    bool operator==(const ImageResult&) const = default;
};

class GetImagesStateMachine : public HttpTunnelMachine {
public:
    enum {
        Begin,
        Connecting,
        Idle,
        WaitingForGetAck,
        ReceivingRedirHeader,
        ReceivingData,
        // HTTPS through a proxy: the tunnel, then TLS with the image host inside it.
        WaitingForTunnel,
        ReceivingTunnelHeader,
        SecuringTunnel,
        End,
    };

    explicit GetImagesStateMachine(GetImagesTask* task);

    int ParseResponse(const std::string& line, StateMachineInput* input) override;
    int IsIdleState() override;
    const StateTableRow* GetStateTable() const override;

    void OnBegin(StateMachineInput* input);
    void OnConnecting(StateMachineInput* input);
    void OnIdle(StateMachineInput* input);
    void OnWaitingForGetAck(StateMachineInput* input);
    void OnReceivingRedirHeader(StateMachineInput* input);
    void OnReceivingData(StateMachineInput* input);

    // The TLS handshake of this connection has begun and not completed.
    bool IsInTlsHandshake();

private:
    WinSockReceiver* ResetTunnelHeader() override;
    void OnTunnelRefused() override;
    void OnTunnelOpen() override;
    void OnTunnelSecured() override;

    // Sends the text and reads the status line of the answer in row next.
    void SendRequestText(const std::string& text, int next);
    void SendRequest();

    GetImagesTask* m_task;
    HttpRedirStream m_redir;
    int m_responses = 0;  // responses read on this connection
    bool m_secured = false;
};

class GetImagesTask : public SingleServerTask {
public:
    static constexpr int32_t kHint = 6;

    // UI thread: creates and queues the task; its id.
    static uint32_t Start(const DocKey& key, uint32_t messageNumber, const std::set<std::string>& urls);
    // UI thread: cancels the task of that id, which hands over what it has.
    static void CancelById(uint32_t taskId);

    GetImagesTask(const DocKey& key, uint32_t messageNumber, const std::set<std::string>& urls);
    ~GetImagesTask() override;

    void OnQueued() override;
    void Schedule() override;
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    int OnMachineDone(TaskChannel* channel, int status) override;
    void Complete(TaskChannel* channel) override;
    bool Cancel() override;

    // ---- for the machine
    // Sets the properties of the channel's server to the next connection's target.
    void ApplyServerProps(ServerProps* props) const;
    // After the tunnel: the image host is the TLS peer.
    void ApplyTunnelledHost(ServerProps* props) const;
    bool NeedsTunnel() const { return m_tunnel; }
    std::string TunnelRequest() const;
    // "GET … HTTP/1.1", the Host header and the empty line.
    std::string BuildRequest() const;
    HttpStream& GetHttpStream() { return m_http; }
    void ResetHttpStream();
    void FinishImage();
    void FollowRedirect(const std::string& location);
    bool NextImageOnConnection();
    // The current URL is asked for again on a new connection.
    void SetRestartPending() { m_restartPending = true; }

    const std::string& GetCurrentUrl() const { return m_currentUrl; }
    const std::string& GetRequestUrl() const { return m_requestUrl; }
    const std::vector<ImageResult>& GetResults() const { return m_results; }

private:
    struct Target {
        std::string host;
        int port = 0;
        bool tls = false;
        bool customPort = false;
        bool tunnel = false;

        bool operator==(const Target&) const = default;
    };

    bool NextImage();
    // False when the URL cannot be fetched (the task finishes it as size 0).
    bool SetUrl(const std::string& url);
    void FinishUnfetchable();
    void FinishTask();
    void PostResults(bool cancelled);

    DocKey m_key;
    uint32_t m_messageNumber;
    std::set<std::string> m_urls;
    std::set<std::string>::const_iterator m_next;
    uint32_t m_started = 0;
    bool m_restartPending = false;
    bool m_haveUrl = false;  // the current URL is to be fetched
    std::string m_currentUrl;
    std::string m_requestUrl;
    std::set<std::string> m_visited;
    HttpUrl m_url;
    bool m_tunnel = false;
    Target m_target;

    std::shared_ptr<VirtualBuffer> m_buffer;
    std::ostream m_bufferStream;
    // The image under way: copied to the buffer when it is finished, so that a retried
    // attempt leaves nothing of its own in the buffer.
    std::ostringstream m_staging;
    HttpStream m_http;
    std::vector<ImageResult> m_results;
    bool m_posted = false;
    std::weak_ptr<GetImagesStateMachine> m_machine;

    // The proxy settings, read once.
    bool m_httpProxy;
    std::string m_httpProxyHost;
    int m_httpProxyPort;
    bool m_httpsProxy;
    std::string m_httpsProxyHost;
    int m_httpsProxyPort;
};

// To UI: the results for the views of the message's document (hint 6, the message
// number as value, the message itself as data).
class ProcessImagesTaskMsg : public DocViewTaskMsg {
public:
    ProcessImagesTaskMsg(const DocKey& key, uint32_t messageNumber, std::vector<ImageResult> results,
                         std::shared_ptr<VirtualBuffer> buffer, bool cancelled);

    uint32_t GetMessageNumber() const { return m_messageNumber; }
    const std::vector<ImageResult>& GetResults() const { return m_results; }
    const std::shared_ptr<VirtualBuffer>& GetBuffer() const { return m_buffer; }
    bool IsCancelled() const { return m_cancelled; }

private:
    uint32_t m_messageNumber;
    std::vector<ImageResult> m_results;
    std::shared_ptr<VirtualBuffer> m_buffer;
    bool m_cancelled;
};
