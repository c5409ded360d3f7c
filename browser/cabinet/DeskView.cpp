/*
 * Drives a tree of desks and their folders shown as a flat list: which rows show, which one is
 * current, how searches move through them and where a drag may land. Two row numberings meet here:
 * visible rows, as the list counts them, and table rows, which index GetDeskMgr()->GetRows() and
 * include collapsed ones. VisibleToRow and RowToVisible convert between them, and a visible row
 * must be worked out again after anything expands, collapses or changes desk mode. List notices
 * pass on to the host, which may be null. For a drop, CanDropAtRow leaves the depth and the
 * on-desk flag in members that Drop then reads.
 */
#include "browser/cabinet/DeskView.h"

#include "articles/views/UnreadToVisit.h"
#include "base/Format.h"
#include "base/Path.h"
#include "browser/DeskMgr.h"
#include "browser/desks/GroupDragDrop.h"
#include "browser/list/ArticleListWinView.h"
#include "browser/nzb/NzbMgr.h"
#include "browser/framework/ViewState.h"
#include "settings/Params.h"
#include "settings/XmlTree.h"
#include "ui/FindMonitor.h"
#include "ui/Menus.h"
#include "ui/find/TextSearcher.h"
#include "ui/lists/ListBrowser.h"

#include <cinttypes>

#include <wx/menu.h>
#include <wx/utils.h>

const SpeedMenuSpec kCabinetSpeedMenu = {"SPEEDMENU_GROUP", 10470, 10433, 10434, 256};

namespace deskview {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// A row with something to expand: a desk with folders, a folder with subfolders.
bool HasChildren(const std::vector<DeskRow>& rows, int row)
{
    return row >= 0 && row + 1 < int(rows.size()) && rows[size_t(row + 1)].parentRow == row;
}

} // namespace deskview

DeskView::DeskView(DeskViewHost* host, const SpeedMenuSpec& spec, DeskView* copyFrom, const XmlElement* element)
    : m_host(host), m_spec(spec)
{
    if (copyFrom) {
        SetState(copyFrom->GetMode(), copyFrom->GetShownDesk(), copyFrom->GetCollapsed());
        // The copied scroll position is held to the last row of this view; with no rows it is 0.
        top = std::min(copyFrom->top, std::max(GetCount() - 1, 0));
        return;
    }
    int mode = 0;
    uint32_t desk = 0;
    BitSet collapsed;
    std::vector<std::string> rest;
    // Without a usable saved state, the view starts with mode 0 and desk 0, and every desk except
    // the newsgroups one collapsed. When there is no newsgroups desk, nothing is collapsed.
    if (element && ParseStateText(element->GetAttr("FolderState"), mode, desk, rest)) {
        LoadCollapsed(rest, collapsed);
    } else if (const uint32_t news = GetDeskUidOfType(DESK_NEWSGROUPS)) {
        DeskMgrX* mgr = GetDeskMgr();
        for (size_t i = 0; i < mgr->GetDesks().size(); ++i)
            if (mgr->GetDesks()[i].uid != news)
                collapsed.Set(mgr->GetDeskRow(int(i)));
    }
    SetState(mode, desk, collapsed);
}

DeskView::~DeskView() = default;

