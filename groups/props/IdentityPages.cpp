// The persona, filing and header-field pages, and the dialogs they open.
#include "groups/props/PropPages.h"

#include "groups/props/PageControls.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "compose/identity/Personas.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/options/OptionsTreeDlg.h"
#include "ui/options/OverrideCheck.h"
#include "ui/options/PropPageEnums.h"

#include <wx/listctrl.h>

namespace identitypages {

constexpr uint32_t kMsgNone = 12410;
constexpr uint32_t kMsgMixed = 12045;
constexpr int kHelpReplyNewAdvanced = 20971;
// As a regular expression this holds one group, which takes whatever follows the at sign: in the
// text x@lists it captures lists.
constexpr const char* kDefaultPattern = "@(.+)";
constexpr int kDefaultPatternIndex = 1;
constexpr int kMaxPatternIndex = 10;
constexpr int kPatternIndexDigits = 4;

// A list row keeps its field's state in the low 16 bits of its item data and the kind flags in the
// 16 bits above. For flags 3 and state 2, RowData() packs 0x30002, from which this returns 2 and
// RowKinds() returns 3.
uint32_t RowState(wxUIntPtr data) { return uint32_t(data & 0xFFFF); }
uint16_t RowKinds(wxUIntPtr data) { return uint16_t((data >> 16) & 0xFFFF); }
// The flags are widened before the shift, so a set top bit cannot overflow an int. The state is
// masked so that a wide value cannot spill into the flags.
wxUIntPtr RowData(const HeaderFieldEntry& field) { return (wxUIntPtr(field.flags) << 16) | (field.state & 0xFFFF); }

} // namespace identitypages

// ---- GrpPersonasPanel

wxBEGIN_EVENT_TABLE(GrpPersonasPanel, GroupPropPanel) EVT_CHOICE(wxID_ANY, GrpPersonasPanel::OnChoice)
    EVT_CHECKBOX(7611, GrpPersonasPanel::OnSwitch) EVT_BUTTON(7614, GrpPersonasPanel::OnAdvanced) wxEND_EVENT_TABLE()

        GrpPersonasPanel::GrpPersonasPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, int mode)
    : GroupPropPanel(GroupPropPageLayout(PAGE_PERSONAS, defaults, false),
                     GroupPropPageHelpId(PAGE_PERSONAS, defaults, false), proppages::Page(PAGE_PERSONAS).titleId,
                     record, globals, defaults, proppages::Page(PAGE_PERSONAS).mark),
      m_mode(mode)
{
}

// Ticks the page as overridden when the base class finds own settings or at least one persona slot
// is not inherited. The defaults page has nothing above it to override, so it leaves early.
void GrpPersonasPanel::LoadControls()
{
    if (IsDefaults())
        return;
    bool own = RecordHasOwnSettings();
    // The marks are 16-bit values lying side by side, so slot i is 2 * i past the first. Mark 1
    // means inherited, 0 an own value and 2 a mixture; the last two both count as own here.
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        own = own || Mark(GP_IDENTITY_FLAGS + 2 * i) != 1;
    if (own)
        SetItemOverridden(true);
}

// Asks the controls and not the record, so the answer follows the user's choices before
// CheckData() has stored them. A list standing on the mixed item counts as an own setting too,
// because that is not the default item.
bool GrpPersonasPanel::HasOwnSettingsChecked() const
{
    if (GroupPropPanel::HasOwnSettingsChecked())
        return true;
    if (IsDefaults())
        return false;
    for (int id : kChoices)
        if (auto* choice = FindControlOf<FChoice>(id); choice && choice->GetSelectedItemData() != kDefaultItem)
            return true;
    return false;
}

