/*
 * Checks the text helpers: trimming, escaping, case changes, names and keys, searching, replacing,
 * sorting and shortening. Most tests run small tables of inputs and expected results, chosen at
 * the edges: empty or null text, a lone quote, a match at the end. Bytes from 0x80 up are read by
 * the ANSI code page, so some tests switch it to UTF-8 for the rest of a scope and repeat the
 * check with characters of two bytes.
 */
#include "base/StringUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringUtil, TrimAndUnquote)
{
    EXPECT_EQ("a b", Trim(" \t\r\na b\n "));
    EXPECT_EQ("", Trim(" \t "));
    char buf[] = "  x y \r\n";
    EXPECT_STREQ("x y", TrimInPlace(buf));
    // The end is cut in the buffer itself, but the front is only skipped: the result points at buf
    // + 2. The caller must keep buf and not treat the result as the start of it.
    EXPECT_STREQ("  x y", buf);

    EXPECT_EQ("abc", Unquote("\"abc\""));
    EXPECT_EQ("abc", Unquote("\"abc"));
    EXPECT_EQ("abc", Unquote("abc\""));
    EXPECT_EQ("", Unquote("\""));
    // At most one quote goes from each end, so three quotes leave one.
    EXPECT_EQ("\"", Unquote("\"\"\""));

    char tail[] = "name.,;.";
    EXPECT_STREQ("name", TrimTrailingChars(tail, ".,;"));
    char all[] = "...";
    EXPECT_STREQ("", TrimTrailingChars(all, "."));
}

TEST(StringUtil, SixteenAtATimeCoversEveryCharacterOnce)
{
    // A text shorter than sixteen is left whole to the caller; a longer one is covered
    // to its last character, the tail by a block that ends with the text.
    const struct {
        size_t length;
        std::vector<size_t> starts;
    } cases[] = {{0, {}}, {15, {}}, {16, {0}}, {17, {0, 1}}, {32, {0, 16}}, {45, {0, 16, 29}}};
    for (const auto& c : cases) {
        std::vector<size_t> starts;
        std::vector<int> seen(c.length);
        // For length 45 the blocks start at 0, 16 and 29, because a third full step would end at
        // 48. Characters 29 to 31 are then visited twice, so a callback must give the right result
        // when it sees a character again.
        const size_t covered = ForEachSixteen(c.length, [&](size_t at) {
            starts.push_back(at);
            for (size_t k = at; k < at + 16; ++k)
                ++seen.at(k);
        });
        EXPECT_EQ(c.starts, starts) << c.length;
        EXPECT_EQ(c.length < 16 ? 0 : c.length, covered) << c.length;
        for (size_t k = 0; k < covered; ++k)
            EXPECT_GE(seen[k], 1) << c.length << " at " << k;
    }
}

TEST(StringUtil, EscapingAndCharacters)
{
    EXPECT_EQ("a&lt;b&amp;&quot;c&quot;&gt;'", EscapeHtml("a<b&\"c\">'"));
    EXPECT_EQ(3u, CountChar("a,b,,c", ','));
    EXPECT_EQ("a_b_c", ReplaceChar("a b c", ' ', '_'));
    // The literal is split because the c would otherwise be read as another hex digit of \x01.
    EXPECT_EQ("ab  c  ", MakePrintable("ab\t\x01" "c\xE9\x7F\n"));
    EXPECT_TRUE(EmptyString().empty());
    EXPECT_EQ(&EmptyString(), &EmptyString());
}

