// The Options dialog's page of confirmations: which questions the program asks
// before it acts, and the attachment types it opens without asking. The safe types
// are edited on a copy that reaches the MIME-type manager only on OK or Apply.
#pragma once

#include "content/MimeTypes.h"
#include "ui/options/ConfigPanel.h"

#include <memory>

class ConfirmationPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10396, ID_SAFE_TYPES = 7279 };

    ConfirmationPanel();
    void SaveControls() override;

    const SafeTypesEdit& GetSafeTypes() const { return *m_safeTypes; }

private:
    void OnSafeTypes(wxCommandEvent& event);

    std::unique_ptr<SafeTypesEdit> m_safeTypes;
};
