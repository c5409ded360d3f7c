/*
 * Checks the registry wrapper RegKey against a real store kept under a temporary configuration
 * folder. The fixture points XDG_CONFIG_HOME at a new folder before each test and puts the old
 * value back afterwards, so tests share no keys. Most checks write through one RegKey, or directly
 * through platform::registry where a value needs an unusual type or length, and read back through
 * another call or handle. The later tests cover deleting whole trees, a store that refuses
 * changes, and handles that were never opened.
 */
#include "tests/support/TestSupport.h"
#include "ui/RegKey.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Root = RegKey::Root;
using ValueType = RegKey::ValueType;

// A fresh registry store for each test.
class RegKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* old = getenv("XDG_CONFIG_HOME");
        // The value is copied before setenv runs, since the pointer from getenv may no longer be
        // good after it. m_hadValue tells an unset variable from an empty one, so TearDown can
        // remove it rather than set it to nothing.
        m_saved = old ? old : "";
        m_hadValue = old != nullptr;
        setenv("XDG_CONFIG_HOME", (testsupport::MakeTempDir("regkey") + "/config").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadValue)
            setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    std::string m_saved;
    bool m_hadValue = false;
};

TEST_F(RegKeyTest, ValuesOfEachTypeRoundTrip)
{
    RegKey key;
    ASSERT_TRUE(key.CreateUnderRoot(Root::CurrentUser, "Software\\Quarn\\Pelbo", "default"));
    EXPECT_TRUE(key.SetString("Home", "/home/j\xF6rg/Pelbo"));
    // The top bit is set, so a detour through a signed or narrower type would show in the
    // comparison below.
    EXPECT_TRUE(key.SetDword("Flags", 0x80000001u));
    const uint8_t four[] = {1, 2, 3, 4}, eight[8] = {};
    ASSERT_TRUE(platform::registry::SetValue(Root::CurrentUser, "Software\\Quarn\\Pelbo", "Four", ValueType::Binary,
                                             four, 4));
    ASSERT_TRUE(platform::registry::SetValue(Root::CurrentUser, "Software\\Quarn\\Pelbo", "Eight",
                                             ValueType::Binary, eight, 8));
    // The length 9 counts the eight characters of the text and its terminating NUL.
    ASSERT_TRUE(platform::registry::SetValue(Root::CurrentUser, "Software\\Quarn\\Pelbo", "Path",
                                             ValueType::ExpandString, "%HOME%/x", 9));
    // Stored without a NUL: three bytes, all of them letters. Reading it back shows how such a
    // value is ended.
    ASSERT_TRUE(platform::registry::SetValue(Root::CurrentUser, "Software\\Quarn\\Pelbo", "NoNul", ValueType::String,
                                             "abc", 3));
    key.Close();

    RegKey read;
    // The path is spelled in another case than at creation, and so are value names below: lookups
    // must ignore case.
    ASSERT_TRUE(read.Open(Root::CurrentUser, false, "software\\QUARN\\pelbo"));
    EXPECT_EQ(read.GetStringValue("HOME"), "/home/j\xF6rg/Pelbo");
    EXPECT_EQ(read.GetString(), "default");
    EXPECT_EQ(read.GetStringValue("Path"), "%HOME%/x");
    EXPECT_EQ(read.GetStringValue("NoNul"), "ab");  // the last byte read becomes the terminator
    uint32_t value = 0;
    EXPECT_TRUE(read.GetDword("flags", value));
    EXPECT_EQ(value, 0x80000001u);
    // A binary value of exactly four bytes is accepted as a number, lowest byte first: 1, 2, 3, 4
    // gives 0x04030201. The eight-byte value and the string are refused.
    EXPECT_TRUE(read.GetDword("Four", value));
    EXPECT_EQ(value, 0x04030201u);
    EXPECT_FALSE(read.GetDword("Eight", value));
    EXPECT_FALSE(read.GetDword("Home", value));
    std::string text = "unchanged";
    EXPECT_FALSE(read.GetStringValue("Flags", text));  // not a string
    EXPECT_FALSE(read.GetStringValue("Missing", text));
    EXPECT_EQ(text, "unchanged");

    char small[4];
    // The text has 16 characters and the buffer holds 4, so the call must fail rather than hand
    // back a shortened path.
    EXPECT_FALSE(read.GetStringValue("Home", small, sizeof small));
    ValueType type = ValueType::None;
    uint32_t size = 0;
    // With a null data pointer the call reports only type and size.
    EXPECT_TRUE(read.QueryValue("Eight", &type, nullptr, &size));
    EXPECT_EQ(type, ValueType::Binary);
    EXPECT_EQ(size, 8u);

    // A key opened for reading takes no writes.
    EXPECT_FALSE(read.SetDword("Flags", 1));
    EXPECT_TRUE(read.GetDword("Flags", value));
    EXPECT_EQ(value, 0x80000001u);
}

