// Growing the bucket array of a chained hash table whose entries link through a
// `next` member (the tables of the article lists: the Message-ID index, the new rows
// of a retrieval, the part grouper, the fragment sets).
#pragma once

#include "base/Hash.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Moves every entry into a bucket array of NextHashSize(2 × the present size),
// bucket bucketOf(entry) % size. False, with nothing changed, once no larger size
// exists: the table then stops growing.
template <class Entry, class Allocator, class BucketOf>
bool GrowChainedTable(std::vector<Entry*, Allocator>& buckets, BucketOf bucketOf)
{
    const uint32_t size = NextHashSize(uint32_t(std::min<uint64_t>(uint64_t(buckets.size()) * 2, UINT32_MAX)));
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
