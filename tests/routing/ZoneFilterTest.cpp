// The content classifier: its file byte for byte and every older form it reads,
// damaged files, training, the saves that must not lose anything, pruning at its
// thresholds, and the store's view of it.
#include "routing/ZoneFilter.h"
#include "tests/junk/FileLockSupport.h"
#include "tests/support/ServiceDoubles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zonefiltertest {

std::string U32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Two categories 0000000A and 0000000B with 3 and 1 messages and 10 and 4 tokens;
// the word abc counted 2 and 0.
std::string Body(const char* tag = "zf3")
{
    return "\x03" + std::string(tag) + U32(2) + (std::string(tag) == "zf3" ? U32(4) : "") + U32(3) + U32(1) +
           U32(10) + U32(4) + "\x08" "0000000A" "\x08" "0000000B" "\x03" "abc" + U32(2) + U32(2) + U32(0);
}
const std::string kHeader = std::string("zf\0", 3) + U32(2) + U32(3000000);

struct ShortWait {
    ShortWait() : saved(ZoneFilter::s_fileMutexTimeoutMs) { ZoneFilter::s_fileMutexTimeoutMs = 200; }
    ~ShortWait() { ZoneFilter::s_fileMutexTimeoutMs = saved; }
    uint32_t saved;
};

class ZoneFilterTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = testsupport::MakeTempDir("zonefilter"); }
    void TearDown() override { ZoneFilter::SetClock(nullptr); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        testsupport::WriteFileText(Path(name), bytes);
        return Path(name);
    }
    static std::string Read(const std::string& path) { return testsupport::ReadFileText(path); }
    static void Train(ZoneFilter& f, const std::string& body, const std::string& zone, bool untrain = false)
    {
        std::istringstream in("Subject: x\n\n" + body + "\n");
        f.Train(in, zone, untrain);
    }
    static uint32_t Count(ZoneFilter& f, const std::string& word, uint32_t category)
    {
        ZoneFilter::Lock lock(f);
        auto it = f.GetDictionary().find(word);
        return it == f.GetDictionary().end() ? 9999 : it->second.counts.at(category);
    }

    std::string m_dir;
    ShortWait m_wait;
};

TEST_F(ZoneFilterTest, TheFileIsWrittenAndReadByteForByte)
{
    const std::string golden = kHeader + Body();
    ASSERT_EQ(golden.size(), 73u);
    struct Case {
        const char* what;
        std::string bytes;
    } forms[] = {{"with the header", golden}, {"a body alone", Body()}, {"upper-case signature", "ZF" + golden.substr(2)}};
    for (const Case& c : forms) {
        ZoneFilter f;
        f.GetConfig().SetPruneSize(3000000);
        ZoneFilter::LoadStatus status = ZoneFilter::LoadMissing;
        ASSERT_TRUE(f.Load(Write("in.zf", c.bytes), nullptr, &status)) << c.what;
        EXPECT_EQ(status, ZoneFilter::LoadOk);
        EXPECT_FALSE(f.IsDirty());
        EXPECT_EQ(f.GetCategoryName(1), "0000000B") << c.what;
        EXPECT_EQ(Count(f, "abc", 0), 2u) << c.what;
        {
            ZoneFilter::Lock lock(f);
            EXPECT_EQ(f.GetDictionary().FileSize() + 15, golden.size()) << c.what;
            EXPECT_EQ(f.GetDictionary().at("abc").probabilities[0], 0.99) << "recomputed after the load";
        }
        // Written again as it was read; a save without a change writes nothing.
        EXPECT_TRUE(f.SaveAs(Path("same.zf")));
        EXPECT_FALSE(std::ifstream(Path("same.zf")).good());
        f.RenameCategory("none", "none");
        ASSERT_TRUE(f.SaveAs(Path("out.zf"))) << c.what;
        EXPECT_EQ(Read(Path("out.zf")), golden) << c.what;
        EXPECT_FALSE(std::ifstream(Path("out.zf.tmp")).good());
    }

    // Version 1 named its categories by folder name: converted and written back, or
    // left as read (and false) without a zone manager. A word's second record wins.
    const std::string old = std::string("af\0", 3) + U32(1) + U32(0) + "\x03zf2" + U32(2) + U32(3) + U32(1) + U32(10) +
                            U32(4) + "\x05Inbox\x05Lists" + "\x01w" + U32(2) + U32(1) + U32(0) + "\x01w" + U32(2) +
                            U32(5) + U32(6);
    {
        ZoneFilter f;
        EXPECT_FALSE(f.Load(Write("old.zf", old), nullptr));
        EXPECT_EQ(f.GetCategoryName(0), "Inbox");
        EXPECT_EQ(Count(f, "w", 1), 6u);
        testsupport::FakeZoneMgr zones({{"0000000A", "Inbox"}, {"0000000B", "Lists"}});
        ASSERT_TRUE(f.Load(Path("old.zf"), &zones));
        EXPECT_EQ(f.GetCategoryName(0), "0000000A");
        EXPECT_EQ(f.GetCategoryName(1), "0000000B");
        ZoneFilter reread;
        ASSERT_TRUE(reread.Load(Path("old.zf"), nullptr));
        EXPECT_EQ(reread.FindCategory("0000000b"), 1);
    }

    // The oldest body's probabilities give way to the recompute.
    const std::string zf1 = "\x03zf1" + U32(2) + U32(3) + U32(1) + "\x01X\x01Y" + "\x01w" + U32(2) + U32(1) + U32(0) +
                            std::string(16, '\0');
    {
        ZoneFilter f;
        ASSERT_TRUE(f.Load(Write("zf1.zf", zf1), nullptr));
        ZoneFilter::Lock lock(f);
        EXPECT_EQ(f.GetDictionary().at("w").probabilities, (std::vector<double>{0.99, 0.01}));
    }
}

