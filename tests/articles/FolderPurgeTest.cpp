/*
 * Runs Purge over small folders written to disk and checks what is left in the index records, the
 * allocation of blocks, the row sets and the position maps. A test builds its messages, opens the
 * store, sets the rules and the row sets the purge will consult, and then runs it with a progress
 * object that records how far it came. The rule table judges one row at a time beside a neighbour
 * that must survive. The later tests cover thread links, a damaged chain, and folders where there
 * is nothing to remove.
 */
#include "articles/folder/FolderMaint.h"
#include "base/AbsDate.h"
#include "base/Endian.h"
#include "content/StoredMessage.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"
#include "tests/articles/FolderFixture.h"

namespace folderpurgetest {

using articlestest::CountingProgress;
using articlestest::FolderTest;
using articlestest::MessageSpec;

// Expected fate of the tested row: Kept leaves record and body alone, Deleted removes the record
// and frees its first block, Stripped keeps the record and the stored header but drops the body.
enum Outcome { Kept, Deleted, Stripped };

// Rules that purge nothing; each case switches on what it tests.
PurgeRules Never()
{
    PurgeRules rules;
    // Mode 3 matches no row, neither by age nor by state, so a row can go only through a mode that
    // the test sets afterwards or through the rule for ignored threads.
    rules.headerModeUnread = rules.headerModeRead = 3;
    rules.bodyModeUnread = rules.bodyModeRead = 3;
    return rules;
}

// Seconds since 1970, narrowed to the 32-bit date a message carries. DaysAgo(40) is now less
// 3,456,000 seconds.
int32_t DaysAgo(int days) { return AbsDate::NowUtc().ToTimeT() - days * 86400; }

class PurgeTest : public FolderTest {};

// Every case is a folder of two rows: row 0 is a neighbour protected by the keep set, row 1 is the
// row under test. A wrong deletion or a shifted position therefore shows up on the neighbour as
// well.
TEST_F(PurgeTest, RuleTable)
{
    struct Case {
        const char* name;
        MessageSpec spec;
        // These three put row 1 into the unread set, the keep set or the retrieval marks before
        // the purge.
        bool unread, keep, retrievalMark;
        // Value for the row's entry in the mark map. In the cases 1 is a watched row and 2 an
        // ignored one.
        int mark;
        // A plain function pointer is enough because the lambdas capture nothing. It edits the
        // rules after Never() has neutralised the modes.
        void (*rules)(PurgeRules&);
        Outcome outcome;
    };
    // The two dates lie on either side of the default age limit, which the cases leave unchanged:
    // with mode 0 a body 40 days old goes and one 10 days old stays.
    auto old = [](bool body) {
        MessageSpec spec;
        spec.body = body;
        spec.date = DaysAgo(40);
        return spec;
    };
    auto recent = [](bool body) {
        MessageSpec spec;
        spec.body = body;
        spec.date = DaysAgo(10);
        return spec;
    };
    // The spec is taken by value, so the changed status and flags go into a copy.
    auto with = [](MessageSpec spec, int status, uint16_t flags) {
        spec.status = status;
        spec.flags = flags;
        return spec;
    };
    // Rows with a body follow the body modes: 0 deletes by age, 1 deletes at any age, 2 strips the
    // body. Header-only rows follow the header modes: 0 deletes those whose body is unavailable, 1
    // deletes by age, 2 deletes regardless of age unless the row still waits for its body.
    const Case cases[] = {
        {"read body older than its age", old(true), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 0; }, Deleted},
        {"read body younger than its age", recent(true), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 0; }, Kept},
        {"unread rows use the unread rules", old(true), true, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 1; }, Kept},
        {"unread rules delete an unread row", old(true), true, false, false, 0, [](PurgeRules& r) { r.bodyModeUnread = 1; }, Deleted},
        {"an ignored unread row takes the read rules", old(true), true, false, false, 2, [](PurgeRules& r) { r.bodyModeRead = 1; }, Deleted},
        {"the keep set wins", old(true), false, true, false, 0, [](PurgeRules& r) { r.bodyModeRead = 1; }, Kept},
        {"header only, unavailable", with(recent(false), 0, ArticleRec::FlagUnavailable), false, false, false, 0, [](PurgeRules& r) { r.headerModeRead = 0; }, Deleted},
        {"header only, body not available", with(recent(false), 2, 0), false, false, false, 0, [](PurgeRules& r) { r.headerModeRead = 0; }, Deleted},
        {"header only, available", recent(false), false, false, false, 0, [](PurgeRules& r) { r.headerModeRead = 0; }, Kept},
        {"header only, older than its age", old(false), false, false, false, 0, [](PurgeRules& r) { r.headerModeRead = 1; }, Deleted},
        {"header only, always", recent(false), false, false, false, 0, [](PurgeRules& r) { r.headerModeRead = 2; }, Deleted},
        {"a watched row waits for its body", recent(false), false, false, false, 1, [](PurgeRules& r) { r.headerModeRead = 2; }, Kept},
        {"a row marked for retrieval waits", recent(false), false, false, true, 0, [](PurgeRules& r) { r.headerModeRead = 2; }, Kept},
        {"a watched row that had a body goes", with(recent(false), 0, ArticleRec::FlagHadBody), false, false, false, 1, [](PurgeRules& r) { r.headerModeRead = 2; }, Deleted},
        {"body stripped", recent(true), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 2; }, Stripped},
        {"mail keeps its body", with(recent(true), 1, ArticleRec::FlagMail), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 2; r.purgeMail = true; }, Kept},
        {"mail is not purged while its switch is off", with(recent(true), 1, ArticleRec::FlagMail), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 1; }, Kept},
        {"mail purged with its switch", with(recent(true), 1, ArticleRec::FlagMail), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 1; r.purgeMail = true; }, Deleted},
        {"sent message purged", with(recent(true), 5, 0), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 1; r.purgeSent = true; }, Deleted},
        {"unsent message kept", with(recent(true), 6, 0), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 1; r.purgeSent = true; }, Kept},
        {"news switch off", recent(true), false, false, false, 0, [](PurgeRules& r) { r.bodyModeRead = 1; r.purgeNews = false; r.purgeMail = true; }, Kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageSpec neighbour;
        neighbour.msgId = "<keep@x>";
        std::vector<uint32_t> blocks = Build({neighbour, c.spec});
        auto& store = Open();
        // The neutral rules come first and the case's change second. In the other order the
        // assignment would wipe out the change.
        store.rules = Never();
        c.rules(store.rules);
        FolderRowSets& sets = store.GetSets();
        if (c.unread)
            sets.unread.Add(1);
        if (c.keep)
            sets.keep.Add(1);
        if (c.retrievalMark)
            sets.retrievalMarks.Set(1, 1);
        sets.markMap.Set(1, c.mark);
        if (c.spec.body)
            sets.body.Add(1);
        // The neighbour is made unread so that the stored unread set has something to keep: after
        // a deletion it must hold row 0 and nothing else.
        sets.unread.Add(0);
        sets.keep.Add(0);

        CountingProgress progress;
        bool removed = Purge(store, progress);
        // Progress counts the rows examined, not the rows left, so it reaches 2 even when row 1 is
        // deleted.
        EXPECT_EQ(2u, progress.position);
        // The result tells whether rows were removed. Stripping a body changes the folder but
        // still returns false.
        EXPECT_EQ(c.outcome == Deleted, removed);
        std::vector<ArticleRec> records = store.ReadRecords();
        // Record 0 is the index header, so two rows make three records and a deletion leaves two.
        // Row n is found at records[n + 1].
        ASSERT_EQ(c.outcome == Deleted ? 2u : 3u, records.size());
        EXPECT_EQ(blocks[0], records[1].GetStoreBlock());
        StoredHeader head;
        ReadStoredMessageHeader(store.GetDataFile(), blocks[1], head);
        if (c.outcome == Deleted) {
            EXPECT_FALSE(store.GetDataFile().IsBlockInState(blocks[1], true, false));
            ASSERT_EQ(1u, store.movedMaps.size());
            // The map is indexed by old position and gives the new one: row 0 stays at 0, and -1
            // says that row 1 is gone.
            EXPECT_EQ((PositionMap{0, -1}), store.movedMaps[0]);
            EXPECT_TRUE(store.ReadStoredSets().unread.Contains(0));
            EXPECT_EQ(1u, store.ReadStoredSets().unread.GetCount());
            continue;
        }
        EXPECT_TRUE(head.parsed);
        if (c.outcome == Stripped) {
            EXPECT_FALSE(head.hasBody);
            EXPECT_EQ(0, records[2].GetBodyState());
            EXPECT_FALSE(store.ReadStoredSets().body.Contains(1));
            // No position moves when a body is stripped, so the views learn of it through one
            // notice that all rows changed.
            EXPECT_EQ(1, store.allChanged);
        } else {
            EXPECT_EQ(c.spec.body, head.hasBody);
            EXPECT_EQ(0, store.allChanged);
            EXPECT_TRUE(store.movedMaps.empty());
        }
    }
}

