// 50 images fetched by GetImagesTask from nginx on loopback over one kept-alive
// connection, from the task's start to the results on the UI thread (skipped when
// nginx, Debian package nginx, is not installed).
#include "sessions/GetImages.h"
#include "sessions/HttpServerProps.h"
#include "tasks/TaskMgr.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/init.h>

// Writes 50 small files, starts nginx on a free loopback port and lets GetImagesTask fetch them
// all in each pass. The results come back as a document change to a CountView, which can happen
// only while the benchmark handles pending events. So wxWidgets and the task manager are up before
// the first pass, and the task manager is stopped before nginx is ended and the folder removed.
extern char** environ;

namespace getimagesbench {

constexpr int kImages = 50;
constexpr uint32_t kBenchDocKind = 9141;

// Gives the benchmark's views a document kind of their own with an empty document, as they need
// only the change notice.
class BenchEntry : public DocIndexEntry {
public:
    BenchEntry() : DocIndexEntry(kBenchDocKind) {}
    Document* CreateDocument(const DocKey&) override { return new Doc; }

private:
    class Doc : public Document {};
};
BenchEntry g_entry;

class CountView : public View {
public:
    explicit CountView(uint32_t n) : View(DocKey(kBenchDocKind, 0, n)) {}
    void OnDocChange(int32_t hint, int32_t, intptr_t data) override
    {
        // Only with this hint is data read as a pointer to the task's message, so the test must
        // come before the cast. An image without bytes is not counted.
        if (hint == GetImagesTask::kHint) {
            for (const ImageResult& r : reinterpret_cast<ProcessImagesTaskMsg*>(data)->GetResults())
                images += r.size > 0;
            done = true;
        }
    }
    bool done = false;
    int images = 0;
};

// Binds to port 0, so the system picks a free port, reads the number back and closes the socket so
// that nginx can take it.
uint16_t FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    close(fd);
    return ntohs(sa.sin_port);
}

// A trial connection, used to find out when nginx has begun to listen.
bool Accepts(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

} // namespace getimagesbench

using namespace getimagesbench;

static void BM_FiftyImagesKeptAlive(benchmark::State& state)
{
    if (access("/usr/sbin/nginx", X_OK) != 0) {
        state.SkipWithError("nginx is not installed (Debian package nginx)");
        return;
    }
    char pattern[] = "/tmp/pelbo-bench-images-XXXXXX";
    std::string dir = mkdtemp(pattern) ? pattern : "";
    if (dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::filesystem::create_directories(dir + "/www");
    std::string image(20000, 'i');
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // nginx starts.
    for (int i = 0; i < kImages; ++i)
        std::ofstream(dir + "/www/" + std::to_string(i) + ".gif") << image;
    uint16_t port = FreePort();
    // Without daemon and master process, nginx stays the very process that was spawned, so the
    // signal and the wait at the end reach it. The 10,000 requests allowed on a connection are far
    // above the 250 of five passes, so nginx does not close it for that reason.
    std::ofstream(dir + "/nginx.conf") << "daemon off;\nmaster_process off;\npid " << dir << "/nginx.pid;\n"
                                       << "error_log " << dir << "/error.log;\nevents {}\nhttp {\n access_log off;\n"
                                       << " types { image/gif gif; }\n keepalive_requests 10000;\n"
                                       << " server { listen 127.0.0.1:" << port << "; root " << dir << "/www; }\n}\n";
    std::string conf = dir + "/nginx.conf";
    const char* argv[] = {"/usr/sbin/nginx", "-p", dir.c_str(), "-c", conf.c_str(), nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ);
    // Waits about five seconds at most for nginx to listen.
    for (int i = 0; i < 500 && !Accepts(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    wxInitializer wx;
    RegisterHttpServerKinds();
    StartTaskMgr();
    uint32_t number = 0;
    for (auto _ : state) {
        std::set<std::string> urls;
        for (int i = 0; i < kImages; ++i)
            urls.insert("http://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(i) + ".gif");
        // A new number for each pass gives each view its own key.
        CountView view(++number);
        GetImagesTask::Start(view.GetDocKey(), number, urls);
        // Polls without sleeping, so no wait of its own is added to the time.
        while (!view.done)
            wxAppConsole::GetInstance()->ProcessPendingEvents();
        if (view.images != kImages)
            state.SkipWithError("not every image came");
    }
    StopTaskMgr();
    // Handles what the tasks had still posted, while wxWidgets is up.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
}
// Real time, because the work is done largely outside this thread and in nginx.
BENCHMARK(BM_FiftyImagesKeptAlive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