TEST(StringUtil, CaseChangesFollowTheCodePage)
{
    EXPECT_EQ("ABC \xC9T\xC9 1", ToUpper("abc \xE9t\xE9 1"));
    EXPECT_EQ("abc \xE9t\xE9 1", ToLower("ABC \xC9T\xC9 1"));
    EXPECT_EQ("\xC9l\xE8ve", CapitalizeWord("\xE9L\xC8VE"));
    EXPECT_EQ("", CapitalizeWord(""));
    // Under UTF-8 a character of two bytes changes case whole.
    testsupport::ScopedAnsiCodePage utf8(65001);
    EXPECT_EQ("\xC3\x89l\xC3\xA8ve", CapitalizeWord("\xC3\xA9L\xC3\x88VE"));
    // Lowering the second letter turns D0 A0 into D1 80. Both bytes change, so a byte-by-byte
    // conversion could not pass.
    EXPECT_EQ("\xD0\x9F\xD1\x80\xD0\xB8", CapitalizeWord("\xD0\xBF\xD0\xA0\xD0\x98"));
    EXPECT_EQ("ABC \xC3\x89T\xC3\x89", ToUpper("abc \xC3\xA9t\xC3\xA9"));
}

TEST(StringUtil, XmlAndSafeNames)
{
    // The XML name puts an underscore in place of each unfit character and an x in front of a
    // leading digit or an empty name. The safe name drops such characters instead, so different
    // inputs can give the same name. Both are in lower case.
    struct Case {
        const char* in;
        const char* xml;
        const char* safe;
    } cases[] = {
        {"2nd Name", "x2nd_name", "2nd name"},
        {"Gr\xF6\xDF" "e", "gr__e", "gre"},
        {"", "x", ""},
        {"Col-1_a", "col-1_a", "col-1_a"},
        {"C:\\Temp\\A*B.txt", "c__temp_a_b_txt", "ctempab.txt"},
        {"a(b)+c,d=e|f\"g", "a_b__c_d_e_f_g", "abcdefg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.xml, MakeXmlName(c.in));
        EXPECT_EQ(c.safe, MakeSafeName(c.in));
    }
    for (int b = 0; b < 256; ++b) {
        // The char may be negative from 128 up, so the ranges below are tested on the int.
        const char c = char(b);
        const bool unsafe = b < 32 || b >= 127 || std::string("\"()*+,/:<=>?|").find(c) != std::string::npos;
        EXPECT_EQ(unsafe, IsUnsafeNameChar(c)) << b;
    }
}

TEST(StringUtil, HostKeys)
{
    EXPECT_EQ("news.example.org-119", MakeHostKey("News.Example.org", 119));
    // A null or empty host becomes localhost. A null or empty second part leaves out the hyphen as
    // well.
    EXPECT_EQ("localhost-2", MakeHostKey(nullptr, 2));
    EXPECT_EQ("localhost", MakeHostKey("", nullptr));
    EXPECT_EQ("mail.example.org-pop", MakeHostKey("mail.example.org", "POP"));
    EXPECT_EQ("mail.example.org", MakeHostKey("mail.example.org", ""));
    EXPECT_EQ("ab-c", MakeHostKey("a:b", "c/"));
}

TEST(StringUtil, SearchIgnoringCase)
{
    const char* text = "Hello W\xC9rld";
    EXPECT_EQ(text + 6, StrIStr(text, "w\xE9R"));
    EXPECT_EQ(nullptr, StrIStr(text, "xyz"));
    EXPECT_EQ(text, StrIStr(text, ""));
    // An empty pattern matches at the start of a text, except when the text is empty too.
    EXPECT_EQ(nullptr, StrIStr("", ""));
    EXPECT_EQ(nullptr, StrIStr("ab", "abc"));
    {
        // Under UTF-8 the folded characters are whole: the match is found at its byte.
        testsupport::ScopedAnsiCodePage utf8(65001);
        const char* greek = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\x9A\xCE\x9F\xCE\xA3\xCE\x9C\xCE\x95";
        // Eight letters of two bytes and a blank come first: 8 * 2 + 1 = 17. The sigma is CE A3 in
        // the text and CF 83 in the pattern, so even the lead bytes differ.
        EXPECT_EQ(greek + 17, StrIStr(greek, "\xCE\xBA\xCE\xBF\xCF\x83\xCE\xBC"));
        EXPECT_EQ(nullptr, StrIStr(greek, "\xCE\xBA\xCE\xB1\xCF\x83"));
    }

    EXPECT_EQ(0, FindNoCaseFrom("abcABC", "ABC", 0));
    EXPECT_EQ(3, FindNoCaseFrom("abcABC", "abc", 1));
    EXPECT_EQ(-1, FindNoCaseFrom("abcABC", "abc", 4));
    // The start equals the length here, and then even an empty pattern is not found; at 2, the
    // last character, it is.
    EXPECT_EQ(-1, FindNoCaseFrom("abc", "", 3));
    EXPECT_EQ(2, FindNoCaseFrom("abc", "", 2));
}

TEST(StringUtil, ReplaceAll)
{
    // The search goes on behind each replacement. "aaa" gives "ba" as the matches do not overlap,
    // and "ab" gives "aab" without the new a's being replaced again. An empty pattern replaces
    // nothing.
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        bool ignoreCase;
        const char* result;
        bool replaced;
    } cases[] = {
        {"aaa", "aa", "b", false, "ba", true},
        {"aaa", "", "b", false, "aaa", false},
        {"abc", "x", "y", false, "abc", false},
        {"Foo foo FOO", "foo", "bar", true, "bar bar bar", true},
        {"Foo foo FOO", "foo", "bar", false, "Foo bar FOO", true},
        {"ab", "a", "aa", false, "aab", true},
        {"xAx", "a", "", true, "xx", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string("/") + c.pattern);
        // Starts as the opposite of the expected value, so a call that leaves the flag unset
        // fails.
        bool replaced = !c.replaced;
        EXPECT_EQ(c.result, ReplaceAll(c.text, c.pattern, c.replacement, c.ignoreCase, &replaced));
        EXPECT_EQ(c.replaced, replaced);
    }
}

