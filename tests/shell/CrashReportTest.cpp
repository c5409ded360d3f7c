/*
 * Crashes a forked child on purpose, then checks in the parent what the crash code left in a
 * temporary data directory: the report's name, permissions and text. The other half covers the
 * next start, where CheckCrashDumps offers waiting reports in a dialog and ActOnCrashReports
 * carries out the choice by number: 0 mails, 1 asks again, 2 deletes, 3 marks as handled. Both
 * halves meet in the stamp within the file name and in PRM_Debugging_NewestDmpFile, which holds
 * the stamp of the newest report dealt with. Dialogs and the composer are replaced by doubles, so
 * no test waits for a user.
 */
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/ComposeService.h"
#include "tests/shell/ComposerDouble.h"
#include "shell/diagnostics/CrashReport.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test an empty data directory and a cleared newest-report stamp, so neither reports
// nor decisions carry over from one test to the next.
class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        m_saved = HomePath();
        // The trailing slash matters: paths are built as home + name, without a separator.
        home = testsupport::MakeTempDir("crash") + "/";
        SetHomeDirectory(home);
        SetParamString(PRM_Debugging_NewestDmpFile, "");
        SetParamBool(PRM_Debugging_DoCrashDumps, true);
    }
    void TearDown() override
    {
        SetParamString(PRM_Debugging_NewestDmpFile, "");
        SetHomeDirectory(m_saved);
    }

    // Runs the work in a child process with the handlers installed and the reports
    // going to the test's data directory; its exit status.
    int RunChild(const std::function<void()>& work)
    {
        // The child starts with a copy of the parent's memory, so the home directory and
        // parameters from SetUp hold there too. Nothing it changes in memory comes back; the exit
        // status and the files do.
        pid_t pid = fork();
        if (pid == 0) {
            InstallCrashHandler();
            ReadCrashSettings();
            work();
            // Reached only when the work returns. Status 0 therefore means that nothing ended the
            // process, and _exit keeps the child from running the exit handlers it inherited from
            // the test program.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal gives -1. A test that expects 1 thus also proves that the
        // process ended by a regular exit and not by the signal itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Bare file names in no particular order, as the directory iterator promises none; callers
    // check that there is exactly one before using the first.
    std::vector<std::string> Reports()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(home))
            if (entry.path().extension() == ".dmp")
                names.push_back(entry.path().filename().string());
        return names;
    }

    std::string home;

private:
    std::string m_saved;
};


// The deliberate fault. The undefined-behaviour checks would stop the write before it
// faults, and the fault is what the test is about.
__attribute__((no_sanitize("undefined"))) void WriteThroughNull()
{
    // Without volatile the compiler could drop the write or assume it never happens.
    volatile int* nothing = nullptr;
    *nothing = 1;
}

} // namespace

TEST_F(CrashReportTest, ANullDereferenceWritesAReportAndTheNextStartOffersItOnce)
{
    int status = RunChild(WriteThroughNull);
    EXPECT_EQ(status, 1);
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::regex_match(reports[0], std::regex(R"(pelbo-1218\.00000000-\d{4}-\d{4}-\d{6}\.dmp)")))
        << reports[0];
    struct stat st {};
    ASSERT_EQ(stat((home + reports[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = testsupport::ReadFileText(home + reports[0]);
    // With start position 0, rfind can match only at the beginning, so this tests that the text
    // starts with the heading.
    EXPECT_EQ(text.rfind("A fatal application error has occurred:\n\n"
                         "    Memory access violation (at address 0x00000000)\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Exception code: 0xC0000005 (Memory access violation)"), std::string::npos);
    EXPECT_NE(text.find("Signal: 11"), std::string::npos);
    EXPECT_NE(text.find("Build: 1218"), std::string::npos);
    EXPECT_NE(text.find("Backtrace:\n"), std::string::npos);
    EXPECT_NE(text.find("test_shell"), std::string::npos);  // symbolised frames of the program

    // The next start offers it; "ask again" keeps it on offer, "handled" does not.
    testsupport::ScriptedBoxes boxes;
    boxes.AnswerDialog("DLG_CRASHDUMP", wxID_CANCEL);
    EXPECT_TRUE(CheckCrashDumps());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].dialogName, "DLG_CRASHDUMP");
    std::vector<std::string> offered = FindNewCrashReports(LocalStamp(10));
    ASSERT_EQ(offered.size(), 1u);
    // Choice 1 leaves the stored stamp alone, so the same search finds the report again; choice 3
    // stores the report's stamp, and the following check returns false without a second dialog.
    ActOnCrashReports(1, offered);
    EXPECT_EQ(FindNewCrashReports(LocalStamp(10)).size(), 1u);
    ActOnCrashReports(3, offered);
    EXPECT_EQ(GetParamString(PRM_Debugging_NewestDmpFile), CrashReportStamp(reports[0]));
    EXPECT_FALSE(CheckCrashDumps());
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_TRUE(testsupport::FileExists(home + reports[0]));  // handled, not deleted
}

TEST_F(CrashReportTest, AnAssertionReportNamesAddressZero)
{
    int status = RunChild([] { ReportAssertion("folder.cpp", 42, "count > 0", "the list was empty"); });
    EXPECT_EQ(status, 1);
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].substr(0, 20), "pelbo-1218.00000000-");
    std::string text = testsupport::ReadFileText(home + reports[0]);
    EXPECT_NE(text.find("    folder.cpp(42): Assertion failed: count > 0\n    the list was empty\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Backtrace"), std::string::npos);
}