// Fills the persona lists and works out which are usable. UpdateControls() selects by item data,
// so the items have to be in place before it can show a stored value.
void GrpPersonasPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    // Filled and read just for pages other than the defaults; there the zeros stay unused.
    uint32_t inherited[GROUPPROPS_IDENTITY_COUNT] = {};
    if (!IsDefaults()) {
        // A scheme takes its inherited personas from the default identity references. For other
        // modes the record itself resolves what it would inherit.
        if (IsSchemeMode(m_mode)) {
            GetDefaultIdentityRefs(inherited);
        } else {
            GroupPropsBase source;
            Record().GetInherited(source);
            for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
                inherited[i] = source.Get32(GP_IDENTITY_REFS + 4 * i);
        }
    }
    const std::vector<Persona> list = personas.List();
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i) {
        auto* choice = FindControlOf<FChoice>(kChoices[size_t(i)]);
        if (!choice)
            continue;
        choice->Clear();
        // Data 0 makes "none" an ordinary stored value: choosing it writes reference 0 as an own
        // setting, which differs from choosing the default item.
        choice->AppendWithData(Resources::GetString(identitypages::kMsgNone), 0);
        if (!IsDefaults()) {
            // The label names the persona that would be inherited, but the item data is a marker
            // and not that persona's uid. CheckData() relies on this to tell "inherit" from "the
            // same persona, chosen here".
            choice->AppendWithData(MarkedItemLabel(personas.GetNameByUid(inherited[i])), kDefaultItem);
            // The mixed item is offered just when the slot's mark says the folders differ, so a
            // user cannot pick it for a slot that has one answer.
            if (Mark(GP_IDENTITY_FLAGS + 2 * i) == 2)
                choice->AppendWithData(Resources::GetString(identitypages::kMsgMixed), kMixedItem);
        }
        for (const Persona& persona : list)
            if (persona.Serves(i))
                choice->AppendWithData(persona.GetName(), persona.GetUid());
        // A folder page holds at least "none" and the default item, so its lists are usable even
        // with no persona. The defaults page starts with "none" alone and needs one persona
        // serving slot i to reach a count of 2.
        m_usable[i] = choice->GetCount() > 1;
    }
}

// Shows the record in the controls. The persona slots and switches come from the record, while the
// reply action comes from the globals, which are not part of any one record.
void GrpPersonasPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i) {
        auto* choice = FindControlOf<FChoice>(kChoices[size_t(i)]);
        if (!choice)
            continue;
        const uint16_t mark = Mark(GP_IDENTITY_FLAGS + 2 * i);
        uint32_t value = Record().Get32(GP_IDENTITY_REFS + 4 * i);
        // The mark outranks the stored reference: a reference may still be there under mark 1, but
        // the list then shows the default item. Defaults have no such marks and show the reference
        // itself.
        if (!IsDefaults() && mark != 0)
            value = mark == 1 ? kDefaultItem : kMixedItem;
        choice->SelectItemData(value);
    }
    SetCheck(7611, Record().Get8(513) != 0);
    SetCheck(7612, Record().Get8(610) != 0);
    SetCheck(7615, Record().Get16(GP_AUTO_PERSONA) != 0);
    proppages::Select<NewPersonaActionChoice>(*this, 7613, REPLYNEWPERSONAACTION(Globals().replyNewPersonaAction));
    UpdateEnabling();
}

// Greys the controls to match the page's own-settings state. OnSwitch() runs it as well, because
// 7612 depends on 7611 and has to follow each click there.
void GrpPersonasPanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    EnableControl(7611, on);
    EnableControl(7612, on && GetCheck(7611));
    EnableControl(7615, on);
    // The choices are not the page box's: each has its own mark.
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i) {
        EnableControl(kChoices[size_t(i)], m_usable[i]);
        EnableControl(kLabels[size_t(i)], m_usable[i]);
    }
    SetModified();
}

