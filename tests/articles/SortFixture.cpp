/*
 * Makes message specs and adjusts what a built folder holds: two helpers rewrite records of the
 * index file directly, and two replace the folder manager. The index helpers expect a finished
 * index in which record 0 is the header and the message of specs[i] is record i + 1.
 */
#include "tests/articles/SortFixture.h"

#include "articles/headers/SubjectKey.h"
#include "base/ModuleStatics.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"

#include <gtest/gtest.h>

namespace sortfixture {

articlestest::MessageSpec Spec(const char* id, const char* subject, int32_t date, const char* refs, bool body,
                               uint16_t flags)
{
    articlestest::MessageSpec spec;
    spec.msgId = id;
    spec.subject = subject;
    spec.date = date;
    spec.refs = refs;
    spec.body = body;
    spec.flags = flags;
    return spec;
}

std::vector<articlestest::MessageSpec> TwoThreadsAndASingle()
{
    // The date argument counts minutes: 100 becomes 1700000000 + 6000 seconds.
    auto spec = [](const char* id, const char* subject, int32_t date, const char* refs = "") {
        // Minutes apart on one day of 2023.
        return Spec(id, subject, 1700000000 + 60 * date, refs, false);
    };
    return {spec("<a>", "topic", 100),           spec("<b>", "Re: topic", 200, "<a>"),
            spec("<c>", "Re: topic", 300, "<b>"), spec("<d>", "Re: topic", 400, "<a>"),
            spec("<e>", "Re: topic", 500, "<a>"), spec("<f>", "other", 150),
            spec("<g>", "Re: other", 250, "<f>"), spec("<h>", "single", 350)};
}

void MarkIndexUnsorted(const std::string& indexPath, size_t rows)
{
    FileArray<ArticleRec> index(indexPath);
    ArticleRec header;
    index.ReadOne(0, header);
    header.bytes[16] = 52;
    header.bytes[18] = 0x00;
    header.bytes[19] = 0x40;
    index.WriteOne(0, header);
    // Record rows + 1 is the first past the messages, so the cut drops what follows them; a count
    // too small would cut into the messages.
    index.WriteBytesAndCut(int32_t(rows) + 1, "", 0);
}

void SetThreadHashes(const std::string& indexPath, const std::vector<articlestest::MessageSpec>& specs)
{
    FileArray<ArticleRec> index(indexPath);
    for (size_t i = 0; i < specs.size(); ++i) {
        ArticleRec rec;
        // A failed read leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(index.ReadOne(int32_t(i + 1), rec));
        std::string subject = specs[i].subject;
        ComputeSubjectKey(subject, rec);
        rec.SetRefsFromHeader(specs[i].refs);
        index.WriteOne(int32_t(i + 1), rec);
    }
}

void ResetFolderMgr()
{
    // Picks the holder of the folder manager by its type and leaves the other registered statics
    // alone.
    for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
        if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
            folders->Destroy();
}

void ResetFolderMgrWith(const std::vector<FolderId>& folders, uint16_t sortOrder)
{
    ResetFolderMgr();
    GetFolderMgr()->MarkLoaded();
    // Taken after the reset because the lock belongs to the new manager, and held until all
    // records are in.
    CritSectLock lock(GetFolderMgr()->GetLock());
    for (FolderId id : folders) {
        FolderRec rec;
        rec.id = id;
        rec.name = "Folder";
        rec.state = FOLDER_LOADED;
        rec.sortOrder = sortOrder;
        GetFolderMgr()->InsertRecord(rec);
    }
}

} // namespace sortfixture
