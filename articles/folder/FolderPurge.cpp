/*
 * Purges a folder in one pass over a copy of its index records. Each row's fate follows from the
 * rule group that applies and the row's marks; survivors are packed towards the front while a map
 * notes where each old row went. When rows were deleted, the index is rewritten first, their
 * blocks are freed next and the store learns of the moved rows last. Freeing blocks before the
 * rewrite would leave an index naming space that another message could take.
 */
#include "articles/folder/FolderMaint.h"

#include "articles/folder/FolderStore.h"
#include "base/AbsDate.h"
#include "base/ProgressHook.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <vector>

bool Purge(FolderStore& store, ProgressWindow& progress)
{
    int32_t n = store.GetRecordCount();
    if (n <= 0)
        return false;
    progress.SetRange(uint32_t(n));
    PurgeRules props = store.GetPurgeRules();
    if (!props.purgeNews && !props.purgeMail && !props.purgeSent) {
        progress.Advance(uint32_t(n));
        return false;
    }
    RequireConsistentData(store);
    const int64_t now = AbsDate::NowUtc().ToTimeT();
    const PurgeGroupRules unreadRules = props.ForUnread(now);
    const PurgeGroupRules readRules = props.ForRead(now);

    std::vector<ArticleRec> recs(size_t(n) + 1);
    recs[0] = store.GetHeaderRecord();
    ReadIndexRecords(store, recs.data() + 1, n);
    FolderRowSets& sets = store.GetSets();

    // Old row to new row, -1 for a deleted one: if the second of four rows goes, the map reads 0,
    // -1, 1, 2.
    PositionMap map(size_t(n), -1);
    std::vector<uint32_t> freed;
    int32_t kept = 0;
    bool threadIgnored = false;
    bool bodiesRemoved = false;
    ThreadLinks links;
    for (int32_t j = 0; j < n; ++j) {
        ArticleRec rec = recs[size_t(j) + 1];
        links.Take(rec);
        int mark = sets.markMap.Get(j);
        // Set at a thread's root and carried to the rows after it until the next root.
        if (rec.HasListBit(ArticleRec::ThreadRoot))
            threadIgnored = mark == 2;
        PurgeFate fate = PurgeFate::Keep;
        int status = rec.GetBodyState();
        // Outgoing is tested first, so an outgoing mail record follows purgeSent and not
        // purgeMail, and then only in body state 5.
        bool candidate = rec.IsOutgoing() ? props.purgeSent && status == 5
                         : rec.IsMail()   ? props.purgeMail
                                          : props.purgeNews;
        if (candidate && !sets.keep.Contains(j)) {
            const PurgeRowFacts facts = PurgeFactsOf(rec, mark, threadIgnored, sets.retrievalMarks.IsMarked(j));
            fate = DecidePurgeFate(sets.unread.Contains(j) && mark != 2 ? unreadRules : readRules, facts);
        }
        if (fate == PurgeFate::StripBody && StripBody(store, j, rec))
            bodiesRemoved = true;
        if (fate == PurgeFate::Delete) {
            freed.push_back(rec.GetStoreBlock());
            // Kept records fill recs[1] to recs[kept], so the pointer names the last survivor
            // before this row, or is null when there is none.
            links.Drop(rec, j + 1 < n, kept > 0 ? &recs[size_t(kept)] : nullptr);
        } else {
            // kept never exceeds j, so packing in place cannot overwrite a record still to be
            // read.
            recs[size_t(kept) + 1] = rec;
            map[size_t(j)] = kept++;
        }
        progress.Advance(1);
    }

    BlkFile& data = store.GetDataFile();
    if (!freed.empty()) {
        recs.resize(size_t(kept) + 1);
        // The count includes the header record: 7 kept messages give 8.
        indexheader::SetCount(recs[0], uint32_t(kept) + 1);
        FolderRowSets remapped = sets;
        remapped.Remap(map);
        RewriteIndexOrThrow(store, recs, &remapped);
        // Chains are freed once no index names them any more. A damaged chain may name
        // blocks of a message that stays: such a chain frees nothing, and the repair
        // reclaims what it holds.
        BlockSet live, dropped;
        for (int32_t j = 1; j <= kept; ++j)
            if (uint32_t block = recs[size_t(j)].GetStoreBlock())
                AddLiveBlocks(data, block, live);
        for (uint32_t block : freed)
            if (block != 0)
                CollectStoredMessage(data, block, &live, dropped);
        data.FreeBlockSet(dropped);
        store.RefreshAndSave();
        try {
            data.Sync();
        } catch (...) {
            // The index is already rewritten, so the store must learn the new row numbers even
            // when the sync fails.
            store.OnRowsMoved(map);
            throw;
        }
        store.OnRowsMoved(map);
        return true;
    }
    if (bodiesRemoved) {
        data.Sync();
        RewriteIndexOrThrow(store, recs, nullptr);
        store.OnAllRowsChanged();
    }
    return false;
}
