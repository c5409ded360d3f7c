// A folder's data as its article list loads and saves it: the index header, the
// records and the state behind them, byte for byte; old and damaged files; the files
// kept or removed at close; a save killed at any point.
#include "articles/data/ArticleListData.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/StoreStream.h"
#include "tests/support/BitSetSupport.h"
#include "tests/articles/FolderFixture.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace articlelistdatatest {
using testsupport::BitSetOf;

using articlestest::FolderTest;
using articlestest::MessageSpec;
using Blob = std::vector<uint8_t>;

// Turns pairs of hex digits into bytes and skips spaces between pairs. Each step consumes two
// characters, so the digits must come in whole pairs: "0000 0040" gives the four bytes 00 00 00
// 40.
Blob Hex(const char* text)
{
    Blob out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// The stored forms of the sets of a three-row folder: unread {0, 2}, retrieval marks
// {1} and {}, mark map {} and {2}, keep {}, body {0, 1} (member 0 present: row 0 has
// a body).
const char* const kGoldenSets = "FFFF 04000000 05000000"  // unread
                                "FFFF 04000000 02000000"  // retrieval, first
                                "FFFF 00000000"           // watched
                                "FFFF 04000000 04000000"  // ignored
                                "FFFF 00000000"           // keep
                                "FFFF 04000000 03000000"  // body
                                "FFFF 00000000";          // retrieval, second
// An empty keyed name list of version 2.
const char* const kEmptyNames = "0200 0000 00000000 000000000000000000000000000000000000000000000000";

// Holds at most one open ArticleListData at a time. A test writes the folder's files with the
// helpers, opens them with Load, and looks at the bytes on disk after Unload.
class ListDataTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        // Both parameters are process-wide, so their values are kept here and put back in
        // TearDown.
        m_limit = GetParamString(PRM_Debugging_LimitFolderSize);
        m_flush = GetParamInt(PRM_Misc_FlushFileBuffers);
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
    }
    void TearDown() override
    {
        // Closing a modified list still writes its files, so this comes before the settings are
        // put back and the base fixture is torn down.
        m_data.reset();
        SetParamString(PRM_Debugging_LimitFolderSize, m_limit);
        SetParamInt(PRM_Misc_FlushFileBuffers, m_flush);
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        FolderTest::TearDown();
    }

    // Closes the list of an earlier call before opening the next, so a pending save reaches the
    // disk before the files are read again. The returned reference is good until the next Load or
    // Unload. The last of the doc sets, the row map callback, stays empty here.
    ArticleListData& Load()
    {
        m_data.reset();
        m_data = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{&m_queued, &m_active, &m_second, {}}, kFolder);
        return *m_data;
    }
    // Destroying the data is what closes the folder: a dirty or modified list writes its index at
    // this point, so checks of the files come after it.
    void Unload() { m_data.reset(); }

    // Three messages, rows 0 and 1 with a body.
    void BuildThree()
    {
        std::vector<MessageSpec> specs(3);
        specs[2].body = false;
        Build(specs);
    }

    // The stored form of default properties that differ in the folder name alone. The expected
    // bytes come from the class's own Write, so the tests do not depend on the layout of the
    // properties.
    static std::string PropsBytes(const std::string& name)
    {
        GroupPropsBase props(true);
        props.folderName = name;
        std::ostringstream out;
        props.Write(out);
        return std::move(out).str();
    }

    // The header record's level word and the state behind the records.
    void SetState(uint16_t levelWord, const Blob& state, int32_t count = -1)
    {
        // Record 0 is the header and the rows follow from record 1. The header is changed in
        // place, so its other bytes stay as Build made them.
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec header;
        ASSERT_TRUE(index.ReadOne(0, header));
        // The level word is stored low byte first: 0x4000 becomes 00 at byte 18 and 40 at byte 19.
        header.bytes[18] = uint8_t(levelWord);
        header.bytes[19] = uint8_t(levelWord >> 8);
        // The count includes the header record, so three rows make 4 and an empty folder 1. A
        // negative argument keeps the count already stored.
        if (count >= 0)
            indexheader::SetCount(header, uint32_t(count));
        index.WriteOne(0, header);
        // The state begins where the counted records end: at byte 128 for count 4, with records of
        // 32 bytes. With count 1 it starts at byte 32, over the old row records.
        index.WriteBytesAndCut(int32_t(indexheader::GetCount(header)), state.data(), uint32_t(state.size()));
    }

    static Blob Concat(const std::string& a, const Blob& b, const Blob& c = {})
    {
        Blob out(a.begin(), a.end());
        out.insert(out.end(), b.begin(), b.end());
        out.insert(out.end(), c.begin(), c.end());
        return out;
    }

    bool Exists(const char* extension) const { return access(PathOf(extension).c_str(), F_OK) == 0; }

    // Gives bare file names, without the directory. If the directory cannot be opened the loop
    // ends at once and the list is empty.
    std::vector<std::string> DamagedCopies() const
    {
        std::vector<std::string> names;
        DIR* dir = opendir(m_dir.c_str());
        while (dirent* entry = dir ? readdir(dir) : nullptr)
            if (strstr(entry->d_name, ".damaged-"))
                names.push_back(entry->d_name);
        if (dir)
            closedir(dir);
        return names;
    }

    // Handed to the list by pointer, so they must outlive it. They are declared ahead of m_data
    // and are therefore destroyed after it.
    BitSet m_queued, m_active, m_second;
    std::unique_ptr<ArticleListData> m_data;
    std::string m_limit;
    int32_t m_flush = 0;
};

