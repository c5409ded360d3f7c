/*
 * Runs the start-up's search for the settings file against small directory trees and checks which
 * file it takes or makes, what goes into it and which errors stop it. The fixture points the
 * working directory, HOME and XDG_DATA_HOME into a temporary root, and two doubles stand in for
 * the archive and the settings writer. A case lays out its files, calls Start and then reads the
 * process-wide paths and parameters. Since those outlive a test, SetUp saves the paths and
 * TearDown puts them back.
 */
#include "settings/DataDirectory.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"
#include "settings/ParamTable.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScopedEnvironment;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Makes each prefix in turn: for /a/b first /a, then, with no further slash, the whole path. The
// search starts at 1 to skip the leading slash, so the path must be absolute. Errors are ignored
// because folders that exist already are normal.
void MakeDirs(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0755);
        if (slash == std::string::npos)
            break;
    }
}

unsigned ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

// The archive as the start-up reaches it: which languages it was opened for, and an
// optional text of extra lines for a new settings file.
class ArchiveDouble : public Resources::ArchiveAccess {
public:
    ArchiveDouble() : m_previous(Resources::SetArchiveAccess(this)) {}
    ~ArchiveDouble() override { Resources::SetArchiveAccess(m_previous); }
    void Init(const std::string& language) override
    {
        languages.push_back(language);
        if (fail)
            throw XError(MakeXErrorCode(2, 166, 721), -1, "no archive");
    }
    bool ReadFile(bool base, const std::string& member, CharBuf& buffer) override
    {
        if (!base || member != "RESID_PELBOINI" || extraLines.empty())
            return false;
        buffer.Assign(extraLines.c_str());
        return true;
    }

    std::vector<std::string> languages;
    std::string extraLines;
    bool fail = false;  // as when the archive is missing

private:
    Resources::ArchiveAccess* m_previous;
};

// Records the saves the start-up asks for; writing the file is the writer's own
// business.
class WriterDouble : public IniFileWriter {
public:
    WriterDouble() : m_previous(SetIniFileWriter(this)) {}
    ~WriterDouble() override { SetIniFileWriter(m_previous); }
    void Write(IniFile&, const char* backupName, const char* newFileName) override
    {
        // Both names go into one string, so a test compares a save as one text such as
        // "pelboini.bak pelboini.tmp". The file on disk stays as it was.
        saves.push_back(std::string(backupName) + " " + newFileName);
    }

    std::vector<std::string> saves;

private:
    IniFileWriter* m_previous;
};

// A list section for a new file. Constructing one is enough for the start-up to find it. The text
// begins with CR LF, which gives the blank line between sections.
class SectionWriter : public ParamsInitializer {
public:
    explicit SectionWriter(std::string name) : m_name(std::move(name)) {}
    void Write(std::ostream& out) override { out << "\r\n[" << m_name << "]\r\nType1=" << m_name << "\r\n"; }

private:
    std::string m_name;
};

// Records the running program's own build, so no conversion runs and Start returns false.
const char* const kCurrentIni = "[Profile]\r\nBuild=32." PROGRAM_BUILD_TEXT "\r\n";

