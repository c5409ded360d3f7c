#include "base/ModalHook.h"
#include "settings/Params.h"
#include "shell/app/ProductTexts.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>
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

// One run of the program with PELBO_UNATTENDED set, in a fresh working directory and
// with private XDG folders, so that nothing of the user's is read or written. The
// run is ready once its main window exists (it has written mutex.tmp); Stop ends it
// as the end of a session does.
class ProgramRun {
public:
    explicit ProgramRun(const std::string& program, const std::vector<std::string>& args = {},
                        const std::string& root = "", uid_t asUser = 0,
                        const std::vector<std::string>& extraEnv = {})
        : m_root(root.empty() ? testsupport::MakeTempDir("run") : root)
    {
        m_errFile = m_root + "/stderr" + std::to_string(++s_count);
        std::filesystem::create_directories(m_root + "/cwd");
        std::filesystem::create_directories(m_root + "/runtime");
        if (asUser != 0) {
            for (const char* sub : {"", "/cwd", "/runtime"})
                chown((m_root + sub).c_str(), asUser, asUser);
        }
        chmod((m_root + "/runtime").c_str(), 0700);
        std::vector<std::string> env = {"PELBO_UNATTENDED=1", "XDG_DATA_HOME=" + m_root + "/data",
                                        "XDG_CONFIG_HOME=" + m_root + "/config",
                                        "XDG_RUNTIME_DIR=" + m_root + "/runtime"};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        for (char** e = environ; *e; ++e) {
            if (strncmp(*e, "XDG_", 4) != 0)
                env.push_back(*e);
        }
        std::vector<std::string> words = {program};
        words.insert(words.end(), args.begin(), args.end());
        m_started = std::chrono::steady_clock::now();
        m_pid = fork();
        if (m_pid == 0) {
            int err = open(m_errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (err >= 0)
                dup2(err, 2);
            if (chdir((m_root + "/cwd").c_str()) != 0)
                _exit(126);
            if (asUser != 0 && (setgid(asUser) != 0 || setuid(asUser) != 0))
                _exit(126);
            std::vector<char*> argv, envp;
            for (auto& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            for (auto& e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }
    ~ProgramRun()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    const std::string& Root() const { return m_root; }
    std::string DataDir() const { return m_root + "/data/Quarn/Pelbo/"; }

    // Waits for the condition while the program runs; false when it ended first or
    // the time ran out.
    bool WaitFor(const std::function<bool()>& condition, int ms = 30000)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (condition())
                return true;
            if (Exited())
                return condition();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Ready: the main window exists. The milliseconds from the start are kept.
    bool WaitReady(const std::string& dataDir)
    {
        bool ready = WaitFor([&] { return testsupport::FileExists(dataDir + "mutex.tmp"); });
        m_readyMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started)
                        .count();
        return ready;
    }
    bool Exited()
    {
        if (m_exited)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_exited;
    }
    // Waits for the end (at most the time given); the exit status, -1 when still running.
    int Wait(int ms = 30000)
    {
        WaitFor([this] { return Exited(); }, ms);
        return m_exited ? m_status : -1;
    }
    int Stop()
    {
        if (!Exited())
            kill(m_pid, SIGTERM);
        return Wait();
    }
    void Kill()
    {
        kill(m_pid, SIGKILL);
        Wait();
    }
    std::string Errors() const { return testsupport::ReadFileText(m_errFile); }
    long ReadyMs() const { return m_readyMs; }
    pid_t Pid() const { return m_pid; }

private:
    static inline int s_count = 0;
    std::string m_root, m_errFile;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = -1;
    long m_readyMs = 0;
    std::chrono::steady_clock::time_point m_started;
};

struct RunResult {
    int status = -1;
    std::string errors;  // what it wrote to stderr
};

// Runs the program to its end: a start that fails ends by itself; one that reaches
// its main window is stopped there.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args = {},
                     const std::string& dataDir = "")
{
    ProgramRun run(program, args);
    std::string dir = dataDir.empty() ? run.DataDir() : dataDir;
    RunResult result;
    if (run.WaitReady(dir))
        result.status = run.Stop();
    else
        result.status = run.Wait();
    result.errors = run.Errors();
    return result;
}

// The visible windows titled exactly "Pelbo" on the test's display, as the window
// system sees them; -1 when xdotool is missing.
// The main windows these processes show. Tests run side by side on one display, so
// windows of other tests' instances are not counted.
int CountMainWindows(const std::vector<pid_t>& pids, const std::string& title = "^Pelbo$")
{
    if (system("command -v xdotool >/dev/null 2>&1") != 0)
        return -1;
    int lines = 0;
    for (pid_t pid : pids) {
        const std::string command =
            "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '" + title + "' 2>/dev/null";
        FILE* out = popen(command.c_str(), "r");
        if (!out)
            return -1;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, out))
            ++lines;
        pclose(out);
    }
    return lines;
}

