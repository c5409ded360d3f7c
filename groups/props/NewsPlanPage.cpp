// The news plan page: the folder's newsgroup and the servers of its plan.
#include "groups/props/PropPages.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "groups/GroupDirView.h"
#include "groups/ServerIndex.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/NewsServerEnums.h"
#include "sessions/ui/PlanServerListBox.h"
#include "shell/frame/Accelerators.h"
#include "ui/CommandIds.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/options/OptionsDlg.h"
#include "ui/options/OverrideCheck.h"

#include <wx/notebook.h>

namespace newsplanpage {

// Shows a record's news plan and writes it back: the newsgroup, the retrieval choices and three
// server lists, whose controls kRows ties together. UpdateControls fills the controls from a copy
// of the plan and finishes in UpdateEnabling; the event handlers then work on the controls, and
// CheckData gathers them into a plan stored by a single SetPlan. Changes to the header list are
// repeated, by item index, on the lists that mirror it. The page's mark takes a path of its own:
// LoadControls reads it from the plan's state into m_mark, and CheckData puts it back.
constexpr int kHelpFolder = 20502;
constexpr int kHelpDefaults = 20501;
constexpr int kTitle = 11934;
constexpr uint32_t kMsgSeveralFolders = 11937;

// The defaults are tested first, so the mode has no say for them.
const char* Layout(bool defaults, int mode)
{
    if (defaults)
        return "DLG_DEFGROUPPROP_NEWSPLAN";
    return IsSchemeMode(mode) ? "DLG_SCHEMEGROUPPROP_NEWSPLAN" : "DLG_GROUPPROP_NEWSPLAN";
}

// The fallback stands in both for a box the layout lacks and for one with nothing selected (a
// negative value), so a caller passing the stored value keeps it.
template <class Box>
int Radio(const ControlPanel& page, int id, int fallback)
{
    auto* box = page.FindControlOf<Box>(id);
    return box && box->GetSelectedValue() >= 0 ? box->GetSelectedValue() : fallback;
}

} // namespace newsplanpage

// The order is headers, bodies, posting, and it must match the notebook's pages, since
// OnPageCommand uses the row number as the page number. The header row has 0 as its own-list box
// because it is the list the others mirror.
const NewsPlanPanel::ListRow NewsPlanPanel::kRows[3] = {
    {CM_NEWSPLANHEADERSPAGE, 0, 8647, 8648, 8649, 8650, 8651, 8652, 8653},
    {CM_NEWSPLANBODIESPAGE, 8658, 8659, 8660, 8661, 8662, 8663, 8664, 8665},
    {CM_NEWSPLANPOSTINGPAGE, 8667, 8668, 8669, 8670, 8671, 8672, 8673, 8674},
};

// List and button events are taken for any id, so their handlers must sort out the ids themselves
// and skip foreign ones. 8658 and 8667 are the own-list boxes of rows 1 and 2 and must agree with
// kRows.
wxBEGIN_EVENT_TABLE(NewsPlanPanel, GroupPropPanel) EVT_CHECKBOX(8658, NewsPlanPanel::OnOwnList)
    EVT_CHECKBOX(8667, NewsPlanPanel::OnOwnList) EVT_LISTBOX(wxID_ANY, NewsPlanPanel::OnListSelected)
        EVT_CHECKLISTBOX(wxID_ANY, NewsPlanPanel::OnListToggled) EVT_BUTTON(wxID_ANY, NewsPlanPanel::OnListButton)
            EVT_TEXT(NewsPlanPanel::ID_GROUP, NewsPlanPanel::OnGroupTyped) wxEND_EVENT_TABLE()

                NewsPlanPanel::NewsPlanPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, int mode)
    : GroupPropPanel(newsplanpage::Layout(defaults, mode),
                     defaults ? newsplanpage::kHelpDefaults : newsplanpage::kHelpFolder, newsplanpage::kTitle, record,
                     globals, defaults, !defaults && IsSeveralFoldersMode(mode)),
      m_multi(!defaults && IsSeveralFoldersMode(mode)), m_scheme(!defaults && IsSchemeMode(mode)),
      m_groupDir(std::make_unique<GroupDirView>())
{
}

// Defined here because the header only forward-declares GroupDirView, and the unique_ptr needs the
// complete type to delete it.
NewsPlanPanel::~NewsPlanPanel() = default;

PlanServerListBox* NewsPlanPanel::List(int row) const { return FindControlOf<PlanServerListBox>(kRows[row].list); }

// An empty name is not looked up; it gives an empty set, as does a group the lookup adds no
// servers for.
std::set<uint32_t> NewsPlanPanel::ListingOf(const std::string& group)
{
    std::set<uint32_t> uids;
    if (!group.empty() && m_groupDir)
        m_groupDir->FindGroup(group.c_str(), &uids);
    return uids;
}

