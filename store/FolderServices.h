// What the folder manager uses of the subsystems above it: the folder tree of the
// browser windows, the property schemes and the named message views. Each of those
// registers its implementation at start-up; until then the folder manager gets the
// answers of an empty program (no tree, no schemes, no views).
//
// Lock order: the folder manager never calls a tree node or the folder tree while
// it holds its own lock, so these may call back into the folder manager freely. It
// asks the scheme manager under its lock: the scheme manager must not hold its own
// lock when it calls the folder manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Names a folder's store: "%08lX.IDX" and "%08lX.DAT" in the data directory. 0 is
// no folder.
using FolderId = uint32_t;

// One node of the folder tree. Nodes are created, attached and destroyed on the UI
// thread, and the folder manager calls them there.
class FolderTreeNode {
public:
    virtual ~FolderTreeNode() = default;
    // The node's path: its folder's name below the root, else its parent's path, the
    // path separator and its name.
    virtual std::string GetPath() const = 0;
    // Re-sorts the node among its parent's children, then announces the change of the
    // node on the folder manager's document.
    virtual void Refresh() = 0;
    // Shows new message counters: when they differ from the node's own, passes the
    // difference up to the ancestors; always announces the node's new counters on the
    // folder manager's document.
    virtual void SetCounters(uint32_t count, uint32_t second, uint32_t third) = 0;
};

// The folders a tree or a desk holds.
class FolderNodeSet {
public:
    virtual ~FolderNodeSet() = default;
    virtual bool ContainsFolder(FolderId id) const = 0;
    // Adds the folder's node when it is not there yet.
    virtual void AddFolder(FolderId id) = 0;
};

// The global folder hierarchy.
class FolderTreeInterface : public FolderNodeSet {
public:
    // By name: the root's direct children first, then each subtree in turn.
    virtual FolderTreeNode* FindFolderByName(const std::string& name) const = 0;
    // The path split at "/" and "\\" and walked from the root.
    virtual FolderTreeNode* FindFolderByPath(const std::string& path) const = 0;
    // The names from the root down; null for an empty list.
    virtual FolderTreeNode* FindFolderByNames(const std::vector<std::string>& names) const = 0;
};

// The registered tree; null before the browser windows registered one.
FolderTreeInterface* GetFolderTree();
// Registers the tree (not owned) and returns the previous one.
FolderTreeInterface* SetFolderTree(FolderTreeInterface* tree);

// What a property scheme gives the folders that inherit from it.
struct SchemeDisplay {
    int32_t icon = 0;           // folder icon number, 1 to 9
    uint8_t trainingValue = 0;  // the junk-training setting
    bool displaySwitch = false;
};

class SchemeMgrInterface {
public:
    virtual ~SchemeMgrInterface() = default;
    // The values of a scheme; for a reference it does not know, those of its default
    // entry.
    virtual SchemeDisplay GetSchemeDisplay(uint32_t schemeRef) = 0;
    // The scheme new folders of a kind start from (0 mail and other folders, 1 the
    // Inbox); 0 is no scheme (straight from the default record).
    virtual uint32_t GetDefaultScheme(int kind) = 0;
};

SchemeMgrInterface* GetSchemeMgr();
SchemeMgrInterface* SetSchemeMgr(SchemeMgrInterface* manager);

class ViewFilter;

class MsgViewMgrInterface {
public:
    virtual ~MsgViewMgrInterface() = default;
    // The id of the named message view whose name is the text (ignoring case); 0 when
    // none.
    virtual uint32_t FindViewId(const std::string& name) = 0;
    // The compiled view of an id (the view that shows every row for an unknown id);
    // valid until the views change. Null when the manager keeps no views.
    virtual const ViewFilter* GetViewFilter(uint32_t id)
    {
        (void)id;
        return nullptr;
    }
};

MsgViewMgrInterface* GetMsgViewMgr();
MsgViewMgrInterface* SetMsgViewMgr(MsgViewMgrInterface* manager);
