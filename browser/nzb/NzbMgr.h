// Importing NZB files into folders. Requests (a list of paths and a target folder)
// come from File > Import NZB Files..., from nzbfile: links and from files dropped on
// a folder; they wait in the manager's queue, which runs at idle time on the UI
// thread. An import reads the files (articles/nzb/NzbFile.h), lets the user check the
// options (NzbOptionsDlg, browser/nzb/NzbDialogs.h), finds or makes the folders of
// the entries' newsgroups, adds each entry as a row, and marks or fetches it by the
// retrieve mode. A request that arrives while the options dialog of a running import
// is open joins that import: its entries appear in the open dialog.
//
// The options are the [NZB] parameters (734 to 745); a folder's own NZB settings are
// its properties' retrieve mode (682), extension filter (684) and patterns.
#pragma once

#include "articles/nzb/NzbFile.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ArticleList;
class GroupPropsBase;
class IdleFunctor;
class ListSet;
class NzbOptionsDlg;

// What an imported entry triggers.
enum NzbRetrieveMode : int {
    NZB_ADD_ONLY = 0,        // the row is only added
    NZB_MARK = 1,            // marked for retrieval
    NZB_RETRIEVE = 2,        // its body is fetched
    NZB_RETRIEVE_FIRST = 3,  // fetched ahead of other queued retrievals
};

struct NzbRetrieveSettings {
    int mode = NZB_ADD_ONLY;
    bool filterByExtension = false;
    std::string extensions;

    // A folder's settings from its (resolved) properties.
    static NzbRetrieveSettings FromProps(const GroupPropsBase& props);
};

// Where the entries of one newsgroup go.
struct NzbFolderInfo {
    std::string group;
    FolderId folder = 0;  // 0 while none exists
    NzbRetrieveSettings settings;
};

// Newsgroup name (ignoring case) -> folder info, and the infos in the order added.
class NzbFolderMap {
public:
    // Makes a newsgroup folder for a group and returns it (0 when none was made):
    // the desks' own subscription unless a test sets another.
    using FolderMaker = std::function<FolderId(const std::string& group)>;
    static FolderMaker SetFolderMaker(FolderMaker maker);

    // The group's info: one in the map, else one made for the folder named like the
    // group (when existingOnly, only when there is such a folder).
    NzbFolderInfo* Lookup(const std::string& group, bool existingOnly);
    // The entry's info: of its first group that has a folder, else of its first
    // group; none for an entry without groups.
    void ResolveFolder(NzbFileEntry& entry);
    // Makes the folders of the infos without one, in ascending order of the names.
    void CreateMissingFolders();
    // The distinct folders of the infos in the order added, the default folder in
    // place of an info without one.
    std::vector<FolderId> CollectTargetFolders(FolderId defaultFolder) const;
    const std::vector<NzbFolderInfo*>& Infos() const { return m_order; }

private:
    std::map<std::string, std::unique_ptr<NzbFolderInfo>> m_map;
    std::vector<NzbFolderInfo*> m_order;
};

// The options of one import.
class NzbImportOptions {
public:
    // From the [NZB] parameters; target is the request's folder (0: none).
    static NzbImportOptions Load(FolderId target, bool prompted);

    // The options dialog decides over the folders' own settings only while it runs.
    bool UseOverride() const { return override && prompted; }
    // The default folder (an unknown one is the Inbox) and its settings.
    void SetDefaultFolder(FolderId folder);
    // Into the [NZB] parameters: the folder choices only when no target was given,
    // the override switch always, its settings only while it is on.
    void Save() const;

    bool UsesDefaultFolder(const NzbFileEntry& entry) const;
    FolderId TargetOf(const NzbFileEntry& entry) const;
    bool BelongsTo(const NzbFileEntry& entry, FolderId folder) const { return TargetOf(entry) == folder; }
    // The settings in force for the entry, and the mode they give its subject.
    const NzbRetrieveSettings& SettingsOf(const NzbFileEntry& entry) const;
    int GetRetrieveMode(const NzbFileEntry& entry) const;

    bool prompted = false;
    bool targetGiven = false;
    bool useNewsgroup = false;
    bool createFolder = false;
    FolderId defaultFolder = 0;
    NzbRetrieveSettings defaultSettings;
    bool override = false;
    NzbRetrieveSettings overrideSettings;
};

// The pattern [NZB] ExtensionRegex makes of one extension: its one "%.32s" replaced
// by at most 32 characters of the piece. A value with any other '%' is not used: the
// default pattern stands in.
std::string NzbExtensionPattern(const std::string& piece);
// Whether the subject (lower-cased) matches any of the extensions (blanks, commas
// or tabs between them, each a regular expression).
bool NzbMatchesExtensions(const char* subject, const std::string& extensions);

// Adds the entry to the list as a row, marked for retrieval with mode 1; with modes 2
// and 3 the row joins the set and first becomes whether it is mode 3. The mode.
int AddNzbEntryToList(ArticleList& list, const NzbFileEntry& entry, const NzbImportOptions& options,
                      ListSet& retrieve, bool& first);

class NzbMgrX {
public:
    struct Request {
        std::vector<std::string> paths;
        FolderId target = 0;
    };

    static NzbMgrX& Get();
    NzbMgrX();
    ~NzbMgrX();
    NzbMgrX(const NzbMgrX&) = delete;
    NzbMgrX& operator=(const NzbMgrX&) = delete;

    void QueueImport(const std::vector<std::string>& paths, FolderId target);
    // At idle time: runs the queue; never asks for more idle time.
    bool OnIdle();
    // Takes requests while no import runs, or while the running one's options dialog
    // is open (they join it).
    void ProcessQueue();
    void Import(const std::vector<std::string>& paths, FolderId target);

    bool IsBusy() const { return m_busy; }
    bool IsDialogOpen() const { return m_dialogOpen; }
    size_t QueuedRequests() const { return m_queue.size(); }
    NzbOptionsDlg* GetOptionsDialog() const { return m_dialog; }
    NzbImportData* GetImportData() const { return m_data.get(); }

private:
    // The queue's idle work: only registered while requests wait.
    std::unique_ptr<IdleFunctor> m_idle;
    std::deque<Request> m_queue;
    bool m_busy = false;
    bool m_dialogOpen = false;
    std::shared_ptr<NzbImportData> m_data;
    std::shared_ptr<NzbFolderMap> m_map;
    NzbOptionsDlg* m_dialog = nullptr;
};

// The entry point of the other windows: queues the files for import into the target
// folder (0: where the options say) and wakes the idle processing.
void QueueNzbImport(const std::vector<std::string>& paths, FolderId target);
