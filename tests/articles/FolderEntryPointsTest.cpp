// The single operations on a folder's list for callers that hold no list: counting
// without opening, properties, marking read, and purge, compaction and repair of a
// folder whose list is open elsewhere (they must work on that very list).
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/folder/FolderRepair.h"
#include "base/ModuleStatics.h"
#include "content/Message.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"

#include <sys/stat.h>

namespace folderentrypointstest {

using articlestest::CountingProgress;
using articlestest::FolderTest;
using articlestest::MessageSpec;

int g_alerts = 0;

using RepairRun = articlestest::QuietRepairRun;

// What the list's views hear.
class Hints : public ArticleListView {
public:
    using ArticleListView::ArticleListView;
    void OnDocChange(int32_t hint, int32_t, intptr_t) override { hints.push_back(hint); }
    std::vector<int32_t> hints;
};

class FolderEntryPointsTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        sortfixture::ResetFolderMgrWith({kFolder});
        g_alerts = 0;
        m_previousAlert = SetNewMailAlertClearer([] { ++g_alerts; });
    }
    void TearDown() override
    {
        SetNewMailAlertClearer(m_previousAlert);
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }
    static std::vector<MessageSpec> Messages(size_t n)
    {
        std::vector<MessageSpec> specs(n);
        for (size_t i = 0; i < n; ++i) {
            specs[i].msgId = "<" + std::to_string(i) + "@x>";
            specs[i].bodyBytes = 3000;
        }
        return specs;
    }
    const DocKey m_key = ArticleList::MakeKey(kFolder);
    NewMailAlertFn m_previousAlert = nullptr;
};

TEST_F(FolderEntryPointsTest, CountsWithoutOpeningAndFromTheOpenList)
{
    Build(Messages(3));
    EXPECT_EQ(GetFolderMessageCount(kFolder), 3);
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(m_key));

    ArticleListView open(m_key, true, false);
    EXPECT_EQ(GetFolderMessageCount(kFolder), 3);
    EXPECT_EQ(open.GetArticleList()->GetOpenCount(), 1u);  // the call's own opening is gone
    EXPECT_EQ(GetFolderMessageCount(0x77), 0);              // no such folder
}

TEST_F(FolderEntryPointsTest, PropertiesAreReadReplacedAndMerged)
{
    Build(Messages(1));
    GroupPropsBase own = GetFolderProps(m_key, false);
    own.Set16(GP_TRAINING_VALUE, 1);
    own.Set16(GP_TRAINING_FLAG, 0);
    SetFolderProps(m_key, own);

    // The merge takes what the other record sets itself and keeps the rest.
    GroupPropsBase other(true);
    int iconGroup = -1;
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT && iconGroup < 0; ++g) {
        GroupPropsBase probe(true);
        probe.SetGroupFlag(g, 0);
        if (probe.Get16(646) == 0)
            iconGroup = g;
    }
    ASSERT_GE(iconGroup, 0);
    other.SetGroupFlag(iconGroup, 0);
    other.Set32(GP_ICON, 7);
    other.Set16(GP_TRAINING_VALUE, 0);  // not set by it (flag 1): not taken
    MergeFolderProps(m_key, other);

    GroupPropsBase merged = GetFolderProps(m_key, false);
    EXPECT_EQ(merged.Get32(GP_ICON), 7u);
    EXPECT_EQ(merged.Get16(646), 0);
    EXPECT_EQ(merged.Get16(GP_TRAINING_VALUE), 1);
    EXPECT_EQ(merged.Get16(GP_TRAINING_FLAG), 0);
    // Stored: a later opening reads the same.
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(m_key));
    EXPECT_EQ(GetFolderProps(m_key, true).Get32(GP_ICON), 7u);
}

