/*
 * Holds the two constant kinds of filter window, Usenet and mail, and turns a view record (a flags
 * word and a folder) into header text, and into dialog check boxes and back. FilterViewBoxes keeps
 * the boxes in a map that Load fills from the flags and Flags reads out again, with Clicked
 * applying the group rules in between. The view dialog edits its own copy of the record, mirrors
 * the map onto its controls after a click and updates the copy in TransferDataFromWindow. The find
 * dialog stores the text and leaves the search to its FilterFindTarget.
 */
#include "filters/ui/FilterView.h"

#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "filters/FilterLanguage.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"

#include <wx/checkbox.h>

namespace filterviewkinds {

// The masks are sums of the bits in FilterViewBoxes::kRows: 7 is 1 + 2 + 4, 568 is 8 + 16 + 32 +
// 512, and 575 is both together. A row's bit can't change without them.
const FilterWinKind kUsenet = {
    "UsenetFiltersWin",
    "DLG_MSGFILTERVIEW",
    20277,
    1,
    10099,
    10814,
    "ICON_MSGFILTERS",
    "895 0",
    PRM_Filters_View,
    0,
    PRM_Confirm_DeleteFilter,
    "SPEEDMENU_MSGFILTERS",
    false,
    2,
    7,
    568,
    575,
    {11003, 11005, 11006, 11007, 11009, 11010},
};

// The watch mask 552 is 8 + 32 + 512. Bit 16 is absent, matching kRows, which offers ACTION4 to
// Usenet alone; with it, the dialog could never produce a full mail mask.
const FilterWinKind kMail = {
    "MailFiltersWin",
    "DLG_MAILFILTERVIEW",
    20357,
    2,
    10101,
    10815,
    "ICON_MAILFILTERS",
    "559 0",
    PRM_EMailFilters_View,
    1,
    PRM_Confirm_DeleteMailFilter,
    "SPEEDMENU_MAILFILTERS",
    true,
    1,
    7,
    552,
    559,
    {11004, 11005, 11006, 11008, 11009, 11010},
};

std::string FolderPathOf(FilterFolderId folder)
{
    FolderMgrX* manager = GetFolderMgr();
    return manager && folder ? manager->GetFolderPath(folder) : std::string();
}

// Words joined into one bracketed group: " [a + b]", nothing when there is none.
class Bracket {
public:
    explicit Bracket(std::string& out) : m_out(out) {}
    // The closing bracket is written when the object goes out of scope, so that scope must end
    // before anything else is appended to the string.
    ~Bracket()
    {
        if (m_open)
            m_out += "]";
    }
    void Add(const std::string& word)
    {
        m_out += m_open ? " + " : " [";
        m_out += word;
        m_open = true;
    }

private:
    std::string& m_out;
    bool m_open = false;
};

} // namespace filterviewkinds

const FilterWinKind& UsenetFilterWinKind() { return filterviewkinds::kUsenet; }
const FilterWinKind& MailFilterWinKind() { return filterviewkinds::kMail; }
const FilterWinKind& FilterWinKindOf(int setType) { return setType == 1 ? MailFilterWinKind() : UsenetFilterWinKind(); }

