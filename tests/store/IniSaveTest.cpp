#include "store/IniSave.h"

#include "base/XError.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "tests/store/StoreTest.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

using storetest::StoreTest;

std::string Golden(const std::string& name) { return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/store/ini/" + name); }

unsigned Mode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

class IniSaveTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_ini = PathOf("PELBO.INI");
        m_previousWriter = SetIniFileWriter(nullptr);
        InstallIniFileWriter();
    }
    void TearDown() override
    {
        SetIniFileWriter(m_previousWriter);
        StoreTest::TearDown();
    }

    // Reads the file into a fresh image, applies the changes, saves, and returns
    // what the file then holds.
    std::string SaveWith(const std::function<void(IniFile&)>& change)
    {
        IniFile image;
        EXPECT_TRUE(image.Read(m_ini));
        change(image);
        EXPECT_TRUE(image.Save("pelboini.bak", "pelboini.tmp"));
        EXPECT_FALSE(image.IsModified());
        return testsupport::ReadFileText(m_ini);
    }

    std::string m_ini;
    IniFileWriter* m_previousWriter = nullptr;
};

// The changes that turn merge.before.ini into merge.after.ini.
void ChangeMerged(IniFile& ini)
{
    ini.SetValue("Profile", "Name", "New Name", false);
    ini.SetValue("Profile", "Added", "1", false);
    ini.SetValue("View", "Layout", "3", false);
    ini.SetValue("View", "Extra", "transient", true);
    ini.SetValue("zeta", "Key", "z", false);
    ini.SetValue("Alpha", "Key", "a", false);
    ini.SetXmlBlock("Bookmarks", "<Bookmark/>\n");
}

struct GoldenCase {
    const char* name;
    std::function<void(IniFile&)> change;
};

} // namespace

TEST_F(IniSaveTest, GoldenFiles)
{
    const GoldenCase cases[] = {
        // Comments, unknown sections and stray lines stay in place; changed values
        // are rewritten on their lines, new keys follow their section, new sections
        // and then the XML blocks come at the end in name order; CR LF throughout.
        {"merge", ChangeMerged},
        // Unchanged lines keep their quoting; values that need quotes get them.
        {"quoted",
         [](IniFile& ini) {
             ini.SetValue("Profile", "Trail", "x ", false);
             ini.SetValue("Profile", "Cmd", "\"/opt/viewer\" %1", false);
             ini.SetValue("Profile", "Multi", "a\r\nb", false);
             ini.SetValue("Profile", "Lead", " lead", false);
         }},
        // The second of two key lines wins and moves to the first; a repeated
        // section keeps only keys the image does not have; one block survives.
        {"repeated", [](IniFile&) {}},
        {"cleared",
         [](IniFile& ini) {
             ini.ClearSection("SearchHistory");
             ini.SetValue("SearchHistory", "0", "delta", false);
             ini.SetValue("SearchHistory", "1", "epsilon", false);
         }},
        // An opening line without its closing line is an ordinary line.
        {"unclosed", [](IniFile& ini) { ini.SetValue("View", "Layout", "2", false); }},
        // ... unless the save writes a block of its tag at the end, whose closing line
        // would close it over the sections after it: then the line goes.
        {"reopened",
         [](IniFile& ini) {
             ini.SetValue("View", "Layout", "2", false);
             ini.SetXmlBlock("Added", "new\n");
         }},
        // ... or a closing line inside a block's text.
        {"closedinblock", [](IniFile& ini) { ini.SetValue("Last", "Key", "2", false); }},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFileText(m_ini, Golden(std::string(c.name) + ".before.ini"));
        EXPECT_EQ(Golden(std::string(c.name) + ".after.ini"), SaveWith(c.change));
        EXPECT_EQ(Golden(std::string(c.name) + ".before.ini"), testsupport::ReadFileText(PathOf("pelboini.bak")));
        EXPECT_FALSE(testsupport::FileExists(PathOf("pelboini.tmp")));
    }
}

