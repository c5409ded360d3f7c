#include "store/UniqueName.h"

#include "settings/Params.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Sets the name-conversion mode for one test and puts the default back.
class UniqueNameTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::MakeTempDir("unique"); }
    void TearDown() override { SetParamInt(PRM_Attachment_NameConversionMode, 0); }
    // Short-name rules whatever the test directory's volume is.
    void ShortNames() { SetParamInt(PRM_Attachment_NameConversionMode, 2); }
    std::string Name(const UniqueName& holder) const { return holder.Path().substr(dir.size() + 1); }
    void Touch(const std::string& name) { testsupport::WriteFileText(dir + "/" + name, "x"); }

    std::string dir;
};

TEST_F(UniqueNameTest, ShortNamesAreCutAndNumberedInPlace)
{
    ShortNames();
    struct Case {
        const char* wanted;
        const char* expected;
    } cases[] = {
        {"tabulate.txt", "tabulate.txt"},
        {"a very long base.html", "a_very_l.htm"},  // blanks are not short-name characters
        {"README", "README"},
        {"archive.tar.gz", "archive_.gz"},
    };
    for (const Case& c : cases) {
        UniqueName holder;
        EXPECT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, c.wanted, UniqueMgr::MODE_NUMBER, holder));
        EXPECT_EQ(Name(holder), c.expected) << c.wanted;
    }

    Touch("tabulate.txt");
    for (int i = 1; i <= 9; ++i)
        Touch("tabulat" + std::to_string(i) + ".txt");
    UniqueName tenth;
    ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, "tabulate.txt", UniqueMgr::MODE_NUMBER, tenth));
    EXPECT_EQ(Name(tenth), "tabula10.txt");
}

TEST_F(UniqueNameTest, ReservedNamesAreNumberedAndFreedByTheirHolder)
{
    UniqueName first, second;
    ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, "image.jpg", UniqueMgr::MODE_NUMBER, first));
    EXPECT_TRUE(first.IsReserved());
    // Reserved but not yet written: the next writer gets a numbered name.
    ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, "IMAGE.jpg", UniqueMgr::MODE_NUMBER, second));
    EXPECT_EQ(Name(second), "IMAGE1.jpg");

    // Mode 1 tests only the cleaned name and never numbers it.
    UniqueName test;
    EXPECT_FALSE(UniqueMgr::Instance().MakeUniqueName(dir, "image.jpg", UniqueMgr::MODE_TEST, test));
    EXPECT_EQ(Name(test), "image.jpg");
    EXPECT_FALSE(test.IsReserved());

    // Release keeps the path but frees the name; so does the holder's end.
    const std::string path = first.Release();
    EXPECT_EQ(path, first.Path());
    EXPECT_FALSE(UniqueMgr::Instance().IsReserved(path));
    {
        UniqueName scoped;
        ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, "other.bin", UniqueMgr::MODE_TEST, scoped));
        EXPECT_TRUE(UniqueMgr::Instance().IsReserved(scoped.Path()));
    }
    EXPECT_FALSE(UniqueMgr::Instance().IsReserved(dir + "/other.bin"));

    // Mode 2 takes the cleaned name even when it exists.
    Touch("taken.txt");
    UniqueName accepted;
    EXPECT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, "taken.txt", UniqueMgr::MODE_ACCEPT, accepted));
    EXPECT_EQ(Name(accepted), "taken.txt");
}

// A symbolic link takes its name whether or not its target exists: the file that is
// then created exclusively, or renamed into place without replacing, could never go
// there.
TEST_F(UniqueNameTest, ALinkTakesItsNameEvenWhenItsTargetIsMissing)
{
    ASSERT_EQ(symlink("missing", (dir + "/evil.bin").c_str()), 0);
    Touch("target.txt");
    ASSERT_EQ(symlink("target.txt", (dir + "/good.txt").c_str()), 0);
    struct Case {
        const char* wanted;
        const char* numbered;
    } cases[] = {{"evil.bin", "evil1.bin"}, {"good.txt", "good1.txt"}};
    for (const Case& c : cases) {
        UniqueName numbered;
        ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, c.wanted, UniqueMgr::MODE_NUMBER, numbered));
        EXPECT_EQ(Name(numbered), c.numbered);
        UniqueName test;
        EXPECT_FALSE(UniqueMgr::Instance().MakeUniqueName(dir, c.wanted, UniqueMgr::MODE_TEST, test)) << c.wanted;
    }
}

// Names from outside never leave the folder or name it.
TEST_F(UniqueNameTest, OutsideNamesStayInTheFolder)
{
    struct Case {
        std::string wanted;
        const char* expected;
    } cases[] = {
        {"../../etc/passwd", ".._._etc_passwd"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {std::string("a\0b.txt", 7), "a_b.txt"},
        {"abc.", "abc"},
        {".profile", ".profile"},
        {"-rf", "-rf"},
    };
    for (const Case& c : cases) {
        UniqueName holder;
        EXPECT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, c.wanted, UniqueMgr::MODE_TEST, holder));
        EXPECT_EQ(Name(holder), c.expected) << c.wanted;
    }
}

TEST_F(UniqueNameTest, LongNamesFitTheVolumesComponentLength)
{
    // ext4 and tmpfs allow 255 bytes a component.
    UniqueName holder;
    ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, std::string(300, 'n') + ".dat", UniqueMgr::MODE_NUMBER, holder));
    const std::string name = Name(holder);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".dat");
    testsupport::WriteFileText(holder.Path(), "x");
    EXPECT_TRUE(testsupport::FileExists(holder.Path()));
}

TEST_F(UniqueNameTest, TheNumberedCandidate999IsNeverUsable)
{
    ShortNames();
    Touch("a.txt");
    for (int i = 1; i <= 998; ++i)
        Touch("a" + std::to_string(i) + ".txt");
    UniqueName holder;
    EXPECT_FALSE(UniqueMgr::Instance().MakeUniqueName(dir, "a.txt", UniqueMgr::MODE_NUMBER, holder));
    // The last candidate is handed out without a reservation, for the caller's report.
    EXPECT_EQ(Name(holder), "a999.txt");
    EXPECT_FALSE(holder.IsReserved());
    EXPECT_FALSE(testsupport::FileExists(holder.Path()));
}

TEST_F(UniqueNameTest, ReplaceWithPutsTheFileInPlace)
{
    Touch("target.txt");
    Touch("source.tmp");
    UniqueName holder;
    ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(dir, "target.txt", UniqueMgr::MODE_ACCEPT, holder));
    EXPECT_TRUE(holder.ReplaceWith(dir + "/source.tmp"));
    EXPECT_FALSE(holder.IsReserved());
    EXPECT_FALSE(testsupport::FileExists(dir + "/source.tmp"));
    EXPECT_FALSE(holder.ReplaceWith(dir + "/missing.tmp"));
}

} // namespace
