// The new-headers buffer's intake: the lines a server sends (article numbers,
// overview lines, XHDR fields) read into header records, each filtered and stored.
#include "articles/headers/NewArticlesBuf.h"
#include "articles/headers/NewArticlesIntake.h"

#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/data/CompactRefs.h"
#include "articles/headers/NewHeadersServices.h"
#include "articles/headers/SubjectKey.h"
#include "base/AbsDate.h"
#include "base/Hash.h"
#include "base/StringUtil.h"
#include "content/MimeMapRef.h"
#include "content/MsgHeader.h"
#include "content/ReplyPrefixes.h"
#include "content/Rfc822Date.h"
#include "platform/FileApi.h"
#include "store/BlkFile.h"
#include "tasks/TaskBase.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace newarticlesintake {

constexpr size_t kFilesizeFactor = 1000;

// The field at *cursor up to the next tab (cut there); the cursor moves past it. An
// exhausted line gives empty fields.
char* NextTabField(char*& cursor)
{
    char* field = cursor;
    char* tab = std::strchr(cursor, '\t');
    if (tab) {
        *tab = '\0';
        cursor = tab + 1;
    } else {
        cursor += std::strlen(cursor);
    }
    return field;
}

// Leading decimal digits as a number; false without digits or past 64 bits.
bool ReadLeadingNumber(const char* text, uint64_t& number)
{
    number = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        uint64_t digit = uint64_t(*p - '0');
        if (number > (UINT64_MAX - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    return p != text;
}

// An unsigned decimal line count, saturated to what a record keeps.
int32_t ReadLineCount(const char* text)
{
    uint64_t n = 0;
    if (!ReadLeadingNumber(text, n))
        return 0;
    return int32_t(std::min<uint64_t>(n, INT32_MAX));
}

// The seconds of an RFC 822 date text; false when the text is no date.
bool ParseDateSeconds(const char* text, int64_t& seconds)
{
    // The common form, nearly every header's, is counted without building a date.
    int32_t common = 0;
    if (Rfc822Seconds(text, common)) {
        seconds = common;
        return true;
    }
    bool noDate = false;
    AbsDate date = ParseRfc822(text, &noDate);
    seconds = noDate ? 0 : date.ToTimeT();
    return !noDate;
}

void ReplaceControlBlanks(std::string& text)
{
    char* p = text.data();
    const size_t length = text.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time, the last sixteen closing the text over characters
    // seen already (a blank stays one): nearly no field holds one of them.
    const __m128i tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                  space = _mm_set1_epi8(' ');
    auto block = [&](size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf));
        if (_mm_movemask_epi8(hit) != 0)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at),
                             _mm_or_si128(_mm_andnot_si128(hit, v), _mm_and_si128(hit, space)));
    };
    i = ForEachSixteen(length, block);
#endif
    for (; i < length; ++i)
        if (p[i] == '\t' || p[i] == '\r' || p[i] == '\n')
            p[i] = ' ';
}

// A field as the list shows it, decoded for the locale (the locale chosen comes back);
// plain text is copied into the kept buffer without a decoder run or a new string.
void DecodeField(const char* text, uint32_t localeId, uint32_t* chosenLocale, std::string& out)
{
    const std::string_view view(text);
    if (IsPlainHeaderText(view)) {
        out.assign(view.data(), view.size());
        *chosenLocale = localeId;
    } else {
        out = DecodeHeaderWords(text, localeId, chosenLocale);
    }
}

