// Where a message-list view stood in each folder it showed: the top row and the
// current message as positions of the folder's article list, kept valid while
// messages and desk rows come and go, so that returning to a folder puts the user
// back on the same message. Memory only; nothing is written to a file.
#pragma once

#include "base/Ptr.h"
#include "browser/list/ArticleListWinView.h"
#include "store/Document.h"

#include <cstdint>
#include <map>

class FolderViewState : public GlobalView, public ListFolderStateStore {
public:
    struct Item {
        uint32_t listKey = 0;     // the folder word of the article list's key
        int32_t top = 0;          // position of the top row
        int32_t current = -1;     // position of the current message, -1 none
    };
    using Items = std::map<uint32_t, Item>;
    using Index = std::map<int32_t, Items::iterator>;

    FolderViewState();

    // The item of the folder at that desk-table row, made for the list on first use.
    // A negative folder index (not opened from a desk) gives item 0, top 0 and current
    // -1 and keeps nothing.
    void Get(int32_t folderIndex, uint32_t listKey, uint32_t& itemNumber, int32_t& top, int32_t& current);
    // Replaces the item's positions; item 0 and unknown items are ignored.
    void Save(uint32_t itemNumber, int32_t top, int32_t current);

    void OnDocChange(const DocKey& key, int32_t hint, int32_t value, intptr_t data) override;

    // The message-list view's store: the folder's desk row is the key's sixth word.
    int32_t Fetch(const DocKey& key, int32_t& topPosition, int32_t& currentPosition) override;
    void Store(int32_t index, int32_t topPosition, int32_t currentPosition) override;

    size_t ItemCount() const { return m_items.size(); }

private:
    Items m_items;
    Ptr<Index> m_index;
    uint32_t m_nextItem = 1;
};
