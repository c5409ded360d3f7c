/*
 * Checks the rewriting of path prefixes and the move of the settings directory to its new place.
 * The fixture builds a temporary program tree, starts the settings from it and catches the INI
 * writes in memory. The tests read the source and target from the settings, call the move or the
 * offer check, then compare the disk, the parameters and the recorded writes. The INI writer, the
 * rebaser and the home directory are shared by the process, so the fixture restores the first two
 * itself.
 */
#include "settings/DataMove.h"

#include "base/UiStrings.h"
#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "tests/support/ProgramDataTree.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace datamovetest {

namespace fs = std::filesystem;

TEST(DataMove, RebasePathTable)
{
    struct Case {
        const char* text;
        const char* rebased;  // null: unchanged
    } cases[] = {
        {"/opt/pelbo/Data", "/home/u/Quarn/Pelbo"},
        {"/opt/pelbo/Data/", "/home/u/Quarn/Pelbo/"},
        {"/opt/pelbo/Data/sig/a.txt", "/home/u/Quarn/Pelbo/sig/a.txt"},
        {"/opt/pelbo/Data\\old", "/home/u/Quarn/Pelbo\\old"},
        {"/opt/pelbo/Data2/x", nullptr},   // a sibling that shares the letters
        {"/opt/pelbo/DataX", nullptr},
        {"/opt/pelbo/data/x", nullptr},    // file names are case-sensitive
        {"/opt/pelbo/Dat", nullptr},
        {"", nullptr},
        {"relative/Data", nullptr},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The result tells whether the text was changed, and an unmatched text must come back
        // untouched. The prefix counts only when the text ends there or a slash or backslash
        // follows: "/opt/pelbo/Data/sig/a.txt" keeps "/sig/a.txt" behind the new directory, while
        // in "/opt/pelbo/Data2/x" the next character is '2', so nothing happens.
        EXPECT_EQ(RebasePath(text, "/opt/pelbo/Data", "/home/u/Quarn/Pelbo"), c.rebased != nullptr) << c.text;
        EXPECT_EQ(text, c.rebased ? c.rebased : c.text);
    }
}

// Stands in as the INI writer for as long as it lives and records the path of each save without
// touching the disk. The former writer comes back on destruction, so nested instances must end in
// reverse order.
class Saves : public IniFileWriter {
public:
    Saves() : m_previous(SetIniFileWriter(this)) {}
    ~Saves() override { SetIniFileWriter(m_previous); }
    void Write(IniFile& ini, const char*, const char*) override { paths.push_back(ini.GetPath()); }
    std::vector<std::string> paths;

private:
    IniFileWriter* m_previous;
};

// Settings in the program's Data directory that name paths inside it, beside it and
// outside it.
class DataMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Data2 is only named in the settings, never created here; the parameters are compared as
        // text.
        fs::create_directories(m_root + "/outside");
        testsupport::WriteFileText(m_root + "/program/Data/folders.dat", "x");
        m_tree.WriteIni("[Directories]\r\nAttachments=" + m_root + "/program/Data/att\r\n"
                        "Files=" + m_root + "/program/Data2/files\r\n"
                        "ImportNZB=" + m_root + "/outside\r\n"
                        "[EMail]\r\nAlertSoundFile=" + m_root + "/program/Data/ding.wav\r\n");
        // The INI file must be complete before the start, which takes the parameters from it.
        m_tree.Start();
        // Drops any write made during the start, so that the tests count only their own.
        m_saves.paths.clear();
    }
    // The rebaser set by a test captures that test's locals by reference and must not stay
    // registered after them.
    void TearDown() override { SetDataMoveRebaser(nullptr); }

    testsupport::ProgramDataTree m_tree;
    // Refers into m_tree, so it has to be declared after it.
    const std::string& m_root = m_tree.root;
    Saves m_saves;
};

