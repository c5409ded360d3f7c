/*
 * Turns memory exhaustion into the program's own error and message, and passes heap setup and
 * statistics on to the platform layer.
 */
#include "base/Heap.h"

#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/LargePages.h"
#include "platform/MemoryStatus.h"

#include <cstdlib>
#include <new>

namespace heap {

constexpr int32_t kOutOfMemoryMsg = 11768;
constexpr XErrorCode kOutOfMemoryCode = MakeXErrorCode(2, 75, 1445);
constexpr XErrorCode kAllocArrayCode = MakeXErrorCode(2, 175, 51);

} // namespace heap

XError OutOfMemoryError() { return XError(heap::kOutOfMemoryCode, heap::kOutOfMemoryMsg); }

std::string ExceptionText(const std::exception& error)
{
    // Also matches types derived from std::bad_alloc, such as std::bad_array_new_length.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return OutOfMemoryError().GetText();
    return error.what();
}

void* AllocArray(size_t count, size_t size)
{
    if (count == 0)
        return nullptr;
    // The division finds an overflow before the product could wrap to a small block; it then fails
    // like an exhausted heap.
    void* pointer = size != 0 && count > SIZE_MAX / size ? nullptr : malloc(count * size);
    if (!pointer)
        throw XError(heap::kAllocArrayCode, heap::kOutOfMemoryMsg);
    return pointer;
}

// Pairs with the malloc in AllocArray, so memory from new must not come here.
void FreeArray(void* pointer) { free(pointer); }

void HeapStartup() { platform::ConfigureHeap(); }

void HeapShutdown() {}

void HeapStatistics(uint32_t& size, uint32_t& count) { platform::GetHeapStatistics(size, count); }
