#include "ui/find/TextSearcher.h"

#include "platform/CodePage.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct SearchCase {
    const char* pattern;
    const char* text;
    bool caseSensitive;
    bool found;
    size_t at;
};

TEST(TextSearcherTest, TableOfCases)
{
    const SearchCase cases[] = {
        {"abc", "xxABCxx", false, true, 2},
        {"abc", "xxABCxx", true, false, 0},
        {"ABC", "xxabcxx", false, true, 2},
        {"abc", "xxabcxx", true, true, 2},
        {"", "anything", false, false, 0},
        {"", "", true, false, 0},
        {"abcd", "abc", false, false, 0},
        {"abc", "abc", true, true, 0},
        {"abc", "xxxxabc", true, true, 4},
        {"aab", "aaab", true, true, 1},      // mismatch left of the last byte
        {"abab", "abaabab", true, true, 3},
        {"a", "bbbba", true, true, 4},
        {"xyz", "abcabcabc", false, false, 0},
        {"needle", "a needle and another needle", true, true, 2}, // first occurrence
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
        TextSearcher s(c.pattern, c.caseSensitive);
        size_t at = 12345;
        EXPECT_EQ(c.found, s.Find(c.text, at));
        if (c.found) {
            EXPECT_EQ(c.at, at);
        }
    }
}

TEST(TextSearcherTest, HighBytesFoldThroughTheAnsiCaseTable)
{
    if (platform::CodePage::Active().Number() != 1252)
        GTEST_SKIP() << "the table below is Windows-1252";
    // "\xC9" is E acute, "\xE9" e acute. As signed chars both are negative: they must
    // index the shift table as unsigned bytes.
    const std::string text = "caf\xE9 cr\xE8me";
    size_t at = 0;
    EXPECT_TRUE(TextSearcher("CAF\xC9", false).Find(text, at));
    EXPECT_EQ(0u, at);
    EXPECT_FALSE(TextSearcher("CAF\xC9", true).Find(text, at));
    EXPECT_TRUE(TextSearcher("CR\xC8ME", false).Find(text, at));
    EXPECT_EQ(5u, at);
    // A pattern whose bytes are all >= 0x80, in a text of such bytes.
    const std::string high = "\xFF\xFE\xC9\xE9\x80\xC9";
    EXPECT_TRUE(TextSearcher("\xE9\xE9\x80", false).Find(high, at));
    EXPECT_EQ(2u, at);
    EXPECT_FALSE(TextSearcher("\xE9\xE9\x80", true).Find(high, at));
}

// Under UTF-8 letters of two bytes match without case too: Cyrillic and Greek capitals
// differ from their small letters in the first byte as often as in the second.
TEST(TextSearcherTest, Utf8LettersMatchWithoutCase)
{
    testsupport::ScopedAnsiCodePage utf8(65001);
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e: \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 \xCE\xA3\xCE\x97\xCE\x9C\xCE\x91";
    size_t at = 0;
    EXPECT_TRUE(TextSearcher("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false).Find(text, at));
    EXPECT_EQ(at, 9u);
    EXPECT_FALSE(TextSearcher("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true).Find(text, at));
    EXPECT_TRUE(TextSearcher("\xCF\x83\xCE\xB7\xCE\xBC\xCE\xB1", false).Find(text, at));
    EXPECT_EQ(at, 22u);
    EXPECT_TRUE(TextSearcher("GR\xC3\x9C\xC3\x9F", false).Find(text, at));
    EXPECT_EQ(at, 0u);
}

TEST(TextSearcherTest, AgreesWithAPlainSearchOnRandomTexts)
{
    std::mt19937 rng(7);
    // A small alphabet with case pairs and high bytes makes partial matches common.
    const std::string alphabet = "abAB\xE9\xC9 ";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    const platform::CodePage& page = platform::CodePage::Active();
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 40, ' '), pattern(1 + rng() % 5, ' ');
        for (char& c : text) c = alphabet[pick(rng)];
        for (char& c : pattern) c = alphabet[pick(rng)];
        const bool cs = round % 2 == 0;
        std::string t = cs ? text : page.Lower(text), p = cs ? pattern : page.Lower(pattern);
        size_t expected = t.find(p);
        size_t at = 0;
        bool found = TextSearcher(pattern, cs).FindIn(text.data(), text.size(), at);
        ASSERT_EQ(expected != std::string::npos, found) << pattern << " in " << text;
        if (found) {
            ASSERT_EQ(expected, at) << pattern << " in " << text;
        }
    }
}

} // namespace
