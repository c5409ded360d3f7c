// The option pages of the mail servers (sending and receiving) and the choice of the
// Inbox a receiving server needs.
#include "accounts/ServerPages.h"

#include "accounts/HostField.h"
#include "accounts/ServerOptDlg.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "browser/FolderChoosers.h"
#include "platform/SecuritySupport.h"
#include "sessions/ui/MailServerEnums.h"
#include "store/FolderMgr.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/options/OptionsDlg.h"

#include <functional>
#include <iterator>
#include <vector>
#include <wx/event.h>
#include <wx/msgdlg.h>

// ---- SmtpServerPanel ----

namespace serverpages {

enum : uint32_t {
    IDS_SMTP_RENAME_CONFLICT = 12489,
    IDS_OFFER_SSL_UPGRADE = 13878,
    IDS_DELETE_DEFAULT_SMTP = 12497,
    IDS_DELETE_SMTP_WITH_POP = 12495,
    IDS_DELETE_SMTP_PERSONA = 12496,
    IDS_DELETE_POP_WITH_SMTP = 12494,
    IDS_DELETE_POP_BORROWED_LOGIN = 12393,
    IDS_DELETE_POP_FIRST = 12394,
    IDS_POP_RENAME_CONFLICT = 12390,
};
enum { PAGE_SMTP = 10385, PAGE_POP = 10386, HELP_SMTP_ADVANCED = 20619, HELP_POP_ADVANCED = 20620 };

// Tells the methods that need a user name and password from those that do not: no login and
// POP3-first both give false. The enabling, the SSL offer and the questions asked on deletion rest
// on this test.
bool IsPasswordLogin(uint32_t method)
{
    return method == LoginProtocol::SMTP_AUTH_LOGIN || method == LoginProtocol::SMTP_GENERIC;
}

// An SMTP and a POP3 server are taken as a pair when their names agree without regard to case, so
// "Mail" matches "mail". The deletion questions of both panels use this.
bool SameName(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

} // namespace serverpages

using namespace serverpages;

// m_server has to live in a base constructed ahead of XmlOptionsPanel, because that base's
// constructor is given m_server. A member of this class would not be constructed yet.
SmtpServerPanel::SmtpServerPanel(ServerOptMailData& mail, const SmtpServer& server)
    : SmtpServerHolder(server),
      XmlOptionsPanel("DLG_CONFIG_SMTPSERVER", PAGE_SMTP, PAGE_SMTP, m_server, IDS_SMTP_RENAME_CONFLICT,
                      "SPEEDMENU_SMTPSERVER", false, CAN_RENAME | CAN_DELETE),
      m_mail(mail),
      m_uid(server.GetUid())
{
    Bind(wxEVT_BUTTON, &SmtpServerPanel::OnAdvanced, this, ID_ADVANCED);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMakeDefault(); }, ID_MAKE_DEFAULT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnMakeDefault(); }, CMD_MAKE_DEFAULT);
    // The uid is compared at each update event, so the menu entry follows when another server
    // becomes the default.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_mail.GetDefaultSmtpUid() != m_uid); },
         CMD_MAKE_DEFAULT);
}

void SmtpServerPanel::OnWindowCreated()
{
    XmlOptionsPanel::OnWindowCreated();
    if (auto* pops = FindControlOf<FChoice>(ID_POP_SERVER)) {
        PopServers& list = m_mail.GetPopServers();
        // Each entry carries the server's uid as its data. UpdateControls and CheckData go by that
        // uid, so neither a server's name nor its place in the list matters to the stored choice.
        for (auto it = list.FirstItem(); it != list.End(); ++it) {
            PopServer pop = list.GetItem(it);
            pops->AppendWithData(pop.GetName(), ItemValue(pop.GetUid()));
        }
    }
}

uint32_t SmtpServerPanel::SelectedLogin() const
{
    auto* login = FindControlOf<SmtpLoginChoice>(ID_LOGIN);
    return login ? uint32_t(login->GetSelectedItemData()) : 0;
}

