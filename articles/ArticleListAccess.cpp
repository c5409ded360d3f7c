/*
 * Carries out folder operations on article lists by folder id and connects the list code to the
 * services that call it. Nearly all operations go through one helper, which opens the folder's
 * list, takes its lock and hands the loaded data to a short piece of work. One shared object
 * serves two interfaces. Installing publishes it together with the factories and openers other
 * code calls through, so that has to happen before those callers run; uninstalling withdraws them.
 */
#include "articles/ArticleListAccess.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/folder/FolderMailList.h"
#include "articles/folder/FolderStore.h"
#include "articles/folder/FragmentFolderSet.h"
#include "articles/headers/NewArticlesBuf.h"
#include "sessions/GetMail.h"
#include "store/ArticleListServices.h"
#include "store/BlkFile.h"
#include "store/GroupProps.h"

namespace articlelistaccess {

class ArticleLists : public ArticleListInterface, public FolderStoreAccess {
public:
    void CreateFolder(FolderId id, const GroupPropsBase& props, uint16_t sortOrder) override
    {
        Use(id, [&](ArticleListData& data) {
            data.EnsureFiles();
            // One byte holds the sort order, so a value above 255 keeps just its low byte: 258 is
            // stored as 2.
            data.GetHeaderRecord().bytes[16] = uint8_t(sortOrder);
            data.SetPropsAndValue(props, data.GetHeaderRecord().bytes[17]);
            // Opening the new list registered the defaults it starts from: the folder
            // list takes the record's values (a subscribed group is a newsgroup
            // folder at once, so its header retrieval can be queued).
            data.RegisterProps(false);
        });
    }

    void RenameFolder(FolderId id, const std::string& name) override
    {
        Use(id, [&](ArticleListData& data) {
            data.SetName(name);
            data.Save();
            data.RegisterProps(false);
        });
    }

    // Unlike RenameFolder, this saves the name without registering the properties again, so the
    // folder list is not updated from here.
    void SetFolderName(FolderId id, const std::string& name) override
    {
        Use(id, [&](ArticleListData& data) {
            data.SetName(name);
            data.Save();
        });
    }

    void GetGroupProps(FolderId id, GroupPropsBase& props) override
    {
        try {
            Use(id, [&](ArticleListData& data) { data.GetGroupProps(props, false); });
        } catch (const std::exception&) {
            // Reached when opening the list or reading it throws. The assignment replaces the
            // whole object, so nothing from a half-finished read is left in it.
            props = BuildFolderProps(id);
        }
    }

    bool SetGroupProps(FolderId id, const GroupPropsBase& props, bool saveFolderList) override
    {
        bool changed = false;
        Use(id, [&](ArticleListData& data) { changed = data.SetGroupProps(props, saveFolderList); });
        return changed;
    }

    void MarkDeleted(FolderId id) override
    {
        Use(id, [&](ArticleListData& data) { data.Reset(); });
    }

    void InitFolder(FolderId id, const ArticleListInit& init, uint32_t counters[3]) override
    {
        // Merges the old ranges one at a time, so they may overlap and come in any order: 1 to 5
        // and 4 to 9 become 1 to 9. No ranges leave the list empty. This is done before Use, so
        // the list's lock is not held meanwhile.
        RangeList numbers;
        for (const OldRange& range : init.ranges) {
            RangeList one(range.first, range.last), joined;
            joined.SetUnionClipped(numbers, one, 0, RangeList::kMax, true);
            numbers = std::move(joined);
        }
        Use(id, [&](ArticleListData& data) {
            // The sort order is written only if the data takes folder info, while SetFolderInfo is
            // called either way. The caller's counters must point to three values.
            if (data.TakesFolderInfo())
                data.GetHeaderRecord().bytes[16] = uint8_t(init.sortOrder);
            data.SetFolderInfo(init.name, uint32_t(init.icon), init.isNewsgroup, init.newsgroup, false, 0, init.server,
                               numbers, counters[0], counters[1], counters[2]);
        });
    }

