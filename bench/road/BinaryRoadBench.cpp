// A 200 MiB binary posted as 293 yEnc parts to INN's nnrpd on loopback, retrieved the
// way a user saves it: the row of its 293 sections queued through the article list,
// fetched by the real body task on as many connections as the server allows, joined,
// decoded and written to a file, which must equal the original byte for byte. Timed
// from the queueing to the task's end: wall time and the process's CPU time (nnrpd
// runs in processes of its own). Beside it the floors: the same articles read over the
// same number of sockets by a plain loop that only looks for each article's end, one
// command at a time, and on one connection with every command sent at once.
//
// The posts and nnrpd's spool are made once (uuenview, makehistory: about a minute)
// and kept in build-bench/bench-cache/binary-road (PELBO_BENCH_CACHE: elsewhere).
#include "bench/ProcessTimes.h"
#include "bench/WakingApp.h"
#include "bench/road/RoadFloors.h"
#include "tests/articles/BodyRetrievalFixture.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace binaryroad {

constexpr size_t kBinaryBytes = 200u << 20;
// uuenview writes 128 bytes a line: 1,638,400 lines in parts of 5,600 make 293 posts.
constexpr int kLinesPerPart = 5600;
constexpr const char* kName = "road.bin";
constexpr const char* kFirstPartId = "<road.1@example.com>";

std::string CacheDir()
{
    const char* chosen = std::getenv("PELBO_BENCH_CACHE");
    return std::string(chosen && *chosen ? chosen : PELBO_BUILD_DIR "/bench-cache") + "/binary-road";
}

using benchsupport::ProcessCpuSeconds;

// The kept spool: the original file and nnrpd's directory with the group's parts.
// Made again when the marker written last is missing. The number of parts, or 0.
size_t MakeCache()
{
    static size_t parts = [] {
        const std::string cache = CacheDir();
        const std::string marker = cache + "/ready";
        if (testsupport::FileExists(marker))
            return size_t(std::stoul(testsupport::ReadFileText(marker)));
        std::filesystem::remove_all(cache);
        std::filesystem::create_directories(cache);
        const std::string work = testsupport::MakeTempDir("binary-road");
        std::vector<std::pair<uint64_t, std::string>> articles;
        {
            bodyfixture::EncodedFile file = bodyfixture::Uuenview(work, kName, kBinaryBytes, "-y", kLinesPerPart,
                                                                  "Road", bodyfixture::NewsGroupFolder::kGroup, 7);
            testsupport::WriteFileText(cache + "/" + kName, file.data);
            int32_t date = int32_t(time(nullptr)) - 2 * 86400;
            for (size_t part = 0; part < file.posts.size(); ++part) {
                const std::string id = "<road." + std::to_string(part + 1) + "@example.com>";
                articles.emplace_back(part + 1, bodyfixture::AsArticle(file.posts[part], id, date += 1));
                file.posts[part].clear();
                file.posts[part].shrink_to_fit();
            }
        }
        std::filesystem::remove_all(work);
        sockettest::NnrpdServer server;
        sockettest::NnrpdServer::Options options;
        options.dir = cache + "/nnrpd";
        server.Start(options);
        server.StoreArticles(bodyfixture::NewsGroupFolder::kGroup, articles);
        testsupport::WriteFileText(marker, std::to_string(articles.size()));
        return articles.size();
    }();
    return parts;
}

bool SameBytes(const std::string& a, const std::string& b)
{
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> ba(1u << 20), bb(1u << 20);
    while (same) {
        size_t na = std::fread(ba.data(), 1, ba.size(), fa), nb = std::fread(bb.data(), 1, bb.size(), fb);
        same = na == nb && memcmp(ba.data(), bb.data(), na) == 0;
        if (na == 0)
            break;
    }
    for (std::FILE* f : {fa, fb})
        if (f)
            std::fclose(f);
    return same;
}

// One retrieval in a fresh data directory: the folder's headers fetched from the kept
// spool, the server allowing the given number of connections.
class Retrieval : public bodyfixture::RetrievingFolder {
public:
    void TestBody() override {}
    // The wait sleeps until the program posts to the UI thread.
    bool Pump(const std::function<bool()>& done, int ms) override { return benchsupport::PumpUntil(done, ms); }

