/*
 * Tests how AnnoyFilter keeps its dictionary in a binary file: the exact bytes, the older
 * headerless layout, damaged and missing files, and saves that are killed, fail or meet a held
 * lock. Read, U32At and Record look at or build file contents without the engine, so a fault
 * shared by its reader and writer would still show. Fill makes a repeatable dictionary and marks
 * it changed, which matters because a save of an unchanged filter writes nothing. Some tests fork
 * a child, so that a kill, a file size limit or a lock belongs to another process.
 */
#include "junk/AnnoyFilter.h"
#include "platform/NamedMutex.h"
#include "tests/junk/FileLockSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Read(const std::string& path)
{
    return testsupport::ReadFileText(path);
}

// Reads four bytes, lowest first, so 02 00 00 00 gives 2. Each char goes through uint8_t before it
// is widened, since a signed char above 0x7F would otherwise fill the upper bits with ones. The
// caller must make sure that at + 3 lies inside the string.
uint32_t U32At(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

std::string U32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Writes the bits of the double as eight bytes, lowest first, whatever the byte order of the
// machine. For -1 the bits are 0xBFF0000000000000, so the text ends in F0 BF.
std::string F64(double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += char(v >> (8 * i));
    return s;
}

// One record is a length byte, the word, two counts of 4 bytes, a probability of 8 and, if stamp
// is not null, a time stamp of 4. That makes 17 bytes more than the word without a stamp and 21
// with one. The length byte limits a word to 255 bytes.
std::string Record(const std::string& word, uint32_t mail, uint32_t junk, double p, const uint32_t* stamp)
{
    std::string s(1, char(word.size()));
    s += word + U32(mail) + U32(junk) + F64(p);
    if (stamp)
        s += U32(*stamp);
    return s;
}

// A filled dictionary, marked changed.
void Fill(AnnoyFilter& f, int words, uint32_t seed = 1)
{
    dictionary& d = f.GetDictionary();
    std::mt19937 rng(seed);
    for (int i = 0; i < words; ++i) {
        // The index at the end keeps the words distinct even if the generator repeats a number, so
        // the dictionary gets exactly as many words as asked for.
        dictionaryWord w("w" + std::to_string(rng()) + "_" + std::to_string(i));
        w.n[0] = rng() % 50;
        w.n[1] = rng() % 50;
        w.timestamp = 1700000000u + rng() % 1000;
        d.words[w.text] = w;
    }
    d.nMailMessages = 120;
    d.nJunkMessages = 80;
    // The message totals must be set before this call, because the probabilities are computed from
    // them.
    f.RecomputeProbabilities();
    f.SetChanged(true);
}

} // namespace

