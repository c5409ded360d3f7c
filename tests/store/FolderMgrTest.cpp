/*
 * Exercises the folder manager against a folders.dat on disk: the byte layout of its entries,
 * damaged lists, in-place patches, lookups, icon views, display settings, and the document that
 * carries change hints to views. Expected entries are assembled by Counted and Entry and compared
 * with partition 0 as the file's own header locates it, without going through the manager's
 * reader. The FolderMgrTest fixture sets the parameters first, then builds a manager, and can
 * replace it with a fresh one that holds bare placeholders. A list read after such a reopening
 * shows what was stored, not what was still in memory. FolderUpdateTest adds a written list, an
 * attached tree node and a snapshot of the file, so a patch can be checked down to the byte
 * positions it changed.
 */
#include "tests/store/FolderDoubles.h"
#include "tests/store/StoreTest.h"

#include "base/Broadcast.h"
#include "base/CritSect.h"
#include "base/Endian.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/FileArray.h"
#include "platform/DamagedFile.h"
#include "store/FolderMgr.h"
#include "store/FolderMgrDoc.h"
#include "store/PartitionFile.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <array>
#include <random>
#include <unistd.h>
#include <memory>

using namespace storetest;

namespace foldermgrtest {

// Must be the magic the manager itself expects, since lists written here are read back by it; on
// disk the file starts with these four characters.
constexpr uint32_t kMagic = PartitionMagic("Fvek");

// A counted string as the binary data files store ASCII text.
std::string Counted(const std::string& text)
{
    // The count includes the terminating NUL: "Inbox" is stored as 6 and six bytes, and an empty
    // string still takes five bytes, a count of 1 and the NUL.
    uint8_t count[4];
    PutLE32(count, uint32_t(text.size() + 1));
    return std::string(reinterpret_cast<char*>(count), 4) + text + '\0';
}

// One list entry is the fixed-size record, then the counted name, then the counted newsgroup. The
// texts go in as they are, with no conversion to UTF-8, so for non-ASCII names the result differs
// from what the manager stores.
std::string Entry(const FolderRec& rec)
{
    uint8_t raw[kFolderRecordSize];
    EncodeFolderRecord(rec, raw);
    return std::string(reinterpret_cast<char*>(raw), kFolderRecordSize) + Counted(rec.name) + Counted(rec.newsgroup);
}

// Partition 0 of the file as it lies on disk, from the file's own header.
std::vector<uint8_t> Partition0(const std::string& path)
{
    std::vector<uint8_t> file = ReadAll(path);
    // The fields read here end at byte 24. A file too short for them, or one whose field at 12 is
    // zero, counts as having no partition 0 and gives an empty result.
    if (file.size() < 24 || GetLE32(file.data() + 12) == 0)
        return {};
    uint32_t offset = GetLE32(file.data() + 16), size = GetLE32(file.data() + 20);
    return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size);
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Puts a hand-made entry list on disk without the manager, so a test can include entries the
// manager would not write, such as duplicates or truncated records. Partition 1 gets no data.
void WriteFolderDat(const std::string& path, const std::string& partition0)
{
    PartitionFile file(path, kMagic, 2);
    PartitionFileCopyWriter writer(file, nullptr, "folders.tmp");
    {
        // The inner scope destroys the stream before Commit, so the partition is finished when the
        // file is put in place. The string must go out without a count of its own, because the
        // tests expect the first entry at partition offset 0.
        OPartitionFileStream out(writer, 0);
        out << partition0;
    }
    writer.Commit();
}

// The meaning of data depends on the hint: a folder id for FMH_SortOrder, a node's address for the
// two node hints, 0 when the folder list changed. The defaulted comparison lets whole vectors of
// hints be compared at once.
struct Hint {
    int32_t hint;
    int32_t value;
    intptr_t data;
    bool operator==(const Hint&) const = default;
};

// A view that records the hints it receives. Constructing one is enough to be told of changes, and
// destroying it ends that, so its scope in a test decides which changes it sees.
class HintLog : public FolderMgrDocView {
public:
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
    {
        // Stored before the callback runs, so onChange already finds the current hint in the log.
        hints.push_back({hint, value, data});
        if (onChange)
            onChange();
    }
    std::vector<Hint> hints;
    std::function<void()> onChange;
};

class FolderMgrTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The parameters must be set before the manager is built, because its constructor reads
        // the icon views and fills them from the default views when this one is empty.
        SetParamString(PRM_Browser_MessageViews, "");
        SetParamInt(PRM_Folders_OutboxUid, 0);
        SetParamBool(PRM_Folders_UseForwardSlash, false);
        m_mgr = std::make_unique<FolderMgrX>();
    }
    void TearDown() override
    {
        // The manager goes before the base class takes down the environment it works in.
        m_mgr.reset();
        StoreTest::TearDown();
    }
    // A new manager over the same data directory with a placeholder for each id, as
    // the loader makes them from the folder files.
    void Reopen(const std::vector<FolderId>& ids)
    {
        // Without this reset, make_unique would build the new manager while the old one still
        // existed, as the assignment destroys the old one last.
        m_mgr.reset();
        m_mgr = std::make_unique<FolderMgrX>();
        for (FolderId id : ids) {
            FolderRec placeholder;
            placeholder.id = id;
            m_mgr->InsertRecord(placeholder);
        }
    }
    // Returns a copy made under the manager's lock, so the result stays usable after the lock is
    // released and the record changes. An unknown id gives a default record, not a failure.
    FolderRec Rec(FolderId id)
    {
        CritSectLock lock(m_mgr->GetLock());
        FolderRec* rec = m_mgr->FindRec(id);
        return rec ? *rec : FolderRec();
    }
    std::string DatPath() const { return PathOf("folders.dat"); }

    std::unique_ptr<FolderMgrX> m_mgr;
};

// ---- The folder list file ---------------------------------------------------------

