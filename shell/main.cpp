// The program's entry point: wxWidgets builds the application object.
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/RegionalSettings.h"
#include "shell/app/ProductTexts.h"
#include "shell/app/ShellHooks.h"
#include "store/IniSave.h"

#include <cstdlib>
#include <wx/app.h>

class NewsReaderApp : public wxApp {
public:
    bool OnInit() override
    {
        // GTK has set every locale category from the environment by now.
        platform::ResetNumericLocale();
        InstallShellHooks();
        InstallIniFileWriter();
        if (getenv("PELBO_UNATTENDED"))
            InstallUnattendedHooks();
        try {
            Resources::Init("");
        } catch (const XError& e) {
            ShowErrorMessage(e.GetText());
            return false;
        }
        StartLog::Open();
        return true;
    }

    // The client has no main window yet: having opened its archive it is done.
    int OnRun() override { return 0; }

    int OnExit() override
    {
        StartLog::Close();
        return wxApp::OnExit();
    }
};

wxIMPLEMENT_APP(NewsReaderApp);
