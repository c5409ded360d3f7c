// The folder manager: the one owner of the list of folders. Every mail folder and
// every subscribed newsgroup is a numbered store (FolderId); for each the manager
// keeps a small record that the program can ask without opening the folder, stored
// in "folders.dat" in the data directory.
//
// "folders.dat" is a partition file (magic "Fvek", version 2) whose partition 0 is a
// sequence of entries, one per folder, without count or terminator: a 32-byte record
// (little-endian; see EncodeFolderRecord) followed by two counted strings, the name
// and the newsgroup. The list is rewritten as a whole; the sort order and the
// counters of a folder are patched in place at the record's offset.
//
// Threads: one recursive lock guards the manager for the length of one operation.
// Any thread may ask; the UI thread makes structural changes. The manager never
// holds its lock while it calls the folder tree, a tree node, the document's views,
// the article lists, the filters, the address book, the classifier, the group
// directory or a window, and the article lists call it only after leaving their own
// lock: a merge thread that holds a list's lock while the UI thread holds the
// manager's would otherwise deadlock. It asks the scheme manager under its lock, so
// the scheme manager calls it only outside its own.
#pragma once

#include "base/CritSect.h"
#include "base/ModuleStatics.h"
#include "store/Document.h"
#include "store/ArticleListServices.h"
#include "store/FolderIcons.h"
#include "store/FolderServices.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class ParamsChangedEvent;
class PartitionFile;

// The special folders the manager caches: indexes of its role table.
enum SpecialFolderRole : int {
    SFR_Trash = 0,
    SFR_Outbox = 1,
    SFR_Inbox = 2,
    SFR_Junk = 3,
    SFR_SentFiling2 = 4,   // the filing folders of the default property record
    SFR_DraftFiling2 = 5,
    SFR_SentFiling1 = 6,
    SFR_DraftFiling1 = 7,
    SFR_Download = 8,
};

// How a record came to be.
enum FolderState : uint8_t {
    FOLDER_PLACEHOLDER = 0,  // a folder file exists, no record yet
    FOLDER_CONVERTED = 1,    // created by the conversion of an old store
    FOLDER_REBUILT = 2,      // rebuilt from the folder's own files
    FOLDER_LOADED = 3,       // read from "folders.dat" or created normally
};

// The default row of the message-list sort table.
inline constexpr uint16_t kDefaultSortOrder = 60;

struct FolderRec {
    FolderId id = 0;
    int32_t recordOffset = -1;  // of the 32-byte record in partition 0; -1 until written
    std::string name;
    std::string newsgroup;  // the subscribed newsgroup (named news plan); empty for mail
    uint32_t scheme = 0;
    bool hasOwnIcon = false;
    int32_t icon = 0;
    uint32_t counters[3] = {};  // message count, second and third counters
    FolderState state = FOLDER_PLACEHOLDER;
    bool isFolder = false;  // the old store's kind flags (converted entries only)
    bool subscribed = false;
    uint16_t sortOrder = kDefaultSortOrder;
    bool isNewsgroup = false;
    bool ownTrainingSwitch = false;
    bool hasOwnTrainingValue = false;
    uint8_t trainingValue = 0;
    bool hasOwnDisplaySwitch = false;
    bool displaySwitch = false;

    // Not stored.
    FolderTreeNode* treeNode = nullptr;
    int32_t oldStoreOrder = INT32_MAX;
    bool displayCached = false;
    const FolderIconEntry* displayIcon = nullptr;
    uint8_t displayTrainingValue = 0;
    bool displaySwitchOn = false;
};

inline constexpr uint32_t kFolderRecordSize = 32;
// Limits of the two strings of an entry when read back.
inline constexpr size_t kFolderNameMaxChars = 512;
inline constexpr uint32_t kFolderNameMaxBytes = 1536;

// The 32-byte record of an entry:
//   0 id, 4 own icon (-1: inherited), 8/12/16 the three counters, 20 sort order (16
//   bits), 22 is newsgroup, 23 own training switch, 24 own training value (255:
//   inherited), 25 scheme (32 bits, unaligned), 29 display switch (0 inherited, 1 own
//   and off, 2 own and on), 30 two zero bytes.
void EncodeFolderRecord(const FolderRec& rec, uint8_t out[kFolderRecordSize]);
// Takes the stored values of a record (id, icon, counters, sort order, flags, scheme
// and the own values) into rec; nothing else of rec changes.
void DecodeFolderRecord(const uint8_t in[kFolderRecordSize], FolderRec& rec);

