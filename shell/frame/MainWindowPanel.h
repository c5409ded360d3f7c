// The Options dialog's page of the main window: its title, language, bars, and which
// windows come back at the next start.
#pragma once

#include "ui/options/ConfigPanel.h"

#include <string>

class MainWindowPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10408, ID_TITLE = 7154, ID_TOOLBAR = 7130, ID_LANGUAGE = 7153, ID_RESTORE = 7139 };

    MainWindowPanel();
    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void UpdateEnabling() override;

    const std::string& GetLanguage() const { return m_language; }

private:
    std::string m_language;
};
