// What the task manager knows of one server: its connection settings, the credentials
// and their state in this session, and the channel limits the scheduler works with.
// One object per server key lives on the background thread; the server lists (news,
// SMTP, POP3) fill the concrete kinds through the source they register.
#pragma once

#include "base/DateTime.h"
#include "base/Stopwatch.h"
#include "tasks/ServerKey.h"
#include "tasks/TaskServices.h"
#include "tasks/net/InetAddress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class StateMachine;

// The values ServerProps::Set takes from a server's settings.
struct ServerSettings {
    std::string name;
    std::string host;
    bool tls = false;
    bool explicitPort = false;  // otherwise the service port of the protocol is used
    int port = 0;
    std::string userName;
    bool savePassword = false;
    std::string password;
    int maxChannels = 0;
    int reservedChannels = 0;  // kept for priority tasks
    bool adaptiveLimit = false;  // lower the limit when the server refuses connections
    bool throttled = false;      // channels start only through the task throttle
    // SHA-256 (hexadecimal) of a certificate the user accepted for this server.
    std::string certFingerprint;
};

class ServerProps {
public:
    enum State { STALE = 0, CURRENT = 1, UNUSABLE = 2 };
    enum LoginState {
        LOGIN_UNCONFIRMED = 0,
        LOGIN_CONFIRMED = 1,  // given or confirmed in this session
        LOGIN_RETRY = 2,      // ask again with the retry layout
    };

    explicit ServerProps(const ServerKey& key) : m_key(key) {}
    virtual ~ServerProps() = default;
    ServerProps& operator=(const ServerProps&) = delete;

    virtual std::unique_ptr<ServerProps> Clone() const = 0;
    virtual bool HasCredentials() const;
    virtual std::string GetUserName() const;
    virtual std::string GetPassword() const;
    // After a rejected log-in: an unsaved password is asked for again (true).
    virtual bool AskAgain();
    virtual bool IsRetryPrompt() const;
    // The user's answer: ok takes the password (stored with the server when the user
    // chose to save it); cancelled leaves the credentials unconfirmed.
    virtual void SetCredentials(const CredentialsRecord& record, bool ok);
    virtual bool NeedsLogin() const = 0;
    // Reloads every setting from the kind's source.
    virtual void Refresh() = 0;
    // Stores a password the user chose to save; false when the server is gone.
    virtual bool SaveCredentials() = 0;
    // The service name of the connection ("nntp", "nntps" …).
    virtual std::string GetProtocolName() const;
    // A certificate that fails verification is put to the user, who may accept it for
    // the server; a server without a record of its own refuses it without a question.
    virtual bool MayAskAboutCertificate() const { return true; }

    // Takes new settings. Credentials confirmed in this session stay confirmed only
    // when neither password was saved and host and user name are unchanged.
    void Set(const ServerSettings& settings);
    void RefreshIfStale()
    {
        if (m_state != CURRENT)
            Refresh();
    }
    void MarkStale() { m_state = STALE; }
    // The server cannot be used (gone from its list).
    void MarkUnusable() { m_state = UNUSABLE; }
    bool IsCurrent() const { return m_state == CURRENT; }
    bool IsUsable() const { return m_state != UNUSABLE; }
    // The name, with " (host)" when the host differs from it other than in case.
    std::string Describe() const;
    // The configured port, or unless it is explicit the service port of the protocol
    // name when the look-up finds one.
    InetPort GetPort() const;

    const ServerKey& GetKey() const { return m_key; }
    int GetState() const { return m_state; }
    int GetLoginState() const { return m_loginState; }
    const ServerSettings& GetSettings() const { return m_settings; }
    const std::string& GetName() const { return m_settings.name; }
    const std::string& GetHost() const { return m_settings.host; }
    bool UsesTls() const { return m_settings.tls; }
    int GetMaxChannels() const { return m_settings.maxChannels; }
    int GetReservedChannels() const { return m_settings.reservedChannels; }
    bool HasAdaptiveLimit() const { return m_settings.adaptiveLimit; }
    bool IsThrottled() const { return m_settings.throttled; }
    const std::string& GetCertificateFingerprint() const { return m_settings.certFingerprint; }
    // The user accepted the certificate: kept with the server and stored in its record
    // (the password is not touched).
    void SetCertificateFingerprint(const std::string& fingerprint);

protected:
    ServerProps(const ServerProps&) = default;

    ServerKey m_key;
    int m_state = STALE;
    ServerSettings m_settings;
    int m_loginState = LOGIN_UNCONFIRMED;
};

class NntpServerProps : public ServerProps {
public:
    explicit NntpServerProps(int number);
    std::unique_ptr<ServerProps> Clone() const override { return std::unique_ptr<ServerProps>(new NntpServerProps(*this)); }
    bool NeedsLogin() const override;
    void Refresh() override;
    bool SaveCredentials() override;

    int authMethod = 0;  // 0 none, 1 user name and password, 2 the system's authentication
    // The news server's own switches, as its list entry holds them.
    bool recordGaps = false;
    bool listgroupBusted = false;
    bool xhdrOnly = false;
    bool binSearch = true;
    bool compressedHeaders = true;
    bool xhdrForCompressed = true;
    DateTime lastRetrievalDate;
    bool autoDisconnect = false;
    int idleTimeout = 0;      // seconds
    bool sendKeepAliveMsgs = false;
    int keepAlivePeriod = 0;  // seconds
    bool getBodiesByMsgId = true;

private:
    NntpServerProps(const NntpServerProps&) = default;
};

