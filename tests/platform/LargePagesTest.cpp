#include "platform/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using platform::kLargePageSize;

TEST(LargePages, SizesRoundUpToWholeLargePages)
{
    const struct {
        size_t bytes;
        size_t rounded;
    } cases[] = {
        {0, kLargePageSize},
        {1, kLargePageSize},
        {kLargePageSize - 1, kLargePageSize},
        {kLargePageSize, kLargePageSize},
        {kLargePageSize + 1, 2 * kLargePageSize},
        {5 * kLargePageSize + 7, 6 * kLargePageSize},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::LargePagesRoundUp(c.bytes), c.rounded) << c.bytes;
    EXPECT_THROW(platform::LargePagesRoundUp(size_t(-1)), std::bad_alloc);
}

TEST(LargePages, BlocksAreAlignedZeroedAndWritableToTheirEnd)
{
    for (size_t bytes : {size_t(1), kLargePageSize + 100, 3 * kLargePageSize}) {
        auto* block = static_cast<unsigned char*>(platform::AllocLargePages(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargePageSize, 0u) << bytes;
        const size_t size = platform::LargePagesRoundUp(bytes);
        for (size_t at = 0; at < size; at += 4096) {
            EXPECT_EQ(block[at], 0) << at;
            block[at] = 0xA5;
        }
        block[size - 1] = 0x5A;
        // Two blocks alive at once do not overlap.
        auto* other = static_cast<unsigned char*>(platform::AllocLargePages(bytes));
        EXPECT_TRUE(other + size <= block || block + size <= other);
        EXPECT_EQ(other[0], 0);
        EXPECT_EQ(block[0], 0xA5);
        platform::FreeLargePages(other, bytes);
        platform::FreeLargePages(block, bytes);
    }
    platform::FreeLargePages(nullptr, 10);  // nothing to free
}

TEST(LargePages, ThePartPastTheRequestCostsOnlyThePagesTouched)
{
    // A request of one large page and a little: the little lies in a second large
    // page, which must not become resident whole when it is touched.
    const size_t bytes = kLargePageSize + 100;
    auto* block = static_cast<unsigned char*>(platform::AllocLargePages(bytes));
    ASSERT_NE(block, nullptr);
    for (size_t at = 0; at < bytes; at += 4096)
        block[at] = 1;
    block[bytes - 1] = 1;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(kLargePageSize / page);
    ASSERT_EQ(mincore(block + kLargePageSize, kLargePageSize, resident.data()), 0);
    size_t pages = 0;
    for (unsigned char r : resident)
        pages += r & 1;
    EXPECT_LE(pages, 2u);
    platform::FreeLargePages(block, bytes);
}

TEST(LargePages, AllocatorTakesLargePagesOnlyForBigArrays)
{
    std::vector<uint64_t, platform::LargePageAllocator<uint64_t>> big(200000, 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big.data()) % kLargePageSize, 0u);
    EXPECT_EQ(big.front() + big.back(), 14u);
    // Growing moves the contents into a new block.
    big.resize(600000, 9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big.data()) % kLargePageSize, 0u);
    EXPECT_EQ(big[199999], 7u);
    EXPECT_EQ(big[200000], 9u);

    // Small arrays stay on the heap (a large page each would waste megabytes); their
    // contents survive growth across the threshold and back.
    std::vector<uint64_t, platform::LargePageAllocator<uint64_t>> small{1, 2, 3};
    small.resize(300000, 4);
    EXPECT_EQ(small[2], 3u);
    EXPECT_EQ(small[299999], 4u);
    small.resize(3);
    small.shrink_to_fit();
    EXPECT_EQ(small.capacity(), 3u);
    EXPECT_EQ(small[0] + small[1] + small[2], 6u);
}