// Loads a complete state, checks what each part became in memory, then saves it unchanged and
// expects the same file again.
TEST_F(ListDataTest, FullStateRoundTripsByteForByte)
{
    BuildThree();
    SetState(0x4000, Concat(PropsBytes("Golden"), Hex(kEmptyNames), Hex(kGoldenSets)));
    const Blob before = this->Bytes("IDX");

    ArticleListData& data = Load();
    EXPECT_EQ(data.GetRowCount(), 3);
    EXPECT_EQ(data.GetProps().folderName, "Golden");
    FolderRowSets& sets = data.GetSets();
    EXPECT_TRUE(sets.unread.Contains(0) && !sets.unread.Contains(1) && sets.unread.Contains(2));
    // The value of a mark tells which of its stored sets holds the row: row 1 is in the first
    // retrieval set and reads 1, row 2 is in the second set of the mark map and reads 2.
    EXPECT_EQ(sets.retrievalMarks.Get(1), 1);
    EXPECT_EQ(sets.markMap.Get(2), 2);
    EXPECT_TRUE(sets.body.Contains(0) && sets.body.Contains(1) && !sets.body.Contains(2));
    // Row 2 is unread but ignored.
    EXPECT_EQ(data.GetUnreadCount(), 1u);
    EXPECT_FALSE(data.IsDirty());
    EXPECT_TRUE(data.GetDamagedCopy().empty());

    // A complete state loads without becoming dirty. Without this mark the close would have
    // nothing to write, and comparing the bytes would prove nothing about saving.
    data.SetModified();
    Unload();
    EXPECT_EQ(this->Bytes("IDX"), before);
    // The save replaced the file as a whole and left no temporary or backup behind.
    EXPECT_FALSE(Exists("TID"));
    EXPECT_FALSE(Exists("BID"));

    // The header bytes as the format gives them: current format, count 4, level 2.
    Blob header(before.begin(), before.begin() + 20);
    // Bytes 4 to 7 mark the current format. The count behind them is the header record plus the
    // three rows, low byte first.
    EXPECT_EQ(Blob(header.begin() + 4, header.begin() + 12), Hex("FFFFFFFF 04000000"));
    EXPECT_EQ(Blob(before.begin() + 18, before.begin() + 20), Hex("0040"));
}

// Starts from a state that ends after the keyed names and fills the sets in memory to match
// kGoldenSets. The list is dirty from the load on, so Unload writes it without a call of
// SetModified.
TEST_F(ListDataTest, SetsChangedInMemoryAreWrittenInTheirOrder)
{
    BuildThree();
    SetState(0x4000, Concat(PropsBytes("Golden"), Hex(kEmptyNames)));
    const Blob records = this->Bytes("IDX");
    ArticleListData& data = Load();
    // No sets were stored: the body set is rebuilt from the records.
    EXPECT_TRUE(data.IsDirty());
    EXPECT_TRUE(data.GetSets().body.Contains(0) && data.GetSets().body.Contains(1));
    data.GetSets().unread.Add(0);
    data.GetSets().unread.Add(2);
    data.GetSets().retrievalMarks.Set(1, 1);
    data.GetSets().markMap.Set(2, 2);
    Unload();
    // The header and three row records, 4 times 32 bytes, must come through the save unchanged.
    // What follows them is the state with its sets now added.
    Blob expected(records.begin(), records.begin() + 128);
    Blob state = Concat(PropsBytes("Golden"), Hex(kEmptyNames), Hex(kGoldenSets));
    expected.insert(expected.end(), state.begin(), state.end());
    EXPECT_EQ(this->Bytes("IDX"), expected);
}

// A stored body set is taken as it is, apart from member 0, which is checked against the record of
// row 0. Row 1 does have a body, yet it stays out because it is not listed; a rebuild from the
// records happens where no usable sets are stored.
TEST_F(ListDataTest, BodySetMemberZeroIsKeptOnlyForARowWithABody)
{
    std::vector<MessageSpec> specs(2);
    specs[0].body = false;
    Build(specs);
    // Member 0 present (the set exists) but row 0 has no body; row 1 is not listed.
    SetState(0x4000, Concat(PropsBytes("F"), Hex(kEmptyNames),
                            Hex("FFFF00000000 FFFF00000000 FFFF00000000 FFFF00000000 FFFF00000000 FFFF 04000000 01000000")));
    ArticleListData& data = Load();
    EXPECT_FALSE(data.GetSets().body.Contains(0));
    EXPECT_FALSE(data.GetSets().body.Contains(1));
    // Dropping member 0 is part of reading the stored form and is not a change that needs a save.
    EXPECT_FALSE(data.IsDirty());
}

