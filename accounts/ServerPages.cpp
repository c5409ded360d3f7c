/*
 * Moves the settings of one server between its record and the controls of an option page or an
 * advanced dialog. On a page, UpdateControls fills the controls, Validate refuses incomplete input
 * and CheckData writes the controls back; the news page extends these steps and runs the base step
 * first. Control events meet in OnCommandEvent, which marks the dialog changed and lets
 * OnControlChanged adjust the enabling, unless m_filling says that the page itself is writing. The
 * advanced dialogs work on the record they are handed, so the news dialog edits the very record
 * its page holds.
 */
#include "accounts/ServerPages.h"

#include "accounts/HostField.h"
#include "accounts/ServerOptDlg.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "platform/SecuritySupport.h"
#include "sessions/ui/NewsServerEnums.h"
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

// With a maximum of 256, a text of 300 characters keeps its first 256; one of exactly 256 passes
// unchanged.
std::string Limited(const std::string& text, size_t maximum)
{
    return text.size() > maximum ? text.substr(0, maximum) : text;
}

} // namespace serverpages

using namespace serverpages;

// ---- XmlOptionsPanel ----

void XmlOptionsPanel::RemoveChoiceValue(FChoice& choice, uint32_t value)
{
    // The index alone is not taken as proof of a match: the item's data must equal the value too,
    // so a value that was already removed takes no other item with it.
    int n = choice.FindItemData(ItemValue(value));
    if (n >= 0 && choice.GetItemDataAt(n) == ItemValue(value))
        choice.Delete(unsigned(n));
}

// The uid is read from item during construction and the reference is kept, so a derived page must
// have built its record before this base.
XmlOptionsPanel::XmlOptionsPanel(const char* layoutName, int helpId, int pageId, GenericServer& item,
                                 uint32_t renameConflictMessage, const char* contextMenu, bool hasSsl,
                                 unsigned abilities)
    : ChildOptionsPanel(layoutName, helpId, pageId, abilities, item.GetUid(), contextMenu),
      m_item(item),
      m_renameConflictMessage(renameConflictMessage),
      m_hasSsl(hasSsl)
{
    // Bound without an id, so command events that travel up from the page's controls share one
    // handler and a new control needs no binding of its own.
    Bind(wxEVT_CHECKBOX, &XmlOptionsPanel::OnCommandEvent, this);
    Bind(wxEVT_TEXT, &XmlOptionsPanel::OnCommandEvent, this);
    Bind(wxEVT_CHOICE, &XmlOptionsPanel::OnCommandEvent, this);
    Bind(wxEVT_RADIOBOX, &XmlOptionsPanel::OnCommandEvent, this);
    Bind(wxEVT_MENU, &XmlOptionsPanel::OnToggleCommand, this, CMD_TOGGLE_ENABLED);
    Bind(wxEVT_UPDATE_UI, &XmlOptionsPanel::OnToggleUpdate, this, CMD_TOGGLE_ENABLED);
}

void XmlOptionsPanel::OnWindowCreated()
{
    // The layout's text is the pattern for the heading. It is kept before the next line overwrites
    // it, because Rename has to format the heading again with another name.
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
    // Writing to a control can raise the same events as a user's input. Under this flag
    // OnCommandEvent ignores them, so merely showing a page does not mark the dialog changed.
    m_filling = true;
    SetCheck(ID_ENABLED, m_item.IsEnabled());
    SetEditText(ID_HOST, Limited(m_item.GetHost(), kHostMax), kHostMax);
    if (m_hasSsl)
        SetCheck(ID_SSL, m_item.GetUseSsl());
    SetEditText(ID_USERNAME, Limited(m_item.GetUsername(), kUserMax), kUserMax);
    SetCheck(ID_SAVE_PASSWORD, m_item.GetSavePassword());
    // With the save box off, CheckData leaves the record's password empty, so the text comes from
    // m_typedPassword. If "abc" is typed with the box off, the record holds "" and the next
    // filling still shows "abc".
    std::string password = m_item.GetPassword();
    if (password.empty() && !m_item.GetSavePassword())
        password = m_typedPassword;
    SetEditText(ID_PASSWORD, Limited(password, kUserMax), kUserMax);
    m_filling = false;
}

