// The address check of an outbound distribution list of 500 members over a book of
// 10,000 contacts: the rows of the report (the members resolved, the unresolved ones
// explained, a detached copy of each resolved contact with its name, persona and
// folders). The members: 460 addresses of stored contacts, 30 full names, 10 names
// that match nothing. Target <= 500 ms. The floor beside it looks the 500 members up
// in a sorted array of the 10,000 addresses and names and formats one row each.
#include "addressbook/store/AddressBookFile.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/OutMailingListExplain.h"
#include "bench/addressbook/BenchBook.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libxml/tree.h>
#include <string>
#include <vector>

namespace {

constexpr unsigned kListBookContacts = 10000;
constexpr unsigned kListMembers = 500;

const std::string& ListBookDir()
{
    static const std::string dir = WriteBenchBook("zablistbench", "contact.xml", kListBookContacts, "Member");
    return dir;
}

std::vector<std::string> ListMembers()
{
    std::vector<std::string> members;
    char text[256];
    for (unsigned i = 0; i < kListMembers; ++i) {
        const unsigned contact = i * 19 % kListBookContacts;
        if (i < 460)
            snprintf(text, sizeof text, "member%u@mail%u.example.com", contact, contact % 97);
        else if (i < 490)
            snprintf(text, sizeof text, "Member%05u Jones", contact);
        else
            snprintf(text, sizeof text, "Nobody%05u Known", i);
        members.push_back(text);
    }
    return members;
}

std::string ListText()
{
    std::string text;
    for (const std::string& member : ListMembers())
        text += (text.empty() ? "" : ",") + member;
    return text;
}

void BM_OutListBuildRows500Of10000(benchmark::State& state)
{
    ZabMgr book;
    book.Load(ListBookDir(), nullptr, nullptr);
    const std::string text = ListText();
    OutMailingListExplain explain(book, [&text] { return text; });
    int unresolved = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string resolved, unresolvedRows;
        unresolved = explain.BuildRows(text, resolved, unresolvedRows);
        bytes = resolved.size() + unresolvedRows.size();
        benchmark::DoNotOptimize(bytes);
    }
    if (unresolved != 10)
        state.SkipWithError("the ten unknown names were not all unresolved");
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_OutListBuildRows500Of10000)->Unit(benchmark::kMillisecond);

// The floor: each member found in a sorted array of every address and name of the
// book, case ignored, and one row formatted for it.
void BM_OutListLookupFloor(benchmark::State& state)
{
    std::vector<std::string> keys;
    char text[256];
    for (unsigned i = 0; i < kListBookContacts; ++i) {
        snprintf(text, sizeof text, "member%u@mail%u.example.com", i, i % 97);
        keys.push_back(text);
        snprintf(text, sizeof text, "Member%05u Jones", i);
        keys.push_back(text);
    }
    auto less = [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; };
    std::sort(keys.begin(), keys.end(), less);
    const std::vector<std::string> members = ListMembers();
    for (auto _ : state) {
        std::string rows;
        for (const std::string& member : members) {
            const bool found = std::binary_search(keys.begin(), keys.end(), member, less);
            snprintf(text, sizeof text, "<tr><td><a href=\"contact:%s\">%s</a></td></tr>", found ? "id" : "",
                     member.c_str());
            rows += text;
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_OutListLookupFloor)->Unit(benchmark::kMillisecond);

} // namespace
