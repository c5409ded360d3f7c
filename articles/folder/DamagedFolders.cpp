#include "articles/folder/DamagedFolders.h"

#include "base/DirWalk.h"
#include "base/Format.h"
#include "base/StartLog.h"
#include "platform/DamagedFile.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <wx/app.h>

namespace damagedfolders {

std::mutex g_lock;
std::set<FolderId> g_told;
DamagedFolderOffer g_offer = nullptr;

} // namespace damagedfolders

DamagedFolderOffer SetDamagedFolderOffer(DamagedFolderOffer offer)
{
    std::lock_guard<std::mutex> guard(damagedfolders::g_lock);
    return std::exchange(damagedfolders::g_offer, offer);
}

void ReportDamagedFolderMap(FolderId folder, const std::string& dataPath, uint32_t block)
{
    using namespace damagedfolders;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_told.insert(folder).second)
            return;
    }
    StartLog::Write(Format("Folder %08X: the allocation map of %s does not agree with its messages (block %u); "
                           "nothing more is stored in it until it is repaired",
                           folder, dataPath.c_str(), block));
    // The file as it was found is kept before the repair rewrites its maps; a copy an
    // earlier run made holds that already.
    std::vector<std::string> copies = ListFiles((dataPath + ".damaged-*").c_str());
    std::string copy = copies.empty() ? std::string() : copies.front();
    if (copy.empty() && platform::SetDamagedFileAside(dataPath, &copy) != 0)
        copy.clear();
    DamagedFolderOffer offer;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        offer = g_offer;
    }
    if (!offer)
        return;
    // Asked once the store operation that found the damage has ended (its locks
    // released), on the UI thread.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->CallAfter([offer, folder, copy] { offer(folder, copy); });
    else
        offer(folder, copy);
}

void ForgetDamagedFolder(FolderId folder)
{
    std::lock_guard<std::mutex> guard(damagedfolders::g_lock);
    damagedfolders::g_told.erase(folder);
}
