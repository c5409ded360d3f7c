// Interned texts and in-place field splitting.
//
// A StringPool keeps one copy of every distinct text in an arena, so that records that
// repeat the same subject, author or group name hold one pointer each and compare texts
// by pointer. Nothing is freed one by one: texts and chain nodes die with the arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/LargePages.h"

class Arena;

class StringPool {
public:
    // The arena (the caller's) holds texts and nodes and must outlive the pool. The
    // table starts with NextHashSize(initialSize) buckets.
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
    // Two words from the arena per pooled text.
    struct Node {
        Node* next;
        const char* text;
    };

    void Grow();

    Arena& m_arena;
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
    // Megabytes for a big pool: filled at once, so large pages save the page faults.
    std::vector<Node*, platform::LargePageAllocator<Node*>> m_buckets;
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
