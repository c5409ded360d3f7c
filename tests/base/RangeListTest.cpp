/*
 * Checks RangeList, a sorted list of inclusive number ranges that neither overlap nor touch, with
 * its set operations and its stored form. Of turns a list into plain pairs for comparison, and
 * Make builds one by passing bytes from Stored through Load. An error in Load therefore shows up
 * in almost every test, so look at the loading tests first. Many tables work at the top of the
 * 64-bit range, where adding 1 wraps to 0.
 */
#include "base/RangeList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace rangelisttest {

using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;
constexpr uint64_t kTop = UINT64_MAX;

// Copies the ranges as they are held, so a comparison also sees order and unjoined neighbours that
// a membership test would miss.
Pairs Of(const RangeList& list)
{
    Pairs out;
    for (const RangeList::Range& r : list.Ranges())
        out.emplace_back(r.first, r.last);
    return out;
}

// Appends the lowest bytes first: 0x0102 in two bytes gives 02 01.
void Le(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(uint8_t(value >> (8 * i)));
}

// The stored bytes of a version, written here byte by byte from the file layout.
// A count of -1 stands for the number of ranges given.
std::string Stored(uint16_t version, const Pairs& ranges, int64_t count = -1)
{
    // A count given by the caller may contradict the ranges, which is how the damaged forms are
    // made.
    if (count < 0)
        count = int64_t(ranges.size());
    std::string out;
    Le(out, version, 2);
    // Versions 0 and 1 have a 4-byte header with a 16-bit count. Later ones have 8 bytes: the
    // version, two zero bytes and a 32-bit count.
    if (version <= 1) {
        Le(out, uint64_t(count), 2);
    } else {
        Le(out, 0, 2);
        Le(out, uint64_t(count), 4);
    }
    for (const auto& [first, last] : ranges) {
        // Only version 3 stores 64-bit numbers; the older ones cut each to 32.
        Le(out, first, version == 3 ? 8 : 4);
        Le(out, last, version == 3 ? 8 : 4);
    }
    return out;
}

// A list holding exactly the given ranges (read through the stored form, which keeps
// well-formed ranges as they are).
RangeList Make(const Pairs& ranges)
{
    std::istringstream in(Stored(3, ranges));
    RangeList list;
    EXPECT_TRUE(list.Load(in));
    // Guards against a table entry that Load would normalise, which would quietly test something
    // other than what was written.
    EXPECT_EQ(Of(list), ranges);
    return list;
}

TEST(RangeList, ConstructionAndSingle)
{
    // A single argument is the last number of a range that starts at 1, not a range of one number.
    EXPECT_EQ(Of(RangeList(uint64_t(5))), (Pairs{{1, 5}}));
    EXPECT_TRUE(RangeList(uint64_t(0)).IsEmpty());
    EXPECT_EQ(Of(RangeList(3, 9)), (Pairs{{3, 9}}));
    EXPECT_TRUE(RangeList(9, 3).IsEmpty());
    EXPECT_TRUE(RangeList(0, 0).IsEmpty());  // last 0 means none
    EXPECT_EQ(Of(RangeList(0, kTop)), (Pairs{{0, kTop}}));
    RangeList empty;
    // An empty list answers 0 to all three, and a list holding just 0 has the same first and last,
    // so only IsEmpty tells them apart.
    EXPECT_EQ(empty.GetFirst(), 0u);
    EXPECT_EQ(empty.GetLast(), 0u);
    EXPECT_EQ(empty.GetTotal(), 0u);
}

