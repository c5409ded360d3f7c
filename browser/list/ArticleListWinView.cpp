/*
 * Maps the lines a list control shows onto the positions of an ArticleList and keeps the two in
 * step. Attach loads a folder's list and builds m_rows; later notices arrive through OnDocChange,
 * which updates or rebuilds m_rows. ListChanged then tells one listener: the pane, else the
 * control, else the view itself. Commands go the other way, turning the current, focused or
 * selected line into positions. m_rows must be changed before the listener is told, and where
 * lines moved, the notice carries a RowMap from old lines to new.
 */
#include "browser/list/ArticleListWinView.h"

#include "articles/ArticleListRowSource.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/FolderViewState.h"
#include "browser/list/MessageListServices.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"
#include "ui/lists/ListBrowser.h"

#include <algorithm>
#include <utility>

#include <wx/utils.h>

namespace articlelistwinview {

// Shared by all views and not owned here; while it is null, each view uses its own m_ownStates.
ListFolderStateStore* g_states = nullptr;

// Panes the Shift+wheel moves the focus to.
constexpr int kFolderPaneId = CM_VIEWCABINETPANE;
constexpr int kMessagePaneId = CM_VIEWARTICLEPANE;
// The pane's open command.
constexpr int kOpenCommand = CM_VIEWOPEN;

} // namespace articlelistwinview

// ---- per-folder positions ----------------------------------------------------------------

void ListFolderStateStore::Store(int32_t index, int32_t topPosition, int32_t currentPosition)
{
    // An index of -1, which Fetch may return when no state can be kept, is dropped here along with
    // any index past the end.
    if (index < 0 || size_t(index) >= m_entries.size())
        return;
    m_entries[size_t(index)] = {topPosition, currentPosition};
}

// Only key[2] identifies the folder, so keys that differ elsewhere share an entry. A new folder
// takes the current entry count as its index: the first gets 0, the second 1, both with positions
// -1, and coming back to the first finds 0 again.
int32_t ListFolderStateStore::Fetch(const DocKey& key, int32_t& topPosition, int32_t& currentPosition)
{
    auto [it, added] = m_index.emplace(FolderId(key[2]), int32_t(m_entries.size()));
    if (added)
        m_entries.emplace_back();
    const Entry& entry = m_entries[size_t(it->second)];
    topPosition = entry.top;
    currentPosition = entry.current;
    return it->second;
}

// The caller keeps ownership of both stores and can put the previous one back. An index a view
// holds belongs to the store that returned it, so the store should be changed while no view is
// attached.
ListFolderStateStore* ArticleListWinView::SetFolderStateStore(ListFolderStateStore* store)
{
    return std::exchange(articlelistwinview::g_states, store);
}

ListFolderStateStore& ArticleListWinView::FolderStates()
{
    return articlelistwinview::g_states ? *articlelistwinview::g_states : *m_ownStates;
}

// ---- the drag payload --------------------------------------------------------------------

CopyArticleDragDropInfo::CopyArticleDragDropInfo(ArticleList* list, const BitSet& positions, wxWindow* progressOwner)
    : m_list(list), m_set(list->GetDocKey(), positions), m_progressOwner(progressOwner)
{
    m_copyAllowed = true;
}

CopyArticleDragDropInfo::~CopyArticleDragDropInfo() = default;

bool CopyArticleDragDropInfo::CanDropOn(FolderId folder) const { return folder != 0 && folder != m_list->GetFolder(); }

// The positions are read from m_set at the time of the drop, not of the drag's start. The
// service's flag means move, hence the negated m_copy.
void CopyArticleDragDropInfo::Drop(FolderId folder)
{
    if (!CanDropOn(folder))
        return;
    if (auto& move = GetMessageListServices().moveMessages)
        move(*m_list, m_set.GetRows(), folder, !m_copy, m_progressOwner);
}

// ---- the view ----------------------------------------------------------------------------

