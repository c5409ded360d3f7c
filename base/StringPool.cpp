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

namespace stringpool {

// A hash of the text's bytes that reads them eight at a time (the pool's own: nothing
// stores it), and the text's length.
inline uint32_t HashBytes(const char* text, size_t& length)
{
    length = std::strlen(text);
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t h = length * kMultiplier;
    const char* p = text;
    size_t left = length;
    for (; left >= 8; left -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    if (left) {
        uint64_t word = 0;
        std::memcpy(&word, p, left);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    h *= kMultiplier;
    return uint32_t(h >> 32);
}

} // namespace stringpool

StringPool::StringPool(uint32_t initialSize, Arena& arena) : m_arena(arena)
{
    SetBucketCount(NextHashSize(initialSize));
    m_buckets.assign(m_bucketCount, Slot{nullptr, 0, 0});
}

StringPool::~StringPool() = default;

void StringPool::SetBucketCount(uint32_t count)
{
    m_bucketCount = count;
    // ceil(2^64 / count): (inverse * h) keeps h / count's fraction in 64 bits, and
    // that fraction times count is h % count.
    m_inverse = UINT64_MAX / count + 1;
}

const char* StringPool::Intern(const char* text)
{
    if (!text)
        return nullptr;
    if (!*text)
        return stringpool::kEmpty;
    size_t length = 0;
    const uint32_t hash = stringpool::HashBytes(text, length);
    const Slot* slot = &m_buckets[BucketOf(hash)];
    if (slot->text) {
        for (;;) {
            if (slot->hash == hash && std::strcmp(slot->text, text) == 0)
                return slot->text;
            if (!slot->next)
                break;
            slot = &m_overflow[slot->next - 1];
        }
    }
    const char* copy = m_arena.StrDup(text, length);
    if (++m_count > m_bucketCount && !m_growthStopped)
        Grow();
    Place(m_buckets, m_overflow, copy, hash);
    return copy;
}

// The new text goes at the head of its bucket's chain: into the bucket when it is
// empty, else the bucket's text moves out to a new overflow entry.
void StringPool::Place(Slots& buckets, std::vector<Slot>& overflow, const char* text, uint32_t hash) const
{
    Slot& head = buckets[BucketOf(hash)];
    if (head.text) {
        overflow.push_back(head);
        head.next = uint32_t(overflow.size());
    }
    head.text = text;
    head.hash = hash;
}

// Doubles the table to the next prime and moves every text into it by its kept hash;
// at the largest prime the table stays as it is from then on.
void StringPool::Grow()
{
    const uint32_t size = NextHashSize(2 * m_bucketCount);
    if (size <= m_bucketCount) {
        m_growthStopped = true;
        return;
    }
    Slots buckets;
    buckets.assign(size, Slot{nullptr, 0, 0});
    std::vector<Slot> overflow;
    const Slots old = std::move(m_buckets);
    const std::vector<Slot> oldOverflow = std::move(m_overflow);
    SetBucketCount(size);
    for (const Slot& slot : old)
        if (slot.text)
            Place(buckets, overflow, slot.text, slot.hash);
    for (const Slot& slot : oldOverflow)
        Place(buckets, overflow, slot.text, slot.hash);
    m_buckets = std::move(buckets);
    m_overflow = std::move(overflow);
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
