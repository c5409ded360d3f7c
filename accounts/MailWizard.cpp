/*
 * Runs a modal wizard that collects the settings for a POP server, an SMTP server and a persona,
 * then creates whichever of them were asked for. The pages share one MailWizardData record:
 * UpdateControls copies it into the controls and CheckData copies the answers back, so a later
 * page sees what an earlier one stored. After each page, kMailRoutes picks the next one by testing
 * conditions on that record. Servers, personas and the Inbox assignment are written by
 * CreateAccount alone, which RunMailWizardDlg calls once the dialog has ended with wxID_OK.
 * CreateAccount works in the order POP, SMTP, persona, because each step may need the uid made by
 * the one before.
 */
#include "accounts/MailWizard.h"
#include "accounts/HostField.h"
#include "accounts/WizardRoute.h"

#include "accounts/ServerOptDlg.h"
#include "accounts/ServerPages.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/TextFit.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/FolderChoosers.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/identity/Personas.h"
#include "platform/SecuritySupport.h"
#include "sessions/ServerLists.h"
#include "sessions/ui/MailServerEnums.h"
#include "sessions/ui/SmtpServerChoice.h"
#include "settings/Params.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/TipDlg.h"

#include <iterator>
#include <wx/msgdlg.h>

namespace mailwizard {

enum : uint32_t {
    IDS_MW_TITLE = 12486,
    IDS_MW_NO_PERSONA_NAME = 12409,
    IDS_MW_NO_PERSONA_ADDRESS = 12407,
    IDS_MW_PERSONA_NAME_TAKEN = 12408,
    IDS_MW_NO_PERSONA_TYPE = 12418,
    IDS_MW_DEFAULT_SMTP_SERVER = 12499,
    IDS_MW_YES = 10013,
    IDS_MW_NO = 10014,
};
// Handed with its length to WizardServerPage by MailWizardPanelCommon, so the POP and SMTP pages
// use the same ids and their layouts have to agree on them.
constexpr int kMwLoginGroup[] = {8861, MailWizardPanelCommon::ID_USER, 8863, MailWizardPanelCommon::ID_PASSWORD, 8865};
// Label and choice ids of both signatures, kept together because
// MailWizardPanelPERSONA::UpdateControls disables them as one group.
constexpr int kMwSignatureControls[] = {MailWizardPanelPERSONA::ID_NEWSIG_LABEL, MailWizardPanelPERSONA::ID_NEWSIG,
                                        MailWizardPanelPERSONA::ID_REPLYSIG_LABEL, MailWizardPanelPERSONA::ID_REPLYSIG};
constexpr int kMwPersonaEdits[] = {MailWizardPanelPERSONA::ID_NAME, MailWizardPanelPERSONA::ID_ADDRESS,
                                   MailWizardPanelPERSONA::ID_FULLNAME, MailWizardPanelPERSONA::ID_ORGANIZATION,
                                   MailWizardPanelPERSONA::ID_REPLYTO};
// The position in this array is the bit number in personaTypes: ID_TYPE0 is bit 0, ID_TYPE2 is bit
// 2. Reordering the entries would change the meaning of the stored mask, while a further entry
// would simply take the next bit.
constexpr int kMwTypeChecks[] = {MailWizardPanelPERSONA::ID_TYPE0, MailWizardPanelPERSONA::ID_TYPE1,
                                 MailWizardPanelPERSONA::ID_TYPE2};

// Radio boxes: value → layout id of the item. SMTP lists the system-package login
// before POP3-before-SMTP.
const EnumItem kMwServerChoice[] = {{0, 8856}, {1, 8857}, {2, 8858}};
const EnumItem kMwPersonaServer[] = {{0, 8892}, {1, 8893}, {2, 8894}};
const EnumItem kMwPopLogin[] = {{0, 8761}, {1, 8762}, {2, 8763}};
const EnumItem kMwSmtpLogin[] = {{0, 8755}, {1, 8756}, {3, 8757}, {2, 8758}};

// This registrar and the three below are built from the tables above. Objects at namespace scope
// are initialized in order of definition within a source file, so the tables must stay ahead of
// them.
EnumRadioBoxXmlRegistrar<MailWizardFlags::SERVERCHOICE> g_mwServerChoice("EnumRadioBoxMailWizardChoice",
                                                                         MakeEnumTable(kMwServerChoice));
EnumRadioBoxXmlRegistrar<MailWizardResults::PERSONASERVER> g_mwPersonaServer("EnumRadioBoxPersonaServer",
                                                                             MakeEnumTable(kMwPersonaServer));
EnumRadioBoxXmlRegistrar<LoginProtocol::POP> g_mwPopLogin("EnumRadioBoxSetupPopLoginProtocol",
                                                          MakeEnumTable(kMwPopLogin));
EnumRadioBoxXmlRegistrar<LoginProtocol::SMTP> g_mwSmtpLogin("EnumRadioBoxSmtpLoginProtocol",
                                                            MakeEnumTable(kMwSmtpLogin));

// The table the pages follow: the first row after the current one whose condition
// holds now is the next page.
const WizardRoute<MailWizardData> kMailRoutes[] = {
    {MAILWIZ_CHOICES, [](const MailWizardData&) { return true; }},
    {MAILWIZ_POP, [](const MailWizardData& d) { return d.HasPop(); }},
    {MAILWIZ_SMTP, [](const MailWizardData& d) { return d.HasSmtp(); }},
    {MAILWIZ_PERSONACHOICE, [](const MailWizardData& d) { return d.HasPop(); }},
    {MAILWIZ_PERSONA, [](const MailWizardData& d) { return d.HasPersona(); }},
    {MAILWIZ_PERSONASERVER, [](const MailWizardData& d) { return d.HasPersona(); }},
    {MAILWIZ_FOLDER, [](const MailWizardData& d) { return d.HasPop() && d.inboxExists; }},
    {MAILWIZ_DEFFOLDER, [](const MailWizardData& d) { return d.HasPop() && !d.inboxExists; }},
    {MAILWIZ_POPENABLE, [](const MailWizardData& d) { return d.HasPop(); }},
    {MAILWIZ_SMTPDEFAULT, [](const MailWizardData& d) { return d.HasSmtp() && !d.SmtpListEmpty(); }},
    {MAILWIZ_FINISH, [](const MailWizardData&) { return true; }},
    {0, [](const MailWizardData&) { return true; }},
};

// A uid of 0 stands for no server and gives an empty name without a lookup in the list.
std::string MailWizSmtpServerName(ServerOptMailData& mail, uint32_t uid)
{
    return uid ? mail.GetSmtpServers().GetNameByUid(uid) : std::string();
}

} // namespace mailwizard