ArticleListWinView::ArticleListWinView(ArticleListPane* pane)
    : m_pane(pane), m_ownStates(std::make_unique<FolderViewState>())
{
    m_previewShow = GetParamBool(PRM_Preview_Show);
    SetPinning(true);
}

ArticleListWinView::~ArticleListWinView() = default;

// Returns false only when the list is already shown under the same key and no reload was asked
// for. Otherwise it either resets the view on the same list or loads the list and builds the lines
// anew, and a failure while loading is passed on to the caller.
bool ArticleListWinView::Attach(const DocKey& key, bool reload, bool restoreState)
{
    ArticleList* list = GetArticleList();
    // Where the view stood in the folder it leaves.
    if (list && m_folderIndex >= 0)
        FolderStates().Store(m_folderIndex, PositionOfRow(top), CurrentPosition());
    // Fetch comes after Store because it replaces m_folderIndex, and because a reload of the same
    // folder must get back what was just saved: leaving with top 40 and current 45 yields 40 and
    // 45 again.
    int32_t savedTop = -1, savedCurrent = -1;
    m_folderIndex = FolderStates().Fetch(key, savedTop, savedCurrent);

    if (!reload && list && list->GetDocKey() == key) {
        // key[4] is compared by itself: when it alone differs, the loaded list and its lines are
        // kept and only the control's state is reset.
        if (list->GetDocKey()[4] == key[4])
            return false;
        Reset();
        return true;
    }

    // The filter holds positions of the list being left, which mean other messages in the new one.
    m_filterActive = false;
    m_filterSet.ClearAll();
    // Makes OnDocChange ignore notices while the list loads, since m_rows still describes the
    // previous folder. Both ways out of the block must clear it, or the view would stay deaf to
    // changes.
    m_busy = true;
    try {
        AttachList(key, true);
        list = GetArticleList();
        list->WaitForUpdate();
    } catch (...) {
        // The rows of the folder left behind must not be shown over the new list.
        m_busy = false;
        m_rows.Clear();
        Reset();
        if (m_browser)
            ListChanged(2, 0, nullptr);
        throw;
    }
    m_busy = false;
    // The view id is read only after the list has finished updating, and the lines must be built
    // from it before the control is reset and told to repaint.
    m_viewId = list->GetViewId();
    list->ApplyView(m_viewId, m_rows);
    Reset();
    if (m_browser)
        ListChanged(2, 0, nullptr);

    // The saved position is checked against the present row count, as the folder may have shrunk
    // since it was left.
    if (restoreState && GetParamBool(PRM_Browser_SaveFolderState) && savedCurrent >= 0 &&
        savedCurrent < list->GetRowCount()) {
        int row = -1;
        RevealPosition(savedCurrent, row, false);
        // Worked out after the reveal, which can open a thread and push lines down: if a collapsed
        // thread of 5 above the saved top opens, a top at row 10 moves to row 14.
        const int topRow = RowOfPosition(savedTop);
        if (row >= 0 && m_browser)
            m_browser->SetCurrentRow(row, true, false, false, topRow);
    }
    return true;
}

// ---- message views and filters -----------------------------------------------------------

void ArticleListWinView::ApplyMessageView(int viewCommand, bool fromHeader)
{
    MessageListServices& services = GetMessageListServices();
    // Under a filter, a choice from the header is replaced by the command of the present view. The
    // id then equals m_viewId, but the active filter keeps the early return below from applying,
    // so the result is the same view without the filter.
    if (fromHeader && m_filterActive && services.commandOfView)
        viewCommand = services.commandOfView(m_viewId);
    uint32_t viewId = 0;
    if (!services.viewOfCommand || !services.viewOfCommand(viewCommand, viewId))
        return;
    if (viewId == m_viewId && !m_filterActive)
        return;
    m_viewId = viewId;
    if (ArticleList* list = GetArticleList())
        list->SetViewId(viewId);
    // Called even when no filter is active, because its rebuild is what puts the new m_viewId into
    // the lines.
    ClearFilter();
}

