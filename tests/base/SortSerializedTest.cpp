#include "base/SortSerialized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace sortserializedtest {

std::atomic<int> g_inside{0};
std::atomic<int> g_mostInside{0};

// Counts the threads inside a comparison at the same time.
int CompareCounting(const void* a, const void* b)
{
    const int now = ++g_inside;
    int most = g_mostInside.load();
    while (now > most && !g_mostInside.compare_exchange_weak(most, now)) {
    }
    const uint64_t x = *static_cast<const uint64_t*>(a);
    const uint64_t y = *static_cast<const uint64_t*>(b);
    --g_inside;
    return x < y ? -1 : x > y;
}

TEST(SortSerialized, SortsAndNeverRunsTwoSortsAtOnce)
{
    g_mostInside = 0;
    std::vector<std::vector<uint64_t>> tables(4);
    std::mt19937_64 rng(11);
    for (auto& table : tables) {
        table.resize(50000);
        for (auto& value : table)
            value = rng();
    }
    std::vector<std::thread> threads;
    for (auto& table : tables)
        threads.emplace_back([&table] { SortSerialized(table.data(), table.size(), sizeof(uint64_t), CompareCounting); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& table : tables)
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    EXPECT_EQ(g_mostInside.load(), 1);
}

} // namespace sortserializedtest
