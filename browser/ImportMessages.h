// Importing an mbox file: every message after a "From " separator line is filed into
// a folder (the one its X-Folder field names, found or made; the folder chosen in the
// dialog; or where the mail filters send it) and stored as mail from a server is.
#pragma once

#include "store/FolderServices.h"
#include "ui/dialogs/FileDialog.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class FolderList;
class FRadioBox;
class ProgressDlg;

// How a message without a usable X-Folder field finds its folder: 0 the mail filters,
// 1 the folder chosen in the dialog.
enum IMPORTMODE : int { IMPORT_FILTERS = 0, IMPORT_FOLDER = 1 };

struct ImportSettings {
    int mode = IMPORT_FILTERS;
    FolderId folder = 0;
    bool useXFolder = true;
    bool createFolders = true;
};

// The file dialog of the import with its options panel (DLG_IMPORTMESSAGESWIN95).
class ImportDlg : public FFileOpenDialog {
public:
    enum {
        ID_USEXFOLDER = 7676,
        ID_CREATEFOLDERS = 7677,
        ID_MODE = 7678,
        ID_MODE_FILTERS = 7679,
        ID_FOLDER = 7681,
        ID_BROWSE = 7682,
    };
    explicit ImportDlg(wxWindow* parent);

    // [Article] ImportFileFolder when it names a folder, else the Inbox; 0 when neither.
    static FolderId DefaultFolder();

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void UpdateControls();
    const ImportSettings& GetSettings() const { return m_settings; }

private:
    ImportSettings m_settings;
    FRadioBox* m_modeBox = nullptr;
    FolderList* m_folders = nullptr;
};

// Whether an X-Folder path may name or make folders: every name passes the folder
// manager's rules, and none is "." or ".." or holds a control character.
bool IsImportFolderPathSafe(const std::vector<std::string>& names);

// The run over an open file of `size` bytes, shown in the progress window (may be
// null). Returns the number of separator lines found.
uint32_t ImportMboxStream(std::istream& file, uint64_t size, const ImportSettings& settings, ProgressDlg* progress);

// The File menu's Import Messages command.
void ImportMessages();
