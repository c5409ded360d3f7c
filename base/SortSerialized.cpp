#include "base/SortSerialized.h"

#include "base/CritSect.h"

#include <cstdlib>

void SortSerialized(void* base, size_t count, size_t size, int (*compare)(const void*, const void*))
{
    static FCriticalSection lock;
    CritSectLock hold(lock);
    std::qsort(base, count, size, compare);
}