// Each leading and each trailing white-space character of a folder name becomes "_".
std::string SanitizeFolderName(const std::string& name);
// Whether a folder may take the name: false with msgId 13846 when it holds ",", "/"
// or "\\", with 13862 when it begins or ends with white space. The empty name passes.
bool ValidateFolderName(const std::string& name, uint32_t& msgId);

// Results of FolderMgrX::Load.
enum FolderLoadResult : int {
    FOLDERS_LOADED = 0,
    FOLDERS_UPGRADE_DECLINED = 1,  // the start-up ends
    FOLDERS_CONVERTED = 2,         // loaded, and an old store was converted
};

// Names compared as the folder list compares them: ignoring case.
struct FolderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using FolderNameSet = std::set<std::string, FolderNameLess>;

class GroupPropsBase;

// What a folder's article list reports after storing the folder's property record:
// the values the folder manager keeps of it. The name and the newsgroup may be
// absent.
struct FolderPropsUpdate : FolderPropValues {
    std::optional<std::string> name;
    std::optional<std::string> newsgroup;
};

// Takes the values into the record (they show: its cached display goes).
void AssignPropValues(FolderRec& rec, const FolderPropValues& values);

// What a folder list shows of a folder.
struct FolderDisplayInfo {
    FolderId id = 0;
    std::string name;
    const FolderIconEntry* icon = nullptr;  // the effective icon: its bitmaps and texts
    uint32_t counters[3] = {};
    bool ownTrainingSwitch = false;
    uint8_t trainingValue = 0;
    bool displaySwitch = false;
};

class FolderMgrX {
public:
    // Opens "folders.dat" in the data directory and reads the icon views; on the
    // first start (no icon views stored) fills them from the default message views.
    FolderMgrX();
    ~FolderMgrX();
    FolderMgrX(const FolderMgrX&) = delete;
    FolderMgrX& operator=(const FolderMgrX&) = delete;

    // Takes the path separator from [Folders] UseForwardSlash; the main window
    // forwards every parameter change here.
    void OnParamsChanged(ParamsChangedEvent& event);
    // "/" or "\\": joins the names of a folder-tree path.
    static char GetPathSeparator();

    // The lock of every operation; the manager's own parts take it around FindRec.
    FCriticalSection& GetLock() { return m_lock; }
    // The record of the id, or null (id 0 never). Call it under the lock and keep the
    // record no longer than the lock.
    FolderRec* FindRec(FolderId id);
    bool FolderExists(FolderId id);
    size_t GetFolderCount();
    // 1 for an empty list; else one above the largest id, or, when the largest is
    // 0xFFFFFFFF, one below the smallest, or else the lowest free id above it.
    FolderId NewFolderId();

    // Adds a record built by the creation or the loading of a folder (the caller
    // allocated its id) and indexes its newsgroup. Returns the stored record; call it
    // under the lock.
    FolderRec& InsertRecord(FolderRec rec);
    // Reads the entries of "folders.dat" into the records that exist (the loader first
    // inserts a placeholder for every folder file): a placeholder takes the entry's
    // values and becomes FOLDER_LOADED; every record found takes the entry's offset.
    // Returns true when the list must be rewritten: an entry named an unknown folder
    // (it is dropped) or the list is damaged. A damaged list (a string that cannot be
    // read, an entry cut short) is read up to the damage and copied aside before
    // anything rewrites it; ReportDamagedFolderList then tells the user.
    bool ReadFolderList();
    // Tells the user once about a damaged list that ReadFolderList set aside, or could
    // not set aside; call it without the lock.
    void ReportDamagedFolderList();
    // Reads the cached special folders (Trash, Outbox, Inbox, Junk) from their
    // parameters.
    void ReadCachedRoles();
    // Ends the loading: counter updates are taken from now on.
    void MarkLoaded();
    bool IsLoaded();

    // Rewrites "folders.dat" as a whole; the records take their new offsets once the
    // new file is in place. A write error (record file or commit) passes out with the
    // list and the old file unchanged. A damaged list that could not be copied aside
    // is not replaced: the copy is tried again, and its failure raised.
    void WriteFolderList();
    // Announces a change of the folder list to the parameter listeners (pseudo
    // parameter 805) and rewrites the list.
    void SaveFolders();

