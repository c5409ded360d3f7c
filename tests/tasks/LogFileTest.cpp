/*
 * Drives the task and error logs against real files in a fresh temporary directory and compares
 * what lands on disk byte for byte. Most tests append on the calling thread through a log that was
 * only loaded; a few start the log's own thread, post to it and then wait with Sync. Rows are read
 * back through a document laid over the log, and that document has to be gone before its log is.
 * The log limits, the error logging switch and the trim hook are global state, so the fixture sets
 * them before each test and puts them back afterwards.
 */
#include "base/AbsDate.h"
#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/LogFile.h"
#include "tasks/TaskMsg.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The exact bytes before and after the items of a task log. Tests place the items between the two
// and compare whole files, so a changed space or newline fails them.
const char kHead[] = "<?xml version=\"1.0\" ?>\n<tasklog>\n";
const char kTail[] = "</tasklog>\n";

// Waits until the log's thread has run everything posted before.
void Sync(LogFile& log)
{
    // Carries a signal through the log's queue. It runs behind the messages posted earlier, so
    // once the promise is set those have run too.
    struct Done : TaskMsg {
        explicit Done(std::promise<void>* done) : done(done) {}
        void Execute(TaskMgr*) override { done->set_value(); }
        // Borrowed from the stack of Sync, which waits for the signal before it returns.
        std::promise<void>* done;
    };
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    ASSERT_TRUE(log.PostMsg(new Done(&done)));
    // The limit of five seconds turns a stuck log thread into a failure instead of a hang. A
    // failed assertion here leaves only Sync, and the calling test goes on.
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// Gives each test its own directory and known limits, and undoes the global settings afterwards so
// that no test depends on the one before it.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTempDir("logs");
        // A maximum of 10 brings the removal of old items within reach: it begins with item 267.
        // The error log keeps a high limit, so its 200 rows stay untrimmed.
        SetParamInt(PRM_Online_MaxTaskLogItems, 10);
        SetParamInt(PRM_Online_MaxErrorLogItems, 10000);
        SetParamBool(PRM_Online_LogErrors, true);
    }
    void TearDown() override
    {
        for (ParamId id : {PRM_Online_MaxTaskLogItems, PRM_Online_MaxErrorLogItems})
            SetParamInt(id, 10000);
        SetParamBool(PRM_Online_LogErrors, true);
        // The hooks capture locals of the tests by reference, so none may stay installed once a
        // test is over.
        LogFile::SetTrimHook(nullptr);
    }

    std::string Path(const char* name) const { return dir + "/" + name; }

    // A task log loaded from the named file in the test's directory.
    std::unique_ptr<TaskLogFile> OpenTaskLog(const char* name = "tasklog.xml")
    {
        // The log is loaded but not started, so an Append does its work on the calling thread and
        // the file can be read right after it.
        auto log = std::make_unique<TaskLogFile>();
        log->SetPath(Path(name));
        log->Load();
        return log;
    }

    // Only the inside of an item: the log itself adds the item tags and the newline. Item(3) gives
    // taskuid 3.3 and the task "task 3".
    static std::string Item(int n) { return Format("<taskuid>%d.%d</taskuid><task>task %d</task>", n, n, n); }

    static void ExpectWellFormed(const std::string& path)
    {
        // xmllint exits with 0 only for a file it can parse. A missing xmllint also gives a
        // nonzero status and so fails the test.
        std::string command = "xmllint --noout '" + path + "'";
        EXPECT_EQ(system(command.c_str()), 0) << path;
    }

    std::string dir;
};

