// The windows of the NZB import: the file dialog of File > Import NZB Files...
// (ImportNZBDlg), the options dialog that lists the entries of the files read and
// where they go (NzbOptionsDlg), and the global handler of the command.
#pragma once

#include "browser/nzb/NzbMgr.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <memory>
#include <string>

class FListCtrl;
class FolderList;
class wxImageList;
class wxListEvent;

// The open dialog for NZB files: several may be chosen; its check box 9136 is
// [NZB] PromptForOptions.
class ImportNZBDlg : public FFileOpenDialog {
public:
    enum { ID_PROMPT = 9136 };
    explicit ImportNZBDlg(wxWindow* parent);
    // The run; on OK the check box's state is stored.
    int ShowModal() override;
};

class NzbOptionsDlg : public FDialog {
public:
    enum {
        ID_LIST = 9144,
        ID_USE_NEWSGROUP = 9145,
        ID_CREATE_FOLDER = 9146,
        ID_WHERE = 9147,
        ID_FOLDER = 9148,
        ID_BROWSE = 9149,
        ID_NEW_FOLDER = 9150,
        ID_OVERRIDE = 9151,
        ID_MODE = 9153,
        ID_FILTER = 9158,
        ID_EXTENSIONS_LABEL = 9159,
        ID_EXTENSIONS = 9160,
        ID_DONT_SHOW = 9161,
        ID_SIZE_LINE = 9142,
        ID_COUNT_LINE = 9143,
        ID_INBOX_TIP = 13711,
    };
    // The list's columns.
    enum { COL_ACTION = 0, COL_SUBJECT = 1, COL_SIZE = 2, COL_TARGET = 3 };

    // The entries of the import data and the options it edits in place.
    NzbOptionsDlg(wxWindow* parent, NzbImportData& data, NzbImportOptions& options);
    ~NzbOptionsDlg() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void PositionDialog() override;
    void OnHidden() override;

    // Entries from the index on join the list (a nested import's).
    void AddEntries(size_t from);
    // The rows shown, the image and target text of a row.
    int GetRowCount() const;
    int GetRowImage(int row) const;
    std::string GetRowTarget(int row) const;
    uint64_t GetTotalBytes() const { return m_total; }
    uint64_t GetParBytes() const { return m_parTotal; }

private:
    void FillList(size_t from);
    void StoreOptions();
    void UpdateControls();
    void RefreshTargets();

    void OnNewFolder(wxCommandEvent& event);
    void OnOptionChanged(wxCommandEvent& event);
    void OnFolderChosen(wxCommandEvent& event);
    void OnListEvent(wxListEvent& event);
    void OnInboxTip(wxCommandEvent& event);
    void OnBrowseFolder(wxCommandEvent& event);

    NzbImportData& m_data;
    NzbImportOptions& m_options;
    FListCtrl* m_list = nullptr;
    FolderList* m_folder = nullptr;
    std::unique_ptr<wxImageList> m_images;
    uint64_t m_total = 0;
    uint64_t m_parTotal = 0;
    bool m_loading = false;
    bool m_folderAsked = false;

    wxDECLARE_EVENT_TABLE();
};
