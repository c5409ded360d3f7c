// The quick sort that the filter code and the server code share for their large
// tables; no two threads sort at the same time.
#pragma once

#include <cstddef>

// qsort (base, count, size, compare) under one process-wide lock, made on the first
// call.
void SortSerialized(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
