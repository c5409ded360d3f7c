#include "base/SortSerialized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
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

namespace sortserializedtest {

// An element of `size` bytes: a 32-bit key first, then bytes derived from the key and
// the element's first position, so that an element torn apart by a move shows.
std::vector<unsigned char> MakeTable(size_t size, const std::vector<uint32_t>& keys)
{
    std::vector<unsigned char> table(size * keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        unsigned char* element = &table[i * size];
        std::memcpy(element, &keys[i], 4);
        for (size_t b = 4; b < size; ++b)
            element[b] = static_cast<unsigned char>(keys[i] * 31 + b * 7 + (b == 4 ? i : i >> 8));
    }
    return table;
}

int CompareKeys(const void* a, const void* b)
{
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : x > y;
}

std::vector<uint32_t> Keys(int pattern, size_t count)
{
    std::mt19937 rng(uint32_t(count * 13 + size_t(pattern)));
    std::vector<uint32_t> keys(count);
    for (size_t i = 0; i < count; ++i) {
        switch (pattern) {
        case 0: keys[i] = rng(); break;                                        // random
        case 1: keys[i] = uint32_t(i); break;                                  // sorted
        case 2: keys[i] = uint32_t(count - i); break;                          // reversed
        case 3: keys[i] = 5; break;                                            // all equal
        case 4: keys[i] = rng() % 3; break;                                    // few distinct
        case 5: keys[i] = uint32_t(i < count / 2 ? i : count - i); break;      // up then down
        }
    }
    return keys;
}

// Every element size the sort takes apart (and one it leaves to the C library), over
// the orders that break simple quick sorts; the result holds the same elements, whole,
// in key order.
TEST(SortSerialized, EveryElementSizeAndOrderComesOutSortedAndWhole)
{
    const size_t sizes[] = {4, 8, 12, 16, 20, 24, 32, 40};
    const size_t counts[] = {0, 1, 2, 3, 16, 17, 100, 5000};
    for (size_t size : sizes)
        for (int pattern = 0; pattern < 6; ++pattern)
            for (size_t count : counts) {
                SCOPED_TRACE(testing::Message() << "size " << size << " pattern " << pattern << " count " << count);
                const std::vector<uint32_t> keys = Keys(pattern, count);
                std::vector<unsigned char> table = MakeTable(size, keys);
                std::vector<std::vector<unsigned char>> expected;
                for (size_t i = 0; i < count; ++i)
                    expected.emplace_back(table.begin() + ptrdiff_t(i * size), table.begin() + ptrdiff_t((i + 1) * size));
                SortSerialized(table.data(), count, size, CompareKeys);
                std::vector<std::vector<unsigned char>> got;
                for (size_t i = 0; i < count; ++i)
                    got.emplace_back(table.begin() + ptrdiff_t(i * size), table.begin() + ptrdiff_t((i + 1) * size));
                for (size_t i = 1; i < count; ++i)
                    ASSERT_LE(CompareKeys(got[i - 1].data(), got[i].data()), 0) << "at " << i;
                std::sort(expected.begin(), expected.end());
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, expected);
            }
}

// A comparison that is no order at all still leaves every element in the array, once.
TEST(SortSerialized, ACompareThatIsNoOrderNeverLosesOrLeavesAnElement)
{
    static std::mt19937 coin(3);
    const auto randomAnswer = [](const void*, const void*) { return int(coin() % 3) - 1; };
    for (size_t size : {8u, 16u}) {
        std::vector<uint32_t> keys(20000);
        std::iota(keys.begin(), keys.end(), 0u);
        // Guard elements on both sides catch a write outside the array.
        std::vector<unsigned char> table = MakeTable(size, keys);
        std::vector<unsigned char> guarded(table.size() + 2 * size, 0xA5);
        std::copy(table.begin(), table.end(), guarded.begin() + ptrdiff_t(size));
        SortSerialized(guarded.data() + size, keys.size(), size, randomAnswer);
        for (size_t b = 0; b < size; ++b) {
            EXPECT_EQ(guarded[b], 0xA5);
            EXPECT_EQ(guarded[guarded.size() - 1 - b], 0xA5);
        }
        std::vector<std::vector<unsigned char>> before, after;
        for (size_t i = 0; i < keys.size(); ++i) {
            before.emplace_back(table.begin() + ptrdiff_t(i * size), table.begin() + ptrdiff_t((i + 1) * size));
            after.emplace_back(guarded.begin() + ptrdiff_t((i + 1) * size), guarded.begin() + ptrdiff_t((i + 2) * size));
        }
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after);
    }
}

} // namespace sortserializedtest
