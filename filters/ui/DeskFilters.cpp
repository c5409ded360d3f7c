// Applying the filters to the folders of the desks the user works in.
#include "articles/ui/ApplyFilters.h"
#include "browser/DeskTable.h"
#include "browser/framework/Navigation.h"
#include "filters/ui/FilterDialogs.h"

#include <set>

namespace deskfilters {

constexpr uint32_t kDeskTitle = 12190;

} // namespace deskfilters

// Collects the folders in desk-table order. The set filters repeats and the vector keeps the
// order: rows with folders 4, 7 and 4 give 4, 7. Rows of another kind than 1 are no folders and
// are left out.
std::vector<FolderId> CurrentDeskFolders()
{
    std::set<uint32_t> desks;
    GetBrowserSelectedDesks(desks);
    std::vector<FolderId> folders;
    // Without a selected desk the result is empty, and the desk table is not opened.
    if (desks.empty())
        return folders;
    DeskTableDocView view;
    DeskTable* table = view.GetDeskTable();
    if (!table)
        return folders;
    std::set<FolderId> seen;
    BitSetIterator rows(table->GetFolderRowsOfDesks(&desks));
    for (int row; (row = rows.Next()) != BitSetIterator::End;) {
        const DeskRowInfo info = table->GetRowInfo(row);
        if (info.kind == 1 && seen.insert(info.id).second)
            folders.push_back(info.id);
    }
    return folders;
}

void ApplyFiltersToDeskFolders(int& mode) { RunApplyFiltersDlg(CurrentDeskFolders(), mode, deskfilters::kDeskTitle); }
