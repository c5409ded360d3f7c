/*
 * Carries the update-check and proxy values between the parameters, an object in memory and the
 * controls of two windows. The check and its period are edited in the attached window, while the
 * proxies have a modal dialog that works on the same object by reference. Accepting that dialog
 * changes the object alone; the parameters change when the owner calls SaveToParams. Enabling is
 * computed from the state of the check boxes, so it has to run after they are filled and after
 * each click.
 */
#include "shell/updates/UpdateCheckSettings.h"

#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "ui/WxText.h"

#include <iterator>
#include <wx/checkbox.h>

namespace updatechecks {
enum : uint32_t { IDS_PROXY_TITLE = 20809, IDS_NO_PROXY_HOST = 12324 };
constexpr int kPeriodControls[] = {UpdateCheckSettings::ID_PERIOD_LABEL, UpdateCheckSettings::ID_PERIOD,
                                   UpdateCheckSettings::ID_PERIOD_UNIT};
constexpr int kHttpControls[] = {8930, HttpProxySettingsDlg::ID_HTTP_HOST, 8932, HttpProxySettingsDlg::ID_HTTP_PORT};
constexpr int kHttpsPortControls[] = {8938, HttpProxySettingsDlg::ID_HTTPS_PORT};
// Kept apart from the HTTPS port because the host has one more condition: it is disabled while
// HTTPS goes through the HTTP proxy, when the port stays enabled.
constexpr int kHttpsHostControls[] = {8936, HttpProxySettingsDlg::ID_HTTPS_HOST};
constexpr size_t kProxyHostMax = 256;
} // namespace updatechecks

using namespace updatechecks;

// ---- UpdateCheckSettings ----

UpdateCheckSettings::UpdateCheckSettings() : ControlPanel(nullptr, 0), m_duration(kPeriodUnits, kMaxPeriod) {}

void UpdateCheckSettings::Attach(wxWindow* window)
{
    // The inherited control helpers and the duration control each need the window, so both are
    // bound before ToControls or FromControls is called.
    SetOwnerWindow(window);
    m_duration.Attach(window, ID_PERIOD, ID_PERIOD_UNIT);
}

void UpdateCheckSettings::LoadFromParams()
{
    checkForUpdates = GetParamBool(PRM_Alerts_CheckForUpdates);
    period = GetParamInt(PRM_Alerts_UpdateCheckPeriod);
    useHttpProxy = GetParamBool(PRM_Online_UseHttpProxy);
    httpProxyHost = GetParamString(PRM_Online_HttpProxyHost);
    httpProxyPort = GetParamInt(PRM_Online_HttpProxyPort);
    useHttpsProxy = GetParamBool(PRM_Online_UseHttpsProxy);
    useHttpProxyForHttps = GetParamBool(PRM_Online_UseHttpProxyForHttps);
    httpsProxyHost = GetParamString(PRM_Online_HttpsProxyHost);
    httpsProxyPort = GetParamInt(PRM_Online_HttpsProxyPort);
}

void UpdateCheckSettings::SaveToParams() const
{
    SetParamBool(PRM_Alerts_CheckForUpdates, checkForUpdates);
    SetParamInt(PRM_Alerts_UpdateCheckPeriod, period);
    SetParamBool(PRM_Online_UseHttpProxy, useHttpProxy);
    SetParamString(PRM_Online_HttpProxyHost, httpProxyHost);
    SetParamInt(PRM_Online_HttpProxyPort, httpProxyPort);
    SetParamBool(PRM_Online_UseHttpsProxy, useHttpsProxy);
    SetParamBool(PRM_Online_UseHttpProxyForHttps, useHttpProxyForHttps);
    SetParamString(PRM_Online_HttpsProxyHost, httpsProxyHost);
    SetParamInt(PRM_Online_HttpsProxyPort, httpsProxyPort);
}

void UpdateCheckSettings::ToControls()
{
    SetCheck(ID_CHECK, checkForUpdates);
    m_duration.SetSeconds(period);
    UpdateEnabling();
}

void UpdateCheckSettings::FromControls()
{
    checkForUpdates = GetCheck(ID_CHECK);
    // The narrowing fits the permitted range: kMaxPeriod is 31536000, and an int32_t holds up to
    // 2147483647.
    period = int32_t(m_duration.GetSeconds());
}

void UpdateCheckSettings::UpdateEnabling()
{
    // Asks the check box and not checkForUpdates, which still has the old value until FromControls
    // runs.
    EnableControls(kPeriodControls, std::size(kPeriodControls), GetCheck(ID_CHECK));
}

// Building the dialog runs it to its end, so the declaration is the whole job. The result is not
// needed: accepted values are already in this object.
void UpdateCheckSettings::EditProxySettings() { HttpProxySettingsDlg dialog(GetOwnerWindow(), *this); }

