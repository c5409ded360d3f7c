// What a folder's loaded data answers about single rows, and the few per-row values
// it changes in place.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/folder/DamagedFolders.h"
#include "base/Address.h"
#include "base/Format.h"
#include "content/Message.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"
#include "ui/find/TextSearcher.h"

#include <algorithm>
#include <cstring>

namespace articlerowinfo {

// Upper bound on the section count GetFirstSectionSubject accepts from a stored head; with a
// larger count it answers with the head's own subject and reads no section lines.
constexpr uint32_t kMaxSectionLines = 8000;

// Keeps the first address of a list only.
class AuthorAdrsHandler : public CopyAddressHandler {
public:
    // Calls after the first are dropped, so the display name kept by the base class stays that of
    // the first address.
    void OnAddress(const std::string& route, const std::string& localPart, const std::string& domain,
                   const std::string& displayName, const std::string& text, int nameStart, int nameEnd) override
    {
        if (m_seen)
            return;
        m_seen = true;
        CopyAddressHandler::OnAddress(route, localPart, domain, displayName, text, nameStart, nameEnd);
    }

private:
    bool m_seen = false;
};

} // namespace articlerowinfo

using namespace articlerowinfo;

// Falls back to the whole author text when the parse yields no display name, so a non-empty author
// never turns into an empty caption.
std::string AuthorDisplayName(const std::string& author)
{
    AuthorAdrsHandler handler;
    ADRSParser parser;
    parser.Parse(author.c_str(), &handler);
    return handler.GetDisplayName().empty() ? author : handler.GetDisplayName();
}

// The setting decides between the full author text and the display name. FindText searches this
// same text, so a search matches what the setting shows.
std::string AuthorText(const std::string& author)
{
    return GetParamBool(PRM_Article_ShowFullAddress) ? author : AuthorDisplayName(author);
}

std::string ArticleRow::GetAuthorText() const { return AuthorText(header->GetAuthor()); }

std::string ArticleRow::GetAuthorDisplayName() const { return AuthorDisplayName(header->GetAuthor()); }

// For an outgoing row the text is set into the recipient caption message; other rows show it as it
// is.
std::string ArticleRow::GetAuthorCaption() const
{
    std::string text = GetAuthorText();
    return outgoing ? FormatMsg(kRecipientCaptionMsg, text.c_str()) : text;
}

// The list's names point into buffer, so the caller must keep buffer alive and unchanged for as
// long as it uses the list.
void ArticleRow::GetLocations(XrefList& list, std::string& buffer) const
{
    buffer = header->GetServers();
    list.Parse(buffer.data(), header->GetOldGroup(), articleNumber);
}

// Installs the callback that names the store blocks still in use. It captures the index path and
// the shared held source by value, not this object, and opens the index anew on each call.
FolderDatFile::FolderDatFile(const std::string& path, FolderId folder)
    : BlkFile(path, 2048, true), m_folder(folder), m_held(std::make_shared<HeldSource>())
{
    const std::string indexPath = HomePath(FolderFileName(folder, "IDX"));
    std::shared_ptr<HeldSource> held = m_held;
    SetLiveRecordSource([indexPath, held](const std::function<void(uint32_t)>& add) {
        // Blocks held outside the index are reported first, so they are named even when the index
        // cannot be read.
        if (*held)
            (*held)(add);
        constexpr int32_t kBatch = 1024;
        FileArray<ArticleRec> index(indexPath);
        ArticleRec header;
        if (!index.ReadOne(0, header))
            return;
        // The folder's state follows the last record: only the rows the header counts
        // are records.
        const uint32_t records = uint32_t(std::max(index.GetCount(), 1));
        // The header's count includes the header record itself, hence the minus one. With a header
        // count of 101 and 120 records in the file, 100 rows are read; a count of 0 gives -1 and
        // the loop does not run.
        const int32_t rows = int32_t(std::min(indexheader::GetCount(header), records)) - 1;
        std::vector<ArticleRec> batch(kBatch);
        for (int32_t row = 0; row < rows; row += kBatch) {
            const int32_t n = std::min(kBatch, rows - row);
            // Record 0 is the header, so row r is stored at record r + 1.
            if (!index.Read(row + 1, batch.data(), n))
                return;
            for (int32_t i = 0; i < n; ++i)
                add(batch[size_t(i)].GetStoreBlock());
        }
    });
}

