#include "tests/store/StoreTest.h"

#include "base/XError.h"
#include "platform/FileInfo.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/FileTransaction.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

using ByteFile = FileArray<char>;
using Transaction = FileTransaction<ByteFile>;

// The kill test's new file, known to the start-up as a real owner's would be.
const StaleTransactionName g_killTemp("kill.tmp");
const StaleTransactionName g_folderTemps[] = {StaleTransactionName("*.TID"), StaleTransactionName("*.TDA")};

// The names in the folder other than the given ones, sorted.
std::vector<std::string> OtherFiles(const std::string& folder, std::initializer_list<const char*> known)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text)
{
    ByteFile file(path);
    file.WriteBytesAndCut(0, text.data(), uint32_t(text.size()));
}

std::string ContentsOf(ByteFile& file)
{
    std::string text(size_t(file.GetCount()), 0);
    if (!text.empty() && !file.FileArrayBase::ReadToEnd(0, text.data()))
        return "<unreadable>";
    return text;
}

class FileTransactionTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_primary = PathOf("data.idx");
        WriteText(m_primary, "old");
    }
    std::string m_primary;
};

TEST_F(FileTransactionTest, CommitPutsTheNewFileInPlaceAndKeepsTheBackup)
{
    ByteFile file(m_primary);
    {
        Transaction t(file, "data.bak", "data.tmp");
        EXPECT_EQ(t.GetNewPath(), PathOf("data.tmp"));
        WriteText(t.GetNewPath(), "new");
        std::string error;
        ASSERT_TRUE(t.CommitAndFinish(&error, false)) << error;
    }
    EXPECT_FALSE(file.IsClosed());
    EXPECT_EQ(ContentsOf(file), "new") << "the file object was reopened";
    EXPECT_EQ(Text(PathOf("data.bak")), "old");
    EXPECT_FALSE(testsupport::FileExists(PathOf("data.tmp")));

    // The next transaction with the same backup name replaces the old backup.
    Transaction t(file, "data.bak", "data.tmp");
    WriteText(t.GetNewPath(), "newer");
    ASSERT_TRUE(t.CommitAndFinish(nullptr, true));
    EXPECT_EQ(ContentsOf(file), "newer");
    EXPECT_FALSE(testsupport::FileExists(PathOf("data.bak")));
}

TEST_F(FileTransactionTest, WithoutABackupTheNewFileSimplyTakesTheName)
{
    std::string primary = PathOf("fresh.idx");
    ByteFile file(primary);
    ASSERT_EQ(unlink(primary.c_str()), 0);  // the primary file does not exist
    Transaction t(file, nullptr, "fresh.tmp");
    WriteText(t.GetNewPath(), "first");
    ASSERT_TRUE(t.CommitAndFinish(nullptr, true));
    EXPECT_EQ(Text(primary), "first");
}

TEST_F(FileTransactionTest, DestroyingUndoesAnUnfinishedTransaction)
{
    ByteFile file(m_primary);
    {
        Transaction uncommitted(file, "data.bak", "data.tmp");
        WriteText(uncommitted.GetNewPath(), "half");
    }
    EXPECT_FALSE(testsupport::FileExists(PathOf("data.tmp"))) << "an unused replacement does not survive";
    EXPECT_EQ(Text(m_primary), "old");

    {
        Transaction committed(file, "data.bak", "data.tmp");
        WriteText(committed.GetNewPath(), "new");
        ASSERT_TRUE(committed.Commit(nullptr));
        EXPECT_EQ(ContentsOf(file), "new");
    }
    EXPECT_EQ(Text(m_primary), "old");
    EXPECT_EQ(ContentsOf(file), "old") << "the restored file was reopened";
    EXPECT_FALSE(testsupport::FileExists(PathOf("data.bak")));
}

