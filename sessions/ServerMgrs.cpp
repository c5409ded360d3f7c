#include "sessions/ServerMgrs.h"
#include "sessions/SessionKinds.h"

#include "base/CritSect.h"
#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/Regexp.h"
#include "platform/FileApi.h"
#include "platform/FileInfo.h"
#include "settings/IniFile.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/PropsServices.h"
#include "tasks/ServerKey.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"
#include "sessions/HttpServerProps.h"
#include "tasks/net/ServerProps.h"

#include <memory>
#include <set>
#include <sstream>
#include <wx/thread.h>

namespace servermgrs {

// What distinguishes the kinds where the steps are shared.
struct KindInfo {
    int kind;
    const char* block;
    const char* deletedBlock;
    ParamId nextUid;
    ParamId notice;
};

constexpr KindInfo kNews{SK_NNTP, "NewsServers", "DeletedNewsServers", PRM_Uids_NextNntpServerUid,
                         PRM_Notify_NewsServers};
constexpr KindInfo kSmtp{SK_SMTP, "SmtpServers", "DeletedSmtpServers", PRM_Uids_NextSmtpServerUid,
                         PRM_Notify_SmtpServers};
constexpr KindInfo kPop{SK_POP, "PopServers", "DeletedPopServers", PRM_Uids_NextPopServerUid, PRM_Notify_PopServers};

// The build from which stored channel counts need no fix-up.
constexpr uint32_t kChannelFixBuild = 1215;
// The maker's own news servers, whose old default of 25 channels is raised too.
constexpr const char* kMakerNewsHosts = "^news[0-9]+\\.quarn\\.example$";
// The POP3 UID file of a server, and the single one of older versions.
constexpr const char* kUidFileFormat = "mailuids%lu.dat";
constexpr const char* kOldUidFile = "mailuids.dat";

std::string UidFile(uint32_t uid) { return HomePath(Format(kUidFileFormat, (unsigned long)uid)); }

bool FileThere(const std::string& path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path.c_str(), info) && !info.directory;
}

std::string WriteTree(const XmlElement& root)
{
    std::ostringstream text;
    root.Write(text, 0);
    return text.str();
}

// The steps every kind's save shares; the POP3 kind also deletes the UID files of its
// deleted servers.
template <class L>
void SaveList(L& list, const KindInfo& info)
{
    SetIniXmlBlock(info.block, WriteTree(list.GetRoot()));
    list.GetDeleted().DropNumbersIn(list);
    if (info.kind == SK_POP) {
        for (const XmlElement& entry : list.GetDeleted().GetRoot().GetChildren())
            platform::DeleteFile(UidFile(entry.GetAttrULong("Uid", 0, UINT32_MAX)));
    }
    SetIniXmlBlock(info.deletedBlock, WriteTree(list.GetDeleted().GetRoot()));
    SetParamInt(info.nextUid, int32_t(list.GetNextUid()));
    MarkParamModified(info.notice);
    CommitParams();
}

template <class L>
void ParseBlocks(L& list, const KindInfo& info, const std::string& text)
{
    list.Load(text.c_str());
    if (std::optional<std::string> deleted = GetIniXmlBlock(info.deletedBlock))
        list.GetDeleted().Load(deleted->c_str());
}

// Old single-server settings: the port parameter with its default; 0 counts as the
// default, and any other value is a custom port.
template <class S>
void SetOldPort(S& server, ParamId id, uint32_t defaultPort)
{
    uint32_t port = uint32_t(GetParamInt(id));
    if (port == 0)
        port = defaultPort;
    server.SetPort(port != defaultPort, port);
}

// ---- the master lists

class MasterNewsServers : public NewsServers {
public:
    static constexpr int kKind = kNews.kind;
    // Reads the blocks (or the settings of older versions) and fixes the list up;
    // true when the result must be saved.
    bool LoadFromSettings();
    void Save() { SaveList(*this, kNews); }

private:
    bool MigrateOldServer();
    bool FixChannels();
};

class MasterSmtpServers : public SmtpServers {
public:
    static constexpr int kKind = kSmtp.kind;
    // Reads the blocks (or the settings of older versions) and fixes the list up;
    // true when the result must be saved.
    bool LoadFromSettings();
    void Save() { SaveList(*this, kSmtp); }

private:
    bool MigrateOldServer();
    bool FixUp();
};

