// The Message-ID index of a list: built from the records, probed by hashes with the
// merge or the Message-ID text deciding, and renumbered with the rows.
#include "articles/data/ArticleIdTable.h"
#include "articles/ArticleList.h"
#include "base/Hash.h"
#include "base/RowMap.h"
#include "store/FolderMgr.h"
#include "tests/articles/SortFixture.h"

#include <fstream>

namespace articleidtabletest {

using articlestest::MessageSpec;

MessageSpec Spec(const char* id, uint16_t flags = 0, int status = -1)
{
    MessageSpec spec;
    spec.msgId = id;
    spec.flags = flags;
    spec.status = status;
    return spec;
}

// Answers the merge from a table of rows, and notes the rows asked.
class MergeDouble : public ArticleIdTable {
public:
    using ArticleIdTable::ArticleIdTable;
    std::map<int32_t, int> answers;
    std::vector<int32_t> asked;

protected:
    int MergeInto(ArticleListData&, int32_t row) override
    {
        asked.push_back(row);
        auto it = answers.find(row);
        return it == answers.end() ? 0 : it->second;
    }
};

class Grouper : public PartGrouper {
public:
    void RegisterRow(const ArticleRec&, int32_t row) override { rows.push_back(row); }
    // Building an index only registers rows.
    int AddPart(HeaderFilterRun*, const PartHeader&) override { return 0; }
    bool StartGroup(NewRowTable&, SectionCache&, const PartHeader&) override { return false; }
    void ApplyToRows(ArticleRec*, int32_t) override {}
    void OnRowsChanged(const RowMap&) override {}
    std::vector<int32_t> rows;
};

class IdTableTest : public articlestest::FolderTest {
protected:
    static constexpr FolderId kOther = kFolder + 1;

    void SetUp() override
    {
        FolderTest::SetUp();
        sortfixture::ResetFolderMgrWith({kFolder, kOther});
    }
    void TearDown() override
    {
        m_lists.clear();
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }

    ArticleList& OpenList(FolderId id)
    {
        m_lists.push_back(std::make_unique<ArticleListView>(ArticleList::MakeKey(id), true, false));
        return *m_lists.back()->GetArticleList();
    }
    // The folder as built becomes the other folder too.
    void CopyToOther()
    {
        for (const char* ext : {"IDX", "DAT"}) {
            std::ifstream in(PathOf(ext), std::ios::binary);
            std::ofstream out(HomePath(FolderFileName(kOther, ext)), std::ios::binary);
            out << in.rdbuf();
        }
    }
    ArticleRec Record(ArticleList& list, int32_t row)
    {
        ArticleRec rec;
        EXPECT_TRUE(list.GetData()->ReadRecord(row, rec));
        return rec;
    }

    std::vector<std::unique_ptr<ArticleListView>> m_lists;
};

TEST_F(IdTableTest, TheIndexSkipsOutgoingRowsAndHandsGroupRowsToTheGrouper)
{
    Build({Spec("<a>"), Spec("<out>", 0, 5), Spec("<parts>", ArticleRec::FlagSections),
           Spec("<b>")});
    ArticleList& list = OpenList(kFolder);
    Grouper grouper;
    Ptr<ArticleIdTable> table = list.GetData()->BuildIdTable(&grouper, nullptr);
    EXPECT_EQ(grouper.rows, std::vector<int32_t>{2});

    // The real merge answers for the stored row: it has its body. The outgoing row is
    // not in the index.
    EXPECT_EQ(table->FindAndMerge(Record(list, 0), "<a>", "alt.test", 1, 5), 1);
    EXPECT_EQ(table->FindAndMerge(Record(list, 1), "<out>", "alt.test", 1, 6), 0);
    EXPECT_EQ(table->FindAndMerge(Record(list, 3), "<a>", "alt.test", 1, 5), 0);  // another article
}

TEST_F(IdTableTest, AMatchNeedsEqualHashesAndTheMergesAnswer)
{
    Build({Spec("<a>"), Spec("<b>"), Spec("<c>")});
    ArticleList& list = OpenList(kFolder);
    MergeDouble table(&list, 3, nullptr);
    ArticleRec a = Record(list, 0), b = Record(list, 1);
    // Row 2 carries the same hashes as row 0 but holds another article.
    ArticleRec twin = Record(list, 2);
    twin.SetMsgIdHash(a.GetMsgIdHash());
    table.Add(a, 0);
    table.Add(b, 1);
    table.Add(twin, 2);
    table.answers = {{0, 3}};
    EXPECT_EQ(table.FindAndMerge(a, "<a>", "alt.test", 1, 7), 3);
    EXPECT_EQ(table.asked, (std::vector<int32_t>{2, 0}));  // the newer entry first

    ArticleRec otherSubject = a;
    otherSubject.SetSubjectHash(a.GetSubjectHash() + 1);
    table.asked.clear();
    EXPECT_EQ(table.FindAndMerge(otherSubject, "<a>", "alt.test", 1, 7), 0);
    EXPECT_TRUE(table.asked.empty());

    // Renumbered: row 0 moved to 5, row 1 gone.
    RowMap map;
    map.Reset(3);
    map.Set(0, 5);
    map.Set(2, 2);
    table.RemapRows(map);
    table.asked.clear();
    table.answers = {{5, 2}};
    EXPECT_EQ(table.FindAndMerge(a, "<a>", "alt.test", 1, 7), 2);
    EXPECT_EQ(table.asked, (std::vector<int32_t>{2, 5}));
    table.asked.clear();
    table.answers = {{1, 1}, {-1, 1}};
    EXPECT_EQ(table.FindAndMerge(b, "<b>", "alt.test", 1, 8), 0);
    EXPECT_TRUE(table.asked.empty());  // the entry of the row that went is never asked
}

TEST_F(IdTableTest, CopiesCompareMessageIdTexts)
{
    Build({Spec("<a>"), Spec("<b>")});
    CopyToOther();
    ArticleList& list = OpenList(kFolder);
    ArticleList& other = OpenList(kOther);
    CopyArticleIdTable table(&list, 2, &other);
    ArticleRec a = Record(list, 0);
    table.Add(a, 0);
    EXPECT_TRUE(table.Contains(0, Record(other, 0)));
    // Equal hashes, but the other row's Message-ID is another text.
    ArticleRec forged = Record(other, 1);
    forged.SetMsgIdHash(a.GetMsgIdHash());
    forged.SetSubjectHash(a.GetSubjectHash());
    EXPECT_FALSE(table.Contains(1, forged));
    EXPECT_FALSE(table.Contains(7, Record(other, 0)));  // out of range: empty text
}

} // namespace articleidtabletest
