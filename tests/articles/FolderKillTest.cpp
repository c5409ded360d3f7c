// A process killed at a random point of a store operation leaves a folder whose index
// names only whole chains, all of whose blocks the allocation map on disk holds: the
// next process can write new messages without overwriting any of them.
#include "articles/folder/FolderMaint.h"
#include "articles/folder/FolderStore.h"
#include "base/Hash.h"
#include "content/StoredMessage.h"
#include "settings/Params.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"
#include "tests/articles/FolderFixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <set>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace folderkilltest {

using articlestest::CountingProgress;
using articlestest::FolderTest;
using articlestest::MessageSpec;
using articlestest::ReadChain;
using articlestest::TestFolderStore;

constexpr int kRounds = 200;

class KillTest : public FolderTest {
protected:
    // A kill loses nothing the system already has: flushing to the disk would only
    // slow the rounds down.
    void SetUp() override
    {
        FolderTest::SetUp();
        m_flush = GetParamInt(PRM_Misc_FlushFileBuffers);
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
    }
    void TearDown() override
    {
        SetParamInt(PRM_Misc_FlushFileBuffers, m_flush);
        FolderTest::TearDown();
    }

    // Runs work in a child process that is killed a random 0 to 50 ms after the work
    // says it has begun (its second argument), then check in this one; kRounds rounds
    // with a fixed seed. Counting from the child's own word, not from the fork, keeps
    // the kills inside the work however slowly a (sanitized) child starts.
    template <class Work, class Check>
    void KillRounds(uint32_t seed, Work work, Check check)
    {
        Close();
        std::mt19937 random(seed);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            int begun[2];
            ASSERT_EQ(pipe(begun), 0);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                close(begun[0]);
                try {
                    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    work(end, [&] {
                        if (write(begun[1], "b", 1) != 1)
                            _exit(4);
                    });
                } catch (...) {
                    _exit(2);
                }
                _exit(0);
            }
            close(begun[1]);
            // A child that ends before its word closes the pipe: the status below says why.
            char byte = 0;
            while (read(begun[0], &byte, 1) < 0 && errno == EINTR) {
            }
            close(begun[0]);
            usleep(useconds_t(random() % 50001));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
            check();
            Close();
            if (HasFailure())
                return;
        }
    }

    // Every record names a whole chain whose blocks are allocated on disk and no other
    // record's, holding one of the texts its message may have; new messages written
    // now leave them all as they are.
    void CheckFolder(const std::function<bool(const ArticleRec&, const std::string&)>& textFits)
    {
        auto& store = Open();
        BlkFile& data = store.GetDataFile();
        std::vector<ArticleRec> records = store.ReadRecords();
        ASSERT_GT(records.size(), 1u);
        BlockSet live;
        std::vector<std::string> texts;
        for (size_t j = 1; j < records.size(); ++j) {
            uint32_t first = records[j].GetStoreBlock();
            std::vector<chain::ChainBlock> blocks;
            ASSERT_TRUE(chain::ReadChainBlocks(data, first, &live, blocks)) << "record " << j << " block " << first;
            AddLiveBlocks(data, first, live);
            texts.push_back(ReadChain(data, first));
            ASSERT_TRUE(textFits(records[j], texts.back())) << "record " << j;
        }
        std::string filler(40000, 'p');
        StoreWriter writer;
        writer.Open(&data);
        writer.Write(filler.data(), uint32_t(filler.size()));
        writer.CommitAndSync();
        for (size_t j = 1; j < records.size(); ++j)
            ASSERT_EQ(texts[j - 1], ReadChain(data, records[j].GetStoreBlock())) << "record " << j;
        FreeStoredMessage(&data, writer.GetFirstBlock());
        data.Sync();
    }

    int m_flush = 1;
};

