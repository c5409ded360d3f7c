// The program's entry point: the allocator's start and end around wxWidgets' entry,
// which builds the application object. The application settles its paths before the
// event loop runs, brings its services up from the loop's first command and takes
// them down in its shut-down command.
#include "base/CommandLine.h"
#include "base/Heap.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "platform/ModulePath.h"
#include "platform/ProcessArgs.h"
#include "settings/DataDirectory.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "shell/app/AppServices.h"
#include "shell/app/ProductTexts.h"
#include "shell/app/ShellHooks.h"
#include "store/IniSave.h"
#include "ui/base/TimerTicks.h"
#include "ui/settings/MoveDataQueryDlg.h"
#include "ui/BroadcastWindows.h"
#include "ui/Idle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>
#include <wx/app.h>

class NewsReaderApp : public wxApp {
public:
    enum { ID_STARTUP = 20214, ID_EXIT = 20171 };

    bool OnInit() override
    {
        InstallShellHooks();
        // Broadcasts reach the main window's tree; until the main window exists the
        // application's top window stands for it.
        InstallBroadcastWalk([]() -> wxWindow* { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; });
        Bind(wxEVT_IDLE, &NewsReaderApp::OnIdle, this);
        InstallIniFileWriter();
        if (getenv("PELBO_UNATTENDED"))
            InstallUnattendedHooks();
        InstallTimerTicks();
        try {
            ParseArguments();
            InitProgramPaths(platform::ProgramFile(), m_switches[SW_Home].value);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
            return false;
        }
        // The data directory may still move: nothing has opened a file in it yet. An
        // unattended run has nobody to answer; the offer comes back at the next start.
        if (!getenv("PELBO_UNATTENDED"))
            MoveDataQuery(true);
        Bind(wxEVT_MENU, &NewsReaderApp::OnStartup, this, ID_STARTUP);
        Bind(wxEVT_MENU, &NewsReaderApp::OnExitCommand, this, ID_EXIT);
        PostCommand(ID_STARTUP);
        return true;
    }

    void OnIdle(wxIdleEvent& event)
    {
        if (RunIdleFunctors())
            event.RequestMore();
        event.Skip();
    }

    int OnExit() override
    {
        ShutdownXmlLibrary();
        return wxApp::OnExit();
    }

private:
    void OnStartup(wxCommandEvent&)
    {
        try {
            StartLog::Open();
            StartAppServices(this);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
        // The client has no main window yet: with its services started it is done.
        PostCommand(ID_EXIT);
    }

    void OnExitCommand(wxCommandEvent&) { ShutDown(); }

    // The settings are saved, then the task manager stops before the start log
    // closes. A failure is shown, and the steps after it still run: no thread may
    // outlive the loop.
    void ShutDown()
    {
        try {
            CommitParams();
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
        try {
            StopAppServices();
            StartLog::Close();
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
        ExitMainLoop();
    }

    void PostCommand(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(this);
        AddPendingEvent(event);
    }

    // The switches of the command line; the first bad one ends the start with its
    // message. The arguments are kept: switch values point into them.
    void ParseArguments()
    {
        m_args = platform::ProcessArguments();
        std::vector<char*> argv;
        for (std::string& arg : m_args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int argc = int(m_args.size());
        if (argc == 0)
            return;
        ParseCommandLine(argc, argv.data(), m_switches.data(), SW_Count,
                         [](const char*, CommandLineError, const std::string& message) {
                             // A user who started the program from a terminal sees why
                             // it ended there too, on one line.
                             std::string line = message;
                             std::replace(line.begin(), line.end(), '\n', ' ');
                             std::replace(line.begin(), line.end(), '\r', ' ');
                             fprintf(stderr, "pelbo: %s\n", line.c_str());
                             throw XError(MakeXErrorCode(2, 31, 75), -1, message);
                         });
    }

    std::vector<std::string> m_args;
    ProgramSwitchTable m_switches = MakeProgramSwitchTable();
};

wxIMPLEMENT_APP_NO_MAIN(NewsReaderApp);

int main(int argc, char** argv)
{
    HeapStartup();
    int rc = wxEntry(argc, argv);
    HeapShutdown();
    return rc;
}
