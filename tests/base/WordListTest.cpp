/*
 * Checks how the list classes cut a text into items, find an item and join items again. One table
 * of cases holds a split and its expected items, and it is run twice, first in the starting locale
 * and then in a German one, to show that the locale changes nothing. A separate test covers the
 * search and the joining, where quotes must keep an address with a comma in one piece.
 */
#include "base/DelimitedList.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <functional>
#include <vector>

namespace {

typedef std::vector<std::string> Words;

struct SplitCase {
    const char* what;
    // Kept as a function so that the split happens anew on every pass, under the locale set at
    // that time. A stored result would test only the first one.
    std::function<TextItemList()> split;
    Words items;
};

const std::vector<SplitCase>& SplitCases()
{
    // Static, so the lambdas can use it without capturing it and it lives as long as the table.
    static const NonAlnumSeps nonAlnum;
    // Empty items differ by class. CsvList and DelimitedTextList keep one between two separators,
    // though CsvList adds none after a trailing comma. StrTokenizer treats a run of separators as
    // one, so a text of separators alone gives no items.
    static const std::vector<SplitCase> cases = {
        {"csv blank after comma", [] { return CsvList("a, b", true, false); }, {"a", "b"}},
        {"csv empty middle", [] { return CsvList("a,,b", true, false); }, {"a", "", "b"}},
        {"csv trailing comma", [] { return CsvList("a,", true, false); }, {"a"}},
        {"csv single blank", [] { return CsvList(" ", true, false); }, {""}},
        {"csv quoted name, quotes removed",
         [] { return CsvList("\"Doe, Jane\" <jane@x.org>, joe@y.org", true, false); },
         {"Doe, Jane <jane@x.org>", "joe@y.org"}},
        {"csv quoted name, quotes kept",
         [] { return CsvList("\"Doe, Jane\" <jane@x.org>, joe@y.org", true, true); },
         {"\"Doe, Jane\" <jane@x.org>", "joe@y.org"}},
        {"csv doubled quote", [] { return CsvList("\"say \"\"hi\"\"\",x", true, false); }, {"say \"hi\"", "x"}},
        {"csv doubled quote kept", [] { return CsvList("\"say \"\"hi\"\"\",x", true, true); },
         {"\"say \"\"hi\"\"\"", "x"}},
        {"csv first line only", [] { return CsvList("a,b\nc,d", true, false); }, {"a", "b"}},
        {"csv leading line feed", [] { return CsvList("\nc,d", true, false); }, {""}},
        {"csv 8-bit and blanks", [] { return CsvList("J\xFCrgen ,\xA0x", true, false); }, {"J\xFCrgen", "\xA0x"}},
        {"delimited at blanks", [] { return DelimitedTextList("Home Fax", ' ', false); }, {"Home", "Fax"}},
        {"delimited two blanks", [] { return DelimitedTextList("Home  Fax", ' ', false); }, {"Home", "", "Fax"}},
        {"delimited keeps no quotes", [] { return DelimitedTextList("\"a;b\";c", ';', true); }, {"a;b", "c"}},
        {"words at non-alphanumerics",
         [] {
             StrTokenizer words;
             words.Tokenize("Mary-Ann O'Neil", nonAlnum, false);
             return words;
         },
         {"Mary", "Ann", "O", "Neil"}},
        {"8-bit letters separate",
         [] {
             // Byte 0xFC is a letter in some 8-bit locales, so a test for letters that followed
             // the locale would keep this name whole.
             StrTokenizer words;
             words.Tokenize("J\xFCrgen M\xFCller", nonAlnum, true);
             return words;
         },
         {"J", "rgen", "M", "ller"}},
        {"words at a set, blanks before a word skipped", [] { return StrTokenizer(" \t a b;;c \n", ";", true); },
         {"a b", "c \n"}},
        {"blanks kept without skipping", [] { return StrTokenizer(" a;", ";", false); }, {" a"}},
        {"no-break space is no blank", [] { return StrTokenizer("\xA0x", ";", true); }, {"\xA0x"}},
        {"only separators", [] { return StrTokenizer("-::.", "-:.", false); }, {}},
    };
    return cases;
}

// The locale argument only labels failures; the caller must have set the locale already.
void CheckSplits(const char* locale)
{
    for (const SplitCase& c : SplitCases()) {
        TextItemList list = c.split();
        EXPECT_EQ(Words(list.begin(), list.end()), c.items) << c.what << " (" << locale << ")";
    }
}

// The lists cut texts the same whatever locale the process runs in: word
// characters and white space are ASCII ones.
TEST(WordLists, SplitAlikeInTheCAndAGermanLocale)
{
    CheckSplits("C");
    // Stays in force until the test ends, so the plain pass has to come before it.
    testsupport::ScopedGermanLocale german;
    ASSERT_TRUE(german.Ok()) << "no German locale";
    CheckSplits("de_DE");
}

TEST(WordLists, FindIgnoresCaseAndJoinKeepsAddressesWhole)
{
    StrTokenizer words("Work;HOME", ";", false);
    EXPECT_EQ(words.FindNoCase("home"), 1);
    // Only a whole item matches, not the beginning of one.
    EXPECT_EQ(words.FindNoCase("hom"), -1);

    // The quotes are kept here, so the comma inside the name cannot be taken for a separator when
    // the joined text is split again.
    CsvList addresses("\"Doe, Jane\" <jane@x.org> ,  joe@y.org", true, true);
    EXPECT_EQ(addresses.JoinWithCommas(), "\"Doe, Jane\" <jane@x.org>,joe@y.org");
    // The empty list keeps the default options: quotes honoured and removed.
    CsvList empty;
    EXPECT_EQ(empty.JoinWithCommas(), "");
    empty.push_back("a,b");
    // One item must come back as one: joined without quotes, a,b would split into two.
    EXPECT_EQ(CsvList(empty.JoinWithCommas(), true, false).size(), 1u);
}

} // namespace
