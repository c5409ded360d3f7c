/*
 * Covers the printf-style formatters, bounded copies, case-blind comparisons, the character buffer
 * and the critical section. Much of it probes limits: each formatter has its own longest result,
 * and anything beyond is cut rather than refused. The last test repeats the cuts under a
 * multi-byte code page, where a cut must not split a character. That code page is process-wide
 * state, so the test restores it at the end.
 */
#include "base/CritSect.h"
#include "base/Format.h"
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <thread>

TEST(Format, Limits)
{
    std::string exact(1023, 'x');
    EXPECT_EQ(Format("%s", exact.c_str()), exact);
    std::string longer(1500, 'y');
    EXPECT_EQ(Format("%s", longer.c_str()), longer.substr(0, 1023));
    std::string huge(70000, 'z');
    // FormatStr has a far higher limit than Format, but it cuts as well.
    EXPECT_EQ(FormatStr("%s", huge.c_str()).size(), 63999u);
    EXPECT_EQ(FormatStr("%d-%s", 7, "a"), "7-a");
}

TEST(Format, MessageIds)
{
    testsupport::ScopedStrings strings({{900, "%d files in %s"}});
    EXPECT_EQ(FormatMsg(900, 3, "Inbox"), "3 files in Inbox");
    EXPECT_EQ(FormatMsgStr(900, 4, "Trash"), "4 files in Trash");
    // An id without a string gives an empty result.
    EXPECT_EQ(FormatMsg(901, 3), "");
}

TEST(Format, ToBuffer)
{
    char buf[8];
    // The size includes the terminator, so 8 bytes hold 7 characters. The return value counts what
    // was stored, not what the full text would need.
    EXPECT_EQ(FormatToBuffer(buf, sizeof buf, "%s", "abcdefghij"), 7u);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(FormatToBuffer(buf, 1, "%s", "abc"), 0u);
    EXPECT_STREQ(buf, "");
}

