// What the message store and the repair reach of the article lists: the folder
// operations of ArticleListInterface and the FolderStoreAccess, each run over the
// folder's loaded data through its list document, opened for the length of one call
// (a list open already is shared, never loaded twice) and under the list's lock.
#pragma once

// Registers both with the store; called at start-up before the folder manager loads.
void InstallArticleLists();
// Takes them back (shut-down, tests).
void UninstallArticleLists();
