/*
 * Drives the spell kit through its sessions: a session is opened, dictionaries and word lists are
 * attached to it under numbers, and words are then checked or suggested against them. The word
 * lists are asked before the dictionary. Text goes in and comes back in the program's code page,
 * whatever encoding the dictionary has. Besides a small fixture dictionary, the kit is compared
 * with the hunspell program on 500 words of the system's English dictionary.
 */
#include "platform/SpellKit.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

using namespace platform;

namespace {

std::string Fixture(const std::string& name) { return testsupport::SourceDir() + "/tests/platform/fixtures/spell/" + name; }

// A session over the small fixture dictionary; closed at the end.
class SpellKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        session = SpellKitOpenSession();
        ASSERT_GE(session, 0);
        // This first dictionary gets the number 0, which the test of the errors uses to address
        // it.
        ASSERT_GE(SpellKitOpenLex(session, Fixture("tiny.dic")), 0);
    }
    void TearDown() override { SpellKitCloseSession(session); }

    // For tests that need only the result code: a replacement word is dropped.
    int Check(const std::string& word)
    {
        std::string other;
        return SpellKitCheckWord(session, word, other);
    }
    void SetOptions(uint32_t options)
    {
        // Goes through all 32 bits and ends when the shift pushes the last one out and bit becomes
        // 0. Bits that are not wanted are switched off, so no option is left from an earlier case.
        for (uint32_t bit = 1; bit; bit <<= 1)
            SpellKitSetOption(session, bit, (options & bit) != 0);
    }

    int session = -1;
};

TEST_F(SpellKitTest, WordsAndTheOptionsThatPassThemBeforeTheDictionary)
{
    struct Case {
        uint32_t options;
        const char* word;
        // 0 accepts the word, 1 rejects it, and 9 means that only the capitals are wrong. Capitals
        // throughout are no such error: HELLO passes even when case matters. Ignoring capitalized
        // words covers a single capital in front, so XyZzy is still rejected, and ignoring mixed
        // case doesn't cover Xyzzy. Split words need both halves accepted, which helloworlx fails.
        int result;
    } cases[] = {
        {0, "hello", 0},
        {0, "helo", 1},
        {0, "tests", 0},           // through the affix rule
        {0, "caf\xe9", 0},         // the program's text meets the dictionary's UTF-8
        {0, "don't", 0},
        {0, "", 0},
        // Right but for the capitals: reported only when case matters.
        {kSpellCaseSensitive, "paris", 9},
        {0, "paris", 0},
        {kSpellCaseSensitive, "nasa", 9},
        {kSpellCaseSensitive, "HELLO", 0},
        // The checks made before the dictionary is asked.
        {kSpellIgnoreNumeric, "abc1", 0},
        {0, "abc1", 1},
        {kSpellIgnoreAllCaps, "XYZZY", 0},
        {0, "XYZZY", 1},
        {kSpellIgnoreCapitalized, "Xyzzy", 0},
        {kSpellIgnoreCapitalized, "XyZzy", 1},
        {0, "Xyzzy", 1},
        {kSpellIgnoreMixedCase, "xyZzy", 0},
        {kSpellIgnoreMixedCase, "Xyzzy", 1},
        // Two accepted words run together.
        {kSpellSplitWords, "helloworld", 0},
        {kSpellSplitCompound, "testword", 0},
        {0, "helloworld", 1},
        {kSpellSplitWords, "helloworlx", 1},
    };
    for (const Case& c : cases) {
        SetOptions(c.options);
        EXPECT_EQ(Check(c.word), c.result) << c.word << " options " << c.options;
    }
}

TEST_F(SpellKitTest, WordListsComeBeforeTheDictionary)
{
    const int ignore = SpellKitCreateLex(session, "", 24941);
    const int change = SpellKitCreateLex(session, "", 24941);
    ASSERT_GE(ignore, 0);
    ASSERT_GE(change, 0);
    EXPECT_EQ(SpellKitAddToLex(session, ignore, "zorp", kSpellActionAccept), 0);
    EXPECT_EQ(SpellKitAddToLex(session, change, "teh", kSpellActionChange, "the"), 0);
    std::string other;
    EXPECT_EQ(SpellKitCheckWord(session, "zorp", other), 0);
    // The replacement given with the change entry comes back in other, together with the code for
    // it.
    EXPECT_EQ(SpellKitCheckWord(session, "teh", other), kSpellAutoChange);
    EXPECT_EQ(other, "the");
    std::vector<std::string> entries;
    EXPECT_EQ(SpellKitGetLex(session, change, entries), 1);
    // An entry is the word, a tab, a letter for the action and, for a change, the replacement.
    EXPECT_EQ(entries, std::vector<std::string>{"teh\tAthe"});
    EXPECT_EQ(SpellKitClearLex(session, change), 0);
    // With its entry gone the word falls through to the dictionary, which doesn't have it.
    EXPECT_EQ(SpellKitCheckWord(session, "teh", other), kSpellMisspelled);
    EXPECT_EQ(SpellKitCloseLex(session, ignore), 0);
    EXPECT_EQ(SpellKitCheckWord(session, "zorp", other), kSpellMisspelled);
}