TEST(JunkDictionaryFile, EmptyDictionaryGoldenBytes)
{
    std::string dir = testsupport::MakeTempDir("junk");
    std::string path = dir + "/junk.zf";
    AnnoyFilter f;
    f.SetChanged(true);
    uint32_t before = uint32_t(time(nullptr));
    ASSERT_TRUE(f.SaveDictionary(path));
    uint32_t after = uint32_t(time(nullptr));
    std::string bytes = Read(path);
    // 40 bytes are 11 of header and one " COUNTS " record of 8 + 21 = 29. Its last 4 bytes are the
    // time of saving, so only the first 36 can be compared with fixed bytes; the stamp is checked
    // to lie between the clock readings around the save.
    ASSERT_EQ(40u, bytes.size());
    const unsigned char golden[36] = {0x61, 0x66, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x08,
                                      ' ',  'C',  'O',  'U',  'N',  'T',  'S',  ' ',  0,    0,    0,    0,
                                      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0xF0, 0xBF};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(golden), 36), bytes.substr(0, 36));
    uint32_t stamp = U32At(bytes, 36);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_FALSE(f.IsChanged());
    EXPECT_FALSE(testsupport::FileExists(path + ".tmp"));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST(JunkDictionaryFile, RoundTripAndUnchangedSaves)
{
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    AnnoyFilter one;
    Fill(one, 500);
    // 255 bytes is the longest word the length byte can express. The word of 256 bytes below is
    // left out without making the save fail, hence the size less one after loading.
    one.GetDictionary().Entry(std::string(255, 'L')) = dictionaryWord(std::string(255, 'L'));
    one.GetDictionary().Entry(std::string(256, 'X')) = dictionaryWord(std::string(256, 'X'));  // cannot be stored
    ASSERT_TRUE(one.SaveDictionary(path));
    std::string first = Read(path);

    AnnoyFilter two;
    ASSERT_TRUE(two.LoadDictionary(path));
    const dictionary& a = one.GetDictionary();
    const dictionary& b = two.GetDictionary();
    EXPECT_EQ(a.nMailMessages, b.nMailMessages);
    EXPECT_EQ(a.nJunkMessages, b.nJunkMessages);
    ASSERT_EQ(a.words.size() - 1, b.words.size());
    for (const auto& [text, w] : b.words) {
        const dictionaryWord& o = a.words.at(text);
        EXPECT_EQ(o.n[0], w.n[0]);
        EXPECT_EQ(o.n[1], w.n[1]);
        EXPECT_EQ(o.timestamp, w.timestamp);
        // Exact equality is right here: the probability is stored as the raw 8 bytes of the
        // double, so nothing is rounded on the way.
        EXPECT_EQ(a.Probability(o), b.Probability(w));
    }
    EXPECT_EQ(0u, b.words.count(std::string(256, 'X')));
    EXPECT_NE(0u, two.DictionaryTime());

    // Saved again, the bytes are the same but for the COUNTS record's time stamp.
    two.SetChanged(true);
    ASSERT_TRUE(two.SaveDictionary(path));
    std::string second = Read(path);
    ASSERT_EQ(first.size(), second.size());
    // Bytes 36 to 39 are skipped, as they hold the COUNTS stamp, which changes if the clock moved
    // on between the two saves.
    EXPECT_EQ(first.substr(0, 36), second.substr(0, 36));
    EXPECT_EQ(first.substr(40), second.substr(40));

    // While the filter is verbose, the engine's diagnostic stream tells what happens.
    std::ostringstream diagnostics;
    two.SetDiagnosticStream(&diagnostics);
    SetJunkFilterVerbose(true);
    two.SetChanged(true);
    EXPECT_TRUE(two.SaveDictionary(path));
    EXPECT_TRUE(two.LoadDictionary(path));
    SetJunkFilterVerbose(false);
    two.SetChanged(true);
    EXPECT_TRUE(two.SaveDictionary(path));  // not verbose: nothing more
    EXPECT_EQ("Exporting dictionary to binary file.\nImporting dictionary from binary file.\n", diagnostics.str());
    // The filter still has its own stream set, yet the global one is null once the calls are over.
    EXPECT_EQ(nullptr, GetJunkDiagnosticStream());

    // Nothing changed: nothing is written.
    std::string bogus = "not rewritten";
    // The file is changed behind the filter's back, so a save that wrote in spite of the cleared
    // changed flag would show. Such a save still returns true, whereas an empty path makes both
    // calls return false.
    testsupport::WriteFileText(path, bogus);
    EXPECT_TRUE(two.SaveDictionary(path));
    EXPECT_EQ(bogus, Read(path));
    EXPECT_FALSE(two.SaveDictionary(""));
    EXPECT_FALSE(two.LoadDictionary(""));
}

// A file that is not there yet holds nothing: the filter reading it keeps no word of
// a dictionary it read before, and its next save writes none of them there.
TEST(JunkDictionaryFile, AMissingFileLeavesTheFilterEmpty)
{
    std::string dir = testsupport::MakeTempDir("junk");
    AnnoyFilter f;
    Fill(f, 20);
    ASSERT_TRUE(f.SaveDictionary(dir + "/first.zf"));
    ASSERT_TRUE(f.LoadDictionary(dir + "/first.zf"));
    ASSERT_EQ(20u, f.GetDictionary().words.size());

    // False here does not mean that the filter was left alone: the 20 words and both totals are
    // dropped. Compare the load that fails on a held lock, which keeps them.
    EXPECT_FALSE(f.LoadDictionary(dir + "/second.zf"));
    EXPECT_EQ(0u, f.GetDictionary().words.size());
    EXPECT_EQ(0u, f.GetDictionary().nMailMessages + f.GetDictionary().nJunkMessages);
    EXPECT_FALSE(f.IsChanged());
    f.WriteDictionary();
    AnnoyFilter check;
    // Having no readable second.zf passes as well; the test only rules out that words of first.zf
    // turn up in it.
    if (check.LoadDictionary(dir + "/second.zf")) {
        EXPECT_EQ(0u, check.GetDictionary().words.size());
    }
}