TEST_F(FileTransactionTest, AFailedStepIsReportedAndReplacesNothing)
{
    struct Case {
        const char* name;
        bool removePrimary;
        bool writeNew;
        const char* step;
    };
    const Case cases[] = {
        {"a backup needs the primary", true, true, "rename primary"},
        {"the new file is missing", false, false, "rename new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(m_primary, "old");
        ByteFile file(m_primary);
        if (c.removePrimary)
            unlink(m_primary.c_str());
        Transaction t(file, "data.bak", "data.tmp");
        if (c.writeNew)
            WriteText(t.GetNewPath(), "new");
        std::string error;
        EXPECT_FALSE(t.CommitAndFinish(&error, true));
        EXPECT_NE(error.find(m_primary), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("step ") + c.step + " failed"), std::string::npos) << error;
        EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
        EXPECT_EQ(Text(m_primary), c.removePrimary ? "" : "old");
        EXPECT_FALSE(testsupport::FileExists(PathOf("data.bak")));
    }
}

TEST_F(FileTransactionTest, AnInjectedWriteFailureLeavesThePrimaryAlone)
{
    SetIniString("Debugging", "FailWrite", "data.tmp");
    FileArrayBase::ReloadFailWrite();
    ByteFile file(m_primary);
    {
        Transaction t(file, "data.bak", "data.tmp");
        ByteFile replacement(t.GetNewPath());
        EXPECT_THROW(replacement.WriteBytesAndCut(0, "new", 3), XError);
    }
    EXPECT_EQ(Text(m_primary), "old");
    EXPECT_FALSE(testsupport::FileExists(PathOf("data.tmp")));
}

// Runs the body as an unprivileged user when the tests run as root, so that folder
// permissions apply; the child's exit code carries the result.
template <class Body>
void AsUser(Body body)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0) {
            struct passwd* nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(90);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed check number " << WEXITSTATUS(status);
}

TEST_F(FileTransactionTest, AReadOnlyFolderFailsTheCommitQuickly)
{
    AsUser([&] {
        std::string home = testsupport::MakeTempDir("home");
        std::string locked = testsupport::MakeTempDir("locked");
        SetHomeDirectory(home + "/");
        std::string primary = locked + "/data.idx";
        WriteText(primary, "old");
        chmod(locked.c_str(), 0500);
        int result = [&] {
            ByteFile file(primary);
            Transaction t(file, "data.bak", "data.tmp");
            WriteText(t.GetNewPath(), "new");
            std::string error;
            auto start = std::chrono::steady_clock::now();
            if (t.CommitAndFinish(&error, true))
                return 1;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2))
                return 2;
            if (error.find("step rename new failed") == std::string::npos)
                return 3;
            if (Text(primary) != "old" || ContentsOf(file) != "old")
                return 4;
            if (testsupport::FileExists(home + "/data.bak"))
                return 5;
            return 0;
        }();
        chmod(locked.c_str(), 0700);
        unlink(primary.c_str());
        rmdir(locked.c_str());
        rmdir(home.c_str());
        return result;
    });
}

TEST_F(FileTransactionTest, ABlockFileIsClosedAndReopenedAroundTheReplacement)
{
    SetParamInt(PRM_Misc_DATFileLargeBlocks, 0);
    BlkFile file(PathOf("0000002A.DAT"), 2048, true);
    std::vector<uint8_t> block(512, 0x11);
    file.WriteBlock(file.AllocateBlock(), block.data());
    file.Sync();

    FileTransaction<BlkFile> t(file, "0000002A.BDA", "0000002A.TDA");
    {
        BlkFile copy(t.GetNewPath(), 2048, true);
        block.assign(512, 0x22);
        copy.WriteBlock(copy.AllocateBlock(), block.data());
        copy.Sync();
    }
    ASSERT_TRUE(t.CommitAndFinish(nullptr, true));
    std::vector<uint8_t> read(512);
    ASSERT_TRUE(file.ReadBlock(2, read.data()));
    EXPECT_EQ(read[0], 0x22);
}

