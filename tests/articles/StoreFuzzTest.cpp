// Byte mutations of the block files of a folder: its header and allocation map, and
// its chains. Whatever the damage, nothing crashes, and messages the damage did not
// touch stay whole through reading, a repair, freeing the damaged chain and writing
// new messages. (Run under the sanitizers too.)
#include "articles/folder/FolderRepair.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"

#include <random>
#include <unistd.h>

namespace storefuzztest {

using articlestest::FolderTest;
using articlestest::MessageSpec;
using articlestest::ReadChain;
using articlestest::StoredText;

constexpr int kRounds = 300;

class RepairAll : public RepairRunContext {
public:
    const RepairOptions& GetOptions() const override { return options; }
    bool IsCancelled() override { return false; }
    void AdvanceBlocks(uint32_t) override {}
    void ReportFolder(uint32_t records, uint32_t good, uint32_t, uint32_t) override
    {
        this->records = records;
        this->good = good;
    }

    RepairOptions options;
    uint32_t records = 0, good = 0;
};

class StoreFuzzTest : public FolderTest {
protected:
    // Each round writes and repairs: without flushing to the disk, which the
    // mutations do not concern.
    void SetUp() override
    {
        FolderTest::SetUp();
        m_flush = GetParamInt(PRM_Misc_FlushFileBuffers);
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        for (size_t i = 0; i < 12; ++i) {
            MessageSpec spec;
            spec.msgId = "<" + std::to_string(i) + "@fuzz>";
            spec.bodyBytes = 50 + 1500 * (i % 4);
            m_specs.push_back(spec);
        }
        m_firsts = Build(m_specs);
        m_data = Bytes("DAT");
        m_index = Bytes("IDX");
    }
    void TearDown() override
    {
        SetParamInt(PRM_Misc_FlushFileBuffers, m_flush);
        FolderTest::TearDown();
    }
    void Restore(const std::vector<uint8_t>& data)
    {
        Close();
        WriteFile(PathOf("DAT"), data);
        WriteFile(PathOf("IDX"), m_index);
    }
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Writes a few new messages; a file whose damaged header leaves no room says so.
    void WriteNewMessages(BlkFile& data)
    {
        for (int i = 0; i < 3; ++i) {
            std::string filler(3000 * (i + 1), char('q' + i));
            try {
                StoreWriter writer;
                writer.Open(&data);
                writer.Write(filler.data(), uint32_t(filler.size()));
                writer.CommitAndSync();
            } catch (const XError& e) {
                EXPECT_EQ(e.GetMsgId(), 11307) << e.GetText();
                ++m_full;
            }
        }
    }
    // The messages other than `skip` read whole.
    void ExpectWhole(BlkFile& data, size_t skip = SIZE_MAX)
    {
        for (size_t i = 0; i < m_specs.size(); ++i)
            if (i != skip) {
                EXPECT_EQ(StoredText(m_specs[i]), ReadChain(data, m_firsts[i])) << "message " << i;
            }
    }

    std::vector<MessageSpec> m_specs;
    std::vector<uint32_t> m_firsts;
    std::vector<uint8_t> m_data, m_index;
    int m_full = 0;
    int m_flush = 1;
};

// The header's map (and its size field) and the first group's map: live blocks may
// show as free or free ones as used. The repair finds every indexed message whole and
// rebuilds the map, after which new messages overwrite none of them.
TEST_F(StoreFuzzTest, HeaderAndMapMutations)
{
    std::mt19937 random(0x5EED01);
    int mutations = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> image = m_data;
        for (int n = 2 + int(random() % 8); n > 0; --n, ++mutations) {
            // Header bytes 0 to 503 (map size and map) or the group map in block 1.
            size_t at = random() % 2 ? random() % 504 : 2048 + random() % 2048;
            image[at] = uint8_t(random());
        }
        Restore(image);
        auto& store = Open();
        BlkFile& data = store.GetDataFile();
        ExpectWhole(data);
        RepairAll run;
        ASSERT_TRUE(RepairFolder(store, run));
        EXPECT_EQ(run.good, run.records);
        EXPECT_EQ(run.records, m_specs.size());
        WriteNewMessages(data);
        ExpectWhole(data);
        if (HasFailure())
            return;
    }
    RecordProperty("mutations", mutations);
    printf("header and map: %d rounds, %d byte mutations, %d writes refused as full\n", kRounds, mutations, m_full);
}

// The format byte read as another layout: only reading is tried, and it ends.
TEST_F(StoreFuzzTest, FormatByteMutations)
{
    std::mt19937 random(0x5EED02);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> image = m_data;
        image[511] = uint8_t(round < 3 ? round : random());
        Restore(image);
        auto& store = Open();
        for (uint32_t first : m_firsts)
            ReadChain(store.GetDataFile(), first);
        uint64_t total, used, compact;
        store.GetDataFile().GetUsage(total, used, compact);
        EXPECT_LE(used, total);
    }
}

// The first and index blocks of one message: lengths, links and entries. Reading all
// messages ends; freeing the damaged message (knowing the blocks of the others, as a
// purge does) and writing new messages leave the others whole.
TEST_F(StoreFuzzTest, ChainMutations)
{
    std::mt19937 random(0x5EED03);
    int mutations = 0, freed = 0;
    const uint32_t B = 2048;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        size_t victim = random() % m_specs.size();
        std::vector<uint8_t> image = m_data;
        for (int n = 2 + int(random() % 6); n > 0; --n, ++mutations) {
            size_t field = random() % 3 ? random() % 16 : 8 + random() % (B - 8);
            size_t at = size_t(m_firsts[victim]) * B + field;
            if (random() % 2)
                image[at] = uint8_t(random());
            else
                image[at] ^= uint8_t(1u << (random() % 8));
        }
        Restore(image);
        auto& store = Open();
        BlkFile& data = store.GetDataFile();
        ReadChain(data, m_firsts[victim]);
        ExpectWhole(data, victim);
        BlockSet live;
        for (size_t i = 0; i < m_firsts.size(); ++i)
            if (i != victim)
                AddLiveBlocks(data, m_firsts[i], live);
        freed += FreeStoredMessage(&data, m_firsts[victim], &live);
        data.Sync();
        WriteNewMessages(data);
        ExpectWhole(data, victim);
        if (HasFailure())
            return;
    }
    printf("chains: %d rounds, %d byte mutations, %d damaged chains still freed\n", kRounds, mutations, freed);
}

} // namespace storefuzztest
