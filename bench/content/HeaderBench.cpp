// Message headers: 100,000 realistic headers (about 1.5 KB and 20 fields each, some
// with encoded words) read into field sets; 1,000,000 mixed dates parsed; 10,000,000
// reply-prefix skips; an mbox split into its messages (1 GB in all); 10,000 distinct
// X- fields read, written and listed. Plain C loops beside them give the floor: the
// same bytes scanned for line ends, the date's numbers read with sscanf.
#include "content/CharsetMgr.h"
#include "content/LineCopier.h"
#include "content/MsgFields.h"
#include "content/ReplyPrefixes.h"
#include "content/Rfc822Date.h"
#include "settings/ProgramPaths.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace headerbench {

// Takes and drops all output while reporting success, so the time of a real sink stays out of the
// figures.
class NullBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int overflow(int c) override { return c; }
};

// A stream buffer over bytes in memory, without the copy an istringstream makes.
class MemoryBuffer : public std::streambuf {
public:
    // setg wants a non-const pointer, but only the get area is set and nothing is written through
    // it. The bytes are not owned and must outlive the stream. After the last one the base class
    // reports end of file; it also refuses to seek.
    MemoryBuffer(const char* data, size_t n)
    {
        char* p = const_cast<char*>(data);
        setg(p, p, p + n);
    }
};

// Called before a timed loop, so that whatever GetCharsetMgr does on its first call is not
// measured. The static makes later calls do nothing, and the directories are set before the
// registry is asked for.
void UseRegistry()
{
    static bool done = [] {
        // A writable array, because mkdtemp fills in the X's in place.
        char dir[] = "/tmp/pelbo-bench-XXXXXX";
        if (mkdtemp(dir))
            SetHomeDirectory(std::string(dir) + "/");
        SetSharedDirectory(ProgramDirPath() + "../");
        GetCharsetMgr();
        return true;
    }();
    (void)done;
}

// One header of 20 fields, about 1.5 KB; every fourth has an encoded subject and
// sender name, and some fields are folded.
std::string Header(int n, std::mt19937& random)
{
    // The caller's n picks the form, so in a run of consecutive numbers exactly a quarter of the
    // headers carry encoded words.
    const bool encoded = n % 4 == 0;
    std::string h;
    h += "Path: news.example.net!feeder.example.org!peer.example.com!not-for-mail\r\n";
    h += encoded ? "From: =?iso-8859-1?Q?J=F6rg_M=FCller?= <joerg" + std::to_string(n) + "@example.de>\r\n"
                 : "From: Jane Doe <jane" + std::to_string(n) + "@example.com>\r\n";
    h += "Newsgroups: comp.lang.c++.moderated,comp.std.c++\r\n";
    // Only the plain subject draws a random number. The sequence of later values therefore depends
    // on the order of n, and two callers get equal headers only with the same seed and the same
    // order.
    h += encoded ? "Subject: Re: =?utf-8?B?w5xiZXIgZGllIFNwZWljaGVydmVyd2FsdHVuZw==?= (long thread)\r\n"
                 : "Subject: Re: Memory management in large programs, part " + std::to_string(random() % 100) +
                       "\r\n";
    h += "Date: Tue, " + std::to_string(1 + random() % 28) + " Jul 2003 10:52:37 +0200\r\n";
    h += "Organization: Example Organisation for the Advancement of Long Header Lines\r\n";
    h += "Lines: " + std::to_string(random() % 400) + "\r\n";
    h += "Message-ID: <" + std::to_string(random()) + "." + std::to_string(n) + "@news.example.net>\r\n";
    // One field folded over three lines. The leading tabs mark the second and third as
    // continuations.
    h += "References: <1234.5678@news.example.net> <2345.6789@news.example.net>\r\n"
         "\t<3456.7890@news.example.net> <4567.8901@news.example.net>\r\n"
         "\t<5678.9012@news.example.net> <6789.0123@news.example.net>\r\n";
    h += "NNTP-Posting-Host: 192.0.2." + std::to_string(random() % 255) + "\r\n";
    h += "Mime-Version: 1.0\r\n";
    h += "Content-Type: text/plain; charset=ISO-8859-1; format=flowed\r\n";
    h += "Content-Transfer-Encoding: 8bit\r\n";
    h += "X-Trace: news.example.net 1057056757 12345 192.0.2.1 (1 Jul 2003 10:52:37 GMT)\r\n";
    h += "X-Complaints-To: abuse@example.net\r\n";
    h += "NNTP-Posting-Date: Tue, 1 Jul 2003 10:52:37 +0000 (UTC)\r\n";
    h += "User-Agent: Example News Reader/4.2 (X11; Linux x86_64; rv:102.0)\r\n";
    h += "X-Received-Bytes: " + std::to_string(2000 + random() % 5000) + "\r\n";
    h += "Xref: news.example.net comp.lang.c++.moderated:" + std::to_string(100000 + n) +
         " comp.std.c++:" + std::to_string(50000 + n) + "\r\n";
    h += "X-Face: ,8rK%b'3D?~Ga!#=LWL&0nE0vyb:lZpOtgCXBsz0fo^a-Fwm@+9uQlNn3C\"Ix^2yU@Ri_t1a?(}V!z\r\n"
         " 2]Vm9%$_pP`5UEr:RVBmT&B5+Mkz3Ok]Tj!O/Vo,dJ2>[g}4'Q*n=H?cO(XzMZ1\r\n";
    // The empty line ends the header. Mbox() also relies on it to separate header from body.
    h += "\r\n";
    return h;
}