// The state must be used up exactly by its parts. With one byte left over the whole of it is
// refused, including the properties that could be read, while the records are kept.
TEST_F(ListDataTest, DamagedStateLoadsDefaultsAndIsSetAsideBeforeASave)
{
    BuildThree();
    Blob state = Concat(PropsBytes("Golden"), Hex(kEmptyNames), Hex(kGoldenSets));
    state.push_back(0);  // one byte more than its parts
    SetState(0x4000, state);
    // Taken before the load, to be compared with the copy that the load sets aside.
    const Blob damaged = this->Bytes("IDX");

    ArticleListData& data = Load();
    EXPECT_EQ(data.GetRowCount(), 3);  // the records stay
    EXPECT_NE(data.GetProps().folderName, "Golden");
    // The body set is rebuilt from the records; every other set is empty.
    EXPECT_EQ(data.GetSets().unread.GetCount(), 0u);
    EXPECT_EQ(data.GetSets().markMap.CountMarked(), 0);
    EXPECT_EQ(data.GetSets().retrievalMarks.CountMarked(), 0);
    // The copy exists as soon as the folder is loaded, before a save could replace the damaged
    // index.
    ASSERT_FALSE(data.GetDamagedCopy().empty());
    std::vector<std::string> copies = DamagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    std::ifstream in(m_dir + "/" + copies[0], std::ios::binary);
    EXPECT_EQ(Blob(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged);
    struct stat st {};
    ASSERT_EQ(stat((m_dir + "/" + copies[0]).c_str(), &st), 0);
    // The copy holds the same private data as the index, so the owner alone may read and write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink((m_dir + "/" + copies[0]).c_str());
}

TEST_F(ListDataTest, AShortStateOrTooManyRecordsClaimedLoadsDefaults)
{
    BuildThree();
    // A header claiming more records than the file holds is cut to them: the
    // properties are then read from where the records really end.
    SetState(0x4000, Concat(PropsBytes("Cut"), Hex(kEmptyNames), Hex(kGoldenSets)));
    {
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec header;
        ASSERT_TRUE(index.ReadOne(0, header));
        // The header counts itself, so the smallest count that makes sense is 1. Taken as 1, the
        // state would start at byte 32, which is where the three row records lie.
        indexheader::SetCount(header, 0);
        index.WriteOne(0, header);
    }
    ArticleListData& data = Load();
    // Count 0 becomes 1: the records are read as state, which does not add up.
    EXPECT_EQ(data.GetRowCount(), 0);
    EXPECT_FALSE(data.GetDamagedCopy().empty());
    for (const std::string& copy : DamagedCopies())
        unlink((m_dir + "/" + copy).c_str());
}

// In the old format the index ends with its records. The properties and the sets are two streams
// in the data file, found by their first block numbers in the header. Loading turns them into the
// current form in memory, and closing writes that form.
TEST_F(ListDataTest, OldFormatIsConverted)
{
    BuildThree();
    std::string props = PropsBytes("Old");
    // The old order has no body set and no second retrieval set, and ends with a set that is
    // dropped. The body set expected after the save, rows 0 and 1, therefore comes from the
    // records.
    Blob setsBytes = Hex("FFFF 04000000 05000000"  // unread
                          "FFFF 04000000 02000000"  // retrieval
                          "FFFF 00000000 FFFF 04000000 04000000"  // mark map
                          "FFFF 00000000"                         // keep
                          "FFFF 04000000 07000000");              // dropped
    // Kept outside the scopes below, because the numbers go into the header and are used at the
    // end to check that both blocks were freed.
    uint32_t propsBlock = 0, setsBlock = 0;
    {
        BlkFile file(PathOf("DAT"), 2048, true);
        // Each pair joins the bytes of a stream with the variable that receives its first block.
        // The pair is copied, but the pointer in it still reaches the outer variable.
        for (auto [bytes, block] : {std::pair{std::string(props), &propsBlock},
                                    std::pair{std::string(setsBytes.begin(), setsBytes.end()), &setsBlock}}) {
            StoreWriter writer;
            writer.Open(&file);
            writer.Write(bytes.data(), uint32_t(bytes.size()));
            writer.Commit();
            *block = writer.GetFirstBlock();
        }
        // The data file is synced and then closed by the end of the scope before the list opens
        // it.
        file.Sync();
    }
    {
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec header;
        ASSERT_TRUE(index.ReadOne(0, header));
        // Clears the four bytes that hold FFFFFFFF in the current format, which makes the header
        // an old one.
        memset(header.bytes + 4, 0, 4);
        for (int i = 0; i < 4; ++i) {
            // Block numbers are stored low byte first, the properties at bytes 16 to 19 and the
            // sets at 20 to 23. Bytes 18 and 19 are where the current format has its level word.
            header.bytes[16 + i] = uint8_t(propsBlock >> (8 * i));
            header.bytes[20 + i] = uint8_t(setsBlock >> (8 * i));
        }
        index.WriteOne(0, header);
        // Header and three rows, with no state behind them.
        index.SetCount(4);
    }
    ArticleListData& data = Load();
    EXPECT_EQ(data.GetProps().folderName, "Old");
    EXPECT_TRUE(data.GetSets().unread.Contains(0) && data.GetSets().unread.Contains(2));
    EXPECT_EQ(data.GetSets().markMap.Get(2), 2);
    EXPECT_EQ(data.GetSets().retrievalMarks.Get(1), 1);
    EXPECT_EQ(data.GetUnreadCount(), 1u);
    // The conversion alone makes the list dirty, so Unload writes the new format without further
    // changes.
    EXPECT_TRUE(data.IsDirty());
    Unload();

    // Written back in the current format; the old streams' blocks are free again.
    Blob file = this->Bytes("IDX");
    EXPECT_EQ(Blob(file.begin() + 4, file.begin() + 8), Hex("FFFFFFFF"));
    // The number of the properties block is gone from these bytes: the first two are zero and the
    // level word 0x4000 stands in the other two.
    EXPECT_EQ(Blob(file.begin() + 16, file.begin() + 20), Hex("0000 0040"));
    EXPECT_EQ(Blob(file.begin() + 128, file.end()), Concat(PropsBytes("Old"), Hex(kEmptyNames), Hex(kGoldenSets)));
    BlkFile check(PathOf("DAT"), 2048, true);
    // False means the block is no longer in use. The file is opened anew here, so the freeing must
    // have reached the disk.
    EXPECT_FALSE(check.IsBlockInState(propsBlock, true, false));
    EXPECT_FALSE(check.IsBlockInState(setsBlock, true, false));
}

TEST_F(ListDataTest, FolderWithoutIndexIsEmptyAndClosingItCreatesNothing)
{
    {
        // A data file without an index is left alone.
        std::ofstream(PathOf("DAT")) << "x";
    }
    ArticleListData& data = Load();
    EXPECT_EQ(data.GetRowCount(), 0);
    // Without an index the properties are the defaults that BuildFolderProps gives for this folder
    // id.
    EXPECT_EQ(data.GetProps().folderName, BuildFolderProps(kFolder).folderName);
    ArticleRec rec;
    EXPECT_FALSE(data.ReadRecord(0, rec));
    // Row r lies in record r + 1, so -1 would land on the header record. It is refused like a row
    // past the end.
    EXPECT_FALSE(data.ReadRecord(-1, rec));
    Unload();
    EXPECT_FALSE(Exists("IDX"));
    EXPECT_TRUE(Exists("DAT"));
    EXPECT_EQ(ArticleListData::ReadRowCountFromFile(kFolder), 0);
}

// An index with a header but no rows is still a folder with properties. Its close keeps the index
// and removes the data file, unlike a reset folder, which loses both.
TEST_F(ListDataTest, FolderWhoseLastRowWasDeletedLosesItsDataFile)
{
    BuildThree();
    // Count 1 leaves the header alone, with the state directly behind it at byte 32.
    SetState(0x4000, Concat(PropsBytes("F"), Hex(kEmptyNames)), 1);
    ArticleListData& data = Load();
    EXPECT_EQ(data.GetRowCount(), 0);
    data.SetModified();
    Unload();
    EXPECT_TRUE(Exists("IDX"));
    EXPECT_FALSE(Exists("DAT"));
    // Header and state only: no sets without rows.
    Blob file = this->Bytes("IDX");
    EXPECT_EQ(Blob(file.begin() + 32, file.end()), Concat(PropsBytes("F"), Hex(kEmptyNames)));
}

// Reset empties the rows and also the queued and active sets that the list was handed by pointer.
// It needs no SetModified for the close to remove both files.
TEST_F(ListDataTest, ResetFolderLosesItsIndexAtClose)
{
    BuildThree();
    SetState(0x4000, Concat(PropsBytes("F"), Hex(kEmptyNames), Hex(kGoldenSets)));
    m_queued.Set(1);
    m_active.Set(2);
    ArticleListData& data = Load();
    data.Reset();
    EXPECT_EQ(data.GetRowCount(), 0);
    EXPECT_EQ(data.GetUnreadCount(), 0u);
    EXPECT_TRUE(m_queued.IsEmpty());
    EXPECT_TRUE(m_active.IsEmpty());
    Unload();
    EXPECT_FALSE(Exists("IDX"));
    EXPECT_FALSE(Exists("DAT"));
}

// The count is read without loading the folder and is the header's count less the header itself: 4
// gives 3, and 1 gives 0.
TEST_F(ListDataTest, RowCountFromFile)
{
    BuildThree();
    EXPECT_EQ(ArticleListData::ReadRowCountFromFile(kFolder), 3);
    SetState(0x4000, {}, 1);
    EXPECT_EQ(ArticleListData::ReadRowCountFromFile(kFolder), 0);
    unlink(PathOf("IDX").c_str());
    // A directory under the index's name exists but cannot be read as an index. The answer is 0
    // rows and not an error.
    ASSERT_EQ(mkdir(PathOf("IDX").c_str(), 0700), 0);
    EXPECT_EQ(ArticleListData::ReadRowCountFromFile(kFolder), 0);
    rmdir(PathOf("IDX").c_str());
}

// Each triple is a folder id in hex, a row limit and a map value, the last two decimal. Commas and
// spaces both separate. The limit and the map are judged separately: in "2A,0,3" the limit 0 is
// not accepted and the default stays, while the map value 3 is taken. A map value of 5000 is cut
// to 4088.
TEST_F(ListDataTest, FolderLimitTriples)
{
    struct Case {
        const char* text;
        FolderId id;
        uint32_t limit, map;
    } cases[] = {
        {"0000002A, 100, 0", 0x2A, 100, 0},
        {"0000002A, 100, 0", 0x2B, 0x1000000, 0},
        {"1,5,9 2A,7,5000", 0x2A, 7, 4088},
        {"2A,0,3", 0x2A, 0x1000000, 3},
        {"2A,99999999999,3", 0x2A, 0x1000000, 3},
        {"2A,7", 0x2A, 0x1000000, 0},  // an incomplete triple ends the reading
        {"", 0x2A, 0x1000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both values are set before the call, so a text without a complete triple for the folder
        // is expected to leave them at the default limit and 0.
        uint32_t limit = articlelistdata::kDefaultRowLimit, map = 0;
        articlelistdata::ParseFolderLimit(c.text, c.id, limit, map);
        EXPECT_EQ(limit, c.limit);
        EXPECT_EQ(map, c.map);
    }
    // The same text given through the parameter, which the list reads for its own folder id when
    // it is loaded.
    SetParamString(PRM_Debugging_LimitFolderSize, "0000002A, 100, 0");
    EXPECT_EQ(Load().GetRowLimit(), 100u);
}

// WriteRecords builds the new index under a temporary name, so a failure there must leave the old
// index untouched and the call repeatable.
TEST_F(ListDataTest, WriteRecordsFailureLeavesTheIndexAsItWas)
{
    BuildThree();
    SetState(0x4000, Concat(PropsBytes("F"), Hex(kEmptyNames), Hex(kGoldenSets)));
    const Blob before = this->Bytes("IDX");
    ArticleListData& data = Load();
    std::vector<ArticleRec> records(3);
    // Reads the header and rows 0 and 1. Row 2 is left out, which is the change that WriteRecords
    // is to store.
    ASSERT_TRUE(data.GetIndexFile().Read(0, records.data(), 3));
    // The new count, header plus two rows, goes into the list's own header record. The header just
    // read into records still has the old one.
    indexheader::SetCount(data.GetHeaderRecord(), 3);
    // Makes writes to the temporary index fail. The setting is followed by a reload each time it
    // changes, here and when it is cleared.
    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "TID"));
    FileArrayBase::ReloadFailWrite();
    try {
        data.WriteRecords(records);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), articlelistdata::kWriteRecordsError);
    }
    EXPECT_EQ(this->Bytes("IDX"), before);
    EXPECT_FALSE(Exists("TID"));
    // The failed call leaves the header in memory as the caller prepared it, so the second attempt
    // needs no new preparation.
    EXPECT_EQ(indexheader::GetCount(data.GetHeaderRecord()), 3u);
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    // Dropping the last row now succeeds.
    data.WriteRecords(records);
    EXPECT_EQ(data.GetRowCount(), 2);
    Unload();
    EXPECT_EQ(Load().GetRowCount(), 2);
}