    // False (with the reason) when the folder could not be made ready.
    bool Open(int channels, std::string& why)
    {
        nnrpdOptions.dir = CacheDir() + "/nnrpd";
        SetUp();
        if (!HasFailure()) {
            PrepareFolder(true);
            FetchHeaders();
        }
        if (HasFailure()) {
            why = "the folder could not be set up (see the failures above)";
            return false;
        }
        UseServer(nnrpd.Port(), false, channels);
        m_row = RowOf(kFirstPartId);
        if (m_row < 0) {
            why = "the binary's row is missing";
            return false;
        }
        return true;
    }
    // Saves the binary (task type 1: its attachments, whatever their type): the
    // task's result. A loaded machine may take long.
    int Save()
    {
        Queue({m_row}, 1);
        return WaitForTask(600000);
    }
    // The saved file equals the original.
    bool Matches(std::string& why)
    {
        const std::string saved = attachDir + kName;
        if (!testsupport::FileExists(saved)) {
            why = "no file was saved";
            return false;
        }
        if (!SameBytes(saved, CacheDir() + "/" + kName)) {
            why = "the saved file differs from the original";
            return false;
        }
        return State(m_row) == 1 || (why = "the row has no body", false);
    }
    void Close()
    {
        TearDown();
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }

private:
    int32_t m_row = -1;
};

void BM_SaveBinary(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const size_t parts = MakeCache();
    // The UI thread's share apart (the program's own steps there; the benchmark's wait
    // sleeps until something is posted to it).
    double cpu = 0, uiCpu = 0;
    for (auto _ : state) {
        Retrieval run;
        std::string why;
        if (!run.Open(channels, why)) {
            run.Close();
            state.SkipWithError(why.c_str());
            return;
        }
        const double cpuBefore = ProcessCpuSeconds(), uiBefore = sockettest::ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const int result = run.Save();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        cpu += ProcessCpuSeconds() - cpuBefore;
        uiCpu += (sockettest::ThreadCpuMs() - uiBefore) / 1000;
        state.SetIterationTime(wall.count());
        const bool ok = result == TaskBase::TR_SUCCEEDED && run.Matches(why);
        run.Close();
        if (!ok) {
            state.SkipWithError(why.empty() ? "the retrieval failed" : why.c_str());
            return;
        }
    }
    state.counters["parts"] = double(parts);
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["ui_cpu_s"] = benchmark::Counter(uiCpu, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBinaryBytes));
}

BENCHMARK(BM_SaveBinary)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- the floor

// Reads one reply line (up to LF) into line; false at the end of the stream.
bool ReadReplyLine(int fd, char* buffer, size_t& have, std::string& line)
{
    for (;;) {
        if (void* lf = memchr(buffer, '\n', have)) {
            size_t n = size_t(static_cast<char*>(lf) - buffer) + 1;
            line.assign(buffer, n);
            memmove(buffer, buffer + n, have - n);
            have -= n;
            return true;
        }
        ssize_t got = read(fd, buffer + have, 65536 - have);
        if (got <= 0)
            return false;
        have += size_t(got);
    }
}

// One connection taking article numbers from next until past the last; the bytes
// read, or -1 on a failure.
int64_t FetchArticles(uint16_t port, std::atomic<int>& next, int last)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return -1;
    static thread_local std::vector<char> big(1u << 20);
    char small[65536];
    size_t have = 0;
    std::string line;
    int64_t total = 0;
    const std::string group = std::string("GROUP ") + bodyfixture::NewsGroupFolder::kGroup + "\r\n";
    if (!ReadReplyLine(fd, small, have, line) || write(fd, group.data(), group.size()) < 0 ||
        !ReadReplyLine(fd, small, have, line) || line.compare(0, 3, "211") != 0) {
        close(fd);
        return -1;
    }
    for (int number; (number = next++) <= last;) {
        const std::string command = "ARTICLE " + std::to_string(number) + "\r\n";
        if (write(fd, command.data(), command.size()) < 0 || !ReadReplyLine(fd, small, have, line) ||
            line.compare(0, 3, "220") != 0) {
            close(fd);
            return -1;
        }
        // Replies are not pipelined: the text ends at the last CR LF . CR LF the
        // server sent, whose five bytes may straddle reads.
        char tail[5] = {0, 0, 0, 0, 0};
        auto ends = [&tail](const char* data, size_t n) {
            if (n >= 5) {
                memcpy(tail, data + n - 5, 5);
            } else {
                memmove(tail, tail + n, 5 - n);
                memcpy(tail + 5 - n, data, n);
            }
            return memcmp(tail, "\r\n.\r\n", 5) == 0;
        };
        // What came with the reply line is the article's beginning.
        bool done = have != 0 && ends(small, have);
        total += int64_t(have);
        have = 0;
        while (!done) {
            ssize_t got = read(fd, big.data(), big.size());
            if (got <= 0) {
                close(fd);
                return -1;
            }
            done = ends(big.data(), size_t(got));
            total += got;
        }
    }
    close(fd);
    return total;
}

// nnrpd started on the cached spool of the binary's parts: the number of parts.
int StartCachedServer(sockettest::NnrpdServer& server)
{
    const int parts = int(MakeCache());
    sockettest::NnrpdServer::Options options;
    options.dir = CacheDir() + "/nnrpd";
    server.Start(options);
    return parts;
}

