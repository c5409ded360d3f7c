// Formats and parses of date texts, as the message lists and typed dates use them.
#include "base/DateText.h"
#include "base/DateTime.h"
#include "base/IntlSettings.h"
#include "base/UiStrings.h"
#include "platform/RegionalSettings.h"

#include <benchmark/benchmark.h>
#include <map>

namespace {

class Names : public Resources::StringProvider {
public:
    // Fills the texts before registering this object as the string provider, so a lookup made from
    // then on, including one during LoadIntlSettings, finds its name.
    Names()
    {
        const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
        const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        for (int i = 0; i < 12; ++i) {
            m_texts[10017 + i] = months[i];
            // The short name is the first three characters of the long one: for i = 8, id 10025
            // holds "September" and id 10037 holds "Sep".
            m_texts[10029 + i] = std::string(months[i], 3);
        }
        for (int i = 0; i < 7; ++i) {
            m_texts[10041 + i] = days[i];
            m_texts[10048 + i] = std::string(days[i], 3);
        }
        m_texts[10055] = "AM";
        m_texts[10056] = "PM";
        Resources::SetStringProvider(this);
        platform::SetIntlProfile({{"sShortDate", "dd.MM.yyyy"}, {"iTime", "1"}});
        LoadIntlSettings();
    }
    std::string GetStringFrom(uint32_t id, bool) const override
    {
        auto it = m_texts.find(id);
        return it == m_texts.end() ? std::string() : it->second;
    }

private:
    std::map<uint32_t, std::string> m_texts;
};

// The first call builds the provider and installs the settings; later calls change nothing. The
// object is static because its address stays registered after the benchmark returns.
const Names& Setup()
{
    static Names names;
    return names;
}

// Values spread over years, days and times.
DateTime Value(int64_t i)
{
    // Days stop at 28 so that every month, February included, has them. Value(7919) gives 2029,
    // 12, 24, 23, 59, 13. The argument must not be negative, or the remainders would be too.
    return DateTime(1990 + int(i % 40), 1 + int(i % 12), 1 + int(i % 28), int(i % 24), int(i % 60), int(i % 59));
}

void BM_FormatLayout(benchmark::State& state)
{
    Setup();
    DateLayout layout;
    // The layout is made once, outside the timed loop, so only Format is measured;
    // BM_FormatPattern hands over the pattern text on every call instead.
    MakeDateLayout("ddd, dd.MM.yyyy HH:mm:ss", layout);
    DateTime values[64];
    for (int i = 0; i < 64; ++i)
        values[i] = Value(i * 7919);
    int64_t i = 0;
    // The mask wraps the index over the 64 prepared values, which works because 64 is a power of
    // two.
    for (auto _ : state)
        benchmark::DoNotOptimize(values[i++ & 63].Format(layout));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatLayout)->Iterations(1000000);

void BM_FormatPattern(benchmark::State& state)
{
    Setup();
    DateTime values[64];
    for (int i = 0; i < 64; ++i)
        values[i] = Value(i * 7919);
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(values[i++ & 63].FormatPattern("ddd, dd.MM.yyyy HH:mm:ss"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPattern)->Iterations(1000000);

void BM_Parse(benchmark::State& state)
{
    Setup();
    std::string texts[64];
    // Odd entries are purely numeric and even ones carry day and month names, so the loop
    // alternates between the two kinds of text. Formatting them here keeps that cost out of the
    // timing.
    for (int i = 0; i < 64; ++i)
        texts[i] = i % 2 ? Value(i * 7919).FormatPattern("dd.MM.yyyy HH:mm:ss")
                         : Value(i * 7919).FormatPattern("ddd, d MMMM yyyy H:mm");
    DateTime value;
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(value.Parse(texts[i++ & 63].c_str(), false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Parse)->Iterations(1000000);

} // namespace
