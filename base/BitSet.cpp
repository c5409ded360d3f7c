/*
 * Stores sets of integers as arrays of 32-bit words, bit n being bit n % 32 of word n / 32.
 * Handles and iterators hold counted references to a block, and a change goes through MakeUnique
 * first, so the other holders keep the old contents. Size changes run through SetWordCount, which
 * clears the words it adds; the operators on two sets treat the words a shorter set lacks as zero.
 * A set has at least one word, even when it is empty.
 */
#include "base/BitSet.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kMaxWords = size_t(1) << 30;

// Rounds up to whole words, with a minimum of one: 0 and 32 bits take 1 word, 33 bits take 2.
size_t WordsFor(int64_t bits) { return bits <= 32 ? 1 : size_t((bits + 31) / 32); }

// The word must not be all ones: its complement would be 0, for which __builtin_ctz is undefined.
int LowestClear(uint32_t word) { return __builtin_ctz(~word); }

} // namespace

BitSet::Block* BitSet::NewBlock(size_t words)
{
    if (words >= kMaxWords)
        throw std::bad_alloc();
    Block* block = new Block{int32_t(words), new uint32_t[words](), 1, int32_t(words)};
    return block;
}

void BitSet::Release(Block* block)
{
    if (--block->refs == 0) {
        delete[] block->words;
        delete block;
    }
}

BitSet::BitSet(int n) : m_block(NewBlock(WordsFor(n))) {}

BitSet::BitSet(int bit, bool value) : m_block(NewBlock(WordsFor(int64_t(bit) + 1)))
{
    if (value)
        m_block->words[bit / 32] |= 1u << (bit % 32);
}

BitSet::BitSet(const BitSet& other) : m_block(other.m_block) { ++m_block->refs; }

BitSet& BitSet::operator=(const BitSet& other)
{
    // Handles that already share a block have nothing to exchange, which covers self-assignment
    // too.
    if (other.m_block != m_block) {
        ++other.m_block->refs;
        Release(m_block);
        m_block = other.m_block;
    }
    return *this;
}

BitSet::~BitSet() { Release(m_block); }

BitSet BitSet::EmptyLike(const BitSet& sizeOf) { return BitSet(NewBlock(size_t(sizeOf.m_block->count))); }

void BitSet::MakeUnique()
{
    if (m_block->refs == 1)
        return;
    Block* copy = NewBlock(size_t(m_block->count));
    memcpy(copy->words, m_block->words, size_t(m_block->count) * 4);
    // More than one holder was counted above, so this cannot reach 0 and the old block needs no
    // Release.
    --m_block->refs;
    m_block = copy;
}

void BitSet::SetWordCount(size_t words, bool spare)
{
    MakeUnique();
    if (words >= kMaxWords)
        throw std::bad_alloc();
    const size_t count = size_t(m_block->count);
    const size_t capacity = size_t(m_block->capacity);
    if (words == count)
        return;
    // Within the room already there (a set shrunk to less than a quarter of it gives
    // the memory back).
    if (words <= capacity && words * 4 >= capacity) {
        // Words between the count and the capacity may still hold bits from before an earlier
        // shrink, so they are cleared when they join the set again.
        if (words > count)
            memset(m_block->words + count, 0, (words - count) * 4);
        m_block->count = int32_t(words);
        return;
    }
    // Doubling applies only to growth with spare: going from 10 words to 11 allocates 20, while
    // the count becomes 11. Without spare the room is exact.
    const size_t room = spare && words > count ? std::min(std::max(words, 2 * count), kMaxWords - 1) : words;
    uint32_t* fresh = new uint32_t[room]();
    memcpy(fresh, m_block->words, std::min(words, count) * 4);
    delete[] m_block->words;
    m_block->words = fresh;
    m_block->count = int32_t(words);
    m_block->capacity = int32_t(room);
}

bool BitSet::Test(int n) const
{
    return n >= 0 && n / 32 < m_block->count && (m_block->words[n / 32] >> (n % 32) & 1);
}

