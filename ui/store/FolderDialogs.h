// The folder manager's windows: the question whether to delete a folder's attachment
// directory along with the folder, the introduction to the conversion of an old
// store, and the progress windows of the store's long work. The store reaches them
// through the hooks that InstallStoreWindows registers.
#pragma once

#include "store/FolderOpsServices.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

class DeleteAttachDirQueryDlg : public FDialog {
public:
    enum {
        ID_FOLDER = 9048,
        ID_FILES = 9049,  // its layout text is a format of the number of files
        ID_OPEN = 9050,
        ID_CHOICE = 9051,
        ID_DELETE = 9052,
        ID_KEEP = 9053,
        ID_SAME_FOR_REST = 9054,
    };

    DeleteAttachDirQueryDlg(wxWindow* parent, const AttachDirQuestion& question);

    // The closing button; unless it is Cancel the choice is read into DeleteDir and
    // AskAgain.
    int RunModal() override;
    bool DeleteDir() const { return m_deleteDir; }
    bool AskAgain() const { return m_askAgain; }

protected:
    // Shows the directory in the desktop's file manager.
    virtual void OpenDirectory(const std::string& directory);

private:
    void OnOpen(wxCommandEvent& event);

    AttachDirQuestion m_question;
    bool m_deleteDir = false;
    bool m_askAgain = true;

    wxDECLARE_EVENT_TABLE();
};

// The version the introduction names: the store format an old store is converted to.
inline constexpr const char* kUpgradeVersionText = "7.20";

// Shows the introduction to the conversion of an old store; its closing button
// (Cancel: the user declined).
int RunUpgradeIntroDlg(wxWindow* parent);

// Registers the windows above and the progress window for the layers below the UI.
void InstallStoreWindows();
