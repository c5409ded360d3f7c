#include "accounts/ServerPages.h"

#include "accounts/HostField.h"
#include "accounts/ServerOptDlg.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "browser/FolderChoosers.h"
#include "platform/SecuritySupport.h"
#include "sessions/ui/MailServerEnums.h"
#include "sessions/ui/NewsServerEnums.h"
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

namespace serverpages {

enum : uint32_t {
    IDS_NO_SERVER_NAME = 11779,
    IDS_PRIORITY_CHANNELS = 11879,
    IDS_NO_HOST = 12324,
    IDS_NO_USER = 12325,
    IDS_NO_PASSWORD = 12326,
};

// Takes the item of that value out of the choice; a choice filled anew has none left.
void RemoveChoiceValue(FChoice& choice, uint32_t value)
{
    int n = choice.FindItemData(ItemValue(value));
    if (n >= 0 && choice.GetItemDataAt(n) == ItemValue(value))
        choice.Delete(unsigned(n));
}

std::string Limited(const std::string& text, size_t maximum)
{
    return text.size() > maximum ? text.substr(0, maximum) : text;
}

} // namespace serverpages

using namespace serverpages;

// ---- XmlOptionsPanel ----

XmlOptionsPanel::XmlOptionsPanel(const char* layoutName, int helpId, int pageId, GenericServer& item,
                                 uint32_t renameConflictMessage, const char* contextMenu, bool hasSsl,
                                 unsigned abilities)
    : ChildOptionsPanel(layoutName, helpId, pageId, abilities, item.GetUid(), contextMenu),
      m_item(item),
      m_renameConflictMessage(renameConflictMessage),
      m_hasSsl(hasSsl)
{
    Bind(wxEVT_CHECKBOX, &XmlOptionsPanel::OnCommandEvent, this);
    Bind(wxEVT_TEXT, &XmlOptionsPanel::OnCommandEvent, this);
    Bind(wxEVT_CHOICE, &XmlOptionsPanel::OnCommandEvent, this);
    Bind(wxEVT_RADIOBOX, &XmlOptionsPanel::OnCommandEvent, this);
    Bind(wxEVT_MENU, &XmlOptionsPanel::OnToggleCommand, this, CMD_TOGGLE_ENABLED);
    Bind(wxEVT_UPDATE_UI, &XmlOptionsPanel::OnToggleUpdate, this, CMD_TOGGLE_ENABLED);
}

void XmlOptionsPanel::OnWindowCreated()
{
    m_headingFormat = GetControlText(ID_HEADING);
    SetControlTextLiteral(ID_HEADING, FormatLabel());
    if (auto* host = FindControlOf<FEdit>(ID_HOST))
        host->Setup(false, true, kHostMax);
    if (auto* user = FindControlOf<FEdit>(ID_USERNAME))
        user->Setup(false, true, kUserMax);
    // A password is taken as typed: blanks may belong to it.
    if (auto* password = FindControlOf<FEdit>(ID_PASSWORD))
        password->Setup(false, false, kUserMax);
}

void XmlOptionsPanel::UpdateControls()
{
    m_filling = true;
    SetCheck(ID_ENABLED, m_item.IsEnabled());
    SetEditText(ID_HOST, Limited(m_item.GetHost(), kHostMax), kHostMax);
    if (m_hasSsl)
        SetCheck(ID_SSL, m_item.GetUseSsl());
    SetEditText(ID_USERNAME, Limited(m_item.GetUsername(), kUserMax), kUserMax);
    SetCheck(ID_SAVE_PASSWORD, m_item.GetSavePassword());
    std::string password = m_item.GetPassword();
    if (password.empty() && !m_item.GetSavePassword())
        password = m_typedPassword;
    SetEditText(ID_PASSWORD, Limited(password, kUserMax), kUserMax);
    m_filling = false;
}

bool XmlOptionsPanel::Validate()
{
    if (!GetWindow())
        return true;
    if (Trim(GetControlText(ID_HOST)).empty()) {
        ComplainAndFocus(ID_HOST, IDS_NO_HOST);
        return false;
    }
    if (ReadHostField(*this, ID_HOST).error)
        return false;
    wxWindow* user = FindControl(ID_USERNAME);
    if (user && user->IsEnabled() && Trim(GetControlText(ID_USERNAME)).empty()) {
        ComplainAndFocus(ID_USERNAME, IDS_NO_USER);
        return false;
    }
    // The password as typed: one of blanks is a password.
    wxWindow* password = FindControl(ID_PASSWORD);
    if (password && password->IsEnabled() && GetControlText(ID_PASSWORD).empty()) {
        ComplainAndFocus(ID_PASSWORD, IDS_NO_PASSWORD);
        return false;
    }
    return OptionsPanel::Validate();
}

