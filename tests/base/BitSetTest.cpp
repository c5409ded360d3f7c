/*
 * Checks the growable bit set against literal expectations and, for the set algebra, against plain
 * std::vector<bool> references. Of builds a set from bit numbers and Bits reads it back through
 * BitSetIterator, so a broken iterator also shows up as failures in the tests of other operations.
 * The size in 32-bit words is asserted next to the contents, because operations differ in whether
 * they grow, shrink or keep it. The random rounds use fixed seeds, so a failure repeats.
 */
#include "base/BitSet.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {
// The size is set apart from the bits: Of({33}, 4) has four words although bit 33 needs only two,
// and Of({}, 3) is a sized set without bits.
BitSet Of(std::initializer_list<int> bits, int words = 1)
{
    BitSet s(words * 32);
    for (int b : bits)
        s.Set(b);
    return s;
}
// The numbers come out in ascending order, so callers compare with a sorted list.
std::vector<int> Bits(const BitSet& s)
{
    std::vector<int> out;
    BitSetIterator it(s);
    for (int b; (b = it.Next()) != BitSetIterator::End;)
        out.push_back(b);
    return out;
}
} // namespace

TEST(BitSet, GrowthTable)
{
    // Bits are rounded up to whole words, with at least one: 33 gives 2, and 0 still gives 1.
    struct Case {
        int n;
        int words;
    } sizes[] = {{0, 1}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {1000, 32}};
    for (auto c : sizes)
        EXPECT_EQ(BitSet(c.n).WordCount(), c.words) << c.n;
    // With true the size is n / 32 + 1, so bit n itself fits: 32 needs a second word here, but
    // only one in the table above.
    EXPECT_EQ(BitSet(31, true).WordCount(), 1);
    EXPECT_EQ(BitSet(32, true).WordCount(), 2);

    BitSet s(0);
    EXPECT_FALSE(s.Test(1000));
    s.Clear(1000);  // never grows
    EXPECT_EQ(s.WordCount(), 1);
    s.Set(1000);  // grows to exactly the word of the bit
    // Bit 1000 lies in word 1000 / 32 = 31, hence 32 words.
    EXPECT_EQ(s.WordCount(), 32);
    EXPECT_TRUE(s.Test(1000));
    s.Set(31);
    EXPECT_EQ(s.WordCount(), 32);
    // The size_t operand keeps the shift from overflowing int.
    EXPECT_THROW(s.GetWriteBuffer(size_t(4) << 30), std::bad_alloc);  // 2^30 words

    BitSet buf(0);
    uint32_t* words = buf.GetWriteBuffer(9);  // 3 words, filled by the caller
    words[2] = 0x80000000u;
    EXPECT_EQ(buf.WordCount(), 3);
    // The top bit of words[2] is bit 2 * 32 + 31 = 95.
    EXPECT_TRUE(buf.Test(95));
    buf.GetWriteBuffer(0);
    EXPECT_EQ(buf.WordCount(), 1);
}

// Bits set upwards one by one grow the set word by word; words given up by a shrink
// and taken again come back clear, and a copy of a set with room to spare is exact.
TEST(BitSet, GrowingUpwardsAndShrinkingKeepOnlyTheBitsSet)
{
    BitSet s(0);
    for (int bit = 0; bit < 100000; bit += 3)
        s.Set(bit);
    // The last bit set is 3 * 33333 = 99999, and with bit 0 that makes 33334 bits.
    EXPECT_EQ(s.WordCount(), 99999 / 32 + 1);
    EXPECT_EQ(s.Count(), 33334);
    s.Truncate(64);
    EXPECT_EQ(s.WordCount(), 2);
    s.Set(5000);  // the words between were set before the shrink
    // The 22 multiples of 3 from 0 to 63 survive the shrink, and 5000 is the one added.
    EXPECT_EQ(Bits(s).size(), size_t(22 + 1));
    // 4998 is a multiple of 3 in the same word as 5000, so it would reappear if that word came
    // back with its old contents.
    EXPECT_FALSE(s.Test(4998));
    EXPECT_TRUE(s.Test(5000));
    BitSet copy(s);
    copy.Set(70000);
    EXPECT_EQ(copy.Count(), s.Count() + 1);
    EXPECT_FALSE(s.Test(70000));
    // 69999 was set in s before the shrink and shares a word with 70000, so it shows whether the
    // copy picked up words that s had given up.
    EXPECT_FALSE(copy.Test(69999));
}

