// The article lists that received message/partial fragments during one run (a mail
// check, an import): at its end every one of them has its fragments combined.
//
// A run may file into many folders, and every stored fragment asks for its folder's
// key, so the keys live in a hash table: nodes taken from an arena (never freed one by
// one), chained in buckets chosen by the folder id. The table starts at 1,543 buckets
// and grows (GrowChainedTable) when the keys outnumber the buckets; once the sizes
// run out it stays as it is (frozen) and the chains grow instead.
#pragma once

#include "base/Arena.h"
#include "store/Document.h"

#include <cstdint>
#include <memory>
#include <vector>

class MailFragmentCollector;

class FragmentFolderSet {
public:
    // Combines the fragments of the list with this key and answers how many messages
    // the joins made (CombineListFragments unless replaced). Returns the previous one.
    using Combiner = int32_t (*)(const DocKey& listKey);
    static Combiner SetCombiner(Combiner combiner);

    FragmentFolderSet();
    FragmentFolderSet(const FragmentFolderSet&) = delete;
    FragmentFolderSet& operator=(const FragmentFolderSet&) = delete;

    // The document key of a list; a key already in the set (equal in words 0-3) is not
    // added again. The stored copy, valid as long as the set.
    const DocKey& Add(const DocKey& listKey);
    bool Contains(const DocKey& listKey) const;
    bool HasAny() const { return m_count != 0; }
    size_t GetCount() const { return m_count; }
    uint32_t GetBucketCount() const { return uint32_t(m_buckets.size()); }
    bool IsFrozen() const { return m_frozen; }
    // Combines the fragments of every list in the set, bucket by bucket; the sum of
    // the combiner's counts (0 without a combiner).
    int32_t CombineAll();

private:
    struct Node {
        Node* next;
        DocKey key;
    };
    Node*& BucketOf(const DocKey& key) { return m_buckets[key[2] % m_buckets.size()]; }
    Node* Find(const DocKey& key) const;
    void Grow();

    Arena m_arena;
    std::vector<Node*> m_buckets;
    bool m_frozen = false;
    size_t m_count = 0;
};

// The fragment folders of one mail check (registered for the mail task by
// InstallArticleLists).
std::unique_ptr<MailFragmentCollector> MakeMailFragmentCollector();
