// The whole road of Get New Headers: INN's nnrpd on loopback serves a group of
// 200,000 articles (threads with long References, a few thousand posts in five
// parts), the program's header retrieval task fetches them over the real channel
// into the folder's new-headers buffer of a fresh data directory, and the run ends
// when the folder's list is threaded and sorted. Reported: wall time, the process's
// processor time (user and system of every thread; nnrpd is another process), its
// peak resident memory and the resident bytes each header added.
// Beside it the floors: the same XOVER read over a plain socket, counting bytes, and
// the stored heads' share alone: 200,000 blocks of 2048 bytes (the folder's block
// file keeps each head in one) written in 256 KiB runs, as the store's write batch does;
// and the receiving thread's work in plain C: the same XOVER text, held in memory, cut
// into lines, its fields found, dated, hashed and stored without the task's classes.
//
// The spool is generated once and kept beside the benchmark program
// ("headers-road-spool"; PELBO_HEADERS_ROAD_SPOOL names another place): building it
// and nnrpd's overview takes a minute, a run seconds. tools/headers-road.sh runs this
// beside two other newsreaders on the same server.
#include "articles/ArticleList.h"
#include "articles/ArticleListAccess.h"
#include "base/CritSect.h"
#include "base/Hash.h"
#include "content/Rfc822Date.h"
#include "bench/ProcessTimes.h"
#include "bench/WakingApp.h"
#include "sessions/HeadersTask.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/SessionKinds.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "tasks/TaskMgr.h"
#include "tests/articles/NewsFolderSupport.h"
#include "tests/tasks/SocketTestSupport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>

namespace headersroadbench {

constexpr const char* kGroup = "local.test.group0";
constexpr uint64_t kArticles = 200000;
// Posts in five parts, each part an article of its own.
constexpr uint64_t kMultiPartPosts = 3000;
constexpr int kPartsPerPost = 5;
// Changing what is generated changes this, so that an older spool is built anew.
constexpr const char* kSpoolVersion = "headers-road 3";

std::string SpoolDir()
{
    if (const char* dir = std::getenv("PELBO_HEADERS_ROAD_SPOOL"); dir && *dir)
        return dir;
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::temp_directory_path() : self.parent_path()).string() + "/headers-road-spool";
}

// ---- The generated group ----------------------------------------------------------

const char* const kWords[] = {
    "kernel",  "update",   "question", "about",   "the",      "new",     "release", "problem", "with",
    "network", "drivers",  "printer",  "setup",   "slow",     "startup", "after",   "upgrade", "best",
    "way",     "to",       "configure", "backup", "strategy", "for",     "home",    "server",  "old",
    "laptop",  "battery",  "life",     "compiler", "warnings", "library", "version", "mismatch", "audio",
    "crackles", "under",   "load",     "video",   "tearing",  "wayland", "fonts",   "look",    "blurry",
    "mail",    "filters",  "stopped",  "working", "since",    "monday",  "cheap",   "disk",    "recommendations"};
const char* const kFirst[] = {"Anna", "Bert", "Carla", "Dieter", "Eva", "Frank", "Greta", "Hans", "Ines", "Jan",
                              "Karin", "Lutz", "Maria", "Nils", "Olga", "Paul", "Rita", "Sven", "Tina", "Uwe"};
const char* const kLast[] = {"Berg", "Hoffmann", "Keller", "Lange", "Maier", "Neumann", "Otto", "Peters",
                             "Richter", "Schulz", "Vogel", "Wagner", "Winter", "Zimmermann"};

