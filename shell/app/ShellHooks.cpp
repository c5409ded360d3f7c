#include "shell/app/ShellHooks.h"

#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "content/TempFileList.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ListProviders.h"
#include "shell/app/ProductTexts.h"
#include "store/FolderOpsServices.h"
#include "ui/MessageDialog.h"
#include "ui/Resources.h"
#include "ui/store/FolderDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <wx/log.h>

namespace {

class StartLogEnvironment : public StartLog::Environment {
public:
    std::string FilePath(const char* name) const override { return HomePath(name); }
    bool IsOn(StartLog::Switch which) const override
    {
        switch (which) {
        case StartLog::Switch::FileLog: return GetParamBool(PRM_Debugging_FileLog);
        case StartLog::Switch::AppendLog: return GetParamBool(PRM_Debugging_AppendLog);
        case StartLog::Switch::LogData: return GetParamBool(PRM_Debugging_LogData);
        case StartLog::Switch::LogPasswords: return GetIniInt("Debugging", "LogPasswords", 0) != 0;
        }
        return false;
    }
    std::string VersionText() const override { return GetVersionString(false, true, false); }
};

StartLogEnvironment g_startLogEnvironment;

} // namespace

void InstallShellHooks()
{
    InstallMessageDialogHooks();
    SetAppTitleHook(GetAppTitle);
    Resources::Install();
    StartLog::SetEnvironment(&g_startLogEnvironment);
    InstallStoreWindows();
    InstallListProviders();
    // The temporary copies of opened attachments go when the program ends.
    SetShutdownHook(ShutdownStep::TempFiles, [](const ExitOptions&) { DeleteTempFiles(); });
}

void InstallUnattendedHooks()
{
    // The screenshot run names the dialogs it opens through the menus: those run for
    // real, to be looked at and closed from outside.
    std::string shown = getenv("PELBO_SHOW_DIALOGS") ? getenv("PELBO_SHOW_DIALOGS") : "";
    SetMessageBoxHook([shown](const MessageBoxRequest& request) {
        if (request.IsModalRun()) {
            if (!request.dialogName.empty() && ("," + shown + ",").find("," + request.dialogName + ",") != std::string::npos)
                return request.runDialog();
            fprintf(stderr, "dialog %s: cancelled\n", request.dialogName.c_str());
            return int(ID_RESULT_CANCEL);
        }
        fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
        return DefaultMessageBoxAnswer(request.style);
    });
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // The store's questions get their safe answers too: no dialog waits for a person.
    SetUpgradeIntroHook(nullptr);
    SetAttachDirQueryHook(nullptr);
}