TEST_F(ZoneFilterTest, ADamagedOrCutFileNeverCrashesOrSizesMemory)
{
    const std::string golden = kHeader + Body();
    const size_t namesEnd = golden.size() - 16;  // the word record is the last 16 bytes
    for (size_t cut = 0; cut < golden.size(); ++cut) {
        ZoneFilter f;
        ZoneFilter::LoadStatus status = ZoneFilter::LoadMissing;
        const bool ok = f.Load(Write("cut.zf", golden.substr(0, cut)), nullptr, &status);
        EXPECT_EQ(ok, cut >= namesEnd) << cut;
        EXPECT_EQ(status, ok ? ZoneFilter::LoadOk : ZoneFilter::LoadDamaged) << cut;
        EXPECT_EQ(f.GetCategoryCount(), ok ? 2u : 0u) << cut;
        ZoneFilter::Lock lock(f);
        EXPECT_EQ(f.GetDictionary().size(), 0u) << cut;
    }
    // Counts of categories or words far beyond the file; words with fewer or more
    // counts than categories.
    const std::string hugeN = kHeader + "\x03zf3" + U32(0xFFFFFFFF) + U32(0) + U32(1);
    const std::string hugeM = kHeader + Body().substr(0, 46) + "\x01w" + U32(0xFFFFFFFF) + U32(7);
    const std::string uneven = kHeader + Body().substr(0, 46) + "\x01u" + U32(1) + U32(7) + "\x01v" + U32(3) + U32(1) +
                               U32(2) + U32(3);
    ZoneFilter f;
    EXPECT_FALSE(f.Load(Write("n.zf", hugeN), nullptr));
    ASSERT_TRUE(f.Load(Write("m.zf", hugeM), nullptr));
    EXPECT_EQ(f.GetCategoryCount(), 2u);
    ASSERT_TRUE(f.Load(Write("uneven.zf", uneven), nullptr));
    EXPECT_EQ(Count(f, "u", 1), 0u);
    EXPECT_EQ(Count(f, "v", 1), 2u);

    // A damaged file is kept aside before the first save replaces it.
    ASSERT_FALSE(f.Load(Write("bad.zf", "\x03xyz"), nullptr));
    Train(f, "hello", "0000000A");
    ASSERT_TRUE(f.Save());
    bool copied = false;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        const std::string name = entry.path().filename().string();
        copied = copied || (name.rfind("bad.zf.damaged-", 0) == 0 && Read(Path(name)) == "\x03xyz");
    }
    EXPECT_TRUE(copied);
}