std::string DescribeFilterListView(const FilterWinKind& kind, const FilterListView& view,
                                   const FolderPathFn& folderPath)
{
    using filterviewkinds::Bracket;
    auto path = [&](FilterFolderId folder) {
        return folderPath ? folderPath(folder) : filterviewkinds::FolderPathOf(folder);
    };
    auto text = [](uint32_t id) { return Resources::GetString(id); };
    const uint32_t flags = view.flags;
    std::string out = text(filterview::kFilters);
    // The short form needs every bit of the mask. Usenet flags 79 (7 + 8 + 64) fail the test for
    // 575 but pass the one for 7, which gives the all-kill text, then action 3, then the
    // all-groups text, each in its own brackets.
    if ((flags & kind.allMask) == kind.allMask) {
        out += " [" + text(filterview::kAllActions) + "]";
    } else {
        if ((flags & kind.killMask) == kind.killMask) {
            out += " [" + text(filterview::kAllKill) + "]";
        } else {
            Bracket kill(out);
            for (int action = 0; action < 3; ++action)
                if (flags & (1u << action))
                    kill.Add(text(kind.actionNames[action]));
        }
        if ((flags & kind.watchMask) == kind.watchMask) {
            out += " [" + text(filterview::kAllWatch) + "]";
        } else {
            Bracket watch(out);
            // Testing the watch mask too keeps bit 16 from being named in a mail view.
            for (int action = 3; action < 6; ++action)
                if ((kind.watchMask & (1u << action)) && (flags & (1u << action)))
                    watch.Add(text(kind.actionNames[action]));
            if (flags & FilterListView::SHOW_MARKED)
                watch.Add(text(filterview::kMarked));
        }
    }
    if (kind.mail) {
        out += " [" + (view.folder ? path(view.folder) : text(filterview::kAnyFolder)) + "]";
        if (flags & FilterListView::ONLY_DELETING)
            out += " [" + text(filterview::kOnlyDeleting) + "]";
    } else {
        Bracket scopes(out);
        if (flags & FilterListView::SHOW_ALL_GROUPS)
            scopes.Add(text(filterview::kAllGroups));
        if (flags & FilterListView::SHOW_SCOPED)
            scopes.Add(text(filterview::kScoped));
        if (flags & FilterListView::SHOW_THIS_GROUP)
            scopes.Add(path(view.folder));
    }
    return out;
}

// ---- the view dialog's boxes -------------------------------------------------------

const FilterViewBoxes::Row FilterViewBoxes::kRows[11] = {
    {1, ACTION0, 3, 1},      {2, ACTION1, 3, 1},          {4, ACTION2, 3, 1},     {8, ACTION3, 3, 1},
    {16, ACTION4, 1, 1},     {32, ACTION5, 3, 1},         {512, MARKED, 3, 1},    {1024, ONLY_DELETING, 2, 2},
    {64, ALL_GROUPS, 1, 0},  {256, SCOPED, 1, 0},         {128, THIS_GROUP, 1, 0},
};

// Being in the map is what IsOffered means, so only rows whose kinds share a bit with rowKinds go
// in. Other bits are lost: mail flags 575 come back from Flags as 559.
void FilterViewBoxes::Load(uint32_t flags)
{
    m_checked.clear();
    for (const Row& row : kRows)
        if (row.kinds & m_kind.rowKinds)
            m_checked[row.box] = (flags & row.bit) != 0;
}

uint32_t FilterViewBoxes::Flags() const
{
    uint32_t flags = 0;
    for (const Row& row : kRows)
        if (IsChecked(row.box))
            flags |= row.bit;
    return flags;
}

bool FilterViewBoxes::IsOffered(int box) const { return m_checked.count(box) != 0; }

bool FilterViewBoxes::IsChecked(int box) const
{
    auto at = m_checked.find(box);
    return at != m_checked.end() && at->second;
}

void FilterViewBoxes::SetChecked(int box, bool on)
{
    // Without this test operator[] would insert the box and IsOffered would become true for it.
    if (IsOffered(box))
        m_checked[box] = on;
}

bool FilterViewBoxes::GroupEmpty(int group) const
{
    for (const Row& row : kRows)
        if (row.group == group && IsChecked(row.box))
            return false;
    return true;
}

// Clearing the last box of a group turns on another: with ACTION0 alone checked, unchecking it
// checks ACTION3, so the action bits go from 1 to 8 and never to 0. ONLY_DELETING has no case here
// and may be off.
void FilterViewBoxes::Clicked(int box)
{
    switch (box) {
    case ACTION0:
    case ACTION1:
    case ACTION2:
        if (GroupEmpty(1))
            SetChecked(ACTION3, true);
        break;
    case ACTION3:
    case ACTION4:
    case ACTION5:
    case MARKED:
        if (GroupEmpty(1))
            SetChecked(ACTION0, true);
        break;
    case ALL_GROUPS:
        if (GroupEmpty(0))
            SetChecked(THIS_GROUP, true);
        break;
    case SCOPED:
    case THIS_GROUP:
        // SCOPED and THIS_GROUP exclude each other, while either may go with ALL_GROUPS. Checking
        // SCOPED over THIS_GROUP turns 128 into 256.
        if (IsChecked(box))
            SetChecked(box == SCOPED ? THIS_GROUP : SCOPED, false);
        if (GroupEmpty(0))
            SetChecked(ALL_GROUPS, true);
        break;
    default: break;
    }
}

