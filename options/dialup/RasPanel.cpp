/*
 * Edits the dial-up settings of the Options dialog and, in per-entry mode, the credentials the
 * system stores for each entry. Settings travel from the parameters to members, from members to
 * controls, and back the same way through CheckData and SaveControls. Per-entry credentials go
 * through a cache that runs parallel to the entry list: m_shown is the index of the entry whose
 * credentials stand in the edits. Typed text must be moved into the cache before the selection's
 * credentials are shown or the list is rebuilt. The system is given changed credentials in
 * SaveControls, not while the user types.
 */
#include "options/dialup/RasPanel.h"

#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "tasks/dialup/RasMgrX.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/OptionsDlg.h"

#include <wx/msgdlg.h>

namespace raspanel {

constexpr uint32_t kMsgDescription = 11767;
constexpr uint32_t kMsgDefaultTitle = 10746;
constexpr uint32_t kMsgNoEntryDialog = 13881;
constexpr int kEditMax = 256;
constexpr int kTitleMax = 100;
constexpr int32_t kDelayMax = 3600;

} // namespace raspanel

using namespace raspanel;

// The per-entry mode is read once here, so the page keeps one way of handling credentials for its
// whole life.
RasPanel::RasPanel(RasMgrX& mgr)
    : ConfigPanel("DLG_CONFIG_RAS", PAGE_ID, PAGE_ID, nullptr), m_mgr(mgr), m_perEntry(mgr.IsPerEntryMode())
{
    Bind(wxEVT_CHOICE, &RasPanel::OnEntryChanged, this, ID_ENTRY);
    Bind(wxEVT_CHECKBOX, &RasPanel::OnSwitch, this, ID_OPEN);
    Bind(wxEVT_CHECKBOX, &RasPanel::OnSwitch, this, ID_CLOSE);
    Bind(wxEVT_BUTTON, &RasPanel::OnEditEntry, this, ID_EDIT);
    Bind(wxEVT_BUTTON, &RasPanel::OnNewEntry, this, ID_NEW);
}

void RasPanel::LoadControls()
{
    m_open = GetParamBool(PRM_Online_RasOpen);
    m_openPrompt = GetParamBool(PRM_Online_RasOpenPrompt);
    m_useAny = GetParamBool(PRM_Online_RasUseAny);
    m_close = GetParamBool(PRM_Online_RasClose);
    m_closeOursOnly = GetParamBool(PRM_Online_RasCloseOursOnly);
    m_closePrompt = GetParamBool(PRM_Online_RasClosePrompt);
    m_runMonitor = GetParamBool(PRM_Online_RasRunMonitor);
    m_closeDelay = GetParamInt(PRM_Online_RasCloseDelay);
    m_entry = GetParamString(PRM_Online_RasConnection);
    m_userName = GetParamString(PRM_Online_RasUserName);
    m_password = GetParamUnscrambled(PRM_Online_RasPassword);
    m_title = GetParamString(PRM_Online_RasConnectedTitle);
    // An empty stored title stands for the default text, so the user sees the default;
    // SaveControls turns it back into an empty value.
    if (m_title.empty())
        m_title = Resources::GetString(kMsgDefaultTitle);
}

void RasPanel::OnWindowCreated()
{
    wxWindow* window = GetWindow();
    m_entries = FindControlOf<FChoice>(ID_ENTRY);
    m_userEdit = SetupEdit(window, ID_USER, false, false, kEditMax);
    m_passwordEdit = SetupEdit(window, ID_PASSWORD, false, false, kEditMax);
    // The delay edit is set up with the range 0 to 3600.
    m_delayEdit = SetupNumEdit(window, ID_DELAY, false, 0, kDelayMax, 0, 0);
    SetupEdit(window, ID_TITLE, false, false, kTitleMax);
}