// Each test runs in a fresh tree: the program in program/, the working directory
// cwd/, the application data under xdgdata/, and an empty image.
class DataDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char current[4096];
        ASSERT_TRUE(getcwd(current, sizeof current));
        m_savedCwd = current;
        m_savedPaths = {ProgramFilePath(), HomePath(), SharedPath()};
        Fresh();
    }

    void TearDown() override
    {
        EXPECT_EQ(chdir(m_savedCwd.c_str()), 0);
        SetProgramFilePath(m_savedPaths[0]);
        SetHomeDirectory(m_savedPaths[1]);
        SetSharedDirectory(m_savedPaths[2]);
        ResetParams();
    }

    // Gives a new root with empty program, cwd and home folders; xdgdata is left out, as making it
    // is part of what is tested. A table test can call it again so that one case's files are not
    // found by the next.
    void Fresh()
    {
        ResetParams();
        m_root = testsupport::MakeTempDir("datadir");
        for (const char* dir : {"/program", "/cwd", "/home"})
            MakeDirs(m_root + dir);
        ASSERT_EQ(chdir((m_root + "/cwd").c_str()), 0);
        m_env.reset();  // the old values come back first
        // Were the new object made while the old one lived, it would save the earlier case's
        // values, and the old one's end would then overwrite the new values with the original
        // ones.
        m_env = std::make_unique<ScopedEnvironment>(std::initializer_list<std::pair<const char*, std::string>>{
            {"XDG_DATA_HOME", m_root + "/xdgdata"}, {"HOME", m_root + "/home"}});
    }

    // Starts as a program lying at this path below the root; nothing has to exist there. True
    // means that a file was made or that the build it records differs from the program's, false
    // that a file of this build was found.
    bool Start(const char* location = nullptr, const std::string& program = "/program/pelbo")
    {
        ResetParams();
        return InitProgramPaths(m_root + program, location);
    }

    std::string m_savedCwd;
    std::vector<std::string> m_savedPaths;
    std::string m_root;
    std::unique_ptr<ScopedEnvironment> m_env;
    ArchiveDouble m_archive;
    WriterDouble m_writer;
};

// The rows walk down the search order by leaving out the winner of an earlier row, so that the
// next place has to win: with cwd gone cwd/Data is taken, with that gone the application data, and
// so on.
TEST_F(DataDirectoryTest, SearchOrder)
{
    struct Case {
        const char* what;
        std::vector<const char*> present;
        const char* location;
        const char* program;
        const char* expected;
        // Expected where the chosen folder is the Data folder beside the program. cwd/Data counts
        // with the program at /cwd/pelbo but not with it at /program/pelbo.
        bool inProgramData;
    } cases[] = {
        {"working directory first",
         {"cwd", "cwd/Data", "xdgdata/Quarn/Pelbo", "program", "program/Data"}, nullptr, "/program/pelbo", "cwd",
         false},
        {"then its Data", {"cwd/Data", "xdgdata/Quarn/Pelbo", "program"}, nullptr, "/program/pelbo", "cwd/Data",
         false},
        {"its Data when the program lies there", {"cwd/Data"}, nullptr, "/cwd/pelbo", "cwd/Data", true},
        {"then application data", {"xdgdata/Quarn/Pelbo", "program", "program/Data"}, nullptr, "/program/pelbo",
         "xdgdata/Quarn/Pelbo", false},
        {"then the program directory", {"program", "program/Data"}, nullptr, "/program/pelbo", "program", false},
        {"then its Data", {"program/Data"}, nullptr, "/program/pelbo", "program/Data", true},
        {"a location wins", {"cwd", "cwd/elsewhere"}, "elsewhere", "/program/pelbo", "cwd/elsewhere", false},
    };
    for (const Case& c : cases) {
        Fresh();
        for (const char* dir : c.present) {
            MakeDirs(m_root + "/" + dir);
            WriteText(m_root + "/" + dir + "/PELBO.INI", kCurrentIni);
        }
        EXPECT_FALSE(Start(c.location, c.program)) << c.what;
        std::string expected = m_root + "/" + c.expected + "/";
        EXPECT_EQ(GetIniFilePath(), expected + "PELBO.INI") << c.what;
        EXPECT_EQ(HomePath(), expected) << c.what;
        EXPECT_EQ(SharedPath(), ProgramDirPath()) << c.what;
        EXPECT_EQ(IsDataInProgramData(), c.inProgramData) << c.what;
    }
}

