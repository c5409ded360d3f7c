#include "base/RowMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Entries(const RowMap& map)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < map.GetCount(); ++i)
        out.push_back(map.Get(i));
    return out;
}

} // namespace

TEST(RowMap, InsertRemoveAndResetNumberTheOldRows)
{
    struct Case {
        const char* what;
        int op;  // 0 insert, 1 remove, 2 reset
        int32_t n, position, k;
        std::vector<int32_t> expected;
    } cases[] = {
        {"insert two at 1", 0, 4, 1, 2, {0, 3, 4, 5}},
        {"insert at the end", 0, 3, 3, 1, {0, 1, 2}},
        {"insert past the end", 0, 3, 9, 1, {0, 1, 2}},
        {"remove 3..5 of ten", 1, 10, 3, 3, {0, 1, 2, -1, -1, -1, 3, 4, 5, 6}},
        {"remove more than there are", 1, 4, 2, 9, {0, 1, -1, -1}},
        {"remove past the end", 1, 3, 7, 2, {0, 1, 2}},
        {"reset", 2, 3, 0, 0, {-1, -1, -1}},
        {"empty", 1, 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        RowMap map;
        if (c.op == 0)
            map.InitForInsert(c.n, c.position, c.k);
        else if (c.op == 1)
            map.InitForRemove(c.n, c.position, c.k);
        else
            map.Reset(c.n);
        EXPECT_EQ(Entries(map), c.expected) << c.what;
    }
    RowMap map;
    map.InitForInsert(2, 0, 1);
    EXPECT_EQ(map.Get(-1), -1);
    EXPECT_EQ(map.Get(2), -1);
    map.Set(5, 1);  // outside: ignored
    EXPECT_EQ(map.GetCount(), 2);

    // One entry set by hand in an insertion or removal keeps all the others.
    map.InitForInsert(5, 2, 3);
    map.Set(3, -1);
    EXPECT_EQ(Entries(map), (std::vector<int32_t>{0, 1, 5, -1, 7}));
    EXPECT_EQ(map.MapRow(4, 8), 7);
    EXPECT_EQ(map.MapRow(3, 8), 3);  // gone: the place of the next survivor
    map.InitForRemove(5, 1, 2);
    map.Set(0, 4);
    EXPECT_EQ(Entries(map), (std::vector<int32_t>{4, -1, -1, 1, 2}));
    // A map reused for another change forgets the entries set before.
    map.InitForInsert(3, 1, 1);
    EXPECT_EQ(Entries(map), (std::vector<int32_t>{0, 2, 3}));
}

TEST(RowMap, RemovedRowsMapToTheNextSurvivorAndSelectionsLoseThem)
{
    RowMap map;
    map.InitForRemove(10, 3, 3);
    EXPECT_EQ(map.MapRow(4, 7), 3);  // the old row 6 takes the current row's place
    EXPECT_EQ(map.MapRow(9, 7), 6);
    EXPECT_EQ(map.MapRow(2, 7), 2);
    map.InitForRemove(10, 7, 3);
    EXPECT_EQ(map.MapRow(8, 7), 6);  // the last rows gone: clamped to the new last row

    map.InitForRemove(10, 0, 10);
    EXPECT_EQ(map.MapRow(4, 0), 0);
    map.Reset(10);  // the list rebuilt: the cursor goes to the first row
    EXPECT_EQ(map.MapRow(7, 5), 0);

    BitSet selected;
    for (int row : {1, 4, 5, 8})
        selected.Set(row);
    map.InitForRemove(10, 3, 3);
    BitSet mapped = map.MapRows(selected);
    EXPECT_EQ(mapped.Count(), 2);
    EXPECT_TRUE(mapped.Test(1));
    EXPECT_TRUE(mapped.Test(5));
}