// ---- HttpProxySettingsDlg ----

HttpProxySettingsDlg::HttpProxySettingsDlg(wxWindow* parent, UpdateCheckSettings& settings)
    : FDialog(parent, "DLG_HTTPPROXYSETTINGS", IDS_PROXY_TITLE), m_settings(settings)
{
    SetTitle(AnsiToWx(Resources::GetString(IDS_PROXY_TITLE)));
    SetupNumEdit(this, ID_HTTP_PORT, true, 0, kMaxPort, 5, 0);
    SetupNumEdit(this, ID_HTTPS_PORT, true, 0, kMaxPort, 5, 0);
    for (int id : {int(ID_HTTP_HOST), int(ID_HTTPS_HOST)}) {
        if (auto* host = FindControlOf<FEdit>(id))
            host->Setup(false, true, int(kProxyHostMax));
    }
    // One handler serves the three boxes, since the state of one control can depend on several of
    // them.
    for (int id : {int(ID_USE_HTTP), int(ID_USE_HTTPS), int(ID_HTTPS_VIA_HTTP)}) {
        Bind(
            wxEVT_CHECKBOX,
            [this](wxCommandEvent& e) {
                e.Skip();
                UpdateEnabling();
            },
            id);
    }
    // Comes last because the call returns when the dialog has closed; limits and handlers set
    // after it would come too late for the user's input.
    m_result = RunModal();
}

bool HttpProxySettingsDlg::TransferDataToWindow()
{
    const UpdateCheckSettings& s = m_settings;
    SetCheck(ID_USE_HTTP, s.useHttpProxy);
    SetEditText(ID_HTTP_HOST, s.httpProxyHost, int(kProxyHostMax));
    if (auto* port = FindControlOf<NumEdit>(ID_HTTP_PORT))
        port->SetNumber(s.httpProxyPort);
    SetCheck(ID_USE_HTTPS, s.useHttpsProxy);
    SetCheck(ID_HTTPS_VIA_HTTP, s.useHttpProxyForHttps);
    SetEditText(ID_HTTPS_HOST, s.httpsProxyHost, int(kProxyHostMax));
    if (auto* port = FindControlOf<NumEdit>(ID_HTTPS_PORT))
        port->SetNumber(s.httpsProxyPort);
    // wxWidgets sends no check-box event for a value set by code, so the first enabling has to be
    // asked for here.
    UpdateEnabling();
    return true;
}

void HttpProxySettingsDlg::UpdateEnabling()
{
    const bool http = GetCheck(ID_USE_HTTP);
    const bool https = GetCheck(ID_USE_HTTPS);
    const bool viaHttp = GetCheck(ID_HTTPS_VIA_HTTP);
    EnableControls(kHttpControls, std::size(kHttpControls), http);
    EnableControls(kHttpsPortControls, std::size(kHttpsPortControls), https);
    EnableControl(ID_HTTPS_VIA_HTTP, http && https);
    // With all three boxes ticked the HTTPS host is disabled. If HTTP is then unticked, the host
    // is enabled again although the third box keeps its tick, as there is no HTTP proxy to share.
    EnableControls(kHttpsHostControls, std::size(kHttpsHostControls), https && !(http && viaHttp));
}

bool HttpProxySettingsDlg::Validate()
{
    // A disabled host is not used, so it may stay empty.
    for (int id : {int(ID_HTTP_HOST), int(ID_HTTPS_HOST)}) {
        wxWindow* host = FindControl(id);
        // The text is trimmed first, so a host of blanks counts as empty. The order of the ids
        // means that the HTTP host is complained about first when both are missing.
        if (host && host->IsEnabled() && GetControlTextTrimmed(id, true).empty()) {
            ComplainAndFocus(id, IDS_NO_PROXY_HOST);
            return false;
        }
    }
    return FDialog::Validate();
}

bool HttpProxySettingsDlg::TransferDataFromWindow()
{
    // Disabled controls are read as well, so a host typed before its proxy was switched off is
    // kept for later. If a port control is not found, its old number stays.
    UpdateCheckSettings& s = m_settings;
    s.useHttpProxy = GetCheck(ID_USE_HTTP);
    s.httpProxyHost = GetControlTextTrimmed(ID_HTTP_HOST, true);
    if (auto* port = FindControlOf<NumEdit>(ID_HTTP_PORT))
        s.httpProxyPort = int32_t(port->GetNumber());
    s.useHttpsProxy = GetCheck(ID_USE_HTTPS);
    s.useHttpProxyForHttps = GetCheck(ID_HTTPS_VIA_HTTP);
    s.httpsProxyHost = GetControlTextTrimmed(ID_HTTPS_HOST, true);
    if (auto* port = FindControlOf<NumEdit>(ID_HTTPS_PORT))
        s.httpsProxyPort = int32_t(port->GetNumber());
    return true;
}