using namespace mailwizard;

// ---- the record ----

MailWizardData::MailWizardData(ServerOptMailData& mail) : mailData(mail)
{
    // The Inbox is looked up once, when the record is built, and the answer is kept for the whole
    // run. It decides between the FOLDER and DEFFOLDER pages and again what CreateAccount does, so
    // both follow the same answer. If there is no folder manager, it counts as having no Inbox.
    FolderMgrX* folders = GetFolderMgr();
    inboxExists = folders && folders->GetSpecialFolder(SFR_Inbox) != 0;
}

// Covers the cancelled wizard, where CreateAccount, which wipes the passwords itself, does not
// run.
MailWizardData::~MailWizardData() { WipePasswords(); }

void MailWizardData::WipePasswords()
{
    WipeSecret(pop.password);
    WipeSecret(smtp.password);
}

// Asks the live list rather than a stored flag, so the answer changes as soon as CreateAccount has
// added a server.
bool MailWizardData::SmtpListEmpty() const { return mailData.GetSmtpServers().GetCount() == 0; }

// The conditions are tested against the record as it is now, so changing an answer on an earlier
// page changes the rest of the route. For example, with SMTP but no POP, CHOICES leads to SMTP,
// since the POP row fails; PERSONACHOICE and both folder pages are skipped for the same reason,
// and SMTPDEFAULT appears only if the list already holds a server. After FINISH the closing row
// gives 0.
int MailWizardData::GetNextPage(int pageId) const { return NextWizardPage(kMailRoutes, pageId, *this); }

