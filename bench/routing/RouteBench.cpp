// Routing one received message of 4 KB: the whole decision with content analysis on
// and training and the routing log off (target 3,000 messages a second), the junk
// filter's scoring alone (10,000 a second), and the decision with both classifiers
// training (5 ms a message). The junk dictionary holds 100,000 words, the content
// classifier 50 categories over 20,000 of them, the address book 2,000 contacts. Run it with PELBO_BENCH_DIR on the disk that holds the data
// directory (default /tmp).
#include "addressbook/store/ZabMgr.h"
#include "content/MsgFields.h"
#include "junk/AnnoyFilter.h"
#include "routing/RouterCfg.h"
#include "routing/ZoneFilter.h"
#include "routing/ZoneMsgRouter.h"
#include "routing/ZoneRouter.h"
#include "settings/RoutingServices.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace routebench {

constexpr uint32_t kCategories = 50;
constexpr int kContacts = 2000;
constexpr int kWords = 100000;

// 100,000 distinct lower-case words of three to eight letters, as the tokenizer gives
// them, in a fixed random order.
const std::vector<std::string>& Words()
{
    static std::vector<std::string> words = [] {
        std::vector<std::string> list;
        std::mt19937 rng(5);
        std::set<std::string> seen;
        while (int(list.size()) < kWords) {
            std::string word(3 + rng() % 6, 'a');
            for (char& c : word)
                c = char('a' + rng() % 26);
            if (seen.insert(word).second)
                list.push_back(word);
        }
        return list;
    }();
    return words;
}

std::string Zone(uint32_t i)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", 0x100 + i);
    return text;
}

// Everything routing works with, made once.
struct Setup {
    Setup()
    {
        const char* base = std::getenv("PELBO_BENCH_DIR");
        dir = std::string(base && *base ? base : "/tmp") + "/routebench";
        std::system(("mkdir -p '" + dir + "'").c_str());
        GetFolderMgr()->MarkLoaded();

        // The junk dictionary.
        std::mt19937 rng(1);
        dictionary& d = junk.GetDictionary();
        for (const std::string& text : Words()) {
            dictionaryWord& w = d.words[text];
            w.text = text;
            w.n[dictionaryWord::Mail] = rng() % 60;
            w.n[dictionaryWord::Junk] = rng() % 60;
            w.timestamp = 1700000000u + rng() % 100000;
        }
        d.nMailMessages = 5000;
        d.nJunkMessages = 5000;
        junk.RecomputeProbabilities();
        junk.cfg.SetTrainAlways(false);
        // The dictionary stays at its 100,000 words while the benchmark trains: with
        // the default limit (1 MB, pruned at half as much again) the first training
        // would cut it to a third.
        junk.cfg.SetPruneSize(4000000);

        // The content classifier: every category trained on words of its own.
        {
            ZoneFilter::Lock lock(content);
            DictionaryEx& dict = content.GetDictionary();
            for (uint32_t c = 0; c < kCategories; ++c)
                dict.messageCounts[dict.AddCategory(Zone(c))] = 50 + rng() % 500;
            for (size_t i = 0; i < 20000 && i < Words().size(); ++i)
                for (int k = 0; k < 3; ++k)
                    dict.AddWordCount(Words()[i], rng() % kCategories, 1 + rng() % 20);
            // As the zone module sets it from [ContentFilter] AddMsgCountToUpdate (5).
            content.SetRecomputeInterval(5);
            content.GetConfig().SetMinOccurrences(1);
            content.GetConfig().SetTrainAlways(false);
            content.RecomputeProbabilities();
        }

        // The address book.
        std::string book = "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><metadata><layout/></metadata>";
        for (int i = 0; i < kContacts; ++i)
            book += "<contact id=\"c" + std::to_string(i) + "\"><fn>Person " + std::to_string(i) +
                    "</fn><email>person" + std::to_string(i) + "@example.com</email><folder>" +
                    Zone(uint32_t(i) % kCategories) + "</folder></contact>";
        book += "</addressbook>\n";
        std::ofstream(dir + "/contact.xml") << book;
        zab.Load(dir, &zones, &personas);

        router.Init(&zab, &junk, &content, nullptr);
        cfg.SetZoneContentAnalysis(true);
        cfg.SetZoneContentContactOnlyAnalysis(false);
        message = Message(4096);
    }

    // A message of about `bytes` bytes from a stranger to a known contact, its body
    // words mostly from the dictionary.
    static std::string Message(size_t bytes)
    {
        std::mt19937 rng(9);
        std::string text = "Message-ID: <bench@example.com>\r\nFrom: Stranger <someone@else.example>\r\n"
                           "To: person7@example.com, other@else.example\r\nSubject: the weekly figures\r\n\r\n";
        std::string line;
        while (text.size() < bytes) {
            line += Words()[rng() % 20000] + " ";
            if (line.size() > 70) {
                text += line + "\r\n";
                line.clear();
            }
        }
        return text;
    }

    std::string dir;
    NullZoneMgr zones;
    NullPersonaMgr personas;
    ZabMgr zab;
    AnnoyFilter junk;
    ZoneFilter content;
    RouterCfg cfg;
    ZoneRouter router;
    std::string message;
};

Setup& Get()
{
    static Setup* setup = new Setup;
    return *setup;
}

void Route(benchmark::State& state, bool train)
{
    Setup& s = Get();
    s.junk.cfg.SetTrainAlways(train);
    s.content.GetConfig().SetTrainAlways(train);
    ZoneMsgRouter msgRouter(s.router, s.cfg);
    std::istringstream in(s.message);
    for (auto _ : state) {
        ZoneRouteInfo info;
        MsgFields fields;
        in.clear();
        in.seekg(0);
        benchmark::DoNotOptimize(
            msgRouter.RouteMessage(false, false, false, false, 0, {}, train, nullptr, in, &fields, info, false, nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}

void RouteMessageContentOn(benchmark::State& state) { Route(state, false); }
BENCHMARK(RouteMessageContentOn)->Unit(benchmark::kMicrosecond);

void RouteMessageTraining(benchmark::State& state) { Route(state, true); }
BENCHMARK(RouteMessageTraining)->Unit(benchmark::kMicrosecond);

void JunkScoreAlone(benchmark::State& state)
{
    Setup& s = Get();
    std::istringstream in(s.message);
    for (auto _ : state) {
        in.clear();
        in.seekg(0);
        benchmark::DoNotOptimize(s.junk.Classify(in));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(JunkScoreAlone)->Unit(benchmark::kMicrosecond);

} // namespace routebench
