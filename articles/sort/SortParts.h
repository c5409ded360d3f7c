// The parts of a large sort (reading keys, sorting slices) run on a few threads.
#pragma once

#include <thread>
#include <vector>

// Runs work(0) … work(n − 1), all but the first on threads of their own, on this
// thread when no thread can be had. work must not throw.
template <class Work>
void RunSortParts(unsigned n, Work work)
{
    std::vector<std::thread> helpers;
    unsigned started = 1;
    try {
        for (; started < n; ++started)
            helpers.emplace_back(work, started);
    } catch (...) {
        // The rest is done here.
    }
    work(0);
    for (unsigned t = started; t < n; ++t)
        work(t);
    for (std::thread& helper : helpers)
        helper.join();
}
