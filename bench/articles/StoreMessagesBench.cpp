// Messages appended one at a time to a folder of 1,000,000 rows, the way mail and
// imports arrive: the record and short line made from the header, the message stored
// and synced, the row written (a new index file with the record and the state,
// fsynced and put in place). The rate of the first and the last tenth shows whether
// it slows down. Beside it the floor of one append under the same rule (the index is
// never rewritten in place): the index file copied with one more record, fsynced
// and renamed, in plain C. Then the same messages in an append batch beside the
// plain-C floor of a batch.
#include "articles/data/ArticleListData.h"
#include "bench/articles/BenchHome.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace storemessagesbench {

constexpr FolderId kFolder = 0x12;
constexpr int kRows = 1000000;

// A folder of a million header-only rows and default state, made once per run.
void MakeFolder()
{
    static bool made = [] {
        UseBenchHome();
        WriteBenchIndex(kFolder, kRows, [](int) { return 0; });
        ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
        data.SetModified();
        return true;
    }();
    (void)made;
}

void BM_AppendToMillionRowFolder(benchmark::State& st)
{
    MakeFolder();
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    const int n = int(st.range(0));
    ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
    const std::string body = "\r\nA short mail of a few lines.\r\nSecond line.\r\n";
    double firstTenth = 0, lastTenth = 0;
    for (auto _ : st) {
        auto tenthStart = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            MsgFields fields;
            std::string id = "<" + std::to_string(i) + "@bench>";
            fields.Add("From", "sender@example.com");
            fields.Add("To", "me@example.com");
            fields.Add("Subject", "message " + std::to_string(i));
            fields.Add("Message-ID", id);
            fields.Add("Date", "Sun, 13 Dec 2026 21:00:00 +0000");
            ArticleRec record;
            BlkFile* file = nullptr;
            std::string line = data.MakeRecordFromFields(fields, record, &file, 1, false, 0, nullptr, 0, false, false);
            StoreWriter writer;
            writer.Open(file);
            writer.Write(line.data(), uint32_t(line.size()));
            writer.Write(body.data(), uint32_t(body.size()));
            writer.CommitAndSync();
            data.StoreRecord(-1, writer.GetFirstBlock(), record, 3);
            if ((i + 1) % (n / 10) == 0) {
                auto now = std::chrono::steady_clock::now();
                double seconds = std::chrono::duration<double>(now - tenthStart).count();
                if (i + 1 == n / 10)
                    firstTenth = seconds;
                lastTenth = seconds;
                tenthStart = now;
            }
        }
    }
    st.counters["messages/s"] = benchmark::Counter(double(n) * double(st.iterations()), benchmark::Counter::kIsRate);
    st.counters["first tenth/s"] = double(n) / 10 / firstTenth;
    st.counters["last tenth/s"] = double(n) / 10 / lastTenth;
    st.counters["rows"] = data.GetRowCount();
}
BENCHMARK(BM_AppendToMillionRowFolder)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same messages in an append batch, as a mail download files them: each message
// committed to the data file, the rows held and the index committed once a second
// and at the end (with the data file synced before it).
void BM_AppendBatchToMillionRowFolder(benchmark::State& st)
{
    MakeFolder();
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    const int n = int(st.range(0));
    ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
    const std::string body = "\r\nA short mail of a few lines.\r\nSecond line.\r\n";
    for (auto _ : st) {
        data.BeginAppends();
        for (int i = 0; i < n; ++i) {
            MsgFields fields;
            std::string id = "<b" + std::to_string(i) + "@bench>";
            fields.Add("From", "sender@example.com");
            fields.Add("To", "me@example.com");
            fields.Add("Subject", "message " + std::to_string(i));
            fields.Add("Message-ID", id);
            fields.Add("Date", "Sun, 13 Dec 2026 21:00:00 +0000");
            ArticleRec record;
            BlkFile* file = nullptr;
            std::string line = data.MakeRecordFromFields(fields, record, &file, 1, false, 0, nullptr, 0, false, false);
            StoreWriter writer;
            writer.Open(file);
            writer.Write(line.data(), uint32_t(line.size()));
            writer.Write(body.data(), uint32_t(body.size()));
            writer.Commit();
            data.StoreRecord(-1, writer.GetFirstBlock(), record, 3);
        }
        data.EndAppends();
    }
    st.counters["messages/s"] = benchmark::Counter(double(n) * double(st.iterations()), benchmark::Counter::kIsRate);
    st.counters["rows"] = data.GetRowCount();
}
BENCHMARK(BM_AppendBatchToMillionRowFolder)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One append in plain C: the live index copied into a new file with one more record
// (kernel copy), fsynced and renamed (beside the folder's own file, which stays
// intact).
void BM_AppendFloorCopyAndRename(benchmark::State& st)
{
    MakeFolder();
    std::string live = HomePath(FolderFileName(kFolder, "IDX"));
    std::string fresh = HomePath(FolderFileName(kFolder, "TID"));
    std::string target = HomePath(FolderFileName(kFolder, "FLR"));
    char record[32] = {};
    for (auto _ : st) {
        int in = open(live.c_str(), O_RDONLY);
        int out = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        struct stat info {};
        fstat(in, &info);
        off_t offset = 0;
        while (offset < info.st_size)
            if (sendfile(out, in, &offset, size_t(info.st_size - offset)) <= 0)
                break;
        benchmark::DoNotOptimize(write(out, record, sizeof record));
        fsync(out);
        close(out);
        close(in);
        rename(fresh.c_str(), target.c_str());
    }
    st.counters["appends/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendFloorCopyAndRename)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The floor of a batch in plain C: the messages appended to a file with one write
// each and synced once, then one index commit as above (copy with the new records,
// fsync, rename).
void BM_AppendBatchFloor(benchmark::State& st)
{
    MakeFolder();
    const int n = int(st.range(0));
    std::string live = HomePath(FolderFileName(kFolder, "IDX"));
    std::string fresh = HomePath(FolderFileName(kFolder, "TID"));
    std::string target = HomePath(FolderFileName(kFolder, "FLR"));
    std::string messages = HomePath(FolderFileName(kFolder, "FLD"));
    const std::string message = "Subject\tsender@example.com\t<1@bench>\t\t0\t\r\nFrom: sender@example.com\r\n"
                                "To: me@example.com\r\n\r\nA short mail of a few lines.\r\nSecond line.\r\n";
    std::vector<char> records(size_t(n) * 32);
    for (auto _ : st) {
        int data = open(messages.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(write(data, message.data(), message.size()));
        fsync(data);
        close(data);
        int in = open(live.c_str(), O_RDONLY);
        int out = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        struct stat info {};
        fstat(in, &info);
        off_t offset = 0;
        while (offset < info.st_size)
            if (sendfile(out, in, &offset, size_t(info.st_size - offset)) <= 0)
                break;
        benchmark::DoNotOptimize(write(out, records.data(), records.size()));
        fsync(out);
        close(out);
        close(in);
        rename(fresh.c_str(), target.c_str());
    }
    unlink(messages.c_str());
    st.counters["messages/s"] = benchmark::Counter(double(n) * double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendBatchFloor)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace storemessagesbench
