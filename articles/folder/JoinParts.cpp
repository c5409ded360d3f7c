// Joining parts into one message and splitting a message of sections into rows: the
// join of rows (by the user's order in the join dialog, or by the fragment combiner),
// the stream that runs the parts' texts into the new message, and the split that
// gives each section line a header-only row of its own.
#include "articles/folder/JoinerBodyStream.h"

#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/SectionLines.h"
#include "articles/folder/FolderStore.h"
#include "articles/headers/SubjectKey.h"
#include "base/Arena.h"
#include "base/Endian.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "content/Attachment.h"
#include "content/AttachmentSaver.h"
#include "content/MsgHeader.h"
#include "store/BlkFile.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"
#include "tasks/LogFile.h"
#include "ui/base/BusyCursor.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

namespace joinparts {

constexpr uint32_t kLeadBytes = 32;
constexpr uint16_t kLeadMarker = 6400;
constexpr uint32_t kNothingToSplit = 11197;
// A joined file: damaged and kept, kept with a note in place of its text, deleted;
// not saved.
constexpr uint32_t kJoinedDamagedKept = 14996;
constexpr uint32_t kJoinedDamagedReplaced = 14997;
constexpr uint32_t kJoinedDamagedDeleted = 14998;
constexpr uint32_t kJoinedNotSaved = 14999;

// The distinct rows of the pairs, the first pair's row first.
std::vector<int32_t> DistinctRows(const ArticleListData::JoinItem* pairs, uint32_t count)
{
    std::vector<int32_t> rows;
    BitSet seen;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t row = pairs[i].row;
        if (row < 0 || seen.Test(row))
            continue;
        seen.Set(row);
        rows.push_back(row);
    }
    return rows;
}

// The files of the joined text that decoded with errors or could not be saved: a
// damaged file never passes as a good one.
std::vector<std::string> JoinProblems(BodyTaskStreamBase& stream)
{
    std::vector<std::string> texts;
    for (const auto& failure : stream.TakeSaveFailures())
        texts.push_back(FormatMsg(kJoinedNotSaved, failure.path.c_str(), failure.reason.c_str()));
    for (const auto& file : stream.TakeDamagedFiles()) {
        const uint32_t id = file.action == AttachmentSaver::DELETE_FILE             ? kJoinedDamagedDeleted
                            : file.action == AttachmentSaver::KEEP_AND_REPLACE_TEXT ? kJoinedDamagedReplaced
                                                                                    : kJoinedDamagedKept;
        texts.push_back(FormatMsg(id, file.path.c_str(), file.faults.c_str()));
    }
    return texts;
}

} // namespace joinparts

// ---- JoinerBodyStream -----------------------------------------------------------------

JoinerBodyStream::JoinerBodyStream(StoreWriter* writer, uint32_t indexLength, ArticleListData& data)
    : BodyTaskStream(false, true, false, false), m_writer(writer), m_indexLength(indexLength), m_data(data)
{
}

ArticleList* JoinerBodyStream::GetArticleList() { return m_data.GetList(); }

bool JoinerBodyStream::GetFolderSettings(BodyFolderSettings& settings)
{
    // The folder's own detection and extraction settings, as when its bodies arrive.
    settings = BodyFolderSettings();
    GroupPropsBase props(true);
    m_data.GetGroupProps(props, true);
    props.GetAttachmentDir(settings.attachmentDir, true, true, false);
    settings.fileTypes = props.GetAutoSaveTypes(settings.extensions);
    return true;
}

StoreWriter* JoinerBodyStream::CreateWriter(const MsgFields&, uint32_t& prefixLength)
{
    prefixLength = m_indexLength;
    return m_writer;
}

void JoinerBodyStream::OnStored(uint32_t, uint32_t) { m_stored = true; }

