/*
 * Tests the typed record file on real files in a temporary directory: counting, cached and
 * read-ahead reads, cuts, inserts, syncing and tracing. Records mostly store their own index, so a
 * read or write at the wrong place shows up as a wrong value. Failures are provoked by a setting
 * that names files, by a process-wide file size limit, and by paths that cannot be opened or
 * synced. Failed reads return false, while failed writes throw XError. Tests that change the size
 * limit or the start log's environment put the old one back themselves.
 */
#include "tests/store/StoreTest.h"

#include "base/StartLog.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/FileArray.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace storetest;

namespace {

// An 8-byte record whose bytes are its stored form.
struct Rec {
    uint8_t bytes[8];
    static Rec Of(uint32_t v)
    {
        // Stores the value low byte first and leaves the upper four bytes zero: 258 becomes 2, 1,
        // 0, 0, 0, 0, 0, 0.
        Rec r{};
        for (int i = 0; i < 4; ++i)
            r.bytes[i] = uint8_t(v >> (8 * i));
        return r;
    }
    // The top byte is cast before the shift because it would otherwise be promoted to int, where a
    // value of 128 or more shifted by 24 does not fit.
    uint32_t Value() const { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24; }
};

class FileArrayTest : public StoreTest {
protected:
    // Record i gets the value i. Records from n onwards, if the file has them, stay as they are.
    void Fill(FileArray<Rec>& file, uint32_t n)
    {
        std::vector<Rec> recs;
        for (uint32_t i = 0; i < n; ++i)
            recs.push_back(Rec::Of(i));
        file.Write(0, recs.data(), int32_t(n));
    }
    // Changes the file behind the record file's back.
    void Poke(const std::string& path, uint32_t index, uint32_t value)
    {
        Rec r = Rec::Of(value);
        // A separate descriptor keeps the FileArray unaware of the change, so a cached element
        // goes stale. The file must already exist: Poke(path, 1, 77) overwrites its bytes 8 to 15.
        int fd = open(path.c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, &r, sizeof r, off_t(index) * sizeof r), ssize_t(sizeof r));
        close(fd);
    }
};

TEST_F(FileArrayTest, OpeningCreatesAMissingFileAndNeverTruncatesAnExistingOne)
{
    std::string path = PathOf("a.IDX");
    {
        // The inner scope closes the file, so the second object has to find the records on disk.
        FileArray<Rec> file(path);
        EXPECT_FALSE(file.IsClosed());
        EXPECT_EQ(file.GetLastError(), 0u);
        EXPECT_EQ(file.GetCount(), 0);
        Fill(file, 3);
    }
    FileArray<Rec> again(path);
    ASSERT_EQ(again.GetCount(), 3);
    Rec r;
    ASSERT_TRUE(again.ReadOne(2, r));
    EXPECT_EQ(r.Value(), 2u);
}