std::string DateField(time_t seconds)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm tm {};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// The articles, numbered from 1: a third start threads, the rest answer an article of
// the last few thousand and carry its References (the last seven) and its Message-ID;
// the multi-part posts come in runs of their five parts. Dated over the last six days.
std::vector<std::pair<uint64_t, std::string>> MakeArticles()
{
    std::mt19937 random(20261215);
    struct Info {
        std::string subject, msgId, references;
    };
    std::vector<Info> info;
    info.reserve(kArticles);
    std::vector<std::pair<uint64_t, std::string>> articles;
    articles.reserve(kArticles);
    const time_t first = time(nullptr) - 6 * 86400;
    const uint64_t partEvery = kArticles / kMultiPartPosts;
    uint64_t posts = 0;
    int part = 0;
    std::string postName;
    for (uint64_t n = 1; n <= kArticles; ++n) {
        Info me;
        char id[96];
        std::snprintf(id, sizeof id, "<part%" PRIu64 ".%08" PRIx32 ".%u@reader%u.eu-west.news-service-example.net>", n,
                      uint32_t(random()), unsigned(random() % 100000), unsigned(random() % 40));
        me.msgId = id;
        if (part == 0 && posts < kMultiPartPosts && n % partEvery == 0 && n + kPartsPerPost <= kArticles) {
            char name[96];
            std::snprintf(name, sizeof name, "Holiday pictures %04" PRIu64 " - \"album%04" PRIu64 ".rar\" yEnc", posts,
                          posts);
            postName = name;
            part = 1;
            ++posts;
        }
        if (part > 0) {
            me.subject = postName + " (" + std::to_string(part) + "/" + std::to_string(kPartsPerPost) + ")";
            part = part == kPartsPerPost ? 0 : part + 1;
        } else if (info.empty() || random() % 3 == 0) {
            int words = 3 + int(random() % 6);
            for (int w = 0; w < words; ++w) {
                me.subject += w ? " " : "";
                me.subject += kWords[random() % std::size(kWords)];
            }
            me.subject[0] = char(toupper(static_cast<unsigned char>(me.subject[0])));
        } else {
            const Info& parent = info[info.size() - 1 - random() % std::min<size_t>(info.size(), 4000)];
            me.subject = parent.subject.compare(0, 4, "Re: ") == 0 ? parent.subject : "Re: " + parent.subject;
            // A thread of many levels keeps only its last references, as newsreaders trim them.
            std::vector<std::string> refs;
            for (size_t at = 0; at < parent.references.size();) {
                size_t end = parent.references.find(' ', at);
                refs.push_back(parent.references.substr(at, end == std::string::npos ? std::string::npos : end - at));
                at = end == std::string::npos ? parent.references.size() : end + 1;
            }
            refs.push_back(parent.msgId);
            if (refs.size() > 7)
                refs.erase(refs.begin() + 1, refs.end() - 6);
            for (const std::string& ref : refs)
                me.references += (me.references.empty() ? "" : " ") + ref;
        }
        const char* firstName = kFirst[random() % std::size(kFirst)];
        const char* lastName = kLast[random() % std::size(kLast)];
        std::string from = std::string(firstName) + " " + lastName + " <" + firstName + "." + lastName +
                           std::to_string(random() % 1000) + "@mail.provider-example.org>";
        const int lines = 2 + int(random() % 12);
        std::string text = "Path: pelbo.test!not-for-mail\nFrom: " + from + "\nNewsgroups: " + kGroup +
                           "\nSubject: " + me.subject +
                           "\nDate: " + DateField(first + time_t(n * 6 * 86400 / kArticles)) +
                           "\nMessage-ID: " + me.msgId + "\n";
        if (!me.references.empty())
            text += "References: " + me.references + "\n";
        text += "Lines: " + std::to_string(lines) + "\n\n";
        for (int l = 0; l < lines; ++l)
            text += "Some text of the article, line " + std::to_string(l) + ".\n";
        articles.emplace_back(n, std::move(text));
        info.push_back(std::move(me));
    }
    return articles;
}

// Builds the spool in a child process (its memory is not the benchmark's), once.
bool EnsureSpool(const std::string& dir, std::string& why)
{
    const std::string marker = dir + "/ready";
    {
        std::ifstream in(marker);
        std::string version;
        if (std::getline(in, version) && version == kSpoolVersion)
            return true;
    }
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    std::filesystem::create_directories(dir + "/nnrpd", error);
    if (error) {
        why = "cannot make " + dir;
        return false;
    }
    std::fprintf(stderr, "Building the news server's spool of %" PRIu64 " articles in %s (once)...\n", kArticles,
                 dir.c_str());
    pid_t child = fork();
    if (child == 0) {
        try {
            sockettest::NnrpdServer server;
            sockettest::NnrpdServer::Options options;
            options.dir = dir + "/nnrpd";
            server.Start(options);
            server.StoreArticles(kGroup, MakeArticles());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "building the spool failed";
        return false;
    }
    std::ofstream(marker) << kSpoolVersion << "\n";
    return true;
}

// The port of the server for the whole program run: nnrpd on the kept spool, or one
// already running on it at PELBO_HEADERS_ROAD_PORT (the comparison script's, which
// the other newsreaders use too); 0 with the reason when there is none.
uint16_t ServerPort(std::string& why)
{
    static std::string error;
    static uint16_t port = []() -> uint16_t {
        if (!sockettest::NnrpdServer::IsInstalled()) {
            error = "INN2's nnrpd is not installed (Debian package inn2)";
            return 0;
        }
        const std::string dir = SpoolDir();
        if (!EnsureSpool(dir, error))
            return 0;
        if (const char* given = std::getenv("PELBO_HEADERS_ROAD_PORT"); given && *given)
            return uint16_t(std::atoi(given));
        static sockettest::NnrpdServer server;
        sockettest::NnrpdServer::Options options;
        options.dir = dir + "/nnrpd";
        try {
            server.Start(options);
        } catch (const std::exception& e) {
            error = e.what();
            return 0;
        }
        return server.Port();
    }();
    why = error;
    return port;
}

// ---- Measuring ----------------------------------------------------------------------

using benchsupport::ProcessCpuSeconds;

double PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

// The peak resident size since the last ResetPeakResident (VmHWM).
double PeakResidentSinceReset()
{
    double kib = 0;
    if (FILE* file = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file))
            if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1)
                break;
        std::fclose(file);
    }
    return kib * 1024.0;
}

