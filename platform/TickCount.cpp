/*
 * Reads the monotonic clock, so setting the wall clock does not move the ticks.
 */
#include "platform/TickCount.h"

#include <ctime>

namespace platform {

uint32_t GetTickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

} // namespace platform