TEST(StringUtil, CompareNumberFirst)
{
    // Each text sorts before the next.
    const std::vector<const char*> order = {"2", "9", "010c", "10", "10a", "10B", "abc", "Abd"};
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(-1, CompareNumberFirst(order[i], order[i + 1]));
        EXPECT_EQ(1, CompareNumberFirst(order[i + 1], order[i]));
    }
    EXPECT_EQ(0, CompareNumberFirst("10ABC", "10abc"));
    // Twenty nines do not fit in 64 bits but must still count as a number.
    EXPECT_EQ(-1, CompareNumberFirst("99999999999999999999", "x"));
}

TEST(StringUtil, EllipsizeTextCutsWordsAtTheMiddle)
{
    int p = -1;
    // p carries the marker's position from one call to the next, with -1 for none. The next call
    // takes the old marker out at p before it cuts again, so text and p must be passed on
    // together.
    std::string t = EllipsizeText("The quick brown fox jumps", p);
    EXPECT_EQ("The quick. . . fox jumps", t);
    EXPECT_EQ(9, p);
    t = EllipsizeText(t, p);
    EXPECT_EQ("The quick. . . jumps", t);
    EXPECT_EQ(9, p);

    p = -1;
    EXPECT_EQ(". . .h", EllipsizeText("abcdefgh", p));
    EXPECT_EQ(0, p);

    // Five characters left once the old marker is gone: no new marker.
    p = 2;
    EXPECT_EQ("abcde", EllipsizeText("ab. . .cde", p));
    // p keeps its old value although the marker is gone, so p alone does not prove that there is
    // one.
    EXPECT_EQ(2, p);
    p = -1;
    EXPECT_EQ("abc", EllipsizeText("abc", p));
    EXPECT_EQ(-1, p);

    // A label shortens until it fits: after the first round (which adds the marker)
    // every round gets shorter, and the text holds one marker where p says.
    p = -1;
    std::string label = EllipsizeText("one two three four five six seven eight nine ten", p);
    EXPECT_EQ("one two three four five. . . seven eight nine ten", label);
    while (label.size() > 12) {
        const std::string next = EllipsizeText(label, p);
        // ASSERT ends the test here; with EXPECT a round that does not shorten the label could
        // loop forever.
        ASSERT_LT(next.size(), label.size());
        EXPECT_EQ(next.find(EllipsisMarker()), size_t(p));
        label = next;
    }
}

} // namespace
