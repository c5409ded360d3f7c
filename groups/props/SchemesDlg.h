// The scheme dialog: creating, copying, renaming, deleting and editing property
// schemes, choosing the schemes of new folders and the newsgroup rules. It works on
// a working copy of the schemes and on rows of the folders (built when first needed)
// and applies everything at once on OK; Cancel applies nothing.
#pragma once

#include "groups/props/FolderPropsRows.h"
#include "store/SchemeMgr.h"
#include "ui/CommandIds.h"
#include "ui/options/GroupPropsGlobals.h"
#include "ui/resources/Dialog.h"
#include "ui/store/SchemeUi.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FListBox;
class wxListCtrl;

class SchemesDlg : public FDialog {
public:
    enum {
        ID_NOTEBOOK = 9007,
        ID_SCHEMES = 9008,
        ID_ADD = 9009,
        ID_RENAME = 9010,
        ID_DELETE = 9011,
        ID_PROPERTIES = 9012,
        ID_RULES = 9013,
        ID_RULE_ADD = 9014,
        ID_RULE_EDIT = 9015,
        ID_RULE_DELETE = 9016,
        ID_RULE_UP = 9017,
        ID_RULE_DOWN = 9018,
        ID_DEFAULT_EMAIL = 9020,
        ID_DEFAULT_NZB = 9022,
        ID_DEFAULT_GENERAL = 9024,
        ID_DEFAULT_PROPERTIES = 9025,
        ID_FROM_FOLDER = 9026,
        ID_MANAGE = 9027,
        CMD_SHOW_SCHEMES = CM_SCHEMESPAGE,
        CMD_SHOW_DEFAULTS = CM_SCHEMESDEFAULTSPAGE,
    };

    // preselected: 0 nothing, -1 (as a number) the first scheme.
    SchemesDlg(wxWindow* parent, SchemeUid preselected);

    bool TransferDataToWindow() override;

    // The working state, for the dialogs this one opens.
    SchemeSet& WorkingCopy() { return m_copy; }
    GroupPropsGlobals& Globals() { return m_globals; }
    // The folder rows, built on first use.
    FolderPropsRows& Rows();
    bool RowsBuilt() const { return m_rows.has_value(); }
    SchemeUid DefaultNewsScheme() const { return m_defaultNews; }
    // The selected schemes' numbers in list order.
    std::vector<SchemeUid> SelectedSchemes() const;
    // The rule rows above the default row, as the list shows them.
    std::vector<NewsScheme> RuleRows() const;
    // The scheme a default choice (9024, 9020, 9022) shows.
    SchemeUid DefaultChoice(int id) const;
    // The remembered selection and focus of the folder-management dialog.
    std::set<FolderId>& ManagedSelection() { return m_managedSelection; }
    FolderId& ManagedFocus() { return m_managedFocus; }
    // The rule list as OK will store it: the rows above the default row.
    void RebuildRuleList();

    // The folder-management dialog (another part of the program registers it; the
    // button stays disabled until then). True when the rows changed.
    using ManageFoldersFn = std::function<bool(SchemesDlg&)>;
    static ManageFoldersFn SetManageFolders(ManageFoldersFn run);
    // The default properties' dialog, over this dialog's program-wide values.
    using DefaultPropsFn = std::function<void(wxWindow*, GroupPropsGlobals&)>;
    static DefaultPropsFn SetDefaultPropsDlg(DefaultPropsFn run);

private:
    void FillSchemeList(SchemeUid select);
    void FillDefaultChoices(bool keep);
    void FillRules(bool keep);
    void InsertRule(long index, const std::string& pattern, SchemeUid uid);
    void UpdateSchemeButtons();
    void UpdateRuleButtons();
    long SelectedRule() const;
    long RuleCount() const;
    void AddNewScheme(const std::string& name, const GroupPropsBase& props);

    void OnAdd(wxCommandEvent& event);
    void OnFromFolder(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    void OnManage(wxCommandEvent& event);
    void OnDefaultProperties(wxCommandEvent& event);
    void OnRuleAddEdit(bool add);
    void OnRuleDelete(wxCommandEvent& event);
    void OnRuleMove(int by);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnShowPage(int page, int focus);

    SchemeSet m_copy;
    SchemeUid m_preselected;
    SchemeUid m_defaultNews = 0;
    std::optional<FolderPropsRows> m_rows;
    GroupPropsGlobals m_globals;
    std::set<FolderId> m_managedSelection;
    FolderId m_managedFocus = 0;
    FListBox* m_schemes = nullptr;
    wxListCtrl* m_rules = nullptr;
};

// The property dialog run for one or several schemes of the scheme dialog's working
// copy: one scheme takes the edited record; several take every value whose mark
// does not say that they differ.
class SchemeGroupPropsDlgRunner : public GroupPropsDlgRunner {
public:
    SchemeGroupPropsDlgRunner(SchemeSet& set, std::vector<SchemeUid> schemes);
    // Title, mode (4 one scheme, 5 several) and the merged record; true when the
    // dialog was confirmed.
    bool RunFor(wxWindow* parent, GroupPropsGlobals& globals);
    void Apply() override;
    int Mode() const { return m_schemes.size() > 1 ? 5 : 4; }
    std::string Title() const;

private:
    SchemeSet& m_set;
    std::vector<SchemeUid> m_schemes;
};