// A save killed at any point leaves the old state or the new one under the index's
// name, never a cut one (which would load as defaults).
// The old index's second name that a save killed after its link left is removed when
// the folder opens over its index; with no index file it is left alone.
TEST_F(ListDataTest, TheBackupOfAKilledSaveIsRemovedWhenTheIndexIsThere)
{
    BuildThree();
    testsupport::WriteFileText(PathOf("BID"), "old index");
    Load();
    EXPECT_FALSE(Exists("BID"));
    EXPECT_EQ(m_data->GetRowCount(), 3);
    Unload();
    // The list is closed before its index is removed. With no index left, the backup may be the
    // one remaining copy of the folder's rows, so opening must not remove it.
    ASSERT_EQ(unlink(PathOf("IDX").c_str()), 0);
    testsupport::WriteFileText(PathOf("BID"), "old index");
    Load();
    EXPECT_TRUE(Exists("BID"));
}

// A child process saves the folder over and over while the parent kills it after a random delay.
// The folder is then opened and must be whole. Each round goes on from the state the round before
// it left.
TEST_F(ListDataTest, KilledSaveLeavesTheOldOrTheNewState)
{
    BuildThree();
    SetState(0x4000, Concat(PropsBytes("Kill"), Hex(kEmptyNames), Hex(kGoldenSets)));
    // The fixed seed gives the same delays in each run, though where in a save the kill falls
    // still depends on timing.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child's loop has no end of its own. If the parent dies first, the kernel kills
            // the child too, so it cannot go on writing to the folder.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            try {
                ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
                for (int i = 0;; ++i) {
                    data.GetSets().keep.Clear();
                    // Each save differs from the one before it, with keep holding row 0, 1 or 2 in
                    // turn.
                    data.GetSets().keep.Add(i % 3);
                    data.SetModified();
                    data.Save();
                }
            } catch (...) {
                // Leaves without running destructors or exit handlers copied from the parent. An
                // exit code also differs from death by signal, so the parent's WIFSIGNALED check
                // reports a save that threw.
                _exit(2);
            }
        }
        // Between 0 and 20000 microseconds, so the kill may come before the first save or in the
        // middle of a later one.
        usleep(useconds_t(random() % 20001));
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that it can no longer write while the parent
        // opens the folder.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ArticleListData& data = Load();
        EXPECT_EQ(data.GetProps().folderName, "Kill");
        EXPECT_TRUE(data.GetDamagedCopy().empty());
        // Empty if the child was killed before a first save was complete, otherwise the single row
        // of the last complete one.
        EXPECT_LE(data.GetSets().keep.GetCount(), 1u);
        EXPECT_TRUE(data.GetSets().unread.Contains(0) && data.GetSets().unread.Contains(2));
        // Neither the new index nor the old one's second name outlives the open.
        EXPECT_FALSE(Exists("TID"));
        EXPECT_FALSE(Exists("BID"));
        Unload();
        // The next round would save over the files that the failed one left.
        if (HasFailure())
            return;
    }
}

} // namespace articlelistdatatest

