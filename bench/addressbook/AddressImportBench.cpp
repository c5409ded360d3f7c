// A CSV import of 10,000 records (name, two addresses, a phone number) into a book of
// 10,000 contacts: the column map, the count of records, one merge decision per
// record and the one save at the end. Target < 10 s. The floor beside it reads and
// splits the same records and nothing else.
#include "addressbook/store/AddressBookFile.h"
#include "addressbook/store/AddressImport.h"
#include "addressbook/store/ZabMgr.h"
#include "bench/addressbook/BenchBook.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <libxml/tree.h>
#include <sstream>
#include <string>

namespace {

constexpr unsigned kImportContacts = 10000;

// A data directory with a book of 10,000 contacts, written once per run.
const std::string& ImportBookDir()
{
    static const std::string dir = WriteBenchBook("zabimportbench", "stored.xml", kImportContacts, "Stored");
    return dir;
}

// 10,000 records of people the book does not hold yet.
const std::string& ImportCsvText()
{
    static std::string text = [] {
        std::string csv = "First Name,Last Name,E-Mail Address,Home,Business Phone\r\n";
        char line[256];
        for (unsigned i = 0; i < kImportContacts; ++i) {
            snprintf(line, sizeof line, "Anna%05u,\"Smith, Jr.\",anna%u@import%u.example.org,anna%u@home.example,"
                     "+49 30 %07u\r\n", i, i, i % 89, i, i);
            csv += line;
        }
        return csv;
    }();
    return text;
}

class SilentProgress : public ImportProgress {
public:
    void Start(uint32_t) override {}
    void SetPosition(uint32_t) override {}
    bool IsCancelled() override { return false; }
};

void BM_ImportCsv10000Into10000(benchmark::State& state)
{
    ImportBookDir();
    for (auto _ : state) {
        state.PauseTiming();
        // Every round starts from the stored book of 10,000.
        std::filesystem::copy_file(ImportBookDir() + "/stored.xml", ImportBookDir() + "/contact.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        auto book = std::make_unique<ZabMgr>();
        book->Load(ImportBookDir(), nullptr, nullptr);
        std::istringstream in(ImportCsvText());
        SilentProgress progress;
        ImportCounts counts;
        state.ResumeTiming();
        ImportCsvStream(*book, in, false, progress, counts);
        state.PauseTiming();
        if (counts.added != int(kImportContacts))
            state.SkipWithError("not every record was added");
        book.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportCsv10000Into10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: reading and splitting the same records.
void BM_ImportCsvFloorReadAndSplit(benchmark::State& state)
{
    for (auto _ : state) {
        std::istringstream in(ImportCsvText());
        size_t cells = 0;
        for (;;) {
            const std::string record = ReadCsvRecord(in);
            if (!in.good())
                break;
            cells += CsvList(record, true, false).size();
        }
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_ImportCsvFloorReadAndSplit)->Unit(benchmark::kMillisecond);

} // namespace
