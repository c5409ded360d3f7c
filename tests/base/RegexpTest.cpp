#include "base/Regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

struct Group {
    int n;
    int32_t start;
    int32_t length;
};

struct MatchCase {
    const char* pattern;
    const char* text;
    int32_t start;  // -1: no match
    int32_t length;
    std::vector<Group> groups = {};
};

void Check(const MatchCase& c, bool recordGroups = true)
{
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " text " + c.text);
    Regexp re(c.pattern, recordGroups);
    ASSERT_TRUE(re.IsCompiled());
    if (c.start < 0) {
        EXPECT_FALSE(re.Match(c.text));
        return;
    }
    ASSERT_TRUE(re.Match(c.text));
    EXPECT_EQ(c.start, re.MatchStart(0));
    EXPECT_EQ(c.length, re.MatchLength(0));
    for (const Group& g : c.groups) {
        SCOPED_TRACE(g.n);
        EXPECT_EQ(g.start, re.MatchStart(g.n));
        if (g.start >= 0)
            EXPECT_EQ(g.length, re.MatchLength(g.n));
        else
            EXPECT_EQ(-1, re.MatchEnd(g.n));
    }
}

} // namespace

TEST(Regexp, Classes)
{
    const MatchCase cases[] = {
        {"[a-]", "xa", 1, 1},
        {"[a-]", "x-", 1, 1},
        {"[a-]", "xb", -1, 0},
        {"[]x]", "a]", 1, 1},
        {"[]x]", "ax", 1, 1},
        {"[^]x]", "]xq", 2, 1},
        {"[-a]", "b-", 1, 1},
        {"[^0-9]", "12a3", 2, 1},
        {"[a-z]+", "12abc3", 2, 3},
        {"[a-cx-z]+", "dabyzq", 1, 4},
        {"[a-a]", "ba", 1, 1},
        {"[\\]]", "a]", 1, 1},
        {"[\\t]", "x\t", 1, 1},
        {"[\\n\\r]+", "a\r\nb", 1, 2},
        {"[\\-x]", "a-", 1, 1},
        {"[^a]", "a", -1, 0},       // a class never matches the end of the text
        {"[\x80-\xff]", "a\xe9", 1, 1},
        {".", "", -1, 0},
    };
    for (const MatchCase& c : cases)
        Check(c);
}

TEST(Regexp, LiteralsAndEscapes)
{
    const MatchCase cases[] = {
        {"abc", "xxabcabc", 2, 3},
        {"abc", "ab", -1, 0},
        {"\\.", "ab.c", 2, 1},
        {"a.c", "a.c", 0, 3},
        {"a\\tb", "xa\tb", 1, 3},
        {"a\\nb", "a\nb", 0, 3},
        {"\\(x\\)", "a(x)", 1, 3},
        {"\\q", "q", 0, 1},
        {"a{2}-]", "a{2}-]", 0, 6},  // '{', '}', '-' and ']' are literal characters
        {"\xe9t\xe9", "d\xe9t\xe9", 1, 3},
    };
    for (const MatchCase& c : cases)
        Check(c);
}

TEST(Regexp, AlternationAndGroups)
{
    const MatchCase cases[] = {
        {"cat|dog", "hotdog", 3, 3},
        {"a|ab", "ab", 0, 1},                  // the first alternative that matches wins
        {"(a|ab)c", "abc", 0, 3, {{1, 0, 2}}}, // a later alternative after backtracking
        {"(a)|(b)", "b", 0, 1, {{1, -1, 0}, {2, 0, 1}}},
        {"x(a|)y", "xy", 0, 2, {{1, 1, 0}}},
        {"a(b)*", "abbb", 0, 4, {{1, 3, 1}}},  // the last repetition's offsets
        {"a(b)*", "ac", 0, 1, {{1, -1, 0}}},
        {"(x(y)z)+", "axyzxyz", 1, 6, {{1, 4, 3}, {2, 5, 1}}},
        {"((a)(b))", "ab", 0, 2, {{1, 0, 2}, {2, 0, 1}, {3, 1, 1}}},
        {"(^|[ \t])([a-zA-Z0-9_\\+\\-]+(\\.[a-zA-Z0-9_\\+\\-]+)+)($|[ \t])", "see www.example.com now", 3, 17,
         {{1, 3, 1}, {2, 4, 15}, {3, 15, 4}, {4, 19, 1}}},
        {"(ab)*c", "xababc", 1, 5, {{1, 3, 2}}},
        {"(ab)*c", "xc", 1, 1, {{1, -1, 0}}},
        {"b|", "abc", 0, 0},
    };
    for (const MatchCase& c : cases)
        Check(c);
}

