// Many small pieces of memory that die together: pieces are cut one after the
// other from large chunks and are only ever freed all at once.
#pragma once

#include "platform/LargePages.h"

#include <cstddef>

class Arena {
public:
    // The block size of a largePages arena whose chunks, header and spare bytes
    // included, fill one large page each.
    static constexpr size_t kLargePageBlock = platform::kLargePageSize - 64;

    // Chunks hold blockSize data bytes; 0 means 30000. With largePages the chunks are
    // taken as whole 2 MiB-aligned huge-page blocks (platform/LargePages.h) instead of
    // from the heap: for arenas that are filled with megabytes at once, where a block
    // size just under a multiple of 2 MiB wastes nothing.
    explicit Arena(size_t blockSize = 0, bool largePages = false);
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { FreeAll(); }

    // n uninitialised bytes (a request of 0 counts as 1), packed right after the
    // previous piece with no alignment. A request that does not fit in what is left
    // of the newest chunk starts a new one of max(n, block size) bytes; the rest of
    // the old chunk is given up.
    void* Alloc(size_t n)
    {
        if (n == 0)
            n = 1;
        if (m_blockSize - m_used >= n) {
            char* piece = m_head->data + m_used;
            m_used += n;
            return piece;
        }
        return NewChunk(n);
    }

    // Like Alloc, but the piece starts at a multiple of `align` (a power of two, at
    // most alignof(std::max_align_t)), for objects built in the arena.
    void* AllocAligned(size_t n, size_t align);

    // A copy of a NUL-terminated text.
    char* StrDup(const char* text);
    // A NUL-terminated copy of n bytes.
    char* StrDup(const char* text, size_t n);

    // Frees every chunk; the arena is empty and usable again.
    void FreeAll();
    // Empties the arena but keeps its oldest chunk for the next pieces.
    void Reset();

    size_t BlockSize() const { return m_blockSize; }
    // Chunks currently held (diagnostics and tests).
    size_t ChunkCount() const;

private:
    struct Chunk {
        Chunk* previous;
        size_t largeBytes;  // the block's size when it has large pages, else 0
        alignas(std::max_align_t) char data[1];
    };

    void* NewChunk(size_t n);
    static void FreeChunk(Chunk* chunk);

    Chunk* m_head = nullptr;
    size_t m_blockSize;
    size_t m_used;
    bool m_largePages;
};

// Objects built in an arena are never destroyed one by one: new (arena) T(...).
inline void* operator new(size_t n, Arena& arena) { return arena.AllocAligned(n, alignof(std::max_align_t)); }
inline void* operator new[](size_t n, Arena& arena) { return arena.AllocAligned(n, alignof(std::max_align_t)); }
// Only called when a constructor throws; the piece dies with the arena.
inline void operator delete(void*, Arena&) {}
inline void operator delete[](void*, Arena&) {}