// Creates what the record asks for and returns the tree items of the new server pages. Both items
// are reset first, so one that stays invalid tells the caller that no such server was made. The
// passwords are wiped at the end, so the record can't be used for a second call.
void MailWizardData::CreateAccount(wxTreeItemId& popItem, wxTreeItemId& smtpItem)
{
    popItem = smtpItem = wxTreeItemId();
    uint32_t popUid = 0;
    uint32_t smtpUid = 0;
    if (HasPop()) {
        if (!inboxExists) {
            // Mail must have somewhere to go before the first check: this takes effect
            // now, not when the server options are confirmed.
            if (FolderMgrX* folders = GetFolderMgr())
                folders->SetSpecialFolder(SFR_Inbox, defaultFolder);
        }
        PopServers& list = mailData.GetPopServers();
        std::string name = MakeServerName(list, pop.host, pop.user);
        // The flag before the password records whether there is one to store. The folder picked on
        // the FOLDER page counts only if an Inbox existed at the start; otherwise 0 is passed,
        // since that page was not on the route and the Inbox has just been set to defaultFolder.
        PopServer server = list.CreateServer(name, pop.host, pop.useSsl, popLoginMethod, pop.user,
                                             !pop.password.empty(), pop.password, popEnabled, inboxExists ? folder : 0);
        // Port 0 means none was typed, and the server then keeps the port it was created with.
        if (pop.port)
            server.SetPort(true, pop.port);
        // Kept for the SMTP block below, which may link its server to this one.
        popUid = server.GetUid();
        popItem = mailData.AddPopServerPage(server);
    }
    if (HasSmtp()) {
        // The answer may be left over from a time when POP was still selected; without a POP
        // server there is no login to borrow.
        if (!HasPop())
            smtpUsePopLogin = false;
        // Methods 1 and 3 are the ones that log in with a user name and password of their own.
        const bool passwordLogin =
            smtpLoginMethod == LoginProtocol::SMTP(1) || smtpLoginMethod == LoginProtocol::SMTP(3);
        // Drops a name and password that the chosen method won't use, such as those typed before
        // the method was changed. This has to come before CreateServer, which takes the fields and
        // works out its password flag from them.
        if (!passwordLogin || smtpUsePopLogin) {
            smtp.user.clear();
            WipeSecret(smtp.password);
        }
        // Decides whose user name goes into the server's display name. Method 0 has no SMTP user,
        // so the POP user is borrowed if there is a POP account; otherwise the name is built with
        // the empty smtp.user cleared above.
        const bool popLoginName = smtpUsePopLogin || (HasPop() && smtpLoginMethod == LoginProtocol::SMTP(0)) ||
                                  smtpLoginMethod == LoginProtocol::SMTP(2);
        SmtpServers& list = mailData.GetSmtpServers();
        std::string name = MakeServerName(list, smtp.host, popLoginName ? pop.user : smtp.user);
        // Only a linked server stores the POP uid. Example: method 1 with smtpUsePopLogin set
        // clears the typed login, names the server after pop.user and passes popUid. Method 1
        // without it keeps the typed login and passes 0. Method 2 passes popUid either way, and
        // that is 0 if no POP server was created.
        const bool linked = (passwordLogin && smtpUsePopLogin) || smtpLoginMethod == LoginProtocol::SMTP(2);
        SmtpServer server = list.CreateServer(name, smtp.host, smtpLoginMethod, smtp.user, !smtp.password.empty(),
                                              smtp.password, smtpUsePopLogin, linked ? popUid : 0);
        server.SetSslMode(smtpSslMode);
        // The stored port follows the mode unless one was typed after the host.
        server.SetPort(smtp.port != 0, smtp.port);
        smtpUid = server.GetUid();
        smtpItem = mailData.AddSmtpServerPage(server);
        // The new server is already in the list, so a count of 1 means the list was empty before.
        // The first server thus becomes the default even though the SMTPDEFAULT page was never
        // shown.
        if (makeSmtpDefault || list.GetCount() == 1)
            mailData.SetDefaultSmtpServer(smtpUid);
    }
    // Comes after the SMTP block because a persona set to NEW_SERVER needs the uid assigned there.
    if (HasPersona()) {
        Personas& personas = mailData.GetPersonas();
        Persona persona = personas.AddItem();
        persona.SetName(personaName);
        persona.SetAddress(personaAddress);
        persona.SetFullName(personaFullName);
        persona.SetOrganization(personaOrganization);
        persona.SetReplyTo(personaReplyTo);
        persona.SetTypes(personaTypes);
        persona.SetNewSignature(newSignature);
        persona.SetReplySignature(replySignature);
        // 0 stands for the default server. The uid chosen on the page is used only for
        // CHOSEN_SERVER, although PERSONASERVER stores it whatever the answer.
        persona.SetMailServer(personaServer == MailWizardResults::NEW_SERVER      ? smtpUid
                              : personaServer == MailWizardResults::CHOSEN_SERVER ? personaSmtpServer
                                                                                  : 0);
    }
    WipePasswords();
}