TEST(Regexp, Repetition)
{
    const MatchCase cases[] = {
        // A repeat applies to the whole run of literal characters before it: "ab*"
        // is (ab)*, which matches the empty string at the first position tried.
        {"ab*", "xababy", 0, 0},
        {"ab*", "ac", 0, 0},
        {"xab*y", "xababy", 5, 1},             // (xab)*y
        {"x(ab)*y", "xababy", 0, 6},
        {"ab+", "xababy", 1, 4},
        {"ab?c", "c", 0, 1},
        {"a(b)*", "xabby", 1, 3, {{1, 3, 1}}},
        {"a+", "baaa", 1, 3},
        {"ba?c", "bc", 1, 1},                  // (ba)?c
        {"ba?c", "bac", 0, 3},
        {"b(a)?c", "bc", 0, 2, {{1, -1, 0}}},
        {"a.*b", "axbxbc", 0, 5},              // greedy
        {"a*ab", "aaab", 0, 4},                // gives back what the rest needs
        {"x[0-9]*[0-9]", "x123", 0, 4},
        {"[0-9]+/[0-9]+", "part 03/12.", 5, 5},
        {"<.+@.+>", "From: <a@b> x", 6, 5},
        {"(a|b)*c", "ababx", -1, 0},
    };
    for (const MatchCase& c : cases)
        Check(c);
}

TEST(Regexp, Anchors)
{
    const MatchCase cases[] = {
        {"^abc", "abcx", 0, 3},
        {"^abc", "xabc", -1, 0},
        {"abc$", "abcabc", 3, 3},
        {"abc$", "abcx", -1, 0},
        {"^$", "", 0, 0},
        {"$", "abc", 3, 0},
        {"^(- )?--( )?$", "-- ", 0, 3, {{1, -1, 0}, {2, 2, 1}}},
        {"a|^b", "cb", -1, 0},
        {"(^|x)y", "zxy", 1, 2},
        {"\\.txt$", "a.txt.bak", -1, 0},
    };
    for (const MatchCase& c : cases)
        Check(c);
}

TEST(Regexp, SyntaxErrors)
{
    const char* bad[] = {
        "a**", "*a", "+", "?", "a|*b", "(*)", "a?*", "a+?",
        "(a", "a)", "((a)", "a\\", "[a\\", "[z-a]", "[abc", "[]", "[^]",
        "(a*)*",  // a repeated atom that could match the empty string
        "(^)+", "(a|)*", "(b?)+",
    };
    for (const char* pattern : bad) {
        SCOPED_TRACE(pattern);
        Regexp re(pattern);
        EXPECT_FALSE(re.IsCompiled());
        EXPECT_FALSE(re.Match("a"));
    }
    Regexp re;
    EXPECT_FALSE(re.Compile(nullptr));
    EXPECT_TRUE(Regexp("(a?)").IsCompiled());
    EXPECT_TRUE(Regexp("(a?)?").IsCompiled());
}

TEST(Regexp, GroupCountAndProgramSize)
{
    const char* ten = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)";
    EXPECT_FALSE(Regexp(ten, true).IsCompiled());
    EXPECT_TRUE(Regexp("(a)(b)(c)(d)(e)(f)(g)(h)(i)", true).IsCompiled());
    Regexp unrecorded(ten, false);
    ASSERT_TRUE(unrecorded.IsCompiled());
    ASSERT_TRUE(unrecorded.Match("xabcdefghij"));
    EXPECT_EQ(1, unrecorded.MatchStart(0));
    EXPECT_EQ(-1, unrecorded.MatchStart(1));  // groups are not recorded

    EXPECT_TRUE(Regexp(std::string(30000, 'a').c_str()).IsCompiled());
    EXPECT_FALSE(Regexp(std::string(32767, 'a').c_str()).IsCompiled());
    // Deep nesting fails on the program's size, not on the stack.
    std::string nested(100000, '(');
    nested += 'a';
    nested.append(100000, ')');
    EXPECT_FALSE(Regexp(nested.c_str(), false).IsCompiled());
}

