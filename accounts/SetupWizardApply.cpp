// What a finished first-run wizard makes, and the start-up steps that run it.
#include "accounts/MailWizard.h"
#include "accounts/ServerOptDlg.h"
#include "accounts/SetupWizard.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "compose/identity/Personas.h"
#include "groups/GroupDirWin.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "shell/app/AppSteps.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "ui/resources/Dialog.h"

#include <exception>
#include <wx/app.h>

namespace setupwizardapply {

enum : uint32_t {
    IDS_SETUP_MAIL_SUFFIX = 12454,
    IDS_SETUP_NEWS_SUFFIX = 12455,
    IDS_SETUP_APPLY_FAILED = 12370,
};
enum { HELP_GETTINGGROUPS = 10281 };
// Persona types: bit 0 e-mail, bits 1 and 2 the two Usenet kinds.
constexpr uint32_t kMailPersonaType = 1;
constexpr uint32_t kNewsPersonaTypes = 6;

// Modes 1 and 3 log in with a user name and password; for the others Apply clears whatever was
// typed for SMTP before it makes the server.
bool IsPasswordLogin(LoginProtocol::SMTP login) { return login == LoginProtocol::SMTP(1) || login == LoginProtocol::SMTP(3); }

// Changes the caller's list only, so the persona takes effect once Apply hands that list to
// SetPersonas. The unique name is worked out before AddItem, while the list holds just the older
// personas.
uint32_t AddSetupPersona(Personas& personas, const std::string& name, const std::string& address,
                         const std::string& fullName, uint32_t types)
{
    std::string unique = personas.MakeUniqueName(name);
    Persona persona = personas.AddItem();
    persona.SetName(unique);
    persona.SetAddress(address);
    persona.SetFullName(fullName);
    persona.SetTypes(types);
    return persona.GetUid();
}

wxWindow* SetupParentWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

} // namespace setupwizardapply

using namespace setupwizardapply;

// The order matters: the POP3 server comes first because the SMTP server may refer to its uid, and
// the default folder properties are stored after the personas and news server whose uids they
// hold. There is no rollback: each server list is replaced as soon as its server is added, so an
// exception leaves the earlier ones in place. The record itself is altered on the way.
void SetupWizardData::Apply()
{
    uint32_t popUid = 0;
    uint32_t mailPersonaUid = 0;
    uint32_t newsPersonaUid = 0;
    bool forceDefault = false;

    // A new server is always added: one already in the list stays as it is.
    if (receive) {
        PopServers list;
        PopServerMgrX::CopyServers(list);
        std::string name = MakeServerName(list, popServer.host, popServer.username);
        PopServer server = list.CreateServer(name, popServer.host, popServer.useSsl, popLoginProtocol,
                                             popServer.username, !popServer.password.empty(), popServer.password,
                                             true, 0);
        if (popServer.port)
            server.SetPort(true, popServer.port);
        popUid = server.GetUid();
        PopServerMgrX::ReplaceServers(list);
    }
    if (mail) {
        // Without a POP3 server popUid stays 0 and there is no login to borrow.
        if (!receive)
            usePopLogin = false;
        const bool needsAuth = IsPasswordLogin(smtpLoginProtocol);
        if (!needsAuth || usePopLogin) {
            smtpServer.username.clear();
            WipeSecret(smtpServer.password);
        }
        SmtpServers list;
        SmtpServerMgrX::CopyServers(list);
        // Picks whose user name goes into the server's name. Under modes 0 and 2 the SMTP user
        // name has just been cleared, so the POP3 one stands in, for mode 0 only if a POP3 server
        // was set up.
        const bool popName = usePopLogin || (receive && smtpLoginProtocol == LoginProtocol::SMTP(0)) ||
                             smtpLoginProtocol == LoginProtocol::SMTP(2);
        std::string name = MakeServerName(list, smtpServer.host, popName ? popServer.username : smtpServer.username);
        // Mode 1 with usePopLogin refers to popUid, mode 1 with its own login to 0; mode 2 refers
        // to popUid whatever usePopLogin says.
        const bool linked = (needsAuth && usePopLogin) || smtpLoginProtocol == LoginProtocol::SMTP(2);
        SmtpServer server =
            list.CreateServer(name, smtpServer.host, smtpLoginProtocol, smtpServer.username,
                              !smtpServer.password.empty(), smtpServer.password, usePopLogin, linked ? popUid : 0);
        server.SetSslMode(smtpSslMode);
        // The stored port follows the mode unless one was typed after the host.
        server.SetPort(smtpServer.port != 0, smtpServer.port);
        const uint32_t smtpUid = server.GetUid();
        SmtpServerMgrX::ReplaceServers(list);
        SetParamInt(PRM_EMail_DefaultSMTPServer, int32_t(smtpUid));
    }

    GroupPropsBase defaults;
    defaults.AssignDefaults();

    if (news || mail) {
        std::string mailName = mailAddress;
        std::string newsName = newsAddress;
        if (mailAddress.empty())
            sameIdentity = false;
        // Personas are named after their addresses, so two separate ones for the same address each
        // get a suffix that tells them apart.
        if (news && mail && !sameIdentity && !mailAddress.empty() && StrICmp(mailAddress.c_str(), newsAddress.c_str()) == 0) {
            mailName += Resources::GetString(IDS_SETUP_MAIL_SUFFIX);
            newsName += Resources::GetString(IDS_SETUP_NEWS_SUFFIX);
        }
        Personas personas;
        PersonaMgrX::GetPersonas(personas);
        if (mail && !mailAddress.empty()) {
            // One persona covers everything when news is off or the identity is shared: 1 | 6 = 7,
            // and its uid becomes the Usenet one too.
            uint32_t types = kMailPersonaType;
            if (!news || sameIdentity)
                types |= kNewsPersonaTypes;
            mailPersonaUid = AddSetupPersona(personas, mailName, mailAddress, mailFullName, types);
            if (!news || sameIdentity)
                newsPersonaUid = mailPersonaUid;
        }
        // Skipped when the mail persona already serves Usenet. If the mail address was left empty,
        // this persona gets 6 | 1 = 7 and stands in for mail; with both addresses empty both uids
        // stay 0.
        if (news && newsPersonaUid == 0 && !newsAddress.empty()) {
            uint32_t types = kNewsPersonaTypes;
            if (mailPersonaUid == 0)
                types |= kMailPersonaType;
            newsPersonaUid = AddSetupPersona(personas, newsName, newsAddress, newsFullName, types);
            if (mailPersonaUid == 0)
                mailPersonaUid = newsPersonaUid;
        }
        defaults.Set32(GP_IDENTITY_REFS, mailPersonaUid);
        defaults.Set32(GP_IDENTITY_REFS + 4, newsPersonaUid);
        defaults.Set32(GP_IDENTITY_REFS + 8, newsPersonaUid);
        PersonaMgrX::SetPersonas(personas);
    }

    if (news) {
        if (nntpLoginProtocol == LoginProtocol::NNTP_NONE) {
            newsServer.username.clear();
            WipeSecret(newsServer.password);
        }
        NewsServers list;
        NewsServerMgrX::CopyServers(list);
        std::string name = MakeServerName(list, newsServer.host, newsServer.username);
        NewsServer server = list.CreateServer(name, newsServer.host, newsServer.useSsl, nntpLoginProtocol,
                                              newsServer.username, !newsServer.password.empty(), newsServer.password);
        server.SetNew(false);
        if (newsServer.port)
            server.SetPort(true, newsServer.port);
        NewsServerMgrX::ReplaceServers(list);
        // The plan is edited as a local copy, so it has to be set back, and it is stored only with
        // the rest of the defaults in SetDefaultGroupProps below.
        NewsPlan plan = defaults.newsPlan.GetPlan();
        plan.AddServer(server.GetUid(), NewsPlan::PRIORITY_FRONT, true, NewsPlan::PRIORITY_FRONT, true);
        defaults.newsPlan.SetPlan(plan);
        SetParamBool(PRM_Defaults_NewsURL, true);
        SetParamBool(PRM_Defaults_NntpURL, true);
        forceDefault = true;
        if (WantsGroupList())
            QueueGroupListRetrieval(server);
    }
    if (news || mail)
        SetDefaultGroupProps(defaults);
    // mailtoUrls starts as MAILTO_TAKE, so the other two tests keep a news-only set-up from
    // claiming mail links.
    if (receive && mail && mailtoUrls == SetupResults::MAILTO_TAKE) {
        SetParamBool(PRM_Defaults_MailtoURL, true);
        SetParamBool(PRM_Defaults_MailStartMenu, true);
        forceDefault = true;
    }
    if (forceDefault)
        SetParamBool(PRM_Defaults_ForceDefault, true);
    updateChecks.SaveToParams();
    // When no server was made, this flag alone keeps RunSetupWizard from offering the wizard
    // again.
    SetParamBool(PRM_Profile_SetupDone, true);
    CommitParams();
    WipePasswords();
}