TEST_F(FolderEntryPointsTest, MarkingReadTellsTheViewsAndClearsTheAlert)
{
    Build(Messages(3));
    Hints view(m_key, true, false);
    ArticleList& list = *view.GetArticleList();

    EXPECT_FALSE(HasUnreadInView(m_key, false));
    MarkFolderRead(m_key, false);
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_TRUE(list.IsUnread(row)) << row;
    EXPECT_TRUE(HasUnreadInView(m_key, false));
    EXPECT_EQ(g_alerts, 0);
    EXPECT_EQ(std::count(view.hints.begin(), view.hints.end(), ALH_Row), 3);

    view.hints.clear();
    MarkFolderRead(m_key, true);
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_FALSE(list.IsUnread(row)) << row;
    EXPECT_FALSE(HasUnreadInView(m_key, false));
    EXPECT_EQ(g_alerts, 1);
    EXPECT_EQ(std::count(view.hints.begin(), view.hints.end(), ALH_Row), 3);

    // Nothing to change: the views hear nothing, the alert is cleared anyway.
    view.hints.clear();
    MarkFolderRead(m_key, true);
    EXPECT_TRUE(view.hints.empty());
    EXPECT_EQ(g_alerts, 2);
}

TEST_F(FolderEntryPointsTest, UnreadInViewLeavesIgnoredRowsAndRowsWithoutBodies)
{
    std::vector<MessageSpec> specs = Messages(2);
    specs[1].body = false;
    Build(specs);
    Hints view(m_key, true, false);
    ArticleList& list = *view.GetArticleList();
    {
        ArticleListLock lock(list);
        list.GetData()->GetSets().unread.Clear();
        list.GetData()->GetSets().unread.Add(1);  // unread, without a body
        list.GetData()->RecountUnread();
    }
    EXPECT_TRUE(HasUnreadInView(m_key, false));
    EXPECT_FALSE(HasUnreadInView(m_key, true));
    {
        ArticleListLock lock(list);
        list.GetData()->GetSets().markMap.Set(1, 2);  // ignored
    }
    EXPECT_FALSE(HasUnreadInView(m_key, false));
}

TEST_F(FolderEntryPointsTest, PurgeCompactAndRepairWorkOnTheListOpenElsewhere)
{
    Build(Messages(4), {2});  // the third message has no record: a repair finds it
    Hints view(m_key, true, false);
    ArticleList& list = *view.GetArticleList();
    ASSERT_EQ(list.GetRowCount(), 3);

    RepairRun run;
    EXPECT_TRUE(RepairFolder(kFolder, run));
    EXPECT_EQ(list.GetRowCount(), 4);
    EXPECT_NE(std::find(view.hints.begin(), view.hints.end(), ALH_All), view.hints.end());

    // Purge every read message with a body.
    GroupPropsBase props = GetFolderProps(m_key, false);
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        props.SetGroupFlag(g, 0);
    props.Set8(550, 1);
    props.Set16(464, 1);  // read rows with a body: always
    props.Set16(14, 3);   // unread ones: never
    SetFolderProps(m_key, props);
    {
        ArticleListLock lock(list);
        list.GetData()->GetSets().unread.Clear();
        list.GetData()->GetSets().unread.Add(0);
        list.GetData()->RecountUnread();
    }
    view.hints.clear();
    CountingProgress progress;
    EXPECT_TRUE(PurgeFolder(m_key, progress));
    EXPECT_EQ(list.GetRowCount(), 1);
    EXPECT_NE(std::find(view.hints.begin(), view.hints.end(), ALH_All), view.hints.end());

    uint64_t total = 0, used = 0, compact = 0;
    GetFolderFileUsage(kFolder, total, used, compact);
    EXPECT_LT(used, total);
    EXPECT_LT(compact, total);
    EXPECT_EQ(total, [&] {
        ArticleListLock lock(list);
        return list.GetData()->GetDataFile().GetLength();
    }());
    CountingProgress compacting;
    CompactFolder(kFolder, compacting);
    uint64_t totalAfter = 0, usedAfter = 0, compactAfter = 0;
    GetFolderFileUsage(kFolder, totalAfter, usedAfter, compactAfter);
    EXPECT_LT(totalAfter, total);
    EXPECT_EQ(usedAfter, used);
    EXPECT_LE(compactAfter, totalAfter);
    // The open list reads its message from the new data file.
    EXPECT_EQ(list.GetRowCount(), 1);
    EXPECT_NE(list.GetMessage(0), nullptr);
}

TEST_F(FolderEntryPointsTest, AFolderWithoutFilesHasNoUsage)
{
    uint64_t total = 1, used = 1, free = 1;
    GetFolderFileUsage(0x77, total, used, free);
    EXPECT_EQ(total + used + free, 0u);
    struct stat st;
    EXPECT_NE(stat((m_dir + "/00000077.DAT").c_str(), &st), 0);  // nothing created
}

} // namespace folderentrypointstest
