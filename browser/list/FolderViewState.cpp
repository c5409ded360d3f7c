/*
 * Keeps, for a desk-table row, the place a list view stood at, and carries it through row changes.
 * Get resolves the row to an item, and its item number is what the view later hands to Save, so
 * saving does not depend on where the desk row has moved since. OnDocChange does the renumbering:
 * an article-list change rewrites positions inside the items, a desk-table change rewrites the
 * index keys.
 */
#include "browser/list/FolderViewState.h"

#include "base/RowMap.h"

namespace folderviewstate {

// The change that inserts or removes rows, with the old-to-new RowMap as its data
// (ALH_Renumbered of article lists, DTH_RowsChanged of desk tables).
constexpr int32_t kRowsChanged = 1;

} // namespace folderviewstate

FolderViewState::FolderViewState() : m_index(new Index) {}

void FolderViewState::Get(int32_t folderIndex, uint32_t listKey, uint32_t& itemNumber, int32_t& top,
                          int32_t& current)
{
    itemNumber = 0;
    top = 0;
    current = -1;
    if (folderIndex < 0)
        return;
    Index& index = *m_index;
    auto found = index.find(folderIndex);
    if (found == index.end()) {
        // Numbering starts at 1, which leaves 0 free to mean "no item". The index can hold the map
        // iterator because inserting other items does not invalidate it.
        auto item = m_items.emplace(m_nextItem++, Item{listKey, 0, -1}).first;
        found = index.emplace(folderIndex, item).first;
    }
    itemNumber = found->second->first;
    top = found->second->second.top;
    current = found->second->second.current;
}

void FolderViewState::Save(uint32_t itemNumber, int32_t top, int32_t current)
{
    if (itemNumber == 0)
        return;
    if (auto it = m_items.find(itemNumber); it != m_items.end()) {
        it->second.top = top;
        it->second.current = current;
    }
}

void FolderViewState::OnDocChange(const DocKey& key, int32_t hint, int32_t, intptr_t data)
{
    if (hint != folderviewstate::kRowsChanged || !data)
        return;
    const RowMap& map = *reinterpret_cast<const RowMap*>(data);
    if (key.GetKind() == DK_ArticleList) {
        for (auto& [number, item] : m_items) {
            if (item.listKey != key[2])
                continue;
            item.top = item.top >= 0 ? map.Get(item.top) : -1;
            item.current = item.current >= 0 ? map.Get(item.current) : -1;
        }
    } else if (key.GetKind() == DK_DeskTable) {
        // Entries follow their desk rows; a removed row forgets its entry (the item
        // stays, unreachable).
        Ptr<Index> remapped(new Index);
        for (const auto& [folderIndex, item] : *m_index)
            if (const int32_t row = map.Get(folderIndex); row >= 0)
                remapped->emplace(row, item);
        // A fresh index is built and swapped in because renumbering in place could collide: with
        // rows 3 to 4 and 4 to 5, moving 3 first would meet the old key 4.
        m_index = remapped;
    }
}

int32_t FolderViewState::Fetch(const DocKey& key, int32_t& topPosition, int32_t& currentPosition)
{
    uint32_t itemNumber = 0;
    Get(int32_t(key[5]), key[2], itemNumber, topPosition, currentPosition);
    return itemNumber ? int32_t(itemNumber) : -1;
}

void FolderViewState::Store(int32_t index, int32_t topPosition, int32_t currentPosition)
{
    // The -1 that Fetch gives for "no item" ends here without effect.
    if (index > 0)
        Save(uint32_t(index), topPosition, currentPosition);
}
