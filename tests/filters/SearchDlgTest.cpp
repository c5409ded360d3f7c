// The global search dialog before any folder is searched: its placement from the saved
// one, and the refusals that come before the search touches a folder.
#include "filters/search/SearchDlg.h"

#include "base/ModalHook.h"
#include "filters/FilterLanguage.h"
#include "filters/search/SearchHistory.h"
#include "settings/Params.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Idle.h"
#include "tests/filters/SearchHostDouble.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

namespace searchdlgtest {

// A browse window that counts what the search asks of it.
class CountingHost : public searchtest::SearchHostDouble {
public:
    BitSet GetScopeRows(int, bool, int& currentRow) override
    {
        ++scopeAsked;
        currentRow = -1;
        return BitSet();
    }
    BitSet GetRowsToSearch(ArticleList&, bool, int32_t& currentRow) override
    {
        currentRow = -1;
        return BitSet();
    }
    void ShowSearchHit(ArticleList&, int32_t, bool) override {}

    int scopeAsked = 0;
};

class SearchDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        for (ParamId id : {PRM_Search_Usenet, PRM_Search_Email})
            m_bools.emplace_back(id, GetParamBool(id));
        SetParamBool(PRM_Search_Usenet, true);
        SetParamBool(PRM_Search_Email, true);
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(uint32_t(request.MessageId()));
            texts.push_back(request.text);
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousBoxes);
        for (auto& [id, value] : m_bools)
            SetParamBool(id, value);
        GlobalSearchStatics::Reset();
        wxTheApp->ProcessIdle();
    }

    CountingHost host;
    std::vector<uint32_t> boxes;
    std::vector<std::string> texts;

private:
    MessageBoxHook m_previousBoxes;
    std::vector<std::pair<ParamId, bool>> m_bools;
};

TEST_F(SearchDlgTest, APlacementComesBackNormalAndAtLeastTheDialogsSize)
{
    WindowPlacement saved;
    wxRect rect;
    EXPECT_FALSE(SearchDialogRect(saved, wxSize(400, 300), rect));
    saved.flags = 2;
    saved.showCommand = 2;  // minimised
    saved.normalPosition = {10, 20, 110, 520};
    ASSERT_TRUE(SearchDialogRect(saved, wxSize(400, 300), rect));
    EXPECT_EQ(rect, wxRect(10, 20, 400, 500));
}

// A bracket error and a search of no kind of message are refused with their messages;
// the search asks for no folder.
TEST_F(SearchDlgTest, RefusalsComeBeforeAnyFolderOpens)
{
    Searcher searcher(host);
    searcher.OpenDialog();
    SearchDlg* dialog = searcher.GetDialog();
    ASSERT_TRUE(dialog);
    uitest::Screenshot(dialog, "DLG_GLOBALSEARCH");
    dialog->SetControlText(SearchDlg::ID_EXPRESSION, "subject: (%n%s | b");
    dialog->StartSearch(0);
    EXPECT_FALSE(dialog->IsSearching());
    // The parser's text is shown as it is, whatever it quotes.
    ASSERT_EQ(texts.size(), 1u);
    std::string error;
    EXPECT_FALSE(CheckFilterText(1, "subject: (%n%s | b", error));
    EXPECT_EQ(texts[0], error);
    dialog->SetControlText(SearchDlg::ID_EXPRESSION, "subject: hello");
    dialog->SetCheck(SearchDlg::ID_USENET, false);
    dialog->SetCheck(SearchDlg::ID_MAIL, false);
    dialog->StartSearch(0);
    EXPECT_FALSE(dialog->IsSearching());
    EXPECT_EQ(boxes.back(), searchdlg::kNoKind);
    EXPECT_EQ(host.scopeAsked, 0);
    EXPECT_TRUE(dialog->GetHistory().empty());
    // A search that starts goes into the history first and asks for its folders;
    // with none it finishes.
    dialog->SetCheck(SearchDlg::ID_USENET, true);
    dialog->StartSearch(3);
    EXPECT_EQ(host.scopeAsked, 1);
    ASSERT_FALSE(dialog->GetHistory().empty());
    EXPECT_EQ(dialog->GetHistory().front(), "subject: hello");
    // The program's idle handler runs the search's steps.
    EXPECT_TRUE(uitest::PumpUntil([&] {
        RunIdleFunctors();
        return !dialog->IsSearching();
    }));
    EXPECT_EQ(dialog->GetStatus(), searchdlg::kFinished);
    dialog->SaveAndClose();
    wxTheApp->ProcessIdle();
}

} // namespace searchdlgtest
