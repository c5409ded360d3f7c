/*
 * Size turns shares into widths, and Shares turns widths back into shares. Neither keeps state, so
 * the caller's arrays carry the result of one call to the next.
 */
#include "ui/lists/ColumnShares.h"

#include <algorithm>

namespace columnshares {

void Size(int total, const int* measured, const bool* stretch, int count, bool saved, int* widths, int* shares)
{
    int fixed = 0;
    int stretching = 0;
    for (int c = 0; c < count; ++c) {
        if (stretch[c]) {
            ++stretching;
            continue;
        }
        if (!saved)
            widths[c] = measured[c];
        fixed += widths[c];
    }
    const int free = std::max(0, total - fixed);
    if (!saved) {
        bool first = true;
        for (int c = 0; c < count; ++c) {
            if (!stretch[c])
                continue;
            // Reached only for a stretch column, so stretching is at least 1 here and the division
            // is defined.
            shares[c] = first ? 1000 - (stretching - 1) * (1000 / stretching) : 1000 / stretching;
            first = false;
        }
    }
    // Adding 500 rounds to nearest: 500 free units at 333 thousandths give 167. The measured
    // minimum can push the sum past total.
    for (int c = 0; c < count; ++c)
        if (stretch[c])
            widths[c] = std::max(measured[c], (free * shares[c] + 500) / 1000);
}

void Shares(const int* widths, const bool* stretch, int count, int* shares)
{
    int sum = 0;
    for (int c = 0; c < count; ++c)
        if (stretch[c])
            sum += widths[c];
    for (int c = 0; c < count; ++c)
        if (stretch[c])
            shares[c] = sum == 0 ? 0 : (widths[c] * 1000 + sum / 2) / sum;
}

} // namespace columnshares