TEST_F(LogFileTest, ANewLogAndItsItemsHaveTheirExactBytes)
{
    // Loading a path where no file exists creates a complete, empty log: declaration, start tag
    // and end tag.
    ErrorLogFile errors;
    errors.SetPath(Path("errorlog.xml"));
    errors.Load();
    EXPECT_EQ(ReadFileText(Path("errorlog.xml")), "<?xml version=\"1.0\" ?>\n<errorlog>\n</errorlog>\n");
    struct stat info;
    ASSERT_EQ(stat(Path("errorlog.xml").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode, leaving the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // error texts name servers and users

    time_t when = 1700000000;
    // The task name and message hold the characters that XML reserves, to show that MakeItem
    // escapes text before it is stored. The item must land in front of the end tag, which keeps
    // the file well formed after each append.
    errors.Append(ErrorLogFile::MakeItem(when, 5, int32_t(when), "Get <news> & more", "news.example", "it \"broke\""));
    std::string date = AbsDate(when).FormatRfc822();
    EXPECT_EQ(ReadFileText(Path("errorlog.xml")),
              "<?xml version=\"1.0\" ?>\n<errorlog>\n<item><date>" + date + "</date><taskuid>" +
                  FormatTaskUid(when, 5) +
                  "</taskuid><task>Get &lt;news&gt; &amp; more</task><server>news.example</server>"
                  "<message>it &quot;broke&quot;</message></item>\n</errorlog>\n");
    ExpectWellFormed(Path("errorlog.xml"));

    auto tasks = OpenTaskLog();
    // Result 7 is none of the known results and is written as the word "unknown". The stop time
    // lies 60 seconds after the start, so the two dates cannot be swapped unnoticed.
    tasks->Append(TaskLogFile::MakeItem(9, int32_t(when), when + 60, "Send mail", 7, "odd"));
    EXPECT_EQ(ReadFileText(Path("tasklog.xml")),
              std::string(kHead) + "<item><taskuid>" + FormatTaskUid(when, 9) +
                  "</taskuid><task>Send mail</task><result>unknown</result><message>odd</message><startdate>" +
                  date + "</startdate><stopdate>" + AbsDate(when + 60).FormatRfc822() + "</stopdate></item>\n" +
                  kTail);
    ExpectWellFormed(Path("tasklog.xml"));
}

TEST_F(LogFileTest, RowsReadBackNewestFirstWithResultsAndDates)
{
    ErrorLogFile errors;
    errors.SetPath(Path("errorlog.xml"));
    errors.Load();
    // The item's own date grows by one second per item while the start time stays fixed. A row
    // read from the wrong place therefore shows in the message, the date and the taskuid.
    for (int i = 0; i < 200; ++i)
        errors.Append(ErrorLogFile::MakeItem(1700000000 + i, uint32_t(i), 1700000000, Format("task %d", i), "srv",
                                             Format("message %d", i)));
    ErrorLogDoc doc(&errors);
    EXPECT_EQ(doc.GetCount(), 200);
    // Random order, across index blocks, then again from the cache.
    for (int pass = 0; pass < 2; ++pass) {
        // Row 0 is the item appended last, so row r is item 199 - r. Row 130, for example, is item
        // 69, with date 1700000069 and the text "message 69".
        for (int row : {0, 199, 64, 63, 130, 131, 129, 5}) {
            ErrorLogRecord record;
            ASSERT_TRUE(ReadErrorLogItem(&doc, row, record)) << row;
            int item = 199 - row;
            EXPECT_EQ(record.message, Format("message %d", item));
            EXPECT_EQ(record.date, 1700000000 + item);
            EXPECT_EQ(record.taskuid, FormatTaskUid(1700000000, uint32_t(item)));
        }
    }
    ErrorLogRecord none;
    // With 200 items the last valid row is 199. A row on either side of the range is refused with
    // false instead of being clamped.
    EXPECT_FALSE(ReadErrorLogItem(&doc, 200, none));
    EXPECT_FALSE(ReadErrorLogItem(&doc, -1, none));

    auto tasks = OpenTaskLog();
    struct {
        int result;
        const char* word;
        // The written word and the value read back differ for unknown results: 7 is stored as
        // "unknown" and comes back as 1, the same value as "failed".
        int readBack;
    } results[] = {{0, "success", 0}, {1, "failed", 1}, {2, "cancelled", 2}, {7, "unknown", 1}};
    for (const auto& r : results)
        tasks->Append(TaskLogFile::MakeItem(1, 1700000000, 1700000100, "t", r.result, ""));
    TaskLogDoc taskDoc(tasks.get());
    for (int i = 0; i < 4; ++i) {
        TaskLogRecord record;
        // The rows run against the order of appending, so the result appended first, at i = 0, is
        // row 3.
        ASSERT_TRUE(ReadTaskLogItem(&taskDoc, 3 - i, record));
        EXPECT_EQ(record.result, results[i].readBack) << results[i].word;
        EXPECT_EQ(record.start, 1700000000);
        EXPECT_EQ(record.stop, 1700000100);
    }
    // Reading back cannot tell "unknown" from "failed", since both give 1, so the word is looked
    // up in the raw file.
    EXPECT_NE(ReadFileText(Path("tasklog.xml")).find("<result>unknown</result>"), std::string::npos);
    // Result words are matched without regard to case, and text that is no date gives 0 instead of
    // an error.
    EXPECT_EQ(ParseTaskResultWord("SUCCESS"), 0);
    EXPECT_EQ(ParseTaskResultWord("Cancelled"), 2);
    EXPECT_EQ(ParseLogDate("yesterday"), 0);
}

TEST_F(LogFileTest, OldItemsGoInBlocksOf64OnceTheMaximumIsExceededBy256)
{
    auto log = OpenTaskLog();
    // The check counts the items already present before each append. At the 266th append these are
    // 265, which is 255 above the maximum of 10, so nothing is removed yet.
    for (int i = 0; i < 266; ++i)
        log->Append(Item(i));
    EXPECT_EQ(log->GetItemCount(), 266);
    EXPECT_EQ(log->GetCount(), 10);  // the monitor shows ten rows throughout
    // Now 266 items are present, 256 above the maximum. Four blocks of 64 go, ten items stay, and
    // the new one makes eleven.
    log->Append(Item(266));
    EXPECT_EQ(log->GetItemCount(), 267 - 256);
    EXPECT_EQ(log->GetCount(), 10);
    // The file keeps items 256 to 266. That is one more than the ten rows shown, because removal
    // works in whole blocks while the row count is simply capped.
    std::string expected = kHead;
    for (int i = 256; i < 267; ++i)
        expected += "<item>" + Item(i) + "</item>\n";
    EXPECT_EQ(ReadFileText(Path("tasklog.xml")), expected + kTail);
    EXPECT_FALSE(FileExists(Path("tasklog.xml.tmp")));
    ExpectWellFormed(Path("tasklog.xml"));

    TaskLogRecord newest, oldestShown;
    {
        // A document lives no longer than its log.
        TaskLogDoc doc(log.get());
        // Row 0 is item 266 and row 9 is item 257. Item 256 is still in the file but lies beyond
        // the last row shown.
        ASSERT_TRUE(ReadTaskLogItem(&doc, 0, newest));
        ASSERT_TRUE(ReadTaskLogItem(&doc, 9, oldestShown));
    }
    EXPECT_EQ(newest.task, "task 266");
    EXPECT_EQ(oldestShown.task, "task 257");

    // A second run reads the trimmed file back and appends behind it.
    log.reset();
    // The first log is closed before the second opens the same file, so the count of 11 comes from
    // the disk and not from memory.
    log = OpenTaskLog();
    EXPECT_EQ(log->GetItemCount(), 11);
    log->Append(Item(267));
    TaskLogDoc again(log.get());
    ASSERT_TRUE(ReadTaskLogItem(&again, 0, newest));
    EXPECT_EQ(newest.task, "task 267");
}

// A batch of items (what the log's thread finds posted at once) is appended with at
// most one replacement of the file, as the batch's last item would trim it; items the
// removal reaches are never written.
TEST_F(LogFileTest, ABatchRemovesOldItemsOnceForAllItsItems)
{
    struct Case {
        int before;    // items appended one by one first
        int batch;     // then one batch of these
        int first;     // the oldest item left
        int removals;  // synced replacements for the batch
    } cases[] = {
        {0, 5, 0, 0},
        {260, 10, 256, 1},    // 259 above the maximum at the last item: 256 go, 4 old stay
        {266, 1, 256, 1},     // a batch of one is the single item's rule
        {100, 200, 256, 1},   // the removal reaches into the batch
        {20, 600, 576, 1},
        {0, 266, 0, 0},       // 255 above the maximum: nothing goes yet
    };
    for (const Case& c : cases) {
        // Each case gets its own file, numbered by its position in the table, so no case sees the
        // items of another.
        const std::string name = Format("batch%zu.xml", size_t(&c - cases));
        auto log = OpenTaskLog(name.c_str());
        for (int i = 0; i < c.before; ++i)
            log->Append(Item(i));
        int removals = 0;
        // The hook is called at numbered stages of a replacement. Stage 2 comes after the rename,
        // so counting it counts finished replacements and ignores the earlier stage. It is set
        // only after the single appends, which therefore do not count.
        LogFile::SetTrimHook([&](int at) { removals += at == 2; });
        std::vector<std::string> batch;
        for (int i = c.before; i < c.before + c.batch; ++i)
            batch.push_back(Item(i));
        log->Append(batch);
        LogFile::SetTrimHook(nullptr);
        const int total = c.before + c.batch;
        // The last item of the batch is not counted as present, just as with a single append. For
        // 20 items and a batch of 600 this is 620 - 1 - 10 = 609.
        const int excess = total - 1 - 10;
        // Below 256 nothing goes; from there on the excess is rounded down to whole blocks of 64.
        // 609 / 64 is 9, so 576 items go and item 576 becomes the oldest.
        const int expectedFirst = excess >= 256 ? excess / 64 * 64 : 0;
        EXPECT_EQ(expectedFirst, c.first) << name;  // the table states the rule's result
        EXPECT_EQ(removals, c.removals) << name;
        EXPECT_EQ(log->GetItemCount(), total - c.first) << name;
        std::string expected = kHead;
        for (int i = c.first; i < total; ++i)
            expected += "<item>" + Item(i) + "</item>\n";
        EXPECT_EQ(ReadFileText(Path(name.c_str())), expected + kTail) << name;
        {
            // The document lets go of the log before the log is closed below.
            TaskLogDoc doc(log.get());
            TaskLogRecord newest, oldestShown;
            ASSERT_TRUE(ReadTaskLogItem(&doc, 0, newest)) << name;
            // A log with fewer than ten items shows them all. In the first case the total is 5, so
            // the oldest row is row 4 and holds task 0.
            ASSERT_TRUE(ReadTaskLogItem(&doc, std::min(total, 10) - 1, oldestShown)) << name;
            EXPECT_EQ(newest.task, Format("task %d", total - 1)) << name;
            EXPECT_EQ(oldestShown.task, Format("task %d", total - std::min(total, 10))) << name;
        }
        // The next single item goes behind the batch (removing old items by the rule
        // for one item).
        log->Append(Item(total));
        // Works out what a following single append leaves. Only the last case triggers a removal
        // here: 266 items are 256 above the maximum, 256 go, 10 stay, and the new item makes 11.
        int after = total - c.first;
        if (after - 10 >= 256)
            after -= (after - 10) / 64 * 64;
        log.reset();
        // Counting again from the reopened file shows that the items are really on the disk and
        // not just in the log's own bookkeeping.
        log = OpenTaskLog(name.c_str());
        EXPECT_EQ(log->GetItemCount(), after + 1) << name;
        ExpectWellFormed(Path(name.c_str()));
    }
}

// Items posted to the log's thread while it is busy are written as one batch: a
// burst of them replaces the file once, not once per 256 items.
TEST_F(LogFileTest, PostedItemsWaitingTogetherAreOneBatch)
{
    {
        // Puts items 0 to 4 into the file and closes it, so the started log below has older items
        // to remove along with the posted ones.
        auto old = OpenTaskLog();
        for (int i = 0; i < 5; ++i)
            old->Append(Item(i));
    }
    TaskLogFile log;
    log.SetPath(Path("tasklog.xml"));
    log.Start();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Occupies the log's thread until the test releases it, so that everything posted behind it
    // piles up in the queue.
    struct Hold : TaskMsg {
        explicit Hold(std::shared_future<void> until) : until(std::move(until)) {}
        void Execute(TaskMgr*) override { until.wait(); }
        std::shared_future<void> until;
    };
    // Must be posted before the items. Otherwise the thread could take some of them early and
    // write them as batches of their own.
    ASSERT_TRUE(log.PostMsg(new Hold(released)));
    for (int i = 5; i < 1005; ++i)
        log.Post(Item(i));
    int removals = 0;
    // Installed while the items are still held back, so that no replacement for them can happen
    // uncounted.
    LogFile::SetTrimHook([&](int at) { removals += at == 2; });
    release.set_value();
    Sync(log);
    // The counter is a plain int changed on the log's thread. It is read only after the thread has
    // stopped.
    log.Stop();
    EXPECT_EQ(removals, 1);
    std::string expected = kHead;
    // 1005 items in all give 1005 - 1 - 10 = 994, and 994 / 64 is 15, so 15 * 64 = 960 items go
    // and 45 stay.
    for (int i = 960; i < 1005; ++i)  // 994 above the maximum: 960 go
        expected += "<item>" + Item(i) + "</item>\n";
    EXPECT_EQ(ReadFileText(Path("tasklog.xml")), expected + kTail);
}

TEST_F(LogFileTest, AFileThatIsNoLogIsKeptAsideAndStartedAnew)
{
    // Separates files that are no task log at all, which are replaced, from imperfect ones that
    // can still be used. A missing declaration or an item cut short does not cost the whole items
    // before it, and an empty file counts as a log without items.
    struct Case {
        const char* what;
        std::string bytes;
        int items;  // -1: replaced
    } cases[] = {
        {"another root", "<?xml version=\"1.0\" ?>\n<errorlog>\n</errorlog>\n", -1},
        {"not XML", "garbage", -1},
        {"no declaration", "<tasklog>\n<item><task>a</task></item>\n</tasklog>\n", 1},
        {"cut in an item", std::string(kHead) + "<item><task>a</task></item>\n<item><task>b</ta", 1},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        std::string name = Format("case%zu.xml", size_t(&c - cases));
        WriteFileText(Path(name.c_str()), c.bytes);
        auto log = OpenTaskLog(name.c_str());
        int copies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // A search at position 0 only is a test for the prefix. The part of the name after
            // "damaged-" is left open.
            if (entry.path().filename().string().rfind(name + ".damaged-", 0) == 0) {
                ++copies;
                // The copy has to hold the original bytes unchanged, so that nothing the user had
                // in the file is lost by starting anew.
                EXPECT_EQ(ReadFileText(entry.path().string()), c.bytes) << c.what;
            }
        }
        if (c.items < 0) {
            EXPECT_EQ(copies, 1) << c.what;
            EXPECT_EQ(ReadFileText(Path(name.c_str())), std::string(kHead) + kTail) << c.what;
        } else {
            EXPECT_EQ(copies, 0) << c.what;
            EXPECT_EQ(log->GetItemCount(), c.items) << c.what;
            // Appending must give a valid file even where the loaded one was not, as with the item
            // cut in the middle. That works only if the leftovers are dropped or closed before the
            // new item goes in.
            log->Append("<task>z</task>");
            ExpectWellFormed(Path(name.c_str()));
        }
    }
}

// Damage inside a log (an item never finished, an end tag without its item, an item
// begun inside another) costs the damaged item only: every whole item keeps its row,
// read in any order, across index blocks, and an appended item is row 0.
TEST_F(LogFileTest, DamagedItemsShiftNoRow)
{
    auto item = [](const std::string& task) { return "<item><task>" + task + "</task></item>\n"; };
    auto items = [&](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += item(Format("t%d", i));
        return text;
    };
    auto names = [](int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i)
            out.push_back(Format("t%d", i));
        return out;
    };
    // Each body mixes whole items with one kind of damage, and the list names the tasks that must
    // still be found. In the first case the cut item stands between t2 and t3, yet these remain
    // neighbours as rows 97 and 96 of 100.
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> tasks;  // oldest first
    } cases[] = {
        {"an item never finished", items(0, 3) + "<item><task>cut</ta\n" + items(3, 100), names(0, 100)},
        {"an end tag without its item", items(0, 70) + "</item>\n</item>\n" + items(70, 80), names(0, 80)},
        {"an item begun inside another", "<item><task>lost</task>" + items(0, 90), names(0, 90)},
        {"an unfinished item last", items(0, 65) + "<item><task>cut</task>\n", names(0, 65)},
        {"damage in the second index block", items(0, 64) + "<item><x>" + items(64, 66) + "<item>" + items(66, 130),
         names(0, 130)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = Format("damaged%zu.xml", size_t(&c - cases));
        WriteFileText(Path(name.c_str()), kHead + c.body + kTail);
        // With the fixture's maximum of 10 the document would show ten rows only, and the damage
        // further back would never be reached.
        SetParamInt(PRM_Online_MaxTaskLogItems, 10000);
        auto log = OpenTaskLog(name.c_str());
        // Declared after the log and therefore destroyed before it, which the document needs.
        TaskLogDoc doc(log.get());
        const int count = int(c.tasks.size());
        ASSERT_EQ(doc.GetCount(), count);
        auto expectRow = [&](int row, const std::string& task) {
            TaskLogRecord record;
            ASSERT_TRUE(ReadTaskLogItem(&doc, row, record)) << row;
            EXPECT_EQ(record.task, task) << row;
        };
        // Across the index blocks first, then each row in sequence.
        for (int row : {count - 1, 0, count / 2, 64 % count, 63 % count, 1})
            expectRow(row, c.tasks[size_t(count - 1 - row)]);
        for (int row = 0; row < count; ++row)
            expectRow(row, c.tasks[size_t(count - 1 - row)]);
        // The document stays open during the append and has to follow it: the count grows by one,
        // the new item is row 0, and the oldest moves from row count - 1 to row count.
        log->Append("<task>new</task>");
        EXPECT_EQ(doc.GetCount(), count + 1);
        expectRow(0, "new");
        expectRow(count, c.tasks[0]);
    }
}

