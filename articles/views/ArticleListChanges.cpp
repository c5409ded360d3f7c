#include "articles/views/ArticleListChanges.h"

#include "base/XError.h"
#include "store/FolderMgr.h"

#include <wx/app.h>
#include <wx/thread.h>

namespace articlelistchanges {

void Tell(const DocKey& key, Document* list, FolderId folder, const ArticleListChange& item)
{
    switch (item.kind) {
    case ArticleListChange::Hint: {
        intptr_t data = item.map ? reinterpret_cast<intptr_t>(item.map.get()) : item.data;
        if (list)
            list->UpdateAllViews(item.hint, item.value, data);
        else
            Document::NotifyByKey(key, 0, item.hint, item.value, data);
        break;
    }
    case ArticleListChange::Counts:
        if (FolderMgrX* mgr = GetFolderMgr())
            mgr->UpdateCounters(folder, item.counts[0], item.counts[1], item.counts[2], item.force);
        break;
    case ArticleListChange::SortCode:
        if (FolderMgrX* mgr = GetFolderMgr())
            mgr->SetSortOrder(folder, item.sortCode);
        break;
    case ArticleListChange::Damaged: {
        FolderMgrX* mgr = GetFolderMgr();
        std::string name = mgr ? mgr->GetFolderPath(folder) : std::string();
        if (name.empty() && mgr)
            name = mgr->GetFolderName(folder);
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kDamagedStateMsg, name.c_str(), item.text.c_str());
        break;
    }
    }
}

} // namespace articlelistchanges

void ArticleListChanges::Deliver(Document* list, const DocKey& key, FolderId folder,
                                 std::vector<ArticleListChange>& changes)
{
    if (wxThread::IsMain()) {
        // The views and the folder manager may call back into the list: its lock is
        // free now, and what they change is told after them.
        for (const ArticleListChange& item : changes)
            articlelistchanges::Tell(key, list, folder, item);
        return;
    }
    // Views live on the UI thread: the changes go there by key, in order.
    if (wxAppConsole* app = wxAppConsole::GetInstance()) {
        app->CallAfter([key, folder, items = std::move(changes)]() {
            for (const ArticleListChange& item : items)
                articlelistchanges::Tell(key, nullptr, folder, item);
        });
    }
}
