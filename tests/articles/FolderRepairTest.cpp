/*
 * Runs RepairFolder on folders whose index, allocation map or block chains no longer agree, and
 * checks which messages come back and which blocks end up in use. A test builds a folder, damages
 * its data file through a BlkFile or plain file calls that are closed again before the store
 * opens, and repairs it with a TestRun that supplies the options and collects the reported counts.
 * Failure and cancellation are covered too: the index and the blocks it names must then stay as
 * they were. The last test feeds messages straight into a RepairScan to check the records it
 * makes.
 */
#include "articles/folder/FolderRepair.h"
#include "base/Hash.h"
#include "content/MsgFields.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"
#include "base/XError.h"
#include "tests/articles/FolderFixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace folderrepairtest {

using articlestest::FolderTest;
using articlestest::MessageSpec;

// Counts reported for one folder: index records before the repair, those of them kept, messages
// found in allocated blocks that no record named, and messages recovered from free blocks.
struct Row {
    uint32_t records, good, lost, deleted;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as, for
// example, 3/2/0/0.
void PrintTo(const Row& r, std::ostream* os) { *os << r.records << "/" << r.good << "/" << r.lost << "/" << r.deleted; }

// Stands in for the program's side of a repair: it hands out the options, can cancel at a chosen
// poll, and keeps the reports for the test to read.
class TestRun : public RepairRunContext {
public:
    const RepairOptions& GetOptions() const override { return options; }
    // A negative cancelAfter never cancels and leaves the counter alone. Otherwise that many polls
    // pass and the next one cancels: with 3 the fourth call returns true, with 0 the first.
    bool IsCancelled() override { return cancelAfter >= 0 && ++checks > cancelAfter; }
    void AdvanceBlocks(uint32_t n) override { blocks += n; }
    void ReportFolder(uint32_t records, uint32_t good, uint32_t lost, uint32_t deleted) override
    {
        // One row is added for a report, so an empty list after a run shows that the repair
        // stopped before reporting.
        rows.push_back({records, good, lost, deleted});
    }