TEST_F(LogFileTest, NothingIsWrittenWhileErrorLoggingIsOff)
{
    // The switch is back on before the threads are waited for. Items written while it was off stay
    // out reliably only if Write decides at the time of the call, not later on the log's thread.
    SetParamBool(PRM_Online_LogErrors, false);
    TaskLogFile tasks;
    tasks.SetPath(Path("tasklog.xml"));
    tasks.Start();
    tasks.Write(1, 0, 0, "task", 0, "");
    ErrorLogFile errors;
    errors.SetPath(Path("errorlog.xml"));
    errors.Start();
    errors.Write(0, 1, 0, "task", "server", "error");
    SetParamBool(PRM_Online_LogErrors, true);
    tasks.Write(2, 0, 0, "logged", 0, "");
    Sync(tasks);
    Sync(errors);
    tasks.Stop();
    errors.Stop();
    // The file itself is created all the same; only the item is missing.
    EXPECT_EQ(ReadFileText(Path("errorlog.xml")), "<?xml version=\"1.0\" ?>\n<errorlog>\n</errorlog>\n");
    std::string text = ReadFileText(Path("tasklog.xml"));
    EXPECT_EQ(text.find("<task>task</task>"), std::string::npos);
    EXPECT_NE(text.find("<task>logged</task>"), std::string::npos);
}

