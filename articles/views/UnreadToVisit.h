// Whether the next-unread commands would stop in a folder, answered without opening
// the folder's list: from the folder's unread count and, for the restricted commands
// (unread messages with a body only), from what the folder's list last reported of
// its unread messages with a body. The folder pane asks this of every folder it walks
// past, so loading each candidate's index here would make the walk as slow as opening
// every folder.
#pragma once

#include "store/Document.h"
#include "store/FolderMgr.h"

// The article lists report, whenever they count their rows, how many unread messages
// with a body the folder holds; Forget drops what is known (the folder was deleted,
// or its index changed without its list).
void NoteUnreadWithBody(FolderId folder, uint32_t count);
void ForgetUnreadWithBody(FolderId folder);
// -1 when the folder's lists have not reported it.
int64_t KnownUnreadWithBody(FolderId folder);

// The folder key's folder (word 2). No unread messages: false. Not restricted: true.
// Restricted: true when the folder's list reported an unread message with a body, or
// has reported nothing yet (the list pane then looks for itself).
bool HasUnreadToVisit(const DocKey& folderKey, bool restricted);