TEST_F(FolderMgrTest, EntriesAreStoredByteForByte)
{
    // Each field gets a value that can be told apart in the bytes. The counter 0x01020304 must
    // appear as 4, 3, 2, 1 and the sort order 0x0135 as 0x35, 1, which shows the low byte comes
    // first.
    FolderRec own = MakeRec(0x2A, "Inbox", "comp.lang.c");
    own.hasOwnIcon = true;
    own.icon = 7;
    own.counters[0] = 100;
    own.counters[1] = 5;
    own.counters[2] = 0x01020304;
    own.sortOrder = 0x0135;
    own.ownTrainingSwitch = true;
    own.hasOwnTrainingValue = true;
    own.trainingValue = 3;
    own.scheme = 0xA1B2C3D4;
    own.hasOwnDisplaySwitch = true;
    own.displaySwitch = true;
    // Inherited values must not leak into the file: the training value 9 is stored as 255, and the
    // display switch as 0 although it is on. A folder's own switch that is on is stored as 2.
    FolderRec inherited = MakeRec(0x01000000, "Mail");
    inherited.icon = 5;  // not its own: stored as -1
    inherited.trainingValue = 9;
    inherited.displaySwitch = true;

    const struct {
        FolderRec rec;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {own, {0x2A, 0, 0, 0, 7, 0, 0, 0, 100, 0, 0, 0, 5, 0, 0, 0, 4, 3, 2, 1, 0x35, 1, 1, 1, 3, 0xD4, 0xC3, 0xB2, 0xA1,
               2, 0, 0, 6, 0, 0, 0, 'I', 'n', 'b', 'o', 'x', 0, 12, 0, 0, 0, 'c', 'o', 'm', 'p', '.', 'l', 'a', 'n', 'g',
               '.', 'c', 0}},
        {inherited, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 255, 0, 0, 0,
                     0, 0, 0, 0, 5, 0, 0, 0, 'M', 'a', 'i', 'l', 0, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Starting from an empty manager leaves the case's record alone in the list, which is why
        // its offset must be 0.
        Reopen({});
        m_mgr->InsertRecord(c.rec);
        m_mgr->WriteFolderList();
        EXPECT_EQ(Partition0(DatPath()), c.bytes) << c.rec.name;
        EXPECT_EQ(Rec(c.rec.id).recordOffset, 0);
    }
    std::vector<uint8_t> file = ReadAll(DatPath());
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "Fvek");
    // The field at byte 8 is the number of partitions, the same 2 that WriteFolderDat passes.
    EXPECT_EQ(GetLE32(file.data() + 8), 2u);
}

TEST_F(FolderMgrTest, ListRoundTripsAndOffsetsPointAtTheirRecords)
{
    // The names are Windows-1252 program text; what is stored does not depend on the page.
    testsupport::ScopedAnsiCodePage windows(1252);
    std::vector<FolderRec> recs;
    for (FolderId id = 1; id <= 40; ++id) {
        // The moduli differ so that the 40 records mix own and inherited settings, with and
        // without newsgroups. Ids are multiples of 3, so an id cannot be mistaken for a position
        // in the list.
        FolderRec rec = MakeRec(id * 3, "Folder " + std::to_string(id), id % 2 ? "alt.group" + std::to_string(id) : "");
        rec.hasOwnIcon = id % 3 == 0;
        rec.icon = rec.hasOwnIcon ? int32_t(id % 9 + 1) : 0;
        rec.counters[0] = id * 1000;
        rec.counters[1] = id;
        // Values close to the 32-bit maximum would expose a counter that passes through a signed
        // or narrower type.
        rec.counters[2] = UINT32_MAX - id;
        rec.sortOrder = uint16_t(id);
        rec.ownTrainingSwitch = id % 4 == 0;
        rec.hasOwnTrainingValue = id % 5 == 0;
        rec.trainingValue = rec.hasOwnTrainingValue ? uint8_t(id) : 0;
        rec.scheme = id << 20;
        rec.hasOwnDisplaySwitch = id % 7 != 0;
        rec.displaySwitch = rec.hasOwnDisplaySwitch && id % 2 == 0;
        recs.push_back(rec);
    }
    recs[0].name = "Caf\xe9 \xab\x80\xbb";  // non-ASCII: stored as UTF-8
    size_t expectedSize = 0;
    for (const FolderRec& rec : recs) {
        m_mgr->InsertRecord(rec);
        // Counts the accented name in its one-byte-per-character form; the extra UTF-8 bytes are
        // added in the check below, 1 + 1 + 2 + 1 = 5.
        expectedSize += Entry(rec).size();
    }
    m_mgr->WriteFolderList();

    std::vector<uint8_t> partition = Partition0(DatPath());
    // In UTF-8 the e acute and both guillemets take two bytes, the euro sign three.
    EXPECT_EQ(partition.size(), expectedSize + 5);
    std::vector<FolderId> ids;
    for (const FolderRec& rec : recs) {
        int32_t offset = Rec(rec.id).recordOffset;
        ASSERT_GE(offset, 0);
        ASSERT_LE(size_t(offset) + 4, partition.size());
        EXPECT_EQ(GetLE32(partition.data() + offset), rec.id);
        ids.push_back(rec.id);
    }
    // The offsets are kept now because Reopen replaces the manager that knows them; reading must
    // arrive at the same ones.
    std::vector<int32_t> offsets;
    for (const FolderRec& rec : recs)
        offsets.push_back(Rec(rec.id).recordOffset);

    Reopen(ids);
    EXPECT_FALSE(m_mgr->ReadFolderList());
    for (size_t i = 0; i < recs.size(); ++i) {
        FolderRec got = Rec(recs[i].id);
        uint8_t expected[kFolderRecordSize], stored[kFolderRecordSize];
        // Comparing encoded records covers the fixed fields in one step and ignores in-memory
        // values that are not stored, such as an icon the folder does not own.
        EncodeFolderRecord(recs[i], expected);
        EncodeFolderRecord(got, stored);
        EXPECT_EQ(0, memcmp(expected, stored, kFolderRecordSize)) << got.name;
        EXPECT_EQ(got.name, recs[i].name);
        EXPECT_EQ(got.newsgroup, recs[i].newsgroup);
        EXPECT_EQ(got.state, FOLDER_LOADED);
        EXPECT_EQ(got.recordOffset, offsets[i]);
    }
}