int RunSetupWizard(bool& shown)
{
    shown = false;
    if (GetParamBool(PRM_Profile_SetupDone) || NewsServerMgrX::HasServers() || SmtpServerMgrX::HasServers() ||
        PopServerMgrX::HasServers())
        return 1;
    shown = true;
    SetupWizard wizard(SetupParentWindow());
    if (wizard.RunModal() != wxID_OK)
        return wizard.ExitRequested() ? 0 : 1;
    SetupWizardData& data = wizard.GetData();
    try {
        data.Apply();
    } catch (const std::exception& e) {
        // The servers made so far exist, so the wizard never comes back: keep what was
        // set, tell the user why the rest is missing and let the program start.
        data.WipePasswords();
        // A failing commit is swallowed so that the message about the first error still appears
        // and start-up goes on.
        try {
            CommitParams();
        } catch (const std::exception&) {
        }
        MessageBoxMsg(SetupParentWindow(), wxOK | wxICON_ERROR, 0, IDS_SETUP_APPLY_FAILED, e.what());
        return 1;
    }
    return data.WantsGroupList() ? 2 : 1;
}

namespace setupwizardapply {

void RegisterSetupSteps()
{
    SetStartupHook(StartupStep::FirstRun, [] {
        bool shown = false;
        int result = RunSetupWizard(shown);
        // Bit 2 is added to the result when the wizard was displayed: 2 | 4 = 6 means shown with a
        // group list wanted, 4 means shown and exit requested, and a plain 1 means it was skipped.
        return result | (shown ? 4 : 0);
    });
    SetStartupHook(StartupStep::GettingGroups, [] {
        GroupDirWinMgr::Open();
        FDialog notice(SetupParentWindow(), "DLG_GETTINGGROUPS", HELP_GETTINGGROUPS);
        notice.RunModal();
        return 0;
    });
}

// Registers the hooks while static objects are initialised, so SetStartupHook must already work
// then; the comma expression only supplies a value for the constant.
const bool g_setupStepsRegistered = (RegisterSetupSteps(), true);

} // namespace setupwizardapply