TEST_F(FileArrayTest, ReadOneReadsTheFileOnceUntilSomethingDropsTheCache)
{
    std::string path = PathOf("c.IDX");
    struct Case {
        const char* name;
        std::function<void(FileArray<Rec>&)> drop;
    };
    // Each action leaves element 1 itself alone. WriteOne touches element 0, which shows that any
    // write drops the cache; SetCount keeps the count at 4; the element size goes to 4 and back to
    // 8, so that index 1 means byte 8 again.
    const Case cases[] = {
        {"WriteOne elsewhere", [](FileArray<Rec>& f) { f.WriteOne(0, Rec::Of(0)); }},
        {"Read", [](FileArray<Rec>& f) { Rec r[2]; f.Read(0, r, 2); }},
        {"SetCount", [](FileArray<Rec>& f) { f.SetCount(4); }},
        {"SetElementSize", [](FileArray<Rec>& f) { f.SetElementSize(4); f.SetElementSize(8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileArray<Rec> file(path);
        // The cases share one file, so this also undoes the 77 that the case before poked into
        // element 1.
        Fill(file, 4);
        Rec r;
        ASSERT_TRUE(file.ReadOne(1, r));
        Poke(path, 1, 77);
        ASSERT_TRUE(file.ReadOne(1, r));
        EXPECT_EQ(r.Value(), 1u) << "second read must come from the cache";
        c.drop(file);
        ASSERT_TRUE(file.ReadOne(1, r));
        EXPECT_EQ(r.Value(), 77u);
    }
}

TEST_F(FileArrayTest, ElementsReadInTurnAreReadAheadAndWritesDropTheWindow)
{
    FileArray<Rec> file(PathOf("w.IDX"));
    Fill(file, 5000);  // 40,000 bytes: several windows, the last one short
    Rec r;
    for (uint32_t i = 0; i < 3000; ++i) {
        ASSERT_TRUE(file.ReadOne(int32_t(i), r)) << i;
        ASSERT_EQ(r.Value(), i);
    }
    // An element ahead in the window, changed through the file, reads anew.
    file.WriteOne(3001, Rec::Of(9));
    ASSERT_TRUE(file.ReadOne(3000, r));
    // Reading 3000 first carries on the run of reads in turn, so the answer must be the new 9 and
    // not the 3001 that Fill stored.
    ASSERT_TRUE(file.ReadOne(3001, r));
    EXPECT_EQ(r.Value(), 9u);
    for (uint32_t i = 3002; i < 5000; ++i) {
        ASSERT_TRUE(file.ReadOne(int32_t(i), r)) << i;
        ASSERT_EQ(r.Value(), i);
    }
    // Index 5000 is one past the last element, so the short last window must end there too.
    EXPECT_FALSE(file.ReadOne(5000, r));
    // Going back reads the element asked for.
    ASSERT_TRUE(file.ReadOne(7, r));
    EXPECT_EQ(r.Value(), 7u);
}

TEST_F(FileArrayTest, ReadingPastTheEndFails)
{
    FileArray<Rec> file(PathOf("e.IDX"));
    Fill(file, 2);
    Rec r[3];
    EXPECT_FALSE(file.ReadOne(2, r[0]));
    // Two of the three records exist, but a partial read counts as a failure.
    EXPECT_FALSE(file.Read(0, r, 3));
    EXPECT_FALSE(file.ReadOne(-1, r[0]));
    EXPECT_TRUE(file.ReadRange(0, r, 2));
    EXPECT_EQ(r[1].Value(), 1u);
}

TEST_F(FileArrayTest, CutsAndPartElements)
{
    std::string path = PathOf("cut.IDX");
    FileArray<Rec> file(path);
    Fill(file, 10);
    Rec two[2] = {Rec::Of(100), Rec::Of(101)};
    file.WriteAndCut(3, two, 2);
    // Elements 0 to 2 stay and two are written from index 3, so 3 + 2 = 5 remain of the ten.
    EXPECT_EQ(file.GetCount(), 5);
    file.WriteBytesAndCut(5, "xyz", 3);
    // The position is given in elements and the length in bytes: 5 * 8 + 3 = 43.
    EXPECT_EQ(file.GetLength(), 43u);
    EXPECT_EQ(file.GetCount(), 5) << "a part element is not counted";
    // Room for the five whole elements only; the three spare bytes have no place here.
    Rec all[5];
    ASSERT_TRUE(file.ReadToEnd(0, all));
    EXPECT_EQ(all[4].Value(), 101u);
}

TEST_F(FileArrayTest, InsertAtMovesEveryLaterElementUpByOne)
{
    // 1000-byte elements move 32 at a time, so larger files take several chunks.
    struct Big {
        uint8_t bytes[1000];
    };
    struct Case {
        int32_t count, index;
    };
    // Covers an empty file, the front, the middle, the last element and the very end, where
    // nothing has to move. With 100 elements, inserting at 0 moves them in four chunks (32 + 32 +
    // 32 + 4), and inserting at 37 moves 63 in two (32 + 31).
    for (Case c : {Case{0, 0}, Case{5, 0}, Case{100, 0}, Case{100, 37}, Case{100, 99}, Case{100, 100}}) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.index);
        FileArray<Big> file(PathOf("ins.DAT"));
        // The cases reuse one file, so what the last one left must go first.
        file.SetCount(0);
        std::vector<Big> recs(size_t(c.count));
        // Element i is filled with i + 1, at most 100, which cannot be mistaken for the 0xEE (238)
        // of the inserted one.
        for (int32_t i = 0; i < c.count; ++i)
            memset(recs[size_t(i)].bytes, i + 1, sizeof(Big));
        file.Write(0, recs.data(), c.count);
        Big fresh;
        memset(fresh.bytes, 0xEE, sizeof fresh);
        file.InsertAt(c.index, fresh);
        ASSERT_EQ(file.GetCount(), c.count + 1);
        std::vector<Big> back(size_t(c.count) + 1);
        ASSERT_TRUE(file.ReadToEnd(0, back.data()));
        for (int32_t i = 0; i <= c.count; ++i) {
            // Elements below the index keep i + 1. Above it, position i holds the former element i
            // - 1, whose fill is i: after inserting at 37, position 38 holds old element 37,
            // filled with 38.
            uint8_t want = i < c.index ? uint8_t(i + 1) : i == c.index ? 0xEE : uint8_t(i);
            ASSERT_EQ(back[size_t(i)].bytes[0], want) << i;
            // Checking the last byte as well as the first catches an element that was moved only
            // in part.
            ASSERT_EQ(back[size_t(i)].bytes[999], want) << i;
        }
    }
}

TEST_F(FileArrayTest, BytesFromAndReadRawLoadTheRestOfAFile)
{
    std::string path = PathOf("log.txt");
    FileArray<char> file(path);
    file.FileArrayBase::Write(0, "0123456789", 10);
    // Besides counting 10 - 4 = 6 bytes, this sets the place where ReadRaw starts, since ReadRaw
    // takes no position. The two must be called in this order.
    ASSERT_EQ(file.BytesFrom(4), 6);
    char buf[16] = {};
    // Asking for more than is left returns what there is; the zeroed buffer supplies the string's
    // end.
    EXPECT_EQ(file.ReadRaw(buf, 16), 6u);
    EXPECT_STREQ(buf, "456789");
    // A start beyond the end gives 0, not a negative count.
    EXPECT_EQ(file.BytesFrom(20), 0);

    // More than 2 GB past the index: the count stops at INT32_MAX.
    file.SetLength(3ull << 30);
    EXPECT_EQ(file.BytesFrom(1), INT32_MAX);
}

TEST_F(FileArrayTest, FailWriteMakesEveryWriteOfTheNamedFilesFail)
{
    // The setting must be written before the reload, which is what puts it into effect.
    SetIniString("Debugging", "FailWrite", "abc.IDX;def.DAT");
    FileArrayBase::ReloadFailWrite();
    std::string sub = testsupport::MakeTempDir("other");
    // The directory does not matter, as the second path shows. The third fails although the list
    // has no entry c.IDX of its own: the name occurs inside abc.IDX.
    for (std::string path : {PathOf("abc.IDX"), sub + "/abc.IDX", PathOf("c.IDX")}) {
        SCOPED_TRACE(path);
        FileArray<Rec> file(path);
        try {
            file.WriteOne(0, Rec::Of(1));
            ADD_FAILURE() << "write did not fail";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 11303);
            EXPECT_EQ(FormatErrorCode(e.GetCode()), "[002.069.00958]");
            EXPECT_NE(e.GetText().find(path), std::string::npos) << e.GetText();
        }
        // The failure is forced and not the system's, so there is no system error, and nothing has
        // reached the file.
        EXPECT_EQ(file.GetLastError(), 0u);
        EXPECT_EQ(file.GetLength(), 0u);
    }
    FileArray<Rec> other(PathOf("x.IDX"));
    EXPECT_NO_THROW(other.WriteOne(0, Rec::Of(1)));
    Rec r;
    EXPECT_TRUE(other.ReadOne(0, r));
}