TEST_F(FolderMgrTest, ReadingKeepsWhatItCanAndSaysWhenTheListMustBeRewritten)
{
    FolderRec one = MakeRec(1, " One\t", "news.one");
    one.counters[0] = 11;
    FolderRec two = MakeRec(2, "Two");
    FolderRec again = MakeRec(1, "Second entry of one");
    FolderRec stray = MakeRec(9, "Files gone");
    // The record is whole, but the count after it reads as 0x0000FFFF, or 65535 bytes, far more
    // than follows. With that count broken the start of the next entry is unknown, so the intact
    // entry of folder 2 behind it is not found either.
    std::string damaged = Entry(two).substr(0, kFolderRecordSize) + std::string("\xff\xff\x00\x00", 4);

    const struct {
        const char* what;
        std::string partition;
        bool dirty;
        // -1 means that no entry was found. With two entries for an id the offset is that of the
        // last one, while the values come from the first.
        std::vector<int32_t> offsets;  // of folders 1 and 2
        bool setAside;                 // damaged: a copy is kept before any rewrite
    } cases[] = {
        {"intact", Entry(one) + Entry(two), false, {0, int32_t(Entry(one).size())}, false},
        {"entry of an unknown folder", Entry(stray) + Entry(one), true, {int32_t(Entry(stray).size()), -1}, false},
        {"second entry for an id", Entry(one) + Entry(again), false, {int32_t(Entry(one).size()), -1}, false},
        {"record cut short", Entry(one) + Entry(two).substr(0, 20), false, {0, -1}, true},
        {"string unreadable", Entry(one) + damaged + Entry(two), true, {0, -1}, true},
    };
    // Taking the notes also removes them. Dropping earlier ones here lets each case expect exactly
    // one or none.
    platform::TakeDamagedFileNotes();
    for (const auto& c : cases) {
        m_mgr.reset();
        WriteFolderDat(DatPath(), c.partition);
        Reopen({1, 2});
        EXPECT_EQ(m_mgr->ReadFolderList(), c.dirty) << c.what;
        EXPECT_EQ(platform::TakeDamagedFileNotes().size(), c.setAside ? 1u : 0u) << c.what;
        EXPECT_EQ(Rec(1).recordOffset, c.offsets[0]) << c.what;
        EXPECT_EQ(Rec(2).recordOffset, c.offsets[1]) << c.what;
        // The first entry of an id gives its values; names lose their outer blanks.
        EXPECT_EQ(Rec(1).name, "_One_") << c.what;
        EXPECT_EQ(Rec(1).counters[0], 11u) << c.what;
        EXPECT_EQ(m_mgr->FolderByNewsgroup("NEWS.ONE"), 1u) << c.what;
        EXPECT_EQ(Rec(2).state, c.offsets[1] >= 0 ? FOLDER_LOADED : FOLDER_PLACEHOLDER) << c.what;
        // An entry in the file does not create a folder; it only fills in one that the manager
        // already holds.
        EXPECT_FALSE(m_mgr->FolderExists(9)) << c.what;
    }
}

// Both header copies damaged: the list reads as empty, and is set aside before the
// loader rebuilds it from the folder files.
TEST_F(FolderMgrTest, AListWithoutAReadableHeaderIsSetAside)
{
    WriteFolderDat(DatPath(), Entry(MakeRec(1, "One")) + Entry(MakeRec(2, "Two")));
    std::vector<uint8_t> bytes = ReadAll(DatPath());
    // Flipping a bit, unlike storing a fixed value, is certain to change the byte. The second
    // header copy starts at byte 160, and both are hit so that neither can stand in for the other.
    bytes[5] ^= 1;
    bytes[160 + 5] ^= 1;
    WriteAll(DatPath(), bytes);
    platform::TakeDamagedFileNotes();
    Reopen({1, 2});
    m_mgr->ReadFolderList();
    std::vector<std::string> notes = platform::TakeDamagedFileNotes();
    ASSERT_EQ(notes.size(), 1u);
    // The note ends with the path of the copy; 14 is the length of " set aside as ". The copy must
    // equal the damaged file byte for byte.
    std::string copy = notes[0].substr(notes[0].rfind(" set aside as ") + 14);
    EXPECT_EQ(ReadAll(copy), bytes);
    EXPECT_EQ(Rec(1).state, FOLDER_PLACEHOLDER);
}