TEST_F(ZoneFilterTest, TrainingCountsEachTokenOnceOrEachTime)
{
    struct Case {
        bool countMultiple;
        uint32_t expected;
    } cases[] = {{false, 1}, {true, 5}};
    for (const Case& c : cases) {
        ZoneFilter f;
        f.GetConfig().SetCountMultiple(c.countMultiple);
        Train(f, "spam spam Spam SPAM spam", "0000000A");
        EXPECT_EQ(Count(f, "spam", 0), c.expected) << c.countMultiple;
        ZoneFilter::Lock lock(f);
        EXPECT_EQ(f.GetDictionary().messageCounts, (std::vector<uint32_t>{1}));
        EXPECT_TRUE(f.IsDirty());
    }

    ZoneFilter f;
    Train(f, "apples pears", "0000000A");
    Train(f, "apples", "0000000a");  // the same zone in another letter case
    Train(f, "pears", "0000000B");
    EXPECT_EQ(f.GetCategoryCount(), 2u);
    EXPECT_EQ(Count(f, "apples", 0), 2u);
    // Taking back twice what was trained stops at 0; the word stays, the message
    // count stops at 0.
    for (int i = 0; i < 3; ++i)
        Train(f, "pears", "0000000B", true);
    EXPECT_EQ(Count(f, "pears", 1), 0u);
    {
        ZoneFilter::Lock lock(f);
        EXPECT_EQ(f.GetDictionary().messageCounts, (std::vector<uint32_t>{2, 0}));
        EXPECT_EQ(f.GetDictionary().total, 2u);
    }
    // Taking back from a zone never trained makes its (empty) category.
    Train(f, "pears", "0000000C", true);
    EXPECT_EQ(f.FindCategory("0000000C"), 2);

    // Classification recomputes once the interval is reached, one probability per
    // category; the store's view removes a zone and saves.
    f.SetRecomputeInterval(1);
    std::istringstream in("Subject: x\n\napples\n");
    DictionaryWordEx result;
    f.Classify(in, result);
    ASSERT_EQ(result.probabilities.size(), 3u);
    EXPECT_EQ(result.probabilities[1], -1);  // no messages
    EXPECT_GT(result.probabilities[0], 0.5);
    ZoneFilterAdapter store(f);
    ASSERT_TRUE(f.SaveAs(Path("content.zf")));
    ASSERT_EQ(store.FindZone("0000000B"), 1);
    store.RemoveZone(1);
    EXPECT_EQ(f.GetCategoryName(1), "0000000C");
    EXPECT_TRUE(store.Save());
    ZoneFilter reread;
    ASSERT_TRUE(reread.Load(Path("content.zf"), nullptr));
    EXPECT_EQ(reread.FindCategory("0000000B"), -1);
    EXPECT_EQ(reread.GetCategoryCount(), 2u);
}

TEST_F(ZoneFilterTest, SavesLoseNothingAndReadOnlyOtherProcessesWrites)
{
    const std::string path = Path("content.zf");
    ZoneFilter f;
    EXPECT_TRUE(f.Save());  // clean: nothing to write, no path needed
    EXPECT_FALSE(f.Load(path, nullptr));
    Train(f, "first", "0000000A");
    ASSERT_TRUE(f.Save());
    const std::string saved = Read(path);
    EXPECT_FALSE(f.ReloadIfChanged());  // its own write

    // Busy: another process holds the file.
    Train(f, "second", "0000000A");
    {
        LockHeldElsewhere elsewhere(path);
        ASSERT_TRUE(elsewhere.IsHeld());
        EXPECT_FALSE(f.Save());
        EXPECT_TRUE(f.IsDirty());
        ZoneFilter other;
        ZoneFilter::LoadStatus status = ZoneFilter::LoadOk;
        EXPECT_FALSE(other.Load(path, nullptr, &status));
        EXPECT_EQ(status, ZoneFilter::LoadBusy);
        EXPECT_EQ(other.GetFilePath(), "");
    }

    // A full disk in a process of its own: the save fails, the old file stays as it
    // was, the changes wait for the next save.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool failed = !f.Save() && f.IsDirty() && Read(path) == saved;
        _exit(failed ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(Count(f, "second", 0), 1u);

    // Another process's write is read once.
    ZoneFilter reader;
    ASSERT_TRUE(reader.Load(path, nullptr));
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WaitForNewerFileTime(path);
        ZoneFilter other;
        const bool ok = other.Load(path, nullptr);
        Train(other, "third", "0000000B");
        _exit(ok && other.Save() ? 0 : 1);
    }
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(reader.ReloadIfChanged());
    EXPECT_EQ(reader.FindCategory("0000000B"), 1);
    EXPECT_FALSE(reader.ReloadIfChanged());
}