TEST_F(FileArrayTest, RealWriteAndTruncationFailuresRaiseTheWriteError)
{
    // The file-size limit makes writes and size changes beyond 64 KB fail (EFBIG).
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    struct rlimit small = old;
    small.rlim_cur = 65536;
    // By default this signal ends the process. It is ignored before the limit drops, so that an
    // oversized write returns an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);

    FileArray<Rec> file(PathOf("big.IDX"));
    Fill(file, 4);
    // Element 10000 starts at byte 80,000, beyond the limit of 65,536, while the four records
    // above take only 32 bytes.
    EXPECT_THROW(file.WriteOne(10000, Rec::Of(1)), XError);
    EXPECT_NE(file.GetLastError(), 0u);
    try {
        file.SetCount(100000);
        ADD_FAILURE() << "truncation did not fail";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11303);
    }
    // Neither failed call has changed the size of the file.
    EXPECT_EQ(file.GetCount(), 4);

    // The limit applies to the whole process. It goes back up before the signal's old handling
    // returns, so no write in between can end the test run.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
}

TEST_F(FileArrayTest, SyncsBehindTheWriterKeepTheDataAndTheirErrorFailsTheNextFlush)
{
    {
        FileArray<Rec> file(PathOf("behind.IDX"));
        Fill(file, 1000);
        file.SyncWrittenInBackground();
        std::vector<Rec> more;
        for (uint32_t i = 1000; i < 3000; ++i)
            more.push_back(Rec::Of(i));
        file.Write(1000, more.data(), int32_t(more.size()));
        file.SyncWrittenInBackground();
        // Nothing was written since the request before, so this one must do no harm.
        file.SyncWrittenInBackground();
        EXPECT_NO_THROW(file.FlushOrThrow());
        // Syncs asked for after a flush start again.
        file.WriteOne(3000, Rec::Of(3000));
        // The file closes right after this request with no flush between, and record 3000 must
        // still be there on reopening.
        file.SyncWrittenInBackground();
    }
    FileArray<Rec> again(PathOf("behind.IDX"));
    // 1000 from Fill, 2000 more and the single record after the flush.
    ASSERT_EQ(again.GetCount(), 3001);
    std::vector<Rec> all(3001);
    ASSERT_TRUE(again.Read(0, all.data(), 3001));
    for (uint32_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i].Value(), i);

    // The null device takes writes but cannot be synced: the background sync's error
    // is what the flush raises.
    FileArray<Rec> null("/dev/null");
    null.WriteOne(0, Rec::Of(1));
    // The request itself does not throw; its error is kept until the flush below.
    null.SyncWrittenInBackground();
    try {
        null.FlushOrThrow();
        ADD_FAILURE() << "the flush passed";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11303);
        EXPECT_EQ(null.GetLastError(), uint32_t(EINVAL));
    }
}