// Replaces the function inside the shared object, so the callback installed by the constructor
// uses the new source without being installed again.
void FolderDatFile::SetHeldSource(HeldSource held) { *m_held = std::move(held); }

void FolderDatFile::OnMapDamaged(uint32_t block) { ReportDamagedFolderMap(m_folder, GetPath(), block); }

// Three store message numbers are exchanged for folder wordings and others pass unchanged. Each
// text is given the folder's name first and the detail second.
void FolderDatFile::FormatError(std::string& out, uint32_t msgId, const std::string& detail) const
{
    if (msgId == 11303)
        msgId = kFolderWriteErrorMsg;
    else if (msgId == 11307)
        msgId = kFolderFullMsg;
    else if (msgId == 14971)
        msgId = kFolderMapDamagedMsg;
    FolderMgrX* mgr = GetFolderMgr();
    // A folder not yet in the tree is named by its name, one not in the list by its
    // file.
    std::string path = mgr ? mgr->GetFolderPath(m_folder) : std::string();
    if (path.empty() && mgr)
        path = mgr->GetFolderName(m_folder);
    if (path.empty())
        path = GetPath();
    out = FormatMsg(msgId, path.c_str(), detail.c_str());
}

// Each out pointer may be null when the caller does not need that value. A non-null flags must
// have room for as many elements as lead.flags.
void ArticleListData::ReadRowHeader(const ArticleRec& record, MsgHeader* header, bool* flags, FolderId* formerFolder,
                                    uint32_t* time)
{
    MsgLead lead;
    // The record's own answer is the starting value of the lead flags; a row without a stored
    // block gets exactly this.
    bool byRecord = record.HasFlag15() && record.HasBody();
    for (bool& flag : lead.flags)
        flag = byRecord;
    if (record.GetStoreBlock() != 0) {
        IStreamStore in(&GetDataFile(), record.GetStoreBlock());
        ReadMsgHead(in, header, &lead);
    } else if (header) {
        // Without a stored block the header is emptied, so a header object reused by the caller
        // does not keep another row's fields.
        header->Clear();
    }
    if (flags)
        std::copy(std::begin(lead.flags), std::end(lead.flags), flags);
    if (formerFolder)
        *formerFolder = lead.formerFolder;
    if (time)
        *time = lead.time;
}

// A row that cannot be read gives a default ArticleRow, which MakeThreadRow recognizes by
// ARS_NoRow. Without withHeader the stored head is not read, and the header, lead flags, former
// folder and time keep their defaults.
ArticleRow ArticleListData::MakeRow(int32_t row, bool withHeader)
{
    ArticleRow out;
    ArticleRec record;
    if (!ReadRecord(row, record))
        return out;
    if (withHeader)
        ReadRowHeader(record, out.header.Get(), out.leadFlags, &out.formerFolder, &out.time);
    out.articleNumber = record.GetArticleNumber();
    out.date = record.GetDate();
    out.locale = record.GetLocale();
    out.size = record.GetSize();
    out.mark = m_sets.markMap.Get(row);
    // A row with mark 2 is shown as read even while the unread set holds it; MakeThreadRow applies
    // the same rule.
    out.unread = m_sets.unread.Contains(row) && out.mark != 2;
    out.retrievalMarked = m_sets.retrievalMarks.IsMarked(row);
    out.mail = record.IsMail();
    out.outgoing = record.IsOutgoing();
    out.option2 = record.HasOption2();
    int status = record.GetBodyState();
    out.incomplete = record.IsPartial() || status == 3;
    out.hasSections = record.HasSections();
    out.outgoingOption1 = record.IsOutgoingWithOption1();
    out.sendFailed = out.outgoing && record.HasFlag(ArticleRec::FlagB3);
    out.kept = m_sets.keep.Contains(row);
    out.depth = record.GetDepth();
    // The first match wins: queued, then the second send set, then the retrieval mark, then the
    // record's body state. A row both queued and marked therefore shows ARS_Queued, while
    // retrievalMarked still tells of the mark.
    bool queued = m_docSets.queued && m_docSets.queued->Test(row);
    if (queued)
        out.rowState = ARS_Queued;
    else if (m_docSets.secondSend && m_docSets.secondSend->Test(row))
        out.rowState = ARS_Sending;
    else if (out.retrievalMarked)
        out.rowState = ARS_Marked;
    else
        out.rowState = status;
    // Active counts only for a queued row; a bit left in the active set alone has no effect.
    out.active = queued && m_docSets.active && m_docSets.active->Test(row);
    return out;
}