bool XmlOptionsPanel::Validate()
{
    // A page without a window has no controls to check, and it must not block the dialog.
    if (!GetWindow())
        return true;
    if (Trim(GetControlText(ID_HOST)).empty()) {
        ComplainAndFocus(ID_HOST, IDS_NO_HOST);
        return false;
    }
    if (ReadHostField(*this, ID_HOST).error)
        return false;
    // A user name is asked for only while its field is enabled, so UpdateEnabling also decides
    // what is required here. The same holds for the password below.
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
    // Without a window there is nothing to read, and the record keeps its values.
    if (!GetWindow())
        return true;
    m_item.SetEnabled(GetCheck(ID_ENABLED));
    // A port typed after the host becomes the server's custom port; the field keeps
    // the host alone.
    const std::string typed = Trim(GetControlText(ID_HOST));
    // For a text such as host:1190 the record gets the host alone, the custom port is switched on
    // with 1190, and the field is rewritten without the port. Without a typed port, input.port is
    // 0 and the port settings stay as they are. A text that cannot be split is stored as typed.
    HostPortInput input = SplitHostPort(typed);
    m_item.SetHost(input.error ? typed : input.host);
    if (!input.error && input.port) {
        m_item.SetPort(true, input.port);
        // The field is rewritten by the page and not by the user, so the change must not reach
        // OnCommandEvent.
        m_filling = true;
        SetEditText(ID_HOST, Limited(input.host, kHostMax), kHostMax);
        m_filling = false;
    }
    if (m_hasSsl)
        m_item.SetUseSsl(GetCheck(ID_SSL));
    m_item.SetUsername(Trim(GetControlText(ID_USERNAME)));
    bool save = GetCheck(ID_SAVE_PASSWORD);
    m_item.SetSavePassword(save);
    // The typed text is kept whatever the box says; the record gets it only with the box on and is
    // otherwise emptied.
    m_typedPassword = GetControlText(ID_PASSWORD);
    m_item.SetPassword(save ? m_typedPassword : std::string());
    return true;
}

std::string XmlOptionsPanel::GetTitle() const { return m_item.GetName(); }

// A heading "Server %s" and the name "Home" give "Server Home". A pattern without %s gives the
// name alone, and so does the empty pattern before the window has been created.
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
    // The derived page hands in the conflict message, since the wording depends on the kind of
    // server. On refusal neither the heading nor the changed mark is touched.
    if (!m_item.RenameIfUnique(name)) {
        MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, m_renameConflictMessage, name.c_str());
        return false;
    }
    if (GetWindow())
        SetControlTextLiteral(ID_HEADING, FormatLabel());
    SetModified();
    return true;
}

// The companion uid is ignored here; pages whose server can have a partner override this method.
bool XmlOptionsPanel::RemoveItem(uint32_t)
{
    m_item.Remove();
    return true;
}

// Goes through the virtual RemoveItem, so a page that must settle dependent servers first does so
// on a plain delete too.
bool XmlOptionsPanel::Delete() { return RemoveItem(0); }

// Brings the record, the check box and the tree mark into line but does not mark the dialog
// changed; ToggleEnabled does that after the call.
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
    // A click on the check box reaches the record only in CheckData, so while the window exists
    // the box holds the newer state.
    bool on = GetWindow() ? !GetCheck(ID_ENABLED) : !m_item.IsEnabled();
    SetServerEnabled(on);
    SetModified();
}

void XmlOptionsPanel::OnControlChanged(int id)
{
    // The tree mark follows the click at once, while the record waits for CheckData.
    if (id == ID_ENABLED)
        SetItemEnabled(GetCheck(ID_ENABLED));
    UpdateEnabling();
}

void XmlOptionsPanel::OnCommandEvent(wxCommandEvent& event)
{
    // Skipping first lets other handlers of the same event run, whether or not this one goes on.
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
    // Reads the state from the same source as ToggleEnabled, so the command inverts just what the
    // menu shows.
    event.Check(GetWindow() ? GetCheck(ID_ENABLED) : m_item.IsEnabled());
}

// ---- NewsServerPanel ----

