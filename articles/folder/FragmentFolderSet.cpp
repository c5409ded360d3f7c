/*
 * Collects the keys of lists that received fragments, each once, and hands every stored key to one
 * process-wide combiner on request. Lookup, insertion and growth all place a key by its word 2, so
 * the three must stay in step.
 */
#include "articles/folder/FragmentFolderSet.h"

#include "articles/folder/MsgCombiner.h"
#include "base/ChainedHash.h"
#include "base/Hash.h"
#include "sessions/GetMail.h"

#include <new>

namespace fragmentfolderset {
FragmentFolderSet::Combiner g_combiner = &CombineListFragments;

// The table's first size: the table size after 1009.
constexpr uint32_t kFirstSizeFrom = 1009;

// The folders a mail check filed fragments into.
class CheckFragments : public MailFragmentCollector {
public:
    FragmentFolderSet* GetFolders() override { return &m_folders; }
    bool HasSections() const override { return m_folders.HasAny(); }
    void CombineAll() override { m_folders.CombineAll(); }

private:
    FragmentFolderSet m_folders;
};
} // namespace fragmentfolderset

std::unique_ptr<MailFragmentCollector> MakeMailFragmentCollector()
{
    return std::make_unique<fragmentfolderset::CheckFragments>();
}

// Null is accepted and turns CombineAll into a no-op.
FragmentFolderSet::Combiner FragmentFolderSet::SetCombiner(Combiner combiner)
{
    Combiner old = fragmentfolderset::g_combiner;
    fragmentfolderset::g_combiner = combiner;
    return old;
}

FragmentFolderSet::FragmentFolderSet()
    : m_buckets(NextHashSize(fragmentfolderset::kFirstSizeFrom), nullptr)
{
}

FragmentFolderSet::Node* FragmentFolderSet::Find(const DocKey& key) const
{
    // Word 2 only picks the chain: with 1,543 buckets, 2 and 1545 both land in bucket 2, and
    // comparing keys tells them apart.
    for (Node* node = m_buckets[key[2] % m_buckets.size()]; node; node = node->next)
        if (node->key == key)
            return node;
    return nullptr;
}

bool FragmentFolderSet::Contains(const DocKey& listKey) const { return Find(listKey) != nullptr; }

const DocKey& FragmentFolderSet::Add(const DocKey& listKey)
{
    const DocKey key = listKey;
    if (Node* found = Find(key))
        return found->key;
    ++m_count;
    // The count already includes the new key, so the 1,544th triggers the first growth. This must
    // precede BucketOf, whose reference points into the table being resized.
    if (m_count > m_buckets.size() && !m_frozen)
        Grow();
    Node* node = new (m_arena.AllocAligned(sizeof(Node), alignof(Node))) Node{nullptr, key};
    Node*& head = BucketOf(key);
    node->next = head;
    head = node;
    return node->key;
}

void FragmentFolderSet::Grow()
{
    // Freezing stops later additions from retrying.
    if (!GrowChainedTable(m_buckets, [](const Node& node) { return node.key[2]; }))
        m_frozen = true;
}

int32_t FragmentFolderSet::CombineAll()
{
    int32_t sum = 0;
    if (!fragmentfolderset::g_combiner)
        return sum;
    // The combiner must not add to this set, as growth would invalidate this walk. Keys stay
    // afterwards, so a second call passes them again.
    for (Node* head : m_buckets)
        for (Node* node = head; node; node = node->next)
            sum += fragmentfolderset::g_combiner(node->key);
    return sum;
}