uint32_t SmtpServerPanel::SelectedSslMode() const
{
    // Falls back on the stored mode when the control is missing, so OnAdvanced and CheckData then
    // write back the value already there.
    auto* mode = FindControlOf<SmtpSslModeChoice>(ID_SSL_MODE);
    return mode ? uint32_t(mode->GetSelectedItemData()) : m_server.GetSslMode();
}

void SmtpServerPanel::UpdateControls()
{
    XmlOptionsPanel::UpdateControls();
    PopServers& pops = m_mail.GetPopServers();
    uint32_t sslMode = m_server.GetSslMode();
    if (auto* mode = FindControlOf<SmtpSslModeChoice>(ID_SSL_MODE))
        mode->SelectEnum(LoginProtocol::SMTPSSLMODE(sslMode));
    // The method shown: without a POP3 server in this dialog a method that needs one
    // reads as no login, and the items that cannot work here are not offered.
    uint32_t method = m_server.GetLoginProtocolFor(&pops);
    // The items that cannot work are removed before one is selected. method is lowered to "no
    // login" along with the removed item, since the selection would otherwise name an item no
    // longer in the list.
    if (auto* login = FindControlOf<SmtpLoginChoice>(ID_LOGIN)) {
        if (!m_mail.HasPopServers())
            RemoveChoiceValue(*login, LoginProtocol::SMTP_POP_FIRST);
        if (!IsSecuritySupportAvailable()) {
            RemoveChoiceValue(*login, LoginProtocol::SMTP_GENERIC);
            if (method == LoginProtocol::SMTP_GENERIC)
                method = LoginProtocol::SMTP_NONE;
        }
        login->SelectEnum(LoginProtocol::SMTP(method));
    }
    // A stored wish to use the POP3 login shows as unchecked when no usable POP3 server is left to
    // borrow it from.
    SetCheck(ID_USE_POP_LOGIN, m_server.GetUsePopLogin() && m_server.GetUsablePopServer(&pops) != 0);
    if (auto* choice = FindControlOf<FChoice>(ID_POP_SERVER)) {
        // The first server when the stored one is not in the list.
        int at = choice->FindItemData(ItemValue(m_server.GetUsablePopServer(&pops)));
        if (at >= 0)
            choice->SetSelection(at);
    }
    // The offer is armed only for a server shown without a login and in one of the two weaker
    // modes. A server that already logs in with a password when the page is filled is therefore
    // not asked about.
    m_offerSslUpgrade = (sslMode == LoginProtocol::SMTPSSL_NONE || sslMode == LoginProtocol::SMTPSSL_STARTTLS) &&
                        method == LoginProtocol::SMTP_NONE;
    UpdateEnabling();
}

// Works from the controls, not from m_server, so it is right while the user is still choosing. A
// password login uses either its own name and password or those of a POP3 server, and POP3-first
// needs just the server. Example: with a password login and the borrow box checked, the POP3 list
// is enabled and the user name is not.
void SmtpServerPanel::UpdateEnabling()
{
    uint32_t method = SelectedLogin();
    bool hasPops = m_mail.HasPopServers();
    bool passwordLogin = IsPasswordLogin(method);
    bool popFirst = method == LoginProtocol::SMTP_POP_FIRST && hasPops;
    EnableControl(ID_LOGIN_GROUP, passwordLogin || popFirst);
    EnableControl(ID_USE_POP_LOGIN, passwordLogin && hasPops);
    // The box can still be checked while it is disabled, so its state counts only together with a
    // password login.
    bool usePop = passwordLogin && GetCheck(ID_USE_POP_LOGIN);
    EnableControl(ID_POP_SERVER_LABEL, usePop || popFirst);
    EnableControl(ID_POP_SERVER, usePop || popFirst);
    bool ownLogin = passwordLogin && !usePop;
    const int login[] = {8907, ID_USERNAME, ID_SAVE_PASSWORD};
    EnableControls(login, std::size(login), ownLogin);
    const int password[] = {8910, ID_PASSWORD};
    // The password depends on two things: the server uses its own login, and the password is to be
    // saved.
    EnableControls(password, std::size(password), ownLogin && GetCheck(ID_SAVE_PASSWORD));
    // The button disables itself when this server becomes the default, so the focus is given
    // another control to go to.
    EnableControlKeepFocus(ID_MAKE_DEFAULT, m_mail.GetDefaultSmtpUid() != m_uid, ID_ENABLED);
}