TEST_F(DataDirectoryTest, NewFilesAreMadeWhereTheSearchEnds)
{
    // Nothing anywhere: a new data directory in the application data, for the user
    // alone.
    EXPECT_TRUE(Start());
    std::string data = m_root + "/xdgdata/Quarn/Pelbo/";
    EXPECT_EQ(GetIniFilePath(), data + "PELBO.INI");
    EXPECT_EQ(HomePath(), data);
    EXPECT_EQ(ModeOf(data), 0700u);
    EXPECT_EQ(ModeOf(m_root + "/xdgdata/Quarn"), 0700u);
    EXPECT_EQ(ModeOf(data + "PELBO.INI"), 0600u);
    EXPECT_FALSE(Start()) << "the second start finds the file it made";

    // A location naming a directory without a separator, and one naming a file.
    MakeDirs(m_root + "/cwd/portable");
    // A relative name is taken from the working directory, and as it is an existing folder the
    // usual file name is added. The next location is no folder, so it is the file itself and the
    // folder holding it becomes the home directory.
    EXPECT_TRUE(Start("portable"));
    EXPECT_EQ(GetIniFilePath(), m_root + "/cwd/portable/PELBO.INI");
    EXPECT_TRUE(Start((m_root + "/cwd/portable/other.ini").c_str()));
    EXPECT_EQ(GetIniFilePath(), m_root + "/cwd/portable/other.ini");
    EXPECT_EQ(HomePath(), m_root + "/cwd/portable/");
    EXPECT_FALSE(ReadText(m_root + "/cwd/portable/other.ini").empty());
}

TEST_F(DataDirectoryTest, ANewFileHoldsEveryParameterThenTheInitializers)
{
    testsupport::ArchiveStrings strings;
    // Made in this order so that the newest-first rule puts Newer before Older in the file. They
    // must outlive Start, which calls their Write.
    SectionWriter older("Older"), newer("Newer");
    m_archive.extraLines = "; extra\r\n[Extra]\r\nKey=Value";
    ASSERT_TRUE(Start(m_root.c_str()));
    // There was no file yet to name a language, so the archive is opened with an empty one.
    EXPECT_EQ(m_archive.languages, std::vector<std::string>{""});
    std::string text = ReadText(m_root + "/PELBO.INI");

    std::string header = FormatMsg(10894, "PELBO.INI", "PELBO.INI");
    ASSERT_FALSE(header.empty());
    std::string start =
        header + "\r\n\r\n[Profile]\r\nBuild=32." PROGRAM_BUILD_TEXT "\r\nEMailAddressFormat=0\r\nSetupDone=0\r\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    // Sections appear once each, in row order; the list sections of the registered
    // initializers (newest first) and the archive's lines follow the last parameter.
    std::vector<std::string> sections;
    std::regex headerLine("\r\n\\[([A-Za-z0-9_-]+)\\]\r\n");
    for (std::sregex_iterator it(text.begin(), text.end(), headerLine), end; it != end; ++it)
        sections.push_back((*it)[1]);
    std::vector<std::string> expected;
    // Neighbouring rows with the same section give one entry, and rows without a section are
    // skipped. Row 0 and the rows from PRM_Notify_FolderProperties on are left out of the
    // comparison.
    for (int32_t id = 1; id < PRM_Notify_FolderProperties; ++id) {
        const char* section = ParamTable[id].section;
        if (section && (expected.empty() || expected.back() != section))
            expected.push_back(section);
    }
    expected.insert(expected.end(), {"Newer", "Older", "Extra"});
    EXPECT_EQ(sections, expected);
    EXPECT_NE(text.find("LimitFolderSize=\r\n\r\n[Newer]\r\nType1=Newer\r\n\r\n[Older]\r\nType1=Older\r\n"
                        "\r\n; extra\r\n[Extra]\r\nKey=Value\r\n"),
              std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'))
        << "every line ends with CR LF";

    // Read back, every parameter has its default text (blanks at the ends included).
    for (int32_t id = 1; id < PRM_Notify_FolderProperties; ++id) {
        const ParamRow& row = ParamTable[id];
        if (row.section) {
            // The fallback text tells a key that is absent from one whose default is empty, as
            // LimitFolderSize is.
            EXPECT_EQ(GetIniString(row.section, row.key, "<missing>"), row.GetDefaultText()) << row.key;
        }
    }
    EXPECT_EQ(GetIniBuildNumber(), PROGRAM_BUILD);
    EXPECT_TRUE(m_writer.saves.empty()) << "nothing to add to a complete file";
}

// The build is current, so nothing is converted; the one save comes from adding the keys that the
// short file lacks. The language has to be read from the file before the archive is opened.
TEST_F(DataDirectoryTest, AnExistingFileOpensTheArchiveInItsLanguage)
{
    WriteText(m_root + "/cwd/PELBO.INI", std::string(kCurrentIni) + "[View]\r\nUILanguage=deu\r\n");
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_archive.languages, std::vector<std::string>{"deu"});
    EXPECT_EQ(m_writer.saves, std::vector<std::string>{"pelboini.bak pelboini.tmp"}) << "binding added keys";
    EXPECT_EQ(GetParamInt(PRM_Groups_SampleCount), 50);
}