namespace articlelistdatatest {

// Properties keeping attachments in a per-folder subdirectory of base.
GroupPropsBase AttachingProps(const std::string& base, const std::string& name)
{
    GroupPropsBase props(true);
    props.folderName = name;
    props.SetGroupFlag(6, 0);
    props.Set16(GP_ATTACH_DIR_MODE, 2);
    props.SetText(GP_ATTACH_DIR, 256, base);
    props.Set16(GP_ATTACH_SUBDIR, 1);
    return props;
}

// Uses lstat, so a symbolic link to a directory does not count as one. The link cases below depend
// on that.
bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory is renamed when the folder name changes and the base stays the same. The steps
// build on each other, since each rename starts from the name that the list had before it.
TEST_F(ListDataTest, AttachmentDirectoryFollowsTheFolderName)
{
    const std::string base = m_dir + "/att", other = m_dir + "/other";
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((base + "/Alpha").c_str(), 0700), 0);
    ArticleListData& data = Load();
    data.SetGroupProps(AttachingProps(base, "Alpha"), false);
    EXPECT_TRUE(IsDirectory(base + "/Alpha"));

    // Renamed, also when only the case differs.
    data.SetName("Beta");
    EXPECT_TRUE(IsDirectory(base + "/Beta"));
    EXPECT_FALSE(IsDirectory(base + "/Alpha"));
    // The two names count as different here, so the directory is renamed and not taken for already
    // right.
    data.SetName("beta");
    EXPECT_TRUE(IsDirectory(base + "/beta"));
    EXPECT_FALSE(IsDirectory(base + "/Beta"));