TEST(JunkDictionaryFile, VersionOneFilesAndDuplicates)
{
    std::string dir = testsupport::MakeTempDir("junk");
    std::string path = dir + "/junk.zf";
    // Headerless, records without time stamps; "dup" twice.
    std::string v1 = Record(" COUNTS ", 7, 3, -1, nullptr) + Record("alpha", 2, 0, 0.01, nullptr) +
                     Record("dup", 1, 1, 0.5, nullptr) + Record("dup", 2, 3, 0.7, nullptr);
    testsupport::WriteFileText(path, v1);
    uint32_t before = uint32_t(time(nullptr));
    AnnoyFilter f;
    ASSERT_TRUE(f.LoadDictionary(path));
    const dictionary& d = f.GetDictionary();
    // The " COUNTS " record supplies the message totals and does not become a word, so three word
    // records with one repeated name leave two words. The counts of the repeated word are added
    // up: 1 + 2 = 3 mail and 1 + 3 = 4 junk.
    EXPECT_EQ(7u, d.nMailMessages);
    EXPECT_EQ(3u, d.nJunkMessages);
    ASSERT_EQ(2u, d.words.size());
    EXPECT_EQ(3u, d.words.at("dup").n[0]);
    EXPECT_EQ(4u, d.words.at("dup").n[1]);
    EXPECT_GE(d.words.at("alpha").timestamp, before);  // the load time
    // Nothing changed since the load: the old file stays until the next change.
    EXPECT_EQ(v1, Read(path));
    f.GetDictionary().words["alpha"].n[0] = 9;
    f.SetChanged(true);
    ASSERT_TRUE(f.SaveDictionary(path));
    std::string v2 = Read(path);
    // The changed filter is saved in the newer layout: an 11-byte header with the version number
    // at offset 3, then stamped records of 29, 26 and 24 bytes for " COUNTS ", "alpha" and "dup",
    // 90 bytes in all.
    EXPECT_EQ(std::string("af\0", 3), v2.substr(0, 3));
    EXPECT_EQ(2u, U32At(v2, 3));
    EXPECT_EQ(11u + 29 + 26 + 24, v2.size());

    // The header's letters in any case.
    std::string upper = v2;
    upper[0] = 'A';
    upper[1] = 'F';
    testsupport::WriteFileText(path, upper);
    AnnoyFilter g;
    EXPECT_TRUE(g.LoadDictionary(path));
    EXPECT_EQ(2u, g.GetDictionary().words.size());
}