bool XmlOptionsPanel::CheckData()
{
    if (!GetWindow())
        return true;
    m_item.SetEnabled(GetCheck(ID_ENABLED));
    // A port typed after the host becomes the server's custom port; the field keeps
    // the host alone.
    const std::string typed = Trim(GetControlText(ID_HOST));
    HostPortInput input = SplitHostPort(typed);
    m_item.SetHost(input.error ? typed : input.host);
    if (!input.error && input.port) {
        m_item.SetPort(true, input.port);
        m_filling = true;
        SetEditText(ID_HOST, Limited(input.host, kHostMax), kHostMax);
        m_filling = false;
    }
    if (m_hasSsl)
        m_item.SetUseSsl(GetCheck(ID_SSL));
    m_item.SetUsername(Trim(GetControlText(ID_USERNAME)));
    bool save = GetCheck(ID_SAVE_PASSWORD);
    m_item.SetSavePassword(save);
    m_typedPassword = GetControlText(ID_PASSWORD);
    m_item.SetPassword(save ? m_typedPassword : std::string());
    return true;
}

std::string XmlOptionsPanel::GetTitle() const { return m_item.GetName(); }

std::string XmlOptionsPanel::FormatLabel() const
{
    if (m_headingFormat.find("%s") == std::string::npos)
        return m_item.GetName();
    return Format(m_headingFormat.c_str(), m_item.GetName().c_str());
}

bool XmlOptionsPanel::Rename(const std::string& name)
{
    wxWindow* parent = GetDialog();
    if (name.empty()) {
        MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, IDS_NO_SERVER_NAME);
        return false;
    }
    if (!m_item.RenameIfUnique(name)) {
        MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, m_renameConflictMessage, name.c_str());
        return false;
    }
    if (GetWindow())
        SetControlTextLiteral(ID_HEADING, FormatLabel());
    SetModified();
    return true;
}

bool XmlOptionsPanel::RemoveItem(uint32_t)
{
    m_item.Remove();
    return true;
}

bool XmlOptionsPanel::Delete() { return RemoveItem(0); }

void XmlOptionsPanel::SetServerEnabled(bool on)
{
    m_item.SetEnabled(on);
    if (GetWindow()) {
        m_filling = true;
        SetCheck(ID_ENABLED, on);
        m_filling = false;
    }
    SetItemEnabled(on);
}

void XmlOptionsPanel::ToggleEnabled()
{
    bool on = GetWindow() ? !GetCheck(ID_ENABLED) : !m_item.IsEnabled();
    SetServerEnabled(on);
    SetModified();
}

void XmlOptionsPanel::OnControlChanged(int id)
{
    if (id == ID_ENABLED)
        SetItemEnabled(GetCheck(ID_ENABLED));
    UpdateEnabling();
}

void XmlOptionsPanel::OnCommandEvent(wxCommandEvent& event)
{
    event.Skip();
    if (m_filling || !GetWindow())
        return;
    SetModified();
    OnControlChanged(event.GetId());
}

void XmlOptionsPanel::OnToggleCommand(wxCommandEvent&) { ToggleEnabled(); }

void XmlOptionsPanel::OnToggleUpdate(wxUpdateUIEvent& event)
{
    event.Enable(true);
    event.Check(GetWindow() ? GetCheck(ID_ENABLED) : m_item.IsEnabled());
}

// ---- NewsServerPanel ----

namespace serverpages {

constexpr int kLoginControls[] = {7067, 8907, XmlOptionsPanel::ID_USERNAME, XmlOptionsPanel::ID_SAVE_PASSWORD};
constexpr int kPasswordControls[] = {8910, XmlOptionsPanel::ID_PASSWORD};
constexpr int kChannelControls[] = {7072, NewsServerPanel::ID_MAX_CHANNELS, 7074, NewsServerPanel::ID_PRIORITY_CHANNELS};

struct NumberField {
    int id;
    int32_t minimum, maximum;
};
constexpr NumberField kNumberFields[] = {
    {NewsServerPanel::ID_IDLE_TIMEOUT, 0, 100000},
    {NewsServerPanel::ID_KEEP_ALIVE_PERIOD, 0, 10000},
    {NewsServerPanel::ID_MAX_CHANNELS, 1, 100},
    {NewsServerPanel::ID_PRIORITY_CHANNELS, 0, 100},
};

} // namespace serverpages

