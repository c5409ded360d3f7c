/*
 * Feeds search texts to a parser and checks which group names the analyzer it fills then matches,
 * or which terms and postfix program it holds. Every parser is built on its own analyzer, and
 * ParseInto must succeed before Match, Terms or Program is asked for a result. The fixture's
 * strings supply the operator words and the error text, so they must be in place before a query is
 * parsed.
 */
#include "groups/GroupFilter.h"

#include "base/LanguageWords.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The operator words and the error text of the user's language.
class GroupFilterTest : public ::testing::Test {
protected:
    // WORD_OR differs from English on purpose of the cases below: "alt ou misc" can only act as an
    // OR if the parser reads the word from these strings.
    testsupport::ScopedStrings strings{{{WORD_AND, "and"},
                                        {WORD_OR, "ou"},
                                        {WORD_NOT, "not"},
                                        {MSG_GROUP_QUERY_ERROR, "The search text has an error."}}};

    std::vector<std::string> Matching(const std::string& query, const std::vector<std::string>& names)
    {
        GroupExpnAnalyzer analyzer;
        GFLTParser parser(analyzer);
        std::string error;
        // A gtest ASSERT can only return from a void function, so this helper uses EXPECT and goes
        // on to the loop even when the parse fails.
        EXPECT_TRUE(parser.ParseInto(query, error)) << query << ": " << error;
        // Hits keep the order of names, and the vectors are compared in order, so an expected list
        // must follow the same order.
        std::vector<std::string> found;
        for (const std::string& name : names)
            if (analyzer.Match(name))
                found.push_back(name);
        return found;
    }
};

using Names = std::vector<std::string>;

