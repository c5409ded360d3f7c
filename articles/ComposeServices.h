// Starting a new message from a folder's list: the composition code sits above the
// article lists and registers itself here; without it nothing starts.
#pragma once

#include "store/FolderServices.h"

class FolderComposer {
public:
    virtual ~FolderComposer() = default;
    // Opens a new article (or with mail a new e-mail) started in the folder: its
    // properties give the persona, and an article the folder's newsgroup.
    virtual void ComposeInFolder(FolderId folder, bool mail) = 0;
};

FolderComposer* GetFolderComposer();
// Registers (not owned) and returns the previous one.
FolderComposer* SetFolderComposer(FolderComposer* composer);
