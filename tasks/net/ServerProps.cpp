/*
 * Holds the settings, log-in state and channel limits of servers, and makes their objects through
 * a table indexed by kind. NewServerProps runs the kind's factory, the built-in constructors call
 * Refresh, and Refresh has the registered list source fill the object or marks it unusable;
 * background servers read a fixed table instead. The source and the look-up are plain globals
 * without a lock, and a listed server built before the source is installed stays unusable until a
 * later Refresh. An SMTP object can share the credentials and log-in time of a linked POP3 object,
 * so a change made through one shows in both.
 */
#include "tasks/net/ServerProps.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/StateMachine.h"
#include "tasks/net/WinSocket.h"

#include <algorithm>

namespace serverprops {

ServerListSource* g_source = nullptr;
ServerPropsLookup g_lookup;

struct KindRow {
    const char* protocol;
    const char* tlsProtocol;
    ServerPropsFactory props;
    SessionMachineFactory sessionMachine;
};

template <class T>
ServerPropsFactory Factory()
{
    return [](const ServerKey& key) { return std::make_shared<T>(key.number); };
}

// The table sits inside the function so that it exists at the first call, even one from another
// file's static initialiser. Rows are indexed by kind number, so their order must follow the SK_
// enumeration. A null factory stays null until RegisterServerKind supplies one.
KindRow* Kinds()
{
    static KindRow rows[SK_COUNT] = {
        {"none", "none", nullptr, nullptr},
        {"nntp", "nntps", Factory<NntpServerProps>(), nullptr},
        {"smtp", "smtps", Factory<SmtpServerProps>(), nullptr},
        {"pop3", "pop3s", Factory<PopServerProps>(), nullptr},
        {"", "", Factory<BGServerProps>(), nullptr},
        {"http", "https", nullptr, nullptr},
        {"http", "https", nullptr, nullptr},
    };
    return rows;
}

// A template because Fill chooses its overload by the concrete type; a plain ServerProps reference
// would match none of them.
template <class P>
void FillFromList(P& props)
{
    if (g_source)
        g_source->Fill(props);
    else
        props.MarkUnusable();
}

bool StoreInList(const ServerProps& props) { return g_source && g_source->StoreCredentials(props); }

bool ValidKind(int kind) { return kind >= 0 && kind < SK_COUNT; }

// The background pseudo-servers by number: the parameter that sets the maximum (none
// for a fixed one), the maximum, and whether their channels go through the throttle.
struct BGRow {
    int param;
    int maximum;
    bool throttled;
};
// The key's number is the index, so a row's position is its identity and rows must not be
// reordered.
constexpr BGRow kBGServers[] = {
    {-1, 0, false}, {PRM_Online_MaxBGThreads, 10, false}, {-1, 10, false}, {-1, 1, true},
    {-1, 10, false}, {-1, 10, false}, {-1, 10, false},
};

} // namespace serverprops

// Swapping the source leaves existing properties as they are; they see the new one at their next
// Refresh.
ServerListSource* SetServerListSource(ServerListSource* source)
{
    ServerListSource* previous = serverprops::g_source;
    serverprops::g_source = source;
    return previous;
}

void SetServerPropsLookup(ServerPropsLookup lookup) { serverprops::g_lookup = std::move(lookup); }

const char* GetServerKindProtocol(int kind, bool tls)
{
    if (!serverprops::ValidKind(kind))
        return "";
    const serverprops::KindRow& row = serverprops::Kinds()[kind];
    return tls ? row.tlsProtocol : row.protocol;
}

// An empty factory leaves the row's present one in place, so a caller can add a session machine to
// a built-in kind without replacing its properties. An entry can be replaced this way but not
// removed.
void RegisterServerKind(int kind, ServerPropsFactory props, SessionMachineFactory sessionMachine)
{
    if (!serverprops::ValidKind(kind))
        return;
    serverprops::KindRow& row = serverprops::Kinds()[kind];
    if (props)
        row.props = std::move(props);
    if (sessionMachine)
        row.sessionMachine = std::move(sessionMachine);
}

std::shared_ptr<ServerProps> NewServerProps(const ServerKey& key)
{
    if (!serverprops::ValidKind(key.kind) || !serverprops::Kinds()[key.kind].props)
        return nullptr;
    return serverprops::Kinds()[key.kind].props(key);
}