void JoinerBodyStream::FeedStored(BlkFile* file, uint32_t firstBlock)
{
    StoreReader reader(file, firstBlock);
    const uint32_t length = reader.GetLength();
    uint8_t lead[joinparts::kLeadBytes];
    uint32_t start = 0;
    uint32_t end = length;
    if (reader.Read(lead, joinparts::kLeadBytes) == joinparts::kLeadBytes &&
        GetLE16(lead) == joinparts::kLeadMarker) {
        // The lead block names where the article lies; its offsets are kept inside
        // the chain, so a damaged block cannot send the read elsewhere.
        end = std::min(GetLE32(lead + 8), length);
        start = std::min(GetLE32(lead + 12), end);
    } else {
        // The plain layout: the article follows the index line.
        reader.Seek(0);
        start = length;
        char c;
        while (reader.Read(&c, 1) == 1)
            if (c == '\n') {
                start = reader.GetPosition();
                break;
            }
    }
    reader.SetRange(firstBlock, start, end - start);
    for (;;) {
        const uint32_t n = reader.Read(m_buffer, sizeof m_buffer);
        if (n == 0)
            break;
        ConsumePlain(m_buffer, n);
    }
    // The next part's header, up to its empty line, is not part of the joined body.
    SkipSectionHeader();
}

// ---- ArticleListData ------------------------------------------------------------------

int32_t ArticleListData::JoinRows(const JoinItem* pairs, uint32_t count)
{
    using namespace joinparts;
    if (!pairs || count == 0)
        return 0;
    const int32_t first = pairs[0].row;
    ArticleRec firstRecord;
    if (!ReadRecord(first, firstRecord))
        return 0;
    // The surviving row decides: with a body the texts are joined, else only the
    // index lines of the parts are kept.
    const bool withText = firstRecord.HasBody();
    MsgHeader head;
    if (!ReadShortLine(firstRecord, head))
        return 0;
    // A part that cannot be read would leave a hole in the message: nothing is joined
    // then, and nothing is written before that is known.
    for (uint32_t i = 0; i < count; ++i) {
        MsgHeader part;
        bool isList = false;
        ArticleRec partRecord;
        if (!ReadPartHeader(pairs[i].row, pairs[i].section, part, isList, partRecord))
            return 0;
    }
    EnsureFiles();
    BlkFile& file = GetDataFile();

    auto writer = std::make_unique<StoreWriter>();
    writer->Open(&file);
    if (withText) {
        static const char lead[kLeadBytes] = {};
        writer->Write(lead, kLeadBytes);
    }
    {
        OStreamStore out(*writer);
        std::string servers = head.GetServers();
        XrefList locations(servers.data(), ResolveGroupName(head.GetOldGroup()).c_str(),
                           firstRecord.GetArticleNumber());
        MsgHeader::WriteShortFrom(head, count, locations, out);
        uint32_t written = 0;
        for (uint32_t i = 0; i < count; ++i) {
            MsgHeader part;
            bool isList = false;
            ArticleRec partRecord;
            if (!ReadPartHeader(pairs[i].row, pairs[i].section, part, isList, partRecord))
                continue;
            std::string partServers = part.GetServers();
            XrefList partLocations(partServers.data(), ResolveGroupName(part.GetOldGroup()).c_str(),
                                   isList ? part.GetArticleNumber() : partRecord.GetArticleNumber());
            const std::string refs = partRecord.FormatRefs(part.GetRefs());
            const uint32_t size = isList ? part.GetSectionSize() : uint32_t(std::max(partRecord.GetSize(), 0));
            MsgHeader::WriteFullAfter(head, &locations, written++, part.GetSubject(), part.GetAuthor(),
                                      part.GetMsgId(), refs.c_str(), size, partLocations, out);
        }
        out.flush();
    }

    if (withText) {
        BusyCursor busy;
        const uint32_t indexLength = writer->GetLength() - kLeadBytes;
        JoinerBodyStream stream(writer.get(), indexLength, *this);
        for (uint32_t i = 0; i < count; ++i) {
            ArticleRec partRecord;
            // Only a stored body is text: the index lines of a row without one are not.
            if (ReadRecord(pairs[i].row, partRecord) && partRecord.HasBody() && partRecord.GetStoreBlock() != 0)
                stream.FeedStored(&file, partRecord.GetStoreBlock());
        }
        stream.Finish();
        for (std::string& text : JoinProblems(stream)) {
            GetTaskLogs().GetErrorLog().Write(time(nullptr), 0, 0, std::string(), std::string(), text);
            m_joinProblems.push_back(std::move(text));
        }
        if (!stream.WasStored()) {
            // No text ever ended a header: the message keeps its index lines behind a
            // lead block that says so.
            AttachmentList none;
            none.WritePartTable(*writer, int32_t(indexLength), writer->GetLength(), 0, 0);
            writer->CommitAndSync();
        }
    } else {
        writer->CommitAndSync();
    }
    const uint32_t newBlock = writer->GetFirstBlock();
    writer.reset();

    // The states of the rows become the surviving row's.
    const std::vector<int32_t> rows = DistinctRows(pairs, count);
    bool unread = false, kept = false, watched = false, ignored = false;
    int retrievalMark = 0;
    int64_t size = 0;
    for (int32_t row : rows) {
        unread = unread || m_sets.unread.Contains(row);
        kept = kept || m_sets.keep.Contains(row);
        if (int mark = m_sets.retrievalMarks.Get(row))
            retrievalMark = mark;
        const int mark = m_sets.markMap.Get(row);
        watched = watched || mark == 1;
        ignored = ignored || mark == 2;
        ArticleRec record;
        if (ReadRecord(row, record))
            size += std::max(record.GetSize(), 0);
    }

    ArticleRec record = firstRecord;
    if (!withText)
        record.SetStatus(0);
    record.SetStoreBlock(newBlock);
    record.SetFlag(ArticleRec::FlagSections, true);
    record.SetFlag(ArticleRec::FlagPartial | ArticleRec::FlagB3, false);
    record.SetSize(int32_t(std::min<int64_t>(size, std::numeric_limits<int32_t>::max())));
    // The record names the new message before the old one goes: a failed write
    // frees the new message and leaves the row as it was.
    try {
        WriteRecord(first, record);
    } catch (...) {
        FreeStoredMessage(&file, newBlock);
        file.Sync();
        throw;
    }
    const uint32_t oldBlock = firstRecord.GetStoreBlock();
    if (oldBlock != 0 && oldBlock != newBlock) {
        FreeStoredMessage(&file, oldBlock);
        file.Sync();
    }
    unread ? m_sets.unread.Add(first) : m_sets.unread.Remove(first);
    m_sets.retrievalMarks.Set(first, retrievalMark);
    for (int32_t row : rows)
        m_sets.keep.Remove(row);
    if (kept)
        m_sets.keep.Add(first);
    m_sets.markMap.Set(first, watched ? 1 : ignored ? 2 : 0);
    m_dirty = true;
    MarkChanged();
    RecountUnread();
    if (m_list)
        m_list->NotifyRow(first, ALC_Status);

    BitSet others;
    for (size_t i = 1; i < rows.size(); ++i)
        others.Set(rows[i]);
    if (others.IsEmpty())
        return 0;
    const int32_t before = GetRowCount();
    if (m_list)
        m_list->DeleteMessages(others, false, false, false, false, 0, nullptr);
    else
        DeleteRows(others, false);
    return before - GetRowCount();
}

