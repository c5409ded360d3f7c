/*
 * Shows one link type at a time and moves its values between the controls and m_types.
 * UpdateControls fills the list and picks a row, ShowType loads that row and works out which
 * controls are usable, and StoreType writes the controls back into the row at m_current. StoreType
 * therefore has to run before m_current moves to another row. SaveControls passes on m_types as it
 * stands, so it relies on CheckData having stored the row on screen. m_loading marks changes made
 * by the code itself, which must not count as edits.
 */
#include "shell/url/UrlTypesPanel.h"

#include "platform/CodePage.h"
#include "settings/Params.h"
#include "ui/WxText.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/options/ConfigDlg.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <wx/listbox.h>
#include <wx/textctrl.h>

namespace urltypespanel {

constexpr uint32_t kBrowseTitle = 10416;
constexpr uint32_t kProgramFilter = 10584;

OptionsPanel* MakePage(ConfigPageContext&) { return new UrlTypesPanel; }
ConfigPageRegistrar g_page(configrow::URL_TYPES, &MakePage);

std::string Lower(std::string text)
{
    // tolower is defined only for EOF and values of unsigned char, so a byte above 0x7F needs the
    // cast where char is signed.
    for (char& c : text)
        c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace urltypespanel

UrlTypesPanel::UrlTypesPanel() : ConfigPanel("DLG_CONFIG_URLTYPES", PAGE_ID, PAGE_ID, nullptr)
{
    // Taken once: UpdateControls refills the list from this copy and not from the manager, so
    // edits not yet saved survive a refresh.
    m_types = UrlMgrX::Get().GetTypes();
    Bind(wxEVT_LISTBOX, &UrlTypesPanel::OnTypeSelected, this, ID_LIST);
    Bind(wxEVT_RADIOBOX, &UrlTypesPanel::OnChanged, this, ID_MODE);
    for (int id : {ID_ENABLE, ID_USE_DDE, ID_USE_HTTP})
        Bind(wxEVT_CHECKBOX, &UrlTypesPanel::OnChanged, this, id);
    Bind(wxEVT_BUTTON, &UrlTypesPanel::OnBrowse, this, ID_BROWSE);
    Bind(wxEVT_TEXT, &UrlTypesPanel::OnAppChanged, this, ID_APP);
}

void UrlTypesPanel::OnWindowCreated()
{
    m_list = FindControlOf<wxListBox>(ID_LIST);
}

void UrlTypesPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    // m_list stays null until OnWindowCreated has looked it up.
    if (!m_list)
        return;
    m_loading = true;
    m_list->Clear();
    for (const UrlType& type : m_types)
        m_list->Append(AnsiToWx(type.GetLabel()));
    // Only the first fill looks for the remembered scheme, ignoring case; a scheme no longer in
    // the list gives row 0. Later fills keep the row the user is on.
    if (m_current < 0) {
        const std::string shown = GetParamString(PRM_View_URLTabItem);
        auto found = std::find_if(m_types.begin(), m_types.end(), [&](const UrlType& type) {
            return platform::AnsiCompareNoCase(type.Type.c_str(), shown.c_str()) == 0;
        });
        m_current = found == m_types.end() ? 0 : int(found - m_types.begin());
    }
    // std::clamp needs a lower bound not above the upper one, and an empty list would give the
    // range 0 to -1.
    if (!m_types.empty()) {
        m_current = std::clamp(m_current, 0, int(m_types.size()) - 1);
        m_list->SetSelection(m_current);
    }
    ShowType(true);
    m_loading = false;
}

// With load the row's values go into the controls first. Without it only the enabled states are
// worked out again from what the controls show now, so input not yet stored is not overwritten.
void UrlTypesPanel::ShowType(bool load)
{
    if (!GetWindow())
        return;
    auto* modes = FindControlOf<EnumRadioBox<UrlMgrX::MODE>>(ID_MODE);
    auto* methods = FindControlOf<EnumChoice<UrlMgrX::DDEMETHOD>>(ID_DDE_METHOD);
    const bool hasTypes = !m_types.empty() && m_current >= 0 && m_current < int(m_types.size());
    bool hasKey = false, hasOwn = false, isHttp = false;
    if (hasTypes) {
        const UrlType& type = m_types[size_t(m_current)];
        hasKey = UrlMgrX::Get().HasSystemHandler(type.Type);
        hasOwn = HasOwnHandler(type.Type);
        isHttp = IsHttpScheme(type.Type);
        if (load) {
            // The old value is put back instead of false, because UpdateControls and
            // OnTypeSelected call this while they are loading themselves.
            const bool wasLoading = m_loading;
            m_loading = true;
            int mode = type.Mode;
            // A type left to the desktop with no system handler is shown as an application. If its
            // command line is empty, StoreType turns it back into SystemDefault, so merely looking
            // at the row does not change its mode.
            if (mode == UrlMgrX::SystemDefault && !hasKey)
                mode = UrlMgrX::Application;
            if (modes)
                modes->SelectEnum(UrlMgrX::MODE(mode));
            SetCheck(ID_ENABLE, type.Enable);
            SetCheck(ID_USE_HTTP, type.UseHttp || isHttp);
            SetCheck(ID_REMOVE_PREFIX, type.RemovePrefix);
            SetEditText(ID_APP, type.App, kMaxText);
            SetCheck(ID_USE_DDE, type.UseDde);
            SetEditText(ID_DDE_MSG, type.DdeMsg, kMaxText);
            SetEditText(ID_DDE_APP, type.DdeApp, kMaxText);
            SetEditText(ID_DDE_TOPIC, type.DdeTopic, kMaxText);
            if (methods)
                methods->SelectEnum(UrlMgrX::DDEMETHOD(type.DdeMethod));
            m_loading = wasLoading;
        }
    }
    EnableControl(ID_ENABLE, hasTypes);
    const bool enabled = hasTypes && GetCheck(ID_ENABLE);
    EnableControl(ID_USE_HTTP, enabled && !isHttp);
    // For a scheme other than http, ticking the HTTP box switches off its own mode and prefix
    // settings. For http the box is ticked for display only, so the mode must stay open to choice.
    const bool modeEnabled = enabled && (isHttp || !GetCheck(ID_USE_HTTP));
    EnableControl(ID_MODE, modeEnabled);
    EnableControl(ID_REMOVE_PREFIX, modeEnabled);
    if (modes) {
        modes->EnableValue(UrlMgrX::SystemDefault, modeEnabled && hasKey);
        modes->EnableValue(UrlMgrX::Application, modeEnabled);
        modes->EnableValue(UrlMgrX::Internal, modeEnabled && hasOwn);
    }
    // Each level depends on the one above: the application fields need the Application mode, and
    // the DDE fields need those fields enabled and the DDE box ticked.
    const bool appEnabled = modeEnabled && modes && modes->GetSelectedEnum() == UrlMgrX::Application;
    for (int id : {int(ID_APP_LABEL), int(ID_APP_NOTE), int(ID_APP), int(ID_BROWSE), int(ID_USE_DDE)})
        EnableControl(id, appEnabled);
    const bool ddeEnabled = appEnabled && GetCheck(ID_USE_DDE);
    for (int id : {8151, 8153, 8155, 8157, 8150, 8152, 8154, 8156})
        EnableControl(id, ddeEnabled);
}

void UrlTypesPanel::StoreType()
{
    // Also covers a list without a selection, where m_current is -1: there is then no row to write
    // to.
    if (!GetWindow() || m_current < 0 || m_current >= int(m_types.size()))
        return;
    UrlType& type = m_types[size_t(m_current)];
    auto* modes = FindControlOf<EnumRadioBox<UrlMgrX::MODE>>(ID_MODE);
    auto* methods = FindControlOf<EnumChoice<UrlMgrX::DDEMETHOD>>(ID_DDE_METHOD);
    type.App = GetControlText(ID_APP);
    int mode = modes ? int(modes->GetSelectedEnum()) : type.Mode;
    // An application without a command line is the desktop's.
    if (mode == UrlMgrX::Application && type.App.empty())
        mode = UrlMgrX::SystemDefault;
    type.Mode = mode;
    // http's box is ticked and fixed: it shows what http is, not a setting.
    if (!IsHttpScheme(type.Type))
        type.UseHttp = GetCheck(ID_USE_HTTP);
    type.Enable = GetCheck(ID_ENABLE);
    type.RemovePrefix = GetCheck(ID_REMOVE_PREFIX);
    type.UseDde = GetCheck(ID_USE_DDE);
    type.DdeMsg = GetControlText(ID_DDE_MSG);
    type.DdeApp = GetControlText(ID_DDE_APP);
    type.DdeTopic = GetControlText(ID_DDE_TOPIC);
    if (methods)
        type.DdeMethod = int32_t(methods->GetSelectedEnum());
}

bool UrlTypesPanel::CheckData()
{
    // When the base class refuses, m_types and the remembered scheme stay as they were.
    if (!ConfigPanel::CheckData())
        return false;
    StoreType();
    if (m_current >= 0 && m_current < int(m_types.size()))
        SetParamString(PRM_View_URLTabItem, m_types[size_t(m_current)].Type);
    return true;
}

void UrlTypesPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    UrlMgrX::Get().SetTypes(m_types);
}