std::shared_ptr<StateMachine> NewSessionMachine(int kind)
{
    if (!serverprops::ValidKind(kind) || !serverprops::Kinds()[kind].sessionMachine)
        return nullptr;
    return serverprops::Kinds()[kind].sessionMachine();
}

// ---- ServerProps

bool ServerProps::HasCredentials() const
{
    if (m_state != CURRENT)
        return false;
    // A saved password counts at once, an unsaved one only after the user has confirmed it in this
    // session.
    return !NeedsLogin() || m_settings.savePassword || m_loginState == LOGIN_CONFIRMED;
}

std::string ServerProps::GetUserName() const { return m_settings.userName; }

std::string ServerProps::GetPassword() const { return m_settings.password; }

// For an unsaved password the retry state also makes HasCredentials false where a log-in is
// needed, until SetCredentials confirms a new answer. With a saved password nothing changes.
bool ServerProps::AskAgain()
{
    if (m_settings.savePassword)
        return false;
    m_loginState = LOGIN_RETRY;
    return true;
}

bool ServerProps::IsRetryPrompt() const { return m_loginState == LOGIN_RETRY; }

void ServerProps::SetCredentials(const CredentialsRecord& record, bool ok)
{
    if (!ok) {
        m_loginState = LOGIN_UNCONFIRMED;
        return;
    }
    // The settings take the answer before SaveCredentials runs, because the source is handed this
    // object and not the record.
    m_settings.password = record.password;
    m_settings.savePassword = record.savePassword;
    m_loginState = LOGIN_CONFIRMED;
    if (record.savePassword)
        SaveCredentials();
}

void ServerProps::SetCertificateFingerprint(const std::string& fingerprint)
{
    m_settings.certFingerprint = fingerprint;
    if (serverprops::g_source)
        serverprops::g_source->StoreCertificate(*this);
}

std::string ServerProps::GetProtocolName() const { return GetServerKindProtocol(m_key.kind, m_settings.tls); }

void ServerProps::Set(const ServerSettings& settings)
{
    // Worked out before m_settings is overwritten, since it compares the old values with the new.
    // The host is compared exactly here, so even a change of case drops the confirmation, and a
    // pending retry falls back to unconfirmed.
    bool keep = m_loginState == LOGIN_CONFIRMED && !settings.savePassword && !m_settings.savePassword &&
                settings.host == m_settings.host && settings.userName == m_settings.userName;
    m_loginState = keep ? LOGIN_CONFIRMED : LOGIN_UNCONFIRMED;
    m_settings = settings;
    m_state = CURRENT;
}

std::string ServerProps::Describe() const
{
    if (StrICmp(m_settings.host.c_str(), m_settings.name.c_str()) == 0)
        return m_settings.name;
    return m_settings.name + " (" + m_settings.host + ")";
}

// The configured port also serves as the fallback when the look-up fails. GetProtocolName is
// virtual, so the kind steers the result: a news server with TLS looks up "nntps", which the
// built-in table answers with 563.
InetPort ServerProps::GetPort() const
{
    InetPort port = InetPort::FromHost(uint16_t(m_settings.port));
    if (!m_settings.explicitPort) {
        InetPort service;
        if (WinSocket::GetServiceByName(GetProtocolName().c_str(), "tcp", service))
            port = service;
    }
    return port;
}

// ---- the listed servers

NntpServerProps::NntpServerProps(int number) : ServerProps(ServerKey(SK_NNTP, number)) { Refresh(); }

bool NntpServerProps::NeedsLogin() const
{
    // Without a user name there is nothing to log in with, so the server then counts as having its
    // credentials.
    return (authMethod == 1 || authMethod == 2) && !m_settings.userName.empty();
}

void NntpServerProps::Refresh() { serverprops::FillFromList(*this); }

bool NntpServerProps::SaveCredentials() { return serverprops::StoreInList(*this); }

PopServerProps::PopServerProps(int number) : ServerProps(ServerKey(SK_POP, number)) { Refresh(); }

void PopServerProps::Refresh() { serverprops::FillFromList(*this); }

bool PopServerProps::SaveCredentials() { return serverprops::StoreInList(*this); }

void PopServerProps::MarkLoggedIn()
{
    m_loggedIn = true;
    m_sinceLogin.Restart();
}

