#include "platform/CodePage.h"
#include "platform/EditControl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using platform::CodePage;

namespace {
const CodePage& Page(unsigned n)
{
    const CodePage* page = CodePage::ForNumber(n);
    if (!page)
        throw std::runtime_error("no code page");
    return *page;
}
} // namespace

TEST(CodePage, Windows1252TableAndRoundTrip)
{
    const CodePage& cp = Page(1252);
    EXPECT_TRUE(cp.IsSingleByte());
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    std::u16string wide = cp.ToUtf16(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0x80], 0x20AC);
    EXPECT_EQ(wide[0x9F], 0x0178);
    EXPECT_EQ(wide[0xE9], 0x00E9);
    for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})  // as Windows maps them
        EXPECT_EQ(wide[undefined], char16_t(undefined));
    EXPECT_EQ(cp.FromUtf16(wide), all);
    EXPECT_EQ(cp.FromUtf8(cp.ToUtf8(all)), all);
    EXPECT_EQ(cp.ToUtf8("\x80 caf\xE9"), "\xE2\x82\xAC caf\xC3\xA9");
    // Characters outside the page, a surrogate pair counting as one.
    EXPECT_EQ(cp.FromUtf16(u"a\u0410b\U0001F600c"), "a?b?c");
    EXPECT_EQ(cp.FromUtf8("\xD0\x90"), "?");
}

TEST(CodePage, Windows1252Case)
{
    const CodePage& cp = Page(1252);
    struct Case {
        unsigned char upper, lower;
    } pairs[] = {{'A', 'a'}, {'Z', 'z'}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}, {0xC0, 0xE0}, {0xDE, 0xFE}};
    for (auto p : pairs) {
        EXPECT_EQ(cp.ToLower(p.upper), p.lower) << int(p.upper);
        EXPECT_EQ(cp.ToUpper(p.lower), p.upper) << int(p.lower);
    }
    for (int alone : {0xB5, 0xDF, 0xD7, 0xF7, 0x83, int('@'), int('[')}) {  // no partner in the page
        EXPECT_EQ(cp.ToLower((unsigned char)alone), alone);
        EXPECT_EQ(cp.ToUpper((unsigned char)alone), alone);
    }
    EXPECT_EQ(cp.Lower("\xC9T\xC9 \x8A"), "\xE9t\xE9 \x9A");
    EXPECT_EQ(cp.Upper("stra\xDF" "e"), "STRA\xDF" "E");
}

TEST(CodePage, OtherSingleBytePagesThroughIconv)
{
    const CodePage& cyr = Page(1251);
    EXPECT_EQ(cyr.ToUtf16("\xC0\xFF"), u"\u0410\u044F");
    EXPECT_EQ(cyr.ToLower(0xC0), 0xE0);  // А → а
    EXPECT_EQ(cyr.ToUpper(0xB8), 0xA8);  // ё → Ё
    EXPECT_EQ(cyr.FromUtf16(u"\u042F\u00E9"), "\xDF?");
    const CodePage& greek = Page(1253);
    EXPECT_EQ(greek.ToUtf16("\xAA"), u"\uFFFD");  // undefined in the page
    EXPECT_EQ(greek.ToLower(0xD3), 0xF3);         // Σ → σ
    EXPECT_EQ(greek.ToUpper(0xF2), 0xD3);         // ς → Σ
    EXPECT_EQ(CodePage::ForNumber(1234), nullptr);
}