void BM_RawFetchFloor(benchmark::State& state)
{
    const int connections = int(state.range(0));
    sockettest::NnrpdServer server;
    const int parts = StartCachedServer(server);
    double cpu = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        std::atomic<int> next{1};
        std::vector<int64_t> read(size_t(connections), 0);
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < connections; ++c)
            threads.emplace_back([&, c] { read[size_t(c)] = FetchArticles(server.Port(), next, parts); });
        for (std::thread& thread : threads)
            thread.join();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        cpu += ProcessCpuSeconds() - cpuBefore;
        state.SetIterationTime(wall.count());
        for (int64_t n : read) {
            if (n < 0) {
                state.SkipWithError("a fetch failed");
                return;
            }
            bytes += n;
        }
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_RawFetchFloor)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The pipelined floor: each reply ends at its CR LF . CR LF, searched across reads.
int64_t FetchPipelined(uint16_t port, const char* group, int first, int last, int ahead, int out)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return -1;
    // As the program's connections: a command is never held back for an acknowledgement.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The commands not sent yet: all go at once, or each when the article `ahead`
    // before it has been received.
    int next = first;
    const int window = ahead > 0 ? ahead + 1 : last - first + 1;
    auto send = [&](std::string commands, int count) {
        for (; count > 0 && next <= last; --count)
            commands += "ARTICLE " + std::to_string(next++) + "\r\n";
        return commands.empty() || write(fd, commands.data(), commands.size()) == ssize_t(commands.size());
    };
    if (!send(std::string("GROUP ") + group + "\r\n", window)) {
        close(fd);
        return -1;
    }
    // Replies to count: the greeting and GROUP are single lines, each article ends
    // with its terminator.
    static thread_local std::vector<char> big(1u << 20);
    int64_t total = 0;
    int lines = 2, articles = last - first + 1;
    size_t keep = 0;  // bytes of the previous read kept in front (a straddling end)
    while (articles > 0) {
        ssize_t got = read(fd, big.data() + keep, big.size() - keep);
        if (got <= 0) {
            close(fd);
            return -1;
        }
        total += got;
        if (out >= 0 && write(out, big.data() + keep, size_t(got)) != got) {
            close(fd);
            return -1;
        }
        char* data = big.data();
        size_t n = keep + size_t(got), at = 0;
        while (lines > 0 && at < n) {
            char* lf = static_cast<char*>(memchr(data + at, '\n', n - at));
            if (!lf) {
                at = n;
                break;
            }
            at = size_t(lf - data) + 1;
            --lines;
        }
        // An article begins with its reply line; its text ends at a line "." alone.
        while (articles > 0 && at < n) {
            void* end = memmem(data + at, n - at, "\r\n.\r\n", 5);
            if (!end)
                break;
            at = size_t(static_cast<char*>(end) - data) + 5;
            --articles;
            if (!send(std::string(), 1)) {
                close(fd);
                return -1;
            }
        }
        // Up to four bytes may begin an end that the next read completes.
        keep = std::min<size_t>(4, n - at);
        memmove(data, data + n - keep, keep);
    }
    close(fd);
    if (out >= 0 && fdatasync(out) != 0)
        return -1;
    return total;
}

void BM_PipelinedFetchFloor(benchmark::State& state)
{
    sockettest::NnrpdServer server;
    const int parts = StartCachedServer(server);
    double cpu = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int64_t n =
            FetchPipelined(server.Port(), bodyfixture::NewsGroupFolder::kGroup, 1, parts, int(state.range(0)));
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        cpu += ProcessCpuSeconds() - cpuBefore;
        state.SetIterationTime(wall.count());
        if (n < 0) {
            state.SkipWithError("the fetch failed");
            return;
        }
        bytes += n;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(bytes);
}

// Arg 0: every command at once; 1: one command ahead of the article received, as the
// program pipelines the sections.
BENCHMARK(BM_PipelinedFetchFloor)
    ->ArgName("ahead")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The same fetch, one command ahead, with every byte received written to a new file
// in the temporary folder and synced at the end: a save's disk and page cache included.
void BM_PipelinedFetchAndWriteFloor(benchmark::State& state)
{
    sockettest::NnrpdServer server;
    const int parts = StartCachedServer(server);
    const std::string dir = testsupport::MakeTempDir("binary-floor");
    const std::string path = dir + "/fetched";
    int64_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int64_t n =
            out < 0 ? -1 : FetchPipelined(server.Port(), bodyfixture::NewsGroupFolder::kGroup, 1, parts, 1, out);
        if (out >= 0)
            close(out);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(wall.count());
        unlink(path.c_str());
        if (n < 0) {
            state.SkipWithError("the fetch or the write failed");
            break;
        }
        bytes += n;
    }
    rmdir(dir.c_str());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PipelinedFetchAndWriteFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace binaryroad
