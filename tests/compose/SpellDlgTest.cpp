/*
 * Runs the spelling dialog against a scripted text instead of an editor. Speller::StartCheck walks
 * the target word by word and shows the dialog at the first problem; a click on a button then acts
 * on that word and lets the walk go on. The target records the calls it gets, which the tests
 * compare afterwards. The end of a check is posted as an event, so a test has to call Settle()
 * before it looks at the outcome.
 */
#include "compose/spell/SpellDlg.h"

#include "compose/spell/Speller.h"
#include "display/edit/SpellTarget.h"
#include "tests/compose/SpellTestSupport.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/ui/UiTestSupport.h"
#include "base/UiStrings.h"
#include "ui/WxText.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

using namespace spelltest;

namespace {

// A text as a list of words; a word may stand after a break (a new line).
class ScriptTarget : public SpellTarget {
public:
    struct Word {
        std::string text;
        // Set when a new line lies between this word and the one before, which keeps the two from
        // counting as a repeated word.
        bool afterBreak = false;
    };
    explicit ScriptTarget(std::vector<Word> words) : words(std::move(words)) {}
    // As the editor does when it goes.
    ~ScriptTarget() override { Speller::TargetDestroyed(this); }

    wxRect GetAvoidRect() override { return wxRect(); }
    // Each check starts at the caret, including one that resumes after an edit. The arguments are
    // kept, so that a test can tell the first call from a resumed one.
    bool BeginCheck(bool saveState, bool wholeText, const std::string& skipLines) override
    {
        begins.push_back({saveState, wholeText, skipLines});
        pos = caret;
        return false;
    }
    // Past the last word it returns false and leaves the caller's string as it was.
    bool GetCurrentWord(std::string& word) override
    {
        if (pos >= words.size())
            return false;
        word = words[pos].text;
        return true;
    }
    // The flag describes the step just made, so it is read from the word arrived at. Running off
    // the end gives false for both the flag and the result.
    bool NextCheckWord(bool& passedBreak) override
    {
        ++pos;
        passedBreak = pos < words.size() && words[pos].afterBreak;
        return pos < words.size();
    }
    void ShowCheckWord(int length) override { shown.push_back(words[pos].text.substr(0, size_t(length))); }
    // An empty replacement leaves an empty word in the list instead of removing it, so the
    // positions of later words do not shift.
    void ReplaceCheckWord(int, const std::string& replacement) override { words[pos].text = replacement; }
    void EndCheck(const std::string& languageKey, bool restore) override { ends.push_back({languageKey, restore}); }
    void OnCheckFinished() override { ++done; }

    // The separator depends on the following word, and an empty word still gets one: deleting the
    // second "the" of "hello the the test" gives two spaces before "test".
    std::string Text() const
    {
        std::string t;
        for (const Word& w : words)
            t += (t.empty() ? "" : w.afterBreak ? "\n" : " ") + w.text;
        return t;
    }

