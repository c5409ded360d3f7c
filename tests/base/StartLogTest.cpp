/*
 * Runs the start log against real files in a temporary directory, with a fake environment that
 * supplies paths, switches and version text. The log is reached through static calls, so its state
 * outlives a test: the fixture installs the fake first, then closes the log and puts the previous
 * environment back. The tests set switches, open or toggle the log, write, and read the files back
 * as raw bytes to check content, order and line ends.
 */
#include "base/StartLog.h"
#include "platform/DamagedFile.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace {

class FakeEnvironment : public StartLog::Environment {
public:
    FakeEnvironment() : m_dir(testsupport::MakeTempDir("startlog")) {}
    std::string FilePath(const char* name) const override { return m_dir + "/" + name; }
    bool IsOn(StartLog::Switch which) const override { return m_on[int(which)]; }
    std::string VersionText() const override { return "Pelbo 7.20/32.1218"; }

    bool m_on[4] = {};
    std::string m_dir;
};

std::string Read(const std::string& path)
{
    // Binary mode keeps \r\n as written. A file that cannot be opened reads as an empty string, so
    // Main() == "" does not tell a missing file from an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StartLogTest : public testing::Test {
protected:
    void SetUp() override { m_previous = StartLog::SetEnvironment(&m_env); }
    void TearDown() override
    {
        // Close while the fake is still installed. The pointer to m_env must be replaced here,
        // because the fixture destroys m_env after TearDown.
        StartLog::Close();
        StartLog::SetEnvironment(m_previous);
    }
    void Turn(StartLog::Switch which, bool on) { m_env.m_on[int(which)] = on; }
    std::string Main() { return Read(m_env.FilePath("pelbo.log")); }
    std::string Data() { return Read(m_env.FilePath("data.log")); }

    FakeEnvironment m_env;
    const StartLog::Environment* m_previous = nullptr;
};

} // namespace

TEST(StartLogFormat, LinesAndMarkers)
{
    // Ticks are unsigned milliseconds with the fraction padded to three digits: 5 gives 0.005, and
    // the largest 32-bit value does not turn negative.
    EXPECT_EQ(StartLog::FormatTick(65432), "65.432");
    EXPECT_EQ(StartLog::FormatTick(5), "0.005");
    EXPECT_EQ(StartLog::FormatTick(0xFFFFFFFF), "4294967.295");
    // The two numbers are right-aligned to 6 and 8 columns. A wider one, as in the next check, is
    // printed whole and pushes the text to the right.
    EXPECT_EQ(StartLog::FormatLine(65432, 1234, 56, "hello"), "65.432   1234       56 hello\r\n");
    EXPECT_EQ(StartLog::FormatLine(1, 12345678, 123456789, "x"), "0.001 12345678 123456789 x\r\n");
    EXPECT_EQ(StartLog::FormatMarker(5, "send"), "\r\n[*** 0.005 send]\r\n");
    std::regex start(R"(START Pelbo 7\.20/32\.1218 \d+\.\d+\.\d+ .* Load=\d+ TPhys=\d+ APhys=\d+ TPage=\d+ APage=\d+)");
    EXPECT_TRUE(std::regex_match(StartLog::FormatStartText("Pelbo 7.20/32.1218"), start));
}

