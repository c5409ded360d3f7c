// The early syncs of a file being written: the writer goes on while they run, they end
// with Finish, and an error one of them met is reported there.
#include "platform/FileSyncer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

TEST(FileSyncer, SyncsWhileTheWriterGoesOnAndFinishesClean)
{
    const std::string dir = testsupport::MakeTempDir("filesyncer");
    const std::string path = dir + "/grows";
    uint32_t error = 0;
    platform::FileHandle file = platform::OpenFileAlways(path, &error);
    ASSERT_NE(file, platform::kInvalidFile);
    std::string expected;
    {
        platform::FileSyncer syncer(file);
        const std::string chunk(256 * 1024, 'x');
        for (int i = 0; i < 64; ++i) {
            std::string piece = std::to_string(i) + chunk;
            size_t done = 0;
            ASSERT_TRUE(platform::WriteFileNext(file, piece.data(), piece.size(), &done, &error));
            expected += piece;
            // Far more requests than syncs can run: they fold into the one waiting.
            for (int r = 0; r < 3; ++r)
                syncer.Request();
        }
        EXPECT_EQ(syncer.Finish(), 0u);
        EXPECT_EQ(syncer.Finish(), 0u) << "a second Finish has nothing to wait for";
        syncer.Request();
    }
    platform::CloseFile(file);
    EXPECT_TRUE(testsupport::ReadFileText(path) == expected);

    // Never asked: nothing runs; destroyed without Finish: it waits for its sync.
    file = platform::OpenFileAlways(path, &error);
    EXPECT_EQ(platform::FileSyncer(file).Finish(), 0u);
    {
        platform::FileSyncer syncer(file);
        syncer.Request();
    }
    platform::CloseFile(file);
    std::filesystem::remove_all(dir);
}

TEST(FileSyncer, TheFirstErrorASyncMetIsReportedByFinish)
{
    // The null device takes writes but cannot be synced.
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    platform::FileSyncer syncer(null);
    syncer.Request();
    syncer.Request();
    EXPECT_EQ(syncer.Finish(), uint32_t(EINVAL));
    ::close(null);
}