TEST_F(SpellKitTest, TheUserDictionaryFileKeepsItsWordsAndFeedsTheSuggestions)
{
    const std::string dir = testsupport::MakeTempDir("spellkit");
    const std::string path = dir + "/custenu5.tlx";
    const int user = SpellKitCreateLex(session, path, 24941);
    ASSERT_GE(user, 0);
    // The file is made at once, with a first line that holds the number passed above.
    EXPECT_EQ(testsupport::ReadFileText(path), "#LID 24941\r\n");
    EXPECT_EQ(SpellKitAddToLex(session, user, "zorblax", kSpellActionAccept), 0);
    EXPECT_EQ(SpellKitAddToLex(session, user, "caf\xe9s", kSpellActionAccept), 0);
    // Additions are in the file without the session being closed, and é is kept as the program's
    // byte E9, not as UTF-8.
    EXPECT_EQ(testsupport::ReadFileText(path), "#LID 24941\r\nzorblax\ti\r\ncaf\xe9s\ti\r\n");
    EXPECT_EQ(Check("zorblax"), 0);
    std::vector<std::string> suggestions;
    // The word is made up, so the suggestion has to come from the user's list.
    EXPECT_GE(SpellKitSuggest(session, "zorblaxx", 50, suggestions, 20), 1);
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "zorblax"), suggestions.end());

    // Opened again from the file, in another session.
    const int second = SpellKitOpenSession();
    // The first session is still open here, so the entries can come only from what it has already
    // written.
    const int reopened = SpellKitOpenLex(second, path);
    ASSERT_GE(reopened, 0);
    std::vector<std::string> entries;
    EXPECT_EQ(SpellKitGetLex(second, reopened, entries), 2);
    EXPECT_EQ(entries, (std::vector<std::string>{"zorblax\ti", "caf\xe9s\ti"}));
    SpellKitCloseSession(second);
}

TEST_F(SpellKitTest, SuggestionsComeBackInTheProgramsText)
{
    std::vector<std::string> suggestions;
    EXPECT_GE(SpellKitSuggest(session, "recieve", 50, suggestions, 20), 1);
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "receive"), suggestions.end());
    // The last argument is the most suggestions wanted, here one.
    EXPECT_LE(SpellKitSuggest(session, "tst", 50, suggestions, 1), 1);

    // A dictionary in Latin-1: words and suggestions cross both conversions, from the
    // program's text in an 8-bit page and in UTF-8.
    const int latin = SpellKitOpenSession();
    ASSERT_GE(SpellKitOpenLex(latin, Fixture("latin.dic")), 0);
    for (unsigned page : {1252u, 65001u}) {
        testsupport::ScopedAnsiCodePage scoped(page);
        // The e stands in a literal of its own because a hex escape takes in all the hex digits
        // after it, and e is one.
        const std::string strasse = page == 1252 ? "Stra\xdf" "e" : "Stra\xC3\x9F" "e";
        std::string other;
        EXPECT_EQ(SpellKitCheckWord(latin, strasse, other), 0) << page;
        EXPECT_EQ(SpellKitCheckWord(latin, "Strase", other), 1) << page;
        EXPECT_GE(SpellKitSuggest(latin, "Strase", 50, suggestions, 20), 1) << page;
        // The suggestion must be in the bytes of the current page: DF for ß in 1252, C3 9F in
        // UTF-8.
        EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), strasse), suggestions.end()) << page;
    }
    SpellKitCloseSession(latin);
}

