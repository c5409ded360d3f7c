// The server managers: the master lists behind their locks, the news, SMTP and POP3
// managers' calls, and the installation of the lists (the lists themselves:
// ServerMasterLists.cpp).
#include "sessions/ServerMgrs.h"
#include "sessions/ServerMasterLists.h"
#include "sessions/SessionKinds.h"

#include "base/CritSect.h"
#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/PropsServices.h"
#include "tasks/ServerKey.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"
#include "sessions/HttpServerProps.h"
#include "tasks/net/ServerProps.h"

#include <memory>
#include <set>
#include <wx/thread.h>

namespace servermgrs {

// ---- the managers' module objects

template <class M>
struct Manager {
    // Guards the list, the commit flag and every record taken from the list, since a record refers
    // to an element inside it.
    FCriticalSection lock;
    // Null until the first call of List, which loads it.
    std::unique_ptr<M> master;
    // Tells a posted save which list it is for; KindManager sets it.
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
    // Comes in without any lock held and takes the manager's lock again through SaveServerListNow.
    void Execute(TaskMgr*) override { SaveServerListNow(m_kind); }
    std::string Describe() const override { return Format("task SaveServersTaskMsg %d", m_kind); }

private:
    // Only the kind travels with the task, not the list. The save writes the list as it stands
    // when the task runs, so later changes are included and several queued tasks do no harm.
    int m_kind;
};

template <class M>
M& Manager<M>::List()
{
    // The first access from whichever thread loads the list. The pointer is set before loading
    // starts, so a nested call during the load would get the same object and not start a second
    // load.
    if (!master) {
        master = std::make_unique<M>();
        // True means that the load migrated or repaired something, so the result is written back.
        if (master->LoadFromSettings())
            RequestSave();
    }
    return *master;
}

template <class M>
void Manager<M>::RequestSave()
{
    // On another thread the save is posted and not waited for: the caller still holds the lock
    // that the UI thread needs for saving. The commit flag stays untouched there, because nothing
    // has been written yet.
    if (wxThread::IsMain()) {
        master->Save();
        commitPending = true;
    } else {
        TaskMgr::Get()->PostToMainWindow(new SaveServersTaskMsg(kind));
    }
}

template <class M>
struct KindManager : Manager<M> {
    // The kind comes from the list class, so a manager cannot be paired with the wrong one. The
    // name needs this-> because the base class depends on the template parameter.
    KindManager() { this->kind = M::kKind; }
};

// One manager with its own lock per kind, so work on one list does not block the other two.
GModuleStatics<KindManager<MasterNewsServers>> g_news;
GModuleStatics<KindManager<MasterSmtpServers>> g_smtp;
GModuleStatics<KindManager<MasterPopServers>> g_pop;

// Runs fn on the master list under its lock, then commits what it saved.
template <class M, class F>
auto Run(Manager<M>& manager, F&& fn)
{
    using R = decltype(fn(manager.List()));
    // Carries the flag out of the locked scope, since the manager's own copy may only be read
    // under the lock.
    bool commit = false;
    if constexpr (std::is_void_v<R>) {
        {
            CritSectLock guard(manager.lock);
            fn(manager.List());
            // Read and cleared in one step under the lock, so one save is not committed by two
            // threads. If fn throws, the flag stays set and the next call picks it up.
            commit = std::exchange(manager.commitPending, false);
        }
        if (commit)
            CommitParams();
    } else {
        // The result must be made inside the locked scope and returned after it. The optional
        // allows that without R needing a default constructor.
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
        // An unchanged copy causes neither a save nor a change notice.
        if (master.IsEqual(servers))
            return;
        // CopyFrom also takes over the deleted list and the next number, so servers removed in the
        // edited copy are remembered as deleted in the master too.
        master.CopyFrom(servers);
        manager.RequestSave();
    });
}

// fn gets the record of the number (unbound when there is none).
template <class M, class F>
auto WithServer(Manager<M>& manager, uint32_t uid, F&& fn)
{
    // The record is valid only while the lock is held, so fn must return plain values and never
    // the record itself.
    return Run(manager, [&](M& list) { return fn(list.GetItemByUid(uid)); });
}