    RepairOptions options;
    int cancelAfter = -1;
    int checks = 0;
    uint64_t blocks = 0;
    std::vector<Row> rows;
};

class RepairTest : public FolderTest {
protected:
    // Three messages, the middle one of several blocks.
    std::vector<uint32_t> BuildThree(const std::vector<size_t>& unindexed)
    {
        std::vector<MessageSpec> specs(3);
        for (size_t i = 0; i < 3; ++i) {
            specs[i].msgId = "<" + std::to_string(i) + "@x>";
            specs[i].subject = "subject " + std::to_string(i);
        }
        // 6000 bytes take at least three data blocks of 2048, which the tests that break the third
        // chain entry depend on.
        specs[1].bodyBytes = 6000;
        specs[1].extraFields = "Date: Sun, 12 Dec 1999 01:02:03 GMT\r\nReferences: <a@x> <b@x>\r\n";
        // The rows listed in unindexed are stored in the data file but get no index record, which
        // makes them lost messages.
        return Build(specs, unindexed);
    }
};

TEST_F(RepairTest, LostMessageIsFound)
{
    std::vector<uint32_t> blocks = BuildThree({1});
    auto& store = Open();
    // Row 1 is the third message here, because the second has no record.
    store.GetSets().unread.Add(1);
    TestRun run;
    run.options.markNewUnread = true;
    ASSERT_TRUE(RepairFolder(store, run));
    ASSERT_EQ(1u, run.rows.size());
    // Two records, both good, and one message found that the index did not name.
    EXPECT_EQ((Row{2, 2, 1, 0}), run.rows[0]);

    std::vector<ArticleRec> records = store.ReadRecords();
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(blocks[0], records[1].GetStoreBlock());
    EXPECT_EQ(blocks[2], records[2].GetStoreBlock());
    // A found message is appended after the existing records rather than put back in its old
    // place, so the rows already there keep their positions.
    const ArticleRec& found = records[3];
    EXPECT_EQ(blocks[1], found.GetStoreBlock());
    EXPECT_EQ(6, found.GetFormatLevel());
    EXPECT_EQ(HashStringPrime("<1@x>"), found.GetMsgIdHash());
    EXPECT_EQ(uint32_t(HashStringPrime("subject 1")), found.GetSubjectHash());
    // The parent is the last id in References, the message directly answered.
    EXPECT_EQ(uint32_t(HashStringPrime("<b@x>")), found.GetParentHash());
    EXPECT_TRUE(found.HasFlag(ArticleRec::FlagManyRefs));
    // 12 Dec 1999 01:02:03 GMT in seconds since 1970, taken from the Date field of the message.
    EXPECT_EQ(944960523, found.GetDate());
    EXPECT_EQ(1, found.GetBodyState());
    EXPECT_FALSE(found.IsMail());
    // The article text past its header, in 60-byte lines, less one per header field.
    StoredHeader head;
    ReadStoredHeader(store.GetDataFile(), blocks[1], head);
    EXPECT_EQ(int32_t(head.bodySize / 60 - 4), found.GetSize());

    FolderRowSets sets = store.ReadStoredSets();
    // Row 1 was unread before and stays so. Row 2 is the found message, unread because
    // markNewUnread is set.
    EXPECT_TRUE(sets.unread.Contains(1));
    EXPECT_TRUE(sets.unread.Contains(2));
    EXPECT_EQ(1u, store.movedMaps.size());
    EXPECT_FALSE(testsupport::FileExists(PathOf("RID")));
    EXPECT_GT(run.blocks, 0u);
}

// A damaged allocation map shows live messages' blocks as free: the index records
// still name intact chains, so they are kept as they are, and the rebuilt map holds
// their blocks again.
TEST_F(RepairTest, ADamagedMapKeepsEveryIntactIndexedMessage)
{
    std::vector<MessageSpec> specs(20);
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].msgId = "<" + std::to_string(i) + "@x>";
        // Body sizes cycle through 300, 2000, 3700 and 5400 bytes, so the chains differ in their
        // number of blocks.
        specs[i].bodyBytes = 300 + 1700 * (i % 4);
    }
    std::vector<uint32_t> blocks = Build(specs);
    {
        auto& store = Open();
        for (int row : {1, 4, 9})
            store.GetSets().unread.Add(row);
        store.GetSets().keep.Add(7);
        store.RefreshAndSave();
        Close();
    }
    const std::vector<uint8_t> index = Bytes("IDX");
    {
        // 32 bytes of the first group's map: 256 blocks that hold every message.
        std::vector<uint8_t> dat = Bytes("DAT");
        // Block 0 is the file's header and block 1 the first group's map, so the bytes zeroed from
        // 2048 on must lie inside the file and not extend it.
        ASSERT_GT(dat.size(), 4096u);
        // Mode r+b changes bytes in place. Opening for plain writing would truncate the file and
        // destroy the messages.
        FILE* f = fopen(PathOf("DAT").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> zeros(32);
        fseek(f, 2048, SEEK_SET);
        fwrite(zeros.data(), 1, zeros.size(), f);
        fclose(f);
    }
    auto& store = Open();
    // Proves that the damage took effect: the first message's block reads as free before the
    // repair.
    ASSERT_FALSE(store.GetDataFile().IsBlockInState(blocks[0], true, false));
    TestRun run;
    ASSERT_TRUE(RepairFolder(store, run));
    // All 20 count as good. None is reported as lost or deleted, although the map showed their
    // blocks as free.
    EXPECT_EQ((Row{20, 20, 0, 0}), run.rows.at(0));
    EXPECT_EQ(index, Bytes("IDX"));
    EXPECT_TRUE(store.movedMaps.empty());

    // Every block of every message is in use again: a new message takes none.
    BlkFile& data = store.GetDataFile();
    // Collects the blocks of all the messages, so that the chain written next can be checked
    // against them.
    BlockSet live;
    for (uint32_t first : blocks) {
        std::vector<chain::ChainBlock> chainBlocks;
        ASSERT_TRUE(chain::ReadChainBlocks(data, first, nullptr, chainBlocks)) << first;
        AddLiveBlocks(data, first, live);
    }
    std::string filler(60000, 'f');
    StoreWriter writer;
    writer.Open(&data);
    writer.Write(filler.data(), uint32_t(filler.size()));
    writer.CommitAndSync();
    std::vector<chain::ChainBlock> fresh;
    // Read with the set of live blocks, the new chain is accepted only if it shares none of them.
    // At 60000 bytes it spans 30 data blocks.
    ASSERT_TRUE(chain::ReadChainBlocks(data, writer.GetFirstBlock(), &live, fresh));
    for (size_t i = 0; i < specs.size(); ++i)
        EXPECT_EQ(articlestest::StoredText(specs[i]), articlestest::ReadChain(data, blocks[i])) << i;
}

