// Loading, migrating, fixing up and saving the master server lists.
#include "sessions/ServerMasterLists.h"
#include "sessions/ServerMgrs.h"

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

#include <optional>
#include <sstream>

namespace servermgrs {

// What distinguishes the kinds where the steps are shared.
struct KindInfo {
    int kind;
    const char* block;
    const char* deletedBlock;
    // Keeps the next free number between runs, so that a number is not handed out again after a
    // restart.
    ParamId nextUid;
    // The list is stored in an XML block and not in a parameter, so each save marks this parameter
    // as modified to announce the change.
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

// Server 3 gets the file mailuids3.dat. The cast is there because %lu expects an unsigned long,
// which uint32_t need not be.
std::string UidFile(uint32_t uid) { return HomePath(Format(kUidFileFormat, (unsigned long)uid)); }

// A directory of that name does not count, nor does a path whose information cannot be read.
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
    // This has to come before the files are deleted below. A server that got its old number back
    // is still in the deleted list here; if 3 is in both lists, the entry is dropped and
    // mailuids3.dat survives as the file of the live server.
    list.GetDeleted().DropNumbersIn(list);
    if (info.kind == SK_POP) {
        // Every save goes through all entries that are left, so a file may be long gone; the
        // result of the deletion is not looked at.
        for (const XmlElement& entry : list.GetDeleted().GetRoot().GetChildren())
            platform::DeleteFile(UidFile(entry.GetAttrULong("Uid", 0, UINT32_MAX)));
    }
    // Written after the drop, so that the stored block names no number that is in use.
    SetIniXmlBlock(info.deletedBlock, WriteTree(list.GetDeleted().GetRoot()));
    SetParamInt(info.nextUid, int32_t(list.GetNextUid()));
    MarkParamModified(info.notice);
    CommitParams();
}

// The caller reads the main block itself, because its absence is what sends the caller to the old
// settings. A missing deleted block is no error: the deleted list then stays as it is.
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
    // For news, with the default 119, a stored 0 or 119 gives port 119 without the custom flag,
    // while 8119 gives port 8119 with it.
    server.SetPort(port != defaultPort, port);
}

void MasterNewsServers::Save() { SaveList(*this, kNews); }

void MasterSmtpServers::Save() { SaveList(*this, kSmtp); }

void MasterPopServers::Save() { SaveList(*this, kPop); }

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
        // The migration ran on an empty list, so the first server is the migrated one.
        uint32_t uid = First().GetUid();
        SetParamInt(PRM_Servers_OldNNTPServerUid, int32_t(uid));
        AddServerToDefaultPlan(uid);
    }
    // The |= form calls FixChannels even when save is already true; a short-circuiting || would
    // skip the fix-up after a migration.
    save |= FixChannels();
    return save;
}

// Builds one server from the old single-server parameters. Returns false and adds nothing when no
// host was set, so the caller must not ask for the first server then.
bool MasterNewsServers::MigrateOldServer()
{
    std::string host = GetParamString(PRM_Servers_NewsServer);
    if (host.empty())
        return false;
    // The old settings are read for a host only, so it also becomes the display name.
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
    // The view points into a temporary string that lives until the end of this statement, so it
    // must not be kept in a variable. Being a string_view, it also selects the text overload and
    // not the DateTime one.
    server.SetLastRetrievalDate(std::string_view(GetParamString(PRM_Groups_LastUpdate)));
    server.SetAutoDisconnect(GetParamBool(PRM_Online_AutoDisconnect));
    server.SetIdleTimeout(uint32_t(GetParamInt(PRM_Online_NoActivityTimeout)));
    server.SetSendKeepAliveMsgs(GetParamBool(PRM_Online_SendKeepAliveMsgs));
    server.SetKeepAlivePeriod(uint32_t(GetParamInt(PRM_Online_KeepAlivePeriod)));
    // A migrated server is one the user already had, unlike those from CreateServer, which start
    // out as new.
    server.SetNew(false);
    return true;
}

// Builds before 1215 stored the old default channel counts; they are raised to the
// current default.
bool MasterNewsServers::FixChannels()
{
    // Build 1215 itself already stores good counts and is skipped.
    if (GetIniBuildNumber() >= kChannelFixBuild)
        return false;
    Regexp makerHosts(kMakerNewsHosts);
    uint32_t channels = uint32_t(GetParamInt(PRM_Online_DefaultMaxConnections));
    bool changed = false;
    for (Position it = FirstItem(); it != End(); ++it) {
        NewsServer server = GetItem(it);
        uint32_t current = server.GetMaxChannels();
        std::string host = server.GetHost();
        // A count of 10 is raised on any host, a count of 25 only on the maker's hosts; elsewhere
        // 25 is kept as a chosen value.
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
    // Unlike the news list, a missing block alone does not ask for a save. Without an old host
    // nothing is written, and the old settings are looked at again at the next load.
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
    // Protocols 1 and 3 take a POP3 server only when the POP login is switched on, protocol 2
    // takes one in any case, and every other value is stored as 0 without one.
    if (protocol == 1 || protocol == 3) {
        usePop = GetParamBool(PRM_Profile_SMTPUsePOPLogin);
        // This takes the POP3 manager's lock while the SMTP lock is held, and may load the POP3
        // list. Code running under the POP3 lock must therefore not call into the SMTP manager, or
        // two threads could end up waiting for each other.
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
    // Only a list with a single server is repaired; with several servers the records are left as
    // they are.
    if (GetCount() == 1) {
        SmtpServer server = First();
        if (server.GetHost().empty()) {
            server.Remove();
            changed = true;
        } else {
            uint32_t protocol = server.GetLoginProtocol();
            // Fills in a missing POP3 server where the login depends on one. Protocol 1 with the
            // POP login on and server number 0 gets the first POP3 server; protocol 0 is left
            // alone.
            if (server.GetPopServer() == 0 &&
                (protocol == 2 || ((protocol == 1 || protocol == 3) && server.GetUsePopLogin()))) {
                server.SetPopServer(PopServerMgrX::GetFirstServer());
                changed = true;
            }
        }
    }
    // Runs after the removal above, so a default naming the server just removed is replaced too.
    // The default is a parameter and not part of the list, so it does not count as a change of the
    // list.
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
    // The fix-up follows both branches, so a migrated server is checked in the same way as a
    // loaded one.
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
        // The position moves on before the record can be removed, so the loop never has to step
        // from an erased element.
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
    // Counted after the loop, so dropped servers no longer matter. The old file does not say which
    // server it belongs to, so it is handed over only when there is exactly one candidate.
    if (GetCount() == 1) {
        std::string target = UidFile(First().GetUid());
        std::string old = HomePath(kOldUidFile);
        // An existing file of the server wins over the old one. The move does not touch the list,
        // so it does not ask for a save.
        if (!FileThere(target) && FileThere(old))
            platform::MoveFile(old, target);
    }
    return changed;
}

} // namespace servermgrs
