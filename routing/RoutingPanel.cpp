/*
 * Edits the junk folder and the junk score threshold. ConfigPanel looks after the check boxes in
 * the table, while the folder and the slider travel through m_folder and m_position. LoadControls
 * fills these from the settings, UpdateControls shows them, CheckData reads the controls back and
 * SaveControls stores them. CheckData therefore has to run before SaveControls, or the older
 * values are stored.
 */
#include "routing/RoutingPanel.h"

#include "base/Format.h"
#include "browser/FolderChoosers.h"
#include "routing/FilterScore.h"
#include "settings/ParamValues.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/OptionsDlg.h"

#include <algorithm>
#include <wx/slider.h>

namespace routingpanel {

using namespace binding;

const ConfigPanelBinding kTable[] = {
    Check(PRM_Rbi_FilterJunk, RoutingPanel::ID_FILTER_JUNK, true),
    Check(PRM_Rbi_EnableRbi, RoutingPanel::ID_ROUTE, true),
    Check(PRM_Rbi_AnalyzeContent, RoutingPanel::ID_ANALYZE),
    End(),
};

const ConfigPageRegistrar g_row(configrow::ROUTING,
                                [](ConfigPageContext&) -> OptionsPanel* { return new RoutingPanel(); });

} // namespace routingpanel

RoutingPanel::RoutingPanel() : ConfigPanel("DLG_CONFIG_ROUTING", PAGE_ID, PAGE_ID, routingpanel::kTable)
{
    Bind(wxEVT_BUTTON, &RoutingPanel::OnDefault, this, ID_DEFAULT);
    Bind(wxEVT_BUTTON, &RoutingPanel::OnBrowse, this, ID_BROWSE);
    // wxWidgets sends a different event type for each kind of slider movement, so all of them are
    // bound to keep the label in step.
    for (auto type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        Bind(type, &RoutingPanel::OnScroll, this, ID_SLIDER);
}

void RoutingPanel::OnWindowCreated()
{
    m_folders = FolderList::InitFromDialog(GetWindow(), GetDialog(), ID_FOLDER, 0, false, false, false, false);
    m_slider = FindControlOf<wxSlider>(ID_SLIDER);
    if (m_slider)
        m_slider->SetRange(0, SliderPosMax());
    // The label's first text serves as the format string, so it must be read before RefreshLabel
    // overwrites it.
    m_labelFormat = GetControlText(ID_LABEL);
}

void RoutingPanel::LoadControls()
{
    ConfigPanel::LoadControls();
    m_folder = GetFolderMgr()->GetSpecialFolder(SFR_Junk);
    // A stored score outside the slider's range moves to the nearest end, so -3 becomes 0.
    m_position = std::clamp(int(GetParamInt(PRM_JunkFilter_MinJunkScore)), 0, SliderPosMax());
}

void RoutingPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    GetFolderMgr()->SetSpecialFolder(SFR_Junk, m_folder);
    SetParamInt(PRM_JunkFilter_MinJunkScore, m_position);
    // The probability is derived from the same position, so the two stored thresholds agree.
    SetParamReal(PRM_JunkFilter_MinJunkProb, ProbFromSliderPos(m_position));
}

void RoutingPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    if (m_folders)
        m_folders->SetFolder(m_folder);
    if (m_slider)
        m_slider->SetValue(m_position);
    RefreshLabel();
}

bool RoutingPanel::CheckData()
{
    if (!ConfigPanel::CheckData())
        return false;
    if (m_folders)
        m_folder = m_folders->GetFolder();
    if (m_slider)
        m_position = m_slider->GetValue();
    return true;
}

void RoutingPanel::UpdateEnabling()
{
    // This run of ids takes in the folder, browse button, slider, label and default button.
    for (int id = 8067; id <= 8077; ++id)
        EnableControl(id, GetCheck(ID_FILTER_JUNK));
    EnableControl(ID_ANALYZE, GetCheck(ID_ROUTE));
}

void RoutingPanel::RefreshLabel()
{
    if (m_slider)
        SetControlTextLiteral(ID_LABEL, Format(m_labelFormat.c_str(), m_slider->GetValue()));
    SetModified();
}

void RoutingPanel::OnScroll(wxScrollEvent& event)
{
    event.Skip();
    RefreshLabel();
}

void RoutingPanel::OnDefault(wxCommandEvent&)
{
    // The parameter's own default, not what is stored now.
    if (m_slider)
        m_slider->SetValue(SliderPosFromProb(GetParamDefaultReal(PRM_JunkFilter_MinJunkProb)));
    RefreshLabel();
}

void RoutingPanel::OnBrowse(wxCommandEvent&)
{
    if (m_folders)
        m_folders->Browse();
}