TEST_F(RepairTest, DeletedMessageIsFoundInFreeBlocks)
{
    // Recovery of deleted messages must work by itself as well as together with the repair of
    // damaged folders.
    for (bool repairToo : {false, true}) {
        SCOPED_TRACE(repairToo);
        std::vector<uint32_t> blocks = BuildThree({1});
        {
            BlkFile data(PathOf("DAT"), 2048, true);
            // Freeing releases the blocks but leaves their contents, and those contents are what
            // the scan recognises later.
            FreeStoredMessage(&data, blocks[1]);
            data.Sync();
        }
        auto& store = Open();
        TestRun run;
        run.options.repairDamagedFolders = repairToo;
        run.options.recoverDeletedMessages = true;
        ASSERT_TRUE(RepairFolder(store, run));
        EXPECT_EQ((Row{2, 2, 0, 1}), run.rows.at(0));
        std::vector<ArticleRec> records = store.ReadRecords();
        ASSERT_EQ(4u, records.size());
        EXPECT_EQ(blocks[0], records[1].GetStoreBlock());
        EXPECT_EQ(blocks[1], records[3].GetStoreBlock());
        // The recovered message's first block is in use again. Left free, it could be handed to
        // the next write while the new record names it.
        EXPECT_TRUE(store.GetDataFile().IsBlockInState(blocks[1], true, false));
        // The two old rows keep their positions. The recovered row had no old position, so the map
        // has no entry for it.
        EXPECT_TRUE(store.movedMaps.at(0) == (PositionMap{0, 1}));
    }
}

TEST_F(RepairTest, DeletedChainThroughLiveBlocksIsNotRecovered)
{
    std::vector<uint32_t> blocks = BuildThree({1});
    uint32_t firstData;
    {
        BlkFile data(PathOf("DAT"), 2048, true);
        std::vector<uint8_t> first(data.GetBlockSize());
        ASSERT_TRUE(data.ReadBlock(blocks[1], first.data()));
        // Noted before the message is freed, because the test needs this number to tell which
        // block the allocator hands back.
        firstData = chain::Entry(first.data(), 0);
        FreeStoredMessage(&data, blocks[1]);
        // The message's first data block is taken again by live data.
        ASSERT_EQ(blocks[1], data.AllocateBlock());
        ASSERT_EQ(firstData, data.AllocateBlock());
        // Now the head of the deleted message lies in free space while its first data block is in
        // use. Recovering it would give two owners to one block.
        data.FreeBlock(blocks[1]);
        data.Sync();
    }
    auto& store = Open();
    TestRun run;
    run.options.repairDamagedFolders = false;
    run.options.recoverDeletedMessages = true;
    ASSERT_TRUE(RepairFolder(store, run));
    EXPECT_EQ((Row{2, 2, 0, 0}), run.rows.at(0));
    EXPECT_EQ(3u, store.ReadRecords().size());
    // Turning the message down must not free the block that is now in use.
    EXPECT_TRUE(store.GetDataFile().IsBlockInState(firstData, true, false));
}

TEST_F(RepairTest, BrokenChainIsCutBack)
{
    // The same break gives two outcomes: by default the message is shortened to its readable part,
    // with fullMessagesOnly it is dropped.
    for (bool fullOnly : {false, true}) {
        SCOPED_TRACE(fullOnly);
        std::vector<uint32_t> blocks = BuildThree({});
        uint32_t keptBlock, lostBlock;
        {
            BlkFile data(PathOf("DAT"), 2048, true);
            std::vector<uint8_t> first(data.GetBlockSize());
            ASSERT_TRUE(data.ReadBlock(blocks[1], first.data()));
            // The first four bytes of the head hold the chain's length. From 4097 bytes on a third
            // data block is needed, so the entry broken below is really in use.
            ASSERT_GE(GetLE32(first.data()), 2 * 2048u + 1);  // at least three data blocks
            keptBlock = chain::Entry(first.data(), 1);
            lostBlock = chain::Entry(first.data(), 2);
            PutLE32(first.data() + 8 + 4 * 2, 0);  // the third entry names no block
            data.WriteBlock(blocks[1], first.data());
            data.Sync();
        }
        auto& store = Open();
        TestRun run;
        run.options.fullMessagesOnly = fullOnly;
        ASSERT_TRUE(RepairFolder(store, run));
        std::vector<ArticleRec> records = store.ReadRecords();
        BlkFile& data = store.GetDataFile();
        // No chain names the block behind the broken entry any more, so it is freed in both cases.
        EXPECT_FALSE(data.IsBlockInState(lostBlock, true, false));
        if (fullOnly) {
            // Kept whole or not at all: the record goes and its blocks are freed.
            EXPECT_EQ((Row{3, 2, 0, 0}), run.rows.at(0));
            EXPECT_EQ(3u, records.size());
            EXPECT_FALSE(data.IsBlockInState(blocks[1], true, false));
            EXPECT_FALSE(data.IsBlockInState(keptBlock, true, false));
        } else {
            EXPECT_EQ((Row{3, 3, 0, 0}), run.rows.at(0));
            EXPECT_EQ(4u, records.size());
            // Entries 0 and 1 are intact, so the message is cut to 4096 bytes.
            EXPECT_EQ(2 * 2048u, StoreReader(&data, blocks[1]).GetLength());
            EXPECT_TRUE(data.IsBlockInState(keptBlock, true, false));
        }
    }
}