class MasterPopServers : public PopServers {
public:
    static constexpr int kKind = kPop.kind;
    // Reads the blocks (or the settings of older versions) and fixes the list up;
    // true when the result must be saved.
    bool LoadFromSettings();
    void Save() { SaveList(*this, kPop); }

private:
    bool MigrateOldServer();
    bool FixUp();
};

bool MasterNewsServers::LoadFromSettings()
{
    std::optional<std::string> block = GetIniXmlBlock(kNews.block);
    UpdateNextUid(uint32_t(GetParamInt(kNews.nextUid)));
    // Without a block the list is written once in any case, so that the old keys
    // are looked at only once.
    bool save = !block;
    if (block) {
        ParseBlocks(*this, kNews, *block);
    } else if (MigrateOldServer()) {
        uint32_t uid = First().GetUid();
        SetParamInt(PRM_Servers_OldNNTPServerUid, int32_t(uid));
        AddServerToDefaultPlan(uid);
    }
    save |= FixChannels();
    return save;
}

bool MasterNewsServers::MigrateOldServer()
{
    std::string host = GetParamString(PRM_Servers_NewsServer);
    if (host.empty())
        return false;
    NewsServer server = AddServer(host, host);
    server.SetUseSsl(false);
    SetOldPort(server, PRM_Servers_NNTPPort, 119);
    server.SetMaxChannels(uint32_t(GetParamInt(PRM_Online_DefaultMaxConnections)));
    server.SetPriorityChannels(1);
    server.SetLoginProtocol(uint32_t(GetParamInt(PRM_Profile_DoAuthorization)));
    server.SetUsername(GetParamString(PRM_Profile_UserName));
    server.SetSavePassword(GetParamBool(PRM_Profile_SavePassword));
    server.SetPassword(GetParamUnscrambled(PRM_Profile_Password));
    server.SetRecordGaps(GetParamBool(PRM_Groups_RecordGaps));
    server.SetListgroupBusted(GetParamBool(PRM_Groups_DemonDolt));
    server.SetXHdrOnly(GetParamBool(PRM_Online_XHdrOnly));
    server.SetBinSearch(true);
    server.SetCompressedHeaders(true);
    server.SetXHdrForCompressed(true);
    server.SetEnabled(true);
    server.SetAutoAdjustMaxChannels(true);
    server.SetGetBodiesByMsgId(true);
    server.SetLastRetrievalDate(std::string_view(GetParamString(PRM_Groups_LastUpdate)));
    server.SetAutoDisconnect(GetParamBool(PRM_Online_AutoDisconnect));
    server.SetIdleTimeout(uint32_t(GetParamInt(PRM_Online_NoActivityTimeout)));
    server.SetSendKeepAliveMsgs(GetParamBool(PRM_Online_SendKeepAliveMsgs));
    server.SetKeepAlivePeriod(uint32_t(GetParamInt(PRM_Online_KeepAlivePeriod)));
    server.SetNew(false);
    return true;
}

// Builds before 1215 stored the old default channel counts; they are raised to the
// current default.
bool MasterNewsServers::FixChannels()
{
    if (GetIniBuildNumber() >= kChannelFixBuild)
        return false;
    Regexp makerHosts(kMakerNewsHosts);
    uint32_t channels = uint32_t(GetParamInt(PRM_Online_DefaultMaxConnections));
    bool changed = false;
    for (Position it = FirstItem(); it != End(); ++it) {
        NewsServer server = GetItem(it);
        uint32_t current = server.GetMaxChannels();
        std::string host = server.GetHost();
        if (current == 10 || (current == 25 && makerHosts.Match(host.c_str()))) {
            server.SetMaxChannels(channels);
            changed = true;
        }
    }
    return changed;
}

bool MasterSmtpServers::LoadFromSettings()
{
    bool changed = false;
    if (std::optional<std::string> block = GetIniXmlBlock(kSmtp.block))
        ParseBlocks(*this, kSmtp, *block);
    else
        changed = MigrateOldServer();
    changed |= FixUp();
    UpdateNextUid(uint32_t(GetParamInt(kSmtp.nextUid)));
    return changed;
}

