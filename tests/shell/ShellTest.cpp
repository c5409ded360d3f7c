#include "base/ModalHook.h"
#include "settings/Params.h"
#include "shell/app/ProductTexts.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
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
    testsupport::ScopedStrings strings({{11568, "Pelbo"}, {11768, "Out of memory."}});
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
    ShowExceptionMessage(std::bad_alloc());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].text, "Out of memory.");
    SetAppTitleHook(nullptr);
    SetMessageBoxHook(previous);
}

namespace {
struct RunResult {
    int status = -1;
    std::string errors;  // what it wrote to stderr
};

// Runs the program with PELBO_UNATTENDED set, in a fresh working directory and with
// private XDG folders, so that nothing of the user's is read or written.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args = {})
{
    std::string root = testsupport::MakeTempDir("run");
    std::string errFile = root + "/stderr";
    std::filesystem::create_directories(root + "/cwd");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, (root + "/cwd").c_str());
    std::vector<std::string> env = {"PELBO_UNATTENDED=1", "XDG_DATA_HOME=" + root + "/data",
                                    "XDG_CONFIG_HOME=" + root + "/config"};
    for (char** e = environ; *e; ++e) {
        if (strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            env.push_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    RunResult run;
    run.errors = testsupport::ReadFileText(errFile);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

unsigned Mode(const std::string& path) { return unsigned(std::filesystem::status(path).permissions()); }
} // namespace

TEST(Program, OpensItsArchiveOrFailsWithTheFatalMessage)
{
    // A clean start and stop: the services come up and go down without a message.
    RunResult run = RunProgram(testsupport::BuildDir() + "/pelbo");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");

    std::string alone = testsupport::MakeTempDir("pelbo") + "/pelbo";
    std::filesystem::copy_file(testsupport::BuildDir() + "/pelbo", alone);
    run = RunProgram(alone);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("Pelbo: Pelbo cannot find file PELBO.XRS (build 1218) and is unable to run without it.\n\n"
                              "File PELBO.XRS normally resides in the same folder as pelbo.\n"),
              std::string::npos)
        << run.errors;

    // That failed first start leaves no settings file for the next start to take.
    std::string home = testsupport::MakeTempDir("home");
    run = RunProgram(alone, {"/home:" + home});
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(home)) << run.errors;
}

TEST(Program, HomeSwitchNamesTheDataDirectory)
{
    for (const char* form : {"/home:", "-home="}) {
        SCOPED_TRACE(form);
        std::string home = testsupport::MakeTempDir("home");
        std::filesystem::permissions(home, std::filesystem::perms::owner_all);
        // A path argument beginning with '/' is no switch.
        RunResult run = RunProgram(testsupport::BuildDir() + "/pelbo", {form + home, "/home/u/file.nzb"});
        EXPECT_EQ(run.status, 0) << run.errors;
        std::string ini = home + "/PELBO.INI";
        ASSERT_TRUE(testsupport::FileExists(ini)) << run.errors;
        EXPECT_EQ(Mode(ini), 0600u);
        EXPECT_EQ(Mode(home), 0700u);
        EXPECT_NE(testsupport::ReadFileText(ini).find("[Directories]"), std::string::npos);
    }
}

TEST(Program, BadStartsEndWithTheirMessage)
{
    std::string missing = testsupport::MakeTempDir("home") + "/missing/";
    RunResult run = RunProgram(testsupport::BuildDir() + "/pelbo", {"/home:" + missing});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("Unable to open INI file " + missing + "PELBO.INI."), std::string::npos)
        << run.errors;
    EXPECT_FALSE(std::filesystem::exists(missing));

    run = RunProgram(testsupport::BuildDir() + "/pelbo", {"-bogus"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("Unknown command line switch: \"/bogus\""), std::string::npos) << run.errors;
    // Also as one line of its own for a terminal, not only in the message box.
    EXPECT_NE(run.errors.find("pelbo: Unknown command line switch: \"/bogus\"\n"), std::string::npos) << run.errors;
    run = RunProgram(testsupport::BuildDir() + "/pelbo", {"/chain:x"});
    EXPECT_NE(run.errors.find("Command line switch does not allow a parameter: \"/chain\""), std::string::npos)
        << run.errors;
}
