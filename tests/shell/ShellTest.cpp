#include "base/ModalHook.h"
#include "settings/Params.h"
#include "shell/app/ProductTexts.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <wx/defs.h>

extern char** environ;

TEST(ProductTexts, NamesVersionsAndTitles)
{
    testsupport::ScopedStrings strings({{11566, "Full Name"}, {11567, "Alt Name"}, {11568, "Short"}});
    EXPECT_EQ(GetProductName(true, false), "Full Name");
    EXPECT_EQ(GetProductName(true, true), "Alt Name");
    EXPECT_EQ(GetProductName(false, true), "Short");
    EXPECT_EQ(GetVersionString(true, false, false), "Full Name/7.20.32.1218");  // no suffix, no blank
    EXPECT_EQ(GetVersionString(false, true, false), "Short 7.20/32.1218");
    EXPECT_EQ(GetVersionString(false, false, false), "Short");
    EXPECT_EQ(GetAppTitle(), "Short");

    SetParamString(PRM_View_Title, "My Reader");
    EXPECT_EQ(GetAppTitle(), "My Reader");
    EXPECT_EQ(GetVersionString(true, false, true), "My Reader/7.20.32.1218");
    EXPECT_EQ(GetVersionString(true, false, false), "Full Name/7.20.32.1218");
    SetParamString(PRM_View_Title, "");

    testsupport::ScopedStrings suffix({{11566, "Full Name"}, {10082, "(test)"}});
    EXPECT_EQ(GetVersionString(true, true, false), "Full Name/7.20.32.1218 (test)");
}

TEST(ProductTexts, OneErrorBoxAtATime)
{
    testsupport::ScopedStrings strings({{11568, "Pelbo"}});
    std::vector<MessageBoxRequest> shown;
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        shown.push_back(r);
        ShowErrorMessage("second error");  // while the box shows: only a beep
        throw std::runtime_error("swallowed");
        return 0;
    });
    SetAppTitleHook(GetAppTitle);
    ShowErrorMessage("100% broken %s");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "100% broken %s");  // shown as given, not formatted
    EXPECT_EQ(shown[0].title, "Pelbo");
    EXPECT_EQ(shown[0].style, long(wxOK | wxICON_EXCLAMATION));
    ShowExceptionMessage(std::runtime_error("next"));  // the flag was cleared
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "next");
    SetAppTitleHook(nullptr);
    SetMessageBoxHook(previous);
}

namespace {
// Runs the program with PELBO_UNATTENDED set; returns its exit status and stderr.
int RunProgram(const std::string& program, std::string& errors)
{
    std::string errFile = testsupport::MakeTempDir("run") + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env = {"PELBO_UNATTENDED=1"};
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    errors = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(Program, OpensItsArchiveOrFailsWithTheFatalMessage)
{
    std::string errors;
    EXPECT_EQ(RunProgram(testsupport::BuildDir() + "/pelbo", errors), 0) << errors;

    std::string alone = testsupport::MakeTempDir("pelbo") + "/pelbo";
    std::filesystem::copy_file(testsupport::BuildDir() + "/pelbo", alone);
    EXPECT_NE(RunProgram(alone, errors), 0);
    EXPECT_NE(errors.find("Pelbo: Pelbo cannot find file PELBO.XRS (build 1218) and is unable to run without it.\n\n"
                          "File PELBO.XRS normally resides in the same folder as PELBO.EXE.\n"),
              std::string::npos)
        << errors;
}
