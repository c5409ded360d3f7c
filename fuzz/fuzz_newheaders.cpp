// Overview lines, number lines and XHDR fields as a news server sends them, through the
// new-headers buffer of an empty folder: each input is a set of lines, the first
// character of each choosing what it is (O overview, N number, 0-4 an XHDR field, R the
// References pass). Whatever is stored must be a row the record file gives back.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/headers/NewArticlesBuf.h"
#include "base/CritSect.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzInput.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FolderMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr FolderId kFolder = 0x2A;

// The folder is made and opened once per process: making its files for every input
// cost far more than reading the input.
ArticleListView& Folder()
{
    static ArticleListView* view = [] {
        FuzzNoFlush();
        SetHomeDirectory(FuzzDir() + "/");
        FolderMgrX* mgr = GetFolderMgr();
        {
            CritSectLock lock(mgr->GetLock());
            FolderRec rec;
            rec.id = kFolder;
            rec.name = "alt.fuzz";
            rec.state = FOLDER_LOADED;
            mgr->InsertRecord(rec);
            mgr->MarkLoaded();
        }
        return new ArticleListView(ArticleList::MakeKey(kFolder), true, false);
    }();
    return *view;
}

// What one input leaves in the folder is the heads of its new rows in the data file
// (nothing is merged, so the index keeps no row): emptying the file gives the next
// input the clean folder a fresh one would.
void ResetFolder(ArticleListView& view)
{
    ArticleList* list = view.GetArticleList();
    if (!list || !list->GetData() || list->GetData()->GetRowCount() != 0)
        std::abort();
    list->GetData()->GetDataFile().Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArticleListView& folder = Folder();
    ResetFolder(folder);
    {
        NewArticlesBufX buf(nullptr, kFolder, RK_AllHeaders);
        buf.Begin();
        buf.BeginNewHeaders(1, "alt.fuzz", 1000, 1, 1000, true);
        FuzzForEachLine(std::string_view(reinterpret_cast<const char*>(data), size), [&](std::string_view line) {
            if (line.empty())
                return;
            const char kind = line[0];
            std::string rest(line.substr(1));
            switch (kind) {
            case 'O':
                buf.AddOverviewLine(rest.data());
                break;
            case 'N':
                buf.AddNumberLine(rest.data());
                break;
            case 'R':
                buf.AddXhdrReferences(rest.data());
                break;
            case 'E':
                buf.EndNumbers();
                break;
            default:
                if (kind >= '0' && kind <= '4')
                    buf.AddXhdrField(uint32_t(kind - '0'), rest.data());
                break;
            }
        });
        buf.EndNewHeaders();
        const uint32_t rows = buf.PrepareMerge();
        std::vector<ArticleRec> records(rows + 1);
        buf.ReadMergedRows(records.data(), int32_t(rows));
        if (rows != buf.GetStats().added)
            std::abort();
    }
    return 0;
}
