/*
 * Exercises text scanning on small in-memory buffers: byte classes, case-blind search, URL
 * splitting, caret motion, word deletion and the word walk used for spelling. Nearly every
 * expectation is a byte offset or length worked out by hand from the literal loaded just above it,
 * so editing a literal means recounting the numbers after it. The helpers capture a directive
 * line, count and cancel polls, and copy URL segments into a vector that can be compared whole.
 * The URL recognizer is state shared by the process, so a test that replaces it must put the
 * default back.
 */
#include "display/text/DirectiveLines.h"
#include "display/text/TextBuf.h"
#include "display/text/UrlScan.h"
#include "ui/FindMonitor.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Takes the directive line from the real writer, so tests derive offsets from its size instead of
// fixing its bytes here.
std::string DirectiveA()
{
    std::ostringstream out;
    WriteDirectiveLine(out);
    return out.str();
}

class CountingMonitor : public FindMonitor {
public:
    explicit CountingMonitor(int cancelAt) : m_cancelAt(cancelAt) {}
    // Counts first and compares after, so cancelAt 3 gives false, false, true.
    bool Poll() override { return ++polls >= m_cancelAt; }
    int polls = 0;

private:
    int m_cancelAt;
};

// Splits with detection on. Each segment is a length and a flag, 1 for a URL and 0 for plain text;
// a segment's start is the sum of the lengths before it.
std::vector<UrlSegment> Segments(const std::string& line)
{
    UrlSegments s;
    s.Split(line.c_str(), int32_t(line.size()), true);
    std::vector<UrlSegment> out;
    for (int i = 0; i < s.Count(); ++i)
        out.push_back(s[i]);
    return out;
}

bool NothingRecognized(const char*, int32_t)
{
    return false;
}

} // namespace