TEST_F(DataDirectoryTest, MigrationsRunForOlderBuilds)
{
    struct Case {
        const char* build;
        // The number read from the text: 32.574 gives 574, and a text that is no build gives 0,
        // which counts as older than every conversion.
        uint32_t recorded;
        bool upTo1099;  // the conversions for builds 575 to 1096 run
        bool from1100;  // those for 1100 and 1107 run
    } cases[] = {
        {"32.1099", 1099, false, true},
        {"32.574", 574, true, true},
        {"not a build", 0, true, true},
        {"32.1107", 1107, false, false},
        {"32." PROGRAM_BUILD_TEXT, PROGRAM_BUILD, false, false},
    };
    for (const Case& c : cases) {
        Fresh();
        WriteText(m_root + "/cwd/PELBO.INI", std::string("[Profile]\r\nBuild=") + c.build +
                                                 "\r\n[Groups]\r\nSampleNewCount=32767\r\n"
                                                 "[Browser]\r\nSmartView=1\r\n[Article]\r\nShowHTML=1\r\n"
                                                 "[Directories]\r\nTemp=/var/tmp/pelbo\r\n"
                                                 "[Trash]\r\nKeepMsgs=0\r\nDaysToKeepMsgs=9\r\n"
                                                 "[URL]\r\nWebEmailClient=1\r\n[NZB]\r\nDefFileHandler=0\r\n");
        bool changed = c.recorded != PROGRAM_BUILD;
        EXPECT_EQ(Start(), changed) << c.build;
        // The recorded number stays readable after the start, while the Build parameter already
        // holds the program's own.
        EXPECT_EQ(GetIniBuildNumber(), c.recorded) << c.build;
        EXPECT_EQ(GetParamString(PRM_Profile_Build), "32." PROGRAM_BUILD_TEXT) << c.build;
        EXPECT_EQ(GetParamInt(PRM_Groups_SampleNewCount), c.upTo1099 && c.recorded < 575 ? 2147483647 : 32767)
            << c.build;
        EXPECT_EQ(GetParamInt(PRM_Browser_SmartView), c.upTo1099 ? 0 : 1) << c.build;
        EXPECT_EQ(GetParamInt(PRM_Article_ShowHTML), c.upTo1099 ? 0 : 1) << c.build;
        // /var/tmp/pelbo is absolute and gives 2; the relative Temp text at the end of the test
        // gives 1. Without the conversion the value stays 0.
        EXPECT_EQ(GetParamInt(PRM_Directories_TempRoot), c.upTo1099 ? 2 : 0) << c.build;
        EXPECT_EQ(GetParamInt(PRM_Trash_ManualKeepMsgs), c.from1100 ? 0 : 1) << c.build;
        // The old keys are carried over to new ones: DaysToKeepMsgs=9 arrives as 9 for build 1099,
        // while build 1107 shows the default 30.
        EXPECT_EQ(GetParamInt(PRM_Trash_ManualDaysToKeepMsgs), c.from1100 ? 9 : 30) << c.build;
        EXPECT_EQ(GetParamInt(PRM_Defaults_MailtoURL), c.from1100 ? 1 : 0) << c.build;
        EXPECT_EQ(GetParamInt(PRM_Defaults_NZBFile), c.from1100 ? 0 : -1) << c.build;
        ASSERT_FALSE(m_writer.saves.empty());
        // Cleared so that the next case must produce a save of its own.
        m_writer.saves.clear();
    }

    // A Temp text below the data directory.
    Fresh();
    // Build 1045 shows that the Temp conversion also applies to builds between 575 and 1096, not
    // just to those before 575.
    WriteText(m_root + "/cwd/PELBO.INI", "[Profile]\r\nBuild=32.1045\r\n[Directories]\r\nTemp=cache\r\n");
    EXPECT_TRUE(Start());
    EXPECT_EQ(GetParamInt(PRM_Directories_TempRoot), 1);
}

