/*
 * Runs the dialog that edits folder schemes, the default choices and the newsgroup rules on
 * working state, which OnOk writes back. TransferDataToWindow copies the manager's set into m_copy
 * and fills the controls; the handlers then change m_copy, the controls and the folder rows, which
 * Rows builds on demand. The rule list control itself holds the current rules, with the default
 * row last, until RebuildRuleList writes them to m_copy. After schemes are added, renamed or
 * deleted, choices and rules are refilled with `keep` set, so names follow while selections stay.
 * SchemeGroupPropsDlgRunner takes scheme properties to the property dialog and back.
 */
#include "groups/props/SchemesDlg.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "groups/props/SchemeDialogs.h"
#include "settings/Params.h"
#include "shell/frame/Accelerators.h"
#include "store/ArticleListServices.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/store/SchemeComboBox.h"

#include <algorithm>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/utils.h>

namespace schemesdlg {

constexpr int kHelpId = 20892;
constexpr uint32_t kMsgDefaultRow = 13486;
constexpr uint32_t kMsgNone = 12410;
constexpr uint32_t kMsgUsedByFolders = 13481;
constexpr uint32_t kMsgUsedByBoth = 13482;
constexpr uint32_t kMsgUsedByDefaults = 13483;
constexpr uint32_t kMsgDeleteUnused = 13484;
constexpr uint32_t kMsgTitleOne = 13475;
constexpr uint32_t kMsgTitleSeveral = 13479;
constexpr int kTipFoldersChanged = 13505;
// A marker and not a scheme's number: FillSchemeList takes it as a request for the first entry,
// whereas 0 leaves the list without a selection.
constexpr SchemeUid kFirstScheme = SchemeUid(-1);

// The default choices in built-in row order (new general, e-mail, NZB folders).
constexpr int kDefaultChoices[] = {SchemesDlg::ID_DEFAULT_GENERAL, SchemesDlg::ID_DEFAULT_EMAIL,
                                   SchemesDlg::ID_DEFAULT_NZB};

// Held in function statics: other files register into them while the program's
// statics are still being built.
SchemesDlg::ManageFoldersFn& ManageFoldersSlot()
{
    static SchemesDlg::ManageFoldersFn slot;
    return slot;
}
SchemesDlg::DefaultPropsFn& DefaultPropsSlot()
{
    static SchemesDlg::DefaultPropsFn slot;
    return slot;
}

void RunDialog(wxWindow* parent, SchemeUid preselected)
{
    SchemesDlg dialog(parent, preselected);
    dialog.RunModal();
}

// The folder menu's Schemes command opens this dialog from the program's start on.
const bool g_registered = (SetSchemesDlg(&RunDialog), true);

} // namespace schemesdlg

// Returns the handler that was installed before, so a caller can put it back later. The slot is
// assigned again right after the move, so its moved-from value is not used. UpdateSchemeButtons
// reads the slot, so a dialog already open shows the change at its next button update.
SchemesDlg::ManageFoldersFn SchemesDlg::SetManageFolders(ManageFoldersFn run)
{
    ManageFoldersFn previous = std::move(schemesdlg::ManageFoldersSlot());
    schemesdlg::ManageFoldersSlot() = std::move(run);
    return previous;
}

SchemesDlg::DefaultPropsFn SchemesDlg::SetDefaultPropsDlg(DefaultPropsFn run)
{
    DefaultPropsFn previous = std::move(schemesdlg::DefaultPropsSlot());
    schemesdlg::DefaultPropsSlot() = std::move(run);
    return previous;
}