TEST_F(SpellKitTest, ErrorsNameWhatFailed)
{
    const std::string dir = testsupport::MakeTempDir("spellkit");
    testsupport::WriteFileText(dir + "/noaff.dic", "1\nword\n");
    EXPECT_EQ(SpellKitOpenLex(session, dir + "/missing.dic"), kSpellNoFile);
    EXPECT_EQ(SpellKitOpenLex(session, dir + "/noaff.dic"), kSpellNoFile);  // a ".dic" needs its ".aff"
    EXPECT_EQ(SpellKitOpenLex(session, dir + "/missing.tlx"), kSpellNoFile);
    EXPECT_FALSE(SpellKitMainDictionaryExists(dir + "/noaff.dic"));
    EXPECT_TRUE(SpellKitMainDictionaryExists(Fixture("tiny.dic")));
    EXPECT_EQ(SpellKitOpenLex(999, Fixture("tiny.dic")), kSpellBadSession);
    EXPECT_EQ(SpellKitAddToLex(session, 77, "x", kSpellActionAccept), kSpellBadLex);
    EXPECT_EQ(SpellKitAddToLex(session, 0, "x", kSpellActionAccept), kSpellReadOnly);  // the main dictionary
    // A missing directory is not made for the new list.
    EXPECT_EQ(SpellKitCreateLex(session, dir + "/no/such/dir/cust.tlx", 1), kSpellFileError);
    // Closing the main dictionary leaves nothing to accept a word.
    EXPECT_EQ(SpellKitCloseLex(session, 0), 0);
    EXPECT_EQ(Check("hello"), kSpellMisspelled);
    // The number is no longer in use after the first close, so a second one fails.
    EXPECT_EQ(SpellKitCloseLex(session, 0), kSpellBadLex);
}

// The kit agrees with Hunspell's own program on the system's English dictionary:
// dictionary words and the same words with a letter dropped or two swapped.
TEST(SpellKitAgreementTest, FiveHundredEnglishWordsAsTheHunspellProgramJudgesThem)
{
    const std::string dic = "/usr/share/hunspell/en_US.dic";
    std::ifstream in(dic);
    ASSERT_TRUE(in) << dic << " is missing: install the package hunspell-en-us";
    std::vector<std::string> words;
    std::string line;
    // The first line of a .dic file is the number of entries, not a word.
    std::getline(in, line);
    for (int n = 0; std::getline(in, line) && words.size() < 250; ++n) {
        // Cuts off the affix flags after the slash. In a line without one, find gives npos and the
        // whole line is taken.
        std::string word = line.substr(0, line.find('/'));
        // Only every 97th line is tried, which spreads the sample over the file. Four letters at
        // least leave room for the damage done below, and plain ASCII letters keep encodings out
        // of the comparison.
        if (n % 97 != 0 || word.size() < 4 ||
            !std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
            continue;
        words.push_back(word);
    }
    ASSERT_EQ(words.size(), 250u);
    for (size_t i = 0; i < 250; ++i) {
        std::string w = words[i];
        // At an odd index "house" becomes "hose", at an even one "huose". The first is a word
        // again, so the damage doesn't settle what is right, and the program's verdict is used.
        if (i % 2)
            w.erase(w.size() / 2, 1);
        else
            std::swap(w[1], w[2]);
        words.push_back(w);
    }

    const std::string dir = testsupport::MakeTempDir("agree");
    std::string text;
    for (const std::string& w : words)
        text += w + "\n";
    testsupport::WriteFileText(dir + "/words.txt", text);
    // The program lists the words it rejects, one a line.
    testsupport::ScopedEnvironment env({{"PELBO_SPELL_WORDS", dir + "/words.txt"}});
    // Error messages are joined to the output, so that they show up in the failure text below.
    FILE* pipe = popen("hunspell -d /usr/share/hunspell/en_US -l < \"$PELBO_SPELL_WORDS\" 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads to the end before pclose, so the program is not cut off while it is still writing.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << "the program hunspell (package hunspell) failed: " << output;
    std::set<std::string> rejectedByProgram;
    std::istringstream lines(output);
    while (std::getline(lines, line))
        rejectedByProgram.insert(line);

    const int session = SpellKitOpenSession();
    ASSERT_GE(SpellKitOpenLex(session, dic), 0);
    // Without this option the kit passes words whose capitals are wrong, such as "paris", and
    // would differ from the program there.
    SpellKitSetOption(session, kSpellCaseSensitive, true);
    // Counted because agreement alone proves little: if both sides accepted everything, or
    // rejected everything, the loop would pass as well.
    int rejected = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string other;
        const bool ok = SpellKitCheckWord(session, words[i], other) == kSpellOk;
        EXPECT_EQ(ok, !rejectedByProgram.count(words[i])) << words[i];
        rejected += !ok;
    }
    SpellKitCloseSession(session);
    // Both sides of the comparison are there.
    EXPECT_GT(rejected, 100);
    EXPECT_LT(rejected, 400);
}

} // namespace
