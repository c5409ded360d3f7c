// Putting messages into a folder and changing what a row has stored: the record and
// short line of a new message, new and replacing rows, further locations of an
// article, the sections of a multi-part row, retrieved bodies and stripped bodies.
#include "articles/data/ArticleListData.h"

#include "articles/ArticleList.h"
#include "articles/data/CompactRefs.h"
#include "articles/folder/FragmentFolderSet.h"
#include "articles/data/SectionLines.h"
#include "articles/headers/SubjectKey.h"
#include "base/Arena.h"
#include "base/Hash.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "content/EncodingMgr.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "content/MsgHeader.h"
#include "content/Rfc822Date.h"
#include "content/StoredMessage.h"
#include "sessions/RetrievalParts.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/Document.h"
#include "store/StoredHeader.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <cstring>
#include <sstream>

namespace articleliststore {

// The first two belong to the list state and go with SetListBit and HasListBit; the last is a flag
// and goes with SetFlag.
constexpr uint16_t kUnreadBit = 0x0010;
constexpr uint16_t kKeepBit = 0x1000;
constexpr uint16_t kFlagB14 = 0x4000;

std::string Lookup(const MsgFields& fields, const char* name)
{
    std::string value;
    fields.LookupByName(name, value);
    return value;
}

bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Values from outside never end a column or the line.
std::string Clean(std::string text)
{
    // One character is replaced by one blank, so the length stays the same.
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

} // namespace articleliststore

using namespace articleliststore;
using articlelistdata::kMaxSections;

std::string ArticleListData::ResolveGroupName(const char* oldGroup) const
{
    // A bare "$" in a locations text stands for the group the line was stored in:
    // the old group column of lines of earlier versions, else this folder's name.
    if (oldGroup && *oldGroup)
        return oldGroup;
    return m_props.folderName;
}

// Reads the row's first line and tells where it lies in the stored message: start is 32 behind a
// lead block and 0 without one, end is where the reader stopped. A 120-byte line behind a lead
// block gives 32 and 152. MergeLocation replaces exactly this range, so both must count from the
// start of the stored data.
bool ArticleListData::ReadShortLine(const ArticleRec& record, MsgHeader& header, uint32_t* lineStart,
                                    uint32_t* lineEnd)
{
    if (record.GetStoreBlock() == 0)
        return false;
    IStreamStore in(&GetDataFile(), record.GetStoreBlock());
    uint32_t start = ReadMsgHead(in, &header) ? 32 : 0;
    std::streamoff end = in.tellg();
    // A stream that has failed, as when the line runs to the end of the data, reports position -1.
    // The line then ends where the stored data ends.
    if (end < 0) {
        in.clear();
        end = std::streamoff(in.GetReader().GetLength());
    }
    if (lineStart)
        *lineStart = start;
    if (lineEnd)
        *lineEnd = uint32_t(end);
    return uint32_t(end) > start;
}

void ArticleListData::WriteRecord(int32_t row, const ArticleRec& record)
{
    GetIndexFile().WriteOne(row + 1, record);
}

void ArticleListData::SyncData() { GetDataFile().Sync(); }

// Turns the header fields into a record and returns the short line to be stored at the head of the
// message. The message itself is not stored here: the caller writes the line and the text and then
// passes the block to StoreRecord, which reads the unread, keep and watch bits set here back out
// of the record.
std::string ArticleListData::MakeRecordFromFields(const MsgFields& fields, ArticleRec& record, BlkFile** dataFile,
                                                  int kind, bool outgoing, uint8_t locale,
                                                  FragmentFolderSet* fragments, int watchState, bool noUnread,
                                                  bool keep)
{
    EnsureFiles();
    if (dataFile)
        *dataFile = m_data.get();
    // The list shows the subject and author as text: encoded words are decoded for the
    // folder's locale, and a row whose words need another locale's charset keeps that
    // locale so that it is shown in it.
    const uint32_t folderLocale = m_props.Get32(GP_LOCALE);
    uint32_t textLocale = folderLocale;
    std::string subject = DecodeHeaderWords(Lookup(fields, "Subject"), folderLocale, &textLocale);
    std::string date = Lookup(fields, "Date");
    // Trimmed for the column as for the hash, so that the two always agree.
    std::string msgId = Trim(Lookup(fields, "Message-ID"));
    std::string refs = Lookup(fields, "References");
    std::string replyTo;
    // The id replied to joins the references unless it is there already, so it is not counted
    // twice: "<a> <b>" with a reply to "<c>" becomes "<a> <b> <c>".
    if (fields.GetInReplyToId(replyTo) && !replyTo.empty() && refs.find(replyTo) == std::string::npos) {
        if (!refs.empty())
            refs += ' ';
        refs += replyTo;
    }

    bool fragment = false;
    bool lastFragment = false;
    int fragmentIndex = 0;
    if (fragments) {
        std::string id;
        if (EncodingMgr::IsMessagePartial(fields, &fragmentIndex, &lastFragment, &id)) {
            fragment = true;
            // A fragment without a usable number is still a fragment, filed first.
            fragmentIndex = std::max(fragmentIndex, 0);
            // The id shared by the fragments takes the place of the Message-ID. All fragments of
            // one message thus get the same hash, which CombinePartialMessages hands to the
            // combiner.
            msgId = Trim(id);
            fragments->Add(DocKey(DK_ArticleList, 0, m_id, 0, 0, 0xFFFFFFFF, 0));
        }
    }

    record.Init();
    record.SetStoreBlock(0);
    record.SetLocale(locale);
    record.SetMsgIdHash(HashStringPrime(msgId.c_str()));
    ComputeSubjectKey(subject, record);
    std::string refText;
    std::vector<uint32_t> hashes;
    int refCount = BuildRefHashes(refs, refText, &hashes, true);
    // The front hash becomes the parent, and the flag tells that there are more references than
    // that one.
    record.SetFlag(ArticleRec::FlagManyRefs, refCount > 1);
    record.SetParentHash(hashes.empty() ? 0 : hashes.front());

    record.SetFlag(ArticleRec::FlagSections, false);
    record.SetFlag(ArticleRec::FlagPartial, fragment);
    record.SetFlag(ArticleRec::FlagB3, lastFragment);
    // Kind 1 is mail and kind 0 is not; for any other kind one recipient field that is not blank
    // makes it mail.
    bool mail = kind == 1;
    if (kind != 0 && kind != 1)
        for (const char* name : {"To", "Apparently-To", "Cc", "Bcc"})
            if (!IsBlank(Lookup(fields, name)))
                mail = true;
    record.SetFlag(ArticleRec::FlagMail, mail);

    std::string author;
    // For an outgoing message the author column shows where it goes: the recipients of a mail, or
    // the newsgroups followed by a comma and any recipients of a post.
    if (outgoing) {
        std::string recipients;
        if (!fields.LookupByName("To", recipients))
            recipients = Lookup(fields, "Apparently-To");
        if (!mail) {
            author = Lookup(fields, "Newsgroups");
            if (!IsBlank(recipients))
                author += ", " + recipients;
        } else {
            author = recipients;
        }
    } else {
        author = Lookup(fields, "From");
    }
    uint32_t authorLocale = folderLocale;
    author = DecodeHeaderWords(author, folderLocale, &authorLocale);
    if (authorLocale != textLocale) {
        // Bringing both fields to one locale can rewrite the subject, and the key computed earlier
        // would then belong to the old text, so it is computed again.
        const std::string decodedSubject = subject;
        textLocale = JoinFieldLocales(subject, textLocale, author, authorLocale);
        if (subject != decodedSubject)
            ComputeSubjectKey(subject, record);
    }
    // A locale given by the caller wins; the one found from the text is used only when that is 0.
    if (locale == 0 && textLocale != folderLocale)
        record.SetLocale(uint8_t(textLocale & 0xFF));

    record.SetFlag(ArticleRec::FlagHadBody, true);
    record.SetFlag(ArticleRec::FlagUnavailable, false);
    record.SetFlag(kFlagB14, false);
    record.SetDate(0);
    // The same status StoreRetrievedBody gives a row once its body is stored.
    record.SetStatus(1);
    record.SetFlag(ArticleRec::FlagB15, false);
    record.SetFlag(ArticleRec::FlagOutgoing, outgoing);
    bool noDate = false;
    AbsDate parsed = ParseRfc822(date.c_str(), &noDate);
    record.SetDate(noDate ? 0 : parsed.ToTimeT());

    record.SetListBit(ArticleRec::ThreadEnd | ArticleRec::ThreadRoot, true);
    record.SetDepth(0);
    // The watch state takes bits 10 and 11. Both are cleared first, as setting alone could leave
    // an old bit behind: state 1 sets 0x0400 and state 2 sets 0x0800.
    record.SetListBit(0x0C00, false);
    record.SetListBit(uint16_t((watchState & 3) << 10), true);
    record.SetListBit(kUnreadBit, !noUnread);
    record.SetListBit(kKeepBit, keep);

    // The last column, which holds the section count of a group row, carries the fragment's number
    // here; CombinePartialMessages reads it back through GetSections.
    return MsgHeader::FormatLine(Clean(subject).c_str(), Clean(author).c_str(), Clean(msgId).c_str(),
                                 refText.c_str(), uint32_t(fragmentIndex));
}

// Writes the record over an existing row, or adds a new one when row cannot be read; the number
// passed in is then ignored and the new one returned. Count and sets are changed first, because
// the state written to disk contains them, and are put back if that write fails.
int32_t ArticleListData::StoreRecord(int32_t row, uint32_t storeBlock, ArticleRec& record, int32_t size)
{
    EnsureFiles();
    // Holding rows back needs an open append batch and a folder that has an id and has not been
    // discarded.
    const bool batching = m_appendDepth > 0 && m_id != 0 && !m_discarded;
    // Only a new row joins the held ones: a row written over goes through the index
    // file, so the batch is committed first, as it is when its oldest row has waited
    // long enough. A failure there leaves the held rows held and this one unwritten.
    if (!m_held.empty() && (!batching || (row >= 0 && row < GetRowCount()) || AppendCommitDue()))
        CommitAppends();
    ArticleRec old;
    bool replacing = ReadRecord(row, old);
    uint32_t oldBlock = replacing ? old.GetStoreBlock() : 0;
    uint32_t oldCount = GetCount();
    if (!replacing) {
        row = GetRowCount();
        // The count goes up before the row is stored, so that the state saved with the row
        // includes it.
        indexheader::SetCount(m_header, oldCount + 1);
    }
    // Remembered so that the handler below can undo the changes for a row that was written over.
    bool wasUnread = m_sets.unread.Contains(row);
    bool wasKept = m_sets.keep.Contains(row);
    bool hadBody = m_sets.body.Contains(row);
    int oldMark = m_sets.markMap.Get(row);
    try {
        record.SetStoreBlock(storeBlock);
        record.SetSize(size);
        // An outgoing message does not count as unread, whatever its bit says.
        if (!record.IsOutgoing() && record.HasListBit(kUnreadBit))
            m_sets.unread.Add(row);
        else
            m_sets.unread.Remove(row);
        if (record.HasListBit(kKeepBit))
            m_sets.keep.Add(row);
        else
            m_sets.keep.Remove(row);
        m_sets.markMap.Set(row, (record.GetListState() >> 10) & 3);
        m_sets.body.Add(row);
        m_dirty = true;
        MarkChanged();
        if (batching && !replacing) {
            // In a batch the record is kept in memory and reaches the index with CommitAppends.
            HoldAppended(record);
        } else if (m_id != 0 && !m_discarded) {
            // The record goes into the new index file with the state: a kill leaves
            // the folder as it was or with the new row, never a half-written state.
            CommitState(&record, row, !replacing);
            m_dirty = false;
        } else {
            WriteRecord(row, record);
        }
    } catch (...) {
        // A new row disappears again: the count goes back and the row leaves each set. A replaced
        // row gets back the memberships and the mark it had.
        if (!replacing)
            indexheader::SetCount(m_header, oldCount);
        auto restore = [row](CountedBitSet& set, bool member) { member ? set.Add(row) : set.Remove(row); };
        restore(m_sets.unread, wasUnread && replacing);
        restore(m_sets.keep, wasKept && replacing);
        restore(m_sets.body, hadBody && replacing);
        m_sets.markMap.Set(row, replacing ? oldMark : 0);
        RecountUnread();
        throw;
    }
    // Only now that the index names the new message is the old one freed.
    if (replacing && oldBlock != 0 && oldBlock != storeBlock) {
        FreeStoredMessage(m_data.get(), oldBlock);
        m_data->Sync();
    }
    RecountUnread();
    return row;
}

// Adds one more place where an article can be found. Answers 0 when the row is no match, 1 when it
// already has its body and needs no further place, 2 when the list did not take the location, and
// 3 when the line was rewritten.
int ArticleListData::MergeLocation(ArticleRec* given, int32_t row, const char* msgId, const char* group,
                                   uint32_t server, uint32_t article)
{
    ArticleRec record;
    if (given)
        record = *given;
    else if (!ReadRecord(row, record))
        return 0;
    MsgHeader line;
    uint32_t start = 0, end = 0;
    if (!ReadShortLine(record, line, &start, &end))
        return 0;
    // A null msgId skips the comparison and takes the row as the right one.
    if (msgId && std::strcmp(msgId, line.GetMsgId()) != 0)
        return 0;
    if (record.HasBody())
        return 1;
    if (record.HasSections())
        return 0;
    // The list is built on writable text, so it gets a copy of the column, which has to live as
    // long as the list does.
    std::string servers = line.GetServers();
    std::string groupName = ResolveGroupName(line.GetOldGroup());
    XrefList locations(servers.data(), groupName.c_str(), record.GetArticleNumber());
    if (!locations.Add(server, group, article))
        return 2;
    std::ostringstream out;
    MsgHeader::WriteShort(line.GetSubject(), line.GetAuthor(), line.GetMsgId(), line.GetRefs(), line.GetSections(),
                          locations, out);
    std::string text = std::move(out).str();
    // Only the line's bytes are replaced: a lead block or anything behind the line
    // stays as it is.
    ReplaceStoredRange(&GetDataFile(), record.GetStoreBlock(), start, end - start, text.data(),
                       uint32_t(text.size()));
    if (!given)
        WriteRecord(row, record);
    return 3;
}

void ArticleListData::GetSectionNumbers(int32_t row, uint32_t& count, uint32_t* linesRead, BitSet* numbers)
{
    ArticleRec record;
    if (!ReadRecord(row, record) || !record.IsSectionListOnly() || record.GetStoreBlock() == 0)
        return;
    IStreamStore in(&GetDataFile(), record.GetStoreBlock());
    MsgHeader head;
    count = record.ReadHeader(in, head);
    // The count comes from the head line alone, so the section lines are read only when somebody
    // asks for them.
    if (!linesRead && !numbers)
        return;
    if (numbers) {
        numbers->ClearAll();
        if (count > 1)
            numbers->Resize(int(std::min(count, kMaxSections) - 1));
    }
    MsgHeader line;
    uint32_t n = ForEachSectionLine(in, head, ResolveGroupName(head.GetOldGroup()), std::min(count, kMaxSections),
                                    line, [numbers](const MsgHeader& l) {
                                        if (numbers)
                                            numbers->Set(int(l.GetSectionNumber()));
                                        return true;
                                    });
    if (linesRead)
        *linesRead = n;
}

// True when fewer section lines can be read than the head line counts, for example 3 lines behind
// a head that says 5. StripBody chooses the row's status by this.
bool ArticleListData::SectionsBroken(const ArticleRec& record)
{
    if (!record.HasSections() || record.GetStoreBlock() == 0)
        return false;
    IStreamStore in(&GetDataFile(), record.GetStoreBlock());
    MsgHeader head;
    uint32_t count = record.ReadHeader(in, head);
    MsgHeader line;
    uint32_t n = ForEachSectionLine(in, head, ResolveGroupName(head.GetOldGroup()), count, line,
                                    [](const MsgHeader&) { return true; });
    return n < count;
}

// Gives one item and one subject per section, both indexed by section number, or a single item for
// a row that is not a list. The items lie in the arena and are valid as long as it is; a result of
// 0 leaves items null.
uint32_t ArticleListData::GetSectionList(int32_t row, Arena& arena, JoinItem*& items,
                                         std::vector<std::string>& subjects)
{
    items = nullptr;
    subjects.clear();
    if (row < 0 || row >= GetRowCount() || (m_docSets.queued && m_docSets.queued->Test(row)))
        return 0;
    ArticleRec record;
    if (!ReadRecord(row, record))
        return 0;
    if (record.IsSectionListOnly() && record.GetStoreBlock() != 0) {
        IStreamStore in(&GetDataFile(), record.GetStoreBlock());
        MsgHeader head;
        uint32_t count = record.ReadHeader(in, head);
        // The count comes from stored data, so it is checked before memory is set aside for it. A
        // count outside the range has the row treated as a single message.
        if (count >= 1 && count <= kMaxSections) {
            items = static_cast<JoinItem*>(arena.AllocAligned(sizeof(JoinItem) * count, alignof(JoinItem)));
            // A section whose line is missing keeps row -1 and an empty subject.
            for (uint32_t i = 0; i < count; ++i)
                items[i] = JoinItem{-1, i};
            subjects.assign(count, std::string());
            MsgHeader line;
            ForEachSectionLine(in, head, ResolveGroupName(head.GetOldGroup()), count, line,
                               [&](const MsgHeader& l) {
                                   uint32_t number = l.GetSectionNumber();
                                   // A number past the count has no slot and is passed over. With
                                   // a count of 3 and lines for 0 and 2, item 1 keeps row -1.
                                   if (number < count) {
                                       items[number] = JoinItem{row, number};
                                       subjects[number] = l.GetSubject();
                                   }
                                   return true;
                               });
            return count;
        }
    }
    items = static_cast<JoinItem*>(arena.AllocAligned(sizeof(JoinItem), alignof(JoinItem)));
    items[0] = JoinItem{row, 0};
    MsgHeader line;
    ReadShortLine(record, line);
    subjects.assign(1, line.GetSubject());
    return 1;
}

bool ArticleListData::ReadPartHeader(int32_t row, uint32_t section, MsgHeader& header, bool& isList,
                                     ArticleRec& record)
{
    if (!ReadRecord(row, record) || record.GetStoreBlock() == 0)
        return false;
    isList = record.IsSectionListOnly();
    IStreamStore in(&GetDataFile(), record.GetStoreBlock());
    // A plain row has one header, so the section asked for plays no part.
    if (!isList) {
        ReadMsgHead(in, &header);
        return true;
    }
    MsgHeader head;
    uint32_t count = record.ReadHeader(in, head);
    if (count == 0 || count > kMaxSections)
        return false;
    bool found = false;
    // The caller's header is the buffer the lines are read into, and stopping at the match leaves
    // that line in it. When false is returned it may hold some other section's line.
    ForEachSectionLine(in, head, ResolveGroupName(head.GetOldGroup()), count, header, [&](const MsgHeader& l) {
        found = l.GetSectionNumber() == section;
        return !found;
    });
    return found;
}

bool ArticleListData::GetRetrievalParts(int32_t row, NamePool& pool, Arena& arena, RetrievalPartList& parts,
                                        int32_t& size, bool alsoWithBody)
{
    ArticleRec record;
    if (!ReadRecord(row, record))
        return false;
    int status = record.GetBodyState();
    bool body = record.HasBody();
    // Rows in status 0 or 3 still have something to retrieve. A row with its body is taken only on
    // request.
    if (!(status == 0 || status == 3 || (body && alsoWithBody)))
        return false;
    size = record.GetSize();
    parts.parts.clear();
    MsgHeader head;
    if (record.IsSectionListOnly() && record.GetStoreBlock() != 0) {
        IStreamStore in(&GetDataFile(), record.GetStoreBlock());
        uint32_t count = record.ReadHeader(in, head);
        if (count > 1 && count <= kMaxSections) {
            // One part for each counted section, so a part's index is its section number even when
            // lines are missing in between.
            parts.parts.resize(count);
            parts.sections = true;
            std::string group = ResolveGroupName(head.GetOldGroup());
            MsgHeader line;
            ForEachSectionLine(in, head, group, count, line, [&](const MsgHeader& l) {
                uint32_t number = l.GetSectionNumber();
                // A number past the count ends the reading; the parts filled so far stay.
                if (number >= count)
                    return false;
                RetrievalPart& part = parts.parts[number];
                part.row = row;
                // The line is overwritten by the next one read, so its text is copied into the
                // arena, which has to outlive the parts.
                part.msgId = arena.StrDup(l.GetMsgId());
                std::string servers = l.GetServers();
                part.locations = XrefList(servers.data(), group.c_str(), l.GetArticleNumber(), &pool);
                return true;
            });
            return true;
        }
    }
    parts.sections = false;
    parts.parts.resize(1);
    RetrievalPart& part = parts.parts[0];
    part.row = row;
    // For a row with its body the row number is enough, as there is nothing to fetch by id or
    // location.
    if (body)
        return true;
    if (!ReadShortLine(record, head))
        return true;
    part.msgId = arena.StrDup(head.GetMsgId());
    std::string servers = head.GetServers();
    part.locations = XrefList(servers.data(), ResolveGroupName(head.GetOldGroup()).c_str(),
                              record.GetArticleNumber(), &pool);
    return true;
}

// Writes the start of a joined message and returns the writer still open and uncommitted, so the
// caller can add to it before committing. For a list of parts that is the short line and one line
// per part; for a single message it is a copy of what the row has stored. A row that cannot be
// read gives a writer with nothing written.
std::unique_ptr<StoreWriter> ArticleListData::BuildSectionMessage(int32_t row, const RetrievalPartList& parts,
                                                                  uint32_t& sections)
{
    auto writer = std::make_unique<StoreWriter>();
    writer->Open(&GetDataFile());
    ArticleRec record;
    if (!ReadRecord(row, record)) {
        sections = 0;
        return writer;
    }
    static const char lead[32] = {};
    // Comes before anything else, so the first line starts at byte 32.
    writer->Write(lead, sizeof lead);
    OStreamStore out(*writer);
    if (parts.sections) {
        MsgHeader head;
        ReadShortLine(record, head);
        std::string servers = head.GetServers();
        std::string group = ResolveGroupName(head.GetOldGroup());
        XrefList locations(servers.data(), group.c_str(), record.GetArticleNumber());
        sections = uint32_t(MsgHeader::WriteShortFrom(head, parts.GetCount(), locations, out));
        // The parts of a row that is a list of sections (an NZB file's entry) are its
        // own section lines: each keeps its Message-ID, size and locations.
        struct OwnSection {
            std::string subject, author, msgId, refs, servers, group;
            uint32_t size = 0;
            uint32_t article = 0;
        };
        std::vector<std::optional<OwnSection>> own;
        if (record.IsSectionListOnly() && record.GetStoreBlock() != 0) {
            IStreamStore in(&GetDataFile(), record.GetStoreBlock());
            MsgHeader listHead;
            // Limited before the resize, since a damaged count could otherwise ask for a huge
            // table.
            const uint32_t count = std::min(record.ReadHeader(in, listHead), kMaxSections);
            own.resize(count);
            MsgHeader line;
            ForEachSectionLine(in, listHead, group, count, line, [&](const MsgHeader& l) {
                const uint32_t number = l.GetSectionNumber();
                // When two lines carry the same number, the first one counts.
                if (number < count && !own[number])
                    own[number] = OwnSection{l.GetSubject(), l.GetAuthor(),  l.GetMsgId(),      l.GetRefs(),
                                             l.GetServers(), l.GetOldGroup(), l.GetSectionSize(), l.GetArticleNumber()};
                return true;
            });
        }
        for (uint32_t i = 0; i < parts.GetCount(); ++i) {
            // A part that names this very row is one of its own section lines. Any other part is a
            // message in a row of its own, for example parts from rows 7, 9 and 12 joined into row
            // 7, and its line is read from there.
            if (parts.parts[i].row == row && i < own.size() && own[i]) {
                const OwnSection& section = *own[i];
                std::string partServers = section.servers;
                XrefList partLocations(partServers.data(), ResolveGroupName(section.group.c_str()).c_str(),
                                       section.article);
                MsgHeader::WriteFullAfter(head, &locations, i, section.subject.c_str(), section.author.c_str(),
                                          section.msgId.c_str(), section.refs.c_str(), section.size, partLocations,
                                          out);
                continue;
            }
            ArticleRec partRecord;
            MsgHeader partLine;
            // An unreadable part gets no line, and the parts after it keep their numbers because i
            // moves on.
            if (!ReadRecord(parts.parts[i].row, partRecord) || !ReadShortLine(partRecord, partLine))
                continue;
            std::string partServers = partLine.GetServers();
            std::string partGroup = ResolveGroupName(partLine.GetOldGroup());
            XrefList partLocations(partServers.data(), partGroup.c_str(), partRecord.GetArticleNumber());
            std::string refs = partRecord.FormatRefs(partLine.GetRefs());
            MsgHeader::WriteFullAfter(head, &locations, i, partLine.GetSubject(), partLine.GetAuthor(),
                                      partLine.GetMsgId(), refs.c_str(), uint32_t(partRecord.GetSize()),
                                      partLocations, out);
        }
    } else {
        sections = 0;
        if (record.GetStoreBlock() != 0) {
            IStreamStore in(&GetDataFile(), record.GetStoreBlock());
            // Past the lead block, when the message has one.
            uint32_t start = ReadMsgHead(in, nullptr) ? 32 : 0;
            // The copy below goes straight to the writer, so whatever the stream still holds has
            // to be written first to keep the order.
            out.flush();
            // Starts behind the old lead block, as a new one has been written already and the
            // message must not carry two.
            StoreReader reader(&GetDataFile(), record.GetStoreBlock(), start);
            reader.CopyAllTo(*writer);
        }
    }
    out.flush();
    return writer;
}

// Takes in the result of a retrieval: a new block replaces the row's stored message, while block 0
// means there is none. The block belongs to this function from the call on and is freed when the
// row cannot be read or written. True means that part rows were deleted, so row numbers the caller
// holds may no longer fit.
bool ArticleListData::StoreRetrievedBody(int32_t row, const RetrievalPartList& parts, uint32_t storeBlock,
                                         bool keepRead, int32_t size)
{
    ArticleRec record;
    if (!ReadRecord(row, record)) {
        // Never a stored message without a row.
        if (storeBlock != 0)
            FreeStoredMessage(&GetDataFile(), storeBlock);
        return false;
    }
    m_dirty = true;
    MarkChanged();
    // An empty part list is handled as one part, the row itself.
    uint32_t n = std::max<uint32_t>(parts.GetCount(), 1);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t r = n == 1 ? row : parts.parts[i].row;
        if (r < 0)
            continue;
        if (m_docSets.queued)
            m_docSets.queued->Clear(r);
        if (m_docSets.active)
            m_docSets.active->Clear(r);
        m_sets.retrievalMarks.ClearRow(r);
        // The other parts' rows count as read now. The first is left out when there is a new body,
        // since keepRead decides about it below.
        if (!(i == 0 && storeBlock != 0))
            m_sets.unread.Remove(r);
    }
    bool deleted = false;
    if (storeBlock != 0) {
        uint32_t oldBlock = record.GetStoreBlock();
        if (!keepRead)
            m_sets.unread.Add(row);
        if (parts.sections)
            record.SetFlag(ArticleRec::FlagSections, true);
        record.SetStoreBlock(storeBlock);
        record.SetStatus(1);
        record.SetSize(size);
        m_sets.body.Add(row);
        // The record names the new message before the old one is freed: a failed
        // write leaves the old message readable and frees the new one instead.
        try {
            WriteRecord(row, record);
        } catch (...) {
            FreeStoredMessage(&GetDataFile(), storeBlock);
            throw;
        }
        if (oldBlock != 0 && oldBlock != storeBlock) {
            FreeStoredMessage(&GetDataFile(), oldBlock);
            GetDataFile().Sync();
        }
        // The joined message stands for its parts, so their rows can go. The list starts at the
        // second part and passes over the row itself, which sections of one row all name. The set
        // also makes a row that occurs twice be deleted once.
        if (GetParamBool(PRM_Attachment_DeleteAfterJoin) && parts.GetCount() > 1) {
            BitSet rows;
            for (uint32_t i = 1; i < parts.GetCount(); ++i) {
                int32_t r = parts.parts[i].row;
                if (r >= 0 && r < GetRowCount() && r != row)
                    rows.Set(r);
            }
            // Comes after the last use of row, because deleting renumbers the rows behind the
            // deleted ones.
            deleted = !rows.IsEmpty() && DeleteRows(rows, false);
        }
    } else if (record.GetBodyState() == 0) {
        // Only status 0 turns into 2 here; a row with another status, such as an incomplete one
        // with 3, keeps it.
        record.SetStatus(2);
        WriteRecord(row, record);
        if (GetParamBool(PRM_Groups_UnkeepUnavailable))
            m_sets.keep.Remove(row);
    }
    RecountUnread();
    return deleted;
}