void ArticleListWinView::ShowFilter(const BitSet& positions, const std::string& title)
{
    // The set is in document positions, not lines, so it outlasts expanding and collapsing;
    // OnRowsRenumbered carries it over when the positions change.
    m_filterActive = true;
    m_filterSet = positions;
    m_filterTitle = title;
    RebuildRows();
}

void ArticleListWinView::ClearFilter()
{
    m_filterActive = false;
    m_filterSet.ClearAll();
    m_filterTitle.clear();
    RebuildRows();
}

void ArticleListWinView::RebuildRows()
{
    ArticleList* list = GetArticleList();
    if (!list)
        return;
    // The old lines move to a local and m_rows starts empty, because ApplyViewToRows takes both
    // the old state and the one to build.
    ThreadDisplayState old;
    std::swap(old, m_rows);
    // Every old line is gone; the rows are those of a fresh insertion.
    RowMap rowMap;
    rowMap.Reset(int32_t(old.GetLineCount()));
    RowMap positions;
    positions.Reset(int32_t(old.GetRowCount()));
    // Required by the call but not passed on: the listener gets the blank rowMap instead, whereas
    // OnRowsRenumbered does use its line map.
    std::vector<int32_t> lineMap;
    list->ApplyViewToRows(false, m_viewId, m_filterActive ? &m_filterSet : nullptr, true, m_rows, lineMap, positions,
                          old);
    ListChanged(1, 0, &rowMap);
}

// ---- queries -------------------------------------------------------------------------------

int32_t ArticleListWinView::PositionOfRow(int row) const
{
    // Must come before the cast, which would turn -1 into 4294967295.
    if (row < 0)
        return -1;
    return m_rows.RowOfLine(uint32_t(row));
}

int ArticleListWinView::RowOfPosition(int32_t position) const
{
    uint32_t line = 0;
    if (!m_rows.LineOfRow(position, line))
        return -1;
    return int(line);
}

int32_t ArticleListWinView::CurrentPosition() { return PositionOfRow(GetCurrentRow()); }

int32_t ArticleListWinView::FocusPosition() { return PositionOfRow(GetCursorRow()); }

// Without a list or a current line, row is left untouched; when the list has no such row, it is
// overwritten and the result is still false.
bool ArticleListWinView::GetCurrentRowData(ArticleRow& row, bool withHeader)
{
    ArticleList* list = GetArticleList();
    const int32_t position = CurrentPosition();
    if (!list || position < 0)
        return false;
    row = list->GetRow(position, withHeader);
    return row.rowState != ARS_NoRow;
}

bool ArticleListWinView::GetFocusRowData(ArticleRow& row, bool withHeader)
{
    ArticleList* list = GetArticleList();
    const int32_t position = FocusPosition();
    if (!list || position < 0)
        return false;
    row = list->GetRow(position, withHeader);
    return row.rowState != ARS_NoRow;
}

BitSet ArticleListWinView::SelectedPositions() { return m_rows.RowsOfLines(GetSelection(), true); }

BitSet ArticleListWinView::SelectedRowsAsPositions() { return m_rows.RowsOfLines(GetSelection(), false); }

// Counts lines, not messages: one selected collapsed thread of 4 is a single selection, although
// SelectedPositions returns 4 positions.
bool ArticleListWinView::HasSingleSelection() { return GetSelectedCount() == 1; }

bool ArticleListWinView::HasSelection() { return GetSelectedCount() > 0; }

// With no list or no valid line the request keeps its defaults, position -1 and count 1, so
// callers should check the position. A true argument takes the cursor row, false the current row.
MessageOpenRequest ArticleListWinView::MakeOpenRequest(bool focusOrCurrent)
{
    MessageOpenRequest request;
    const int row = focusOrCurrent ? GetCursorRow() : GetCurrentRow();
    const int32_t position = PositionOfRow(row);
    ArticleList* list = GetArticleList();
    if (list && position >= 0 && position < list->GetRowCount()) {
        request.key = list->GetPosition(position);
        request.position = position;
    }
    if (row >= 0 && RowKind(row) == ThreadDisplayState::KindCollapsed)
        request.count = ThreadCount(row);
    return request;
}

