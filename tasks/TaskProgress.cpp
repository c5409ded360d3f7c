#include "tasks/TaskProgress.h"

#include <algorithm>

void TaskProgress::SetTotal(uint32_t newTotal)
{
    total = newTotal == 0 ? 1 : newTotal;
    count = 0;
    percentage = 0;
}

int TaskProgress::Advance(uint32_t n)
{
    // The count saturates rather than wrapping: a wrapped count would make the
    // percentage fall back and the caller's sum go backwards.
    uint64_t sum = uint64_t(count) + n;
    count = sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
    int now = int(std::min<uint64_t>(100, uint64_t(count) * 100 / total));
    int change = now - percentage;
    percentage = now;
    return change;
}