TEST(BitSet, CopyOnWrite)
{
    BitSet a = Of({1, 2});
    BitSet b(a);
    // Equal addresses prove that no words were copied yet; the first write to b must separate the
    // two.
    EXPECT_EQ(a.Words(), b.Words());  // shared
    b.Set(5);
    EXPECT_NE(a.Words(), b.Words());
    EXPECT_EQ(Bits(a), (std::vector<int>{1, 2}));
    EXPECT_EQ(Bits(b), (std::vector<int>{1, 2, 5}));
    a = a;
    a = b;
    EXPECT_EQ(a.Words(), b.Words());
    // Only the size is taken over, not the bits.
    BitSet empty = BitSet::EmptyLike(Of({}, 3));
    EXPECT_EQ(empty.WordCount(), 3);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(BitSet, SizingOperations)
{
    BitSet s(0);
    s.SetAll(40);
    EXPECT_EQ(s.WordCount(), 2);
    EXPECT_EQ(s.Count(), 40);
    EXPECT_TRUE(s.Test(39));
    EXPECT_FALSE(s.Test(40));

    // Bits 39 to 63 are set, 25 in all.
    BitSet high(64);
    for (int i = 39; i < 64; ++i)
        high.Set(i);
    BitSet truncated(high);
    truncated.Truncate(40);  // same word count: nothing changes
    EXPECT_EQ(truncated.Count(), 25);
    // Unlike Truncate, which drops whole words only, Resize cuts at the bit: 40 to 63 go and 39
    // stays.
    high.Resize(40);
    EXPECT_EQ(Bits(high), (std::vector<int>{39}));
    high.Resize(0);
    EXPECT_EQ(high.WordCount(), 1);
    EXPECT_TRUE(high.IsEmpty());

    BitSet big = Of({3, 100}, 4);
    big.Truncate(64);  // W(64) = 2 < 4
    EXPECT_EQ(big.WordCount(), 2);
    EXPECT_EQ(Bits(big), (std::vector<int>{3}));
    big.ClearAll();
    EXPECT_EQ(big.WordCount(), 2);
    EXPECT_TRUE(big.IsEmpty());
}

TEST(BitSet, Algebra)
{
    BitSet one = Of({0, 5});
    BitSet three = Of({5, 40, 70}, 3);
    BitSet a = BitSetAnd(one, three);
    // The result has the size of the larger operand, even where the shorter one leaves its upper
    // words empty.
    EXPECT_EQ(a.WordCount(), 3);
    EXPECT_EQ(Bits(a), (std::vector<int>{5}));
    EXPECT_EQ(Bits(BitSetOr(one, three)), (std::vector<int>{0, 5, 40, 70}));
    EXPECT_EQ(BitSetXor(one, three).WordCount(), 3);
    EXPECT_EQ(Bits(BitSetXor(one, three)), (std::vector<int>{0, 40, 70}));
    BitSet sub = BitSetSubtract(one, three);
    // Subtracting can't add bits, so the left operand's size is kept.
    EXPECT_EQ(sub.WordCount(), 1);
    EXPECT_EQ(Bits(sub), (std::vector<int>{0}));
    EXPECT_EQ(Bits(one), (std::vector<int>{0, 5}));  // operands untouched

    BitSet inPlace = three;
    inPlace &= one;  // words beyond the other's are cleared, size kept
    EXPECT_EQ(inPlace.WordCount(), 3);
    EXPECT_EQ(Bits(inPlace), (std::vector<int>{5}));
    BitSet grow = one;
    grow ^= three;
    EXPECT_EQ(grow.WordCount(), 3);
    // Combining a set with itself must leave it at {0, 40, 70}; the next step then subtracts a set
    // longer than the target.
    grow |= grow;
    grow.Subtract(Of({40}, 5));
    EXPECT_EQ(Bits(grow), (std::vector<int>{0, 70}));
    // inPlace began as a copy of three, so this also shows that the in-place operators separate
    // shared words before writing.
    EXPECT_EQ(Bits(three), (std::vector<int>{5, 40, 70}));

    // Random sets against a plain reference.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        // The sizes stay below 200 while bits up to 255 are compared, so reads beyond the stored
        // words are covered too.
        int na = int(rng() % 200), nb = int(rng() % 200);
        BitSet x(na), y(nb);
        std::vector<bool> rx(256), ry(256);
        for (int i = 0; i < na; ++i)
            if (rng() % 3 == 0)
                x.Set(i), rx[i] = true;
        for (int i = 0; i < nb; ++i)
            if (rng() % 3 == 0)
                y.Set(i), ry[i] = true;
        BitSet o = BitSetOr(x, y), n = BitSetAnd(x, y), e = BitSetXor(x, y), d = BitSetSubtract(x, y);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(o.Test(i), rx[i] || ry[i]);
            ASSERT_EQ(n.Test(i), rx[i] && ry[i]);
            ASSERT_EQ(e.Test(i), rx[i] != ry[i]);
            ASSERT_EQ(d.Test(i), rx[i] && !ry[i]);
        }
        // a may be equal to or above b; the reference loop then doesn't run, and AnyInRange must
        // return false for such a range.
        int a = int(rng() % 256), b = int(rng() % 256);
        bool any = false;
        for (int i = a; i < b; ++i)
            any = any || rx[i];
        ASSERT_EQ(x.AnyInRange(a, b), any) << a << ".." << b;
    }
}