// ---- CHOICES ----

MailWizardPanelCHOICES::MailWizardPanelCHOICES(MailWizardData& data)
    : MailWizardPanelBase("DLG_MAILWIZARD_CHOICES", MAILWIZ_CHOICES, data)
{
}

void MailWizardPanelCHOICES::UpdateControls()
{
    if (auto* choice = FindControlOf<MailWizardChoiceRadioBox>(ID_CHOICE))
        choice->SelectEnum(m_data.serverChoice);
}

bool MailWizardPanelCHOICES::CheckData()
{
    // A negative value means that no item is selected; the earlier answer then stays.
    auto* choice = FindControlOf<MailWizardChoiceRadioBox>(ID_CHOICE);
    if (choice && choice->GetSelectedValue() >= 0)
        m_data.serverChoice = choice->GetSelectedEnum();
    // Mail never goes through another program's messaging interface here, so there
    // is no such sending to stop.
    if (m_data.personaServer == MailWizardResults::NEW_SERVER && !m_data.HasSmtp())
        m_data.personaServer = MailWizardResults::DEFAULT_SERVER;
    return true;
}

// ---- the server pages ----

MailWizardPanelCommon::MailWizardPanelCommon(const char* layoutName, int pageId, MailWizardData& data,
                                             MailWizardServerData& server, bool withSsl)
    : WizardServerPage(layoutName, pageId, data,
                       {ID_HOST, ID_USER, ID_PASSWORD, ID_SSL, kMwLoginGroup, std::size(kMwLoginGroup)},
                       {server.host, server.user, server.password, server.useSsl, server.port}, withSsl)
{
}

// ---- yes/no pages ----

void MailWizardPanelBoolBase::UpdateControls()
{
    // Shared by the PERSONACHOICE and SMTPDEFAULT pages, whose constructors pass the flag they
    // edit. Both layouts must therefore use the same ids for the box and its two items.
    if (auto* box = FRadioBox::Find(GetWindow(), ID_CHOICE))
        box->SelectItemId(m_flag ? ID_YES : ID_NO);
}

bool MailWizardPanelBoolBase::CheckData()
{
    // Anything but ID_YES counts as no, including a box with no selection. If the box isn't found,
    // the flag keeps its value.
    if (auto* box = FRadioBox::Find(GetWindow(), ID_CHOICE))
        m_flag = box->GetSelectedItemId() == ID_YES;
    return true;
}

MailWizardPanelPERSONACHOICE::MailWizardPanelPERSONACHOICE(MailWizardData& data)
    : MailWizardPanelBoolBase("DLG_MAILWIZARD_PERSONACHOICE", MAILWIZ_PERSONACHOICE, data, data.createPersona)
{
}

// ---- PERSONA ----

MailWizardPanelPERSONA::MailWizardPanelPERSONA(MailWizardData& data)
    : MailWizardPanelBase("DLG_MAILWIZARD_PERSONA", MAILWIZ_PERSONA, data)
{
}

// Fills both signature lists. This has to happen before UpdateControls, which counts their items
// and selects the stored signatures in them.
void MailWizardPanelPERSONA::OnWindowCreated()
{
    for (int id : kMwPersonaEdits) {
        if (auto* edit = FindControlOf<FEdit>(id))
            edit->Setup(false, true, 0);
    }
    InitSigChoice(GetWindow(), ID_NEWSIG, true);
    InitSigChoice(GetWindow(), ID_REPLYSIG, true);
}

