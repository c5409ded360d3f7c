/*
 * Exercises the list of spelling languages, from the [Lexicons] settings lines and the built-in
 * rows down to word checks and the user dictionary files on disk. A test that adds languages
 * writes their lines before its first SpellDir::Get(), then selects one, since CheckWord and
 * Suggest work on the language selected last. Files are compared byte for byte, so header, tabs
 * and CRLF line ends are part of what is pinned.
 */
#include "compose/spell/SpellDir.h"

#include "base/XError.h"
#include "content/FontMgr.h"
#include "settings/DataDirectory.h"
#include "tests/compose/SpellTestSupport.h"
#include "tests/support/ScriptedBoxes.h"

#include <filesystem>
#include <sstream>

using namespace spelltest;

namespace {

class SpellDirTest : public SpellFixture {
protected:
    // Drops the replacement text, so a test that expects result 2, the change-all hit, calls
    // CheckWord itself. In the cases here 0 lets the word pass and 1 means it was not found.
    int Check(const std::string& word)
    {
        std::string other;
        return SpellDir::Get().CheckWord(word, other);
    }
    testsupport::ArchiveStrings strings;
};

TEST_F(SpellDirTest, BuiltinLinesNameTheSystemDictionaries)
{
    const struct {
        size_t row;
        const char* line;
    } cases[] = {
        {0, "English (US)#,24941,c000,c000,custenu5.tlx,/usr/share/hunspell/en_US.dic"},
        {3, "French (Canada)#,26226,80800,800,custfrn5.tlx,/usr/share/hunspell/fr_FR.dic"},
        {4, "German#,26469,1000,1000,custger5.tlx,/usr/share/hunspell/de_DE.dic"},
        {11, "Norwegian#,25442,1000,1000,custnor5.tlx,/usr/share/hunspell/nb_NO.dic"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultLexiconLine(c.row), c.line);
    // A new settings file lists them all under [Lexicons].
    std::ostringstream out;
    // The initializers form a linked list and each writes its own part, so the whole chain must
    // run into one stream to get a complete settings file.
    for (ParamsInitializer* i = ParamsInitializer::First(); i; i = i->Next())
        i->Write(out);
    // The search text starts with a line end and runs on into the enu line, which pins the section
    // header to its own line and enu as the first entry under it.
    EXPECT_NE(out.str().find("\r\n[Lexicons]\r\nenu=English (US)#,24941,c000,c000,custenu5.tlx,"), std::string::npos);
    EXPECT_NE(out.str().find("\r\nsve=Swedish#,29559,1000,1000,custsve5.tlx,/usr/share/hunspell/sv_SE.dic\r\n"),
              std::string::npos);
}

TEST_F(SpellDirTest, SettingsLinesComeFirstAndWinOverTheBuiltinRowOfTheirCode)
{
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    // The two 0x1000 values are the splitting flag; they are what makes SplitWords() true for this
    // language below.
    Lexicon("ger", TinyLine("Deutsch", "custger.tlx", 0x1000, 0x1000));
    // Its files are missing: the built-in English row is installed all the same.
    Lexicon("enu", "Mine,24941,0,0,custenu.tlx,/nonexistent/en.dic");
    Lexicon("nou", "Nouser,1,0,0,," + Fixture("tiny.dic"));  // no user dictionary: not installed

    SpellDir& dir = SpellDir::Get();
    // The line was written as tny, so this also shows that codes are matched without regard to
    // case.
    EXPECT_TRUE(dir.HasLanguage("TNY"));
    EXPECT_FALSE(dir.HasLanguage("nou"));
    // The lines below dereference FindLanguage("enu"), so the test has to stop here when the
    // system dictionary is absent.
    ASSERT_TRUE(dir.HasLanguage("enu")) << "needs the package hunspell-en-us";
    EXPECT_EQ(dir.FindLanguage("enu")->GetDisplayName(), "English (US)");
    EXPECT_EQ(dir.FindLanguage("enu")->GetMainFiles(), std::vector<std::string>{"/usr/share/hunspell/en_US.dic"});
    EXPECT_EQ(dir.FindLanguage("ger")->GetDisplayName(), "Deutsch");
    EXPECT_TRUE(dir.FindLanguage("ger")->SplitWords());
    // FindLanguage falls back to enu for an unknown code, so a non-null result does not prove that
    // the language exists. Only HasLanguage answers that.
    EXPECT_EQ(dir.FindLanguage("zzz")->GetCode(), "enu");
    EXPECT_FALSE(dir.HasLanguage("zzz"));

    std::vector<std::pair<std::string, std::string>> listed;
    Speller::EnumLanguages([&](const std::string& name, const std::string& code) { listed.emplace_back(name, code); });
    // Deutsch leads although the tny line was written earlier: the list does not follow the order
    // of the lines.
    EXPECT_EQ(listed.front(), std::make_pair(std::string("Deutsch"), std::string("ger")));
    EXPECT_NE(std::find(listed.begin(), listed.end(), std::make_pair(std::string("Tiny"), std::string("tny"))),
              listed.end());
    // The message locales read the same list.
    SpellLanguageList registered = SetSpellLanguageList(nullptr);
    // Swapping in nullptr was the way to get hold of the registered function. It is put back
    // before the assertion, so that a failure there cannot leave later tests without a list.
    SetSpellLanguageList(registered);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered(), listed);
}

TEST_F(SpellDirTest, AtMostSixteenLinesAreConsidered)
{
    // Makes x00 to x16, seventeen codes of equal length. The seventeenth, x16, is the one that
    // must fall out.
    for (int i = 0; i < 17; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "x%02d", i);
        Lexicon(code, TinyLine(std::string("Tiny ") + code, std::string("cust") + code + ".tlx"));
    }
    SpellDir& dir = SpellDir::Get();
    EXPECT_EQ(dir.Languages().size(), 16u);
    EXPECT_TRUE(dir.HasLanguage("x15"));
    EXPECT_FALSE(dir.HasLanguage("x16"));
    EXPECT_FALSE(dir.HasLanguage("enu"));  // no room left for the built-in rows
}

