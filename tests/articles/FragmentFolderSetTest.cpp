#include "articles/ArticleList.h"
#include "articles/folder/FragmentFolderSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<DocKey>& CombinedKeys()
{
    static std::vector<DocKey> keys;
    return keys;
}

// Answers the folder id as the count, so a sum tells which folders were combined.
int32_t RecordCombine(const DocKey& key)
{
    CombinedKeys().push_back(key);
    return int32_t(key[2]);
}

class FragmentFolderSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CombinedKeys().clear();
        m_old = FragmentFolderSet::SetCombiner(&RecordCombine);
    }
    void TearDown() override { FragmentFolderSet::SetCombiner(m_old); }

    FragmentFolderSet::Combiner m_old = nullptr;
};

TEST_F(FragmentFolderSetTest, KeysEqualInTheirFirstFourWordsAreOneKey)
{
    FragmentFolderSet set;
    EXPECT_FALSE(set.HasAny());
    const DocKey& first = set.Add(ArticleList::MakeKey(7, 1, 2));
    EXPECT_TRUE(set.HasAny());
    // Words 4 and 5 (the opener's token and number) differ: the same folder's list.
    const DocKey& again = set.Add(ArticleList::MakeKey(7, 99, -1));
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again[4], 1u);
    EXPECT_EQ(set.GetCount(), 1u);
    // Another folder, and another kind with the same folder word, are other keys.
    set.Add(ArticleList::MakeKey(8));
    set.Add(DocKey(DK_ArticleList + 1, 0, 7));
    EXPECT_EQ(set.GetCount(), 3u);
    EXPECT_TRUE(set.Contains(ArticleList::MakeKey(8)));
    EXPECT_FALSE(set.Contains(ArticleList::MakeKey(9)));
}

TEST_F(FragmentFolderSetTest, CombineAllSumsTheCountsOfEveryFolderOnce)
{
    FragmentFolderSet empty;
    EXPECT_EQ(empty.CombineAll(), 0);
    EXPECT_TRUE(CombinedKeys().empty());

    FragmentFolderSet set;
    for (FolderId folder : {3u, 5u, 3u, 1546u, 5u})  // 1546 shares folder 3's bucket
        set.Add(ArticleList::MakeKey(folder));
    EXPECT_EQ(set.CombineAll(), 3 + 5 + 1546);
    EXPECT_EQ(CombinedKeys().size(), 3u);

    // Without a combiner nothing is combined and the sum is 0.
    FragmentFolderSet::SetCombiner(nullptr);
    EXPECT_EQ(set.CombineAll(), 0);
}

TEST_F(FragmentFolderSetTest, TheTableGrowsPastItsBucketCountAndKeepsEveryKey)
{
    FragmentFolderSet set;
    EXPECT_EQ(set.GetBucketCount(), 1543u);
    std::vector<const DocKey*> stored;
    for (FolderId folder = 1; folder <= 1543; ++folder)
        stored.push_back(&set.Add(ArticleList::MakeKey(folder * 7)));
    EXPECT_EQ(set.GetBucketCount(), 1543u);
    stored.push_back(&set.Add(ArticleList::MakeKey(1544 * 7)));
    EXPECT_EQ(set.GetBucketCount(), 6151u);  // the table size after twice 1543
    EXPECT_FALSE(set.IsFrozen());
    EXPECT_EQ(set.GetCount(), 1544u);
    for (FolderId folder = 1; folder <= 1544; ++folder) {
        // Every key is found, and its stored copy did not move with the buckets.
        const DocKey& found = set.Add(ArticleList::MakeKey(folder * 7));
        ASSERT_EQ(&found, stored[folder - 1]) << folder;
    }
    EXPECT_EQ(set.GetCount(), 1544u);
    EXPECT_EQ(set.CombineAll(), 7 * 1544 * 1545 / 2);
}

} // namespace
