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
#include <functional>
#include <set>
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

// Damage of every part of a folder's files the repair reads, each offered for repair
// the way the program offers it: no repair ends with fewer messages than a plain read
// of the damaged data file finds whole, every one of those keeps its record, and the
// data file is still there, whole, after the folder is closed and opened again.
TEST_F(FolderMapCheckTest, NoRepairLeavesFewerMessagesThanTheDataFileHolds)
{
    ASSERT_EQ(Open().GetDataFile().GetBlockSize(), 2048u);
    Close();
    const size_t victim = 2;
    ASSERT_GT(m_specs[victim].bodyBytes, 2048u);
    auto setLE32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>& data, std::vector<uint8_t>& index)> damage;
    } cases[] = {
        {"the form byte 02 -> 00", [](auto& data, auto&) { data[511] = 0x00; }},
        {"the form byte 02 -> 01", [](auto& data, auto&) { data[511] = 0x01; }},
        {"the form byte 02 -> 03", [](auto& data, auto&) { data[511] = 0x03; }},
        {"the form byte 02 -> FF", [](auto& data, auto&) { data[511] = 0xFF; }},
        {"the form byte and the map size", [&](auto& data, auto&) {
             data[511] = 0x00;
             setLE32(data, 0, 0xFFFFFFFF);
         }},
        {"the first group's map zeroed", [](auto& data, auto&) { std::fill(data.begin() + 2048, data.begin() + 4096, 0); }},
        {"a chain's data entry naming no block of the file",
         [&](auto& data, auto&) { setLE32(data, size_t(m_firsts[victim]) * 2048 + 8, 0x00FFFFFF); }},
        {"a chain's length past the file", [&](auto& data, auto&) { setLE32(data, size_t(m_firsts[victim]) * 2048, 0x7FFFFFFF); }},
        {"the index's count too small", [&](auto&, auto& index) { setLE32(index, 8, 6); }},
        {"the index's count far too large", [&](auto&, auto& index) { setLE32(index, 8, 0x7FFFFFF0); }},
        {"the index's count zero", [&](auto&, auto& index) { setLE32(index, 8, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = m_data;
        std::vector<uint8_t> index = m_index;
        c.damage(data, index);
        Restore(data);
        testsupport::WriteFileText(PathOf("IDX"), std::string(index.begin(), index.end()));
        // What a plain read of the damaged data file finds whole, in the block size
        // the messages were written in.
        std::vector<size_t> readable;
        {
            BlkFile plain(PathOf("DAT"), 2048, false);
            for (size_t i = 0; i < m_specs.size(); ++i)
                if (ReadChain(plain, m_firsts[i]) == StoredText(m_specs[i]))
                    readable.push_back(i);
        }
        ASSERT_GE(readable.size(), m_specs.size() - 1);

        g_offers.clear();
        auto& store = Open();
        // A write finds the damage (or not) as the program's writes do.
        TryWrite(store.GetDataFile(), 100);
        articlestest::QuietRepairRun run;
        ASSERT_TRUE(RepairFolder(store, run));
        BlkFile& repaired = store.GetDataFile();
        EXPECT_EQ(repaired.GetBlockSize(), 2048u);
        // The views read the rows again once their blocks are read right.
        if (std::string(c.what).rfind("the form byte", 0) == 0) {
            EXPECT_GT(store.allChanged, 0);
        }
        EXPECT_FALSE(repaired.IsMapDamaged());
        // Record 0 is the index's header.
        std::vector<ArticleRec> records = store.ReadRecords();
        ASSERT_FALSE(records.empty());
        EXPECT_GE(records.size() - 1, readable.size());
        std::set<uint32_t> named;
        for (size_t r = 1; r < records.size(); ++r)
            named.insert(records[r].GetStoreBlock());
        for (size_t i : readable)
            EXPECT_TRUE(named.count(m_firsts[i])) << "message " << i;

        // Closed and opened again: the file is there and its messages read whole.
        Close();
        auto& again = Open();
        EXPECT_EQ(again.GetDataFile().GetBlockSize(), 2048u);
        for (size_t i : readable)
            EXPECT_EQ(ReadChain(again.GetDataFile(), m_firsts[i]), StoredText(m_specs[i])) << "message " << i;
        EXPECT_EQ(TryWrite(again.GetDataFile(), 3000), 0u);
        Close();
    }
}

} // namespace foldermapchecktest
