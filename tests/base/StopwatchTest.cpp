/*
 * Checks a millisecond stopwatch with short real sleeps, and the array allocator together with the
 * codes and texts of out-of-memory errors. Timings are compared with bounds, not exact values,
 * since a sleep may last longer than asked.
 */
#include "base/Heap.h"
#include "base/Stopwatch.h"
#include "base/XError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(Stopwatch, StartRestartAndElapsed)
{
    Stopwatch idle(false);
    Sleep(5);
    EXPECT_EQ(idle.Elapsed(), 0u);

    Stopwatch watch(true);
    Sleep(30);
    uint32_t first = watch.Elapsed();
    EXPECT_GE(first, 30u);
    watch.Start();  // running: the start stays
    EXPECT_GE(watch.Elapsed(), first);
    watch.Restart();
    EXPECT_LT(watch.Elapsed(), first);
    watch.Stop();
    EXPECT_EQ(watch.Elapsed(), 0u);
}

TEST(Heap, ArraysAndOutOfMemory)
{
    EXPECT_EQ(AllocArray(0, 32), nullptr);
    void* p = AllocArray(4, 32);
    ASSERT_NE(p, nullptr);
    FreeArray(p);
    FreeArray(nullptr);
    try {
        // (SIZE_MAX / 16) * 32 is almost twice SIZE_MAX, so the product would wrap to a smaller
        // size; an XError must come instead.
        AllocArray(SIZE_MAX / 16, 32);  // the size overflows
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11768);
        EXPECT_EQ(FormatErrorCode(e.GetCode()), "[002.175.00051]");
    }

    // Supplies the text for message 11768 while in scope, so the results do not depend on a loaded
    // string table.
    testsupport::ScopedStrings strings({{11768, "Out of memory."}});
    EXPECT_EQ(ExceptionText(std::bad_alloc()), "Out of memory.");
    EXPECT_EQ(ExceptionText(std::bad_array_new_length()), "Out of memory.");
    EXPECT_EQ(ExceptionText(std::runtime_error("other")), "other");
    EXPECT_EQ(FormatErrorCode(OutOfMemoryError().GetCode()), "[002.075.01445]");

    uint32_t size = 0, count = 0;
    HeapStatistics(size, count);
    EXPECT_GT(size, 0u);
}

} // namespace