TEST_F(DataDirectoryTest, UnusableDirectoriesStopTheStart)
{
    // Grows by 19 characters a turn until it is over the limit. The folder is really made, so that
    // the refusal is for the length and not for a missing directory.
    std::string deep = m_root + "/home";
    while (deep.size() <= kMaxHomePathLength)
        deep += "/a-long-folder-name";
    MakeDirs(deep);
    MakeDirs(m_root + "/cwd/elsewhere");
    struct Case {
        std::string directories;
        std::string error;  // empty: starts, with the home directory in error's place
        std::string home;
    } cases[] = {
        {"Home=" + m_root + "/missing", "The home directory " + m_root + "/missing/ does not exist.", ""},
        {"Home=\r\nShared=" + m_root + "/gone/", "The shared directory " + m_root + "/gone/ does not exist.", ""},
        {"Home=" + deep, "The home directory " + deep.substr(0, 400), ""},
        {"Home=", "", m_root + "/cwd/"},
        {"Home=" + m_root + "/cwd/elsewhere", "", m_root + "/cwd/elsewhere/"},
    };
    // The cases share one tree, as each rewrites the whole settings file. Home is empty in the
    // Shared case so that the check of the home directory passes first.
    for (const Case& c : cases) {
        WriteText(m_root + "/cwd/PELBO.INI", std::string(kCurrentIni) + "[Directories]\r\n" + c.directories + "\r\n");
        if (c.error.empty()) {
            EXPECT_FALSE(Start()) << c.directories;
            EXPECT_EQ(HomePath(), c.home);
            continue;
        }
        try {
            Start();
            ADD_FAILURE() << c.directories << " started";
        } catch (const XError& e) {
            // Compared as a prefix, since for the long path the case holds no more than its first
            // 400 characters.
            EXPECT_EQ(e.GetText().substr(0, c.error.size()), c.error);
            EXPECT_EQ(FormatErrorCode(e.GetCode()).substr(0, 9), "[002.096.");
        }
    }
    EXPECT_NE(access((m_root + "/missing").c_str(), F_OK), 0) << "a missing directory is not created";
}

// A first start that fails leaves no settings file behind, and the next start makes
// the file a clean first start makes.
TEST_F(DataDirectoryTest, AFailedFirstStartLeavesNoFileBehind)
{
    std::string ini = m_root + "/xdgdata/Quarn/Pelbo/PELBO.INI";
    EXPECT_TRUE(Start());
    // The reference comes from a start that succeeds; its file is then removed, so that the next
    // start is a first one again in a folder that exists.
    std::string clean = ReadText(ini);
    ASSERT_FALSE(clean.empty());
    ASSERT_EQ(unlink(ini.c_str()), 0);

    m_archive.fail = true;
    EXPECT_THROW(Start(), XError);
    EXPECT_FALSE(testsupport::FileExists(ini));
    EXPECT_FALSE(testsupport::FileExists(ini + ".tmp"));
    m_archive.fail = false;
    EXPECT_TRUE(Start());
    EXPECT_EQ(ReadText(ini), clean);
    EXPECT_EQ(ModeOf(ini), 0600u);
}

