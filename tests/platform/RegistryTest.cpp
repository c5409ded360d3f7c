#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace platform::registry;

using testsupport::ScopedEnvironment;

namespace {

std::string Text(Root root, const char* path, const char* name)
{
    ValueType type = ValueType::None;
    std::vector<uint8_t> data;
    if (!QueryValue(root, path, name, &type, &data))
        return "<missing>";
    return std::to_string(uint32_t(type)) + ":" + std::string(data.begin(), data.end());
}

unsigned ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

class RegistryTest : public ::testing::Test {
protected:
    std::string m_config = testsupport::MakeTempDir("config") + "/xdg";
    ScopedEnvironment m_env{{"XDG_CONFIG_HOME", m_config}};
};

TEST_F(RegistryTest, KeysAndValuesAreFoundWithoutRegardToCase)
{
    const char* paths = "Software\\Quarn\\Pelbo\\Paths";
    EXPECT_FALSE(KeyExists(Root::CurrentUser, paths));
    EXPECT_FALSE(SetValue(Root::CurrentUser, paths, "IniFile", ValueType::String, "x", 2));
    ASSERT_TRUE(CreateKey(Root::CurrentUser, paths));
    EXPECT_TRUE(KeyExists(Root::CurrentUser, "software\\QUARN\\pelbo\\paths"));
    EXPECT_TRUE(KeyExists(Root::CurrentUser, "Software\\Quarn"));
    EXPECT_FALSE(KeyExists(Root::LocalMachine, paths));

    std::string ini = "/home/u/My Data/PELBO.INI";
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "IniFile", ValueType::String, ini.c_str(), ini.size() + 1));
    uint32_t dword = 0x80000;
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "Edit Flags%", ValueType::Dword, &dword, 4));
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "", ValueType::String, "-", 1));
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "-", ValueType::Binary, "", 0));

    EXPECT_EQ(Text(Root::CurrentUser, paths, "inifile"), "1:" + ini + std::string(1, '\0'));
    EXPECT_EQ(Text(Root::CurrentUser, paths, "EDIT FLAGS%"), std::string("4:") + std::string("\0\0\x08\0", 4));
    EXPECT_EQ(Text(Root::CurrentUser, paths, ""), "1:-");
    EXPECT_EQ(Text(Root::CurrentUser, paths, "-"), "3:");
    EXPECT_EQ(Text(Root::CurrentUser, paths, "ExeFile"), "<missing>");

    // A change replaces the value, whatever the case it is named in.
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "INIFILE", ValueType::ExpandString, "y", 1));
    EXPECT_EQ(Text(Root::CurrentUser, paths, "IniFile"), "2:y");

    // Private to the user, and written through a temporary file.
    EXPECT_EQ(ModeOf(StorePath()), 0600u);
    EXPECT_EQ(ModeOf(m_config + "/pelbo"), 0700u);
    EXPECT_EQ(StorePath(), m_config + "/pelbo/registry");
}

TEST_F(RegistryTest, SubkeysEnumerateAndDeleteBottomUp)
{
    for (const char* path : {"Clients\\Mail\\Pelbo", "Clients\\News", "Clients\\mail\\Other", "Clients\\Alpha"})
        ASSERT_TRUE(CreateKey(Root::LocalMachine, path));
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; EnumSubKey(Root::LocalMachine, "Clients", i, &name); ++i)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Mail", "News"}));

    EXPECT_FALSE(DeleteKey(Root::LocalMachine, "Clients\\Mail"));  // has subkeys
    EXPECT_TRUE(DeleteKey(Root::LocalMachine, "clients\\mail\\pelbo"));
    EXPECT_TRUE(DeleteKey(Root::LocalMachine, "Clients\\Mail\\Other"));
    EXPECT_TRUE(DeleteKey(Root::LocalMachine, "Clients\\Mail"));
    EXPECT_FALSE(DeleteKey(Root::LocalMachine, "Clients\\Mail"));
    EXPECT_FALSE(KeyExists(Root::LocalMachine, "Clients\\Mail"));
    EXPECT_TRUE(KeyExists(Root::LocalMachine, "Clients\\News"));  // an empty key is kept
}

TEST_F(RegistryTest, ADamagedLineLosesOnlyItself)
{
    ASSERT_TRUE(CreateKey(Root::CurrentUser, "A"));
    ASSERT_TRUE(SetValue(Root::CurrentUser, "A", "One", ValueType::String, "1", 1));
    ASSERT_TRUE(SetValue(Root::CurrentUser, "A", "Two", ValueType::String, "2", 1));
    std::ifstream in(StorePath());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t two = text.find(" Two ");
    ASSERT_NE(two, std::string::npos);
    text.replace(text.find(" 32", two), 3, " zz");
    std::ofstream(StorePath(), std::ios::trunc) << text;
    EXPECT_EQ(Text(Root::CurrentUser, "A", "One"), "1:1");
    EXPECT_EQ(Text(Root::CurrentUser, "A", "Two"), "<missing>");
}

// Keys nest at most 512 levels, as the program's registry allows; a damaged file
// naming a key far deeper must not exhaust the stack when the tree is built, written
// or freed, and its other keys stay.
TEST_F(RegistryTest, AKeyNestedTooDeepIsDropped)
{
    ASSERT_TRUE(CreateKey(Root::CurrentUser, "A"));
    ASSERT_TRUE(SetValue(Root::CurrentUser, "A", "One", ValueType::String, "1", 1));
    std::string deep = "K user";
    for (int i = 0; i < 1000000; ++i)
        deep += "\\d";
    std::ofstream(StorePath(), std::ios::app) << deep << "\nV 1 Deep 31\n";
    EXPECT_FALSE(KeyExists(Root::CurrentUser, "d"));
    ASSERT_TRUE(SetValue(Root::CurrentUser, "A", "Two", ValueType::String, "2", 1));
    EXPECT_EQ(Text(Root::CurrentUser, "A", "One"), "1:1");
    EXPECT_EQ(Text(Root::CurrentUser, "A", "Two"), "1:2");

    std::string tooDeep = "B";
    for (int i = 0; i < 512; ++i)
        tooDeep += "\\b";
    EXPECT_FALSE(CreateKey(Root::CurrentUser, tooDeep));
    EXPECT_TRUE(CreateKey(Root::CurrentUser, tooDeep.substr(2)));
}

TEST(SpecialFolder, FollowTheXdgVariables)
{
    std::string home = testsupport::MakeTempDir("home");
    {
        ScopedEnvironment env{{"HOME", home}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}};
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderAppData, false), home + "/.local/share");
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderDocuments, false), home);
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderDesktopDirectory, false), home + "/Desktop");
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderProgramFiles, true), "");
        EXPECT_EQ(platform::UserConfigDirectory(), home + "/.config");

        mkdir((home + "/.config").c_str(), 0700);
        std::ofstream(home + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                           "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderDesktop, false), home + "/Schreibtisch");

        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderAppData, true), home + "/.local/share");
        EXPECT_EQ(ModeOf(home + "/.local/share"), 0700u);
        EXPECT_EQ(ModeOf(home + "/.local"), 0700u);
    }
    ScopedEnvironment env{{"XDG_DATA_HOME", home + "/data/"}, {"XDG_CONFIG_HOME", "relative/ignored"}};
    EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderAppData, false), home + "/data");
    EXPECT_NE(platform::UserConfigDirectory(), "relative/ignored");
}

} // namespace
