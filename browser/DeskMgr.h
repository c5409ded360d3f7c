// The desk manager: the process's desks, the folder tree's root and the flat table of
// rows the cabinet shows (a row per desk and a row per folder shown under it). Built
// on first use, on the UI thread during start-up, and never rebuilt: it loads the
// tree and the desks from the settings file, repairs them, and saves both whenever a
// change of structure is made. UI thread only; it takes no lock (the folder manager
// takes its own for each call).
#pragma once

#include "base/RowMap.h"
#include "browser/Desk.h"
#include "store/Document.h"
#include "store/FolderMgr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DeskTable;
class GroupPropsBase;
class wxChoice;
class wxControlWithItems;

// One row of the desk table.
struct DeskRow {
    int kind = 0;               // 0 desk row, 1 folder row
    int desk = 0;               // the ordinal of the row's desk
    FolderTree* node = nullptr; // folder rows: the folder's node
    uint32_t id = 0;            // the desk's UID, or the folder's id
    int parentRow = -1;         // -1 on a desk row, else the desk's or the parent folder's row
};

// What the desk table tells of one row.
struct DeskRowInfo {
    int kind = 2;               // 0 desk row, 1 folder row, 2 no such row
    std::string name;
    uint32_t id = 0;
    bool hasChildren = false;
    DeskType type = DESK_PLAIN; // desk rows
    // Folder rows: the folder manager's display record, the node's depth and its
    // subtree's sums of the unread and of the third count.
    FolderDisplayInfo folder;
    uint32_t depth = 0;
    uint64_t subtreeUnread = 0;
    uint64_t subtreeThird = 0;
    // The folder's path on a folder row, the name otherwise.
    std::string path;
    bool collapsed = false;     // filled in by the desk table filter
};

class DeskMgrX {
public:
    // Builds the root, loads the tree and the desks and repairs them (saving at once
    // when anything was repaired or added).
    DeskMgrX();
    ~DeskMgrX();
    DeskMgrX(const DeskMgrX&) = delete;
    DeskMgrX& operator=(const DeskMgrX&) = delete;

    FolderTree* GetRoot() const { return m_root.get(); }
    const std::vector<Desk>& GetDesks() const { return m_desks; }
    std::vector<Desk>& GetDesks() { return m_desks; }
    const std::vector<DeskRow>& GetRows() const { return m_rows; }
    int GetRowCount() const { return int(m_rows.size()); }
    // The desk row of the desk at the ordinal; -1 out of range.
    int GetDeskRow(int ordinal) const;
    // The position of the desk in the desk list; -1 when no desk has the UID.
    int FindDesk(uint32_t uid) const;
    Desk* GetDesk(uint32_t uid);
    // The first desk of the type; null when none.
    Desk* GetDeskOfType(DeskType type);
    uint32_t NewUid() const;
    // The load's step at the start that converted an old store: the newsgroups desk
    // (at the front; [Groups] GetNewHeadersDesks names it when empty) gets the
    // newsgroup folders and then the special folders it lacks, and the local-folders
    // desk (after it) exactly the local folders. True when anything was added.
    bool AddConvertedStoreDesks();
    // True when the load repaired or added anything.
    bool WasModified() const { return m_loadModified; }

    // The table of rows after any change: depths and subtree sizes renumbered, the
    // tree's snapshot taken, and rows laid out desk by desk.
    void RebuildRows();
    // Before a structural change: each desk's and each node's current rows.
    void RememberRows();
    // After the change and the rebuild: old row -> new row (-1 for gone rows).
    void MapRows(RowMap& map, int oldCount) const;
    // The FolderTree block, then the Desks block, then the desks' change notice
    // (program parameter 812) and a commit of the settings.
    void Save();
    // Rebuild, save and, with an open document, hint 1 with the row map.
    void FinishChange(int oldCount);

    DeskTable* GetDocument() const { return m_document; }
    void SetDocument(DeskTable* document) { m_document = document; }
    bool IsAllFoldersDeskHidden() const { return m_hideAllFolders && m_desks.size() > 1; }
    void SetHideAllFoldersDesk(bool hide);

    uint32_t NewDeskOfType(const std::string& name, DeskType type);
    void SetDeskType(uint32_t uid, DeskType type);
    bool IsNameFreeForNewDesk(const std::string& name) const;
    // Creates a folder and places it: at a drop, at the target row (and depth); else
    // under the parent folder; else at the top level on the all-folders desk and on
    // the desks given. desks comes back as the desks the folder went on; at a drop the
    // target row comes back as its new number.
    FolderId CreateFolder(const GroupPropsBase& props, uint16_t sortOrder, bool atDrop, std::set<uint32_t>& desks,
                          FolderId parent, int& targetRow, int targetDepth);
    // Between the two, folders made away from a drop are only placed in the tree: the
    // folder list, the rows and the saves follow once, at the end (a run that makes
    // many folders). Batches nest.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return m_batch > 0; }
    std::string MakeUniqueFolderName(const std::string& name, bool atDrop, FolderId parent, int targetRow,
                                     int targetDepth) const;
    void DeleteFolders(const std::vector<FolderId>& folders);
    void SetFoldersSortOrder(const std::vector<FolderId>& folders, uint16_t sortOrder);

