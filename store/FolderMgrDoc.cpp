/*
 * Passes folder-list, sort-order and tree-node changes to the views of the current folder manager
 * document, which its constructor and destructor record in one shared pointer.
 */
#include "store/FolderMgrDoc.h"

#include <atomic>

namespace foldermgrdoc {

std::atomic<FolderMgrDoc*> g_current{nullptr};

class FolderMgrIndexEntry : public DocIndexEntry {
public:
    FolderMgrIndexEntry() : DocIndexEntry(DK_FolderMgr) {}
    Document* CreateDocument(const DocKey&) override { return new FolderMgrDoc; }
};

FolderMgrIndexEntry g_indexEntry;

} // namespace foldermgrdoc

using foldermgrdoc::g_current;

FolderMgrDoc::FolderMgrDoc() { g_current = this; }

FolderMgrDoc::~FolderMgrDoc() { g_current = nullptr; }

FolderMgrDoc* FolderMgrDoc::Current() { return g_current.load(); }

void FolderMgrDoc::Announce(int32_t hint, int32_t value, intptr_t data)
{
    // Without a current document the announcement is dropped, not kept for later.
    if (FolderMgrDoc* doc = Current())
        doc->UpdateAllViews(hint, value, data);
}

void FolderMgrDoc::AnnounceFolderListChanged() { Announce(FMH_FolderListChanged, 0, 0); }

// The order travels as the value and the folder id as the data.
void FolderMgrDoc::AnnounceSortOrder(uint16_t order, FolderId id) { Announce(FMH_SortOrder, order, intptr_t(id)); }

void FolderMgrDoc::AnnounceNodeChanged(FolderTreeNode* node)
{
    Announce(FMH_NodeChanged, 0, reinterpret_cast<intptr_t>(node));
}

void FolderMgrDoc::AnnounceNodeCounters(FolderTreeNode* node)
{
    Announce(FMH_NodeCounters, 0, reinterpret_cast<intptr_t>(node));
}

// The View base is built first, so GetDocument can be asked here; the unchecked cast needs a
// FolderMgrDoc.
FolderMgrDocView::FolderMgrDocView() : View(FolderMgrDoc::Key()), m_doc(static_cast<FolderMgrDoc*>(GetDocument())) {}