TEST_F(GroupFilterTest, QueriesSelectTheirGroups)
{
    const Names names = {"comp.lang.c",        "alt.comp",         "computer",         "misc.a+b",
                         "alt.binaries.pictures", "pictures.binaries.x", "alt.pictures", "rec.\xC9t\xE9",
                         "rec.\xE9t\xE9",      "Comp.Lang.C++", "x.a.a.b"};
    // A "!" before words joined without an operator negates them together: "! binaries pictures"
    // drops the two names holding both words but keeps alt.pictures, which holds one. In "!alt |
    // comp" the second half brings back alt.comp, which "!alt" had dropped.
    struct Case {
        const char* query;
        Names expected;
    } cases[] = {
        {"comp", {"comp.lang.c", "alt.comp", "Comp.Lang.C++"}},
        {"comp*", {"comp.lang.c", "alt.comp", "computer", "Comp.Lang.C++"}},
        {".lang", {"comp.lang.c", "Comp.Lang.C++"}},
        {"lang.", {"comp.lang.c", "Comp.Lang.C++"}},
        {"\"a+b\"", {"misc.a+b"}},
        {"a+b", {"misc.a+b", "x.a.a.b"}},  // the words a and b
        {"binaries pictures", {"alt.binaries.pictures", "pictures.binaries.x"}},
        {"!alt", {"comp.lang.c", "computer", "misc.a+b", "pictures.binaries.x", "rec.\xC9t\xE9", "rec.\xE9t\xE9",
                  "Comp.Lang.C++", "x.a.a.b"}},
        {"!alt | comp", {"comp.lang.c", "alt.comp", "computer", "misc.a+b", "pictures.binaries.x",
                         "rec.\xC9t\xE9", "rec.\xE9t\xE9", "Comp.Lang.C++", "x.a.a.b"}},
        {"! binaries pictures", {"comp.lang.c", "alt.comp", "computer", "misc.a+b", "alt.pictures",
                                 "rec.\xC9t\xE9", "rec.\xE9t\xE9", "Comp.Lang.C++", "x.a.a.b"}},
        {"\"\" comp", {"comp.lang.c", "alt.comp", "Comp.Lang.C++"}},
        {"(alt & pictures) | misc", {"misc.a+b", "alt.binaries.pictures", "alt.pictures"}},
        {"alt ou misc", {"alt.comp", "misc.a+b", "alt.binaries.pictures", "alt.pictures"}},
        {"alt OU* comp", {}},  // a prefix word is never an operator
        // A boundary may fall on a character that also stands in the pattern.
        {"\"a.b\"", {"x.a.a.b"}},
        {"a.b", {"x.a.a.b"}},
        // A dotted run is one word too: the start of a name's part needs the star.
        {"binaries.pic", {}},
        {"binaries.pic*", {"alt.binaries.pictures"}},
        // The query is lowered by the code page, the names by ASCII rules only.
        {"\xC9t\xE9", {"rec.\xE9t\xE9"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Matching(c.query, names), c.expected) << c.query;
    }
}

TEST_F(GroupFilterTest, OuPrefixIsATermJoinedByTheImplicitAnd)
{
    GroupExpnAnalyzer analyzer;
    GFLTParser parser(analyzer);
    std::string error;
    ASSERT_TRUE(parser.ParseInto("a ou* b", error));
    ASSERT_EQ(analyzer.Terms().size(), 3u);
    // The star is gone and the pattern starts with "$". Had "ou*" been read as the operator, there
    // would be two terms and "a.b" would match below.
    EXPECT_EQ(analyzer.Terms()[1].pattern, "$ou");
    EXPECT_TRUE(analyzer.Match("a.b.outer"));
    EXPECT_FALSE(analyzer.Match("a.b"));
}

TEST_F(GroupFilterTest, BrokenQueriesFailWithTheErrorText)
{
    // Words may stand side by side, but bracketed groups may not, so "(a) (b)" fails. An empty
    // phrase fails alone, although the table above accepts it beside "comp".
    for (const char* query : {"", "alt ! comp", "alt not comp", "(a) (b)", "a &", "| a", "((a)", "\"\""}) {
        GroupExpnAnalyzer analyzer;
        GFLTParser parser(analyzer);
        std::string error;
        EXPECT_FALSE(parser.ParseInto(query, error)) << query;
        EXPECT_EQ(error, "The search text has an error.") << query;
    }
    GroupExpnAnalyzer analyzer;
    GFLTParser parser(analyzer);
    std::string error;
    // The 200 opening and 200 closing brackets balance, so the size of the query makes it fail,
    // not a missing bracket as in "((a)".
    std::string deep(200, '(');
    deep += 'a';
    deep.append(200, ')');
    EXPECT_FALSE(parser.ParseInto(deep, error));
    EXPECT_EQ(error, "The search text has an error.");
    // The same parser compiles again after a failure.
    EXPECT_TRUE(parser.ParseInto("comp", error));
    EXPECT_TRUE(analyzer.Match("comp.lang"));
}

TEST_F(GroupFilterTest, ProgramIsPostfix)
{
    GroupExpnAnalyzer analyzer;
    GFLTParser parser(analyzer);
    std::string error;
    ASSERT_TRUE(parser.ParseInto("a b | !c & d", error));
    std::string program;
    // Terms print as their index and operators as their character. For "a b | !c & d" the implicit
    // AND gives 01&, then 2! negates c before 3& joins d, and | comes last. Nothing separates the
    // items, so this stays readable only below eleven terms.
    for (const GroupExpnItem& item : analyzer.Program())
        program += item.kind == GroupExpnItem::TERM ? std::to_string(item.value) : std::string(1, char(item.value));
    EXPECT_EQ(program, "01&2!3&|");
}

} // namespace

namespace {

TEST_F(GroupFilterTest, LongPhrasesMatchToo)
{
    // The second name has 71 x's in a row, so the phrase lacks a word boundary on one side and
    // must not match. The third name is the phrase alone, bounded by the ends of the string.
    const std::string phrase(70, 'x');
    EXPECT_EQ(Matching("\"" + phrase + "\" | none", {"a " + phrase + " b", "a " + phrase + "x b", phrase}),
              (Names{"a " + phrase + " b", phrase}));
}

} // namespace
