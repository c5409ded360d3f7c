/*
 * Serves pieces from the head of a linked list of chunks, tracking how many of that chunk's bytes
 * are used. A request that does not fit goes to NewChunk, which puts a fresh chunk at the head;
 * freeing walks back from there. An arena without a chunk counts as full, so the first request
 * takes the same path as an overflowing one.
 */
#include "base/Arena.h"

#include "platform/LargePages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// The chunk's data is followed by a few spare bytes, so that a reader that looks
// one word past a piece at the end of a chunk stays inside the allocation.
constexpr size_t kSpare = 3;
} // namespace

Arena::Arena(size_t blockSize, bool largePages)
    : m_blockSize(blockSize ? blockSize : 30000), m_used(m_blockSize), m_largePages(largePages)
{
}

void* Arena::NewChunk(size_t n)
{
    static_assert(kLargePageBlock + offsetof(Chunk, data) + kSpare <= platform::kLargePageSize);
    size_t size = n > m_blockSize ? n : m_blockSize;
    const size_t bytes = offsetof(Chunk, data) + size + kSpare;
    Chunk* chunk;
    if (m_largePages) {
        chunk = static_cast<Chunk*>(platform::AllocLargePages(bytes));
        chunk->largeBytes = bytes;
    } else {
        chunk = static_cast<Chunk*>(std::malloc(bytes));
        if (!chunk)
            throw std::bad_alloc();
        chunk->largeBytes = 0;
    }
    chunk->previous = m_head;
    m_head = chunk;
    // A piece larger than the block size fills its chunk. Capping the count at m_blockSize keeps
    // the unsigned m_blockSize - m_used from wrapping to a huge number.
    m_used = n < m_blockSize ? n : m_blockSize;
    return chunk->data;
}

void* Arena::AllocAligned(size_t n, size_t align)
{
    if (n == 0)
        n = 1;
    if (m_head) {
        // The bytes up to the next multiple of align: an address ending in 5 with align 8 gives a
        // pad of 3.
        size_t pad = -reinterpret_cast<uintptr_t>(m_head->data + m_used) & (align - 1);
        if (m_blockSize - m_used >= n + pad) {
            m_used += pad;
            return Alloc(n);
        }
    }
    // A chunk's data is aligned for any object.
    return NewChunk(n);
}

char* Arena::StrDup(const char* text) { return StrDup(text, std::strlen(text)); }

char* Arena::StrDup(const char* text, size_t n)
{
    auto* copy = static_cast<char*>(Alloc(n + 1));
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

void Arena::FreeChunk(Chunk* chunk)
{
    if (chunk->largeBytes)
        platform::FreeLargePages(chunk, chunk->largeBytes);
    else
        std::free(chunk);
}

void Arena::FreeAll()
{
    while (m_head) {
        Chunk* previous = m_head->previous;
        FreeChunk(m_head);
        m_head = previous;
    }
    m_used = m_blockSize;
}

void Arena::Reset()
{
    if (!m_head)
        return;
    while (Chunk* previous = m_head->previous) {
        FreeChunk(m_head);
        m_head = previous;
    }
    // Even the oldest chunk has at least m_blockSize data bytes, so it can be refilled from its
    // start.
    m_used = 0;
}

size_t Arena::ChunkCount() const
{
    size_t count = 0;
    for (Chunk* chunk = m_head; chunk; chunk = chunk->previous)
        ++count;
    return count;
}
