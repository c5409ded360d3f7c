// The maintenance runs' arithmetic and their refusals: what compression saves and
// when an automatic run starts, the free space checked before each folder.
#include "browser/desks/FolderMaintenance.h"

#include "base/ModalHook.h"
#include "settings/Params.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

namespace browsertest {
namespace {

TEST(FolderMaintenance, CandidatesSumSizesInUnits)
{
    struct Folder {
        uint64_t length, used, compact;
    };
    struct Case {
        std::vector<Folder> folders;
        uint64_t total, work, after;
        size_t candidates;
        uint32_t percent;
    } cases[] = {
        {{{51200, 40960, 40960}, {10240, 10240, 10240}}, 120, 80, 100, 1, 17},
        {{{51200, 40960, 41472}}, 100, 80, 81, 1, 19},
        {{{51200, 40960, 40960}}, 100, 80, 80, 1, 20},
        {{{51200, 51200, 51200}}, 100, 0, 100, 0, 0},  // compact already
        {{}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CompressCandidates stats;
        FolderId id = 1;
        for (const Folder& f : c.folders)
            stats.Add(id++, f.length, f.used, f.compact);
        EXPECT_EQ(stats.total, c.total);
        EXPECT_EQ(stats.work, c.work);
        EXPECT_EQ(stats.after, c.after);
        EXPECT_EQ(stats.candidates.size(), c.candidates);
        EXPECT_EQ(stats.Percent(), c.percent) << c.total;
    }
    // A larger result than the start counts as one unit saved.
    CompressCandidates grown;
    grown.total = 10;
    grown.after = 12;
    EXPECT_EQ(grown.Saved(), 1u);
}

// The automatic run starts only from the threshold on; every run reads the free space
// before a folder and stops when the folder does not fit, telling the user only when
// the run was asked for.
TEST(FolderMaintenance, ThresholdAndFreeSpaceStopTheRun)
{
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");
    std::vector<long> boxes;
    MessageBoxHook hook = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        boxes.push_back(long(r.textId));
        return int(ID_RESULT_YES);
    });
    int reads = 0;
    FreeSpaceFn previous = SetMaintenanceFreeSpace([&] {
        ++reads;
        return uint64_t(80 + 63);  // one unit short of the folder and the reserve
    });
    const int32_t percent = GetParamInt(PRM_Purging_CompressPercent);
    SetParamInt(PRM_Purging_CompressPercent, 20);
    auto stats = [](uint64_t compact) {
        CompressCandidates s;
        s.Add(7, 51200, 40960, compact);
        return s;
    };
    CompressCandidates nineteen = stats(41472);
    RunCompress(nineteen, false);
    EXPECT_EQ(reads, 0);
    CompressCandidates twenty = stats(40960);
    RunCompress(twenty, false);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(boxes.empty());
    // Asked for: the question, then the stop with the needed and free sizes.
    RunCompress(twenty, true);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(boxes, (std::vector<long>{11147, 11149}));
    boxes.clear();
    CompressCandidates none;
    RunCompress(none, true);
    EXPECT_EQ(boxes, std::vector<long>{11146});
    SetParamInt(PRM_Purging_CompressPercent, percent);
    SetMaintenanceFreeSpace(previous);
    SetMessageBoxHook(hook);
}

} // namespace
} // namespace browsertest
