/*
 * Replaces one file again and again from a source on another file system, cuts the work short at
 * random moments, and checks that the target is still whole each time. The source lies under
 * /dev/shm and the target in a temporary folder, so a plain rename cannot do the job. Both files
 * stay for all the rounds, so each round starts from what the last one left, and one sweep at the
 * end has to clear the leftovers.
 */
#include "platform/FileApi.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A replace across file systems copies. Processes killed while they replace a file
// that way never leave the target partly written, and leave at most their named
// copies, which the start-up's RemoveStaleCopies takes away.
TEST(FileApi, KilledCopiesAcrossFileSystemsLeaveAWholeTargetAndNothingAfterTheCleanup)
{
    const std::string dir = testsupport::MakeTempDir("fileapi");
    struct stat here, shm;
    if (stat(dir.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    char pattern[] = "/dev/shm/pelbo-copy-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string source = std::string(pattern) + "/source";
    const std::string target = dir + "/target";
    constexpr size_t kSize = 2 << 20;
    testsupport::WriteFileText(target, std::string(kSize, 'A'));
    std::mt19937 random(73);
    for (int round = 0; round < 25; ++round) {
        const bool killed = testsupport::KillWhileWorking(
            [&](const std::function<void()>& ready) {
                ready();
                // Each pass fills the source with a single letter, B to Z and then B again, so two
                // versions in a row differ and a mixture of them shows.
                for (char c = 'B';; c = c == 'Z' ? 'B' : char(c + 1)) {
                    testsupport::WriteFileText(source, std::string(kSize, c));
                    if (platform::ReplaceFile(source, target) != 0)
                        return;
                }
            },
            unsigned(random() % 40000));
        ASSERT_TRUE(killed) << "round " << round;
        const std::string text = testsupport::ReadFileText(target);
        ASSERT_EQ(text.size(), kSize) << "round " << round;
        // A second letter anywhere would mean parts of two versions. The size check before it
        // ensures that text[0] exists.
        ASSERT_EQ(text.find_first_not_of(text[0]), std::string::npos) << "round " << round;
    }
    for (const std::string& name : NamesIn(dir)) {
        if (name != "target") {
            EXPECT_EQ(name.rfind("target.copy-", 0), 0u) << name;
            // Six characters follow the 12 of the prefix, 18 in all.
            EXPECT_EQ(name.size(), std::string("target.copy-").size() + 6) << name;
        }
    }
    platform::RemoveStaleCopies(dir);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"target"});
    unlink(source.c_str());
    rmdir(pattern);
    std::filesystem::remove_all(dir);
}
