// The address-book manager over a book of 10,000 contacts with 20,000 addresses:
// loading with the index, rebuilding the index, saving, an address look-up and a name
// look-up, and address completion (60,000 candidates: each address, each full name and
// its second word). Targets: load and index < 0.5 s, index < 30 ms, save < 60 ms,
// address look-up < 3 us, name look-up <= 5 ms, building the completion candidates
// < 150 ms, one keystroke's completion < 5 ms.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/store/AddressBookFile.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <map>
#include <strings.h>
#include <string>

namespace {

// A data directory holding the generated contact.xml (written once per run).
const std::string& BookDir()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/zabbenchXXXXXX";
        std::string made = mkdtemp(pattern);
        XmlDocNodeObj doc("addressbook");
        XmlSetAttrString(doc.GetNode(), "version", "19");
        char text[256];
        for (unsigned i = 0; i < 10000; ++i) {
            xmlNodePtr c = xmlNewChild(doc.GetNode(), nullptr, BAD_CAST "contact", nullptr);
            snprintf(text, sizeof text, "%08x-1111-4222-8333-%012u", i, i * 7919u);
            XmlSetAttrString(c, "id", text);
            XmlSetAttrString(c, "moddate", "2025-01-02T03:04:05.6");
            snprintf(text, sizeof text, "Person%05u Smith", i);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "fn", nullptr), text);
            for (unsigned e = 0; e < 2; ++e) {
                snprintf(text, sizeof text, "person%u.%u@mail%u.example.com", i, e, i % 97);
                xmlNodePtr email = xmlNewChild(c, nullptr, BAD_CAST "email", nullptr);
                XmlSetNodeText(email, text);
                XmlSetAttrString(email, "context", e ? "Home" : "Work");
            }
            snprintf(text, sizeof text, "%08X", i % 64);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "folder", nullptr), text);
            snprintf(text, sizeof text, "+49 30 %07u", i);
            XmlSetNodeText(xmlNewChild(c, nullptr, BAD_CAST "tel", nullptr), text);
        }
        AddMissingBookParts(doc.GetNode());
        doc.SaveAs(made + "/contact.xml");
        return made;
    }();
    return dir;
}

ZabMgr& LoadedBook()
{
    static ZabMgr* book = [] {
        auto* mgr = new ZabMgr;
        mgr->Load(BookDir(), nullptr, nullptr);
        return mgr;
    }();
    return *book;
}

void BM_LoadAndIndex(benchmark::State& state)
{
    BookDir();
    for (auto _ : state) {
        ZabMgr mgr;
        mgr.Load(BookDir(), nullptr, nullptr);
        benchmark::DoNotOptimize(mgr.GetRoot());
    }
}
BENCHMARK(BM_LoadAndIndex)->Unit(benchmark::kMillisecond);

// The floor: libxml2 parsing the same file, nothing else.
void BM_LoadFloorParseOnly(benchmark::State& state)
{
    std::string path = BookDir() + "/contact.xml";
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_LoadFloorParseOnly)->Unit(benchmark::kMillisecond);

void BM_RebuildEmailIndex(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    for (auto _ : state)
        mgr.RebuildEmailIndex();
}
BENCHMARK(BM_RebuildEmailIndex)->Unit(benchmark::kMillisecond);

// The floor: the same query, each element's text and a case-blind map, without the
// address parser that finds each element's key.
void BM_IndexFloorQueryAndMap(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    struct Less {
        bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
    };
    for (auto _ : state) {
        std::map<std::string, std::vector<xmlNodePtr>, Less> index;
        xmlXPathContextPtr context = xmlXPathNewContext(mgr.GetRoot()->doc);
        xmlXPathObjectPtr result = xmlXPathEval(BAD_CAST "//*/email", context);
        for (int i = 0; result && result->nodesetval && i < result->nodesetval->nodeNr; ++i) {
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            index[reinterpret_cast<const char*>(text)].push_back(result->nodesetval->nodeTab[i]);
            xmlFree(text);
        }
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_IndexFloorQueryAndMap)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    for (auto _ : state)
        mgr.Save();
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The floor: serialising the same tree to memory and writing it with stdio.
void BM_SaveFloorDumpAndWrite(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    std::string path = BookDir() + "/floor.xml";
    for (auto _ : state) {
        xmlChar* bytes = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(mgr.GetRoot()->doc, &bytes, &size, "utf-8", 1);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes, 1, size_t(size), f);
        fclose(f);
        xmlFree(bytes);
    }
}
BENCHMARK(BM_SaveFloorDumpAndWrite)->Unit(benchmark::kMillisecond);

