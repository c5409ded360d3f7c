// The generated group of the header road benchmarks (see HeadersRoadBench.cpp) and the
// news server that serves it from a spool built once and kept beside the benchmark
// program ("headers-road-spool"; PELBO_HEADERS_ROAD_SPOOL names another place).
#include "bench/articles/HeadersRoadSpool.h"

#include "tests/tasks/SocketTestSupport.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace headersroadbench {

// Posts in five parts, each part an article of its own.
constexpr uint64_t kMultiPartPosts = 3000;
// With 3000 posts this makes 15,000 of the 200,000 articles parts of a multi-part post.
constexpr int kPartsPerPost = 5;
// Changing what is generated changes this, so that an older spool is built anew.
constexpr const char* kSpoolVersion = "headers-road 3";

// An empty variable counts as unset. Taking the place from the program's own path keeps the spool
// the same whatever the working directory; the temporary directory stands in when the link cannot
// be read.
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

// Formats the time in UTC, matching the fixed +0000, with English names from its own tables so
// that the locale has no say.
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
    // The fixed seed gives a rebuilt spool the same random sequence; the dates still move with the
    // clock.
    std::mt19937 random(20261215);
    // What a later reply needs of its parent. Article n ends up at index n - 1.
    struct Info {
        std::string subject, msgId, references;
    };
    std::vector<Info> info;
    info.reserve(kArticles);
    std::vector<std::pair<uint64_t, std::string>> articles;
    articles.reserve(kArticles);
    const time_t first = time(nullptr) - 6 * 86400;
    // 200000 / 3000 gives 66, so posts start at 66, 132 and so on up to 198000, and all 3000 find
    // room.
    const uint64_t partEvery = kArticles / kMultiPartPosts;
    uint64_t posts = 0;
    int part = 0;
    std::string postName;
    for (uint64_t n = 1; n <= kArticles; ++n) {
        Info me;
        char id[96];
        // The article number keeps each Message-ID unique even if the random parts repeat.
        std::snprintf(id, sizeof id, "<part%" PRIu64 ".%08" PRIx32 ".%u@reader%u.eu-west.news-service-example.net>", n,
                      uint32_t(random()), unsigned(random() % 100000), unsigned(random() % 40));
        me.msgId = id;
        // A run starts only when none is open and its five parts still fit before the last
        // article, so no post is left incomplete.
        if (part == 0 && posts < kMultiPartPosts && n % partEvery == 0 && n + kPartsPerPost <= kArticles) {
            char name[96];
            std::snprintf(name, sizeof name, "Holiday pictures %04" PRIu64 " - \"album%04" PRIu64 ".rar\" yEnc", posts,
                          posts);
            postName = name;
            part = 1;
            ++posts;
        }
        // Parts of one post share the name and differ in the counter, (1/5) to (5/5). They take no
        // references, and after the fifth part the state returns to 0.
        if (part > 0) {
            me.subject = postName + " (" + std::to_string(part) + "/" + std::to_string(kPartsPerPost) + ")";
            part = part == kPartsPerPost ? 0 : part + 1;
        } else if (info.empty() || random() % 3 == 0) {
            // Three to eight words. The first article always starts a thread or a post, as there
            // is nothing yet to answer.
            int words = 3 + int(random() % 6);
            for (int w = 0; w < words; ++w) {
                me.subject += w ? " " : "";
                me.subject += kWords[random() % std::size(kWords)];
            }
            me.subject[0] = char(toupper(static_cast<unsigned char>(me.subject[0])));
        } else {
            // Picks one of the last 4000 articles, or of all while there are fewer: with 10 stored
            // the index runs from 9 down to 0. The reference stays valid because info grows only
            // at the end of the pass.
            const Info& parent = info[info.size() - 1 - random() % std::min<size_t>(info.size(), 4000)];
            // The prefix is added once, so a deep reply still has a single "Re: ".
            me.subject = parent.subject.compare(0, 4, "Re: ") == 0 ? parent.subject : "Re: " + parent.subject;
            // A thread of many levels keeps only its last references, as newsreaders trim them.
            std::vector<std::string> refs;
            for (size_t at = 0; at < parent.references.size();) {
                size_t end = parent.references.find(' ', at);
                refs.push_back(parent.references.substr(at, end == std::string::npos ? std::string::npos : end - at));
                at = end == std::string::npos ? parent.references.size() : end + 1;
            }
            // The direct parent goes last, after its own ancestors from oldest to newest.
            refs.push_back(parent.msgId);
            // Keeps the first reference, the oldest ancestor, and the last six. With eight entries
            // just the second is erased, leaving seven.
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
        // In the date the multiplication comes before the division, or the whole-number result
        // would lose the fraction: each article is about 2.6 seconds after the one before, and the
        // last is dated at the time of the build. The 64-bit n holds the product, which exceeds 32
        // bits.
        std::string text = "Path: pelbo.test!not-for-mail\nFrom: " + from + "\nNewsgroups: " + kGroup +
                           "\nSubject: " + me.subject +
                           "\nDate: " + DateField(first + time_t(n * 6 * 86400 / kArticles)) +
                           "\nMessage-ID: " + me.msgId + "\n";
        if (!me.references.empty())
            text += "References: " + me.references + "\n";
        // The second newline makes the empty line that ends the headers.
        text += "Lines: " + std::to_string(lines) + "\n\n";
        for (int l = 0; l < lines; ++l)
            text += "Some text of the article, line " + std::to_string(l) + ".\n";
        articles.emplace_back(n, std::move(text));
        // Moved last, since the text above is built from these fields.
        info.push_back(std::move(me));
    }
    return articles;
}