void RasPanel::UpdateControls()
{
    SetCheck(ID_OPEN, m_open);
    SetCheck(ID_OPEN_PROMPT, m_openPrompt);
    SetCheck(ID_USE_ANY, m_useAny);
    SetCheck(ID_CLOSE, m_close);
    SetCheck(ID_CLOSE_OURS_ONLY, m_closeOursOnly);
    SetCheck(ID_CLOSE_PROMPT, m_closePrompt);
    if (m_delayEdit)
        m_delayEdit->SetNumber(m_closeDelay);
    // The run-monitor box and the connected title exclude each other: one is hidden, and CheckData
    // and SaveControls follow the same flag so that the hidden one's setting is left alone.
    if (m_nt4OrLater) {
        ShowControl(ID_TITLE_LABEL, false);
        ShowControl(ID_TITLE, false);
        SetCheck(ID_RUN_MONITOR, m_runMonitor);
    } else {
        ShowControl(ID_RUN_MONITOR, false);
        SetControlText(ID_TITLE, m_title);
    }
    // Selects the entry held in m_entry. It must come before ShowEntryCredentials, because it
    // rebuilds the cache and resets m_shown.
    FillEntries(true);
    if (m_perEntry) {
        ShowEntryCredentials();
    } else {
        ShowControl(ID_EDIT, false);
        ShowControl(ID_NEW, false);
        if (m_userEdit)
            m_userEdit->SetText(m_userName);
        if (m_passwordEdit)
            m_passwordEdit->SetText(m_password);
    }
    // The hidden rows give their room to the others.
    if (GetWindow())
        GetWindow()->Layout();
    // Comes last because it reads the check boxes and the entry selection set above.
    UpdateEnabling();
}

bool RasPanel::CheckData()
{
    // Without a window there are no controls to read, and the members still hold the values to
    // save.
    if (!GetWindow())
        return true;
    m_open = GetCheck(ID_OPEN);
    m_openPrompt = GetCheck(ID_OPEN_PROMPT);
    m_useAny = GetCheck(ID_USE_ANY);
    m_close = GetCheck(ID_CLOSE);
    m_closeOursOnly = GetCheck(ID_CLOSE_OURS_ONLY);
    m_closePrompt = GetCheck(ID_CLOSE_PROMPT);
    if (m_nt4OrLater)
        m_runMonitor = GetCheck(ID_RUN_MONITOR);
    else
        m_title = GetControlText(ID_TITLE);
    if (m_delayEdit)
        m_closeDelay = int32_t(m_delayEdit->GetNumber());
    if (m_entries) {
        int selected = m_entries->GetSelection();
        // With no selection the stored connection name becomes empty.
        m_entry = selected == wxNOT_FOUND ? std::string() : m_entries->GetItemText(selected);
        m_entryCount = m_entries->GetCount();
    }
    if (m_perEntry) {
        // Picks up what was typed for the entry still on display; entries shown earlier were
        // already moved to the cache when the selection changed.
        KeepEntryCredentials();
    } else {
        if (m_userEdit)
            m_userName = m_userEdit->GetText();
        if (m_passwordEdit)
            m_password = m_passwordEdit->GetText();
    }
    return true;
}

void RasPanel::SaveControls()
{
    SetParamBool(PRM_Online_RasOpen, m_open);
    SetParamBool(PRM_Online_RasOpenPrompt, m_openPrompt);
    SetParamBool(PRM_Online_RasUseAny, m_useAny);
    SetParamBool(PRM_Online_RasClose, m_close);
    SetParamBool(PRM_Online_RasCloseOursOnly, m_closeOursOnly);
    SetParamBool(PRM_Online_RasClosePrompt, m_closePrompt);
    SetParamInt(PRM_Online_RasCloseDelay, m_closeDelay);
    if (m_nt4OrLater) {
        SetParamBool(PRM_Online_RasRunMonitor, m_runMonitor);
    } else {
        // The default text is stored as empty, so that a later default takes effect.
        SetParamString(PRM_Online_RasConnectedTitle,
                       m_title == Resources::GetString(kMsgDefaultTitle) ? std::string() : m_title);
    }
    SetParamString(PRM_Online_RasConnection, m_entry);
    if (!m_perEntry) {
        SetParamString(PRM_Online_RasUserName, m_userName);
        // The password is written only if it differs from the stored one, so an unchanged password
        // is not scrambled and stored anew.
        if (m_password != GetParamUnscrambled(PRM_Online_RasPassword))
            SetParamScrambled(PRM_Online_RasPassword, m_password);
        return;
    }
    platform::DialUpBackend& backend = m_mgr.GetBackend();
    // Entries whose credentials were not edited are skipped, so saving the page does not rewrite
    // them in the system.
    for (const EntryCredentials& cached : m_cache) {
        if (!cached.modified)
            continue;
        // The system's other parameters of the entry stay as they are.
        platform::DialUpParams params;
        params.entry = cached.params.entry;
        bool hasPassword = false;
        // Reads the current record first, then replaces just the user name and password in it.
        backend.GetEntryParams(params, hasPassword);
        params.userName = cached.params.userName;
        params.password = cached.params.password;
        backend.SetEntryParams(params, false);
    }
}

