// Text about one row: where a message whose body is not stored can be fetched (its
// Message-IDs and "nntp://" addresses, shown in the article pane), and everything the
// row's record and stored data say (the diagnostic report shown instead of the text),
// and the row as a `file` element of an NZB file.
#include "articles/data/ArticleListData.h"
#include "articles/ArticleRow.h"
#include "articles/data/SectionLines.h"
#include "articles/nzb/NzbFile.h"
#include "base/AbsDate.h"
#include "base/Format.h"
#include "content/MimeMapRef.h"
#include "content/MsgHeader.h"
#include "content/SubjectCounterLocator.h"
#include "platform/CodePage.h"
#include "sessions/ServerMgrs.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using articlelistdata::kMaxSections;

namespace {

constexpr uint32_t kPartReadMsg = 12204;
constexpr uint32_t kPartMissingMsg = 12205;

// The columns of a section line that outlive the reader's reused line buffer.
struct SectionText {
    // Zero-based as stored: it indexes the by-number tables directly, and readers see it plus one.
    uint32_t number = 0;
    std::string subject, author, msgId, refs, servers, oldGroup;
    // Counted in lines, not bytes; WriteNzbEntry turns it into a byte estimate.
    uint32_t size = 0;
    uint32_t article = 0;
};

// The section lines behind a short line, at most limit of them. The group stands for
// a bare "$" of the short line; left empty, the lines keep naming the folder's own
// group, which WriteLocationUrls resolves.
std::vector<SectionText> ReadSections(std::istream& in, const MsgHeader& head, const std::string& group,
                                      uint32_t limit)
{
    // Lines are kept in stored order with duplicates and out-of-range numbers included; callers
    // that need one line per part filter them through a by-number table.
    std::vector<SectionText> out;
    MsgHeader line;
    articleliststore::ForEachSectionLine(in, head, group, limit, line, [&out](const MsgHeader& l) {
        SectionText s;
        s.number = l.GetSectionNumber();
        s.subject = l.GetSubject();
        s.author = l.GetAuthor();
        s.msgId = l.GetMsgId();
        s.refs = l.GetRefs();
        s.servers = l.GetServers();
        s.oldGroup = l.GetOldGroup();
        s.size = l.GetSectionSize();
        s.article = l.GetArticleNumber();
        out.push_back(std::move(s));
        return true;
    });
    return out;
}

void WriteMsgIdLine(const std::string& msgId, std::ostream& out) { out << "Message-ID: " << msgId << "\r\n"; }

} // namespace

// Counts the first ten lines at 40 bytes each and the others at bytesPerLine. With 100 lines at
// 128 bytes this gives 400 + 90 * 128 = 11920; no lines give 0.
uint32_t EstimateSegmentBytes(uint32_t lines, uint32_t bytesPerLine)
{
    uint64_t bytes = 40 * std::min(lines, 10u);
    // The product is formed in 64 bits because a large line count would wrap in 32; the result is
    // then capped at UINT32_MAX.
    if (lines > 10)
        bytes += uint64_t(lines - 10) * bytesPerLine;
    return uint32_t(std::min<uint64_t>(bytes, UINT32_MAX));
}

// Writes one tab-indented address per location, in list order, as host, group and article number.
void ArticleListData::WriteLocationUrls(const XrefList& locations, std::ostream& out) const
{
    for (uint32_t i = 0; i < locations.GetCount(); ++i) {
        const XrefEntry& entry = locations.GetEntry(i);
        // A server that is no longer in the list has no host: no address for it.
        std::string host = NewsServerMgrX::GetHost(entry.GetServer());
        if (host.empty())
            continue;
        out << "\tnntp://" << host << '/' << ResolveGroupName(std::string(entry.GetGroup())) << '/'
            << entry.GetArticle() << "\r\n";
    }
}

void ArticleListData::WriteSectionUrls(const std::string& servers, const std::string& oldGroup, uint32_t article,
                                       std::ostream& out) const
{
    // A bare "$" keeps the line's old group (mostly empty) here; WriteLocationUrls
    // resolves an empty one to the news plan's group, as for the row's own report.
    std::string text = servers;
    // The list takes a writable pointer, so it is built over a local copy. That leaves the
    // caller's column alone, and the copy, declared first, outlives the list.
    XrefList locations(text.data(), oldGroup.c_str(), article);
    WriteLocationUrls(locations, out);
}