TEST(JunkDictionaryFile, ADamagedFileIsSetAsideBeforeItIsReplaced)
{
    std::string dir = testsupport::MakeTempDir("junk");
    std::string path = dir + "/junk.zf";
    const std::string other = "<?xml version=\"1.0\"?><not-a-dictionary/>";
    testsupport::WriteFileText(path, other);
    AnnoyFilter f;
    EXPECT_FALSE(f.LoadDictionary(path));
    EXPECT_EQ(0u, f.GetDictionary().words.size());
    EXPECT_EQ(other, Read(path));  // reading changed nothing

    // The copy is made by the save and not by the load, so the filter has to remember that what it
    // read was damaged. The save needs a change to have something to write.
    f.GetDictionary().Entry("new") = dictionaryWord("new");
    f.SetChanged(true);
    ASSERT_TRUE(f.SaveDictionary(path));
    ASSERT_FALSE(f.LastDamagedCopy().empty());
    EXPECT_EQ(other, Read(f.LastDamagedCopy()));
    EXPECT_NE(std::string::npos, f.LastDamagedCopy().find("junk.zf.damaged-"));
    struct stat st;
    ASSERT_EQ(0, stat(f.LastDamagedCopy().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // A truncated last record: what came before is kept, the file is damaged too.
    std::string good = Read(path);
    // Six bytes hold the length 3, the word "cut" and half of its mail count. The load still
    // returns true because the records before it are good, but the next save must set the file
    // aside all the same.
    testsupport::WriteFileText(path, good + Record("cut", 1, 1, 0.5, nullptr).substr(0, 6));
    AnnoyFilter g;
    EXPECT_TRUE(g.LoadDictionary(path));
    EXPECT_EQ(1u, g.GetDictionary().words.count("new"));
    g.SetChanged(true);
    ASSERT_TRUE(g.SaveDictionary(path));
    EXPECT_FALSE(g.LastDamagedCopy().empty());

    // Written over by another program while the engine holds training: what it wrote
    // does not read, so it is kept aside too before the engine's save replaces it.
    std::istringstream message("Subject: x\n\nlater\n");
    g.Train(message, dictionaryWord::Junk, AnnoyFilter::Add);
    // The overwrite needs a later modification time than the save just made; within one clock tick
    // the two could carry the same time.
    WaitForNewerFileTime(path);
    testsupport::WriteFileText(path, other);
    // The reload finds a file it cannot read, returns false and must leave the words in memory
    // alone, the trained "later" among them. The final load shows that the save then wrote these
    // words back.
    EXPECT_FALSE(g.ReloadIfChanged());
    EXPECT_EQ(1u, g.GetDictionary().words.count("later"));
    ASSERT_TRUE(g.Save());
    EXPECT_EQ(other, Read(g.LastDamagedCopy()));
    AnnoyFilter h;
    ASSERT_TRUE(h.LoadDictionary(path));
    EXPECT_EQ(1u, h.GetDictionary().words.count("new"));
    EXPECT_EQ(1u, h.GetDictionary().words.count("later"));
}

TEST(JunkDictionaryFile, AKilledSaveLeavesTheOldFile)
{
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    AnnoyFilter f;
    Fill(f, 50);
    ASSERT_TRUE(f.SaveDictionary(path));
    const std::string old = Read(path);

    // The kills come at different moments of the save: at once, after 3 ms and after 15 ms. Which
    // stage each one hits depends on the machine, so both outcomes are accepted below.
    for (int delayUs : {0, 3000, 15000}) {
        int ready[2];
        ASSERT_EQ(0, pipe(ready));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AnnoyFilter big;
            Fill(big, 100000, 7);
            char c = 'y';
            (void)!write(ready[1], &c, 1);
            big.SaveDictionary(path);
            // _exit ends the child without running the exit handlers it inherited from the test
            // program.
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(1, read(ready[0], &c, 1));
        close(ready[0]);
        close(ready[1]);
        usleep(delayUs);
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been waited for, it can no longer touch the file, so the read below
        // sees its final state.
        waitpid(child, &status, 0);
        std::string now = Read(path);
        if (now != old) {
            // The child got to its rename: the file is a whole new dictionary.
            AnnoyFilter check;
            EXPECT_TRUE(check.LoadDictionary(path));
            EXPECT_EQ(100000u, check.GetDictionary().words.size());
            // Puts the small dictionary back for the next round. Only the sizes are compared,
            // because the COUNTS stamp may differ.
            f.SetChanged(true);
            ASSERT_TRUE(f.SaveDictionary(path));
            ASSERT_EQ(old.size(), Read(path).size());
        } else {
            EXPECT_EQ(old, now);
        }
    }
    // What the killed saves left goes with the next save.
    f.SetChanged(true);
    ASSERT_TRUE(f.SaveDictionary(path));
    EXPECT_FALSE(testsupport::FileExists(path + ".tmp"));
    EXPECT_EQ(testsupport::ReplacementTemporaries(path.substr(0, path.rfind('/'))), std::vector<std::string>{});
}

// What a killed save left is gone once the file is opened again, and the file reads
// as saved.
TEST(JunkDictionaryFile, TheTemporaryFileOfAKilledSaveIsRemovedAtLoad)
{
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    AnnoyFilter f;
    Fill(f, 50);
    ASSERT_TRUE(f.SaveDictionary(path));
    testsupport::WriteFileText(path + ".tmp", "AF\0half");
    // Leftovers come under two kinds of name, the plain ".tmp" and one with a middle part of its
    // own; a load has to remove both.
    testsupport::WriteFileText(path + ".pelbo-Kill3d.tmp", "AF\0half");
    AnnoyFilter loaded;
    EXPECT_TRUE(loaded.LoadDictionary(path));
    EXPECT_FALSE(testsupport::FileExists(path + ".tmp"));
    EXPECT_FALSE(testsupport::FileExists(path + ".pelbo-Kill3d.tmp"));
    EXPECT_EQ(loaded.GetDictionary().words.size(), f.GetDictionary().words.size());
}

TEST(JunkDictionaryFile, AFailedWriteKeepsTheOldFileAndTheChangedFlag)
{
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    {
        AnnoyFilter f;
        Fill(f, 20);
        ASSERT_TRUE(f.SaveDictionary(path));
    }
    const std::string old = Read(path);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without this the signal for exceeding the size limit would end the child, instead of
        // letting the write fail with an error the save can report. The limit is set in a child
        // because it holds for the whole process and, with the hard limit lowered too, could not
        // simply be raised again.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        AnnoyFilter big;
        // 5000 records of more than 21 bytes each come to over 100 KB, far past the limit of 4096
        // bytes.
        Fill(big, 5000, 3);
        bool saved = big.SaveDictionary(path);
        // The exit status carries both findings: 0 only if the save reported failure and the
        // filter still counts as changed, so that a later save would try again.
        _exit(!saved && big.IsChanged() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(old, Read(path));
    EXPECT_FALSE(testsupport::FileExists(path + ".tmp"));
}

TEST(JunkDictionaryFile, AMutexHeldElsewhereMakesLoadAndSaveFail)
{
    // Must come before the first call that waits for the lock, and puts the old waiting time back
    // at the end of the test.
    ShortMutexWait shortWait;
    std::string path = testsupport::MakeTempDir("junk") + "/junk.zf";
    AnnoyFilter f;
    Fill(f, 5);
    ASSERT_TRUE(f.SaveDictionary(path));
    // Held through a pointer so that reset can end the other process, and with it the lock, in the
    // middle of the test.
    auto elsewhere = std::make_unique<LockHeldElsewhere>(path);
    ASSERT_TRUE(elsewhere->IsHeld());
    f.SetChanged(true);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.SaveDictionary(path));
    EXPECT_TRUE(f.IsChanged());
    EXPECT_FALSE(f.LoadDictionary(path));
    EXPECT_EQ(5u, f.GetDictionary().words.size());  // unchanged
    auto waited = std::chrono::steady_clock::now() - t0;
    // The save and the load each wait out the 200 ms, about 400 ms together; 350 leaves some room
    // for timer differences.
    EXPECT_GE(waited, std::chrono::milliseconds(350));
    elsewhere.reset();
    EXPECT_TRUE(f.SaveDictionary(path));
}

TEST(JunkDictionaryFile, AVersionOneLoadBesideAnotherSaveKeepsBothFilesValid)
{
    std::string dir = testsupport::MakeTempDir("junk");
    std::string oldPath = dir + "/old.zf", newPath = dir + "/new.zf";
    std::string v1 = Record(" COUNTS ", 1, 1, -1, nullptr);
    for (int i = 0; i < 2000; ++i)
        v1 += Record("word" + std::to_string(i), 1, 0, 0.01, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> failedSaves{0};
    std::atomic<int> saves{0};
    // The saver has its own filter and its own file, so it shares with the main thread only what
    // the engine keeps for the whole process, besides the three atomics.
    std::thread saver([&] {
        AnnoyFilter other;
        Fill(other, 300);
        while (!stop) {
            other.SetChanged(true);
            if (!other.SaveDictionary(newPath))
                ++failedSaves;
            ++saves;
        }
    });
    // The other file exists once the first save is through.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (saves == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Keep to EXPECT checks in this loop. An ASSERT would return from the test before the join,
    // and destroying a thread that is still joinable ends the program.
    for (int i = 0; i < 20; ++i) {
        testsupport::WriteFileText(oldPath, v1);
        AnnoyFilter loader;
        loader.SetChanged(true);  // unsaved changes: the load writes version 2 at once
        EXPECT_TRUE(loader.LoadDictionary(oldPath)) << i;
        AnnoyFilter check;
        EXPECT_TRUE(check.LoadDictionary(oldPath)) << i;
        EXPECT_EQ(2000u, check.GetDictionary().words.size());
        EXPECT_EQ(2u, U32At(Read(oldPath), 3));
        AnnoyFilter other;
        // new.zf is being replaced over and over meanwhile, so each load must find a complete file
        // of 300 words, never a partly written one.
        EXPECT_TRUE(other.LoadDictionary(newPath)) << i;
        EXPECT_EQ(300u, other.GetDictionary().words.size());
    }
    stop = true;
    saver.join();
    EXPECT_EQ(0, failedSaves.load());
}