// Waits until the display shows that many main windows; the failure says what it saw.
::testing::AssertionResult MainWindowsBecome(ProgramRun& run, int expected, const std::vector<pid_t>& pids)
{
    int seen = CountMainWindows(pids);
    if (seen < 0)
        return ::testing::AssertionFailure() << "xdotool is not installed (Debian package xdotool)";
    if (run.WaitFor([&] { return (seen = CountMainWindows(pids)) == expected; }, 10000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << seen << " main windows shown, not " << expected;
}

unsigned Mode(const std::string& path) { return unsigned(std::filesystem::status(path).permissions()); }
} // namespace

TEST(Program, OpensItsArchiveOrFailsWithTheFatalMessage)
{
    // A clean start and stop: the services come up and go down without a message. A
    // fresh data directory offers the set-up wizard, which nobody answers here.
    RunResult run = RunProgram(testsupport::BuildDir() + "/pelbo");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "dialog DLG_WIZARD: cancelled\n");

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
        RunResult run = RunProgram(testsupport::BuildDir() + "/pelbo", {form + home, "/home/u/file.nzb"}, home + "/");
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

namespace {
// A data directory whose start log is on.
std::string HomeWithStartLog()
{
    std::string home = testsupport::MakeTempDir("home");
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    // Set up before, so that no first-run wizard waits for an answer, and without the
    // service offer, which a start that shows nothing else brings up.
    testsupport::WriteFileText(home + "/PELBO.INI",
                               "[Profile]\r\nSetupDone=1\r\n[Debugging]\r\nFileLog=1\r\n[Misc]\r\nEnableFreeKXSNag=0\r\n");
    return home + "/";
}
} // namespace

TEST(Program, StartsToItsMainWindowAndShutsDownInOrder)
{
    std::string home = HomeWithStartLog();
    ProgramRun run(testsupport::BuildDir() + "/pelbo", {"-home=" + home});
    ASSERT_TRUE(run.WaitReady(home)) << run.Errors();
    std::cout << "[ start to the main window: " << run.ReadyMs() << " ms ]" << std::endl;
    EXPECT_TRUE(MainWindowsBecome(run, 1, {run.Pid()}));
    std::string record = testsupport::ReadFileText(home + "mutex.tmp");
    ASSERT_EQ(record.size(), 264u);
    EXPECT_EQ(record.substr(0, 11), "QuarnPelbo$");
    EXPECT_EQ(uint8_t(record[260]) | uint8_t(record[261]) << 8 | uint8_t(record[262]) << 16, run.Pid() & 0xFFFFFF);
    EXPECT_EQ(Mode(home + "pelbo.sock") & 0777, 0600u);

    EXPECT_EQ(run.Stop(), 0);
    EXPECT_EQ(run.Errors(), "");
    EXPECT_FALSE(testsupport::FileExists(home + "mutex.tmp"));
    EXPECT_FALSE(testsupport::FileExists(home + "pelbo.sock"));
    std::string log = testsupport::ReadFileText(home + "pelbo.log");
    size_t start = log.find("START");
    size_t shown = log.find("main window shown");
    size_t settings = log.find("shut-down: settings");
    size_t tasks = log.find("shut-down: task manager");
    size_t stop = log.find("STOP");
    EXPECT_NE(start, std::string::npos) << log;
    EXPECT_LT(start, shown);
    EXPECT_LT(shown, settings);
    EXPECT_LT(settings, tasks);
    EXPECT_LT(tasks, stop);
    EXPECT_NE(log.find("start-up step skipped (not available): character sets"), std::string::npos);
}

// A signal while the set-up wizard waits for its answer (a log-out, a kill from a
// terminal): the wizard is cancelled, the program shuts down in order and ends well,
// its settings written, rather than destroying the wizard under its own loop.
TEST(Program, ASignalWhileTheSetUpWizardIsOpenEndsItAndShutsDownInOrder)
{
    ProgramRun run(testsupport::BuildDir() + "/pelbo", {}, "", 0, {"PELBO_SHOW_DIALOGS=DLG_WIZARD"});
    ASSERT_TRUE(run.WaitReady(run.DataDir())) << run.Errors();
    ASSERT_TRUE(run.WaitFor([&] { return CountMainWindows({run.Pid()}, "^Pelbo Setup$") > 0; }, 20000))
        << "no set-up wizard shown; " << run.Errors();
    EXPECT_EQ(run.Stop(), 0) << run.Errors();
    EXPECT_EQ(run.Errors().find("free()"), std::string::npos) << run.Errors();
    EXPECT_TRUE(testsupport::FileExists(run.DataDir() + "PELBO.INI"));
    EXPECT_FALSE(testsupport::FileExists(run.DataDir() + "mutex.tmp"));
}

// A toolkit assertion in the optimised program is written once, with its file and
// line, to the standard error and the error log, and the program goes on: the code
// after it runs, the same assertions again add nothing, and the program ends normally.
// A library loaded into the program raises them on a signal (a plain menu item
// checked, as the folder pane's desk header once did, and one more).
TEST(Program, AToolkitAssertionIsLoggedOnceAndTheProgramGoesOn)
{
    std::string program = PELBO_OPTIMISED_PROGRAM;
    if (program.empty() || !testsupport::FileExists(program))
        program = testsupport::BuildDir() + "/pelbo";
    ::testing::Test::RecordProperty("program", program);
    const std::string trigger = testsupport::BuildDir() + "/tests/libpelbo_assert_trigger.so";
    ASSERT_TRUE(testsupport::FileExists(trigger)) << trigger;
    std::string home = HomeWithStartLog();
    ProgramRun run(program, {"-home=" + home}, "", 0,
                   {"LD_PRELOAD=" + trigger, "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_TRUE(run.WaitReady(home)) << run.Errors();
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    const std::string kLogged = "Toolkit assertion failed at ";
    kill(run.Pid(), SIGUSR1);
    // The main loop takes the signal once it is free: on a loaded machine the first
    // start's work can hold it for a long while.
    ASSERT_TRUE(run.WaitFor([&] { return count(run.Errors(), "assertions raised") == 1; }, 90000)) << run.Errors();
    const std::string first = run.Errors();
    const size_t logged = count(first, kLogged);
    EXPECT_GE(logged, 2u) << first;  // the menu's, and the second kind
    EXPECT_EQ(count(first, "AssertTrigger.cpp:"), 1u) << first;
    EXPECT_EQ(count(first, "a second kind of assertion"), 1u) << first;

    kill(run.Pid(), SIGUSR1);
    ASSERT_TRUE(run.WaitFor([&] { return count(run.Errors(), "assertions raised") == 2; })) << run.Errors();
    EXPECT_EQ(count(run.Errors(), kLogged), logged) << run.Errors();
    EXPECT_FALSE(run.Exited());
    EXPECT_TRUE(MainWindowsBecome(run, 1, {run.Pid()}));
    EXPECT_EQ(run.Stop(), 0) << run.Errors();
    const std::string errorLog = testsupport::ReadFileText(home + "errorlog.xml");
    EXPECT_EQ(count(errorLog, kLogged), logged) << errorLog;
    EXPECT_EQ(count(errorLog, "AssertTrigger.cpp:"), 1u) << errorLog;
}

TEST(Program, TwoStartsOnOneDataDirectoryGiveOneWindow)
{
    std::string home = HomeWithStartLog();
    std::string root = testsupport::MakeTempDir("run");
    std::string program = testsupport::BuildDir() + "/pelbo";
    ProgramRun first(program, {"-home=" + home}, root);
    ProgramRun second(program, {"-home=" + home, "-url=news:second.instance"}, root);
    // One of the two reaches its window; the other hands its url over and ends.
    ASSERT_TRUE(first.WaitReady(home)) << first.Errors() << second.Errors();
    ProgramRun* ending = nullptr;
    ProgramRun* running = nullptr;
    ASSERT_TRUE(first.WaitFor([&] { return second.Exited() || first.Exited(); }, 30000));
    ending = second.Exited() ? &second : &first;
    running = ending == &second ? &first : &second;
    EXPECT_EQ(ending->Wait(), 0);  // handed over: done, not failed
    EXPECT_FALSE(running->Exited());
    EXPECT_TRUE(MainWindowsBecome(*running, 1, {first.Pid(), second.Pid()}));

    // A third start with a url: its hand-over file is taken and opened by the first.
    ProgramRun third(program, {"-home=" + home, "-url=news:third.instance"}, root);
    EXPECT_EQ(third.Wait(), 0);
    EXPECT_TRUE(running->WaitFor(
        [&] { return testsupport::ReadFileText(home + "pelbo.log").find("news:third.instance") != std::string::npos; },
        10000));
    for (int n = 1; n <= 9; ++n)
        EXPECT_FALSE(testsupport::FileExists(home + "url" + std::to_string(n) + ".tmp"));
    EXPECT_EQ(running->Stop(), 0);
}

namespace {
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace

// Every scheme the program opens itself, named on the command line: opened by the
// start that has it (no instance runs), and handed over by a second start to the one
// that runs, the second ending with 0. What opened says so in the unattended run's
// messages: a group and an article the data directory does not hold are named, the NZB
// import reads its file (named relative to the second start's working directory) and
// asks its options, the mail link opens a composition window, whose introduction shows.
TEST(Program, EachOwnSchemeOpensWhenStartedWithItAndWhenHandedOver)
{
    const std::string program = testsupport::BuildDir() + "/pelbo";
    const std::string root = testsupport::MakeTempDir("run");
    const std::string home = HomeWithStartLog();
    std::filesystem::create_directories(root + "/cwd");
    testsupport::WriteFileText(root + "/cwd/links.nzb",
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                               "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
                               "<file poster=\"a@b.example\" date=\"1071674882\" subject=\"links.bin (1/1)\">\n"
                               "<groups><group>alt.binaries.test</group></groups>\n"
                               "<segments><segment bytes=\"100\" number=\"1\">1@b.example</segment></segments>\n"
                               "</file>\n</nzb>\n");
    struct Case {
        std::string url;
        std::string shows;
    } cases[] = {
        {"news:test.text", "You are not subscribed to the newsgroup test.text."},
        {"nntp://127.0.0.1/test.text/5", "None of your folders holds the article 127.0.0.1/test.text/5."},
        {"nzbfile:links.nzb", "dialog DLG_IMPORTNZBFILEOPTIONS: cancelled"},
        {"mailto:ann@example.org?subject=Hi", "dialog DLG_COMPWINDOW"},
    };
    {
        ProgramRun first(program, {"-home=" + home}, root);
        ASSERT_TRUE(first.WaitReady(home)) << first.Errors();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            const size_t before = Occurrences(first.Errors(), c.shows);
            ProgramRun second(program, {"-home=" + home, "-url:" + c.url}, root);
            EXPECT_EQ(second.Wait(), 0) << second.Errors();
            EXPECT_TRUE(first.WaitFor([&] { return Occurrences(first.Errors(), c.shows) > before; }, 15000))
                << first.Errors();
        }
        EXPECT_FALSE(first.Exited());
        EXPECT_EQ(first.Stop(), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The composition window's introduction comes once: it is to come again.
        std::string ini = testsupport::ReadFileText(home + "PELBO.INI");
        if (size_t at = ini.find("CompWindow32IntroShown=1"); at != std::string::npos)
            ini[at + strlen("CompWindow32IntroShown=")] = '0';
        testsupport::WriteFileText(home + "PELBO.INI", ini);
        ProgramRun alone(program, {"-home=" + home, "-url:" + c.url}, root);
        ASSERT_TRUE(alone.WaitReady(home)) << alone.Errors();
        EXPECT_TRUE(alone.WaitFor([&] { return alone.Errors().find(c.shows) != std::string::npos; }, 15000))
            << alone.Errors();
        EXPECT_EQ(alone.Stop(), 0);
    }
}

// A setting is kept as the user left it: a browse window whose saved place lies on the
// all-folders desk the user hid (a folder only that desk shows) starts without
// bringing the desk back, and PELBO.INI keeps the hide flag over the start and the end.
TEST(Program, AHiddenAllFoldersDeskStaysHiddenWhenAWindowRestoresItsPlace)
{
    const std::string program = testsupport::BuildDir() + "/pelbo";
    const std::string home = HomeWithStartLog();
    {
        ProgramRun first(program, {"-home=" + home});
        ASSERT_TRUE(first.WaitReady(home)) << first.Errors();
        ASSERT_EQ(first.Stop(), 0) << first.Errors();
    }
    // A second desk holding one folder, the all-folders desk (UID 1) hidden, and the
    // browse window saved on the Inbox (folder 1) of the all-folders desk.
    std::string ini = testsupport::ReadFileText(home + "PELBO.INI");
    auto replace = [&ini](const std::string& from, const std::string& to) {
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        ini.replace(at, from.size(), to);
    };
    replace("HideAllFoldersDesk=0", "HideAllFoldersDesk=1");
    replace("</Desks>", "\t<Desk>\r\n\t\t<UID>2</UID>\r\n\t\t<Name>Reading</Name>\r\n\t\t<Type>0</Type>\r\n"
                        "\t\t<Folders>\r\n\t\t\t<U>00000002</U>\r\n\t\t</Folders>\r\n\t</Desk>\r\n</Desks>");
    const size_t windows = ini.find("<Windows>");
    ASSERT_NE(windows, std::string::npos);
    const size_t target = ini.find("<Target>", windows);
    ASSERT_NE(target, std::string::npos);
    ini.replace(target, ini.find("</Target>", target) - target, "<Target>0,2,1,1,1,1,");
    testsupport::WriteFileText(home + "PELBO.INI", ini);

    ProgramRun again(program, {"-home=" + home});
    ASSERT_TRUE(again.WaitReady(home)) << again.Errors();
    EXPECT_EQ(again.Stop(), 0) << again.Errors();
    const std::string after = testsupport::ReadFileText(home + "PELBO.INI");
    EXPECT_NE(after.find("HideAllFoldersDesk=1\r\n"), std::string::npos);
    EXPECT_EQ(after.find("HideAllFoldersDesk=0"), std::string::npos);
}

TEST(Program, ASecondStartHandsTheIconSwitchesToTheRunningOne)
{
    std::string home = HomeWithStartLog();
    std::string root = testsupport::MakeTempDir("run");
    std::string program = testsupport::BuildDir() + "/pelbo";
    ProgramRun first(program, {"-home=" + home}, root);
    ASSERT_TRUE(first.WaitReady(home)) << first.Errors();
    // The mail client's menu entry: hidden by the running instance, then shown again.
    const std::string entry = root + "/data/applications/pelbo-mail.desktop";
    for (const char* form : {"-hideicons:Mail", "-showicons:mail"}) {
        SCOPED_TRACE(form);
        ProgramRun second(program, {"-home=" + home, form}, root);
        EXPECT_EQ(second.Wait(), 0);
        const std::string wanted = std::string("NoDisplay=") + (form[1] == 'h' ? "true" : "false") + "\n";
        EXPECT_TRUE(first.WaitFor(
            [&] { return testsupport::ReadFileText(entry).find(wanted) != std::string::npos; }, 10000))
            << testsupport::ReadFileText(entry);
    }
    EXPECT_FALSE(first.Exited());
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(first.Errors(), "");
}

TEST(Program, AKilledInstanceLeavesNothingThatBlocksAndDirectoriesRunSideBySide)
{
    std::string program = testsupport::BuildDir() + "/pelbo";
    std::string homeA = HomeWithStartLog();
    std::string homeB = HomeWithStartLog();
    std::string root = testsupport::MakeTempDir("run");
    {
        ProgramRun killed(program, {"-home=" + homeA}, root);
        ASSERT_TRUE(killed.WaitReady(homeA)) << killed.Errors();
        killed.Kill();
    }
    ASSERT_TRUE(testsupport::FileExists(homeA + "mutex.tmp"));  // stale record and lock file
    ProgramRun a(program, {"-home=" + homeA}, root);
    ProgramRun b(program, {"-home=" + homeB}, root);
    EXPECT_TRUE(a.WaitFor([&] {
        std::string record = testsupport::ReadFileText(homeA + "mutex.tmp");
        return record.size() == 264 && (uint8_t(record[260]) | uint8_t(record[261]) << 8) == (a.Pid() & 0xFFFF);
    })) << a.Errors();
    EXPECT_TRUE(b.WaitReady(homeB)) << b.Errors();
    EXPECT_FALSE(a.Exited());
    EXPECT_FALSE(b.Exited());
    EXPECT_TRUE(MainWindowsBecome(a, 2, {a.Pid(), b.Pid()}));
    EXPECT_EQ(a.Stop(), 0);
    EXPECT_EQ(b.Stop(), 0);
}

TEST(Program, AReadOnlyDataDirectoryEndsTheStartWithItsMessage)
{
    // The superuser writes anywhere: it runs the program as the unprivileged user.
    uid_t user = geteuid() == 0 ? 65534 : 0;
    std::string root = testsupport::MakeTempDir("run");
    std::string home = root + "/home/";
    std::filesystem::create_directories(home);
    if (user != 0) {
        chown(root.c_str(), user, user);
        chown((root + "/home").c_str(), user, user);
    }
    {
        // A first start makes the settings of this build; the next one only reads them.
        ProgramRun first(testsupport::BuildDir() + "/pelbo", {"-home=" + home}, root, user);
        ASSERT_TRUE(first.WaitReady(home)) << first.Errors();
        ASSERT_EQ(first.Stop(), 0);
    }
    chmod(home.c_str(), 0500);
    ProgramRun run(testsupport::BuildDir() + "/pelbo", {"-home=" + home}, root, user);
    EXPECT_EQ(run.Wait(), 255);
    EXPECT_NE(run.Errors().find("Pelbo: Pelbo cannot write to its data folder " + home + "."), std::string::npos)
        << run.Errors();
    chmod(home.c_str(), 0700);
}
