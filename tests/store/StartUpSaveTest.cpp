// The start-up with the real merge-save: what a start leaves in the settings file.
#include "tests/store/StoreTest.h"

#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/ParamTable.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/IniSave.h"

#include <unistd.h>

using namespace storetest;

namespace {

// Runs InitProgramPaths on a real settings file with the file writer installed, then reads the
// bytes back from disk. The program path and parameters are shared by the whole process, so the
// fixture saves the path and puts it back, and resets the parameters before and after.
class StartUpSaveTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_program = ProgramFilePath();
        ResetParams();
        InstallIniFileWriter();
    }
    void TearDown() override
    {
        ResetParams();
        SetProgramFilePath(m_program);
        StoreTest::TearDown();
    }
    std::string m_program;
};

TEST_F(StartUpSaveTest, AnOlderBuildsFileIsConvertedOnDisk)
{
    std::string ini = PathOf("PELBO.INI");
    std::string old = "; kept as it is\r\n[Profile]\r\nBuild=32.1099\r\n[Trash]\r\nKeepMsgs=0\r\n";
    WriteAll(ini, std::vector<uint8_t>(old.begin(), old.end()));
    ASSERT_TRUE(InitProgramPaths(m_program, m_dir.c_str()));
    EXPECT_EQ(HomePath(), m_dir + "/");

    std::vector<uint8_t> bytes = ReadAll(ini);
    std::string text(bytes.begin(), bytes.end());
    // Searching backwards from position 0 is a test for "starts with": comment, section and line
    // ends must be unchanged.
    EXPECT_EQ(text.rfind("; kept as it is\r\n[Profile]\r\nBuild=32." PROGRAM_BUILD_TEXT "\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nManualKeepMsgs=0\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSampleCount=50\r\n"), std::string::npos) << "binding wrote the missing keys";
    EXPECT_EQ(access(PathOf("pelboini.bak").c_str(), F_OK), 0);

    // Forgets the loaded values, so the second start must read the converted file; it returns
    // false because nothing is old any more.
    ResetParams();
    EXPECT_FALSE(InitProgramPaths(m_program, m_dir.c_str()));
    EXPECT_EQ(GetIniBuildNumber(), PROGRAM_BUILD);
}

} // namespace