TEST(BitSet, QueriesAndFreeBitSearch)
{
    // Bytes are counted up to the last word with a bit in it: bit 33 is in the second word, hence
    // 8.
    EXPECT_EQ(Of({33}, 4).UsedBytes(), 8);
    EXPECT_EQ(Of({}, 4).UsedBytes(), 0);
    EXPECT_TRUE(Of({40}, 2).AnyInRange(40, 41));
    // The range excludes bit 40 and runs far past the two stored words, which count as clear.
    EXPECT_FALSE(Of({40}, 2).AnyInRange(41, 1000));

    auto full = [](int words, std::initializer_list<int> clear) {
        BitSet s(0);
        s.SetAll(words * 32);
        for (int b : clear)
            s.Clear(b);
        return s;
    };
    // The search starts at the hint's word, wraps round to the beginning, and only then offers the
    // first bit past the stored words. The limit is exclusive: with bits 0 to 127 set the next
    // free bit is 128, which a limit of 128 refuses.
    struct Case {
        BitSet set;
        int hint, limit, result;
    } cases[] = {
        {full(1, {}), 40, 100, 32},     // past the stored words
        {full(3, {5}), 40, 100, 5},     // wrap-around comes before the words past the end
        {full(4, {}), 40, 128, -1},
        {full(2, {33, 2}), 40, 64, 33}, // the hint's word is searched from its first bit
        {full(2, {50}), 40, 50, -1},    // the clear bit lies at the limit
        {full(2, {50}), 40, 51, 50},
        {full(1, {3}), 0, 0, -1},
        {BitSet(0), 0, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.set.FindClear(c.hint, c.limit), c.result) << c.hint << " " << c.limit;
}

TEST(BitSetIterator, WordAtATimeMatchesBitByBit)
{
    BitSet s = Of({2, 70}, 3);
    BitSetIterator it(s);
    EXPECT_EQ(it.Next(), 2);
    EXPECT_EQ(it.Next(), 70);
    EXPECT_EQ(it.Next(), -1);
    EXPECT_EQ(it.Next(), -1);
    // Seek also revives an iterator that has reached its end; starting at 3 skips bit 2.
    it.Seek(3);
    EXPECT_EQ(it.Next(), 70);
    BitSetIterator from(s, 71);
    EXPECT_EQ(from.Next(), -1);

    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        BitSet r(int(rng() % 500));
        for (int i = 0; i < r.Size(); ++i)
            if (rng() % 7 == 0)
                r.Set(i);
        std::vector<int> expected;
        for (int i = 0; i < r.Size(); ++i)
            if (r.Test(i))
                expected.push_back(i);
        ASSERT_EQ(Bits(r), expected);
        ASSERT_EQ(r.Count(), int(expected.size()));
    }

    // A change of the set after the iterator was made leaves the iterator on the
    // old contents.
    BitSet live = Of({1, 3});
    BitSetIterator old(live);
    // One change makes the set grow and the other removes a bit the iterator has yet to reach.
    live.Set(2000);
    live.Clear(3);
    EXPECT_EQ(old.Next(), 1);
    EXPECT_EQ(old.Next(), 3);
    EXPECT_EQ(old.Next(), -1);
}
