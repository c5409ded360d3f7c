/*
 * Runs single operations on a folder's list through OpenList, whose view closes when the call
 * ends. Reads and plain property changes pass straight to the list, while merging, purging,
 * compacting and repairing hold the list's lock over several steps. Those last three make sure of
 * the data files before they start work. The new-mail alert is separate: one function pointer for
 * the whole program, swapped by its setter.
 */
#include "articles/FolderEntryPoints.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/folder/FolderMaint.h"
#include "articles/folder/FolderRepair.h"
#include "articles/folder/FolderStore.h"

namespace folderentrypoints {

NewMailAlertFn g_clearAlert = nullptr;

// The list of the key, opened for the call (or shared with its other openers).
class OpenList {
public:
    // The reference from List() is good only while this object lives, so callers hold it in a
    // local declared ahead of any lock.
    explicit OpenList(const DocKey& key) : m_view(key, true, false) {}
    ArticleList& List() { return *m_view.GetArticleList(); }

private:
    ArticleListView m_view;
};

} // namespace folderentrypoints

int32_t GetFolderMessageCount(FolderId folder)
{
    const DocKey key = ArticleList::MakeKey(folder);
    if (!DocMgrX::Get()->IsDocumentOpen(key))
        return ArticleListData::ReadRowCountFromFile(folder);
    folderentrypoints::OpenList open(key);
    return open.List().GetRowCount();
}

GroupPropsBase GetFolderProps(const DocKey& listKey, bool resolve)
{
    folderentrypoints::OpenList open(listKey);
    GroupPropsBase props;
    open.List().GetGroupProps(props, resolve);
    return props;
}

bool SetFolderProps(const DocKey& listKey, const GroupPropsBase& props)
{
    folderentrypoints::OpenList open(listKey);
    return open.List().SetGroupProps(props, true);
}

bool MergeFolderProps(const DocKey& listKey, const GroupPropsBase& props)
{
    folderentrypoints::OpenList open(listKey);
    ArticleList& list = open.List();
    // Held from reading the record to storing it, so that no change made in between is
    // overwritten.
    ArticleListLock lock(list);
    GroupPropsBase merged;
    // Read unresolved; otherwise inherited values would be stored as the list's own.
    list.GetGroupProps(merged, false);
    // Flag 0 marks a group that props sets itself. Groups with another flag keep what the list
    // had, flag included.
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        if (props.GetGroupFlag(g) == 0) {
            merged.CopyGroup(g, props);
            merged.SetGroupFlag(g, 0);
        }
    // Flags lie 2 bytes apart and references 4, so entry 3 has its flag at offset 6 and its
    // reference at 12.
    for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
        if (props.Get16(GP_IDENTITY_FLAGS + 2 * i) == 0) {
            merged.Set16(GP_IDENTITY_FLAGS + 2 * i, 0);
            merged.Set32(GP_IDENTITY_REFS + 4 * i, props.Get32(GP_IDENTITY_REFS + 4 * i));
        }
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        if (props.Get16(GP_INTRO_FLAGS + 2 * i) == 0) {
            merged.Set16(GP_INTRO_FLAGS + 2 * i, 0);
            merged.introStrings[i] = props.introStrings[i];
        }
    // Fields are matched by name: a match is replaced whole, a new name is added, and fields that
    // only the list has stay. Entries in other states are passed over.
    for (const HeaderFieldEntry& entry : props.headerFields) {
        if (entry.state != HeaderFieldEntry::OWN && entry.state != HeaderFieldEntry::OWN_AND_INHERITED)
            continue;
        if (HeaderFieldEntry* own = merged.FindHeaderField(entry.name))
            *own = entry;
        else
            merged.AddHeaderField(entry);
    }
    return list.SetGroupProps(merged, true);
}

bool HasUnreadInView(const DocKey& listKey, bool newBodiesOnly)
{
    folderentrypoints::OpenList open(listKey);
    return open.List().HasUnreadInView(newBodiesOnly);
}

void MarkFolderRead(const DocKey& listKey, bool read)
{
    // The list clears the new-mail alert itself when marking read.
    folderentrypoints::OpenList open(listKey);
    open.List().SetReadAll(read);
}

void ClearNewMailAlert()
{
    if (folderentrypoints::g_clearAlert)
        folderentrypoints::g_clearAlert();
}

NewMailAlertFn SetNewMailAlertClearer(NewMailAlertFn clear)
{
    // The old function is returned so that a caller can restore it; setting null turns the alert
    // call off.
    NewMailAlertFn previous = folderentrypoints::g_clearAlert;
    folderentrypoints::g_clearAlert = clear;
    return previous;
}

bool PurgeFolder(const DocKey& listKey, ProgressWindow& progress)
{
    folderentrypoints::OpenList open(listKey);
    ArticleList& list = open.List();
    ArticleListLock lock(list);
    ArticleListData& data = *list.GetData();
    data.EnsureFiles();
    // The records were renumbered below the list: its views start again.
    const bool removed = Purge(data, progress);
    if (removed) {
        list.NotifyAll();
        list.UpdateFolderCounts(false);
    }
    return removed;
}

void CompactFolder(FolderId folder, ProgressWindow& progress)
{
    folderentrypoints::OpenList open(ArticleList::MakeKey(folder));
    ArticleList& list = open.List();
    ArticleListLock lock(list);
    ArticleListData& data = *list.GetData();
    data.EnsureFiles();
    // Views and folder counts are left alone here, unlike after a purge or repair.
    Compress(data, progress);
}

bool RepairFolder(FolderId folder, RepairRunContext& run)
{
    folderentrypoints::OpenList open(ArticleList::MakeKey(folder));
    ArticleList& list = open.List();
    ArticleListLock lock(list);
    ArticleListData& data = *list.GetData();
    data.EnsureFiles();
    // Not a recursion: the first argument is the list's data, which selects the overload that does
    // the repair.
    const bool repaired = RepairFolder(data, run);
    if (repaired) {
        list.NotifyAll();
        list.UpdateFolderCounts(false);
    }
    return repaired;
}

void GetFolderFileUsage(FolderId folder, uint64_t& total, uint64_t& used, uint64_t& compact)
{
    // GetFolderUsage needs a place for the block size, which is not passed on.
    uint32_t blockSize = 0;
    GetFolderUsage(folder, total, used, blockSize, &compact);
}