// A row without sections gets one Message-ID and its addresses straight from the loaded row. A row
// with sections has an ID per part, so the section lines are read from the data file and each part
// number is listed, whether its line was found or not.
void ArticleListData::WriteArticleRefs(int32_t row, const ArticleRow& value, std::ostream& out)
{
    if (!value.hasSections) {
        out << "\r\n";
        WriteMsgIdLine(value.header->GetMsgId(), out);
        out << "\r\n";
        XrefList locations;
        std::string buffer;
        value.GetLocations(locations, buffer);
        WriteLocationUrls(locations, out);
        return;
    }
    ArticleRec record;
    // The record is read again because the row value does not give the store block. Nothing is
    // written when it cannot be read, is no longer a bare section list or has no stored chain.
    if (!ReadRecord(row, record) || !record.IsSectionListOnly() || record.GetStoreBlock() == 0)
        return;
    IStreamStore in(&GetDataFile(), record.GetStoreBlock());
    MsgHeader head;
    // ReadHeader consumes the head line, which leaves the same stream at the section lines for
    // ReadSections. The cap bounds the table below, since the count comes from stored data.
    uint32_t count = std::min(record.ReadHeader(in, head), kMaxSections);
    std::vector<SectionText> read = ReadSections(in, head, head.GetOldGroup(), count);
    std::vector<const SectionText*> byNumber(count, nullptr);
    for (const SectionText& s : read) {
        if (s.number < count && !byNumber[s.number])
            byNumber[s.number] = &s;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const SectionText* s = byNumber[i];
        out << FormatMsg(s ? kPartReadMsg : kPartMissingMsg, int(i + 1));
        if (!s)
            continue;
        WriteMsgIdLine(s->msgId, out);
        out << "\r\n";
        WriteSectionUrls(s->servers, s->oldGroup, s->article, out);
    }
}

