// The search run over the desks: which folders a search visits (each once, from the
// current one on, or the current one alone), the hits following renumbered rows,
// and the next hit when none was shown yet.
#include "filters/search/Searcher.h"

#include "base/RowMap.h"
#include "tests/browser/DeskFixture.h"
#include "tests/filters/SearchHostDouble.h"

#include <gtest/gtest.h>

namespace searchertest {

// The desks' rows as the scope's folders; the current row is the test's.
class DeskHost : public searchtest::SearchHostDouble {
public:
    BitSet GetScopeRows(int, bool, int& currentRow) override
    {
        currentRow = current;
        DeskTableDocView view;
        return view.GetDeskTable() ? view.GetDeskTable()->GetFolderRows(true) : BitSet();
    }
    BitSet GetRowsToSearch(ArticleList&, bool, int32_t& currentRow) override
    {
        currentRow = -1;
        return BitSet();
    }
    void ShowSearchHit(ArticleList&, int32_t row, bool) override { shown.push_back(row); }

    int current = -1;
    std::vector<int32_t> shown;
};

// Rows: 0 [All] 1 A 2 Mail 3 .Lists 4 ..Deep 5 B 6 [Three] 7 A 8 [Five] 9 Mail
// 10 .Lists 11 ..Deep 12 B.
class SearcherTest : public browsertest::DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        Add(1, "A");
        Add(0x2A, "Mail");
        Add(0x2B, "Lists");
        Add(0x2C, "Deep");
        Add(2, "B");
        Load("<Folder><U>1</U></Folder><Folder><U>2A</U><Children><Folder><U>2B</U><Children><Folder><U>2C</U>"
             "</Folder></Children></Folder></Children></Folder><Folder><U>2</U></Folder>",
             browsertest::DeskXml(1, "All", 1, {1, 0x2A, 2}) + browsertest::DeskXml(3, "Three", 0, {1}) +
                 browsertest::DeskXml(5, "Five", 0, {0x2A, 2}));
    }
    std::vector<FolderId> Visited(Searcher& searcher)
    {
        std::vector<FolderId> folders;
        for (FolderId folder; (folder = searcher.NextFolder()) != 0;)
            folders.push_back(folder);
        return folders;
    }

    DeskHost host;
};

TEST_F(SearcherTest, EachFolderIsSearchedOnceFromWhereTheModeStarts)
{
    Searcher searcher(host);
    struct Case {
        int mode;
        int current;
        std::vector<FolderId> folders;
    };
    const Case cases[] = {
        {0, -1, {1, 0x2A, 0x2B, 0x2C, 2}},      // every folder once, A of two desks too
        {3, 9, {1, 0x2A, 0x2B, 0x2C, 2}},       // from the top whatever is current
        {1, 3, {0x2B, 0x2C, 2, 1, 0x2A}},       // from the current folder on
        {4, 9, {0x2A}},                         // the current folder alone
        {4, -1, {}},                            // no current folder: nothing
    };
    for (const Case& c : cases) {
        host.current = c.current;
        searcher.Start(0, true, c.mode);
        EXPECT_EQ(searcher.CountValidFolders(), int(c.folders.size())) << c.mode << " at " << c.current;
        EXPECT_EQ(Visited(searcher), c.folders) << c.mode << " at " << c.current;
        EXPECT_EQ(searcher.NextFolder(), 0u);
    }
}

// Hits follow their rows when a folder's list is renumbered; a deleted row's hit goes
// and the current hit stays on its message. The next hit before any was shown is the
// current one; more than 1,024 hits are kept.
TEST_F(SearcherTest, HitsFollowRenumberingAndNextStartsAtTheUnshownHit)
{
    Searcher searcher(host);
    host.current = -1;
    searcher.Start(0, true, 3);
    ASSERT_EQ(searcher.NextFolder(), 1u);
    for (int32_t row : {2, 5, 7, 9})
        searcher.AddHit(row);
    searcher.SetCurrentHit(2);  // row 7
    RowMap map;
    map.Reset(10);
    for (int32_t i = 0; i < 10; ++i)
        map.Set(i, i < 5 ? i : i == 5 ? -1 : i - 1);
    searcher.OnDocChange(ArticleList::MakeKey(1), 1, 0, reinterpret_cast<intptr_t>(&map));
    ASSERT_EQ(searcher.GetHits().size(), 3u);
    EXPECT_EQ(searcher.GetHits()[0].row, 2);
    EXPECT_EQ(searcher.GetHits()[1].row, 6);
    EXPECT_EQ(searcher.GetHits()[2].row, 8);
    EXPECT_EQ(searcher.GetCurrentHit(), 1);
    // Another folder's renumbering leaves them.
    searcher.OnDocChange(ArticleList::MakeKey(2), 1, 0, reinterpret_cast<intptr_t>(&map));
    EXPECT_EQ(searcher.GetHits().size(), 3u);

    // Nothing shown yet: Search Next shows the current hit itself, then the next.
    EXPECT_FALSE(searcher.IsVisited());
    EXPECT_TRUE(searcher.HasNextHit());
    EXPECT_TRUE(searcher.GoToNextHit());
    EXPECT_EQ(searcher.GetCurrentHit(), 1);
    EXPECT_TRUE(searcher.IsVisited());
    EXPECT_TRUE(searcher.GoToNextHit());
    EXPECT_EQ(searcher.GetCurrentHit(), 2);
    EXPECT_FALSE(searcher.HasNextHit());
    EXPECT_FALSE(searcher.GoToNextHit());

    searcher.ClearHits();
    EXPECT_FALSE(searcher.HasNextHit());
    for (int32_t row = 0; row < 3000; ++row)
        searcher.AddHit(row);
    EXPECT_EQ(searcher.GetHits().size(), 3000u);
    EXPECT_EQ(searcher.GetHits()[2999].row, 2999);
}

} // namespace searchertest
