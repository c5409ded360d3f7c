// The list model of the folder pane: which desk and folder rows the pane shows, its
// view state (one desk or all, the collapsed rows) with the text that saves it, and
// the row operations of the pane's commands: expanding and collapsing, showing one
// desk, locating a folder named from elsewhere, finding text and the search for the
// next folder with unread messages. It is the list's iterator and a filter on the
// desks document at once, so it follows every change of the desks, the folder tree
// and the folders' counts. UI thread only.
#pragma once

#include "browser/DeskTableFilter.h"
#include "ui/lists/ListIterator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class FindMonitor;
class ListBrowser;
class MessageLocation;
class XmlElement;
class wxMenu;

// The context menu, texts and help of the pane's list.
struct SpeedMenuSpec {
    const char* menuName;
    uint32_t openTextId;
    uint32_t findTitleId;
    uint32_t notFoundId;
    int findHelpId;
};
extern const SpeedMenuSpec kCabinetSpeedMenu;

// What the model asks of the pane that owns it.
class DeskViewHost {
public:
    virtual ~DeskViewHost() = default;
    virtual ListBrowser* GetList() = 0;
    // The rows were renumbered (old visible index -> new one).
    virtual void OnModelRowsChanged(const RowMap& map) = 0;
    virtual void OpenFolderList(bool force, bool now, bool firstUnread, bool view, bool restricted) = 0;
    virtual void UpdateTitle() = 0;
    // A click at x on the row's expander toggles it; true when it hit.
    virtual bool HitExpander(int row, int x, bool onlyCollapsed) = 0;
    virtual void OpenCurrent() = 0;
    virtual void SingleKeyView() = 0;
    virtual void ShowSpeedMenu(wxMenu* menu, const wxPoint& point) = 0;
    virtual void ActivateListPane() = 0;
    virtual bool IsCurrentPane() = 0;
    // The message pane's location (folder and shown message); false when it has none.
    virtual bool GetMessagePaneLocation(MessageLocation& location) = 0;
    // The depth of a drop between rows for a pointer at x, from lowest up to highest
    // (the pane also places its insertion marker there).
    virtual int GetDropX(int, int lowest, int) { return lowest; }
};

// Where files dropped on a folder go (the NZB import of that folder); tests record.
using CabinetFileImportFn = std::function<void(const std::vector<std::string>& files, FolderId folder)>;
CabinetFileImportFn SetCabinetFileImport(CabinetFileImportFn fn);

// A drag that starts in the cabinet: desks, or folders with every folder below them.
class CopyFolderDragDropInfo : public DragDropInfo {
public:
    CopyFolderDragDropInfo(bool desks, const BitSet& rows, const DeskTable& table);
    bool desks;
    BitSet rows;                 // desk-table rows: desk rows or folder rows
    std::set<FolderId> folders;  // the dragged folders and their subfolders
};

class DeskView : public ListIterator, public DeskTableFilter {
public:
    // The state comes from the view copied (with its scroll position), else from the
    // element's "FolderState", else the default: every desk but the newsgroups desk
    // collapsed.
    DeskView(DeskViewHost* host, const SpeedMenuSpec& spec, DeskView* copyFrom, const XmlElement* element);
    ~DeskView() override;

    // ListIterator
    int GetRowCount() override { return CountRows(); }
    int CountRows() override { return GetCount(); }
    void OnCurrentChanged() override;
    bool OnRowAction(int action, int modifier, int row, const wxPoint& point) override;
    bool OnWheel(int rotation) override;
    DragDropInfo* CreateDragDropInfo(int row) override;
    bool CanAcceptDrop(DragDropInfo* info) override;
    bool CanDropAt(int row, const wxPoint& point, DragDropInfo* info, bool& repaint) override;
    bool Drop(int row, const wxPoint& point, DragDropInfo* info) override;
    // The wheel with the Shift state given: Shift turns the list pane on going up.
    bool OnWheelShift(int rotation, bool shift);
    // DeskTableFilter
    void OnRowsChanged(const RowMap& map) override;
    void OnRowChanged(int row) override;
    void OnRowTextChanged(int row) override;