TEST(CodePage, DoubleBytePages)
{
    const CodePage& sjis = Page(932);
    EXPECT_FALSE(sjis.IsSingleByte());
    EXPECT_TRUE(sjis.IsLeadByte(0x81));
    EXPECT_TRUE(sjis.IsLeadByte(0xE0));
    EXPECT_FALSE(sjis.IsLeadByte(0xA0));  // half-width katakana stand alone
    EXPECT_FALSE(sjis.IsLeadByte('A'));
    std::string nihon = "\x93\xFA\x96\x7B";  // 日本
    EXPECT_EQ(sjis.ToUtf16(nihon), u"\u65E5\u672C");
    EXPECT_EQ(sjis.FromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"), nihon);
    EXPECT_EQ(sjis.ToUtf16("a\x81"), u"a\uFFFD");  // a lead byte without its trail
    EXPECT_EQ(sjis.FromUtf16(u"\u0410\u00E9x"), "\x84\x40?x");
    // 0x83 0x41 and 0x83 0x61 are two different katakana: their trail bytes look like
    // A and a, but must not be folded.
    EXPECT_EQ(sjis.Lower("\x83\x41Z"), "\x83\x41z");
    EXPECT_NE(sjis.CompareNoCase("\x83\x41", "\x83\x61"), 0);
    EXPECT_EQ(sjis.CompareNoCase("AB\x83\x41", "ab\x83\x41"), 0);
    EXPECT_TRUE(Page(949).IsLeadByte(0xFE));
}

TEST(CodePage, Utf8Page)
{
    const CodePage& u = Page(65001);
    // Text that is no UTF-8 is what an earlier build wrote in Windows-1252.
    EXPECT_EQ(u.ToUtf16("\xC3\xA9\xFFz"), u"\u00C3\u00A9\u00FFz");
    EXPECT_EQ(u.ToUtf16("\xC3\xA9z"), u"\u00E9z");
    EXPECT_EQ(u.ToUtf8("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(u.CompareNoCase("ABC", "abc"), 0);
}

// Under UTF-8 a leading run of ASCII is compared in place: the order must be the one
// the texts behind the run give, whether they are UTF-8 or older Windows-1252 bytes,
// whatever the case of the run.
TEST(CodePage, Utf8ComparisonPastAnAsciiRun)
{
    const CodePage& u = Page(65001);
    const char* tails[] = {"", "a", "B", "\xC3\xA9", "\xC3\x89t", "e", "\xFF", "\xE9", "\xE2\x82\xAC", "\xC3"};
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const char* a : tails) {
        for (const char* b : tails) {
            SCOPED_TRACE(testing::Message() << a << " / " << b);
            const int alone = sign(u.CompareNoCase(a, b));
            EXPECT_EQ(sign(u.CompareNoCase(std::string("Lee ") + a, std::string("Lee ") + b)), alone);
            EXPECT_EQ(sign(u.CompareNoCase(std::string("Lee ") + b, std::string("Lee ") + a)), -alone);
            // The run's case does not count.
            EXPECT_EQ(sign(u.CompareNoCase(std::string("LEE ") + a, std::string("lee ") + b)), alone);
        }
    }
    EXPECT_LT(u.CompareNoCase("abc", "abcd"), 0);
    EXPECT_GT(u.CompareNoCase("ab\xC3\xA9", "ab"), 0);
}

TEST(CodePage, Utf8AndUtf16)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong form
        {"\xED\xA0\x80", u"\uFFFD"},               // an encoded surrogate
        {"\xE2\x82", u"\uFFFD"},                   // cut short
        {"\xF4\x90\x80\x80", u"\uFFFD"},           // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(platform::Utf16ToUtf8(u"\U0001F600\u00E9"), "\xF0\x9F\x98\x80\xC3\xA9");
    std::u16string lone = u"x";
    lone += char16_t(0xD800);
    EXPECT_EQ(platform::Utf16ToUtf8(lone), "x\xEF\xBF\xBD");
}

TEST(CodePage, CollationOrder)
{
    const CodePage& cp = Page(1252);
    // Each text sorts strictly before the next.
    std::vector<std::string> ordered = {
        "", "!", "-x", "0", "9", "a", "\xC1", "A b", "ab", "Abc", "abd", "b", "\xE9", "\xC9t\xE9", "f", "\xDE", "z",
    };
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(cp.CompareNoCase(ordered[i], ordered[i + 1]), 0) << i;
        EXPECT_GT(cp.CompareNoCase(ordered[i + 1], ordered[i]), 0) << i;
    }
    // 0 exactly for texts that differ in case alone, consistently with ToLower.
    std::vector<std::string> words = {"\xE9t\xE9", "\xC9T\xC9", "ete", "ETE", "\xFF", "\x9F", "y", "\xDD", "\xFD"};
    for (const auto& a : words)
        for (const auto& b : words)
            EXPECT_EQ(cp.CompareNoCase(a, b) == 0, cp.Lower(a) == cp.Lower(b)) << a << " / " << b;
    // A sort by the collation is stable under permutation (a strict weak order).
    std::vector<std::string> sorted = ordered;
    std::reverse(sorted.begin(), sorted.end());
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
        return cp.CompareNoCase(a, b) < 0;
    });
    EXPECT_EQ(sorted, ordered);
}

