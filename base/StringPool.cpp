#include "base/StringPool.h"

#include "base/Arena.h"
#include "base/Hash.h"

#include <cstring>

namespace stringpool {

// Every empty text interns to this one.
const char kEmpty[] = "";
// Returned by a splitter whose text is exhausted or that was given none.
char g_noField[1] = {0};

} // namespace stringpool

StringPool::StringPool(uint32_t initialSize, Arena& arena)
    : m_arena(arena), m_bucketCount(NextHashSize(initialSize)), m_buckets(m_bucketCount, nullptr)
{
}

StringPool::~StringPool() = default;

const char* StringPool::Intern(const char* text)
{
    if (!text)
        return nullptr;
    if (!*text)
        return stringpool::kEmpty;
    uint32_t hash = HashString(text);
    for (Node* node = m_buckets[hash % m_bucketCount]; node; node = node->next)
        if (std::strcmp(node->text, text) == 0)
            return node->text;

    // The node goes just before its copy, so that a look-up that reaches the node
    // usually finds the text in the same cache line.
    Node* node = static_cast<Node*>(m_arena.AllocAligned(sizeof(Node), alignof(Node)));
    const char* copy = m_arena.StrDup(text);
    if (++m_count > m_bucketCount && !m_growthStopped)
        Grow();
    Node*& head = m_buckets[hash % m_bucketCount];
    node->next = head;
    node->text = copy;
    head = node;
    return copy;
}

// Doubles the table to the next prime and rehashes every node into it; at the largest
// prime the table stays as it is from then on.
void StringPool::Grow()
{
    uint32_t size = NextHashSize(2 * m_bucketCount);
    if (size <= m_bucketCount) {
        m_growthStopped = true;
        return;
    }
    std::vector<Node*, platform::LargePageAllocator<Node*>> buckets(size, nullptr);
    for (uint32_t i = 0; i < m_bucketCount; ++i) {
        for (Node* node = m_buckets[i]; node;) {
            Node* next = node->next;
            Node*& head = buckets[HashString(node->text) % size];
            node->next = head;
            head = node;
            node = next;
        }
    }
    m_buckets.swap(buckets);
    m_bucketCount = size;
}

char* InplaceSplitter::Next()
{
    if (!m_rest)
        return stringpool::g_noField;
    char* field = m_rest;
    char* separator = std::strchr(m_rest, m_separator);
    if (separator && m_separator != '\0') {
        *separator = '\0';
        m_rest = separator + 1;
    } else {
        m_rest += std::strlen(m_rest);
    }
    return field;
}
