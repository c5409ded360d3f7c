/*
 * Turns the server's handshake bytes into two states and an output buffer that the connecting
 * machine polls. Handshake feeds the bytes to the TLS connection, and the step it reports sets
 * m_sendState, m_receiveState and, through SetOutput, the bytes to send. At the end, a certificate
 * that did not verify is refused, matched against the stored fingerprint or put to the user, and
 * Complete builds the record filter for an accepted one. The user's answer arrives through an
 * atomic and is applied by GetReceiveState.
 */
#include "tasks/net/SspiSequencer.h"

#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/CertificateProblems.h"
#include "tasks/net/ServerProps.h"
#include "tasks/net/WinSockErrors.h"

namespace sspi {

// The texts take different arguments: 11329, 12396 and 12406 are formatted with the host alone,
// 12395 and 12398 with the host and a reason. Fail has to pick the matching form.
constexpr int32_t kMsgNoPackage = 11329;
constexpr int32_t kMsgHandshakeFailed = 12395;
constexpr int32_t kMsgClientCertificate = 12396;
constexpr int32_t kMsgCertificateRefused = 12398;
constexpr int32_t kMsgObsoleteVersion = 12406;

void Trace(const std::string& line)
{
    // Callers format their line before this test, so its arguments are evaluated even with tracing
    // off.
    if (IsSocketTraceOn())
        StartLog::Write(line);
}

GModuleStatics<SecurityMgrX> g_securityMgr;
GModuleStatics<SChannelMgrX> g_schannelMgr;

const SecurityMgrX::FunctionTable kTable = {&platform::TlsLibraryVersion, &platform::TlsVersionsFromMask};

} // namespace sspi

SecurityMgrX* SecurityMgrX::Get() { return sspi::g_securityMgr.Get(); }

const SecurityMgrX::FunctionTable* SecurityMgrX::GetFunctionTable() const { return &sspi::kTable; }

// The setting is read once here, so a later change to it does not alter the mask of this object.
SChannelMgrX::SChannelMgrX() : m_mask(uint32_t(GetParamInt(PRM_Online_AllowedSSLProtocols)))
{
    sspi::Trace(Format("SSPI %s ver=%lx", platform::TlsLibraryVersion().c_str(), (unsigned long)m_mask));
}

SChannelMgrX* SChannelMgrX::Get() { return sspi::g_schannelMgr.Get(); }

// The properties must not be null, since host and name are read from them here. m_props is
// declared before both, so it already holds the moved pointer when they are initialised. The bool
// is ignored.
SspiSequencer::SspiSequencer(std::shared_ptr<ServerProps> props, bool)
    : m_props(std::move(props)), m_host(m_props->GetHost()), m_serverName(m_props->GetName())
{
    Register();
}

SspiSequencer::~SspiSequencer()
{
    Unregister();
    // The filter refers to *m_tls, so it goes while the connection still exists.
    m_filter.reset();
}

// ---- authentication packages

void SspiSequencer::AddPackage(const std::string& name) { m_packages.push_back(name); }

std::string SspiSequencer::SelectPackage()
{
    // No authentication package is installed on this system: whatever the server
    // offers is unknown here.
    throw XError(MakeXErrorCode(2, 131, 705), sspi::kMsgNoPackage, FormatMsg(sspi::kMsgNoPackage, m_host.c_str()));
}

int SspiSequencer::NextToken(const std::string&, std::string&)
{
    // Without a chosen package there is no context and so no token.
    return TOKEN_NONE;
}

// ---- TLS

void SspiSequencer::SetOutput(std::string bytes)
{
    // The bytes move into the member first, so the stream is given memory that lasts beyond this
    // call. New output replaces the previous one, which must have been sent by then.
    m_outBytes = std::move(bytes);
    m_output.SetBuffer(m_outBytes.data(), m_outBytes.size());
}