bool FilterViewBoxes::FolderEnabled() const { return !m_kind.mail && IsChecked(THIS_GROUP); }

// ---- MsgFilterViewDlg --------------------------------------------------------------

MsgFilterViewDlg::MsgFilterViewDlg(wxWindow* parent, const FilterWinKind& kind, const FilterListView& view)
    : FDialog(parent, kind.viewLayout, kind.viewHelpId), m_kind(kind), m_view(view), m_boxes(kind)
{
    m_folder = FolderList::InitFromDialog(this, this, FilterViewBoxes::FOLDER, m_view.folder, kind.mail, false, false,
                                          true);
    if (m_folder && kind.mail)
        m_folder->SetHint(AnsiToWx(Resources::GetString(filterview::kMailNoFolder)));
    Bind(wxEVT_CHECKBOX, &MsgFilterViewDlg::OnCheck, this);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (m_folder)
                m_folder->Browse();
        },
        FilterViewBoxes::BROWSE);
    TransferDataToWindow();
}

// wxCheckBox::SetValue sends no wxEVT_CHECKBOX, so calling this from OnCheck doesn't run the rules
// again.
void MsgFilterViewDlg::ShowBoxes()
{
    for (const FilterViewBoxes::Row& row : FilterViewBoxes::kRows)
        if (m_boxes.IsOffered(row.box))
            if (auto* box = FindControlOf<wxCheckBox>(row.box))
                box->SetValue(m_boxes.IsChecked(row.box));
}

void MsgFilterViewDlg::EnableFolder()
{
    // FolderEnabled is false for mail, so without this return the mail folder chooser would be
    // disabled.
    if (m_kind.mail)
        return;
    const bool on = m_boxes.FolderEnabled();
    for (int id : {int(FilterViewBoxes::FOLDER), int(FilterViewBoxes::BROWSE), int(FilterViewBoxes::FOLDER_LABEL)})
        EnableControl(id, on);
}

bool MsgFilterViewDlg::TransferDataToWindow()
{
    m_boxes.Load(m_view.flags);
    ShowBoxes();
    if (m_folder)
        m_folder->SetFolder(m_view.folder);
    EnableFolder();
    return true;
}

void MsgFilterViewDlg::OnCheck(wxCommandEvent& event)
{
    const int box = event.GetId();
    if (!m_boxes.IsOffered(box)) {
        event.Skip();
        return;
    }
    m_boxes.SetChecked(box, event.IsChecked());
    m_boxes.Clicked(box);
    ShowBoxes();
    EnableFolder();
}

bool MsgFilterViewDlg::TransferDataFromWindow()
{
    for (const FilterViewBoxes::Row& row : FilterViewBoxes::kRows)
        if (auto* box = FindControlOf<wxCheckBox>(row.box))
            m_boxes.SetChecked(row.box, box->GetValue());
    m_view.flags = m_boxes.Flags();
    // The folder is stored even when THIS_GROUP is off; the flags decide whether it counts.
    m_view.folder = m_folder ? m_folder->GetFolder() : 0;
    return true;
}

// ---- MsgFilterFindDlg --------------------------------------------------------------

MsgFilterFindDlg::MsgFilterFindDlg(FilterFindTarget& target, const std::string& lastText)
    : FindDlg(Resources::GetString(filterview::kFindTitle), lastText, filterview::kFindMaxLength), m_target(target)
{
}

bool MsgFilterFindDlg::DoFind(bool fromTop, const std::string& text)
{
    // Stored before the search, so the text is remembered even when nothing is found.
    m_target.SetLastSearch(text);
    return m_target.FindFilter(fromTop, text, this);
}
