/*
 * Exercises a registry of keys and values that is kept in a text file below the user's config
 * directory, and the folder lookups that follow the XDG variables. The store is a header line,
 * then K lines that name a key, followed by V lines with the type, name and hex data of its
 * values. Many tests build a store through the functions, damage the file directly, and call the
 * functions again, so they rely on a call seeing what the file holds at that moment. Changes write
 * the store back, and that is when a damaged one must be copied aside.
 */
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform::registry;

using testsupport::ScopedEnvironment;

namespace {

// Gives the type number, a colon and the raw bytes, so one comparison checks type and data
// together: the string "1" reads as "1:1". The data is not cut at a zero byte, so a stored
// terminator shows.
std::string Text(Root root, const char* path, const char* name)
{
    ValueType type = ValueType::None;
    std::vector<uint8_t> data;
    if (!QueryValue(root, path, name, &type, &data))
        return "<missing>";
    return std::to_string(uint32_t(type)) + ":" + std::string(data.begin(), data.end());
}

// The mask drops the file type and keeps the permission bits. A path that can't be examined gives
// 0, which matches no mode expected here.
unsigned ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

// Points XDG_CONFIG_HOME at a temporary directory, so that the user's own registry is left alone.
// The order of the members matters: m_env is initialized from m_config, which must be constructed
// first. The xdg directory is not made here; the first change to the store has to make it.
class RegistryTest : public ::testing::Test {
protected:
    std::string m_config = testsupport::MakeTempDir("config") + "/xdg";
    ScopedEnvironment m_env{{"XDG_CONFIG_HOME", m_config}};
};

TEST_F(RegistryTest, KeysAndValuesAreFoundWithoutRegardToCase)
{
    const char* paths = "Software\\Quarn\\Pelbo\\Paths";
    EXPECT_FALSE(KeyExists(Root::CurrentUser, paths));
    // Setting a value makes no key: it fails until CreateKey has been called.
    EXPECT_FALSE(SetValue(Root::CurrentUser, paths, "IniFile", ValueType::String, "x", 2));
    ASSERT_TRUE(CreateKey(Root::CurrentUser, paths));
    EXPECT_TRUE(KeyExists(Root::CurrentUser, "software\\QUARN\\pelbo\\paths"));
    // Creating the deep path made the keys above it too.
    EXPECT_TRUE(KeyExists(Root::CurrentUser, "Software\\Quarn"));
    EXPECT_FALSE(KeyExists(Root::LocalMachine, paths));

    std::string ini = "/home/u/My Data/PELBO.INI";
    // The length is taken as given, so size() + 1 stores the terminating zero, which the check
    // below expects to get back.
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "IniFile", ValueType::String, ini.c_str(), ini.size() + 1));
    uint32_t dword = 0x80000;
    // The blank and the percent sign in the name must survive a file whose fields are separated by
    // blanks.
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "Edit Flags%", ValueType::Dword, &dword, 4));
    // The value with an empty name and the one named "-" must stay apart, and so must the data "-"
    // and no data.
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "", ValueType::String, "-", 1));
    ASSERT_TRUE(SetValue(Root::CurrentUser, paths, "-", ValueType::Binary, "", 0));

    EXPECT_EQ(Text(Root::CurrentUser, paths, "inifile"), "1:" + ini + std::string(1, '\0'));
    // 0x80000 comes back as its bytes in memory, 00 00 08 00 on a little-endian machine. The
    // length 4 is passed because the literal contains zeros.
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
    // Clients\mail\Other goes under the Mail that is already there, so the listing below has three
    // names, in the spelling used first.
    for (const char* path : {"Clients\\Mail\\Pelbo", "Clients\\News", "Clients\\mail\\Other", "Clients\\Alpha"})
        ASSERT_TRUE(CreateKey(Root::LocalMachine, path));
    std::vector<std::string> names;
    std::string name;
    // EnumSubKey returns false past the last index, which ends the loop. The names come sorted and
    // not in order of creation: Alpha is made last and listed first.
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
    // The data "2" stands in the file as hex 32, and zz is no hex, so only the line of Two becomes
    // unreadable. The search starts at the name, so that an earlier 32 can't be hit.
    text.replace(text.find(" 32", two), 3, " zz");
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next query.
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
    // Adds the key, a line of about 2 MB, and a value below it: type 1, name Deep, and hex 31 for
    // "1".
    std::ofstream(StorePath(), std::ios::app) << deep << "\nV 1 Deep 31\n";
    // Not even the first level of the deep path may be left.
    EXPECT_FALSE(KeyExists(Root::CurrentUser, "d"));
    // This change writes the tree back, so One has to survive the damaged read as well as the
    // rewrite.
    ASSERT_TRUE(SetValue(Root::CurrentUser, "A", "Two", ValueType::String, "2", 1));
    EXPECT_EQ(Text(Root::CurrentUser, "A", "One"), "1:1");
    EXPECT_EQ(Text(Root::CurrentUser, "A", "Two"), "1:2");

    // "B" and 512 times "\b" make 513 levels, one too many. Without the first two characters 512
    // are left, the deepest path allowed.
    std::string tooDeep = "B";
    for (int i = 0; i < 512; ++i)
        tooDeep += "\\b";
    EXPECT_FALSE(CreateKey(Root::CurrentUser, tooDeep));
    EXPECT_TRUE(CreateKey(Root::CurrentUser, tooDeep.substr(2)));
}

