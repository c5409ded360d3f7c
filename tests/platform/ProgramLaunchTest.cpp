/*
 * Checks how a command template and an argument become a list of words, how that list is shown in
 * messages, and how a program is started from it. The template cases compare whole word lists
 * under a fixed environment. The first start test finds its own script through the PATH and reads
 * back the file it writes; failed starts are expected as errno values. The last test installs a
 * recorder that takes the starts for as long as it is in scope.
 */
#include "platform/ProgramLaunch.h"
#include "platform/ShellExecute.h"

#include "tests/support/RecordingSpawner.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace {

using platform::CommandArgs;

TEST(BuildCommandLine, SplitsTheTemplateAndPutsTheArgumentIntoOneWord)
{
    // HOME holds a blank on purpose: ${HOME}/.x must stay the one word "/home/u s/.x", as the
    // value of a variable is not split again.
    testsupport::ScopedEnvironment env({{"HOME", "/home/u s"}, {"APPDIR", "/opt/app"}});
    const std::string nasty = "/tmp/a b \"q\" $(id) `x`; rm -rf ~ $HOME %HOME%";
    const std::string longTemplate = "prog " + std::string(2000, 'x') + " %1";
    const struct {
        const char* name;
        std::string templ;
        std::string argument;
        // When true, an argument for which the template has no %1 is dropped; otherwise it becomes
        // the last word, unless it is empty.
        bool noAppend;
        CommandArgs expected;
    } cases[] = {
        {"alone", "%1", "/tmp/f.txt", false, {"/tmp/f.txt"}},
        {"no %1 appends", "viewer -x", "/tmp/f", false, {"viewer", "-x", "/tmp/f"}},
        {"no %1, no-append", "viewer -x", "/tmp/f", true, {"viewer", "-x"}},
        {"two %1: the first only", "cmp %1 %1", "a", false, {"cmp", "a", "%1"}},
        {"quoted %1", "\"/opt/My App/run\" --open=\"%1\" -v", "my file", false,
         {"/opt/My App/run", "--open=my file", "-v"}},
        {"outside text is one word, never expanded", "open %1", nasty, false, {"open", nasty}},
        {"appended outside text too", "open", nasty, false, {"open", nasty}},
        {"variables in the template", "$APPDIR/bin/x ${HOME}/.x %HOME%/y %1", "f", false,
         {"/opt/app/bin/x", "/home/u s/.x", "/home/u s/y", "f"}},
        {"unset and odd variables stay", "x $NO_SUCH_VAR_PELBO %NO_SUCH% ${} $ 100%", "", false,
         {"x", "$NO_SUCH_VAR_PELBO", "%NO_SUCH%", "${}", "$", "100%"}},
        {"%1 next to a variable", "x %1%APPDIR%", "a", false, {"x", "a/opt/app"}},
        {"empty words", "x \"\" %1", "", false, {"x", ""}},
        {"tabs and runs of blanks", "\t x \t  y  ", "", false, {"x", "y"}},
        {"long template", longTemplate, "f", false, {"prog", std::string(2000, 'x'), "f"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::BuildCommandLine(c.templ, c.argument, c.noAppend), c.expected) << c.name;
}

TEST(BuildCommandLine, TheLineForMessagesQuotesWordsWithBlanks)
{
    // Quotes inside a word are not escaped, so this text is for reading and can't be split back
    // into the same words.
    EXPECT_EQ(platform::CommandLineText({"/opt/My App/run", "a", "", "say \"hi\""}),
              "\"/opt/My App/run\" a \"\" \"say \"hi\"\"");
}

// Names of programs this file makes itself in a temporary directory or wants missing:
// nothing outside the test is started through them.
const char* const kShowArgs = "show-args";
const char* const kMissing = "no-such-program";

// A program on the PATH that writes each argument it gets on a line of its own.
TEST(SpawnProgram, StartsTheProgramWithItsWordsAndReportsAMissingOne)
{
    const std::string bin = testsupport::MakeTempDir("spawn");
    const std::string out = bin + "/args";
    // The script writes under a .tmp name and renames at the end, so the file is complete as soon
    // as it can be seen.
    testsupport::WriteFileText(bin + "/show-args", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                                       out + ".tmp\nmv " + out + ".tmp " + out + "\n");
    chmod((bin + "/show-args").c_str(), 0700);
    testsupport::WriteFileText(bin + "/not-executable", "#!/bin/sh\n");
    chmod((bin + "/not-executable").c_str(), 0600);
    // The script itself calls mv, so the system directories stay behind the test's own.
    testsupport::ScopedEnvironment env({{"PATH", bin + ":/usr/bin:/bin"}});

    // The $(touch ...) word must arrive as plain text, with no shell expanding it. The byte E9
    // reaches the program as UTF-8, C3 A9. A result of 0 reports only the start, so the output is
    // polled for below, up to 500 times 10 ms.
    ASSERT_EQ(platform::SpawnProgram({kShowArgs, "a b", "$(touch " + bin + "/pwned)", "\xE9"}), 0);
    for (int i = 0; i < 500 && !testsupport::FileExists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testsupport::ReadFileText(out), "a b\n$(touch " + bin + "/pwned)\n\xC3\xA9\n");
    EXPECT_FALSE(testsupport::FileExists(bin + "/pwned"));

    EXPECT_EQ(platform::SpawnProgram({kMissing}), ENOENT);
    EXPECT_EQ(platform::SpawnProgram({bin + "/not-executable"}), EACCES);
    EXPECT_EQ(platform::SpawnProgram({}), EINVAL);
}

TEST(SpawnProgram, AnInstalledSpawnerSeesEveryStartIncludingTheOpener)
{
    {
        // The recorder answers with ENOENT, which has to come back through both calls.
        testsupport::RecordingSpawner spawner(ENOENT);
        EXPECT_EQ(platform::SpawnProgram({kMissing, "y"}), ENOENT);
        EXPECT_EQ(platform::ShellOpen("C:\\data\\a b"), uint32_t(ENOENT));
        // ShellOpen starts xdg-open by the same way, with the backslashes turned into slashes and
        // the blank kept inside one word.
        EXPECT_EQ(spawner.Commands(), (std::vector<CommandArgs>{{kMissing, "y"}, {"xdg-open", "C:/data/a b"}}));
    }
    // Removed again: the system starts programs.
    testsupport::ScopedEnvironment env({{"PATH", testsupport::MakeTempDir("empty")}});
    EXPECT_EQ(platform::SpawnProgram({kMissing}), ENOENT);
}

} // namespace
