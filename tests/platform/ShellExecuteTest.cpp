/*
 * Checks that ShellOpen hands its target to xdg-open as one argument and reports an opener that
 * can't be started. A script named xdg-open comes first on the PATH and writes what it gets to a
 * file, which the test waits for and compares.
 */
#include "platform/ShellExecute.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace {

// An opener on the PATH that writes each argument it gets on a line of its own.
TEST(ShellOpen, TheTargetIsOneArgumentWhateverItHolds)
{
    const std::string bin = testsupport::MakeTempDir("opener");
    const std::string out = bin + "/args";
    // The rename at the end makes the file appear only when it is complete.
    testsupport::WriteFileText(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out +
                                                       ".tmp\nmv " + out + ".tmp " + out + "\n");
    chmod((bin + "/xdg-open").c_str(), 0700);
    testsupport::ScopedEnvironment env({{"PATH", bin + ":/usr/bin:/bin"}});

    const struct {
        const char* target;
        // Backslashes become slashes, and a leading dash gets "./" in front so that the opener
        // can't take it for an option.
        const char* received;
    } cases[] = {
        {"/data/attach/My Folder; rm -rf ~ $(id) `x` \"q\"", "/data/attach/My Folder; rm -rf ~ $(id) `x` \"q\""},
        {"C:\\data\\attach", "C:/data/attach"},
        {"-help", "./-help"},
    };
    for (const auto& c : cases) {
        // Without this the wait below would end at once on the result of the case before.
        remove(out.c_str());
        ASSERT_EQ(platform::ShellOpen(c.target), 0u);
        for (int i = 0; i < 500 && !testsupport::FileExists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(testsupport::ReadFileText(out), std::string(c.received) + "\n") << c.target;
    }
}

TEST(ShellOpen, AMissingOpenerIsReported)
{
    testsupport::ScopedEnvironment env({{"PATH", testsupport::MakeTempDir("empty")}});
    EXPECT_NE(platform::ShellOpen("/tmp"), 0u);
}

} // namespace
