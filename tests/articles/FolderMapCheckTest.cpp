// A folder's data file whose allocation map lost the bits of stored messages (zeroed
// bytes in its first blocks), and a chain damaged so that it names its neighbour's
// blocks: the map is checked against the messages before any block is handed out, so
// no write overwrites a stored message; the file takes nothing new, is copied aside
// once and offered for repair, and after the repair takes new messages again.
#include "articles/data/ArticleListData.h"
#include "articles/folder/DamagedFolders.h"
#include "articles/folder/FolderRepair.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"
#include "tests/tasks/TaskTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace foldermapchecktest {

using articlestest::FolderTest;
using articlestest::MessageSpec;
using articlestest::ReadChain;
using articlestest::StoredText;

// The repair offers while a test runs: the folder and the copy's name.
std::vector<std::pair<FolderId, std::string>> g_offers;
void RecordOffer(FolderId folder, const std::string& copy) { g_offers.emplace_back(folder, copy); }

class FolderMapCheckTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_flush = GetParamInt(PRM_Misc_FlushFileBuffers);
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        m_previousOffer = SetDamagedFolderOffer(&RecordOffer);
        g_offers.clear();
        for (size_t i = 0; i < 20; ++i) {
            MessageSpec spec;
            spec.msgId = "<" + std::to_string(i) + "@map>";
            spec.bodyBytes = 100 + 2500 * (i % 3);
            m_specs.push_back(spec);
        }
        m_firsts = Build(m_specs);
        m_data = Bytes("DAT");
        m_index = Bytes("IDX");
    }
    void TearDown() override
    {
        SetDamagedFolderOffer(m_previousOffer);
        SetParamInt(PRM_Misc_FlushFileBuffers, m_flush);
        FolderTest::TearDown();
    }
    void Restore(const std::vector<uint8_t>& data)
    {
        Close();
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                std::filesystem::remove(entry.path());
        testsupport::WriteFileText(PathOf("DAT"), std::string(data.begin(), data.end()));
        testsupport::WriteFileText(PathOf("IDX"), std::string(m_index.begin(), m_index.end()));
    }
    // Tries to store a new message; the message id of the error, 0 when it was stored.
    static uint32_t TryWrite(BlkFile& data, size_t bytes)
    {
        std::string filler(bytes, 'w');
        try {
            StoreWriter writer;
            writer.Open(&data);
            writer.Write(filler.data(), uint32_t(filler.size()));
            writer.CommitAndSync();
            return 0;
        } catch (const XError& e) {
            return e.GetMsgId();
        }
    }
    void ExpectWhole(BlkFile& data)
    {
        for (size_t i = 0; i < m_specs.size(); ++i)
            EXPECT_EQ(StoredText(m_specs[i]), ReadChain(data, m_firsts[i])) << "message " << i;
    }
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename().string().rfind(FolderFileName(kFolder, "DAT") + ".damaged-", 0) == 0)
                copies.push_back(entry.path().string());
        return copies;
    }

    std::vector<MessageSpec> m_specs;
    std::vector<uint32_t> m_firsts;
    std::vector<uint8_t> m_data, m_index;
    int m_flush = 1;
    DamagedFolderOffer m_previousOffer = nullptr;
};

// Zeroed bytes in the first group's map (block 1 of the file, bytes 2048 to 4095), as
// a damaged disk leaves them: the six writes that would have overwritten stored
// messages are refused, the messages read whole, the file as found is copied aside
// once and its repair offered once. The header's own map (the full groups) does not
// name blocks: zeroing it harms nothing and nothing is refused.
TEST_F(FolderMapCheckTest, AMapThatLostItsBitsIsNeverASourceOfFreeBlocks)
{
    struct Case {
        const char* what;
        size_t from, to;  // the bytes zeroed
        bool refused;
    } cases[] = {
        {"the whole first group map", 2048, 4096, true},
        {"the first bytes of the group map", 2048, 2052, true},
        {"a byte in the middle of the messages' bits", 2050, 2051, true},
        {"the header's map of full groups", 4, 504, false},
        {"nothing", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = m_data;
        std::fill(image.begin() + long(c.from), image.begin() + long(c.to), uint8_t(0));
        Restore(image);
        g_offers.clear();
        auto& store = Open();
        BlkFile& data = store.GetDataFile();
        ExpectWhole(data);
        for (int write = 0; write < 6; ++write) {
            const uint32_t error = TryWrite(data, 1500 * size_t(write + 1));
            EXPECT_EQ(error, c.refused ? 14971u : 0u) << "write " << write;
        }
        ExpectWhole(data);
        EXPECT_EQ(data.IsMapDamaged(), c.refused);
        if (!c.refused) {
            EXPECT_TRUE(Copies().empty());
            EXPECT_TRUE(g_offers.empty());
            continue;
        }
        // The file as it was found, kept once; the repair offered once.
        std::vector<std::string> copies = Copies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(testsupport::ReadFileText(copies[0]) == std::string(image.begin(), image.end()));
        EXPECT_TRUE(tasktest::PumpUntil([] { return !g_offers.empty(); }, 5000));
        ASSERT_EQ(g_offers.size(), 1u);
        EXPECT_EQ(g_offers[0].first, kFolder);
        EXPECT_EQ(g_offers[0].second, copies[0]);

        // The repair rebuilds the map from the messages: writes go in again, and the
        // messages stay whole.
        articlestest::QuietRepairRun run;
        ASSERT_TRUE(RepairFolder(store, run));
        EXPECT_FALSE(data.IsMapDamaged());
        for (int write = 0; write < 6; ++write)
            EXPECT_EQ(TryWrite(data, 1500 * size_t(write + 1)), 0u) << "write " << write;
        ExpectWhole(data);
    }
}

// A chain whose entry names a block of its neighbour, freed through the program's
// data file alone (no list of the other messages' blocks given): the neighbour's
// block is not freed, and the writes after it overwrite nothing. The same damage in a
// file the repair opens, purges or compresses is the same file class: every opening
// carries the live records.
TEST_F(FolderMapCheckTest, ADamagedChainFreedAloneLeavesItsNeighbourWhole)
{
    // A message of several blocks whose first data entry names its neighbour's first
    // block.
    size_t victim = 2;
    ASSERT_GT(m_specs[victim].bodyBytes, 2048u);
    std::vector<uint8_t> image = m_data;
    const size_t entry = size_t(m_firsts[victim]) * 2048 + 8;
    const uint32_t neighbour = m_firsts[victim + 1];
    for (int i = 0; i < 4; ++i)
        image[entry + size_t(i)] = uint8_t(neighbour >> (8 * i));
    Restore(image);
    auto& store = Open();
    BlkFile& data = store.GetDataFile();
    FreeStoredMessage(&data, m_firsts[victim]);
    data.Sync();
    // The damaged chain is no longer a live record; the others are whole, and new
    // messages (refused or not) overwrite none of them.
    for (int write = 0; write < 6; ++write)
        TryWrite(data, 3000);
    for (size_t i = 0; i < m_specs.size(); ++i)
        if (i != victim) {
            EXPECT_EQ(StoredText(m_specs[i]), ReadChain(data, m_firsts[i])) << "message " << i;
        }
    // Opened as the folder usage and the compress's recovery open it, the file is a
    // folder's data file too.
    FolderDatFile other(PathOf("DAT"), kFolder);
    EXPECT_TRUE(other.PrepareLiveBlocks());
}

} // namespace foldermapchecktest
