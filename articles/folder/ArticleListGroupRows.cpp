// Group rows: writing a new row's stored message, merging parts into group rows,
// combining message/partial fragments and the rows of NZB file entries.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/CompactRefs.h"
#include "articles/folder/MsgCombiner.h"
#include "articles/bodies/NzbSegment.h"
#include "articles/headers/PartGrouper.h"
#include "articles/headers/SectionCache.h"
#include "content/SubjectCounterLocator.h"
#include "articles/headers/SubjectKey.h"
#include "base/Hash.h"
#include "base/XError.h"
#include "content/MimeMapRef.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace grouprows {

// Held just while g_joiner is copied or swapped, not while a joiner runs.
std::mutex g_joinerLock;
RowJoiner g_joiner;

// A null id hashes like an empty one, and blanks at the end do not count, so an id with and
// without them gives the same hash.
int32_t HashTrimmedId(const char* msgId)
{
    std::string id = msgId ? msgId : "";
    CutTrailingBlanks(id);
    return HashStringPrime(id.c_str());
}

// Tabs, carriage returns and line feeds become blanks.
std::string FlattenBlanks(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

} // namespace grouprows

RowJoiner SetRowJoiner(RowJoiner joiner)
{
    std::lock_guard<std::mutex> guard(grouprows::g_joinerLock);
    // The swap leaves the earlier joiner in the parameter, which is returned so that the caller
    // can put it back. Setting an empty joiner turns joining off: JoinRows then answers 0.
    std::swap(joiner, grouprows::g_joiner);
    return joiner;
}

int32_t EstimateNzbLines(uint64_t bytes)
{
    // Takes off 400 bytes, counts 128 bytes to a line and adds 10: 1680 bytes give 1280 / 128 + 10
    // = 20 lines. Up to 400 bytes the answer is 10, which also keeps the unsigned subtraction from
    // wrapping.
    uint64_t lines = bytes <= 400 ? 10 : (bytes - 400) / 128 + 10;
    return int32_t(std::min<uint64_t>(lines, INT32_MAX));
}

// ---- ArticleListData ----------------------------------------------------------------

void PutGroupRowInCache(SectionCache& cache, uint32_t block, const PartHeader& header, const char* refText,
                        int32_t size)
{
    XrefList location(header.server, header.group ? header.group : "", header.article);
    // Filed under the block the row was just stored in, the number MergeIntoGroupRow asks the
    // cache for when the next part arrives. The head is titled with the key, the part with its own
    // subject.
    SectionCacheEntry& entry = cache.Create(
        block, SectionHeadStrings{header.key ? header.key : "", header.author ? header.author : "",
                                  header.msgId ? header.msgId : "", refText ? refText : ""},
        uint32_t(header.total), uint32_t(header.partIndex),
        SectionPartStrings{header.subject ? header.subject : "", header.msgId ? header.msgId : "",
                           header.refs ? header.refs : ""},
        size, location);
    entry.table->GetHeadLocations() = XrefList::CopyInterned(location, cache.GetNames());
}