// The repair has to replace the index before it frees the blocks of dropped records. If it freed
// them first and the rewrite then failed, the old index would name blocks open to new messages.
TEST_F(RepairTest, FailedIndexRewriteFreesNothingTheIndexNames)
{
    std::vector<uint32_t> blocks = BuildThree({});
    uint32_t dataBlock;
    {
        // The middle message's chain breaks at its third data block; with whole
        // messages only, the repair drops its record and frees its blocks.
        BlkFile data(PathOf("DAT"), 2048, true);
        std::vector<uint8_t> first(data.GetBlockSize());
        ASSERT_TRUE(data.ReadBlock(blocks[1], first.data()));
        dataBlock = chain::Entry(first.data(), 0);
        PutLE32(first.data() + 8 + 4 * 2, 0);
        data.WriteBlock(blocks[1], first.data());
        data.Sync();
    }
    std::vector<uint8_t> index = Bytes("IDX");
    // The index cannot be replaced: its backup name is taken by a directory.
    ASSERT_EQ(0, mkdir(PathOf("BID").c_str(), 0700));
    // With a file inside, the directory is not empty and cannot simply be removed or renamed over.
    testsupport::WriteFileText(PathOf("BID") + "/x", "x");
    auto& store = Open();
    TestRun run;
    run.options.fullMessagesOnly = true;
    EXPECT_THROW(RepairFolder(store, run), XError);
    EXPECT_EQ(index, Bytes("IDX"));
    // The index still names the message: its blocks stay allocated.
    EXPECT_TRUE(store.GetDataFile().IsBlockInState(blocks[1], true, false));
    EXPECT_TRUE(store.GetDataFile().IsBlockInState(dataBlock, true, false));
    // The file goes first, since rmdir removes only an empty directory.
    ASSERT_EQ(0, unlink((PathOf("BID") + "/x").c_str()));
    ASSERT_EQ(0, rmdir(PathOf("BID").c_str()));

    // Once the index is written, they are freed.
    TestRun again;
    again.options.fullMessagesOnly = true;
    ASSERT_TRUE(RepairFolder(store, again));
    // Three records again: the failed run dropped nothing from the index, so this one starts from
    // the same state.
    EXPECT_EQ((Row{3, 2, 0, 0}), again.rows.at(0));
    EXPECT_FALSE(store.GetDataFile().IsBlockInState(blocks[1], true, false));
    EXPECT_FALSE(store.GetDataFile().IsBlockInState(dataBlock, true, false));
}

TEST_F(RepairTest, ReportOnlyOrCancelledChangesNothing)
{
    BuildThree({1});
    std::vector<uint8_t> index = Bytes("IDX"), data = Bytes("DAT");
    {
        auto& store = Open();
        TestRun run;
        // The scan still runs and reports the lost message, but nothing is written: no notice of
        // moved rows, no changed byte and no RID file left behind.
        run.options.applyChanges = false;
        run.options.recoverDeletedMessages = true;
        ASSERT_TRUE(RepairFolder(store, run));
        EXPECT_EQ((Row{2, 2, 1, 0}), run.rows.at(0));
        EXPECT_TRUE(store.movedMaps.empty());
        // Closed before the bytes are compared, so that a write made on closing would be noticed
        // too.
        Close();
    }
    EXPECT_EQ(index, Bytes("IDX"));
    EXPECT_EQ(data, Bytes("DAT"));
    EXPECT_FALSE(testsupport::FileExists(PathOf("RID")));

    // Cancels at the first, fourth and thirteenth poll, to stop the repair at different depths.
    for (int cancelAfter : {0, 3, 12}) {
        auto& store = Open();
        TestRun run;
        run.cancelAfter = cancelAfter;
        run.options.recoverDeletedMessages = true;
        EXPECT_FALSE(RepairFolder(store, run)) << cancelAfter;
        EXPECT_TRUE(run.rows.empty());
        Close();
        EXPECT_EQ(index, Bytes("IDX"));
        EXPECT_EQ(data, Bytes("DAT"));
        EXPECT_FALSE(testsupport::FileExists(PathOf("RID")));
    }
}

