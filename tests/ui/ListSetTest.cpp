// Row sets attached to a document: taking rows one by one, renumbering when the
// document's rows change, and a worker thread taking rows while the set is edited.
#include "tests/support/BitSetSupport.h"
#include "ui/lists/ListSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace listsettest {
using testsupport::BitSetOf;
using testsupport::Members;

constexpr uint32_t kRowsKind = 9152;

class RowsDoc : public Document {
public:
    using Document::UpdateAllViews;
};

class RowsEntry : public DocIndexEntry {
public:
    RowsEntry() : DocIndexEntry(kRowsKind) {}
    Document* CreateDocument(const DocKey&) override { return new RowsDoc; }
};

RowsEntry g_rowsEntry;



TEST(ListSet, PopNextTakesRowsInOrderFromTheCursor)
{
    ListSet set(BitSetOf({3, 7}));
    EXPECT_EQ(set.PopNext(), 3);
    EXPECT_EQ(set.PopNext(), 7);
    EXPECT_EQ(set.PopNext(), ListSet::End);
    EXPECT_TRUE(set.IsEmpty());

    ListSet added(BitSetOf({3, 7}));
    EXPECT_EQ(added.PopNext(), 3);
    added.Add(5);
    added.Add(1);  // behind the cursor: not taken until the cursor is reset
    EXPECT_EQ(added.PopNext(), 5);
    EXPECT_EQ(added.PopNext(), 7);
    EXPECT_EQ(added.PopNext(), ListSet::End);
    EXPECT_EQ(Members(added.GetRows()), (std::vector<int>{1}));
    ListSet other(BitSetOf({4}));
    added.AssignRows(other);
    EXPECT_EQ(added.PopNext(), 4);
}

TEST(ListSet, EditsAndCopiesStandAlone)
{
    BitSet selection = BitSetOf({1, 2});
    ListSet set(selection);
    set.Remove(1);
    set.Add(9);
    EXPECT_EQ(Members(selection), (std::vector<int>{1, 2}));  // the caller's set is untouched
    EXPECT_TRUE(set.Contains(9));
    EXPECT_FALSE(set.Contains(1));
    EXPECT_EQ(set.GetCount(), 2);
    BitSet copy = set.GetRows();
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(Members(copy), (std::vector<int>{2, 9}));
}

TEST(ListSet, FollowsTheDocumentsRowChanges)
{
    const DocKey key(kRowsKind, 1);
    ListSet set(key, BitSetOf({2, 5}));
    auto* doc = static_cast<RowsDoc*>(set.GetDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(set.PopNext(), 2);
    set.Add(2);

    // Rows 3 and 4 of 7 removed: {2, 5} becomes {2, 3}, and the cursor starts over.
    RowMap removed;
    removed.InitForRemove(7, 3, 2);
    doc->UpdateAllViews(ListSet::kRowsChanged, 1, intptr_t(&removed));
    EXPECT_EQ(Members(set.GetRows()), (std::vector<int>{2, 3}));

    // Then row 2 removed: only the row that was 5 is left, as 2.
    removed.InitForRemove(5, 2, 1);
    doc->UpdateAllViews(ListSet::kRowsChanged, 1, intptr_t(&removed));
    EXPECT_EQ(Members(set.GetRows()), (std::vector<int>{2}));

    // Rows inserted above move it down; other notices change nothing.
    RowMap inserted;
    inserted.InitForInsert(4, 0, 3);
    doc->UpdateAllViews(ListSet::kRowsChanged, 1, intptr_t(&inserted));
    doc->UpdateAllViews(0, 5, 0);
    doc->UpdateAllViews(2, 0, 0);
    EXPECT_EQ(set.PopNext(), 5);

    // Attached elsewhere, the set leaves the first document's notices.
    set.Attach(DocKey(kRowsKind, 2), BitSetOf({8}));
    EXPECT_NE(set.GetDocument(), nullptr);
    EXPECT_EQ(set.GetDocKey()[1], 2u);
    EXPECT_EQ(set.PopNext(), 8);
}

TEST(ListSet, AWorkerTakesEveryRowOnceWhileTheSetIsRemapped)
{
    constexpr int kRows = 20000;
    BitSet all;
    all.SetAll(kRows);
    ListSet set(all);
    std::atomic<bool> stop{false};
    std::vector<int> taken;
    std::thread worker([&] {
        for (int row; (row = set.PopNext()) != ListSet::End || !stop;)
            if (row != ListSet::End)
                taken.push_back(row);
    });
    // Identity maps: the numbers stay, only the cursor restarts.
    RowMap identity;
    identity.InitForInsert(kRows, kRows, 0);
    for (int i = 0; i < 200; ++i) {
        set.RemapRows(identity);
        (void)set.GetRows();
    }
    stop = true;
    worker.join();
    std::vector<bool> seen(kRows, false);
    for (int row : taken) {
        ASSERT_FALSE(seen[size_t(row)]) << row;
        seen[size_t(row)] = true;
    }
    EXPECT_EQ(taken.size(), size_t(kRows));
}

} // namespace listsettest