bool ArticleListData::StripBodyIfAllowed(int32_t row)
{
    // Kept rows and rows waiting in the queue keep their bodies, and so do mail and outgoing
    // messages, by the test below.
    if (m_sets.keep.Contains(row) || (m_docSets.queued && m_docSets.queued->Test(row)))
        return false;
    ArticleRec record;
    if (!ReadRecord(row, record) || !record.HasBody() || record.IsMail() || record.IsOutgoing())
        return false;
    if (!StripBody(record, row))
        return false;
    // StripBody has changed the record in memory only, so without this write the index would go on
    // saying that the body is there.
    WriteRecord(row, record);
    return true;
}

bool ArticleListData::StripBody(ArticleRec& record, int32_t row)
{
    BlkFile& file = GetDataFile();
    uint32_t first = record.GetStoreBlock();
    StoredHeader header;
    std::string lines;
    // The head lines are all that will remain, so nothing is touched unless they could be read.
    if (first == 0 || !ReadStoredHeadLines(file, first, header, lines))
        return false;
    // The head lines become the record in the same first block; the body's blocks
    // are freed only once the shorter chain is committed.
    StoreWriter writer;
    // The chain keeps its first block, so the block number in the record stays valid.
    writer.OpenReplace(&file, first);
    writer.Write(lines.data(), uint32_t(lines.size()));
    writer.Commit();
    // Looks at the stored lines again, so it has to come after the commit, when the shorter
    // message is in place.
    record.SetStatus(SectionsBroken(record) ? 3 : 0);
    m_sets.body.Remove(row);
    m_dirty = true;
    MarkChanged();
    return true;
}

