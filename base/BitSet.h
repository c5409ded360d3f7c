// A set of small non-negative integers (message indexes, per-message flags, the
// allocation map of a block file). Sets are passed by value: handles share one
// counted block and copy it only when a shared set is about to change. A set grows
// when a bit beyond its end is set; bits beyond the end read as clear.
//
// Counts are plain integers: sets that share a block cross threads only by
// hand-over, or under the lock of the object that holds them.
#pragma once

#include <cstddef>
#include <cstdint>

class BitSetIterator;

class BitSet {
public:
    // An empty set of W(n) = max(1, ceil(n / 32)) words.
    explicit BitSet(int n = 0);
    // A set of W(bit + 1) words with the bit set (or clear).
    BitSet(int bit, bool value);
    BitSet(const BitSet& other);
    BitSet& operator=(const BitSet& other);
    ~BitSet();
    // An empty set with as many words as sizeOf.
    static BitSet EmptyLike(const BitSet& sizeOf);

    // Queries.
    bool Test(int n) const;
    bool AnyInRange(int a, int b) const;  // any bit of [a, b)
    bool IsEmpty() const;
    int Count() const;
    // A clear bit below limit, searched from the first bit of hint's word up, then
    // from bit 0 up to that word, then the first bit past the stored words; -1 when
    // there is none.
    int FindClear(int hint, int limit) const;
    // The bytes that must be stored to keep every set bit.
    int UsedBytes() const;
    const uint32_t* Words() const { return m_block->words; }
    int WordCount() const { return m_block->count; }
    int Size() const { return m_block->count * 32; }

    // Changes; each first gives this handle a block of its own.
    void MakeUnique();
    void Set(int n);    // grows to exactly the word that holds n
    void Clear(int n);  // never grows
    void Assign(int n, bool value) { value ? Set(n) : Clear(n); }
    void ClearAll();
    void SetAll(int n);    // exactly {0, ..., n-1} in W(n) words
    void Resize(int n);    // W(n) words; bits from n up in the last word cleared
    void Truncate(int n);  // Resize only when W(n) is smaller than the word count
    BitSet& operator&=(const BitSet& other);
    BitSet& operator|=(const BitSet& other);
    BitSet& operator^=(const BitSet& other);
    void Subtract(const BitSet& other);
    // Sets the size to max(1, ceil(bytes / 4)) words, keeping the words that remain,
    // and returns the words for the caller to fill.
    uint32_t* GetWriteBuffer(size_t bytes);

private:
    friend class BitSetIterator;
    struct Block {
        int32_t count;
        uint32_t* words;
        int32_t refs;
        int32_t capacity;  // words allocated; those from count up are not part of the set
    };

    explicit BitSet(Block* block) : m_block(block) {}
    static Block* NewBlock(size_t words);
    static void Release(Block* block);
    // Keeps the words that remain; new ones clear. With spare, a growing set keeps
    // room to grow into, so that setting bits upwards one by one does not copy the
    // whole set for each new word.
    void SetWordCount(size_t words, bool spare = false);

    Block* m_block;
};

// New sets of two: the word count of the larger (for BitSetSubtract, that of a).
BitSet BitSetAnd(const BitSet& a, const BitSet& b);
BitSet BitSetOr(const BitSet& a, const BitSet& b);
BitSet BitSetXor(const BitSet& a, const BitSet& b);
BitSet BitSetSubtract(const BitSet& a, const BitSet& b);

// Walks the set bits in increasing order, a word at a time. The iterator holds a
// reference to the block the set had when it was made, so a later change of the set
// (which then copies) leaves the iterator on the old contents.
class BitSetIterator {
public:
    static constexpr int End = -1;

    explicit BitSetIterator(const BitSet& set, int start = 0);
    BitSetIterator(const BitSetIterator&) = delete;
    BitSetIterator& operator=(const BitSetIterator&) = delete;
    ~BitSetIterator();

    // The current bit, then moves to the next set bit; End (-1) once none is left.
    int Next();
    // Moves to the lowest set bit at or after n.
    void Seek(int n);
    int Current() const { return m_pos; }

private:
    int Find(int from) const;

    BitSet::Block* m_block;
    int m_pos;
    int m_limit;
};