    // Properties that move the base itself rename nothing.
    data.SetGroupProps(AttachingProps(other, "Gamma"), false);
    // The directory neither moves to the other base nor takes the new name, and no new one is made
    // for Gamma.
    EXPECT_TRUE(IsDirectory(base + "/beta"));
    EXPECT_FALSE(IsDirectory(other + "/Gamma"));
    // Goes back to the base and the name whose directory exists, so that list and disk agree again
    // before the link cases. The base changes here too, so again nothing is renamed.
    data.SetGroupProps(AttachingProps(base, "beta"), false);
    // The target name is taken by a link: the rename fails and is ignored.
    ASSERT_EQ(symlink((base + "/beta").c_str(), (base + "/link").c_str()), 0);
    // The list takes the name link all the same, while its directory is still called beta.
    data.SetGroupProps(AttachingProps(base, "link"), false);
    // A link is never renamed through.
    data.SetName("moved");
    // The source of this rename was the link and not beta, so the directory behind the link keeps
    // its name.
    EXPECT_TRUE(IsDirectory(base + "/beta"));
    EXPECT_FALSE(IsDirectory(base + "/moved"));
    unlink((base + "/link").c_str());
    Unload();
}

} // namespace articlelistdatatest

#include "articles/ArticleListAccess.h"
#include "articles/folder/FolderRepair.h"
#include "store/ArticleListServices.h"

namespace articlelistdatatest {

// Works through the process-wide services for article lists and folder stores, with the real ones
// installed for the length of a test.
class ListAccessTest : public ListDataTest {
protected:
    void SetUp() override
    {
        ListDataTest::SetUp();
        // The current services are read before the install replaces them.
        m_lists = GetArticleLists();
        m_access = GetFolderStoreAccess();
        InstallArticleLists();
    }
    void TearDown() override
    {
        // Uninstalling comes first, so that the pointers put back afterwards are the ones that
        // remain.
        UninstallArticleLists();
        SetArticleLists(m_lists);
        SetFolderStoreAccess(m_access);
        ListDataTest::TearDown();
    }