    void GetFolderInfo(FolderId id, ArticleListFolderInfo& info) override
    {
        Use(id, [&](ArticleListData& data) {
            // Filled first as a local, so if opening or reading throws, the caller's info is left
            // as it was.
            ArticleListDataInfo own;
            data.GetFolderInfo(own);
            info.name = own.name;
            info.newsgroup = own.newsPlanName;
            info.sortOrder = own.sortCode;
            info.counters[0] = own.rowCount;
            info.counters[1] = own.unreadCount;
            info.counters[2] = own.retrievalCount;
            info.scheme = own.s1;
            info.hasOwnIcon = own.s2;
            info.icon = int32_t(own.s3);
            info.isNewsgroup = own.s4;
            info.ownTrainingSwitch = own.s5;
            info.hasOwnTrainingValue = own.s6;
            info.trainingValue = uint8_t(own.s7);
            info.hasOwnDisplaySwitch = own.s8;
            info.displaySwitch = own.s9;
        });
    }

    void Run(FolderId id, const std::function<void(FolderStore&)>& work) override
    {
        // The store is lent for the call: work runs with the list open and locked, and must not
        // keep the reference after it returns.
        Use(id, [&](ArticleListData& data) {
            data.EnsureFiles();
            work(data);
        });
    }

    // Does not go through Use, because asking must not load a list that is closed. Null means that
    // the list is not open or that it holds no data.
    BlkFile* GetOpenDataFile(FolderId id) override
    {
        DocKey key = ArticleList::MakeKey(id);
        if (!DocMgrX::Get()->IsDocumentOpen(key))
            return nullptr;
        // A view holds the list while it is asked (never under the index lock, which
        // is taken before a list's lock and never after it). The file stays valid as
        // long as an opener keeps the list loaded.
        ArticleListView view(key, false, false);
        ArticleList* list = view.GetArticleList();
        ArticleListLock lock(*list);
        return list->GetData() ? &list->GetData()->GetDataFile() : nullptr;
    }

private:
    // Opens the folder's list for the call (sharing the data of a list that is open
    // already) and runs work under its lock; the last close saves what changed.
    template <class Work>
    void Use(FolderId id, Work work)
    {
        // The view is declared before the lock, so on leaving, also by an exception, the lock is
        // released first and the list is closed after it.
        ArticleListView view(ArticleList::MakeKey(id), true, false);
        ArticleList* list = view.GetArticleList();
        ArticleListLock lock(*list);
        work(*list->GetData());
    }
};

ArticleLists& Lists()
{
    // Built on first use and the same object from then on; UninstallArticleLists relies on that
    // when it compares addresses.
    static ArticleLists lists;
    return lists;
}

} // namespace articlelistaccess

void InstallArticleLists()
{
    // Reads the current services, changes one member and writes them back, so that the other
    // members keep what was set elsewhere.
    HeadersTaskServices headers = GetHeadersTaskServices();
    headers.makeBuffer = [](TaskBase* task, FolderId folder, uint32_t kind) -> std::unique_ptr<NewHeadersBuffer> {
        return std::make_unique<NewArticlesBufX>(task, folder, kind);
    };
    SetHeadersTaskServices(headers);
    SetArticleLists(&articlelistaccess::Lists());
    SetFolderStoreAccess(&articlelistaccess::Lists());
    SetMailFolderOpener(&OpenMailFolder);
    SetMailFragmentCollectorFactory(&MakeMailFragmentCollector);
    InstallMessageTransfer();
    InstallRowJoiner();
}

void UninstallArticleLists()
{
    // Withdrawn only if still ours: an object registered by someone else since then stays. The
    // mail folder opener and the collector factory below are cleared without such a check.
    if (GetArticleLists() == &articlelistaccess::Lists())
        SetArticleLists(nullptr);
    if (GetFolderStoreAccess() == &articlelistaccess::Lists())
        SetFolderStoreAccess(nullptr);
    SetMailFolderOpener(nullptr);
    HeadersTaskServices headers = GetHeadersTaskServices();
    headers.makeBuffer = nullptr;
    SetHeadersTaskServices(headers);
    SetMailFragmentCollectorFactory(nullptr);
    UninstallMessageTransfer();
    UninstallRowJoiner();
}