bool MasterSmtpServers::MigrateOldServer()
{
    std::string host = GetParamString(PRM_Servers_MailServer);
    if (host.empty())
        return false;
    SmtpServer server = AddServer(host, host);
    SetOldPort(server, PRM_Servers_SMTPPort, 25);
    server.SetEnabled(true);
    server.SetUsername(GetParamString(PRM_Profile_SMTPUserName));
    server.SetSavePassword(GetParamBool(PRM_Profile_SMTPSavePassword));
    server.SetPassword(GetParamUnscrambled(PRM_Profile_SMTPPassword));
    server.SetSslMode(2);
    uint32_t protocol = uint32_t(GetParamInt(PRM_Profile_SMTPLoginProtocol));
    bool usePop = false;
    uint32_t pop = 0;
    if (protocol == 1 || protocol == 3) {
        usePop = GetParamBool(PRM_Profile_SMTPUsePOPLogin);
        pop = usePop ? PopServerMgrX::GetFirstServer() : 0;
    } else if (protocol == 2) {
        pop = PopServerMgrX::GetFirstServer();
    } else {
        protocol = 0;
    }
    server.SetLoginProtocol(protocol);
    server.SetUsePopLogin(usePop);
    server.SetPopServer(pop);
    return true;
}

bool MasterSmtpServers::FixUp()
{
    bool changed = false;
    if (GetCount() == 1) {
        SmtpServer server = First();
        if (server.GetHost().empty()) {
            server.Remove();
            changed = true;
        } else {
            uint32_t protocol = server.GetLoginProtocol();
            if (server.GetPopServer() == 0 &&
                (protocol == 2 || ((protocol == 1 || protocol == 3) && server.GetUsePopLogin()))) {
                server.SetPopServer(PopServerMgrX::GetFirstServer());
                changed = true;
            }
        }
    }
    if (FindByUid(uint32_t(GetParamInt(PRM_EMail_DefaultSMTPServer))) == End())
        SetParamInt(PRM_EMail_DefaultSMTPServer, int32_t(First().GetUid()));
    return changed;
}

bool MasterPopServers::LoadFromSettings()
{
    bool changed = false;
    if (std::optional<std::string> block = GetIniXmlBlock(kPop.block))
        ParseBlocks(*this, kPop, *block);
    else
        changed = MigrateOldServer();
    changed |= FixUp();
    UpdateNextUid(uint32_t(GetParamInt(kPop.nextUid)));
    return changed;
}

bool MasterPopServers::MigrateOldServer()
{
    std::string host = GetParamString(PRM_Servers_POPServer);
    if (host.empty())
        return false;
    PopServer server = AddServer(host, host);
    server.SetUseSsl(false);
    SetOldPort(server, PRM_Servers_POPPort, 110);
    server.SetEnabled(true);
    std::string account = GetParamString(PRM_EMail_POPAccount);
    size_t at = account.find('@');
    if (GetParamBool(PRM_EMail_StripServerFromAccount) && at != std::string::npos &&
        StrICmp(account.c_str() + at + 1, host.c_str()) == 0)
        account.resize(at);
    server.SetUsername(account);
    server.SetSavePassword(GetParamBool(PRM_EMail_SavePOPPassword));
    server.SetPassword(GetParamUnscrambled(PRM_EMail_POPPassword));
    server.SetLoginProtocol(uint32_t(GetParamInt(PRM_EMail_POPLoginProtocol)));
    server.SetLeaveOnServer(GetParamBool(PRM_EMail_LeaveOnServer));
    server.SetTwoSiteMode(GetParamBool(PRM_EMail_TwoSiteMode));
    server.SetSkipLong(GetParamBool(PRM_EMail_SkipLong));
    server.SetSkipLongKBytes(uint32_t(GetParamInt(PRM_EMail_SkipLongKBytes)));
    server.SetSkipLongLines(uint32_t(GetParamInt(PRM_EMail_SkipLongLines)));
    return true;
}

bool MasterPopServers::FixUp()
{
    bool changed = false;
    for (Position it = FirstItem(); it != End();) {
        PopServer server = GetItem(it++);
        if (server.GetHost().empty() || server.GetUsername().empty()) {
            // A server that cannot log in at all is dropped (and remembered as
            // deleted, so its number is not given to another).
            server.Remove();
            changed = true;
        } else if (server.GetSavePassword() && server.GetPassword().empty()) {
            // A lost saved password must not cost the account and its download
            // history: the password is asked for at the next check instead.
            server.SetSavePassword(false);
            changed = true;
        }
    }
    if (GetCount() == 1) {
        std::string target = UidFile(First().GetUid());
        std::string old = HomePath(kOldUidFile);
        if (!FileThere(target) && FileThere(old))
            platform::MoveFile(old, target);
    }
    return changed;
}