TEST_F(RepairTest, RecoveredRecordFlags)
{
    Build({});
    auto& store = Open();
    TestRun run;
    // The scan gets the RID path for the records it recovers. The folder is empty, so they come
    // only from the calls below.
    RepairScan scan(run, store.GetDataFile(), PathOf("RID"));
    struct Case {
        const char* name;
        const char* fields;  // name: value lines
        bool hasBody;
        std::string refs;
        uint32_t sections;
        uint16_t flags;  // expected flag bits 1-7 and 13-15 (0x20FE | 0x8000)
        int status;
    } cases[] = {
        {"news", "Newsgroups: a.b", true, "", 0, 0x40, 1},
        {"received mail", "To: a@x", true, "", 0, 0x20 | 0x40, 1},
        {"own mail", "X-Pelbo-Properties: 1 00000000 0000002a 3 0 0", true, "", 0, 0x10 | 0x20 | 0x8000, 5},
        {"own addressed article", "X-Pelbo-Properties: 0 00000000 0000002a 0 0 0\nCc: a@x", true, "", 0,
         0x10 | 0x04 | 0x08 | 0x40 | 0x8000, 5},
        {"own, no property line, news", "X-Original-From: me\nNewsgroups: a.b", true, "", 0, 0x10 | 0x08 | 0x40, 5},
        {"own, no property line, mail", "X-Signature: s", true, "", 0, 0x10 | 0x20 | 0x8000, 5},
        {"head only with references", "To: a@x", false, "#  3 1a2b 3c4d 5e6f", 0, 0x2000, 0},
        {"head only with sections", "", false, "#  1 1a2b", 2, 0x02, 0},
    };
    // The number of fields in each case, needed again below because the expected size depends on
    // it.
    std::vector<uint32_t> counts;
    for (const Case& c : cases) {
        MsgFields fields;
        std::string text = c.fields;
        for (size_t start = 0; start < text.size();) {
            // The last line has no newline: find then returns npos, and min turns it into the end
            // of the text. An empty fields string never enters the loop.
            size_t end = std::min(text.find('\n', start), text.size());
            std::string line = text.substr(start, end - start);
            size_t colon = line.find(':');
            // Skips the colon and the blank after it. Every line in the table has both.
            fields.Add(line.substr(0, colon), line.substr(colon + 2));
            start = end + 1;
        }
        counts.push_back(fields.Count());
        StoredHeader header;
        header.refs = c.refs;
        header.sections = c.sections;
        header.subject = "s";
        // Block 7 is just a number to find again in the record, since no message is stored there.
        // 6000 is the size from which the line count is worked out.
        scan.AddRecoveredMessage(7, header, fields, c.hasBody, 6000);
    }
    ASSERT_EQ(std::size(cases), scan.RecoveredCount());
    std::vector<ArticleRec> records(std::size(cases));
    // Records come back in the order they were added, so records[i] belongs to cases[i].
    ASSERT_TRUE(scan.ReadRecovered(records.data(), uint32_t(records.size())));
    for (size_t i = 0; i < records.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The mask also takes in bit 14, which no case expects, so it has to be clear.
        EXPECT_EQ(c.flags, records[i].GetFlags() & 0xE0FE);
        EXPECT_EQ(c.status, records[i].GetBodyState());
        EXPECT_EQ(7u, records[i].GetStoreBlock());
        // 6000 bytes in 60-byte lines less one per header field; 100 without a body.
        EXPECT_EQ(c.hasBody ? 100 - int32_t(counts[i]) : 100, records[i].GetSize());
    }
    // In the stored refs the first hash after the count is the parent, unlike a References field,
    // where the last id is.
    EXPECT_EQ(0x1a2bu, records[6].GetParentHash());
    EXPECT_EQ(0x1a2bu, records[7].GetParentHash());
}

} // namespace folderrepairtest
