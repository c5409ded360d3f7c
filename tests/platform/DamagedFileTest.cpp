/*
 * Checks that a damaged file is copied aside byte for byte under a new name, with a note queued
 * for each copy, and that a failed copy leaves neither. The queue is shared by the whole process
 * and emptied by taking it, so the fixture drains it before and after each test. Each test works
 * in its own temporary directory.
 */
#include "platform/DamagedFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <sys/stat.h>

namespace damagedfiletest {

// Permission bits without the file type; 0 also stands for a failed stat.
unsigned ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

class DamagedFileTest : public ::testing::Test {
protected:
    void SetUp() override { platform::TakeDamagedFileNotes(); }
    void TearDown() override { platform::TakeDamagedFileNotes(); }
    std::string m_dir = testsupport::MakeTempDir("damaged");
};

} // namespace damagedfiletest
using namespace damagedfiletest;

TEST_F(DamagedFileTest, CopyKeepsEveryByteBesideTheFileUnderATimeStampedName)
{
    std::string path = m_dir + "/folders.dat";
    // The explicit length, 3 + 13 bytes, keeps the text from ending at the zero byte.
    std::string bytes("\x01\x00\xFFhalf a record", 16);
    testsupport::WriteFileText(path, bytes);
    chmod(path.c_str(), 0644);

    std::string first, second, third;
    ASSERT_EQ(platform::SetDamagedFileAside(path, &first), 0u);
    EXPECT_TRUE(std::regex_match(first, std::regex(std::regex_replace(path, std::regex("\\."), "\\.") +
                                                   R"(\.damaged-20\d{6}-\d{6})")))
        << first;
    EXPECT_EQ(testsupport::ReadFileText(first), bytes);
    // The copy is private to its owner although the source was made 0644.
    EXPECT_EQ(ModeOf(first), 0600u);
    EXPECT_EQ(testsupport::ReadFileText(path), bytes);  // the file itself is left as it is

    // A second damage within the same second never overwrites the first copy.
    testsupport::WriteFileText(path, "other");
    ASSERT_EQ(platform::SetDamagedFileAside(path, &second), 0u);
    ASSERT_EQ(platform::SetDamagedFileAside(path, &third), 0u);
    // The clock may tick between the calls; only a copy with the same stamp gets the suffix.
    if (second.compare(0, first.size(), first) == 0 && second != first) {
        EXPECT_EQ(second, first + "-2");
    }
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(testsupport::ReadFileText(first), bytes);
    EXPECT_EQ(testsupport::ReadFileText(second), "other");

    // Each copy leaves a note for the start log until a listener takes them.
    std::vector<std::string> notes = platform::TakeDamagedFileNotes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "Damaged file " + path + " set aside as " + first);
    EXPECT_TRUE(platform::TakeDamagedFileNotes().empty());
}

TEST_F(DamagedFileTest, AFileThatCannotBeReadIsAnErrorAndLeavesNoCopy)
{
    std::string copy = "unchanged";
    EXPECT_EQ(platform::SetDamagedFileAside(m_dir + "/missing", &copy), uint32_t(ENOENT));
    EXPECT_EQ(copy, "unchanged");
    EXPECT_TRUE(platform::TakeDamagedFileNotes().empty());
    // These 20 characters end at the dash, leaving the stamp unchecked.
    EXPECT_EQ(platform::DamagedCopyName("/x/registry", 0).substr(0, 20), "/x/registry.damaged-");
}