bool ArticleListData::SplitSections(const BitSet& rows)
{
    using namespace articleliststore;
    EnsureFiles();
    BlkFile& file = GetDataFile();
    const int32_t oldRows = GetRowCount();
    std::vector<ArticleRec> records(size_t(oldRows) + 1);
    records[0] = m_header;
    ReadIndexRecords(*this, records.data() + 1, oldRows);
    FolderRowSets newSets = m_sets;
    // The messages written for the new rows, and the old messages of rows replaced in
    // place (freed once the new index names their successors).
    std::vector<uint32_t> written;
    std::vector<uint32_t> replaced;
    bool split = false;
    try {
        BitSetIterator it(rows);
        for (int row = it.Next(); row != BitSetIterator::End && row < oldRows; row = it.Next()) {
            const ArticleRec original = records[size_t(row) + 1];
            if (!original.HasSections() || original.GetStoreBlock() == 0)
                continue;
            const bool hasBody = original.HasBody();
            IStreamStore in(&file, original.GetStoreBlock());
            MsgHeader head;
            const uint32_t count = std::min(original.ReadHeader(in, head), articlelistdata::kMaxSections);
            const std::string group = ResolveGroupName(head.GetOldGroup());
            MsgHeader line;
            ForEachSectionLine(in, head, group, count, line, [&](const MsgHeader& section) {
                std::string servers = section.GetServers();
                XrefList locations(servers.data(), group.c_str(), section.GetArticleNumber());
                StoreWriter writer;
                writer.Open(&file);
                {
                    OStreamStore out(writer);
                    MsgHeader::WriteShort(section.GetSubject(), section.GetAuthor(), section.GetMsgId(),
                                          section.GetRefs(), 0, locations, out);
                    out.flush();
                }
                writer.Commit();
                written.push_back(writer.GetFirstBlock());

                ArticleRec record = original;
                record.SetStoreBlock(writer.GetFirstBlock());
                record.SetSize(int32_t(section.GetSectionSize()));
                std::string id = section.GetMsgId();
                CutTrailingBlanks(id);
                record.SetMsgIdHash(HashStringPrime(id.c_str()));
                std::string subject = section.GetSubject();
                ComputeSubjectKey(subject, record);
                record.SetFlag(ArticleRec::FlagSections, false);
                record.SetStatus(0);
                record.SetListBit(ArticleRec::ThreadEnd | ArticleRec::ThreadRoot, false);
                record.SetDepth(0);
                if (section.GetSectionNumber() == 0 && !hasBody) {
                    records[size_t(row) + 1] = record;
                    replaced.push_back(original.GetStoreBlock());
                } else {
                    const int32_t added = int32_t(records.size()) - 1;
                    records.push_back(record);
                    m_sets.unread.Contains(row) ? newSets.unread.Add(added) : newSets.unread.Remove(added);
                    newSets.retrievalMarks.Set(added, m_sets.retrievalMarks.Get(row));
                    m_sets.keep.Contains(row) ? newSets.keep.Add(added) : newSets.keep.Remove(added);
                    newSets.markMap.Set(added, m_sets.markMap.Get(row));
                    newSets.body.Remove(added);
                }
                split = true;
                return true;
            });
        }
        if (!split)
            return false;
        file.Sync();
        indexheader::SetCount(records[0], uint32_t(records.size()));
        m_dirty = true;
        std::string errorText;
        if (!RewriteIndex(*this, records, &newSets, errorText))
            throw XError(articlelistdata::kWriteRecordsError, -1, errorText);
    } catch (...) {
        // The index names none of the new messages: they go, the folder stays.
        for (uint32_t block : written)
            FreeStoredMessage(&file, block);
        file.Sync();
        throw;
    }
    for (uint32_t block : replaced)
        FreeStoredMessage(&file, block);
    if (!replaced.empty())
        file.Sync();
    MarkChanged();
    RecountUnread();
    return true;
}

