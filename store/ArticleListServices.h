// What the message store uses of the article lists: the message list of one folder
// (a document keyed by the folder's id), opened for each call through a temporary
// view and closed again when that view opened it. The article lists register their
// implementation at start-up; until then there is none, and the folder operations
// that need a folder's list do without it (a folder is then created, rebuilt or
// deleted in the folder list only).
//
// Lock order: the folder manager never holds its own lock while it calls these, so
// they may call it back on any thread; the lists call the folder manager (property
// updates, counters) only outside their own lock.
#pragma once

#include "store/FolderServices.h"

#include <cstdint>
#include <string>
#include <vector>

class GroupPropsBase;

// A range of article numbers read (an old store's read state).
struct OldRange {
    uint32_t first = 0;
    uint32_t last = 0;
    bool operator==(const OldRange&) const = default;
};
using OldRangeList = std::vector<OldRange>;

// How a folder's list and its stored folder information are initialised, for a
// folder rebuilt from its own files or converted from an old store.
struct ArticleListInit {
    std::string name;
    int32_t icon = 1;
    bool isNewsgroup = false;
    std::string newsgroup;
    uint16_t sortOrder = 60;
    uint32_t server = 0;     // the news server of a converted newsgroup
    OldRangeList ranges;     // its read article numbers
};

// The values of a folder's property record that the folder list keeps.
struct FolderPropValues {
    uint32_t scheme = 0;
    bool hasOwnIcon = false;
    int32_t icon = 0;
    bool isNewsgroup = false;
    bool ownTrainingSwitch = false;
    bool hasOwnTrainingValue = false;
    uint8_t trainingValue = 0;
    bool hasOwnDisplaySwitch = false;
    bool displaySwitch = false;
};

// The folder information a list keeps.
struct ArticleListFolderInfo : FolderPropValues {
    std::string name;
    std::string newsgroup;
    uint16_t sortOrder = 60;
    uint32_t counters[3] = {};
};

class ArticleListInterface {
public:
    virtual ~ArticleListInterface() = default;
    // Creates the folder's index and data files with the property record and the
    // sort order.
    virtual void CreateFolder(FolderId id, const GroupPropsBase& props, uint16_t sortOrder) = 0;
    // Stores a new name in the folder's property record; the list then reports the
    // change to FolderMgrX::UpdateFolderProps.
    virtual void RenameFolder(FolderId id, const std::string& name) = 0;
    // The same for a folder whose name the folder manager sets itself (no report
    // needed, but harmless).
    virtual void SetFolderName(FolderId id, const std::string& name) = 0;
    // The folder's property record in force (the defaults when the list cannot be
    // opened).
    virtual void GetGroupProps(FolderId id, GroupPropsBase& props) = 0;
    // Replaces and stores the record and applies it; then reports the folder's cached
    // values to FolderMgrX::UpdateFolderProps with saveFolderList.
    virtual bool SetGroupProps(FolderId id, const GroupPropsBase& props, bool saveFolderList) = 0;
    // Empties the list (rows, counters and sets, property record reset) and marks it
    // deleted.
    virtual void MarkDeleted(FolderId id) = 0;
    // Initialises the list and its stored folder information; returns the message
    // count and the two further counters.
    virtual void InitFolder(FolderId id, const ArticleListInit& init, uint32_t counters[3]) = 0;
    virtual void GetFolderInfo(FolderId id, ArticleListFolderInfo& info) = 0;
};

// The registered article lists; null before they registered.
ArticleListInterface* GetArticleLists();
// Registers (not owned) and returns the previous one.
ArticleListInterface* SetArticleLists(ArticleListInterface* lists);
