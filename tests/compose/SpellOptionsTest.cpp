/*
 * Drives the spelling options page inside its dialog, and the start-up question about old
 * dictionaries. The page works on copies: ticks and word lists stay in memory, across language
 * changes too, until Apply() writes them to the settings and the user dictionaries. Tests
 * therefore write lines, parameters and files first, call Open(), act on the controls, and compare
 * the stored state before and after Apply().
 */
#include "compose/spell/SpellOptions.h"

#include "compose/spell/LanguageComboBox.h"
#include "compose/spell/Speller.h"
#include "tests/compose/SpellTestSupport.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/options/BasicOptionsDlg.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <filesystem>

using namespace spelltest;

namespace {

class SpellOptionsTest : public SpellFixture {
protected:
    void SetUp() override
    {
        SpellFixture::SetUp();
        uitest::UseBuiltArchive();
    }
    // A test need not open the dialog, hence the null check. Destroy() on a top-level window only
    // schedules the deletion, so the events must run before the base fixture clears up.
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        uitest::Pump();
        SpellFixture::TearDown();
    }
    void Open(const std::string& code)
    {
        page = new SpellPanel(code, false);
        dialog = new BasicOptionsDlg(nullptr, "DLG_SPELLOPTIONS", 20264, page);
        // The dialog is never shown here, so the loading of the controls that would come with
        // showing it is asked for directly.
        dialog->TransferDataToWindow();
    }
    bool Enabled(int id) const { return page->GetWindow()->FindWindow(id)->IsEnabled(); }
    FComboBox* Words() const { return static_cast<FComboBox*>(page->GetWindow()->FindWindow(SpellPanel::ID_WORDS)); }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < Words()->GetCount(); ++i)
            out.push_back(Words()->GetItemText(int(i)));
        return out;
    }
    // Selecting from code does not act as a user's pick, so the choice event is sent by hand; the
    // page changes its word list in answer to it.
    void ChooseLanguage(const std::string& code)
    {
        auto* choice = static_cast<LanguageComboBox*>(page->GetWindow()->FindWindow(SpellPanel::ID_LANGUAGE));
        choice->SelectCode(code);
        wxCommandEvent event(wxEVT_CHOICE, SpellPanel::ID_LANGUAGE);
        event.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    // Takes the way a user would, through the edit field and the Add button, so the button has to
    // be enabled for the word.
    void AddWord(const std::string& word)
    {
        Words()->SetValue(AnsiToWx(word));
        uitest::ClickIn(page->GetWindow(), SpellPanel::ID_ADD);
    }

    SpellPanel* page = nullptr;
    BasicOptionsDlg* dialog = nullptr;
};

TEST_F(SpellOptionsTest, WithoutAnInstalledLanguageTheLanguageAndWordControlsAreOff)
{
    // Sixteen lines with missing files use up all the places, which also keeps the built-in
    // languages out on a machine that has their dictionaries.
    for (int i = 0; i < 16; ++i)
        Lexicon("m" + std::to_string(10 + i), "Missing,1,0,0,cust.tlx,/nonexistent/m.dic");
    Open("enu");
    EXPECT_EQ(page->GetCurrentLanguage(), nullptr);
    for (int id : {SpellPanel::ID_LANGUAGE, SpellPanel::ID_LANGUAGE_LABEL, SpellPanel::ID_WORDS,
                   SpellPanel::ID_WORDS_LABEL, SpellPanel::ID_ADD, SpellPanel::ID_DELETE, SpellPanel::ID_DELETE_ALL,
                   SpellPanel::ID_SPLIT_WORDS, SpellPanel::ID_CLEAR_IGNORED})
        EXPECT_FALSE(Enabled(id)) << id;
    // The options still work.
    EXPECT_TRUE(Enabled(SpellPanel::ID_ALWAYS_SUGGEST));
}