// Starts from the first row's values and then lets the other rows add to the unread, retrieval
// mark and queue state. Author, date, size and the rest stay those of the first row.
ArticleRow ArticleListData::MakeThreadRow(const std::vector<int32_t>& rows, bool withHeader)
{
    if (rows.empty())
        return ArticleRow();
    int32_t first = rows.front();
    ArticleRow out = MakeRow(first, withHeader);
    if (out.rowState == ARS_NoRow)
        return out;
    // Read again because MakeRow may have replaced the body state in rowState with a queue, send
    // or mark state.
    ArticleRec record;
    ReadRecord(first, record);
    bool queued = false, active = false, activeKnown = false;
    for (int32_t row : rows) {
        // Rows outside the list are skipped before the sets are asked about them.
        if (row < 0 || row >= GetRowCount())
            continue;
        if (m_docSets.queued && m_docSets.queued->Test(row)) {
            queued = true;
            // Only the first queued row decides active. If rows 4 and 7 are both queued and only 7
            // is active, the thread is not shown as active.
            if (!activeKnown) {
                active = m_docSets.active && m_docSets.active->Test(row);
                activeKnown = true;
            }
        }
        if (m_sets.unread.Contains(row) && m_sets.markMap.Get(row) != 2)
            out.unread = true;
        if (m_sets.retrievalMarks.IsMarked(row))
            out.retrievalMarked = true;
    }
    // No state 7 here: a thread shows its queue and mark state, else its first row's
    // status.
    if (queued)
        out.rowState = ARS_Queued;
    else if (m_sets.retrievalMarks.IsMarked(first))
        out.rowState = ARS_Marked;
    else
        out.rowState = record.GetBodyState();
    out.active = active;
    return out;
}

std::string ArticleListData::GetRowSubject(const ArticleRec& record)
{
    MsgHeader header;
    ReadRowHeader(record, &header, nullptr, nullptr, nullptr);
    return header.GetSubject();
}

std::string ArticleListData::GetMsgId(int32_t row)
{
    ArticleRec record;
    if (!ReadRecord(row, record))
        return std::string();
    MsgHeader header;
    ReadRowHeader(record, &header, nullptr, nullptr, nullptr);
    return header.GetMsgId();
}