SchemesDlg::SchemesDlg(wxWindow* parent, SchemeUid preselected)
    : FDialog(parent, "DLG_FOLDERSCHEMES", schemesdlg::kHelpId), m_preselected(preselected)
{
    m_globals.Load();
    // Both pointers may be null if the layout lacks the control. Methods check them directly or
    // rely on RuleCount giving 0 and SelectedRule giving -1 in that case.
    m_schemes = FindControlOf<FListBox>(ID_SCHEMES);
    m_rules = FindControlOf<wxListCtrl>(ID_RULES);
    LoadAcceleratorTable(this, "ACCEL_FOLDERSCHEMESDLG");

    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateSchemeButtons(); }, ID_SCHEMES);
    Bind(wxEVT_LISTBOX_DCLICK, &SchemesDlg::OnProperties, this, ID_SCHEMES);
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnRuleAddEdit(false); }, ID_RULES);
    Bind(
        wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateRuleButtons(); }, ID_RULES);
    Bind(
        wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateRuleButtons(); }, ID_RULES);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnShowPage(0, ID_SCHEMES); }, CMD_SHOW_SCHEMES);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnShowPage(1, ID_DEFAULT_GENERAL); }, CMD_SHOW_DEFAULTS);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnAdd, this, ID_ADD);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnFromFolder, this, ID_FROM_FOLDER);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnRename, this, ID_RENAME);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnDelete, this, ID_DELETE);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnProperties, this, ID_PROPERTIES);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnManage, this, ID_MANAGE);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnDefaultProperties, this, ID_DEFAULT_PROPERTIES);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRuleAddEdit(true); }, ID_RULE_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRuleAddEdit(false); }, ID_RULE_EDIT);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnRuleDelete, this, ID_RULE_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRuleMove(-1); }, ID_RULE_UP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRuleMove(1); }, ID_RULE_DOWN);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &SchemesDlg::OnCancel, this, wxID_CANCEL);
}

// The order matters: m_copy comes first because the lists take their names from it, m_defaultNews
// must be set before FillRules(false) shows it in the last row, and the button updates come last
// because they read the selections the fills have made.
bool SchemesDlg::TransferDataToWindow()
{
    g_schemeMgr.Get()->GetSchemeCopy(m_copy);
    FillSchemeList(m_preselected);
    m_defaultNews = SchemeMgrX::GetBuiltinSchemeUid(BUILTIN_NEWS);
    FillDefaultChoices(false);
    FillRules(false);
    UpdateSchemeButtons();
    UpdateRuleButtons();
    return true;
}

// Builds the rows of all folders at the first call and keeps them, so later calls see the edits
// made to them. A null m_rows therefore means that nothing has needed the folders yet, which OnOk
// and OnCancel use to skip them.
FolderPropsRows& SchemesDlg::Rows()
{
    if (!m_rows) {
        wxBusyCursor busy;
        m_rows = BuildFolderRows(AllFolderIds(), m_copy);
    }
    return *m_rows;
}

// ---- filling

void SchemesDlg::FillSchemeList(SchemeUid select)
{
    if (!m_schemes)
        return;
    m_schemes->Clear();
    for (const auto& [uid, scheme] : m_copy.schemes)
        m_schemes->AppendWithData(scheme.name, uid);
    if (select == schemesdlg::kFirstScheme) {
        if (m_schemes->GetCount() > 0)
            m_schemes->SetSelection(0);
    } else if (select != 0) {
        // A uid that is not in the list leaves it without a selection.
        int n = m_schemes->FindItemData(select);
        if (n >= 0)
            m_schemes->SetSelection(n);
    }
}

// With `keep` the choices are refilled from m_copy but stay on the scheme the user picked; without
// it they start from the stored built-in schemes.
void SchemesDlg::FillDefaultChoices(bool keep)
{
    for (int row = 0; row < 3; ++row) {
        auto* choice = FindControlOf<SchemeComboBox>(schemesdlg::kDefaultChoices[row]);
        if (!choice)
            continue;
        // The selection has to be read before Fill replaces the entries. `row` serves both as
        // index into kDefaultChoices and as built-in number, so the order of that array must not
        // change on its own.
        SchemeUid uid = keep ? choice->GetSelectedScheme() : SchemeMgrX::GetBuiltinSchemeUid(row);
        choice->Fill(&m_copy, false);
        choice->Select(uid);
    }
}

SchemeUid SchemesDlg::DefaultChoice(int id) const
{
    auto* choice = FindControlOf<SchemeComboBox>(id);
    return choice ? choice->GetSelectedScheme() : 0;
}