// Byte mutations anywhere in folders.dat: reading ends, and an entry the mutations
// did not touch is either in the rewritten list or in the copy kept of the list as it
// was. (An entry whose own bytes changed may read as another folder's or be lost.)
TEST_F(FolderMgrTest, ByteMutationsOfTheListLoseNoIntactEntrySilently)
{
    std::vector<FolderId> ids;
    std::string partition;
    std::vector<size_t> starts;  // of each entry in the file
    for (FolderId id = 1; id <= 30; ++id) {
        ids.push_back(id);
        // Partition 0 begins at byte 4096 of the file, so these are file positions and can be
        // compared directly with the mutated ones.
        starts.push_back(4096 + partition.size());
        partition += Entry(MakeRec(id, "Folder " + std::to_string(id) + "!", id % 4 ? "" : "alt.fuzz" + std::to_string(id)));
    }
    // One more start than there are entries: it closes the last entry's range and bounds the
    // mutations aimed at the list.
    starts.push_back(4096 + partition.size());
    WriteFolderDat(DatPath(), partition);
    const std::vector<uint8_t> pristine = ReadAll(DatPath());
    // A fixed seed gives the same mutations on each run, so a failing round can be repeated.
    std::mt19937 random(0x5EED04);
    int mutations = 0, setAside = 0;
    platform::TakeDamagedFileNotes();
    // Each round rewrites the list through a file transaction, which syncs: few
    // rounds of several mutations each.
    const int rounds = 80;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> image = pristine;
        std::vector<bool> touched(ids.size());
        // Each round makes 2 to 9 mutations. About two thirds are aimed at the entries; the rest
        // may land anywhere in the file, headers included.
        for (int n = 2 + int(random() % 8); n > 0; --n, ++mutations) {
            size_t at = random() % 3 ? starts[0] + random() % (starts.back() - starts[0]) : random() % image.size();
            image[at] = uint8_t(random());
            // A hit marks the entry as touched even if the random byte equals the old one; that
            // merely excuses an entry that could have been checked.
            for (size_t i = 0; i < ids.size(); ++i)
                touched[i] = touched[i] || (at >= starts[i] && at < starts[i + 1]);
        }
        WriteAll(DatPath(), image);
        Reopen(ids);
        m_mgr->ReadFolderList();
        // Writing straight after reading makes any entry the reader dropped vanish from the file,
        // so from here on only the copy can still hold it.
        m_mgr->WriteFolderList();
        std::vector<uint8_t> rewritten = Partition0(DatPath());
        const std::string list(rewritten.begin(), rewritten.end());
        std::vector<std::string> notes = platform::TakeDamagedFileNotes();
        std::string copy;
        if (!notes.empty()) {
            ++setAside;
            std::string path = notes.back().substr(notes.back().rfind(" set aside as ") + 14);
            std::vector<uint8_t> bytes = ReadAll(path);
            // The copy must show the list as it was before the rewrite, with the mutations in it.
            EXPECT_EQ(bytes, image);
            copy.assign(bytes.begin(), bytes.end());
            unlink(path.c_str());
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            // The exclamation mark ends the name, so a search for "Folder 1!" does not match
            // "Folder 10!".
            std::string name = "Folder " + std::to_string(ids[i]) + "!";
            if (!touched[i] && list.find(name) == std::string::npos) {
                EXPECT_NE(copy.find(name), std::string::npos) << name << " lost silently";
            }
        }
        // Stops at the first failing round, so that its trace is not buried under later ones.
        if (HasFailure())
            return;
    }
    printf("folders.dat: %d rounds, %d byte mutations, %d lists set aside\n", rounds, mutations, setAside);
}

TEST_F(FolderMgrTest, FailedRewriteLeavesListAndFileAsTheyWere)
{
    m_mgr->InsertRecord(MakeRec(1, "Alpha"));
    m_mgr->InsertRecord(MakeRec(2, "Beta"));
    m_mgr->WriteFolderList();
    const int32_t offset1 = Rec(1).recordOffset, offset2 = Rec(2).recordOffset;
    const std::vector<uint8_t> before = ReadAll(DatPath());
    // Record 3 exists in memory only, so a completed rewrite would have to give it an offset;
    // after the failure it must still be -1.
    m_mgr->InsertRecord(MakeRec(3, "A name long enough to move the other records"));

    SetIniString("Debugging", "FailWrite", "folders.tmp");
    // Changing the setting alone is not enough: the file layer has to reload it, both to start
    // failing writes to folders.tmp and to stop again before the patch below.
    FileArrayBase::ReloadFailWrite();
    EXPECT_THROW(m_mgr->WriteFolderList(), XError);
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();

    EXPECT_EQ(ReadAll(DatPath()), before);
    EXPECT_EQ(Rec(1).recordOffset, offset1);
    EXPECT_EQ(Rec(2).recordOffset, offset2);
    EXPECT_EQ(Rec(3).recordOffset, -1);
    // In-place patches still reach the records of the file in place.
    m_mgr->SetSortOrder(2, 7);
    std::vector<uint8_t> partition = Partition0(DatPath());
    // The sort order's low byte lies 20 bytes into a record. Had the failed rewrite left new
    // offsets behind, the patch would land inside another record.
    EXPECT_EQ(partition[offset2 + 20], 7);
    EXPECT_EQ(GetLE32(partition.data() + offset2), 2u);
}

// ---- Ids and lookups --------------------------------------------------------------

TEST_F(FolderMgrTest, NewIdsGrowFromOneAndWrapOnlyAtTheTop)
{
    // Normally the new id is one above the highest in use. With 0xFFFFFFFF taken, the expected id
    // is one below the lowest (3 gives 2), or, when 1 is in use, the first gap: 1, 2, 3, 5 gives
    // 4. Id 0 is not given out, as lookups return it for "no folder".
    const struct {
        std::vector<FolderId> ids;
        FolderId expected;
    } cases[] = {
        {{}, 1},
        {{1, 2, 5}, 6},
        {{7}, 8},
        {{0xFFFFFFFE}, 0xFFFFFFFF},
        {{0xFFFFFFFF, 3}, 2},
        {{0xFFFFFFFF, 1}, 2},
        {{0xFFFFFFFF, 1, 2, 3, 5}, 4},
        {{0xFFFFFFFF}, 0xFFFFFFFE},
    };
    for (const auto& c : cases) {
        Reopen(c.ids);
        EXPECT_EQ(m_mgr->NewFolderId(), c.expected) << ::testing::PrintToString(c.ids);
    }
}

