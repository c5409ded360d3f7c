// The floors of the header road (HeadersRoadBench.cpp), each the same work in a few
// lines of plain C: the XOVER of the whole group read over a plain socket, counting
// bytes, at once or in pipelined chunks; the stored heads' share alone (200,000
// blocks of 2048 bytes, the folder's block file keeps each head in one, written in
// 256 KiB runs as the store's write batch does); and the receiving thread's work: the
// same XOVER text, held in memory, cut into lines, its fields found, dated, hashed and
// stored without the task's classes.
#include "bench/ProcessTimes.h"
#include "bench/articles/HeadersRoadSpool.h"
#include "base/Hash.h"
#include "content/Rfc822Date.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace headersroadbench {

using benchsupport::ProcessCpuSeconds;

// Reads one response line (up to LF) from the socket through a buffer.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) {}
    bool Line(std::string& line)
    {
        line.clear();
        for (;;) {
            if (m_at == m_end && !Fill())
                return false;
            char* newline = static_cast<char*>(memchr(m_at, '\n', size_t(m_end - m_at)));
            if (!newline) {
                line.append(m_at, m_end);
                m_at = m_end;
                continue;
            }
            line.append(m_at, newline + 1);
            m_at = newline + 1;
            return true;
        }
    }
    // The bytes of a multi-line response up to its end mark ".\r\n", its lines counted.
    size_t Block(size_t& lines)
    {
        size_t bytes = 0, lineLength = 0;
        char head[2] = {};
        for (;;) {
            if (m_at == m_end && !Fill())
                return bytes;
            while (m_at < m_end) {
                char* newline = static_cast<char*>(memchr(m_at, '\n', size_t(m_end - m_at)));
                const size_t take = size_t((newline ? newline + 1 : m_end) - m_at);
                for (size_t k = 0; k < take && lineLength + k < 2; ++k)
                    head[lineLength + k] = m_at[k];
                lineLength += take;
                bytes += take;
                m_at += take;
                if (!newline)
                    break;
                if (lineLength == 3 && head[0] == '.' && head[1] == '\r')
                    return bytes;
                ++lines;
                lineLength = 0;
            }
        }
    }

private:
    // The next read from the socket into the emptied buffer: false at its end.
    bool Fill()
    {
        ssize_t n = read(m_fd, m_buffer, sizeof m_buffer);
        if (n <= 0)
            return false;
        m_at = m_buffer;
        m_end = m_buffer + n;
        return true;
    }

    int m_fd;
    char m_buffer[1 << 16];
    char* m_at = m_buffer;
    char* m_end = m_buffer;
};

