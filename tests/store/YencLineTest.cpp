/*
 * Checks the parser of yEnc control lines. A table runs single lines through a fresh parser and
 * compares acceptance and one chosen value, then a second test reuses one parser to see which
 * keyword slots are set, left alone or cleared between lines.
 */
#include "store/YencLine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool Parse(YencLine& line, int kind, const std::string& text) { return line.Parse(kind, text.data(), text.size()); }

TEST(YencLine, KeywordLineTable)
{
    struct Case {
        // Kind 0 is for =ybegin and 1 for =ypart. Kinds 2 and 3 both read =yend, but 3 also
        // insists on a part: "=yend size=10 pcrc32=ab" fails there.
        int kind;
        const char* text;
        bool ok;
        int keyword;        // checked when ok
        // Must be 64 bits wide: the table goes up to 18446744073709551615, the largest value that
        // fits, and expects one more to be refused.
        uint64_t value;
    } cases[] = {
        {0, "=ybegin line=128 size=123456 name=my file.bin", true, YencLine::Size, 123456},
        {0, "=ybegin line=128 size=123456 name=my file.bin\r\n", true, YencLine::Line, 128},
        {0, "=ybegin line=1 size=1 nam", false, 0, 0},  // 25 characters: too short
        {0, "=ybegin line=1 size=1 name=", true, YencLine::Line, 1},
        {0, "=ybegin name=a.bin line=128 size=10", false, 0, 0},  // the name takes the rest
        {0, "=ybegin part=1 line=128 size=5000000000 name=big.iso", true, YencLine::Size, 5000000000ull},
        {0, "=ybegin part=1 total=9 line=128 size=18446744073709551615 name=x", true, YencLine::Size,
         18446744073709551615ull},
        {0, "=ybegin part=1 line=128 size=18446744073709551616 name=x", false, 0, 0},  // beyond 64 bits
        {0, "=YBEGIN line=128 size=123456 name=my file.bin", false, 0, 0},  // the prefix is case-sensitive
        {1, "=ypart begin=1 end=384000", true, YencLine::End, 384000},
        {1, "=ypart begin=4294967297 end=4295351296", true, YencLine::Begin, 4294967297ull},
        {1, "=ypart begin=1 size=384000", false, 0, 0},
        {2, "=yend size=10 crc32=1a2B3c4D", true, YencLine::Crc32, 0x1a2b3c4d},
        {2, "=yend size=10x", false, 0, 0},
        {2, "=yend size=-10", false, 0, 0},
        {2, "=yend SIZE=10 foo=bar", true, YencLine::Size, 10},
        {2, "=yend size=10\n", true, YencLine::Size, 10},  // a lone line feed ends the value
        {2, "=yend  size =  7", true, YencLine::Size, 0},  // blanks before '='; an empty value
        {3, "=yend part=1 size=1", true, YencLine::Part, 1},
        {3, "=yend part=1 size=", false, 0, 0},  // shorter than 19
        {3, "=yend size=10 pcrc32=ab", false, 0, 0},       // no part
        {3, "=yend size=584 part=2 pcrc32=deadbeef", true, YencLine::Pcrc32, 0xdeadbeef},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each row, so no slot can carry over from the row before.
        YencLine line;
        // A mismatch here leaves the whole test, so the rows after it are not run; the trace names
        // the line at fault.
        ASSERT_EQ(Parse(line, c.kind, c.text), c.ok);
        if (c.ok) {
            EXPECT_EQ(line.GetValue(c.keyword), c.value);
        }
    }
}

TEST(YencLine, SlotsAndName)
{
    YencLine line;
    ASSERT_TRUE(Parse(line, 0, "=ybegin line=128 size=123456 name=my file.bin\r\n"));
    EXPECT_EQ(line.GetName(), "my file.bin");
    // A marker value: a failed Get must leave the caller's variable untouched, so 7 has to
    // survive.
    uint64_t value = 7;
    EXPECT_FALSE(line.Get(YencLine::Crc32, value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(line.Get(YencLine::Line, value));
    EXPECT_EQ(value, 128u);

    ASSERT_TRUE(Parse(line, 2, "=yend size=10 foo=bar"));
    // The unknown keyword foo is accepted and marks the Other slot, but its text bar is not kept
    // as a number, so the value reads 0.
    EXPECT_TRUE(line.Has(YencLine::Other));
    EXPECT_EQ(line.GetValue(YencLine::Other), 0u);
    EXPECT_FALSE(line.Has(YencLine::Line));  // cleared by the new parse
    // An index below the slots must answer false.
    EXPECT_FALSE(line.Has(-1));
}

} // namespace