    // Stores the order and patches it in place when it changed; announces it in any
    // case.
    void SetSortOrder(FolderId id, uint16_t order);
    void SetAllSortOrders(uint16_t order);
    // The article list's new counters (after loading): stored and patched in place when
    // they changed; the folder's tree node is told when they changed, when forced and
    // always for the Outbox. Call it on the UI thread: tree nodes live there.
    void UpdateCounters(FolderId id, uint32_t count, uint32_t second, uint32_t third, bool force);

    // Stores the folder's tree node (null detaches it) and copies its counters out;
    // false when the folder is unknown.
    bool AttachTreeNode(FolderId id, FolderTreeNode* node, uint32_t counters[3]);
    // An unknown folder gives id 0 and the generic icon. The icon, training value and
    // display switch a folder does not keep itself come from its scheme; the result
    // is cached until the scheme or the folder's own values change.
    FolderDisplayInfo GetFolderDisplayInfo(FolderId id);
    // Forgets every cached display (the schemes changed).
    void InvalidateDisplayInfo();

    // The folders subscribed to the newsgroup (ignoring case), in newsgroup order.
    void FindFoldersByNewsgroup(const std::string& newsgroup, std::vector<FolderId>& ids);
    FolderId FolderByNewsgroup(const std::string& newsgroup);

    // The message view that folders with the icon open with (icon 0 counts as 1; 0
    // above 9); setting one writes all nine to [Browser] MessageViews.
    uint32_t GetIconView(uint32_t icon);
    void SetIconView(uint32_t icon, uint32_t viewId);

    // Appends name, record offset and counters of up to 20 folders: varying input of
    // the program's unique-name generator.
    void AppendFingerprint(std::string& text);
    bool WasConverted();
    // The shut-down step: nothing to do, "folders.dat" stays open until exit.
    void Close() {}

    // ---- Creating, renaming, updating and deleting folders ----
    // Creates the folder's store with the property record (its name sanitized) and
    // the sort order, adds it to the list, rewrites the list and announces the change.
    FolderId CreateFolder(const GroupPropsBase& props, uint16_t sortOrder);
    // The creation without rewriting the list or announcing it: the loader's, and a
    // run that makes many folders and writes the list once at its end.
    FolderId CreateFolderRecord(const GroupPropsBase& props, uint16_t sortOrder);
    // The article list's report of a stored property record (after loading): keeps
    // the values, patches or rewrites the list when save is set, and has the tree
    // node refreshed when the name, the display or the newsgroup changed (not while
    // the folder is being renamed: the tree's rename refreshes it). False for an
    // unknown folder or when nothing changed.
    bool UpdateFolderProps(FolderId id, const FolderPropsUpdate& values, bool save);
    // Stores the new name and has the article list rename the folder; with save, the
    // folder list is saved.
    void RenameFolder(FolderId id, const std::string& newName, bool save);
    // Deletes the folders in list order: offers to delete each one's attachment
    // directory, removes the references the address book, the folder classifier and
    // the filters keep to it, empties its list and drops its record. The tree nodes
    // of the deleted folders are appended to nodes for the tree to remove. A Cancel
    // stops the whole operation; what was deleted until then stays deleted.
    void DeleteFolders(const std::vector<FolderId>& ids, std::vector<FolderTreeNode*>& nodes);
    // Files in the directory and all its subdirectories; a link counts as a file.
    static uint32_t CountFilesInTree(const std::string& directory);
    // Deletes the directory tree under a progress window: 5103 when it is gone, 5101
    // when the window was cancelled, else the answer to the question what to do
    // (5103 go on, 5104 keep the folder, 5101 stop).
    static int DeleteAttachmentDir(const std::string& directory, uint32_t fileCount, bool moreFollow);

    // ---- Loading ----
    // Rebuilds the folder list at start-up from the folder files, "folders.dat" and,
    // once, an old store, which it offers to upgrade first.
    FolderLoadResult Load();
    // [Groups] Upgraded is off and "GROUPS.DAT" and "GROUPS.IDX" both exist.
    bool NeedsConversion();
    // Names a placeholder or a record without a name (a placeholder's folder is first
    // initialised from its own files), unique among the names in use, and adds the
    // name to them.
    void RecoverRecord(FolderRec& rec, FolderNameSet& namesInUse);