    struct Begin {
        bool save, whole;
        std::string skip;
    };
    std::vector<Word> words;
    // pos belongs to the running check and caret to the user. A test moves the caret, and only
    // BeginCheck carries it over into pos.
    size_t pos = 0, caret = 0;
    std::vector<Begin> begins;
    std::vector<std::string> shown;
    // The language key and the restore flag of every EndCheck call; restore is true after a
    // finished check and false after Cancel.
    std::vector<std::pair<std::string, bool>> ends;
    // Counts OnCheckFinished calls, so a finish reported twice would show up as well as a missing
    // one.
    int done = 0;
};

std::vector<ScriptTarget::Word> Words(const std::string& text)
{
    std::vector<ScriptTarget::Word> out;
    bool afterBreak = false;
    std::string word;
    // The added space closes the last word, so the loop needs no extra step after it.
    for (char c : text + " ") {
        if (c == ' ' || c == '\n') {
            if (!word.empty())
                out.push_back({word, afterBreak});
            // A break is remembered across further blanks: in "a\n b" the space after the new line
            // finds no word and keeps the flag, so b still counts as standing after a break.
            afterBreak = word.empty() ? afterBreak || c == '\n' : c == '\n';
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

class SpellDlgTest : public SpellFixture {
protected:
    void SetUp() override
    {
        SpellFixture::SetUp();
        uitest::UseBuiltArchive();
        Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
        // These options decide when the dialog stops and what it offers, so they are set here and
        // do not depend on the defaults.
        SetParamBool(PRM_Spelling_AlwaysSuggest, true);
        SetParamBool(PRM_Spelling_CheckRepeatedWords, true);
        SetParamBool(PRM_Spelling_ReportUncapitalized, true);
        SetParamBool(PRM_Spelling_OkMessage, true);
    }
    // The test's targets are already gone here, but a dialog may still be open. Cancelling posts
    // work, which has to run before the base fixture clears up.
    void TearDown() override
    {
        Speller::CancelCheck();
        uitest::Pump();
        SpellFixture::TearDown();
    }

    // By default a check starts as the first one of a window, with the change-all list cleared,
    // and not as a check before sending.
    void Start(ScriptTarget& target, bool clear = true, bool beforeSend = false)
    {
        Speller::StartCheck(&target, clear, beforeSend, "intro line", "tny");
    }
    // The finish is posted: it lands once the events run.
    void Settle() { uitest::Pump(); }
    // Null while no check has a dialog, so tests assert on it before they use the helpers below,
    // which dereference it.
    static SpellDlg* Dialog() { return SpellDlg::Open(); }
    // A text control keeps its content in its value, not in its label, so the two kinds of window
    // are read differently.
    static std::string Text(int id)
    {
        wxWindow* window = Dialog()->FindWindow(id);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(window))
            return WxToAnsi(edit->GetValue());
        return WxToAnsi(window->GetLabel());
    }
    static std::string Replacement()
    {
        return WxToAnsi(static_cast<wxTextCtrl*>(Dialog()->FindWindow(SpellDlg::ID_REPLACEMENT))->GetValue());
    }
    static void TypeReplacement(const std::string& text)
    {
        // As typed: the control's own change event, not the dialog's setter.
        static_cast<wxTextCtrl*>(Dialog()->FindWindow(SpellDlg::ID_REPLACEMENT))->SetValue(AnsiToWx(text));
    }
    static bool Enabled(int id) { return Dialog()->FindWindow(id)->IsEnabled(); }
    static void Click(int id) { uitest::ClickIn(Dialog(), id); }
    static std::string Msg(uint32_t id) { return Resources::GetString(id); }
    // Button labels without their mnemonics.
    static std::string Label(int id) { return WxToAnsi(wxStripMenuCodes(Dialog()->FindWindow(id)->GetLabel())); }
    // Mnemonics are taken out of both the label and the message, so the comparison does not depend
    // on which letter carries one.
    static std::string MsgLabel(uint32_t id) { return WxToAnsi(wxStripMenuCodes(AnsiToWx(Msg(id)))); }
};

TEST_F(SpellDlgTest, ACleanTextNeverShowsTheDialogAndEndsWithTheMessageOrABeep)
{
    for (bool okMessage : {true, false}) {
        SetParamBool(PRM_Spelling_OkMessage, okMessage);
        // Created anew in each pass, so the ids asked in the first round do not count in the
        // second.
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11241, ID_RESULT_OK);
        ScriptTarget target(Words("hello world\nthe test is clean"));
        Start(target);
        // The dialog may exist at this point, but hidden; it goes away with the posted finish.
        EXPECT_FALSE(Dialog() && Dialog()->IsShown());
        Settle();
        EXPECT_EQ(Dialog(), nullptr);
        EXPECT_EQ(boxes.AskedIds(), okMessage ? std::vector<uint32_t>{11241} : std::vector<uint32_t>{});
        EXPECT_EQ(target.done, 1);
        ASSERT_EQ(target.begins.size(), 1u);
        EXPECT_TRUE(target.begins[0].save);
        EXPECT_FALSE(target.begins[0].whole);
        EXPECT_EQ(target.begins[0].skip, "intro line");
        EXPECT_EQ(target.ends, (std::vector<std::pair<std::string, bool>>{{"tny", true}}));
    }
}

TEST_F(SpellDlgTest, ARepeatedWordIsOfferedForDeletionUnlessABreakLiesBetween)
{
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(11241, ID_RESULT_OK);
    // The second "the" has afterBreak set, so the check runs through without stopping.
    ScriptTarget broken(Words("the\nthe test"));
    Start(broken);
    Settle();
    EXPECT_EQ(broken.done, 1);

    ScriptTarget target(Words("hello the the test"));
    Start(target);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->IsShown());
    EXPECT_EQ(Dialog()->GetLastResult(), kSpellWordRepeated);
    EXPECT_EQ(Text(SpellDlg::ID_PROBLEM), Msg(11040));
    // The empty replacement is what turns Change into a deletion, and the two buttons are
    // relabelled to match.
    EXPECT_EQ(Replacement(), "");
    EXPECT_EQ(Label(SpellDlg::ID_CHANGE), MsgLabel(11045));
    EXPECT_EQ(Label(SpellDlg::ID_CHANGE_ALL), MsgLabel(11047));
    EXPECT_TRUE(Enabled(SpellDlg::ID_CHANGE));
    EXPECT_FALSE(Enabled(SpellDlg::ID_CHANGE_ALL));
    EXPECT_FALSE(Enabled(SpellDlg::ID_IGNORE_ALL));
    EXPECT_FALSE(Enabled(SpellDlg::ID_ADD));
    Click(SpellDlg::ID_CHANGE);  // Delete
    Settle();
    EXPECT_EQ(target.Text(), "hello the  test");
    EXPECT_EQ(target.done, 1);
}

TEST_F(SpellDlgTest, ChangeAllReplacesLaterOccurrencesUntilTheClearFlag)
{
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(11241, ID_RESULT_OK);
    ScriptTarget target(Words("recieve the mail\nand recieve news"));
    Start(target);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Text(SpellDlg::ID_WORD), "recieve");
    EXPECT_EQ(Replacement(), "receive");  // the first suggestion
    auto* list = static_cast<wxListBox*>(Dialog()->FindWindow(SpellDlg::ID_SUGGESTIONS));
    EXPECT_EQ(WxToAnsi(list->GetString(0)), "receive");
    EXPECT_FALSE(Enabled(SpellDlg::ID_SUGGEST));  // suggestions came by themselves
    // Changes the first "recieve" and remembers the pair. After "and" is ignored, the second one
    // is changed without a stop.
    Click(SpellDlg::ID_CHANGE_ALL);
    // "and" is not in the fixture dictionary: the check stops there.
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Text(SpellDlg::ID_WORD), "and");
    Click(SpellDlg::ID_IGNORE);
    Settle();
    EXPECT_EQ(target.Text(), "receive the mail\nand receive news");
    EXPECT_EQ(boxes.AskedIds(), std::vector<uint32_t>{11241});

    // The same window's next check still changes it; the first check of another
    // window (the clear flag) does not.
    ScriptTarget again(Words("recieve"));
    Start(again, false);
    Settle();
    EXPECT_EQ(again.Text(), "receive");
    ScriptTarget fresh(Words("recieve"));
    // The clear flag empties the change-all list, so the word is a problem again. The dialog is
    // left open here on purpose of the check itself; the target's destructor and TearDown end it.
    Start(fresh, true);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Text(SpellDlg::ID_WORD), "recieve");
}

