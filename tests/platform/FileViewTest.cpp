#include "platform/FileView.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// A view holds the file's first bytes as they are, never more than the file holds
// when it is made, and follows writes made through the file's handle; an empty or
// unopened file gives no view.
TEST(FileView, AViewHoldsTheFilesBytesUpToItsEndAndFollowsWrites)
{
    const std::string dir = testsupport::MakeTempDir("fileview");
    const std::string path = dir + "/view.DAT";
    uint32_t error = 0;
    platform::FileHandle file = platform::OpenFileAlways(path, &error);
    ASSERT_NE(file, platform::kInvalidFile) << error;

    platform::FileView view;
    EXPECT_FALSE(view.Map(file, 4096));  // empty
    EXPECT_FALSE(view.Map(platform::kInvalidFile, 4096));
    EXPECT_EQ(view.GetData(), nullptr);

    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    size_t done = 0;
    ASSERT_TRUE(platform::WriteFileAt(file, 0, bytes.data(), bytes.size(), &done, &error));
    const struct {
        uint64_t maxBytes;
        uint64_t size;
    } cases[] = {{1, 1}, {4096, 4096}, {5000, 5000}, {10000, 10000}, {1 << 20, 10000}, {uint64_t(-1), 10000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(view.Map(file, c.maxBytes)) << c.maxBytes;
        EXPECT_EQ(view.GetSize(), c.size) << c.maxBytes;
        EXPECT_EQ(memcmp(view.GetData(), bytes.data(), size_t(c.size)), 0) << c.maxBytes;
    }

    const uint8_t changed[3] = {1, 2, 3};
    ASSERT_TRUE(platform::WriteFileAt(file, 9000, changed, 3, &done, &error));
    EXPECT_EQ(memcmp(view.GetData() + 9000, changed, 3), 0);
    view.Unmap();
    EXPECT_EQ(view.GetData(), nullptr);
    EXPECT_EQ(view.GetSize(), 0u);
    platform::CloseFile(file);
    std::filesystem::remove_all(dir);
}