void BM_FindAddress(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    mgr.RebuildEmailIndex();
    char text[128];
    unsigned i = 0;
    for (auto _ : state) {
        snprintf(text, sizeof text, "person%u.1@mail%u.example.com", i, i % 97);
        ZabNodeList nodes;
        benchmark::DoNotOptimize(mgr.FindAddress(text, nodes));
        i = (i + 7) % 10000;
    }
}
BENCHMARK(BM_FindAddress)->Unit(benchmark::kMicrosecond);

void BM_FindByNameExact(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    for (auto _ : state) {
        ContactRouteInfoList records;
        benchmark::DoNotOptimize(mgr.LookupName("Person04321 Smith", records));
    }
}
BENCHMARK(BM_FindByNameExact)->Unit(benchmark::kMillisecond);

// The floor: one of the look-up's queries, evaluated by libxml2 alone.
void BM_FindByNameFloorOneQuery(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    for (auto _ : state) {
        xmlXPathContextPtr context = xmlXPathNewContext(mgr.GetRoot()->doc);
        xmlXPathObjectPtr result = xmlXPathEval(BAD_CAST "//*/contact/fn[.='Person04321 Smith']", context);
        benchmark::DoNotOptimize(result);
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
    }
}
BENCHMARK(BM_FindByNameFloorOneQuery)->Unit(benchmark::kMillisecond);

// A word inside the names: every query of the look-up runs.
void BM_FindByNameWord(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    for (auto _ : state) {
        ContactRouteInfoList records;
        benchmark::DoNotOptimize(mgr.LookupName("Person04321", records));
    }
}
BENCHMARK(BM_FindByNameWord)->Unit(benchmark::kMillisecond);

void BM_BuildCompletionCandidates(benchmark::State& state)
{
    ZabMgr& mgr = LoadedBook();
    for (auto _ : state)
        mgr.RefreshAutoComplete();
    state.counters["candidates"] = double(mgr.GetAutoCompleteHelper()->GetCandidates().size());
}
BENCHMARK(BM_BuildCompletionCandidates)->Unit(benchmark::kMillisecond);

// One keystroke: the typed prefix matched against every candidate. "p" matches two
// thirds of the keys (20,000 distinct completions), "a" and "m" none.
void BM_CompletePrefix(benchmark::State& state, const char* prefix)
{
    IAutoCompleteHelper* helper = LoadedBook().GetAutoCompleteHelper();
    const std::string text = std::string("someone@example.com, ") + prefix;
    size_t offered = 0;
    for (auto _ : state) {
        std::deque<std::string> completions;
        int selected = -1;
        helper->GetCompletions(text.c_str(), int(text.size()), completions, selected);
        offered = completions.size();
    }
    state.counters["offered"] = double(offered);
}
BENCHMARK_CAPTURE(BM_CompletePrefix, a, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompletePrefix, m, "m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompletePrefix, p, "p")->Unit(benchmark::kMillisecond);

// The floor: the same prefix test over the same keys in plain C, matches counted.
void BM_CompletePrefixFloor(benchmark::State& state, const char* prefix)
{
    std::vector<const char*> keys;
    std::deque<AcCandidate> candidates = LoadedBook().GetAutoCompleteHelper()->GetCandidates();
    for (const AcCandidate& candidate : candidates)
        keys.push_back(candidate.key.c_str());
    const size_t length = strlen(prefix);
    for (auto _ : state) {
        size_t matches = 0;
        for (const char* key : keys)
            matches += strncasecmp(key, prefix, length) == 0;
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK_CAPTURE(BM_CompletePrefixFloor, a, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompletePrefixFloor, p, "p")->Unit(benchmark::kMillisecond);

} // namespace
