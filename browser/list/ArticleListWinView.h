// The model of the message list: at once the observer of the folder's ArticleList
// and the ListIterator of the list control. Rows of the control are the lines of a
// ThreadDisplayState (a collapsed thread takes one line, rows the message view hides
// take none); the document's rows are "positions". The view turns the document's
// notices into row changes, keeps the current message across them, applies the
// message view or a filter set, opens a message by itself when its body arrives
// (smart view) and answers the mouse, wheel and drag actions of the list.
#pragma once

#include "articles/ArticleList.h"
#include "articles/views/ThreadDisplayState.h"
#include "base/BitSet.h"
#include "base/RowMap.h"
#include "ui/lists/ListIterator.h"
#include "ui/lists/ListSet.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ArticleListPane;
class ListBrowser;

// The request the message pane opens: the message's key and position, and how many
// messages it stands for (a collapsed thread: the thread's shown rows).
struct MessageOpenRequest {
    DocKey key;
    int32_t position = -1;
    int32_t count = 1;
};

// Where the view was in each folder it showed (top and current positions), so that
// returning to a folder restores them. The store is replaceable; the default keeps
// one entry per folder in memory.
class ListFolderStateStore {
public:
    virtual ~ListFolderStateStore() = default;
    // Remembers the positions of the folder's list (index: what Fetch returned).
    virtual void Store(int32_t index, int32_t topPosition, int32_t currentPosition);
    // The folder's index and its saved positions (-1 when none); -1 as the index
    // when no state can be kept for the key.
    virtual int32_t Fetch(const DocKey& key, int32_t& topPosition, int32_t& currentPosition);

private:
    struct Entry {
        int32_t top = -1, current = -1;
    };
    std::map<FolderId, int32_t> m_index;
    std::vector<Entry> m_entries;
};

// The payload of a drag that starts in the message list: the dragged positions as a
// set attached to the list's document (it follows changes made while the drag lasts).
class CopyArticleDragDropInfo : public DragDropInfo {
public:
    CopyArticleDragDropInfo(ArticleList* list, const BitSet& positions, wxWindow* progressOwner);
    ~CopyArticleDragDropInfo() override;

    // A folder other than the list's own.
    bool CanDropOn(FolderId folder) const;
    // Copies (Ctrl held) or moves the positions into the folder.
    void Drop(FolderId folder);
    ArticleList* GetList() const { return m_list; }
    BitSet GetPositions() const { return m_set.GetRows(); }
    bool IsCopy() const { return m_copy; }

private:
    ArticleList* m_list;
    ListSet m_set;
    wxWindow* m_progressOwner;
};

class ArticleListWinView : public ArticleListView, public ListIterator {
public:
    explicit ArticleListWinView(ArticleListPane* pane);
    ~ArticleListWinView() override;

    void SetBrowser(ListBrowser* browser) { m_browser = browser; }
    ListBrowser* GetBrowser() const { return m_browser; }
    ArticleListPane* GetPane() const { return m_pane; }

    // Shows the list of the key; false when nothing changed.
    bool Attach(const DocKey& key, bool reload, bool restoreState);
    bool IsBusy() const { return m_busy; }

    // ---- message views and filters ----
    void ApplyMessageView(int viewCommand, bool fromHeader);
    void ShowFilter(const BitSet& positions, const std::string& title);
    void ClearFilter();
    void RebuildRows();
    bool IsFilterActive() const { return m_filterActive; }
    const std::string& GetFilterTitle() const { return m_filterTitle; }
    uint32_t GetViewId() const { return m_viewId; }