void ArticleListData::WriteGroupRow(SectionCache* cache, ArticleRec& record, const PartHeader& header,
                                    const char* refText, uint32_t sections)
{
    EnsureFiles();
    // Part indexes count from zero, so with 3 sections the indexes 0 to 2 make a group row. A
    // header with an index outside that range is stored as a plain row, under its own subject
    // instead of the key.
    const bool group = sections != 0 && header.partIndex >= 0 && uint32_t(header.partIndex) < sections;
    const char* head = group ? header.key : header.subject;
    const char* author = header.author ? header.author : "";
    const char* msgId = header.msgId ? header.msgId : "";
    const char* refs = refText ? refText : "";
    const int32_t size = std::max(record.GetSize(), 0);
    XrefList location(header.server, header.group ? header.group : "", header.article);
    // A row's head line alone: built in place and, when it fits in a block, stored
    // straight into it, without a writer or a stream per header.
    thread_local std::string line;
    if (!group) {
        // The buffer lives on between calls and AppendShort adds to its end, so the line before
        // has to go first.
        line.clear();
        MsgHeader::AppendShort(line, head ? head : "", author, msgId, refs, sections, location);
        WriteHeadLine(record, line);
        return;
    }
    StoreWriter writer;
    writer.Open(&GetDataFile());
    {
        OStreamStore out(writer);
        MsgHeader::WriteShort(head ? head : "", author, msgId, refs, sections, location, out);
        {
            XrefList partLocation(location);
            // A new group row holds the short line and one section line, that of the part that
            // started it. Later parts come in through MergeIntoGroupRow.
            MsgHeader::WriteFull(head ? head : "", author, msgId, &location, uint32_t(header.partIndex),
                                 header.subject ? header.subject : "", author, msgId, refs, uint32_t(size),
                                 partLocation, out);
        }
        // The stream has to hand over what it still holds before the writer commits, or the end of
        // the text would be missing from the stored message.
        out.flush();
    }
    writer.Commit();
    // The record is changed in memory only; putting it into the index is left to the caller.
    record.SetStoreBlock(writer.GetFirstBlock());
    if (group && cache)
        PutGroupRowInCache(*cache, writer.GetFirstBlock(), header, refs, size);
}

void ArticleListData::WriteHeadLine(ArticleRec& record, const std::string& line)
{
    EnsureFiles();
    // Block 0 means the line was not stored this way, and it then goes through a writer, which can
    // spread it over several blocks.
    if (const uint32_t block = StoreShortRecord(GetDataFile(), line.data(), uint32_t(line.size()))) {
        record.SetStoreBlock(block);
        return;
    }
    StoreWriter writer;
    writer.Open(&GetDataFile());
    writer.Write(line.data(), uint32_t(line.size()));
    writer.Commit();
    record.SetStoreBlock(writer.GetFirstBlock());
}

// Answers 0 when the row is not the group this part belongs to, NothingNew when it is but cannot
// take the part, and otherwise what the table says. With newRecord the row is the caller's and is
// updated in memory; without it the row is read from the index and written back. The value in
// present counts only when presentKnown is true, and rowSize is set only on the way to the last
// return.
int ArticleListData::MergeIntoGroupRow(SectionCache& cache, ArticleRec* newRecord, int32_t row,
                                       const PartHeader& header, int32_t size, uint32_t& present, int32_t& rowSize,
                                       bool& presentKnown)
{
    presentKnown = false;
    ArticleRec record;
    if (newRecord)
        record = *newRecord;
    else if (!ReadRecord(row, record))
        return 0;
    if (!record.HasSections() || record.GetStoreBlock() == 0)
        return 0;
    if (!cache.GetDataFile())
        cache.SetDataFile(&GetDataFile());
    SectionCacheEntry& entry = cache.Get(record.GetStoreBlock());
    if (!entry.table && !cache.LoadTable(entry))
        return 0;
    SectionTable& table = *entry.table;
    const SectionHeadStrings& head = table.GetHead();
    // The texts themselves are compared, key and author both, so parts of equally titled posts by
    // different authors stay apart.
    if (head.subject != (header.key ? header.key : "") || head.author != (header.author ? header.author : ""))
        return 0;
    // A row that already has its body takes no more parts. The index test also guards the table's
    // slots, where a negative index would turn into a huge one.
    if (record.HasBody() || header.partIndex < 0 || uint32_t(header.partIndex) >= table.GetSlotCount())
        return PartGrouperX::NothingNew;
    int answer = table.AddPart(uint32_t(header.partIndex),
                               SectionPartStrings{header.subject ? header.subject : "", header.msgId ? header.msgId : "",
                                                  header.refs ? header.refs : ""},
                               size, header.group, header.server, header.article, present, entry.changed);
    presentKnown = true;
    if (answer == PartGrouperX::PartAdded) {
        // Added in 64 bits and then capped, with negative sizes counted as zero: 2000000000 plus
        // 500000000 is stored as 2147483647.
        int64_t grown = int64_t(std::max(record.GetSize(), 0)) + std::max(size, 0);
        record.SetSize(int32_t(std::min<int64_t>(grown, INT32_MAX)));
        // The row is found by the Message-ID of its first part, whichever part came in first, so
        // the hash is set when part 0 arrives.
        if (header.partIndex == 0)
            record.SetMsgIdHash(grouprows::HashTrimmedId(header.msgId));
        // With each slot filled the row leaves the incomplete state for status 0.
        if (present >= table.GetSlotCount())
            record.SetStatus(0);
        if (newRecord)
            *newRecord = record;
        else
            WriteRecord(row, record);
    }
    rowSize = record.GetSize();
    return answer;
}

