/*
 * Checks the platform helpers one by one: error texts, the millisecond counter, the running
 * program's path, and the memory figures, which are computed first from fixed text and then read
 * from the live system.
 */
#include "platform/MemoryStatus.h"
#include "platform/ModulePath.h"
#include "platform/SystemError.h"
#include "platform/TickCount.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

TEST(SystemError, Texts)
{
    EXPECT_EQ(FormatSystemError(ENOENT), "No such file or directory");
    // A code with no system text falls back to its number, printed unsigned, so all bits set gives
    // 4294967295 and not -1.
    EXPECT_EQ(FormatSystemError(0xFFFFFFFFul), "Windows error 4294967295");
    EXPECT_EQ(FormatSystemError(100000), "Windows error 100000");
    errno = EACCES;
    EXPECT_EQ(GetLastErrorText(), "Permission denied");
}

TEST(TickCount, CountsMilliseconds)
{
    uint32_t start = platform::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Unsigned subtraction keeps the difference right even if the counter wraps during the sleep.
    uint32_t elapsed = platform::GetTickCount() - start;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(ModulePath, ProgramDirectory)
{
    EXPECT_EQ(platform::ProgramDirectory(), testsupport::BuildDir() + "/tests");
    EXPECT_EQ(platform::ProgramFile(), testsupport::BuildDir() + "/tests/test_platform");
}

TEST(MemoryStatus, ParsesMemInfo)
{
    platform::MemoryStatus s = platform::ParseMemInfo("MemTotal:        1000 kB\n"
                                                      "MemFree:          100 kB\n"
                                                      "MemAvailable:     250 kB\n"
                                                      "SwapTotal:       2000 kB\n"
                                                      "SwapFree:        1500 kB\n");
    // Figures are bytes, kB times 1024. Available memory comes from MemAvailable, not MemFree, so
    // load is (1000 - 250) / 1000 = 75%. The page figures add swap: 1000 + 2000 kB total, 250 +
    // 1500 kB available.
    EXPECT_EQ(s.totalPhys, 1024000u);
    EXPECT_EQ(s.availPhys, 256000u);
    EXPECT_EQ(s.load, 75u);
    EXPECT_EQ(s.totalPage, 3072000u);
    EXPECT_EQ(s.availPage, 1792000u);
    platform::MemoryStatus live;
    EXPECT_TRUE(platform::GetMemoryStatus(live));
    EXPECT_GT(live.totalPhys, 0u);
    EXPECT_GT(platform::GetOsVersion().major, 0u);
}