namespace serverpages {

constexpr int kLoginControls[] = {7067, 8907, XmlOptionsPanel::ID_USERNAME, XmlOptionsPanel::ID_SAVE_PASSWORD};
// Kept apart from kLoginControls because the password also depends on the save box.
constexpr int kPasswordControls[] = {8910, XmlOptionsPanel::ID_PASSWORD};
constexpr int kChannelControls[] = {7072, NewsServerPanel::ID_MAX_CHANNELS, 7074, NewsServerPanel::ID_PRIORITY_CHANNELS};

struct NumberField {
    int id;
    int32_t minimum, maximum;
};
// The limits fit the rule in Validate: a maximum of 1 channel still allows 0 priority channels.
constexpr NumberField kNumberFields[] = {
    {NewsServerPanel::ID_IDLE_TIMEOUT, 0, 100000},
    {NewsServerPanel::ID_KEEP_ALIVE_PERIOD, 0, 10000},
    {NewsServerPanel::ID_MAX_CHANNELS, 1, 100},
    {NewsServerPanel::ID_PRIORITY_CHANNELS, 0, 100},
};

} // namespace serverpages

// Bases are built in the order of the class declaration, so NewsServerHolder must stay ahead of
// XmlOptionsPanel there; m_server would otherwise be used before it exists.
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
        // The method is replaced before its item is removed, so SelectEnum below is not asked for
        // an item that has just gone.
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
    // Comes last because it reads the choice and the check boxes filled above.
    UpdateEnabling();
}

void NewsServerPanel::UpdateEnabling()
{
    auto* login = FindControlOf<NntpLoginChoice>(ID_LOGIN);
    uint32_t method = login ? uint32_t(login->GetSelectedItemData()) : 0;
    // With method 1 and the save box off, the user name is enabled and the password is not, so
    // Validate asks for the first and not for the second. With method 0 it asks for neither.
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
    // The priority channels must stay below the maximum, which leaves at least one other channel:
    // with a maximum of 4, 3 passes and 4 is refused.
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
    // Compares with the method still in the record, so this has to run before SetLoginProtocol
    // replaces it.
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
        // A negative number becomes 0 before the cast, since -1 would turn into 4294967295 as an
        // unsigned value. A missing field counts as 0.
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
    // The dialog works on the page's own record, so after OK only the changed mark is left to set.
    if (dialog.RunModal() == wxID_OK)
        SetModified();
}

// ---- NewsServerAdvancedDlg ----

namespace serverpages {

enum { ID_NEWS_CUSTOM_PORT = 7078, ID_NEWS_PORT = 7079, ID_NEWS_PORT_LABEL = 7080 };

// Pairs a check box with the getter and setter of its setting, so that loading and storing run
// over the same table and cannot get out of step.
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
    // These are the boxes that UpdateEnabling reads. The cast gives the braced list a single
    // element type, without which the loop would not compile.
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
    // In wxWidgets, setting a check box from code raises no wxEVT_CHECKBOX, so the dependent
    // controls are brought into line by hand.
    UpdateEnabling();
    return true;
}

void NewsServerAdvancedDlg::UpdateEnabling()
{
    bool custom = GetCheck(ID_NEWS_CUSTOM_PORT);
    EnableControl(ID_NEWS_PORT, custom);
    EnableControl(ID_NEWS_PORT_LABEL, custom);
    // Box 7082 can be changed only while 7081 is ticked, and 7092 only while 7091 is. A disabled
    // box keeps its tick, and TransferDataFromWindow still stores it.
    EnableControl(7082, GetCheck(7081));
    EnableControl(7092, GetCheck(7091));
}

bool NewsServerAdvancedDlg::TransferDataFromWindow()
{
    auto* port = FindControlOf<NumEdit>(ID_NEWS_PORT);
    // The number is handed over even with the custom-port box off; the first argument tells
    // SetPort which case it is.
    m_server.SetPort(GetCheck(ID_NEWS_CUSTOM_PORT), port ? uint32_t(std::max(0L, port->GetNumber())) : 0);
    for (const NewsSwitch& s : kNewsSwitches)
        (m_server.*s.set)(GetCheck(s.id));
    return true;
}

// ---- GenericServerAdvancedDlg ----

namespace serverpages {
enum { ID_GENERIC_CUSTOM_PORT = 7104, ID_GENERIC_PORT = 7105, ID_GENERIC_PORT_LABEL = 7106 };
}

// Layout and help page come from the caller, so one class serves several kinds of server. A layout
// handed in has to use the three control ids above.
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
    // The box is the only condition: without a custom port the field merely shows the default from
    // ShownPort.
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
