// The Options dialog's page of link types: for each scheme, whether links of it open,
// and with what (the desktop's application, a given application, the program
// itself, or like web pages). The page edits a copy of the manager's types and hands
// the whole list back on OK; the manager writes "urltype.dat" only when a type
// changed.
#pragma once

#include "shell/url/UrlMgr.h"
#include "ui/options/ConfigPanel.h"

#include <vector>

class wxListBox;

class UrlTypesPanel : public ConfigPanel {
public:
    enum {
        PAGE_ID = 10406,
        ID_LIST = 8136,
        ID_MODE = 8139,
        ID_MODE_SYSTEM = 8140,
        ID_MODE_APP = 8141,
        ID_MODE_INTERNAL = 8142,
        ID_ENABLE = 8143,
        ID_REMOVE_PREFIX = 8144,
        ID_APP_LABEL = 8145,
        ID_APP_NOTE = 8146,
        ID_APP = 8147,
        ID_BROWSE = 8148,
        ID_USE_DDE = 8149,
        ID_DDE_MSG = 8151,
        ID_DDE_APP = 8153,
        ID_DDE_TOPIC = 8155,
        ID_DDE_METHOD = 8157,
        ID_USE_HTTP = 8159,
    };
    static constexpr int kMaxText = 200;

    UrlTypesPanel();

    void OnWindowCreated() override;
    void UpdateControls() override;
    void SaveControls() override;
    bool CheckData() override;

    const std::vector<UrlType>& GetTypesCopy() const { return m_types; }
    int GetCurrent() const { return m_current; }

private:
    void ShowType(bool load);
    void StoreType();
    void OnTypeSelected(wxCommandEvent& event);
    void OnChanged(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnAppChanged(wxCommandEvent& event);
    void AppChanged();

    std::vector<UrlType> m_types;
    int m_current = -1;
    bool m_loading = false;
    wxListBox* m_list = nullptr;
};
