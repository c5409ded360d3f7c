/*
 * Checks a list of number ranges keyed by server number and group name, in memory and through its
 * little-endian binary form. Lists filled with Set go through Stored to bytes and back through
 * Read, while hand-built bytes cover the older and newer versions. Set, Get and Merge find an
 * entry by server and name regardless of case; Append and Read add entries without looking for a
 * match, so a key can then occur twice.
 */
#include "articles/data/KeyedNameList.h"

#include <gtest/gtest.h>

#include <sstream>

namespace keyednamelisttest {

std::string Stored(const KeyedNameList& list)
{
    std::ostringstream out;
    list.Write(out);
    return out.str();
}

TEST(KeyedNameListTest, StoredFormRoundTrips)
{
    KeyedNameList empty;
    // A 32-byte header: version 2, count 0, then a zero date and padding. The explicit lengths
    // keep the embedded NULs, which would otherwise end the literal.
    EXPECT_EQ(std::string("\x02\0\0\0", 4) + std::string(28, '\0'), Stored(empty));

    KeyedNameList list;
    list.SetNewestDate(0x01020304);
    RangeList a(1, 100);
    // Above 2^32, so it survives only if the ranges are stored wider than 32 bits.
    a.Add(5000000000ull);
    list.Set(3, "alt.test", a);
    list.Set(3, "comp.lang.c", RangeList(7, 9));
    std::string stored = Stored(list);
    EXPECT_EQ(std::string("\x02\0\x02\0\x04\x03\x02\x01", 8), stored.substr(0, 8));

    KeyedNameList back;
    std::istringstream in(stored);
    back.Read(in);
    ASSERT_EQ(2u, back.Entries().size());
    EXPECT_EQ(0x01020304u, back.GetNewestDate());
    EXPECT_EQ("alt.test", back.Entries()[0].group);
    EXPECT_EQ(a, back.Get(3, "ALT.TEST"));
    EXPECT_EQ(RangeList(7, 9), back.Get(3, "comp.lang.c"));
    EXPECT_EQ(stored, Stored(back));

    // Read appends behind what the list holds.
    std::istringstream again(stored);
    back.Read(again);
    EXPECT_EQ(4u, back.Entries().size());
}

TEST(KeyedNameListTest, MatchesIgnoreCaseAndMergeKeepsDates)
{
    KeyedNameList list;
    list.SetNewestDate(500);
    list.Set(7, "Alt.Test", RangeList(1, 2));
    // Same key in another case: the ranges 1-2 are replaced by 3-4, while the first spelling of
    // the name stays.
    list.Set(7, "alt.test", RangeList(3, 4));
    ASSERT_EQ(1u, list.Entries().size());
    EXPECT_EQ("Alt.Test", list.Entries()[0].group);
    EXPECT_EQ(RangeList(3, 4), list.Get(7, "ALT.TEST"));
    list.Set(8, "alt.test", RangeList(5, 6));
    EXPECT_EQ(2u, list.Entries().size());
    EXPECT_TRUE(list.Get(9, "alt.test").IsEmpty());

    KeyedNameList other;
    other.Set(8, "ALT.test", RangeList(1, 9));
    other.Set(9, "misc", RangeList(2, 2));
    // The other list has no date set yet, so its zero must not overwrite 500.
    list.Merge(other);
    EXPECT_EQ(500u, list.GetNewestDate());
    EXPECT_EQ(3u, list.Entries().size());
    EXPECT_EQ(RangeList(1, 9), list.Get(8, "alt.test"));
    other.SetNewestDate(900);
    list.Merge(other);
    EXPECT_EQ(900u, list.GetNewestDate());

    list.Append(7, "alt.test", RangeList(1, 1));
    EXPECT_EQ(4u, list.Entries().size());
}

TEST(KeyedNameListTest, OlderRangeBlocksNewerListsAndShortStreams)
{
    // One entry whose range block is version 1: {5, 9} and {10, 12} join.
    std::string stored("\x02\0\x01\0", 4);
    stored += std::string("\x10\0\0\0", 4) + std::string(24, '\0');
    stored += std::string("\x03\0\0\0", 4);                  // server 3
    // The length 2 counts the closing NUL.
    stored += std::string("\x02\0\0\0g\0", 6);               // "g"
    stored += std::string("\x01\0\x02\0", 4);                // version 1, two ranges
    stored += std::string("\x05\0\0\0\x09\0\0\0\x0A\0\0\0\x0C\0\0\0", 16);
    KeyedNameList list;
    std::istringstream in(stored);
    list.Read(in);
    ASSERT_EQ(1u, list.Entries().size());
    EXPECT_EQ(16u, list.GetNewestDate());
    // 9 and 10 are adjacent, so the two ranges become 5-12.
    EXPECT_EQ(RangeList(5, 12), list.Get(3, "g"));

    // A newer list is left alone.
    KeyedNameList kept;
    kept.SetNewestDate(1);
    std::string newer = stored;
    newer[0] = 3;
    std::istringstream newerIn(newer);
    kept.Read(newerIn);
    EXPECT_EQ(1u, kept.GetNewestDate());
    EXPECT_TRUE(kept.Entries().empty());

    // A stream cut inside the second entry keeps the first.
    KeyedNameList two;
    two.Set(1, "a", RangeList(1, 5));
    two.Set(2, "b", RangeList(1, 5));
    std::string full = Stored(two);
    // The cut falls in the last entry's range block, after its server and name, so that entry
    // remains with no numbers.
    std::istringstream cut(full.substr(0, full.size() - 3));
    KeyedNameList partial;
    partial.Read(cut);
    ASSERT_EQ(2u, partial.Entries().size());
    EXPECT_EQ(RangeList(1, 5), partial.Get(1, "a"));
    EXPECT_EQ(2u, partial.Entries()[1].server);
    EXPECT_TRUE(partial.Entries()[1].numbers.IsEmpty());
}

} // namespace keyednamelisttest