TEST_F(SpellDlgTest, EditingSuspendsTheDialogAndResumeStartsAgainAtTheCaret)
{
    ScriptTarget target(Words("helo world zorp test"));
    Start(target);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Text(SpellDlg::ID_WORD), "helo");
    target.caret = 2;  // the user moved on and typed
    // The notice an editor gives when its text changes. The check stops where it is and waits for
    // Resume, because its position may no longer fit the text.
    Speller::TargetChanged(&target);
    EXPECT_TRUE(Dialog()->IsSuspended());
    for (int id : {SpellDlg::ID_WORD, SpellDlg::ID_REPLACEMENT, SpellDlg::ID_SUGGESTIONS, SpellDlg::ID_IGNORE_ALL,
                   SpellDlg::ID_CHANGE, SpellDlg::ID_CHANGE_ALL, SpellDlg::ID_ADD, SpellDlg::ID_SUGGEST,
                   SpellDlg::ID_PROBLEM, SpellDlg::ID_EXTRA1, SpellDlg::ID_EXTRA2})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(SpellDlg::ID_IGNORE));
    EXPECT_EQ(Label(SpellDlg::ID_IGNORE), MsgLabel(11042));
    Click(SpellDlg::ID_IGNORE);  // Resume
    EXPECT_FALSE(Dialog()->IsSuspended());
    // Resuming calls BeginCheck again but does not ask for the state to be saved a second time.
    // With the caret at 2, helo is passed over and zorp comes next.
    ASSERT_EQ(target.begins.size(), 2u);
    EXPECT_FALSE(target.begins[1].save);
    EXPECT_FALSE(target.begins[1].whole);
    EXPECT_EQ(Text(SpellDlg::ID_WORD), "zorp");
    EXPECT_TRUE(Enabled(SpellDlg::ID_CHANGE_ALL));
}

