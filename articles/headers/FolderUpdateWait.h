// The wait for a folder update: while new headers are merged into a folder, its list
// must not be read on the UI thread. The waiting itself (a busy cursor, a loop that
// keeps window events flowing, an "updating" window) belongs to the user interface,
// which registers it; without one nothing waits.
#pragma once

#include "store/FolderServices.h"

class FolderUpdateWaiter {
public:
    virtual ~FolderUpdateWaiter() = default;
    // Called on the UI thread by a list's Open while its folder is updating; returns
    // when every update registered has ended.
    virtual void WaitForUpdate(FolderId folder) = 0;
    // The folder's update has ended.
    virtual void Done(FolderId folder) = 0;
};

FolderUpdateWaiter* GetFolderUpdateWaiter();
// Registers (not owned) and returns the previous one.
FolderUpdateWaiter* SetFolderUpdateWaiter(FolderUpdateWaiter* waiter);