namespace registrytest {

std::string StoreText() { return testsupport::ReadFileText(StorePath()); }

// The damaged copies beside the store.
std::vector<std::string> DamagedCopies(const std::string& folder)
{
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // rfind with position 0 can match only at the start, so this is a test for the prefix. The
        // directory gives no fixed order, so callers check that there is one copy before they use
        // copies[0].
        if (entry.path().filename().string().rfind("registry.damaged-", 0) == 0)
            copies.push_back(entry.path().string());
    }
    return copies;
}

} // namespace registrytest

// A damaged store is read as far as it can be, and the first change that writes it
// back sets a copy of it aside, so that what could not be read is never lost.
TEST_F(RegistryTest, ADamagedStoreIsCopiedAsideBeforeAChangeRewritesIt)
{
    std::string folder = m_config + "/pelbo";
    for (int i = 0; i < 10; ++i) {
        std::string key = "Software\\Key" + std::to_string(i);
        ASSERT_TRUE(CreateKey(Root::CurrentUser, key));
        ASSERT_TRUE(SetValue(Root::CurrentUser, key, "Value", ValueType::String, key.c_str(), key.size()));
    }
    const std::string intact = registrytest::StoreText();
    // The index of the first line end plus one is the length of the header with its line end.
    const size_t header = intact.find('\n') + 1;
    // One bit of each byte of the header line, its end included.
    for (size_t at = 0; at < header; ++at) {
        SCOPED_TRACE(at);
        std::string damaged = intact;
        // The bit moves along with the byte: byte 0 has bit 0 flipped, byte 9 has bit 1.
        damaged[at] = char(damaged[at] ^ (1 << (at % 8)));
        testsupport::WriteFileText(StorePath(), damaged);
        ASSERT_TRUE(CreateKey(Root::CurrentUser, "Software\\New"));

        std::vector<std::string> copies = registrytest::DamagedCopies(folder);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(testsupport::ReadFileText(copies[0]), damaged);
        EXPECT_EQ(ModeOf(copies[0]), 0600u);
        int kept = 0;
        for (int i = 0; i < 10; ++i) {
            std::string key = "Software\\Key" + std::to_string(i);
            kept += Text(Root::CurrentUser, key.c_str(), "Value") == "1:" + key;
        }
        EXPECT_GE(kept, 9);  // a line merged into the header is only in the copy
        EXPECT_TRUE(KeyExists(Root::CurrentUser, "Software\\New"));
        // Removed so that the check further down sees only what the next change leaves.
        std::filesystem::remove(copies[0]);
        // A second change to the store: if the rewritten file were still damaged, it would set
        // another copy aside.
        ASSERT_TRUE(DeleteKey(Root::CurrentUser, "Software\\New"));
        EXPECT_TRUE(registrytest::DamagedCopies(folder).empty());  // the rewritten store is whole
    }
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndKeptInTheCopy)
{
    std::string folder = m_config + "/pelbo";
    ASSERT_TRUE(CreateKey(Root::CurrentUser, "A"));
    ASSERT_TRUE(SetValue(Root::CurrentUser, "A", "One", ValueType::String, "1", 1));
    ASSERT_TRUE(SetValue(Root::CurrentUser, "A", "Two", ValueType::String, "22", 2));
    const std::string intact = registrytest::StoreText();
    struct Case {
        const char* what;
        // Two holds "22", written as 3232 at the end of its line, and the first two patterns
        // change that. Cutting two characters takes the line end and one digit, which leaves 323,
        // an odd number of hex digits. With the K line spoilt, both values below it have no key to
        // belong to.
        std::string text;
        // What Text gives for One, and in the next field for Two, once the store is damaged.
        const char* one;
        const char* two;
    } cases[] = {
        {"bad hex", std::regex_replace(intact, std::regex(" 3232\n"), " 32z2\n"), "1:1", "<missing>"},
        {"extra field", std::regex_replace(intact, std::regex(" 3232\n"), " 3232 x\n"), "1:1", "<missing>"},
        {"value without key", std::regex_replace(intact, std::regex("K user\\\\A\n"), "K usr\\A\n"), "<missing>",
         "<missing>"},
        {"cut off", intact.substr(0, intact.size() - 2), "1:1", "<missing>"},
        {"unknown line", intact + "X\n", "1:1", "1:22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the table: a pattern that no longer matched the store's format would leave the
        // text as it was, and the case would test nothing.
        ASSERT_NE(c.text, intact);
        testsupport::WriteFileText(StorePath(), c.text);
        EXPECT_EQ(Text(Root::CurrentUser, "A", "One"), c.one);
        EXPECT_EQ(Text(Root::CurrentUser, "A", "Two"), c.two);
        EXPECT_TRUE(registrytest::DamagedCopies(folder).empty());  // reading changes nothing
        ASSERT_TRUE(CreateKey(Root::CurrentUser, "B"));
        std::vector<std::string> copies = registrytest::DamagedCopies(folder);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(testsupport::ReadFileText(copies[0]), c.text);
        std::filesystem::remove(copies[0]);
        // Another change, which must find the store whole and so make no copy.
        ASSERT_TRUE(DeleteKey(Root::CurrentUser, "B"));
        EXPECT_TRUE(registrytest::DamagedCopies(folder).empty());
        // What could be read before the rewrite must still be there after it.
        EXPECT_EQ(Text(Root::CurrentUser, "A", "One"), c.one);
        testsupport::WriteFileText(StorePath(), intact);
    }
}

TEST(RegistryStore, AStoreThatCannotBeReadIsNeverReplaced)
{
    // Permission bits don't hold back root, so the body is not run directly in the test. It
    // returns the number of the step that failed, or 0 when they all passed.
    int failed = testsupport::RunAsUser([](const std::string& dir) {
        setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
        if (!CreateKey(Root::CurrentUser, "A"))
            return 1;
        std::string before = testsupport::ReadFileText(StorePath());
        // The file stays writable, and renaming another over it needs only the directory's
        // permission, so it is the failed read that has to stop the change.
        chmod(StorePath().c_str(), 0200);  // reads fail (EACCES)
        // While the store can't be read, a change is refused and a key that is in it is not found.
        if (CreateKey(Root::CurrentUser, "B") || KeyExists(Root::CurrentUser, "A"))
            return 2;
        chmod(StorePath().c_str(), 0600);
        if (testsupport::ReadFileText(StorePath()) != before || !KeyExists(Root::CurrentUser, "A"))
            return 3;
        unlink(StorePath().c_str());
        if (!CreateKey(Root::CurrentUser, "B"))  // a missing store is a new one
            return 4;
        return 0;
    });
    EXPECT_EQ(failed, 0);
}

// A process killed while it writes leaves at most the one temporary file, which
// the next change reuses; temporary files of earlier builds go at the next change.
TEST_F(RegistryTest, KillsLeaveAtMostOneTemporaryFile)
{
    std::string folder = m_config + "/pelbo";
    ASSERT_TRUE(CreateKey(Root::CurrentUser, "Kept"));
    ASSERT_TRUE(SetValue(Root::CurrentUser, "Kept", "", ValueType::String, "yes", 3));
    testsupport::WriteFileText(folder + "/registry.a1B2c3", "left by an earlier build");
    // The fixed seed gives the same delays in each run, though the point a kill hits still depends
    // on timing.
    std::mt19937 random(21);
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child stays in this loop until it is killed, so it can't return into the test
            // framework and go on with the tests there. The remainder by 50 keeps the store to 50
            // loop keys however long it runs.
            for (uint32_t i = 0;; ++i) {
                std::string key = "Loop\\K" + std::to_string(i % 50);
                CreateKey(Root::CurrentUser, key);
                SetValue(Root::CurrentUser, key, "", ValueType::Dword, &i, 4);
            }
        }
        // A delay of 0 to 19,999 microseconds lets the kill fall at different points of a write,
        // or before the first one.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // Waits for the child's end, so that children of two rounds don't write at the same time.
        waitpid(child, &status, 0);
    }
    // Has to succeed whatever the last kill left behind, and is the change that clears away the
    // old temporary file.
    ASSERT_TRUE(CreateKey(Root::CurrentUser, "After"));
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name != "registry" && name != "registry.lock" && name != "registry.tmp")
            others.push_back(name);
    }
    // The message is built only when the check fails, so others[0] is not read from an empty list.
    EXPECT_TRUE(others.empty()) << others.size() << " files, the first " << others[0];
    EXPECT_EQ(Text(Root::CurrentUser, "Kept", ""), "1:yes");
}

