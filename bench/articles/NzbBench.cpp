// A 50 MB NZB file of 2,000 files and 100,000 segments: its parse into the import's
// entries (with the peak memory of the process while it runs), the rows of its entries
// added to a folder, and beside them the floor: the same bytes read by libxml2 into a
// tree and walked in a few lines of plain C.
#include "articles/ArticleList.h"
#include "articles/nzb/NzbFile.h"
#include "bench/articles/BenchHome.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nzbbench {

constexpr int kFiles = 2000;
constexpr int kSegmentsPerFile = 50;
constexpr FolderId kFirstFolder = 0x6B0000;

// Message-IDs as long as posting tools make them, so that the file reaches 50 MB.
const std::string& NzbText()
{
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\r\n";
        out.reserve(52u << 20);
        const std::string pad(440, 'x');
        char line[1024];
        for (int f = 0; f < kFiles; ++f) {
            snprintf(line, sizeof line,
                     "\t<file poster=\"Poster %d &lt;poster%d@example.com&gt;\" date=\"%d\" subject=\"[%d/%d] - "
                     "&quot;holiday.film.part%03d.rar&quot; yEnc (1/%d)\">\r\n\t\t<groups>\r\n"
                     "\t\t\t<group>alt.binaries.test</group>\r\n\t\t\t<group>alt.binaries.other</group>\r\n"
                     "\t\t</groups>\r\n\t\t<segments>\r\n",
                     f % 7, f % 7, 1700000000 + f, f + 1, kFiles, f, kSegmentsPerFile);
            out += line;
            for (int s = 1; s <= kSegmentsPerFile; ++s) {
                snprintf(line, sizeof line,
                         "\t\t\t<segment bytes=\"%d\" number=\"%d\">part%dof%d.%s.%d@news.example.com</segment>\r\n",
                         396000 + s, s, s, kSegmentsPerFile, pad.c_str(), f);
                out += line;
            }
            out += "\t\t</segments>\r\n\t</file>\r\n";
        }
        out += "</nzb>\r\n";
        return out;
    }();
    return text;
}

// A figure of /proc/self/status in kB: "VmHWM:" the peak, "VmRSS:" the present.
long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return strtol(line.c_str() + strlen(key), nullptr, 10);
    return 0;
}

// The parse and walk of the file into entries, once; peakKb (when given) gets the
// process's resident memory while the document and the entries are both held (the
// kernel raises its high-water mark only when memory is given back, so the present
// figure counts too).
size_t ParseFile(const std::string& path, size_t& segments, long* peakKb = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    NzbDocument document = ParseNzbStream(in, nullptr);
    NzbImportData data;
    const size_t entries = data.ReadEntries(document.get(), nullptr, 0);
    segments = 0;
    for (const NzbFileEntry& entry : data.Entries())
        segments += entry.segments.size();
    if (peakKb)
        *peakKb = std::max(StatusKb("VmHWM:"), StatusKb("VmRSS:"));
    return entries;
}

// The memory a parse takes at its peak, measured in a child process of its own: the
// growth of its resident memory from the start of the parse to its high-water mark.
long PeakGrowthKb(const std::string& path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // What the parent's earlier runs freed is given back first: the parse may not
        // hide in memory that is resident already.
        malloc_trim(0);
        const long before = StatusKb("VmRSS:");
        size_t segments = 0;
        long peak = 0;
        ParseFile(path, segments, &peak);
        const long growth = peak - before;
        (void)!write(fds[1], &growth, sizeof growth);
        _exit(0);
    }
    close(fds[1]);
    long growth = -1;
    if (read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return growth;
}

void BM_NzbParse(benchmark::State& state)
{
    UseBenchHome();
    const std::string path = HomePath("big.nzb");
    {
        std::ofstream out(path, std::ios::binary);
        out << NzbText();
    }
    size_t entries = 0, segments = 0;
    for (auto _ : state)
        entries = ParseFile(path, segments);
    if (entries != size_t(kFiles) || segments != size_t(kFiles) * kSegmentsPerFile)
        state.SkipWithError("wrong entries");
    state.counters["MB"] = double(NzbText().size()) / (1 << 20);
    state.counters["peak/size"] = double(PeakGrowthKb(path)) * 1024 / double(NzbText().size());
}
BENCHMARK(BM_NzbParse)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: libxml2 reads the same bytes into a tree, and a plain loop counts the
// segments and sums their sizes.
void BM_NzbParseFloor(benchmark::State& state)
{
    const std::string& text = NzbText();
    size_t segments = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        segments = 0;
        unsigned long long bytes = 0;
        for (xmlNodePtr file = xmlDocGetRootElement(doc)->children; file; file = file->next)
            for (xmlNodePtr part = file->children; part; part = part->next)
                if (strcmp(reinterpret_cast<const char*>(part->name), "segments") == 0)
                    for (xmlNodePtr segment = part->children; segment; segment = segment->next) {
                        xmlChar* value = xmlGetProp(segment, reinterpret_cast<const xmlChar*>("bytes"));
                        bytes += strtoull(reinterpret_cast<const char*>(value), nullptr, 10);
                        xmlFree(value);
                        ++segments;
                    }
        benchmark::DoNotOptimize(bytes);
        xmlFreeDoc(doc);
    }
    if (segments != size_t(kFiles) * kSegmentsPerFile)
        state.SkipWithError("wrong segments");
}
BENCHMARK(BM_NzbParseFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 2,000 entries added as rows of a new folder, in one append batch as the import
// adds them.
void BM_NzbAddRows(benchmark::State& state)
{
    UseBenchHome();
    std::istringstream in(NzbText());
    NzbDocument document = ParseNzbStream(in, nullptr);
    NzbImportData data;
    data.ReadEntries(document.get(), nullptr, 0);
    document.reset();
    FolderMgrX* mgr = GetFolderMgr();
    mgr->MarkLoaded();
    FolderId folder = kFirstFolder;
    int32_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++folder;
        FolderRec rec;
        rec.id = folder;
        rec.name = "nzb" + std::to_string(folder);
        rec.state = FOLDER_LOADED;
        {
            CritSectLock lock(mgr->GetLock());
            mgr->InsertRecord(rec);
        }
        auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
        ArticleList& list = *view->GetArticleList();
        state.ResumeTiming();
        list.BeginAppends();
        for (const NzbFileEntry& entry : data.Entries())
            list.AddNzbMessage(entry.subject, entry.poster, entry.date, entry.totalBytes,
                               uint32_t(entry.highestNumber), entry.segments, false);
        list.EndAppends();
        rows = list.GetRowCount();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    if (rows != kFiles)
        state.SkipWithError("wrong rows");
}
BENCHMARK(BM_NzbAddRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace nzbbench
