/*
 * Shows the update-check options modally from within the constructor, so the user has already
 * answered by the time the object exists. Values pass from the parameters through m_settings into
 * the controls, and on acceptance back the same way.
 */
#include "shell/updates/ManageUpdateChecksDlg.h"

#include "base/UiStrings.h"
#include "settings/Params.h"
#include "ui/WxText.h"

namespace manageupdates {
enum : uint32_t { IDS_SETTINGS_TITLE = 20792, IDS_UPGRADE_TITLE = 20796 };
} // namespace manageupdates

ManageUpdateChecksDlg::ManageUpdateChecksDlg(wxWindow* parent, bool upgradeForm)
    : FDialog(parent, upgradeForm ? "DLG_UPGRADECONFIGUCHECKS" : "DLG_CONFIGUPDATECHECKS",
              upgradeForm ? manageupdates::IDS_UPGRADE_TITLE : manageupdates::IDS_SETTINGS_TITLE)
{
    SetTitle(AnsiToWx(Resources::GetString(upgradeForm ? manageupdates::IDS_UPGRADE_TITLE
                                                       : manageupdates::IDS_SETTINGS_TITLE)));
    // Has to come before RunModal, because loading and enabling reach the controls through the
    // attached window.
    m_settings.Attach(this);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent& e) {
            e.Skip();
            m_settings.UpdateEnabling();
        },
        UpdateCheckSettings::ID_CHECK);
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent& e) {
            e.Skip();
            m_settings.GetDuration().OnUnitChanged();
        },
        UpdateCheckSettings::ID_PERIOD_UNIT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_settings.EditProxySettings(); }, UpdateCheckSettings::ID_PROXIES);
    m_result = RunModal();
}

bool ManageUpdateChecksDlg::TransferDataToWindow()
{
    m_settings.LoadFromParams();
    m_settings.ToControls();
    return true;
}

bool ManageUpdateChecksDlg::TransferDataFromWindow()
{
    m_settings.FromControls();
    m_settings.SaveToParams();
    // SaveToParams leaves the commit to its caller, so setting the flag first puts it into the
    // same commit; UpdateMgrX::OnStartup reads it.
    SetParamBool(PRM_Alerts_UpgradeConfigAlertsDone, true);
    CommitParams();
    return true;
}