// ---- ArticleList ----------------------------------------------------------------------

bool ArticleList::SplitSections(const BitSet& rows)
{
    bool split = false;
    {
        ArticleListLock lock(*this);
        if (m_data && !rows.IsEmpty()) {
            split = m_data->SplitSections(rows);
            if (split) {
                NotifyAll();
                UpdateFolderCounts(false);
                if (IsPinned())
                    ResortIfNeeded(-1);
            }
        }
    }
    // Told once the lock is released, so that no window waits on the list meanwhile.
    if (!split)
        MessageBoxMsgHelp(nullptr, wxOK | wxICON_INFORMATION, int(joinparts::kNothingToSplit), 0,
                          joinparts::kNothingToSplit);
    return split;
}

uint32_t ArticleList::CountSections(int32_t row)
{
    ArticleListLock lock(*this);
    uint32_t count = 0;
    if (m_data)
        m_data->GetSectionNumbers(row, count);
    return count;
}

uint32_t ArticleList::ListJoinParts(int32_t row, Arena& arena, ArticleListData::JoinItem*& items,
                                    std::vector<std::string>& subjects)
{
    ArticleListLock lock(*this);
    items = nullptr;
    subjects.clear();
    return m_data ? m_data->GetSectionList(row, arena, items, subjects) : 0;
}

void InstallRowJoiner()
{
    SetRowJoiner([](ArticleList& list, const ArticleListData::JoinItem* pairs, uint32_t count, int) -> int32_t {
        ArticleListData* data = list.GetData();
        return data ? data->JoinRows(pairs, count) : 0;
    });
}

void UninstallRowJoiner() { SetRowJoiner(nullptr); }
