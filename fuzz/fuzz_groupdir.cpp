// groupdir.dat as it may be found: the partition file with its slots and offsets.
// Looking a group up before the load reads the file itself; the load then reads it
// whole, and what it read must write out and read back to the same directory.
#include "base/XError.h"
#include "fuzz/FuzzFiles.h"
#include "groups/GroupDirData.h"
#include "groups/ServerIndex.h"

#include <set>
#include <vector>

namespace {

std::unique_ptr<GroupDirData> MakeDirectory()
{
    return std::make_unique<GroupDirData>([](ServerIndex& index) {
        for (uint32_t uid : {1u, 2u, 3u})
            index.Add(uid, "server" + std::to_string(uid), 0);
        index.BuildDirect();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzHomeWithFile(GroupDirData::kFileName, data, size);
    try {
        {
            auto early = MakeDirectory();
            std::set<uint32_t> uids;
            early->FindGroup("comp.lang.c", &uids);
            early->FindGroup("", &uids);
        }
        auto dir = MakeDirectory();
        dir->Load(true);
        dir->LoadOffsets();
        dir->EnsureSorted();
        if (dir->IsDamaged())
            return 0;
        dir->MergeGroup(2, "alt.fuzz", "a new group", 100, false);
        dir->Write();
        // A group that lost every server (here: entries of servers that do not exist)
        // stays in memory but is written as a slot of no bytes: it is not read back.
        std::vector<GroupDirData::GroupCopy> written = dir->Snapshot();
        std::erase_if(written, [](const GroupDirData::GroupCopy& group) { return group.entries.empty(); });
        auto again = MakeDirectory();
        again->Load(true);
        std::vector<GroupDirData::GroupCopy> read = again->Snapshot();
        if (again->IsDamaged() || read.size() != written.size())
            __builtin_trap();
        for (size_t i = 0; i < read.size(); ++i)
            if (read[i].name != written[i].name || read[i].entries.size() != written[i].entries.size())
                __builtin_trap();
    } catch (const XError&) {
        // Read and write errors are the caller's to report.
    }
    return 0;
}