TEST(Regexp, CompileReplacesTheProgram)
{
    Regexp re;
    EXPECT_FALSE(re.Match("abc"));  // never compiled
    EXPECT_FALSE(re.Match(nullptr));
    ASSERT_TRUE(re.Compile("b"));
    EXPECT_TRUE(re.Match("abc"));
    EXPECT_FALSE(re.Compile("(b"));
    EXPECT_FALSE(re.Match("abc"));  // a failed compile leaves nothing behind
    ASSERT_TRUE(re.Compile("c$"));
    ASSERT_TRUE(re.Match("abc"));
    EXPECT_EQ(2, re.MatchStart(0));
}

TEST(Regexp, MustContainTextStillFindsTheMatch)
{
    // Patterns that start with an optional piece are checked for their longest
    // literal first.
    const MatchCase cases[] = {
        {"x*abc", "zzab", -1, 0},
        {"x*abc", "zzabc", 2, 3},
        {"(x)?ab|c", "zc", 1, 1},  // two alternatives: no must-contain text
        {"a?bc.de", "a bcXde", 2, 5},
    };
    for (const MatchCase& c : cases)
        Check(c);
}

TEST(Regexp, HostilePatternsAndLongTextsFinish)
{
    // Nested repeats over a text that almost matches: without cutting off repeated
    // states this backtracks about 2^40 times.
    std::string text(40, 'a');
    Check({"(a+)+b", text.c_str(), -1, 0});
    Check({"(a|a)*b", (text + "xb").c_str(), 41, 1});
    text += "xaab";
    Check({"(a+)+b", text.c_str(), 41, 3, {{1, 41, 2}}});
    Check({"(a|aa)+b", text.c_str(), 41, 3, {{1, 42, 1}}});

    // A long loop runs without deep recursion.
    std::string pairs;
    for (int i = 0; i < 50000; ++i)
        pairs += "ab";
    pairs += "c";
    Check({"(ab)*c", pairs.c_str(), 0, 100001, {{1, 99998, 2}}});
}

TEST(Regexp, CutOffStatesNeverHideALaterMatch)
{
    // Enough failed tries before the match that repeated states are being cut off;
    // the node after each repeat is an alternative, reached from the repeat's tries.
    std::string text(200, 'a');
    Check({"a*b?c", (text + "dc").c_str(), 201, 1});
    Check({"a*(bc)*c", (text + "dc").c_str(), 201, 1, {{1, -1, 0}}});
    Check({"a*(bc)*c", (text + "dbcbcc").c_str(), 201, 5, {{1, 203, 2}}});
}

TEST(Regexp, StepLimitEndsALongSearchAsNoMatch)
{
    // Every '<' starts a try that scans to the end of the text and gives the scan back
    // byte by byte: quadratic in the text, and no match anywhere.
    std::string hostile;
    while (hostile.size() < 16384)
        hostile += "<ab:";
    Regexp limited("<[a-z]+:[^>]*>");
    limited.SetStepLimit(100000);
    EXPECT_FALSE(limited.Match(hostile.c_str()));
    EXPECT_TRUE(limited.StepLimitReached());

    // The same expression finds a match that needs few steps, and the flag clears.
    EXPECT_TRUE(limited.Match("see <ab:cd> here"));
    EXPECT_FALSE(limited.StepLimitReached());
    EXPECT_EQ(4, limited.MatchStart(0));

    // Without a limit the long search still ends, with the same answer.
    Regexp unlimited("<[a-z]+:[^>]*>");
    EXPECT_FALSE(unlimited.Match(hostile.substr(0, 2000).c_str()));
    EXPECT_FALSE(unlimited.StepLimitReached());
}

TEST(Regexp, ClassesStepOverDoubleByteCharacters)
{
    // In Shift-JIS 0x82 starts a two-byte character; 0xA0 and 0x5C can be its
    // second byte. The code page is chosen once per process, so this runs in a
    // fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("PELBO_ACP", "932", 1);
            Regexp one("[^a]");
            bool ok = one.Match("\x82\xA0" "a") && one.MatchStart(0) == 0 && one.MatchLength(0) == 2;
            // Giving back one repetition gives back a whole character.
            Regexp back("[^x]+a");
            ok = ok && back.Match("\x82\xA0" "a") && back.MatchStart(0) == 0 && back.MatchLength(0) == 3;
            Regexp trail("[^x]*\\\\");
            ok = ok && trail.Match("\x82\x5C" "\x82\x5C") && trail.MatchStart(0) == 1;
            // '.' is one byte.
            Regexp any("^.a");
            ok = ok && !any.Match("\x82\xA0" "a");
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
