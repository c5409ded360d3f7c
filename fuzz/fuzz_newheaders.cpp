// Overview lines, number lines and XHDR fields as a news server sends them, through the
// new-headers buffer of an empty folder: each input is a set of lines, the first
// character of each choosing what it is (O overview, N number, 0-4 an XHDR field, R the
// References pass). Whatever is stored must be a row the record file gives back.
#include "articles/ArticleList.h"
#include "articles/headers/NewArticlesBuf.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr FolderId kFolder = 0x2A;

void Setup()
{
    static bool done = [] {
        // In memory where there is a file system for it: every input creates and
        // removes the folder's files.
        char dir[] = "/dev/shm/pelbo-fuzz-XXXXXX";
        char fallback[] = "/tmp/pelbo-fuzz-XXXXXX";
        if (mkdtemp(dir))
            SetHomeDirectory(std::string(dir) + "/");
        else if (mkdtemp(fallback))
            SetHomeDirectory(std::string(fallback) + "/");
        FolderMgrX* mgr = GetFolderMgr();
        CritSectLock lock(mgr->GetLock());
        FolderRec rec;
        rec.id = kFolder;
        rec.name = "alt.fuzz";
        rec.state = FOLDER_LOADED;
        mgr->InsertRecord(rec);
        mgr->MarkLoaded();
        // Each input makes a fresh folder: flushing its files to the disk would cost
        // more than reading the input and find nothing more.
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    // A fresh folder each time, so that the data file does not grow without end.
    for (const char* ext : {"IDX", "DAT"})
        std::remove(HomePath(FolderFileName(kFolder, ext)).c_str());
    std::string text(reinterpret_cast<const char*>(data), size);
    ArticleListView view(ArticleList::MakeKey(kFolder), true, false);
    NewArticlesBufX buf(nullptr, kFolder, RK_AllHeaders);
    buf.Begin();
    buf.BeginNewHeaders(1, "alt.fuzz", 1000, 1, 1000, true);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        char kind = line[0];
        std::string rest = line.substr(1);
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
    }
    buf.EndNewHeaders();
    const uint32_t rows = buf.PrepareMerge();
    std::vector<ArticleRec> records(rows + 1);
    buf.ReadMergedRows(records.data(), int32_t(rows));
    if (rows != buf.GetStats().added)
        std::abort();
    return 0;
}