TEST_F(SpellDlgTest, ClosingTheTargetFinishesWithoutAMessage)
{
    testsupport::ScriptedBoxes boxes;  // any box would fail the test
    ScriptTarget target(Words("helo world"));
    Start(target);
    ASSERT_NE(Dialog(), nullptr);
    // Called by hand while the object still lives, so that its records can be read afterwards.
    // Nothing may be called on a target that has gone, hence no EndCheck.
    Speller::TargetDestroyed(&target);
    EXPECT_FALSE(Speller::IsChecking(&target));
    Settle();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_TRUE(target.ends.empty());
    EXPECT_EQ(target.done, 0);
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(SpellDlgTest, ATypedReplacementIsCheckedAndAChosenSuggestionIsNot)
{
    testsupport::ScriptedBoxes boxes;
    // Two questions are expected: 11239 about the unknown typed word, answered with No, and 11241
    // at the end of the check.
    boxes.Answer(11239, ID_RESULT_NO).Answer(11241, ID_RESULT_OK);
    ScriptTarget target(Words("helo wrld"));
    Start(target);
    ASSERT_NE(Dialog(), nullptr);
    TypeReplacement("hallo");
    EXPECT_TRUE(Enabled(SpellDlg::ID_SUGGEST));  // a text that is no suggestion
    Click(SpellDlg::ID_CHANGE);
    EXPECT_EQ(boxes.AskedIds(), std::vector<uint32_t>{11239});
    // No: the typed word is now the word in question.
    EXPECT_EQ(Text(SpellDlg::ID_WORD), "hallo");
    // The text was already changed when the question came, and No does not take that back; it only
    // keeps the check at this word.
    EXPECT_EQ(target.Text(), "hallo wrld");
    TypeReplacement("hello");
    Click(SpellDlg::ID_CHANGE);  // a right word passes without a question
    EXPECT_EQ(boxes.AskedIds().size(), 1u);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Text(SpellDlg::ID_WORD), "wrld");
    EXPECT_EQ(Replacement(), "world");
    Click(SpellDlg::ID_CHANGE);  // the suggestion, unchecked
    Settle();
    EXPECT_EQ(target.Text(), "hello world");
    EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{11239, 11241}));
}

TEST_F(SpellDlgTest, CheckingBeforeSendingOffersFinishAndEndsQuietly)
{
    testsupport::ScriptedBoxes boxes;
    ScriptTarget target(Words("helo zorp"));
    // Checking before sending covers the whole text, not just the part from the caret on.
    Start(target, true, true);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(target.begins[0].whole);
    EXPECT_TRUE(Dialog()->FindWindow(SpellDlg::ID_FINISH)->IsShown());
    EXPECT_TRUE(Enabled(SpellDlg::ID_FINISH));
    const std::string cancelLabel = Text(SpellDlg::ID_CANCEL);
    Click(SpellDlg::ID_CHANGE);
    EXPECT_EQ(Text(SpellDlg::ID_CANCEL), cancelLabel);  // no "Close" before sending
    // A word without suggestions is offered as it stands, not the last replacement.
    EXPECT_EQ(Text(SpellDlg::ID_WORD), "zorp");
    EXPECT_EQ(Replacement(), "zorp");
    Click(SpellDlg::ID_FINISH);
    Settle();
    EXPECT_EQ(Dialog(), nullptr);
    // Finish counts as a completed check even though zorp was never corrected, so the target is
    // told and its state restored.
    EXPECT_EQ(target.done, 1);
    EXPECT_EQ(target.ends, (std::vector<std::pair<std::string, bool>>{{"tny", true}}));
    EXPECT_TRUE(boxes.seen.empty());

    ScriptTarget plain(Words("helo zorp"));
    Start(plain);
    EXPECT_FALSE(Dialog()->FindWindow(SpellDlg::ID_FINISH)->IsShown());
    Click(SpellDlg::ID_CHANGE);
    // In an ordinary check the Cancel button changes its label once a word has been changed.
    EXPECT_EQ(Label(SpellDlg::ID_CANCEL), MsgLabel(12536));
    uitest::Screenshot(Dialog(), "DLG_SPELLING");
    Click(SpellDlg::ID_CANCEL);
    Settle();
    // Leaving through Cancel after a change is no finish: OnCheckFinished stays silent and
    // EndCheck gets false.
    EXPECT_EQ(plain.done, 0);
    EXPECT_EQ(plain.ends, (std::vector<std::pair<std::string, bool>>{{"tny", false}}));
}

} // namespace
