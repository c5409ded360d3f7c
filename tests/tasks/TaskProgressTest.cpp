#include "tasks/TaskProgress.h"

#include <gtest/gtest.h>

#include <vector>

// The rounding meter shows the nearest percent where the default one shows the whole
// percent reached; both cap at 100 and answer each change, also a step back.
TEST(TaskProgressTest, RoundingMeterShowsTheNearestPercent)
{
    struct Case {
        uint32_t total;
        std::vector<uint32_t> done;
        std::vector<int> truncated;
        std::vector<int> rounded;
    } cases[] = {
        {200, {1, 3, 199, 200}, {0, 1, 99, 100}, {1, 2, 100, 100}},
        {3, {1, 2, 3}, {33, 66, 100}, {33, 67, 100}},
        {1000, {4, 5, 994, 995}, {0, 0, 99, 99}, {0, 1, 99, 100}},
        {200, {150, 20}, {75, 10}, {75, 10}},  // the count may go back
        {4000000000u, {3999999999u, 4000000000u}, {99, 100}, {100, 100}},  // no overflow
        {10, {25}, {100}, {100}},  // past the total: capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        TaskProgress plain;
        TaskProgress rounding = TaskProgress::Rounding();
        plain.SetTotal(c.total);
        rounding.SetTotal(c.total);
        int plainSum = 0, roundSum = 0;
        for (size_t i = 0; i < c.done.size(); ++i) {
            plainSum += plain.SetDone(c.done[i]);
            roundSum += rounding.SetDone(c.done[i]);
            EXPECT_EQ(plain.GetPercent(), c.truncated[i]) << i;
            EXPECT_EQ(rounding.GetPercent(), c.rounded[i]) << i;
            // The answered changes add up to what is shown.
            EXPECT_EQ(plainSum, plain.GetPercent());
            EXPECT_EQ(roundSum, rounding.GetPercent());
        }
    }
}

TEST(TaskProgressTest, AdvanceIsSetDoneOfTheSumAndFinishReachesTheTotal)
{
    TaskProgress progress = TaskProgress::Rounding();
    progress.SetTotal(8);
    EXPECT_EQ(progress.Advance(1), 13);  // 12.5 rounds up
    EXPECT_EQ(progress.Advance(2), 25);  // 3 of 8: 37.5
    EXPECT_EQ(progress.count, 3u);
    progress.Finish();
    EXPECT_EQ(progress.count, 8u);
    EXPECT_EQ(progress.GetPercent(), 100);
    EXPECT_EQ(progress.SetDone(8), 0);  // already shown
    progress.SetTotal(0);  // a new article: 0 counts as 1
    EXPECT_EQ(progress.total, 1u);
    EXPECT_EQ(progress.GetPercent(), 0);
}
