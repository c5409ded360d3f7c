// Managing folders against their schemes, from the scheme dialog: every folder with
// its scheme and whether it overrides the scheme's values; assigning schemes to many
// folders at once, removing overrides and editing one or several folders' properties.
// Everything happens on the scheme dialog's folder rows, which reach the folders only
// when the scheme dialog is confirmed.
#pragma once

#include "groups/props/FolderPropsRows.h"
#include "ui/controls/ListCtrl.h"
#include "ui/resources/Dialog.h"
#include "ui/store/SchemeUi.h"

#include <string>
#include <vector>

class SchemesDlg;
class wxImageList;
class wxListEvent;

class ManagePropsDlg : public FDialog {
public:
    // The list's order: a key order and a direction.
    enum SORT : uint32_t {
        SORT_FOLDER = 0,
        SORT_FOLDER_DOWN = 1,
        SORT_STATE = 2,
        SORT_STATE_DOWN = 3,
        SORT_SCHEME = 4,
        SORT_SCHEME_DOWN = 5,
        SORT_ICON = 6,
        SORT_ICON_DOWN = 7,
    };
    enum {
        HELP_ID = 20902,
        ID_LIST = 9028,
        ID_EDIT = 9029,
        ID_ASSIGN = 9030,
        ID_SELECT_ALL = 9031,
        ID_REMOVE_ALL = 9032,
        ID_REMOVE_REDUNDANT = 9033,
        ID_SORT = 9034,
        CMD_SHOW_TIP = 20904,
    };
    // List columns.
    enum { COL_STATE = 0, COL_FOLDER = 1, COL_ICON = 2, COL_SCHEME = 3 };

    // What a row is sorted by.
    struct SortKeys {
        std::string folder;
        std::string scheme;
        int state = 0;
        std::string icon;
    };
    // <0, 0 or >0 as a sorts before, with or after b under the sort value.
    static int Compare(SORT sort, const SortKeys& a, const SortKeys& b);
    // A stored sort value outside 0 to 7 counts as 0.
    static SORT SortFromParam(int value);

    explicit ManagePropsDlg(SchemesDlg& schemes);
    ~ManagePropsDlg() override;

    bool TransferDataToWindow() override;
    void PositionDialog() override;
    void OnHidden() override;

    // The dialog's copy of the rows (written back to the scheme dialog on OK).
    const FolderPropsRows& GetRows() const { return m_rows; }
    SORT GetSort() const { return m_sort; }
    // The rows' folders in list order, and the selected ones.
    std::vector<FolderId> ListedFolders() const;
    std::vector<FolderId> SelectedFolders() const;
    FListCtrl* GetList() const { return m_list; }
    // How many times the tip was asked for since the dialog was opened.
    int TipRequests() const { return m_tipRequests; }

private:
    FolderPropsRow& RowOfItem(long item);
    SortKeys KeysOf(const FolderPropsRow& row) const;
    void SetCells(long item);
    void Sort(SORT sort);
    std::vector<long> SelectedItems() const;
    void UpdateButtons();

    void OnEdit();
    void OnAssign(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnRemove(bool all);
    void OnSortChoice(wxCommandEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnShowTip(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    SchemesDlg& m_schemes;
    FolderPropsRows m_rows;
    SORT m_sort = SORT_FOLDER;
    FListCtrl* m_list = nullptr;
    wxImageList* m_images = nullptr;
    int m_tipRequests = 0;
};

// The scheme of several folders at once: one chosen scheme, or each folder's own
// choice as for a new folder.
class AssignSchemeDlg : public FDialog {
public:
    enum {
        HELP_ID = 20903,
        ID_AUTOMATIC = 9035,
        ID_USE_RULES = 9036,
        ID_CHOSEN = 9037,
        ID_SCHEME_LABEL = 9038,
        ID_SCHEME = 9039,
    };
    enum MODE { MODE_CHOSEN = 0, MODE_AUTOMATIC = 1 };

    AssignSchemeDlg(wxWindow* parent, const SchemeSet& set, SchemeUid chosen);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    MODE GetMode() const { return m_mode; }
    SchemeUid GetChosen() const { return m_chosen; }
    bool GetUseRules() const { return m_useRules; }

private:
    void UpdateEnabling();

    const SchemeSet& m_set;
    MODE m_mode = MODE_CHOSEN;
    SchemeUid m_chosen;
    bool m_useRules = true;
};

// The property dialog over one or several of the management dialog's rows.
class ManageGroupPropsDlgRunner : public GroupPropsDlgRunner {
public:
    ManageGroupPropsDlgRunner(GroupPropsGlobals& globals, std::vector<FolderPropsRow*> rows);
    // The anchor is the first row. True when the dialog was confirmed.
    bool RunFor(wxWindow* parent);
    void Apply() override;
    bool WasApplied() const { return m_applied; }
    int Mode() const { return m_rows.size() > 1 ? 1 : 0; }
    std::string Title() const;

private:
    GroupPropsGlobals& m_globals;
    std::vector<FolderPropsRow*> m_rows;
    bool m_applied = false;
};