TEST_F(RegKeyTest, ConditionalWrites)
{
    RegKey key;
    ASSERT_TRUE(key.CreateUnderRoot(Root::ClassesRoot, "pelbo.nzb", "NZB File"));
    // A null name means the key's default value. The last argument says whether case counts; with
    // false, "nzb file" equals "NZB File", nothing is written and the result is false.
    EXPECT_FALSE(key.SetStringIfChanged(nullptr, "nzb file", false));  // differs only in case
    EXPECT_EQ(key.GetString(), "NZB File");
    EXPECT_TRUE(key.SetStringIfChanged(nullptr, "nzb file", true));
    EXPECT_EQ(key.GetString(), "nzb file");
    EXPECT_TRUE(key.SetStringIfChanged("Missing", "x", false));

    RegKey again;
    ASSERT_TRUE(again.CreateUnderRoot(Root::ClassesRoot, "PELBO.NZB", "NZB FILE"));
    EXPECT_EQ(again.GetString(), "nzb file");  // only written when it differs
    RegKey sub;
    ASSERT_TRUE(sub.Create(again, "shell\\open", "Open"));
    ASSERT_TRUE(sub.Create(again, "shell\\open", "OPEN"));
    EXPECT_EQ(again.GetString("Shell\\Open"), "OPEN");  // always written

    EXPECT_TRUE(key.SetDwordIfChanged("EditFlags", 7, false));
    // An unchanged number still returns true, unlike the unchanged string above.
    EXPECT_TRUE(key.SetDwordIfChanged("EditFlags", 7, false));
    uint32_t value = 0;
    EXPECT_TRUE(key.GetDword("EditFlags", value));
    EXPECT_EQ(value, 7u);
}

TEST_F(RegKeyTest, DeleteTreeRemovesEveryLevel)
{
    RegKey root;
    ASSERT_TRUE(root.CreateUnderRoot(Root::CurrentUser, "Software\\Clients"));
    // Creating a leaf also creates the levels above it, so Mail ends up with branches of different
    // depth, and News is the sibling that must survive.
    for (const char* path : {"Mail\\Pelbo\\shell\\open\\command", "Mail\\Pelbo\\Protocols\\mailto", "Mail\\Other",
                             "News"}) {
        RegKey key;
        ASSERT_TRUE(key.Create(root, path, "x"));
    }
    EXPECT_FALSE(root.DeleteKey("Mail"));  // it has subkeys
    EXPECT_TRUE(root.DeleteTree("mail"));
    RegKey probe;
    EXPECT_FALSE(probe.OpenSub(root, false, "Mail"));
    EXPECT_FALSE(probe.Open(Root::CurrentUser, false, "Software\\Clients\\Mail\\Pelbo\\shell"));
    char name[16];
    // Once Mail is gone, News has index 0 and index 1 is past the end.
    EXPECT_TRUE(root.EnumKey(0, name, sizeof name));
    EXPECT_STREQ(name, "News");
    EXPECT_FALSE(root.EnumKey(1, name, sizeof name));
    EXPECT_FALSE(root.DeleteTree("Mail"));
}

TEST_F(RegKeyTest, DeleteTreeGivesUpWhenTheStoreRefusesChanges)
{
    RegKey root;
    ASSERT_TRUE(root.CreateUnderRoot(Root::CurrentUser, "Software"));
    RegKey key;
    ASSERT_TRUE(key.Create(root, "A\\B\\C"));
    // The store's lock cannot be taken: reads work, every change fails.
    std::string lock = platform::registry::StorePath();
    // The lock file lies beside the store file, so only the last part of the path is replaced.
    lock.replace(lock.rfind('/'), std::string::npos, "/registry.lock");
    // Any lock file left by the writes above must go first, or mkdir fails because the name is
    // taken. A directory of that name then cannot be opened as a lock file.
    unlink(lock.c_str());
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    // The call has to come back with false and leave the tree standing, down to its deepest key.
    EXPECT_FALSE(root.DeleteTree("A"));
    EXPECT_TRUE(key.IsOpen());
    EXPECT_TRUE(platform::registry::KeyExists(Root::CurrentUser, "Software\\A\\B\\C"));
    rmdir(lock.c_str());
}

TEST_F(RegKeyTest, AKeyThatIsNotOpenDoesNothing)
{
    RegKey key;
    // Opening for writing does not create a missing key.
    EXPECT_FALSE(key.Open(Root::LocalMachine, true, "Software\\Missing"));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.SetString("a", "b"));
    EXPECT_EQ(key.GetStringValue("a"), "");
    EXPECT_EQ(key.GetString("sub"), "");
    char name[8];
    EXPECT_FALSE(key.EnumKey(0, name, sizeof name));
    RegKey child;
    EXPECT_FALSE(child.Create(key, "sub"));
    EXPECT_FALSE(key.DeleteTree("sub"));
    // A child of a closed key must not land directly under a root instead.
    EXPECT_FALSE(platform::registry::KeyExists(Root::LocalMachine, "sub"));
}

} // namespace