// ---- threads ---------------------------------------------------------------------------------

void ArticleListWinView::TellInsertion(uint32_t oldCount, uint32_t at, uint32_t count)
{
    if (count == 0)
        return;
    RowMap map;
    // oldCount is the number of lines before the insertion, so callers must read it before they
    // change m_rows.
    map.InitForInsert(int32_t(oldCount), int32_t(at), int32_t(count));
    ListChanged(1, 0, &map);
}

void ArticleListWinView::TellRemoval(uint32_t oldCount, uint32_t at, uint32_t count)
{
    if (count == 0)
        return;
    RowMap map;
    map.InitForRemove(int32_t(oldCount), int32_t(at), int32_t(count));
    ListChanged(1, 0, &map);
}

// A plain expansion acts on a collapsed head only; a deep one is tried on any line. The count from
// Expand includes the head, which was already shown: a thread of 4 at row 3 reports 3 lines
// inserted at row 4.
void ArticleListWinView::ExpandThread(int row, bool deep)
{
    if (row < 0 || uint32_t(row) >= m_rows.GetLineCount())
        return;
    if (RowKind(row) != ThreadDisplayState::KindCollapsed && !deep)
        return;
    const uint32_t oldCount = m_rows.GetLineCount();
    const uint32_t n = m_rows.Expand(uint32_t(row), deep);
    if (n > 1)
        TellInsertion(oldCount, uint32_t(row) + 1, n - 1);
}

int ArticleListWinView::CollapseThread(int row)
{
    if (row < 0 || uint32_t(row) >= m_rows.GetLineCount() || RowKind(row) < ThreadDisplayState::KindFirstExpanded)
        return row;
    const uint32_t oldCount = m_rows.GetLineCount();
    uint32_t head = uint32_t(row);
    const uint32_t n = m_rows.Collapse(uint32_t(row), head);
    if (n > 1)
        TellRemoval(oldCount, head + 1, n - 1);
    return int(head);
}

void ArticleListWinView::ExpandAll()
{
    wxBusyCursor busy;
    RowMap map;
    m_rows.SetAllExpanded(true, map);
    ListChanged(1, 0, &map);
}

int ArticleListWinView::CollapseAll()
{
    wxBusyCursor busy;
    // Noted as a position before the lines move; afterwards it leads to the collapsed head if the
    // message was inside a thread.
    const int32_t current = CurrentPosition();
    RowMap map;
    m_rows.SetAllExpanded(false, map);
    ListChanged(1, 0, &map);
    return current >= 0 ? RowOfPosition(current) : GetCurrentRow();
}

// Collapses first, so the deep expansion starts from the head whatever part of the thread was
// open. The current message is remembered by position, since its row changes twice on the way; if
// it has no line afterwards, the head is returned.
int ArticleListWinView::ExpandThreadFully()
{
    const int32_t current = CurrentPosition();
    const int head = CollapseThread(GetCurrentRow());
    ExpandThread(head, true);
    const int row = RowOfPosition(current);
    return row >= 0 ? row : head;
}

bool ArticleListWinView::CanExpandThreadFully(int row) const
{
    if (row < 0 || uint32_t(row) >= m_rows.GetLineCount())
        return false;
    const int32_t first = m_rows.RowOfLine(uint32_t(row));
    if (first < 0)
        return false;
    const uint32_t start = m_rows.ThreadStartOf(uint32_t(first));
    const uint32_t end = m_rows.ThreadEndOf(uint32_t(first));
    // Both ends are inclusive, so equal ends mean a thread of one message with nothing more to
    // show.
    if (start == end)
        return false;
    if (RowKind(row) == ThreadDisplayState::KindCollapsed)
        return true;
    for (uint32_t r = start; r <= end; ++r)
        if (!m_rows.IsRowShown(int32_t(r)))
            return true;
    return false;
}

