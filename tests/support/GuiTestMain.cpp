// main of the test executables that open windows: a wx application is initialised
// around the test run. Each test process gets an X server of its own (Xvfb), so
// that tests running side by side never take the keyboard focus from each other;
// without Xvfb the display the process was given is used.
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toplevel.h>

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }

    // What a test leaves behind must not reach the next one: windows it destroyed
    // (a top-level window's Destroy only schedules its deletion) go now, a window it
    // left open fails it and is closed, and calls it queued for later that never ran
    // are dropped.
    void EndTest()
    {
        DeletePendingObjects();
        for (wxWindow* window : wxTopLevelWindows) {
            ADD_FAILURE() << "the test left a top-level window open: " << window->GetClassInfo()->GetClassName()
                          << " \"" << window->GetLabel().utf8_str() << "\" (" << window->GetName().utf8_str() << ")";
            window->Destroy();
        }
        DeletePendingObjects();
        DeletePendingEvents();
    }
};

class WindowGuard : public testing::EmptyTestEventListener {
    // Runs before the printer's report of the test's end: a failure still counts.
    void OnTestEnd(const testing::TestInfo&) override { static_cast<TestApp*>(wxTheApp)->EndTest(); }
};

// A private Xvfb; DISPLAY names it while it runs. The server picks a free display
// number and writes it to a pipe; it dies with the test process.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                dup2(quiet, 2);  // the server reports every display number it finds taken
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes the number and a line end, then closes the pipe: read it
        // all, for a server whose second write fails gives up.
        std::string number;
        char buffer[32];
        ssize_t got;
        while (m_pid > 0 && ((got = read(fds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
            number.append(buffer, got > 0 ? got : 0);
        close(fds[0]);
        if (!number.empty() && number[0] >= '0' && number[0] <= '9')
            setenv("DISPLAY", (":" + std::to_string(atoi(number.c_str()))).c_str(), 1);
        else
            Stop();  // no Xvfb: the display the process was given
    }
    ~PrivateDisplay() { Stop(); }

private:
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }
    pid_t m_pid = 0;
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();  // listing opens no window
    // With no session bus, GLib would start one tied to the private display: it ends
    // with that display, and GLib's settings and accessibility threads then end the
    // process with SIGTERM after every test has passed. The tests need no bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GSETTINGS_BACKEND", "memory", 0);
    PrivateDisplay display;
    wxApp::SetInstance(new TestApp);
    bool started = wxEntryStart(argc, argv);
    if (!started || !wxTheApp || !wxTheApp->CallOnInit()) {
        const char* name = getenv("DISPLAY");
        fprintf(stderr, "cannot initialise the wx application (is there a display? DISPLAY=%s)\n", name ? name : "");
        return 2;
    }
    // Messages the GUI library logs go to stderr: a log window would wait for a click.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // A failed assertion of the GUI library fails the test instead of waiting for a
    // click in its dialog.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        ADD_FAILURE_AT(file.utf8_str(), line) << "assertion " << cond.utf8_str() << " in " << func.utf8_str() << ": "
                                              << msg.utf8_str();
    });
    testsupport::InstallProcessStateGuard();
    testing::UnitTest::GetInstance()->listeners().Append(new WindowGuard);
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