// The Message-ID as its hash is taken: without trailing blanks.
std::string_view TrimmedMessageId(const char* msgId)
{
    size_t length = std::strlen(msgId);
    while (length > 0 && (msgId[length - 1] == ' ' || msgId[length - 1] == '\t'))
        --length;
    return std::string_view(msgId, length);
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

using HeaderWork = NewArticlesBufX::HeaderWork;
using IntakeConfig = NewArticlesBufX::IntakeConfig;

// The fields of an overview line into the work (cut in place); false without an
// article number.
bool ReadOverviewFields(char* line, HeaderWork& work)
{
    char* cursor = line;
    uint64_t number = 0;
    if (!ReadLeadingNumber(NextTabField(cursor), number) || number == 0)
        return false;
    work.number = number;
    work.subjectText = NextTabField(cursor);
    work.authorText = NextTabField(cursor);
    work.dateText = NextTabField(cursor);
    work.msgId = NextTabField(cursor);
    work.refs = NextTabField(cursor);
    NextTabField(cursor);  // bytes
    char* lines = NextTabField(cursor);
    work.xref = *cursor ? NextTabField(cursor) : nullptr;
    work.record.Init();
    work.record.SetSize(ReadLineCount(lines));
    work.described = false;
    return true;
}

// The date of the work's date text into its record; with commonOnly, false (nothing
// set) when the text is not of the common form that is read without building a date.
bool ReadDate(HeaderWork& work, bool commonOnly)
{
    int64_t seconds = 0;
    if (commonOnly) {
        int32_t common = 0;
        if (!Rfc822Seconds(work.dateText, common))
            return false;
        seconds = common;
        work.dated = true;
    } else {
        work.dated = ParseDateSeconds(work.dateText, seconds);
    }
    work.record.SetDate(seconds);
    return true;
}

// What AddHeader works out from the header alone. On a worker only headers in plain
// text are described (false for the others): the decoders and their charsets are
// left to the intake's thread.
bool DescribeHeader(HeaderWork& work, const IntakeConfig& config, bool onWorker)
{
    if (onWorker && !(IsPlainHeaderText(work.subjectText) && IsPlainHeaderText(work.authorText)))
        return false;
    ArticleRec& record = work.record;
    // Subject and author as the list shows them. Words in a charset the folder's
    // locale cannot show take the row to the locale that can. Each field is decoded
    // by its own words; a row has one locale, so where they chose two, both are
    // brought into one that holds them.
    uint32_t textLocale = config.localeId, authorLocale = config.localeId;
    DecodeField(work.subjectText, config.localeId, &textLocale, work.subject);
    DecodeField(work.authorText, config.localeId, &authorLocale, work.author);
    if (authorLocale != textLocale)
        textLocale = JoinFieldLocales(work.subject, textLocale, work.author, authorLocale);
    if (textLocale != config.localeId)
        record.SetLocale(uint8_t(textLocale & 0xFF));
    ReplaceControlBlanks(work.subject);
    ReplaceControlBlanks(work.author);

    // The subject key and part counter, and the Message-ID hash the duplicate checks use.
    work.counter = PartCounter();
    work.key.clear();
    const std::string_view trimmedId = TrimmedMessageId(work.msgId);
    work.hasCounter = ComputeSubjectKey(work.subject, record, config.grouper ? &work.counter : nullptr, nullptr,
                                        config.grouper ? &work.key : nullptr, &trimmedId) &&
                      config.grouper;

    // Cross-posts: "Xref: host group:number ...".
    work.groups.clear();
    work.groupCount = 0;
    if (work.xref) {
        const char* p = work.xref;
        int word = 0;
        while (*p) {
            while (*p == ' ')
                ++p;
            const char* start = p;
            while (*p && *p != ' ')
                ++p;
            if (p == start)
                break;
            if (word++ < 2)
                continue;  // the field name and the host
            const char* colon = static_cast<const char*>(std::memchr(start, ':', size_t(p - start)));
            if (!colon || colon == start)
                continue;
            if (!work.groups.empty())
                work.groups += ',';
            work.groups.append(start, colon);
            ++work.groupCount;
        }
    }
    // The reference hashes and text a stored row keeps.
    work.refHashes.clear();
    BuildRefHashes(work.refs ? work.refs : "", work.refText, &work.refHashes, true);

    // The head line of a row of its own, as the list stores it.
    work.line.clear();
    XrefList location(config.server, config.group ? config.group : "", work.number);
    MsgHeader::AppendShort(work.line, work.subject.c_str(), work.author.c_str(), work.msgId ? work.msgId : "",
                           work.refText.c_str(), 0, location);
    work.described = true;
    return true;
}

} // namespace newarticlesintake

using namespace newarticlesintake;

void NewArticlesBufX::AddNumberLine(char* line)
{
    FlushIntake();
    if (EqualsIgnoringCase(line, "431 No such header supported"))
        return;
    uint64_t number = 0;
    if (!ReadLeadingNumber(line, number) || number == 0)
        return;
    KeyedNameEntry* entry = CurrentServerEntry();
    if (!entry)
        return;
    if (!m_numbersAccepted) {
        entry->numbers = RangeList();
        m_numbersAccepted = true;
    }
    entry->numbers.Add(number);
}

uint64_t NewArticlesBufX::EndNumbers()
{
    FlushIntake();
    KeyedNameEntry* entry = CurrentServerEntry();
    RangeList before = m_wanted;
    if (entry)
        m_wanted.SetIntersection(before, entry->numbers);
    if (IsTracing()) {
        Trace("Done getting nums");
        Trace("retrieve " + before.Describe());
        Trace("avail    " + (entry ? entry->numbers.Describe() : RangeList().Describe()));
        Trace("and      " + m_wanted.Describe());
    }
    return m_wanted.GetTotal();
}