// The result says whether lines were inserted, not whether the position was found; callers read
// row for that, which stays -1 for a position out of range. Insertions are always reported, while
// notify only governs the repaint of a line changed in place.
bool ArticleListWinView::RevealPosition(int32_t position, int& row, bool notify, bool expand)
{
    row = -1;
    if (position < 0 || uint32_t(position) >= m_rows.GetRowCount())
        return false;
    ArticleList* list = GetArticleList();
    std::unique_ptr<ArticleListRowSource> source;
    if (list)
        source = std::make_unique<ArticleListRowSource>(*list);
    uint32_t line = 0, oldCount = 0, first = 0, added = 0;
    const bool changed = m_rows.RevealRow(source.get(), position, expand, line, oldCount, first, added);
    row = int(line);
    if (added > 0) {
        TellInsertion(oldCount, first, added);
        return true;
    }
    if (changed && notify)
        ListChanged(0, int(first), nullptr);
    return false;
}

// Finds the next unread message and gives both its line and its position. When it lies inside a
// thread that stays collapsed, row is the head's line while position is the unread message itself,
// so the two need not match.
bool ArticleListWinView::FindNextUnread(bool includeCurrent, bool skipThread, bool requireBody, bool expandPreference,
                                        int& row, int32_t& position)
{
    ArticleList* list = GetArticleList();
    const int current = GetCurrentRow();
    if (!list || current < 0)
        return false;
    int start = current;
    // When a thread is to be skipped the search starts on the current row, so that the thread to
    // leave is known; otherwise it starts one line further, and there is nothing to find after the
    // last line.
    if (!includeCurrent && !skipThread) {
        start = current + 1;
        if (start >= CountRows())
            return false;
    }
    ArticleListRowSource source(*list);
    uint32_t line = 0;
    int32_t unread = -1;
    if (!m_rows.FindNextUnread(source, PositionOfRow(start), false, skipThread, false, requireBody, line, unread))
        return false;
    row = int(line);
    position = unread;
    if (RowKind(row) != ThreadDisplayState::KindCollapsed || PositionOfRow(row) == unread)
        return true;
    bool expand = expandPreference;
    // A setting of 2 always opens the thread and 0 leaves it to the caller's preference. Other
    // values also open it when the head has a body or a mark of 1, or when the unread message has
    // a body.
    switch (GetParamInt(PRM_Browser_ExpandNewThread)) {
    case 2: expand = true; break;
    case 0: break;
    default:
        if (!expand) {
            const ArticleRow head = list->GetRow(PositionOfRow(row), false);
            expand = head.HasBody() || head.mark == 1 || list->GetRow(unread, false).HasBody();
        }
        break;
    }
    if (expand) {
        ExpandThread(row, false);
        row = RowOfPosition(unread);
    }
    return true;
}

// A collapsed head is opened as soon as an unread message is found in its thread, without asking
// the setting FindNextUnread uses; the row is then looked up again, as the search gave the head's
// line.
bool ArticleListWinView::FindNextUnreadInThread(int& row)
{
    ArticleList* list = GetArticleList();
    const int current = GetCurrentRow();
    if (!list || current < 0)
        return false;
    const bool collapsedHead = RowKind(current) == ThreadDisplayState::KindCollapsed;
    ArticleListRowSource source(*list);
    uint32_t line = 0;
    int32_t unread = -1;
    if (!m_rows.FindNextUnread(source, CurrentPosition(), !collapsedHead, false, true, false, line, unread))
        return false;
    row = int(line);
    if (collapsedHead) {
        ExpandThread(current, false);
        row = RowOfPosition(unread);
    }
    return row >= 0;
}

// ---- smart view and preview ----------------------------------------------------------------

bool ArticleListWinView::RefreshPreview(int32_t position)
{
    // The service may be unset; the false result then tells OnRowChanged that no preview shows the
    // message, so smart view may open it.
    auto& refresh = GetMessageListServices().refreshPreview;
    return refresh && refresh(*this, position);
}