    ArticleListInterface* m_lists = nullptr;
    FolderStoreAccess* m_access = nullptr;
};

// The fixture keeps no list open here, so each call has to find what the calls before it stored.
TEST_F(ListAccessTest, FolderIsCreatedNamedDescribedAndDeleted)
{
    ArticleListInterface& lists = *GetArticleLists();
    GroupPropsBase props(true);
    props.folderName = "Created";
    lists.CreateFolder(kFolder, props, 13);
    ASSERT_TRUE(Exists("IDX"));
    EXPECT_FALSE(Exists("DAT"));  // no rows yet

    ArticleListFolderInfo info;
    lists.GetFolderInfo(kFolder, info);
    EXPECT_EQ(info.name, "Created");
    EXPECT_EQ(info.sortOrder, 13);
    EXPECT_EQ(info.counters[0], 0u);
    EXPECT_FALSE(info.isNewsgroup);

    lists.RenameFolder(kFolder, "Renamed");
    GroupPropsBase read;
    lists.GetGroupProps(kFolder, read);
    EXPECT_EQ(read.folderName, "Renamed");

    // The object holds all properties just read from the folder, so setting it back changes these
    // two fields and keeps the rest, such as the name.
    read.Set16(646, 0);
    read.Set32(GP_ICON, 5);
    lists.SetGroupProps(kFolder, read, false);
    lists.GetFolderInfo(kFolder, info);
    EXPECT_TRUE(info.hasOwnIcon);
    EXPECT_EQ(info.icon, 5);

    lists.MarkDeleted(kFolder);
    EXPECT_FALSE(Exists("IDX"));
}

TEST_F(ListAccessTest, ConvertedNewsgroupKeepsItsReadNumbers)
{
    ArticleListInit init;
    init.name = "Converted";
    init.isNewsgroup = true;
    init.newsgroup = "alt.test";
    init.sortOrder = 51;
    init.server = 7;
    // The ranges overlap and are out of order. 1-5 and 5-9 join to 1-9, and 10-12 follows without
    // a gap, so they are stored as the one range 1-12.
    init.ranges = {{1, 5}, {10, 12}, {5, 9}};
    // Starts at values other than 0, so that the check below shows that InitFolder wrote the first
    // counter.
    uint32_t counters[3] = {9, 9, 9};
    GetArticleLists()->InitFolder(kFolder, init, counters);
    EXPECT_EQ(counters[0], 0u);
    EXPECT_TRUE(Exists("IDX"));

    ArticleListData& data = Load();
    EXPECT_EQ(data.GetProps().folderName, "Converted");
    EXPECT_EQ(data.GetSortCode(), 51);
    EXPECT_TRUE(data.GetProps().HasNamedNewsPlan());
    // The read numbers are kept under the server and the group name, and the name is found
    // whatever its case.
    EXPECT_EQ(data.GetKeyedNames().Get(7, "ALT.test"), RangeList(1, 12));
    Unload();

    // A folder of the current format keeps what it has.
    init.name = "Again";
    GetArticleLists()->InitFolder(kFolder, init, counters);
    EXPECT_EQ(Load().GetProps().folderName, "Converted");
}

// The data file still holds three messages but the index lists two. The repair has to find the
// third one and give it a row again, without losing the folder's properties.
TEST_F(ListAccessTest, RepairRunsOnTheFoldersOwnData)
{
    BuildThree();
    SetState(0x4000, Concat(PropsBytes("Repaired"), Hex(kEmptyNames), Hex(kGoldenSets)));
    // The middle message loses its record.
    {
        FileArray<ArticleRec> index(PathOf("IDX"));
        std::vector<ArticleRec> records(4);
        ASSERT_TRUE(index.Read(0, records.data(), 4));
        // Element 0 is the header, so element 2 is row 1. Its message stays in the data file.
        records.erase(records.begin() + 2);
        // The header and the two rows left. The state must follow them directly, so it is written
        // again behind record 3, at byte 96.
        indexheader::SetCount(records[0], 3);
        index.Replace(records.data(), 3);
        Blob state = Concat(PropsBytes("Repaired"), Hex(kEmptyNames), Hex(kGoldenSets));
        index.WriteBytesAndCut(3, state.data(), uint32_t(state.size()));
    }
    // The least a repair run needs: default options, no cancelling, and a note of the figures
    // reported for the folder.
    struct Run : RepairRunContext {
        const RepairOptions& GetOptions() const override { return options; }
        bool IsCancelled() override { return false; }
        void AdvanceBlocks(uint32_t) override {}
        void ReportFolder(uint32_t records, uint32_t good, uint32_t lost, uint32_t) override
        {
            found = {records, good, lost};
        }
        RepairOptions options;
        std::vector<uint32_t> found;
    } run;
    FolderStoreAccess* access = GetFolderStoreAccess();
    // No one has the folder open yet. Inside Run the same question must give the data file of the
    // store that the repair works on, not a second one.
    EXPECT_EQ(access->GetOpenDataFile(kFolder), nullptr);
    access->Run(kFolder, [&](FolderStore& store) {
        EXPECT_EQ(access->GetOpenDataFile(kFolder), &store.GetDataFile());
        EXPECT_TRUE(RepairFolder(store, run));
    });
    // Two records were there, both good, and one message had no record. Together they make the
    // three rows expected below.
    EXPECT_EQ(run.found, (std::vector<uint32_t>{2, 2, 1}));
    ArticleListData& data = Load();
    EXPECT_EQ(data.GetRowCount(), 3);
    EXPECT_EQ(data.GetProps().folderName, "Repaired");
    EXPECT_TRUE(data.GetDamagedCopy().empty());
}

} // namespace articlelistdatatest

namespace articlelistdatatest {

using articlestest::ReadChain;
using articlestest::StoredText;

// Deletes rows from a folder of five and checks that records, sets, thread marks and blocks stay
// in step.
class DeleteRowsTest : public ListDataTest {
protected:
    // Five messages in two threads: rows 0-2 and 3-4.
    void BuildFive()
    {
        m_specs.assign(5, MessageSpec());
        for (size_t i = 0; i < 5; ++i) {
            // The single digit after the first "<" is the message's original row. RowsOf reads it
            // back to tell which messages are left.
            m_specs[i].msgId = "<" + std::to_string(i) + "@x>";
            m_specs[i].subject = "subject " + std::to_string(i);
        }
        m_specs[0].listState = m_specs[3].listState = ArticleRec::ThreadRoot;
        m_specs[2].listState = m_specs[4].listState = ArticleRec::ThreadEnd;
        m_blocks = Build(m_specs);
        // No sets are stored, so the list starts with just the body set, rebuilt from the records.
        SetState(0x4000, Concat(PropsBytes("F"), Hex(kEmptyNames)));
    }

    // The message ids of the rows, in order, read through their stored messages.
    std::vector<std::string> RowsOf(ArticleListData& data)
    {
        std::vector<std::string> ids;
        for (int32_t row = 0; row < data.GetRowCount(); ++row) {
            ArticleRec rec;
            EXPECT_TRUE(data.ReadRecord(row, rec));
            // Follows the record's block into the data file, so a record left pointing at the
            // wrong message would show up in the ids.
            std::string text = ReadChain(data.GetDataFile(), rec.GetStoreBlock());
            size_t at = text.find("<");
            ids.push_back(at == std::string::npos ? "?" : text.substr(at + 1, 1));
        }
        return ids;
    }