    // ---- drop positions ----
    // The desk (its position in the list) and the position in its folder list of a
    // drop at the top level before the row; false for a negative row or no desks.
    bool DeskPositionOfRow(int row, int& desk, size_t& position) const;
    // The new parent of a drop below the row's folder at the depth, and the position
    // among its children; null when the row is no folder row.
    FolderTree* ParentPositionOfRow(int row, uint32_t depth, size_t& position) const;

    // The node's owning reference (from its parent's children); empty for the root or
    // a detached node.
    static Ptr<FolderTree> Hold(FolderTree* node);

private:
    void Load();
    void AppendRows(FolderTree& node, int desk);

    std::unique_ptr<FolderTree> m_root;
    std::vector<Desk> m_desks;
    std::vector<DeskRow> m_rows;
    std::vector<int> m_deskRows;
    bool m_loadModified = false;
    bool m_hideAllFolders = false;
    DeskTable* m_document = nullptr;
    int m_batch = 0;
    int m_batchOldCount = 0;
    bool m_batchChanged = false;
};

// The singleton, built and loaded on first use.
DeskMgrX* GetDeskMgr();
// The singleton when it has been built, else null.
DeskMgrX* FindDeskMgr();
// Registers the desk manager's start-up step: the application touches it once,
// right after the folder manager has loaded, so that the tree and the desks are there
// before any window.
void RegisterDeskStartup();

uint32_t GetDeskUidOfType(DeskType type);
uint32_t GetAllFoldersDeskUid();
std::string GetDeskName(uint32_t uid);
std::string GetAllFoldersDeskName();
bool IsDeskUid(uint32_t uid);
uint32_t ValidDeskOrAllFolders(uint32_t uid);
void GetAllDeskUids(std::set<uint32_t>& uids);
// The UID of the found-folders desk, made first when there is none.
uint32_t GetFoundFoldersDesk();
uint32_t NewDeskOfType(const std::string& name, DeskType type);
bool IsAllFoldersDeskHidden();
void SetHideAllFoldersDesk(bool hide);
// Every folder node of the desk, pre-order in child order; nothing for an unknown
// desk.
void VisitDeskFolders(uint32_t uid, const std::function<void(FolderTree&)>& visitor);
void VisitAllFoldersDesk(const std::function<void(FolderTree&)>& visitor);
// The folder's row among the rows of the desk; -1 when none.
int GetFolderRowOnDesk(uint32_t uid, FolderId folder);
// The folder and its ancestors below the root, the folder first.
void CollectAncestry(std::vector<FolderId>& ids, FolderId folder);

// The choice gets every desk's name with its UID as item data.
void ListDesks(wxChoice* choice);
// A list or check list control filled with the desks: a none item first (UID 0) when
// asked, the all-folders desk only when asked. Each name shows as the user typed it
// (the toolkit's lists take no mnemonic, so an '&' is not doubled). Each item's UID
// goes to uids when given, else into the item's client data.
void FillDeskControl(wxControlWithItems* control, bool withNone, bool includeAllFolders,
                     std::vector<uint32_t>* uids);

// The key of a folder on a desk: the folder's article list (kind 20363; word 2 the
// folder) with the desk's UID and the row as the opener's data (words 4 and 5; the
// row -1 when none is meant). Never a pointer.
DocKey MakeDeskFolderKey(uint32_t deskUid, FolderId folder, int32_t row);

// How a bookmark's message text is found in a folder's article list: the article
// lists register it; without one, message texts find nothing.
class DeskTargetMessageLookup {
public:
    virtual ~DeskTargetMessageLookup() = default;
    // The key of the message the text names in the folder's list (with exact off, of
    // the nearest message); an empty key when nothing is found.
    virtual DocKey FindMessage(const DocKey& folderKey, const std::string& messageText, bool exact) = 0;
};
DeskTargetMessageLookup* SetDeskTargetMessageLookup(DeskTargetMessageLookup* lookup);

// The key a bookmark's target text names (see FormatDeskTarget); empty when it names
// nothing.
DocKey ParseDeskTarget(const std::string& text, bool exact, std::string* messageText);
// A missing or unknown desk becomes the newsgroups desk, or the all-folders desk
// when there is none; an unknown folder gives an empty key. With message text, the
// message's key when it is found; else the folder's key when exact is set.
DocKey ResolveDeskTarget(uint32_t deskUid, FolderId folder, const std::string& messageText, bool exact);
