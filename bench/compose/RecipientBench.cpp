// Resolving a "To" field of 10,000 addresses into the rewritten field and the
// envelope, as the mail task does before it sends.
#include "compose/send/RecipientList.h"
#include "content/MsgFields.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

static void BM_BuildRecipientsOf10000Addresses(benchmark::State& state)
{
    std::string to;
    for (int i = 0; i < 10000; ++i)
        to += (i ? ", " : "") + std::string("Person ") + std::to_string(i) + " <person" + std::to_string(i) +
              "@example.org>";
    for (auto _ : state) {
        MsgFields fields;
        fields.Set(MsgField::From, "me@example.org", 0);
        fields.Set(MsgField::To, to, 0);
        std::vector<std::string> envelope;
        benchmark::DoNotOptimize(BuildRecipients(fields, &envelope, nullptr));
        if (envelope.size() != 10001)
            state.SkipWithError("the envelope lost addresses");
    }
}
BENCHMARK(BM_BuildRecipientsOf10000Addresses)->Unit(benchmark::kMillisecond);
