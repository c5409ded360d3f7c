#include "base/StringTable.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
struct Parsed {
    explicit Parsed(const std::string& text) : buffer(text.begin(), text.end())
    {
        buffer.push_back(0);
        table.Parse(buffer.data());
    }
    std::vector<char> buffer;
    StringTable table;
};
} // namespace

TEST(StringTable, Grammar)
{
    Parsed p("100 \"tab\\there\"\n"
             "101 \"say \"hi\" now\"\r\n"        // the text ends at the last quote
             "102 \"\\x41\\X4a\\x4\"\n"          // \x4 followed by a quote keeps \, x and 4
             "103 \"one quote\n"                 // no pair of quotes: no entry
             "104\"no blank\"\n"                 // not an entry line
             "  105 \"lead\\\\ \\\" \\q \\n\\r\"\n"
             "106 \"x\\zz\\\"\n"                  // a backslash at the very end stays
             "107 \"\"\n"
             "100 \"replaced\"\n"
             "# 108 \"comment-ish\"\n"
             "-109 \"signed\"\n"
             "110 \"\\xg1\"\n");
    struct Case {
        uint32_t id;
        const char* text;
    } cases[] = {
        {100, "replaced"}, {101, "say \"hi\" now"}, {102, "AJ\\x4"}, {103, ""},
        {104, ""},         {105, "lead\\ \" q \n\r"}, {106, "xzz\\"}, {107, ""},
        {108, ""},         {109, ""},                 {110, "\\xg1"}, {0xFFFFFFFF, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.table.Lookup(c.id), c.text) << c.id;
    EXPECT_NE(p.table.Find(107), nullptr);  // empty text, but an entry
    EXPECT_EQ(p.table.Find(103), nullptr);
    EXPECT_EQ(p.table.SlotCount(), 11u);
}

TEST(StringTable, SlotsAndTheSpanCap)
{
    Parsed spread("100 \"a\"\n4000 \"b\"\n");
    EXPECT_EQ(spread.table.SlotCount(), 3901u);
    EXPECT_EQ(spread.table.Lookup(2000), "");
    EXPECT_EQ(spread.table.Lookup(4000), "b");

    // A dropped-in archive with ids 0 and 4294967295 must not allocate 4G slots.
    Parsed extreme("0 \"low\"\n4294967295 \"high\"\n99999999999 \"saturated\"\n0 \"low again\"\n");
    EXPECT_EQ(extreme.table.SlotCount(), 0u);  // kept sorted instead
    EXPECT_EQ(extreme.table.EntryCount(), 2u);
    EXPECT_EQ(extreme.table.Lookup(0), "low again");
    EXPECT_EQ(extreme.table.Lookup(4294967295u), "saturated");
    EXPECT_EQ(extreme.table.Lookup(7), "");

    Parsed none("nothing here\n\n");
    EXPECT_TRUE(none.table.IsEmpty());
    EXPECT_EQ(none.table.Lookup(0), "");
}
