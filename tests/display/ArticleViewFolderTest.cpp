// The message view over real rows: the marking rule by body state, and a second move
// to the message already shown.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "display/view/ArticleWinView.h"
#include "settings/Params.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/display/ArticleViewDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace articleviewfoldertest {

using namespace articleviewtest;
using articlestest::MessageSpec;

// Each test gets a folder of four rows, one list over it, and the doubles that a view needs.
// m_list is a plain pointer got through m_holder, so it is of use only while m_holder lives.
class ArticleViewFolderTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_limit = GetParamInt(PRM_Browser_BackupLimit);
        // A limit above zero lets the view keep history. The second test counts up to two entries.
        SetParamInt(PRM_Browser_BackupLimit, 10);
        std::vector<MessageSpec> specs;
        // The marking test uses up one row per body state, so the number of ids has to match its
        // four cases.
        for (const char* id : {"<a@x>", "<b@x>", "<c@x>", "<d@x>"})
            specs.push_back(sortfixture::Spec(id, "subject", 1700000000, "", true));
        Build(specs);
        sortfixture::ResetFolderMgrWith({kFolder});
        m_holder = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        m_list = m_holder->GetArticleList();
        ASSERT_NE(nullptr, m_list);
        ASSERT_EQ(4, m_list->GetRowCount());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the list goes before the folder manager it was
        // opened under is reset, and the folder last.
        m_holder.reset();
        sortfixture::ResetFolderMgr();
        SetParamInt(PRM_Browser_BackupLimit, m_limit);
        FolderTest::TearDown();
    }

    // Rewrites only the status of a stored record, under the list's lock. The record is read first
    // so that its other fields go back as they were.
    void SetStatus(int32_t row, int status)
    {
        ArticleListLock lock(*m_list);
        ArticleRec rec;
        m_list->GetData()->ReadRecord(row, rec);
        rec.SetStatus(status);
        m_list->GetData()->WriteRecord(row, rec);
    }

    std::unique_ptr<ArticleListView> m_holder;
    ArticleList* m_list = nullptr;
    RecordingHost host;
    ScriptedNavigator navigator;

private:
    int m_limit = 0;
};

TEST_F(ArticleViewFolderTest, TheDisplayMarksAStoredOrLostBodyReadOnce)
{
    struct Case {
        int status;
        bool marks;
    };
    // 0 no body, 1 stored, 2 lost, 3 parts missing.
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    // The row moves on with the case, so each state is tried on a message that no earlier case has
    // touched.
    int32_t row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_list->SetRead(row, false);
        SetStatus(row, c.status);
        ArticleWinView view(&host, &navigator);
        ASSERT_TRUE(view.GoTo(m_list->GetPosition(row), -1, 0));
        ASSERT_TRUE(view.HasMessage());
        ASSERT_EQ(c.status, view.GetBodyState());
        view.MarkRead();
        EXPECT_EQ(c.marks, !m_list->IsUnread(row));
        EXPECT_EQ(c.marks, view.IsReadMarked());
        // Once marked, the rule leaves a message the user made unread again alone.
        m_list->SetRead(row, false);
        // The row stays unread in all four cases: for 1 and 2 because this view has marked it
        // already, for 0 and 3 because the state never marks.
        view.MarkRead();
        EXPECT_TRUE(m_list->IsUnread(row));
        ++row;
    }
}

TEST_F(ArticleViewFolderTest, TheSameMessageAgainOnlyScrolls)
{
    TableViewer viewer({0, 50, 90});
    host.viewer = &viewer;
    ArticleWinView view(&host, &navigator);
    const DocKey first = m_list->GetPosition(0);
    const DocKey second = m_list->GetPosition(1);
    host.position = "first";
    ASSERT_TRUE(view.GoTo(first, -1, 0));
    host.position = "second";
    ASSERT_TRUE(view.GoTo(second, -1, 0));
    // The view only scrolls when the list's current row is the message it shows, so the navigator
    // has to be brought into line by hand.
    navigator.current = second;

    // Section 2 is scrolled to and -1 names no section, so two calls leave one entry in
    // scrolledTo. Both return false because no move took place.
    EXPECT_FALSE(view.GoTo(second, 2, 0));
    EXPECT_FALSE(view.GoTo(second, -1, 0));
    EXPECT_EQ((std::vector<int32_t>{2}), viewer.scrolledTo);
    ASSERT_EQ(1u, view.GetBackHistory().size());
    EXPECT_EQ("first", view.GetBackHistory().back().position);

    // Going back or forward to it, or a list that shows another row, moves anew.
    EXPECT_TRUE(view.GoTo(second, -1, -1));
    // The list now shows another row than the view, so the same key counts as a real move and puts
    // "second" behind "first" in the back history.
    navigator.current = first;
    EXPECT_TRUE(view.GoTo(second, -1, 0));
    EXPECT_EQ(second, view.GetDocKey());
    EXPECT_EQ(2u, view.GetBackHistory().size());
}

} // namespace articleviewfoldertest