TEST(TextScan, CharacterClasses)
{
    // The byte is unsigned so that values from 0x80 up index the table as 128 to 255, not as
    // negative numbers where char is signed.
    struct Case {
        unsigned char byte, bits;
    } cases[] = {
        {'A', 0x61}, {'B', 0x21}, {'a', 0x51}, {'z', 0x11}, {'5', 0x02}, {' ', 0x08}, {'\t', 0x08},
        {'!', 0x04}, {0x00, 0}, {0x8C, 0x61}, {0x9C, 0x51}, {0xDF, 0x11}, {0xD7, 0x04}, {0xA0, 0},
        {0xFF, 0x11}, {0xC0, 0x61}, {0xC7, 0x21}, {0x92, 0x04}, {0x81, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bits, TextCharClass[c.byte]) << int(c.byte);
}

TEST(TextScan, FindIgnoresCase)
{
    TextBuf buf;
    buf.Load("xxabcxx\r\n");
    TextPos found;
    int32_t length = 0;
    EXPECT_TRUE(buf.FindText(0, "AbC", nullptr, found, length));
    EXPECT_EQ(2, found);
    EXPECT_EQ(3, length);
    // An empty needle counts as not found, not as a match at the start.
    EXPECT_FALSE(buf.FindText(0, "", nullptr, found, length));
    // Only two bytes remain from here, fewer than the needle's three.
    EXPECT_FALSE(buf.FindText(buf.GetLength() - 2, "AbC", nullptr, found, length));
    // The match begins at 2, so a search from 3 misses it: it neither backs up nor wraps round.
    EXPECT_FALSE(buf.FindText(3, "abc", nullptr, found, length));
    // Windows-1252 letters fold too.
    {
        testsupport::ScopedAnsiCodePage windows(1252);
        buf.Load("Stra\xDF" "e \xC4pfel\r\n");
        EXPECT_TRUE(buf.FindText(0, "\xE4PFEL", nullptr, found, length));
        EXPECT_EQ(7, found);
    }
    // And letters of two bytes under UTF-8, on any line.
    {
        testsupport::ScopedAnsiCodePage utf8(65001);
        // Offsets count bytes, not letters. The first line takes 12, "Stra" 4, the sharp s 2, then
        // "e" and a blank, which puts the umlaut at 20. The literals are split because a hex
        // escape would otherwise swallow the following "e".
        buf.Load("first line\r\nStra\xC3\x9F" "e \xC3\x84pfel \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2\r\n");
        EXPECT_TRUE(buf.FindText(0, "\xC3\xA4PFEL", nullptr, found, length));
        EXPECT_EQ(20, found);
        EXPECT_EQ(6, length);
        EXPECT_TRUE(buf.FindText(0, "\xD1\x80\xD0\xB8\xD0\xB2", nullptr, found, length));
        EXPECT_EQ(29, found);
        // 30 is the second byte of the letter that starts at 29, so the match is already behind.
        EXPECT_FALSE(buf.FindText(30, "\xD1\x80\xD0\xB8\xD0\xB2", nullptr, found, length));
    }

    // Across span edges.
    std::string big(40000, 'q');
    // The needle fills bytes 16382 to 16387 and so lies across 16384.
    big.replace(16382, 6, "NEEDLE");
    buf.Load(big);
    EXPECT_TRUE(buf.FindText(0, "needle", nullptr, found, length));
    EXPECT_EQ(16382, found);
}

TEST(TextScan, LongFindPollsAndStopsOnCancel)
{
    TextBuf buf;
    buf.Load(std::string(1000000, 'a'));
    TextPos found;
    int32_t length = 0;
    CountingMonitor never(1 << 30);
    // In a run of 'a' every start matches two characters and fails on the third, so the search has
    // to go through the whole text.
    EXPECT_FALSE(buf.FindText(0, "aab", &never, found, length));
    EXPECT_GE(never.polls, 99);  // about a million steps, a poll each 10000
    CountingMonitor cancel(3);
    // A cancelled search returns false just as a failed one does; the count of exactly 3 shows
    // that it stopped at the poll that asked for it.
    EXPECT_FALSE(buf.FindText(0, "aab", &cancel, found, length));
    EXPECT_EQ(3, cancel.polls);
}

TEST(TextScan, UrlSegmentsOfALine)
{
    // The lengths of a case add up to its line: 4 + 22 + 1 is 27 for the first, whose closing full
    // stop stays outside the URL. Within angle brackets a blank does not end the URL, hence 19 in
    // the second.
    struct Case {
        std::string line;
        std::vector<UrlSegment> segments;
    } cases[] = {
        {"see http://example.com/abc.", {{4, 0}, {22, 1}, {1, 0}}},
        {"<url:http://exa mple.com>", {{5, 0}, {19, 1}, {1, 0}}},
        {"mail me@example.org, now", {{5, 0}, {14, 1}, {5, 0}}},
        {"www.example.com", {{15, 1}}},
        {"no urls here", {{12, 0}}},
        {"a http://x.y b https://z.w c", {{2, 0}, {10, 1}, {3, 0}, {11, 1}, {2, 0}}},
        {"(http://paren.org)", {{1, 0}, {16, 1}, {1, 0}}},
        {"foo:bar is no scheme we know", {{28, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.segments, Segments(c.line)) << c.line;

    // Without detection, or with a manager that recognises nothing: one plain segment.
    UrlSegments plain;
    plain.Split("http://x.org", 12, false);
    ASSERT_EQ(1, plain.Count());
    EXPECT_EQ((UrlSegment{12, 0}), plain[0]);
    SetUrlRecognizer(NothingRecognized);
    EXPECT_EQ((std::vector<UrlSegment>{{16, 0}}), Segments("see http://x.org"));
    // Restores the default; otherwise later tests in this process would find no URLs.
    SetUrlRecognizer(nullptr);
}

TEST(TextScan, AnOwnPatternFindsWhatTheDefaultCouldNot)
{
    // Lines without ':', '@', '#', "www." or "ftp." are passed over only for the
    // default pattern.
    UrlRegexp own("[0-9][0-9]+", "0", ",");
    UrlSegments s;
    s.Split(own, "call 0800, now", 14, true);
    ASSERT_EQ(3, s.Count());
    // The line splits into "call " (5), "0800" (4) and ", now" (5).
    EXPECT_EQ((UrlSegment{4, 1}), s[1]);
}

TEST(TextScan, ManyUrlsAreCappedAtTheSegmentLimit)
{
    std::string line;
    for (int i = 0; i < 80; ++i)
        line += "http://a" + std::to_string(i) + ".org ";
    std::vector<UrlSegment> s = Segments(line);
    // 80 URLs, each with a blank after it, would make 160 segments. Whatever the limit cuts short,
    // the lengths must still cover the whole line, as the sum below checks.
    EXPECT_LE(s.size(), size_t(UrlRegexp::kScratchSegments));
    int32_t sum = 0;
    for (const UrlSegment& seg : s)
        sum += seg.length;
    EXPECT_EQ(int32_t(line.size()), sum);
}

TEST(TextScan, AHostileLineEndsQuicklyAsNoUrl)
{
    std::string line;
    // Four bytes at a time reach 16384 exactly, the length expected of the single plain segment.
    while (line.size() < 16384)
        line += "<ab:";
    auto t0 = std::chrono::steady_clock::now();
    std::vector<UrlSegment> s = Segments(line);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ((std::vector<UrlSegment>{{16384, 0}}), s);
    EXPECT_LT(ms, 2000);
}

TEST(TextScan, MatchersAreOnePerThread)
{
    UrlRegexp* mine = &UrlRegexp::ForThisThread();
    UrlRegexp* other = nullptr;
    std::vector<UrlSegment> theirs;
    std::thread t([&] {
        other = &UrlRegexp::ForThisThread();
        for (int i = 0; i < 200; ++i)
            theirs = Segments("x http://thread.org y");
    });
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ((std::vector<UrlSegment>{{2, 0}, {17, 1}, {2, 0}}), Segments("x http://thread.org y"));
    // The join must come before other and theirs are read, since the thread writes both through
    // references.
    t.join();
    EXPECT_NE(mine, other);
    EXPECT_EQ((std::vector<UrlSegment>{{2, 0}, {17, 1}, {2, 0}}), theirs);
}

TEST(TextScan, FindUrlAndWordAt)
{
    TextBuf buf;
    // Line starts are 0, 10, 12 and 36. The first URL covers 16 up to 30, and the second begins at
    // 41.
    buf.Load("foo, bar\r\n\r\nsee http://x.org/a now\r\nnext www.y.com\r\n");
    TextPos start;
    int32_t length = 0;
    ASSERT_TRUE(buf.FindUrl(0, start, length, false));
    EXPECT_EQ(16, start);
    EXPECT_EQ(14, length);
    EXPECT_FALSE(buf.FindUrl(0, start, length, true));
    ASSERT_TRUE(buf.FindUrl(31, start, length, false));  // past the first: the next line's
    EXPECT_EQ(41, start);

    struct Case {
        int32_t click;
        int result;
        int32_t first, second;
    } cases[] = {
        {1, 1, 3, 0},    // 'foo'
        {3, 1, 5, 3},    // the comma and the blank after it
        {10, 0, 10, 10}, // the empty line
        {20, 2, 30, 16}, // inside the URL
        {12, 1, 16, 12}, // 'see '
    };
    for (const Case& c : cases) {
        // first goes in as the click and comes back as the end of the unit, while second receives
        // its start. A click at 20 gives 30 and 16; on the empty line both stay at 10.
        TextPos first = c.click, second = -1;
        EXPECT_EQ(c.result, buf.WordAt(first, second)) << c.click;
        EXPECT_EQ(c.first, first) << c.click;
        EXPECT_EQ(c.second, second) << c.click;
    }
}

TEST(TextScan, CaretMotionsTreatADirectiveLineAsOneUnit)
{
    std::string a = DirectiveA();
    TextBuf buf;
    buf.Load("ab\r\n" + a + "cd\r\n");
    // lead is the directive line's first byte, cr its carriage return and next the start of the
    // line after it. The caret may rest on these but not between lead and cr.
    const int32_t lead = 4, cr = 4 + int32_t(a.size()) - 2, next = 4 + int32_t(a.size());
    EXPECT_EQ(cr, buf.MoveChar(lead, 1));
    EXPECT_EQ(cr, buf.MoveChar(next, -1));
    EXPECT_EQ(lead, buf.MoveChar(cr, -1));
    EXPECT_EQ(1, buf.MoveChar(0, 1));
    EXPECT_EQ(lead, buf.MoveChar(2, 1));   // over CR LF
    EXPECT_EQ(2, buf.MoveChar(lead, -1));
    EXPECT_EQ(buf.EndPos(), buf.MoveChar(buf.EndPos(), 1));
    EXPECT_EQ(0, buf.MoveChar(0, -1));

    // A stray 0x04 / 0x05 inside a line is an ordinary byte.
    TextBuf stray;
    stray.Load("a\x04" "b\x05" "c\r\n");
    EXPECT_EQ(2, stray.MoveChar(1, 1));
    EXPECT_EQ(3, stray.MoveChar(4, -1));

    TextBuf words;
    words.Load("one two  three\r\n" + a + "four\r\n");
    EXPECT_EQ(4, words.MoveWord(0, 1));
    // Both blanks after "two" are passed in one step, from 4 to 9.
    EXPECT_EQ(9, words.MoveWord(4, 1));
    EXPECT_EQ(16 + int32_t(a.size()), words.MoveWord(9, 1));  // over the break and the directive line
    EXPECT_EQ(4, words.MoveWord(9, -1));
    EXPECT_EQ(0, words.MoveWord(4, -1));
}

TEST(TextScan, Rot13LeavesDirectiveLinesAlone)
{
    std::string a = DirectiveA();
    TextBuf buf;
    buf.Load("Hello\r\n" + a + "Uryyb, World!\r\n");
    buf.Rot13(0, buf.GetLength());
    EXPECT_EQ("Uryyb\r\n" + a + "Hello, Jbeyq!\r\n", buf.Text());
    EXPECT_TRUE(buf.IsModified());
}

TEST(TextScan, DeleteWord)
{
    struct Case {
        std::string text;
        int32_t pos;
        std::string result;
        bool blankAdded;
        int32_t newPos;
    } cases[] = {
        {"foo bar baz", 4, "foo baz", true, 3},
        {"foo bar.", 4, "foo.", false, 3},
        {"foo", 0, "", false, 0},
        {"foo, bar", 5, "foo, ", false, 5},  // after punctuation the blank stays
        {"it's gone", 0, "gone", false, 0},
    };
    for (const Case& c : cases) {
        TextBuf buf;
        buf.Load(c.text);
        TextPos newPos = -1;
        // Starts as the opposite of the expected value, so the check fails if DeleteWord leaves it
        // unset.
        bool blank = !c.blankAdded;
        Ptr<TextBuf> undo;
        int32_t n = buf.DeleteWord(c.pos, newPos, &undo, blank);
        // Load ends an unterminated last line with CR LF, so the expected text gains one too.
        EXPECT_EQ(c.result + "\r\n", buf.Text()) << c.text;
        EXPECT_EQ(c.blankAdded, blank) << c.text;
        EXPECT_EQ(c.newPos, newPos) << c.text;
        EXPECT_EQ(int32_t(c.text.size() - c.result.size()), n) << c.text;
    }
}

TEST(TextScan, WordsForSpelling)
{
    TextBuf buf;
    buf.Load("Hello, wor-ld! it's http://x.org/abc fine\r\n> quoted line\r\nlast\r\n");
    char word[64];
    EXPECT_TRUE(buf.GetWord(0, word, sizeof word, false));
    EXPECT_STREQ("Hello", word);
    // From the comma at 5 the scan moves on to the word at 7. The last argument decides whether a
    // hyphen belongs to the word.
    EXPECT_TRUE(buf.GetWord(5, word, sizeof word, true));
    EXPECT_STREQ("wor-ld", word);
    EXPECT_TRUE(buf.GetWord(5, word, sizeof word, false));
    EXPECT_STREQ("wor", word);
    EXPECT_TRUE(buf.GetWord(15, word, sizeof word, false));
    EXPECT_STREQ("it's", word);
    // Three bytes hold two letters and the terminator; a cut word still returns true.
    EXPECT_TRUE(buf.GetWord(0, word, 3, false));
    EXPECT_STREQ("He", word);

    // Walk the words, skipping URLs and quoted lines.
    std::vector<std::string> seen;
    TextPos pos = buf.FindSpellStart(0, true, true, ">");
    // True only for the first call, so that a word right at the start position counts; afterwards
    // NextWord must move past the word pos stands on. The guard ends the loop should pos stop
    // advancing.
    bool atStart = true;
    for (int guard = 0; guard < 20; ++guard) {
        bool passed = false;
        if (!buf.NextWord(pos, true, ">", passed, true, true, atStart))
            break;
        atStart = false;
        ASSERT_TRUE(buf.GetWord(pos, word, sizeof word, true));
        seen.push_back(word);
    }
    EXPECT_EQ((std::vector<std::string>{"Hello", "wor-ld", "it's", "fine", "last"}), seen);

    TextPos url = 20;
    EXPECT_TRUE(buf.SkipUrlAt(url));
    // The URL's 16 bytes from 20 end at 36.
    EXPECT_EQ(36, url);
    TextPos notUrl = 0;
    EXPECT_FALSE(buf.SkipUrlAt(notUrl));

    TextBuf filter;
    filter.Load("  $100 off!! now\r\n");
    TextPos at = 0;
    std::string w;
    // Each call moves at past the word it returns, so repeated calls walk the line until none is
    // left.
    ASSERT_TRUE(filter.NextAlnumWord(at, w));
    EXPECT_EQ("$100", w);
    ASSERT_TRUE(filter.NextAlnumWord(at, w));
    EXPECT_EQ("off", w);
    ASSERT_TRUE(filter.NextAlnumWord(at, w));
    EXPECT_EQ("now", w);
    EXPECT_FALSE(filter.NextAlnumWord(at, w));
}