bool DeskView::ParseStateText(const std::string& text, int& mode, uint32_t& desk, std::vector<std::string>& rest)
{
    std::vector<std::string> tokens;
    std::string token;
    // The added comma ends the last token, which would otherwise never be pushed. Empty tokens are
    // dropped, so "1, 12" and "1,12" both give "1" and "12".
    for (char c : text + ",") {
        if (deskview::IsSeparator(c)) {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    // The outputs are untouched on failure, so the constructor's defaults stay in force.
    if (tokens.size() < 2)
        return false;
    // Any non-zero number counts as one-desk mode, and a uid that does not fit 32 bits becomes 0.
    // With "1,12,3,5" the mode is 1, the desk 12, and "3" and "5" go to LoadCollapsed.
    mode = strtol(tokens[0].c_str(), nullptr, 10) != 0 ? 1 : 0;
    const unsigned long uid = strtoul(tokens[1].c_str(), nullptr, 10);
    desk = uid > UINT32_MAX ? 0 : uint32_t(uid);
    rest.assign(tokens.begin() + 2, tokens.end());
    return true;
}

std::string DeskView::GetStateText() const
{
    // The order must match ParseStateText: mode, desk, then whatever SaveCollapsed appends for
    // LoadCollapsed to read.
    std::string text = Format("%d,%" PRIu32, IsOneDesk() ? 1 : 0, GetShownDesk());
    SaveCollapsed(text);
    return text;
}

void DeskView::SaveState(XmlElement& element) const { element.SetAttr("FolderState", GetStateText()); }

// ---- list notices -------------------------------------------------------------------

void DeskView::OnCurrentChanged()
{
    // Tells FindNextFolder that the current row is newly reached and may itself be the next folder
    // to visit.
    m_moved = true;
    if (m_host)
        m_host->OpenFolderList(false, false, false, false, false);
}

bool DeskView::OnRowAction(int action, int, int row, const wxPoint& point)
{
    if (!m_host)
        return false;
    switch (action) {
    case LIST_ACTION_PRESS:
        return m_host->HitExpander(row, point.x, false);
    case LIST_ACTION_DOUBLECLICK:
        m_host->OpenCurrent();
        return true;
    case LIST_ACTION_RIGHT:
        // The menu is loaded at the first right click and kept for later ones. A failed load is
        // tried again next time, and the click still counts as handled.
        if (!m_speedMenu)
            m_speedMenu.reset(Resources::LoadMenu(m_spec.menuName));
        if (m_speedMenu)
            m_host->ShowSpeedMenu(m_speedMenu.get(), point);
        return true;
    case LIST_ACTION_MIDDLE_PRESS:
        // A mouse wheel is always taken to be present: the middle button acts on release.
        return false;
    case LIST_ACTION_MIDDLE_RELEASE:
    case LIST_ACTION_SPACE:
        m_host->SingleKeyView();
        return true;
    default:
        return false;
    }
}

bool DeskView::OnWheel(int rotation) { return OnWheelShift(rotation, wxGetKeyState(WXK_SHIFT)); }

bool DeskView::OnWheelShift(int rotation, bool shift)
{
    // Without Shift the wheel is left to the list's own scrolling. With Shift it is taken in both
    // directions, though only a positive rotation moves to the list pane.
    if (!shift)
        return false;
    if (rotation > 0 && m_host)
        m_host->ActivateListPane();
    return true;
}

void DeskView::OnRowsChanged(const RowMap& map)
{
    // Counted even without a host, and before the host is told, so the host already sees the new
    // generation.
    ++m_generation;
    if (m_host)
        m_host->OnModelRowsChanged(map);
}

void DeskView::OnRowChanged(int row)
{
    if (m_host && m_host->GetList())
        m_host->GetList()->OnListChanged(this, 0, row);
}

void DeskView::OnRowTextChanged(int row)
{
    OnRowChanged(row);
    if (m_host && row == GetCurrent())
        m_host->UpdateTitle();
}

// ---- the current row ----------------------------------------------------------------

int DeskView::GetCurrent() { return GetCurrentRow(); }

uint32_t DeskView::GetCurrentDesk() { return GetDeskUid(GetCurrent()); }

DeskRowInfo DeskView::GetCurrentRowInfo() { return GetRowInfo(GetCurrent()); }

DocKey DeskView::GetCurrentKey()
{
    const int row = GetCurrent();
    return row < 0 ? DocKey() : GetRowKey(row);
}

FolderId DeskView::GetCurrentFolder() { return IsCurrentFolder() ? GetEntryId(GetCurrent()) : 0; }

bool DeskView::IsCurrentFolder()
{
    // Kind 1 is a folder row and kind 0 a desk row. The current row is visible-numbered and must
    // be converted before it indexes the manager's rows.
    const int row = VisibleToRow(GetCurrent());
    const std::vector<DeskRow>& rows = GetDeskMgr()->GetRows();
    return GetCurrent() >= 0 && row >= 0 && row < int(rows.size()) && rows[size_t(row)].kind == 1;
}

std::string DeskView::GetCurrentName() { return GetCurrent() < 0 ? std::string() : GetCurrentRowInfo().name; }

int DeskView::GetCurrentSortCode()
{
    // A desk row gives folder 0 and so the default order.
    const FolderId folder = GetCurrentFolder();
    return folder ? int(GetFolderMgr()->GetSortOrder(folder)) : int(kDefaultSortOrder);
}

void DeskView::SelectRow(int row)
{
    if (row < 0 || row >= GetCount())
        return;
    // With a list, the list makes the move. Without one, the current row, anchor and selection are
    // set here, and OnCurrentChanged is called by hand so that m_moved is set as well.
    if (ListBrowser* list = m_host ? m_host->GetList() : nullptr) {
        list->SetCurrentRow(row, true, false, true, -1);
    } else {
        current = anchor = row;
        selection.ClearAll();
        selection.Set(row);
        OnCurrentChanged();
    }
}

// ---- expanding and collapsing ---------------------------------------------------------

int DeskView::ExpandSelection()
{
    const BitSet selected = GetSelection();
    return SetCollapsed(false, &selected, 0);
}

int DeskView::CollapseSelection()
{
    const BitSet selected = GetSelection();
    return SetCollapsed(true, &selected, GetCurrent());
}

int DeskView::ExpandAll() { return SetCollapsed(false, nullptr, 0); }

int DeskView::CollapseAll() { return SetCollapsed(true, nullptr, GetCurrent()); }

int DeskView::SetRowCollapsed(bool collapse, int row)
{
    BitSet one;
    one.Set(row);
    return SetCollapsed(collapse, &one, GetCurrent());
}

void DeskView::CollapseOrGoToParent()
{
    const int current = GetCurrent();
    if (current < 0)
        return;
    const DeskRowInfo info = GetRowInfo(current);
    // An expanded row collapses first, together with the rest of the selection; only a collapsed
    // or childless folder moves to its parent. A desk has no parent row and stays put.
    if (info.hasChildren && !info.collapsed) {
        SelectRow(CollapseSelection());
        return;
    }
    // GetParentRow takes a visible row here but returns a table row, hence the conversion back.
    if (info.kind == 1)
        SelectRow(RowToVisible(GetParentRow(current)));
}

void DeskView::ExpandOrGoToChild()
{
    const int current = GetCurrent();
    if (current < 0)
        return;
    const DeskRowInfo info = GetRowInfo(current);
    if (!info.hasChildren)
        return;
    if (info.collapsed) {
        ExpandSelection();
        return;
    }
    if (current + 1 < GetCount()) {
        const DeskRowInfo next = GetRowInfo(current + 1);
        // A desk counts as depth 0, so its top-level folders at depth 1 are children. From a
        // folder at depth 2, a next row at depth 3 is entered, while one at depth 2 is a sibling
        // and is not.
        const uint32_t depth = info.kind == 1 ? info.depth : 0;
        if (next.kind == 1 && next.depth > depth)
            SelectRow(current + 1);
    }
}

// ---- desks ----------------------------------------------------------------------------

int DeskView::ShowDesk(uint32_t uid)
{
    if (uid == 0)
        return ShowAllDesks(GetCurrent());
    // The all-folders desk may be hidden, so it is brought back before it is shown alone.
    if (uid == GetAllFoldersDeskUid())
        SetHideAllFoldersDesk(false);
    return ShowOneDesk(uid, GetCurrent());
}

int DeskView::ToggleAllDesks() { return SetOneDeskMode(!IsOneDesk()); }

int DeskView::SetOneDeskMode(bool one)
{
    const int current = GetCurrent();
    if (!one && IsOneDesk())
        return ShowAllDesks(current);
    if (one && !IsOneDesk())
        return ShowOneDesk(GetDeskUid(current), current);
    return current;
}

void DeskView::GetSelectedDesks(std::set<uint32_t>& uids, FolderId* currentFolder)
{
    DeskTableFilter::GetSelectedDesks(GetSelection(), uids);
    if (currentFolder)
        *currentFolder = GetCurrentFolder();
}

BitSet DeskView::GetActionRows()
{
    // While another pane is the current one, a command acts on the current folder alone and not on
    // the whole selection. On a desk row the selection is used all the same.
    if (m_host && !m_host->IsCurrentPane() && IsCurrentFolder()) {
        BitSet one;
        one.Set(GetCurrent());
        return one;
    }
    return GetSelection();
}

// ---- locating and finding -------------------------------------------------------------

int DeskView::LocateFolder(const std::set<uint32_t>& asked, FolderId folder, bool restrict, bool revealHidden)
{
    DeskMgrX* mgr = GetDeskMgr();
    const uint32_t all = GetAllFoldersDeskUid();
    // A place restored keeps the desk the user hid: it is looked for on the others.
    std::set<uint32_t> desks = asked;
    // If the hidden desk was the only one asked for, the set is now empty, which the test below
    // takes as any desk.
    if (!revealHidden && IsAllFoldersDeskHidden())
        desks.erase(all);
    auto allowed = [&](uint32_t uid) { return desks.empty() || desks.count(uid) != 0; };
    if (desks.count(all))
        SetHideAllFoldersDesk(false);
    int found = -1;
    bool stayOne = false;
    if (folder) {
        // In one-desk mode the shown desk is tried first, so that the view need not change.
        // Without restrict it is tried even when it is not among the desks asked for.
        if (IsOneDesk() && (desks.empty() || !restrict || desks.count(GetShownDesk()))) {
            found = GetFolderRowOnDesk(GetShownDesk(), folder);
            stayOne = found >= 0;
        }
        if (found < 0) {
            // The desk in use goes first, then the manager's order. It comes up a second time
            // there, which only repeats a failed lookup.
            std::vector<uint32_t> order;
            order.push_back(IsOneDesk() ? GetShownDesk() : GetCurrentDesk());
            for (const Desk& desk : mgr->GetDesks())
                order.push_back(desk.uid);
            for (uint32_t uid : order) {
                // The hidden all-folders desk is the last resort below.
                if (uid == 0 || !allowed(uid) || (uid == all && IsAllFoldersDeskHidden()))
                    continue;
                if ((found = GetFolderRowOnDesk(uid, folder)) >= 0)
                    break;
            }
        }
        // This fallback applies even when the all-folders desk is not in the asked set: asked for
        // desk 5 alone, a folder missing there is still looked up on this desk, unless it is
        // hidden and may not be revealed.
        if (found < 0 && (revealHidden || !IsAllFoldersDeskHidden())) {
            SetHideAllFoldersDesk(false);
            found = GetFolderRowOnDesk(all, folder);
        }
    } else {
        // Without a folder the target is a desk's own row. A desk already shown alone has no row
        // to go to, and an empty set matches no desk; both give -1.
        if (IsOneDesk() && desks.count(GetShownDesk()))
            return -1;
        for (size_t i = 0; i < mgr->GetDesks().size() && found < 0; ++i)
            if (desks.count(mgr->GetDesks()[i].uid))
                found = mgr->GetDeskRow(int(i));
    }
    if (found < 0)
        return -1;
    // found is a table row, so it stays valid while the mode changes and its ancestors are
    // expanded. Its visible row is settled only after both, so the conversion must stay last.
    if (IsOneDesk() && !stayOne)
        ToggleAllDesks();
    if (folder)
        Reveal(GetDeskTable()->GetParentRow(found), GetCurrent());
    return RowToVisible(found);
}

bool DeskView::FindText(const std::string& text, bool fromStart, FindMonitor* monitor)
{
    TextSearcher searcher(text, false);
    const std::vector<DeskRow>& rows = GetDeskMgr()->GetRows();
    const uint32_t hidden = IsAllFoldersDeskHidden() ? GetAllFoldersDeskUid() : 0;
    // The walk is over table rows, so folders under collapsed rows are searched too. A new search
    // includes the first visible row; a repeated one starts just after the current row.
    const int start = fromStart ? VisibleToRow(0) : VisibleToRow(GetCurrent()) + 1;
    const int end = std::min(VisibleToRow(GetCount()), int(rows.size()));
    DeskTable* table = GetDeskTable();
    for (int row = std::max(start, 0); row < end; ++row) {
        // The monitor is polled once in 256 rows (0, 256, 512 and so on); a true answer ends the
        // search as not found.
        if (monitor && (row & 255) == 0 && monitor->Poll())
            return false;
        if (hidden && table->GetRowDeskUid(row) == hidden)
            continue;
        const DeskRow& entry = rows[size_t(row)];
        const std::string name = entry.kind == 0 ? GetDeskName(entry.id) : entry.node->GetName();
        size_t position = 0;
        if (!searcher.Find(name, position))
            continue;
        // The parent is expanded first, because a row under a collapsed one has no visible number
        // to select.
        Reveal(table->GetParentRow(row), GetCurrent());
        SelectRow(RowToVisible(row));
        return true;
    }
    return false;
}

bool DeskView::FindNextFolder(bool fromCurrent, bool restricted)
{
    const int current = GetCurrent();
    // With the current row at 7, the search starts at 7 if the row was reached since the last
    // search and fromCurrent is set, otherwise at 8.
    const int start = m_moved && fromCurrent ? current : current + 1;
    const uint32_t skip = IsAllFoldersDeskHidden() ? GetAllFoldersDeskUid() : 0;
    const bool nextExpands = GetParamBool(PRM_Browser_NextExpandsDesks);
    const bool jumpsDesks = GetParamBool(PRM_Browser_NextJumpsToDesks);
    const std::vector<DeskRow>& rows = GetDeskMgr()->GetRows();
    DeskTable* table = GetDeskTable();
    auto deskRowOf = [&](int row) {
        while (row >= 0 && rows[size_t(row)].kind != 0)
            row = rows[size_t(row)].parentRow;
        return row;
    };
    bool found = false;
    if (start >= 0 && start < GetCount()) {
        const int currentRow = VisibleToRow(current);
        for (int row = VisibleToRow(start); row < int(rows.size()); ++row) {
            if (skip && table->GetRowDeskUid(row) == skip)
                continue;
            const DeskRow& entry = rows[size_t(row)];
            // Unless the search may jump desks, it stops at the next desk's row. The desk row it
            // started from is passed over, so that its own folders are searched.
            if (entry.kind == 0) {
                if (jumpsDesks)
                    continue;
                if (row == currentRow)
                    continue;
                break;
            }
            // A hidden top-level folder (depth below 2) means its desk is collapsed or, in
            // one-desk mode, that the walk has left the shown desk, where the search ends.
            const bool hidden = RowToVisible(row) < 0;
            if (hidden && entry.node->GetDepth() < 2) {
                if (IsOneDesk())
                    break;
                if (!nextExpands)
                    continue;
            }
            // Below a collapsed desk the subfolders are hidden too: without NextExpands
            // they are passed over like their top-level folders, or the search would
            // open the desk through them.
            if (hidden && !nextExpands && !IsOneDesk() && GetCollapsed().Test(deskRowOf(row)))
                continue;
            // Only the folder's own counts matter, not those of its subfolders; a zero count[1]
            // saves the call to HasUnreadToVisit.
            if (entry.node->GetOwnCounts().count[1] == 0 || !HasUnreadToVisit(table->GetRowKey(row), restricted))
                continue;
            // A subfolder under a collapsed folder of an open desk gets here even without
            // NextExpands, and its ancestors are then expanded.
            if (hidden)
                Reveal(entry.parentRow, current);
            SelectRow(RowToVisible(row));
            found = true;
            break;
        }
    }
    // Cleared after SelectRow, which can set it again through OnCurrentChanged; otherwise the next
    // search would stop at the folder just found.
    m_moved = false;
    return found;
}

void DeskView::GetLocation(MessageLocation& location)
{
    const int row = GetCursorRow();
    const uint32_t desk = GetDeskUid(row);
    const DeskRowInfo info = GetRowInfo(row);
    if (info.kind != 1) {
        location.Set(desk, 0, std::string());
        return;
    }
    MessageLocation pane;
    // The message pane is asked only when the cursor is on the current row and the pane names a
    // folder. Its folder and message are then taken together, with the desk still coming from the
    // row.
    if (row == GetCurrentRow() && m_host && m_host->GetMessagePaneLocation(pane) && pane.GetFolder() != 0) {
        location.Set(desk, pane.GetFolder(), pane.GetMessageId());
        return;
    }
    location.Set(desk, GetRowKey(row)[2], std::string());
}

int DeskView::GetRowWhenDone()
{
    if (IsOneDesk())
        return 0;
    if (GetParamBool(PRM_Browser_NextJumpsToDesks))
        return 1;
    const int current = GetCurrent();
    const DeskRowInfo info = GetRowInfo(current);
    if (info.kind == 0)
        return current;
    return GetOwnerIndex(current) + 1;
}

// ---- drag and drop ---------------------------------------------------------------------------

namespace deskviewdrops {

CabinetFileImportFn& FileImport()
{
    // A local static is made at its first use, so it is ready whatever the order in which other
    // globals are set up. The returned reference lets SetCabinetFileImport replace it.
    static CabinetFileImportFn import = &QueueNzbImport;
    return import;
}

} // namespace deskviewdrops

CopyFolderDragDropInfo::CopyFolderDragDropInfo(bool dragDesks, const BitSet& dragRows, const DeskTable& table)
    : desks(dragDesks), rows(dragRows)
{
    if (desks)
        return;
    // Extended on a copy: rows keeps just the dragged rows, while folders also takes in their
    // subfolders. For a desk drag folders stays empty.
    BitSet all(rows);
    table.ExtendToSubfolders(all);
    BitSetIterator it(all);
    for (int row; (row = it.Next()) != BitSetIterator::End;) {
        const DeskRowInfo info = table.GetRowInfo(row);
        if (info.kind == 1)
            folders.insert(FolderId(info.id));
    }
}

BitSet DeskView::GetDragRows(bool& desks)
{
    desks = false;
    DeskTable* table = GetDeskTable();
    BitSet deskRows, folderRows;
    if (!table)
        return deskRows;
    // Converted to table rows, so the ancestor test also works through rows that are not visible.
    const BitSet selected = ToRowSet(GetSelection());
    BitSetIterator it(selected);
    for (int row; (row = it.Next()) != BitSetIterator::End;) {
        if (table->IsDeskRow(row)) {
            desks = true;
            deskRows.Set(row);
            continue;
        }
        // A folder whose ancestor goes along moves inside it.
        bool inside = false;
        // With a folder and its subfolder both selected, only the folder is dragged; moving both
        // would take the subfolder out of it.
        for (int parent = table->GetParentRow(row); parent >= 0 && !inside; parent = table->GetParentRow(parent))
            inside = selected.Test(parent);
        if (!inside)
            folderRows.Set(row);
    }
    // A single desk in the selection makes it a desk drag, and the selected folders are left out.
    return desks ? deskRows : folderRows;
}

DragDropInfo* DeskView::CreateDragDropInfo(int)
{
    bool desks = false;
    const BitSet rows = GetDragRows(desks);
    if (m_host)
        m_host->GetDropX(0, 0, 0);
    return new CopyFolderDragDropInfo(desks, rows, *GetDeskTable());
}

bool DeskView::CanAcceptDrop(DragDropInfo* info)
{
    if (dynamic_cast<CopyFolderDragDropInfo*>(info) || dynamic_cast<NewsgroupDragDropInfo*>(info)) {
        // CanDropAt reads this to repaint for a depth change only when folders, desks or
        // newsgroups are dragged.
        m_folderDrag = true;
        return true;
    }
    if (dynamic_cast<CopyArticleDragDropInfo*>(info)) {
        m_folderDrag = false;
        return true;
    }
    return false;
}

bool DeskView::CanDropAtDepth(int above, int below, int x, int limit)
{
    // The depth is at least that of the folder below, or the drop would take that folder as its
    // child, and at most one deeper than the row above. With depth 2 above and depth 1 below, the
    // pointer chooses from 1 to 3; a limit of 2 narrows that to 1 to 2. A limit shallower than the
    // lowest depth leaves no place.
    const DeskRowInfo belowInfo = below >= 0 && below < GetCount() ? GetRowInfo(below) : DeskRowInfo();
    const uint32_t lowest = belowInfo.kind == 1 ? belowInfo.depth : 1;
    uint32_t highest = above < 0 ? 1 : (GetRowInfo(above).kind == 1 ? GetRowInfo(above).depth + 1 : 1);
    // Compared unsigned: -1 is no limit.
    if (uint32_t(limit) < lowest)
        return false;
    highest = std::min(uint32_t(limit), highest);
    m_dropDepth = m_host ? m_host->GetDropX(x, int(lowest), int(highest)) : int(lowest);
    return true;
}

void DeskView::GetDraggedBlock(int row, const CopyFolderDragDropInfo& info, int& above, int& below)
{
    auto draggedFolderRow = [&](int index) {
        const DeskRowInfo rowInfo = GetRowInfo(index);
        return rowInfo.kind == 1 && info.rows.Test(VisibleToRow(index));
    };
    // Finds the rows that will be neighbours once the dragged ones are gone. If row 6 is dragged
    // with its subfolder at row 7, a drop at row 7 gives above 5 and below 8. Upwards only the
    // dragged rows themselves are skipped, downwards their subfolders too.
    above = row - 1;
    while (above > 0 && draggedFolderRow(above))
        --above;
    below = row;
    while (below < GetCount()) {
        const DeskRowInfo rowInfo = GetRowInfo(below);
        if (rowInfo.kind != 1 || !info.folders.count(FolderId(rowInfo.id)))
            break;
        ++below;
    }
}

bool DeskView::CanDropAt(int row, const wxPoint& point, DragDropInfo* info, bool& repaint)
{
    // The marker moves with the depth on the same row.
    const int depthBefore = m_dropDepth;
    const bool allowed = CanDropAtRow(row, point, info);
    repaint = allowed && m_folderDrag && m_dropDepth != depthBefore;
    return allowed;
}

bool DeskView::CanDropAtRow(int row, const wxPoint& point, DragDropInfo* info)
{
    auto* folderInfo = dynamic_cast<CopyFolderDragDropInfo*>(info);
    auto* messageInfo = dynamic_cast<CopyArticleDragDropInfo*>(info);
    auto* groupInfo = dynamic_cast<NewsgroupDragDropInfo*>(info);
    // Reset on each call, because Drop reads it and an earlier position may have set it.
    m_dropOnDesk = false;
    if (!folderInfo && !messageInfo && !groupInfo)
        return false;
    // A drag held over a collapsed row's expander opens it.
    if (row >= 0 && row < GetCount() && m_host)
        m_host->HitExpander(row, point.x, true);
    if (messageInfo) {
        if (row < 0 || row >= GetCount())
            return false;
        const DeskRowInfo rowInfo = GetRowInfo(row);
        return rowInfo.kind == 1 && messageInfo->CanDropOn(FolderId(rowInfo.id));
    }
    // New folders go between rows, below the first desk row when all desks show; on
    // a desk's row, into that desk (the place above it would be the desk before).
    if (groupInfo) {
        if (row >= 0 && row < GetCount() && GetRowInfo(row).kind == 0) {
            m_dropOnDesk = true;
            m_dropDepth = 1;
            return true;
        }
        return row >= 0 && (IsOneDesk() || row > 0) && CanDropAtDepth(row - 1, row, point.x, -1);
    }
    if (folderInfo->desks) {
        m_dropDepth = m_host ? m_host->GetDropX(point.x, 0, 0) : 0;
        // Desks can only be moved: Drop combines this flag with m_copy. They land on a desk's row
        // or past the last row, and not while one desk is shown.
        folderInfo->m_copyAllowed = false;
        if (IsOneDesk())
            return false;
        return row >= GetCount() || (row >= 0 && GetRowInfo(row).kind == 0);
    }
    // Nothing goes above the first desk.
    if (!IsOneDesk() && row <= 0)
        return false;
    int above = -1, below = -1;
    GetDraggedBlock(row, *folderInfo, above, below);
    // Dragged rows on both sides mean the pointer is inside the dragged block, where a drop is
    // refused. At the block's first row only below moves, so the folder can still change its depth
    // there.
    if (above < row - 1 && row < below)
        return false;
    // Under one of the dragged folders (or their subfolders) no deeper than it.
    int limit = -1;
    if (above >= 0) {
        DeskTable* table = GetDeskTable();
        // Climbing overwrites the limit, so the outermost dragged ancestor decides. Right below a
        // dragged folder of depth 1 and its subfolder of depth 2, the limit is first 2 and ends as
        // 1, which keeps the folder from landing inside itself.
        for (int r = VisibleToRow(above); r >= 0 && !table->IsDeskRow(r); r = table->GetParentRow(r)) {
            const DeskRowInfo rowInfo = table->GetRowInfo(r);
            if (rowInfo.kind == 1 && folderInfo->folders.count(FolderId(rowInfo.id)))
                limit = int(rowInfo.depth);
        }
    }
    return CanDropAtDepth(above, below, point.x, limit);
}

bool DeskView::Drop(int row, const wxPoint& point, DragDropInfo* info)
{
    // The test is run again for its results as well as its answer: m_dropDepth and m_dropOnDesk
    // must belong to this very position.
    if (!CanDropAtRow(row, point, info))
        return false;
    if (auto* messageInfo = dynamic_cast<CopyArticleDragDropInfo*>(info)) {
        messageInfo->Drop(FolderId(GetRowInfo(row).id));
        return true;
    }
    if (auto* groupInfo = dynamic_cast<NewsgroupDragDropInfo*>(info)) {
        // On a desk's row: before the desk's first folder, or where it would be.
        groupInfo->Drop(m_dropOnDesk ? VisibleToRow(row) + 1 : VisibleToRow(row), m_dropDepth);
        return true;
    }
    auto* folderInfo = dynamic_cast<CopyFolderDragDropInfo*>(info);
    DeskTable* table = GetDeskTable();
    if (!folderInfo || !table)
        return false;
    int above = -1, below = -1;
    GetDraggedBlock(row, *folderInfo, above, below);
    // The rows in folderInfo are table rows, so the neighbours are converted to match.
    table->MoveRows(folderInfo->desks, folderInfo->m_copy && folderInfo->IsCopyAllowed(), folderInfo->rows,
                    VisibleToRow(above), VisibleToRow(below), m_dropDepth);
    return true;
}

bool DeskView::DropFiles(const std::vector<std::string>& names, int row)
{
    if (row < 0 || row >= GetCount())
        return false;
    const DeskRowInfo info = GetRowInfo(row);
    if (info.kind != 1)
        return false;
    std::vector<std::string> files;
    // Names for which Path::Exists does not return 1 are left out, and the drop is refused only
    // when none remain.
    for (const std::string& name : names) {
        if (Path::Exists(name.c_str()) == 1)
            files.push_back(name);
    }
    if (files.empty())
        return false;
    deskviewdrops::FileImport()(files, FolderId(info.id));
    return true;
}

CabinetFileImportFn SetCabinetFileImport(CabinetFileImportFn fn)
{
    // The previous function is returned, so a caller can put it back later. An empty one is
    // replaced by the default, so DropFiles does not call an empty function.
    return std::exchange(deskviewdrops::FileImport(), fn ? std::move(fn) : CabinetFileImportFn(&QueueNzbImport));
}
