// Bodies stored through the body line processor into a folder's data file, received
// in random blocks of 1 to 64 KiB: a 100 MB yEnc body kept as text, the same body
// extracted into a file with its text replaced by the notice, and a binary of 200
// uuencoded sections joined into one message and extracted. Beside them the floor:
// the same bytes split into lines and written through a store writer by a plain loop.
#include "sessions/BodyTaskStream.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace bodystorebench {

// Builds the encoded messages once in memory and feeds them, cut into random blocks, to a new
// BenchStream in each pass. The stream opens its writer on the benchmark's BlkFile, and after
// Finish its lastId names the stored message. CleanUp needs that id, so it runs after Finish, with
// the clock stopped, and removes the message and the extracted files before the next pass. The
// plain loop does without the stream and drives a StoreWriter itself.
constexpr size_t kYencBytes = 100u << 20;
constexpr int kUuSections = 200;

const std::string& Dir()
{
    static const std::string dir = [] {
        char name[] = "/tmp/pelbo-bodystore-XXXXXX";
        std::string made = mkdtemp(name) ? name : "/tmp";
        std::string copy = made;
        // atexit takes a plain function, so the handler cannot capture the path and reads it from
        // this static. The string is constructed before the handler is registered, and exit works
        // in reverse order, so it is still alive when the handler runs.
        static std::string removeAtExit;
        removeAtExit = copy;
        atexit([] { std::filesystem::remove_all(removeAtExit); });
        return made;
    }();
    return dir;
}

// Each byte is the low eight bits of one draw, so all byte values turn up and the encoders meet
// their special cases. The same seed gives the same data.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(n, '\0');
    for (char& c : data)
        c = char(random());
    return data;
}

// A message whose body is one single-part yEnc file of about 100 MB of text.
const std::string& YencMessage()
{
    static const std::string text = [] {
        // Two percent short of 100 MiB, because the text grows: 4 of 256 values need an escape and
        // each line of 128 gets a CR LF, about 1.6 percent each.
        const std::string data = RandomBytes(kYencBytes * 98 / 100, 3);
        std::string out = "From: poster@example.com\r\nSubject: big.bin yEnc (1/1)\r\nMessage-ID: <y@x>\r\n\r\n";
        out += "=ybegin line=128 size=" + std::to_string(data.size()) + " name=big.bin\r\n";
        size_t column = 0;
        for (unsigned char c : data) {
            // yEnc adds 42 modulo 256. Byte 214 becomes 0, which may not appear in the text, and
            // is written as = and @ (0 + 64); byte 19 becomes = itself and is written as =}.
            unsigned char e = uint8_t(c + 42);
            // Dot, space and tab are escaped only at the start of a line, where a dot has a
            // meaning of its own in mail and news transfer.
            if (e == 0 || e == '\n' || e == '\r' || e == '=' || (column == 0 && (e == '.' || e == ' ' || e == '\t'))) {
                out += '=';
                e = uint8_t(e + 64);
                ++column;
            }
            out += char(e);
            // An escape takes two columns. One that starts at column 127 brings the count to 129,
            // so the test is for 128 or more, not for equality.
            if (++column >= 128) {
                out += "\r\n";
                column = 0;
            }
        }
        // Closes a short last line so that =yend starts on its own line; after a full line there
        // is nothing to close.
        if (column)
            out += "\r\n";
        out += "=yend size=" + std::to_string(data.size()) + "\r\n";
        return out;
    }();
    return text;
}

// Maps a six-bit value to a printable character: 1 gives !, 45 gives M. Zero would give a space
// and is written as a backquote.
char UuChar(unsigned v) { return v ? char(v + 32) : '`'; }