void ArticleListWinView::OnParamsChanged(const std::vector<int>& changedIds)
{
    // Relies on the preview settings having consecutive ids from Show to ShowBody. The first match
    // ends the loop, so several changed settings cause one refresh, and m_previewShow goes back to
    // the stored setting.
    for (int id : changedIds)
        if (id >= PRM_Preview_Show && id <= PRM_Preview_ShowBody) {
            m_previewShow = GetParamBool(PRM_Preview_Show);
            RefreshPreview();
            return;
        }
}

// ---- following the document ------------------------------------------------------------------

void ArticleListWinView::ListChanged(int kind, int arg, const RowMap* map)
{
    // Kind 0 concerns the line in arg, kind 1 carries a map of moved lines and kind 2 means the
    // whole list. With neither pane nor control, only a map matters, and the view applies it to
    // its own rows.
    if (m_pane)
        m_pane->OnListChanged(kind, arg, map);
    else if (m_browser)
        m_browser->OnListChanged(this, kind, arg, map);
    else if (kind == 1 && map)
        OnRowsChanged(kind, map, 1);
}

// The meaning of value and data depends on the hint: change flags and a position for ALH_Row, a
// flag and a pointer to a RowMap for ALH_Renumbered, where null is ignored. The map is used only
// during the call.
void ArticleListWinView::OnDocChange(int32_t hint, int32_t value, intptr_t data)
{
    if (m_busy)
        return;
    switch (hint) {
    case ALH_Row: OnRowChanged(value, int32_t(data)); break;
    case ALH_Renumbered:
        if (data)
            OnRowsRenumbered(value != 0, *reinterpret_cast<const RowMap*>(data));
        break;
    default:
        // The whole list changed: rows whose number no longer means the same message
        // cannot be mapped, so the lines are built afresh when the count moved.
        if (ArticleList* list = GetArticleList(); list && uint32_t(list->GetRowCount()) != m_rows.GetRowCount())
            RebuildRows();
        else
            ListChanged(2, 0, nullptr);
        break;
    }
}

void ArticleListWinView::OnRowChanged(int flags, int32_t position)
{
    ArticleList* list = GetArticleList();
    if (!list || position < 0 || uint32_t(position) >= m_rows.GetRowCount())
        return;
    // Done before the line is looked up, so the unread state stays right for messages that are
    // hidden or inside a collapsed thread.
    m_rows.SetRowUnread(position, list->IsUnread(position));
    int row = RowOfPosition(position);
    if (row < 0) {
        // A hidden message comes into view only if it now matches the message view and no filter
        // is active. It is revealed without opening its thread, so a collapsed one stays
        // collapsed.
        if (m_filterActive || !list->RowMatchesView(position, m_viewId))
            return;
        // The insertion repaints what it moved.
        if (RevealPosition(position, row, true, false))
            return;
    }
    if (flags & (ALC_Status | ALC_Attachments)) {
        const bool isCurrent = position == CurrentPosition();
        const bool previewShowsIt = isCurrent && RefreshPreview(position);
        // A body that arrives for the message the user asked to see opens it, as long
        // as it is still the current one.
        // A change while the body is still on its way (queued or marked) keeps the
        // request; any other ends it.
        if ((flags & ALC_Status) && m_smartView && isCurrent) {
            const ArticleRow data = list->GetRow(position, false);
            const int state = data.GetBodyState();
            if (state != ARS_Queued && state != ARS_Marked) {
                // Cleared before the message is opened, so one request opens it at most once.
                m_smartView = false;
                if (!previewShowsIt && GetParamBool(PRM_Browser_SmartView) && data.HasBody() && m_pane)
                    m_pane->ShowMessageRequest(MakeOpenRequest(false));
            }
        }
    }
    ListChanged(0, row, nullptr);
}