// The peak starts again from the resident size now.
void ResetPeakResident()
{
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// ---- The program's side ---------------------------------------------------------------

using benchsupport::WakingApp;

// What the program sets up before a header retrieval, in a fresh data directory: the
// server list with nnrpd as news server 1, the article lists as the tasks' buffer, the
// task manager.
class Program {
public:
    static Program& Get(uint16_t port)
    {
        static Program program(port);
        return program;
    }
    // The UI thread's part of the work as the program's event loop runs it: asleep
    // until something is posted to it (a loop that polls would charge its own
    // wake-ups to the run); what ends without a last event is seen within 20 ms.
    static void PumpUntil(const std::function<bool()>& done)
    {
        while (!benchsupport::PumpUntil(done, 60000)) {
        }
    }

private:
    explicit Program(uint16_t port)
    {
        char pattern[] = "/tmp/pelbo-bench-headersroad-XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "";
        SetHomeDirectory(m_dir + "/");
        InstallServerLists();
        NewsServers servers;
        NewsServer server = servers.CreateServer("nnrpd", "127.0.0.1", false, 0, "", false, "");
        server.SetPort(true, port);
        NewsServerMgrX::ReplaceServers(servers);
        RegisterSessionKinds();
        InstallArticleLists();
        GetFolderMgr()->MarkLoaded();
        StartTaskMgr();
    }
    ~Program()
    {
        StopTaskMgr();
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        UninstallArticleLists();
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

    // The application object is given before the toolkit starts (which would make one).
    struct AppGiven {
        AppGiven() { wxAppConsole::SetInstance(new WakingApp); }
    } m_app;
    wxInitializer m_wx;
    std::string m_dir;
};

// A new folder of the group, its list open and planned on the server.
std::unique_ptr<ArticleListView> OpenGroupFolder(FolderId folder)
{
    {
        FolderRec rec;
        rec.id = folder;
        rec.name = kGroup;
        rec.state = FOLDER_LOADED;
        CritSectLock lock(GetFolderMgr()->GetLock());
        GetFolderMgr()->InsertRecord(rec);
    }
    auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
    newsfoldertest::PlanGroupOnServer1(*view->GetArticleList(), kGroup, false);
    return view;
}

void BM_GetNewHeaders200k(benchmark::State& state)
{
    std::string why;
    const uint16_t port = ServerPort(why);
    if (port == 0) {
        state.SkipWithError(why.c_str());
        return;
    }
    Program::Get(port);
    // Arg 1: the whole range in one command, as before the chunks.
    if (state.range(0) == 1)
        HeadersTask::SetChunkSizesForTest(uint64_t(1) << 40, uint64_t(1) << 40);
    if (const char* sizes = std::getenv("PELBO_BENCH_CHUNKS"); sizes && state.range(0) == 0) {
        unsigned long long first = 0, most = 0;
        if (std::sscanf(sizes, "%llu,%llu", &first, &most) == 2)
            HeadersTask::SetChunkSizesForTest(first, most);
    }
    static FolderId nextFolder = 0x40;
    double cpu = 0, user = 0, perHeader = 0, peakPerHeader = 0;
    int32_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder of the group each round: fresh files, nothing cached.
        const FolderId folder = nextFolder++;
        auto view = OpenGroupFolder(folder);
        ArticleList& list = *view->GetArticleList();
        const double residentBefore = ResidentBytes();
        ResetPeakResident();
        const double cpuBefore = ProcessCpuSeconds();
        const double userBefore = benchsupport::ProcessUserSeconds();
        state.ResumeTiming();

        QueueTask(new HeadersTask(HeadersTask::OrderOf(folder), folder, RK_NewHeaders, 0));
        Program::PumpUntil([&] { return !HasHeadersTask(folder) && !list.IsUpdating(); });
        // The list as the window shows it: threaded and sorted, every row placed.
        rows = list.GetRowCount();
        if (rows > 0)
            benchmark::DoNotOptimize(list.GetRow(rows - 1, true));

        state.PauseTiming();
        cpu = ProcessCpuSeconds() - cpuBefore;
        user = benchsupport::ProcessUserSeconds() - userBefore;
        perHeader = (ResidentBytes() - residentBefore) / double(kArticles);
        peakPerHeader = (PeakResidentSinceReset() - residentBefore) / double(kArticles);
        if (uint64_t(rows) != kArticles)
            state.SkipWithError(("the list holds " + std::to_string(rows) + " rows").c_str());
        view.reset();
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu;
    state.counters["user_s"] = user;
    state.counters["peak_rss_MiB"] = PeakResidentBytes() / 1048576.0;
    state.counters["resident_B/header"] = perHeader;
    // The peak above the resident size before the run, per header.
    state.counters["peak_B/header"] = peakPerHeader;
    state.counters["rows"] = rows;
    HeadersTask::SetChunkSizesForTest(HeadersTask::kFirstChunk, HeadersTask::kMaxChunk);
}
BENCHMARK(BM_GetNewHeaders200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The fetched folder closed and opened again, then sorted as the user picks an order:
// flat by date (51), by subject (49) or by author (50), each from the threaded order
// (60) it had before it was closed. Timed: the reopen and the sort; open_ms is the
// reopen's share. The folder is fetched once per run (untimed).
void BM_ReopenSort200k(benchmark::State& state)
{
    std::string why;
    const uint16_t port = ServerPort(why);
    if (port == 0) {
        state.SkipWithError(why.c_str());
        return;
    }
    Program::Get(port);
    static const FolderId folder = [] {
        const FolderId id = 0x3F;
        auto view = OpenGroupFolder(id);
        ArticleList& list = *view->GetArticleList();
        QueueTask(new HeadersTask(HeadersTask::OrderOf(id), id, RK_NewHeaders, 0));
        Program::PumpUntil([&] { return !HasHeadersTask(id) && !list.IsUpdating(); });
        return id;
    }();
    const int32_t code = int32_t(state.range(0));
    double openMs = 0, cpu = 0;
    int32_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
            view->GetArticleList()->Resort(60, -1);
        }
        state.ResumeTiming();
        const double cpuBefore = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
        ArticleList& list = *view->GetArticleList();
        rows = list.GetRowCount();
        const auto t1 = std::chrono::steady_clock::now();
        list.Resort(code, -1);
        benchmark::DoNotOptimize(list.GetRow(rows - 1, true));
        openMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        cpu = ProcessCpuSeconds() - cpuBefore;
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = openMs;
    state.counters["cpu_s"] = cpu;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ReopenSort200k)->Arg(51)->Arg(49)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- The floor ----------------------------------------------------------------------

// Reads one response line (up to LF) from the socket through a buffer.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) {}
    bool Line(std::string& line)
    {
        line.clear();
        for (;;) {
            if (m_at == m_end) {
                ssize_t n = read(m_fd, m_buffer, sizeof m_buffer);
                if (n <= 0)
                    return false;
                m_at = m_buffer;
                m_end = m_buffer + n;
            }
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
            if (m_at == m_end) {
                ssize_t n = read(m_fd, m_buffer, sizeof m_buffer);
                if (n <= 0)
                    return bytes;
                m_at = m_buffer;
                m_end = m_buffer + n;
            }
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
    int m_fd;
    char m_buffer[1 << 16];
    char* m_at = m_buffer;
    char* m_end = m_buffer;
};

// Connects to nnrpd on loopback and asks for the group's whole overview: the
// connection, its next byte the reply's first line; -1 with the reason in `why`.
// Reads the greeting and the two status lines byte by byte, so that nothing of the
// reply is taken before the caller's reader.
int StartXover(uint16_t port, std::string& why)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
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
    std::string why;
    const uint16_t port = ServerPort(why);
    if (port == 0) {
        state.SkipWithError(why.c_str());
        return;
    }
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
    std::string why;
    const uint16_t port = ServerPort(why);
    if (port == 0) {
        state.SkipWithError(why.c_str());
        return;
    }
    const uint64_t chunk = uint64_t(state.range(0));
    size_t bytes = 0, lines = 0, commands = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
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