// Writes the controls back to the record and the globals, the reverse of UpdateControls(). Persona
// slots are handled one by one, since each can be inherited, own or mixed independently of the
// page box.
bool GrpPersonasPanel::CheckData()
{
    GroupPropPanel::CheckData();
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i) {
        auto* choice = FindControlOf<FChoice>(kChoices[size_t(i)]);
        // A list without a selection says nothing about the user's wish, so the slot keeps its
        // mark and reference.
        if (!choice || choice->GetSelection() == wxNOT_FOUND)
            continue;
        const uint32_t value = uint32_t(choice->GetSelectedItemData());
        const int flag = GP_IDENTITY_FLAGS + 2 * i;
        // Going back to inherited changes the mark alone; the old reference stays in the record,
        // hidden by mark 1.
        if (value == kDefaultItem) {
            // On a mixed slot left alone neither branch runs, so mark 2 survives and the differing
            // folders are not forced to one persona.
            SetMark(flag, 1);
        } else if (value != kMixedItem) {
            // The mark has to go to 0 along with the new reference, or the next UpdateControls()
            // would still show the default item. The defaults page stores the reference without a
            // mark.
            if (!IsDefaults())
                SetMark(flag, 0);
            Record().Set32(GP_IDENTITY_REFS + 4 * size_t(i), value);
        }
    }
    Record().Set8(513, GetCheck(7611) ? 1 : 0);
    Record().Set8(610, GetCheck(7612) ? 1 : 0);
    Record().Set16(GP_AUTO_PERSONA, GetCheck(7615) ? 1 : 0);
    Globals().replyNewPersonaAction =
        int32_t(proppages::Selected<NewPersonaActionChoice>(*this, 7613, uint32_t(Globals().replyNewPersonaAction)));
    return true;
}

// Bound to wxID_ANY in the event table, so it runs for a change in any choice on the page, not
// just in the persona lists.
void GrpPersonasPanel::OnChoice(wxCommandEvent&) { OnOwnSettingsClicked(); }

void GrpPersonasPanel::OnSwitch(wxCommandEvent&) { UpdateEnabling(); }

// The dialog edits the globals through a reference and writes them on OK, so after a cancel there
// is nothing to undo here.
void GrpPersonasPanel::OnAdvanced(wxCommandEvent&)
{
    wxWindow* parent = GetTreeDialog() ? static_cast<wxWindow*>(GetTreeDialog()) : GetWindow();
    ReplyNewAdvancedDlg dialog(parent, Globals());
    if (dialog.RunModal() == wxID_OK)
        SetModified();
}

// ---- ReplyNewAdvancedDlg

ReplyNewAdvancedDlg::ReplyNewAdvancedDlg(wxWindow* parent, GroupPropsGlobals& globals)
    : FDialog(parent, "DLG_REPLYNEWPERSONAADVANCED", identitypages::kHelpReplyNewAdvanced), m_globals(globals)
{
    if (auto* pattern = FindControlOf<FEdit>(ID_PATTERN)) {
        pattern->Setup(false, false, kMaxPattern);
        pattern->SetText(globals.replyNewPersonaPattern);
    }
    if (auto* index = FindControlOf<NumEdit>(ID_INDEX)) {
        index->Setup(false, 0, identitypages::kMaxPatternIndex, identitypages::kPatternIndexDigits, 0);
        index->SetNumber(globals.replyNewPersonaPatternIndex);
    }
    // Resets the two controls and leaves the globals alone, so the user can still cancel after
    // pressing the defaults button.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            SetControlText(ID_PATTERN, identitypages::kDefaultPattern);
            if (auto* index = FindControlOf<NumEdit>(ID_INDEX))
                index->SetNumber(identitypages::kDefaultPatternIndex);
        },
        ID_DEFAULTS);
}

// The wxWidgets dialog calls this when OK is pressed and not on Cancel. A control that the layout
// lacks leaves its global as it was.
bool ReplyNewAdvancedDlg::TransferDataFromWindow()
{
    if (auto* pattern = FindControlOf<FEdit>(ID_PATTERN))
        m_globals.replyNewPersonaPattern = pattern->GetText();
    if (auto* index = FindControlOf<NumEdit>(ID_INDEX))
        m_globals.replyNewPersonaPatternIndex = int32_t(index->GetNumber());
    return true;
}

