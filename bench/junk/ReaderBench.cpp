// The junk filter's message reader and tokenizer: 1,000 messages (Python's e-mail
// test messages and generated plain-text mail) cut into tokens; a 20 MB message with
// one base64 application/zip part scanned as bytes; one 100 KB Subject made of
// encoded words. The floors beside them do the same cutting in a few lines of plain C.
#include "junk/reader/MessageReader.h"
#include "junk/reader/Tokenizer.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>

namespace readerbench {

// Times the path from raw message text through messageReader and messageTokenizer to counted
// tokens. Tokenize builds that chain anew for each message and serves both the mixed mail and the
// zip benchmark, while the long Subject goes through the reader alone. Messages supplies the same
// kind of corpus to the tokenizer and its floor. The token definitions are set up once per
// benchmark and lent to each tokenizer by pointer, so they must outlive it.
struct Definitions {
    Definitions()
    {
        text.InitText(1, 64);
        binary.InitBinary(5, 64);
    }
    tokenDefinition text, binary;
};

// Tokens of one message; the number of tokens.
int64_t Tokenize(const std::string& message, Definitions& defs)
{
    // The stream copies the message, and that copy is part of the measured time.
    std::istringstream in(message);
    messageReader reader(&in, 0);
    messageTokenizer tokenizer;
    tokenizer.Attach(&reader);
    tokenizer.td = &defs.text;
    tokenizer.btd = &defs.binary;
    // These repeat the numbers Definitions passes to InitText (1, 64) and InitBinary (5, 64);
    // change them together.
    tokenizer.SetTokenDefinitions(64, 1, 64, 5);
    std::string token;
    int64_t n = 0;
    while (tokenizer.NextToken(token))
        ++n;
    return n;
}

std::vector<std::string> Messages()
{
    std::vector<std::string> messages;
    const std::string dir = "/usr/lib/python3.11/test/test_email/data/";
    // Without this directory the generated mail makes up all 1,000 messages, so results compare
    // only between machines that have the same files.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // Searching at position 0 only makes this a prefix test; it also drops "." and "..".
            if (name.rfind("msg_", 0) != 0)
                continue;
            std::ifstream f(dir + name, std::ios::binary);
            std::stringstream s;
            s << f.rdbuf();
            messages.push_back(s.str());
        }
        closedir(d);
    }
    static const char* const kWords[] = {"the", "offer", "meeting", "tomorrow", "Free", "money", "please",
                                         "review", "attached", "report", "Don't", "buy-it", "NOW", "100%",
                                         "$99", "unsubscribe", "caf\xE9", "quarterly", "results", "regards"};
    std::mt19937 rng(7);
    // Tops the list up to 1,000 with mail of 20 to 219 lines, each of 5 to 14 words. The fixed
    // seed repeats the same text for the same number of files found.
    while (messages.size() < 1000) {
        std::string m = "From sender" + std::to_string(messages.size()) +
                        "@example.com\nSubject: generated message\nMessage-ID: <" + std::to_string(rng()) +
                        "@example.com>\nContent-Type: text/plain; charset=iso-8859-1\n\n";
        int lines = 20 + rng() % 200;
        for (int l = 0; l < lines; ++l) {
            int words = 5 + rng() % 10;
            for (int w = 0; w < words; ++w) {
                m += kWords[rng() % 20];
                m += w + 1 < words ? ' ' : '\n';
            }
        }
        messages.push_back(m);
    }
    return messages;
}

void ReaderAndTokenizer(benchmark::State& state)
{
    const std::vector<std::string> messages = Messages();
    Definitions defs;
    int64_t bytes = 0, tokens = 0, count = 0;
    for (auto _ : state) {
        for (const std::string& m : messages) {
            tokens += Tokenize(m, defs);
            bytes += int64_t(m.size());
        }
        count += int64_t(messages.size());
    }
    state.SetBytesProcessed(bytes);
    state.counters["messages/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
    // The total divided by the iterations, so the count for one pass does not change with the
    // running time.
    state.counters["tokens"] = double(tokens) / double(state.iterations());
}
BENCHMARK(ReaderAndTokenizer)->Unit(benchmark::kMillisecond);

// The floor: the same messages cut at bytes that are not letters, digits or - ' $,
// lower-cased, in one pass over each message.
void TokenizeFloor(benchmark::State& state)
{
    const std::vector<std::string> messages = Messages();
    int64_t bytes = 0, tokens = 0;
    char token[65];
    for (auto _ : state) {
        for (const std::string& m : messages) {
            size_t n = 0;
            for (unsigned char c : m) {
                // Bytes from 0xC0 up count as letters, which keeps the Latin-1 "caf\xE9" in one
                // token.
                if (std::isalnum(c) || c == '-' || c == '\'' || c == '$' || c >= 0xC0) {
                    if (n < 64)
                        token[n] = char(std::tolower(c));
                    // Goes on counting past 64 without storing, so an overlong run is known as
                    // such at its end.
                    ++n;
                } else if (n) {
                    // Adds 1 for a run of up to 64 bytes and 0 for a longer one: a run of 70 is
                    // dropped whole, not cut into pieces.
                    tokens += n <= 64;
                    n = 0;
                }
            }
            benchmark::DoNotOptimize(token);
            bytes += int64_t(m.size());
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["tokens"] = double(tokens) / double(state.iterations());
}
BENCHMARK(TokenizeFloor)->Unit(benchmark::kMillisecond);

std::string ZipMessage(size_t bytes)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(3);
    std::string m = "From a\nSubject: archive\nContent-Type: multipart/mixed; boundary=\"zz\"\n\n--zz\n"
                    "Content-Type: application/zip; name=\"a.zip\"\nContent-Transfer-Encoding: base64\n\n";
    const size_t chars = bytes / 3 * 4;
    // Room for the characters, their line ends and 200 bytes for the headers and closing boundary,
    // which take 162, so the string need not grow while it is filled.
    m.reserve(chars + chars / 76 + 200);
    for (size_t i = 0; i < chars; ++i) {
        m += kAlphabet[rng() % 64];
        if (i % 76 == 75)
            m += '\n';
    }
    // The leading newline ends the last base64 line, so that the closing boundary starts a line of
    // its own.
    m += "\n--zz--\n";
    return m;
}

void ZipPartAsBytes(benchmark::State& state)
{
    const std::string message = ZipMessage(size_t(20) << 20);
    Definitions defs;
    int64_t bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tokenize(message, defs));
        // Counts the encoded message, about a third larger than the 20 MiB it carries.
        bytes += int64_t(message.size());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(ZipPartAsBytes)->Unit(benchmark::kMillisecond);

// B words only: no "?q?" anywhere after them, the longest search there is.
void LongEncodedSubject(benchmark::State& state)
{
    std::string subject = "Subject:";
    // Stops at the first whole pair of encoded words that reaches 102,400 bytes, so no word is cut
    // short.
    while (subject.size() < 100 * 1024)
        subject += " =?utf-8?b?5Lit5paH?= =?iso-8859-1?b?Y2Fm6SBvaw==?=";
    const std::string message = subject + "\n\nbody\n";
    for (auto _ : state) {
        std::istringstream in(message);
        messageReader reader(&in, 0);
        std::string line;
        // Only the first line is asked for, so the time is that of the Subject, with the stream
        // and reader set up anew for each pass.
        reader.NextLine(line);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(LongEncodedSubject)->Unit(benchmark::kMillisecond);

} // namespace readerbench