// ---- the managers' module objects

template <class M>
struct Manager {
    FCriticalSection lock;
    std::unique_ptr<M> master;
    int kind = 0;
    // A save wrote the INI image on the UI thread; the parameters are committed once
    // the lock is released, so that no listener runs under it.
    bool commitPending = false;

    // Under the lock.
    M& List();
    // Under the lock: saves at once on the UI thread, else posts the save there.
    void RequestSave();
};

// A save of a list changed on another thread, run on the UI thread.
class SaveServersTaskMsg : public TaskMsg {
public:
    explicit SaveServersTaskMsg(int kind) : m_kind(kind) {}
    void Execute(TaskMgr*) override { SaveServerListNow(m_kind); }
    std::string Describe() const override { return Format("task SaveServersTaskMsg %d", m_kind); }

private:
    int m_kind;
};

template <class M>
M& Manager<M>::List()
{
    if (!master) {
        master = std::make_unique<M>();
        if (master->LoadFromSettings())
            RequestSave();
    }
    return *master;
}

template <class M>
void Manager<M>::RequestSave()
{
    if (wxThread::IsMain()) {
        master->Save();
        commitPending = true;
    } else {
        TaskMgr::Get()->PostToMainWindow(new SaveServersTaskMsg(kind));
    }
}

template <class M>
struct KindManager : Manager<M> {
    KindManager() { this->kind = M::kKind; }
};

GModuleStatics<KindManager<MasterNewsServers>> g_news;
GModuleStatics<KindManager<MasterSmtpServers>> g_smtp;
GModuleStatics<KindManager<MasterPopServers>> g_pop;

// Runs fn on the master list under its lock, then commits what it saved.
template <class M, class F>
auto Run(Manager<M>& manager, F&& fn)
{
    using R = decltype(fn(manager.List()));
    bool commit = false;
    if constexpr (std::is_void_v<R>) {
        {
            CritSectLock guard(manager.lock);
            fn(manager.List());
            commit = std::exchange(manager.commitPending, false);
        }
        if (commit)
            CommitParams();
    } else {
        std::optional<R> result;
        {
            CritSectLock guard(manager.lock);
            result.emplace(fn(manager.List()));
            commit = std::exchange(manager.commitPending, false);
        }
        if (commit)
            CommitParams();
        return std::move(*result);
    }
}

template <class M, class L>
void Replace(Manager<M>& manager, const L& servers)
{
    Run(manager, [&](M& master) {
        if (master.IsEqual(servers))
            return;
        master.CopyFrom(servers);
        manager.RequestSave();
    });
}

// fn gets the record of the number (unbound when there is none).
template <class M, class F>
auto WithServer(Manager<M>& manager, uint32_t uid, F&& fn)
{
    return Run(manager, [&](M& list) { return fn(list.GetItemByUid(uid)); });
}

template <class M>
bool StorePassword(Manager<M>& manager, uint32_t uid, const std::string& password)
{
    return Run(manager, [&](M& list) {
        auto server = list.GetItemByUid(uid);
        if (!server.IsValid())
            return false;
        server.SetSavePassword(true);
        server.SetPassword(password);
        manager.RequestSave();
        return true;
    });
}

template <class M>
bool StoreFingerprint(Manager<M>& manager, uint32_t uid, const std::string& fingerprint)
{
    return Run(manager, [&](M& list) {
        auto server = list.GetItemByUid(uid);
        if (!server.IsValid())
            return false;
        server.SetCertFingerprint(fingerprint);
        manager.RequestSave();
        return true;
    });
}

// The values every kind hands to ServerProps::Set.
template <class S>
ServerSettings CommonSettings(const S& server)
{
    ServerSettings settings;
    settings.name = server.GetName();
    settings.host = server.GetHost();
    settings.tls = server.UsesSsl();
    settings.explicitPort = server.GetUseCustomPort();
    settings.port = int(server.GetPort());
    settings.userName = server.GetUsername();
    settings.savePassword = server.GetSavePassword();
    settings.password = server.GetPassword();
    settings.certFingerprint = server.GetCertFingerprint();
    settings.maxChannels = 1;
    return settings;
}