// Returns false when the server no longer exists, for instance because it was removed while a
// session was still using it.
template <class M>
bool StorePassword(Manager<M>& manager, uint32_t uid, const std::string& password)
{
    return Run(manager, [&](M& list) {
        auto server = list.GetItemByUid(uid);
        if (!server.IsValid())
            return false;
        // Storing a password also switches saving on, whatever the flag was before.
        server.SetSavePassword(true);
        server.SetPassword(password);
        manager.RequestSave();
        return true;
    });
}

// Works like StorePassword but leaves the login settings alone.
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
    // Copies everything out of the record, so the result can be used after the lock is released.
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
    // SMTP and POP3 keep this single channel; the news manager replaces it with the server's own
    // limit.
    settings.maxChannels = 1;
    return settings;
}

// The properties' source: the three managers.
class ServerListsSource : public ServerListSource {
public:
    void Fill(NntpServerProps& props) override { NewsServerMgrX::FillServerProps(props); }
    void Fill(SmtpServerProps& props) override { SmtpServerMgrX::FillServerProps(props); }
    void Fill(PopServerProps& props) override { PopServerMgrX::FillServerProps(props); }
    // The numbers of the three kinds are allocated separately, so news server 3 and POP3 server 3
    // can both exist. The kind has to choose the manager before the number means anything.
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
        // Other kinds of servers have no list here, so there is nowhere to store the password.
        default:
            return false;
        }
    }
    // Goes to the lists directly, as the storing is the same for all three kinds; only the manager
    // differs.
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

// Has static storage because InstallServerLists hands out its address.
ServerListsSource g_source;

class NewsServersForPlans : public NewsServerServices {
public:
    // A number whose server was removed counts as unusable, just like a disabled server, so a plan
    // may keep naming it.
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
    // The empty function is enough: Run fetches the list to call it, and that loads, migrates and
    // fixes up the list if this has not happened yet.
    Run(*g_news.Get(), [](MasterNewsServers&) {});
}

bool NewsServerMgrX::HasServers()
{
    return Run(*g_news.Get(), [](MasterNewsServers& list) { return list.GetCount() != 0; });
}

// The copy includes the deleted list and the next number, so the caller can add and remove servers
// in it under the same numbering rules and hand it back to ReplaceServers.
void NewsServerMgrX::CopyServers(NewsServers& out)
{
    Run(*g_news.Get(), [&](MasterNewsServers& list) { out.CopyFrom(list); });
}

// Does the same as the shared Replace, with the added step of carrying the retrieval dates over
// from the current master.
void NewsServerMgrX::ReplaceServers(const NewsServers& servers)
{
    Run(*g_news.Get(), [&](MasterNewsServers& master) {
        if (master.IsEqual(servers))
            return;
        // The dates must be saved before CopyFrom overwrites the master. Servers are matched by
        // number afterwards, so a renamed or moved server still finds its date.
        NewsServers kept;
        kept.CopyFrom(master);
        master.CopyFrom(servers);
        // An edited copy never turns back a retrieval date set while it was edited.
        for (auto it = master.FirstItem(); it != master.End(); ++it) {
            NewsServer server = master.GetItem(it);
            NewsServer old = kept.GetItemByUid(server.GetUid());
            // A server added in the edited copy has no earlier state and keeps the date it came
            // with.
            if (!old.IsValid())
                continue;
            // A missing date is carried over as missing. If the master had none, one that is still
            // in the edited copy is removed and not left standing.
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
    // Does nothing for an unknown number, so no save is requested for it either.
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

// Can be called while an edited copy of the list is open; ReplaceServers keeps the date set here.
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
            // The server may have been removed since these properties were made. They are marked
            // and otherwise left as they are.
            props.MarkUnusable();
            return;
        }
        ServerSettings settings = servermgrs::CommonSettings(server);
        // Replaces the single channel that CommonSettings fills in for every kind.
        settings.maxChannels = int(server.GetMaxChannels());
        settings.reservedChannels = int(server.GetPriorityChannels());
        settings.adaptiveLimit = server.GetAutoAdjustMaxChannels();
        // The settings shared by all kinds go in through one call; the members below exist for
        // news servers only and are assigned directly, still under the lock.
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
        // Asks for the effective protocol and, below, for the usable POP3 server, where the fix-up
        // of the master list reads the plain stored values.
        props.authMethod = int(server.GetEffectiveLoginProtocol());
        props.usePopCredentials = server.UsesPopLogin();
        props.popServer = int(server.GetUsablePopServer());
    });
}

bool SmtpServerMgrX::StoreCredentials(uint32_t uid, const std::string& password)
{
    return servermgrs::StorePassword(*g_smtp.Get(), uid, password);
}