TEST(RangeList, AddAndInsertTable)
{
    // A new number extends a neighbouring range, stands alone or closes a gap: with 5-7 and 9-10
    // in the list, adding 8 leaves the single range 5-10. A number already present changes
    // nothing.
    struct Case {
        std::vector<uint64_t> numbers;
        Pairs expected;
    } cases[] = {
        {{5, 6, 7, 10, 9}, {{5, 7}, {9, 10}}},
        {{5, 6, 7, 10, 9, 8}, {{5, 10}}},
        {{10, 1, 5, 3}, {{1, 1}, {3, 3}, {5, 5}, {10, 10}}},
        {{10, 1, 5, 3, 4, 2}, {{1, 5}, {10, 10}}},
        {{10, 9, 8, 20}, {{8, 10}, {20, 20}}},
        {{3, 3, 3, 1, 1}, {{1, 1}, {3, 3}}},
        {{0, 1, kTop}, {{0, 1}, {kTop, kTop}}},
        // Near the top: n + 1 wraps to 0 and must not join a range that starts at 0.
        {{0, kTop}, {{0, 0}, {kTop, kTop}}},
        {{kTop, 0}, {{0, 0}, {kTop, kTop}}},
        {{kTop - 1, kTop, 5}, {{5, 5}, {kTop - 1, kTop}}},
        {{kTop, kTop - 2, kTop - 1}, {{kTop - 2, kTop}}},
    };
    for (const Case& c : cases) {
        RangeList list;
        for (uint64_t n : c.numbers)
            list.Add(n);
        EXPECT_EQ(Of(list), c.expected) << ::testing::PrintToString(c.numbers);
        for (const auto& [first, last] : c.expected) {
            EXPECT_TRUE(list.Contains(first));
            EXPECT_TRUE(list.Contains(last));
        }
        // Insert alone reaches the same list in any order.
        RangeList inserted;
        // Fed backwards, so that each table row also tests the opposite order of arrival.
        for (auto it = c.numbers.rbegin(); it != c.numbers.rend(); ++it)
            inserted.Insert(*it);
        EXPECT_EQ(Of(inserted), c.expected) << ::testing::PrintToString(c.numbers);
    }
}

TEST(RangeList, ContainsAndTotals)
{
    RangeList list = Make({{2, 4}, {10, 10}, {kTop - 1, kTop}});
    // These are the numbers just outside the ranges, where an off-by-one would show.
    for (uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(5), uint64_t(9), uint64_t(11), kTop - 2})
        EXPECT_FALSE(list.Contains(n)) << n;
    for (uint64_t n : {uint64_t(2), uint64_t(3), uint64_t(4), uint64_t(10), kTop - 1, kTop})
        EXPECT_TRUE(list.Contains(n)) << n;
    // 3 numbers in 2-4, one at 10 and two at the top.
    EXPECT_EQ(list.GetTotal(), 6u);
    EXPECT_EQ(list.GetFirst(), 2u);
    EXPECT_EQ(list.GetLast(), kTop);
    // The full range holds 2^64 numbers, one more than fits, so a total of 0 does not prove that a
    // list is empty.
    EXPECT_EQ(RangeList(0, kTop).GetTotal(), 0u);  // wraps
}