// The properties' source: the three managers.
class ServerListsSource : public ServerListSource {
public:
    void Fill(NntpServerProps& props) override { NewsServerMgrX::FillServerProps(props); }
    void Fill(SmtpServerProps& props) override { SmtpServerMgrX::FillServerProps(props); }
    void Fill(PopServerProps& props) override { PopServerMgrX::FillServerProps(props); }
    bool StoreCredentials(const ServerProps& props) override
    {
        uint32_t uid = uint32_t(props.GetKey().number);
        std::string password = props.GetSettings().password;
        switch (props.GetKey().kind) {
        case SK_NNTP:
            return NewsServerMgrX::StoreCredentials(uid, password);
        case SK_SMTP:
            return SmtpServerMgrX::StoreCredentials(uid, password);
        case SK_POP:
            return PopServerMgrX::StoreCredentials(uid, password);
        default:
            return false;
        }
    }
    bool StoreCertificate(const ServerProps& props) override
    {
        uint32_t uid = uint32_t(props.GetKey().number);
        const std::string& fingerprint = props.GetCertificateFingerprint();
        switch (props.GetKey().kind) {
        case SK_NNTP:
            return StoreFingerprint(*g_news.Get(), uid, fingerprint);
        case SK_SMTP:
            return StoreFingerprint(*g_smtp.Get(), uid, fingerprint);
        case SK_POP:
            return StoreFingerprint(*g_pop.Get(), uid, fingerprint);
        default:
            return false;
        }
    }
};

ServerListsSource g_source;

class NewsServersForPlans : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t server) override { return NewsServerMgrX::IsEnabled(server); }
};

NewsServersForPlans g_forPlans;

} // namespace servermgrs

using servermgrs::g_news;
using servermgrs::g_pop;
using servermgrs::g_smtp;
using servermgrs::MasterNewsServers;
using servermgrs::MasterPopServers;
using servermgrs::MasterSmtpServers;
using servermgrs::Run;

// ---- news

void NewsServerMgrX::Init()
{
    Run(*g_news.Get(), [](MasterNewsServers&) {});
}

bool NewsServerMgrX::HasServers()
{
    return Run(*g_news.Get(), [](MasterNewsServers& list) { return list.GetCount() != 0; });
}

void NewsServerMgrX::CopyServers(NewsServers& out)
{
    Run(*g_news.Get(), [&](MasterNewsServers& list) { out.CopyFrom(list); });
}

void NewsServerMgrX::ReplaceServers(const NewsServers& servers)
{
    Run(*g_news.Get(), [&](MasterNewsServers& master) {
        if (master.IsEqual(servers))
            return;
        NewsServers kept;
        kept.CopyFrom(master);
        master.CopyFrom(servers);
        // An edited copy never turns back a retrieval date set while it was edited.
        for (auto it = master.FirstItem(); it != master.End(); ++it) {
            NewsServer server = master.GetItem(it);
            NewsServer old = kept.GetItemByUid(server.GetUid());
            if (!old.IsValid())
                continue;
            if (old.HasAttr("LastRetrievalDate"))
                server.SetLastRetrievalDate(std::string_view(old.GetString("LastRetrievalDate")));
            else
                server.RemoveValue("LastRetrievalDate");
        }
        g_news->RequestSave();
    });
}

bool NewsServerMgrX::IsEnabled(uint32_t uid)
{
    return servermgrs::WithServer(*g_news.Get(), uid, [](NewsServer s) { return s.IsValid() && s.IsEnabled(); });
}

void NewsServerMgrX::SetEnabled(uint32_t uid, bool enabled)
{
    servermgrs::WithServer(*g_news.Get(), uid, [&](NewsServer server) {
        if (!server.IsValid())
            return;
        server.SetEnabled(enabled);
        g_news->RequestSave();
    });
}

std::string NewsServerMgrX::GetHost(uint32_t uid)
{
    return servermgrs::WithServer(*g_news.Get(), uid, [](NewsServer s) { return s.GetHost(); });
}

void NewsServerMgrX::SetLastRetrievalDate(uint32_t uid, const DateTime& date)
{
    servermgrs::WithServer(*g_news.Get(), uid, [&](NewsServer server) {
        if (!server.IsValid())
            return;
        server.SetLastRetrievalDate(date);
        g_news->RequestSave();
    });
}

