/*
 * Checks that the top and current rows remembered for a folder's article list stay on the same
 * messages while that list changes. A test fetches an item for a list key, stores rows under it,
 * broadcasts row maps through GlobalView and fetches again to see where the rows went. No window
 * is involved: the state follows the broadcasts by itself, so it must exist before they are sent.
 * Changes to a list shift the stored rows, while changes to the desk table shift the desk row by
 * which an entry is found.
 */
#include "browser/list/FolderViewState.h"

#include "base/RowMap.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kFolderA = 71;
constexpr uint32_t kFolderB = 72;

// A list is identified by its folder and its desk row together. A row of -1 goes through the cast
// as FFFFFFFF.
DocKey ListKey(uint32_t folder, int32_t deskRow)
{
    return DocKey(DK_ArticleList, 0, folder, 0, 1, uint32_t(deskRow));
}

// The map travels as a bare address, so it is valid just for the duration of the call; the callers
// pass temporaries that end with their statement.
void Broadcast(const DocKey& key, const RowMap& map)
{
    GlobalView::NotifyAll(key, 1, 0, reinterpret_cast<intptr_t>(&map));
}

// n is the number of rows before the change, so consecutive maps must chain: 100 less 5 is 95,
// plus 20 is 115.
RowMap Inserted(int32_t n, int32_t position, int32_t k)
{
    RowMap map;
    map.InitForInsert(n, position, k);
    return map;
}

RowMap Removed(int32_t n, int32_t position, int32_t k)
{
    RowMap map;
    map.InitForRemove(n, position, k);
    return map;
}

struct Positions {
    int32_t item, top, current;
};

Positions Fetch(FolderViewState& state, const DocKey& key)
{
    Positions p{};
    p.item = state.Fetch(key, p.top, p.current);
    return p;
}

TEST(FolderViewState, ReturnsToTheSameMessageAfterDeletionsAndMerges)
{
    FolderViewState state;
    const DocKey a = ListKey(kFolderA, 3);
    Positions first = Fetch(state, a);
    ASSERT_GT(first.item, 0);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.current, -1);
    state.Store(first.item, 40, 52);

    // Meanwhile: 5 messages deleted above, 20 merged in above, 3 appended after; a
    // change of another folder's list leaves this one alone.
    Broadcast(a, Removed(100, 10, 5));
    Broadcast(a, Inserted(95, 0, 20));
    Broadcast(a, Inserted(115, 115, 3));
    Broadcast(ListKey(kFolderB, 4), Removed(100, 0, 50));
    Broadcast(DocKey(DK_Article, 0, kFolderA), Removed(100, 0, 50)); // not a list

    Positions back = Fetch(state, a);
    EXPECT_EQ(back.item, first.item);
    // 40 - 5 + 20 = 55, and the current row 52 becomes 67 in the same way. The three rows appended
    // at 115 lie after both and move neither.
    EXPECT_EQ(back.top, 55);
    EXPECT_EQ(back.current, 67);
    EXPECT_EQ(state.ItemCount(), 1u);
}

TEST(FolderViewState, ADeletedCurrentMessageIsNotRestored)
{
    FolderViewState state;
    const DocKey a = ListKey(kFolderA, 0);
    state.Store(Fetch(state, a).item, 10, 12);
    Broadcast(a, Removed(50, 12, 1));
    Positions back = Fetch(state, a);
    EXPECT_EQ(back.current, -1);
    // Row 10 lies above the removed row 12, so the top row survives although the current one is
    // lost.
    EXPECT_EQ(back.top, 10);
}

TEST(FolderViewState, EntriesFollowTheirDeskRows)
{
    FolderViewState state;
    const DocKey deskTable(DK_DeskTable, 1);
    const int32_t itemA = Fetch(state, ListKey(kFolderA, 2)).item;
    const int32_t itemB = Fetch(state, ListKey(kFolderB, 5)).item;
    state.Store(itemA, 1, 2);
    state.Store(itemB, 3, 4);

    // Two folders inserted before both: the entries move with their rows.
    Broadcast(deskTable, Inserted(8, 1, 2));
    // Both entries lie after position 1 and move down by two: A from 2 to 4, B from 5 to 7.
    Positions a = Fetch(state, ListKey(kFolderA, 4));
    EXPECT_EQ(a.item, itemA);
    EXPECT_EQ(a.current, 2);
    // The row the entry left now names nothing remembered: a fresh item.
    Positions stale = Fetch(state, ListKey(kFolderB, 2));
    EXPECT_NE(stale.item, itemA);
    EXPECT_EQ(stale.current, -1);

    // B's row (now 7) removed: its state is forgotten, a new item starts.
    Broadcast(deskTable, Removed(10, 7, 1));
    Positions b = Fetch(state, ListKey(kFolderB, 7));
    EXPECT_NE(b.item, itemB);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.current, -1);
    EXPECT_EQ(Fetch(state, ListKey(kFolderA, 4)).item, itemA);
    // Items are never removed.
    EXPECT_EQ(state.ItemCount(), 4u);
}

TEST(FolderViewState, AFolderWithoutDeskRowKeepsNothing)
{
    FolderViewState state;
    Positions p = Fetch(state, ListKey(kFolderA, -1));
    EXPECT_EQ(p.item, -1);
    EXPECT_EQ(p.top, 0);
    EXPECT_EQ(p.current, -1);
    // Neither call may create an item: the count stays 0 and the next fetch starts from nothing
    // again.
    state.Store(p.item, 5, 6);
    state.Save(0, 5, 6);
    EXPECT_EQ(state.ItemCount(), 0u);
    EXPECT_EQ(Fetch(state, ListKey(kFolderA, -1)).current, -1);
}

} // namespace
