// The Options dialog's pages about the folder pane and about links: how unread
// counts show and whether the All Folders desk is hidden; what opening a link does
// and the folder downloads are saved in.
#pragma once

#include "store/FolderMgr.h"
#include "ui/options/ConfigPanel.h"

class FolderList;

class CabWinPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 12057, ID_HIDE_ALL_FOLDERS = 7203 };

    CabWinPanel();
    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;

    bool GetHideAllFolders() const { return m_hideAllFolders; }

private:
    // Kept by the desks manager; true only while there is more than one desk.
    bool m_hideAllFolders = false;
};

class UrlPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10405, ID_FOLDER = 8172, ID_BROWSE = 8173 };

    UrlPanel();
    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;
    void UpdateEnabling() override;

    FolderId GetDownloadFolder() const { return m_folder; }

private:
    void OnBrowse(wxCommandEvent& event);

    FolderId m_folder = 0;
    FolderList* m_folders = nullptr;
};
