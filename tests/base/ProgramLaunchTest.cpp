/*
 * Checks LaunchProgram's result and error text against a spawner whose answer the test sets.
 */
#include "base/ProgramLaunch.h"

#include "tests/support/RecordingSpawner.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(LaunchProgram, AFailedStartGivesTheMessageWithTheCommandLine)
{
    testsupport::ScopedStrings strings({{11138, "Cannot start: %s"}});
    testsupport::RecordingSpawner spawner;
    const platform::CommandArgs command = platform::BuildCommandLine("\"/opt/My App/view\" %1", "/tmp/a b.pdf", false);

    std::string error = "untouched";
    EXPECT_TRUE(LaunchProgram(command, error));
    // A successful start leaves the caller's text alone.
    EXPECT_EQ(error, "untouched");

    spawner.SetResult(ENOENT);
    EXPECT_FALSE(LaunchProgram(command, error));
    // Arguments that hold blanks are quoted again for the message.
    EXPECT_EQ(error, "Cannot start: \"/opt/My App/view\" \"/tmp/a b.pdf\"");
    // The failed attempt is recorded too, hence two equal entries.
    EXPECT_EQ(spawner.Commands(), (std::vector<platform::CommandArgs>(2, {"/opt/My App/view", "/tmp/a b.pdf"})));
}