// Finds the subject of the section with the lowest number, as section lines need not be stored in
// order. A row without sections answers with its head's subject, one without a stored block with
// an empty text.
std::string ArticleListData::GetFirstSectionSubject(int32_t row)
{
    ArticleRec record;
    if (!ReadRecord(row, record))
        return std::string();
    MsgHeader shortLine;
    if (record.GetStoreBlock() == 0)
        return std::string();
    IStreamStore in(&GetDataFile(), record.GetStoreBlock());
    ReadMsgHead(in, &shortLine);
    std::string subject = shortLine.GetSubject();
    uint32_t sections = shortLine.GetSections();
    if (!record.HasSections() || sections == 0 || sections > kMaxSectionLines)
        return subject;
    // The locations point into this string, so it has to live until the last section line is read.
    std::string servers = shortLine.GetServers();
    XrefList locations(servers.data(), shortLine.GetOldGroup(), record.GetArticleNumber());
    uint32_t lowest = UINT32_MAX;
    std::string best;
    MsgHeader line;
    // The lines follow the head in the same stream, so each read continues where the last one
    // ended. For section numbers 3, 1, 2 the subject of 3 is taken, then that of 1, and 2 changes
    // nothing.
    for (uint32_t i = 0; i < sections; ++i) {
        if (!line.Read(shortLine, locations, in, 0))
            break;
        uint32_t number = line.GetSectionNumber();
        if (number < lowest) {
            lowest = number;
            best = line.GetSubject();
        }
        // No number can be lower than 0, so the remaining lines need not be read.
        if (number == 0)
            break;
    }
    // An untouched lowest means no section line gave a subject, and the head's own is used.
    return lowest == UINT32_MAX ? subject : best;
}

// An unreadable row gives 0, the same answer as a row with nothing stored.
uint32_t ArticleListData::GetStoreBlock(int32_t row)
{
    ArticleRec record;
    return ReadRecord(row, record) ? record.GetStoreBlock() : 0;
}

uint8_t ArticleListData::GetLocale(int32_t row)
{
    ArticleRec record;
    return ReadRecord(row, record) ? record.GetLocale() : 0;
}

int32_t ArticleListData::GetSize(int32_t row)
{
    ArticleRec record;
    return ReadRecord(row, record) ? record.GetSize() : 0;
}

bool ArticleListData::RowHasBody(int32_t row)
{
    ArticleRec record;
    return ReadRecord(row, record) && record.HasBody();
}

// A row that cannot be read counts as an end, so a caller stepping through a thread stops at the
// end of the list.
bool ArticleListData::IsThreadEnd(int32_t row)
{
    ArticleRec record;
    return !ReadRecord(row, record) || record.HasListBit(ArticleRec::ThreadEnd);
}

// An empty name stands for the folder's own group, which is looked up in the resolved group
// properties; without a plan the result is empty.
std::string ArticleListData::ResolveGroupName(const std::string& name) const
{
    if (!name.empty())
        return name;
    GroupPropsBase resolved(m_props, true);
    const NewsPlan* plan = resolved.newsPlan.FindPlan();
    return plan ? plan->groupName : std::string();
}

// The result is never null: an unreadable row or one without a body gives an empty message.
std::unique_ptr<Message> ArticleListData::CreateMessage(int32_t row)
{
    ArticleRec record;
    if (!ReadRecord(row, record) || !record.HasBody())
        return std::make_unique<Message>();
    return std::make_unique<Message>(m_list, &GetDataFile(), record.IsMail(), record.IsOutgoing(),
                                     record.GetStoreBlock(), record.GetLocale(), record.HasFlag15());
}

// On false neither message nor flags has been touched, so the caller must not use them.
bool ArticleListData::GetOutgoingInfo(int32_t row, std::unique_ptr<Message>& message, bool flags[4])
{
    ArticleRec record;
    if (!ReadRecord(row, record) || !record.HasBody() || !record.IsOutgoing())
        return false;
    flags[0] = record.HasFlag(ArticleRec::FlagUnavailable);  // b7
    flags[1] = record.HasFlag(ArticleRec::FlagPartial);      // b2
    flags[2] = record.HasFlag(ArticleRec::FlagB3);
    flags[3] = record.HasFlag(ArticleRec::FlagB15);
    message = CreateMessage(row);
    return true;
}

// Rows that already have the locale are skipped, so they cause neither a write nor a notification.
void ArticleListData::SetLocale(const BitSet& rows, uint8_t locale)
{
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        ArticleRec record;
        if (!ReadRecord(row, record) || record.GetLocale() == locale)
            continue;
        record.SetLocale(locale);
        GetIndexFile().WriteOne(row + 1, record);
        if (m_list)
            m_list->NotifyRow(row, ALC_Status);
    }
}