TEST_F(FileTransactionTest, TheReplacementWorksAcrossFileSystems)
{
    struct stat tmp, shm;
    if (stat(m_dir.c_str(), &tmp) != 0 || stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    char pattern[] = "/dev/shm/pelbo-xdev-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string primary = std::string(pattern) + "/PELBO.INI";
    WriteText(primary, "old");
    {
        ByteFile file(primary);
        Transaction t(file, "pelboini.bak", "pelboini.tmp");
        WriteText(t.GetNewPath(), "new");
        std::string error;
        EXPECT_TRUE(t.CommitAndFinish(&error, false)) << error;
        EXPECT_EQ(ContentsOf(file), "new");
    }
    EXPECT_EQ(Text(PathOf("pelboini.bak")), "old");
    EXPECT_FALSE(testsupport::FileExists(PathOf("pelboini.tmp")));
    unlink(primary.c_str());
    rmdir(pattern);
}

// A version of the kill test's file: a header naming the version and the length,
// then that many bytes of the version's byte value.
std::string Version(uint32_t v)
{
    uint32_t length = 1000 + (v * 7919) % 20000;
    std::string text = "v" + std::to_string(v) + ":" + std::to_string(length) + ";";
    text.append(length, char('A' + v % 26));
    return text;
}

bool IsWholeVersion(const std::string& text, uint32_t* version)
{
    unsigned v = 0, length = 0;
    if (sscanf(text.c_str(), "v%u:%u;", &v, &length) != 2)
        return false;
    *version = v;
    return text == Version(v);
}

// A file replaced in the background is read in its new form at once; its rename is
// done before the next write, and before a transaction over it writes its own new
// file under the same name (which would otherwise be the very file it reads from).
TEST_F(FileTransactionTest, AReplacementInTheBackgroundIsReadAtOnceAndInPlaceBeforeTheNextWrite)
{
    ByteFile file(m_primary);
    {
        ByteFile replacement(PathOf("data.tmp"));
        replacement.WriteBytesAndCut(0, "newer", 5);
        file.ReplaceInBackground(replacement);
        EXPECT_TRUE(replacement.IsClosed());
    }
    EXPECT_EQ(file.GetPath(), m_primary);
    EXPECT_EQ(ContentsOf(file), "newer");
    file.WriteOne(0, 'N');
    EXPECT_FALSE(file.IsReplacePending());
    EXPECT_EQ(Text(m_primary), "Newer");
    EXPECT_FALSE(testsupport::FileExists(PathOf("data.tmp")));

    {
        ByteFile replacement(PathOf("data.tmp"));
        replacement.WriteBytesAndCut(0, "third", 5);
        file.ReplaceInBackground(replacement);
    }
    Transaction t(file, nullptr, "data.tmp");
    WriteText(t.GetNewPath(), "fourth");
    EXPECT_EQ(ContentsOf(file), "third") << "the transaction wrote a file of its own";
    EXPECT_EQ(Text(m_primary), "third");
    ASSERT_TRUE(t.CommitAndFinish(nullptr, true));
    EXPECT_EQ(ContentsOf(file), "fourth");
    EXPECT_EQ(Text(m_primary), "fourth");
}

// A replacement whose rename fails is never taken for stored: every write, sync and
// transaction of the file fails until a copy of the new contents is in place, which
// each of them tries first; reads keep the new contents all along.
TEST_F(FileTransactionTest, AReplacementThatCannotTakeTheNameFailsEveryWriteUntilACopyIsInPlace)
{
    ByteFile file(m_primary);
    // A folder holds the name: no file can be renamed over it.
    ASSERT_EQ(unlink(m_primary.c_str()), 0);
    ASSERT_EQ(mkdir(m_primary.c_str(), 0700), 0);
    WriteText(m_primary + "/inside", "x");
    {
        ByteFile replacement(PathOf("data.tmp"));
        replacement.WriteBytesAndCut(0, "new", 3);
        file.ReplaceInBackground(replacement);
    }
    EXPECT_EQ(ContentsOf(file), "new");
    EXPECT_THROW(file.WriteOne(0, 'N'), XError);
    EXPECT_THROW(file.FlushOrThrow(), XError);
    EXPECT_THROW(Transaction(file, nullptr, "data.tmp"), XError);
    EXPECT_TRUE(file.IsReplacePending());
    EXPECT_FALSE(testsupport::FileExists(PathOf("data.tmp")));
    EXPECT_EQ(ContentsOf(file), "new");

    ASSERT_EQ(unlink((m_primary + "/inside").c_str()), 0);
    ASSERT_EQ(rmdir(m_primary.c_str()), 0);
    file.WriteOne(0, 'N');
    EXPECT_FALSE(file.IsReplacePending());
    EXPECT_EQ(Text(m_primary), "New");
    EXPECT_EQ(ContentsOf(file), "New");
    EXPECT_FALSE(testsupport::FileExists(PathOf("data.tmp")));
}

TEST_F(FileTransactionTest, AKilledWriterNeverLeavesThePrimaryMissingOrTorn)
{
    std::string primary = PathOf("kill.idx");
    WriteText(primary, Version(0));
    std::mt19937 rng(4711);
    uint32_t last = 0;
    for (int round = 0; round < 12; ++round) {
        // The writer says when its first commit has finished: a slow start (a sanitized
        // fork) must not let every kill land before anything was committed.
        int committed[2];
        ASSERT_EQ(pipe(committed), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(committed[0]);
            try {
                ByteFile file(primary);
                for (uint32_t v = last + 1; v <= last + 200; ++v) {
                    Transaction t(file, v % 2 ? "kill.bak" : nullptr, "kill.tmp");
                    WriteText(t.GetNewPath(), Version(v));
                    if (!t.CommitAndFinish(nullptr, v % 3 == 0))
                        _exit(3);
                    if (v == last + 1 && write(committed[1], "c", 1) != 1)
                        _exit(4);
                }
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        close(committed[1]);
        // A writer that fails before its first commit closes the pipe: the read returns
        // and the exit status below tells what went wrong.
        char byte = 0;
        while (read(committed[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(committed[0]);
        usleep(useconds_t(rng() % 150000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        ASSERT_TRUE(testsupport::FileExists(primary)) << "round " << round;
        uint32_t version = 0;
        ASSERT_TRUE(IsWholeVersion(Text(primary), &version)) << "round " << round;
        ASSERT_GE(version, last);
        last = version;
    }
    EXPECT_GT(last, 0u) << "no commit ever finished";
    // Besides the file and its backup the kills leave at most the new file, which the
    // next start removes.
    for (const std::string& name : OtherFiles(m_dir, {"data.idx", "kill.idx", "kill.bak"}))
        EXPECT_EQ(name, "kill.tmp");
    RemoveStaleTransactionFiles();
    EXPECT_EQ(OtherFiles(m_dir, {"data.idx", "kill.idx", "kill.bak"}), std::vector<std::string>{});
    uint32_t version = 0;
    EXPECT_TRUE(IsWholeVersion(Text(primary), &version));
}

// What start-up removes from the data directory: registered new-file names, every
// name with a registered extension, and the copies a replace across file systems
// left; never a primary file, a backup or another program file.
TEST_F(FileTransactionTest, StartUpRemovesWhatKilledTransactionsLeftAndNothingElse)
{
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"kill.tmp", true},           {"0000002A.TID", true},         {"0000002a.tda", true},
        {"kill.idx.copy-a1B2c3", true}, {"0000002A.IDX", false},      {"0000002A.BID", false},
        {"kill.bak", false},          {"mutex.tmp", false},           {"kill.idx.copy-toolong", false},
        {"notes.TIDY", false},
    };
    for (const auto& f : files)
        WriteText(PathOf(f.name), "x");
    RemoveStaleTransactionFiles();
    for (const auto& f : files)
        EXPECT_EQ(testsupport::FileExists(PathOf(f.name)), !f.removed) << f.name;
}

} // namespace
