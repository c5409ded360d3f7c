// The changes of an article list collected while its lock is held and told once the
// outermost lock scope has released it, in the order they were made: hints to the
// list's views, and for the folder manager the counts, a new sort order and the notice
// of a damaged state. Told on the UI thread at once, so a view may call back into the
// list; from another thread they are posted to the UI thread by the list's key, as
// the list may be gone when they arrive.
#pragma once

#include "base/RowMap.h"
#include "store/Document.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The notice of a folder whose state was damaged (folder, copy).
inline constexpr uint32_t kDamagedStateMsg = 13777;

struct ArticleListChange {
    enum Kind { Hint, Counts, SortCode, Damaged } kind = Hint;
    int32_t hint = 0;
    int32_t value = 0;
    intptr_t data = 0;
    std::shared_ptr<RowMap> map; // hint 1
    uint32_t counts[3] = {};
    bool force = false;
    uint16_t sortCode = 0;
    std::string text; // the damaged state's copy
};

class ArticleListChanges {
public:
    // A lock scope opens on the thread that holds the lock.
    void EnterScope() { ++m_depth; }
    // A lock scope closes; the outermost one takes what was collected.
    std::vector<ArticleListChange> LeaveScope()
    {
        std::vector<ArticleListChange> taken;
        if (--m_depth == 0)
            taken.swap(m_pending);
        return taken;
    }
    // Under the lock.
    void Add(ArticleListChange change) { m_pending.push_back(std::move(change)); }

    // Tells the changes of the folder's list (list null: by key only); the lock is no
    // longer held.
    static void Deliver(Document* list, const DocKey& key, FolderId folder, std::vector<ArticleListChange>& changes);

private:
    int m_depth = 0;
    std::vector<ArticleListChange> m_pending;
};