TEST(Format, ConversionsOfAFormat)
{
    // Flags, digits and dots are dropped, while length letters, "*" and "$" are kept. "%%" takes
    // no argument and is skipped, as is a lone "%" at the end.
    struct Case {
        const char* format;
        const char* conversions;
    } cases[] = {
        {"plain", ""}, {"100%% of %s", "s"}, {"%-5ld and %08.3f", "ldf"}, {"%*s", "*s"},
        {"%1$s", "$s"}, {"%lu%%%d", "lud"}, {"trailing %", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatConversions(c.format), c.conversions) << c.format;
}

TEST(Format, ByteSize)
{
    // The value is first multiplied by 2^shift: 12 with shift 10 is 12288, shown as "12.0k".
    // Larger figures lose the decimal, as in "100k", and the unit changes at 1024, not 1000, so
    // 1024000 stays "1000k".
    struct Case {
        uint64_t value;
        unsigned shift;
        const char* text;
    } cases[] = {
        {0, 0, "0"},         {1536, 0, "1.5k"},   {1024, 0, "1.0k"},  {1023, 0, "1023"},
        {5, 0, "5"},         {1572864, 0, "1.5M"}, {1022976, 0, "999k"}, {1024000, 0, "1000k"},
        {12, 10, "12.0k"},   {100, 10, "100k"},    {3ull << 30, 0, "3.0G"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.value, false, c.shift), c.text) << c.value << "<<" << c.shift;

    testsupport::ScopedStrings strings({{12571, " B"}, {12572, " KB"}});
    EXPECT_EQ(FormatByteSize(0, true, 0), "0 B");
    EXPECT_EQ(FormatByteSize(1536, true, 0), "1.5 KB");
}

TEST(Format, BoundedCopies)
{
    char buf[6] = "zzzzz";
    // A size of 0 leaves the buffer untouched, without even a terminator; a size of 1 has room for
    // the terminator only.
    SafeStrCopy(buf, "abc", 0);
    EXPECT_STREQ(buf, "zzzzz");
    SafeStrCopy(buf, "abc", 1);
    EXPECT_STREQ(buf, "");
    SafeStrCopy(buf, "abcdefgh", sizeof buf);
    EXPECT_STREQ(buf, "abcde");
    SafeStrCat(buf, "x", sizeof buf);  // already full
    EXPECT_STREQ(buf, "abcde");
    SafeStrCopy(buf, "ab", sizeof buf);
    // The size is that of the whole buffer, not the space left: after "ab", three more characters
    // fit in 6 bytes.
    SafeStrCat(buf, "cdefg", sizeof buf);
    EXPECT_STREQ(buf, "abcde");
}

TEST(Format, CaseInsensitiveComparisons)
{
    EXPECT_EQ(StrNICmp("Alpha", "ALPHABET", 5), 0);
    EXPECT_EQ(StrNICmp("ab", "ab", 10), 0);
    EXPECT_EQ(StrNICmp("ab", "abc", 3), -1);
    EXPECT_EQ(StrICmp("\xC9t\xE9", "\xE9T\xC9"), 0);  // É/é in the ANSI code page
    EXPECT_LT(StrICmp("abc", "ABD"), 0);
    EXPECT_EQ(CompareNoCaseN("abc", "ABCD", 3), 0);
    // At most three characters of each text count. A text that ends earlier sorts first, so "ab"
    // comes before "ABC".
    EXPECT_EQ(CompareNoCaseN("ab", "ABCD", 3), -1);
    EXPECT_EQ(CompareNoCaseN("abcd", "AB", 3), 1);
    EXPECT_EQ(CompareNoCaseN("ab", "AB", 3), 0);
}

TEST(CharBuf, AssignKeepsLongerBuffer)
{
    CharBuf buf(32);
    buf.Assign("hello world");
    buf.Assign("hi");
    // Length is the size of the buffer, not of the text, so it stays 32 here. Below, "abc" needs 4
    // with its terminator.
    EXPECT_EQ(buf.Length(), 32u);
    EXPECT_EQ(buf.ToString(), "hi");
    CharBuf small;
    small.Assign("abc", 3);
    EXPECT_EQ(small.Length(), 4u);
    CharBuf copy(small);
    EXPECT_EQ(copy.ToString(), "abc");
    // Self-assignment must not release the text before copying it.
    copy = copy;
    EXPECT_EQ(copy.ToString(), "abc");
}

TEST(CritSect, RecursiveAndReleasedByException)
{
    FCriticalSection section;
    section.Enter();
    section.Enter();
    section.Leave();
    section.Leave();
    bool entered = false;
    // Another thread gets in only after both Leave calls; with one missing, join would wait
    // forever.
    std::thread([&] {
        CritSectLock lock(section);
        entered = true;
    }).join();
    EXPECT_TRUE(entered);

    try {
        CritSectLock lock(section);
        throw 1;
    } catch (int) {
    }
    // Tried from another thread because the owning thread could enter again even if the lock were
    // still held.
    std::thread([&] { EXPECT_TRUE(section.TryEnter()); section.Leave(); }).join();
}

TEST(CritSectDeathTest, DoubleDestructionStops)
{
    // The object sits in raw storage, so leaving the scope adds no destructor call of its own.
    EXPECT_DEATH(
        {
            alignas(FCriticalSection) unsigned char storage[sizeof(FCriticalSection)];
            auto* s = new (storage) FCriticalSection;
            s->~FCriticalSection();
            s->~FCriticalSection();
        },
        "not initialised");
}

// A precision or the length limit cuts a text between characters: "%.200s" on UTF-8
// never leaves half a character behind.
TEST(Format, CutsFallBetweenCharacters)
{
    const unsigned previous = platform::CodePage::SetActiveForTest(65001);
    // The characters take 2, 3 and 4 bytes, so whole ones end at bytes 2, 5 and 9. A precision of
    // 4 falls back to 2, and 8 falls back to 5.
    const std::string text = "\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80";  // ü 日 😀
    struct Case {
        int precision;
        const char* result;
    };
    for (Case c : {Case{1, ""}, Case{2, "\xC3\xBC"}, Case{4, "\xC3\xBC"}, Case{5, "\xC3\xBC\xE6\x97\xA5"},
                   Case{8, "\xC3\xBC\xE6\x97\xA5"}, Case{9, "\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80"}}) {
        EXPECT_EQ(Format("[%.*s]", c.precision, text.c_str()), "[" + std::string(c.result) + "]") << c.precision;
        // The later arguments show that shortening the string does not upset the rest of the list.
        // Padding counts bytes left after the cut: precision 1 gives three blanks, precision 2
        // gives one.
        EXPECT_EQ(Format("%d:%-3.*s|%s|%5.1f|%lu|%c|%x", 7, c.precision, text.c_str(), "end", 2.25, 12ul, 'q', 255u),
                  "7:" + std::string(c.result) + std::string(size_t(std::max(0, 3 - int(strlen(c.result)))), ' ') +
                      "|end|  2.2|12|q|ff")
            << c.precision;
    }
    EXPECT_EQ(Format("%.3s and %.200s", "ab\xC3\xA9", "x"), "ab and x");
    // The whole result's limit too.
    const std::string many = std::string(1021, 'x') + "\xE6\x97\xA5";
    // 1021 + 3 bytes is one more than 1023, so the last character goes entirely although two of
    // its bytes would fit.
    EXPECT_EQ(Format("%s", many.c_str()), std::string(1021, 'x'));
    EXPECT_EQ(Format("%.1030s", many.c_str()), std::string(1021, 'x'));
    char buffer[5];
    // Room for 4 bytes would take "ab" and two thirds of the next character, so only 2 are stored.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%s", "ab\xE6\x97\xA5"), 2u);
    EXPECT_STREQ(buffer, "ab");
    platform::CodePage::SetActiveForTest(1252);
    // In a single-byte code page every byte is a character, so the cut falls at exactly four
    // bytes.
    EXPECT_EQ(Format("[%.4s]", text.c_str()), "[\xC3\xBC\xE6\x97]");
    platform::CodePage::SetActiveForTest(previous);
}