TEST(RangeList, ReadCursor)
{
    RangeList list = Make({{1, 2}, {5, 5}});
    uint64_t first = 0, last = 0;
    // Puts the cursor on the first range. Next moves it and returns false on the last one; HasNext
    // asks the same without moving.
    list.Rewind();
    ASSERT_TRUE(list.GetCurrent(first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(uint64_t(1), uint64_t(2)));
    EXPECT_TRUE(list.HasNext());
    EXPECT_TRUE(list.Next());
    ASSERT_TRUE(list.GetCurrent(first, last));
    EXPECT_EQ(first, 5u);
    EXPECT_FALSE(list.HasNext());
    EXPECT_FALSE(list.Next());
    EXPECT_FALSE(RangeList().GetCurrent(first, last));
}

TEST(RangeList, ComplementTable)
{
    // The complement is taken over 0 to the largest number. Each gap runs from one range's last +
    // 1 to the next one's first - 1: 1-2, 4 and the top number leave 0, 3 and 5 up to the top less
    // 1. A range that starts at 0 or ends at the top has no gap on that side, and computing one
    // would wrap.
    struct Case {
        Pairs list;
        Pairs expected;
    } cases[] = {
        {{}, {{0, kTop}}},
        {{{0, 9}}, {{10, kTop}}},
        {{{5, 9}}, {{0, 4}, {10, kTop}}},
        {{{0, kTop}}, {}},
        {{{1, 2}, {4, 4}, {kTop, kTop}}, {{0, 0}, {3, 3}, {5, kTop - 1}}},
    };
    for (const Case& c : cases) {
        RangeList result;
        result.SetComplement(Make(c.list));
        EXPECT_EQ(Of(result), c.expected);
        RangeList back;
        // The complement of the complement must be the list itself.
        back.SetComplement(result);
        EXPECT_EQ(Of(back), c.list);
    }
    RangeList all;
    all.SetComplement(RangeList());
    EXPECT_EQ(all.GetTotal(), 0u);
    // In place.
    RangeList self = Make({{5, 9}});
    // Source and target are the same object, so clearing the target before the source is read
    // would give the complement of nothing.
    self.SetComplement(self);
    EXPECT_EQ(Of(self), (Pairs{{0, 4}, {10, kTop}}));
}

TEST(RangeList, IntersectionTable)
{
    struct Case {
        Pairs a, b, expected;
    } cases[] = {
        {{{1, 10}}, {{5, 20}}, {{5, 10}}},
        {{{1, 3}, {7, 9}}, {{2, 8}}, {{2, 3}, {7, 8}}},
        {{{1, 5}}, {{1, 3}, {5, 5}}, {{1, 3}, {5, 5}}},
        {{{1, 2}}, {{3, 4}}, {}},
        {{}, {{1, 4}}, {}},
        {{{0, kTop}}, {{7, 7}, {kTop, kTop}}, {{7, 7}, {kTop, kTop}}},
    };
    for (const Case& c : cases) {
        RangeList result;
        result.SetIntersection(Make(c.a), Make(c.b));
        EXPECT_EQ(Of(result), c.expected);
        // The result object is reused with the operands swapped: order must not matter, and the
        // former content must be replaced, not added to.
        result.SetIntersection(Make(c.b), Make(c.a));
        EXPECT_EQ(Of(result), c.expected);
    }
}

TEST(RangeList, UnionClipped)
{
    RangeList result;
    // The two lists together give 1-6, 10-12 and 20-30; the limits 2 and 25 then cut the outer
    // ranges.
    result.SetUnionClipped(Make({{1, 3}, {10, 12}}), Make({{2, 6}, {20, 30}}), 2, 25, true);
    EXPECT_EQ(Of(result), (Pairs{{2, 6}, {10, 12}, {20, 25}}));
    // 3 and 4 are neighbours, so the ranges join although they share no number.
    result.SetUnionClipped(Make({{1, 3}}), Make({{4, 6}}), 0, 100, true);
    EXPECT_EQ(Of(result), (Pairs{{1, 6}}));
    // With false the gap between 3 and 40 is filled: the result is one span, cut at the lower
    // limit 5.
    result.SetUnionClipped(Make({{1, 3}}), Make({{40, 60}}), 5, 100, false);
    EXPECT_EQ(Of(result), (Pairs{{5, 60}}));
    result.SetUnionClipped(Make({}), Make({{kTop - 3, kTop}}), 0, kTop, true);
    EXPECT_EQ(Of(result), (Pairs{{kTop - 3, kTop}}));
}

TEST(RangeList, MissingTable)
{
    // The result is what the known list lacks between first and last. With a limit, only the n
    // highest missing numbers stay. Known 3-4 and 8-9 in 1 to 10 leave 1, 2, 5, 6, 7 and 10; a
    // limit of 3 keeps 10, 7 and 6, and a limit of 5 cuts 1-2 down to 2. A limit above the number
    // missing changes nothing, and first above last gives an empty list.
    struct Case {
        Pairs known;
        uint64_t first, last;
        bool limit;
        uint64_t n;
        Pairs expected;
    } cases[] = {
        {{{1, 5}}, 1, 20, true, 3, {{18, 20}}},
        {{{1, 5}}, 1, 20, false, 0, {{6, 20}}},
        {{}, 1, 20, false, 0, {{1, 20}}},
        {{{3, 4}, {8, 9}}, 1, 10, false, 0, {{1, 2}, {5, 7}, {10, 10}}},
        {{{3, 4}, {8, 9}}, 1, 10, true, 3, {{6, 7}, {10, 10}}},
        {{{3, 4}, {8, 9}}, 1, 10, true, 4, {{5, 7}, {10, 10}}},
        {{{3, 4}, {8, 9}}, 1, 10, true, 100, {{1, 2}, {5, 7}, {10, 10}}},
        {{{3, 4}, {8, 9}}, 1, 10, true, 6, {{1, 2}, {5, 7}, {10, 10}}},
        {{{3, 4}, {8, 9}}, 1, 10, true, 5, {{2, 2}, {5, 7}, {10, 10}}},
        {{{1, 20}}, 1, 20, false, 0, {}},
        {{{0, 3}}, 5, 2, false, 0, {}},
        {{{0, kTop - 1}}, 0, kTop, true, 1, {{kTop, kTop}}},
        {{}, 0, kTop, true, 2, {{kTop - 1, kTop}}},
    };
    for (const Case& c : cases) {
        RangeList result;
        result.SetMissing(Make(c.known), c.first, c.last, c.limit, c.n);
        EXPECT_EQ(Of(result), c.expected) << c.first << ".." << c.last << " limit " << c.n;
    }
}

TEST(RangeList, FromNumberSet)
{
    RangeList list;
    // The numbers come in ascending order, and each run of consecutive ones becomes a range.
    list.FromNumberSet(std::vector<uint32_t>{1, 2, 3, 7, 9, 10});
    EXPECT_EQ(Of(list), (Pairs{{1, 3}, {7, 7}, {9, 10}}));
}

TEST(RangeList, StoredVersionsRead)
{
    // A range that begins inside what has been accepted so far is dropped whole, not trimmed. In
    // the first normalising row 5-3 is reversed and goes, 1-4 stays, 3-8 overlaps and goes, and
    // 5-6 touches 4 and makes 1-6. So 7 and 8 are absent, and 9 stands alone.
    struct Case {
        std::string bytes;
        Pairs expected;
    } cases[] = {
        // A version-1 record with count 2 is followed directly by two 32-bit pairs.
        {std::string("\x01\x00\x02\x00" "\x01\x00\x00\x00\x05\x00\x00\x00" "\x0a\x00\x00\x00\x0b\x00\x00\x00", 20),
         {{1, 5}, {10, 11}}},
        {Stored(0, {{7, 9}}), {{7, 9}}},
        {Stored(2, {{4, 4}, {0xFFFFFFFF, 0xFFFFFFFF}}), {{4, 4}, {0xFFFFFFFF, 0xFFFFFFFF}}},
        {Stored(3, {{1, 2}, {kTop - 1, kTop}}), {{1, 2}, {kTop - 1, kTop}}},
        {Stored(3, {}), {}},
        // Normalised: reversed and overlapping ranges dropped, touching ones joined.
        {Stored(3, {{5, 3}, {1, 4}, {3, 8}, {5, 6}, {9, 9}, {20, 30}}), {{1, 6}, {9, 9}, {20, 30}}},
        {Stored(2, {{1, 2}, {3, 4}, {2, 10}}), {{1, 4}}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        // Filled beforehand, so that a Load that adds to the old content instead of replacing it
        // fails.
        RangeList list = Make({{1, 1}});
        EXPECT_TRUE(list.Load(in));
        EXPECT_EQ(Of(list), c.expected);
    }
}

TEST(RangeList, Version3WrittenByteExact)
{
    std::ostringstream out;
    Make({{1, 5}, {0x0102030405060708ull, kTop}}).Save(out);
    // An 8-byte header and two ranges of 16 bytes make 40. The explicit length is needed because
    // the bytes contain zeros.
    const std::string golden(
        "\x03\x00\x00\x00\x02\x00\x00\x00"
        "\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00"
        "\x08\x07\x06\x05\x04\x03\x02\x01\xff\xff\xff\xff\xff\xff\xff\xff",
        40);
    EXPECT_EQ(out.str(), golden);
    std::ostringstream empty;
    RangeList().Save(empty);
    EXPECT_EQ(empty.str(), std::string("\x03\x00\x00\x00\x00\x00\x00\x00", 8));

    RangeList back;
    std::istringstream in(golden);
    ASSERT_TRUE(back.Load(in));
    EXPECT_EQ(Of(back), (Pairs{{1, 5}, {0x0102030405060708ull, kTop}}));
    // Further data may follow the list in the same stream, so Load must stop right behind its last
    // range.
    EXPECT_EQ(in.tellg(), std::streampos(40));  // reads its own bytes only
}

TEST(RangeList, DamagedStoredFormsAreRefused)
{
    const std::string full = Stored(3, {{1, 2}, {4, 5}});
    const std::string cases[] = {
        "",
        std::string("\x03\x00", 2),
        std::string("\x03\x00\x00\x00\x01\x00", 6),  // count cut short
        full.substr(0, full.size() - 1),            // last range cut short
        Stored(4, {{1, 2}}),                        // version above 3
        Stored(1, {{1, 2}}, 3),                     // count above the entries
        // A count of 2^32 - 1 with nothing behind it: refused without sizing an
        // allocation of 64 GB from the count.
        Stored(3, {}, 0xFFFFFFFF),
        Stored(3, {{1, 2}, {5, 6}}, 0xFFFFFFFF),
    };
    for (const std::string& bytes : cases) {
        std::istringstream in(bytes);
        RangeList list = Make({{1, 1}});
        EXPECT_FALSE(list.Load(in)) << ::testing::PrintToString(bytes);
        // After a refused load the list is empty: it keeps neither its former range nor those read
        // before the damage.
        EXPECT_TRUE(list.IsEmpty());
    }
}

TEST(RangeList, OldFile)
{
    // Dropping the 8-byte header of version 2 leaves the old form, bare pairs of 32-bit numbers up
    // to the end of the data.
    std::string bytes = Stored(2, {{3, 4}, {5, 9}, {1, 2}, {20, 21}}).substr(8);
    bytes += "\x01\x02\x03";  // a partial entry at the end
    std::istringstream in(bytes);
    RangeList list;
    EXPECT_TRUE(list.LoadOldFile(in));
    // 3-4 and 5-9 touch and join, 1-2 arrives out of order and is dropped, and the three odd bytes
    // are ignored without an error.
    EXPECT_EQ(Of(list), (Pairs{{3, 9}, {20, 21}}));
}

TEST(RangeList, RoundTripsThroughTheStoredForm)
{
    RangeList list;
    // The steps vary from 1 to 7, and the factor pulls the numbers apart, so each becomes a range
    // of its own. The largest exceed 32 bits, which a narrower stored form would lose.
    for (uint64_t n = 0; n < 100000; n += (n % 7) + 1)
        list.Add(n * 1000003);
    list.Add(kTop);
    std::stringstream stream;
    list.Save(stream);
    RangeList back;
    ASSERT_TRUE(back.Load(stream));
    EXPECT_EQ(back, list);
}

TEST(RangeList, Describe)
{
    EXPECT_EQ(RangeList().Describe(), "-");
    // The first figure counts the numbers (1 + 5), the second the ranges.
    EXPECT_EQ(Make({{1, 1}, {3, 7}}).Describe(), "- 6 2 [1,3-7]");
    RangeList twelve;
    for (uint64_t n = 1; n <= 12; ++n)
        twelve.Add(n * 10);
    // Above ten ranges only the first five and the last five are printed.
    EXPECT_EQ(twelve.Describe(), "- 12 12 [10,20,30,40,50 ... 80,90,100,110,120]");
    RangeList ten;
    for (uint64_t n = 1; n <= 10; ++n)
        ten.Add(n * 2);
    // Exactly ten are still printed in full.
    EXPECT_EQ(ten.Describe(), "- 10 10 [2,4,6,8,10,12,14,16,18,20]");
    // The total has wrapped to 0, as in GetTotal.
    EXPECT_EQ(RangeList(0, kTop).Describe(), "- 0 1 [0-18446744073709551615]");
}

TEST(RangeList, StorageCalls)
{
    RangeList list = Make({{1, 2}});
    // Reserve also empties the list, so it must come before filling and not in between.
    list.Reserve(10);
    EXPECT_TRUE(list.IsEmpty());
    list.Resize(3);
    // Resize sets the number of ranges, not of numbers.
    EXPECT_EQ(list.GetCount(), 3u);
    list.Resize(0);
    EXPECT_TRUE(list.IsEmpty());
}

} // namespace rangelisttest
