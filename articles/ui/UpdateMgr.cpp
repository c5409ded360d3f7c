#include "articles/ui/UpdateMgr.h"

#include "articles/ArticleList.h"
#include "articles/ui/UpdateDlg.h"
#include "base/ModuleStatics.h"
#include "base/StartLog.h"
#include "sessions/NewHeadersBuffer.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

namespace updatemgr {

GModuleStatics<UpdateMgr> g_updateMgr;
std::atomic<uint32_t> g_passSleep{250};

// Passes of the wait before the updating window shows (about a second).
constexpr unsigned kPassesBeforeWindow = 3;
// Every eighth pass tells which folders are still awaited.
constexpr unsigned kStillSpinningEvery = 8;

std::string Format(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

void Trace(const std::string& text)
{
    if (StartLog::IsOpen())
        StartLog::Write(text);
}

// Lets the events waiting on the UI thread run, the posted ones (CallAfter) included.
void RunPendingEvents()
{
    if (!wxTheApp)
        return;
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
}

} // namespace updatemgr

using namespace updatemgr;

UpdateMgr::UpdateMgr() = default;

UpdateMgr::~UpdateMgr() { delete m_dialog; }

UpdateMgr& UpdateMgr::Get() { return *g_updateMgr.Get(); }

uint32_t UpdateMgr::SetPassSleep(uint32_t milliseconds) { return g_passSleep.exchange(milliseconds); }

void UpdateMgr::BeginFolderUpdate(FolderId folder)
{
    bool pinned = false;
    {
        // Bound to the list without opening it: a pinned list is one a window shows.
        ArticleListView view(ArticleList::MakeKey(folder), false, false);
        if (ArticleList* list = view.GetArticleList())
            pinned = list->IsPinned();
    }
    Trace(Format("[SPIN] Begin update folder=%lx UIViewOpen=%d", (unsigned long)folder, pinned ? 1 : 0));
    if (pinned)
        Get().Enter(folder, false);
}

void UpdateMgr::WaitForUpdate(FolderId folder)
{
    Trace(Format("[SPIN] Open wait for update folder=%lx", (unsigned long)folder));
    Enter(folder, true);
}

bool UpdateMgr::HasEntry(FolderId folder) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [folder](const Entry& e) { return e.folder == folder; });
}

void UpdateMgr::Done(FolderId folder)
{
    if (!wxThread::IsMain()) {
        // The entry list belongs to the UI thread; the wait loop runs posted calls.
        if (wxTheApp)
            wxTheApp->CallAfter([this, folder] { RemoveFolder(folder); });
        return;
    }
    RemoveFolder(folder);
}

void UpdateMgr::RemoveFolder(FolderId folder)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [folder](const Entry& e) { return e.folder == folder; }),
                    m_entries.end());
    Trace(Format("[SPIN] Done updating folder=%lx count=%u", (unsigned long)folder, (unsigned long)m_entries.size()));
}

void UpdateMgr::Enter(FolderId folder, bool wait)
{
    if (m_entries.empty())
        wait = true;
    m_entries.insert(m_entries.begin(), Entry{folder, wait});
    // An outer wait is running and waits for this folder too.
    if (!wait)
        return;

    Trace(Format("[SPIN] start spinning folder=%lx count=%u nested=%d", (unsigned long)folder,
                 (unsigned long)m_entries.size(), m_dialog ? 1 : 0));
    wxBeginBusyCursor();
    for (unsigned pass = 0; !m_entries.empty(); ++pass) {
        if (pass > kPassesBeforeWindow && !m_dialog) {
            Trace(Format("[SPIN] popping spinning window count=%u", (unsigned long)m_entries.size()));
            m_dialog = new UpdateDlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        }
        RunPendingEvents();
        wxMilliSleep(g_passSleep.load());
        if (pass % kStillSpinningEvery == 0 && !m_entries.empty()) {
            std::string text = Format("[SPIN] still spinning window count=%u", (unsigned long)m_entries.size());
            for (const Entry& e : m_entries)
                text += Format(" %lx", (unsigned long)e.folder);
            Trace(text);
        }
    }
    // Deleted at once rather than at idle time: the wait's caller may go on to open
    // windows of its own, and no event of this window is being handled here.
    delete m_dialog;
    m_dialog = nullptr;
    Trace("[SPIN] done spinning");
    wxEndBusyCursor();
}

void UpdateMgr::EndFolderUpdate(FolderId folder)
{
    {
        ArticleListView view(ArticleList::MakeKey(folder), false, false);
        ArticleList* list = view.GetArticleList();
        if (list && list->IsUpdating()) {
            list->EndUpdate();
            return;
        }
    }
    // No list is updating: only the wait's entries are left to go.
    Get().Done(folder);
}

void InstallUpdateMgr()
{
    SetFolderUpdateWaiter(&UpdateMgr::Get());
    // The header tasks begin and, when their merge never finished, end the updates.
    HeadersTaskServices services = GetHeadersTaskServices();
    services.beginFolderUpdate = [](FolderId folder) { UpdateMgr::BeginFolderUpdate(folder); };
    services.endFolderUpdate = [](FolderId folder) { UpdateMgr::EndFolderUpdate(folder); };
    SetHeadersTaskServices(services);
}