int32_t ArticleListData::CombinePartialMessages()
{
    MsgCombiner combiner(*m_list);
    const int32_t n = GetRowCount();
    constexpr int32_t kChunk = 2048;
    std::vector<ArticleRec> chunk(size_t(std::min(std::max(n, 1), kChunk)));
    // Reads the index in blocks to save a file access per row: 5000 rows take reads of 2048, 2048
    // and 904 records.
    for (int32_t at = 0; at < n; at += kChunk) {
        int32_t k = std::min(n - at, kChunk);
        // Row 0 is record 1 of the index file, hence the 1 added here and in WriteRecord.
        if (!GetIndexFile().Read(at + 1, chunk.data(), k))
            break;
        for (int32_t i = 0; i < k; ++i) {
            const ArticleRec& rec = chunk[size_t(i)];
            if (!rec.IsPartial())
                continue;
            MsgHeader line;
            if (!ReadShortLine(rec, line))
                continue;
            combiner.AddFragment(at + i, rec.GetMsgIdHash(), line.GetMsgId(), line.GetSections(), rec.HasFlag3());
        }
    }
    // Finish is called after the whole scan, so at + i stays the right row number while fragments
    // are being gathered.
    return combiner.Finish();
}

int32_t ArticleListData::AddNzbMessage(const std::string& subject, const std::string& poster, int64_t date,
                                       uint64_t bytes, uint32_t parts, const std::vector<NzbSegment>& segments,
                                       bool markForRetrieval)
{
    EnsureFiles();
    ArticleRec record;
    record.Init();
    record.SetStoreBlock(0);
    record.SetListBit(ArticleRec::ThreadEnd | ArticleRec::ThreadRoot, true);
    record.SetDate(date);
    record.SetFlag(ArticleRec::FlagSections, parts > 1);
    // Status 3 marks an entry whose list of segments does not match the number of parts it
    // announces, for example 48 segments for 50 parts.
    record.SetStatus(segments.size() != parts ? 3 : 0);

    // As for rows from a server: words in a charset the folder's locale cannot show
    // take the row to the locale that can.
    const uint32_t locale = m_props.Get32(GP_LOCALE);
    uint32_t textLocale = locale, authorLocale = locale;
    std::string decodedSubject = grouprows::FlattenBlanks(DecodeHeaderWords(subject, locale, &textLocale));
    std::string author = grouprows::FlattenBlanks(DecodeHeaderWords(poster, locale, &authorLocale));
    if (authorLocale != textLocale)
        textLocale = JoinFieldLocales(decodedSubject, textLocale, author, authorLocale);
    if (textLocale != locale)
        record.SetLocale(uint8_t(textLocale & 0xFF));

    std::string rowSubject = decodedSubject;
    std::unique_ptr<SubjectCounterLocator> locator;
    if (parts > 1) {
        locator = MakeSubjectCounterLocator(decodedSubject, parts);
        // The row gets the subject as the locator formats it for -1, while each section line below
        // gets it formatted for its own number. Without a locator they all share the decoded
        // subject.
        if (locator)
            rowSubject = locator->Format(-1);
    }
    // The key is computed on a copy, so the subject written into the lines below stays as it is.
    std::string keyed = rowSubject;
    ComputeSubjectKey(keyed, record);
    const char* firstId = segments.empty() ? "" : segments.front().msgId;
    record.SetMsgIdHash(grouprows::HashTrimmedId(firstId));
    record.SetSize(EstimateNzbLines(bytes));

    BlkFile& file = GetDataFile();
    StoreWriter writer;
    writer.Open(&file);
    {
        OStreamStore out(writer);
        XrefList none;
        MsgHeader::WriteShort(rowSubject.c_str(), author.c_str(), firstId, "", parts > 1 ? parts : 0, none, out);
        if (parts > 1)
            for (const NzbSegment& segment : segments) {
                std::string own = locator ? locator->Format(segment.number) : rowSubject;
                XrefList noLocation;
                // Segment numbers start at 1 and stored section numbers at 0: segment 3 is stored
                // as 2, and a number of 0 or less as 0.
                MsgHeader::WriteFull(rowSubject.c_str(), author.c_str(), firstId, &none,
                                     uint32_t(std::max(segment.number, 1) - 1), own.c_str(), author.c_str(),
                                     segment.msgId ? segment.msgId : "", "", uint32_t(EstimateNzbLines(segment.bytes)),
                                     noLocation, out);
            }
        out.flush();
    }
    // In an append batch (an import of many entries) the batch's commit syncs the
    // data file before the index names the rows: one sync, not one per entry.
    if (m_appendDepth > 0)
        writer.Commit();
    else
        writer.CommitAndSync();
    // The message is committed before its row is made, so the row has a stored block to name. The
    // -1 asks for a new row.
    int32_t row = m_list->AddMessage(-1, writer.GetFirstBlock(), record, record.GetSize());
    if (markForRetrieval && row >= 0) {
        BitSet rows;
        rows.Set(row);
        m_list->MarkRows(rows, true, false, nullptr);
    }
    return row;
}

