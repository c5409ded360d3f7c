/*
 * Checks how ParseCommandLine matches arguments against a switch table, stores their values and
 * takes them out of argv. ParseArgs builds a writable argument array, runs the parser and returns
 * what it left and reported as an Outcome. Switches start with '/' or '-', ignore letter case, may
 * be shortened as long as they stay unambiguous, and take a value after ':' or '='.
 */
#include "base/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::string> kept;       // argv[1..] after parsing
    std::vector<std::string> errors;     // messages
    std::vector<int> kinds;
    int errorCount = 0;
    ProgramSwitchTable table = MakeProgramSwitchTable();
    // Use these instead of the value pointers in table, whose text is gone once ParseArgs has
    // returned.
    std::vector<std::string> values;  // per row, "<null>" for none
};

Outcome ParseArgs(std::vector<std::string> args, bool withCallback = true, ProgramSwitchTable table = MakeProgramSwitchTable())
{
    Outcome out;
    out.table = table;
    args.insert(args.begin(), "pelbo");
    // The parser takes char*, so each argument gets its own writable, NUL-terminated buffer.
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (auto& a : args)
        storage.emplace_back(a.begin(), a.end()), storage.back().push_back(0);
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    CommandLineCallback callback = [&](const char*, CommandLineError kind, const std::string& message) {
        out.kinds.push_back(kind);
        out.errors.push_back(message);
    };
    int argc = ParseCommandLine(int(args.size()), argv.data(), out.table.data(), SW_Count,
                                withCallback ? callback : nullptr, &out.errorCount);
    // The closing null must move down with the kept arguments when switches are removed.
    EXPECT_EQ(argv[argc], nullptr);
    EXPECT_STREQ(argv[0], "pelbo");
    for (int i = 1; i < argc; ++i)
        out.kept.push_back(argv[i]);
    // Values point into the arguments, which die here: keep copies.
    for (auto& row : out.table)
        out.values.push_back(row.value ? row.value : "<null>");
    return out;
}

TEST(CommandLine, SwitchTable)
{
    // "/h" fits both home and hideicons, while "/ho" fits only home. A lone "-" has an empty name,
    // which begins every switch, so it is ambiguous too. The value starts at the first separator,
    // so "/tmp/a:b" keeps its colon, and "/home:" gives an empty value rather than none. Messages
    // show '/' even where '-' was typed.
    struct Case {
        std::vector<std::string> args;
        int row;              // the switch that must be seen, or -1
        const char* value;    // its value ("<null>" for none)
        const char* error;    // the one error message, or null
    } cases[] = {
        {{"/URL:x"}, SW_Url, "x", nullptr},
        {{"-u=x"}, SW_Url, "x", nullptr},
        {{"/ur"}, SW_Url, "<null>", "Command line switch requires a parameter: \"/ur\""},
        {{"/h"}, -1, "", "Ambiguous command line switch: \"/h\""},
        {{"/ho"}, SW_Home, "<null>", nullptr},
        {{"/home:"}, SW_Home, "", nullptr},
        {{"-home=/tmp/a:b"}, SW_Home, "/tmp/a:b", nullptr},
        {{"/home:/tmp/x"}, SW_Home, "/tmp/x", nullptr},
        {{"/chain:x"}, SW_Chain, "<null>", "Command line switch does not allow a parameter: \"/chain\""},
        {{"/chain"}, SW_Chain, "<null>", nullptr},
        {{"-"}, -1, "", "Ambiguous command line switch: \"/\""},
        {{"-xyz"}, -1, "", "Unknown command line switch: \"/xyz\""},
        {{"-hideicons:1"}, SW_HideIcons, "1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Outcome out = ParseArgs(c.args);
        // Faulty switches are removed from the arguments as well.
        EXPECT_TRUE(out.kept.empty());
        if (c.row >= 0) {
            EXPECT_TRUE(out.table[c.row].seen);
            EXPECT_EQ(out.values[c.row], c.value);
        }
        if (c.error) {
            ASSERT_EQ(out.errors.size(), 1u);
            EXPECT_EQ(out.errors[0], c.error);
        } else {
            EXPECT_TRUE(out.errors.empty()) << out.errors[0];
        }
        EXPECT_EQ(out.errorCount, int(out.errors.size()));
    }
}

TEST(CommandLine, SlashWordsThatNameNoSwitchArePaths)
{
    // On Linux '/' begins paths: only a word that begins a switch name is a switch.
    Outcome out = ParseArgs({"/home/u/file.nzb", "/", "/xyz", "/tmp", "/chain", "a"});
    // "/home/u/file.nzb" stays because its name would be "home/u/file.nzb", which begins no
    // switch. "/" and "/xyz" are kept silently, whereas "-" and "-xyz" are errors in the table
    // above.
    EXPECT_EQ(out.kept, (std::vector<std::string>{"/home/u/file.nzb", "/", "/xyz", "/tmp", "a"}));
    EXPECT_TRUE(out.errors.empty());
    EXPECT_TRUE(out.table[SW_Chain].seen);
    EXPECT_FALSE(out.table[SW_Home].seen);
}

TEST(CommandLine, ArgumentsKeepTheirOrder)
{
    Outcome out = ParseArgs({"a", "/chain", "b"});
    EXPECT_EQ(out.kept, (std::vector<std::string>{"a", "b"}));
}

TEST(CommandLine, RepeatedSwitchTakesTheLaterValue)
{
    Outcome out = ParseArgs({"/home:x", "/home"});
    EXPECT_TRUE(out.table[SW_Home].seen);
    // The later "/home" has no value, and that clears the "x" of the first.
    EXPECT_EQ(out.values[SW_Home], "<null>");
    out = ParseArgs({"/url:a", "-url=b"});
    EXPECT_EQ(out.values[SW_Url], "b");
}

TEST(CommandLine, MissingRequiredSwitchOnlyWithACallback)
{
    ProgramSwitchTable table = MakeProgramSwitchTable();
    table[SW_Reinstall].required = true;
    Outcome out = ParseArgs({"/chain"}, true, table);
    ASSERT_EQ(out.kinds, std::vector<int>{CLE_Missing});
    EXPECT_EQ(out.errors[0], "Missing command line switch: \"/reinstall\"");
    out = ParseArgs({"/chain"}, false, table);
    // Without a callback the missing switch isn't even counted.
    EXPECT_EQ(out.errorCount, 0);
}

TEST(CommandLine, ExactNameWinsOverLongerNamesSharingIt)
{
    // "log" also begins "logfile", so matching by beginnings alone would find it ambiguous.
    CommandLineSwitch table[] = {{"log", false, 0}, {"logfile", false, 2}};
    std::vector<char> a{'/', 'l', 'o', 'g', 0};
    char* argv[] = {const_cast<char*>("p"), a.data(), nullptr};
    // Starts at -1 so that the 0 below proves the parser wrote the count.
    int errors = -1;
    EXPECT_EQ(ParseCommandLine(2, argv, table, 2, nullptr, &errors), 1);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(table[0].seen);
    EXPECT_FALSE(table[1].seen);
}

} // namespace
