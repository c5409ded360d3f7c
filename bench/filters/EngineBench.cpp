// The filter engine's main roads: a Usenet run over many headers, a mail run over
// messages of thirty fields, loading a large set (with and without its word index),
// adding filters one by one, and building a window's list; with a plain C floor of
// the Usenet run.
#include "filters/FilterEngine.h"
#include "filters/FilterFiles.h"
#include "filters/FilterLanguage.h"
#include "bench/filters/FilterBenchSupport.h"

#include "base/UiStrings.h"
#include "content/MsgFields.h"
#include "settings/ProgramPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace enginebench {

using filterbench::Keywords;

// A fresh data directory for one benchmark, removed afterwards.
class Home {
public:
    Home() : m_previous(HomePath())
    {
        char dir[] = "/tmp/enginebenchXXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        m_dir = dir;
        SetHomeDirectory(m_dir + "/");
    }
    ~Home()
    {
        SetHomeDirectory(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }

private:
    std::string m_previous;
    std::string m_dir;
};

class NoWords : public FILTParser::Iterator {
public:
    void Word(const char*, bool) override {}
};

// Writes a set of filters straight into its files, without a word index (the engine
// rebuilds it when it loads the set).
void WriteSet(int type, const std::vector<std::string>& texts, bool scopeAlways = false)
{
    const FilterFileNames& names = GetFilterFileNames(type);
    FilterDatFile file(FilterFilePath(names.texts));
    std::vector<FilterRec> records;
    records.reserve(texts.size());
    const int32_t today = FilterToday();
    for (size_t i = 0; i < texts.size(); ++i) {
        MsgFilter f;
        f.text = texts[i];
        f.priority = int(i % 1000);
        f.action = 3 + int(i % 3);
        NoWords none;
        const bool noIndexWords = FILTParser(type, texts[i]).CollectWords(none);
        if (scopeAlways && noIndexWords) {
            // Each limited to a group of its own.
            f.scope = 1;
            f.folder = FilterFolderId(1000 + i);
        }
        records.push_back(FilterRec::FromMsgFilter(type, f, file.WriteText(0, texts[i]), today, noIndexWords));
    }
    file.Sync();
    RewriteFilterIndex(type, records);
}

// 10,000 Usenet filters on 2,000 subject and author words (five filters a word),
// 2 % of them without index words.
std::vector<std::string> UsenetTexts(int n)
{
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        if (i % 50 == 0)
            texts.push_back("[" + std::to_string(5000 + i) + ", *]");
        else if (i % 2)
            texts.push_back("subject: w" + std::to_string(i % 2000));
        else
            texts.push_back("author: name" + std::to_string(i % 2000) + " & !subject: never");
    }
    return texts;
}

struct Header {
    std::string subject, author;
};

std::vector<Header> Headers(int n)
{
    std::vector<Header> headers;
    unsigned r = 7;
    auto next = [&] {
        r = r * 1103515245u + 12345u;
        return (r >> 8) % 20000;
    };
    for (int i = 0; i < n; ++i) {
        Header h;
        h.subject = "Re: w" + std::to_string(next()) + " about w" + std::to_string(next()) + " and w" +
                    std::to_string(next()) + " w" + std::to_string(next());
        h.author = "Name" + std::to_string(next()) + " <user" + std::to_string(i) + "@example.com>";
        headers.push_back(h);
    }
    return headers;
}

// Arg 0: the filters without index words apply to every group; 1: each to one group
// of its own, the run being for another group.
void UsenetRun(benchmark::State& state)
{
    Keywords keywords;
    Home home;
    const bool scoped = state.range(0) != 0;
    WriteSet(FILTER_SET_USENET, UsenetTexts(10000), scoped);
    MsgFiltersX x(FILTER_SET_USENET);
    AlwaysList always;
    const FilterFolderId folder = scoped ? 77 : 0;
    x.FillAlwaysList(always, folder);
    const std::vector<Header> headers = Headers(100000);
    size_t i = 0;
    int64_t decided = 0;
    for (auto _ : state) {
        const Header& h = headers[i++ % headers.size()];
        decided +=
            x.RunUsenet(h.subject, h.author, "alt.test", "<1@x>", uint32_t(i % 100), folder, always).action != 7;
    }
    benchmark::DoNotOptimize(decided);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["always"] = double(always.entries.size());
}
BENCHMARK(UsenetRun)->Arg(0)->Arg(1);