// Reads the parameter without the lock and does not check that the server exists.
// SmtpServers::ServerForMessage makes that check before a message uses the number.
uint32_t SmtpServerMgrX::GetDefaultServer() { return uint32_t(GetParamInt(PRM_EMail_DefaultSMTPServer)); }

// The default is a parameter outside the list, so no save of the list is needed.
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

// The SMTP list calls this while it loads, with its own lock held, so nothing under the POP3 lock
// may call back into the SMTP manager.
uint32_t PopServerMgrX::GetFirstServer()
{
    return Run(*g_pop.Get(), [](MasterPopServers& list) { return list.First().GetUid(); });
}

uint32_t PopServerMgrX::GetFolderOrInbox(uint32_t uid)
{
    // Returns 0 for an unknown server. It is written 0u so that both branches of the condition are
    // unsigned.
    return servermgrs::WithServer(*g_pop.Get(), uid, [](PopServer s) { return s.IsValid() ? s.GetFolderOrInbox() : 0u; });
}

// Builds the list in the stored order and adds servers that the order does not know yet. The check
// by hand has its own order and its own selection; the regular check uses the servers' enabled
// flags.
void PopServerMgrX::FillChecklist(PopChecklist& list, bool byHand)
{
    std::vector<uint32_t> order;
    GetParamULongSequence(byHand ? PRM_EMail_AdhocQueryOrder : PRM_EMail_QueryOrder, order);
    // Stays empty for the regular check, which does not look at it.
    std::set<uint32_t> chosen;
    if (byHand)
        GetParamULongList(PRM_EMail_AdhocQueryEnabled, chosen);
    Run(*g_pop.Get(), [&](MasterPopServers& servers) {
        list.clear();
        std::set<uint32_t> listed;
        for (uint32_t uid : order) {
            PopServer server = servers.GetItemByUid(uid);
            // Skips numbers of removed servers and repeated numbers. With servers 1, 2 and 3, the
            // stored order 3, 9, 3, 1 gives 3, 1 here, and the loop below appends 2.
            if (!server.IsValid() || !listed.insert(uid).second)
                continue;
            list.emplace_back(uid, byHand ? chosen.count(uid) != 0 : server.IsEnabled());
        }
        // Without this pass a newly created server would be absent from the list until an order
        // naming it was stored. In the check by hand it starts unchecked.
        for (auto it = servers.FirstItem(); it != servers.End(); ++it) {
            PopServer server = servers.GetItem(it);
            if (listed.insert(server.GetUid()).second)
                list.emplace_back(server.GetUid(), byHand ? false : server.IsEnabled());
        }
    });
}

// The counterpart of FillChecklist: it stores the order of the entries and their check marks in
// the places FillChecklist reads.
void PopServerMgrX::StoreChecklist(const PopChecklist& list, bool byHand)
{
    Run(*g_pop.Get(), [&](MasterPopServers& servers) {
        std::vector<uint32_t> order;
        std::set<uint32_t> chosen;
        for (const auto& [uid, checked] : list) {
            PopServer server = servers.GetItemByUid(uid);
            // A server removed while the checklist was open drops out of both the order and the
            // selection.
            if (!server.IsValid())
                continue;
            order.push_back(uid);
            // A check by hand records its marks in a parameter and leaves the enabled flags alone,
            // so choosing servers for one check does not change the regular one.
            if (byHand) {
                if (checked)
                    chosen.insert(uid);
            } else {
                server.SetEnabled(checked);
            }
        }
        // The order is a sequence and keeps its positions; the selection below is a set, where
        // only membership counts.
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
    // A generic lambda, because the three managers are of different types.
    auto save = [](auto& manager) {
        // Run loads the list first if necessary, so this also works as the first access to a
        // manager.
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

// Connects the lists with the code that uses them through interfaces. No list is loaded here; each
// one loads at its first use, or through Init for news.
void InstallServerLists()
{
    SetServerListSource(&servermgrs::g_source);
    SetNewsServerServices(&servermgrs::g_forPlans);
    RegisterHttpServerKinds();
    RegisterSessionKinds();
}

// Drops the managers together with their lists. Nothing is saved at this point, so changes must
// have been written before.
void UnloadServerLists()
{
    g_news.Destroy();
    g_smtp.Destroy();
    g_pop.Destroy();
}