// Goes over the chain up to three times, each time with a new stream from its first block: once
// for the raw bytes, once for the head, and once for the section lines.
void ArticleListData::WriteDiagnosticReport(int32_t row, std::ostream& out)
{
    ArticleRec record;
    if (!ReadRecord(row, record)) {
        out << "unable to read msg index " << row;
        return;
    }
    uint32_t block = record.GetStoreBlock();
    std::string stored;
    // Block 0 means nothing is stored: the size is then 0 and the head fields below come from a
    // default MsgHeader.
    if (block != 0) {
        IStreamStore in(&GetDataFile(), block);
        stored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    out << "UID " << block << "\r\n";
    out << "size " << stored.size() << "\r\n";
    // With a body stored, only its size is reported; otherwise the raw data is short enough in
    // kind, a head and perhaps section lines, to be printed whole.
    bool body = record.HasBody();
    if (!body)
        out << stored << "\r\n====\r\n";

    MsgHeader head;
    if (block != 0) {
        IStreamStore in(&GetDataFile(), block);
        ReadMsgHead(in, &head);
    }
    head.Dump(out);
    out << "\r\n";
    out << "Stat:     " << record.GetBodyState() << "\r\n";
    out << "Subject:  " << head.GetSubject() << "\r\n";
    out << "Author:   " << head.GetAuthor() << "\r\n";
    out << "Date:     " << AbsDate(time_t(record.GetDate())).FormatPattern("") << "\r\n";
    // Shows -1 when the size is unknown.
    out << "Lines:    " << record.GetSize() << "\r\n";
    out << "MsgId:    " << head.GetMsgId() << "\r\n";
    out << "Refs:     " << head.GetRefs() << "\r\n";
    out << "Servers:  " << head.GetServers() << "\r\n";
    out << "OldGroup: " << head.GetOldGroup() << "\r\n";
    // Shows 4294967295 for records at level 6 or 7, which keep no article number.
    out << "OldNum:   " << record.GetArticleNumber() << "\r\n";
    out << "Sections: " << head.GetColumn(MsgHeader::FieldSections) << "\r\n";
    out << "Stream:   " << block << "\r\n";
    out << "Locale:   " << unsigned(record.GetLocale()) << "\r\n";
    out << "Nest:     " << record.GetDepth() << "\r\n\r\n";
    WriteSectionUrls(head.GetServers(), head.GetOldGroup(), record.GetArticleNumber(), out);

    // HasSections is false for outgoing records, where the same flag bit is an option and no
    // section lines follow the head.
    if (body || block == 0 || !record.HasSections())
        return;
    IStreamStore in(&GetDataFile(), block);
    MsgHeader sectionHead;
    uint32_t count = std::min(record.ReadHeader(in, sectionHead), kMaxSections);
    // Unlike WriteArticleRefs, this prints the lines as stored: in their own order, with
    // zero-based numbers, duplicates included and no note for absent parts.
    for (const SectionText& s : ReadSections(in, sectionHead, sectionHead.GetOldGroup(), count)) {
        out << "\r\nSection " << s.number << "\r\n\r\n";
        out << "Subject:  " << s.subject << "\r\n";
        out << "Author:   " << s.author << "\r\n";
        out << "Lines:    " << s.size << "\r\n";
        out << "MsgId:    " << s.msgId << "\r\n";
        out << "Refs:     " << s.refs << "\r\n";
        out << "Servers:  " << s.servers << "\r\n";
        out << "OldGroup: " << s.oldGroup << "\r\n";
        out << "OldNum:   " << s.article << "\r\n\r\n";
        WriteSectionUrls(s.servers, s.oldGroup, s.article, out);
    }
}

// Emits the file element in the writer's order: file, groups, then segments. An unreadable record
// returns before BeginFile, so no half-open element is left.
void ArticleListData::WriteNzbEntry(int32_t row, NzbWriter& writer)
{
    ArticleRec record;
    if (!ReadRecord(row, record))
        return;
    constexpr uint32_t kBytesPerLine = 128;
    MsgHeader head;
    ReadRowHeader(record, &head, nullptr, nullptr, nullptr);
    // The row's texts are in its locale's charset (the ANSI page for locale 0); the
    // file's are UTF-8.
    const uint8_t locale = record.GetLocale();
    auto utf8 = [locale](const std::string& text) {
        return locale == 0 ? NzbTextFromAnsi(text) : platform::Utf16ToUtf8(LocaleTextToWide(text, locale));
    };
    std::string subject = head.GetSubject();
    const bool sections = record.HasSections();
    // Only a sectioned row has its part counter rewritten; if no locator is made for the subject,
    // the stored text is used as it is.
    if (sections)
        if (auto locator = MakeSubjectCounterLocator(subject, head.GetSections()))
            subject = locator->Format(1);
    writer.BeginFile(utf8(subject), utf8(head.GetAuthor()), record.GetDate());
    writer.BeginGroups();
    {
        // Groups are taken from every location, even one whose server has no host any more, since
        // no address is written here. Names that resolve to nothing are skipped.
        std::string servers = head.GetServers();
        XrefList locations(servers.data(), head.GetOldGroup(), record.GetArticleNumber());
        for (uint32_t i = 0; i < locations.GetCount(); ++i) {
            const std::string group = ResolveGroupName(std::string(locations.GetEntry(i).GetGroup()));
            if (!group.empty())
                writer.WriteGroup(NzbTextFromAnsi(group));
        }
    }
    writer.EndGroups();
    writer.BeginSegments();
    // Three cases: a sectioned row with a chain gets a segment per section line found, one without
    // a chain gets an empty segment list, and a plain row gets a single segment from its own head.
    if (sections && record.GetStoreBlock() != 0) {
        IStreamStore in(&GetDataFile(), record.GetStoreBlock());
        MsgHeader sectionHead;
        const uint32_t count = std::min(record.ReadHeader(in, sectionHead), kMaxSections);
        std::vector<SectionText> read = ReadSections(in, sectionHead, sectionHead.GetOldGroup(), count);
        std::vector<const SectionText*> byNumber(count, nullptr);
        for (const SectionText& s : read)
            if (s.number < count && !byNumber[s.number])
                byNumber[s.number] = &s;
        for (uint32_t i = 0; i < count; ++i)
            if (const SectionText* s = byNumber[i])
                writer.WriteSegment(EstimateSegmentBytes(s->size, kBytesPerLine), i + 1, NzbTextFromAnsi(s->msgId));
    } else if (!sections) {
        // An unknown size of -1 is raised to 0 before the unsigned conversion, so it yields 0
        // bytes and not a huge count.
        writer.WriteSegment(EstimateSegmentBytes(uint32_t(std::max(record.GetSize(), 0)), kBytesPerLine), 1,
                            NzbTextFromAnsi(head.GetMsgId()));
    }
    writer.EndSegments();
    writer.EndFile();
}