TEST_F(PurgeTest, IgnoredThreadsAndThreadLinks)
{
    // Threads: [0 root, 1 reply, 2 reply end] [3 root end] [4 root, 5 end].
    std::vector<MessageSpec> specs(6);
    // A thread is a run of rows from ThreadRoot to ThreadEnd. A thread of one row carries both
    // bits, and a row in the middle carries neither.
    uint16_t links[] = {ArticleRec::ThreadRoot, 0, ArticleRec::ThreadEnd, ArticleRec::ThreadRoot | ArticleRec::ThreadEnd,
                        ArticleRec::ThreadRoot, ArticleRec::ThreadEnd};
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].msgId = "<" + std::to_string(i) + "@x>";
        specs[i].body = false;
        specs[i].listState = links[i];
    }
    specs[0].body = true;  // the top is kept by its body rule
    Build(specs);
    auto& store = Open();
    store.rules = Never();
    // The ignored thread loses its ignored header-only rows except its last one.
    for (int row : {0, 1, 2})
        store.GetSets().markMap.Set(row, 2);
    // Deleted by the header rule: the last row of a thread and the top of one.
    store.GetSets().unread.Add(3);
    store.GetSets().unread.Add(4);
    // Applies to unread header-only rows, here 3 and 4. Row 5 is read and stays under mode 3.
    store.rules.headerModeUnread = 2;

    CountingProgress progress;
    EXPECT_TRUE(Purge(store, progress));
    std::vector<ArticleRec> records = store.ReadRecords();
    ASSERT_EQ(4u, records.size());  // rows 0, 2 and 5 are left
    // Row 1 goes as an ignored header-only row, rows 3 and 4 by the header rule. The survivors 0,
    // 2 and 5 close up to positions 0, 1 and 2.
    EXPECT_EQ((PositionMap{0, -1, 1, -1, -1, 2}), store.movedMaps.at(0));
    // Row 2 ended the ignored thread and keeps its mark; row 5 becomes a top.
    EXPECT_TRUE(records[1].HasListBit(ArticleRec::ThreadRoot));
    EXPECT_TRUE(records[2].HasListBit(ArticleRec::ThreadEnd));
    EXPECT_TRUE(records[3].HasListBit(ArticleRec::ThreadRoot));
    EXPECT_TRUE(records[3].HasListBit(ArticleRec::ThreadEnd));
    FolderRowSets sets = store.ReadStoredSets();
    // The mark moves with its row, from old position 2 to new position 1.
    EXPECT_EQ(2, sets.markMap.Get(1));
    EXPECT_EQ(0u, sets.unread.GetCount());
}

