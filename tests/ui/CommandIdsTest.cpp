// The command-id header against the resources it names: every command a menu or an
// accelerator table holds has a name, and every name is a command the resources know.
#include "ui/CommandIds.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct NamedId {
    const char* name;
    int id;
};

// #name turns the macro argument into text, so a header row (CM_X, 12) becomes {"CM_X", 12}. The
// table is built from the header's own list, and a new id joins both tests without an edit here.
#define PELBO_COMMAND_ID_ROW(name, id) {#name, id},
const NamedId kNamed[] = {PELBO_COMMAND_IDS(PELBO_COMMAND_ID_ROW)};
#undef PELBO_COMMAND_ID_ROW

// The numbers the pattern's first group finds in the files of one resources folder.
std::set<int> IdsIn(const std::string& folder, const std::string& extension, const std::regex& pattern)
{
    // A set, because one command may stand in several menus and still counts once.
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::SourceDir() + "/resources/" + folder)) {
        if (entry.path().extension() != extension)
            continue;
        std::string text = testsupport::ReadFileText(entry.path().string());
        // The iterator keeps pointers into text and pattern, so both must outlive the loop; text
        // is a named local for that reason. A number too large for int makes stoi throw, which
        // fails the test.
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
            ids.insert(std::stoi((*it)[1].str()));
    }
    return ids;
}

std::set<int> MenuAndAccelIds()
{
    // Only names made of digits match; an item with a symbolic name such as wxID_EXIT is passed
    // over.
    std::set<int> ids = IdsIn("menus", ".xrc", std::regex(R"re(class="wxMenuItem" name="(\d+)")re"));
    std::set<int> accels = IdsIn("accels", ".xrc", std::regex(R"re(<item name="(\d+)")re"));
    ids.insert(accels.begin(), accels.end());
    return ids;
}

// The start of a line is spelled out as the text's start or a newline, so that numbers inside a
// string are not taken for ids.
std::set<int> StringIds() { return IdsIn("strings", ".xsr", std::regex(R"re((?:^|\n)(\d+) ")re")); }

TEST(CommandIdsTest, EveryMenuItemAndAcceleratorHasANamedId)
{
    std::set<int> named;
    for (const NamedId& entry : kNamed)
        named.insert(entry.id);
    std::set<int> resources = MenuAndAccelIds();
    // An empty set would leave nothing to miss and let the test pass without checking a thing, so
    // too few ids stop it here.
    ASSERT_GT(resources.size(), 100u) << "the menus were not read";
    std::vector<int> missing;
    for (int id : resources)
        if (!named.count(id))
            missing.push_back(id);
    EXPECT_TRUE(missing.empty()) << "menu or accelerator commands without a name in ui/CommandIds.h: "
                                 << testing::PrintToString(missing);
}

TEST(CommandIdsTest, EveryNameIsACommandOfTheResourcesAndNumbersAreUnique)
{
    std::set<int> known = MenuAndAccelIds();
    std::set<int> strings = StringIds();
    ASSERT_GT(strings.size(), 500u) << "the string tables were not read";
    // A name passes when its number is in either set, so a command that has just a string still
    // counts as known.
    known.insert(strings.begin(), strings.end());
    std::map<int, std::string> byId;
    for (const NamedId& entry : kNamed) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(std::string(entry.name).rfind("CM_", 0), 0u);
        EXPECT_TRUE(known.count(entry.id)) << entry.id << " is in no menu, accelerator table or string table";
        // emplace leaves the first entry in place when the number is taken, so it->second is the
        // earlier holder that the message names.
        auto [it, inserted] = byId.emplace(entry.id, entry.name);
        EXPECT_TRUE(inserted) << entry.id << " is also named " << it->second;
    }
}

} // namespace