void MailWizardPanelPERSONA::UpdateControls()
{
    auto* newSig = FindControlOf<SigChoice>(ID_NEWSIG);
    auto* replySig = FindControlOf<SigChoice>(ID_REPLYSIG);
    // With at most one entry there is nothing to choose between. Testing the first list is enough
    // for both, since OnWindowCreated fills them in the same way. The group is only ever disabled
    // here, not enabled again.
    if (!newSig || newSig->GetCount() <= 1)
        EnableControls(kMwSignatureControls, std::size(kMwSignatureControls), false);
    if (newSig)
        newSig->SelectItemData(m_data.newSignature);
    if (replySig)
        replySig->SelectItemData(m_data.replySignature);
    SetControlText(ID_NAME, m_data.personaName);
    SetControlText(ID_ADDRESS, m_data.personaAddress);
    SetControlText(ID_FULLNAME, m_data.personaFullName);
    SetControlText(ID_ORGANIZATION, m_data.personaOrganization);
    SetControlText(ID_REPLYTO, m_data.personaReplyTo);
    // Unpacks the mask bit by bit; the shift binds tighter than the &. For personaTypes 5, bits 0
    // and 2 give 1 and bit 1 gives 0, so the first and third boxes are checked.
    for (size_t bit = 0; bit < std::size(kMwTypeChecks); ++bit)
        SetCheck(kMwTypeChecks[bit], (m_data.personaTypes >> bit & 1) != 0);
}

// All tests come before the first assignment to the record, so a refused page leaves the earlier
// answers as they were. Name and address are trimmed before the test, so input made only of blanks
// counts as empty.
bool MailWizardPanelPERSONA::CheckData()
{
    std::string name = Trim(GetControlText(ID_NAME));
    if (name.empty()) {
        ComplainAndFocus(ID_NAME, IDS_MW_NO_PERSONA_NAME);
        return false;
    }
    if (Trim(GetControlText(ID_ADDRESS)).empty()) {
        ComplainAndFocus(ID_ADDRESS, IDS_MW_NO_PERSONA_ADDRESS);
        return false;
    }
    // Tests the trimmed name, the same text that is stored below and later given to the new
    // persona.
    if (!m_data.mailData.GetPersonas().IsNameUnique(nullptr, name)) {
        MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, IDS_MW_PERSONA_NAME_TAKEN, name.c_str());
        FocusControl(ID_NAME);
        return false;
    }
    // Packs the boxes into a mask, the reverse of UpdateControls: the first and third checked give
    // 1 | 4 = 5.
    uint32_t types = 0;
    for (size_t bit = 0; bit < std::size(kMwTypeChecks); ++bit) {
        if (GetCheck(kMwTypeChecks[bit]))
            types |= 1u << bit;
    }
    // Having no type is allowed but has to be confirmed. The dialog opens only if types is 0, and
    // only the cancel result keeps the user on the page; any other goes on with an empty mask.
    if (types == 0 && ShowTipDlg(GetWindow(), TIP_KIND_QUERY, IDS_MW_NO_PERSONA_TYPE, IDS_MW_NO_PERSONA_TYPE,
                                 IDS_MW_NO_PERSONA_TYPE) == ID_RESULT_CANCEL)
        return false;
    m_data.personaName = name;
    m_data.personaAddress = Trim(GetControlText(ID_ADDRESS));
    m_data.personaFullName = Trim(GetControlText(ID_FULLNAME));
    m_data.personaOrganization = Trim(GetControlText(ID_ORGANIZATION));
    m_data.personaReplyTo = Trim(GetControlText(ID_REPLYTO));
    m_data.personaTypes = types;
    // If a list isn't found, the stored signature is left alone.
    if (auto* newSig = FindControlOf<SigChoice>(ID_NEWSIG))
        m_data.newSignature = uint32_t(newSig->GetSelectedItemData());
    if (auto* replySig = FindControlOf<SigChoice>(ID_REPLYSIG))
        m_data.replySignature = uint32_t(replySig->GetSelectedItemData());
    return true;
}

// ---- PERSONASERVER ----