TEST_F(SpellOptionsTest, ReportingUncapitalizedWordsFollowsCaseSensitivityButKeepsItsValue)
{
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    SetParamBool(PRM_Spelling_CaseSensitive, true);
    SetParamBool(PRM_Spelling_ReportUncapitalized, true);
    SetParamBool(PRM_Spelling_IgnoreNumeric, true);
    Open("tny");
    EXPECT_TRUE(Enabled(SpellPanel::ID_REPORT_UNCAPITALIZED));
    // Only the dependent box is disabled, its tick stays. That is why ReportUncapitalized is still
    // true after Apply() while CaseSensitive is false.
    uitest::TickIn(page->GetWindow(), SpellPanel::ID_CASE_SENSITIVE, false);
    EXPECT_FALSE(Enabled(SpellPanel::ID_REPORT_UNCAPITALIZED));
    uitest::TickIn(page->GetWindow(), SpellPanel::ID_IGNORE_NUMERIC, false);
    EXPECT_TRUE(GetParamBool(PRM_Spelling_IgnoreNumeric));  // nothing before OK
    ASSERT_TRUE(dialog->Apply());
    EXPECT_FALSE(GetParamBool(PRM_Spelling_CaseSensitive));
    EXPECT_TRUE(GetParamBool(PRM_Spelling_ReportUncapitalized));
    EXPECT_FALSE(GetParamBool(PRM_Spelling_IgnoreNumeric));
}

TEST_F(SpellOptionsTest, WordsOfEachLanguageAreKeptUntilOkAndWrittenAsShown)
{
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    Lexicon("two", TinyLine("Two", "custtwo.tlx"));
    const std::string tinyFile = home + "/custtny.tlx";
    const std::string twoFile = home + "/custtwo.tlx";
    testsupport::WriteFileText(tinyFile, "#LID 1\r\nold\ti\r\nteh\tAthe\r\n");
    testsupport::WriteFileText(twoFile, "#LID 1\r\nsecond\ti\r\n");
    // Kept from before the dialog opens, so the comparison at the end shows that the line was not
    // rewritten.
    const std::string twoLine = GetIniString("Lexicons", "two", "");

    Open("tny");
    EXPECT_EQ(Listed(), std::vector<std::string>{"old"});  // only the accepted words
    EXPECT_TRUE(Enabled(SpellPanel::ID_WORDS));
    // A word already in the list can be deleted but not added again, so the two buttons take
    // opposite states.
    Words()->SetValue("old");
    EXPECT_FALSE(Enabled(SpellPanel::ID_ADD));
    EXPECT_TRUE(Enabled(SpellPanel::ID_DELETE));
    AddWord("zorp");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"old", "zorp"}));
    uitest::Screenshot(dialog, "DLG_SPELLOPTIONS");

    ChooseLanguage("two");
    EXPECT_EQ(Listed(), std::vector<std::string>{"second"});
    // A change of the splitting flag without a change of the words is not kept.
    uitest::TickIn(page->GetWindow(), SpellPanel::ID_SPLIT_WORDS, true);
    // Coming back shows zorp from memory; the file read next still has its old content.
    ChooseLanguage("tny");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"old", "zorp"}));
    EXPECT_EQ(testsupport::ReadFileText(tinyFile), "#LID 1\r\nold\ti\r\nteh\tAthe\r\n");

    ASSERT_TRUE(dialog->Apply());
    // The teh entry is gone: once the words have changed, the file is written from the list as
    // shown, and that list left out everything but accepted words.
    EXPECT_EQ(testsupport::ReadFileText(tinyFile), "#LID 1\r\nold\ti\r\nzorp\ti\r\n");
    EXPECT_EQ(testsupport::ReadFileText(twoFile), "#LID 1\r\nsecond\ti\r\n");
    // The tick for two was dropped, because its words had not changed, so its settings line is the
    // same as before.
    EXPECT_EQ(GetIniString("Lexicons", "two", ""), twoLine);
}