bool SmtpServerPanel::CheckData()
{
    // Without a window m_server already holds the data, and reading absent controls would
    // overwrite the login and POP3 server with 0.
    if (!GetWindow())
        return true;
    XmlOptionsPanel::CheckData();
    m_server.SetSslMode(SelectedSslMode());
    m_server.SetLoginProtocol(SelectedLogin());
    m_server.SetUsePopLogin(GetCheck(ID_USE_POP_LOGIN));
    auto* pops = FindControlOf<FChoice>(ID_POP_SERVER);
    // 0 stands for no POP3 server and is stored when nothing is selected.
    m_server.SetPopServer(pops && pops->GetSelection() != wxNOT_FOUND ? uint32_t(pops->GetSelectedItemData()) : 0);
    return true;
}

void SmtpServerPanel::OnControlChanged(int id)
{
    // The base class does not see a change of login, so OnLoginChanged has to update the enabling
    // and mark the page as changed itself.
    if (id == ID_LOGIN)
        OnLoginChanged();
    else
        XmlOptionsPanel::OnControlChanged(id);
}

// Keeps the SSL mode in step with a newly chosen login, but only with the user's consent. A Yes
// switches to the submission mode, and from then on each change of login passes through
// AdjustSmtpSslMode. After a No the mode stays as the user set it.
void SmtpServerPanel::OnLoginChanged()
{
    uint32_t method = SelectedLogin();
    uint32_t mode = SelectedSslMode();
    bool weak = mode == LoginProtocol::SMTPSSL_NONE || mode == LoginProtocol::SMTPSSL_STARTTLS;
    if (m_offerSslUpgrade && weak && IsPasswordLogin(method)) {
        // Asked once per filling: a password should not travel in the clear.
        m_offerSslUpgrade = false;
        if (MessageBoxMsg(GetDialog(), wxYES_NO | wxICON_QUESTION, 0, IDS_OFFER_SSL_UPGRADE) == ID_RESULT_YES) {
            m_sslUpgradeAccepted = true;
            mode = LoginProtocol::SMTPSSL_SUBMISSION;
        }
    } else if (m_sslUpgradeAccepted) {
        mode = AdjustSmtpSslMode(method, mode);
    }
    // The mode goes into the control and not into m_server; CheckData picks it up from there.
    if (auto* choice = FindControlOf<SmtpSslModeChoice>(ID_SSL_MODE))
        choice->SelectEnum(LoginProtocol::SMTPSSLMODE(mode));
    UpdateEnabling();
    SetModified();
}

void SmtpServerPanel::OnMakeDefault()
{
    // The default is kept in the data shared by the mail pages, not in m_server, so it changes at
    // once and does not wait for CheckData.
    m_mail.SetDefaultSmtpServer(m_uid);
    if (GetWindow())
        EnableControlKeepFocus(ID_MAKE_DEFAULT, false, ID_ENABLED);
}

void SmtpServerPanel::OnAdvanced(wxCommandEvent&)
{
    // The advanced dialog's default port follows the mode as it is now.
    m_server.SetSslMode(SelectedSslMode());
    GenericServerAdvancedDlg dialog(GetDialog(), "DLG_SMTPSERVERADVANCED", HELP_SMTP_ADVANCED, m_server);
    if (dialog.RunModal() == wxID_OK)
        SetModified();
}