bool PopServerProps::PopLoginExpired() const
{
    // Widened to 64 bits before the multiplication, as a large number of seconds times 1000 could
    // overflow an int. A timeout of 300 gives 300000, and a log-in exactly that old has already
    // expired; with a timeout of 0 it expires at once.
    return !m_loggedIn || int64_t(m_sinceLogin.Elapsed()) >= int64_t(GetParamInt(PRM_Timing_POPBeforeSMTPTimeout)) * 1000;
}

SmtpServerProps::SmtpServerProps(int number) : ServerProps(ServerKey(SK_SMTP, number)) { Refresh(); }

bool SmtpServerProps::HasCredentials() const
{
    if (m_state != CURRENT)
        return false;
    if (!NeedsLogin())
        return true;
    // The POP3 object applies its own test, so it must itself be current, whatever the state of
    // this one.
    if (PopServerProps* pop = CredentialsServer())
        return pop->HasCredentials();
    return ServerProps::HasCredentials();
}

std::string SmtpServerProps::GetUserName() const
{
    PopServerProps* pop = CredentialsServer();
    return pop ? pop->GetUserName() : ServerProps::GetUserName();
}

std::string SmtpServerProps::GetPassword() const
{
    PopServerProps* pop = CredentialsServer();
    return pop ? pop->GetPassword() : ServerProps::GetPassword();
}

bool SmtpServerProps::AskAgain()
{
    PopServerProps* pop = CredentialsServer();
    return pop ? pop->AskAgain() : ServerProps::AskAgain();
}

bool SmtpServerProps::IsRetryPrompt() const
{
    PopServerProps* pop = CredentialsServer();
    return pop ? pop->IsRetryPrompt() : ServerProps::IsRetryPrompt();
}

void SmtpServerProps::SetCredentials(const CredentialsRecord& record, bool ok)
{
    // Forwarding the whole answer means that a password to be saved is stored under the POP3
    // server's entry, not the SMTP one.
    if (PopServerProps* pop = CredentialsServer())
        pop->SetCredentials(record, ok);
    else
        ServerProps::SetCredentials(record, ok);
}

bool SmtpServerProps::NeedsLogin() const
{
    return authMethod >= 1 && authMethod <= 3 && !m_settings.userName.empty();
}

void SmtpServerProps::Refresh()
{
    serverprops::FillFromList(*this);
    // The old link goes first, so a changed or removed POP3 server leaves none behind. The link is
    // made after the fill because popServer comes from there. The cast gives null when the look-up
    // finds nothing or an object of another type.
    m_pop.reset();
    if (popServer != 0 && serverprops::g_lookup)
        m_pop = std::dynamic_pointer_cast<PopServerProps>(serverprops::g_lookup(ServerKey(SK_POP, popServer)));
}

bool SmtpServerProps::SaveCredentials() { return serverprops::StoreInList(*this); }

std::string SmtpServerProps::GetProtocolName() const
{
    // Mode 4 overrides the TLS flag for the name, and through GetPort also for the port:
    // "submission" is 587 in the built-in table, where "smtps" would give 465.
    return connectionMode == 4 ? std::string("submission") : ServerProps::GetProtocolName();
}

// Depends only on the link, not on usePopCredentials: a server can need a prior POP3 log-in and
// still use its own password. Without a link it is false.
bool SmtpServerProps::NeedsPopLogin() const { return m_pop && m_pop->PopLoginExpired(); }

void SmtpServerProps::ForgetPopLogin()
{
    if (m_pop)
        m_pop->ForgetLogin();
}

// ---- background pseudo-servers

BGServerProps::BGServerProps(int number) : ServerProps(ServerKey(SK_BG, number)) { Refresh(); }

void BGServerProps::Refresh()
{
    constexpr int rows = int(sizeof serverprops::kBGServers / sizeof serverprops::kBGServers[0]);
    if (m_key.number < 0 || m_key.number >= rows) {
        MarkUnusable();
        return;
    }
    const serverprops::BGRow& row = serverprops::kBGServers[m_key.number];
    int maximum = row.maximum;
    // The row's maximum is the upper limit for the parameter: with a maximum of 10, a setting of 0
    // gives 1 channel and 25 gives 10. Rows with a negative param keep their maximum unchanged.
    if (row.param >= 0)
        maximum = std::clamp(GetParamInt(ParamId(row.param)), 1, row.maximum);
    ServerSettings settings;
    // Equal name and host make Describe return just "-", without a host in brackets.
    settings.name = settings.host = "-";
    settings.savePassword = true;
    settings.maxChannels = maximum;
    settings.throttled = row.throttled;
    Set(settings);
}