    // ---- queries ----
    int32_t PositionOfRow(int row) const;
    // -1 when the position is hidden by the view or out of range; the line of its
    // collapsed thread when it is inside one.
    int RowOfPosition(int32_t position) const;
    int32_t CurrentPosition();
    int32_t FocusPosition();
    bool GetCurrentRowData(ArticleRow& row, bool withHeader);
    bool GetFocusRowData(ArticleRow& row, bool withHeader);
    // The selection as positions, with the hidden members of selected collapsed
    // threads; the second without them.
    BitSet SelectedPositions();
    BitSet SelectedRowsAsPositions();
    bool HasSingleSelection();
    bool HasSelection();
    MessageOpenRequest MakeOpenRequest(bool focusOrCurrent);
    const ThreadDisplayState& GetRowMap() const { return m_rows; }
    // The row kind: 0 single, 1 collapsed thread head, 2 expanded head, 3 follow-up.
    int RowKind(int row) const { return m_rows.LineKind(uint32_t(row)); }
    // The messages a collapsed head stands for.
    int ThreadCount(int row) const { return int(m_rows.CountThreadRows(uint32_t(row), false)); }

    // ---- threads ----
    void ExpandThread(int row, bool deep);
    // The head row of the thread (row when it was not in an expanded thread).
    int CollapseThread(int row);
    void ExpandAll();
    // The row of the message that was current.
    int CollapseAll();
    int ExpandThreadFully();
    // Whether Expand Thread Fully at the row would show more: its thread has a row
    // that is not shown, or is collapsed with more than one row.
    bool CanExpandThreadFully(int row) const;
    // Makes the position visible (its collapsed thread opened when expand is set);
    // true when rows were inserted.
    bool RevealPosition(int32_t position, int& row, bool notify, bool expand = true);
    bool FindNextUnread(bool includeCurrent, bool skipThread, bool requireBody, bool expandPreference, int& row,
                        int32_t& position);
    bool FindNextUnreadInThread(int& row);

    // ---- smart view and preview ----
    bool IsSmartView() const { return m_smartView; }
    void SetSmartView(bool on) { m_smartView = on; }
    // The previewer follows the current row; true when it shows an image of the
    // position.
    bool RefreshPreview(int32_t position = -1);
    // The view's preview switch ([Preview] Show when the view was made or the setting
    // changed).
    bool GetPreviewShow() const { return m_previewShow; }
    void SetPreviewShow(bool on) { m_previewShow = on; }
    // A settings change the view cares about (the previewer's settings).
    void OnParamsChanged(const std::vector<int>& changedIds);

    // ---- View ----
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    // ---- ListIterator ----
    void OnCurrentChanged() override;
    void OnScrolled() override;
    bool OnRowAction(int action, int modifier, int row, const wxPoint& point) override;
    bool OnWheel(int rotation) override;
    DragDropInfo* CreateDragDropInfo(int row) override;
    int CountRows() override { return int(m_rows.GetLineCount()); }

    // The wheel with the Shift state given (OnWheel reads the keyboard).
    bool HandleWheel(int rotation, bool shiftHeld);

    // The store of the per-folder positions (null: the default); returns the
    // previous one.
    static ListFolderStateStore* SetFolderStateStore(ListFolderStateStore* store);

private:
    void OnRowChanged(int flags, int32_t position);
    void OnRowsRenumbered(bool flag, const RowMap& positions);
    void ListChanged(int kind, int arg, const RowMap* map);
    void TellInsertion(uint32_t oldCount, uint32_t at, uint32_t count);
    void TellRemoval(uint32_t oldCount, uint32_t at, uint32_t count);
    ListFolderStateStore& FolderStates();

    bool m_busy = false;
    ArticleListPane* m_pane;
    ListBrowser* m_browser = nullptr;
    ThreadDisplayState m_rows;
    bool m_filterActive = false;
    BitSet m_filterSet;
    std::string m_filterTitle;
    uint32_t m_viewId = 0;
    bool m_smartView = false;
    bool m_previewShow = false;
    int32_t m_folderIndex = -1;
    // The view's own per-folder positions, used unless a store was set for all views.
    std::unique_ptr<ListFolderStateStore> m_ownStates;
};