// Asks its questions first and deletes only when none was refused; false means that this server
// stays. companionPop is the uid of the POP3 server whose deletion led here, or 0 when the
// deletion started with this server. A companion suppresses the question about servers of the same
// name, so the two panels do not keep asking about each other.
bool SmtpServerPanel::RemoveItem(uint32_t companionPop)
{
    wxWindow* parent = GetDialog();
    SmtpServers& smtps = m_mail.GetSmtpServers();
    // True for two or more servers. The first test keeps std::next from stepping past the end of
    // an empty list. With a single server there is no other to become the default, so the warning
    // is left out.
    bool several = smtps.FirstItem() != smtps.End() && std::next(smtps.FirstItem()) != smtps.End();
    if (several && m_mail.GetDefaultSmtpUid() == m_uid &&
        MessageBoxMsg(parent, wxOK | wxCANCEL | wxICON_INFORMATION, 0, IDS_DELETE_DEFAULT_SMTP) != ID_RESULT_OK)
        return false;

    bool go = true;
    uint32_t popToDelete = 0;
    const std::string name = m_server.GetName();
    if (companionPop == 0) {
        PopServers& pops = m_mail.GetPopServers();
        for (auto it = pops.FirstItem(); go && it != pops.End(); ++it) {
            PopServer pop = pops.GetItem(it);
            if (!SameName(pop.GetName(), name))
                continue;
            int answer = MessageBoxMsg(parent, wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, 0,
                                       IDS_DELETE_SMTP_WITH_POP, pop.GetName().c_str());
            // Yes notes the server for deletion further down and No leaves it alone. Any other
            // answer, such as Cancel, ends the loop and the whole deletion.
            if (answer == ID_RESULT_YES && popToDelete == 0)
                popToDelete = pop.GetUid();
            else if (answer != ID_RESULT_YES && answer != ID_RESULT_NO)
                go = false;
        }
    }
    if (go) {
        Personas& personas = m_mail.GetPersonas();
        for (auto it = personas.FirstItem(); it != personas.End(); ++it) {
            Persona persona = personas.GetItem(it);
            if (persona.GetMailServer() != m_uid)
                continue;
            // One question covers all personas that use this server: the first one found is named
            // and the loop ends.
            go = MessageBoxMsg(parent, wxOK | wxCANCEL | wxICON_INFORMATION, 0, IDS_DELETE_SMTP_PERSONA,
                               persona.GetName().c_str()) == ID_RESULT_OK;
            break;
        }
    }
    // The POP3 server goes first because its page can still refuse, and a refusal keeps this
    // server too. Example: deleting SMTP server 5 with POP3 server 9 passes 5 along, and
    // PopServerPanel::RemoveItem leaves its companion out of its questions.
    if (go && popToDelete != 0)
        go = m_mail.GetPopServersPanel().RemoveServerPage(popToDelete, m_uid);
    if (!go)
        return false;
    // Done while this server is still in the list and after the last refusal handled here, so a
    // cancelled deletion leaves the default alone.
    if (m_mail.GetDefaultSmtpUid() == m_uid)
        m_mail.GetSmtpServersPanel().PickNewDefault(m_uid);
    return XmlOptionsPanel::RemoveItem(companionPop);
}

// The handlers keep references to page and chooser and read chooser at each click, so it may be
// null now and filled later. Both must outlive the bindings, as a page and its own member do. The
// argument has to be a FolderList* variable itself: a pointer of another type would be converted
// to a temporary that is gone before the first click.
void BindFolderButtons(OptionsPanel& page, FolderList* const& chooser, int newFolderId, int browseId, int folderType)
{
    page.Bind(wxEVT_BUTTON, [&page, &chooser, folderType](wxCommandEvent&) {
        if (chooser && chooser->NewFolder(page.GetDialog(), folderType))
            page.SetModified();
    }, newFolderId);
    page.Bind(wxEVT_BUTTON, [&chooser](wxCommandEvent&) {
        if (chooser)
            chooser->Browse();
    }, browseId);
}

// ---- PopServerPanel ----