TEST_F(FolderMgrTest, LookupsFindEveryIdAndNewsgroupsIgnoreCase)
{
    // The highest id must be found even when the lookup cache is empty.
    Reopen({0xFFFFFFFF, 4});
    EXPECT_TRUE(m_mgr->FolderExists(0xFFFFFFFF));
    EXPECT_FALSE(m_mgr->FolderExists(0));
    EXPECT_FALSE(m_mgr->FolderExists(5));
    EXPECT_EQ(m_mgr->GetFolderCount(), 2u);

    m_mgr->InsertRecord(MakeRec(10, "b", "alt.Binaries"));
    m_mgr->InsertRecord(MakeRec(11, "a", "comp.lang"));
    m_mgr->InsertRecord(MakeRec(12, "c", "ALT.binaries"));
    std::vector<FolderId> ids;
    m_mgr->FindFoldersByNewsgroup("alt.binaries", ids);
    // Sorted because the order in which folders of one newsgroup are found is not part of what is
    // checked.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<FolderId>{10, 12}));
    EXPECT_EQ(m_mgr->FolderByNewsgroup("Comp.Lang"), 11u);
    // A prefix of a newsgroup name is no match.
    EXPECT_EQ(m_mgr->FolderByNewsgroup("comp"), 0u);
    ids.clear();
    m_mgr->FindFoldersByNewsgroup("", ids);
    EXPECT_TRUE(ids.empty());
    // Replacing a record re-indexes its newsgroup.
    m_mgr->InsertRecord(MakeRec(11, "a", "misc.test"));
    EXPECT_EQ(m_mgr->FolderByNewsgroup("comp.lang"), 0u);
    EXPECT_EQ(m_mgr->FolderByNewsgroup("misc.test"), 11u);
}

TEST_F(FolderMgrTest, SanitizedNamesReplaceOuterWhiteSpaceOnly)
{
    // Each outer white-space character becomes one underscore, so three before the text give "___"
    // and a name of blanks alone turns entirely into underscores. Inner spaces stay, and an empty
    // name stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {" a ", "_a_"}, {"\t\r\nx y\n", "___x y_"}, {"   ", "___"}, {"", ""}, {"in side", "in side"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SanitizeFolderName(name), expected) << name;
}

// ---- In-place updates -------------------------------------------------------------

class FolderUpdateTest : public FolderMgrTest {
protected:
    void SetUp() override
    {
        FolderMgrTest::SetUp();
        for (FolderId id : {1, 2, 3})
            m_mgr->InsertRecord(MakeRec(id, "Folder" + std::to_string(id)));
        m_mgr->WriteFolderList();
        uint32_t counters[3];
        // Node 2 is attached before the snapshot, and with counters still at zero, so each test
        // starts with nothing shown on it.
        ASSERT_TRUE(m_mgr->AttachTreeNode(2, &m_node, counters));
        m_before = ReadAll(DatPath());
    }
    // The positions of the file's bytes that changed since SetUp.
    std::vector<size_t> ChangedBytes()
    {
        std::vector<uint8_t> now = ReadAll(DatPath());
        std::vector<size_t> changed;
        // Runs to the longer of the two lengths, so a file that grew or shrank also reports the
        // positions that exist on one side only.
        for (size_t i = 0; i < std::max(now.size(), m_before.size()); ++i)
            if (i >= now.size() || i >= m_before.size() || now[i] != m_before[i])
                changed.push_back(i);
        return changed;
    }
    size_t FileOffsetOf(FolderId id, size_t at)
    {
        // Three parts add up to the position: where partition 0 starts, where the record starts
        // within it, and the field within the record. The header is taken from the snapshot, which
        // holds because patches in place move nothing.
        return GetLE32(m_before.data() + 16) + size_t(Rec(id).recordOffset) + at;
    }

    FakeTreeNode m_node;
    std::vector<uint8_t> m_before;
};

TEST_F(FolderUpdateTest, SortOrderIsPatchedInPlaceAndAlwaysAnnounced)
{
    HintLog view;
    m_mgr->SetSortOrder(2, 0x1234);
    // The stored default is 60, that is 0x3C and 0. The new value puts 0x34 at byte 20 and 0x12 at
    // byte 21, so both bytes differ and no others may.
    EXPECT_EQ(ChangedBytes(), (std::vector<size_t>{FileOffsetOf(2, 20), FileOffsetOf(2, 21)}));
    EXPECT_EQ(Rec(2).sortOrder, 0x1234);
    // A fresh snapshot, so that the first patch does not count as a change for the second call.
    m_before = ReadAll(DatPath());
    m_mgr->SetSortOrder(2, 0x1234);  // the same again: nothing written, still announced
    EXPECT_TRUE(ChangedBytes().empty());
    EXPECT_EQ(view.hints, (std::vector<Hint>{{FMH_SortOrder, 0x1234, 2}, {FMH_SortOrder, 0x1234, 2}}));

    view.hints.clear();
    m_mgr->SetAllSortOrders(9);
    EXPECT_EQ(view.hints.size(), 3u);
    for (FolderId id : {1, 2, 3})
        EXPECT_EQ(Partition0(DatPath())[Rec(id).recordOffset + 20], 9) << id;
}

