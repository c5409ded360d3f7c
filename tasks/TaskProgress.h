// The progress of a piece of work in whole percent: a count that advances towards a
// total. Each advance answers by how much the percentage changed, so that a caller
// that sums several pieces into one figure reports only real changes.
//
// Two ways of turning the count into a percentage: by default the whole percent
// reached (a body retrieval's figures sum across its pieces, and never show more than
// was done); with `rounds` the nearest percent, as the posting and sending tasks
// show the progress of one article.
#pragma once

#include <cstdint>

struct TaskProgress {
    uint32_t count = 0;
    uint32_t total = 1;  // never 0
    int percentage = 0;
    bool rounds = false;

    // A progress meter that shows the nearest percent.
    static TaskProgress Rounding()
    {
        TaskProgress progress;
        progress.rounds = true;
        return progress;
    }

    // A new total (0 counts as 1); count and percentage start again at 0.
    void SetTotal(uint32_t newTotal);
    // count + n (saturating); as SetDone.
    int Advance(uint32_t n);
    // count := n; percentage := min(100, n × 100 / total), truncated or rounded. Answers
    // the change of the percentage (negative when the count went back).
    int SetDone(uint32_t n);
    // All done: the count reaches the total and the percentage 100.
    void Finish();
    int GetPercent() const { return percentage; }
};
