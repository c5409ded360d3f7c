// The folder manager's document: folder lists, trees, menus, choosers and message-list
// windows follow changes of the folders through views of this one document (kind
// DK_FolderMgr, key {20492, 0, 0, 0, 0, 0, 0}). It exists while a view holds it;
// changes announced while no view exists reach nobody, and a view that attaches
// later reads the folder manager's current state.
//
// Announcements run on the UI thread (the views are windows) and never under the
// folder manager's lock.
#pragma once

#include "store/Document.h"
#include "store/FolderServices.h"

#include <cstdint>

// Hint codes of the document (value, data).
enum FolderMgrHint : int32_t {
    FMH_FolderListChanged = 2,  // 0, 0: folders were created or deleted
    FMH_SortOrder = 3,          // sort order, folder id: a folder's sort order was set
    FMH_NodeChanged = 4,        // 0, tree node: renamed, redisplayed or resubscribed, and re-sorted
    FMH_NodeCounters = 5,       // 0, tree node: new message counters
};

class FolderMgrDoc : public Document {
public:
    FolderMgrDoc();
    ~FolderMgrDoc() override;

    static DocKey Key() { return DocKey(DK_FolderMgr); }
    // The one document while it exists, else null.
    static FolderMgrDoc* Current();

    // Each announces its hint on the current document; nothing when there is none.
    static void AnnounceFolderListChanged();
    static void AnnounceSortOrder(uint16_t order, FolderId id);
    static void AnnounceNodeChanged(FolderTreeNode* node);
    static void AnnounceNodeCounters(FolderTreeNode* node);

private:
    static void Announce(int32_t hint, int32_t value, intptr_t data);
};

// Base of every view that follows the folders; the first one creates the document,
// the last one to leave destroys it.
class FolderMgrDocView : public View {
public:
    FolderMgrDocView();

    FolderMgrDoc* GetFolderMgrDoc() const { return m_doc; }

private:
    FolderMgrDoc* m_doc;
};
