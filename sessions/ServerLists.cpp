/*
 * Keeps the record of deleted servers and builds new news, SMTP and POP3 server records with their
 * starting values. Each CreateServer gets its element from AddServer, which looks for an earlier
 * number of the same host through DeletedServers::FindByHost, and then fills in the remaining
 * settings. The deleted entry stays in place when its number is reused; DropNumbersIn clears it
 * later, when the list is saved. The naming functions at the end stand apart from this: they
 * compute a display name and change no list.
 */
#include "sessions/ServerLists.h"

#include "base/Format.h"
#include "base/Regexp.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"

#include <vector>

// ---- DeletedServers

void DeletedServers::Record(uint32_t uid, std::string_view host)
{
    // The number is the key, not the host: recording server 7 again under another host leaves one
    // entry for 7, holding the newer host.
    Position entry = FindByUid(uid);
    if (entry == End())
        entry = NewItemElement(uid);
    ServerBase record(this, entry);
    record.SetUid(uid);
    record.SetHost(host);
}

uint32_t DeletedServers::FindByHost(std::string_view host) const
{
    // StrICmp needs a zero-terminated string, which a string_view does not promise, so the host is
    // copied first.
    std::string wanted(host);
    for (const XmlElement& entry : GetRoot().GetChildren()) {
        if (StrICmp(entry.GetAttr("Host").c_str(), wanted.c_str()) == 0)
            return entry.GetAttrULong("Uid", 0, UINT32_MAX);
    }
    return 0;
}

void DeletedServers::DropNumbersIn(const XmlSetBase& list)
{
    XmlElement::Children& entries = GetRoot().GetChildren();
    // erase already returns the position of the next entry, so the loop steps on by itself only
    // when nothing was erased.
    for (auto it = entries.begin(); it != entries.end();) {
        uint32_t uid = it->GetAttrULong("Uid", 0, UINT32_MAX);
        if (list.FindByUid(uid) != list.End())
            it = entries.erase(it);
        else
            ++it;
    }
}

// ---- creating servers

NewsServer NewsServers::CreateServer(std::string_view name, std::string_view host, bool tls, uint32_t loginProtocol,
                                     std::string_view user, bool savePassword, std::string_view password)
{
    NewsServer server = AddServer(name, host);
    server.SetUseSsl(tls);
    server.SetPort(false, 0);
    server.SetLoginProtocol(loginProtocol);
    server.SetUsername(user);
    server.SetSavePassword(savePassword);
    server.SetPassword(password);
    // The limit is read once, here, and stored in the record.
    server.SetMaxChannels(uint32_t(GetParamInt(PRM_Online_DefaultMaxConnections)));
    server.SetPriorityChannels(1);
    server.SetRecordGaps(false);
    server.SetListgroupBusted(true);
    server.SetXHdrOnly(false);
    server.SetBinSearch(true);
    server.SetCompressedHeaders(true);
    server.SetXHdrForCompressed(true);
    server.SetAutoDisconnect(true);
    server.SetIdleTimeout(300);
    server.SetSendKeepAliveMsgs(false);
    server.SetKeepAlivePeriod(60);
    server.SetEnabled(true);
    server.SetNew(true);
    server.SetAutoAdjustMaxChannels(true);
    server.SetGetBodiesByMsgId(true);
    return server;
}

SmtpServer SmtpServers::CreateServer(std::string_view name, std::string_view host, uint32_t loginProtocol,
                                     std::string_view user, bool savePassword, std::string_view password,
                                     bool usePopLogin, uint32_t popServer)
{
    SmtpServer server = AddServer(name, host);
    server.SetPort(false, 0);
    server.SetSslMode(2);
    server.SetLoginProtocol(loginProtocol);
    server.SetUsername(user);
    server.SetSavePassword(savePassword);
    server.SetPassword(password);
    server.SetUsePopLogin(usePopLogin);
    server.SetPopServer(popServer);
    return server;
}

uint32_t SmtpServers::ServerForMessage(uint32_t uid)
{
    // A missing default is checked like a given number. A given number that is not in the list
    // yields 0 and does not fall back to the default server.
    if (uid == 0)
        uid = SmtpServerMgrX::GetDefaultServer();
    return uid != 0 && SmtpServerMgrX::HasServer(uid) ? uid : 0;
}

PopServer PopServers::CreateServer(std::string_view name, std::string_view host, bool tls, uint32_t loginProtocol,
                                   std::string_view user, bool savePassword, std::string_view password, bool enabled,
                                   uint32_t folder)
{
    PopServer server = AddServer(name, host);
    server.SetUseSsl(tls);
    server.SetPort(false, 0);
    server.SetLoginProtocol(loginProtocol);
    server.SetUsername(user);
    server.SetSavePassword(savePassword);
    server.SetPassword(password);
    server.SetEnabled(enabled);
    server.SetFolder(folder);
    server.SetLeaveOnServer(false);
    server.SetTwoSiteMode(false);
    server.SetSkipLong(false);
    server.SetSkipLongKBytes(64);
    server.SetSkipLongLines(20);
    return server;
}

// ---- names

std::string SuggestServerName(std::string_view host)
{
    std::string text(host);
    std::string pattern = GetParamString(PRM_Misc_ServerRenamePattern);
    Regexp expression(pattern.c_str());
    // A pattern that does not compile is treated like one that does not match.
    if (!expression.IsCompiled() || !expression.Match(text.c_str()))
        return text;
    // A group the pattern does not have, or one that took no part, leaves the host.
    int group = GetParamInt(PRM_Misc_ServerRenameIndex);
    if (group < 0 || group >= Regexp::kSlots || expression.MatchStart(group) < 0)
        return text;
    // With the pattern "^news[.](.+)$" and index 1, the host "news.alpha" gives "alpha".
    return text.substr(size_t(expression.MatchStart(group)), size_t(expression.MatchLength(group)));
}

std::string MakeServerName(const XmlSetBase& list, std::string_view host, std::string_view qualifier)
{
    std::string name = SuggestServerName(host);
    // The qualifier is added only on a clash: if "alpha" is taken, the qualifier "box" gives
    // "alpha (box)". MakeUniqueName still has to run afterwards, since that longer name can be
    // taken as well.
    if (!list.IsNameUnique(nullptr, name) && !qualifier.empty())
        name += " (" + std::string(qualifier) + ")";
    return list.MakeUniqueName(nullptr, name);
}