// The test for row 0 comes first, so the header list never counts as a mirror and its box id 0 is
// never asked for.
bool NewsPlanPanel::Mirrors(int row) const { return row > 0 && !GetCheck(kRows[row].ownBox); }

// Covers a row's list and its five buttons, not its label, own-list box or page command. For
// example 8661, the up button of bodies, gives 1; -1 tells the handlers that the event is not
// theirs.
int NewsPlanPanel::RowOfControl(int id) const
{
    for (int row = 0; row < 3; ++row)
        for (int control : {kRows[row].list, kRows[row].up, kRows[row].down, kRows[row].checkAll,
                            kRows[row].uncheckAll, kRows[row].toggle})
            if (control == id)
                return row;
    return -1;
}

void NewsPlanPanel::LoadControls()
{
    // Set before the base class loads, so that PageMark already answers with the plan's state from
    // there on.
    m_mark = uint16_t(Record().newsPlan.GetPlan().state);
    GroupPropPanel::LoadControls();
}

void NewsPlanPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    // The flag keeps a second call from binding the commands twice; OnClosing clears it.
    if (GetDialog() && !m_commandsBound) {
        // The keys reach the dialog, not the page's window.
        LoadAcceleratorTable(GetDialog(), "ACCEL_NEWSPLAN");
        for (const ListRow& row : kRows)
            GetDialog()->Bind(wxEVT_MENU, &NewsPlanPanel::OnPageCommand, this, row.pageCommand);
        m_commandsBound = true;
    }
    ShowEnableControl(ID_HIDDEN, false);
    if (IsFolderPage())
        if (auto* group = FindControlOf<FEdit>(ID_GROUP))
            group->Setup(false, true, kMaxGroupName);
}

// The bindings sit on the dialog and point to this page, so they have to be removed before the
// page goes away.
void NewsPlanPanel::OnClosing()
{
    if (GetDialog() && m_commandsBound)
        for (const ListRow& row : kRows)
            GetDialog()->Unbind(wxEVT_MENU, &NewsPlanPanel::OnPageCommand, this, row.pageCommand);
    m_commandsBound = false;
}

void NewsPlanPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    const NewsPlan plan = Record().newsPlan.GetPlan();
    // Stays empty for defaults, schemes and several folders, so their lists are filled without any
    // listed servers.
    std::set<uint32_t> listing;
    if (IsFolderPage()) {
        const int mark = Record().newsPlan.newsgroupMark;
        // Mark 0 shows as checked, 1 as unchecked and anything else as undetermined; CheckData
        // reverses this.
        SetCheck3State(ID_NEWSGROUP, mark == 0 ? 1 : mark == 1 ? 0 : 2);
        if (m_multi) {
            EnableControl(ID_GROUP_LABEL, false);
            EnableControl(ID_GROUP, false);
            m_groupWasEmpty = false;
            // This text is a message, not a group name; CheckData does not read the edit when
            // several folders are edited.
            SetControlText(ID_GROUP, Resources::GetString(newsplanpage::kMsgSeveralFolders));
        } else {
            // Set before the text: filling the edit is no typing.
            m_groupWasEmpty = plan.groupName.empty();
            SetControlText(ID_GROUP, plan.groupName);
            listing = ListingOf(plan.groupName);
        }
    }
    if (auto* box = FindControlOf<NewsPlanUseGroupDirRadioBox>(ID_USE_GROUPDIR))
        box->SelectEnum(plan.useGroupDir ? PLAN_USE_GROUPDIR : PLAN_IGNORE_GROUPDIR);
    if (auto* box = FindControlOf<NewsPlanHeaderModeRadioBox>(ID_HEADER_MODE))
        box->SelectEnum(plan.headerMode);
    if (auto* box = FindControlOf<NewsPlanBodyModeRadioBox>(ID_BODY_MODE))
        box->SelectEnum(plan.bodyMode);
    NewsServers servers;
    NewsServerMgrX::CopyServers(servers);
    const ServerIndex index(servers);
    if (PlanServerListBox* list = List(0))
        list->FillForPlan(plan.GetHeaderServerList(index), index, listing);
    if (PlanServerListBox* list = List(1))
        list->FillForPlan(plan.GetBodyServerList(index), index, listing);
    if (PlanServerListBox* list = List(2))
        list->FillForPlan(plan.GetPostServerList(index), index, listing);
    // The plan stores "like the headers" while the box says "own list", hence the negation here
    // and in CheckData.
    SetCheck(kRows[1].ownBox, !plan.bodiesLikeHeaders);
    SetCheck(kRows[2].ownBox, !plan.postLikeHeaders);
    SetCheck(ID_TRY_ALL, plan.tryAllBodyServers);
    // Has to come last: it reads the own-list boxes, item counts and move states set above.
    UpdateEnabling();
}

void NewsPlanPanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    for (int id : {int(ID_USE_GROUPDIR), int(ID_HEADER_MODE), int(ID_BODY_MODE), int(ID_TRY_ALL)})
        EnableControl(id, on);
    for (int n = 0; n < 3; ++n) {
        const ListRow& row = kRows[n];
        if (row.ownBox)
            EnableControl(row.ownBox, on);
        // The header row depends on the page's own settings alone; the other two also need their
        // own-list box checked.
        const bool active = on && (n == 0 || GetCheck(row.ownBox));
        PlanServerListBox* list = List(n);
        // An empty list greys its whole row, label included, though not the own-list box.
        const bool usable = active && list && list->GetCount() > 0;
        for (int id : {row.label, row.list, row.checkAll, row.uncheckAll, row.toggle})
            EnableControl(id, usable);
        const bool up = usable && list->CanMoveUp();
        const bool down = usable && list->CanMoveDown();
        // A move button that goes grey under the focus hands it on: to the other move
        // button, else to "check all", else to OK.
        auto handOn = [&](int id, int other, bool otherOn) {
            wxWindow* button = FindControl(id);
            if (!button || wxWindow::FindFocus() != button)
                return;
            if (otherOn)
                FocusControl(other);
            else if (usable)
                FocusControl(row.checkAll);
            else
                FocusDialogControl(wxID_OK);
        };
        // Whatever stays usable is enabled first, because a disabled window cannot take the focus.
        // Example: the second of two servers is moved to the top with the up button, so up becomes
        // false and down true; the down button is enabled, receives the focus, and only then is
        // the up button disabled.
        if (up)
            EnableControl(row.up, true);
        if (down)
            EnableControl(row.down, true);
        if (!up) {
            handOn(row.up, row.down, down);
            EnableControl(row.up, false);
        }
        if (!down) {
            handOn(row.down, row.up, up);
            EnableControl(row.down, false);
        }
    }
    SetModified();
}

bool NewsPlanPanel::CheckData()
{
    GroupPropPanel::CheckData();
    // Starting from the stored plan keeps every value for which the page has no control.
    NewsPlan plan = Record().newsPlan.GetPlan();
    if (IsFolderPage()) {
        const int state = GetCheck3State(ID_NEWSGROUP);
        Record().newsPlan.newsgroupMark = state == 1 ? 0 : state == 0 ? 1 : 2;
        if (!m_multi) {
            const std::string group = GetControlTextTrimmed(ID_GROUP, true);
            // Asks only about a non-empty name that differs from the stored one by more than case
            // and that the directory does not know. Changing "Alt.Test" to "alt.test" raises no
            // question, yet the new spelling is stored.
            if (IsTipEnabled(kTipUnknownGroup) && !group.empty() &&
                StrICmp(group.c_str(), plan.groupName.c_str()) != 0 && m_groupDir &&
                !m_groupDir->FindGroup(group.c_str(), nullptr) &&
                RunTipDlgSimple(GetWindow(), "DLG_UNKNOWNGROUP", kTipUnknownGroup) == ID_RESULT_CANCEL)
                return false;
            plan.groupName = group;
        }
    }
    // The mark may have been changed through SetPageMark since loading, so the page's copy
    // replaces the state read from the record.
    plan.state = m_mark;
    // Value 0 means the directory is used. The fallback of 0 or 1 reproduces the stored flag when
    // the box is missing or has no selection.
    plan.useGroupDir = newsplanpage::Radio<NewsPlanUseGroupDirRadioBox>(*this, ID_USE_GROUPDIR,
                                                                        plan.useGroupDir ? 0 : 1) == 0;
    plan.headerMode = NewsPlan::HEADERMODE(newsplanpage::Radio<NewsPlanHeaderModeRadioBox>(*this, ID_HEADER_MODE,
                                                                                           plan.headerMode));
    plan.bodyMode =
        NewsPlan::BODYMODE(newsplanpage::Radio<NewsPlanBodyModeRadioBox>(*this, ID_BODY_MODE, plan.bodyMode));
    if (PlanServerListBox* list = List(0))
        plan.headerServers = list->GetPlanServers();
    // The bodies and posting lists are stored even while they mirror the header list; the two
    // flags below record that they do.
    if (PlanServerListBox* list = List(1))
        plan.bodyServers = list->GetPlanServers();
    if (PlanServerListBox* list = List(2))
        plan.postServers = list->GetPlanServers();
    plan.bodiesLikeHeaders = !GetCheck(kRows[1].ownBox);
    plan.postLikeHeaders = !GetCheck(kRows[2].ownBox);
    plan.tryAllBodyServers = GetCheck(ID_TRY_ALL);
    Record().newsPlan.SetPlan(plan);
    return true;
}