// A few hundred random byte mutations of a store: nothing crashes, and a change
// never loses a key that the damage left intact: it is still in the store, or the
// damaged store was set aside whole.
TEST_F(RegistryTest, MutatedStoresLoseNothingThatWasIntact)
{
    std::string folder = m_config + "/pelbo";
    std::vector<std::string> lines;  // each key's two lines as written
    for (int i = 0; i < 10; ++i) {
        std::string key = "Software\\Key" + std::to_string(i);
        ASSERT_TRUE(CreateKey(Root::CurrentUser, key));
        ASSERT_TRUE(SetValue(Root::CurrentUser, key, "Value", ValueType::Binary, key.c_str(), key.size()));
    }
    const std::string intact = registrytest::StoreText();
    for (int i = 0; i < 10; ++i) {
        size_t at = intact.find("K user\\Software\\Key" + std::to_string(i) + "\n");
        ASSERT_NE(at, std::string::npos);
        // The inner find gives the end of the K line and the outer one the end of the V line after
        // it. With at = 30 and lines of 10 and 20 characters, these are 39 and 59, and 59 + 1 - 30
        // takes all 30 characters with both line ends.
        lines.push_back(intact.substr(at, intact.find('\n', intact.find('\n', at) + 1) + 1 - at));
    }
    std::mt19937 random(2121);
    int copied = 0, rounds = testsupport::MutationRounds(100);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = testsupport::Mutate(intact, random);
        testsupport::WriteFileText(StorePath(), damaged);
        ASSERT_TRUE(CreateKey(Root::CurrentUser, "Software\\New"));
        std::vector<std::string> copies = registrytest::DamagedCopies(folder);
        // A round without a copy is allowed: a mutation can leave a file that still reads as a
        // whole store, and then the loop below does the checking.
        if (!copies.empty()) {
            ++copied;
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(testsupport::ReadFileText(copies[0]), damaged);
            std::filesystem::remove(copies[0]);
        }
        // Damage that was not noticed must not have cost a key whose lines survived
        // whole (after a line end); noticed damage is in the copy.
        for (int i = 0; i < 10 && copies.empty(); ++i) {
            std::string key = "Software\\Key" + std::to_string(i);
            size_t at = damaged.find(lines[i]);
            if (at != std::string::npos && (at == 0 || damaged[at - 1] == '\n')) {
                // The type is 3 for Binary and the data is the key's own path, so data from
                // another key would show.
                EXPECT_EQ(Text(Root::CurrentUser, key.c_str(), "Value"), "3:" + key) << key;
            }
        }
        testsupport::WriteFileText(StorePath(), intact);
    }
    RecordProperty("mutations", rounds);
    RecordProperty("set_aside", copied);
    std::printf("registry: %d mutations, %d damaged stores set aside\n", rounds, copied);
}

