// main of the test executables that open windows: a wx application is initialised
// around the test run (run under xvfb-run).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new TestApp);
    wxEntryStart(argc, argv);
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot initialise the wx application (is there a display?)\n");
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
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
