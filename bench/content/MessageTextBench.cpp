// Message text: a stored 10 MB message of 50 text parts (every other one quoted-
// printable) rendered with plain separators; 2,000 "Received" fields given to a header
// field list. Plain C loops beside them give the floor: the same bytes split into lines
// and copied, the same values appended to one buffer.
#include "content/Attachment.h"
#include "content/CharsetMgr.h"
#include "content/HeaderFieldChoice.h"
#include "content/Message.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace messagetextbench {

// Parts with an odd index are quoted-printable, so 50 gives 25 of each kind.
constexpr int kParts = 50;
constexpr size_t kPartBytes = 200 * 1024;

// No put area is ever set, so a block of characters reaches xsputn and a single one reaches
// overflow, and count misses nothing.
class CountingBuffer : public std::streambuf {
public:
    size_t count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        count += size_t(n);
        // Anything less than n would make the ostream set its bad bit and stop writing.
        return n;
    }
    int overflow(int c) override
    {
        ++count;
        // A byte 0xFF arrives here as 255, so handing c back is not mistaken for end of file.
        return c;
    }
};

struct StoredMessage {
    std::string dir;
    std::unique_ptr<BlkFile> file;
    std::unique_ptr<Message> message;
    std::string article;
};

std::string TextLine(int n)
{
    std::string line = "Line " + std::to_string(n) + " of a long report on the state of things, =E9t=E9 and more.";
    // The text takes 64 bytes plus the digits of n, so the padding never cuts it. With CR LF each
    // line is 76 bytes. The =E9 stands for one byte in the quoted-printable parts and is plain
    // text in the others.
    line.resize(74, '.');
    return line + "\r\n";
}

// Builds the message on the first call and returns the same one afterwards. The callers fetch it
// ahead of their timed loops, so the building is not measured.
StoredMessage& Stored()
{
    static StoredMessage stored;
    // The data directory goes when the program ends.
    static struct Cleanup {
        // This static is constructed after stored and so destroyed before it, while the members
        // are still alive. The message was given a pointer to the file and goes first; the
        // directory is removed once the file object is gone.
        ~Cleanup()
        {
            stored.message.reset();
            stored.file.reset();
            if (!stored.dir.empty())
                std::filesystem::remove_all(stored.dir);
        }
    } cleanup;
    if (!stored.message) {
        StoredMessage& s = stored;
        char dir[] = "/tmp/pelbo-bench-XXXXXX";
        if (mkdtemp(dir))
            SetHomeDirectory(std::string(dir) + "/");
        s.dir = dir;
        SetSharedDirectory(ProgramDirPath() + "../");
        GetCharsetMgr();
        s.file = std::make_unique<BlkFile>(s.dir + "/MSGS.DAT", 2048, true);

        const std::string indexLine = "Report\tJo <jo@example.com>\t<r@example.com>\t\r\n";
        // Offsets count from the first byte written below: 32 bytes of head and 45 of index line
        // put the article at 77.
        const uint32_t articleStart = 32 + uint32_t(indexLine.size());
        AttachmentList parts;
        std::string& a = s.article;
        a = "From: Jo <jo@example.com>\r\nSubject: Report\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n";
        // Appended while the article holds nothing but its top header, so that a.size() is the
        // header's length.
        parts.Append(Attachment(PART_HEADER, 0, articleStart, uint32_t(a.size()), 0, 0, DISP_INLINE, 0, false, "", "",
                                "multipart/mixed", ""));
        for (int p = 0; p < kParts; ++p) {
            const bool qp = p % 2 == 1;
            a += "--B\r\nContent-Type: text/plain; charset=iso-8859-1\r\n";
            a += qp ? "Content-Transfer-Encoding: quoted-printable\r\n\r\n" : "\r\n";
            // Taken after the blank line, so the recorded range leaves out the boundary and the
            // part's own header.
            const size_t start = a.size();
            for (int n = 0; a.size() - start < kPartBytes; ++n)
                a += TextLine(n);
            parts.Append(Attachment(PART_DATA, 0, articleStart + uint32_t(start), uint32_t(a.size() - start), 0,
                                    uint8_t(qp ? 2 : 0), DISP_INLINE, 1, false, "", "", "text/plain", "iso-8859-1"));
        }
        a += "--B--\r\n";

        StoreWriter writer;
        writer.Open(s.file.get());
        // The order of these writes must match articleStart: head, index line, article. The part
        // table follows the article, so it moves none of the offsets recorded in it.
        writer.Write(std::string(32, '\0').data(), 32);
        writer.Write(indexLine.data(), uint32_t(indexLine.size()));
        writer.Write(a.data(), uint32_t(a.size()));
        parts.WritePartTable(writer, int32_t(indexLine.size()), articleStart, 0, 0);
        // The message below is opened from the writer's first block, so the data is committed
        // before that.
        writer.CommitAndSync();
        s.message = std::make_unique<Message>(nullptr, s.file.get(), true, false, writer.GetFirstBlock(), 0, false);
    }
    return stored;
}

} // namespace messagetextbench

