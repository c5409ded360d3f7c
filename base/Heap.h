// The program's side of its memory allocator. The allocator is the standard one: it
// reports exhaustion by std::bad_alloc, which the places that catch the program's
// errors show as message 11768.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

class XError;

// The error of an exhausted allocator (message 11768).
XError OutOfMemoryError();

// The text the user sees for a caught exception: message 11768 for std::bad_alloc,
// the exception's own text otherwise.
std::string ExceptionText(const std::exception& error);

// count × size bytes, or null for a count of 0; raises the out-of-memory XError when
// the allocation fails or the size overflows.
void* AllocArray(size_t count, size_t size);
// Frees what AllocArray gave; null is ignored.
void FreeArray(void* pointer);

// Called first and last by the program's entry: the start sets how the standard
// allocator serves large blocks (platform::ConfigureHeap); the end has nothing to do.
void HeapStartup();
void HeapShutdown();

// The heap's size and its number of chunks, for diagnostics.
void HeapStatistics(uint32_t& size, uint32_t& count);
