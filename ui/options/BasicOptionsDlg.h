// A single option page with an OK / Cancel / Help row. It keeps no position and has
// no Apply button.
#pragma once

#include "ui/options/OptionsDlg.h"

class BasicOptionsDlg : public OptionsDlgBase {
public:
    // Takes the page (owned) and makes its window at once.
    BasicOptionsDlg(wxWindow* parent, const char* layoutName, int helpId, OptionsPanel* page);
    ~BasicOptionsDlg() override;

    OptionsPanel* GetCurrentPage() const override { return m_page; }
    // The least size of the page window's layout.
    wxSize GetPageAreaSize() override;
    // Loads the page's values and puts them into its controls.
    bool TransferDataToWindow() override;
    // Stores the page's values, then ApplyChanges.
    bool TransferDataFromWindow() override;

private:
    OptionsPanel* m_page;
};