// A connection to the port on loopback, or -1.
int ConnectLoopback(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Connects to nnrpd on loopback and asks for the group's whole overview: the
// connection, its next byte the reply's first line; -1 with the reason in `why`.
// Reads the greeting and the two status lines byte by byte, so that nothing of the
// reply is taken before the caller's reader.
int StartXover(uint16_t port, std::string& why)
{
    const int fd = ConnectLoopback(port);
    if (fd < 0) {
        why = "no connection to nnrpd";
        return -1;
    }
    auto statusLine = [fd](std::string& line) {
        line.clear();
        char c;
        while (read(fd, &c, 1) == 1) {
            line += c;
            if (c == '\n')
                return true;
        }
        return false;
    };
    std::string line;
    const std::string commands = std::string("GROUP ") + kGroup + "\r\nXOVER 1-" + std::to_string(kArticles) + "\r\n";
    if (!statusLine(line) || write(fd, commands.data(), commands.size()) != ssize_t(commands.size()) ||
        !statusLine(line) || !statusLine(line) || line.compare(0, 3, "224") != 0) {
        close(fd);
        why = "nnrpd answered " + line;
        return -1;
    }
    return fd;
}

void BM_XoverTransferFloor(benchmark::State& state)
{
    const uint16_t port = ServerPortOrSkip(state);
    if (port == 0)
        return;
    size_t bytes = 0, lines = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        std::string line;
        const int fd = StartXover(port, line);
        if (fd < 0) {
            state.SkipWithError(line.c_str());
            return;
        }
        LineReader reader(fd);
        lines = 0;
        bytes = reader.Block(lines);
        static const char quit[] = "QUIT\r\n";
        if (write(fd, quit, sizeof quit - 1) > 0)
            reader.Line(line);
        close(fd);
        cpu = ProcessCpuSeconds() - cpuBefore;
    }
    state.counters["cpu_s"] = cpu;
    state.counters["lines"] = double(lines);
    state.counters["B/line"] = lines ? double(bytes) / double(lines) : 0;
}
BENCHMARK(BM_XoverTransferFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same range in chunks of the argument's size, each chunk's command sent as soon
// as the reply before it has begun (its status line read), as the task pipelines
// them: the floor of the overlapped fetch.
void BM_XoverPipelinedFloor(benchmark::State& state)
{
    const uint16_t port = ServerPortOrSkip(state);
    if (port == 0)
        return;
    const uint64_t chunk = uint64_t(state.range(0));
    size_t bytes = 0, lines = 0, commands = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const int fd = ConnectLoopback(port);
        if (fd < 0) {
            state.SkipWithError("no connection to nnrpd");
            return;
        }
        LineReader reader(fd);
        std::string line;
        uint64_t next = 1;
        auto send = [&](const std::string& text) {
            return write(fd, text.data(), text.size()) == ssize_t(text.size());
        };
        auto sendChunk = [&] {
            const uint64_t last = std::min<uint64_t>(kArticles, next + chunk - 1);
            send("XOVER " + std::to_string(next) + "-" + std::to_string(last) + "\r\n");
            next = last + 1;
            ++commands;
        };
        reader.Line(line);
        send(std::string("GROUP ") + kGroup + "\r\n");
        reader.Line(line);
        commands = bytes = lines = 0;
        sendChunk();
        while (reader.Line(line) && line.compare(0, 3, "224") == 0) {
            const bool more = next <= kArticles;
            if (more)
                sendChunk();
            bytes += reader.Block(lines);
            if (!more)
                break;
        }
        send("QUIT\r\n");
        reader.Line(line);
        close(fd);
        cpu = ProcessCpuSeconds() - cpuBefore;
    }
    state.counters["cpu_s"] = cpu;
    state.counters["lines"] = double(lines);
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_XoverPipelinedFloor)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same range over the argument's number of connections, each taking every n-th
// chunk of 6,000 numbers (about the task's 2 MiB chunks) with one command sent ahead,
// all read as their bytes come: what spreading the ranges over the server's connections
// can reach, each connection's server process building its replies beside the others.
void BM_XoverConnectionsFloor(benchmark::State& state)
{
    const uint16_t port = ServerPortOrSkip(state);
    if (port == 0)
        return;
    constexpr uint64_t kChunk = 6000;
    const size_t count = size_t(state.range(0));
    // One connection: its socket, what it read and has not parsed, and where it is.
    struct Link {
        int fd = -1;
        std::string pending;
        // Status lines still expected before data (greeting, GROUP, commands sent).
        int statusLines = 0;
        bool inBlock = false;
        // The next of its chunks to ask for (numbers from 1; past the end: none left).
        uint64_t next = 0;
        int outstanding = 0;
    };
    size_t bytes = 0, lines = 0, commands = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        std::vector<Link> links(count);
        bytes = lines = commands = 0;
        bool failed = false;
        auto send = [&](Link& link, const std::string& text) {
            if (write(link.fd, text.data(), text.size()) != ssize_t(text.size()))
                failed = true;
        };
        auto sendChunk = [&](Link& link) {
            if (link.next > kArticles)
                return;
            const uint64_t last = std::min<uint64_t>(kArticles, link.next + kChunk - 1);
            char command[64];
            std::snprintf(command, sizeof command, "XOVER %llu-%llu\r\n", (unsigned long long)link.next,
                          (unsigned long long)last);
            send(link, command);
            link.next += kChunk * count;
            ++link.outstanding;
            ++link.statusLines;
            ++commands;
        };
        for (size_t i = 0; i < count; ++i) {
            Link& link = links[i];
            link.fd = ConnectLoopback(port);
            if (link.fd < 0) {
                failed = true;
                break;
            }
            link.next = 1 + kChunk * i;
            // The greeting and the GROUP reply come first.
            link.statusLines = 2;
            char group[128];
            std::snprintf(group, sizeof group, "GROUP %s\r\n", kGroup);
            send(link, group);
            sendChunk(link);
        }
        size_t open = failed ? 0 : count;
        std::vector<pollfd> polls(count);
        std::vector<char> buffer(1 << 16);
        while (open > 0 && !failed) {
            for (size_t i = 0; i < count; ++i)
                polls[i] = pollfd{links[i].fd, short(links[i].outstanding > 0 ? POLLIN : 0), 0};
            if (poll(polls.data(), polls.size(), 60000) <= 0) {
                failed = true;
                break;
            }
            for (size_t i = 0; i < count; ++i) {
                Link& link = links[i];
                if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = read(link.fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    failed = true;
                    break;
                }
                bytes += size_t(n);
                link.pending.append(buffer.data(), size_t(n));
                size_t at = 0;
                for (;;) {
                    const size_t newline = link.pending.find('\n', at);
                    if (newline == std::string::npos)
                        break;
                    const std::string_view line(link.pending.data() + at, newline + 1 - at);
                    at = newline + 1;
                    if (link.inBlock) {
                        if (line == ".\r\n") {
                            link.inBlock = false;
                            if (--link.outstanding == 0)
                                --open;
                        } else {
                            ++lines;
                        }
                    } else if (link.statusLines > 0) {
                        --link.statusLines;
                        // A reply's status line: its data follow, and the next chunk goes ahead.
                        if (line.compare(0, 3, "224") == 0) {
                            link.inBlock = true;
                            sendChunk(link);
                        } else if (link.statusLines < link.outstanding) {
                            failed = true;
                        }
                    }
                }
                link.pending.erase(0, at);
            }
        }
        for (Link& link : links) {
            if (link.fd >= 0) {
                send(link, "QUIT\r\n");
                close(link.fd);
            }
        }
        if (failed || lines != kArticles) {
            state.SkipWithError(("the connections brought " + std::to_string(lines) + " lines").c_str());
            return;
        }
        cpu = ProcessCpuSeconds() - cpuBefore;
    }
    state.counters["cpu_s"] = cpu;
    state.counters["lines"] = double(lines);
    state.counters["commands"] = double(commands);
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_XoverConnectionsFloor)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HeadBlocksWriteFloor(benchmark::State& state)
{
    constexpr size_t kBlock = 2048, kRun = 256 * 1024;
    char pattern[] = "/tmp/pelbo-bench-headblocks-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(pattern) + "/blocks";
    std::vector<char> run(kRun, 0);
    // A head's few hundred bytes at the start of each block, zeros after it.
    for (size_t at = 0; at < kRun; at += kBlock)
        memset(run.data() + at, 'h', 212);
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        for (size_t written = 0; written < kArticles * kBlock; written += kRun)
            if (write(fd, run.data(), std::min(kRun, kArticles * kBlock - written)) <= 0)
                state.SkipWithError("write failed");
        close(fd);
        cpu = ProcessCpuSeconds() - cpuBefore;
    }
    unlink(path.c_str());
    rmdir(pattern);
    state.counters["cpu_s"] = cpu;
    state.counters["MiB"] = double(kArticles * kBlock) / 1048576.0;
}
BENCHMARK(BM_HeadBlocksWriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The XOVER reply's lines (without the status line and the end mark) as nnrpd sends
// them, read once and kept for the work floor; empty with the reason when there is none.
const std::string& CachedXover(std::string& why)
{
    static std::string error;
    static const std::string text = []() -> std::string {
        const uint16_t port = ServerPort(error);
        if (port == 0)
            return {};
        std::string line, all;
        const int fd = StartXover(port, line);
        if (fd < 0) {
            error = line;
            return {};
        }
        LineReader reader(fd);
        while (reader.Line(line) && line != ".\r\n")
            all += line;
        close(fd);
        return all;
    }();
    why = error;
    return text;
}

// The receiving thread's work on one overview line (NUL-terminated, CR LF cut off), in
// plain C: the fields found at their tabs, the date parsed, the subject, Message-ID and
// each reference hashed, the 32-byte index record kept and the head written into its
// 2048-byte block, as the folder's block file keeps it.
struct FloorRecord {
    uint64_t number;
    int32_t date, lines, msgIdHash, subjectHash, parentHash, refCount;
};
static_assert(sizeof(FloorRecord) == 32);

void FloorLine(char* line, size_t length, FloorRecord& record, uint32_t* refHashes, char* block)
{
    char* field[9] = {};
    size_t count = 0;
    for (char *at = line, *end = line + length; count < 9;) {
        field[count++] = at;
        char* tab = static_cast<char*>(memchr(at, '\t', size_t(end - at)));
        if (!tab)
            break;
        *tab = '\0';
        at = tab + 1;
    }
    for (size_t k = count; k < 9; ++k)
        field[k] = line + length;
    record.number = strtoull(field[0], nullptr, 10);
    bool noDate = false;
    record.date = int32_t(ParseRfc822(field[3], &noDate).ToTimeT());
    record.lines = atoi(field[7]);
    const std::string_view texts[2] = {field[1], field[4]};
    int32_t hashes[2];
    HashStringPrimes(texts, 2, hashes);
    record.subjectHash = hashes[0];
    record.msgIdHash = hashes[1];
    int32_t refs = 0;
    for (char* ref = field[5]; *ref;) {
        char* blank = strchr(ref, ' ');
        const size_t n = blank ? size_t(blank - ref) : strlen(ref);
        if (n > 0 && refs < 64)
            refHashes[refs++] = uint32_t(HashStringPrime(ref, n));
        ref += n + (blank ? 1 : 0);
    }
    record.refCount = refs;
    record.parentHash = refs ? int32_t(refHashes[refs - 1]) : 0;
    // The head: subject, author, Message-ID and references, each on a line of its own.
    size_t at = 0;
    for (int k : {1, 2, 4, 5}) {
        const size_t n = std::min(strlen(field[k]), size_t(2047) - at);
        memcpy(block + at, field[k], n);
        at += n;
        if (at < 2047)
            block[at++] = '\n';
    }
    memset(block + at, 0, 2048 - at);
}

void BM_OverviewWorkFloor(benchmark::State& state)
{
    std::string why;
    const std::string& xover = CachedXover(why);
    if (xover.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    constexpr size_t kChunk = 4096, kBlock = 2048, kRun = 256 * 1024;
    char pattern[] = "/tmp/pelbo-bench-overviewfloor-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(pattern) + "/blocks";
    std::vector<FloorRecord> records(kArticles + 16);
    std::vector<char> run(kRun);
    std::vector<char> partial;
    partial.reserve(1 << 16);
    char received[kChunk];
    uint32_t refHashes[64];
    double cpu = 0, user = 0;
    size_t lines = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const double userBefore = benchsupport::ProcessUserSeconds();
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        size_t inRun = 0;
        lines = 0;
        partial.clear();
        auto onLine = [&](char* line, size_t length) {
            while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
                --length;
            line[length] = '\0';
            if (lines >= records.size())
                return;
            FloorLine(line, length, records[lines++], refHashes, run.data() + inRun);
            inRun += kBlock;
            if (inRun == kRun) {
                if (write(fd, run.data(), inRun) != ssize_t(inRun))
                    state.SkipWithError("write failed");
                inRun = 0;
            }
        };
        // As the socket hands it over: 4096 bytes at a time, a line cut at the end of a
        // chunk held until its rest arrives.
        for (size_t offset = 0; offset < xover.size(); offset += kChunk) {
            const size_t n = std::min(kChunk, xover.size() - offset);
            memcpy(received, xover.data() + offset, n);
            char* at = received;
            char* const end = received + n;
            while (at < end) {
                char* newline = static_cast<char*>(memchr(at, '\n', size_t(end - at)));
                if (!newline) {
                    partial.insert(partial.end(), at, end);
                    break;
                }
                if (!partial.empty()) {
                    partial.insert(partial.end(), at, newline + 1);
                    partial.push_back('\0');
                    onLine(partial.data(), partial.size() - 1);
                    partial.clear();
                } else {
                    // The line's terminator is overwritten in place, as the program's
                    // line buffer allows.
                    onLine(at, size_t(newline + 1 - at));
                }
                at = newline + 1;
            }
        }
        if (inRun > 0 && write(fd, run.data(), inRun) != ssize_t(inRun))
            state.SkipWithError("write failed");
        close(fd);
        cpu = ProcessCpuSeconds() - cpuBefore;
        user = benchsupport::ProcessUserSeconds() - userBefore;
    }
    unlink(path.c_str());
    rmdir(pattern);
    benchmark::DoNotOptimize(records.data());
    state.counters["cpu_s"] = cpu;
    state.counters["user_s"] = user;
    state.counters["lines"] = double(lines);
    state.counters["MB"] = double(xover.size()) / 1e6;
}
BENCHMARK(BM_OverviewWorkFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace headersroadbench
