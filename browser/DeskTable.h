// The desks document: views see the desk manager's rows through it and are told of
// every change. It is made when the first view attaches to its key and goes with the
// last one; while it exists it is the desk manager's open document, and it turns the
// folder manager's notices about tree nodes into notices about rows.
//
// Hints to the views (UpdateAllViews(hint, 0, argument)):
//   0  a desk row: the desk's type changed
//   1  a RowMap* from old rows to new rows: the rows were rebuilt after a change
//   4  a row: its text changed (one notice per row showing a renamed folder)
//   5  a folder row: the folder's counts changed
#pragma once

#include "base/BitSet.h"
#include "browser/DeskMgr.h"
#include "store/FolderMgrDoc.h"

#include <set>
#include <string>
#include <vector>

enum DeskTableHint : int32_t {
    DTH_DeskChanged = 0,
    DTH_RowsChanged = 1,
    DTH_RowText = 4,
    DTH_RowCounts = 5,
};

class DeskTable : public Document, public FolderMgrDocView {
public:
    DeskTable();
    ~DeskTable() override;

    static DocKey Key() { return DocKey(DK_DeskTable); }

    int GetRowCount() const;
    DeskRowInfo GetRowInfo(int row) const;
    bool IsDeskRow(int row) const;
    int GetDeskCount() const;
    int GetDeskRow(int ordinal) const;
    DeskRowInfo GetDeskRowInfo(int ordinal) const;
    // 0 out of range.
    uint32_t GetRowDeskUid(int row) const;
    // -1 out of range and for desk rows.
    int GetParentRow(int row) const;
    // The folder key of the row (folder 0 on a desk row); empty out of range.
    DocKey GetRowKey(int row) const;
    // The folder rows under the desks, or under all desks when uids is null.
    BitSet GetFolderRowsOfDesks(const std::set<uint32_t>* uids) const;
    // All folder rows; without duplicates only the first row of each folder.
    BitSet GetFolderRows(bool keepDuplicates) const;
    // Adds every folder row below a folder row of the set; true when any was added.
    bool ExtendToSubfolders(BitSet& rows) const;
    void GetSelectedFolders(const BitSet& rows, std::set<FolderId>& folders) const;

    // ---- changes (every structural one: rows remembered, change, rebuild, save,
    // row map, hint 1) ----
    // Drag and drop inside the cabinet and removal of folders from desks. Refused,
    // changing nothing: folders below a folder (target depth 2 or more) with a target
    // row of 0 or less, a folder dropped into its own subtree, and desks moved to a
    // negative row.
    void MoveRows(bool moveDesks, bool copy, const BitSet& selected, int parentRow, int targetRow,
                  int targetDepth);
    // Puts each folder (by its top-level ancestor) on exactly the given desks; the
    // all-folders desk is left as it is.
    void SetFolderDesks(const std::vector<FolderId>& folders, const std::set<uint32_t>& uids);
    // Sorts by name the desk lists of selected desk rows and top-level folder rows,
    // and the siblings of selected deeper folder rows.
    void SortRows(const BitSet& rows);
    bool IsNameValidForRow(int row, const std::string& name) const;
    void RenameRow(int row, const std::string& name);
    void DeleteDesks(const std::set<uint32_t>& uids);
    uint32_t NewDesk(const std::string& name);

    // The folder manager's notices: a node's rename or counts reach each of its rows.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    void Notify(int32_t hint, intptr_t argument) { UpdateAllViews(hint, 0, argument); }
};

// The base of every view on the desks document (which it makes on first use).
class DeskTableDocView : public View {
public:
    DeskTableDocView();
    DeskTable* GetDeskTable() const { return m_table; }

private:
    DeskTable* m_table;
};