// 200 sections of one uuencoded file, each after a small section header, as the
// joiner feeds them: the first holds the begin line, the last the end line.
const std::vector<std::string>& UuSections(size_t& total)
{
    static size_t bytes = 0;
    static const std::vector<std::string> sections = [] {
        // 40,500,000 bytes, so each section gets 202,500, exactly 4500 lines of 45. No line is
        // split between two sections.
        const std::string data = RandomBytes(size_t(kUuSections) * 4500 * 45, 5);
        std::vector<std::string> out(kUuSections);
        out[0] = "From: poster@example.com\r\nSubject: file.bin (001/200)\r\nMessage-ID: <u@x>\r\n\r\n"
                 "begin 644 file.bin\r\n";
        size_t perSection = data.size() / kUuSections;
        for (int s = 0; s < kUuSections; ++s) {
            std::string& text = out[size_t(s)];
            if (s > 0)
                text = "Subject: file.bin (" + std::to_string(s + 1) + "/200)\r\n\r\n";
            for (size_t at = s * perSection; at < (s + 1) * perSection; at += 45) {
                size_t n = std::min<size_t>(45, data.size() - at);
                text += UuChar(unsigned(n));
                for (size_t i = 0; i < n; i += 3) {
                    // Bytes past the end of a line count as zero. Lines of 45 divide by three, so
                    // this data needs no such padding.
                    unsigned char b[3] = {uint8_t(data[at + i]), uint8_t(i + 1 < n ? data[at + i + 1] : 0),
                                          uint8_t(i + 2 < n ? data[at + i + 2] : 0)};
                    // Three bytes become four groups of six bits, the masks dropping bits already
                    // written: "Cat" gives 16, 54, 5, 52 and so the text 0V%T.
                    text += UuChar(b[0] >> 2);
                    text += UuChar(((b[0] << 4) | (b[1] >> 4)) & 63);
                    text += UuChar(((b[1] << 2) | (b[2] >> 6)) & 63);
                    text += UuChar(b[2] & 63);
                }
                text += "\r\n";
            }
        }
        // A line of length zero ends the data before the end line.
        out.back() += "`\r\nend\r\n";
        for (const std::string& s : out)
            bytes += s.size();
        return out;
    }();
    // Read only after the static above is initialized, since building the sections is what adds up
    // bytes.
    total = bytes;
    return sections;
}

// Supplies what the body processor asks of its owner: a writer, the folder settings and a place to
// report the stored id. It keeps only a pointer to the BlkFile, which must outlive it.
class BenchStream : public BodyTaskStream {
public:
    BenchStream(BlkFile* file, bool extract, bool removeText)
        : BodyTaskStream(false, extract, false, true), m_file(file)
    {
        m_settings.attachmentDir = Dir() + "/files";
        m_settings.removeSavedText = removeText;
        // Needed for each stream, because CleanUp removes the folder after each pass.
        std::filesystem::create_directories(m_settings.attachmentDir);
    }
    // Stays 0 until a message is stored, which CleanUp takes as nothing to free.
    uint32_t lastId = 0;

protected:
    // Writes a fixed header line ahead of the message and reports its length through prefixLength,
    // so the caller knows how many bytes precede the body processor's own output.
    StoreWriter* CreateWriter(const MsgFields&, uint32_t& prefixLength) override
    {
        static const std::string prefix = "subject\tposter\t<y@x>\t\t0\t\r\n";
        StoreWriter* writer = OpenWriter(m_file);
        writer->Write(prefix.data(), uint32_t(prefix.size()));
        prefixLength = uint32_t(prefix.size());
        return writer;
    }
    void OnStored(uint32_t streamId, uint32_t) override { lastId = streamId; }
    bool GetFolderSettings(BodyFolderSettings& settings) override
    {
        settings = m_settings;
        return true;
    }

private:
    BlkFile* m_file;
    BodyFolderSettings m_settings;
};

// Draws sizes until they cover total; the last may reach past it. The fixed seed gives equal
// totals the same cuts.
std::vector<size_t> BlockSizes(size_t total)
{
    std::mt19937 random(11);
    std::vector<size_t> sizes;
    for (size_t sum = 0; sum < total;) {
        sizes.push_back(1 + random() % (64u << 10));
        sum += sizes.back();
    }
    return sizes;
}

