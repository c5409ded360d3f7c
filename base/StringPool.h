// Interned texts and in-place field splitting.
//
// A StringPool keeps one copy of every distinct text in an arena, so that records that
// repeat the same subject, author or group name hold one pointer each and compare texts
// by pointer. Nothing is freed one by one: the texts die with the arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/LargePages.h"

class Arena;

class StringPool {
public:
    // The arena (the caller's) holds the texts and must outlive the pool. The table
    // starts with NextHashSize(initialSize) buckets.
    StringPool(uint32_t initialSize, Arena& arena);
    ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // The pooled copy of the text, made on first use: null for null, one shared
    // empty text for "" (never counted).
    const char* Intern(const char* text);

    uint32_t GetCount() const { return m_count; }
    uint32_t GetBucketCount() const { return m_bucketCount; }

private:
    // A bucket holds its first text itself, so that a look-up usually costs one
    // bucket and, on a hash match, the pooled text; texts that share a bucket chain
    // on through the overflow entries. The hash kept beside each text lets the table
    // grow without reading the texts and lets a look-up pass a text that only shares
    // its bucket without comparing it.
    struct Slot {
        const char* text;  // null: an empty bucket
        uint32_t hash;
        uint32_t next;     // 1 + the index of the next overflow entry; 0 ends the chain
    };
    using Slots = platform::LargeVector<Slot>;

    uint32_t BucketOf(uint32_t hash) const
    {
        // hash % m_bucketCount without a division (a multiply by the precomputed
        // inverse; exact for every 32-bit hash).
        const uint64_t low = m_inverse * hash;
        return uint32_t((static_cast<unsigned __int128>(low) * m_bucketCount) >> 64);
    }
    void SetBucketCount(uint32_t count);
    void Place(Slots& buckets, std::vector<Slot>& overflow, const char* text, uint32_t hash) const;
    void Grow();

    Arena& m_arena;
    uint32_t m_bucketCount = 0;
    uint64_t m_inverse = 0;
    uint32_t m_count = 0;
    // Megabytes for a big pool: filled at once, so large pages save the page faults.
    Slots m_buckets;
    std::vector<Slot> m_overflow;
    // Set once the table has reached the largest prime size; it then only lengthens
    // its chains.
    bool m_growthStopped = false;
};

// Walks the fields of a writable text separated by one character, cutting it in place:
// each separator found becomes a NUL. Empty fields come back as empty texts, and after
// the last field every call returns "".
class InplaceSplitter {
public:
    InplaceSplitter(char* text, char separator) : m_rest(text), m_separator(separator) {}

    char* Next();

private:
    char* m_rest;
    char m_separator;
};