NewsServerPanel::NewsServerPanel(const NewsServer& server)
    : NewsServerHolder(server),
      XmlOptionsPanel("DLG_SERVEROPT_NEWSSERVER", 20406, 20406, m_server, 11782, "SPEEDMENU_NEWSSERVER", true,
                      CAN_RENAME | CAN_DELETE)
{
    Bind(wxEVT_BUTTON, &NewsServerPanel::OnAdvanced, this, ID_ADVANCED);
}

void NewsServerPanel::OnWindowCreated()
{
    XmlOptionsPanel::OnWindowCreated();
    for (const NumberField& field : kNumberFields) {
        if (auto* edit = FindControlOf<NumEdit>(field.id))
            edit->Setup(false, field.minimum, field.maximum, 0, 0);
    }
    EnableControls(kChannelControls, std::size(kChannelControls), true);
}

void NewsServerPanel::UpdateControls()
{
    XmlOptionsPanel::UpdateControls();
    if (auto* login = FindControlOf<NntpLoginChoice>(ID_LOGIN)) {
        uint32_t method = m_server.GetLoginProtocol();
        if (!IsSecuritySupportAvailable()) {
            // The method that needs an authentication package cannot work here: the
            // page shows no login, and stores that once the user has seen it.
            if (method == LoginProtocol::NNTP_GENERIC)
                method = LoginProtocol::NNTP_NONE;
            RemoveChoiceValue(*login, LoginProtocol::NNTP_GENERIC);
        }
        login->SelectEnum(LoginProtocol::NNTP(method));
    }
    SetCheck(ID_AUTO_DISCONNECT, m_server.GetAutoDisconnect());
    SetCheck(ID_KEEP_ALIVE, m_server.GetSendKeepAliveMsgs());
    SetCheck(ID_AUTO_ADJUST, m_server.GetAutoAdjustMaxChannels());
    const std::pair<int, long> numbers[] = {
        {ID_IDLE_TIMEOUT, long(m_server.GetIdleTimeout())},
        {ID_KEEP_ALIVE_PERIOD, long(m_server.GetKeepAlivePeriod())},
        {ID_MAX_CHANNELS, long(m_server.GetMaxChannels())},
        {ID_PRIORITY_CHANNELS, long(m_server.GetPriorityChannels())},
    };
    for (auto [id, value] : numbers) {
        if (auto* edit = FindControlOf<NumEdit>(id))
            edit->SetNumber(value);
    }
    UpdateEnabling();
}

void NewsServerPanel::UpdateEnabling()
{
    auto* login = FindControlOf<NntpLoginChoice>(ID_LOGIN);
    uint32_t method = login ? uint32_t(login->GetSelectedItemData()) : 0;
    bool withLogin = method == 1 || method == 2;
    EnableControls(kLoginControls, std::size(kLoginControls), withLogin);
    EnableControls(kPasswordControls, std::size(kPasswordControls), withLogin && GetCheck(ID_SAVE_PASSWORD));
    EnableControl(ID_IDLE_TIMEOUT, GetCheck(ID_AUTO_DISCONNECT));
    EnableControl(ID_KEEP_ALIVE_PERIOD, GetCheck(ID_KEEP_ALIVE));
}

void NewsServerPanel::OnControlChanged(int id) { XmlOptionsPanel::OnControlChanged(id); }

bool NewsServerPanel::Validate()
{
    if (!XmlOptionsPanel::Validate())
        return false;
    auto* maximum = FindControlOf<NumEdit>(ID_MAX_CHANNELS);
    auto* priority = FindControlOf<NumEdit>(ID_PRIORITY_CHANNELS);
    if (maximum && priority && priority->GetNumber() >= maximum->GetNumber()) {
        ComplainAndFocus(ID_PRIORITY_CHANNELS, IDS_PRIORITY_CHANNELS);
        return false;
    }
    return true;
}

