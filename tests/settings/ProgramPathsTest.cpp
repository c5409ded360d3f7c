/*
 * Checks that the program, home and shared paths start from the running executable and then follow
 * their setters. Home, once set, stays put when the program file path changes.
 */
#include "settings/ProgramPaths.h"
#include "tests/support/ScopedProgramPaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class ProgramPaths : public testing::Test {
    testsupport::ScopedProgramPaths m_paths;
};

TEST_F(ProgramPaths, DefaultToTheProgramDirectoryAndFollowTheSetters)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminating zero, so the length has to come from its result.
    std::string file(exe, size_t(n));
    std::string dir = file.substr(0, file.rfind('/') + 1);

    EXPECT_EQ(ProgramFilePath(), file);
    EXPECT_EQ(ProgramDirPath(), dir);
    EXPECT_EQ(HomePath("PELBO.INI"), dir + "PELBO.INI");
    EXPECT_EQ(SharedPath("big5cns.map"), dir + "big5cns.map");

    // Given without a closing slash, which the getter supplies; the shared directory has one and
    // it is not doubled.
    SetHomeDirectory("/data/pelbo");
    SetSharedDirectory("/usr/share/pelbo/");
    EXPECT_EQ(HomePath(), "/data/pelbo/");
    EXPECT_EQ(HomePath("task0000000a.tmp"), "/data/pelbo/task0000000a.tmp");
    EXPECT_EQ(SharedPath("x.cod"), "/usr/share/pelbo/x.cod");
    EXPECT_EQ(ProgramDirPath("PELBO.XRS"), dir + "PELBO.XRS");

    SetProgramFilePath("/opt/pelbo/bin/pelbo");
    EXPECT_EQ(ProgramFilePath(), "/opt/pelbo/bin/pelbo");
    EXPECT_EQ(ProgramDirPath("PELBO.XRS"), "/opt/pelbo/bin/PELBO.XRS");
    EXPECT_EQ(HomePath(), "/data/pelbo/");
}

} // namespace