MailWizardPanelPERSONASERVER::MailWizardPanelPERSONASERVER(MailWizardData& data)
    : MailWizardPanelBase("DLG_MAILWIZARD_PERSONASERVER", MAILWIZ_PERSONASERVER, data)
{
    Bind(
        wxEVT_RADIOBOX,
        [this](wxCommandEvent& e) {
            // Skip lets other handlers of the same event run as well.
            e.Skip();
            UpdateEnabling();
        },
        ID_CHOICE);
}

void MailWizardPanelPERSONASERVER::OnWindowCreated()
{
    // Fills the server list before UpdateControls searches it for the stored uid.
    SetupSmtpServerChoice(GetWindow(), ID_SERVER, m_data.mailData.GetSmtpServers(), false, false);
}

void MailWizardPanelPERSONASERVER::UpdateControls()
{
    // Offers only answers that can be carried out: NEW_SERVER needs an SMTP server from this run,
    // CHOSEN_SERVER one that is already in the list. This runs on refresh rather than at creation
    // because HasSmtp depends on the CHOICES page, which the user can go back to.
    if (auto* choice = FindControlOf<PersonaServerRadioBox>(ID_CHOICE)) {
        choice->EnableValue(MailWizardResults::NEW_SERVER, m_data.HasSmtp());
        choice->EnableValue(MailWizardResults::CHOSEN_SERVER, !m_data.SmtpListEmpty());
        choice->SelectEnum(m_data.personaServer);
    }
    if (auto* server = FindControlOf<SmtpServerChoice>(ID_SERVER)) {
        // A uid that the list doesn't hold falls back to the first entry.
        if (server->FindItemData(m_data.personaSmtpServer) >= 0)
            server->SelectItemData(m_data.personaSmtpServer);
        else
            server->SelectClamped(0);
    }
    // Comes last because it reads the selection made above.
    UpdateEnabling();
}

// The list and its label are usable only while CHOSEN_SERVER is selected. It reads the control and
// not the record, since the record isn't updated until CheckData.
void MailWizardPanelPERSONASERVER::UpdateEnabling()
{
    auto* choice = FindControlOf<PersonaServerRadioBox>(ID_CHOICE);
    bool chosen = choice && choice->GetSelectedValue() == int(MailWizardResults::CHOSEN_SERVER);
    EnableControl(ID_SERVER_LABEL, chosen);
    EnableControl(ID_SERVER, chosen);
}

bool MailWizardPanelPERSONASERVER::CheckData()
{
    auto* choice = FindControlOf<PersonaServerRadioBox>(ID_CHOICE);
    if (choice && choice->GetSelectedValue() >= 0)
        m_data.personaServer = choice->GetSelectedEnum();
    auto* server = FindControlOf<SmtpServerChoice>(ID_SERVER);
    // Stored even if another answer is selected, so the pick is still there when the user returns
    // to this page.
    m_data.personaSmtpServer = server ? uint32_t(server->GetSelectedItemData()) : 0;
    return true;
}

// ---- folder pages ----

MailWizardPanelFolderBase::MailWizardPanelFolderBase(const char* layoutName, int pageId, MailWizardData& data)
    : MailWizardPanelBase(layoutName, pageId, data)
{
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The list is looked up at each click, not captured here, because the constructor runs
            // before the page's controls are sure to exist.
            if (auto* list = FindControlOf<FolderList>(ID_FOLDER))
                list->Browse();
        },
        ID_BROWSE);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (auto* list = FindControlOf<FolderList>(ID_FOLDER))
                list->NewFolder(GetWindow(), 2);
        },
        ID_NEW);
}

// 0 means no folder, whether none is chosen or the list isn't found;
// MailWizardPanelDEFFOLDER::Validate relies on this.
FolderId MailWizardPanelFolderBase::ChosenFolder() const
{
    auto* list = FindControlOf<FolderList>(ID_FOLDER);
    return list ? list->GetFolder() : 0;
}

MailWizardPanelFOLDER::MailWizardPanelFOLDER(MailWizardData& data)
    : MailWizardPanelFolderBase("DLG_MAILWIZARD_FOLDER", MAILWIZ_FOLDER, data)
{
}