// Checking a box does not refill its list: the entries it showed as a mirror become the starting
// point of the folder's own list.
void NewsPlanPanel::OnOwnList(wxCommandEvent&) { UpdateEnabling(); }

void NewsPlanPanel::OnPageCommand(wxCommandEvent& event)
{
    auto* notebook = FindControlOf<wxNotebook>(ID_NOTEBOOK);
    for (int n = 0; n < 3 && notebook; ++n)
        if (kRows[n].pageCommand == event.GetId())
            notebook->SetSelection(size_t(n));
}

void NewsPlanPanel::OnListSelected(wxCommandEvent& event)
{
    if (RowOfControl(event.GetId()) < 0) {
        event.Skip();
        return;
    }
    // The move buttons depend on which item is selected.
    UpdateEnabling();
}

void NewsPlanPanel::OnListToggled(wxCommandEvent& event)
{
    const int row = RowOfControl(event.GetId());
    if (row < 0) {
        event.Skip();
        return;
    }
    if (row == 0) {
        PlanServerListBox* headers = List(0);
        const int index = event.GetInt();
        // The index stands for the same server only while the lists have the same order, which is
        // why moves are repeated on the mirrors too.
        if (headers && index >= 0 && unsigned(index) < headers->GetCount())
            for (int n = 1; n < 3; ++n)
                if (PlanServerListBox* list = List(n); list && Mirrors(n) && unsigned(index) < list->GetCount())
                    list->Check(unsigned(index), headers->IsChecked(unsigned(index)));
    }
    SetModified();
}

void NewsPlanPanel::OnListButton(wxCommandEvent& event)
{
    const int row = RowOfControl(event.GetId());
    PlanServerListBox* list = row >= 0 ? List(row) : nullptr;
    // RowOfControl also accepts the list's own id, which is no button, so such an event is passed
    // on.
    if (!list || event.GetId() == kRows[row].list) {
        event.Skip();
        return;
    }
    const ListRow& ids = kRows[row];
    const int id = event.GetId();
    // What the header list does is done to the lists that show it.
    std::vector<PlanServerListBox*> targets{list};
    // A mirror with a different item count is left out, as an index would not name the same server
    // in both.
    if (row == 0)
        for (int n = 1; n < 3; ++n)
            if (PlanServerListBox* other = List(n); other && Mirrors(n) && other->GetCount() == list->GetCount())
                targets.push_back(other);
    if (id == ids.checkAll || id == ids.uncheckAll) {
        for (PlanServerListBox* target : targets)
            target->SetAllChecked(id == ids.checkAll);
    } else if (id == ids.toggle) {
        // Mirrors are given the resulting check state instead of being toggled, so they agree
        // afterwards even if they differed before. A negative index means nothing was toggled.
        const int index = list->ToggleSelected();
        if (index >= 0)
            for (size_t n = 1; n < targets.size(); ++n)
                targets[n]->Check(unsigned(index), list->IsChecked(unsigned(index)));
    } else if (id == ids.up || id == ids.down) {
        const int delta = id == ids.up ? -1 : 1;
        // Read before the move, since the mirrors are moved by this position and need no selection
        // of their own.
        const int index = list->GetSelection();
        if (delta < 0 ? list->CanMoveUp() : list->CanMoveDown()) {
            for (size_t n = 1; n < targets.size(); ++n)
                targets[n]->MoveItem(index, delta);
            list->MoveSelected(delta);
        }
    }
    UpdateEnabling();
}

void NewsPlanPanel::OnGroupTyped(wxCommandEvent&)
{
    if (!IsFolderPage() || m_multi || !GetWindow()) {
        SetModified();
        return;
    }
    const std::string group = GetControlTextTrimmed(ID_GROUP, true);
    // Only a change between empty and non-empty touches the box. Typing "a" into an empty edit
    // checks it and sets m_groupWasEmpty to false; typing "l" next changes nothing, so a box the
    // user has since unchecked stays so.
    if (group.empty() != m_groupWasEmpty) {
        SetCheck3State(ID_NEWSGROUP, group.empty() ? 0 : 1);
        m_groupWasEmpty = group.empty();
    }
    // Looked up again on each change of the text, so the marks follow the name as typed, before
    // anything is stored.
    const std::set<uint32_t> listing = ListingOf(group);
    for (int n = 0; n < 3; ++n)
        if (PlanServerListBox* list = List(n))
            list->RefreshListingMarks(listing);
    SetModified();
}
