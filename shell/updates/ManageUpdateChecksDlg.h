// The dialog of the automatic update checks: whether and how often, and the proxy
// through which the alert server is reached. In its upgrade form it is the question
// that every start-up asks until the user has confirmed the settings once.
#pragma once

#include "shell/updates/UpdateCheckSettings.h"

class ManageUpdateChecksDlg : public FDialog {
public:
    // Runs modally when built.
    ManageUpdateChecksDlg(wxWindow* parent, bool upgradeForm);
    int GetResult() const { return m_result; }

    bool TransferDataToWindow() override;
    // The check and the period from the window, the nine parameters saved, the
    // upgrade question answered, the parameters committed.
    bool TransferDataFromWindow() override;

private:
    UpdateCheckSettings m_settings;
    int m_result = 0;
};