bool BitSet::AnyInRange(int a, int b) const
{
    if (a < 0)
        a = 0;
    // Bits past the stored words read as clear, so cutting the range there changes no answer and
    // keeps the word indexes within the array.
    b = std::min<int64_t>(b, int64_t(m_block->count) * 32);
    if (a >= b)
        return false;
    int first = a / 32, last = (b - 1) / 32;
    const uint32_t* w = m_block->words;
    // The two masks cut the end words to the range. For [5, 40), low keeps bits 5 to 31 of word 0
    // and high keeps the lowest 8 bits of word 1, which are 32 to 39. When both ends fall in one
    // word, both masks apply to it.
    uint32_t low = ~0u << (a % 32);
    uint32_t high = ~0u >> (31 - (b - 1) % 32);
    if (first == last)
        return (w[first] & low & high) != 0;
    if (w[first] & low)
        return true;
    for (int i = first + 1; i < last; ++i)
        if (w[i])
            return true;
    return (w[last] & high) != 0;
}

bool BitSet::IsEmpty() const
{
    for (int i = 0; i < m_block->count; ++i)
        if (m_block->words[i])
            return false;
    return true;
}

int BitSet::Count() const
{
    int total = 0;
    const uint32_t* w = m_block->words;
    int n = m_block->count;
    int i = 0;
    // Two words at a time: one 64-bit population count each step.
    for (; i + 1 < n; i += 2) {
        uint64_t pair;
        // Copied rather than read through a cast pointer, since the words need not be aligned for
        // 64 bits. The order of the two halves does not affect the count.
        memcpy(&pair, w + i, 8);
        total += __builtin_popcountll(pair);
    }
    if (i < n)
        total += __builtin_popcount(w[i]);
    return total;
}

int BitSet::FindClear(int hint, int limit) const
{
    if (limit <= 0)
        return -1;
    if (hint < 0)
        hint = 0;
    const uint32_t* w = m_block->words;
    int count = m_block->count;
    int first = hint / 32, last = (limit - 1) / 32;
    int top = std::min(count - 1, last);
    for (int i = first; i <= top; ++i) {
        if (w[i] != ~0u) {
            int c = LowestClear(w[i]);
            if (i == last && c > (limit - 1) % 32)
                return -1;
            return 32 * i + c;
        }
    }
    for (int i = 0; i < std::min(count, first); ++i)
        if (w[i] != ~0u)
            return 32 * i + LowestClear(w[i]);
    // All stored words are full here, but the limit reaches past them, where bits read as clear.
    // With 2 full words and a limit of 100 the result is 64.
    if (top < last)
        return 32 * (top + 1);
    return -1;
}

int BitSet::UsedBytes() const
{
    // The highest non-zero word decides: with 33 as the highest bit, word 1 is the last one needed
    // and the result is 8.
    for (int i = m_block->count - 1; i >= 0; --i)
        if (m_block->words[i])
            return 4 * (i + 1);
    return 0;
}

void BitSet::Set(int n)
{
    MakeUnique();
    if (n / 32 >= m_block->count)
        SetWordCount(size_t(n / 32) + 1, true);
    m_block->words[n / 32] |= 1u << (n % 32);
}

void BitSet::Clear(int n)
{
    MakeUnique();
    if (n >= 0 && n / 32 < m_block->count)
        m_block->words[n / 32] &= ~(1u << (n % 32));
}

void BitSet::ClearAll()
{
    MakeUnique();
    memset(m_block->words, 0, size_t(m_block->count) * 4);
}

void BitSet::SetAll(int n)
{
    size_t words = WordsFor(n);
    SetWordCount(words);
    // Fills whole words, then lets Resize cut off the excess: SetAll(40) sets 64 bits in 2 words
    // and Resize keeps the lowest 8 of the second. For n = 0 the single word is cleared again.
    memset(m_block->words, 0xFF, words * 4);
    Resize(n);
}

void BitSet::Resize(int n)
{
    SetWordCount(WordsFor(n));
    // A set of size 0 still has its one word, which must be emptied here because 0 % 32 would skip
    // the mask below. When n is a positive multiple of 32 the last word is wholly in use and stays
    // as it is.
    if (n <= 0)
        m_block->words[0] = 0;
    else if (n % 32)
        m_block->words[m_block->count - 1] &= (1u << (n % 32)) - 1;
}

void BitSet::Truncate(int n)
{
    if (WordsFor(n) < size_t(m_block->count))
        Resize(n);
}

BitSet& BitSet::operator&=(const BitSet& other)
{
    MakeUnique();
    int both = std::min(m_block->count, other.m_block->count);
    for (int i = 0; i < both; ++i)
        m_block->words[i] &= other.m_block->words[i];
    // The other set has no bits here, so none can remain; the word count stays the same.
    for (int i = both; i < m_block->count; ++i)
        m_block->words[i] = 0;
    return *this;
}