// Cuts the last block to what is left: 100 bytes with sizes 60 and 70 go in as 60 and 40. The
// sizes must add up to at least the text, or its end is not fed.
void Feed(TaskStream& stream, const std::string& text, const std::vector<size_t>& sizes)
{
    size_t at = 0;
    for (size_t size : sizes) {
        if (at >= text.size())
            break;
        size_t n = std::min(size, text.size() - at);
        stream.ConsumePlain(text.data() + at, n);
        at += n;
    }
}

// After a pass: the stored message and any saved file are removed (not timed).
void CleanUp(BlkFile& file, uint32_t id)
{
    if (id)
        FreeStoredMessage(&file, id);
    std::filesystem::remove_all(Dir() + "/files");
}

void RunYenc(benchmark::State& st, bool extract)
{
    const std::string& text = YencMessage();
    const std::vector<size_t> sizes = BlockSizes(text.size());
    BlkFile file(Dir() + "/Y.DAT", 2048, true);
    for (auto _ : st) {
        // One flag sets both: the body is either kept as text, or extracted and its text removed.
        BenchStream stream(&file, extract, extract);
        Feed(stream, text, sizes);
        stream.Finish();
        st.PauseTiming();
        CleanUp(file, stream.lastId);
        st.ResumeTiming();
    }
    st.SetBytesProcessed(int64_t(st.iterations() * text.size()));
}

void BM_YencBodyIntoStore(benchmark::State& st) { RunYenc(st, false); }
BENCHMARK(BM_YencBodyIntoStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_YencBodyExtractedTextReplaced(benchmark::State& st) { RunYenc(st, true); }
BENCHMARK(BM_YencBodyExtractedTextReplaced)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UuJoin200Sections(benchmark::State& st)
{
    size_t total = 0;
    const std::vector<std::string>& sections = UuSections(total);
    BlkFile file(Dir() + "/U.DAT", 2048, true);
    for (auto _ : st) {
        BenchStream stream(&file, true, true);
        for (size_t s = 0; s < sections.size(); ++s) {
            // The first section's header becomes the header of the joined message; each later one
            // must be announced before its bytes arrive, so that it is skipped.
            if (s > 0)
                stream.SkipSectionHeader();
            Feed(stream, sections[s], BlockSizes(sections[s].size()));
        }
        stream.Finish();
        st.PauseTiming();
        CleanUp(file, stream.lastId);
        st.ResumeTiming();
    }
    st.SetBytesProcessed(int64_t(st.iterations() * total));
}
BENCHMARK(BM_UuJoin200Sections)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same yEnc text split at LF in plain C and every line written with CR
// LF through a store writer, then committed.
void BM_YencFloorPlainLoop(benchmark::State& st)
{
    const std::string& text = YencMessage();
    BlkFile file(Dir() + "/F.DAT", 2048, true);
    // Must hold the longest line and its CR LF, as the copy below does not check. The yEnc data
    // lines have at most 129 characters.
    std::vector<char> line(8192);
    for (auto _ : st) {
        StoreWriter writer;
        writer.Open(&file);
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* lf = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
            const char* stop = lf ? lf : end;
            size_t n = size_t(stop - p);
            // Drops the CR of the source line, so that the one added below is not doubled.
            if (n && p[n - 1] == '\r')
                --n;
            memcpy(line.data(), p, n);
            line[n] = '\r';
            line[n + 1] = '\n';
            writer.Write(line.data(), uint32_t(n + 2));
            p = lf ? lf + 1 : end;
        }
        // Inside the timed part, so the floor includes getting the data to disk.
        writer.CommitAndSync();
        st.PauseTiming();
        FreeStoredMessage(&file, writer.GetFirstBlock());
        st.ResumeTiming();
    }
    st.SetBytesProcessed(int64_t(st.iterations() * text.size()));
}
BENCHMARK(BM_YencFloorPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace bodystorebench