TEST_F(SpellDirTest, NoInstalledLanguageRefusesToSelect)
{
    // Codes m10 to m25. Lines whose files are missing still use up the sixteen places, so no
    // built-in row gets in and even the enu fallback has nothing to return.
    for (int i = 0; i < 16; ++i)
        Lexicon("m" + std::to_string(10 + i), "Missing,1,0,0,cust.tlx,/nonexistent/m.dic");
    EXPECT_EQ(SpellDir::Get().FindLanguage("enu"), nullptr);
    // Caught by hand because both the message id and the code of the error are checked, not just
    // its type.
    try {
        SpellDir::Get().SelectLanguage("enu", false);
        ADD_FAILURE() << "selected a language that is not installed";
    } catch (const XError& error) {
        EXPECT_EQ(error.GetMsgId(), 11335);
        EXPECT_EQ(error.GetCode(), MakeXErrorCode(2, 71, 1364));
    }
}

TEST_F(SpellDirTest, OptionsAndTheLanguagesOwnBitsDecideWhatPasses)
{
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    // This language turns the numbers check off and the split check off.
    Lexicon("nsp", TinyLine("Nosplit", "custnsp.tlx", 0x2004, 0));
    // All three options are on for both languages, so a different result for the same word comes
    // from the language's own numbers: abc1 gives 0 under tny but 1 under nsp.
    SetParamBool(PRM_Spelling_IgnoreNumeric, true);
    SetParamBool(PRM_Spelling_SuggestSplitWords, true);
    SetParamBool(PRM_Spelling_CaseSensitive, true);
    // Read as Windows-1252, \x92 is a right single quote and \xd7 the multiplication sign, so
    // ignoring punctuation lets both words pass. \xe9 is a letter, so that word still fails.
    const struct {
        const char* code;
        bool punctuation;
        const char* word;
        int result;
    } cases[] = {
        {"tny", false, "hello", 0},       {"tny", false, "helo", 1},      {"tny", false, "abc1", 0},
        {"tny", false, "helloworld", 0},  {"tny", false, "paris", 9},     {"tny", false, "xy'z", 1},
        {"tny", true, "xy'z", 0},         {"tny", true, "\x92xyz", 0},    {"tny", true, "xyz\xd7", 0},
        {"tny", true, "xyz\xe9", 1},      {"nsp", false, "abc1", 1},      {"nsp", false, "helloworld", 1},
    };
    for (const auto& c : cases) {
        SetParamBool(PRM_Spelling_IgnorePunctuaton, c.punctuation);
        SpellDir::Get().SelectLanguage(c.code, false);
        EXPECT_EQ(Check(c.word), c.result) << c.code << " " << c.word;
    }
}

TEST_F(SpellDirTest, SuggestionDepthIsHeldToItsRange)
{
    // Values outside 0 to 100 are cut to the nearer end, 500 to 100 and -3 to 0, while those
    // inside and the ends themselves stay as they are.
    const std::pair<int, int> cases[] = {{500, 100}, {-3, 0}, {50, 50}, {100, 100}, {0, 0}};
    for (const auto& [set, used] : cases) {
        SetParamInt(PRM_Spelling_SuggestSearchDepth, set);
        EXPECT_EQ(SuggestSearchDepth(), used) << set;
    }
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    // The last case left the depth at 0, so this also shows that the lowest depth still finds a
    // suggestion.
    SpellDir::Get().SelectLanguage("tny", false);
    std::vector<std::string> out;
    EXPECT_TRUE(SpellDir::Get().Suggest("recieve", out));
    EXPECT_EQ(out.front(), "receive");
}