// Any code page by number, as the charset layer asks for it.
TEST(CodePageNumbers, SizesLeadBytesAndConversions)
{
    struct Size {
        unsigned page;
        unsigned size;
    };
    for (Size s : {Size{1252, 1}, Size{20866, 1}, Size{28592, 1}, Size{28606, 1}, Size{932, 2}, Size{1361, 2},
                   Size{51949, 2}, Size{51932, 3}, Size{54936, 4}, Size{65001, 4}, Size{12345, 0}, Size{0, 0}})
        EXPECT_EQ(platform::CodePageMaxCharSize(s.page), s.size) << s.page;
    EXPECT_TRUE(platform::IsCodePageLeadByte(932, 0x81));
    EXPECT_FALSE(platform::IsCodePageLeadByte(932, 0xA1));
    EXPECT_TRUE(platform::IsCodePageLeadByte(1361, 0xD8));
    EXPECT_FALSE(platform::IsCodePageLeadByte(1361, 0xD4));
    EXPECT_FALSE(platform::IsCodePageLeadByte(1252, 0x81));

    char16_t out[8];
    EXPECT_EQ(platform::CodePageToWide(20866, false, "\xC1", 1, out, 8), 1u);  // KOI8-R
    EXPECT_EQ(out[0], u'\u0430');
    // A lone lead byte: U+FFFD, or nothing when invalid input fails the call.
    EXPECT_EQ(platform::CodePageToWide(932, false, "a\x88", 2, out, 8), 2u);
    EXPECT_EQ(out[1], 0xFFFD);
    EXPECT_EQ(platform::CodePageToWide(932, true, "a\x88", 2, out, 8), 0u);
    EXPECT_EQ(platform::CodePageToWide(12345, false, "a", 1, out, 8), 0u);
    // The pages of the charsets that only mail uses: EUC-JP, EUC-KR, GB18030, ISO-8859-16.
    struct Text {
        unsigned page;
        const char* bytes;
        std::u16string text;
    };
    for (const Text& t : {Text{51932, "\xC9\xBD\xBC\xA8", u"\u8868\u793A"}, Text{51949, "\xC7\xD1", u"\uD55C"},
                          Text{54936, "\x81\x30\x81\x30", u"\u0080"}, Text{28606, "\xA4", u"\u20AC"}}) {
        size_t n = platform::CodePageToWide(t.page, true, t.bytes, strlen(t.bytes), out, 8);
        EXPECT_EQ(std::u16string(out, n), t.text) << t.page;
    }
    char bytes[16];
    const char16_t text[] = u"\u0430\u20ACz";
    ASSERT_EQ(platform::WideToCodePage(20866, text, 3, bytes, sizeof bytes), 3u);
    EXPECT_EQ(std::string(bytes, 3), "\xC1?z");  // no best-fit character for the euro
    EXPECT_EQ(platform::WideToCodePage(20866, text, 3, bytes, 2), 0u);  // does not fit
}

// The ANSI page of the user's locale: a locale's character set name, as nl_langinfo
// or a locale name gives it, names the Windows page of its script.
TEST(CodePageOfLocale, CharacterSetNames)
{
    struct Case {
        const char* codeset;
        unsigned page;
    };
    for (Case c : {Case{"UTF-8", 65001}, Case{"utf8", 65001}, Case{"ANSI_X3.4-1968", 65001}, Case{"ISO-8859-1", 1252},
                   Case{"ISO-8859-15", 1252}, Case{"ISO-8859-2", 1250}, Case{"KOI8-R", 1251}, Case{"CP1251", 1251},
                   Case{"ISO-8859-7", 1253}, Case{"ISO-8859-9", 1254}, Case{"ISO-8859-8", 1255},
                   Case{"ISO-8859-6", 1256}, Case{"ISO-8859-13", 1257}, Case{"TIS-620", 874}, Case{"EUC-JP", 932},
                   Case{"SHIFT_JIS", 932}, Case{"GB2312", 936}, Case{"GBK", 936}, Case{"EUC-KR", 949},
                   Case{"BIG5", 950}, Case{"BIG5-HKSCS", 950}, Case{"ARMSCII-8", 0}, Case{"", 0}})
        EXPECT_EQ(platform::CodePageOfCodeset(c.codeset), c.page) << c.codeset;
}

TEST(CodePageOfLocale, TheEnvironmentChoosesThePage)
{
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        unsetenv(name);
    }
    struct Case {
        const char* lcAll;
        const char* lang;
        unsigned page;
    };
    // C.UTF-8 is always there; a locale that is not installed still names its set; the
    // C locale names none of the ANSI pages and takes UTF-8, as every boundary is.
    for (Case c : {Case{nullptr, "C.UTF-8", 65001}, Case{nullptr, "xx_YY.ISO-8859-5", 1251},
                   Case{"xx_YY.KOI8-R", "C.UTF-8", 1251}, Case{nullptr, "C", 65001}, Case{nullptr, nullptr, 65001},
                   Case{nullptr, "de_DE.UTF-8@euro", 65001}}) {
        c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(platform::LocaleAnsiCodePage(), c.page) << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
    }
    for (const Saved& s : saved)
        s.value ? setenv(s.name, s.value->c_str(), 1) : unsetenv(s.name);
}

