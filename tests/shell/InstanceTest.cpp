/*
 * Checks how a start of the program recognises a running instance and passes a request to it.
 * Names, records, chain choices and the event ring are tested as plain functions on fixed inputs.
 * The hand-over tests use real files: WriteHandOverFile returns a number, and ProcessHandedOverUrl
 * turns that number back into a file, a URL and a call to a hook. Tests that change the home
 * directory or the hooks run on the fixture, which undoes both.
 */
#include "base/XError.h"
#include "settings/ProgramPaths.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/app/SingleInstance.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private data directory for the test's lifetime; the old one comes back after.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be read before SetHomeDirectory below replaces it.
        m_saved = HomePath();
        home = testsupport::MakeTempDir("inst") + "/";
        SetHomeDirectory(home);
    }
    void TearDown() override
    {
        // The tests' hooks capture locals of the test body by reference, and those are gone once
        // the body ends.
        SetUrlOpener(nullptr);
        SetDefaultProgramOperation(nullptr);
        SetBringForward(nullptr);
        SetHomeDirectory(m_saved);
    }
    std::string home;

private:
    std::string m_saved;
};

} // namespace

TEST(Instance, NamesOfTheInstance)
{
    struct Case {
        std::string path, name;
    } cases[] = {
        {"C:\\Data\\News\\mutex.tmp", "QuarnPelbo$C:$Data$News$mutex.tmp"},
        {"C:/Data/News/mutex.tmp", "QuarnPelbo$C:$Data$News$mutex.tmp"},  // either slash: one name
        {"/home/u/.local/share/Quarn/Pelbo/mutex.tmp", "QuarnPelbo$$home$u$.local$share$Quarn$Pelbo$mutex.tmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildInstanceName(c.path), c.name) << c.path;
    // The prefix, its $ and this path come to 422 characters, so the name has to be cut.
    std::string longPath = "/" + std::string(400, 'd') + "/mutex.tmp";
    std::string name = BuildInstanceName(longPath);
    EXPECT_EQ(name.size(), 259u);  // a NUL still fits the 260 bytes
    EXPECT_EQ(name.substr(0, 12), "QuarnPelbo$$");

    // Layout: 259 name bytes, a NUL at 259, then the process id in bytes 260 to 263, low byte
    // first.
    std::string record = EncodeMutexRecord(name, 0x12345678);
    ASSERT_EQ(record.size(), 264u);
    EXPECT_EQ(record.substr(0, 259), name);
    EXPECT_EQ(record[259], '\0');
    EXPECT_EQ(record.substr(260), std::string("\x78\x56\x34\x12", 4));
    EXPECT_EQ(DecodeMutexRecordPid(record), 0x12345678u);
    EXPECT_FALSE(DecodeMutexRecordPid(record.substr(0, 263)));  // a short record names nobody
}

TEST(Instance, ChainDecision)
{
    // The first row is the one that chains; each later row changes a single input of it and turns
    // the answer to no.
    struct Case {
        bool chain;
        std::string registered;
        bool exists;
        bool chains;
    } cases[] = {
        {false, "/opt/other/pelbo", true, true},
        {true, "/opt/other/pelbo", true, false},   // the chained start never chains again
        {false, "/USR/BIN/PELBO", true, false},    // this program in other letter case
        {false, "/opt/other/pelbo", false, false}, // a missing program
        {false, "", true, false},                  // nothing registered
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShouldChain(c.chain, c.registered, "/usr/bin/pelbo", c.exists), c.chains) << c.registered;
    // The caller's own program path is replaced, -chain goes in ahead of the remaining arguments,
    // and "x y" stays one argument.
    EXPECT_EQ(ChainArguments("/opt/other/pelbo", {"/usr/bin/pelbo", "-url=news:a.b", "x y"}),
              (std::vector<std::string>{"/opt/other/pelbo", "-chain", "-url=news:a.b", "x y"}));
}

TEST(Instance, EventRingWrapsAfter64Events)
{
    EventRing ring(777);
    EXPECT_EQ(ring.Slot(0), 777u);
    EXPECT_EQ(ring.Index(), 1u);
    for (uint32_t i = 1; i <= 63; ++i)
        ring.Record(1000 + i);
    // The start value took slot 0 and the 63 records slots 1 to 63, so the index has wrapped while
    // slot 0 still holds 777.
    EXPECT_EQ(ring.Index(), 0u);
    EXPECT_EQ(ring.Slot(0), 777u);
    ring.Record(1064);  // the 64th event takes slot 0
    EXPECT_EQ(ring.Slot(0), 1064u);
    EXPECT_EQ(ring.Slot(1), 1001u);
    // 64 slots of four bytes, low byte first, so slot 1 starts at byte 4. Two bytes are enough to
    // compare values below 65536.
    uint8_t bytes[256];
    ring.CopyTo(bytes);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 1064);
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 1001);
}

