// Edit > Search Next with the search dialog closed: the hits a search collected are
// shown one after the other; after a search that stopped at its hit, the same search
// runs on from the message shown (in its dialog, which closes at the next hit and
// stays to say so when there is none).
#include "filters/search/SearchDlg.h"
#include "filters/search/SearchHistory.h"
#include "filters/search/Searcher.h"

#include "browser/DeskTable.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "tests/browser/DeskFixture.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Idle.h"
#include "tests/filters/SearchHostDouble.h"

#include <gtest/gtest.h>
#include <wx/app.h>

namespace searchnexttest {

// The browse window as the search sees it: the folder pane's rows, the message shown
// (the hit shown last) and the hits it is asked to show.
class ShowingHost : public searchtest::SearchHostDouble {
public:
    BitSet GetScopeRows(int, bool, int& currentRow) override
    {
        DeskTableDocView view;
        DeskTable* table = view.GetDeskTable();
        currentRow = -1;
        if (!table)
            return BitSet();
        for (int row = 0; row < table->GetRowCount(); ++row)
            if (table->GetRowInfo(row).kind == 1 && table->GetRowInfo(row).id == folder)
                currentRow = row;
        return table->GetFolderRows(true);
    }
    BitSet GetRowsToSearch(ArticleList& list, bool, int32_t& currentRow) override
    {
        currentRow = shown.empty() ? -1 : shown.back();
        BitSet rows;
        rows.SetAll(list.GetRowCount());
        return rows;
    }
    void ShowSearchHit(ArticleList&, int32_t row, bool) override { shown.push_back(row); }

    FolderId folder = 0;
    std::vector<int32_t> shown;
};

class SearchNextTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_strings.reset();
        uitest::UseBuiltArchive();
        // What the dialog keeps when it closes, and what the test needs of it.
        for (ParamId id : {PRM_Search_Usenet, PRM_Search_Email, PRM_Search_SubFolders, PRM_Search_FilteredMsgs,
                           PRM_Search_AutoClose, PRM_Search_Scope, PRM_Search_LastAction})
            m_ints.emplace_back(id, GetParamInt(id));
        m_placement = GetParamString(PRM_Search_WindowPosition);
        SetParamBool(PRM_Search_Usenet, true);
        SetParamBool(PRM_Search_Email, true);
        SetParamBool(PRM_Search_AutoClose, false);
        SetParamInt(PRM_Search_Scope, 0);
        // No expression searched before this test.
        GlobalSearchStatics::Reset();
        GlobalSearchStatics::Get().SetEntries({});
        for (const char* block : {"FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        browsertest::DestroyDeskMgr();
        SetIniXmlBlock("FolderTree", "<Folder><U>2A</U></Folder>");
        SetIniXmlBlock("Desks", browsertest::DeskXml(1, "All", 1, {}));
        host.folder = kFolder;
    }
    void TearDown() override
    {
        wxTheApp->ProcessIdle();
        browsertest::DestroyDeskMgr();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text.value_or(""));
        GlobalSearchStatics::Reset();
        for (auto& [id, value] : m_ints)
            SetParamInt(id, value);
        SetParamString(PRM_Search_WindowPosition, m_placement);
        MailFolderTest::TearDown();
    }
    // The idle steps of the search until the condition holds.
    static bool Until(const std::function<bool()>& condition)
    {
        return uitest::PumpUntil([&] {
            RunIdleFunctors();
            return condition();
        });
    }
    int32_t Mail(const char* subject)
    {
        return Receive(std::string("From: a@example.com\r\nSubject: ") + subject + "\r\n\r\nbody\r\n");
    }

    ShowingHost host;

private:
    std::vector<std::pair<ParamId, int32_t>> m_ints;
    std::string m_placement;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
};

TEST_F(SearchNextTest, SearchNextRunsTheLastSearchOnFromTheMessageShown)
{
    const int32_t first = Mail("coffee one");
    Mail("tea");
    const int32_t second = Mail("coffee two");
    const int32_t third = Mail("coffee three");

    Searcher searcher(host);
    searcher.OpenDialog();
    ASSERT_NE(searcher.GetDialog(), nullptr);
    searcher.GetDialog()->SetControlText(SearchDlg::ID_EXPRESSION, "subject: coffee");
    searcher.GetDialog()->StartSearch(0);  // Find: stops at the first hit
    ASSERT_TRUE(Until([&] { return !searcher.GetDialog()->IsSearching(); }));
    EXPECT_EQ(host.shown, (std::vector<int32_t>{first}));
    searcher.GetDialog()->SaveAndClose();
    wxTheApp->ProcessIdle();
    ASSERT_EQ(searcher.GetDialog(), nullptr);

    // Each Search Next runs the search on after the message shown; the dialog it
    // opened for that closes at the hit.
    for (int32_t expected : {second, third}) {
        EXPECT_TRUE(searcher.Next());
        ASSERT_TRUE(Until([&] { return searcher.GetDialog() == nullptr; })) << expected;
        EXPECT_EQ(host.shown.back(), expected);
    }
    // Past the last one the dialog stays, saying the search finished.
    EXPECT_TRUE(searcher.Next());
    ASSERT_NE(searcher.GetDialog(), nullptr);
    ASSERT_TRUE(Until([&] { return !searcher.GetDialog()->IsSearching(); }));
    EXPECT_EQ(searcher.GetDialog()->GetStatus(), searchdlg::kFinished);
    EXPECT_EQ(host.shown, (std::vector<int32_t>{first, second, third}));

    // A search that collects every hit: Search Next shows them in turn, then has none.
    host.shown.clear();
    searcher.GetDialog()->StartSearch(3);
    ASSERT_TRUE(Until([&] { return !searcher.GetDialog()->IsSearching(); }));
    EXPECT_TRUE(host.shown.empty());
    searcher.GetDialog()->SaveAndClose();
    wxTheApp->ProcessIdle();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(searcher.Next());
    EXPECT_EQ(host.shown, (std::vector<int32_t>{first, second, third}));
    EXPECT_FALSE(searcher.Next());
    EXPECT_EQ(searcher.GetDialog(), nullptr);
}

// Nothing searched yet: Search Next opens the dialog for an expression.
TEST_F(SearchNextTest, WithNothingSearchedSearchNextOpensTheDialog)
{
    Searcher searcher(host);
    EXPECT_TRUE(searcher.Next());
    ASSERT_NE(searcher.GetDialog(), nullptr);
    EXPECT_FALSE(searcher.GetDialog()->IsSearching());
    searcher.GetDialog()->SaveAndClose();
}

} // namespace searchnexttest