TEST(SpecialFolder, FollowTheXdgVariables)
{
    std::string home = testsupport::MakeTempDir("home");
    {
        // Empty XDG variables count as unset, so the folders are the defaults below HOME.
        ScopedEnvironment env{{"HOME", home}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}};
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderAppData, false), home + "/.local/share");
        // With no user-dirs.dirs yet, the documents folder is the home directory itself.
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderDocuments, false), home);
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderDesktopDirectory, false), home + "/Desktop");
        // There is no such folder here, and the result is empty even when asked to create it.
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderProgramFiles, true), "");
        EXPECT_EQ(platform::UserConfigDirectory(), home + "/.config");

        mkdir((home + "/.config").c_str(), 0700);
        // An entry in this file decides where the desktop is, with $HOME replaced by the home
        // directory.
        std::ofstream(home + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                           "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderDesktop, false), home + "/Schreibtisch");

        // With true the folder is made, together with the missing .local above it, both open to
        // the user alone.
        EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderAppData, true), home + "/.local/share");
        EXPECT_EQ(ModeOf(home + "/.local/share"), 0700u);
        EXPECT_EQ(ModeOf(home + "/.local"), 0700u);
    }
    // The slash at the end is cut off, and a path that is not absolute is ignored.
    ScopedEnvironment env{{"XDG_DATA_HOME", home + "/data/"}, {"XDG_CONFIG_HOME", "relative/ignored"}};
    EXPECT_EQ(platform::SpecialFolderPath(platform::kFolderAppData, false), home + "/data");
    // The HOME set above is out of scope here, so the test can only say which directory it must
    // not be.
    EXPECT_NE(platform::UserConfigDirectory(), "relative/ignored");
}

} // namespace