class PopServerProps : public ServerProps {
public:
    explicit PopServerProps(int number);
    std::unique_ptr<ServerProps> Clone() const override { return std::unique_ptr<ServerProps>(new PopServerProps(*this)); }
    bool NeedsLogin() const override { return true; }
    void Refresh() override;
    bool SaveCredentials() override;

    // POP-before-SMTP: a log-in counts for [Timing] POPBeforeSMTPTimeout seconds.
    void MarkLoggedIn();
    void ForgetLogin() { m_loggedIn = false; }
    bool PopLoginExpired() const;

    int authMethod = 0;  // 0 USER and PASS, 1 APOP, 2 the system's authentication
    bool leaveOnServer = false;
    bool twoSiteMode = false;
    bool skipLong = false;
    uint32_t skipLongKBytes = 0;
    uint32_t skipLongLines = 0;

private:
    PopServerProps(const PopServerProps&) = default;

    bool m_loggedIn = false;
    Stopwatch m_sinceLogin;
};

class SmtpServerProps : public ServerProps {
public:
    explicit SmtpServerProps(int number);
    std::unique_ptr<ServerProps> Clone() const override { return std::unique_ptr<ServerProps>(new SmtpServerProps(*this)); }
    // With usePopCredentials and a linked POP3 server, the credentials are that
    // server's.
    bool HasCredentials() const override;
    std::string GetUserName() const override;
    std::string GetPassword() const override;
    bool AskAgain() override;
    bool IsRetryPrompt() const override;
    void SetCredentials(const CredentialsRecord& record, bool ok) override;
    bool NeedsLogin() const override;
    // From the SMTP server list, then links the POP3 server's properties.
    void Refresh() override;
    bool SaveCredentials() override;
    // "submission" in connection mode 4.
    std::string GetProtocolName() const override;

    bool NeedsPopLogin() const;
    void ForgetPopLogin();
    const std::shared_ptr<PopServerProps>& GetPopServer() const { return m_pop; }

    int connectionMode = 0;  // 1 TLS from the start, 4 the submission port
    int authMethod = 0;
    bool usePopCredentials = false;
    int popServer = 0;  // the POP3 server's number; 0 none

private:
    SmtpServerProps(const SmtpServerProps&) = default;
    PopServerProps* CredentialsServer() const { return usePopCredentials ? m_pop.get() : nullptr; }

    std::shared_ptr<PopServerProps> m_pop;
};

// The background pseudo-servers: local work scheduled like a connection.
class BGServerProps : public ServerProps {
public:
    explicit BGServerProps(int number);
    std::unique_ptr<ServerProps> Clone() const override { return std::unique_ptr<ServerProps>(new BGServerProps(*this)); }
    bool NeedsLogin() const override { return false; }
    void Refresh() override;
    bool SaveCredentials() override { return true; }

private:
    BGServerProps(const BGServerProps&) = default;
};

// Where the server lists fill the properties of their servers: the sessions layer
// registers it. Each fill calls ServerProps::Set and sets the kind's own fields from
// the configured server of the properties' number, or marks the properties unusable
// when there is no such server.
class ServerListSource {
public:
    virtual ~ServerListSource() = default;
    virtual void Fill(NntpServerProps& props) = 0;
    virtual void Fill(SmtpServerProps& props) = 0;
    virtual void Fill(PopServerProps& props) = 0;
    // Stores the properties' password with their server (save flag on); false when
    // the server is gone.
    virtual bool StoreCredentials(const ServerProps& props) = 0;
    // Stores the fingerprint of a certificate the user accepted with the server; false
    // when the server is gone or the list keeps none.
    virtual bool StoreCertificate(const ServerProps& props)
    {
        (void)props;
        return false;
    }
};
// Installs the source (not owned) and returns the previous one. Until one is
// installed every listed server is unusable.
ServerListSource* SetServerListSource(ServerListSource* source);

// The properties the scheduler keeps for a key (an SMTP server reaches its POP3
// server's through it); installed by the scheduler.
using ServerPropsLookup = std::function<std::shared_ptr<ServerProps>(const ServerKey&)>;
void SetServerPropsLookup(ServerPropsLookup lookup);

// The server-kind table beyond names: the service names without and with TLS, the
// factory of the kind's properties and, for kinds that keep a session open, of the
// session machine pushed onto every new channel. The kinds the task layer knows
// (news, SMTP, POP3, background) have their properties built in; higher layers
// register the rest.
using ServerPropsFactory = std::function<std::shared_ptr<ServerProps>(const ServerKey&)>;
using SessionMachineFactory = std::function<std::shared_ptr<StateMachine>()>;
const char* GetServerKindProtocol(int kind, bool tls);
void RegisterServerKind(int kind, ServerPropsFactory props, SessionMachineFactory sessionMachine);
// Null for a kind without a properties factory.
std::shared_ptr<ServerProps> NewServerProps(const ServerKey& key);
// Null for a kind without a session machine.
std::shared_ptr<StateMachine> NewSessionMachine(int kind);
