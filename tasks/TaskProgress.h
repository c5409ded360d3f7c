// The progress of a piece of work in whole percent: a count that advances towards a
// total. Each advance answers by how much the percentage changed, so that a caller
// that sums several pieces into one figure reports only real changes.
#pragma once

#include <cstdint>

struct TaskProgress {
    uint32_t count = 0;
    uint32_t total = 1;  // never 0
    int percentage = 0;

    // A new total (0 counts as 1); count and percentage start again at 0.
    void SetTotal(uint32_t newTotal);
    // count + n; percentage := min(100, count × 100 / total). Answers the change of the
    // percentage (0 or more).
    int Advance(uint32_t n);
};
