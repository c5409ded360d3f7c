// The whole read path of the message formatter as the senders use it: NextArticle, then
// Read in 4096-byte pieces through the dot-stuffing until each article ends. A large
// file goes out as yEnc split at 750 kB and as one base64 MIME part; a large text goes
// out quoted-printable (through the charset wrapper and the quoted-printable wrapper).
// Beside each, the floor: the same encoding and dot-stuffing as a few lines of plain C.
// The file's size in MB comes from PELBO_BENCH_FILE_MB (700 when unset); the counter
// rss_growth_kB is how far the resident size grew while the message was read.
#include "compose/format/MsgFormatter.h"
#include "content/Attachment.h"
#include "content/Message.h"
#include "content/MsgProps.h"
#include "settings/DataDirectory.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/IniSave.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace {

// Three pairings of encoder and input run through one reader, and two hand-written loops give the
// cost of the bare work. RunFile and the text benchmark call Setup, build a message with
// MakeMessage and pass it to ReadAll, which drives MsgFormatter from Begin to the last article.
// RunFile and both floors share the file that BigFile writes on first use, before their timed
// loops start. The floors pass each encoded piece to Stuff, whose state variable outlives the
// call.
size_t FileBytes()
{
    const char* mb = getenv("PELBO_BENCH_FILE_MB");
    // The shift turns MB into bytes: 700 becomes 734,003,200. The result is always a whole number
    // of 1 MiB blocks, so BigFile reaches exactly this size and the throughput figures can use it
    // as the file's length.
    return size_t(mb ? atol(mb) : 700) << 20;
}

void Setup()
{
    // Benchmarks that format call this one after another in the same process; the flag keeps the
    // writer and the directory from being set up twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    // As at the program's start: the first formatting imports the signatures and
    // saves the settings file, which needs its writer.
    InstallIniFileWriter();
    // Static because the exit handler below reads it long after this function has returned;
    // mkdtemp replaces the X's in place.
    static char dir[] = "/tmp/pelbo-fmtbench-XXXXXX";
    if (mkdtemp(dir)) {
        InitProgramPaths(ProgramFilePath(), dir);
        atexit([] { std::filesystem::remove_all(dir); });
    }
}

// A file of random bytes, written once per run.
const std::string& BigFile()
{
    static const std::string path = [] {
        std::string p = "/tmp/pelbo-fmtbench-" + std::to_string(getpid()) + ".bin";
        std::ofstream out(p, std::ios::binary);
        // The fixed seed gives the same bytes in every run, so timings stay comparable and the
        // share of escaped bytes does not change.
        std::mt19937_64 random(5);
        std::string block(1 << 20, '\0');
        for (size_t done = 0; done < FileBytes(); done += block.size()) {
            // Eight bytes per draw fit because the block's length, 1,048,576, is a multiple of 8.
            for (size_t i = 0; i < block.size(); i += 8) {
                uint64_t v = random();
                memcpy(&block[i], &v, 8);
            }
            out.write(block.data(), std::streamsize(block.size()));
        }
        // The name is built again instead of using path: atexit takes a plain function without
        // captures, and path, whose construction ends after this registration, is destroyed before
        // the handler runs.
        atexit([] { remove(("/tmp/pelbo-fmtbench-" + std::to_string(getpid()) + ".bin").c_str()); });
        return p;
    }();
    return path;
}

long ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    // The second number in statm counts resident pages, so with 4096-byte pages each one adds 4
    // kB. A failed read gives 0.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::unique_ptr<Message> MakeMessage(const std::string& body, const std::string& format)
{
    Ptr<MsgFields> fields(new MsgFields);
    fields->SetByName("From", "bench@example.test", 0);
    fields->SetByName("Newsgroups", "alt.binaries.test", 0);
    fields->SetByName("Subject", "bench", 0);
    // The encoding is chosen only here: the benchmarks differ in this field's string and in the
    // content, not in how they call the formatter.
    fields->SetByName("X-Pelbo-Format", format, 0);
    return std::make_unique<Message>(false, fields, Ptr<std::string>(new std::string(body)), 0);
}

// Reads every article; the bytes read.
uint64_t ReadAll(Message& message, long& growthKb)
{
    MsgFields copy = message.GetFields();
    MessageProps props(copy, false, false);
    FormatterPass pass;
    MsgFormatter formatter(&message);
    formatter.Begin(props, false, false, pass);
    // Taken after Begin, so the growth covers reading the articles and not the preparation.
    const long before = ResidentKb();
    long peak = before;
    std::string subject;
    uint32_t size = 0;
    uint64_t total = 0;
    char buffer[4096];
    while (formatter.NextArticle(subject, size)) {
        // A zero from Read ends the current article, not the message; the outer loop then asks for
        // the next one.
        while (size_t n = formatter.Read(buffer, sizeof buffer)) {
            benchmark::DoNotOptimize(buffer);
            total += n;
        }
        // Sampled once per article, after its last byte. A message that goes out as one article
        // therefore gets a single sample, and memory released before that point does not show.
        peak = std::max(peak, ResidentKb());
    }
    growthKb = peak - before;
    return total;
}