// Row 2 holds the thread's end bit and is the one row the rules delete. Unless the bit passed to
// row 1, the thread would have no end and would run on into whatever follows.
TEST_F(PurgeTest, RemovedLastRowHandsItsEndToTheRowBefore)
{
    std::vector<MessageSpec> specs(3);
    uint16_t links[] = {ArticleRec::ThreadRoot, 0, ArticleRec::ThreadEnd};
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].msgId = "<" + std::to_string(i) + "@x>";
        specs[i].body = false;
        specs[i].listState = links[i];
    }
    Build(specs);
    auto& store = Open();
    store.rules = Never();
    store.rules.headerModeUnread = 2;
    store.GetSets().unread.Add(2);
    CountingProgress progress;
    EXPECT_TRUE(Purge(store, progress));
    std::vector<ArticleRec> records = store.ReadRecords();
    ASSERT_EQ(3u, records.size());
    EXPECT_TRUE(records[2].HasListBit(ArticleRec::ThreadEnd));
}

// A purged message whose chain names a block of a message that stays frees nothing:
// the message that stays is whole after new messages are written.
TEST_F(PurgeTest, ADamagedChainOfAPurgedMessageLeavesTheOthersWhole)
{
    MessageSpec a, b;
    a.msgId = "<a@x>";
    a.bodyBytes = 6000;
    a.date = DaysAgo(40);
    b.msgId = "<b@x>";
    b.bodyBytes = 6000;
    b.date = DaysAgo(1);
    std::vector<uint32_t> blocks = Build({a, b});
    auto& store = Open();
    BlkFile& data = store.GetDataFile();
    std::vector<uint8_t> aHead(2048), bHead(2048);
    ASSERT_TRUE(data.ReadBlock(blocks[0], aHead.data()));
    ASSERT_TRUE(data.ReadBlock(blocks[1], bHead.data()));
    const uint32_t bFirstData = chain::Entry(bHead.data(), 0);
    // Entries are four bytes each and start at offset 8, so this overwrites entry 1 of the first
    // message. Its chain now runs through the first data block of the second.
    PutLE32(aHead.data() + 8 + 4, bFirstData);
    data.WriteBlock(blocks[0], aHead.data());

    store.rules = Never();
    store.rules.bodyModeRead = 0;
    CountingProgress progress;
    EXPECT_TRUE(Purge(store, progress));
    ASSERT_EQ(2u, store.ReadRecords().size());
    // Even the purged message's own first block stays allocated. Space is given up rather than
    // risk freeing a block that another message uses.
    EXPECT_TRUE(data.IsBlockInState(blocks[0], true, false));
    EXPECT_TRUE(data.IsBlockInState(bFirstData, true, false));

    // 40000 bytes need 20 data blocks of 2048, enough for a wrongly freed block to be handed out
    // and overwritten, which the text comparison below would show.
    std::string filler(40000, 'f');
    StoreWriter writer;
    writer.Open(&data);
    writer.Write(filler.data(), uint32_t(filler.size()));
    writer.CommitAndSync();
    EXPECT_EQ(articlestest::StoredText(b), articlestest::ReadChain(data, blocks[1]));
}

TEST_F(PurgeTest, NothingSwitchedOnOrNothingToDo)
{
    Build({MessageSpec(), MessageSpec()});
    auto& store = Open();
    // The messages are news, so with this switch off no rule applies to them. The rows are still
    // counted, and the index must stay the same byte for byte.
    store.rules.purgeNews = false;
    std::vector<uint8_t> index = Bytes("IDX");
    CountingProgress progress;
    EXPECT_FALSE(Purge(store, progress));
    EXPECT_EQ(2u, progress.position);
    EXPECT_EQ(index, Bytes("IDX"));

    Build({});
    auto& empty = Open();
    // A rule that would delete read bodies is on, but the folder has no rows: the purge returns
    // false and the progress stays at 0.
    empty.rules.bodyModeRead = 1;
    CountingProgress none;
    EXPECT_FALSE(Purge(empty, none));
    EXPECT_EQ(0u, none.position);
}

} // namespace folderpurgetest