// ---- PostFilingPanel

const PostFilingPanel::Item PostFilingPanel::kItems[2] = {
    {GP_FILING2, 56, 5, 7477, {7481, 7482, 7483, 7478, 7479, 7480, 7484}, 7482, 7483, 7479, 7480, 7484},
    {GP_FILING1, 58, 7, 7469, {7473, 7474, 7475, 7470, 7471, 7472, 7476}, 7474, 7475, 7471, 7472, 7476},
};

wxBEGIN_EVENT_TABLE(PostFilingPanel, GroupPropPanel) EVT_CHECKBOX(7477, PostFilingPanel::OnOwnBox)
    EVT_CHECKBOX(7469, PostFilingPanel::OnOwnBox) EVT_BUTTON(wxID_ANY, PostFilingPanel::OnBrowse) wxEND_EVENT_TABLE()

        PostFilingPanel::PostFilingPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_POSTFILING, defaults, false),
                     GroupPropPageHelpId(PAGE_POSTFILING, defaults, false), proppages::Page(PAGE_POSTFILING).titleId,
                     record, globals, defaults, false)
{
}

// One filing item that is not inherited is enough to mark the page as overridden: marks 1 and 0
// tick it, marks 1 and 1 do not.
void PostFilingPanel::LoadControls()
{
    if (!IsDefaults() && (Mark(kItems[0].mark) != 1 || Mark(kItems[1].mark) != 1))
        SetItemOverridden(true);
}

// The items have separate boxes, so each is asked in turn. Any state but 1 counts as own, the
// undecided one included; an item whose box is absent is passed over.
bool PostFilingPanel::HasOwnSettingsChecked() const
{
    if (IsDefaults())
        return false;
    for (const Item& item : kItems)
        if (HasControl(item.ownBox) && GetOverrideCheck(*this, item.ownBox) != 1)
            return true;
    return false;
}

// Attaches the folder and sent lists to their controls and remembers what each shows at the start.
// CheckData() compares against those values to tell a user's choice from a list left alone.
void PostFilingPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    FolderMgrX* folders = GetFolderMgr();
    for (int n = 0; n < 2; ++n) {
        const Item& item = kItems[n];
        // An item's settings lie together in the record: the sent setting starts at offset, the
        // reply switch is at offset + 1 and the filing folder's id at offset + 6.
        const FolderId second = Record().Get32(item.offset + 6);
        // A stored folder that is gone is replaced by the one for the item's role. With no folder
        // manager the stored id is passed on unchanged.
        m_shownFolder[n] = folders ? folders->FolderOrSpecial(item.role, second) : second;
        m_folderLists[n] =
            FolderList::InitFromDialog(GetWindow(), GetWindow(), item.folderList, m_shownFolder[n], false, false, false,
                                       true);
        m_sentLists[n] = SentFolderList::InitFromDialog(GetWindow(), GetWindow(), item.sentList, Record(), item.offset);
        // Read back from the list and not from the record, because the list may show another
        // folder than the one stored. Without a list, 0 is kept and CheckData() skips the
        // comparison.
        m_shownSent[n] = m_sentLists[n] ? m_sentLists[n]->GetFolder() : 0;
        // Suppose folder 40 is stored but the list settles on 7. Then 7 is remembered, CheckData()
        // finds no change and the record keeps 40 instead of being rewritten merely because the
        // page was opened.
        if (m_folderLists[n])
            m_shownFolder[n] = m_folderLists[n]->GetFolder();
    }
}

void PostFilingPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    for (const Item& item : kItems) {
        // The mark's number is used as the state of the three-way box directly, and CheckData()
        // writes the box back the same way, so the two encodings have to stay equal.
        if (!IsDefaults() && HasControl(item.ownBox))
            SetOverrideCheck(*this, item.ownBox, Mark(item.mark));
        SetCheck(item.replySwitch, Record().Get8(item.offset + 1) != 0);
    }
    SetCheck(7616, Record().Get16(GP_AUTO_FILING) != 0);
    UpdateEnabling();
}