TEST_F(SpellDirTest, SessionListsOutliveALanguageSwitchUntilTheClearFlag)
{
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    Lexicon("two", TinyLine("Two", "custtwo.tlx"));
    SpellDir& dir = SpellDir::Get();
    // The result tells whether the current language changed: going to tny, to two and back to tny
    // gives true, selecting tny again while it is current gives false.
    EXPECT_TRUE(dir.SelectLanguage("tny", true));
    dir.AddIgnoreAll("zorp");
    dir.AddChangeAll("teh", "the");
    dir.AddToUser("blorf");
    EXPECT_TRUE(dir.SelectLanguage("two", false));
    // Ignored words belong to the session of the language they were added under, so two does not
    // know zorp.
    EXPECT_EQ(Check("zorp"), 1);
    // Leaving a language closes its dictionaries but not its session, which is why zorp and teh
    // still work after the switch back.
    EXPECT_FALSE(dir.FindLanguage("tny")->DictionariesOpen());
    EXPECT_TRUE(dir.SelectLanguage("tny", false));
    EXPECT_EQ(Check("zorp"), 0);
    std::string other;
    EXPECT_EQ(dir.CheckWord("teh", other), 2);
    EXPECT_EQ(other, "the");
    EXPECT_EQ(Check("blorf"), 0);
    EXPECT_FALSE(dir.SelectLanguage("tny", true));  // the clear flag empties the change-all list only
    EXPECT_EQ(dir.CheckWord("teh", other), 1);
    EXPECT_EQ(Check("zorp"), 0);
    // Only the word given to AddToUser reaches the file. The ignored word and the change-all pair
    // live in the session alone.
    EXPECT_EQ(testsupport::ReadFileText(home + "/custtny.tlx"), "#LID 1\r\nblorf\ti\r\n");
    // CloseAll ends the sessions too, and -1 is the value for having none.
    Speller::CloseAll();
    EXPECT_EQ(dir.FindLanguage("tny")->GetSession(), -1);
}

TEST_F(SpellDirTest, TheFirstUseConvertsTheOldUserDictionaryOnce)
{
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    Lexicon("bad", TinyLine("Bad", "custbad.tlx"));
    // The third field names the old dictionary, and the code ties it to the [Lexicons] line whose
    // new file takes over its words.
    SetIniString("Languages", "tny", "Tiny,x,oldtny.tlx");
    SetIniString("Languages", "bad", "Bad,x,oldbad.tlx");
    testsupport::WriteFileText(home + "/oldtny.tlx", "#LID 24941 2 3\r\nzorblax\r\n  quux \t\r\n\r\n");
    testsupport::WriteFileText(home + "/oldbad.tlx", "#LID 24941\r\nzorblax\r\n");  // not the old header
    SpellDir& dir = SpellDir::Get();
    // Selecting the language triggers the conversion. Blanks around a word are trimmed and empty
    // lines dropped, so "  quux \t" arrives as quux.
    dir.SelectLanguage("tny", false);
    EXPECT_EQ(testsupport::ReadFileText(home + "/custtny.tlx"), "#LID 1\r\nzorblax\ti\r\nquux\ti\r\n");
    EXPECT_EQ(Check("zorblax"), 0);
    EXPECT_EQ(Check("quux"), 0);
    dir.SelectLanguage("bad", false);
    // A refused old file still leaves a new dictionary behind, holding the header and no words.
    EXPECT_EQ(testsupport::ReadFileText(home + "/custbad.tlx"), "#LID 1\r\n");
    EXPECT_EQ(Check("zorblax"), 1);
}

TEST_F(SpellDirTest, SavedWordsReplaceTheFileWholeOrNotAtAll)
{
    Lexicon("tny", TinyLine("Tiny", "custtny.tlx"));
    const std::string path = home + "/custtny.tlx";
    testsupport::WriteFileText(path, "#LID 1\r\nold\ti\r\nteh\tAthe\r\n");
    SpellLanguage* language = SpellDir::Get().FindLanguage("tny");
    UserWords words;
    language->LoadUserWords(words);
    ASSERT_TRUE(words.loaded);
    // Loading takes off the header and the line ends but keeps each entry's tab and action,
    // including entries that are not plain accepted words.
    EXPECT_EQ(words.entries, (std::vector<std::string>{"old\ti", "teh\tAthe"}));
    EXPECT_FALSE(words.splitWords);

    // The disk takes no more than a few bytes: the write fails, the user is told the
    // path, and the old words stay.
    words.entries = {"new\ti"};
    // The entries are replaced directly in the vector, which marks nothing, so the flag has to be
    // set by hand.
    words.changed = true;
    {
        // The header alone takes 8 bytes, so a limit of 4 makes the write fail early. The block
        // ends the limit before the file is read and saved again.
        testsupport::ScopedFileSizeLimit full(4);
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11235, ID_RESULT_OK);
        EXPECT_FALSE(language->SaveUserWords(words, nullptr));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].text.find(path), std::string::npos);
    }
    EXPECT_EQ(testsupport::ReadFileText(path), "#LID 1\r\nold\ti\r\nteh\tAthe\r\n");

    // The same object is saved again after the failure. Turning the flag on should show up as 1000
    // in both numbers of the settings line.
    words.splitWords = true;
    EXPECT_TRUE(language->SaveUserWords(words, nullptr));
    EXPECT_EQ(testsupport::ReadFileText(path), "#LID 1\r\nnew\ti\r\n");
    // The word-splitting flag went into the language's line.
    EXPECT_EQ(GetIniString("Lexicons", "tny", ""), "Tiny,1,1000,1000,custtny.tlx," + Fixture("tiny.dic"));
}

} // namespace
