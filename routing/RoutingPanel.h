// The Options dialog's junk-mail page: whether junk goes to a folder and which, and
// from which score on mail counts as junk, set on a slider over the junk score scale.
#pragma once

#include "store/FolderMgr.h"
#include "ui/options/ConfigPanel.h"

#include <string>

class FolderList;
class wxScrollEvent;
class wxSlider;

class RoutingPanel : public ConfigPanel {
public:
    enum {
        PAGE_ID = 13291,
        ID_FILTER_JUNK = 8066,
        ID_FOLDER = 8068,
        ID_BROWSE = 8069,
        ID_SLIDER = 8073,
        ID_LABEL = 8074,
        ID_DEFAULT = 8075,
        ID_ROUTE = 8078,
        ID_ANALYZE = 8079
    };

    RoutingPanel();
    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;
    void UpdateEnabling() override;

    int GetPosition() const { return m_position; }
    FolderId GetJunkFolder() const { return m_folder; }

private:
    void RefreshLabel();
    void OnScroll(wxScrollEvent& event);
    void OnDefault(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);

    FolderId m_folder = 0;
    FolderList* m_folders = nullptr;
    wxSlider* m_slider = nullptr;
    int m_position = 0;
    std::string m_labelFormat;
};