bool NewsServerPanel::CheckData()
{
    if (!GetWindow())
        return true;
    XmlOptionsPanel::CheckData();
    auto* login = FindControlOf<NntpLoginChoice>(ID_LOGIN);
    uint32_t method = login ? uint32_t(login->GetSelectedItemData()) : 0;
    if (m_server.GetLoginProtocol() == LoginProtocol::NNTP_GENERIC && method != LoginProtocol::NNTP_GENERIC &&
        !IsSecuritySupportAvailable())
        StartLog::Write(Format("News server %u: login method 2 needs security support; stored as %u",
                               unsigned(m_server.GetUid()), unsigned(method)));
    m_server.SetLoginProtocol(method);
    m_server.SetAutoDisconnect(GetCheck(ID_AUTO_DISCONNECT));
    m_server.SetSendKeepAliveMsgs(GetCheck(ID_KEEP_ALIVE));
    m_server.SetAutoAdjustMaxChannels(GetCheck(ID_AUTO_ADJUST));
    // Numbers are stored as typed; the server's getters cap them when read.
    auto number = [this](int id) {
        auto* edit = FindControlOf<NumEdit>(id);
        return edit ? uint32_t(std::max(0L, edit->GetNumber())) : 0u;
    };
    m_server.SetIdleTimeout(number(ID_IDLE_TIMEOUT));
    m_server.SetKeepAlivePeriod(number(ID_KEEP_ALIVE_PERIOD));
    m_server.SetMaxChannels(number(ID_MAX_CHANNELS));
    m_server.SetPriorityChannels(number(ID_PRIORITY_CHANNELS));
    return true;
}

void NewsServerPanel::OnAdvanced(wxCommandEvent&)
{
    // The advanced dialog's default port follows the SSL box as it is now.
    m_server.SetUseSsl(GetCheck(ID_SSL));
    NewsServerAdvancedDlg dialog(GetDialog(), m_server);
    if (dialog.RunModal() == wxID_OK)
        SetModified();
}

// ---- NewsServerAdvancedDlg ----

namespace serverpages {

enum { ID_NEWS_CUSTOM_PORT = 7078, ID_NEWS_PORT = 7079, ID_NEWS_PORT_LABEL = 7080 };

struct NewsSwitch {
    int id;
    bool (NewsServer::*get)() const;
    void (NewsServer::*set)(bool);
};
constexpr NewsSwitch kNewsSwitches[] = {
    {7081, &NewsServer::GetRecordGaps, &NewsServer::SetRecordGaps},
    {7082, &NewsServer::GetListgroupBusted, &NewsServer::SetListgroupBusted},
    {7083, &NewsServer::GetXHdrOnly, &NewsServer::SetXHdrOnly},
    {7090, &NewsServer::GetBinSearch, &NewsServer::SetBinSearch},
    {7091, &NewsServer::GetCompressedHeaders, &NewsServer::SetCompressedHeaders},
    {7092, &NewsServer::GetXHdrForCompressed, &NewsServer::SetXHdrForCompressed},
    {7093, &NewsServer::GetGetBodiesByMsgId, &NewsServer::SetGetBodiesByMsgId},
};

// The port shown: the custom port when one is set, else the default of the kind and
// its SSL setting.
uint32_t ShownPort(const GenericServer& server)
{
    return server.GetUseCustomPort() ? server.GetPort() : server.GetDefaultPort();
}

} // namespace serverpages

NewsServerAdvancedDlg::NewsServerAdvancedDlg(wxWindow* parent, NewsServer& server)
    : FDialog(parent, "DLG_NEWSSERVERADVANCED", 20460), m_server(server)
{
    if (auto* port = FindControlOf<NumEdit>(ID_NEWS_PORT))
        port->Setup(false, 1, 65535, 0, 0);
    for (int id : {int(ID_NEWS_CUSTOM_PORT), 7081, 7091})
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { e.Skip(); UpdateEnabling(); }, id);
}

bool NewsServerAdvancedDlg::TransferDataToWindow()
{
    SetCheck(ID_NEWS_CUSTOM_PORT, m_server.GetUseCustomPort());
    if (auto* port = FindControlOf<NumEdit>(ID_NEWS_PORT))
        port->SetNumber(long(ShownPort(m_server)));
    for (const NewsSwitch& s : kNewsSwitches)
        SetCheck(s.id, (m_server.*s.get)());
    UpdateEnabling();
    return true;
}

void NewsServerAdvancedDlg::UpdateEnabling()
{
    bool custom = GetCheck(ID_NEWS_CUSTOM_PORT);
    EnableControl(ID_NEWS_PORT, custom);
    EnableControl(ID_NEWS_PORT_LABEL, custom);
    EnableControl(7082, GetCheck(7081));
    EnableControl(7092, GetCheck(7091));
}