void MailWizardPanelFOLDER::OnWindowCreated()
{
    FolderMgrX* folders = GetFolderMgr();
    std::string inboxPath = folders ? folders->GetSpecialFolderPath(SFR_Inbox) : std::string();
    // The text from the layout is itself the format string, and it is overwritten with the result.
    // It must therefore be filled in only once per window: a second pass would find the
    // placeholder gone and would read a percent sign in the path as a format directive.
    std::string format = GetControlText(ID_TEXT);
    SetControlTextLiteral(ID_TEXT, Format(format.c_str(), inboxPath.c_str()));
    InboxFolderList::InitFromDialog(GetWindow(), GetWindow(), ID_FOLDER, m_data.folder);
}

bool MailWizardPanelFOLDER::CheckData()
{
    m_data.folder = ChosenFolder();
    return true;
}

MailWizardPanelDEFFOLDER::MailWizardPanelDEFFOLDER(MailWizardData& data)
    : MailWizardPanelFolderBase("DLG_MAILWIZARD_DEFFOLDER", MAILWIZ_DEFFOLDER, data)
{
}

void MailWizardPanelDEFFOLDER::OnWindowCreated()
{
    FolderList::InitFromDialog(GetWindow(), GetWindow(), ID_FOLDER, m_data.defaultFolder, false, false, false, true);
}

// Runs ahead of the base class check so that a folder picked in the extra question is already in
// the list when CheckData reads it. The order matters because CreateAccount makes the stored
// defaultFolder the Inbox.
bool MailWizardPanelDEFFOLDER::Validate()
{
    // The new server's mail needs an Inbox to go to: without a folder here the same
    // question as on a POP3 server's page picks one, and the page stays when none is.
    if (ChosenFolder() == 0) {
        FolderId candidate = ChooseInboxCandidate(GetWindow());
        if (candidate == 0)
            return false;
        if (auto* list = FindControlOf<FolderList>(ID_FOLDER))
            list->SetFolder(candidate);
    }
    return MailWizardPanelFolderBase::Validate();
}

bool MailWizardPanelDEFFOLDER::CheckData()
{
    m_data.defaultFolder = ChosenFolder();
    return true;
}

// ---- POPENABLE, SMTPDEFAULT ----

MailWizardPanelPOPENABLE::MailWizardPanelPOPENABLE(MailWizardData& data)
    : MailWizardPanelBase("DLG_MAILWIZARD_POPENABLE", MAILWIZ_POPENABLE, data)
{
}

void MailWizardPanelPOPENABLE::UpdateControls() { SetCheck(ID_ENABLED, m_data.popEnabled); }

bool MailWizardPanelPOPENABLE::CheckData()
{
    m_data.popEnabled = GetCheck(ID_ENABLED);
    return true;
}

// The route leaves this page out when the SMTP list is empty, as the new server then becomes the
// default without being asked about.
MailWizardPanelSMTPDEFAULT::MailWizardPanelSMTPDEFAULT(MailWizardData& data)
    : MailWizardPanelBoolBase("DLG_MAILWIZARD_SMTPDEFAULT", MAILWIZ_SMTPDEFAULT, data, data.makeSmtpDefault)
{
}

void MailWizardPanelSMTPDEFAULT::OnWindowCreated()
{
    // Uses the layout text as a format string, as the FOLDER page does, and so belongs in the
    // one-time setup too. If the default uid is 0, the name filled in is empty.
    std::string format = GetControlText(ID_CURRENT);
    std::string current = MailWizSmtpServerName(m_data.mailData, m_data.mailData.GetDefaultSmtpUid());
    SetControlTextLiteral(ID_CURRENT, Format(format.c_str(), current.c_str()));
}

// ---- FINISH ----

MailWizardPanelFINISH::MailWizardPanelFINISH(MailWizardData& data)
    : MailWizardPanelBase("DLG_MAILWIZARD_FINISH", MAILWIZ_FINISH, data)
{
}