// Builds the spool in a child process (its memory is not the benchmark's), once.
bool EnsureSpool(const std::string& dir, std::string& why)
{
    // The marker is written after the build has succeeded, so a build broken off halfway leaves
    // none and the next run starts over.
    const std::string marker = dir + "/ready";
    {
        std::ifstream in(marker);
        std::string version;
        if (std::getline(in, version) && version == kSpoolVersion)
            return true;
    }
    std::error_code error;
    // The whole directory goes, so a place named by the variable must hold nothing but the spool.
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
        // _exit skips the exit handlers and static destructors copied from the parent. The server
        // is already destroyed here, as its scope ended with the try block.
        _exit(0);
    }
    int status = -1;
    // A failed fork is tested first, because waitpid with -1 would wait for any child. A child
    // ended by a signal counts as a failure too.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "building the spool failed";
        return false;
    }
    std::ofstream(marker) << kSpoolVersion << "\n";
    return true;
}

uint16_t ServerPort(std::string& why)
{
    // Declared before the port, whose initializer writes the reason here. That initializer runs
    // once, so later calls get the same port or the same reason and a failure is not tried again.
    static std::string error;
    static uint16_t port = []() -> uint16_t {
        if (!sockettest::NnrpdServer::IsInstalled()) {
            error = "INN2's nnrpd is not installed (Debian package inn2)";
            return 0;
        }
        const std::string dir = SpoolDir();
        // The spool is checked, and built if needed, even when a running server's port is given.
        if (!EnsureSpool(dir, error))
            return 0;
        if (const char* given = std::getenv("PELBO_HEADERS_ROAD_PORT"); given && *given)
            return uint16_t(std::atoi(given));
        // Static so that the server outlives this lambda and keeps serving until the program ends.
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

// Skipping marks the state but does not leave the benchmark function, so the caller must test for
// 0 and return.
uint16_t ServerPortOrSkip(benchmark::State& state)
{
    std::string why;
    const uint16_t port = ServerPort(why);
    if (port == 0)
        state.SkipWithError(why.c_str());
    return port;
}

} // namespace headersroadbench
