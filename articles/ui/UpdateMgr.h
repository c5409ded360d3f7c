// The wait for folder updates on the UI thread. While new headers are merged into a
// folder, the folder's list is not to be read there: UpdateMgr keeps the folders whose
// update runs, and a UI operation that needs one of them waits with a busy cursor in
// a loop that keeps window events flowing (so the update's own finishing step, posted
// to the UI thread, runs inside the wait) and, after about a second, an "updating"
// window that the user cannot dismiss. Each step is traced to the start log with a
// "[SPIN]" prefix.
//
// The entry list is touched on the UI thread only: a Done from another thread is
// posted there.
#pragma once

#include "articles/headers/FolderUpdateWait.h"

#include <cstdint>
#include <memory>
#include <vector>

class UpdateDlg;

class UpdateMgr : public FolderUpdateWaiter {
public:
    UpdateMgr();
    ~UpdateMgr() override;
    UpdateMgr(const UpdateMgr&) = delete;
    UpdateMgr& operator=(const UpdateMgr&) = delete;

    // The program's one manager, made on first use.
    static UpdateMgr& Get();

    // On the UI thread, when a folder's update begins: when a window holds the
    // folder's list pinned, the folder is entered (the first entry waits at once).
    static void BeginFolderUpdate(FolderId folder);
    // On the UI thread, for an update whose merge never finished (its task went
    // first): the folder's list stops updating and the wait lets go of the folder.
    static void EndFolderUpdate(FolderId folder);

    // ArticleList::Open on the UI thread while the folder updates.
    void WaitForUpdate(FolderId folder) override;
    // The folder's update has ended: every entry of the folder goes. From another
    // thread the removal is posted to the UI thread.
    void Done(FolderId folder) override;
    // Puts the folder at the front of the entries; waits (until no entry is left)
    // when asked or when the list was empty.
    void Enter(FolderId folder, bool wait);

    size_t GetEntryCount() const { return m_entries.size(); }
    bool HasEntry(FolderId folder) const;
    // The updating window while one is shown.
    UpdateDlg* GetDialog() const { return m_dialog; }

    // The pause of each pass of the wait (250 ms); tests shorten it.
    static uint32_t SetPassSleep(uint32_t milliseconds);

private:
    struct Entry {
        FolderId folder;
        bool wait;
    };
    void RemoveFolder(FolderId folder);

    std::vector<Entry> m_entries;  // newest first
    UpdateDlg* m_dialog = nullptr;
};

// Registers the program's UpdateMgr as the folder update waiter and the header
// tasks' way to begin and end folder updates (start-up).
void InstallUpdateMgr();