TEST_F(LogFileTest, TaskUidsCountSecondsFromTheStartOf2004InLocalTime)
{
    // One zone without daylight saving time and one on either side of UTC with it. The text must
    // be the same in all of them, since the count starts at local midnight.
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        ScopedEnvironment tz({{"TZ", zone}});
        // The C library keeps its own copy of the zone, so it has to be told to read TZ again
        // after the change.
        tzset();
        struct tm day = {};
        // Years count from 1900 and the month stays 0, so this is midnight on 2 January 2004, one
        // day or 86400 seconds after the start. The -1 below lets mktime find out about daylight
        // saving time itself.
        day.tm_year = 104;
        day.tm_mday = 2;
        day.tm_isdst = -1;
        time_t start = mktime(&day);
        EXPECT_EQ(FormatTaskUid(start, 5), "86400.5") << zone;
        // Beyond 32 bits the text keeps every digit.
        EXPECT_EQ(FormatTaskUid(start + 5000000000LL, 4294967295u), "5000086400.4294967295") << zone;
    }
    // The old TZ value is back once the loop's scope has ended, and this makes the C library take
    // it up.
    tzset();
}

// A removal killed before or after its rename leaves the old or the new log, never a
// mixture, and no temporary file survives the next start.
TEST_F(LogFileTest, AProcessKilledDuringARemovalLeavesTheOldOrTheNewLog)
{
    for (int stage : {1, 2}) {
        std::string name = Format("killed%d.xml", stage);
        {
            // 266 items are the most that fit without a removal, so the single append in the child
            // starts one. The log is closed before the fork, and the child opens the file for
            // itself.
            auto log = OpenTaskLog(name.c_str());
            for (int i = 0; i < 266; ++i)
                log->Append(Item(i));
        }
        std::string before = ReadFileText(Path(name.c_str()));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LogFile::SetTrimHook([stage](int at) {
                // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy the
                // files.
                if (at == stage)
                    raise(SIGKILL);
            });
            auto log = OpenTaskLog(name.c_str());
            log->Append(Item(266));
            // Reached only if the hook never fired. The child then ends normally, which the check
            // for a signal in the parent reports, and _exit keeps it from running the rest of the
            // tests.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << stage;
        std::string after = ReadFileText(Path(name.c_str()));
        // Stage 1 lies before the rename: the old file is untouched and the new one still lies
        // beside it under a temporary name.
        if (stage == 1) {
            EXPECT_EQ(after, before);
            EXPECT_FALSE(testsupport::ReplacementTemporaries(Path("")).empty());
        } else {
            std::string expected = kHead;
            // Item 266 is absent because the removal is a step of its own, finished before the new
            // item is appended. Just the ten items 256 to 265 are left.
            for (int i = 256; i < 266; ++i)
                expected += "<item>" + Item(i) + "</item>\n";
            EXPECT_EQ(after, expected + kTail);
        }
        // Loading the log again is what clears away the temporary file left by the killed process.
        auto log = OpenTaskLog(name.c_str());
        EXPECT_FALSE(FileExists(Path(name.c_str()) + ".tmp"));
        EXPECT_TRUE(testsupport::ReplacementTemporaries(Path("")).empty());
        ExpectWellFormed(Path(name.c_str()));
    }
}

} // namespace