TEST_F(FolderUpdateTest, CountersArePatchedInPlaceAndReachTheTreeNode)
{
    m_mgr->UpdateCounters(2, 5, 6, 7, false);  // before loading: ignored
    EXPECT_TRUE(ChangedBytes().empty());
    EXPECT_EQ(Rec(2).counters[0], 0u);

    m_mgr->MarkLoaded();
    m_mgr->UpdateCounters(42, 5, 6, 7, true);  // unknown folder
    EXPECT_TRUE(ChangedBytes().empty());
    EXPECT_TRUE(m_node.shown.empty());

    // Each value has a single non-zero byte, and in a different place. The counters start at bytes
    // 8, 12 and 16, so 5 changes byte 8, 0x0600 byte 13 and 0x070000 byte 18, which pins both the
    // field positions and the byte order.
    m_mgr->UpdateCounters(2, 0x05, 0x0600, 0x070000, false);
    std::vector<size_t> expected;
    expected.push_back(FileOffsetOf(2, 8));
    expected.push_back(FileOffsetOf(2, 13));
    expected.push_back(FileOffsetOf(2, 18));
    EXPECT_EQ(ChangedBytes(), expected);
    EXPECT_EQ(m_node.shown.size(), 1u);

    const struct {
        const char* what;
        FolderId outbox;
        bool force;
        // The node's running total, not the number per case: it grows by one when the update is
        // forced or the folder is the Outbox, even though the counters are the same.
        size_t shown;
    } unchanged[] = {
        {"same counters", 0, false, 1},
        {"forced", 0, true, 2},
        {"the Outbox", 2, false, 3},
    };
    for (const auto& c : unchanged) {
        SetParamInt(PRM_Folders_OutboxUid, int32_t(c.outbox));
        // The manager works with a cached Outbox id, so the changed parameter has no effect until
        // the roles are read again.
        m_mgr->ReadCachedRoles();
        m_before = ReadAll(DatPath());
        m_mgr->UpdateCounters(2, 0x05, 0x0600, 0x070000, c.force);
        EXPECT_TRUE(ChangedBytes().empty()) << c.what;
        EXPECT_EQ(m_node.shown.size(), c.shown) << c.what;
    }
    EXPECT_EQ(m_node.shown.back(), (std::array<uint32_t, 3>{5, 0x600, 0x70000}));
}

TEST_F(FolderUpdateTest, RecordsNotYetWrittenTakeTheirValuesWithTheNextRewrite)
{
    m_mgr->MarkLoaded();
    // Folder 4 has no place in the file yet, so its changes stay in memory until WriteFolderList
    // gives it one.
    m_mgr->InsertRecord(MakeRec(4, "New"));
    m_mgr->SetSortOrder(4, 33);
    m_mgr->UpdateCounters(4, 1, 2, 3, false);
    EXPECT_TRUE(ChangedBytes().empty());
    m_mgr->WriteFolderList();
    Reopen({1, 2, 3, 4});
    m_mgr->ReadFolderList();
    EXPECT_EQ(Rec(4).sortOrder, 33);
    EXPECT_EQ(Rec(4).counters[2], 3u);
}

TEST_F(FolderUpdateTest, TreeNodesAndViewsAreCalledWithoutTheManagersLock)
{
    m_mgr->MarkLoaded();
    // Both start as false, so a callback that is not called at all fails the test as well as one
    // called under the lock. Holding the lock there could deadlock a node or view that waits for
    // another thread needing the manager.
    bool nodeCalledFree = false, viewCalledFree = false;
    m_node.onCounters = [&] { nodeCalledFree = LockIsFree(m_mgr->GetLock()); };
    HintLog view;
    view.onChange = [&] { viewCalledFree = LockIsFree(m_mgr->GetLock()); };
    m_mgr->UpdateCounters(2, 1, 1, 1, false);
    m_mgr->SetSortOrder(2, 1);
    EXPECT_TRUE(nodeCalledFree);
    EXPECT_TRUE(viewCalledFree);
}

TEST_F(FolderUpdateTest, DetachedNodesAreNoLongerTold)
{
    m_mgr->MarkLoaded();
    uint32_t counters[3];
    m_mgr->UpdateCounters(2, 4, 5, 6, false);
    // A null node detaches the old one, yet the call still succeeds and hands out the current
    // counters. An unknown folder makes it return false.
    ASSERT_TRUE(m_mgr->AttachTreeNode(2, nullptr, counters));
    EXPECT_EQ((std::array<uint32_t, 3>{counters[0], counters[1], counters[2]}), (std::array<uint32_t, 3>{4, 5, 6}));
    // Forced, so an attached node would certainly have been told.
    m_mgr->UpdateCounters(2, 7, 8, 9, true);
    EXPECT_EQ(m_node.shown.size(), 1u);
    EXPECT_FALSE(m_mgr->AttachTreeNode(77, &m_node, counters));
}

// ---- Saving, parameters, fingerprint ----------------------------------------------

std::vector<bool> g_broadcastNamed805;

// Stands in for the broadcast and notes whether the event names the parameter. An event of another
// type fails the cast and is recorded as false, so a stray broadcast shows up as an extra entry.
void RecordBroadcast(wxEvent& event)
{
    auto* changed = dynamic_cast<ParamsChangedEvent*>(&event);
    g_broadcastNamed805.push_back(changed && changed->IsChanged(PRM_Notify_MenusAndToolbars));
}

TEST_F(FolderMgrTest, SaveFoldersAnnouncesTheChangeAndRewritesTheList)
{
    g_broadcastNamed805.clear();
    BroadcastHook previous = SetBroadcastHook(RecordBroadcast);
    m_mgr->InsertRecord(MakeRec(5, "Saved"));
    m_mgr->SaveFolders();
    // The previous hook is put back before any check, so later tests do not record into this
    // vector.
    SetBroadcastHook(previous);
    EXPECT_EQ(g_broadcastNamed805, std::vector<bool>{true});
    EXPECT_EQ(Rec(5).recordOffset, 0);
    EXPECT_EQ(Partition0(DatPath()), Bytes(Entry(MakeRec(5, "Saved"))));
}

TEST_F(FolderMgrTest, PathSeparatorFollowsTheParameter)
{
    ParamsChangedEvent event;
    EXPECT_EQ(FolderMgrX::GetPathSeparator(), '\\');
    SetParamBool(PRM_Folders_UseForwardSlash, true);
    // The new parameter value is taken over when the manager handles the change event; the event
    // here names no parameter and the separator still follows.
    m_mgr->OnParamsChanged(event);
    EXPECT_EQ(FolderMgrX::GetPathSeparator(), '/');
    SetParamBool(PRM_Folders_UseForwardSlash, false);
    m_mgr->OnParamsChanged(event);
    EXPECT_EQ(FolderMgrX::GetPathSeparator(), '\\');
}

