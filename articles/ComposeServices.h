// Starting a new message from a folder's list: the composition code sits above the
// article lists and registers itself here; without it nothing starts.
#pragma once

#include "store/FolderServices.h"

class FolderComposer {
public:
    virtual ~FolderComposer() = default;
    // Opens a new message addressed to the folder (its newsgroup or mail address).
    virtual void ComposeInFolder(FolderId folder) = 0;
};

FolderComposer* GetFolderComposer();
// Registers (not owned) and returns the previous one.
FolderComposer* SetFolderComposer(FolderComposer* composer);
