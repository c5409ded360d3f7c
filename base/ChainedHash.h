// Growing the bucket array of a chained hash table whose entries link through a
// `next` member (the tables of the article lists: the Message-ID index, the part
// grouper, the fragment sets).
#pragma once

#include "base/Hash.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The size a table of that many buckets grows to: NextHashSize(2 × it), never beyond
// the largest; no larger than present once the table cannot grow.
inline uint32_t GrownHashSize(size_t present)
{
    return NextHashSize(uint32_t(std::min<uint64_t>(uint64_t(present) * 2, UINT32_MAX)));
}

// Moves every entry into a bucket array of GrownHashSize(the present size), bucket
// bucketOf(entry) % size. False, with nothing changed, once no larger size exists:
// the table then stops growing.
template <class Entry, class Allocator, class BucketOf>
bool GrowChainedTable(std::vector<Entry*, Allocator>& buckets, BucketOf bucketOf)
{
    const uint32_t size = GrownHashSize(buckets.size());
    if (size <= buckets.size())
        return false;
    std::vector<Entry*, Allocator> old(size, nullptr);
    old.swap(buckets);
    for (Entry* head : old)
        for (Entry* e = head; e;) {
            Entry* next = e->next;
            Entry*& bucket = buckets[uint32_t(bucketOf(*e)) % size];
            e->next = bucket;
            bucket = e;
            e = next;
        }
    return true;
}