// The floor: the same word look-ups in a hash map and the same range tests in plain
// code, with no parsing.
void UsenetRunPlainC(benchmark::State& state)
{
    std::unordered_map<std::string, std::vector<int>> index;
    std::vector<uint32_t> ranges;
    const std::vector<std::string> texts = UsenetTexts(10000);
    for (int i = 0; i < int(texts.size()); ++i) {
        if (i % 50 == 0)
            ranges.push_back(uint32_t(5000 + i));
        else
            index[(i % 2 ? "w" : "name") + std::to_string(i % 2000)].push_back(i);
    }
    const std::vector<Header> headers = Headers(100000);
    size_t i = 0;
    int64_t candidates = 0;
    for (auto _ : state) {
        const Header& h = headers[i++ % headers.size()];
        for (const std::string* field : {&h.subject, &h.author}) {
            const char* p = field->c_str();
            while (*p) {
                while (*p && !isalnum((unsigned char)*p))
                    ++p;
                const char* start = p;
                while (isalnum((unsigned char)*p))
                    ++p;
                if (p > start) {
                    std::string word(start, p);
                    for (char& c : word)
                        c = char(tolower((unsigned char)c));
                    auto it = index.find(word);
                    if (it != index.end())
                        candidates += int64_t(it->second.size());
                }
            }
        }
        for (const uint32_t low : ranges)
            candidates += (i % 100) >= low;
    }
    benchmark::DoNotOptimize(candidates);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(UsenetRunPlainC);

void MailRun(benchmark::State& state)
{
    Keywords keywords;
    Home home;
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back(i % 3 ? "from: sender" + std::to_string(i) : "subject: \"about topic" + std::to_string(i) + "\"");
    WriteSet(FILTER_SET_MAIL, texts);
    MsgFiltersX x(FILTER_SET_MAIL);
    AlwaysList always;
    x.FillAlwaysList(always, 0);
    std::vector<MsgFields> messages(100);
    for (int m = 0; m < 100; ++m) {
        messages[m].Add("From", "Sender" + std::to_string(m * 37 % 3000) + " <s@example.com>");
        messages[m].Add("Subject", "About topic" + std::to_string(m * 13 % 2000));
        for (int f = 0; f < 28; ++f)
            messages[m].Add("X-Field-" + std::to_string(f), "value " + std::to_string(f * m) + " of the header");
    }
    size_t i = 0;
    int64_t decided = 0;
    for (auto _ : state)
        decided += x.RunMail(messages[i++ % messages.size()], 20, always, nullptr, nullptr).action != 7;
    benchmark::DoNotOptimize(decided);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(MailRun);

// Loading 50,000 filters, with the word index and (rebuild) without it.
void LoadSet(benchmark::State& state)
{
    Keywords keywords;
    Home home;
    std::vector<std::string> texts = UsenetTexts(50000);
    WriteSet(FILTER_SET_USENET, texts);
    { MsgFiltersX first(FILTER_SET_USENET); }  // writes the word index
    const bool rebuild = state.range(0) != 0;
    for (auto _ : state) {
        if (rebuild) {
            state.PauseTiming();
            std::filesystem::remove(home.Path("WORDS.IDX"));
            state.ResumeTiming();
        }
        MsgFiltersX x(FILTER_SET_USENET);
        benchmark::DoNotOptimize(x.Count());
    }
}
BENCHMARK(LoadSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Filters added one by one, each committed (texts, word lists and both indexes
// written and synced).
void AddFilters(benchmark::State& state)
{
    Keywords keywords;
    Home home;
    MsgFiltersX x(FILTER_SET_USENET);
    int n = 0;
    for (auto _ : state) {
        MsgFilter f;
        f.text = "subject: word" + std::to_string(n++);
        f.action = 3;
        x.AddFilter(f);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(AddFilters)->Unit(benchmark::kMillisecond)->Iterations(5000);

// The same 5,000 filters added in one operation: one commit for all of them.
void AddFiltersTogether(benchmark::State& state)
{
    Keywords keywords;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Home home;
            MsgFiltersX x(FILTER_SET_USENET);
            std::vector<MsgFilter> filters(size_t(state.range(0)));
            for (size_t n = 0; n < filters.size(); ++n) {
                filters[n].text = "subject: word" + std::to_string(n);
                filters[n].action = 3;
            }
            state.ResumeTiming();
            x.AddFilters(filters);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(AddFiltersTogether)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of one commit: each of the two indexes written to a new file, synced,
// renamed over the old one and the directory synced, in plain POSIX calls.
void AddFiltersPlainC(benchmark::State& state)
{
    Home home;
    std::vector<char> bytes;
    const std::string dir = home.Path("");
    for (auto _ : state) {
        bytes.resize(bytes.size() + 16, 1);
        for (const char* name : {"FILTERS.IDX", "WORDS.IDX"}) {
            const std::string tmp = home.Path("INDEX.TMP");
            const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || write(fd, bytes.data(), bytes.size()) < 0 || fsync(fd) != 0)
                std::abort();
            close(fd);
            if (rename(tmp.c_str(), home.Path(name).c_str()) != 0)
                std::abort();
            const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            fsync(d);
            close(d);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(AddFiltersPlainC)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BuildView(benchmark::State& state)
{
    Keywords keywords;
    Home home;
    WriteSet(FILTER_SET_USENET, UsenetTexts(50000));
    MsgFiltersX x(FILTER_SET_USENET);
    FilterListView q;
    q.FromText("895 0");
    for (auto _ : state)
        benchmark::DoNotOptimize(x.BuildView(q).size());
}
BENCHMARK(BuildView)->Unit(benchmark::kMillisecond);

} // namespace enginebench