// ---- the document's entry points ----

std::string ArticleList::PrepareMessage(const MsgFields& fields, ArticleRec& record, BlkFile** dataFile, int kind,
                                        bool outgoing, uint8_t locale, FragmentFolderSet* fragments, int watchState,
                                        bool noUnread, bool keep)
{
    ArticleListLock lock(*this);
    // Set first, so that a closed folder leaves the caller with a null file and an empty line.
    if (dataFile)
        *dataFile = nullptr;
    if (!m_data)
        return {};
    return m_data->MakeRecordFromFields(fields, record, dataFile, kind, outgoing, locale, fragments, watchState,
                                        noUnread, keep);
}

int32_t ArticleList::AddMessage(int32_t position, uint32_t storeBlock, ArticleRec& record, int32_t size)
{
    ArticleListLock lock(*this);
    if (!m_data)
        throw XError(0, -1, "The folder " + GetFolderName() + " is not open.");
    // The row number can change right after this when a pinned list is sorted again, so the later
    // steps and the caller use the number from the sort.
    int32_t row = m_data->StoreRecord(position, storeBlock, record, size);
    // A window that pins the list shows it in its order at once.
    if (IsPinned())
        row = ResortIfNeeded(row);
    // An outgoing message ready to send (status 6) is offered for sending.
    if (record.GetBodyState() == 6) {
        m_rows.OfferForSending(row);
    }
    // The counts are brought up to date before the views hear of the row, so that a view asking
    // for them gets the new ones.
    UpdateFolderCounts(false);
    NotifyRow(row, ALC_Status);
    return row;
}

// Opens a batch: until EndAppends, StoreRecord can hold new rows in memory, and AddNzbMessage
// leaves the syncing of its data to the commit. Each call needs its EndAppends, also when storing
// a message throws in between.
void ArticleList::BeginAppends()
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->BeginAppends();
}

// Writes the rows held so far without ending the batch, which bounds how many are lost if the
// program stops. On a closed folder this and its two neighbours do nothing.
void ArticleList::CommitAppends()
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->CommitAppends();
}

void ArticleList::EndAppends()
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->EndAppends();
}