    // The "FolderState" text and its parsing (false: fewer than two tokens).
    std::string GetStateText() const;
    static bool ParseStateText(const std::string& text, int& mode, uint32_t& desk, std::vector<std::string>& rest);
    void SaveState(XmlElement& element) const;

    bool IsOneDesk() const { return GetMode() != 0; }
    int GetCurrent();
    uint32_t GetCurrentDesk();
    DeskRowInfo GetCurrentRowInfo();
    DocKey GetCurrentKey();
    FolderId GetCurrentFolder();
    bool IsCurrentFolder();
    std::string GetCurrentName();
    int GetCurrentSortCode();

    int ExpandSelection();
    int CollapseSelection();
    int ExpandAll();
    int CollapseAll();
    int SetRowCollapsed(bool collapse, int row);
    void CollapseOrGoToParent();
    void ExpandOrGoToChild();

    int ShowDesk(uint32_t uid);
    int ToggleAllDesks();
    int SetOneDeskMode(bool one);

    void GetSelectedDesks(std::set<uint32_t>& uids, FolderId* currentFolder);
    BitSet GetActionRows();
    // revealHidden false: the hidden all-folders desk stays hidden (a folder only it
    // shows is not found), as when a window's saved place is restored.
    int LocateFolder(const std::set<uint32_t>& desks, FolderId folder, bool restrict, bool revealHidden = true);
    bool FindText(const std::string& text, bool fromStart, FindMonitor* monitor);
    bool FindNextFolder(bool fromCurrent, bool restricted);
    void GetLocation(MessageLocation& location);
    // Where the cursor goes when the next-folder search found nothing: row 0 in
    // one-desk mode, row 1 when the search crosses desks, else the current desk's
    // first row (the desk row itself when it is current).
    int GetRowWhenDone();

    void ClearMovedFlag() { m_moved = false; }
    bool IsMoved() const { return m_moved; }
    uint32_t GetGeneration() const { return m_generation; }
    bool IsFolderDrag() const { return m_folderDrag; }
    void ClearFolderDrag() { m_folderDrag = false; }
    const SpeedMenuSpec& GetSpec() const { return m_spec; }

    // The rows a drag or a sort takes: the selected desk rows when any desk is
    // selected (desks set), else the selected folder rows without those whose
    // ancestor is selected too; as desk-table rows.
    BitSet GetDragRows(bool& desks);
    // Between the visible rows above and below a drop (either may be missing: -1 or
    // the count), whether folders may go there with at most the depth limit (-1 none);
    // sets the drop depth.
    bool CanDropAtDepth(int above, int below, int x, int limit);
    // The rows around a drop at the row that belong to the dragged folders.
    void GetDraggedBlock(int row, const CopyFolderDragDropInfo& info, int& above, int& below);
    int GetDropDepth() const { return m_dropDepth; }
    // The newsgroups dragged over a desk's own row go into that desk, first in it:
    // the row shows as the target rather than as a place between rows.
    bool IsDropOnDesk() const { return m_dropOnDesk; }
    // The files (existing regular files only, in order) imported as NZB files into
    // the folder of the visible row; false when the row is no folder row or no file
    // remains.
    bool DropFiles(const std::vector<std::string>& names, int row);

    // Makes the row current, alone in the selection, and scrolls it into view; a row
    // below 0 does nothing.
    void SelectRow(int row);

private:
    bool CanDropAtRow(int row, const wxPoint& point, DragDropInfo* info);

    DeskViewHost* m_host;
    const SpeedMenuSpec& m_spec;
    bool m_moved = true;
    bool m_folderDrag = false;
    bool m_dropOnDesk = false;
    int m_dropDepth = 0;
    uint32_t m_generation = 1;
    std::unique_ptr<wxMenu> m_speedMenu;
};