// Lists the system's entries again and rebuilds the cache in the same order. With keep the
// selection comes from m_entry; without it the control's own selection is kept unless a new entry
// has appeared. Callers in per-entry mode must call KeepEntryCredentials first if the edits may
// hold typed text, and ShowEntryCredentials afterwards.
void RasPanel::FillEntries(bool keep)
{
    if (!m_entries)
        return;
    std::string select = m_entry;
    if (!keep) {
        int selected = m_entries->GetSelection();
        select = selected == wxNOT_FOUND ? std::string() : m_entries->GetItemText(selected);
    }
    m_entries->Freeze();
    std::vector<std::string> names = m_mgr.EnumerateEntries();
    if (m_perEntry) {
        // Built beside the old cache, which is still searched below for edited credentials.
        // Entries without edits start as not loaded and are read from the system when next shown.
        std::vector<EntryCredentials> cache(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            cache[i].params.entry = names[i];
            // Credentials the user typed survive a new listing, whichever entry is
            // selected next; the page's window may be made again meanwhile.
            for (const EntryCredentials& old : m_cache) {
                if (old.modified && old.params.entry == names[i]) {
                    cache[i].loaded = cache[i].modified = true;
                    bool hasPassword = false;
                    // Fetches the entry's other parameters afresh; the typed user name and
                    // password are then laid over them.
                    m_mgr.GetBackend().GetEntryParams(cache[i].params, hasPassword);
                    cache[i].params.userName = old.params.userName;
                    cache[i].params.password = old.params.password;
                    break;
                }
            }
        }
        m_cache = std::move(cache);
        // The old index refers to the previous listing. With -1 KeepEntryCredentials does nothing
        // until an entry is shown again, so the edits cannot land in the wrong entry.
        m_shown = -1;
    }
    // The control still holds the old list here, so a name it lacks is new and gets selected. If
    // it shows A and C and the system now lists A, B and C, B is selected; with several new names
    // the last one wins. This must run before Clear.
    if (!keep)
        for (const std::string& name : names)
            if (m_entries->FindItem(name) == wxNOT_FOUND)
                select = name;
    m_entries->Clear();
    // Each item carries its index into names, which is also its index in m_cache.
    // ShowEntryCredentials relies on that rather than on the item's position.
    for (size_t i = 0; i < names.size(); ++i)
        m_entries->AppendWithData(names[i], ItemValue(i));
    m_entries->SelectText(select);
    m_entries->Thaw();
}

// Puts the selected entry's cached credentials into the edits and records it in m_shown. With no
// valid selection m_shown becomes -1 and the edits keep their text, while UpdateEnabling disables
// them.
void RasPanel::ShowEntryCredentials()
{
    if (!m_entries)
        return;
    int selected = m_entries->GetSelection();
    m_shown = selected == wxNOT_FOUND ? -1 : int(m_entries->GetItemDataAt(selected));
    if (m_shown < 0 || size_t(m_shown) >= m_cache.size()) {
        m_shown = -1;
        return;
    }
    EntryCredentials& cached = m_cache[size_t(m_shown)];
    // Entries are read from the system on first display. The flag is set before the call, so an
    // entry is asked for once per listing, whatever the call returns.
    if (!cached.loaded) {
        cached.loaded = true;
        bool hasPassword = false;
        m_mgr.GetBackend().GetEntryParams(cached.params, hasPassword);
    }
    if (m_userEdit) {
        m_userEdit->SetText(cached.params.userName);
        // Clears the edit's modified mark, so that KeepEntryCredentials reacts to the user's
        // typing and not to text placed here.
        m_userEdit->DiscardEdits();
    }
    if (m_passwordEdit) {
        m_passwordEdit->SetText(cached.params.password);
        m_passwordEdit->DiscardEdits();
    }
}

