// Whole-file replacement: the target is the old or the new file at every instant,
// the temporaries never meet a file of the user's, and what a killed writer left is
// removed at the next open while a writer at work keeps its own.
#include "platform/FileReplace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace filereplacetest {

mode_t PermissionsOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace filereplacetest

using namespace filereplacetest;

// What lies beside the target is the user's unless it has the temporaries' exact
// form: a replacement and the sweeps leave "<name>.tmp" and near misses alone and
// remove only leftovers nobody holds.
TEST(FileReplace, OnlyLeftoversOfItsOwnFormAreRemoved)
{
    const std::string dir = testsupport::MakeTempDir("filereplace");
    const std::string target = dir + "/list.nzb";
    const std::vector<std::string> users = {"list.nzb.tmp", "list.nzb.pelbo-abc.tmp", "list.nzb.pelbo-abcdef.tmpx",
                                            "list.nzb.pelbo-abc$ef.tmp", "other.pelbo-abcdef"};
    for (const std::string& name : users)
        testsupport::WriteFileText(dir + "/" + name, "user's " + name);
    const struct {
        const char* what;
        std::string leftover;  // a temporary left by a killed writer
        bool byTarget;         // swept by the target's own open, or the folder's
        bool removed;
    } cases[] = {
        {"of the target, at its next replacement", "list.nzb.pelbo-Ab3dE9.tmp", true, true},
        {"of another target: the target's sweep leaves it", "notes.txt.pelbo-Ab3dE9.tmp", true, false},
        {"of another target: the folder's sweep takes it", "notes.txt.pelbo-Zz0000.tmp", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteFileText(dir + "/" + c.leftover, "half written");
        if (c.byTarget) {
            ASSERT_EQ(platform::ReplaceWholeFile(target, "new " + std::string(c.what)), 0u);
            EXPECT_EQ(testsupport::ReadFileText(target), "new " + std::string(c.what));
        } else {
            platform::RemoveStaleReplacementsIn(dir + "/");
        }
        EXPECT_EQ(std::filesystem::exists(dir + "/" + c.leftover), !c.removed);
        for (const std::string& name : users)
            EXPECT_EQ(testsupport::ReadFileText(dir + "/" + name), "user's " + name) << name;
        std::filesystem::remove(dir + "/" + c.leftover);
    }
    EXPECT_EQ(PermissionsOf(target), 0600u);
    std::filesystem::remove_all(dir);
}

// A writer at work holds its temporary: neither a sweep of the folder nor another
// replacement of the same target takes it, and both commit their own.
TEST(FileReplace, AWriterAtWorkKeepsItsTemporary)
{
    const std::string dir = testsupport::MakeTempDir("filereplace-held");
    const std::string target = dir + "/state.xml";
    testsupport::WriteFileText(target, "old");
    platform::FileReplacement first(target);
    ASSERT_EQ(first.Open(), 0u);
    ASSERT_TRUE(first.Write("first"));
    platform::RemoveStaleReplacementsIn(dir);
    platform::RemoveStaleReplacements(target);
    EXPECT_TRUE(std::filesystem::exists(first.TempPath()));
    EXPECT_EQ(testsupport::ReadFileText(target), "old");
    EXPECT_EQ(platform::ReplaceWholeFile(target, "second"), 0u);
    EXPECT_TRUE(std::filesystem::exists(first.TempPath()));
    EXPECT_EQ(testsupport::ReadFileText(target), "second");
    EXPECT_EQ(first.Commit(), 0u);
    EXPECT_EQ(testsupport::ReadFileText(target), "first");
    EXPECT_TRUE(testsupport::ReplacementTemporaries(dir).empty());
    // One abandoned, by its owner or by going out of scope: the target stays.
    {
        platform::FileReplacement dropped(target);
        ASSERT_EQ(dropped.Open(), 0u);
        dropped.Write("never");
    }
    EXPECT_EQ(testsupport::ReadFileText(target), "first");
    EXPECT_TRUE(testsupport::ReplacementTemporaries(dir).empty());
    std::filesystem::remove_all(dir);
}

// The user's arrangement of a file survives its replacement when asked: a link stays
// a link to the same file, the file keeps its mode. Names too long for a suffix are
// cut on a character's boundary, and their leftovers are still recognised.
TEST(FileReplace, LinksModesAndLongNames)
{
    const std::string dir = testsupport::MakeTempDir("filereplace-user");
    const std::string real = dir + "/real.txt";
    const std::string link = dir + "/link.txt";
    testsupport::WriteFileText(real, "old");
    chmod(real.c_str(), 0644);
    std::filesystem::create_symlink(real, link);
    ASSERT_EQ(platform::ReplaceWholeFile(link, "through the link", platform::kReplaceFollowLink | platform::kReplaceKeepMode), 0u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testsupport::ReadFileText(real), "through the link");
    EXPECT_EQ(PermissionsOf(real), 0644u);
    // Without the flags the name itself is replaced, private.
    ASSERT_EQ(platform::ReplaceWholeFile(link, "own file"), 0u);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(PermissionsOf(link), 0600u);
    EXPECT_EQ(testsupport::ReadFileText(real), "through the link");

    // 84 three-byte characters: 252 bytes, no room for the suffix.
    std::string longName;
    for (int i = 0; i < 84; ++i)
        longName += "\xE6\x97\xA5";
    const std::string longTarget = dir + "/" + longName;
    testsupport::WriteFileText(longTarget, "old");
    platform::FileReplacement replacement(longTarget);
    ASSERT_EQ(replacement.Open(), 0u);
    const std::string tempName = std::filesystem::path(replacement.TempPath()).filename().string();
    EXPECT_LE(tempName.size(), 255u);
    EXPECT_TRUE(platform::IsReplacementTempName(tempName));
    EXPECT_EQ(longName.compare(0, tempName.size() - 17, tempName, 0, tempName.size() - 17), 0) << tempName;
    EXPECT_EQ((tempName.size() - 17) % 3, 0u) << "cut inside a character";
    replacement.Abandon();
    // A leftover of that name goes with the target's next sweep.
    const std::string leftover = dir + "/" + tempName;
    testsupport::WriteFileText(leftover, "half");
    platform::RemoveStaleReplacements(longTarget);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(testsupport::ReadFileText(longTarget), "old");
    std::filesystem::remove_all(dir);
}

// A write or a creation that fails leaves the target as it was and no temporary, and
// says why.
TEST(FileReplace, AFailureLeavesTheTarget)
{
    const std::string dir = testsupport::MakeTempDir("filereplace-fail");
    const std::string target = dir + "/big.dat";
    testsupport::WriteFileText(target, "old");
    {
        testsupport::ScopedFileSizeLimit limit(1024);
        platform::FileReplacement replacement(target);
        ASSERT_EQ(replacement.Open(), 0u);
        EXPECT_FALSE(replacement.Write(std::string(4096, 'x')));
        EXPECT_EQ(replacement.Error(), uint32_t(EFBIG));
        EXPECT_EQ(replacement.Commit(), uint32_t(EFBIG));
    }
    EXPECT_EQ(testsupport::ReadFileText(target), "old");
    EXPECT_EQ(platform::ReplaceWholeFile(dir + "/missing/file", "x"), uint32_t(ENOENT));
    EXPECT_TRUE(testsupport::ReplacementTemporaries(dir).empty());
    std::filesystem::remove_all(dir);
}

// Writers killed at random instants: the target always reads whole, old or new, and
// the next open removes every temporary they left.
TEST(FileReplace, KilledWritersLeaveAWholeTargetAndNothingAfterTheNextOpen)
{
    const std::string dir = testsupport::MakeTempDir("filereplace-kill");
    const std::string target = dir + "/uids.txt";
    constexpr size_t kSize = 256 << 10;
    testsupport::WriteFileText(target, std::string(kSize, 'A'));
    std::mt19937 random(91);
    for (int round = 0; round < 20; ++round) {
        const bool killed = testsupport::KillWhileWorking(
            [&](const std::function<void()>& ready) {
                for (char c = 'B';; c = c == 'Z' ? 'B' : char(c + 1)) {
                    platform::FileReplacement replacement(target);
                    if (replacement.Open() != 0)
                        return;
                    for (size_t done = 0; done < kSize; done += 4096)
                        replacement.Write(std::string(4096, c));
                    ready();
                    if (replacement.Commit() != 0)
                        return;
                }
            },
            unsigned(random() % 20000));
        ASSERT_TRUE(killed) << "round " << round;
        const std::string text = testsupport::ReadFileText(target);
        ASSERT_EQ(text.size(), kSize) << "round " << round;
        EXPECT_EQ(std::count(text.begin(), text.end(), text[0]), std::ptrdiff_t(kSize)) << "round " << round;
        platform::RemoveStaleReplacements(target);
        EXPECT_TRUE(testsupport::ReplacementTemporaries(dir).empty()) << "round " << round;
    }
    std::filesystem::remove_all(dir);
}
