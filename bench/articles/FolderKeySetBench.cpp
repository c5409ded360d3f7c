// The folder key set of a mail check that files a million message/partial fragments
// into 10,000 folders: every fragment asks for its folder's key, almost always one
// the set holds already. Beside it the floor: the same look-ups in a bare chained
// table of plain words.
#include "articles/ArticleList.h"
#include "articles/folder/FragmentFolderSet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace folderkeysetbench {

constexpr int kAdds = 1000000;
constexpr uint32_t kFolders = 10000;

void BM_MillionAddsOfTenThousandKeys(benchmark::State& state)
{
    std::vector<DocKey> keys;
    for (uint32_t i = 0; i < kFolders; ++i)
        keys.push_back(ArticleList::MakeKey(1 + i * 7));
    for (auto _ : state) {
        FragmentFolderSet set;
        for (int i = 0; i < kAdds; ++i)
            benchmark::DoNotOptimize(&set.Add(keys[size_t(i) % kFolders]));
        if (set.GetCount() != kFolders)
            state.SkipWithError("wrong key count");
    }
}
BENCHMARK(BM_MillionAddsOfTenThousandKeys)->Unit(benchmark::kMillisecond);

// The floor: chains of {next, folder} in a vector of heads, searched the same way.
void BM_FloorBareChainedTable(benchmark::State& state)
{
    struct Node {
        Node* next;
        uint32_t words[4];
    };
    for (auto _ : state) {
        std::vector<Node*> buckets(12289, nullptr);
        std::vector<Node> nodes(kFolders);
        size_t used = 0;
        for (int i = 0; i < kAdds; ++i) {
            uint32_t folder = 1 + uint32_t(i % int(kFolders)) * 7;
            Node*& head = buckets[folder % buckets.size()];
            Node* found = head;
            while (found && !(found->words[0] == 20363 && found->words[2] == folder))
                found = found->next;
            if (!found) {
                Node& node = nodes[used++];
                node = Node{head, {20363, 0, folder, 0}};
                head = &node;
                found = &node;
            }
            benchmark::DoNotOptimize(found);
        }
    }
}
BENCHMARK(BM_FloorBareChainedTable)->Unit(benchmark::kMillisecond);

} // namespace folderkeysetbench