// Only rows in body state 2 are changed; the state is checked per row, so the set may hold others.
void ArticleListData::ClearUnavailable(const BitSet& rows)
{
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        ArticleRec record;
        if (!ReadRecord(row, record) || record.GetBodyState() != 2)
            continue;
        record.SetStatus(0);
        GetIndexFile().WriteOne(row + 1, record);
        if (m_list)
            m_list->NotifyRow(row, ALC_Status);
        MarkChanged();
    }
}

// The record is written back whatever the update returns, so false can also come from an outgoing
// row whose record was stored again.
bool ArticleListData::UpdateOutgoing(int32_t row, int kind, bool flag, int64_t time)
{
    ArticleRec record;
    if (!ReadRecord(row, record) || !record.HasFlag(ArticleRec::FlagOutgoing))
        return false;
    bool result = record.UpdateOutgoing(kind, flag, time);
    GetIndexFile().WriteOne(row + 1, record);
    return result;
}

// Adds to the rows given and does not clear the set first.
void ArticleListData::CollectStatus6(BitSet& rows)
{
    int32_t n = GetRowCount();
    for (int32_t row = 0; row < n; ++row) {
        ArticleRec record;
        if (ReadRecord(row, record) && record.GetBodyState() == 6)
            rows.Set(row);
    }
}

void ArticleListData::ResetStatus6(const BitSet& rows)
{
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        ArticleRec record;
        if (ReadRecord(row, record) && record.GetBodyState() == 6) {
            // Clears just these four bits, together 0x880A, and keeps the others: flags 0x880B
            // become 0x0001.
            record.SetFlags(uint16_t(record.GetFlags() & ~(0x0002 | 0x0008 | 0x0800 | 0x8000)));
            GetIndexFile().WriteOne(row + 1, record);
        }
        // Sent for every row of the set, including rows that were not in state 6 and were not
        // written.
        if (m_list)
            m_list->NotifyRow(row, ALC_State);
    }
}

// True when the header's sort bits ask for it, whatever sort code is wanted, or when the wanted
// code differs from the present one. With byte 19 at 0x20 the top three bits give 1, and an odd
// byte 18 then makes it true.
bool ArticleListData::NeedsSort(uint16_t sortCode) const
{
    bool sortBit = (m_header.bytes[19] >> 5) >= 1 && (m_header.bytes[18] & 1);
    return sortBit || sortCode != GetSortCode();
}

bool ArticleListData::HasNoSortOrder() const
{
    return GetRowCount() == 0 && (m_header.bytes[19] >> 5) == 0 && m_header.bytes[16] == 0;
}

// False means either cancelled or not found, and found is then unchanged. A negative firstRow
// starts at row 0.
bool ArticleListData::FindText(const std::string& text, int32_t firstRow, const std::function<bool(int32_t)>& shown,
                               const std::function<bool()>& cancel, int32_t& found)
{
    TextSearcher searcher(text, false);
    int32_t n = GetRowCount();
    for (int32_t row = std::max(firstRow, 0); row < n; ++row) {
        // Asked before the shown test, so a long run of hidden rows can still be cancelled.
        if (cancel && cancel())
            return false;
        if (shown && !shown(row))
            continue;
        ArticleRec record;
        if (!ReadRecord(row, record))
            continue;
        MsgHeader header;
        ReadRowHeader(record, &header, nullptr, nullptr, nullptr);
        size_t at = 0;
        if (searcher.Find(header.GetSubject(), at) || searcher.Find(AuthorText(header.GetAuthor()), at)) {
            found = row;
            return true;
        }
    }
    return false;
}

// Keeps the rows that lack a body and are not yet queued, so that a row waiting for retrieval is
// not offered again. Unreadable rows drop out too.
BitSet ArticleListData::FilterRetrievable(const BitSet& rows)
{
    EnsureFiles();
    BitSet out;
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        ArticleRec record;
        if (!ReadRecord(row, record) || !record.LacksBody())
            continue;
        if (m_docSets.queued && m_docSets.queued->Test(row))
            continue;
        out.Set(row);
    }
    return out;
}
