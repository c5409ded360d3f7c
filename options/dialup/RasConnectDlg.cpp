/*
 * Shows a modal dialog that collects the dial-up entry, credentials and phone number for one
 * connection attempt. The constructor fills the entry list first and then the credentials, either
 * from the system's record of the chosen entry or from the program's own settings, depending on
 * the manager's per-entry mode. The connect button copies the controls into members and ends the
 * dialog, and the run function hands those members to the caller. Nothing here writes settings or
 * system parameters; the caller receives the save flag and the closing button. A static
 * initializer registers the run function with the manager.
 */
#include "options/dialup/RasConnectDlg.h"

#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "tasks/dialup/RasMgrX.h"
#include "ui/controls/Controls.h"

#include <wx/app.h>

namespace rasconnectdlg {
constexpr int kEditMax = 256;
constexpr int kPhoneMax = 128;
} // namespace rasconnectdlg

// The dialog keeps a reference to the manager, so the manager must outlive it.
RasConnectDlg::RasConnectDlg(RasMgrX& mgr, bool interactive, wxWindow* parent)
    : FDialog("DLG_OPENCONNECTION", HELP_ID, parent), m_mgr(mgr)
{
    using namespace rasconnectdlg;
    SetupEdit(this, ID_USER, false, false, kEditMax);
    SetupEdit(this, ID_PASSWORD, false, false, kEditMax);
    SetupEdit(this, ID_PHONE, false, false, kPhoneMax);
    if (auto* entries = FindControlOf<FChoice>(ID_ENTRY)) {
        std::vector<std::string> names = mgr.EnumerateEntries();
        for (size_t i = 0; i < names.size(); ++i)
            entries->AppendWithData(names[i], ItemValue(i));
        // The selection has to be made before LoadEntryParams runs below, because that method
        // reads the selected item to know which entry to ask for.
        entries->SelectText(GetParamString(PRM_Online_RasConnection));
    }
    if (mgr.IsPerEntryMode()) {
        LoadEntryParams();
    } else {
        // One shared user name and password serve all entries in this mode. The save box starts
        // checked exactly when a stored password exists.
        std::string password = GetParamUnscrambled(PRM_Online_RasPassword);
        SetControlText(ID_USER, GetParamString(PRM_Online_RasUserName));
        SetControlText(ID_PASSWORD, password);
        SetCheck(ID_SAVE_PASSWORD, !password.empty());
    }
    // The connect command asked to connect: declining is not one of the answers.
    if (interactive)
        EnableControl(ID_DECLINE, false);
    Bind(wxEVT_CHOICE, &RasConnectDlg::OnEntryChanged, this, ID_ENTRY);
    Bind(wxEVT_BUTTON, &RasConnectDlg::OnConnect, this, ID_CONNECT);
    Bind(wxEVT_BUTTON, &RasConnectDlg::OnDecline, this, ID_DECLINE);
}

// The system's stored parameters of the chosen entry; the password only when the
// system holds one, and then "save" stays checked.
void RasConnectDlg::LoadEntryParams()
{
    auto* entries = FindControlOf<FChoice>(ID_ENTRY);
    platform::DialUpParams params;
    if (entries && entries->GetSelection() != wxNOT_FOUND)
        params.entry = entries->GetItemText(entries->GetSelection());
    bool hasPassword = false;
    // A nonzero result counts as having no password, so the password edit is emptied and the save
    // box cleared.
    if (m_mgr.GetBackend().GetEntryParams(params, hasPassword) != 0)
        hasPassword = false;
    SetControlText(ID_USER, params.userName);
    SetControlText(ID_PASSWORD, hasPassword ? params.password : std::string());
    SetCheck(ID_SAVE_PASSWORD, hasPassword);
    SetControlText(ID_PHONE, params.phoneNumber);
}

void RasConnectDlg::OnEntryChanged(wxCommandEvent&)
{
    // In per-entry mode a new choice replaces whatever was typed with that entry's stored values.
    // In shared mode the typed credentials stay, as they do not depend on the entry.
    if (m_mgr.IsPerEntryMode())
        LoadEntryParams();
}

void RasConnectDlg::OnConnect(wxCommandEvent&)
{
    // Starts from fresh parameters, so the entry name stays at its default when nothing is
    // selected.
    m_params = platform::DialUpParams();
    if (auto* entries = FindControlOf<FChoice>(ID_ENTRY); entries && entries->GetSelection() != wxNOT_FOUND)
        m_params.entry = entries->GetItemText(entries->GetSelection());
    m_params.userName = GetControlText(ID_USER);
    m_params.password = GetControlText(ID_PASSWORD);
    // The callback number has no control here; it is set to the single character '*', which
    // Windows dial-up parameters take as the number stored in the phone book.
    m_params.callbackNumber.assign(1, '*');
    m_params.phoneNumber = GetControlText(ID_PHONE);
    // Runs after the text fields are filled, since it works on the values they hold at that
    // moment.
    m_params.Clip();
    m_savePassword = GetCheck(ID_SAVE_PASSWORD);
    // The members must be complete before this call, as RunRasConnectDlg reads them once RunModal
    // returns.
    EndModal(ID_CONNECT);
}

void RasConnectDlg::OnDecline(wxCommandEvent&) { EndModal(ID_DECLINE); }

int RunRasConnectDlg(RasMgrX& mgr, bool interactive, platform::DialUpParams& params, bool& savePassword)
{
    RasConnectDlg dialog(mgr, interactive, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    int button = dialog.RunModal();
    // With any other button params and savePassword keep the values the caller passed in.
    if (button == RasConnectDlg::ID_CONNECT) {
        params = dialog.GetParams();
        savePassword = dialog.GetSavePassword();
    }
    return button;
}

namespace rasconnectdlg {
// The manager reaches its dialog through this hook: this folder sits above it.
const bool g_registered = (SetRasConnectDlgRunner(&RunRasConnectDlg), true);
} // namespace rasconnectdlg
