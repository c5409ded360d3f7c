// The scheme dialog's folder rows: each folder's record read, pointed at the working
// copy of the schemes and compared with its scheme (the override marks), for 2,000
// folders. A third of the folders use no scheme, the others one of five schemes; a
// quarter set values of their own. Beside it the floor: the same 2,000 records
// copied and compared with their scheme's record byte by byte, in plain C.
#include "groups/props/FolderPropsRows.h"
#include "store/ArticleListServices.h"
#include "store/PropsServices.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

namespace folderrowsbench {

constexpr FolderId kFolders = 2000;

// The records as the article lists keep them.
class Records : public ArticleListInterface {
public:
    Records()
    {
        for (FolderId id = 1; id <= kFolders; ++id) {
            GroupPropsBase props(true);
            props.Set32(GP_SCHEME, id % 3 == 0 ? 0 : 1 + id % 5);
            if (id % 4 == 0) {
                props.SetGroupFlag(int(id % GROUPPROPS_GROUP_COUNT), 0);
                props.Set16(2, uint16_t(id % 3));
            }
            records[id] = props;
        }
    }
    void GetGroupProps(FolderId id, GroupPropsBase& props) override { props = records[id]; }
    bool SetGroupProps(FolderId, const GroupPropsBase&, bool) override { return false; }
    void CreateFolder(FolderId, const GroupPropsBase&, uint16_t) override {}
    void RenameFolder(FolderId, const std::string&) override {}
    void SetFolderName(FolderId, const std::string&) override {}
    void MarkDeleted(FolderId) override {}
    void InitFolder(FolderId, const ArticleListInit&, uint32_t counters[3]) override { counters[0] = 0; }
    void GetFolderInfo(FolderId, ArticleListFolderInfo&) override {}

    std::map<FolderId, GroupPropsBase> records;
};

// Scheme records from the working copy, completed from the built-in defaults.
class Schemes : public SchemeServices {
public:
    void GetSchemeFolderProps(GroupPropsBase& out, const SchemeSet* set, uint32_t uid) override
    {
        if (set)
            set->GetSchemeFolderProps(out, uid);
        else
            out = GroupPropsBase(true);
    }
    void GetFolderSchemeProps(GroupPropsBase& out, uint32_t) override { out = GroupPropsBase(true); }
    void OnDefaultsChanged() override {}
};

void BM_BuildFolderRows(benchmark::State& state)
{
    Records records;
    Schemes schemes;
    ArticleListInterface* previousLists = SetArticleLists(&records);
    SchemeServices* previousSchemes = SetSchemeServices(&schemes);
    SchemeSet set;
    for (SchemeUid uid = 1; uid <= 5; ++uid) {
        Scheme scheme{"Scheme " + std::to_string(uid), GroupPropsBase(true)};
        scheme.props.SetGroupFlag(int(uid), 0);
        set.schemes[uid] = scheme;
    }
    std::vector<FolderId> ids;
    for (FolderId id = 1; id <= kFolders; ++id)
        ids.push_back(id);
    for (auto _ : state) {
        FolderPropsRows rows = BuildFolderRows(ids, set);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFolders);
    SetSchemeServices(previousSchemes);
    SetArticleLists(previousLists);
}
BENCHMARK(BM_BuildFolderRows)->Unit(benchmark::kMillisecond);

// The floor: per folder a copy of its 694-byte image and a comparison with its
// scheme's image, twice (the scheme's record is built and compared).
void BM_BuildFolderRowsFloor(benchmark::State& state)
{
    static unsigned char images[kFolders][GROUPPROPS_IMAGE_SIZE];
    static unsigned char schemeImages[6][GROUPPROPS_IMAGE_SIZE];
    for (FolderId id = 0; id < kFolders; ++id)
        memset(images[id], int(id & 0xFF), GROUPPROPS_IMAGE_SIZE);
    for (int s = 0; s < 6; ++s)
        memset(schemeImages[s], s, GROUPPROPS_IMAGE_SIZE);
    static unsigned char row[GROUPPROPS_IMAGE_SIZE], scheme[GROUPPROPS_IMAGE_SIZE];
    for (auto _ : state) {
        int differ = 0;
        for (FolderId id = 0; id < kFolders; ++id) {
            memcpy(row, images[id], GROUPPROPS_IMAGE_SIZE);
            memcpy(scheme, schemeImages[id % 6], GROUPPROPS_IMAGE_SIZE);
            differ += memcmp(row, scheme, GROUPPROPS_IMAGE_SIZE) != 0;
        }
        benchmark::DoNotOptimize(differ);
    }
}
BENCHMARK(BM_BuildFolderRowsFloor)->Unit(benchmark::kMillisecond);

} // namespace folderrowsbench
