// "Set up the account now" of the start-up's service offer: the news-server wizard
// starts empty, and the server it makes is committed as the Servers dialog commits
// its list.
#include "accounts/NewsServerWizard.h"
#include "accounts/ServerOptDlg.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"

#include <wx/app.h>

namespace freeservicesetup {

void SetUpFreeService()
{
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    NewsServers servers;
    NewsServerMgrX::CopyServers(servers);
    GroupPropsBase defaults;
    defaults.AssignDefaults();
    NewsPlan plan = defaults.newsPlan.GetPlan();
    NewNewsServerDlg wizard(parent, servers);
    if (wizard.RunModal() != wxID_OK)
        return;
    NewsServer server(&servers, servers.End());
    std::vector<uint32_t> newServers;
    wizard.CreateServer(server, plan, newServers);
    CommitNewsServers(parent, servers, newServers, plan);
    // The account exists: the offer does not come again.
    SetParamBool(PRM_Misc_FreeKXSAccountCreated, true);
    CommitParams();
}

AppCommandRegistrar g_setUpFreeService(CM_SETUPFREEKXS, &SetUpFreeService);

} // namespace freeservicesetup