std::istream* SspiSequencer::StartSsl()
{
    platform::TlsVersions versions = SChannelMgrX::Get()->GetVersions();
    m_tls = std::make_unique<platform::TlsConnection>(m_host, versions);
    std::string error;
    bool valid = m_tls->IsValid(&error);
    sspi::Trace(Format("SSPI StartSslLoginAcquire protocols=%lx nResult=%x", (unsigned long)SChannelMgrX::Get()->GetProtocolMask(),
                       valid ? 0u : 1u));
    if (!valid)
        throw XError(MakeXErrorCode(2, 131, 611), 11331,
                     FormatMsg(11331, m_serverName.c_str(), "StartSslLoginAcquire", 0x80090300u) + " " + error);
    platform::TlsConnection::Step step = m_tls->Handshake(error);
    std::string out;
    m_tls->TakeAllWire(out);
    sspi::Trace(Format("SSPI StartSslLoginInitialize flags=%lx buflen=%u nResult=%x", 0xC01Cul, unsigned(out.size()),
                       unsigned(step)));
    // The server has sent nothing yet, so the one good outcome is TLS_CONTINUE together with bytes
    // to send.
    if (step != platform::TlsConnection::TLS_CONTINUE || out.empty())
        throw XError(MakeXErrorCode(2, 131, 611), 11331,
                     FormatMsg(11331, m_serverName.c_str(), "StartSslLoginInitialize", 0x80090300u) + " " + error);
    m_sendState = STATE_NEXT;
    // Zero is also STATE_DONE, so the receive state means nothing until a reception has run.
    m_receiveState = 0;
    SetOutput(std::move(out));
    return &m_output;
}

bool SspiSequencer::Handshake(const char* data, size_t length)
{
    // Bytes are ignored before StartSsl, while the user is being asked, and once the filter
    // exists, because records are then the filter's business.
    if (!m_tls || m_receiveState == STATE_ASKING || m_filter)
        return false;
    m_receivedBytes += length;
    m_tls->PutWire(data, length);
    for (;;) {
        std::string error;
        platform::TlsConnection::Step step = m_tls->Handshake(error);
        std::string out;
        m_tls->TakeAllWire(out);
        sspi::Trace(Format("SSPI Handshake append=%u in=%u out=%u extra=%lu result=%x", unsigned(length),
                           unsigned(length), unsigned(out.size()), 0ul, unsigned(step)));
        switch (step) {
        case platform::TlsConnection::TLS_CONTINUE:
            if (out.empty())
                return true;  // more of the server's flight is needed
            // Both states are set for a full round: the receive state has the machine send this
            // output, and the send state then has it receive again.
            m_sendState = STATE_NEXT;
            m_receiveState = STATE_NEXT;
            SetOutput(std::move(out));
            return false;
        case platform::TlsConnection::TLS_CLIENT_CERT:
            // A server asking for a client certificate gets one more try without one.
            if (++m_clientCertRequests == 1)
                continue;
            // The count is a member and lasts across calls, so a second request at any point of
            // the handshake ends here.
            Fail(sspi::kMsgClientCertificate, std::string());
            return false;
        case platform::TlsConnection::TLS_FAILED: {
            int32_t msgId = m_tls->IsObsoleteVersion() ? sspi::kMsgObsoleteVersion : sspi::kMsgHandshakeFailed;
            if (!out.empty()) {
                // The alert goes to the server before the failure is reported.
                m_sendState = STATE_FAILED;
                // Fail is not used here because it would set the receive state to failed at once
                // and the alert would stay unsent. STATE_NEXT gets it sent, and GetSendState then
                // reports the failure with m_error.
                m_receiveState = STATE_NEXT;
                SetOutput(std::move(out));
                m_error = msgId == sspi::kMsgObsoleteVersion ? FormatMsg(msgId, m_host.c_str())
                                                             : FormatMsg(msgId, m_host.c_str(), error.c_str());
            } else {
                Fail(msgId, error);
            }
            return false;
        }
        case platform::TlsConnection::TLS_DONE:
            // Set even when empty: Complete looks at m_outBytes to decide whether something must
            // still be sent.
            SetOutput(std::move(out));
            if (m_tls->GetVerifyResult() != 0) {
                platform::TlsCertificateInfo info = m_tls->GetPeerCertificate();
                std::string stored = m_props->GetCertificateFingerprint();
                const uint32_t problems = m_tls->GetVerifyProblems();
                const std::string why = CertificateProblemText(problems, m_host, info, m_tls->GetVerifyReason());
                // This test comes before the fingerprint comparison, so such a server is refused
                // even if a matching fingerprint is stored.
                if (!m_props->MayAskAboutCertificate()) {
                    m_outBytes.clear();
                    Fail(sspi::kMsgCertificateRefused, why);
                    return false;
                }
                // A certificate equal to the stored one skips the question and goes on to
                // Complete. With nothing stored, or another fingerprint, the user is asked.
                if (stored.empty() || stored != info.fingerprint) {
                    // Nothing flows until the user has decided.
                    m_fingerprint = info.fingerprint;
                    m_verifyReason = why;
                    m_receiveState = STATE_ASKING;
                    CertificateRecord record;
                    // The question carries the id and not a pointer, as the sequencer may be gone
                    // when the answer comes.
                    record.sequencerId = GetId();
                    record.server = m_props->GetKey();
                    record.host = m_host;
                    record.subject = info.subject;
                    record.issuer = info.issuer;
                    record.notBefore = info.notBefore;
                    record.notAfter = info.notAfter;
                    record.fingerprint = info.fingerprint;
                    record.reason = m_verifyReason;
                    // Trusting another host's certificate is never the default.
                    record.nameMismatch = (problems & platform::TLSP_NAME) != 0;
                    m_taskMgr->PostToMainWindow(new CertificateQuestionTaskMsg(std::move(record)));
                    return false;
                }
            }
            Complete();
            return false;
        }
    }
}