    // ---- Special folders and look-ups (store/RoleFolders.cpp, FolderLookup.cpp) ----
    // Roles 0 to 8 (SpecialFolderRole; 4 to 7 the filing folders of the default
    // property record, 8 Download); any other role gives 0.
    FolderId GetSpecialFolder(int role);
    // The id is not checked. Property records and the article lists are reached
    // outside the manager's lock.
    void SetSpecialFolder(int role, FolderId id);
    // 0 for an unknown folder; for the roles other than 0, 4 and 6 also for the Trash.
    FolderId CheckRoleFolder(int role, FolderId id);
    std::string GetSpecialFolderName(int role);
    std::string GetSpecialFolderPath(int role);
    DocKey GetSpecialFolderKey(int role);
    FolderId FolderOrSpecial(int role, FolderId id);
    bool IsUserFolder(FolderId id);
    bool IsUserOrTrashFolder(FolderId id);
    bool HasFolderBesidesTrash();
    // Which Trash parameters apply to messages deleted from the folder (bit 0 group
    // headers, 1 group messages, 2 folder messages, 3 out-box messages).
    uint32_t GetTrashSaveMask(FolderId id, bool invert, bool& isTrash);

    std::string GetFolderName(FolderId id);
    FolderTreeNode* GetFolderTreeNode(FolderId id);
    std::string GetFolderPath(FolderId id);
    FolderId FolderByName(const std::string& name);
    FolderId FolderByPath(const std::string& path);
    FolderId FolderByPathParts(const std::vector<std::string>& names);
    static void SplitFolderPath(const std::string& path, std::vector<std::string>& parts);
    // Eight hexadecimal digits of an existing folder's id, else a folder name.
    FolderId FindFolder(const std::string& ref);
    std::string GetFolderPathForRef(const std::string& ref);
    bool IsNewsgroupFolder(FolderId id);
    std::string GetNewsgroup(FolderId id);
    bool GetTrainingSwitch(FolderId id);
    bool SetTrainingSwitch(FolderId id, bool on);
    // Mode 0 every folder, 1 converted folders and subscribed groups, 2 converted
    // unsubscribed groups; special folders follow in their role order. True when any
    // folder was taken.
    bool AddMissingFoldersToTree(FolderNodeSet& tree, int mode, std::vector<FolderId>* rebuilt);
    void ForEachFolder(const std::function<void(FolderId)>& visitor);
    // The stored order; an order by deletion date is shown by date outside the Trash
    // and the Junk folder.
    uint16_t GetSortOrder(FolderId id);

private:
    struct NewsgroupLess {
        bool operator()(const FolderRec* a, const FolderRec* b) const;
    };
    using NewsgroupIndex = std::multiset<const FolderRec*, NewsgroupLess>;

    void LoadIconViews();
    void StoreIconViews();
    void RemoveFromNewsgroupIndex(const FolderRec* rec);
    void FillDisplayCache(FolderRec& rec);
    void WriteInPlace(const FolderRec& rec, uint32_t at, const void* data, uint32_t n);

    std::unordered_map<FolderId, FolderRec> m_folders;
    NewsgroupIndex m_newsgroups;
    bool m_converted = false;
    std::unique_ptr<PartitionFile> m_file;
    FolderId m_cacheId = 0;
    FolderRec* m_cacheRec = nullptr;  // null: the cache is empty
    FolderId m_roles[4] = {};
    uint32_t m_iconViews[FolderIconPool::kCount] = {};
    FCriticalSection m_lock;
    bool m_loaded = false;
    FolderId m_renaming = 0;  // the folder whose rename is in progress
    // A damaged list read in part: the copy kept of it, or the error that kept the
    // copy from being made (the list is then not rewritten); told to the user once.
    bool m_listDamaged = false;
    bool m_listDamageTold = false;
    std::string m_listCopy;
    uint32_t m_listCopyError = 0;

    bool SetDamagedListAside();

    void CheckCachedRoles();
    void ConvertOldStore();
    bool CreateMissingSpecialFolders();
};

// The program's folder manager, created on first use (on the UI thread at start-up).
FolderMgrX* GetFolderMgr();
// Whether it was created (asking without creating it).
bool FolderMgrExists();

// "%08lX" of the id: the name of the folder's files and its reference text.
std::string FormatHex8(FolderId id);