void NewsServerMgrX::FillServerProps(NntpServerProps& props)
{
    servermgrs::WithServer(*g_news.Get(), uint32_t(props.GetKey().number), [&](NewsServer server) {
        if (!server.IsValid()) {
            props.MarkUnusable();
            return;
        }
        ServerSettings settings = servermgrs::CommonSettings(server);
        settings.maxChannels = int(server.GetMaxChannels());
        settings.reservedChannels = int(server.GetPriorityChannels());
        settings.adaptiveLimit = server.GetAutoAdjustMaxChannels();
        props.Set(settings);
        props.authMethod = int(server.GetLoginProtocol());
        props.recordGaps = server.GetRecordGaps();
        props.listgroupBusted = server.GetListgroupBusted();
        props.xhdrOnly = server.GetXHdrOnly();
        props.binSearch = server.GetBinSearch();
        props.compressedHeaders = server.GetCompressedHeaders();
        props.xhdrForCompressed = server.GetXHdrForCompressed();
        props.lastRetrievalDate = server.GetLastRetrievalDate();
        props.autoDisconnect = server.GetAutoDisconnect();
        props.idleTimeout = int(server.GetIdleTimeout());
        props.sendKeepAliveMsgs = server.GetSendKeepAliveMsgs();
        props.keepAlivePeriod = int(server.GetKeepAlivePeriod());
        props.getBodiesByMsgId = server.GetGetBodiesByMsgId();
    });
}

bool NewsServerMgrX::StoreCredentials(uint32_t uid, const std::string& password)
{
    return servermgrs::StorePassword(*g_news.Get(), uid, password);
}

// ---- SMTP

bool SmtpServerMgrX::HasServers()
{
    return Run(*g_smtp.Get(), [](MasterSmtpServers& list) { return list.GetCount() != 0; });
}

bool SmtpServerMgrX::HasServer(uint32_t uid)
{
    return servermgrs::WithServer(*g_smtp.Get(), uid, [](SmtpServer s) { return s.IsValid(); });
}

void SmtpServerMgrX::CopyServers(SmtpServers& out)
{
    Run(*g_smtp.Get(), [&](MasterSmtpServers& list) { out.CopyFrom(list); });
}

void SmtpServerMgrX::ReplaceServers(const SmtpServers& servers) { servermgrs::Replace(*g_smtp.Get(), servers); }

std::string SmtpServerMgrX::GetName(uint32_t uid)
{
    return servermgrs::WithServer(*g_smtp.Get(), uid, [](SmtpServer s) { return s.GetName(); });
}

void SmtpServerMgrX::FillServerProps(SmtpServerProps& props)
{
    servermgrs::WithServer(*g_smtp.Get(), uint32_t(props.GetKey().number), [&](SmtpServer server) {
        if (!server.IsValid()) {
            props.MarkUnusable();
            return;
        }
        props.Set(servermgrs::CommonSettings(server));
        props.connectionMode = int(server.GetSslMode());
        props.authMethod = int(server.GetEffectiveLoginProtocol());
        props.usePopCredentials = server.UsesPopLogin();
        props.popServer = int(server.GetUsablePopServer());
    });
}

bool SmtpServerMgrX::StoreCredentials(uint32_t uid, const std::string& password)
{
    return servermgrs::StorePassword(*g_smtp.Get(), uid, password);
}

uint32_t SmtpServerMgrX::GetDefaultServer() { return uint32_t(GetParamInt(PRM_EMail_DefaultSMTPServer)); }

void SmtpServerMgrX::SetDefaultServer(uint32_t uid) { SetParamInt(PRM_EMail_DefaultSMTPServer, int32_t(uid)); }

// ---- POP3

bool PopServerMgrX::HasServers()
{
    return Run(*g_pop.Get(), [](MasterPopServers& list) { return list.GetCount() != 0; });
}

bool PopServerMgrX::HasServer(uint32_t uid)
{
    return servermgrs::WithServer(*g_pop.Get(), uid, [](PopServer s) { return s.IsValid(); });
}

void PopServerMgrX::CopyServers(PopServers& out)
{
    Run(*g_pop.Get(), [&](MasterPopServers& list) { out.CopyFrom(list); });
}