// Tells whether the controls of item n can be edited. A box state of 0 stands for own settings; 1
// and the mixed state both disable the group. The defaults page, and a layout without the box,
// count as enabled.
bool PostFilingPanel::ItemEnabled(int n) const
{
    return IsDefaults() || !HasControl(kItems[n].ownBox) || GetOverrideCheck(*this, kItems[n].ownBox) == 0;
}

void PostFilingPanel::UpdateEnabling()
{
    for (int n = 0; n < 2; ++n)
        for (int id : kItems[n].group)
            EnableControl(id, ItemEnabled(n));
    // The automatic filing switch belongs to no group and has no box of its own, so it follows the
    // first item.
    EnableControl(7616, ItemEnabled(0));
}

// Stores each item's mark, folders and reply switch. The switches are written even when their
// group is disabled; it is the mark that says whether the item is inherited.
bool PostFilingPanel::CheckData()
{
    GroupPropPanel::CheckData();
    for (int n = 0; n < 2; ++n) {
        const Item& item = kItems[n];
        if (!IsDefaults() && HasControl(item.ownBox))
            SetMark(item.mark, uint16_t(GetOverrideCheck(*this, item.ownBox)));
        // A list left as it was filled stores nothing: it shows a missing folder as
        // the role's folder, and a filing folder that is gone as the default.
        if (m_sentLists[n] && m_sentLists[n]->GetFolder() != m_shownSent[n])
            m_sentLists[n]->GetSetting(Record(), item.offset);
        if (m_folderLists[n] && m_folderLists[n]->GetFolder() != m_shownFolder[n])
            Record().Set32(item.offset + 6, m_folderLists[n]->GetFolder());
        Record().Set8(item.offset + 1, GetCheck(item.replySwitch) ? 1 : 0);
    }
    Record().Set16(GP_AUTO_FILING, GetCheck(7616) ? 1 : 0);
    return true;
}

void PostFilingPanel::OnOwnBox(wxCommandEvent&) { OnOwnSettingsClicked(); }

// Receives every button event of the page, because the table binds it to wxID_ANY. It handles the
// browse buttons whose list was attached and passes the rest on.
void PostFilingPanel::OnBrowse(wxCommandEvent& event)
{
    for (int n = 0; n < 2; ++n) {
        if (event.GetId() == kItems[n].folderBrowse && m_folderLists[n])
            m_folderLists[n]->Browse();
        else if (event.GetId() == kItems[n].sentBrowse && m_sentLists[n])
            m_sentLists[n]->Browse();
        else
            continue;
        SetModified();
        return;
    }
    // Without this, other buttons would be swallowed here and their own handlers would not run.
    event.Skip();
}

// ---- MsgFieldsPanel

wxBEGIN_EVENT_TABLE(MsgFieldsPanel, GroupPropPanel) EVT_BUTTON(MsgFieldsPanel::ID_ADD, MsgFieldsPanel::OnButton)
    EVT_BUTTON(MsgFieldsPanel::ID_EDIT, MsgFieldsPanel::OnButton)
        EVT_BUTTON(MsgFieldsPanel::ID_REMOVE, MsgFieldsPanel::OnButton)
            EVT_LIST_ITEM_ACTIVATED(MsgFieldsPanel::ID_LIST, MsgFieldsPanel::OnActivated)
                EVT_LIST_ITEM_SELECTED(MsgFieldsPanel::ID_LIST, MsgFieldsPanel::OnSelection)
                    EVT_LIST_ITEM_DESELECTED(MsgFieldsPanel::ID_LIST, MsgFieldsPanel::OnSelection)
                        EVT_CHECKBOX(MsgFieldsPanel::ID_OVERRIDE, MsgFieldsPanel::OnOverride) wxEND_EVENT_TABLE()

                            MsgFieldsPanel::MsgFieldsPanel(GroupPropsBase& record, GroupPropsGlobals& globals,
                                                           bool defaults, int mode)
    : GroupPropPanel(GroupPropPageLayout(PAGE_MSGFIELDS, defaults, false),
                     GroupPropPageHelpId(PAGE_MSGFIELDS, defaults, false), proppages::Page(PAGE_MSGFIELDS).titleId,
                     record, globals, defaults, !defaults && IsSeveralFoldersMode(mode))
{
}