void NewArticlesBufX::AdmitOverview(HeaderWork& work)
{
    if (work.number == 0)
        return;
    // A reply that never ends must not fill the memory with articles nobody asked
    // for: lines for numbers outside the range asked for are dropped.
    if (!m_wanted.IsEmpty() && (work.number < m_wanted.GetFirst() || work.number > m_wanted.GetLast()))
        return;
    if (work.dateText)
        ReadDate(work, false);
    AdmitHeader(work);
}

void NewArticlesBufX::StartXhdrSpool()
{
    FlushIntake();
    if (m_spool[0].IsOpen())
        return;
    for (uint32_t i = 0; i < 5; ++i)
        m_spool[i].Open(TempFileName(m_folder, i));
}

void NewArticlesBufX::AddXhdrField(uint32_t field, char* line)
{
    FlushIntake();
    if (field >= 5)
        return;
    if (!m_spool[field].IsOpen())
        StartXhdrSpool();
    m_spool[field].AppendLine(line);
}

void NewArticlesBufX::AddXhdrReferences(char* line)
{
    FlushIntake();
    std::string_view refs;
    uint64_t number = SplitNumberValue(line, refs);
    if (number == 0)
        return;
    for (XhdrSpoolFile& file : m_spool)
        if (!file.Seek(number))
            return;  // a field is missing: the article is dropped
    ArticleRec record;
    record.Init();
    std::string msgId = m_spool[HeadersSink::kMessageId].GetValue();
    ReplaceControlBlanks(msgId);
    int64_t seconds = 0;
    m_dated = ParseDateSeconds(m_spool[HeadersSink::kDate].GetValue().c_str(), seconds);
    record.SetDate(seconds);
    record.SetSize(ReadLineCount(m_spool[HeadersSink::kLines].GetValue().c_str()));
    std::string refText(refs);
    AddHeader(record, number, m_spool[HeadersSink::kSubject].GetValue().c_str(),
              m_spool[HeadersSink::kFrom].GetValue().c_str(), msgId.c_str(), refText.c_str(), nullptr);
}

void NewArticlesBufX::RewindXhdrSpool(uint32_t field)
{
    if (field < 5)
        m_spool[field].Rewind();
}

void NewArticlesBufX::CloseXhdrSpool()
{
    for (XhdrSpoolFile& file : m_spool)
        file.Close();
}

void NewArticlesBufX::OnPassStopped(uint32_t mode)
{
    FlushIntake();
    auto resume = [this] {
        RangeList rest(m_lastNumber == RangeList::kMax ? RangeList::kMax : m_lastNumber + 1, RangeList::kMax);
        RangeList before = m_wanted;
        m_wanted.SetIntersection(before, rest);
        m_wanted.Rewind();
    };
    if (mode == 0)
        return;
    if (mode >= 2 && mode <= 6) {
        RewindXhdrSpool(mode - 2);
    } else if (mode == 7) {
        resume();
        for (uint32_t i = 0; i < 5; ++i)
            RewindXhdrSpool(i);
    } else {
        resume();
    }
}

void NewArticlesBufX::AddHeader(ArticleRec& record, uint64_t number, const char* subjectText,
                                const char* authorText, const char* msgId, const char* refs, const char* xref)
{
    HeaderWork& work = m_work;
    work.record = record;
    work.number = number;
    work.dated = m_dated;
    m_dated = true;
    work.subjectText = subjectText;
    work.authorText = authorText;
    work.msgId = msgId;
    work.refs = refs;
    work.xref = xref;
    work.described = false;
    AdmitHeader(work);
    record = work.record;
}