TEST_F(IniSaveTest, ValuesReadBackAsTheyWereSet)
{
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* text;  // null: absent
    };
    const Case cases[] = {
        {"quoted.before.ini", "Profile", "Title", "  Pelbo  "},
        {"quoted.before.ini", "Profile", "Half", "\"abc"},
        {"quoted.before.ini", "Profile", "Plain", "lead trimmed, trail kept   "},
        {"quoted.after.ini", "Profile", "Trail", "x "},
        {"quoted.after.ini", "Profile", "Cmd", "\"/opt/viewer\" %1"},
        {"quoted.after.ini", "Profile", "Lead", " lead"},
        {"quoted.after.ini", "Profile", "Multi", "a  b"},
        {"repeated.before.ini", "Profile", "Name", "second"},
        {"repeated.before.ini", "Profile", "Other", "1"},
        {"repeated.before.ini", "Profile", "Unknown", nullptr},
        {"unclosed.before.ini", "Profile", "Color", "red"},
        {"unclosed.before.ini", "View", "Layout", "1"},
        {"reopened.before.ini", "View", "Layout", "1"},
        {"reopened.before.ini", "Last", "Key", "k"},
        {"reopened.after.ini", "View", "Layout", "2"},
        {"reopened.after.ini", "Last", "Key", "k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.key);
        testsupport::WriteFileText(m_ini, Golden(c.file));
        IniFile image;
        image.Read(m_ini);
        const std::string* text = image.GetText(c.section, c.key);
        if (c.text) {
            ASSERT_NE(nullptr, text);
            EXPECT_EQ(c.text, *text);
        } else {
            EXPECT_EQ(nullptr, text);
        }
    }

    testsupport::WriteFileText(m_ini, Golden("repeated.before.ini"));
    IniFile repeated;
    repeated.Read(m_ini);
    EXPECT_EQ("<w a=\"1\"/>\n", *repeated.GetXmlBlock("WINDOWS"));
    EXPECT_TRUE(repeated.IsModified());  // the repeated key is rewritten at the next save

    testsupport::WriteFileText(m_ini, Golden("unclosed.before.ini"));
    IniFile unclosed;
    unclosed.Read(m_ini);
    EXPECT_EQ(nullptr, unclosed.GetXmlBlock("Stray"));
    EXPECT_EQ("x\n", *unclosed.GetXmlBlock("Other"));
}

TEST_F(IniSaveTest, KeptLinesSurviveRepeatedSaves)
{
    testsupport::WriteFileText(m_ini, Golden("merge.before.ini"));
    std::string first = SaveWith(ChangeMerged);
    EXPECT_EQ(Golden("merge.after.ini"), first);
    for (const char* name : {"Second", "Third"}) {
        std::string expected = first;
        expected.replace(expected.find("Name=New Name"), 13, std::string("Name=") + name);
        EXPECT_EQ(expected, SaveWith([name](IniFile& ini) { ini.SetValue("Profile", "Name", name, false); }));
    }
}

TEST_F(IniSaveTest, OnlyTransientChangesWriteNothing)
{
    testsupport::WriteFileText(m_ini, Golden("merge.before.ini"));
    IniFile image;
    image.Read(m_ini);
    image.SetValue("View", "Fresh", "1", true);
    image.SetValue("Transient", "Key", "1", true);
    EXPECT_FALSE(image.Save("pelboini.bak", "pelboini.tmp"));
    EXPECT_EQ(Golden("merge.before.ini"), testsupport::ReadFileText(m_ini));
    EXPECT_FALSE(testsupport::FileExists(PathOf("pelboini.bak")));
}

TEST_F(IniSaveTest, OverLongLines)
{
    const std::string longKey = "Long=" + std::string(kIniLineBuffer - 5, 'x');   // 10000 characters
    // Lengths count the carriage return: 10000 is too long, 9999 is read.
    const std::string shortKey = "Short=" + std::string(kIniLineBuffer - 8, 's');
    const std::string longXml = "<w/>" + std::string(kIniLineBuffer, 'y');
    testsupport::WriteFileText(m_ini, "[Profile]\r\n" + longKey + "\r\n" + shortKey + "\r\nName=a\r\n<Windows>\r\n" + longXml +
                   "\r\n</Windows>\r\n");
    IniFile image;
    image.Read(m_ini);
    EXPECT_EQ(nullptr, image.GetText("Profile", "Long"));
    ASSERT_NE(nullptr, image.GetText("Profile", "Short"));
    EXPECT_EQ(kIniLineBuffer - 8, image.GetText("Profile", "Short")->size());
    ASSERT_NE(nullptr, image.GetXmlBlock("Windows"));
    EXPECT_EQ(longXml + "\n", *image.GetXmlBlock("Windows"));

    // The long key line is copied byte for byte; the long line of the block stays in
    // the block only, however often the file is saved.
    for (const char* name : {"b", "c"}) {
        std::string text = SaveWith([name](IniFile& ini) { ini.SetValue("Profile", "Name", name, false); });
        EXPECT_EQ("[Profile]\r\n" + longKey + "\r\n" + shortKey + "\r\nName=" + name + "\r\n\r\n<Windows>\r\n" +
                      longXml + "\r\n</Windows>\r\n",
                  text);
    }
}

TEST_F(IniSaveTest, FilesAreTheOwnersOnly)
{
    IniFile image;
    EXPECT_FALSE(image.Read(m_ini));  // new settings: the read makes no file
    EXPECT_FALSE(testsupport::FileExists(m_ini));

    // An existing file of looser mode and a leftover replacement file.
    testsupport::WriteFileText(m_ini, "");
    chmod(m_ini.c_str(), 0644);
    testsupport::WriteFileText(PathOf("pelboini.tmp"), "stale");
    chmod(PathOf("pelboini.tmp").c_str(), 0666);
    image.SetValue("Profile", "Name", "a", false);
    ASSERT_TRUE(image.Save("pelboini.bak", "pelboini.tmp"));
    EXPECT_EQ("\r\n[Profile]\r\nName=a\r\n", testsupport::ReadFileText(m_ini));
    EXPECT_EQ(0600u, Mode(m_ini));
    EXPECT_EQ(0600u, Mode(PathOf("pelboini.bak")));
}

