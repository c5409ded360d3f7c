#include "articles/headers/RefHashLists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

std::vector<uint32_t> Counting(size_t n, uint32_t from)
{
    std::vector<uint32_t> list(n);
    std::iota(list.begin(), list.end(), from);
    return list;
}

// Lists of every length come back as they were kept, across chunks: many short ones
// fill a chunk, and one longer than a chunk takes one of its own, the lists after it
// going on behind it. Names no list was given answer nothing.
TEST(RefHashListsTest, ListsComeBackAsKeptAcrossChunks)
{
    RefHashLists lists;
    EXPECT_EQ(lists.Keep({}), 0u);
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> kept;
    const size_t lengths[] = {1, 3, 700000, 2, 1};
    for (uint32_t round = 0; round < 120000; ++round) {
        const size_t length = round == 1000 ? lengths[2] : lengths[round % 2 == 0 ? 0 : 1] + round % 5;
        std::vector<uint32_t> list = Counting(length, round * 7);
        const uint32_t name = lists.Keep(list);
        ASSERT_NE(name, 0u);
        kept.emplace_back(name, std::move(list));
    }
    std::vector<uint32_t> got;
    for (const auto& [name, list] : kept) {
        ASSERT_TRUE(lists.Get(name, got)) << name;
        ASSERT_EQ(got, list) << name;
    }
    EXPECT_FALSE(lists.Get(0, got));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(lists.Get(UINT32_MAX, got));
    EXPECT_FALSE(lists.Get(kept.back().first + uint32_t(kept.back().second.size()) + 1, got));
    lists.Clear();
    EXPECT_FALSE(lists.Get(kept.front().first, got));
    EXPECT_EQ(lists.Keep({5, 6}), 1u);
    ASSERT_TRUE(lists.Get(1, got));
    EXPECT_EQ(got, (std::vector<uint32_t>{5, 6}));
}

} // namespace
