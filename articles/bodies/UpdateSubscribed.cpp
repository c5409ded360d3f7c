// Action > Update Subscribed Folders: what a reader does at the start of a session in
// one command, new headers for every subscribed newsgroup, then the bodies marked for
// retrieval in every folder. With Shift held the tasks go first, as with the commands
// it stands for.
#include "articles/bodies/BodyTask.h"
#include "base/UiStrings.h"
#include "sessions/HeadersTask.h"
#include "store/FolderMgr.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/StatusLine.h"

#include <vector>
#include <wx/app.h>
#include <wx/utils.h>

namespace updatesubscribed {

// Said in the status bar when no newsgroup is subscribed.
constexpr uint32_t kMsgNoSubscribedGroups = 21387;
constexpr int kFirstQueue = 0;
constexpr int kNormalQueue = 2;

void UpdateSubscribedFolders()
{
    const bool first = wxGetKeyState(WXK_SHIFT);
    std::vector<FolderId> groups;
    if (FolderMgrX* folders = GetFolderMgr())
        folders->ForEachFolder([&](FolderId id) {
            if (folders->IsNewsgroupFolder(id))
                groups.push_back(id);
        });
    if (groups.empty())
        ShowStatusLine(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, Resources::GetString(kMsgNoSubscribedGroups));
    else
        QueueHeadersTasks(0, groups, first ? kFirstQueue : kNormalQueue);
    RetrieveMarkedInAllFolders(first);
}

const AppCommandRegistrar g_command(CM_UPDATESUBSCRIBED, &UpdateSubscribedFolders);

} // namespace updatesubscribed