// When the application-data folder cannot be made the start falls back to the
// current directory; when that fails too, the message names the folder tried first.
TEST_F(DataDirectoryTest, AFailedFallbackNamesTheFolderTriedFirst)
{
    WriteText(m_root + "/blocked", "a file where a folder should be");
    // A path that goes through a plain file makes mkdir fail with ENOTDIR, even for root, whom
    // missing permissions would not stop.
    ScopedEnvironment env{{"XDG_DATA_HOME", m_root + "/blocked/data"}};
    MakeDirs(m_root + "/cwd/PELBO.INI");  // the current directory cannot take the file either
    try {
        Start();
        ADD_FAILURE() << "started";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetText(), "Unable to open INI file " + m_root + "/cwd/PELBO.INI. The data directory " + m_root +
                                   "/blocked/data/Quarn/Pelbo (" + FormatSystemError(ENOTDIR) +
                                   ") could not be created, so the current directory was tried instead.");
    }
    // With the name free again the fallback works, though the application data is still blocked: a
    // new file, hence true.
    ASSERT_EQ(rmdir((m_root + "/cwd/PELBO.INI").c_str()), 0);
    EXPECT_TRUE(Start());
    EXPECT_EQ(GetIniFilePath(), m_root + "/cwd/PELBO.INI");
}

TEST_F(DataDirectoryTest, PathHelpers)
{
    WriteText(m_root + "/cwd/PELBO.INI",
              std::string(kCurrentIni) + "[Directories]\r\nTempRoot=1\r\nTemp=cache/parts\r\n");
    Start();
    EXPECT_EQ(TempFilePath(), m_root + "/cwd/cache/parts/");
    EXPECT_EQ(ModeOf(m_root + "/cwd/cache/parts"), 0700u);
    EXPECT_EQ(ModeOf(m_root + "/cwd/cache"), 0700u);

    // A trailing slash and a tree that exists are both accepted; a plain file in the middle of the
    // path is a failure.
    EXPECT_TRUE(CreateDirectoryTree(m_root + "/a/b/c/"));
    EXPECT_TRUE(CreateDirectoryTree(m_root + "/a/b"));
    WriteText(m_root + "/a/file", "x");
    EXPECT_FALSE(CreateDirectoryTree(m_root + "/a/file/d"));

    // The home path goes into a pattern, so its special characters get a backslash first; a dot
    // would otherwise match any character. 0xbeef is written as eight hexadecimal digits,
    // 0000beef, and the time is matched by digit ranges, as the clock is not fixed.
    std::regex stamped(std::regex_replace(HomePath(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                       "pelbo-" PROGRAM_BUILD_TEXT "\\.0000beef-20[0-9]{2}-[01][0-9][0-3][0-9]-[0-2][0-9][0-5][0-9]"
                       "[0-6][0-9]\\.dmp");
    EXPECT_TRUE(std::regex_match(MakeStampedFileName(".dmp", 0xbeef), stamped)) << MakeStampedFileName(".dmp", 0xbeef);

    EXPECT_EQ(AppDataPath(false), m_root + "/xdgdata/Quarn");
    EXPECT_EQ(MyDocumentsPath(), m_root + "/home/");
    std::string temp = SystemTempPath();
    EXPECT_EQ(temp.substr(temp.size() - 1), "/");
    EXPECT_EQ(ModeOf(temp), 0700u);
}

} // namespace