// Reached from Handshake directly or from TakeAnswer after a question; in both cases m_outBytes
// still holds the output of the last handshake step.
void SspiSequencer::Complete()
{
    m_filter = std::make_unique<SslWinSockFilter>(*m_tls, m_serverName);
    sspi::Trace(Format("SSPI handshake done protocol=%s cipher=%s", m_tls->GetProtocol().c_str(),
                       m_tls->GetCipher().c_str()));
    if (m_outBytes.empty()) {
        m_receiveState = STATE_DONE;
    } else {
        // The last handshake message goes out first.
        m_sendState = STATE_DONE;
        // GetReceiveState gives 1, the machine sends, and GetSendState then gives 0, which lets it
        // install the filter.
        m_receiveState = STATE_NEXT;
    }
}

// For failures with nothing left to send: only the receive state changes, so the machine learns of
// it from GetReceiveState.
void SspiSequencer::Fail(int32_t msgId, const std::string& reason)
{
    m_receiveState = STATE_FAILED;
    m_error = msgId == sspi::kMsgClientCertificate || msgId == sspi::kMsgObsoleteVersion
                  ? FormatMsg(msgId, m_host.c_str())
                  : FormatMsg(msgId, m_host.c_str(), reason.c_str());
}

void SspiSequencer::OnCertificateAnswer(bool accept)
{
    // Only noted here: the thread that drives the handshake takes the answer when it
    // asks for the state again, so the states are never touched by two threads.
    m_answer.store(accept ? ANSWER_ACCEPT : ANSWER_REFUSE);
    // The answer is stored before the callback runs, so a GetReceiveState call made from it
    // already finds the answer.
    if (m_resume)
        m_resume();
}

void SspiSequencer::TakeAnswer()
{
    // The exchange takes an answer once. One that arrives when no question is open is dropped.
    int answer = m_answer.exchange(ANSWER_NONE);
    if (answer == ANSWER_NONE || m_receiveState != STATE_ASKING)
        return;
    if (answer == ANSWER_ACCEPT) {
        m_props->SetCertificateFingerprint(m_fingerprint);
        Complete();
    } else {
        // The last handshake message was held back during the question and is discarded on
        // refusal.
        m_outBytes.clear();
        Fail(sspi::kMsgCertificateRefused, m_verifyReason);
    }
}

int SspiSequencer::GetSendState(std::string& error) const
{
    if (m_sendState == STATE_FAILED)
        error = m_error;
    return m_sendState;
}

int SspiSequencer::GetReceiveState(std::string& error)
{
    TakeAnswer();
    if (m_receiveState == STATE_FAILED)
        error = m_error;
    return m_receiveState;
}

std::istream* SspiSequencer::ShutdownToken()
{
    // Null tells the caller there is nothing to send: no connection, no shutdown, or no bytes from
    // it.
    if (!m_tls || !m_tls->Shutdown())
        return nullptr;
    std::string out;
    m_tls->TakeAllWire(out);
    if (out.empty())
        return nullptr;
    SetOutput(std::move(out));
    return &m_output;
}

// ---- the question

CertificateQuestionTaskMsg::~CertificateQuestionTaskMsg()
{
    if (!m_asked)
        TaskMgr::Get()->PostToBackground(new CertificateAnswerTaskMsg(m_record.sequencerId, false));
}

void CertificateQuestionTaskMsg::Execute(TaskMgr* mgr)
{
    // Set before the call: from here on the answer is due from the task manager, and the
    // destructor must not post a refusal as well.
    m_asked = true;
    mgr->OnCertificateQuestion(m_record);
}
