// A tree options dialog whose pages the user may rename and delete while it runs
// (the server options dialog): the edit buttons under the tree follow the
// abilities of the page shown.
#pragma once

#include "ui/options/ConfigDlgBase.h"

class DynamicConfigDlg : public ConfigDlgBase {
public:
    DynamicConfigDlg(wxWindow* parent, const char* layoutName, int helpId, ParamId stateParam, ParamId positionParam,
                     ParamId sizeParam);

    // Rename follows ability 1 of the page, delete ability 2.
    void OnPageShown(OptionsPanel* page) override;

protected:
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);

    wxDECLARE_EVENT_TABLE();
};