FListCtrl* MsgFieldsPanel::List() const { return FindControlOf<FListCtrl>(ID_LIST); }

// Own and changed fields count as overrides, and the first one found settles it. Inherited and
// removed entries do not tick the page.
void MsgFieldsPanel::LoadControls()
{
    if (IsDefaults())
        return;
    for (const HeaderFieldEntry& field : Record().headerFields)
        if (field.state == HeaderFieldEntry::OWN || field.state == HeaderFieldEntry::OWN_AND_INHERITED) {
            SetItemOverridden(true);
            return;
        }
}

// The same test as LoadControls(), but on the rows, so it reflects additions and edits that
// CheckData() has not stored yet.
bool MsgFieldsPanel::HasOwnSettingsChecked() const
{
    FListCtrl* list = List();
    if (IsDefaults() || !list)
        return false;
    for (long row = 0; row < list->GetItemCount(); ++row) {
        const uint32_t state = identitypages::RowState(list->GetItemData(row));
        if (state == HeaderFieldEntry::OWN || state == HeaderFieldEntry::OWN_AND_INHERITED)
            return true;
    }
    return false;
}

// A state other than inherited or changed reads as added, so a new state would need its own case
// here.
std::string MsgFieldsPanel::StateText(uint32_t state) const
{
    return Resources::GetString(state == HeaderFieldEntry::INHERITED ? IDS_INHERITED
                                : state == HeaderFieldEntry::OWN_AND_INHERITED ? IDS_CHANGED
                                                                                : IDS_ADDED);
}

// Writes a field as a new last row, after deleting the row it replaces, and returns the new index.
// Replacing row 1 of 4 leaves 3 rows and inserts at 3, so callers have to use the result and not
// the old index.
long MsgFieldsPanel::AddRow(const HeaderFieldEntry& field, long replacing)
{
    FListCtrl* list = List();
    if (!list)
        return -1;
    if (replacing >= 0 && replacing < list->GetItemCount())
        list->DeleteItem(replacing);
    const long row = list->InsertItem(list->GetItemCount(), AnsiToWx(field.name));
    list->SetItem(row, 1, AnsiToWx(FieldKindName(field.flags)));
    // The defaults page fills no state column. The value's position therefore differs between the
    // pages, and ValueColumn() has to be asked for it.
    if (!IsDefaults())
        list->SetItem(row, 2, AnsiToWx(StateText(field.state)));
    list->SetItem(row, ValueColumn(), AnsiToWx(field.value));
    // Name and value live in the cells, state and flags in the item data; RowField() needs both to
    // rebuild the field.
    list->SetItemData(row, identitypages::RowData(field));
    return row;
}

// Rebuilds a field from its row, the reverse of AddRow(). An index out of range, such as -1 for no
// selection, gives a default-constructed entry.
HeaderFieldEntry MsgFieldsPanel::RowField(long row) const
{
    HeaderFieldEntry field;
    FListCtrl* list = List();
    if (!list || row < 0 || row >= list->GetItemCount())
        return field;
    const wxUIntPtr data = list->GetItemData(row);
    field.name = list->GetCellText(row, 0);
    field.value = list->GetCellText(row, ValueColumn());
    field.state = identitypages::RowState(data);
    field.flags = identitypages::RowKinds(data);
    return field;
}

// Compares without regard to case, so X-Note and x-note clash. Pass the row being edited as except
// to let it keep its name; -1 matches no row and so checks them all.
bool MsgFieldsPanel::RowHasName(const std::string& name, long except) const
{
    FListCtrl* list = List();
    if (!list)
        return false;
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (row != except && StrICmp(list->GetCellText(row, 0).c_str(), name.c_str()) == 0)
            return true;
    return false;
}

void MsgFieldsPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    // Kept beyond this call because OnOverride() needs the inherited values to put one back. It
    // stays empty on the defaults page.
    m_inherited.clear();
    if (!IsDefaults()) {
        GroupPropsBase inherited;
        Record().GetInherited(inherited);
        m_inherited = inherited.headerFields;
    }
    if (FListCtrl* list = List()) {
        list->DeleteAllItems();
        // Removed entries stay in the record without a row. CheckData() rebuilds the record from
        // the rows, so it has to add such entries again itself.
        for (const HeaderFieldEntry& field : Record().headerFields)
            if (field.state != HeaderFieldEntry::REMOVED)
                AddRow(field, -1);
        if (list->GetItemCount() > 0)
            list->SelectRow(0, true);
    }
    UpdateEnabling();
}

// Sets the buttons and the override box from the selected row's state, so it has to run after any
// change of selection or state.
void MsgFieldsPanel::UpdateEnabling()
{
    FListCtrl* list = List();
    if (!list)
        return;
    const bool rows = list->GetItemCount() > 0;
    const long selected = list->GetFirstSelected();
    const uint32_t state = !rows ? uint32_t(HeaderFieldEntry::OWN)
                                 : identitypages::RowState(selected >= 0 ? list->GetItemData(selected) : 0);
    // Enabled as soon as there are rows, even with none selected; EditField() deals with that
    // case.
    EnableControl(ID_EDIT, rows);
    // Just a field added here can be removed. One that also exists above is reset through the
    // override box instead, which is why the two controls are enabled for opposite states.
    EnableControl(ID_REMOVE, rows && state == HeaderFieldEntry::OWN);
    if (!IsDefaults()) {
        EnableControl(ID_OVERRIDE, rows && state != HeaderFieldEntry::OWN);
        SetCheck(ID_OVERRIDE, rows && state == HeaderFieldEntry::OWN_AND_INHERITED);
        list->SetColumnWidth(2, wxLIST_AUTOSIZE_USEHEADER);
    }
    list->SetColumnWidth(1, wxLIST_AUTOSIZE_USEHEADER);
    list->StretchColumn();
}

// Rebuilds the record's field list from the rows. Everything is gathered in a separate vector
// first, because the old record entries are still needed for the comparison below.
bool MsgFieldsPanel::CheckData()
{
    GroupPropPanel::CheckData();
    FListCtrl* list = List();
    if (!list)
        return true;
    std::vector<HeaderFieldEntry> fields;
    for (long row = 0; row < list->GetItemCount(); ++row)
        fields.push_back(RowField(row));
    // With several folders, a field that has lost its row is kept as removed, so the record can
    // still carry the removal. If the record holds an own X-A and an inherited X-B and neither has
    // a row, X-A is kept as removed and X-B is dropped.
    if (IsMulti())
        for (const HeaderFieldEntry& field : Record().headerFields)
            if (field.state != HeaderFieldEntry::INHERITED && !RowHasName(field.name, -1)) {
                HeaderFieldEntry kept = field;
                kept.state = HeaderFieldEntry::REMOVED;
                fields.push_back(kept);
            }
    Record().headerFields.clear();
    for (const HeaderFieldEntry& field : fields)
        Record().AddHeaderField(field);
    return true;
}

