// NZB files as they may be found: recognised, parsed by the push parser (a file that
// is not well-formed as its recovery reads it, which an import keeps when the user
// agrees), walked into import entries, and their elements written again as the
// export's append step writes them. What the walk hands on must pass its own checks,
// what it leaves out is told with a line, and what the writer makes must parse again
// to the same elements.
#include "articles/nzb/NzbFile.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The walk as lines, checking what it hands on.
class Lines : public NzbWalkSink {
public:
    void BeginFile(const std::string& subject, const std::string& poster, int32_t date) override
    {
        (void)subject;
        (void)poster;
        (void)date;
        ++files;
    }
    void Group(const std::string& name) override
    {
        if (!IsValidNzbGroup(name))
            __builtin_trap();
        ++groups;
    }
    void Segment(int32_t number, uint32_t bytes, const std::string& msgId) override
    {
        if (number < 1 || number > kNzbMaxPart || msgId.empty() || CleanNzbMessageId(msgId) != msgId ||
            msgId.size() + 2 > kNzbMaxMessageId)
            __builtin_trap();
        (void)bytes;
        ++segments;
    }
    void EndFile() override { ++ends; }
    void Skipped(NzbSkip kind, long line) override
    {
        if (size_t(kind) >= kNzbSkipKinds || line < 0)
            __builtin_trap();
        ++skipped;
    }
    size_t files = 0, groups = 0, segments = 0, ends = 0, skipped = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 262144)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const NzbRecognition recognised = RecogniseNzb(in);
    if (recognised.parseStart > size)
        __builtin_trap();
    in.clear();
    in.seekg(std::streamoff(recognised.parseStart));
    NzbParseProblem problem;
    NzbDocument document = ParseNzbStream(in, nullptr, &problem);
    if (document && problem.found)
        __builtin_trap();
    if (!document) {
        if (!problem.found || problem.line < 0 || problem.column < 0)
            return 0;
        document = std::move(problem.recovered);
        if (!document)
            return 0;
    }

    NzbImportData import;
    import.ReadEntries(document.get(), nullptr, 0);
    for (const NzbFileEntry& entry : import.Entries()) {
        if (!entry.HasSegments() || entry.highestNumber < 1 || entry.highestNumber > kNzbMaxPart)
            __builtin_trap();
        for (const NzbSegment& segment : entry.segments)
            if (!segment.msgId || segment.msgId[0] != '<' || segment.msgId[strlen(segment.msgId) - 1] != '>')
                __builtin_trap();
    }

    Lines first;
    WalkNzbDocument(document.get(), first);
    NzbSkips skips;
    FindNzbSkips(document.get(), skips);
    if (skips.Total() != first.skipped || skips.any != (first.skipped != 0))
        __builtin_trap();
    std::ostringstream out;
    NzbWriter::WriteHead(out);
    {
        NzbWriter writer(out, 0, nullptr, 0);
        NzbCopySink copy(writer);
        WalkNzbDocument(document.get(), copy);
    }
    NzbWriter::WriteTail(out);
    std::istringstream again(out.str());
    NzbDocument written = ParseNzbStream(again, nullptr);
    if (!written)
        __builtin_trap();
    Lines second;
    WalkNzbDocument(written.get(), second);
    // Texts the writer had to clean (control characters, malformed UTF-8) may differ;
    // the elements themselves must not.
    if (first.files != second.files || first.groups != second.groups || first.segments != second.segments ||
        first.ends != second.ends)
        __builtin_trap();
    return 0;
}