TEST_F(SpellOptionsTest, DeletingWordsAsksForAllAndRewritesTheList)
{
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    testsupport::WriteFileText(home + "/custtny.tlx", "#LID 1\r\none\ti\r\ntwo\ti\r\n");
    Open("tny");
    Words()->SetValue("one");
    uitest::ClickIn(page->GetWindow(), SpellPanel::ID_DELETE);
    EXPECT_EQ(Listed(), std::vector<std::string>{"two"});
    testsupport::ScriptedBoxes boxes;
    // The No pass must leave the list alone; the same click is then repeated with Yes.
    boxes.Answer(11238, ID_RESULT_NO);
    uitest::ClickIn(page->GetWindow(), SpellPanel::ID_DELETE_ALL);
    EXPECT_EQ(Listed(), std::vector<std::string>{"two"});
    boxes.Answer(11238, ID_RESULT_YES);
    uitest::ClickIn(page->GetWindow(), SpellPanel::ID_DELETE_ALL);
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(Enabled(SpellPanel::ID_DELETE_ALL));
    ASSERT_TRUE(dialog->Apply());
    // Deleting every word leaves a file with just the header, not an empty or missing one.
    EXPECT_EQ(testsupport::ReadFileText(home + "/custtny.tlx"), "#LID 1\r\n");
}

TEST_F(SpellOptionsTest, StartUpAsksAboutOldDictionariesWithoutTheirLanguage)
{
    SetParamBool(PRM_Spelling_DoUpdateQuery, true);
    EXPECT_FALSE(Speller::CheckDictionaries());  // no old files
    testsupport::WriteFileText(shared + "/mainger.clx", "old");
    testsupport::WriteFileText(shared + "/mainfin.clx", "old");
    // With the places used up by missing dictionaries, neither German nor Finnish is installed, so
    // both old files are worth asking about.
    for (int i = 0; i < 16; ++i)
        Lexicon("m" + std::to_string(10 + i), "Missing,1,0,0,cust.tlx,/nonexistent/m.dic");

    std::string listed;
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(11240, ID_RESULT_OK);
    // The query dialog is run for real, while any other box is only recorded and answered with OK.
    // The Download click brings up such a box, which comes back through this same hook.
    auto previous = SetMessageBoxHook([&](const MessageBoxRequest& request) -> int {
        if (request.dialogName != "DLG_SPELLDICTQUERY")
            return boxes.seen.push_back(request), ID_RESULT_OK;
        // Queued before runDialog(), which does not return until the dialog closes; the clicks are
        // run by the dialog's own event loop.
        wxTheApp->CallAfter([&listed] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* query = dynamic_cast<SpellDictQueryDlg*>(w)) {
                    // Read while the dialog is still open, since the OK click below ends it.
                    listed = WxToAnsi(query->FindWindow(SpellDictQueryDlg::ID_LANGUAGES)->GetLabel());
                    uitest::ClickIn(query, SpellDictQueryDlg::ID_DOWNLOAD);
                    uitest::TickIn(query, SpellDictQueryDlg::ID_ASK_AGAIN, false);
                    uitest::Screenshot(query, "DLG_SPELLDICTQUERY");
                    uitest::ClickIn(query, ID_RESULT_OK);
                }
        });
        return request.runDialog();
    });
    EXPECT_TRUE(Speller::CheckDictionaries());
    // The hook refers to local variables of this test, so the earlier one is put back before any
    // check can leave the function.
    SetMessageBoxHook(previous);
    EXPECT_EQ(listed, "German\nFinnish");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].textId, 11240u);
    EXPECT_NE(boxes.seen[0].text.find("hunspell-de-de"), std::string::npos);
    EXPECT_FALSE(GetParamBool(PRM_Spelling_DoUpdateQuery));
    EXPECT_FALSE(Speller::CheckDictionaries());  // never asked again
}

} // namespace
