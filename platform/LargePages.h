// Big blocks of fresh memory for structures that fill them at once (a loaded table,
// the chunks of an arena that takes a whole file). They are mapped 2 MiB-aligned and
// the whole 2 MiB ranges of the request are marked for the kernel's transparent huge
// pages, so that writing them takes one page fault per 2 MiB instead of one per 4 KiB
// (the rest of the last range keeps ordinary pages). Where huge pages are off or unavailable the
// block is ordinary anonymous memory and works the same.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace platform {

constexpr size_t kLargePageSize = size_t(2) << 20;

// bytes rounded up to whole large pages.
size_t LargePagesRoundUp(size_t bytes);
// A zero-filled block of LargePagesRoundUp(bytes) bytes, aligned to kLargePageSize;
// throws std::bad_alloc when the system has no memory for it.
void* AllocLargePages(size_t bytes);
// Returns a block of AllocLargePages(bytes) (the same bytes); null does nothing.
void FreeLargePages(void* block, size_t bytes);

// Gives the free memory the heaps of all threads keep back to the system. A thread's
// heap keeps what it freed for that thread: after threads that are done with
// megabytes, the memory would otherwise stay counted while other threads allocate
// anew.
void ReturnFreeHeapMemory();

// Blocks of a megabyte or more (reply buffers, the chunks of a retrieval's tables) get
// pages of their own for each, given back when they are freed. Left to itself the
// allocator raises that bound whenever such a block is freed, after which megabyte
// buffers come from the heaps, and what they leave there stays resident beside the
// memory in use: at a large retrieval's peak, megabytes that nothing uses.
void ConfigureHeap();
constexpr size_t kOwnPagesBlock = size_t(1) << 20;

// For containers that grow to megabytes (hash tables' bucket arrays): requests of at
// least kThreshold bytes are served by AllocLargePages, smaller ones by operator new.
template <class T>
struct LargePageAllocator {
    using value_type = T;
    static constexpr size_t kThreshold = size_t(1) << 20;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes >= kThreshold)
            return static_cast<T*>(AllocLargePages(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes >= kThreshold)
            FreeLargePages(p, bytes);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

// A vector whose storage, once it reaches a megabyte, takes whole large pages.
template <class T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

} // namespace platform