TEST_F(InstanceTest, HandOverFilesTakeTheFirstFreeNumberAndOpenOneLine)
{
    for (int n = 1; n <= 3; ++n)
        testsupport::WriteFileText(UrlFilePath(n), "taken");
    EXPECT_EQ(WriteHandOverFile("news:first.line\nsecond line\n"), 4u);
    struct stat st {};
    ASSERT_EQ(stat(UrlFilePath(4).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::vector<std::string> opened;
    SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    ProcessHandedOverUrl(4, 0);
    EXPECT_EQ(opened, std::vector<std::string>{"news:first.line"});
    EXPECT_FALSE(testsupport::FileExists(UrlFilePath(4)));

    // An empty file opens nothing and is still deleted; a line past 999 characters
    // is cut there.
    testsupport::WriteFileText(UrlFilePath(5), "");
    ProcessHandedOverUrl(5, 0);
    EXPECT_FALSE(testsupport::FileExists(UrlFilePath(5)));
    testsupport::WriteFileText(UrlFilePath(6), std::string(1200, 'u'));
    ProcessHandedOverUrl(6, 0);
    // The first line and the cut one: the empty file added nothing.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].size(), 999u);

    // Processing deleted 4, 5 and 6, while 1 to 3 are still there from the start.
    for (int n = 4; n <= 9; ++n)
        testsupport::WriteFileText(UrlFilePath(n), "taken");
    EXPECT_EQ(WriteHandOverFile("news:dropped"), 0u);  // all nine taken
}

TEST_F(InstanceTest, DefaultProgramOperationsReachOnlyTheTwoClientItems)
{
    std::vector<std::pair<int, int>> ran;
    SetDefaultProgramOperation([&](int item, int op) { ran.push_back({item, op}); });
    // The second argument packs the item above the low 16 bits and the operation in them: 65538 is
    // item 1, operation 2.
    ProcessHandedOverUrl(10, 5u * 65536u + 1);  // item 5 does not exist
    ProcessHandedOverUrl(10, 1u * 65536u + 2);
    ProcessHandedOverUrl(10, 0u * 65536u + 0);
    EXPECT_EQ(ran, (std::vector<std::pair<int, int>>{{1, 2}, {0, 0}}));
    int forward = 0;
    SetBringForward([&] { ++forward; });
    ProcessHandedOverUrl(0, 0);
    EXPECT_EQ(forward, 1);
}

TEST_F(InstanceTest, StaleRecordsNameNoInstance)
{
    EXPECT_FALSE(IsAnotherInstanceRunning());  // no mutex.tmp
    // A record of a process that is gone.
    testsupport::WriteFileText(MutexFilePath(), EncodeMutexRecord("x", 0x7FFFFFF0));
    EXPECT_FALSE(IsAnotherInstanceRunning());
    // A live process (this one's parent) that holds no lock on this directory.
    testsupport::WriteFileText(MutexFilePath(), EncodeMutexRecord("x", uint32_t(getppid())));
    EXPECT_FALSE(IsAnotherInstanceRunning());
}

TEST(Instance, WriteTestOfTheDataDirectory)
{
    std::string home = testsupport::MakeTempDir("wt") + "/";
    EXPECT_NO_THROW(CheckHomeWritable(home));
    EXPECT_FALSE(testsupport::FileExists(home + "test.tmp"));
    // A path below a file cannot be written by anybody.
    testsupport::WriteFileText(home + "file", "x");
    // Gives the message a known text, so the path put in for %s can be compared exactly.
    testsupport::ScopedStrings strings({{11302, "cannot write %s"}});
    try {
        CheckHomeWritable(home + "file/");
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetText(), "cannot write " + home + "file/");
    }
}