TEST_F(FolderMgrTest, FingerprintTakesAtMostTwentyFolders)
{
    FolderRec rec = MakeRec(1, "Inbox");
    rec.counters[0] = 12;
    rec.counters[2] = 3;
    m_mgr->InsertRecord(rec);
    std::string text = "x";
    m_mgr->AppendFingerprint(text);
    // The text is appended as the name, the record offset as an unsigned number, then the three
    // counters without separators. A record not yet written has offset -1, which shows as
    // 4294967295, followed by 12, 0 and 3. Once written the offset is 0, giving "Inbox01203".
    EXPECT_EQ(text, "xInbox4294967295" "1203");
    m_mgr->WriteFolderList();
    text.clear();
    m_mgr->AppendFingerprint(text);
    EXPECT_EQ(text, "Inbox01203");

    for (FolderId id = 2; id <= 30; ++id)
        m_mgr->InsertRecord(MakeRec(id, "F"));
    text.clear();
    m_mgr->AppendFingerprint(text);
    size_t folders = 0;
    // Each folder adds exactly one F or I, the first letter of its name, and digits otherwise, so
    // counting these letters counts folders.
    for (size_t at = 0; (at = text.find_first_of("FI", at)) != std::string::npos; ++at)
        ++folders;
    EXPECT_EQ(folders, 20u);
}

// ---- Icon views -------------------------------------------------------------------

TEST_F(FolderMgrTest, FirstStartFillsTheIconViewsFromTheDefaultViews)
{
    // Must exist before Reopen, since the manager's constructor looks up the default views by
    // name.
    FakeMsgViewMgr views({{"Unread", 70}, {"Threads", 71}});
    const struct {
        const char* groupView;
        const char* folderView;
        const char* stored;
    } cases[] = {
        {"threads", "UNREAD", "70,71,70,0,0,0,0,0,0"},
        {"", "Unknown", "0,0,0,0,0,0,0,0,0"},
    };
    for (const auto& c : cases) {
        // Cleared again because the manager built in the previous round has stored its views here,
        // and a filled parameter is not filled anew.
        SetParamString(PRM_Browser_MessageViews, "");
        SetParamString(PRM_Browser_DefaultGroupView, c.groupView);
        SetParamString(PRM_Browser_DefaultFolderView, c.folderView);
        Reopen({});
        EXPECT_EQ(GetParamString(PRM_Browser_MessageViews), c.stored);
    }
    SetParamString(PRM_Browser_DefaultGroupView, "");
    SetParamString(PRM_Browser_DefaultFolderView, "");
}

TEST_F(FolderMgrTest, StoredIconViewsAreReadAsTheyStand)
{
    FakeMsgViewMgr views({{"Unread", 70}});
    // A usable default is set on purpose: places missing from the stored list must stay 0 and not
    // be filled with 70.
    SetParamString(PRM_Browser_DefaultFolderView, "Unread");
    SetParamString(PRM_Browser_MessageViews, " 5, 6 ,,7");
    Reopen({});
    EXPECT_EQ(GetParamString(PRM_Browser_MessageViews), " 5, 6 ,,7");  // not rewritten
    // Blanks around a number are ignored and an empty item takes up no place, so 7 belongs to icon
    // 3. Icon 0 reads as icon 1, and 10 lies outside the nine and gives 0.
    const std::pair<uint32_t, uint32_t> got[] = {{0, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 0}, {9, 0}, {10, 0}};
    for (const auto& [icon, view] : got)
        EXPECT_EQ(m_mgr->GetIconView(icon), view) << icon;
    SetParamString(PRM_Browser_DefaultFolderView, "");
}

TEST_F(FolderMgrTest, SettingAnIconViewWritesAllNine)
{
    m_mgr->SetIconView(0, 12);  // icon 0 is icon 1
    // This number does not fit a signed 32-bit integer, so it would come out negative if it were
    // stored as one.
    m_mgr->SetIconView(9, 4000000000u);
    EXPECT_EQ(GetParamString(PRM_Browser_MessageViews), "12,0,0,0,0,0,0,0,4000000000");
    // Any write would replace the marker, so finding it afterwards proves that neither call wrote.
    // The views themselves are held in memory and are not affected by it.
    SetParamString(PRM_Browser_MessageViews, "marker");
    m_mgr->SetIconView(10, 5);  // no such icon
    m_mgr->SetIconView(1, 12);  // unchanged
    EXPECT_EQ(GetParamString(PRM_Browser_MessageViews), "marker");
    EXPECT_EQ(m_mgr->GetIconView(9), 4000000000u);
}

// ---- Icons and display ------------------------------------------------------------

TEST(FolderIconPoolTest, NumbersOutsideTheTableGiveTheGenericFolder)
{
    // Just below the table, just above it, and what -1 becomes as an unsigned number.
    for (uint32_t number : {0u, 10u, 4294967295u})
        EXPECT_EQ(FolderIconPool::Get(number).number, uint32_t(FOLDER_ICON_GENERIC)) << number;
    for (uint32_t number = 1; number <= 9; ++number)
        EXPECT_EQ(FolderIconPool::Get(number).number, number);
    EXPECT_STREQ(FolderIconPool::Get(FOLDER_ICON_JUNK).smallBitmap, "BITMAP_FOLDER_JUNKS");
    EXPECT_STREQ(FolderIconPool::Get(FOLDER_ICON_BINARIES).mediumBitmap, "BITMAP_FOLDER_BINARYM");
}

TEST(FolderIconPoolTest, NamesAndDescriptionsAreAuthoredTexts)
{
    testsupport::ArchiveStrings strings;
    std::vector<uint32_t> numbers;
    std::vector<std::string> names;
    FolderIconPool::FillChoice([&](const std::string& name, uint32_t number) {
        names.push_back(name);
        numbers.push_back(number);
    });
    // The order matters too: the loop below takes names[number - 1] as the name of that icon.
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (uint32_t number = 1; number <= 9; ++number) {
        EXPECT_FALSE(names[number - 1].empty()) << number;
        EXPECT_FALSE(FolderIconPool::GetDescription(number).empty()) << number;
    }
    EXPECT_EQ(FolderIconPool::GetDescription(0), FolderIconPool::GetDescription(1));
    EXPECT_NE(FolderIconPool::GetDescription(8), FolderIconPool::GetDescription(1));
}