TEST_F(IniSaveTest, AFailedReplacementKeepsTheFileAndTheChanges)
{
    testsupport::WriteFileText(m_ini, Golden("cleared.before.ini"));
    IniFile image;
    image.Read(m_ini);
    image.ClearSection("SearchHistory");
    image.SetValue("SearchHistory", "0", "delta", false);
    mkdir(PathOf("pelboini.bak").c_str(), 0700);  // the backup cannot be made
    try {
        image.Save("pelboini.bak", "pelboini.tmp");
        FAIL() << "the save did not fail";
    } catch (const XError& e) {
        EXPECT_EQ("[002.104.00738]", FormatErrorCode(e.GetCode()));
        EXPECT_NE(std::string::npos, e.GetText().find("delete backup")) << e.GetText();
    }
    EXPECT_EQ(Golden("cleared.before.ini"), testsupport::ReadFileText(m_ini));
    EXPECT_FALSE(testsupport::FileExists(PathOf("pelboini.tmp")));
    EXPECT_TRUE(image.IsModified());

    // The next save still knows the section was cleared.
    rmdir(PathOf("pelboini.bak").c_str());
    image.SetValue("SearchHistory", "1", "epsilon", false);
    ASSERT_TRUE(image.Save("pelboini.bak", "pelboini.tmp"));
    EXPECT_EQ(Golden("cleared.after.ini"), testsupport::ReadFileText(m_ini));
}

// In a data directory the user may not write to, the error names that cause.
TEST_F(IniSaveTest, AReadOnlyDataDirectoryReportsItsCause)
{
    testsupport::WriteFileText(m_ini, Golden("cleared.before.ini"));
    std::string before = Golden("cleared.before.ini");
    int failed = testsupport::RunAsUser([&](const std::string& dir) {
        SetHomeDirectory(dir + "/");
        std::string ini = dir + "/PELBO.INI";
        testsupport::WriteFileText(ini, before);
        IniFile image;
        image.Read(ini);
        image.SetValue("SearchHistory", "0", "delta", false);
        chmod(dir.c_str(), 0500);
        try {
            image.Save("pelboini.bak", "pelboini.tmp");
            return 1;
        } catch (const XError& e) {
            if (e.GetText().find(FormatSystemError(EACCES)) == std::string::npos)
                return 2;
            if (e.GetText().find(FormatSystemError(EBADF)) != std::string::npos)
                return 3;
        }
        chmod(dir.c_str(), 0700);
        return testsupport::ReadFileText(ini) == before ? 0 : 4;
    });
    EXPECT_EQ(failed, 0);
}

TEST_F(IniSaveTest, CommitParamsSavesTheParametersImage)
{
    testsupport::WriteFileText(m_ini, "; kept\r\n[Online]\r\nRetryMaxDuration=5\r\n");
    ResetParams();
    IniFile& ini = GetParamsStatics().Ini();
    ini.Read(m_ini);
    BindParams();
    ini.ClearModified();
    ASSERT_EQ(5, GetParamInt(PRM_Online_RetryMaxDuration));

    SetParamInt(PRM_Online_RetryMaxDuration, 7);
    CommitParams();
    std::string text = testsupport::ReadFileText(m_ini);
    EXPECT_EQ(0u, text.find("; kept\r\n[Online]\r\nRetryMaxDuration=7\r\n")) << text.substr(0, 80);
    ResetParams();
}

// A few hundred random byte mutations of a settings file: reading and merge-saving
// never crash, every value the read found reads back the same after the save, and
// the file as it was stays whole in the backup.
TEST_F(IniSaveTest, MutatedFilesLoseNothingThatWasRead)
{
    const std::string before = Golden("merge.before.ini") + Golden("quoted.before.ini") + Golden("unclosed.before.ini");
    std::mt19937 random(2122);
    int rounds = testsupport::MutationRounds(100);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = testsupport::Mutate(before, random);
        testsupport::WriteFileText(m_ini, damaged);
        IniFile image;
        ASSERT_TRUE(image.Read(m_ini));
        std::vector<std::tuple<std::string, std::string, std::string>> read;
        for (const auto& [section, map] : image.Sections())
            for (const auto& entry : map->Entries())
                read.emplace_back(section, *entry.key, entry.value->GetText());
        image.SetValue("Fuzz", "Round", std::to_string(round), false);
        ASSERT_TRUE(image.Save("pelboini.bak", "pelboini.tmp"));
        EXPECT_EQ(testsupport::ReadFileText(PathOf("pelboini.bak")), damaged);

        IniFile again;
        ASSERT_TRUE(again.Read(m_ini));
        for (const auto& [section, key, value] : read) {
            const std::string* text = again.GetText(section, key);
            ASSERT_NE(text, nullptr) << section << "/" << key;
            EXPECT_EQ(*text, value) << section << "/" << key;
        }
        EXPECT_EQ(*again.GetText("Fuzz", "Round"), std::to_string(round));
    }
    std::printf("INI: %d mutations\n", rounds);
}