TEST_F(StartLogTest, OffUnlessFileLogButToggleOpens)
{
    StartLog::Open();
    StartLog::Write("dropped");
    EXPECT_FALSE(StartLog::IsOpen());
    EXPECT_EQ(Main(), "");

    StartLog::Toggle();  // opens whatever FileLog says; no data log without LogData
    EXPECT_TRUE(StartLog::IsOpen());
    EXPECT_FALSE(StartLog::IsDataLogOpen());
    StartLog::WriteAt(65432, "event one");
    StartLog::WriteMarker("send");
    StartLog::Toggle();
    EXPECT_FALSE(StartLog::IsOpen());

    std::string text = Main();
    // regex_match must cover the whole file, so a marker or another stray line between the event
    // and STOP would fail.
    std::regex shape(R"(\d+\.\d{3} +\d+ +\d+ START [^\r\n]*\r\n)"
                     R"(65\.432 +\d+ +\d+ event one\r\n)"
                     R"(\d+\.\d{3} +\d+ +\d+ STOP\r\n)");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    struct stat st;
    ASSERT_EQ(stat(m_env.FilePath("pelbo.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StartLogTest, DataLogBytesMarkersAndSecrets)
{
    Turn(StartLog::Switch::FileLog, true);
    Turn(StartLog::Switch::LogData, true);
    StartLog::Open();
    ASSERT_TRUE(StartLog::IsDataLogOpen());
    StartLog::WriteMarker("send");
    // The length is passed because the bytes include a NUL. The last two, 00 and FF, appear in the
    // file as dots.
    StartLog::WriteBytes("A\r\n\x00\xFF", 5);
    std::string command = "PASS hunter2\r\n";
    // {5, 7} marks hunter2: it starts after the 5 characters of "PASS " and is 7 long, so the \r\n
    // stays.
    StartLog::WriteBytes(command.data(), command.size(), {5, 7});
    StartLog::Close();
    EXPECT_FALSE(StartLog::IsDataLogOpen());
    Turn(StartLog::Switch::AppendLog, true);
    Turn(StartLog::Switch::LogPasswords, true);
    StartLog::Open();
    StartLog::WriteBytes(command.data(), command.size(), {5, 7});
    StartLog::Close();

    std::string data = Data();
    EXPECT_NE(data.find("]\r\nA\r\n..PASS <password>\r\n"), std::string::npos) << data;
    EXPECT_NE(data.find("START"), data.rfind("START"));                 // appended the second time
    EXPECT_GT(data.find("PASS hunter2\r\n"), data.find("<password>"));  // shown only with LogPasswords
    // find returns npos, the largest value, when nothing matches, so the comparison above would
    // hold even without the text. This check proves it is there.
    EXPECT_NE(data.find("PASS hunter2\r\n"), std::string::npos);
    EXPECT_NE(data.find("\r\n[*** "), std::string::npos);
    EXPECT_NE(data.find(" send]\r\n"), std::string::npos);
    EXPECT_EQ(Main().find("send"), std::string::npos);  // markers and bytes never reach pelbo.log
    EXPECT_EQ(Main().find("PASS"), std::string::npos);
}

TEST_F(StartLogTest, TruncatesUnlessAppendingAndReopensAfterAPause)
{
    StartLog::Toggle();
    StartLog::WriteAt(1000, "first run");
    StartLog::Toggle();
    StartLog::Toggle();  // AppendLog off: the file starts again
    EXPECT_EQ(Main().find("first run"), std::string::npos);
    StartLog::WriteAt(2000, "before pause");
    // The ticks are made up, so a gap of just over a minute needs no waiting. AppendLog is off,
    // yet the text from before the gap must survive the reopening.
    StartLog::WriteAt(2000 + 60001, "after pause");  // reopened for appending
    StartLog::WriteAt(2000 + 60002, "still there");
    StartLog::Flush();
    StartLog::Write("after flush");
    std::string text = Main();
    for (const char* line : {"before pause", "after pause", "still there", "after flush"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    Turn(StartLog::Switch::AppendLog, true);
    StartLog::Toggle();
    StartLog::Toggle();
    EXPECT_NE(Main().find("before pause"), std::string::npos);
}

TEST_F(StartLogTest, NamesDamagedFilesSetAsideBeforeAndAfterItOpened)
{
    std::string damaged = m_env.m_dir + "/registry";
    testsupport::WriteFileText(damaged, "PelboRegistrx 1\n");
    std::string early, late;
    // The log is closed now, so the note has to wait; Open writes it after the START line.
    ASSERT_EQ(platform::SetDamagedFileAside(damaged, &early), 0u);  // before the log opens
    Turn(StartLog::Switch::FileLog, true);
    StartLog::Open();
    ASSERT_TRUE(StartLog::IsOpen());
    std::string text = Main();
    EXPECT_NE(text.find("START"), std::string::npos);
    EXPECT_NE(text.find("Damaged file " + damaged + " set aside as " + early + "\r\n"), std::string::npos) << text;
    EXPECT_LT(text.find("START"), text.find("Damaged file"));

    ASSERT_EQ(platform::SetDamagedFileAside(damaged, &late), 0u);  // while it is open
    EXPECT_NE(Main().find("set aside as " + late + "\r\n"), std::string::npos) << Main();
    EXPECT_TRUE(platform::TakeDamagedFileNotes().empty());
}