using namespace messagetextbench;

static void BM_RenderFiftyPartsPlain(benchmark::State& state)
{
    StoredMessage& s = Stored();
    size_t bytes = 0;
    for (auto _ : state) {
        // A new sink each round keeps out_bytes the size of one rendering, not a running sum.
        CountingBuffer sink;
        std::ostream out(&sink);
        RenderOptions options;
        uint32_t locale = 0;
        s.message->DecodePart(options, out, locale);
        bytes = sink.count;
    }
    // Counts the stored article, not the output, so the rate compares directly with the floor's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.article.size()));
    state.counters["out_bytes"] = double(bytes);
    // The table was written with 51 entries: the multipart header and the 50 text parts.
    state.counters["parts"] = double(s.message->GetParts().GetCount());
}
BENCHMARK(BM_RenderFiftyPartsPlain)->Unit(benchmark::kMillisecond);

// The floor: the same article split into lines and copied, in plain C.
static void BM_RenderFloorLineCopy(benchmark::State& state)
{
    StoredMessage& s = Stored();
    // Each article byte is copied once, so a buffer of the article's size is enough.
    std::vector<char> out(s.article.size());
    for (auto _ : state) {
        const char* p = s.article.data();
        const char* end = p + s.article.size();
        char* o = out.data();
        while (p < end) {
            const char* lf = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
            const char* next = lf ? lf + 1 : end;
            memcpy(o, p, size_t(next - p));
            o += next - p;
            p = next;
        }
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.article.size()));
}
BENCHMARK(BM_RenderFloorLineCopy)->Unit(benchmark::kMillisecond);

static void BM_HeaderFieldChoiceReceived2000(benchmark::State& state)
{
    const std::string value = "from relay.example.net (relay.example.net [192.0.2.7]) by mx.example.com with ESMTP "
                              "id 4B2C1; Mon, 14 Dec 2026 10:00:00 +0000";
    for (auto _ : state) {
        // Made anew each round, because the values of earlier rounds would otherwise pile up; its
        // construction is therefore timed too.
        HeaderFieldChoice list("!From,!Subject,Received,Date");
        for (int i = 0; i < 2000; ++i)
            list.SetValue("Received", value);
        // Received is the third name in the list, hence index 2.
        benchmark::DoNotOptimize(list.Entries()[2].value.size());
    }
}
BENCHMARK(BM_HeaderFieldChoiceReceived2000)->Unit(benchmark::kMicrosecond);

static void BM_HeaderFieldFloorAppend(benchmark::State& state)
{
    const std::string value = "from relay.example.net (relay.example.net [192.0.2.7]) by mx.example.com with ESMTP "
                              "id 4B2C1; Mon, 14 Dec 2026 10:00:00 +0000";
    for (auto _ : state) {
        // Nothing is reserved, so the regrowth up to 274,000 bytes (2,000 times 12 of name and 125
        // of value) is part of the floor.
        std::string all;
        for (int i = 0; i < 2000; ++i)
            all.append("\r\nReceived: ").append(value);
        benchmark::DoNotOptimize(all.size());
    }
}
BENCHMARK(BM_HeaderFieldFloorAppend)->Unit(benchmark::kMicrosecond);