void RunFile(benchmark::State& state, const char* format)
{
    Setup();
    auto message = MakeMessage("", format);
    message->GetParts().Append(Attachment(PART_DATA, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false, BigFile(), "",
                                          "application/octet-stream", ""));
    long growth = 0;
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes += ReadAll(*message, growth);
    // The rate counts bytes of the source file, as the floors do, so the times compare directly.
    // The encoded size, which depends on the format, is reported apart as output_MB.
    state.SetBytesProcessed(int64_t(FileBytes()) * state.iterations());
    state.counters["output_MB"] = double(bytes / state.iterations()) / (1 << 20);
    state.counters["rss_growth_kB"] = double(growth);
}

void BM_FormatYencSplit750k(benchmark::State& state) { RunFile(state, "2 0 0 1 0 750000 0 1 1 0 \"*\" 0"); }
BENCHMARK(BM_FormatYencSplit750k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FormatBase64(benchmark::State& state) { RunFile(state, "0 0 0 0 0 750000 0 1 1 0 \"*\" 0"); }
BENCHMARK(BM_FormatBase64)->Unit(benchmark::kMillisecond)->Iterations(1);

std::string Text(size_t bytes)
{
    std::string text;
    text.reserve(bytes + 200);
    // The word list is chosen to make the wrappers work: bytes above 127, an equals sign, a
    // leading dot that needs stuffing when it starts a line, and a tab that can end up just before
    // a line break.
    std::mt19937 random(7);
    const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "na\xefve", "caf\xe9",
                           "a=b", ".dot", "x\t"};
    size_t column = 0;
    while (text.size() < bytes) {
        // The 13 must match the number of entries in words.
        const char* w = words[random() % 13];
        text += w;
        column += strlen(w) + 1;
        // A new limit from 60 to 89 is drawn after every word, so line lengths vary and some lines
        // outgrow the 76 characters quoted-printable allows.
        if (column > 60 + random() % 30) {
            text += "\r\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    return text;
}

void BM_FormatQuotedPrintableText(benchmark::State& state)
{
    Setup();
    const size_t bytes = size_t(64) << 20;
    // Against the base64 string only the ninth number differs, 2 instead of 1.
    auto message = MakeMessage(Text(bytes), "0 0 0 0 0 750000 0 1 2 0 \"*\" 0");
    long growth = 0;
    for (auto _ : state)
        ReadAll(*message, growth);
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["rss_growth_kB"] = double(growth);
}
BENCHMARK(BM_FormatQuotedPrintableText)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floors: read the file in 4096-byte pieces, encode, CRC (yEnc), dot-stuff.
size_t Stuff(const char* in, size_t n, char* out, int& state)
{
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = in[i];
        if (state == 2 && c == '.')
            out[o++] = '.';
        state = c == '\r' ? 1 : (state == 1 && c == '\n') ? 2 : 0;
        out[o++] = c;
    }
    return o;
}

void BM_FloorYenc(benchmark::State& state)
{
    const std::string& path = BigFile();
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "rb");
        unsigned char in[4096];
        char line[300], out[600];
        size_t n, col = 0, len = 0;
        uLong crc = crc32(0, nullptr, 0);
        int dot = 0;
        while ((n = fread(in, 1, sizeof in, f)) > 0) {
            crc = crc32(crc, in, uInt(n));
            for (size_t i = 0; i < n; ++i) {
                // The sum wraps at 256: input 214 becomes 0, which must be escaped and goes out as
                // '=' and 64, '@'. Tab and space are escaped only at the start of a line.
                unsigned char c = (unsigned char)(in[i] + 42);
                if (c == 0 || c == '\n' || c == '\r' || c == '=' || ((c == '\t' || c == ' ') && col == 0)) {
                    line[len++] = '=';
                    c = (unsigned char)(c + 64);
                    ++col;
                }
                line[len++] = char(c);
                // Tested only after a whole character, so an escape pair is never split: a pair
                // begun at column 127 makes a line of 129. line and out leave ample room for that.
                if (++col >= 128) {
                    line[len++] = '\r';
                    line[len++] = '\n';
                    benchmark::DoNotOptimize(Stuff(line, len, out, dot));
                    len = col = 0;
                }
            }
        }
        fclose(f);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(FileBytes()) * state.iterations());
}
BENCHMARK(BM_FloorYenc)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FloorBase64(benchmark::State& state)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string& path = BigFile();
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "rb");
        // 4104 bytes make 72 lines of 57 and divide by 3, so a full piece ends on a line boundary
        // and no group of three crosses into the next.
        unsigned char in[57 * 72];
        char line[80 * 72], out[160 * 72];
        size_t n;
        int dot = 0;
        while ((n = fread(in, 1, sizeof in, f)) > 0) {
            size_t o = 0;
            for (size_t i = 0; i + 3 <= n; i += 3) {
                // Three bytes become four 6-bit indexes: 77, 97, 110 ("Man") give 19, 22, 5, 46,
                // which is "TWFu".
                uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
                line[o++] = alphabet[v >> 18];
                line[o++] = alphabet[(v >> 12) & 63];
                line[o++] = alphabet[(v >> 6) & 63];
                line[o++] = alphabet[v & 63];
                // 57 input bytes fill a line of 76 characters.
                if ((i + 3) % 57 == 0) {
                    line[o++] = '\r';
                    line[o++] = '\n';
                }
            }
            benchmark::DoNotOptimize(Stuff(line, o, out, dot));
        }
        fclose(f);
    }
    state.SetBytesProcessed(int64_t(FileBytes()) * state.iterations());
}
BENCHMARK(BM_FloorBase64)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