TEST_F(DataMoveTest, OfferedOnlyWhenEveryConditionHolds)
{
    ASSERT_TRUE(IsDataInProgramData());
    EXPECT_EQ(DataMoveSource(), m_root + "/program/Data");
    EXPECT_EQ(DataMoveTarget(), m_root + "/xdgdata/Quarn/Pelbo");
    EXPECT_TRUE(ShouldOfferDataMove(true));
    EXPECT_TRUE(ShouldOfferDataMove(false));

    StopDataMoveQuery(true);  // "do not ask again" on this kind of system only
    EXPECT_FALSE(ShouldOfferDataMove(true));
    EXPECT_TRUE(ShouldOfferDataMove(false));
    // Each condition is undone before the next is tried, or a later refusal could come from the
    // earlier cause.
    SetParamInt(PRM_Misc_DoMoveDataQueryVista, 1);

    // A Home key naming a directory of its own elsewhere (as the start-up settles it).
    SetParamString(PRM_Directories_Home, m_root + "/outside");
    // The parameter alone is not enough here: the start has already run, so the test sets the
    // resolved directory as well.
    SetHomeDirectory(m_root + "/outside");
    EXPECT_FALSE(ShouldOfferDataMove(true));
    // A Home key naming the settings file's own directory.
    SetParamString(PRM_Directories_Home, m_root + "/program/Data/");
    // The key ends in a slash and the resolved directory does not; the offer must still stand.
    SetHomeDirectory(m_root + "/program/Data");
    EXPECT_TRUE(ShouldOfferDataMove(true));
    SetParamString(PRM_Directories_Home, "");

    // Comes last because it is not undone. Home is empty again by now, so the refusal can only
    // come from the existing target.
    fs::create_directories(m_root + "/xdgdata/Quarn/Pelbo");  // the target exists
    EXPECT_FALSE(ShouldOfferDataMove(true));
}

TEST_F(DataMoveTest, MoveRewritesThePathsUnderTheSource)
{
    std::vector<std::string> rebased;
    SetDataMoveRebaser([&](const std::string& from, const std::string& to) {
        rebased = {from, to};
        return false;
    });
    // Both are taken before the move, because afterwards the home path already names the target.
    std::string source = DataMoveSource(), target = DataMoveTarget();
    ASSERT_EQ(MoveDataDirectory(source, target), 0u);

    EXPECT_FALSE(fs::exists(source));
    EXPECT_TRUE(fs::exists(target + "/folders.dat"));
    // The folder above the target must be open to its owner alone (mode 0700).
    EXPECT_EQ(fs::status(m_root + "/xdgdata/Quarn").permissions(), fs::perms::owner_all);
    EXPECT_EQ(HomePath(), target + "/");
    EXPECT_EQ(GetIniFilePath(), target + "/PELBO.INI");
    EXPECT_EQ(rebased, (std::vector<std::string>{source, target}));
    EXPECT_EQ(GetParamString(PRM_Directories_Attachments), target + "/att");
    EXPECT_EQ(GetParamString(PRM_EMail_AlertSoundFile), target + "/ding.wav");
    // Data2 shares the letters of the source but is a sibling, so its path stays.
    EXPECT_EQ(GetParamString(PRM_Directories_Files), m_root + "/program/Data2/files");
    EXPECT_EQ(GetParamString(PRM_Directories_ImportNZB), m_root + "/outside");
    EXPECT_EQ(GetParamString(PRM_Directories_Home), "");
    // One write, already at the new place: the INI path has to be switched before the settings are
    // saved.
    EXPECT_EQ(m_saves.paths, std::vector<std::string>{target + "/PELBO.INI"});
}

TEST_F(DataMoveTest, RewrittenSharedDirectoryIsUsed)
{
    fs::create_directories(m_root + "/program/Data/shared");
    // Sets only the parameter. SharedPath must follow the rewritten value after the move, without
    // another start.
    SetParamString(PRM_Directories_Shared, m_root + "/program/Data/shared");
    std::string target = DataMoveTarget();
    ASSERT_EQ(MoveDataDirectory(DataMoveSource(), target), 0u);
    EXPECT_EQ(SharedPath(), target + "/shared/");
}

TEST_F(DataMoveTest, FailedMoveChangesNothing)
{
    std::string source = DataMoveSource(), target = DataMoveTarget();
    // A target that already has content blocks the move, and the errno value comes back as the
    // result, where 0 would mean success.
    fs::create_directories(target + "/inside");
    EXPECT_EQ(MoveDataDirectory(source, target), uint32_t(EEXIST));
    EXPECT_TRUE(fs::exists(source + "/folders.dat"));
    EXPECT_TRUE(fs::exists(target + "/inside"));
    EXPECT_EQ(HomePath(), source + "/");
    EXPECT_EQ(GetParamString(PRM_Directories_Attachments), source + "/att");
    EXPECT_TRUE(m_saves.paths.empty());
}

} // namespace datamovetest