// Moves typed credentials into the cache entry named by m_shown, which need not be the current
// selection. If neither edit was changed, the entry is not marked modified and SaveControls leaves
// it alone.
void RasPanel::KeepEntryCredentials()
{
    if (m_shown < 0 || size_t(m_shown) >= m_cache.size() || !m_userEdit || !m_passwordEdit)
        return;
    if (!m_userEdit->IsModified() && !m_passwordEdit->IsModified())
        return;
    EntryCredentials& cached = m_cache[size_t(m_shown)];
    cached.modified = true;
    // Both texts are cut to the limits of the system's parameters, which are separate from the
    // edits' limit of 256.
    cached.params.userName = AnsiTruncate(m_userEdit->GetText(), platform::DialUpParams::kUserNameMax);
    cached.params.password = AnsiTruncate(m_passwordEdit->GetText(), platform::DialUpParams::kPasswordMax);
}

void RasPanel::UpdateEnabling()
{
    // The credential edits need a selected entry in both modes, since without one the text would
    // belong to no connection in per-entry mode.
    const bool selected = m_entries && m_entries->GetSelection() != wxNOT_FOUND;
    EnableControl(ID_NEW, m_perEntry);
    for (int id : {ID_USER, ID_USER_LABEL, ID_PASSWORD, ID_PASSWORD_LABEL})
        EnableControl(id, selected);
    EnableControl(ID_EDIT, selected && m_perEntry);
    for (int id : {ID_CLOSE_OURS_ONLY, ID_DELAY_LABEL, ID_DELAY})
        EnableControl(id, GetCheck(ID_CLOSE));
}

void RasPanel::OnSwitch(wxCommandEvent& event)
{
    UpdateEnabling();
    event.Skip();  // the page's own handler marks the dialog changed
}

void RasPanel::OnEntryChanged(wxCommandEvent& event)
{
    if (m_perEntry) {
        // The control already shows the new choice, but m_shown still names the previous entry, so
        // the order matters. Going from entry 0 to entry 2, the typed text is stored under 0, then
        // m_shown becomes 2 and its credentials are loaded.
        KeepEntryCredentials();
        ShowEntryCredentials();
        SetModified();
    }
    UpdateEnabling();
    event.Skip();
}

void RasPanel::ShowEntryDialogError(int error)
{
    std::string text = error == platform::kDialUpMissing ? Resources::GetString(kMsgNoEntryDialog)
                                                         : m_mgr.GetErrorText(error);
    // The text is passed as an argument to "%s", so a percent sign in a system message is not read
    // as a format.
    MessageBoxFmt(GetDialog(), wxOK | wxICON_EXCLAMATION, nullptr, "%s", text.c_str());
}

void RasPanel::OnNewEntry(wxCommandEvent&)
{
    int error = m_mgr.GetBackend().EntryDialog(std::string());
    // On a nonzero result the list, the cache and the typed text stay untouched.
    if (error != 0) {
        ShowEntryDialogError(error);
        return;
    }
    // Typed text goes into the cache before FillEntries resets m_shown; FillEntries then carries
    // it over to the new listing.
    KeepEntryCredentials();
    FillEntries(false);
    ShowEntryCredentials();
    UpdateEnabling();
}

void RasPanel::OnEditEntry(wxCommandEvent&)
{
    if (!m_entries || m_entries->GetSelection() == wxNOT_FOUND)
        return;
    int error = m_mgr.GetBackend().EntryDialog(m_entries->GetItemText(m_entries->GetSelection()));
    if (error != 0)
        ShowEntryDialogError(error);
}

// Both variants use the same page number, so the page keeps its place whether or not dial-up is
// available. Without it a page with just a description is made, and no RasPanel touches the
// manager.
OptionsPanel* MakeRasOptionsPage(RasMgrX& mgr)
{
    if (mgr.IsAvailable())
        return new RasPanel(mgr);
    return new PelboOnlyPanel(RasPanel::PAGE_ID, RasPanel::PAGE_ID, kMsgDescription);
}

// The context is not used. The manager is dereferenced at once, so it must exist before the page
// is made.
OptionsPanel* MakeRasOptionsPage(ConfigPageContext&) { return MakeRasOptionsPage(*GetRasMgr()); }