bool NewsServerAdvancedDlg::TransferDataFromWindow()
{
    auto* port = FindControlOf<NumEdit>(ID_NEWS_PORT);
    m_server.SetPort(GetCheck(ID_NEWS_CUSTOM_PORT), port ? uint32_t(std::max(0L, port->GetNumber())) : 0);
    for (const NewsSwitch& s : kNewsSwitches)
        (m_server.*s.set)(GetCheck(s.id));
    return true;
}

// ---- GenericServerAdvancedDlg ----

namespace serverpages {
enum { ID_GENERIC_CUSTOM_PORT = 7104, ID_GENERIC_PORT = 7105, ID_GENERIC_PORT_LABEL = 7106 };
}

GenericServerAdvancedDlg::GenericServerAdvancedDlg(wxWindow* parent, const char* layoutName, int helpId,
                                                   GenericServer& server)
    : FDialog(parent, layoutName, helpId), m_server(server)
{
    if (auto* port = FindControlOf<NumEdit>(ID_GENERIC_PORT))
        port->Setup(false, 1, 65535, 0, 0);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { e.Skip(); UpdateEnabling(); }, ID_GENERIC_CUSTOM_PORT);
}

bool GenericServerAdvancedDlg::TransferDataToWindow()
{
    SetCheck(ID_GENERIC_CUSTOM_PORT, m_server.GetUseCustomPort());
    if (auto* port = FindControlOf<NumEdit>(ID_GENERIC_PORT))
        port->SetNumber(long(ShownPort(m_server)));
    UpdateEnabling();
    return true;
}

void GenericServerAdvancedDlg::UpdateEnabling()
{
    bool custom = GetCheck(ID_GENERIC_CUSTOM_PORT);
    EnableControl(ID_GENERIC_PORT, custom);
    EnableControl(ID_GENERIC_PORT_LABEL, custom);
}

bool GenericServerAdvancedDlg::TransferDataFromWindow()
{
    auto* port = FindControlOf<NumEdit>(ID_GENERIC_PORT);
    m_server.SetPort(GetCheck(ID_GENERIC_CUSTOM_PORT), port ? uint32_t(std::max(0L, port->GetNumber())) : 0);
    return true;
}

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

bool IsPasswordLogin(uint32_t method)
{
    return method == LoginProtocol::SMTP_AUTH_LOGIN || method == LoginProtocol::SMTP_GENERIC;
}

bool SameName(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

} // namespace serverpages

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
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_mail.GetDefaultSmtpUid() != m_uid); },
         CMD_MAKE_DEFAULT);
}

void SmtpServerPanel::OnWindowCreated()
{
    XmlOptionsPanel::OnWindowCreated();
    if (auto* pops = FindControlOf<FChoice>(ID_POP_SERVER)) {
        PopServers& list = m_mail.GetPopServers();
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
    SetCheck(ID_USE_POP_LOGIN, m_server.GetUsePopLogin() && m_server.GetUsablePopServer(&pops) != 0);
    if (auto* choice = FindControlOf<FChoice>(ID_POP_SERVER)) {
        // The first server when the stored one is not in the list.
        int at = choice->FindItemData(ItemValue(m_server.GetUsablePopServer(&pops)));
        if (at >= 0)
            choice->SetSelection(at);
    }
    m_offerSslUpgrade = (sslMode == LoginProtocol::SMTPSSL_NONE || sslMode == LoginProtocol::SMTPSSL_STARTTLS) &&
                        method == LoginProtocol::SMTP_NONE;
    UpdateEnabling();
}

void SmtpServerPanel::UpdateEnabling()
{
    uint32_t method = SelectedLogin();
    bool hasPops = m_mail.HasPopServers();
    bool passwordLogin = IsPasswordLogin(method);
    bool popFirst = method == LoginProtocol::SMTP_POP_FIRST && hasPops;
    EnableControl(ID_LOGIN_GROUP, passwordLogin || popFirst);
    EnableControl(ID_USE_POP_LOGIN, passwordLogin && hasPops);
    bool usePop = passwordLogin && GetCheck(ID_USE_POP_LOGIN);
    EnableControl(ID_POP_SERVER_LABEL, usePop || popFirst);
    EnableControl(ID_POP_SERVER, usePop || popFirst);
    bool ownLogin = passwordLogin && !usePop;
    const int login[] = {8907, ID_USERNAME, ID_SAVE_PASSWORD};
    EnableControls(login, std::size(login), ownLogin);
    const int password[] = {8910, ID_PASSWORD};
    EnableControls(password, std::size(password), ownLogin && GetCheck(ID_SAVE_PASSWORD));
    EnableControlKeepFocus(ID_MAKE_DEFAULT, m_mail.GetDefaultSmtpUid() != m_uid, ID_ENABLED);
}

bool SmtpServerPanel::CheckData()
{
    if (!GetWindow())
        return true;
    XmlOptionsPanel::CheckData();
    m_server.SetSslMode(SelectedSslMode());
    m_server.SetLoginProtocol(SelectedLogin());
    m_server.SetUsePopLogin(GetCheck(ID_USE_POP_LOGIN));
    auto* pops = FindControlOf<FChoice>(ID_POP_SERVER);
    m_server.SetPopServer(pops && pops->GetSelection() != wxNOT_FOUND ? uint32_t(pops->GetSelectedItemData()) : 0);
    return true;
}

void SmtpServerPanel::OnControlChanged(int id)
{
    if (id == ID_LOGIN)
        OnLoginChanged();
    else
        XmlOptionsPanel::OnControlChanged(id);
}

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
    if (auto* choice = FindControlOf<SmtpSslModeChoice>(ID_SSL_MODE))
        choice->SelectEnum(LoginProtocol::SMTPSSLMODE(mode));
    UpdateEnabling();
    SetModified();
}

