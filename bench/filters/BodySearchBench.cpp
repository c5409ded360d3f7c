// The global search's body term over a 10 MB stored message: the phrase scan alone,
// the body's decoding and scan together, and a plain C word scan as the floor.
#include "filters/FilterLanguage.h"
#include "filters/SearchTarget.h"
#include "bench/filters/FilterBenchSupport.h"

#include "base/UiStrings.h"
#include "content/BodyStreams.h"
#include "content/Message.h"
#include "sessions/BodyLineProcessor.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <memory>
#include <string>

namespace bodysearchbench {

using filterbench::Keywords;

// Builds one repeatable body text and times three ways of searching it. StoredBody writes the text
// as a message into a temporary block file and offers it through the SearchArticle interface; two
// benchmarks run the filter phrase against that object, while the third walks the same text in
// memory. Keywords is set up before an expression is parsed, and building the text and the store
// stays outside the timed loops.
constexpr size_t kBodyBytes = 10 * 1024 * 1024;
// Words of the body; the phrase's first word occurs often, the phrase never.
const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "never", "consectetur", "adipiscing",
                              "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore"};

// The generator starts from a fixed seed, so each call returns the same text and all three
// benchmarks work on equal bytes.
std::string MakeBody()
{
    std::string body;
    body.reserve(kBodyBytes + 100);
    size_t line = 0;
    unsigned n = 1;
    while (body.size() < kBodyBytes) {
        n = n * 1103515245u + 12345u;
        // The word is picked by bits 16 to 19 of the state: the first step gives 1103527590,
        // shifted 16838, modulo 16 is 6, so the body begins with "consectetur".
        const char* word = kWords[(n >> 16) % 16];
        body += word;
        line += std::strlen(word) + 1;
        if (line > 70) {
            body += "\r\n";
            line = 0;
        } else {
            body += ' ';
        }
    }
    body += "\r\n";
    return body;
}

class StoredBody : public SearchArticle {
public:
    StoredBody()
    {
        char dir[] = "/tmp/bodysearchXXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        m_dir = dir;
        // The factory in force must be fetched before the line parser is installed, or the
        // destructor would have nothing to put back.
        m_previous = SetBodyParserFactory(nullptr);
        InstallBodyLineParser();
        m_file = std::make_unique<BlkFile>(m_dir + "/BODY.DAT", 512, true);
        body = MakeBody();
        const std::string bytes = "1\nSubject: big\r\nFrom: a@b\r\n\r\n" + body;
        StoreWriter writer;
        writer.Open(m_file.get());
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        m_message = std::make_unique<Message>(nullptr, m_file.get(), true, false, writer.GetFirstBlock(), 0, false);
    }
    ~StoredBody() override
    {
        // The message was built on a raw pointer to the block file, so it goes first, then the
        // file, and the directory last.
        m_message.reset();
        m_file.reset();
        SetBodyParserFactory(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    bool IsBodyStored() override { return true; }
    Message& GetMessage() override { return *m_message; }
    std::string GetSubject() override { return "big"; }
    std::string GetFrom() override { return "a@b"; }
    uint32_t GetLineCount() override { return 0; }

    std::string body;

private:
    std::string m_dir;
    BodyParserFactory m_previous = nullptr;
    std::unique_ptr<BlkFile> m_file;
    std::unique_ptr<Message> m_message;
};

// "absent" is not among kWords, so no match can end the scan early, while "never" keeps starting
// candidates.
const char kPhrase[] = "body: \"never absent\"";

// The scan alone: the target keeps the decoded body between evaluations.
void BodyPhraseScan(benchmark::State& state)
{
    Keywords keywords;
    StoredBody stored;
    GlobalSearchTarget target(stored);
    int64_t hits = 0;
    for (auto _ : state) {
        // The phrase is parsed again on each pass, so the time holds that parse too, small beside
        // 10 MB of text.
        FILTParser parser(FILTER_SET_USENET, kPhrase);
        hits += parser.Evaluate(target, 0);
    }
    benchmark::DoNotOptimize(hits);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.body.size()));
}
BENCHMARK(BodyPhraseScan)->Unit(benchmark::kMillisecond);

// Decoding the stored body into the target's buffer, then the scan.
void BodyDecodeAndScan(benchmark::State& state)
{
    Keywords keywords;
    StoredBody stored;
    int64_t hits = 0;
    for (auto _ : state)
        hits += MatchStoredMessage(stored, kPhrase);
    benchmark::DoNotOptimize(hits);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.body.size()));
}
BENCHMARK(BodyDecodeAndScan)->Unit(benchmark::kMillisecond);

// The floor: the same word walk and first-word comparison over one contiguous array.
void BodyScanPlainC(benchmark::State& state)
{
    const std::string body = MakeBody();
    const char* first = "never";
    const size_t firstLength = 5;
    int64_t found = 0;
    for (auto _ : state) {
        const char* p = body.data();
        const char* end = p + body.size();
        while (p < end) {
            while (p < end && !std::isalnum((unsigned char)*p) && *p != '$')
                ++p;
            const char* word = p;
            while (p < end && (std::isalnum((unsigned char)*p) || *p == '$'))
                ++p;
            // Testing the length first keeps strncasecmp inside the word, and an empty word at the
            // end of the text never counts.
            if (size_t(p - word) == firstLength && strncasecmp(word, first, firstLength) == 0)
                ++found;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BodyScanPlainC)->Unit(benchmark::kMillisecond);

} // namespace bodysearchbench
