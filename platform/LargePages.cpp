#include "platform/LargePages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace platform {

size_t LargePagesRoundUp(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (bytes > size_t(-1) - kLargePageSize)
        throw std::bad_alloc();
    return (bytes + kLargePageSize - 1) & ~(kLargePageSize - 1);
}

void* AllocLargePages(size_t bytes)
{
    const size_t size = LargePagesRoundUp(bytes);
    // Map one large page more than needed and cut the ends off, so that the block
    // starts on a large-page boundary: only whole aligned 2 MiB ranges can be huge.
    const size_t mapped = size + kLargePageSize;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kLargePageSize - 1) & ~uintptr_t(kLargePageSize - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t tail = start + mapped - (aligned + size);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Only a hint: a kernel without transparent huge pages refuses it, and the block
    // then has ordinary pages. Only the large pages the request fills are marked: a
    // huge page is resident whole from its first touch, and the part past the request
    // would be memory that nothing uses (up to 2 MiB a block, tens of bytes a header
    // at a large retrieval's peak).
    const size_t whole = bytes / kLargePageSize * kLargePageSize;
    if (whole != 0)
        madvise(block, whole, MADV_HUGEPAGE);
    return block;
}

void FreeLargePages(void* block, size_t bytes)
{
    if (block)
        munmap(block, LargePagesRoundUp(bytes));
}

void ReturnFreeHeapMemory() { malloc_trim(0); }

void ConfigureHeap() { mallopt(M_MMAP_THRESHOLD, int(kOwnPagesBlock)); }

} // namespace platform