// The common path for adding, with row -1, and for editing. It changes the list alone; the record
// follows in CheckData().
void MsgFieldsPanel::EditRow(const HeaderFieldEntry& field, long row)
{
    FListCtrl* list = List();
    if (!list)
        return;
    // The set includes the name of the edited row itself. It is IsNameAvailable() that leaves that
    // row out.
    std::set<std::string> names;
    for (long n = 0; n < list->GetItemCount(); ++n)
        names.insert(list->GetCellText(n, 0));
    wxWindow* parent = GetTreeDialog() ? static_cast<wxWindow*>(GetTreeDialog()) : GetWindow();
    GrpAddEditFieldDlg dialog(parent, *this, row, field, names);
    if (dialog.RunModal() != wxID_OK)
        return;
    HeaderFieldEntry edited = dialog.GetField();
    // The state comes from the field passed in, not from the dialog. An added field stays added,
    // while editing an inherited one turns it into a changed one, since its value now belongs to
    // this record.
    edited.state = field.state;
    if (!IsDefaults() && edited.state == HeaderFieldEntry::INHERITED)
        edited.state = HeaderFieldEntry::OWN_AND_INHERITED;
    list->SelectAndShowItem(AddRow(edited, row));
    OnOwnSettingsClicked();
}

void MsgFieldsPanel::AddField()
{
    HeaderFieldEntry field;
    field.state = HeaderFieldEntry::OWN;
    field.flags = uint16_t(kFieldAllKinds);
    EditRow(field, -1);
}

void MsgFieldsPanel::EditField()
{
    FListCtrl* list = List();
    const long row = list ? list->GetFirstSelected() : -1;
    // With rows but none chosen the button does nothing.
    if (row >= 0)
        EditRow(RowField(row), row);
}

// Does not test the row's state; it relies on UpdateEnabling() to offer the button for own fields
// alone.
void MsgFieldsPanel::RemoveField()
{
    FListCtrl* list = List();
    const long row = list ? list->GetFirstSelected() : -1;
    if (row < 0)
        return;
    list->DeleteRow(row);
    OnOwnSettingsClicked();
}

// The event table sends just three ids here, so the default case is the remove button.
void MsgFieldsPanel::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_ADD: AddField(); break;
    case ID_EDIT: EditField(); break;
    default: RemoveField(); break;
    }
}

void MsgFieldsPanel::OnActivated(wxListEvent&) { EditField(); }

void MsgFieldsPanel::OnSelection(wxListEvent&) { UpdateEnabling(); }

// Switches the selected row between changed and inherited without opening the edit dialog.
void MsgFieldsPanel::OnOverride(wxCommandEvent&)
{
    FListCtrl* list = List();
    const long row = list ? list->GetFirstSelected() : -1;
    if (row >= 0) {
        HeaderFieldEntry field = RowField(row);
        if (GetCheck(ID_OVERRIDE)) {
            // The row's present value becomes the starting point of the override; the user alters
            // it through Edit.
            field.state = HeaderFieldEntry::OWN_AND_INHERITED;
        } else {
            field.state = HeaderFieldEntry::INHERITED;
            // Going back to inherited also discards the edited value. Names are matched without
            // regard to case, as in RowHasName(); without a match the present value stays.
            for (const HeaderFieldEntry& inherited : m_inherited)
                if (StrICmp(inherited.name.c_str(), field.name.c_str()) == 0)
                    field.value = inherited.value;
        }
        // In place: the row keeps its position.
        list->SetItem(row, 2, AnsiToWx(StateText(field.state)));
        list->SetItem(row, ValueColumn(), AnsiToWx(field.value));
        // The packed state has to change together with the cell text, because UpdateEnabling() and
        // CheckData() read the state from here.
        list->SetItemData(row, identitypages::RowData(field));
    }
    RefreshItemMark();
    SetModified();
}

// ---- GrpAddEditFieldDlg

GrpAddEditFieldDlg::GrpAddEditFieldDlg(wxWindow* parent, MsgFieldsPanel& page, long row, const HeaderFieldEntry& field,
                                       const std::set<std::string>& inUse)
    : AddEditFieldTypesDlg(parent, row < 0, false, field, nullptr, inUse), m_page(page), m_row(row)
{
}

// Passing the edited row lets a field keep its own name or change just its case. For a new field
// m_row is -1, so the names of all rows are taken.
bool GrpAddEditFieldDlg::IsNameAvailable(const std::string& name) { return !m_page.RowHasName(name, m_row); }