void NewArticlesBufX::AdmitHeader(HeaderWork& work)
{
    ArticleRec& record = work.record;
    const uint64_t number = work.number;
    const char* msgId = work.msgId;

    // The number counts as received whatever becomes of the header.
    m_numbersChanged = true;
    m_received.Add(number);
    const int32_t date = record.GetDate();
    m_newestDate = std::max(m_newestDate, uint32_t(std::max(date, 0)));
    m_lastNumber = number;

    // An undated article is kept: only a real date can be too old.
    if (m_byDate && work.dated && date < m_dateLimit)
        return;

    if (!work.described)
        DescribeHeader(work, CurrentConfig(), false);
    const bool hasCounter = work.hasCounter;
    const PartCounter& counter = work.counter;
    m_newRows->Prefetch(record);

    // Already in the folder.
    if (!m_folderEmpty && m_idTable) {
        int found = m_idTable->FindAndMerge(record, msgId, m_group.c_str(), m_server, number);
        if (found == 1 || found == 3) {
            ++m_stats.present;
            return;
        }
        if (found == 2)
            return;
    }

    // Already in this retrieval.
    if (m_newRows->FindDuplicate(record, msgId, m_group.c_str(), m_server, number)) {
        ++m_stats.present;
        return;
    }

    if (work.xref) {
        switch (m_crossPost.Check(work.groups, work.groupCount)) {
        case CrossPostRule::kMarkRead:
            record.SetListBit(liststate::UnreadShown, false);
            break;
        case CrossPostRule::kDrop:
            ++m_stats.filtered;
            return;
        default:
            break;
        }
    }

    PartHeader header;
    header.record = &record;
    header.key = work.key.c_str();
    header.subject = work.subject.c_str();
    header.author = work.author.c_str();
    header.crossPostGroups = work.groups.c_str();
    header.msgId = msgId;
    header.refs = work.refs;
    header.partIndex = counter.partIndex;
    header.total = counter.total;
    header.group = m_group.c_str();
    header.server = m_server;
    header.article = number;

    // A part of a post that has a row already.
    uint32_t filterSize = uint32_t(std::max(record.GetSize(), 0));
    if (hasCounter) {
        switch (m_grouper->AddPart(m_filtersOn ? m_filterRun.get() : nullptr, header)) {
        case 1:
            ++m_stats.present;
            return;
        case 2:
            return;
        case 3:
            ++m_stats.joined;
            return;
        default:
            break;
        }
        // The filters see the size of the whole post.
        const uint64_t partSize = counter.partIndex < counter.total - 1 ? uint64_t(filterSize) : kFilesizeFactor;
        filterSize = uint32_t(std::min<uint64_t>(uint64_t(counter.total) * partSize, UINT32_MAX));
    }

    // The filters drop what they kill.
    if (ApplyFilters(work.subject, work.author, work.groups, msgId, filterSize, record, hasCounter)) {
        ++m_stats.filtered;
        return;
    }

    // The first part of a new post starts its group row.
    if (hasCounter && m_grouper->StartGroup(*m_newRows, m_sectionCache, header)) {
        ++m_stats.added;
        ++m_stats.joined;
        return;
    }

    // A header of its own: a new row.
    StoreHeader(record, header, work);
    ++m_stats.added;
}

bool NewArticlesBufX::ApplyFilters(const std::string& subject, const std::string& author, const std::string& groups,
                                   const char* msgId, uint32_t size, ArticleRec& record, bool hasCounter)
{
    if (!m_filtersOn)
        return false;
    int action = HeaderFilterRun::kNoDecision;
    bool flag = false;
    // A row of another locale keeps its texts in that locale's charset; the filters'
    // words are in the ANSI page.
    if (const uint8_t locale = record.GetLocale())
        m_filterRun->Process(RowTextToAnsi(subject, locale), RowTextToAnsi(author, locale), groups, msgId, size,
                             action, flag);
    else
        m_filterRun->Process(subject, author, groups, msgId, size, action, flag);
    if (hasCounter && (action == 3 || action == 4))
        action = HeaderFilterRun::kNoDecision;
    if (!record.HasListBit(liststate::UnreadShown)) {
        // Read already (the cross-post rule): no watching or fetching.
        if (action == 3 || action == 4 || action == 5)
            action = HeaderFilterRun::kNoDecision;
        flag = false;
    }
    switch (action) {
    case 0:
        return true;
    case 1:
        record.SetListBit(liststate::UnreadShown, false);
        liststate::SetMark(record, 0);
        liststate::SetRetrievalMark(record, 0);
        record.SetListBit(liststate::BodyWanted, false);
        break;
    case 2:
        liststate::SetMark(record, 2);
        liststate::SetRetrievalMark(record, 0);
        record.SetListBit(liststate::BodyWanted, false);
        break;
    case 3:
        liststate::SetMark(record, 0);
        liststate::SetRetrievalMark(record, 0);
        record.SetListBit(liststate::BodyWanted, true);
        break;
    case 4:
        liststate::SetMark(record, 0);
        liststate::SetRetrievalMark(record, 1);
        record.SetListBit(liststate::BodyWanted, false);
        break;
    case 5:
        liststate::SetMark(record, 1);
        liststate::SetRetrievalMark(record, hasCounter ? 0 : 1);
        record.SetListBit(liststate::BodyWanted, false);
        break;
    default:
        liststate::SetMark(record, 0);
        liststate::SetRetrievalMark(record, 0);
        record.SetListBit(liststate::BodyWanted, false);
        break;
    }
    record.SetListBit(liststate::KeepMark, flag);
    return false;
}

void NewArticlesBufX::StoreHeader(ArticleRec& record, const PartHeader& header, const HeaderWork& work)
{
    // The merge threads the new rows by the whole list; the slot names it.
    record.SetParentHash(m_refLists.Keep(work.refHashes));
    m_newRows->StoreRow(record, header, work.refText.c_str(), 0, &work.line);
}
