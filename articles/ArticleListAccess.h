// What the message store and the repair reach of the article lists: the folder
// operations of ArticleListInterface and the FolderStoreAccess, each run over the
// folder's loaded data (ArticleListData) for the length of one call. One call runs at
// a time, so a folder is never loaded twice at once.
#pragma once

// Registers both with the store; called at start-up before the folder manager loads.
void InstallArticleLists();
// Takes them back (shut-down, tests).
void UninstallArticleLists();
