// Running the filters again over whole folders: the dialog that chooses the filter
// sets (Usenet filters over news headers, mail filters over stored messages) and the
// driver that refilters the folders one after the other under a progress window.
#pragma once

#include "store/FolderServices.h"
#include "ui/resources/Dialog.h"

class ProgressWindow;

#include <cstdint>
#include <vector>

class ApplyFiltersDlg : public FDialog {
public:
    enum { ID_USENET = 8696, ID_MAIL = 8697 };
    // messageId is the dialog's help topic and names its title; mode (bit 0 the
    // Usenet filters, bit 1 the mail filters) is shown and, on OK, written back.
    ApplyFiltersDlg(wxWindow* parent, uint32_t messageId, int* mode);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    int* m_mode;
};

// Runs the filters of the mode over one row of the folder's list (index >= 0), with no
// progress window, or over the whole folder as ApplyFiltersToFolders does (index < 0).
void ApplyFiltersToFolder(FolderId folder, int32_t index, int mode);
// Runs the filters of the mode over the folder's list (index >= 0: that row only),
// reporting each row to the progress window (null: none).
void ApplyFiltersToList(FolderId folder, ProgressWindow* progress, int32_t index, int mode);
// The folders that hold messages, in the order given, and their messages in all:
// the rows of an open list, else the count of the folder's record (no folder's files
// are read).
std::vector<FolderId> FoldersWithMessages(const std::vector<FolderId>& folders, uint32_t& total);
// Refilters the folders that hold messages, in the order given, until the progress
// window is cancelled; nothing is shown when none holds any.
void ApplyFiltersToFolders(const std::vector<FolderId>& folders, int mode);
// The dialog, then on OK the run; true when the dialog ended with OK.
bool RunApplyFiltersDlg(const std::vector<FolderId>& folders, int& mode, uint32_t messageId);
// The folder windows' command: the mode chosen last time ([Filters] ApplyMode) is
// offered and kept.
void ApplyFiltersWithSavedMode(const std::vector<FolderId>& folders);