TEST_F(FileArrayTest, AFileThatCannotBeOpenedFailsReadsAndRaisesOnWrites)
{
    // Opening creates a missing file but not a missing directory.
    FileArray<Rec> file(PathOf("missing/dir.IDX"));
    EXPECT_TRUE(file.IsClosed());
    EXPECT_NE(file.GetLastError(), 0u);
    EXPECT_EQ(file.GetLength(), 0u);
    Rec r;
    EXPECT_FALSE(file.ReadOne(0, r));
    EXPECT_THROW(file.WriteOne(0, r), XError);
    EXPECT_EQ(file.GetLastError(), uint32_t(ENOENT));  // why it could not be opened
}

TEST_F(FileArrayTest, CompareUsesTheRecordsOwnOrdering)
{
    struct Keyed {
        uint8_t bytes[4];
        // Looks at byte 3 alone, so the 9 in byte 0 below has no say in the order.
        static int Compare(const Keyed& a, const Keyed& b) { return a.bytes[3] < b.bytes[3] ? -1 : a.bytes[3] > b.bytes[3]; }
    };
    FileArray<Keyed> keyed(PathOf("k.IDX"));
    EXPECT_EQ(keyed.Compare(Keyed{{9, 0, 0, 1}}, Keyed{{0, 0, 0, 2}}), -1);
    FileArray<char> bytes(PathOf("b.txt"));
    // Plain characters compare as unsigned bytes: 0xE9 is 233 and comes after 'a' (97), though as
    // a signed char it would be negative.
    EXPECT_EQ(bytes.Compare('\xE9', 'a'), 1);
}

} // namespace

namespace {

// Places the start log in the test's directory and turns on its file log switch alone.
class LogEnvironment : public StartLog::Environment {
public:
    explicit LogEnvironment(std::string dir) : m_dir(std::move(dir)) {}
    std::string FilePath(const char* name) const override { return m_dir + "/" + name; }
    bool IsOn(StartLog::Switch which) const override { return which == StartLog::Switch::FileLog; }
    std::string VersionText() const override { return "test"; }

private:
    std::string m_dir;
};

TEST_F(FileArrayTest, FailingCallsAreTracedWhenTheStartLogAndFileIOLogAreOn)
{
    LogEnvironment env(m_dir);
    // The environment is a local object held by pointer, so the previous one must be set again
    // before this test returns.
    const StartLog::Environment* previous = StartLog::SetEnvironment(&env);
    StartLog::Open();
    SetIniString("Debugging", "FailWrite", "traced.IDX");
    FileArrayBase::ReloadFailWrite();
    // The same failing calls run with the parameter off and then on; only the second pass may
    // leave traces.
    for (int fileIOLog : {0, 1}) {
        SetParamInt(PRM_Debugging_FileIOLog, fileIOLog);
        FileArray<Rec> file(PathOf("traced.IDX"));
        Rec r;
        file.ReadOne(5, r);  // short read: no system error, so no trace
        EXPECT_THROW(file.WriteOne(0, Rec::Of(1)), XError);
    }
    SetParamInt(PRM_Debugging_FileIOLog, 0);
    // Closing comes before the log is read, so that the stop line is in it.
    StartLog::Close();
    StartLog::SetEnvironment(previous);

    std::vector<uint8_t> bytes = ReadAll(PathOf("pelbo.log"));
    std::string log(bytes.begin(), bytes.end());
    std::string path = PathOf("traced.IDX");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;  // the start, two traces, close, the stop
    EXPECT_NE(log.find("open  " + path + " "), std::string::npos) << log;
    EXPECT_NE(log.find("XXXThrowWriteError " + path + " "), std::string::npos) << log;
    EXPECT_NE(log.find("close " + path + " "), std::string::npos) << log;
    EXPECT_EQ(log.find("XXXRead"), std::string::npos) << log;
}

} // namespace