// Two classifiers on one file, as two processes have them: every training either side
// saved is in the file afterwards, and in both classifiers once each has read it,
// whether this side had unsaved training (an untraining among it) or not, whether the
// other side saved after this side read the file or not, and whether this side
// noticed the other's write before its save or only the save finds it. The saves
// follow each other within the file system's clock tick.
TEST_F(ZoneFilterTest, TwoClassifiersOnOneFileLoseNeitherSidesTraining)
{
    const std::string path = Path("content.zf");
    auto countIn = [](ZoneFilter& f, const std::string& word, const std::string& zone) -> int {
        const int index = f.FindCategory(zone);
        if (index < 0)
            return -1;
        ZoneFilter::Lock lock(f);
        auto it = f.GetDictionary().find(word);
        return it == f.GetDictionary().end() ? 0 : int(it->second.counts.at(size_t(index)));
    };
    auto messagesIn = [](ZoneFilter& f, const std::string& zone) -> int {
        const int index = f.FindCategory(zone);
        ZoneFilter::Lock lock(f);
        return index < 0 ? -1 : int(f.GetDictionary().messageCounts.at(size_t(index)));
    };
    for (const auto& [dirty, otherSaved, reloadFirst, name] : TwoWritersCases()) {
        SCOPED_TRACE(name);
        std::filesystem::remove(path);
        {
            ZoneFilter first;
            first.Load(path, nullptr);
            Train(first, "base", "0000000A");
            ASSERT_TRUE(first.Save());
        }
        ZoneFilter mine, theirs;
        ASSERT_TRUE(mine.Load(path, nullptr));
        ASSERT_TRUE(theirs.Load(path, nullptr));
        if (otherSaved) {
            Train(theirs, "shared", "0000000A");
            Train(theirs, "theirs", "0000000C");
            ASSERT_TRUE(theirs.Save());
        }
        if (dirty) {
            Train(mine, "shared", "0000000A");
            Train(mine, "mine", "0000000D");
            Train(mine, "base", "0000000A", true);
        }
        if (reloadFirst) {
            EXPECT_EQ(mine.ReloadIfChanged(), otherSaved);
            EXPECT_EQ(mine.IsDirty(), dirty);
        }
        ASSERT_TRUE(mine.Save());
        EXPECT_FALSE(mine.IsDirty());
        mine.ReloadIfChanged();
        theirs.ReloadIfChanged();
        ZoneFilter file;
        ASSERT_TRUE(file.Load(path, nullptr));
        for (ZoneFilter* f : {&file, &mine, &theirs}) {
            SCOPED_TRACE(f == &file ? "the file" : f == &mine ? "this side" : "the other side");
            EXPECT_EQ(messagesIn(*f, "0000000A"), otherSaved ? 2 : 1);
            EXPECT_EQ(countIn(*f, "base", "0000000A"), dirty ? 0 : 1);
            EXPECT_EQ(countIn(*f, "shared", "0000000A"), int(otherSaved) + int(dirty));
            EXPECT_EQ(countIn(*f, "theirs", "0000000C"), otherSaved ? 1 : -1);
            EXPECT_EQ(countIn(*f, "mine", "0000000D"), dirty ? 1 : -1);
        }
    }
}