void ArticleListWinView::OnRowsRenumbered(bool flag, const RowMap& positions)
{
    ArticleList* list = GetArticleList();
    if (!list)
        return;
    // The filter must be in the new numbering before ApplyViewToRows reads it together with the
    // new positions.
    if (m_filterActive)
        m_filterSet = positions.MapRows(m_filterSet);
    ThreadDisplayState old;
    std::swap(old, m_rows);
    std::vector<int32_t> lineMap;
    list->ApplyViewToRows(flag, m_viewId, m_filterActive ? &m_filterSet : nullptr, false, m_rows, lineMap, positions,
                          old);
    // lineMap is indexed by old line and gives the new one: after one line is added above three
    // others it holds 1, 2, 3. The listener needs this as a RowMap to carry its current row and
    // selection along.
    RowMap rowMap;
    rowMap.Reset(int32_t(lineMap.size()));
    for (size_t line = 0; line < lineMap.size(); ++line)
        rowMap.Set(int32_t(line), lineMap[line]);
    ListChanged(1, 0, &rowMap);
}

// ---- the list's actions ----------------------------------------------------------------------

void ArticleListWinView::OnCurrentChanged()
{
    // The pending smart view request belongs to the message that was current until now.
    m_smartView = false;
    if (m_pane)
        m_pane->OnCurrentMessageChanged();
}

void ArticleListWinView::OnScrolled()
{
    if (GetParamBool(PRM_Preview_TrackFocus))
        RefreshPreview();
}

bool ArticleListWinView::OnRowAction(int action, int modifier, int row, const wxPoint& point)
{
    if (!m_pane)
        return false;
    switch (action) {
    case LIST_ACTION_PRESS: return m_pane->OnRowClick(row, point.x, false);
    case LIST_ACTION_DOUBLECLICK:
        if (m_pane->HitsGlyph(row, point.x))
            return false;
        // Once this branch is taken there is no falling back to the open command: a missing list
        // or service, or a launch that fails, only beeps.
        if (modifier && GetParamBool(PRM_Browser_ShiftDblClkLaunches)) {
            ArticleList* list = GetArticleList();
            auto& launch = GetMessageListServices().launchAttachments;
            if (!list || !launch || !launch(*list, SelectedPositions(), 1, true))
                MessageListBeep();
        } else {
            m_pane->RunOpenCommand();
        }
        return false;
    case LIST_ACTION_RIGHT: {
        m_pane->ActivateInWindow();
        const int kind = m_pane->GetFolderKind();
        const char* menu = kind == 1 ? "SPEEDMENU_TRASHLIST" : kind == 2 ? "SPEEDMENU_JUNKLIST" : "SPEEDMENU_ARTICLELIST";
        if (auto& popup = GetMessageListServices().popupRowMenu)
            popup(m_browser, menu, point);
        return false;
    }
    case LIST_ACTION_MIDDLE_PRESS:
        // The middle button acts on the press without a wheel mouse and on the release with one,
        // so each click runs the command once.
        if (!MessageListHasWheelMouse())
            m_pane->SingleKeyView();
        return false;
    case LIST_ACTION_MIDDLE_RELEASE:
        if (MessageListHasWheelMouse())
            m_pane->SingleKeyView();
        return false;
    case LIST_ACTION_SPACE: m_pane->SingleKeyView(); return true;
    default: return false;
    }
}

bool ArticleListWinView::OnWheel(int rotation) { return HandleWheel(rotation, wxGetKeyState(WXK_SHIFT)); }

// Without Shift or a pane the focus stays put and the result is false. A rotation of 0 counts with
// the positive ones and goes to the message pane.
bool ArticleListWinView::HandleWheel(int rotation, bool shiftHeld)
{
    if (!shiftHeld || !m_pane)
        return false;
    m_pane->ActivatePaneById(rotation >= 0 ? articlelistwinview::kMessagePaneId : articlelistwinview::kFolderPaneId);
    return true;
}

// The row argument is ignored: the whole selection is dragged, with the hidden members of
// collapsed threads. The new object is not kept here, so the caller takes it over; null means
// there is nothing to drag.
DragDropInfo* ArticleListWinView::CreateDragDropInfo(int)
{
    ArticleList* list = GetArticleList();
    if (!list)
        return nullptr;
    // The pane itself: the drop finds its browse window's undo list through it.
    return new CopyArticleDragDropInfo(list, SelectedPositions(), m_pane);
}
