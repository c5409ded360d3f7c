/*
 * Holds the Outbox folder's list open through a view and answers questions about the queue from
 * the list's selection. Until Open succeeds, and again after Close, the answers are false and 0.
 */
#include "articles/folder/OutboxMgr.h"

#include "articles/ArticleList.h"
#include "base/ModuleStatics.h"
#include "store/FolderMgr.h"

namespace outboxmgr {
GModuleStatics<OutboxMgrX> g_statics;
} // namespace outboxmgr

OutboxMgrX& GetOutboxMgr() { return *outboxmgr::g_statics.Get(); }

OutboxMgrX::OutboxMgrX() = default;
OutboxMgrX::~OutboxMgrX() = default;

void OutboxMgrX::Open()
{
    if (m_view)
        return;
    FolderMgrX* folders = GetFolderMgr();
    FolderId outbox = folders ? folders->GetSpecialFolder(SFR_Outbox) : 0;
    if (!outbox)
        return;
    // Held in a local until CollectSent has returned, so an early return or an exception leaves
    // the members unset.
    auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(outbox), true, false);
    ArticleList* list = view->GetArticleList();
    if (!list || !view->HasOpened())
        return;
    list->CollectSent();
    m_view = std::move(view);
    m_list = list;
    // The queue the stored rows give is a count the folder pane shows.
    m_list->UpdateFolderCounts(true);
}

void OutboxMgrX::Close()
{
    // Cleared first, so the pointer never outlives the view it came from.
    m_list = nullptr;
    m_view.reset();
}

bool OutboxMgrX::HasQueued() const { return m_list && m_list->HasSelection(); }

int32_t OutboxMgrX::QueuedCount() const { return m_list ? m_list->SelectionCount() : 0; }