// Categories this side renamed or removed (a folder deleted) while the other side
// trained them are renamed or gone in the merged file too; what this side trained
// into a renamed category goes with it.
TEST_F(ZoneFilterTest, RenamesAndRemovalsOfThisSideApplyToTheOthersFile)
{
    const std::string path = Path("content.zf");
    {
        ZoneFilter first;
        first.Load(path, nullptr);
        Train(first, "alpha", "0000000A");
        Train(first, "bravo", "0000000B");
        ASSERT_TRUE(first.Save());
    }
    ZoneFilter mine, theirs;
    ASSERT_TRUE(mine.Load(path, nullptr));
    ASSERT_TRUE(theirs.Load(path, nullptr));
    Train(theirs, "alpha", "0000000A");
    Train(theirs, "bravo", "0000000B");
    ASSERT_TRUE(theirs.Save());
    Train(mine, "charlie", "0000000A");
    mine.RenameCategory("0000000a", "0000000E");
    mine.RemoveCategory(uint32_t(mine.FindCategory("0000000B")));
    ASSERT_TRUE(mine.Save());
    ZoneFilter file;
    ASSERT_TRUE(file.Load(path, nullptr));
    EXPECT_EQ(file.GetCategoryCount(), 1u);
    ASSERT_EQ(file.FindCategory("0000000E"), 0);
    EXPECT_EQ(Count(file, "alpha", 0), 2u);
    EXPECT_EQ(Count(file, "charlie", 0), 1u);
    ZoneFilter::Lock lock(file);
    EXPECT_EQ(file.GetDictionary().messageCounts.at(0), 3u);
}

// Words of one category until the body takes exactly `bytes`.
void FillTo(ZoneFilter& f, uint32_t bytes)
{
    ZoneFilter::Lock lock(f);
    DictionaryEx& d = f.GetDictionary();
    if (d.CategoryCount() == 0)
        d.messageCounts[d.AddCategory("0000000A")] = 10;
    for (uint32_t i = 0; d.FileSize() < bytes; ++i) {
        const uint32_t left = bytes - d.FileSize();
        std::string text = "w" + std::to_string(i);
        // Records of 64 bytes; the last ones sized to land on the target.
        size_t length = left >= 64 + 64 ? 55 : left > 9 + 255 ? 128 : left - 9;
        text.resize(std::max(length, text.size()), 'x');
        d.AddWordCount(text, 0, 1 + i % 3);
    }
    ASSERT_EQ(d.FileSize(), bytes);
}

TEST_F(ZoneFilterTest, PruningStartsAtItsThresholds)
{
    struct Case {
        uint32_t pruneSize;
        uint32_t minOccurrences;
        uint32_t size;
        bool prunes;
    } cases[] = {
        {3000000, 1, 4499999, false},
        {3000000, 1, 4500000, true},
        {10, 1, 999999, false},  // below the floor whatever the setting
        {10, 1, 1000000, true},
        {10, 101, 2000000, false},
    };
    for (const Case& c : cases) {
        ZoneFilter f;
        f.GetConfig().SetPruneSize(c.pruneSize);
        f.GetConfig().SetMinOccurrences(c.minOccurrences);
        FillTo(f, c.size);
        EXPECT_EQ(f.PruneIfLarge(), c.prunes) << c.size;
        ZoneFilter::Lock lock(f);
        if (c.prunes) {
            EXPECT_LT(f.GetDictionary().FileSize(), std::max<uint32_t>(1000000, c.pruneSize)) << c.size;
            EXPECT_TRUE(f.IsDirty());
        } else {
            EXPECT_EQ(f.GetDictionary().FileSize(), c.size);
        }
        // The configured threshold is never changed by pruning.
        EXPECT_EQ(f.GetMinOccurrences(), c.minOccurrences);
    }

    // A training slower than its limit prunes and saves at once.
    static uint32_t tick = 0;
    ZoneFilter::SetClock([] { return tick += 1000; });
    ZoneFilter f;
    f.GetConfig().SetTrainSpeedLimitMs(1500);
    ASSERT_FALSE(f.Load(Path("slow.zf"), nullptr));
    Train(f, "slowly", "0000000A");
    EXPECT_TRUE(f.IsDirty());
    f.GetConfig().SetTrainSpeedLimitMs(500);
    Train(f, "slowly", "0000000A");
    EXPECT_FALSE(f.IsDirty());
    EXPECT_TRUE(std::ifstream(Path("slow.zf")).good());
}

} // namespace zonefiltertest