// ---- ArticleList ----------------------------------------------------------------------

void ArticleList::WriteGroupRow(SectionCache* cache, ArticleRec& record, const PartHeader& header, const char* refText,
                                uint32_t sections)
{
    CritSectLock lock(m_lock);
    if (!m_data)
        throw XError(0, -1, "The folder " + GetFolderName() + " is not open.");
    m_data->WriteGroupRow(cache, record, header, refText, sections);
}

void ArticleList::WriteHeadLine(ArticleRec& record, const std::string& line)
{
    CritSectLock lock(m_lock);
    // Storing into a closed folder throws, since the caller would otherwise carry on with a record
    // that has no block. The merge functions below answer 0 instead, which reads as nothing done.
    if (!m_data)
        throw XError(0, -1, "The folder " + GetFolderName() + " is not open.");
    m_data->WriteHeadLine(record, line);
}

int ArticleList::MergeIntoGroupRow(SectionCache& cache, ArticleRec* newRecord, int32_t row,
                                   const PartHeader& header, int32_t size, uint32_t& present, int32_t& rowSize,
                                   bool& presentKnown)
{
    CritSectLock lock(m_lock);
    presentKnown = false;
    if (!m_data)
        return 0;
    return m_data->MergeIntoGroupRow(cache, newRecord, row, header, size, present, rowSize, presentKnown);
}

int32_t ArticleList::CombinePartialMessages()
{
    // The raw lock, not a lock scope: each join tells the views (and the combiner
    // among them) of its renumbering before the next join runs.
    CritSectLock lock(m_lock);
    if (!m_data)
        return 0;
    return m_data->CombinePartialMessages();
}

int32_t ArticleList::JoinRows(const ArticleListData::JoinItem* pairs, uint32_t count, int flag)
{
    // The joiner is copied under its lock and called after the lock is released, so a long join
    // does not hold up SetRowJoiner and a joiner may itself call it. The folder's lock is held for
    // the whole join.
    RowJoiner joiner;
    {
        std::lock_guard<std::mutex> guard(grouprows::g_joinerLock);
        joiner = grouprows::g_joiner;
    }
    if (!joiner)
        return 0;
    ArticleListLock lock(*this);
    return joiner(*this, pairs, count, flag);
}

int32_t ArticleList::AddNzbMessage(const std::string& subject, const std::string& poster, int64_t date,
                                   uint64_t bytes, uint32_t parts, const std::vector<NzbSegment>& segments,
                                   bool markForRetrieval)
{
    ArticleListLock lock(*this);
    if (!m_data)
        throw XError(0, -1, "The folder " + GetFolderName() + " is not open.");
    return m_data->AddNzbMessage(subject, poster, date, bytes, parts, segments, markForRetrieval);
}