PopServerPanel::PopServerPanel(ServerOptMailData& mail, const PopServer& server)
    : PopServerHolder(server),
      XmlOptionsPanel("DLG_CONFIG_POPSERVER", PAGE_POP, PAGE_POP, m_server, IDS_POP_RENAME_CONFLICT,
                      "SPEEDMENU_POPSERVER", true, CAN_RENAME | CAN_DELETE),
      m_mail(mail),
      m_securityAvailable(IsSecuritySupportAvailable())
{
    Bind(wxEVT_BUTTON, &PopServerPanel::OnAdvanced, this, ID_ADVANCED);
    BindFolderButtons(*this, m_folders, ID_NEW_FOLDER, ID_BROWSE, 2);
}

PopServerPanel::~PopServerPanel() = default;

void PopServerPanel::OnWindowCreated()
{
    XmlOptionsPanel::OnWindowCreated();
    m_folders = InboxFolderList::InitFromDialog(GetWindow(), GetDialog(), ID_FOLDER, m_server.GetFolder());
    // The upper limit is the largest 32-bit signed value, so a number within it fits a long as
    // well as the uint32_t the server record is given.
    for (int id : {int(ID_SKIP_KBYTES), int(ID_SKIP_LINES)}) {
        if (auto* edit = FindControlOf<NumEdit>(id))
            edit->Setup(false, 0, 2147483647, 0, 0);
    }
}

void PopServerPanel::UpdateControls()
{
    XmlOptionsPanel::UpdateControls();
    if (auto* login = FindControlOf<PopLoginChoice>(ID_LOGIN)) {
        uint32_t method = m_server.GetLoginProtocol();
        // Without security support the generic method is shown as user name and password, and its
        // item is removed. CheckData stores what is shown, so the replacement is what the record
        // then gets.
        if (!m_securityAvailable) {
            if (method == LoginProtocol::POP_GENERIC)
                method = LoginProtocol::POP_USER_PASS;
            RemoveChoiceValue(*login, LoginProtocol::POP_GENERIC);
        }
        login->SelectEnum(LoginProtocol::POP(method));
    }
    SetCheck(ID_LEAVE_ON_SERVER, m_server.GetLeaveOnServer());
    SetCheck(ID_TWO_SITE, m_server.GetTwoSiteMode());
    SetCheck(ID_SKIP_LONG, m_server.GetSkipLong());
    if (auto* edit = FindControlOf<NumEdit>(ID_SKIP_KBYTES))
        edit->SetNumber(long(m_server.GetSkipLongKBytes()));
    if (auto* edit = FindControlOf<NumEdit>(ID_SKIP_LINES))
        edit->SetNumber(long(m_server.GetSkipLongLines()));
    UpdateEnabling();
}

void PopServerPanel::UpdateEnabling()
{
    const int always[] = {ID_LEAVE_ON_SERVER, ID_SKIP_LONG, ID_SKIP_COMPANION};
    EnableControls(always, std::size(always), true);
    // The two-site box depends on messages being left on the server and is disabled without that,
    // though its check mark is kept.
    EnableControl(ID_TWO_SITE, GetCheck(ID_LEAVE_ON_SERVER));
    const int skip[] = {ID_SKIP_KBYTES, ID_SKIP_LINES_LABEL, ID_SKIP_LINES};
    EnableControls(skip, std::size(skip), GetCheck(ID_SKIP_LONG));
    const int password[] = {8910, ID_PASSWORD};
    EnableControls(password, std::size(password), GetCheck(ID_SAVE_PASSWORD));
}

bool PopServerPanel::Validate()
{
    // The fields come first, so that the user is not asked for an Inbox while the page still has
    // an error to correct.
    if (!XmlOptionsPanel::Validate())
        return false;
    return EnsureInbox();
}

// Returns the chosen folder, or 0 when there is no folder manager or the choice was cancelled. It
// only picks; EnsureInbox does the storing.
uint32_t ChooseInboxCandidate(wxWindow* parent)
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders)
        return 0;
    if (!folders->HasFolderBesidesTrash()) {
        // Nothing could serve: the user picks (or makes) a folder in the chooser.
        std::vector<FolderId> chosen;
        ChooseFolderDlg chooser(parent, false, FolderSpecialEntries(), folders->GetSpecialFolder(SFR_Trash), chosen);
        return chooser.RunModal() == wxID_OK && !chosen.empty() ? chosen.front() : 0;
    }
    // This dialog runs inside its constructor, so the answer is ready on the next line.
    SelectInboxDlg select(parent);
    return select.GetFolder();
}

