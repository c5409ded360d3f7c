// The securing of one connection: the TLS handshake over the socket of a connecting
// machine, and the authentication packages of the servers' SSPI commands. The machine
// drives it by its send and receive states:
//
//   StartSsl, send the output stream;
//   after a send, GetSendState: 1 receive the server's answer into the sequencer
//     (it is the reception's WinSockReceiver), 0 install GetFilter, 2 failed;
//   after the reception, GetReceiveState: 1 send the output stream and go on,
//     0 install GetFilter, 2 failed (error text given), 3 the user is being asked
//     about the server's certificate: the resume callback runs once the answer has
//     set the states again.
//
// The server's certificate is checked against the system's trust store and the host
// name. One that does not pass is put to the user (host, subject, issuer, validity,
// SHA-256 fingerprint); accepting stores the fingerprint with the server, so the same
// certificate passes the next time without a question, and a changed one asks again.
// Refusing, or no user interface to ask, fails the handshake with message 12398; so
// does a server whose properties may not ask (an image host), without a question.
//
// One sequencer serves one connection on the background thread; the socket must be
// switched back to its own filter before the sequencer goes.
#pragma once

#include "platform/Tls.h"
#include "tasks/TaskMsg.h"
#include "tasks/TaskObj.h"
#include "tasks/TaskServices.h"
#include "tasks/net/SslWinSockFilter.h"
#include "tasks/net/WinSocket.h"

#include "base/CharStream.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ServerProps;

class SspiSequencer : public TaskObj, public WinSockReceiver {
public:
    enum { TOKEN_SEND = 5103, TOKEN_NONE = 5104 };
    enum { STATE_DONE = 0, STATE_NEXT = 1, STATE_FAILED = 2, STATE_ASKING = 3 };

    // schannel: TLS (the only provider here); the properties give the host, the
    // configured name, the user and the stored certificate fingerprint.
    SspiSequencer(std::shared_ptr<ServerProps> props, bool schannel);
    ~SspiSequencer() override;

    // ---- authentication packages
    void AddPackage(const std::string& name);
    // The chosen package: none is installed here, so this raises message 11329.
    std::string SelectPackage();
    // 5103 with a token text to send, 5104 when there is nothing (more) to send.
    int NextToken(const std::string& serverText, std::string& token);

    // ---- TLS
    // The first handshake message, to send.
    std::istream* StartSsl();
    // The server's handshake bytes; true while more are needed.
    bool Handshake(const char* data, size_t length);
    bool OnReceive(const char* data, size_t length) override { return Handshake(data, length); }
    // Whether the server has sent any byte of its handshake.
    bool HasServerBytes() const { return m_receivedBytes > 0; }
    int GetSendState(std::string& error) const;
    // Takes the user's answer about the certificate first, when one came.
    int GetReceiveState(std::string& error);
    std::istream* GetOutputStream() { return &m_output; }
    // The record filter once the handshake completed (owned by the sequencer).
    SslWinSockFilter* GetFilter() const { return m_filter.get(); }
    // The close-notify as wire bytes for a socket using its own filter, or null. A
    // socket that keeps the record filter sends an empty stream through it instead.
    std::istream* ShutdownToken();

    // Runs on the background thread when the user's answer about the certificate has
    // set the states again.
    void SetResume(std::function<void()> resume) { m_resume = std::move(resume); }
    // The user's answer (the question's message delivers it, on the task manager's
    // thread): noted for the next GetReceiveState, then the resume callback runs.
    void OnCertificateAnswer(bool accept);

    platform::TlsConnection* GetConnection() const { return m_tls.get(); }

private:
    void SetOutput(std::string bytes);
    // The handshake is complete and the certificate accepted.
    void Complete();
    void Fail(int32_t msgId, const std::string& reason);
    void TakeAnswer();

    enum { ANSWER_NONE = 0, ANSWER_ACCEPT = 1, ANSWER_REFUSE = 2 };

    std::shared_ptr<ServerProps> m_props;
    uint64_t m_receivedBytes = 0;
    std::string m_host;
    std::string m_serverName;
    std::vector<std::string> m_packages;
    std::unique_ptr<platform::TlsConnection> m_tls;
    std::unique_ptr<SslWinSockFilter> m_filter;
    std::string m_outBytes;
    ConstCharIStream m_output;
    int m_sendState = 0;
    int m_receiveState = 0;
    std::string m_error;
    int m_clientCertRequests = 0;
    std::string m_fingerprint;   // of a certificate put to the user
    std::string m_verifyReason;
    std::function<void()> m_resume;
    std::atomic<int> m_answer{ANSWER_NONE};
};

// To UI: a server's certificate did not pass; the user decides.
class CertificateQuestionTaskMsg : public TaskMsg {
public:
    explicit CertificateQuestionTaskMsg(CertificateRecord record) : m_record(std::move(record)) {}
    // Deleted unasked (no user interface): the answer is no.
    ~CertificateQuestionTaskMsg() override;
    void Execute(TaskMgr* mgr) override;

private:
    CertificateRecord m_record;
    bool m_asked = false;
};

// To BG: the user's answer, for the sequencer that asked (nothing when it is gone).
class CertificateAnswerTaskMsg : public TaskObjTaskMsg<SspiSequencer> {
public:
    CertificateAnswerTaskMsg(uint32_t sequencerId, bool accept) : TaskObjTaskMsg(sequencerId), m_accept(accept) {}
    void DeliverTo(SspiSequencer* sequencer) override { sequencer->OnCertificateAnswer(m_accept); }

private:
    bool m_accept;
};

// Secure connections are available: the TLS library is part of the program. The
// "function table" is the TLS interface of platform/Tls.h.
class SecurityMgrX {
public:
    struct FunctionTable {
        std::string (*libraryVersion)();
        platform::TlsVersions (*versionsFromMask)(uint32_t mask);
    };
    static SecurityMgrX* Get();
    bool IsAvailable() const { return true; }
    const FunctionTable* GetFunctionTable() const;
};

// The TLS settings: the protocol range allowed by AllowedSSLProtocols (72), read once.
class SChannelMgrX {
public:
    SChannelMgrX();
    static SChannelMgrX* Get();
    uint32_t GetProtocolMask() const { return m_mask; }
    platform::TlsVersions GetVersions() const { return platform::TlsVersionsFromMask(m_mask); }

private:
    uint32_t m_mask;
};