// Builds the summary from the record each time, so answers changed by going back show up here. It
// has to follow the same rules as CreateAccount, or the page would announce something other than
// what is then created.
void MailWizardPanelFINISH::UpdateControls()
{
    const MailWizardData& d = m_data;
    std::string popFolder;
    if (d.HasPop()) {
        FolderMgrX* folders = GetFolderMgr();
        // Matches the two folder pages: the folder for the new server if an Inbox existed,
        // otherwise the folder that is about to become the Inbox.
        popFolder = d.inboxExists ? InboxFolderText(d.folder)
                                  : (folders ? folders->GetFolderPath(d.defaultFolder) : std::string());
    }
    std::string personaServer;
    if (d.HasPersona()) {
        // The new server has neither uid nor list name until CreateAccount runs, so its host is
        // shown instead.
        if (d.personaServer == MailWizardResults::NEW_SERVER)
            personaServer = d.smtp.host;
        else if (d.personaServer == MailWizardResults::CHOSEN_SERVER)
            personaServer = MailWizSmtpServerName(d.mailData, d.personaSmtpServer);
        else
            personaServer = Resources::GetString(IDS_MW_DEFAULT_SMTP_SERVER);
    }
    // The first SMTP server of the list becomes the default whatever was answered.
    const bool becomesDefault = d.makeSmtpDefault || d.SmtpListEmpty();
    const std::pair<int, std::string> texts[] = {
        {ID_POP_HOST, d.HasPop() ? JoinHostPort(d.pop.host, d.pop.port) : std::string()},
        {ID_POP_USER, d.HasPop() ? d.pop.user : std::string()},
        {ID_POP_FOLDER, popFolder},
        {ID_SMTP_HOST, d.HasSmtp() ? JoinHostPort(d.smtp.host, d.smtp.port) : std::string()},
        {ID_SMTP_DEFAULT, d.HasSmtp() ? Resources::GetString(becomesDefault ? IDS_MW_YES : IDS_MW_NO) : std::string()},
        {ID_PERSONA_NAME, d.HasPersona() ? d.personaName : std::string()},
        {ID_PERSONA_ADDRESS, d.HasPersona() ? FormatSenderAddress(d.personaAddress, d.personaFullName) : std::string()},
        {ID_PERSONA_SERVER, personaServer},
    };
    // Parts that weren't asked for are written as empty strings and not skipped, which clears text
    // left from an earlier visit to this page.
    for (const auto& [id, text] : texts)
        SetControlTextFitted(id, text, FIT_End);
}

// ---- the wizard ----

MailWizardDlg::MailWizardDlg(wxWindow* parent, ServerOptMailData& mail)
    : WizardDlg(parent, "DLG_WIZARD", IDS_MW_TITLE, PRM_View_MailWizardPosition, PRM_View_MailWizardSize), m_data(mail)
{
    // Every page is created up front and given the same record, including pages the route may
    // never reach. m_data is already built at this point, because members are initialized before
    // the constructor body runs.
    AddPage(new MailWizardPanelCHOICES(m_data));
    AddPage(new MailWizardPanelPOP(m_data));
    AddPage(new MailWizardPanelSMTP(m_data));
    AddPage(new MailWizardPanelPERSONACHOICE(m_data));
    AddPage(new MailWizardPanelPERSONA(m_data));
    AddPage(new MailWizardPanelPERSONASERVER(m_data));
    AddPage(new MailWizardPanelFOLDER(m_data));
    AddPage(new MailWizardPanelDEFFOLDER(m_data));
    AddPage(new MailWizardPanelPOPENABLE(m_data));
    AddPage(new MailWizardPanelSMTPDEFAULT(m_data));
    AddPage(new MailWizardPanelFINISH(m_data));
}

MailWizardDlg::~MailWizardDlg() = default;

// Returns true only if the wizard was finished and CreateAccount has run. On cancel both items are
// left invalid and no server or persona is added.
bool RunMailWizardDlg(wxWindow* parent, ServerOptMailData& mail, wxTreeItemId& popItem, wxTreeItemId& smtpItem)
{
    popItem = smtpItem = wxTreeItemId();
    MailWizardDlg wizard(parent, mail);
    if (wizard.RunModal() != wxID_OK)
        return false;
    // Must run while the wizard object is still in scope, since the answers live in its record and
    // are destroyed with it.
    wizard.GetData().CreateAccount(popItem, smtpItem);
    return true;
}