BitSet& BitSet::operator|=(const BitSet& other)
{
    const BitSet keep(other);  // other may be this set
    if (keep.m_block->count > m_block->count)
        SetWordCount(size_t(keep.m_block->count));
    // SetWordCount, which also separates the block, runs only when the set has to grow, so the
    // other case needs this call.
    MakeUnique();
    for (int i = 0; i < keep.m_block->count; ++i)
        m_block->words[i] |= keep.m_block->words[i];
    return *this;
}

BitSet& BitSet::operator^=(const BitSet& other)
{
    const BitSet keep(other);
    if (keep.m_block->count > m_block->count)
        SetWordCount(size_t(keep.m_block->count));
    MakeUnique();
    for (int i = 0; i < keep.m_block->count; ++i)
        m_block->words[i] ^= keep.m_block->words[i];
    return *this;
}

void BitSet::Subtract(const BitSet& other)
{
    const BitSet keep(other);
    MakeUnique();
    // Words past the end of the other set lose nothing, and the set neither grows nor shrinks.
    int both = std::min(m_block->count, keep.m_block->count);
    for (int i = 0; i < both; ++i)
        m_block->words[i] &= ~keep.m_block->words[i];
}

// The block is this handle's own when the pointer is returned, but a copy of the set made later
// shares it, so fill the words before copying. A change of size can free them. A request for 5
// bytes gives 2 words, and bytes the caller leaves unwritten keep their old value, or 0 in a new
// word.
uint32_t* BitSet::GetWriteBuffer(size_t bytes)
{
    SetWordCount(bytes <= 4 ? 1 : (bytes + 3) / 4);
    return m_block->words;
}

namespace {

// A private copy of the set with the larger word count (a on a tie).
BitSet CopyOfLarger(const BitSet& a, const BitSet& b)
{
    BitSet copy(a.WordCount() >= b.WordCount() ? a : b);
    copy.MakeUnique();
    return copy;
}

} // namespace

BitSet BitSetAnd(const BitSet& a, const BitSet& b)
{
    BitSet r = CopyOfLarger(a, b);
    // The operand is the set that CopyOfLarger did not pick, so the same comparison with its tie
    // rule has to be used in both places.
    r &= (a.WordCount() >= b.WordCount() ? b : a);
    return r;
}

BitSet BitSetOr(const BitSet& a, const BitSet& b)
{
    BitSet r = CopyOfLarger(a, b);
    r |= (a.WordCount() >= b.WordCount() ? b : a);
    return r;
}

BitSet BitSetXor(const BitSet& a, const BitSet& b)
{
    BitSet r = CopyOfLarger(a, b);
    r ^= (a.WordCount() >= b.WordCount() ? b : a);
    return r;
}

BitSet BitSetSubtract(const BitSet& a, const BitSet& b)
{
    BitSet r(a);
    r.MakeUnique();
    r.Subtract(b);
    return r;
}

// ---- iteration ---------------------------------------------------------------------

BitSetIterator::BitSetIterator(const BitSet& set, int start)
    : m_block(set.m_block), m_pos(End), m_limit(set.m_block->count * 32)
{
    // The extra reference makes MakeUnique copy when the set changes, which leaves this block's
    // words alone.
    ++m_block->refs;
    // Find reads m_limit, which is declared after m_pos and so initialised later; the search
    // therefore has to wait for the constructor body.
    m_pos = Find(start);
}

BitSetIterator::~BitSetIterator() { BitSet::Release(m_block); }

int BitSetIterator::Find(int from) const
{
    if (from < 0)
        from = 0;
    if (from >= m_limit)
        return End;
    const uint32_t* w = m_block->words;
    int i = from / 32;
    // Masks off the bits below from in the first word only: from = 35 starts in word 1 and ignores
    // its lowest 3 bits.
    uint32_t word = w[i] & (~0u << (from % 32));
    int count = m_limit / 32;
    while (word == 0) {
        if (++i >= count)
            return End;
        word = w[i];
    }
    return 32 * i + __builtin_ctz(word);
}

int BitSetIterator::Next()
{
    // The position moves on before the old one is returned. For {3, 40} the calls give 3, 40, then
    // End each time.
    int current = m_pos;
    if (current != End)
        m_pos = Find(current + 1);
    return current;
}

void BitSetIterator::Seek(int n) { m_pos = Find(n); }
