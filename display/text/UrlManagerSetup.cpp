// Puts the URL manager in place at start-up: links in message text, the editor's URL
// commands and the hand-over of a second start reach it from here, and its handlers
// reach the browse windows through the services registered here.
#include "display/text/UrlScan.h"

#include "base/StartLog.h"
#include "browser/framework/BrowserServices.h"
#include "browser/framework/Navigation.h"
#include "browser/nzb/NzbMgr.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ProductTexts.h"
#include "shell/app/SingleInstance.h"
#include "shell/url/UrlMgr.h"
#include "store/FolderMgr.h"

namespace urlmanagersetup {

class ManagerActions : public UrlActions {
public:
    void UrlAction(const std::string& text, bool asMessageId, int action) override
    {
        // The editor's actions in the manager's numbering of the viewer's commands.
        int kind = 0;
        switch (action) {
        case URLACTION_FAVORITES: kind = 1; break;
        case URLACTION_COPY: kind = 2; break;
        case URLACTION_ADDRESSBOOK: kind = 3; break;
        default: break;
        }
        UrlMgrX::Get().OpenUrlFor(text, asMessageId, kind);
    }
    bool FavoritesAvailable() const override { return UrlMgrX::Get().HasFavorites(); }
};
ManagerActions g_actions;

bool KnownScheme(const std::string& scheme) { return UrlMgrX::Get().IsKnownScheme(scheme); }

bool Recognize(const char* url, int32_t length) { return RecognizeUrlScheme(url, length, &KnownScheme); }

void InstallServices()
{
    UrlServices& services = GetUrlServices();
    services.openMessageById = [](const std::string& messageId) { OpenMessageById(messageId, 0, false); };
    services.openGroup = [](const std::string& group) {
        FolderMgrX* folders = GetFolderMgr();
        const FolderId folder = folders ? folders->FolderByNewsgroup(group) : 0;
        if (!folder)
            return false;
        ShowFolderInBrowser({}, folder, true, false);
        return true;
    };
    services.openMessageByNumber = [](const std::string& host, const std::string& group, uint32_t number) {
        return OpenMessageByNumber(host, group, number);
    };
    services.importNzbFile = [](const std::string& path) { QueueNzbImport({path}, 0); };
}

int StartManager()
{
    UrlMgrX& manager = UrlMgrX::Get();
    try {
        manager.Init();
    } catch (const std::exception& error) {
        // The types still work from memory; the file is written at the next change.
        ShowExceptionMessage(error);
    }
    InstallServices();
    SetUrlRecognizer(&Recognize);
    SetUrlActions(&g_actions);
    SetUrlOpener([](const std::string& text) { UrlMgrX::Get().HandOver(text); });
    return 0;
}

void Register()
{
    SetStartupHook(StartupStep::UrlManager, &StartManager);
    SetStartupHook(StartupStep::PendingUrls, [] {
        if (UrlMgrX::IsInitialized())
            UrlMgrX::Get().ProcessPendingUrls();
        return 0;
    });
    SetShutdownHook(ShutdownStep::DdeServer, [](const ExitOptions&) {
        SetUrlOpener(nullptr);
        if (UrlMgrX::IsInitialized())
            UrlMgrX::Get().ShutdownDde();
    });
}

// The program links the display folder whole, so every program with the message
// display opens links through the manager.
const bool g_registered = (Register(), true);

} // namespace urlmanagersetup