TEST_F(FolderMgrTest, DisplayTakesTheSchemeWhereTheFolderKeepsNothingOfItsOwn)
{
    FakeSchemeMgr schemes;
    schemes.schemes[7] = SchemeDisplay{FOLDER_ICON_TRASH, 4, true};
    // Icon 10 is outside the table, so folder 3 must show the generic icon even though its scheme
    // names one.
    schemes.schemes[8] = SchemeDisplay{10, 0, false};
    schemes.defaultScheme = SchemeDisplay{0, 0, false};

    FolderRec inherits = MakeRec(1, "Inherits");
    inherits.scheme = 7;
    FolderRec own = MakeRec(2, "Own");
    own.scheme = 7;
    own.hasOwnIcon = true;
    own.icon = FOLDER_ICON_SENT;
    own.hasOwnTrainingValue = true;
    own.trainingValue = 2;
    // The switch itself stays off, so folder 2 must come out as off although scheme 7 turns it on.
    // Owning a value counts, not whether it is set.
    own.hasOwnDisplaySwitch = true;
    own.ownTrainingSwitch = true;
    FolderRec badIcon = MakeRec(3, "Bad icon");
    badIcon.scheme = 8;
    FolderRec ownZero = MakeRec(4, "Own icon 0");
    // The folder owns an icon number of 0, which means the generic icon and not a fall back to the
    // scheme's trash icon. Its training value and switch still come from scheme 7.
    ownZero.hasOwnIcon = true;
    ownZero.scheme = 7;
    for (const FolderRec& rec : {inherits, own, badIcon, ownZero})
        m_mgr->InsertRecord(rec);

    const struct {
        FolderId id;
        uint32_t icon;
        uint8_t training;
        bool displaySwitch;
    } cases[] = {
        {1, FOLDER_ICON_TRASH, 4, true},   {2, FOLDER_ICON_SENT, 2, false}, {3, FOLDER_ICON_GENERIC, 0, false},
        {4, FOLDER_ICON_GENERIC, 4, true}, {99, FOLDER_ICON_GENERIC, 0, false},
    };
    for (const auto& c : cases) {
        FolderDisplayInfo info = m_mgr->GetFolderDisplayInfo(c.id);
        EXPECT_EQ(info.icon->number, c.icon) << c.id;
        EXPECT_EQ(info.trainingValue, c.training) << c.id;
        EXPECT_EQ(info.displaySwitch, c.displaySwitch) << c.id;
        // A folder that does not exist gets the generic icon and zero values, and is reported with
        // id 0.
        EXPECT_EQ(info.id, c.id == 99 ? 0 : c.id);
    }
    EXPECT_TRUE(m_mgr->GetFolderDisplayInfo(2).ownTrainingSwitch);
    // Folders 1, 3 and 4 ask once each. The unknown folder asks nothing, and the second call for
    // folder 2 adds nothing.
    EXPECT_EQ(schemes.asked, 3);  // the folder with all its own values never asks

    // Cached until the schemes change.
    schemes.schemes[7].icon = FOLDER_ICON_MAIL;
    EXPECT_EQ(m_mgr->GetFolderDisplayInfo(1).icon->number, uint32_t(FOLDER_ICON_TRASH));
    m_mgr->InvalidateDisplayInfo();
    EXPECT_EQ(m_mgr->GetFolderDisplayInfo(1).icon->number, uint32_t(FOLDER_ICON_MAIL));
}

// ---- The folder manager's document ------------------------------------------------

TEST_F(FolderMgrTest, AnnouncementsWithoutViewsCreateNoDocument)
{
    m_mgr->InsertRecord(MakeRec(1, "A"));
    m_mgr->SetSortOrder(1, 3);
    FolderMgrDoc::AnnounceFolderListChanged();
    // Announcing must not bring the document into being: with no view open there is nobody to
    // tell, and nothing that would later close it.
    EXPECT_EQ(FolderMgrDoc::Current(), nullptr);
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(FolderMgrDoc::Key()));
}

TEST(FolderMgrDocTest, ViewsShareOneDocumentThatLivesWhileTheyDo)
{
    FakeTreeNode node;
    // Building the views is what opens the document; the announcements below are static calls that
    // reach it through Current and need no folder manager.
    auto first = std::make_unique<HintLog>();
    auto second = std::make_unique<HintLog>();
    ASSERT_NE(first->GetFolderMgrDoc(), nullptr);
    EXPECT_EQ(first->GetFolderMgrDoc(), second->GetFolderMgrDoc());
    EXPECT_EQ(FolderMgrDoc::Current(), first->GetFolderMgrDoc());

    FolderMgrDoc::AnnounceFolderListChanged();
    FolderMgrDoc::AnnounceNodeChanged(&node);
    FolderMgrDoc::AnnounceNodeCounters(&node);
    const std::vector<Hint> expected = {
        {FMH_FolderListChanged, 0, 0},
        {FMH_NodeChanged, 0, reinterpret_cast<intptr_t>(&node)},
        {FMH_NodeCounters, 0, reinterpret_cast<intptr_t>(&node)},
    };
    EXPECT_EQ(first->hints, expected);
    EXPECT_EQ(second->hints, expected);

    // The order shows that the document does not belong to the view that opened it: it outlives
    // the first and closes with the last.
    first.reset();
    EXPECT_NE(FolderMgrDoc::Current(), nullptr);
    second.reset();
    EXPECT_EQ(FolderMgrDoc::Current(), nullptr);
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(FolderMgrDoc::Key()));
}

} // namespace foldermgrtest
