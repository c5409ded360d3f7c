/*
 * Tests the section cache from the inside out: the limit taken from a setting, a SectionTable
 * filled and reloaded on its own, then a SectionCache over a real block file. The fixture stores
 * rows of three sections; its tests look a row up, load its table, add a part and compare the
 * stored text after an eviction or a flush. The changed byte of an entry decides whether dropping
 * it writes to the store. The fixture owns the data file and the cache holds only a raw pointer,
 * so a test that reopens the file must pass the new pointer on.
 */
#include "articles/headers/SectionCache.h"

#include "articles/data/CompactRefs.h"
#include "base/Hash.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace articlestest;

namespace {

SectionHeadStrings Head() { return {"file.bin yEnc", "poster", "<p0@x>", ""}; }

// The subject is the same for each part but differs from the head's, which lets a test see that a
// head takeover leaves the head's subject alone.
SectionPartStrings Part(const char* msgId, const char* refs = "")
{
    SectionPartStrings part;
    part.subject = "file.bin (1/3) yEnc";
    part.msgId = msgId;
    part.refs = refs;
    return part;
}

// A final newline yields no extra empty line, so the count equals the head line plus one line per
// written slot.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(SectionCacheLimit, ClampsHeaderCacheSize)
{
    const struct {
        int32_t setting;
        uint32_t limit;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {65, 65}, {10000, 10000}, {20000, 10000}, {50000, 10000}};
    for (const auto& c : cases)
        EXPECT_EQ(SectionCache::LimitFor(c.setting), c.limit) << c.setting;

    // The limit is fixed at construction: the setting is restored before the checks, and the
    // caches still report 1 and 10000.
    int32_t saved = GetParamInt(PRM_Online_HeaderCacheSize);
    SetParamInt(PRM_Online_HeaderCacheSize, 0);
    SectionCache zero;
    SetParamInt(PRM_Online_HeaderCacheSize, 20000);
    SectionCache big;
    SetParamInt(PRM_Online_HeaderCacheSize, saved);
    EXPECT_EQ(zero.GetLimit(), 1u);
    EXPECT_EQ(big.GetLimit(), 10000u);
    // The bucket count follows the raw setting of 20000, not the limit after clamping.
    EXPECT_EQ(big.GetBucketCount(), NextHashSize(20000));
}

// AddPart answers 3 when the part fills an empty slot, 1 when a known part gains a location, 2
// when both are known and 0 for an index out of range. The changed byte is 0 before each call
// whose effect on it is checked.
TEST(SectionTableTest, AddPartAnswers)
{
    NamePool names;
    SectionTable table(Head(), 3, names);
    // A table of three slots can't report 99, so reading 1 afterwards proves that the call set it.
    uint32_t present = 99;
    uint8_t changed = 0;
    std::string group = "alt.bin";  // a buffer the table must not borrow
    EXPECT_EQ(table.AddPart(1, Part("<p1@x>"), 100, group.c_str(), 1, 11, present, changed), 3);
    EXPECT_EQ(present, 1u);
    EXPECT_EQ(changed, 1);
    group.assign("overwritten");
    EXPECT_STREQ(table.GetSlot(1).locations.GetEntry(0).GetGroup(), "alt.bin");

    // The same part from a second server: a new location.
    changed = 0;
    EXPECT_EQ(table.AddPart(1, Part("<p1@x>"), 100, "alt.bin", 2, 500, present, changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(table.GetSlot(1).locations.GetCount(), 2u);
    // Again from that server: nothing new.
    changed = 0;
    EXPECT_EQ(table.AddPart(1, Part("<p1@x>"), 100, "alt.bin", 2, 500, present, changed), 2);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(present, 1u);
    // An index past the slots changes nothing.
    EXPECT_EQ(table.AddPart(3, Part("<p3@x>"), 100, "alt.bin", 1, 13, present, changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(present, 1u);

    // Part 0 with another Message-ID takes over the head's; subject and author stay.
    EXPECT_EQ(table.AddPart(0, Part("<other@x>"), 50, "alt.bin", 1, 10, present, changed), 3);
    // Slot 0 was still empty although the table had a head from the start: the head alone doesn't
    // count as a present part.
    EXPECT_EQ(present, 2u);
    EXPECT_EQ(table.GetHead().msgId, "<other@x>");
    EXPECT_EQ(table.GetHead().subject, "file.bin yEnc");
    EXPECT_EQ(table.GetHeadLocations().GetCount(), 1u);
    // Part 0 again from the same place: neither head nor slot changes.
    changed = 0;
    EXPECT_EQ(table.AddPart(0, Part("<other@x>"), 50, "alt.bin", 1, 10, present, changed), 2);
    EXPECT_EQ(changed, 0);
    // A new head location alone is a change, though the slot answers 1 too.
    EXPECT_EQ(table.AddPart(0, Part("<other@x>"), 50, "alt.bin", 3, 7, present, changed), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(table.GetHeadLocations().GetCount(), 2u);
}

// Slot 1 stays empty between two filled ones, so loading has to place lines by their slot number,
// not by their position in the text.
TEST(SectionTableTest, WriteBackSkipsMissingSlotsAndReadsBack)
{
    NamePool names;
    SectionTable table(Head(), 3, names);
    uint32_t present = 0;
    uint8_t changed = 0;
    table.AddPart(0, Part("<p0@x>"), 100, "alt.bin", 1, 10, present, changed);
    table.AddPart(2, Part("<p2@x>", "<a@x> <b@y>"), 300, "alt.bin", 1, 12, present, changed);
    // This second add has no references; the checks on the compact form below show that the slot
    // keeps those from the first.
    table.AddPart(2, Part("<p2@x>"), 300, "alt.other", 2, 99, present, changed);

    std::ostringstream out;
    table.WriteBack(out);
    std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 3u) << out.str();
    EXPECT_EQ(lines[1].rfind("0\t", 0), 0u);
    EXPECT_EQ(lines[2].rfind("2\t", 0), 0u);
    std::string compact;
    BuildRefHashes("<a@x> <b@y>", compact, nullptr, true);
    EXPECT_NE(lines[2].find("\t" + compact + "\t"), std::string::npos) << lines[2];

    // What was written loads into the same table, and writes the same bytes again.
    std::istringstream in(out.str());
    // A separate pool, so the loaded table can't lean on names held by the first one.
    NamePool names2;
    std::unique_ptr<SectionTable> loaded = SectionTable::Load(in, names2);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetSlotCount(), 3u);
    EXPECT_EQ(loaded->GetPresent(), 2u);
    EXPECT_EQ(loaded->GetHead().msgId, "<p0@x>");
    // A size of -1 marks a slot that has no part.
    EXPECT_EQ(loaded->GetSlot(1).size, -1);
    EXPECT_EQ(loaded->GetSlot(2).size, 300);
    EXPECT_EQ(loaded->GetSlot(2).msgId, "<p2@x>");
    EXPECT_EQ(loaded->GetSlot(2).refs, compact);
    ASSERT_EQ(loaded->GetSlot(2).locations.GetCount(), 2u);
    EXPECT_STREQ(loaded->GetSlot(2).locations.GetEntry(1).GetGroup(), "alt.other");
    EXPECT_EQ(loaded->GetSlot(2).locations.GetEntry(1).GetArticle(), 99u);
    // The loaded slot already holds its references in compact form; hashing them again on this
    // second write would change the bytes.
    std::ostringstream again;
    loaded->WriteBack(again);
    EXPECT_EQ(again.str(), out.str());
}

TEST(SectionCacheTable, SortedChainsFindEveryKey)
{
    // Keys that share a bucket, inserted in falling order: a lookup stops at the first
    // larger key, so a chain out of order hides entries.
    SectionCache cache(10000);
    const uint32_t buckets = cache.GetBucketCount();
    for (uint32_t i = 40; i-- > 0;)
        cache.Create(7 + i * buckets, Head(), 1, 0, Part("<p@x>"), 1, XrefList(1, "g", 1));
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_TRUE(cache.Contains(7 + i * buckets)) << i;
    EXPECT_FALSE(cache.Contains(7 + 40 * buckets));
    EXPECT_FALSE(cache.Contains(8));
    // No data file is set, so these evictions depend on created entries counting as unchanged. Of
    // the 30000 keys the last 10000 remain, 120000 to 129999, which makes 119999 the youngest one
    // dropped.
    for (uint32_t key = 100000; key < 130000; ++key)
        cache.Create(key, Head(), 1, 0, Part("<p@x>"), 1, XrefList(1, "g", 1));
    EXPECT_EQ(cache.GetCount(), 10000u);  // the limit evicted the oldest
    EXPECT_FALSE(cache.Contains(7));
    EXPECT_FALSE(cache.Contains(119999));
    for (uint32_t key = 120000; key < 130000; ++key)
        ASSERT_TRUE(cache.Contains(key)) << key;
}

class SectionCacheTest : public FolderTest {
protected:
    void TearDown() override
    {
        // Simulated failures are switched off before the file closes and the folder goes away,
        // also when a test stopped early on an assertion.
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        m_file.reset();
        FolderTest::TearDown();
    }

    // Group rows of three sections each; the cache's data file opened afresh.
    void BuildRows(size_t n)
    {
        std::vector<MessageSpec> specs(n);
        for (size_t i = 0; i < n; ++i) {
            specs[i].msgId = "<g" + std::to_string(i) + "@x>";
            specs[i].sections = 3;
            specs[i].body = false;
            specs[i].status = 0;
        }
        m_blocks = Build(specs);
        OpenFile();
    }
    // The new file is constructed before the old one is released, so a test that reopens resets
    // m_file first and never has two open on one path.
    void OpenFile() { m_file = std::make_unique<BlkFile>(HomePath(FolderFileName(kFolder, "DAT")), 2048, true); }
    // Reads through the file and not the cache, so it shows only what has really been written.
    std::string Stored(size_t row) { return ReadChain(*m_file, m_blocks[row]); }

    // Loads the row's table and adds a part from a new server to slot 1.
    void Touch(SectionCache& cache, size_t row)
    {
        // On a miss, Get returns an entry without a table, and may first evict another row to make
        // room.
        SectionCacheEntry& entry = cache.Get(m_blocks[row]);
        if (!entry.table) {
            ASSERT_TRUE(cache.LoadTable(entry));
        }
        uint32_t present = 0;
        // Answer 1 needs slot 1 filled by the load and no location on server 9 yet. Touch
        // therefore works once per row; a repeat would answer 2.
        EXPECT_EQ(entry.table->AddPart(1, Part("<p1@x>"), 10, "alt.new", 9, 900, present, entry.changed), 1);
        EXPECT_EQ(entry.changed, 1);
    }

    // First block of each row's message, used both as the cache key and as the start for reading
    // the chain.
    std::vector<uint32_t> m_blocks;
    std::unique_ptr<BlkFile> m_file;
};

TEST_F(SectionCacheTest, LoadsStoredRow)
{
    BuildRows(1);
    SectionCache cache(5);
    cache.SetDataFile(m_file.get());
    // The lookup alone doesn't make the row count as contained; that happens once LoadTable has
    // succeeded.
    SectionCacheEntry& entry = cache.Get(m_blocks[0]);
    EXPECT_FALSE(entry.table);
    EXPECT_FALSE(cache.Contains(m_blocks[0]));
    ASSERT_TRUE(cache.LoadTable(entry));
    EXPECT_TRUE(cache.Contains(m_blocks[0]));
    EXPECT_EQ(&cache.Get(m_blocks[0]), &entry);
    EXPECT_EQ(entry.table->GetSlotCount(), 3u);
    EXPECT_EQ(entry.table->GetPresent(), 3u);
    EXPECT_EQ(entry.table->GetHead().msgId, "<g0@x>");
    EXPECT_EQ(entry.table->GetSlot(2).size, 10);
    ASSERT_EQ(entry.table->GetSlot(2).locations.GetCount(), 1u);
    EXPECT_STREQ(entry.table->GetSlot(2).locations.GetEntry(0).GetGroup(), "alt.test");
    EXPECT_EQ(entry.table->GetSlot(2).locations.GetEntry(0).GetArticle(), 3u);
    // Loading must not count as a change, or rows that were merely read would be rewritten when
    // evicted.
    EXPECT_EQ(entry.changed, 0);
}

// With a limit of 2 the cache holds rows 0 and 1, then 1 and 2, then 2 and 3, then 3 and 0, each
// newcomer pushing out the oldest.
TEST_F(SectionCacheTest, FifoEvictionWritesBackChangedEntriesOnly)
{
    BuildRows(4);
    const std::string before1 = Stored(1), before3 = Stored(3);
    SectionCache cache(2);
    cache.SetDataFile(m_file.get());

    Touch(cache, 0);                       // changed
    // This table is built from Head() and a single part, unlike the stored row of three, so an
    // unwanted write would show in the comparison with before1.
    cache.Create(m_blocks[1], Head(), 3, 0, Part("<g1@x>"), 5, XrefList(1, "alt.test", 1));  // unchanged
    EXPECT_TRUE(cache.Contains(m_blocks[1]));
    EXPECT_EQ(Stored(0).find("alt.new"), std::string::npos);

    // Looking row 0 up does not make it younger: row 2 evicts it, written back.
    EXPECT_EQ(&cache.Get(m_blocks[0]), &cache.Get(m_blocks[0]));
    Touch(cache, 2);
    EXPECT_FALSE(cache.Contains(m_blocks[0]));
    EXPECT_TRUE(cache.Contains(m_blocks[1]));
    EXPECT_EQ(cache.GetCount(), 2u);
    std::string written = Stored(0);
    EXPECT_NE(written.find("alt.new #9 900"), std::string::npos) << written;
    // The head and three sections: the new location joined the line of slot 1 instead of adding a
    // line.
    EXPECT_EQ(Lines(written).size(), 4u);

    // Row 3 evicts row 1, which was never changed: its message stays as it was.
    Touch(cache, 3);
    EXPECT_FALSE(cache.Contains(m_blocks[1]));
    EXPECT_EQ(Stored(1), before1);
    // Row 3 has its change only in memory so far; nothing is written until it is evicted or
    // flushed.
    EXPECT_EQ(Stored(3), before3);

    // Row 0 comes back from the store with the part added before.
    SectionCacheEntry& again = cache.Get(m_blocks[0]);
    EXPECT_FALSE(again.table);
    ASSERT_TRUE(cache.LoadTable(again));
    EXPECT_EQ(again.table->GetSlot(1).locations.GetCount(), 2u);
    EXPECT_FALSE(cache.Contains(m_blocks[2]));
    EXPECT_NE(Stored(2).find("alt.new #9 900"), std::string::npos);

    cache.FlushAll();
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_FALSE(cache.Contains(m_blocks[3]));
    EXPECT_FALSE(cache.Contains(m_blocks[0]));
    EXPECT_NE(Stored(3).find("alt.new #9 900"), std::string::npos);
    EXPECT_EQ(Stored(0), written);  // loaded and unchanged: not written again
}

TEST_F(SectionCacheTest, FailedWriteBackKeepsEntryChanged)
{
    BuildRows(2);
    const std::string before0 = Stored(0);
    // The rows had to be written before the failure is switched on; the file is then reopened with
    // the failure in force.
    m_file.reset();
    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "DAT"));
    FileArrayBase::ReloadFailWrite();
    OpenFile();

    SectionCache cache(1);
    cache.SetDataFile(m_file.get());
    Touch(cache, 0);
    // The eviction that row 1 causes fails; row 0 stays, changed, and row 1 is not added.
    EXPECT_ANY_THROW(cache.Get(m_blocks[1]));
    EXPECT_TRUE(cache.Contains(m_blocks[0]));
    // Row 0 is already held, so this lookup needs no eviction and doesn't throw even with the
    // cache full.
    EXPECT_EQ(cache.Get(m_blocks[0]).changed, 1);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_ANY_THROW(cache.FlushAll());
    EXPECT_TRUE(cache.Contains(m_blocks[0]));
    EXPECT_EQ(cache.Get(m_blocks[0]).changed, 1);

    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    // Until SetDataFile is called below, the cache points to a file that is gone, so nothing may
    // use the cache in between. Stored goes through m_file and can run.
    m_file.reset();
    OpenFile();
    EXPECT_EQ(Stored(0), before0);
    cache.SetDataFile(m_file.get());
    // The retry succeeds only because the failed attempts left the entry in place with changed
    // still 1.
    cache.FlushAll();
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_NE(Stored(0).find("alt.new #9 900"), std::string::npos);
}

TEST_F(SectionCacheTest, WriteBackKeepsLeadBlock)
{
    BuildRows(1);
    std::string lead(32, '\0');
    // 6400 is 0x1900, stored low byte first: lead[0] becomes 0x00 and lead[1] becomes 0x19.
    lead[0] = char(6400 & 0xFF);
    lead[1] = char(6400 >> 8);
    lead[16] = 5;  // flags
    MessageSpec spec;
    spec.sections = 3;
    spec.body = false;
    std::string text = lead + StoredText(spec);
    StoreWriter writer;
    writer.Open(m_file.get());
    writer.Write(text.data(), uint32_t(text.size()));
    writer.CommitAndSync();
    // The message written by hand becomes row 1, so Touch and Stored can address it like a built
    // one.
    m_blocks.push_back(writer.GetFirstBlock());

    SectionCache cache(4);
    cache.SetDataFile(m_file.get());
    Touch(cache, 1);
    EXPECT_EQ(cache.Get(m_blocks[1]).table->GetPresent(), 3u);
    cache.FlushAll();
    std::string stored = Stored(1);
    // The 32 bytes must come back unaltered with the subject directly behind them, neither lost
    // nor written twice.
    EXPECT_EQ(stored.substr(0, 32), lead);
    EXPECT_EQ(stored.substr(32, spec.subject.size()), spec.subject);
    EXPECT_NE(stored.find("alt.new #9 900"), std::string::npos);
}

} // namespace
