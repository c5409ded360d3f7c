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
    return SetDone(sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum));
}

int TaskProgress::SetDone(uint32_t n)
{
    count = n;
    uint64_t scaled = uint64_t(count) * 100;
    if (rounds)
        scaled += total / 2;
    int now = int(std::min<uint64_t>(100, scaled / total));
    int change = now - percentage;
    percentage = now;
    return change;
}

void TaskProgress::Finish()
{
    count = total;
    percentage = 100;
}