TEST_F(CrashReportTest, OldReportsGoWithoutADialogAndOnlyFromTheDataDirectory)
{
    std::string old = LocalStamp(11);
    // The stamp is fourteen digits, cut into year, month with day, and time: 20261210101010
    // becomes 2026-1210-101010.
    std::string name = "pelbo-1218.0040a1b2-" + old.substr(0, 4) + "-" + old.substr(4, 4) + "-" + old.substr(8) + ".dmp";
    testsupport::WriteFileText(home + name, "old");
    testsupport::WriteFileText(home + "notes.dmp", "not ours");  // no stamp: left alone
    testsupport::ScriptedBoxes boxes;  // any dialog would fail the test
    EXPECT_FALSE(CheckCrashDumps());
    EXPECT_FALSE(testsupport::FileExists(home + name));
    EXPECT_TRUE(testsupport::FileExists(home + "notes.dmp"));
}

TEST_F(CrashReportTest, ChoicesMailDeleteOrKeep)
{
    std::vector<std::string> reports = {home + "pelbo-1218.00000000-2026-1210-101010.dmp",
                                        home + "pelbo-1218.0000abcd-2026-1211-111111.dmp"};
    for (const auto& path : reports)
        testsupport::WriteFileText(path, "r");

    // A composer that opens nothing (it cannot attach the files): the reports stay
    // and stay on offer.
    shelltest::RecordingComposer refusing;
    refusing.result = false;
    // The service points to a local object, so the former one is put back right after the call.
    ComposeService* before = SetComposeService(&refusing);
    ActOnCrashReports(0, reports);
    SetComposeService(before);
    EXPECT_EQ(refusing.requests.size(), 1u);
    EXPECT_EQ(GetParamString(PRM_Debugging_NewestDmpFile), "");
    for (const auto& path : reports)
        EXPECT_TRUE(testsupport::FileExists(path));

    shelltest::RecordingComposer composer;
    ComposeService* previous = SetComposeService(&composer);
    ActOnCrashReports(0, reports);
    SetComposeService(previous);
    ASSERT_EQ(composer.requests.size(), 1u);
    const NewMessageRequest& mail = composer.requests[0];
    EXPECT_TRUE(mail.mail);
    // The address in the subject is that of the first report, 00000000, although the second one,
    // 0000abcd, is newer.
    EXPECT_EQ(mail.subject, "Crash Dump Report (build 1218.00000000)");
    EXPECT_EQ(mail.attachments, reports);
    EXPECT_EQ(GetParamString(PRM_Debugging_NewestDmpFile), "20261211111111");  // the newest one

    // Deleting works on the list passed in, even though the stored stamp already marks these
    // reports as dealt with.
    ActOnCrashReports(2, reports);
    for (const auto& path : reports)
        EXPECT_FALSE(testsupport::FileExists(path));
}

TEST(CrashReport, NamesStampsAndCodes)
{
    // The address is padded to eight hex digits, so 0x40a1b2 becomes 0040a1b2; a longer one, as in
    // the next case, keeps all its digits.
    EXPECT_EQ(CrashReportName(0x40a1b2, 2026, 12, 12, 4, 15, 0), "pelbo-1218.0040a1b2-2026-1212-041500.dmp");
    EXPECT_EQ(CrashReportName(0x7f00deadbeef, 2026, 1, 2, 3, 4, 5), "pelbo-1218.7f00deadbeef-2026-0102-030405.dmp");
    EXPECT_EQ(CrashReportStamp("/data/pelbo-1218.0040a1b2-2026-1212-041500.dmp"), "20261212041500");
    EXPECT_EQ(CrashReportStamp("other-1218.0040a1b2-2026-1212-041500.dmp"), "");
    EXPECT_EQ(CrashReportStamp("pelbo-crash.dmp"), "");

    struct Case {
        int signal, code;
        uint32_t expected;
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005, "Memory access violation"},
        {SIGBUS, BUS_ADRERR, 0xC0000006, "Memory page access error"},
        {SIGILL, ILL_ILLOPC, 0xC000001D, "Illegal instruction"},
        {SIGFPE, FPE_INTDIV, 0xC0000094, "Integer divide by zero"},
        {SIGFPE, FPE_INTOVF, 0xC0000095, "Integer overflow"},
        {SIGFPE, FPE_FLTDIV, 0xC000008E, "Floating point divided by zero"},
        {SIGABRT, 0, 0x40000015, "Internal error"},
    };
    for (const auto& c : cases) {
        // The fault address 0x1000 lies far from the stack pointer 0x7ffc0000, so the SIGSEGV row
        // stays an access violation and is not taken for a stack overflow.
        uint32_t code = ExceptionCodeForSignal(c.signal, c.code, 0x1000, 0x7ffc0000);
        EXPECT_EQ(code, c.expected) << c.signal;
        EXPECT_STREQ(GetExceptionName(code), c.name);
    }
    // A fault just below the stack pointer ran off the stack.
    EXPECT_EQ(ExceptionCodeForSignal(SIGSEGV, SEGV_MAPERR, 0x7ffc0000 - 64, 0x7ffc0000), 0xC00000FDu);
    EXPECT_STREQ(GetExceptionName(0xC00000FD), "Stack overflow");
    EXPECT_STREQ(GetExceptionName(0x80000004), "Single Step");
    // An unknown code gets the same name as 0x40000015, the code for SIGABRT.
    EXPECT_STREQ(GetExceptionName(0x12345678), "Internal error");
}