void UrlTypesPanel::OnTypeSelected(wxCommandEvent&)
{
    if (!m_list)
        return;
    m_loading = true;
    // The controls still show the old row here, so they are stored under the old m_current before
    // the new selection replaces it.
    StoreType();
    m_current = m_list->GetSelection();
    ShowType(true);
    m_loading = false;
}

void UrlTypesPanel::OnChanged(wxCommandEvent&)
{
    // Runs even while loading, since the enabled states follow from the controls; only the
    // modified mark is held back.
    ShowType(false);
    if (!m_loading)
        SetModified();
}

void UrlTypesPanel::OnAppChanged(wxCommandEvent&)
{
    if (!m_loading)
        AppChanged();
}

// For a known browser this switches DDE on and fills in the service name: a path ending in
// "NETSCAPE.EXE" is lowered, matches "netscape.exe" and gives "Netscape". ShowType(false) then
// opens the DDE fields without reloading the row over the new text.
void UrlTypesPanel::AppChanged()
{
    // Two browsers that took links only through their message conversation.
    const std::string app = urltypespanel::Lower(GetControlText(ID_APP));
    const char* service = app.find("netscape.exe") != std::string::npos   ? "Netscape"
                          : app.find("iexplore.exe") != std::string::npos ? "IExplore"
                                                                           : nullptr;
    if (service) {
        SetCheck(ID_USE_DDE, true);
        SetEditText(ID_DDE_APP, service, kMaxText);
        ShowType(false);
    }
    SetModified();
}

void UrlTypesPanel::OnBrowse(wxCommandEvent&)
{
    FFileOpenDialog dialog(GetWindow(), nullptr, urltypespanel::kBrowseTitle, 0, urltypespanel::kProgramFilter,
                           PRM_Directories_Exe, false, GetCommandProgram(GetControlText(ID_APP)), 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::string path = dialog.GetChosenPath().substr(0, kMaxText);
    // Text events from filling the box are ignored, and AppChanged is then called once by hand, so
    // a chosen program is treated like a typed one.
    m_loading = true;
    SetEditText(ID_APP, path, kMaxText);
    m_loading = false;
    AppChanged();
}