// Stripping a body rewrites a chain that the index names: its new head blocks reach
// the map on disk before its first block names them.
TEST_F(KillTest, StripBody)
{
    std::vector<MessageSpec> specs(8);
    std::vector<std::string> full, stripped;
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].msgId = "<" + std::to_string(i) + "@kill>";
        specs[i].sections = 90 + uint32_t(i);  // head lines longer than one block
        specs[i].bodyBytes = 3000 + 2500 * i;
        full.push_back(articlestest::StoredText(specs[i]));
        MessageSpec head = specs[i];
        head.body = false;
        stripped.push_back(articlestest::StoredText(head));
    }
    Build(specs);
    {
        // What a stripped message holds.
        auto& store = Open();
        ArticleRec rec = store.ReadRecords().at(1);
        ASSERT_TRUE(StripBody(store, 0, rec));
        ASSERT_EQ(stripped[0], ReadChain(store.GetDataFile(), rec.GetStoreBlock()));
        Build(specs);
    }
    bool sawStripped = false;
    KillRounds(
        20261213,
        [&](auto end, auto begun) {
            TestFolderStore store(kFolder);
            BlkFile& data = store.GetDataFile();
            std::vector<ArticleRec> records = store.ReadRecords();
            begun();
            for (uint32_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
                size_t row = i % specs.size();
                ArticleRec rec = records[row + 1];
                if (!StripBody(store, int(row), rec))
                    _exit(3);
                // The body comes back in the same first block, for the next turn.
                StoreWriter writer;
                writer.OpenReplace(&data, rec.GetStoreBlock());
                writer.Write(full[row].data(), uint32_t(full[row].size()));
                writer.Commit();
                if (i % 5 == 4) {
                    StoreWriter other;
                    other.Open(&data);
                    other.Write(full[0].data(), uint32_t(full[0].size()));
                    other.CommitAndSync();
                    FreeStoredMessage(&data, other.GetFirstBlock());
                }
            }
        },
        [&] {
            CheckFolder([&](const ArticleRec&, const std::string& text) {
                if (std::count(full.begin(), full.end(), text) > 0)
                    return true;
                sawStripped = sawStripped || std::count(stripped.begin(), stripped.end(), text) > 0;
                return std::count(stripped.begin(), stripped.end(), text) > 0;
            });
        });
    EXPECT_TRUE(sawStripped) << "no kill ever fell between a strip and its undoing";
}

// A compress replaces the data file and then the index; killed anywhere, the index
// and the data file it is used with agree once the interrupted compress is resolved.
TEST_F(KillTest, Compress)
{
    std::vector<MessageSpec> specs(12);
    std::vector<std::string> full;
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].msgId = "<" + std::to_string(i) + "@kill>";
        specs[i].bodyBytes = 100 + 1900 * (i % 5);
        full.push_back(articlestest::StoredText(specs[i]));
    }
    Build(specs, {2, 5, 9});  // holes for the first compress
    std::set<uint32_t> moves;
    KillRounds(
        4711,
        [&](auto end, auto begun) {
            TestFolderStore store(kFolder);
            CountingProgress progress;
            begun();
            while (std::chrono::steady_clock::now() < end) {
                // The records in reverse order: each compress moves every message.
                std::vector<ArticleRec> records = store.ReadRecords();
                std::reverse(records.begin() + 1, records.end());
                RewriteIndexOrThrow(store, records, nullptr);
                Compress(store, progress);
            }
        },
        [&] {
            {
                auto& store = Open();
                ASSERT_NE(ResolveInterruptedCompress(store), CompressRecovery::NeedsRepair);
                moves.insert(store.ReadRecords().at(1).GetStoreBlock());
            }
            std::set<std::string> seen;
            CheckFolder([&](const ArticleRec& rec, const std::string& text) {
                auto it = std::find(full.begin(), full.end(), text);
                return it != full.end() && seen.insert(text).second &&
                       rec.GetMsgIdHash() == HashStringPrime(specs[size_t(it - full.begin())].msgId.c_str());
            });
            EXPECT_EQ(seen.size(), specs.size() - 3);
        });
    EXPECT_GT(moves.size(), 1u) << "no compress ever finished";
}

} // namespace folderkilltest
