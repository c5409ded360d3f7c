/*
 * Keeps the registered folder tree, scheme manager and message-view manager as atomic pointers,
 * null until set and not owned.
 */
#include "store/FolderServices.h"

#include <atomic>

namespace folderservices {
std::atomic<FolderTreeInterface*> g_tree{nullptr};
std::atomic<SchemeMgrInterface*> g_schemeMgr{nullptr};
std::atomic<MsgViewMgrInterface*> g_msgViewMgr{nullptr};
} // namespace folderservices

using namespace folderservices;

FolderTreeInterface* GetFolderTree() { return g_tree.load(); }
// Exchanging in one step gives each caller exactly the pointer it replaced, which it can put back
// later.
FolderTreeInterface* SetFolderTree(FolderTreeInterface* tree) { return g_tree.exchange(tree); }
SchemeMgrInterface* GetSchemeMgr() { return g_schemeMgr.load(); }
SchemeMgrInterface* SetSchemeMgr(SchemeMgrInterface* manager) { return g_schemeMgr.exchange(manager); }
MsgViewMgrInterface* GetMsgViewMgr() { return g_msgViewMgr.load(); }
MsgViewMgrInterface* SetMsgViewMgr(MsgViewMgrInterface* manager) { return g_msgViewMgr.exchange(manager); }