bool PopServerPanel::EnsureInbox()
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders)
        return true;
    // Both tests are needed: an Inbox must be set, and a folder other than the trash must exist.
    // If either fails, the user is asked.
    if (folders->HasFolderBesidesTrash() && folders->GetSpecialFolder(SFR_Inbox) != 0)
        return true;
    FolderId candidate = ChooseInboxCandidate(GetDialog());
    // Without a folder the check fails, and Validate with it.
    if (candidate == 0)
        return false;
    // The store gets its Inbox now, whatever becomes of the dialog.
    folders->SetSpecialFolder(SFR_Inbox, candidate);
    SetModified();
    return true;
}

bool PopServerPanel::CheckData()
{
    if (!GetWindow())
        return true;
    XmlOptionsPanel::CheckData();
    if (auto* login = FindControlOf<PopLoginChoice>(ID_LOGIN))
        m_server.SetLoginProtocol(uint32_t(login->GetSelectedItemData()));
    m_server.SetFolder(m_folders ? m_folders->GetFolder() : 0);
    m_server.SetLeaveOnServer(GetCheck(ID_LEAVE_ON_SERVER));
    m_server.SetTwoSiteMode(GetCheck(ID_TWO_SITE));
    m_server.SetSkipLong(GetCheck(ID_SKIP_LONG));
    // Negative numbers become 0 before the conversion; -1 would otherwise turn into 4294967295.
    auto number = [this](int id) {
        auto* edit = FindControlOf<NumEdit>(id);
        return edit ? uint32_t(std::max(0L, edit->GetNumber())) : 0u;
    };
    m_server.SetSkipLongKBytes(number(ID_SKIP_KBYTES));
    m_server.SetSkipLongLines(number(ID_SKIP_LINES));
    return true;
}

void PopServerPanel::OnAdvanced(wxCommandEvent&)
{
    // The advanced dialog's default port (995 or 110) follows the SSL box as it is now.
    m_server.SetUseSsl(GetCheck(ID_SSL));
    GenericServerAdvancedDlg dialog(GetDialog(), "DLG_POPSERVERADVANCED", HELP_POP_ADVANCED, m_server);
    if (dialog.RunModal() == wxID_OK)
        SetModified();
}