// The caller must have made sure that m_rules exists. Column 0 holds the pattern and column 1 the
// scheme's name, which is for display; the uid in the item data is what the other methods read
// back.
void SchemesDlg::InsertRule(long index, const std::string& pattern, SchemeUid uid)
{
    std::string name = m_copy.GetSchemeName(uid);
    if (name.empty())
        name = Resources::GetString(schemesdlg::kMsgNone);
    long item = m_rules->InsertItem(index, AnsiToWx(pattern));
    m_rules->SetItem(item, 1, AnsiToWx(name));
    m_rules->SetItemData(item, long(uid));
}

void SchemesDlg::FillRules(bool keep)
{
    if (!m_rules)
        return;
    // With `keep`, rules, default scheme and selection are all taken from the control, since
    // m_copy.newsSchemes may be behind it. This must happen before DeleteAllItems.
    std::vector<NewsScheme> rows = keep ? RuleRows() : m_copy.newsSchemes;
    SchemeUid defaultUid = m_defaultNews;
    // A first fill selects row 0, which exists even without rules because the default row is added
    // below. With `keep`, -1 means that nothing was selected and nothing will be.
    long selected = keep ? SelectedRule() : 0;
    if (keep && RuleCount() > 0)
        defaultUid = SchemeUid(m_rules->GetItemData(RuleCount() - 1));
    m_rules->DeleteAllItems();
    for (const NewsScheme& rule : rows)
        InsertRule(RuleCount(), rule.pattern, rule.uid);
    InsertRule(RuleCount(), Resources::GetString(schemesdlg::kMsgDefaultRow), defaultUid);
    if (selected >= 0 && selected < RuleCount())
        m_rules->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

long SchemesDlg::RuleCount() const { return m_rules ? m_rules->GetItemCount() : 0; }

long SchemesDlg::SelectedRule() const
{
    return m_rules ? m_rules->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

// Returns the rules in list order without the default row: with 4 items, rows 0 to 2 are rules and
// row 3 is left out. An empty or missing list gives no rules, because i + 1 is compared and
// nothing is subtracted from the count.
std::vector<NewsScheme> SchemesDlg::RuleRows() const
{
    std::vector<NewsScheme> rows;
    for (long i = 0; i + 1 < RuleCount(); ++i)
        rows.push_back({WxToAnsi(m_rules->GetItemText(i, 0)), SchemeUid(m_rules->GetItemData(i))});
    return rows;
}

// Brings m_copy.newsSchemes and m_defaultNews up to date with the list control. Editing, moving or
// deleting a rule changes the control alone, so this has to run before either of them is used
// outside the list.
void SchemesDlg::RebuildRuleList()
{
    m_copy.newsSchemes = RuleRows();
    if (RuleCount() > 0)
        m_defaultNews = SchemeUid(m_rules->GetItemData(RuleCount() - 1));
}

std::vector<SchemeUid> SchemesDlg::SelectedSchemes() const
{
    std::vector<SchemeUid> uids;
    if (!m_schemes)
        return uids;
    wxArrayInt selections;
    m_schemes->GetSelections(selections);
    for (int n : selections)
        uids.push_back(SchemeUid(m_schemes->GetItemDataAt(n)));
    return uids;
}

// Must be called after a change made in code as well as by the user: wxWidgets sends no
// wxEVT_LISTBOX when a program sets the selection.
void SchemesDlg::UpdateSchemeButtons()
{
    size_t count = SelectedSchemes().size();
    EnableControl(ID_DELETE, count >= 1);
    // The property dialog is another part's; until it is there the button waits.
    EnableControl(ID_PROPERTIES, count >= 1 && GroupPropsDlgRunner::HasDialog());
    EnableControl(ID_RULE_ADD, count >= 1);
    EnableControl(ID_RENAME, count == 1);
    EnableControl(ID_MANAGE, bool(schemesdlg::ManageFoldersSlot()));
    EnableControl(ID_DEFAULT_PROPERTIES, bool(schemesdlg::DefaultPropsSlot()));
}

void SchemesDlg::UpdateRuleButtons()
{
    long n = RuleCount(), s = SelectedRule();
    EnableControl(ID_RULE_EDIT, s >= 0);
    // The default row is last and can be edited but neither deleted nor moved, and no rule may
    // pass below it. With n = 4 the rules are 0 to 2: row 2 can go up but not down, and row 3
    // allows editing alone.
    bool aboveDefault = n >= 2 && s >= 0 && s <= n - 2;
    EnableControl(ID_RULE_DELETE, aboveDefault);
    EnableControl(ID_RULE_UP, aboveDefault && s > 0);
    EnableControl(ID_RULE_DOWN, aboveDefault && s < n - 2);
}

void SchemesDlg::OnShowPage(int page, int focus)
{
    if (auto* notebook = FindControlOf<wxNotebook>(ID_NOTEBOOK))
        notebook->SetSelection(size_t(page));
    FocusControl(focus);
}

// ---- schemes

void SchemesDlg::AddNewScheme(const std::string& name, const GroupPropsBase& props)
{
    Scheme scheme{name, props};
    // The stored scheme must not keep a pointer to a scheme set; OnFromFolder works with one to
    // m_copy, which ends with this dialog.
    scheme.props.baseScheme = nullptr;
    SchemeUid uid = m_copy.AddScheme(scheme);
    if (m_schemes) {
        m_schemes->DeselectAll();
        m_schemes->SetSelection(m_schemes->AppendWithData(name, uid));
    }
    // Refilled so that the choices offer the new scheme, while their present selections are kept.
    FillDefaultChoices(true);
    FillRules(true);
    UpdateSchemeButtons();
}

void SchemesDlg::OnAdd(wxCommandEvent&)
{
    std::vector<SchemeUid> selected = SelectedSchemes();
    // With several schemes selected, the last of them is offered as the base.
    AddSchemeDlg dialog(this, m_copy, selected.empty() ? 0 : selected.back());
    if (dialog.RunModal() != wxID_OK)
        return;
    // Find gives null when no base scheme was chosen, and the new scheme then starts from a
    // default record.
    const Scheme* base = m_copy.Find(dialog.GetBase());
    AddNewScheme(dialog.GetNewName(), base ? base->props : GroupPropsBase(true));
}

void SchemesDlg::OnFromFolder(wxCommandEvent&)
{
    CloneFolderSchemeDlg dialog(this, m_copy);
    if (dialog.RunModal() != wxID_OK || dialog.GetFolder() == 0)
        return;
    GroupPropsBase folder;
    if (ArticleListInterface* lists = GetArticleLists())
        lists->GetGroupProps(dialog.GetFolder(), folder);
    else
        folder.AssignDefaults();
    // The folder's values as they are in force: its own over its scheme's, the
    // scheme as this dialog has it now.
    folder.baseScheme = &m_copy;
    GroupPropsBase flat;
    folder.Flatten(flat);
    AddNewScheme(dialog.GetNewName(), flat);
}

void SchemesDlg::OnRename(wxCommandEvent&)
{
    std::vector<SchemeUid> selected = SelectedSchemes();
    if (selected.size() != 1)
        return;
    SchemeUid uid = selected.front();
    RenameSchemeDlg dialog(this, m_copy, uid);
    if (dialog.RunModal() != wxID_OK)
        return;
    // The uid stays the same, so folders, default choices and rules that refer to the scheme need
    // no change, just a refill to show the new name.
    m_copy.schemes[uid].name = dialog.GetNewName();
    if (m_schemes) {
        // The uid came from this list's selection, so the lookup finds its entry. The entry is
        // then added anew under the new name, and the index returned by the append is the one
        // selected.
        m_schemes->Delete(unsigned(m_schemes->FindItemData(uid)));
        m_schemes->DeselectAll();
        m_schemes->SetSelection(m_schemes->AppendWithData(dialog.GetNewName(), uid));
    }
    FillDefaultChoices(true);
    FillRules(true);
    UpdateSchemeButtons();
}

void SchemesDlg::OnDelete(wxCommandEvent&)
{
    if (!m_schemes)
        return;
    wxArrayInt positions;
    m_schemes->GetSelections(positions);
    if (positions.empty())
        return;
    // The folders are needed here to find out which of the schemes are in use, so a first deletion
    // builds the rows.
    FolderPropsRows& rows = Rows();
    std::vector<NewsScheme> rules = RuleRows();
    SchemeUid defaultNews = RuleCount() > 0 ? SchemeUid(m_rules->GetItemData(RuleCount() - 1)) : 0;

    // The first pass just records which schemes go and who uses them. Nothing is changed until the
    // user has answered, so backing out of either question leaves the dialog as it was.
    std::set<SchemeUid> deleted;
    std::set<SchemeUid> usedByFolders, usedByDefaults;
    for (size_t i = positions.size(); i-- > 0;) {
        SchemeUid uid = SchemeUid(m_schemes->GetItemDataAt(positions[i]));
        deleted.insert(uid);
        for (const FolderPropsRow& row : rows)
            if (row.Scheme() == uid)
                usedByFolders.insert(uid);
        for (int id : schemesdlg::kDefaultChoices)
            if (DefaultChoice(id) == uid)
                usedByDefaults.insert(uid);
        for (const NewsScheme& rule : rules)
            if (rule.uid == uid)
                usedByDefaults.insert(uid);
        // The default row names a scheme as much as any rule: no number that names
        // no scheme is stored for it.
        if (defaultNews == uid)
            usedByDefaults.insert(uid);
    }

    SchemeUid replacement = 0;
    if (!usedByFolders.empty() || !usedByDefaults.empty()) {
        uint32_t msg = usedByFolders.empty()    ? schemesdlg::kMsgUsedByDefaults
                       : usedByDefaults.empty() ? schemesdlg::kMsgUsedByFolders
                                                : schemesdlg::kMsgUsedByBoth;
        DeleteSchemeQueryDlg query(this, msg, m_copy, deleted);
        if (query.RunModal() != wxID_OK)
            return;
        // Cannot be one of the deleted schemes, as the query leaves them out; a user moved to it
        // is therefore not met again by a later round of the loop below.
        replacement = query.GetReplacement();
    } else if (MessageBoxMsg(this, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, schemesdlg::kMsgDeleteUnused) !=
               wxID_YES) {
        return;
    }

    // Goes from the last position to the first, because Delete shifts the entries after it. With
    // positions 1 and 3, removing 3 leaves 1 valid; the other way round, the entry wanted at 3
    // would have moved to 2.
    for (size_t i = positions.size(); i-- > 0;) {
        SchemeUid uid = SchemeUid(m_schemes->GetItemDataAt(positions[i]));
        if (usedByFolders.count(uid)) {
            for (FolderPropsRow& row : rows) {
                if (row.Scheme() != uid)
                    continue;
                row.props.Set32(GP_SCHEME, replacement);
                row.RefreshMarks();
                // OnCancel asks before closing when a row carries this mark.
                row.changed = true;
            }
        }
        if (usedByDefaults.count(uid)) {
            for (int id : schemesdlg::kDefaultChoices)
                if (auto* choice = FindControlOf<SchemeComboBox>(id); choice && choice->GetSelectedScheme() == uid)
                    choice->Select(replacement);
            // Runs over the default row too. Just the item data changes here; the name column
            // still shows the deleted scheme until FillRules(true) below.
            for (long r = 0; r < RuleCount(); ++r)
                if (SchemeUid(m_rules->GetItemData(r)) == uid)
                    m_rules->SetItemData(r, long(replacement));
        }
        m_copy.schemes.erase(uid);
        m_schemes->Delete(unsigned(positions[i]));
    }
    m_schemes->DeselectAll();
    // Selects what moved into the place of the first deleted entry, or the last entry if the end
    // was deleted: with positions 2 and 3 of four entries, two remain and min(2, 1) selects 1.
    if (int count = int(m_schemes->GetCount()); count > 0)
        m_schemes->SetSelection(std::min(positions.front(), count - 1));
    UpdateSchemeButtons();
    // After the erasing, so that the deleted schemes are no longer offered and the rules show the
    // replacement's name.
    FillDefaultChoices(true);
    FillRules(true);
}

void SchemesDlg::OnProperties(wxCommandEvent&)
{
    std::vector<SchemeUid> selected = SelectedSchemes();
    if (selected.empty())
        return;
    // The runner is given the working copy, not the manager's set, so edited properties wait for
    // OK like the other changes.
    SchemeGroupPropsDlgRunner runner(m_copy, selected);
    runner.RunFor(this, m_globals);
}

void SchemesDlg::OnManage(wxCommandEvent&)
{
    if (!schemesdlg::ManageFoldersSlot())
        return;
    // The handler receives the dialog itself, so the folder rows are built and the rules written
    // to m_copy before it is called.
    Rows();
    RebuildRuleList();
    schemesdlg::ManageFoldersSlot()(*this);
}

void SchemesDlg::OnDefaultProperties(wxCommandEvent&)
{
    if (schemesdlg::DefaultPropsSlot())
        schemesdlg::DefaultPropsSlot()(this, m_globals);
}

// ---- rules

void SchemesDlg::OnRuleAddEdit(bool add)
{
    if (!m_rules)
        return;
    long selected = SelectedRule();
    if (!add && selected < 0)
        return;
    long count = RuleCount();
    bool defaultRow = !add && selected == count - 1;
    // Patterns the dialog must refuse. An edited rule's own pattern is left out so that it can be
    // kept, and the default row's text is left out because it is no pattern.
    std::set<std::string> others;
    for (long i = 0; i + 1 < count; ++i)
        if (add || i != selected)
            others.insert(WxToAnsi(m_rules->GetItemText(i, 0)));
    std::string pattern = add ? std::string() : WxToAnsi(m_rules->GetItemText(selected, 0));
    SchemeUid uid = add ? 0 : SchemeUid(m_rules->GetItemData(selected));
    AddEditNewsSchemeDlg dialog(this, m_copy, add, defaultRow, pattern, uid, others);
    if (dialog.RunModal() != wxID_OK)
        return;
    // Nothing selected: a new rule goes last among the rules, above the default row.
    long at = selected >= 0 ? selected : count - 1;
    // An edit removes the row and inserts it again at the same index, which also renews the scheme
    // name shown. When adding, the selected row stays and moves down by one; with the default row
    // selected, the new rule thus lands above it.
    if (!add)
        m_rules->DeleteItem(selected);
    InsertRule(at, defaultRow ? pattern : dialog.GetPattern(), dialog.GetScheme());
    m_rules->SetItemState(at, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    UpdateRuleButtons();
}

void SchemesDlg::OnRuleDelete(wxCommandEvent&)
{
    long s = SelectedRule();
    // The default row cannot be deleted. This also guarantees that a row follows the deleted one,
    // so index s is still valid for the new selection: it is the next rule or the default row.
    if (s < 0 || s >= RuleCount() - 1)
        return;
    m_rules->DeleteItem(s);
    m_rules->SetItemState(s, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    UpdateRuleButtons();
}

void SchemesDlg::OnRuleMove(int by)
{
    long s = SelectedRule(), n = RuleCount();
    long to = s + by;
    // Source and target must both be rules. With n = 4, moving row 2 down gives to = 3, the
    // default row, and is refused; moving row 0 up gives -1.
    if (s < 0 || s >= n - 1 || to < 0 || to >= n - 1)
        return;
    std::string pattern = WxToAnsi(m_rules->GetItemText(s, 0));
    SchemeUid uid = SchemeUid(m_rules->GetItemData(s));
    m_rules->DeleteItem(s);
    // `to` needs no correction after the removal: when row 1 moves down to 2, old row 2 has slid
    // to 1, and inserting at 2 puts the moved rule just behind it.
    InsertRule(to, pattern, uid);
    m_rules->SetItemState(to, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    UpdateRuleButtons();
}

// ---- OK and Cancel

void SchemesDlg::OnOk(wxCommandEvent&)
{
    for (int row = 0; row < 3; ++row)
        SchemeMgrX::SetBuiltinSchemeUid(row, DefaultChoice(schemesdlg::kDefaultChoices[row]));
    // Has to come before m_defaultNews is stored and before m_copy is handed to the manager,
    // because both take the rules' state from here.
    RebuildRuleList();
    SchemeMgrX::SetBuiltinSchemeUid(BUILTIN_NEWS, m_defaultNews);
    m_globals.Save();
    // The schemes first: the folders' records then name schemes that exist, and the
    // folder list recomputes what it shows of them against the new set.
    g_schemeMgr.Get()->ApplySchemeCopy(m_copy);
    // Without m_rows no folder was looked at in this dialog, so there are no folder records to
    // write.
    if (m_rows && ApplyFolderRows(*m_rows))
        CommitParams();
    EndModal(wxID_OK);
}

void SchemesDlg::OnCancel(wxCommandEvent&)
{
    // Changes to folders are the ones that call for a question here; edits to schemes, rules and
    // default choices are dropped without one. An answer other than OK keeps the dialog open.
    bool foldersChanged = false;
    if (m_rows)
        for (const FolderPropsRow& row : *m_rows)
            foldersChanged |= row.changed;
    if (foldersChanged && ShowTipDlg(this, TIP_KIND_QUERY, schemesdlg::kTipFoldersChanged,
                                     schemesdlg::kTipFoldersChanged, schemesdlg::kTipFoldersChanged) != wxID_OK)
        return;
    EndModal(wxID_CANCEL);
}

// ---- SchemeGroupPropsDlgRunner

SchemeGroupPropsDlgRunner::SchemeGroupPropsDlgRunner(SchemeSet& set, std::vector<SchemeUid> schemes)
    : m_set(set), m_schemes(std::move(schemes))
{
}

std::string SchemeGroupPropsDlgRunner::Title() const
{
    if (m_schemes.size() == 1)
        return FormatMsg(schemesdlg::kMsgTitleOne, m_set.GetSchemeName(m_schemes.front()).c_str());
    return Resources::GetString(schemesdlg::kMsgTitleSeveral);
}

// Puts the properties of the selected schemes into m_record and runs the property dialog on it.
// Several schemes are merged into one record, starting with the first; Apply must then treat that
// record differently from a single scheme's. An empty selection returns false without opening
// anything.
bool SchemeGroupPropsDlgRunner::RunFor(wxWindow* parent, GroupPropsGlobals& globals)
{
    if (m_schemes.empty())
        return false;
    m_set.GetSchemeFolderProps(m_record, m_schemes.front());
    for (size_t i = 1; i < m_schemes.size(); ++i) {
        GroupPropsBase other;
        m_set.GetSchemeFolderProps(other, m_schemes[i]);
        m_record.MergeSelection(other);
    }
    GroupPropsDlgRunner::Run run;
    run.globals = &globals;
    run.title = Title();
    run.mode = Mode();
    run.training = true;
    run.parent = parent;
    return RunGroupPropsDlg(run);
}

void SchemeGroupPropsDlgRunner::Apply()
{
    // One scheme's record is complete, so it is copied back as a whole. A scheme that is no longer
    // in the set is skipped, here and below.
    if (m_schemes.size() == 1) {
        auto it = m_set.schemes.find(m_schemes.front());
        if (it != m_set.schemes.end())
            it->second.props.CopyFrom(m_record, true, true);
        return;
    }
    // m_record is a merge of several schemes, so copying it whole would make them all alike.
    // ApplyEdits is used on each scheme instead, on top of that scheme's own properties.
    for (SchemeUid uid : m_schemes) {
        auto it = m_set.schemes.find(uid);
        if (it != m_set.schemes.end())
            it->second.props.ApplyEdits(m_record);
    }
}