void SmtpServerPanel::OnMakeDefault()
{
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

bool SmtpServerPanel::RemoveItem(uint32_t companionPop)
{
    wxWindow* parent = GetDialog();
    SmtpServers& smtps = m_mail.GetSmtpServers();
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
            go = MessageBoxMsg(parent, wxOK | wxCANCEL | wxICON_INFORMATION, 0, IDS_DELETE_SMTP_PERSONA,
                               persona.GetName().c_str()) == ID_RESULT_OK;
            break;
        }
    }
    if (go && popToDelete != 0)
        go = m_mail.GetPopServersPanel().RemoveServerPage(popToDelete, m_uid);
    if (!go)
        return false;
    if (m_mail.GetDefaultSmtpUid() == m_uid)
        m_mail.GetSmtpServersPanel().PickNewDefault(m_uid);
    return XmlOptionsPanel::RemoveItem(companionPop);
}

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
    EnableControl(ID_TWO_SITE, GetCheck(ID_LEAVE_ON_SERVER));
    const int skip[] = {ID_SKIP_KBYTES, ID_SKIP_LINES_LABEL, ID_SKIP_LINES};
    EnableControls(skip, std::size(skip), GetCheck(ID_SKIP_LONG));
    const int password[] = {8910, ID_PASSWORD};
    EnableControls(password, std::size(password), GetCheck(ID_SAVE_PASSWORD));
}

bool PopServerPanel::Validate()
{
    if (!XmlOptionsPanel::Validate())
        return false;
    return EnsureInbox();
}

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
    SelectInboxDlg select(parent);
    return select.GetFolder();
}

bool PopServerPanel::EnsureInbox()
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders)
        return true;
    if (folders->HasFolderBesidesTrash() && folders->GetSpecialFolder(SFR_Inbox) != 0)
        return true;
    FolderId candidate = ChooseInboxCandidate(GetDialog());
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
        uint32_t method = smtp.GetLoginProtocolFor(&pops);
        uint32_t popServer = smtp.GetUsablePopServer(&pops);
        if (method == LoginProtocol::SMTP_POP_FIRST && popServer == uid) {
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
                changes.push_back([smtp]() mutable { smtp.SetLoginProtocol(LoginProtocol::SMTP_NONE); });
            } else {
                go = false;
            }
        }
    }
    if (go && smtpToDelete != 0)
        go = m_mail.GetSmtpServersPanel().RemoveServerPage(smtpToDelete, uid);
    if (!go)
        return false;
    for (auto& change : changes)
        change();
    return XmlOptionsPanel::RemoveItem(companionSmtp);
}

// ---- SelectInboxDlg ----

namespace serverpages {
enum { HELP_SELECT_INBOX = 20222, ID_INBOX_FOLDER = 7838, ID_INBOX_BROWSE = 7839, ID_INBOX_NEW = 7840 };
}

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
    if (RunModal() == wxID_OK && m_folders)
        m_folder = m_folders->GetFolder();
}

SelectInboxDlg::~SelectInboxDlg() = default;