// Under UTF-8, text an earlier build wrote in Windows-1252 is no valid UTF-8 and reads
// as it was written; valid UTF-8 reads as UTF-8.
TEST(CodePageUtf8, OldWindows1252TextReadsAsWritten)
{
    const CodePage& cp = Page(65001);
    EXPECT_EQ(cp.ToUtf16("Pr\xC3\xBC" "fung \xE2\x98\xBA"), u"Pr\u00FCfung \u263A");
    EXPECT_EQ(cp.ToUtf16("Pr\xFC" "fung \x80"), u"Pr\u00FCfung \u20AC");
    EXPECT_EQ(cp.ToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(cp.ToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(cp.FromUtf16(u"\u65E5\U0001F600"), "\xE6\x97\xA5\xF0\x9F\x98\x80");
    EXPECT_TRUE(platform::IsUtf8OrAscii("plain"));
    EXPECT_FALSE(platform::IsUtf8OrAscii("\xC3"));
}

// Cuts and counts fall between characters: a UTF-8 sequence and a double-byte
// character are never split.
TEST(CodePageUtf8, CutsAndCountsByCharacter)
{
    const CodePage& utf8 = Page(65001);
    const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z";  // a é 日 😀 z
    struct Cut {
        size_t limit;
        size_t length;
    };
    for (Cut c : {Cut{0, 0}, Cut{1, 1}, Cut{2, 1}, Cut{3, 3}, Cut{5, 3}, Cut{6, 6}, Cut{9, 6}, Cut{10, 10},
                  Cut{11, 11}, Cut{40, 11}})
        EXPECT_EQ(utf8.CutLength(text, c.limit), c.length) << c.limit;
    EXPECT_EQ(utf8.CharCount(text), 5u);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const size_t complete = utf8.CompleteLength(std::string_view(text).substr(0, cut));
        EXPECT_EQ(complete, utf8.CutLength(text, cut)) << cut;
    }
    EXPECT_EQ(utf8.CharSize("\xE6\x97\xA5", 3), 3u);
    EXPECT_EQ(utf8.CharSize("\xE6\x97", 2), 1u);  // cut short: a byte of its own
    EXPECT_EQ(utf8.CharSize("\xE9t", 2), 1u);     // Windows-1252 text

    const CodePage& sjis = Page(932);
    const std::string japanese = "a\x93\xFA\x96\x7B";  // a 日本
    EXPECT_EQ(sjis.CutLength(japanese, 2), 1u);
    EXPECT_EQ(sjis.CutLength(japanese, 4), 3u);
    EXPECT_EQ(sjis.CharCount(japanese), 3u);
    EXPECT_EQ(sjis.CompleteLength(japanese.substr(0, 4)), 3u);
    EXPECT_EQ(Page(1252).CutLength("\xE9t\xE9", 2), 2u);
}

TEST(CodePageUtf8, CaseOfWholeCharacters)
{
    const CodePage& cp = Page(65001);
    EXPECT_EQ(cp.Lower("\xC3\x84pfel \xD0\x9F\xD0\xA0\xCE\xA3 ABC \xE6\x97\xA5"), "\xC3\xA4pfel \xD0\xBF\xD1\x80\xCF\x83 abc \xE6\x97\xA5");
    EXPECT_EQ(cp.Upper("\xC3\xA4\xC3\xBF \xD0\xBF"), "\xC3\x84\xC5\xB8 \xD0\x9F");
    // Text that is no UTF-8 is Windows-1252 text of an earlier build, and has its case.
    EXPECT_EQ(cp.Lower("\xC4X\xC3"), "\xE4x\xE3");
    EXPECT_EQ(cp.CompareNoCase("\xC3\x84pfel", "\xC3\xA4PFEL"), 0);
}

// The toolkit's text controls count characters, the program's text bytes.
TEST(CodePageUtf8, ControlPositionsCountCharacters)
{
    const unsigned previous = CodePage::SetActiveForTest(65001);
    const std::string text = "a\xC3\xA9\xE6\x97\xA5z";  // a é 日 z
    EXPECT_EQ(platform::EditPosToTextIndex(text, 0), 0);
    EXPECT_EQ(platform::EditPosToTextIndex(text, 2), 3);
    EXPECT_EQ(platform::EditPosToTextIndex(text, 3), 6);
    EXPECT_EQ(platform::EditPosToTextIndex(text, 4), 7);
    EXPECT_EQ(platform::EditTextIndexToPos(text, 6), 3);
    EXPECT_EQ(platform::EditTextIndexToPos(text, 7), 4);
    CodePage::SetActiveForTest(1252);
    EXPECT_EQ(platform::EditPosToTextIndex(text, 3), 3);
    CodePage::SetActiveForTest(previous);
}

// Characters as the filter and search languages see them: letters and digits of the
// page's scripts make words, an ideograph or kana is a word alone, and a letter's case
// folds character by character.
TEST(CodePage, WordCharactersAndTheirCase)
{
    struct Char {
        unsigned page;
        const char* c;  // UTF-8
        bool letter, upper, byItself;
    } chars[] = {
        {65001, "A", true, true, false},
        {65001, "7", true, false, false},
        {65001, "\u041F", true, true, false},   // П
        {65001, "\u0451", true, false, false},  // ё
        {65001, "\u03A3", true, true, false},   // Σ
        {65001, "\u00E9", true, false, false},  // é
        {65001, "\u8B70", true, false, true},   // 議
        {65001, "\u30AB", true, false, true},   // カ
        {65001, "\uD55C", true, false, false},  // 한: Korean puts blanks between words
        {65001, "\u00AB", false, false, false},  // «
        {65001, "\u2014", false, false, false},  // em dash
        {65001, "\u3002", false, false, false},  // 。
        {65001, "\uFF01", false, false, false},  // full-width !
        {65001, "\U0001F600", false, false, false},
        {65001, "\U00020B9F", true, false, true},
        {1251, "\u0427", true, true, false},   // Ч at 0xD7
        {1251, "\u0447", true, false, false},  // ч at 0xF7
        {1251, "\u0401", true, true, false},   // Ё at 0xA8
        {1251, "\u2116", false, false, false},  // № at 0xB9
        {1252, "\u0160", true, true, false},   // Š at 0x8A
        {1252, "\u00D7", false, false, false},  // ×
        {1253, "\u03AC", true, false, false},  // ά
    };
    for (const Char& c : chars) {
        const CodePage& page = Page(c.page);
        const std::string text = page.FromUtf8(c.c);
        SCOPED_TRACE(std::to_string(c.page) + " " + c.c);
        const CodePage::WordChar w = page.WordCharAt(text.data(), text.size());
        EXPECT_EQ(w.size, text.size());
        EXPECT_EQ(w.letter, c.letter);
        EXPECT_EQ(w.upper, c.upper);
        EXPECT_EQ(w.byItself, c.byItself);
    }
    // Under UTF-8 a byte that starts no character is a Windows-1252 byte of its own.
    const CodePage::WordChar stray = Page(65001).WordCharAt("\xC9t", 2);
    EXPECT_EQ(stray.size, 1u);
    EXPECT_TRUE(stray.letter && stray.upper);

    struct Fold {
        unsigned page;
        const char* a;
        const char* b;
        bool same;
    } folds[] = {
        {65001, "\u041F\u0420\u0418\u0412\u0415\u0422", "\u043F\u0440\u0438\u0432\u0435\u0442", true},
        {65001, "\u0401\u041B\u041A\u0410", "\u0451\u043B\u043A\u0430", true},
        {65001, "Caf\u00C9", "caf\u00E9", true},
        {65001, "\u039A\u038C\u03A3\u039C\u0395", "\u03BA\u03CC\u03C3\u03BC\u03B5", true},
        {65001, "\u041F\u0440\u0438", "\u043F\u0440\u044B", false},
        {65001, "\u4F1A\u8B70", "\u4F1A\u8BAE", false},
        {1251, "\u0427\u0410\u0419", "\u0447\u0430\u0439", true},
        {1251, "\u0401\u041B\u041A\u0410", "\u0451\u043B\u043A\u0430", true},
        {1253, "\u039A\u038C\u03A3\u039C\u0395", "\u03BA\u03CC\u03C3\u03BC\u03B5", true},
    };
    for (const Fold& f : folds) {
        const CodePage& page = Page(f.page);
        const std::string a = page.FromUtf8(f.a), b = page.FromUtf8(f.b);
        SCOPED_TRACE(std::to_string(f.page) + " " + f.a + " " + f.b);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(page.EqualNoCase(a.data(), b.data(), a.size()), f.same);
        // Folding keeps each character's size, so a word in either case has one text.
        std::string folded;
        for (size_t at = 0; at < a.size();) {
            char out[4];
            const size_t n = page.FoldCharAt(a.data() + at, a.size() - at, out);
            folded.append(out, n);
            at += n;
        }
        EXPECT_EQ(folded.size(), a.size());
        EXPECT_EQ(folded == page.Lower(b), f.same);
    }
}