// Goes through the SMTP servers that share this one's name or depend on it, collects the answers,
// and acts only when none was a Cancel. companionSmtp is the SMTP server whose deletion led here,
// or 0. It is left out of the loop, because it is going anyway and needs neither a question nor a
// new login.
bool PopServerPanel::RemoveItem(uint32_t companionSmtp)
{
    wxWindow* parent = GetDialog();
    PopServers& pops = m_mail.GetPopServers();
    SmtpServers& smtps = m_mail.GetSmtpServers();
    const uint32_t uid = m_server.GetUid();
    const std::string name = m_server.GetName();
    bool go = true;
    bool askPopFirst = true;
    uint32_t smtpToDelete = 0;
    // What the answers do to the SMTP servers that depend on this one; applied only
    // once the deletion goes ahead, so that a Cancel later on changes nothing.
    std::vector<std::function<void()>> changes;
    for (auto it = smtps.FirstItem(); go && it != smtps.End(); ++it) {
        SmtpServer smtp = smtps.GetItem(it);
        if (smtp.GetUid() == companionSmtp)
            continue;
        if (SameName(smtp.GetName(), name)) {
            int answer = MessageBoxMsg(parent, wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, 0,
                                       IDS_DELETE_POP_WITH_SMTP, smtp.GetName().c_str());
            // An SMTP server that is to be deleted too needs no new login, so the questions below
            // are skipped for it. After a No it stays and may still depend on this server, so the
            // loop goes on to them.
            if (answer == ID_RESULT_YES) {
                if (smtpToDelete == 0)
                    smtpToDelete = smtp.GetUid();
                continue;
            }
            if (answer != ID_RESULT_NO) {
                go = false;
                break;
            }
        }
        // Both values are worked out against the list while this server is still in it; after its
        // removal the dependence could no longer be seen.
        uint32_t method = smtp.GetLoginProtocolFor(&pops);
        uint32_t popServer = smtp.GetUsablePopServer(&pops);
        if (method == LoginProtocol::SMTP_POP_FIRST && popServer == uid) {
            // Asked once for all servers of this kind. With three of them the first is named in
            // the message, and an OK records a change for each of the three.
            if (askPopFirst) {
                askPopFirst = false;
                go = MessageBoxMsg(parent, wxOK | wxCANCEL | wxICON_INFORMATION, 0, IDS_DELETE_POP_FIRST,
                                   smtp.GetName().c_str()) == ID_RESULT_OK;
            }
            if (go)
                changes.push_back([smtp]() mutable { smtp.SetLoginProtocol(LoginProtocol::SMTP_NONE); });
        }
        if (go && IsPasswordLogin(method) && smtp.GetUsePopLogin() && popServer == uid) {
            int answer = MessageBoxMsg(parent, wxYES_NO | wxCANCEL | wxICON_QUESTION, 0,
                                       IDS_DELETE_POP_BORROWED_LOGIN, smtp.GetName().c_str());
            if (answer == ID_RESULT_YES) {
                // The SMTP server keeps logging in with what it borrowed.
                changes.push_back([smtp, user = m_server.GetUsername(), save = m_server.GetSavePassword(),
                                   password = m_server.GetPassword()]() mutable {
                    smtp.SetUsePopLogin(false);
                    smtp.SetUsername(user);
                    smtp.SetSavePassword(save);
                    smtp.SetPassword(password);
                });
            } else if (answer == ID_RESULT_NO) {
                // A No means the borrowed login is not carried over. The SMTP server would have
                // nothing to log in with, so it is set to no login.
                changes.push_back([smtp]() mutable { smtp.SetLoginProtocol(LoginProtocol::SMTP_NONE); });
            } else {
                go = false;
            }
        }
    }
    // The other page can still refuse, so it is asked before any recorded change is applied.
    // Passing uid names this server as the companion, which keeps SmtpServerPanel::RemoveItem from
    // asking about it again.
    if (go && smtpToDelete != 0)
        go = m_mail.GetSmtpServersPanel().RemoveServerPage(smtpToDelete, uid);
    if (!go)
        return false;
    // Run in the order the servers were visited, and before this server's own page is removed.
    for (auto& change : changes)
        change();
    return XmlOptionsPanel::RemoveItem(companionSmtp);
}

// ---- SelectInboxDlg ----

namespace serverpages {
enum { HELP_SELECT_INBOX = 20222, ID_INBOX_FOLDER = 7838, ID_INBOX_BROWSE = 7839, ID_INBOX_NEW = 7840 };
}

// Shows itself from its own constructor, so creating the object is the whole dialog and the caller
// only reads GetFolder afterwards.
SelectInboxDlg::SelectInboxDlg(wxWindow* parent) : FDialog(parent, "DLG_SELECTINBOX", HELP_SELECT_INBOX)
{
    m_folders = FolderList::InitFromDialog(this, this, ID_INBOX_FOLDER, 0, false, false, false, true);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_folders)
            m_folders->NewFolder(this, 4);
    }, ID_INBOX_NEW);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_folders)
            m_folders->Browse();
    }, ID_INBOX_BROWSE);
    // The chooser and its button handlers have to be set up above, because RunModal does not
    // return until the dialog is closed. m_folder is set only on OK.
    if (RunModal() == wxID_OK && m_folders)
        m_folder = m_folders->GetFolder();
}

SelectInboxDlg::~SelectInboxDlg() = default;