    // The specs and the first block of each message, both by original row, for comparing after the
    // rows were renumbered.
    std::vector<MessageSpec> m_specs;
    std::vector<uint32_t> m_blocks;
};

// Deleting rows 0 and 1 maps 2, 3 and 4 to 0, 1 and 2. Each set member and mark has to move with
// its row: unread 4 becomes 2, keep 3 becomes 1, and the retrieval mark of 2 goes to 0.
TEST_F(DeleteRowsTest, RowsGoAndTheRestKeepTheirStateUnderNewNumbers)
{
    BuildFive();
    std::vector<RowMap> maps;
    // Built here and not by Load, which passes no row map callback. The maps are collected to
    // check that it is called once.
    m_data = std::make_unique<ArticleListData>(
        nullptr, ArticleListDocSets{&m_queued, &m_active, &m_second, [&](const RowMap& map) { maps.push_back(map); }},
        kFolder);
    ArticleListData& data = *m_data;
    FolderRowSets& sets = data.GetSets();
    sets.unread.Add(4);
    sets.keep.Add(3);
    sets.markMap.Set(4, 1);
    sets.retrievalMarks.Set(2, 2);
    // The unread set was changed directly, so the count is brought up to date before the delete
    // has to keep it right.
    data.RecountUnread();

    ASSERT_TRUE(data.DeleteRows(BitSetOf({0, 1}), false));
    EXPECT_EQ(RowsOf(data), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_TRUE(sets.unread.Contains(2) && sets.unread.GetCount() == 1);
    EXPECT_TRUE(sets.keep.Contains(1));
    EXPECT_EQ(sets.markMap.Get(2), 1);
    EXPECT_EQ(sets.retrievalMarks.Get(0), 2);
    EXPECT_EQ(data.GetUnreadCount(), 1u);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].Get(0), -1);
    EXPECT_EQ(maps[0].Get(2), 0);
    EXPECT_EQ(maps[0].Get(4), 2);
    // The removed thread top handed its mark on to the next row.
    ArticleRec rec;
    ASSERT_TRUE(data.ReadRecord(0, rec));
    EXPECT_TRUE(rec.HasListBit(ArticleRec::ThreadRoot));
    // The freed messages' blocks are free; the others are not.
    EXPECT_FALSE(data.GetDataFile().IsBlockInState(m_blocks[0], true, false));
    EXPECT_TRUE(data.GetDataFile().IsBlockInState(m_blocks[2], true, false));

    // Reopened: the records and the remapped state were written.
    Unload();
    ArticleListData& again = Load();
    EXPECT_EQ(again.GetRowCount(), 3);
    EXPECT_TRUE(again.GetSets().unread.Contains(2));
    EXPECT_TRUE(again.GetSets().keep.Contains(1));
}

// Row 0 is kept and row 1 is queued. Unforced, neither may go, so the call returns false and
// changes nothing. Forced, row 0 goes and the result is true, though one of the two rows asked for
// is still there.
TEST_F(DeleteRowsTest, KeptAndQueuedRows)
{
    BuildFive();
    m_queued.Set(1);
    ArticleListData& data = Load();
    data.GetSets().keep.Add(0);
    // Without force the kept row stays; the queued row always stays.
    EXPECT_FALSE(data.DeleteRows(BitSetOf({0, 1}), false));
    EXPECT_EQ(data.GetRowCount(), 5);
    ASSERT_TRUE(data.DeleteRows(BitSetOf({0, 1}), true));
    EXPECT_EQ(RowsOf(data), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(DeleteRowsTest, ThreadEndPassesToTheLastRowKeptAndEveryRowCanGo)
{
    BuildFive();
    ArticleListData& data = Load();
    // Rows 0, 1 and 3 are left and become 0, 1 and 2. Row 1 takes the end mark from row 2. Old row
    // 3 was the top of its thread and is now its end as well.
    ASSERT_TRUE(data.DeleteRows(BitSetOf({2, 4}), false));
    ArticleRec rec;
    ASSERT_TRUE(data.ReadRecord(1, rec));
    EXPECT_TRUE(rec.HasListBit(ArticleRec::ThreadEnd));
    ASSERT_TRUE(data.ReadRecord(2, rec));
    EXPECT_TRUE(rec.HasListBit(ArticleRec::ThreadEnd));

    ASSERT_TRUE(data.DeleteRows(BitSetOf({0, 1, 2}), false));
    EXPECT_EQ(data.GetRowCount(), 0);
    // Row 0 no longer exists, so there is nothing to delete even with force.
    EXPECT_FALSE(data.DeleteRows(BitSetOf({0}), true));
    Unload();
    // The header record and the state without any sets, as for other folders that have no rows.
    EXPECT_EQ(this->Bytes("IDX").size(), 32 + Concat(PropsBytes("F"), Hex(kEmptyNames)).size());
    EXPECT_FALSE(Exists("DAT"));
}

// The messages' blocks may be freed only once the new index is in place. Otherwise a failed
// rewrite would leave the old index pointing at blocks already given up.
TEST_F(DeleteRowsTest, FailedRewriteFreesNothing)
{
    BuildFive();
    const Blob before = this->Bytes("IDX");
    ArticleListData& data = Load();
    data.GetSets().unread.Add(3);
    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "TID"));
    FileArrayBase::ReloadFailWrite();
    try {
        data.DeleteRows(BitSetOf({0, 1}), true);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), articlelistdata::kRenumberError);
    }
    EXPECT_EQ(this->Bytes("IDX"), before);
    EXPECT_EQ(data.GetRowCount(), 5);
    // The sets keep the old row numbers too: row 3 is still unread and has not become row 1.
    EXPECT_TRUE(data.GetSets().unread.Contains(3));
    // Every row still reads its whole message.
    for (int32_t row = 0; row < 5; ++row) {
        ArticleRec rec;
        ASSERT_TRUE(data.ReadRecord(row, rec));
        // Compares the whole stored text, so a message that had lost any part of its chain would
        // be noticed, not just one whose first block was freed.
        EXPECT_EQ(ReadChain(data.GetDataFile(), rec.GetStoreBlock()), StoredText(m_specs[size_t(row)]));
        EXPECT_TRUE(data.GetDataFile().IsBlockInState(rec.GetStoreBlock(), true, false));
    }
}

} // namespace articlelistdatatest
