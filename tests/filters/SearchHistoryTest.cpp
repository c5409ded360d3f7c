// The global search's history: read whole in section order, written back only after
// a change, kept at twenty entries without repeats.
#include "filters/search/SearchHistory.h"

#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace searchhistorytest {

class SearchHistoryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The history and the parameters are both held in statics, so each would carry this test's
        // entries into the next one.
        GlobalSearchStatics::Reset();
        ResetParams();
    }
    void LoadIni(const std::string& text)
    {
        // Dropping the history first makes the next Get read the new settings instead of returning
        // entries it already holds.
        GlobalSearchStatics::Reset();
        ResetParams();
        const std::string path = testsupport::MakeTempDir("history") + "/PELBO.INI";
        testsupport::WriteFileText(path, text);
        // A failed assertion here leaves only this helper; the calling test would still run on.
        ASSERT_TRUE(GetParamsStatics().Ini().Read(path));
        GetParamsStatics().Ini().SetPath("");
        BindParams();
        // Cleared last, so that IsModified reports only what the test itself changes after
        // loading.
        GetParamsStatics().Ini().ClearModified();
    }
};

TEST_F(SearchHistoryTest, AnUnchangedHistoryLeavesTheSectionAsItWas)
{
    // Neither key is where a rewrite would put it: "subject:one" would move to Expn1 and "two" to
    // Expn2. Keys left as they are show that saving after a mere read writes nothing.
    LoadIni("[SearchHistory]\nzeta=subject:one\nExpn1=two\n");
    EXPECT_EQ(GlobalSearchStatics::Get().GetEntries(), (std::vector<std::string>{"subject:one", "two"}));
    SaveSearchHistory();
    EXPECT_EQ(GetIniSectionKeys("SearchHistory"), (std::vector<std::string>{"zeta", "Expn1"}));
    EXPECT_FALSE(GetParamsStatics().Ini().IsModified());
}

// Keys of any name in section order, a 3,000-character expression and forty keys:
// all come back whole under Expn1... after a change.
TEST_F(SearchHistoryTest, HandEditedKeysAreRewrittenWholeInOrder)
{
    const std::string longText = "subject:\"" + std::string(3000, 'x') + "\"";
    std::string ini = "[SearchHistory]\nlast=" + longText + "\n";
    std::vector<std::string> expected{longText};
    // The key numbers fall from k39 to k1 while the values rise from w0 to w38, so reading the
    // keys in sorted order would give a different list. With the long entry there are forty, and
    // they are kept: the limit of twenty is applied by AddToSearchHistory, not by loading or
    // saving.
    for (int i = 0; i < 39; ++i) {
        ini += "k" + std::to_string(39 - i) + "=from:w" + std::to_string(i) + "\n";
        expected.push_back("from:w" + std::to_string(i));
    }
    LoadIni(ini);
    GlobalSearchStatics& history = GlobalSearchStatics::Get();
    ASSERT_EQ(history.GetEntries(), expected);
    // Setting the list counts as a change even when it is the same list; without this call the
    // save would leave the old keys.
    history.SetEntries(history.GetEntries());
    SaveSearchHistory();
    const std::vector<std::string> keys = GetIniSectionKeys("SearchHistory");
    ASSERT_EQ(keys.size(), 40u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], "Expn" + std::to_string(i + 1));
        EXPECT_EQ(GetIniString("SearchHistory", keys[i], ""), expected[i]);
    }
    // Read again from the settings: the same list.
    GlobalSearchStatics::Reset();
    EXPECT_EQ(GlobalSearchStatics::Get().GetEntries(), expected);
}

TEST_F(SearchHistoryTest, AnAddedExpressionGoesFirstOnceAndTheOldestLeave)
{
    std::vector<std::string> history;
    for (int i = 0; i < 20; ++i)
        history.push_back("e" + std::to_string(i));
    // A repeat is moved, not added: e5 goes from place 5 to the front, e0 to e4 each slip down
    // one, and e19 stays last.
    AddToSearchHistory(history, "e5");
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history[0], "e5");
    EXPECT_EQ(history[19], "e19");
    // A new text makes twenty-one entries, so the last one, e19, drops out and e18 takes place 19.
    AddToSearchHistory(history, "new");
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history[0], "new");
    EXPECT_EQ(history[1], "e5");
    EXPECT_EQ(history[19], "e18");
}

TEST_F(SearchHistoryTest, TheDialogOffersTheEntriesTheFirstSelected)
{
    uitest::UseBuiltArchive();
    {
        SearchHistoryDlg dialog(nullptr, {"one", "two"});
        ASSERT_TRUE(dialog.TransferDataFromWindow());
        EXPECT_EQ(dialog.GetText(), "one");
        uitest::Screenshot(&dialog, "DLG_GLOBALSEARCHHISTORY");
    }
    // With no entries there is nothing to select; accepting still succeeds and gives an empty
    // text.
    SearchHistoryDlg empty(nullptr, {});
    ASSERT_TRUE(empty.TransferDataFromWindow());
    EXPECT_EQ(empty.GetText(), "");
}

} // namespace searchhistorytest
