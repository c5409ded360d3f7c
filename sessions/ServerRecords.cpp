/*
 * Computes the values of a server record that need more than a plain read of one child: ports,
 * passwords, dates, the SSL mode and references to POP3 servers and folders. Nothing is cached, so
 * each call works from the element's current text and, where needed, from the parameters, the
 * folder manager or the POP3 manager. Getters answer a dangling reference with 0 and leave the
 * stored value alone. The two free functions at the end touch no record and only propose settings.
 */
#include "sessions/ServerRecords.h"

#include "base/Format.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"

namespace serverrecords {

DateTime Epoch() { return DateTime(1970, 1, 1, 0, 0, 0); }

} // namespace serverrecords

// ---- GenericServer

uint32_t GenericServer::GetPort() const
{
    if (!GetUseCustomPort())
        return GetDefaultPort();
    return GetNumber("Port", GetDefaultPort(), UINT32_MAX);
}

void GenericServer::SetPort(bool custom, uint32_t port)
{
    SetBool("UseCustomPort", custom);
    // The default depends on the SSL settings at this moment, so set those before the port.
    // GetPort ignores this value while the flag is off.
    SetNumber("Port", custom ? port : GetDefaultPort());
}

std::string GenericServer::GetPassword() const { return UnscrambleFromHex(GetString("Password")); }

void GenericServer::SetPassword(std::string_view password) { SetString("Password", ScrambleToHex(password)); }

void GenericServer::SetCertFingerprint(std::string_view fingerprint)
{
    // Readers that predate the value never see an empty one.
    if (fingerprint.empty())
        RemoveValue("CertFingerprint");
    else
        SetString("CertFingerprint", fingerprint);
}

// ---- NewsServer

DateTime NewsServer::GetLastRetrievalDate() const
{
    DateTime date = serverrecords::Epoch();
    std::string text = GetString("LastRetrievalDate");
    if (!text.empty() && !date.Parse(text.c_str(), false))
        date = serverrecords::Epoch();
    return date;
}

void NewsServer::SetLastRetrievalDate(const DateTime& date)
{
    SetString("LastRetrievalDate", date.FormatPattern(kServerDatePattern));
}

// The epoch doubles as "never": an absent, unreadable or literally stored 1970-01-01 00:00:00 all
// give false.
bool NewsServer::HasLastRetrievalDate() const
{
    return DateTime::Difference(GetLastRetrievalDate(), serverrecords::Epoch()).GetTotalSeconds() != 0;
}

// ---- SmtpServer

uint32_t SmtpServer::GetDefaultPort() const { return GetSslMode() == 4 ? 587 : GenericServer::GetDefaultPort(); }

uint32_t SmtpServer::GetSslMode() const
{
    // Must ask GetUseSsl, not UsesSsl: the override of UsesSsl calls this method and would recurse
    // without end.
    uint32_t absent = GetUseSsl() ? 1 : 2;
    if (!HasAttr("SslMode"))
        return absent;
    std::string text = GetString("SslMode");
    if (text.empty())
        return 0;
    uint32_t mode = ParseULongMax(text.c_str(), absent, UINT32_MAX);
    // Not clamped as GetNumber would do: a stored 7 becomes 2 here, not 4.
    return mode >= 5 ? 2 : mode;
}

uint32_t SmtpServer::GetUsablePopServer(PopServers* list) const
{
    uint32_t uid = GetPopServer();
    if (uid == 0)
        return 0;
    // Without a list this asks the POP3 manager, so the lock order of the managers applies to
    // callers.
    bool exists = list ? list->FindByUid(uid) != list->End() : PopServerMgrX::HasServer(uid);
    return exists ? uid : 0;
}

uint32_t SmtpServer::GetEffectiveLoginProtocol() const
{
    uint32_t protocol = GetLoginProtocol();
    if (protocol == 2 && GetUsablePopServer() == 0)
        return 0;
    return protocol;
}

uint32_t SmtpServer::GetLoginProtocolFor(PopServers* list) const
{
    uint32_t protocol = GetLoginProtocol();
    if (protocol == 0)
        return 0;
    // Stricter than GetEffectiveLoginProtocol: method 1 with UsePopLogin set and its POP3 server
    // gone gives 0 here, but stays 1 there.
    bool needsPop = protocol == 2 || GetUsePopLogin();
    if (needsPop && GetUsablePopServer(list) == 0)
        return 0;
    return protocol;
}

// ---- PopServer

uint32_t PopServer::GetFolder() const
{
    uint32_t folder = GetNumber("Folder", 0, UINT32_MAX);
    if (folder != 0 && !GetFolderMgr()->FolderExists(folder))
        return 0;
    return folder;
}

uint32_t PopServer::GetFolderOrInbox() const
{
    uint32_t folder = GetFolder();
    return folder != 0 ? folder : GetFolderMgr()->GetSpecialFolder(2);
}

bool PopServer::GetLeaveOnServer() const { return GetBool("LeaveOnServer", GetParamBool(PRM_EMail_LeaveOnServer)); }

bool PopServer::GetTwoSiteMode() const { return GetBool("TwoSiteMode", GetParamBool(PRM_EMail_TwoSiteMode)); }

bool PopServer::GetSkipLong() const { return GetBool("SkipLong", GetParamBool(PRM_EMail_SkipLong)); }

uint32_t PopServer::GetSkipLongKBytes() const
{
    return GetNumber("SkipLongKBytes", uint32_t(GetParamInt(PRM_EMail_SkipLongKBytes)), UINT32_MAX);
}

uint32_t PopServer::GetSkipLongLines() const
{
    return GetNumber("SkipLongLines", uint32_t(GetParamInt(PRM_EMail_SkipLongLines)), UINT32_MAX);
}

std::string SuggestSmtpHost(std::string_view popHost)
{
    size_t dot = popHost.find('.');
    if (dot == std::string_view::npos || dot + 1 >= popHost.size())
        return std::string(popHost);
    std::string first(popHost.substr(0, dot));
    // The whole first label must match, so "POP.example.org" gives "smtp.example.org", while
    // "pop3.example.org" comes back unchanged.
    if (StrICmp(first.c_str(), "pop") != 0)
        return std::string(popHost);
    return "smtp." + std::string(popHost.substr(dot + 1));
}

// Method 1 with mode 2 gives 4, and going back to method 0 gives 2. An original mode 0 is not
// restored. Modes 1 and 3 pass through for every method.
uint32_t AdjustSmtpSslMode(uint32_t loginMethod, uint32_t sslMode)
{
    bool passwordLogin = loginMethod == LoginProtocol::SMTP_AUTH_LOGIN || loginMethod == LoginProtocol::SMTP_GENERIC;
    if (passwordLogin && (sslMode == LoginProtocol::SMTPSSL_NONE || sslMode == LoginProtocol::SMTPSSL_STARTTLS))
        return LoginProtocol::SMTPSSL_SUBMISSION;
    if (!passwordLogin && sslMode == LoginProtocol::SMTPSSL_SUBMISSION)
        return LoginProtocol::SMTPSSL_STARTTLS;
    return sslMode;
}