void PopServerMgrX::ReplaceServers(const PopServers& servers) { servermgrs::Replace(*g_pop.Get(), servers); }

std::string PopServerMgrX::GetName(uint32_t uid)
{
    return servermgrs::WithServer(*g_pop.Get(), uid, [](PopServer s) { return s.GetName(); });
}

void PopServerMgrX::FillServerProps(PopServerProps& props)
{
    servermgrs::WithServer(*g_pop.Get(), uint32_t(props.GetKey().number), [&](PopServer server) {
        if (!server.IsValid()) {
            props.MarkUnusable();
            return;
        }
        props.Set(servermgrs::CommonSettings(server));
        props.authMethod = int(server.GetLoginProtocol());
        props.leaveOnServer = server.GetLeaveOnServer();
        props.twoSiteMode = server.GetTwoSiteMode();
        props.skipLong = server.GetSkipLong();
        props.skipLongKBytes = server.GetSkipLongKBytes();
        props.skipLongLines = server.GetSkipLongLines();
    });
}

bool PopServerMgrX::StoreCredentials(uint32_t uid, const std::string& password)
{
    return servermgrs::StorePassword(*g_pop.Get(), uid, password);
}

uint32_t PopServerMgrX::GetFirstServer()
{
    return Run(*g_pop.Get(), [](MasterPopServers& list) { return list.First().GetUid(); });
}

uint32_t PopServerMgrX::GetFolderOrInbox(uint32_t uid)
{
    return servermgrs::WithServer(*g_pop.Get(), uid, [](PopServer s) { return s.IsValid() ? s.GetFolderOrInbox() : 0u; });
}

void PopServerMgrX::FillChecklist(PopChecklist& list, bool byHand)
{
    std::vector<uint32_t> order;
    GetParamULongSequence(byHand ? PRM_EMail_AdhocQueryOrder : PRM_EMail_QueryOrder, order);
    std::set<uint32_t> chosen;
    if (byHand)
        GetParamULongList(PRM_EMail_AdhocQueryEnabled, chosen);
    Run(*g_pop.Get(), [&](MasterPopServers& servers) {
        list.clear();
        std::set<uint32_t> listed;
        for (uint32_t uid : order) {
            PopServer server = servers.GetItemByUid(uid);
            if (!server.IsValid() || !listed.insert(uid).second)
                continue;
            list.emplace_back(uid, byHand ? chosen.count(uid) != 0 : server.IsEnabled());
        }
        for (auto it = servers.FirstItem(); it != servers.End(); ++it) {
            PopServer server = servers.GetItem(it);
            if (listed.insert(server.GetUid()).second)
                list.emplace_back(server.GetUid(), byHand ? false : server.IsEnabled());
        }
    });
}

void PopServerMgrX::StoreChecklist(const PopChecklist& list, bool byHand)
{
    Run(*g_pop.Get(), [&](MasterPopServers& servers) {
        std::vector<uint32_t> order;
        std::set<uint32_t> chosen;
        for (const auto& [uid, checked] : list) {
            PopServer server = servers.GetItemByUid(uid);
            if (!server.IsValid())
                continue;
            order.push_back(uid);
            if (byHand) {
                if (checked)
                    chosen.insert(uid);
            } else {
                server.SetEnabled(checked);
            }
        }
        SetParamULongSequence(byHand ? PRM_EMail_AdhocQueryOrder : PRM_EMail_QueryOrder, order);
        if (byHand)
            SetParamULongList(PRM_EMail_AdhocQueryEnabled, chosen);
        else
            g_pop->RequestSave();
    });
}

// ---- installation

void SaveServerListNow(int kind)
{
    auto save = [](auto& manager) {
        Run(manager, [&](auto& list) {
            list.Save();
            manager.commitPending = true;
        });
    };
    switch (kind) {
    case SK_NNTP:
        save(*g_news.Get());
        break;
    case SK_SMTP:
        save(*g_smtp.Get());
        break;
    case SK_POP:
        save(*g_pop.Get());
        break;
    default:
        break;
    }
}

void InstallServerLists()
{
    SetServerListSource(&servermgrs::g_source);
    SetNewsServerServices(&servermgrs::g_forPlans);
    RegisterHttpServerKinds();
    RegisterSessionKinds();
}

void UnloadServerLists()
{
    g_news.Destroy();
    g_smtp.Destroy();
    g_pop.Destroy();
}
