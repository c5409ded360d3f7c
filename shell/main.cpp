// The program's entry point: the allocator's start and end around wxWidgets' entry,
// which builds the application object.
#include "base/CommandLine.h"
#include "base/Heap.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "platform/ModulePath.h"
#include "platform/ProcessArgs.h"
#include "settings/DataDirectory.h"
#include "settings/XmlNodeObj.h"
#include "shell/app/ProductTexts.h"
#include "shell/app/ShellHooks.h"
#include "store/IniSave.h"
#include "ui/base/TimerTicks.h"
#include "ui/BroadcastWindows.h"
#include "ui/Idle.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>
#include <wx/app.h>

class NewsReaderApp : public wxApp {
public:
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
        StartLog::Open();
        return true;
    }

    // The client has no main window yet: having settled its paths it is done.
    int OnRun() override { return 0; }

    void OnIdle(wxIdleEvent& event)
    {
        if (RunIdleFunctors())
            event.RequestMore();
        event.Skip();
    }

    int OnExit() override
    {
        StartLog::Close();
        ShutdownXmlLibrary();
        return wxApp::OnExit();
    }

private:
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
