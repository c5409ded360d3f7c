/*
 * Keeps an optional replacement clock in an atomic pointer, which NowMs loads once per call so
 * that the function tested is the function called.
 */
#include "tasks/TaskClock.h"

#include <atomic>
#include <chrono>

namespace taskclock {

namespace {
std::atomic<Source> g_source{nullptr};
} // namespace

int64_t NowMs()
{
    if (Source source = g_source.load())
        return source();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetSource(Source source) { g_source.store(source); }

} // namespace taskclock
