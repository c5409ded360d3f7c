/*
 * Sends log lines from a background thread through the task manager and checks which destinations
 * each one reaches on the UI side. A recorder stands in for the log window, the monitor and the
 * other sinks, a hook collects message boxes, and the start log writes to a temporary directory.
 * Route sends one line, waits for a marker line behind it and returns the destinations as text,
 * which the tests compare with what the flag bits call for. The environment and the hook are
 * global, so the fixture installs them on construction and restores them in TearDown.
 */
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "settings/Params.h"
#include "tests/tasks/TaskTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <wx/app.h>
#include <sstream>

namespace tasktest {
namespace {

// Redirects the start log into a temporary directory with only its file switch on. It must outlive
// the time it is installed, since the start log is given its address.
class RoutingLogEnvironment : public StartLog::Environment {
public:
    RoutingLogEnvironment() : dir(testsupport::MakeTempDir("routelog")) {}
    std::string FilePath(const char* name) const override { return dir + "/" + name; }
    bool IsOn(StartLog::Switch which) const override { return which == StartLog::Switch::FileLog; }
    std::string VersionText() const override { return "test"; }
    std::string Read() const
    {
        // Opened as binary so that the line ends, which the tests search for as \r\n, arrive
        // unchanged. If the file does not exist, the result is an empty string.
        std::ifstream in(FilePath("pelbo.log"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

class LogRoutingTest : public TaskMgrFixture {
protected:
    // The start log is closed while its environment is still installed, and only then is the
    // previous one put back. The base class comes last because the steps before it undo what this
    // class added.
    void TearDown() override
    {
        StartLog::Close();
        StartLog::SetEnvironment(m_previousLog);
        SetMessageBoxHook(m_previousHook);
        TaskMgrFixture::TearDown();
    }

    // The destinations one line reached, in a fixed order, after the UI ran it.
    std::string Route(uint32_t flags, const std::string& text)
    {
        // The line carries task number 7, by which its traces are found in the recorder. The
        // server kind depends on the quiet bit, so quiet and ordinary lines use different
        // channels.
        RunOnBackground([&](TaskMgr* m) {
            m->LogTask(flags, 7, 0, ChannelKey(ServerKey((flags & TLF_QUIET) ? SK_IMAGES : SK_NNTP, 1), 2), "job",
                       "srv", text, 0);
            // The sentinel reaches the UI after the line: the line has run by then.
            m->Log(TLF_ERRORLOG | TLF_QUIET, 0, 0, ChannelKey(), "[T]", "", "", "sentinel", 0);
        });
        // The marker has task number 0 and can therefore not be taken for the line under test, and
        // its quiet bit keeps it from raising a notification.
        EXPECT_TRUE(PumpUntil([&] { return recorder.log.Count("errorlog 0 ||sentinel") == 1; }));
        std::string seen;
        auto mark = [&](const char* name, bool hit) {
            if (hit)
                seen += std::string(seen.empty() ? "" : " ") + name;
        };
        mark("status", !Lines("status-line 7").empty());
        // This sink and the message box are matched by the text as well or instead of the number,
        // so each call needs a text of its own.
        mark("logwin", !Lines("logwin job " + text).empty());
        mark("monitor", !Lines("monitor-text 7").empty());
        mark("errorlog", !Lines("errorlog 7").empty());
        mark("notify", !Lines("notify 7").empty());
        std::vector<std::string> shown = boxes.Lines();
        mark("box", std::find(shown.begin(), shown.end(), text) != shown.end());
        // Without this the next call would find the old marker and return before its own line had
        // run.
        recorder.log.Clear();
        boxes.Clear();
        return seen;
    }

    RoutingLogEnvironment startLog;
    // Members are initialised in the order of their declaration, so startLog exists before its
    // address is handed over. For the same reason boxes stands before the hook that fills it.
    const StartLog::Environment* m_previousLog = StartLog::SetEnvironment(&startLog);
    Journal boxes;
    MessageBoxHook m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& r) {
        boxes.Add(r.text);
        // Answers each box at once, so no test waits for a click.
        return int(ID_RESULT_OK);
    });
};

// Which destinations a line of each flag value reaches, with and without the start
// log, the log window and the task monitor.
TEST_F(LogRoutingTest, EachFlagValueReachesExactlyItsDestinations)
{
    // Bit masks, each tried with and without the quiet bit. The expectations below are worked out
    // from the bits, so a value can be added without a table of results.
    const uint32_t kFlags[] = {2, 4, 6, 9, 11, 27, 32, 59, 96, 139, 257, 1024};
    int lineNo = 0;
    // The three low bits of the number switch the three sinks, which covers all eight
    // combinations. Setup 5, for example, has the start log and the monitor but no log window.
    for (int setup = 0; setup < 8; ++setup) {
        bool startLogOpen = setup & 1, logWindow = setup & 2, monitor = setup & 4;
        if (startLogOpen)
            StartLog::Open();
        mgr->SetLogWindow(logWindow ? &recorder : nullptr);
        mgr->SetMonitorSink(monitor ? &recorder : nullptr);
        std::vector<std::string> expectedStartLog;
        for (uint32_t base : kFlags) {
            for (uint32_t quiet : {0u, uint32_t(TLF_QUIET)}) {
                uint32_t flags = base | quiet;
                // Numbering on through all setups gives each line a text of its own, so a hit in
                // the file or the recorder cannot come from an earlier line.
                std::string text = Format("line %d", ++lineNo);
                std::string expected;
                auto want = [&](const char* name, bool hit) {
                    if (hit)
                        expected += std::string(expected.empty() ? "" : " ") + name;
                };
                // These names must come in the same order as the marks in Route, because the two
                // strings are compared as a whole.
                want("status", (flags & TLF_STATUS) && !quiet);
                want("logwin", logWindow && (flags & TLF_LOGWIN));  // VerboseLog is off
                want("monitor", monitor && (flags & TLF_MONITOR));
                want("errorlog", flags & TLF_ERRORLOG);
                want("notify", (flags & TLF_ERRORLOG) && !quiet);
                want("box", flags & TLF_MSGBOX);
                EXPECT_EQ(Route(flags, text), expected) << "flags " << flags << " setup " << setup;
                // The start log depends on neither the log window nor the quiet bit: it takes
                // window lines and trace lines whenever it is open.
                if (startLogOpen && (flags & (TLF_LOGWIN | TLF_TRACE)))
                    expectedStartLog.push_back(text);
                if (startLogOpen && (flags & TLF_COMMIT)) {
                    // Committed: on the disk before the log closes.
                    EXPECT_NE(startLog.Read().find(text), std::string::npos) << flags;
                }
            }
        }
        StartLog::Close();
        std::string written = startLog.Read();
        for (const std::string& text : expectedStartLog)
            EXPECT_NE(written.find("] " + text + "\r\n"), std::string::npos) << text;
        for (int n = lineNo - 23; n <= lineNo; ++n) {
            std::string text = Format("line %d", n);
            bool expected = std::find(expectedStartLog.begin(), expectedStartLog.end(), text) != expectedStartLog.end();
            EXPECT_EQ(written.find("] " + text + "\r\n") != std::string::npos, expected) << text;
        }
        // The next setup begins without a file, so one with the start log closed reads nothing at
        // all.
        std::remove(startLog.FilePath("pelbo.log").c_str());
    }
}

TEST_F(LogRoutingTest, TraceLinesReachTheLogWindowOnlyWithVerboseLogAndQuietStatusNeedsItsOwnBit)
{
    SetParamBool(PRM_Debugging_VerboseLog, true);
    mgr->SetUiTarget(wxAppConsole::GetInstance());  // re-reads the cached switches
    mgr->SetLogWindow(&recorder);
    EXPECT_EQ(Route(TLF_TRACE, "trace"), "logwin");
    // The quiet bit alone keeps a line off the status line; the additional bit lets it through
    // again.
    EXPECT_EQ(Route(TLF_STATUS | TLF_QUIET | TLF_STATUS_QUIET, "quiet status"), "status");
}

TEST_F(LogRoutingTest, AMessageBoxEntryWhileOneIsOpenIsNeitherShownNorQueued)
{
    // Replaces the fixture's hook for this test. TearDown still restores the right one, since
    // m_previousHook was saved before either was installed.
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
        boxes.Add(r.text);
        if (r.text == "first") {
            // The box's own loop runs the next entry meanwhile.
            RunOnBackground([](TaskMgr* m) { m->LogException("second"); });
            PumpFor(30);
        }
        return int(ID_RESULT_OK);
    });
    RunOnBackground([](TaskMgr* m) { m->LogException("first"); });
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count("first") == 1; }));
    // Allows time for "second" to appear late, as it would if the entry had been queued instead of
    // dropped.
    PumpFor(30);
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{"first"});
    // Shows that the block ends with the first box: a later entry is displayed as usual.
    RunOnBackground([](TaskMgr* m) { m->LogException("third"); });
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count("third") == 1; }));
}

} // namespace
} // namespace tasktest