void BM_ReadHeaders(benchmark::State& state)
{
    UseRegistry();
    std::mt19937 random(7);
    std::vector<std::string> headers;
    size_t bytes = 0;
    // 1000 different headers are made before timing and then read 100 times each, which keeps the
    // input's memory near 1.5 MB.
    for (int i = 0; i < 1000; ++i) {
        headers.push_back(Header(i, random));
        bytes += headers.back().size();
    }
    // Argument 0 reads the fields as they stand, 1 asks the copier to decode them; both are
    // registered below.
    const bool decode = state.range(0) != 0;
    for (auto _ : state) {
        for (int n = 0; n < 100000; ++n) {
            const std::string& h = headers[size_t(n) % headers.size()];
            // The stream, copier and field set are made afresh for every header, so their
            // construction and destruction are part of the measured time.
            MemoryBuffer buffer(h.data(), h.size());
            std::istream in(&buffer);
            LineCopier copier(in, decode);
            MsgFields fields;
            copier.ReadFields(fields);
            benchmark::DoNotOptimize(fields.Count());
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    // 100,000 reads over 1000 headers go through the whole set 100 times, hence 100 times its size
    // per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * 100 * int64_t(bytes));
}
BENCHMARK(BM_ReadHeaders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: the same headers' line ends found, continuation lines noted.
void BM_ReadHeadersFloor(benchmark::State& state)
{
    // The same seed and order as in BM_ReadHeaders, so both work on identical headers.
    std::mt19937 random(7);
    std::vector<std::string> headers;
    for (int i = 0; i < 1000; ++i)
        headers.push_back(Header(i, random));
    for (auto _ : state) {
        size_t lines = 0;
        for (int n = 0; n < 100000; ++n) {
            const std::string& h = headers[size_t(n) % headers.size()];
            const char* p = h.data();
            const char* end = p + h.size();
            while (p < end) {
                const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
                if (!nl)
                    break;
                // Adds 1 for a line that starts a field and 0 for one starting with a blank or
                // tab, so the three lines of References count once. The closing empty line starts
                // with CR and is counted too.
                lines += *p != ' ' && *p != '\t';
                p = nl + 1;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ReadHeadersFloor)->Unit(benchmark::kMillisecond);

// The mix covers dates with and without a weekday, two- and four-digit years, a time without
// seconds, numeric and named zones, trailing comments and one text that is no date, so failure is
// timed as well.
std::vector<std::string> MixedDates()
{
    return {
        "Tue, 1 Jul 2003 10:52:37 +0200",
        "1 Jul 03 10:52 GMT",
        "Sat, 12 Dec 26 01:02:03 EDT",
        "Mon, 31 Dec 1999 23:59:59 -0800 (PST)",
        "Thu, 13 Feb 1969 23:32:54 -0330",
        "Fri, 21 Nov 1997 09:55:06 -0600",
        "21 Nov 97 09:55:06 GMT",
        "Wed, 17 Jul 1996 02:23:25 -0700 (PDT)",
        "Sun, 5 Jan 2025 7:08:09 Z",
        "not a date at all",
    };
}

void BM_ParseDates(benchmark::State& state)
{
    const std::vector<std::string> dates = MixedDates();
    for (auto _ : state) {
        int parsed = 0;
        // Each of the ten texts is parsed 100,000 times per iteration.
        for (int n = 0; n < 1000000; ++n) {
            AbsDate date;
            parsed += TryParseRfc822(dates[size_t(n) % dates.size()].c_str(), date);
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ParseDates)->Unit(benchmark::kMillisecond);

// The floor: the date's numbers and names read by sscanf, no zone table or calendar.
void BM_ParseDatesFloor(benchmark::State& state)
{
    const std::vector<std::string> dates = MixedDates();
    for (auto _ : state) {
        int parsed = 0;
        for (int n = 0; n < 1000000; ++n) {
            const char* text = dates[size_t(n) % dates.size()].c_str();
            // Steps over the weekday if there is one, since the format starts with the day number.
            const char* comma = strchr(text, ',');
            if (comma)
                text = comma + 1;
            int day, year, hour, minute, second = 0;
            // One byte more than the widths %3s and %7s allow, for the terminating zero.
            char month[4], zone[8];
            // Five conversions reach the minutes. "1 Jul 03 10:52 GMT" stops there, as no colon
            // follows, and still counts; "not a date at all" fails at the day and gives 0.
            parsed += sscanf(text, "%d %3s %d %d:%d:%d %7s", &day, month, &year, &hour, &minute, &second, zone) >= 5;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ParseDatesFloor)->Unit(benchmark::kMillisecond);

void BM_SkipReplyPrefixes(benchmark::State& state)
{
    // Exactly four subjects, because n & 3 below picks them in turn without a division.
    const char* subjects[] = {"Re: Re: AW: Memory management", "Memory management in large programs",
                              "RE:  sv: Re[2]: the thread", "Re:"};
    for (auto _ : state) {
        // Sums the lengths skipped, so that each call's result is used and cannot be optimised
        // away.
        size_t total = 0;
        for (int n = 0; n < 10000000; ++n)
            total += size_t(SkipReplyPrefixes(subjects[n & 3]) - subjects[n & 3]);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 10000000);
}
BENCHMARK(BM_SkipReplyPrefixes)->Unit(benchmark::kMillisecond);

// An mbox of 128 MB: messages of a header and a body of 1 to 200 lines, some body
// lines quoted with '>'. Eight runs split 1 GB.
const std::string& Mbox()
{
    // Built once and shared by BM_MboxSplit and its floor, so both split the same bytes.
    static const std::string mbox = [] {
        std::mt19937 random(3);
        std::string text;
        // The last message may run past 128 MB. 64 KB is well above the largest message, about 200
        // lines of some 70 characters and a header, so the text is never moved.
        text.reserve((128u << 20) + 65536);
        int n = 0;
        while (text.size() < (128u << 20)) {
            text += "From jane" + std::to_string(n) + "@example.com Tue Jul  1 10:52:37 2003\n";
            std::string header = Header(n++, random);
            // Header() ends its lines with CR LF, while the mbox uses LF alone, so the CRs are
            // dropped.
            for (char c : header)
                if (c != '\r')
                    text += c;
            const int lines = 1 + int(random() % 200);
            for (int i = 0; i < lines; ++i) {
                if (i % 37 == 5)
                    text += ">From the archives: quoted separator-like line\n";
                text += "The quick brown fox jumps over the lazy dog, again and again and again.\n";
            }
            // An empty line closes each message before the next "From " line.
            text += "\n";
        }
        return text;
    }();
    return mbox;
}

void BM_MboxSplit(benchmark::State& state)
{
    const std::string& mbox = Mbox();
    NullBuffer sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        // A new stream and copier for each pass start again at the first byte; the sink holds no
        // state and is shared.
        MemoryBuffer buffer(mbox.data(), mbox.size());
        std::istream in(&buffer);
        LineCopier copier(in);
        AbsDate date;
        int messages = 0;
        // The two calls take turns on one copier, which keeps the position in the stream: one
        // finds the separator, the other copies the message after it. The loop ends when no
        // further separator is found.
        while (copier.FindMboxSeparator(date)) {
            copier.CopyTo(out, LineCopier::kMboxRead);
            ++messages;
        }
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mbox.size()));
}
// The count is fixed at 8 instead of being chosen by the library: 8 times 128 MB is the 1 GB.
BENCHMARK(BM_MboxSplit)->Iterations(8)->Unit(benchmark::kMillisecond);

// The floor: the same bytes split at lines starting "From ", each line copied out.
void BM_MboxSplitFloor(benchmark::State& state)
{
    const std::string& mbox = Mbox();
    std::vector<char> line(4096);
    for (auto _ : state) {
        int messages = 0;
        const char* p = mbox.data();
        const char* end = p + mbox.size();
        while (p < end) {
            const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
            // The length leaves out the LF. A line without one would run to the end of the text.
            const size_t n = size_t((nl ? nl : end) - p);
            // The length is tested first, so the comparison never reads beyond a short line. A
            // quoted ">From " starts with another character and does not match.
            if (n >= 5 && memcmp(p, "From ", 5) == 0)
                ++messages;
            // A line longer than the buffer would be cut to 4096 bytes instead of overrunning it.
            memcpy(line.data(), p, std::min(n, line.size()));
            benchmark::DoNotOptimize(line.data());
            // Steps over the LF. The mbox ends with one, so p finishes exactly at end.
            p += n + 1;
        }
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mbox.size()));
}
BENCHMARK(BM_MboxSplitFloor)->Iterations(8)->Unit(benchmark::kMillisecond);

// 10,000 distinct X- fields: read into a set, written out, their names listed.
void BM_ManyXFields(benchmark::State& state)
{
    // The text is made once, outside the timing. The number in each name makes all 10,000
    // distinct, so the field set has to keep every one of them apart.
    std::string header;
    for (int i = 0; i < 10000; ++i)
        header += "X-Spam-Field-" + std::to_string(i) + ": value number " + std::to_string(i) + "\r\n";
    header += "\r\n";
    NullBuffer sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        MemoryBuffer buffer(header.data(), header.size());
        std::istream in(&buffer);
        LineCopier copier(in);
        // A fresh set for each pass, so that reading always starts from an empty one and its
        // destruction is timed too.
        MsgFields fields;
        copier.ReadFields(fields);
        fields.WriteAll(out);
        // The set sorts the names as they are inserted, and that cost is part of the listing's
        // time.
        std::set<std::string> names;
        fields.ListNames(names);
        benchmark::DoNotOptimize(names.size());
    }
}
BENCHMARK(BM_ManyXFields)->Unit(benchmark::kMillisecond);

} // namespace headerbench
