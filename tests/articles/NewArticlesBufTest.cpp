// The new-headers buffer: which numbers a retrieval asks for, how overview lines and
// XHDR fields become new rows in the folder's data file, what is dropped (too old,
// present, cross-posted, filtered), what the folder then has from each server, and
// the record file the merge reads.
#include "articles/headers/NewArticlesBuf.h"

#include "articles/sort/ArticleSorters.h"
#include "articles/headers/NewHeadersServices.h"
#include "base/Hash.h"
#include "base/XError.h"
#include "content/MimeMapRef.h"
#include "content/MsgHeader.h"
#include "platform/CodePage.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/ShippedLocales.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace newarticlesbuftest {

using articlestest::MessageSpec;

constexpr uint32_t kServer = 7;
constexpr const char* kGroup = "alt.test";

RangeList Ranges(std::initializer_list<std::pair<uint64_t, uint64_t>> ranges)
{
    RangeList list;
    for (auto [first, last] : ranges)
        for (uint64_t n = first; n <= last; ++n)
            list.Add(n);
    return list;
}

std::string OverLine(uint64_t number, const std::string& msgId, const std::string& date = "Mon, 14 Dec 2026 10:00:00 +0000",
                     const std::string& subject = "subject", const std::string& xref = "", const std::string& refs = "",
                     const std::string& lines = "12")
{
    std::string line = std::to_string(number) + "\t" + subject + "\tposter <p@x>\t" + date + "\t" + msgId + "\t" +
                       refs + "\t1000\t" + lines;
    if (!xref.empty())
        line += "\t" + xref;
    return line;
}

// A parameter set for one test.
class ScopedParam {
public:
    ScopedParam(ParamId id, int32_t value) : m_id(id), m_saved(GetParamInt(id)) { SetParamInt(id, value); }
    ~ScopedParam() { SetParamInt(m_id, m_saved); }

private:
    ParamId m_id;
    int32_t m_saved;
};

// Decides from a table of Message-IDs; notes what it was asked.
class FilterDouble : public HeaderFilterRun {
public:
    void SetFolder(FolderId folder) override { this->folder = folder; }
    void Process(std::string_view subject, std::string_view, std::string_view groups, std::string_view msgId,
                 uint32_t size, int& action, bool& extraMark) override
    {
        asked.push_back({std::string(subject), std::string(groups), std::string(msgId), size});
        auto it = actions.find(std::string(msgId));
        action = it == actions.end() ? kNoDecision : it->second;
        extraMark = flag;
    }
    struct Call {
        std::string subject, groups, msgId;
        uint32_t size;
    };
    FolderId folder = 0;
    std::map<std::string, int> actions;
    bool flag = false;
    std::vector<Call>& asked;
    explicit FilterDouble(std::vector<Call>& log) : asked(log) {}
};

// Answers AddPart from a table by part index and starts groups on request.
class GrouperDouble : public PartGrouper {
public:
    void RegisterRow(const ArticleRec&, int32_t row) override { registered.push_back(row); }
    int AddPart(HeaderFilterRun*, const PartHeader& header) override
    {
        parts.push_back(header.partIndex);
        auto it = answers.find(header.partIndex);
        return it == answers.end() ? 0 : it->second;
    }
    bool StartGroup(NewRowTable&, SectionCache&, const PartHeader& header) override
    {
        started.push_back(header.key);
        return startGroups;
    }
    void ApplyToRows(ArticleRec*, int32_t count) override { *appliedTo = count; }
    void OnRowsChanged(const RowMap& map) override { maps.push_back(map.GetCount()); }

    std::vector<int32_t> registered, parts, maps;
    std::vector<std::string> started;
    std::map<int32_t, int> answers;
    bool startGroups = false;
    // Shared, since the buffer drops the grouper once it has applied it.
    std::shared_ptr<int32_t> appliedTo = std::make_shared<int32_t>(-1);
};

class NewArticlesBufTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        sortfixture::ResetFolderMgrWith({kFolder});
        m_savedLister = SetDeskFolderLister(nullptr);
        m_savedMaker = SetHeaderFilterRunMaker(nullptr);
    }
    void TearDown() override
    {
        m_buf.reset();
        m_view.reset();
        SetDeskFolderLister(m_savedLister);
        SetHeaderFilterRunMaker(m_savedMaker);
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }

    ArticleList& List()
    {
        if (!m_view)
            m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        return *m_view->GetArticleList();
    }
    // Changes the folder's properties before the buffer copies them.
    void EditProps(const std::function<void(GroupPropsBase&)>& edit)
    {
        // The folder's own values in every group, so that the edit is what applies.
        GroupPropsBase props;
        List().GetGroupProps(props, true);
        for (int group = 0; group < GROUPPROPS_GROUP_COUNT; ++group)
            props.SetGroupFlag(group, 0);
        edit(props);
        List().SetGroupProps(props, false);
    }
    void SetHave(const RangeList& have, uint32_t newestDate = 0)
    {
        CritSectLock lock(List().GetLock());
        List().GetData()->GetKeyedNames().Set(kServer, kGroup, have);
        List().GetData()->GetKeyedNames().SetNewestDate(newestDate);
    }
    // The buffer and the list closed, the folder's files gone.
    void EmptyFolder()
    {
        m_buf.reset();
        m_view.reset();
        for (const char* ext : {"IDX", "DAT", "TID", "BID"})
            std::remove(PathOf(ext).c_str());
    }
    NewArticlesBufX& Buf(uint32_t kind = RK_NewHeaders)
    {
        List();
        m_buf = std::make_unique<NewArticlesBufX>(nullptr, kFolder, kind);
        m_buf->SetTraceSink([this](const std::string& line) { m_trace.push_back(line); });
        m_buf->Begin();
        return *m_buf;
    }
    void Over(NewArticlesBufX& buf, const std::string& line)
    {
        std::string copy = line;
        buf.AddOverviewLine(copy.data());
    }
    // The stored short line of a row written by the buffer.
    struct Line {
        std::string subject, author, msgId, servers;
        const char* GetSubject() const { return subject.c_str(); }
        const char* GetAuthor() const { return author.c_str(); }
        const char* GetMsgId() const { return msgId.c_str(); }
        const char* GetServers() const { return servers.c_str(); }
    };
    Line StoredLine(const ArticleRec& record)
    {
        MsgHeader header;
        IStreamStore in(&List().GetData()->GetDataFile(), record.GetStoreBlock());
        ReadMsgHead(in, &header);
        return Line{header.GetSubject(), header.GetAuthor(), header.GetMsgId(), header.GetServers()};
    }
    std::vector<ArticleRec> RecordFile(NewArticlesBufX& buf, uint32_t count)
    {
        std::vector<ArticleRec> rows(count);
        if (count)
            buf.ReadMergedRows(rows.data(), int32_t(count));
        return rows;
    }

    std::unique_ptr<ArticleListView> m_view;
    std::unique_ptr<NewArticlesBufX> m_buf;
    std::vector<std::string> m_trace;
    DeskFolderLister m_savedLister;
    HeaderFilterRunMaker m_savedMaker;
};

// ---- what is asked for ----------------------------------------------------------------

TEST_F(NewArticlesBufTest, WantedNumbersByKindHistoryAndGaps)
{
    ScopedParam sample(PRM_Groups_SampleCount, 50);
    ScopedParam gaps(PRM_Groups_MinGapCount, 5);
    const struct Case {
        const char* name;
        uint32_t kind;
        RangeList have;
        uint32_t newest;
        bool recordGaps;
        uint64_t first, last;
        uint32_t limit;  // header limit, 0 off
        RangeList wanted, seen;
        bool byDate;
    } cases[] = {
        {"gaps off", RK_NewHeaders, Ranges({{100, 200}, {250, 300}}), 0, false, 150, 400, 0, Ranges({{301, 400}}), {}, false},
        {"gaps on", RK_NewHeaders, Ranges({{100, 200}, {250, 300}}), 0, true, 150, 400, 0,
         Ranges({{201, 249}, {301, 400}}), {}, false},
        {"older than held not asked", RK_NewHeaders, Ranges({{200, 300}}), 0, true, 100, 400, 0, Ranges({{301, 400}}),
         {}, false},
        {"new server by date", RK_NewHeaders, {}, 1700000000, false, 150, 400, 0, Ranges({{150, 400}}), {}, true},
        {"header limit", RK_NewHeaders, {}, 0, false, 1, 100, 10, Ranges({{91, 100}}), Ranges({{1, 90}}), false},
        {"sample count", RK_SampleCount, Ranges({{1, 5}}), 0, false, 1, 1000, 0, Ranges({{951, 1000}}),
         Ranges({{1, 950}}), false},
        {"sample of a small group", RK_SampleCount, {}, 0, false, 10, 20, 0, Ranges({{10, 20}}), {}, false},
        {"catch-up", RK_CatchUp, {}, 0, false, 5, 9, 0, {}, Ranges({{5, 9}}), false},
        {"all headers", RK_AllHeaders, Ranges({{1, 50}}), 0, false, 1, 60, 0, Ranges({{1, 60}}), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetHave(c.have, c.newest);
        EditProps([&](GroupPropsBase& p) {
            p.Set16(89, c.limit != 0);
            p.Set32(538, c.limit);
        });
        NewArticlesBufX& buf = Buf(c.kind);
        buf.BeginNewHeaders(kServer, kGroup, c.last - c.first + 1, c.first, c.last, c.recordGaps);
        EXPECT_EQ(buf.GetWanted(), c.wanted) << buf.GetWanted().Describe();
        EXPECT_EQ(buf.GetSeen(), c.seen) << buf.GetSeen().Describe();
        EXPECT_EQ(buf.IsByDate(), c.byDate);
        uint64_t toFetch = 0;
        int32_t limit = 0;
        buf.GetRange(toFetch, limit);
        EXPECT_EQ(toFetch, c.wanted.GetTotal());
        EXPECT_EQ(limit, c.byDate ? int32_t(c.newest + 1) : 0);
    }
}

TEST_F(NewArticlesBufTest, ChunksWalkTheWantedRanges)
{
    SetHave(Ranges({{100, 200}, {250, 300}}));
    NewArticlesBufX& buf = Buf();
    buf.BeginNewHeaders(kServer, kGroup, 251, 150, 400, true);
    uint64_t first = 0, last = 0;
    buf.GetChunkRange(first, last);
    EXPECT_EQ(first, 201u);
    EXPECT_EQ(last, 249u);
    EXPECT_TRUE(buf.HasMoreChunks());
    EXPECT_TRUE(buf.AdvanceChunk());
    buf.GetChunkRange(first, last);
    EXPECT_EQ(first, 301u);
    EXPECT_EQ(last, 400u);
    EXPECT_FALSE(buf.HasMoreChunks());
    EXPECT_FALSE(buf.AdvanceChunk());  // back to the first
    buf.GetChunkRange(first, last);
    EXPECT_EQ(first, 201u);

    // The date search narrows the range; the number to fetch follows.
    buf.SetRetrieveRange(390, 400);
    uint64_t toFetch = 0;
    int32_t limit = 0;
    buf.GetRange(toFetch, limit);
    EXPECT_EQ(toFetch, 11u);
}

TEST_F(NewArticlesBufTest, NumbersPassWhenPurgingByNumberOrManyGaps)
{
    // Six gaps make seven commands: more than MinGapCount.
    ScopedParam gaps(PRM_Groups_MinGapCount, 5);
    SetHave(Ranges({{2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}}));
    EXPECT_TRUE(Buf().BeginNewHeaders(kServer, kGroup, 20, 1, 20, true));
    EXPECT_FALSE(Buf().BeginNewHeaders(kServer, kGroup, 20, 1, 20, false));

    // Purging by number on a folder with rows.
    m_buf.reset();
    m_view.reset();
    Build({MessageSpec()});
    SetHave(Ranges({{1, 10}}));
    ScopedParam byNumber(PRM_Purging_PurgeByNumber, 1);
    EditProps([](GroupPropsBase& p) {
        p.Set16(8, 0);
        p.Set8(550, 1);
    });
    EXPECT_TRUE(Buf().BeginNewHeaders(kServer, kGroup, 20, 1, 20, false));
    // Both header purge modes set: no availability to learn.
    EditProps([](GroupPropsBase& p) {
        p.Set16(8, 1);
        p.Set16(460, 1);
    });
    EXPECT_FALSE(Buf().BeginNewHeaders(kServer, kGroup, 20, 1, 20, false));
}

TEST_F(NewArticlesBufTest, NumberLinesNarrowTheWantedList)
{
    NewArticlesBufX& buf = Buf(RK_AllHeaders);
    buf.BeginNewHeaders(kServer, kGroup, 30, 1, 30, false);
    m_trace.clear();
    for (const char* line : {"10", "11", "12 7", "431 No such header supported", "431 NO SUCH HEADER SUPPORTED", "0",
                             "x", "99999999999999999999999", "20"}) {
        std::string copy = line;
        buf.AddNumberLine(copy.data());
    }
    EXPECT_EQ(buf.GetServerNumbers().back().numbers, Ranges({{10, 12}, {20, 20}}));
    EXPECT_EQ(buf.EndNumbers(), 4u);
    EXPECT_EQ(buf.GetWanted(), Ranges({{10, 12}, {20, 20}}));
    EXPECT_TRUE(buf.HasMoreChunks());
    EXPECT_EQ(m_trace, (std::vector<std::string>{"Done getting nums", "retrieve - 30 1 [1-30]",
                                                 "avail    - 4 2 [10-12,20]", "and      - 4 2 [10-12,20]"}));
}

TEST_F(NewArticlesBufTest, TraceLinesOfAServer)
{
    ScopedParam gaps(PRM_Groups_MinGapCount, 5);
    SetHave(Ranges({{100, 200}, {250, 300}}));
    NewArticlesBufX& buf = Buf();
    buf.BeginNewHeaders(kServer, kGroup, 251, 150, 400, true);
    Over(buf, OverLine(301, "<a@x>"));
    buf.EndNewHeaders();
    EXPECT_EQ(m_trace,
              (std::vector<std::string>{
                  "begin new headers server 7",
                  "mode=0 total avail=251 first=150 last=400 maxtoretrieve=149 purgebynum=0 mingapcount=5 recordgaps=1 "
                  "retrievall=0",
                  "have - 152 2 [100-200,250-300]", "fake -", "new  - 100 1 [301-400]",
                  "want - 149 2 [201-249,301-400]", "end new headers", "now have - 103 2 [150-200,250-301]"}));
}

// ---- what the folder has from each server afterwards ------------------------------------

TEST_F(NewArticlesBufTest, WhatTheFolderHasAfterAServer)
{
    ScopedParam sample(PRM_Groups_SampleCount, 50);
    {
        // A sample: the older part counts as seen.
        NewArticlesBufX& buf = Buf(RK_SampleCount);
        ASSERT_TRUE(buf.HasKeyedNames());
        buf.BeginNewHeaders(kServer, kGroup, 1000, 1, 1000, false);
        for (uint64_t n = 951; n <= 1000; ++n)
            Over(buf, OverLine(n, "<" + std::to_string(n) + "@x>"));
        buf.EndNewHeaders();
        EXPECT_EQ(buf.GetKeyedNames().Get(kServer, kGroup), Ranges({{1, 1000}}));
        EXPECT_EQ(buf.GetStats().added, 50u);
    }
    {
        // Catch-up fetches nothing and records the whole range.
        NewArticlesBufX& buf = Buf(RK_CatchUp);
        buf.BeginNewHeaders(kServer, kGroup, 5, 5, 9, false);
        EXPECT_TRUE(buf.GetWanted().IsEmpty());
        buf.EndNewHeaders();
        EXPECT_EQ(buf.GetKeyedNames().Get(kServer, kGroup), Ranges({{5, 9}}));
        EXPECT_GT(buf.GetKeyedNames().GetNewestDate(), 0u);  // now
    }
    {
        // Gaps recorded: the union clipped to the GROUP range; without: one range.
        SetHave(Ranges({{100, 200}}));
        NewArticlesBufX& buf = Buf();
        buf.BeginNewHeaders(kServer, kGroup, 300, 150, 400, true);
        Over(buf, OverLine(300, "<g@x>"));
        buf.EndNewHeaders();
        EXPECT_EQ(buf.GetKeyedNames().Get(kServer, kGroup), Ranges({{150, 200}, {300, 300}}));
        NewArticlesBufX& flat = Buf();
        flat.BeginNewHeaders(kServer, kGroup, 300, 150, 400, false);
        Over(flat, OverLine(300, "<g@x>"));
        flat.EndNewHeaders();
        EXPECT_EQ(flat.GetKeyedNames().Get(kServer, kGroup), Ranges({{150, 300}}));
    }
    {
        // Nothing arrived: what the folder had stays.
        SetHave(Ranges({{1, 10}}));
        NewArticlesBufX& buf = Buf();
        buf.BeginNewHeaders(kServer, kGroup, 20, 1, 20, false);
        buf.EndNewHeaders();
        EXPECT_EQ(buf.GetKeyedNames().Get(kServer, kGroup), Ranges({{1, 10}}));
    }
}

// ---- overview lines ------------------------------------------------------------------

TEST_F(NewArticlesBufTest, OverviewLinesBecomeStoredRows)
{
    NewArticlesBufX& buf = Buf();
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    Over(buf, OverLine(3, "<b@x>", "Mon, 14 Dec 2026 11:00:00 +0000", "=?ISO-8859-1?Q?caf=E9?= two", "", "<p@x> <q@x>",
                       "40"));
    Over(buf, OverLine(0, "<zero@x>"));  // number 0: ignored
    Over(buf, "junk");                   // no number
    // A tab decoded from an encoded word becomes a blank.
    Over(buf, OverLine(2, "<a@x>", "Mon, 14 Dec 2026 10:00:00 +0000", "=?ISO-8859-1?Q?first=09subject?="));
    EXPECT_EQ(buf.GetNewRowCount(), 2u);
    EXPECT_EQ(buf.GetLastNumber(), 2u);

    ASSERT_EQ(buf.PrepareMerge(), 2u);
    std::vector<ArticleRec> rows = RecordFile(buf, 2);
    // Oldest first.
    EXPECT_EQ(rows[0].GetMsgIdHash(), HashStringPrime("<a@x>"));
    EXPECT_EQ(rows[1].GetMsgIdHash(), HashStringPrime("<b@x>"));
    EXPECT_EQ(rows[1].GetSize(), 40);
    EXPECT_EQ(rows[1].GetDate(), 1797246000);
    EXPECT_TRUE(rows[1].HasListBit(liststate::UnreadShown));
    Line line = StoredLine(rows[1]);
    EXPECT_STREQ(line.GetSubject(), "caf\xE9 two");
    EXPECT_STREQ(line.GetMsgId(), "<b@x>");
    EXPECT_STREQ(line.GetServers(), ("$alt.test #7 3"));
    // The record names the reference list the merge threads by.
    std::vector<uint32_t> hashes;
    ASSERT_TRUE(buf.GetRefHashes(rows[1], hashes));
    EXPECT_EQ(hashes, (std::vector<uint32_t>{uint32_t(HashStringPrime("<q@x>")), uint32_t(HashStringPrime("<p@x>"))}));
    EXPECT_FALSE(buf.GetRefHashes(rows[0], hashes));
    buf.ReleaseNewRowMemory();
    EXPECT_FALSE(buf.GetRefHashes(rows[1], hashes));
    EXPECT_STREQ(StoredLine(rows[0]).GetSubject(), "first subject");
}

// A tab, carriage return or line feed in a subject or an author (an XHDR value may
// hold the first two, a decoded word any) becomes a blank wherever it stands, in short and
// long values: in what the filters see and in the stored line.
TEST_F(NewArticlesBufTest, TabsAndLineBreaksInAFieldBecomeBlanksAnywhere)
{
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {
        {"a\tb", "a b"},
        {"fifteen chars\tx", "fifteen chars x"},
        {"sixteen chars ab\rcd", "sixteen chars ab cd"},
        {"a text of more than thirty-two characters\twith a tab", "a text of more than thirty-two characters with a tab"},
        {"thirty-one characters of text,\t\r\tand two tabs", "thirty-one characters of text,   and two tabs"},
        {"x\ty and a tail of seventeen", "x y and a tail of seventeen"},
        {"=?ISO-8859-1?Q?decoded=09word?= after sixteen", "decoded word after sixteen"},
    };
    std::vector<FilterDouble::Call> asked;
    SetHeaderFilterRunMaker([&asked] { return std::make_unique<FilterDouble>(asked); });
    EditProps([](GroupPropsBase& p) { p.Set16(GP_FILTERS_FLAG, 1); });
    NewArticlesBufX& buf = Buf(RK_AllHeaders);
    const size_t count = std::size(cases);
    buf.BeginNewHeaders(kServer, kGroup, 20, 1, count, false);
    buf.StartXhdrSpool();
    auto add = [&](uint32_t field, const std::string& line) {
        std::string copy = line;
        buf.AddXhdrField(field, copy.data());
    };
    for (size_t i = 0; i < count; ++i)
        add(0, std::to_string(i + 1) + " " + cases[i].value);
    for (size_t i = 0; i < count; ++i)
        add(1, std::to_string(i + 1) + " " + cases[i].value + " <p@x>");
    for (size_t i = 0; i < count; ++i)
        add(2, std::to_string(i + 1) + " 12");
    for (size_t i = 0; i < count; ++i)
        add(3, std::to_string(i + 1) + " Mon, 14 Dec 2026 1" + std::to_string(i) + ":00:00 +0000");
    for (size_t i = 0; i < count; ++i)
        add(4, std::to_string(i + 1) + " <c" + std::to_string(i) + "@x>");
    for (size_t i = 0; i < count; ++i) {
        std::string refs = std::to_string(i + 1) + " ";
        buf.AddXhdrReferences(refs.data());
    }
    ASSERT_EQ(asked.size(), count);
    ASSERT_EQ(buf.PrepareMerge(), count);
    std::vector<ArticleRec> rows = RecordFile(buf, uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(asked[i].subject, cases[i].shown) << i;
        const Line line = StoredLine(rows[i]);
        EXPECT_EQ(line.subject, cases[i].shown) << i;
        EXPECT_EQ(line.author, std::string(cases[i].shown) + " <p@x>") << i;
    }
}

// Many posting programs write the subject as raw UTF-8: the row is stored in the
// locale whose page shows it, as for an encoded word; 8-bit text that is not UTF-8
// stays in the folder's page.
TEST_F(NewArticlesBufTest, RawUtf8SubjectsTakeTheLocaleThatShowsThem)
{
    testsupport::ShippedLocales locales;
    const struct {
        const char* subject;
        const char* shown;  // UTF-8
        const char* locale;
    } cases[] = {
        {"Re: 会議の議事録", "Re: 会議の議事録", "Japanese"},
        {"Καλημέρα κόσμε", "Καλημέρα κόσμε", "Greek"},
        {"Отчёт за май", "Отчёт за май", "Cyrillic"},
        {"Caf\xE9 cr\xE8me", "Café crème", "Western"},
        {"Привет, =?koi8-r?B?zcnS?=", "Привет, мир", "Cyrillic"},
    };
    NewArticlesBufX& buf = Buf();
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    for (size_t i = 0; i < std::size(cases); ++i)
        Over(buf, OverLine(i + 1, "<u" + std::to_string(i) + "@x>",
                           "Mon, 14 Dec 2026 1" + std::to_string(i) + ":00:00 +0000", cases[i].subject));
    ASSERT_EQ(buf.PrepareMerge(), std::size(cases));
    std::vector<ArticleRec> rows = RecordFile(buf, uint32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MsgLocale& locale = TheFontMgr().Find(rows[i].GetLocale(), 0);
        EXPECT_EQ(locale.name, cases[i].locale) << cases[i].subject;
        EXPECT_EQ(platform::Utf16ToUtf8(LocaleTextToWide(StoredLine(rows[i]).subject, locale.uid)), cases[i].shown)
            << cases[i].subject;
    }
}

// The filters read subjects in the ANSI page, the page of their words, whatever locale
// the row keeps them in: under Windows-1251 a KOI8-R word comes as Windows-1251 and
// what the page cannot hold as '?' (never as the bytes of another locale's page, which
// would read as letters of this one).
TEST_F(NewArticlesBufTest, FiltersReadSubjectsInTheAnsiPage)
{
    const struct {
        const char* subject;
        const char* utf8;     // what the filters see under UTF-8
        const char* cp1251;   // and under Windows-1251 (as UTF-8)
    } cases[] = {
        {"=?koi8-r?B?8NLJ18XU?=", "Привет", "Привет"},
        {"=?gbk?B?u+HS6Q==?=", "会议", "??"},
        {"Καλημέρα", "Καλημέρα", "????????"},
        {"Re: =?utf-8?B?0LzQuNGA?= 2", "Re: мир 2", "Re: мир 2"},
    };
    for (const unsigned page : {65001u, 1251u}) {
        SCOPED_TRACE(page);
        testsupport::ShippedLocales locales(page);
        EditProps([](GroupPropsBase& p) { p.Set16(GP_FILTERS_FLAG, 1); });
        std::vector<FilterDouble::Call> asked;
        NewArticlesBufX& buf = Buf();
        buf.SetFilterRun(std::make_unique<FilterDouble>(asked), true);
        buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
        for (size_t i = 0; i < std::size(cases); ++i)
            Over(buf, OverLine(i + 1, "<s" + std::to_string(i) + "@x>", "Mon, 14 Dec 2026 10:00:00 +0000",
                               cases[i].subject));
        ASSERT_EQ(asked.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(platform::AnsiToUtf8(asked[i].subject), page == 1251 ? cases[i].cp1251 : cases[i].utf8)
                << cases[i].subject;
        m_buf.reset();
        EmptyFolder();
    }
}

// An overview reply that never ends brings numbers nobody asked for: they are dropped,
// so only the articles asked for take memory.
TEST_F(NewArticlesBufTest, OverviewLinesOutsideTheAskedRangeAreDropped)
{
    NewArticlesBufX& buf = Buf();
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    ASSERT_EQ(buf.GetWanted(), Ranges({{1, 10}}));
    for (uint64_t n = 1; n <= 5000; ++n)
        Over(buf, OverLine(n, "<" + std::to_string(n) + "@x>"));
    EXPECT_EQ(buf.GetNewRowCount(), 10u);
    EXPECT_EQ(buf.GetLastNumber(), 10u);
}

TEST_F(NewArticlesBufTest, DateLimitDropsOnlyRealOlderDates)
{
    // The folder's newest date makes a server new to it retrieve by date.
    SetHave({}, 1797246000);  // 14 Dec 2026 11:00
    NewArticlesBufX& buf = Buf();
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    ASSERT_TRUE(buf.IsByDate());
    Over(buf, OverLine(1, "<old@x>", "Mon, 14 Dec 2026 10:00:00 +0000"));
    Over(buf, OverLine(2, "<undated@x>", "no date at all"));
    Over(buf, OverLine(3, "<new@x>", "Mon, 14 Dec 2026 12:00:00 +0000"));
    const NewHeadersStats stats = buf.GetStats();
    EXPECT_EQ(stats.added, 2u);
    EXPECT_EQ(stats.present + stats.filtered, 0u);  // the old one is not counted at all
    EXPECT_EQ(buf.GetNewestDate(), 1797249600u);
    buf.EndNewHeaders();
    EXPECT_EQ(buf.GetKeyedNames().Get(kServer, kGroup), Ranges({{1, 3}}));  // received all the same
    ASSERT_EQ(buf.PrepareMerge(), 2u);
    std::vector<ArticleRec> rows = RecordFile(buf, 2);
    EXPECT_EQ(rows[0].GetDate(), 0);  // kept without a date
    EXPECT_EQ(rows[0].GetMsgIdHash(), HashStringPrime("<undated@x>"));
}

// A second server repeats a retrieval large enough to grow the index of the new rows
// several times: each repeat finds its own row again. Two Message-IDs of one hash
// under one subject share the index key and stay two rows, each gaining its own repeat.
// A retrieval announced as large sizes its tables once; one whose server sends more
// than it announced outgrows them, as a small one outgrows its first size. Either way
// every repeat from a second server finds its row, even among equal hashes, and every
// row keeps its reference list.
TEST_F(NewArticlesBufTest, EveryRepeatOfALargeRetrievalFindsItsOwnRow)
{
    const char* const kTwins[] = {"<c130700@x>", "<c400061@x>"};
    ASSERT_EQ(HashStringPrime(kTwins[0]), HashStringPrime(kTwins[1]));
    struct Case {
        uint64_t count, announced;
    } const cases[] = {{5000, 5002}, {30000, NewRowTable::kLargeRows}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const uint64_t count = c.count;
        auto idOf = [&](uint64_t n) {
            return n <= count ? "<id" + std::to_string(n) + "@x>" : std::string(kTwins[n - count - 1]);
        };
        NewArticlesBufX& buf = Buf();
        for (uint32_t server : {kServer, kServer + 1}) {
            buf.BeginNewHeaders(server, kGroup, c.announced, 1, count + 2, false);
            for (uint64_t n = 1; n <= count + 2; ++n)
                Over(buf, OverLine(n, idOf(n), "Mon, 14 Dec 2026 10:00:00 +0000",
                                   n % 3 == 0 && n <= count ? "other " + std::to_string(n) : "subject", "",
                                   n > 1 ? idOf(n - 1) : ""));
            buf.EndNewHeaders();
        }
        const NewHeadersStats stats = buf.GetStats();
        EXPECT_EQ(stats.added, count + 2);
        EXPECT_EQ(stats.present, count + 2);
        ASSERT_EQ(buf.GetNewRowCount(), count + 2);
        std::vector<uint32_t> hashes;
        for (uint32_t i : {0u, 1u, 2u, 2999u, uint32_t(count - 1), uint32_t(count), uint32_t(count + 1)}) {
            const std::string n = std::to_string(i + 1);
            const ArticleRec& record = buf.GetNewRows()->GetRecord(i);
            EXPECT_EQ(StoredLine(record).msgId, idOf(i + 1)) << i;
            EXPECT_EQ(StoredLine(record).servers, "$alt.test #7 " + n + " #8 " + n) << i;
            EXPECT_EQ(buf.GetRefHashes(record, hashes), i > 0) << i;
            if (i > 0) {
                EXPECT_EQ(hashes, std::vector<uint32_t>{uint32_t(HashStringPrime(idOf(i).c_str()))}) << i;
            }
        }
    }
}

// The rows of a retrieval larger than one block of rows go on into further blocks:
// rows on either side of the seam keep their records, the repeats a second server
// sends find them, and the merge's record file holds every row by date.
TEST_F(NewArticlesBufTest, RowsPastTheFirstBlockKeepTheirPlaces)
{
    const uint64_t count = 70000;  // past the 58,254 rows of a 2 MiB block
    auto idOf = [](uint64_t n) { return "<big" + std::to_string(n) + "@x>"; };
    auto dateOf = [&](uint64_t n) {
        // Newest first, so the record file's order is not the arrival order.
        const time_t t = time_t(1700000000 + (count - n) * 60);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&t));
        return std::string(text);
    };
    NewArticlesBufX& buf = Buf();
    buf.BeginNewHeaders(kServer, kGroup, count, 1, count, false);
    for (uint64_t n = 1; n <= count; ++n)
        Over(buf, OverLine(n, idOf(n), dateOf(n), "subject " + std::to_string(n % 97), "",
                           n > 1 ? idOf(n - 1) : ""));
    buf.EndNewHeaders();
    const std::vector<uint64_t> seam = {1, 58254, 58255, 58256, count};
    buf.BeginNewHeaders(kServer + 1, kGroup, seam.size(), 1, count, false);
    for (uint64_t n : seam)
        Over(buf, OverLine(n, idOf(n), dateOf(n), "subject " + std::to_string(n % 97), "",
                           n > 1 ? idOf(n - 1) : ""));
    buf.EndNewHeaders();
    EXPECT_EQ(buf.GetStats().added, count);
    EXPECT_EQ(buf.GetStats().present, seam.size());
    ASSERT_EQ(buf.GetNewRowCount(), count);
    std::vector<uint32_t> hashes;
    for (uint64_t n : seam) {
        const ArticleRec& record = buf.GetNewRows()->GetRecord(uint32_t(n - 1));
        EXPECT_EQ(StoredLine(record).msgId, idOf(n)) << n;
        EXPECT_EQ(StoredLine(record).servers,
                  "$alt.test #7 " + std::to_string(n) + " #8 " + std::to_string(n)) << n;
        ASSERT_EQ(buf.GetRefHashes(record, hashes), n > 1) << n;
        if (n > 1) {
            EXPECT_EQ(hashes, std::vector<uint32_t>{uint32_t(HashStringPrime(idOf(n - 1).c_str()))}) << n;
        }
    }
    ASSERT_EQ(buf.PrepareMerge(), count);
    const std::vector<ArticleRec> rows = RecordFile(buf, uint32_t(count));
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const ArticleRec& a, const ArticleRec& b) { return a.GetDate() < b.GetDate(); }));
    EXPECT_EQ(StoredLine(rows.front()).msgId, idOf(count));
    EXPECT_EQ(StoredLine(rows.back()).msgId, idOf(1));
}

TEST_F(NewArticlesBufTest, PresentArticlesOnlyGainALocation)
{
    const std::vector<MessageSpec> specs = {sortfixture::Spec("<held@x>", "subject", 1000, "", false)};
    Build(specs);
    sortfixture::SetThreadHashes(PathOf("IDX"), specs);
    NewArticlesBufX& buf = Buf();
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    Over(buf, OverLine(4, "<held@x>", "Mon, 14 Dec 2026 10:00:00 +0000", "subject"));
    Over(buf, OverLine(5, "<dup@x>"));
    buf.EndNewHeaders();
    // The same article from a second server joins the new row of the first.
    buf.BeginNewHeaders(kServer + 1, kGroup, 10, 1, 10, false);
    Over(buf, OverLine(8, "<dup@x>"));
    buf.EndNewHeaders();
    NewHeadersStats stats = buf.GetStats();
    EXPECT_EQ(stats.added, 1u);
    EXPECT_EQ(stats.present, 2u);
    ASSERT_EQ(buf.PrepareMerge(), 1u);
    std::vector<ArticleRec> rows = RecordFile(buf, 1);
    EXPECT_STREQ(StoredLine(rows[0]).GetServers(), "$alt.test #7 5 #8 8");
    // The held row gained the location and the index knows it matched.
    ArticleRec rec;
    ASSERT_TRUE(List().GetData()->ReadRecord(0, rec));
    EXPECT_TRUE(buf.WasMatched(rec, 0));
    EXPECT_NE(std::string(StoredLine(rec).GetServers()).find("#7 4"), std::string::npos);
}

// ---- the XHDR spool -----------------------------------------------------------------

TEST(SplitNumberValueTest, Lines)
{
    const struct {
        const char* line;
        uint64_t number;
        const char* value;
    } cases[] = {{"12 hello world", 12, "hello world"}, {"12 (none)", 12, ""}, {"12 (none) x", 12, "(none) x"},
                 {"12", 0, ""}, {"x1 v", 0, "v"}, {"18446744073709551615 v", UINT64_MAX, "v"},
                 {"18446744073709551616 v", 0, "v"}, {"7 ", 7, ""}};
    for (const auto& c : cases) {
        std::string_view value;
        EXPECT_EQ(SplitNumberValue(c.line, value), c.number) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST_F(NewArticlesBufTest, SpoolFilesAreForwardOnlyAndPrivate)
{
    const std::string path = TempFileName(kFolder, 3);
    EXPECT_EQ(path, HomePath("42-3.tmp"));
    XhdrSpoolFile file;
    file.Open(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* line : {"1 a", "3 c", "2 b", "4 (none)"})
        file.AppendLine(line);
    file.AppendLine("5 " + std::string(10000, 'v'));  // longer than a read line
    file.AppendLine("6 f");
    EXPECT_TRUE(file.Seek(3));
    EXPECT_EQ(file.GetValue(), "c");
    EXPECT_TRUE(file.Seek(2));
    EXPECT_FALSE(file.Seek(3));  // passed already: the rest of the file is read
    EXPECT_FALSE(file.Seek(6));
    file.Rewind();
    EXPECT_TRUE(file.Seek(4));
    EXPECT_EQ(file.GetValue(), "");
    EXPECT_TRUE(file.Seek(5));
    EXPECT_EQ(file.GetValue().size(), XhdrSpoolFile::kLineMax - 3);
    EXPECT_TRUE(file.Seek(6));
    EXPECT_EQ(file.GetValue(), "f");
    file.Close();
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST_F(NewArticlesBufTest, XhdrFieldsJoinIntoRows)
{
    NewArticlesBufX& buf = Buf(RK_AllHeaders);
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    buf.StartXhdrSpool();
    const char* passes[5][4] = {
        {"1 one", "2 two", "3 three", "4 four"},
        {"1 a <a@x>", "2 b <b@x>", "3 c <c@x>", "4 d <d@x>"},
        {"1 10", "2 20", "3 30", "4 40"},
        {"1 Mon, 14 Dec 2026 10:00:00 +0000", "2 Mon, 14 Dec 2026 10:02:00 +0000", "3 Mon, 14 Dec 2026 10:03:00 +0000", "4 (none)"},
        {"1 <1@x>", "2 <2@x>", "3 <3@x>", "4 <4@x>"},
    };
    for (uint32_t field = 0; field < 5; ++field)
        for (const char* line : passes[field])
            if (line) {
                std::string copy = line;
                buf.AddXhdrField(field, copy.data());
            }
    for (const char* line : {"1 <r@x>", "0 <zero@x>", "3 ", "4 "}) {
        std::string copy = line;
        buf.AddXhdrReferences(copy.data());
    }
    // 2 is not asked for; 4 has "(none)": kept without a date.
    EXPECT_EQ(buf.GetStats().added, 3u);
    EXPECT_EQ(buf.GetLastNumber(), 4u);
    ASSERT_EQ(buf.PrepareMerge(), 3u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FALSE(std::ifstream(TempFileName(kFolder, i)).good()) << i;
    std::vector<ArticleRec> rows = RecordFile(buf, 3);
    EXPECT_EQ(rows[0].GetMsgIdHash(), HashStringPrime("<4@x>"));
    EXPECT_EQ(rows[1].GetSize(), 10);  // article 1
    Line line = StoredLine(rows[2]);
    EXPECT_STREQ(line.GetSubject(), "three");
    EXPECT_STREQ(line.GetAuthor(), "c <c@x>");
}

TEST_F(NewArticlesBufTest, XhdrOutOfOrderAndMissingFieldsDropArticles)
{
    const struct Case {
        const char* name;
        std::vector<std::vector<std::string>> passes;  // field 0 … 4
        std::vector<std::string> references;
        uint32_t added;
    } cases[] = {
        // The subject pass answered 3 before 2: looking for 2 reads past 3, and 3 is
        // not found again.
        {"out of order", {{"1 s", "3 s", "2 s"}, {"1 f", "2 f", "3 f"}, {"1 1", "2 1", "3 1"},
                          {"1 (none)", "2 (none)", "3 (none)"}, {"1 <1>", "2 <2>", "3 <3>"}},
         {"1 r", "2 r", "3 r"}, 2},
        // The server knows no XHDR Date: every article lacks a field.
        // A number missing in one file: that file is read to its end looking for it,
        // so the later articles of the chunk are not found there either.
        {"missing date", {{"1 s", "2 s", "3 s"}, {"1 f", "2 f", "3 f"}, {"1 1", "2 1", "3 1"}, {"1 (none)", "3 (none)"},
                          {"1 <1>", "2 <2>", "3 <3>"}},
         {"1 r", "2 r", "3 r"}, 1},
        {"no date", {{"1 s", "2 s"}, {"1 f", "2 f"}, {"1 1", "2 1"}, {"431 No such header supported"}, {"1 <1>", "2 <2>"}},
         {"1 r", "2 r"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewArticlesBufX& buf = Buf(RK_AllHeaders);
        buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
        buf.StartXhdrSpool();
        for (uint32_t field = 0; field < 5; ++field)
            for (std::string line : c.passes[field])
                buf.AddXhdrField(field, line.data());
        for (std::string line : c.references)
            buf.AddXhdrReferences(line.data());
        EXPECT_EQ(buf.GetStats().added, c.added);
    }
}

TEST_F(NewArticlesBufTest, AStoppedPassResumesAfterTheLastHeader)
{
    NewArticlesBufX& buf = Buf(RK_AllHeaders);
    buf.BeginNewHeaders(kServer, kGroup, 100, 1, 100, false);
    Over(buf, OverLine(40, "<40@x>"));
    buf.OnPassStopped(0);
    EXPECT_EQ(buf.GetWanted(), Ranges({{1, 100}}));
    buf.OnPassStopped(1);
    EXPECT_EQ(buf.GetWanted(), Ranges({{41, 100}}));

    // The references pass reads the spool files again from their start.
    buf.StartXhdrSpool();
    for (uint32_t field = 0; field < 5; ++field) {
        std::string line = field == 3 ? "50 (none)" : "50 v" + std::to_string(field);
        buf.AddXhdrField(field, line.data());
    }
    std::string refs = "50 ";
    buf.AddXhdrReferences(refs.data());
    buf.OnPassStopped(7);
    EXPECT_EQ(buf.GetWanted(), Ranges({{51, 100}}));
    refs = "50 ";
    buf.AddXhdrReferences(refs.data());  // found again, then present in this retrieval
    EXPECT_EQ(buf.GetStats().added, 2u);
    EXPECT_EQ(buf.GetStats().present, 1u);
}

// ---- cross-posts and filters ----------------------------------------------------------

TEST_F(NewArticlesBufTest, CrossPostRuleFollowsDeskOrder)
{
    constexpr uint32_t kDesk = 0x51;
    SetDeskFolderLister([](uint32_t desk, std::vector<DeskFolder>& folders) {
        if (desk != kDesk)
            return false;
        folders = {{1, "alt.first"}, {2, "alt.test"}, {kFolder, "alt.test"}, {3, "alt.third"}, {4, "Alt.First"}};
        return true;
    });
    auto props = [](uint16_t limitFlag, uint16_t onlyNewHeaders) {
        GroupPropsBase p;
        p.Set16(668, 2);  // too many groups: drop
        p.Set16(658, 0);  // first group: nothing
        p.Set16(606, 1);  // later group: mark read
        p.Set32(660, kDesk);
        p.Set16(664, limitFlag);
        p.Set16(666, 4);
        p.Set16(608, onlyNewHeaders);
        return p;
    };
    CrossPostRule rule(kFolder, RK_NewHeaders, props(1, 0));
    ASSERT_TRUE(rule.IsEnabled());
    EXPECT_EQ(rule.GetOwnPosition(), 1);
    const struct {
        const char* groups;
        uint32_t count;
        uint16_t action;
    } cases[] = {
        {"alt.first,alt.test,alt.third", 3, 1},  // second in desk order
        {"alt.third,alt.test", 2, 0},            // first of its groups
        {"alt.test", 1, 0},                      // not cross-posted
        {"other.a,other.b", 2, 0},               // no group on the desk
        {"alt.third,ALT.FIRST", 2, 1},
        {"a,b,c,alt.test", 4, 2},                // at the limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(rule.Check(c.groups, c.count), c.action) << c.groups;

    EXPECT_FALSE(CrossPostRule(kFolder, RK_NewHeaders, props(1, 0)).Check("a,b,c,d,e", 5) == 0);
    EXPECT_EQ(CrossPostRule(kFolder, RK_NewHeaders, props(0, 0)).Check("a,b,c,d,e,alt.test", 6), 0);  // no limit
    EXPECT_FALSE(CrossPostRule(kFolder, RK_AllHeaders, props(1, 1)).IsEnabled());
    EXPECT_TRUE(CrossPostRule(kFolder, RK_NewHeaders, props(1, 1)).IsEnabled());
    EXPECT_FALSE(CrossPostRule(kFolder + 1, RK_NewHeaders, props(1, 0)).IsEnabled());  // not on the desk
    ScopedParam off(PRM_Xpost_Enable, 0);
    EXPECT_FALSE(CrossPostRule(kFolder, RK_NewHeaders, props(1, 0)).IsEnabled());
}

TEST_F(NewArticlesBufTest, CrossPostAndFilterDecisionsOnNewRows)
{
    SetDeskFolderLister([](uint32_t, std::vector<DeskFolder>& folders) {
        folders = {{1, "alt.first"}, {kFolder, "alt.test"}};
        return true;
    });
    EditProps([](GroupPropsBase& p) {
        p.Set16(658, 0);
        p.Set16(606, 1);
        p.Set16(664, 0);
        p.Set32(660, 1);
        p.Set16(GP_FILTERS_FLAG, 1);
    });
    std::vector<FilterDouble::Call> asked;
    NewArticlesBufX& buf = Buf();
    auto filters = std::make_unique<FilterDouble>(asked);
    FilterDouble* run = filters.get();
    run->actions = {{"<kill@x>", 0}, {"<read@x>", 1}, {"<ignore@x>", 2}, {"<fetch@x>", 3}, {"<mark@x>", 4},
                    {"<watch@x>", 5}, {"<xwatch@x>", 5}};
    buf.SetFilterRun(std::move(filters), true);
    EXPECT_EQ(run->folder, kFolder);
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    const char* ids[] = {"<kill@x>", "<read@x>", "<ignore@x>", "<fetch@x>", "<mark@x>", "<watch@x>", "<none@x>"};
    uint64_t n = 1;
    for (const char* id : ids)
        Over(buf, OverLine(n++, id));
    // Cross-posted with this group second on the desk: read, so no watching.
    Over(buf, OverLine(n++, "<xwatch@x>", "Mon, 14 Dec 2026 10:00:00 +0000", "subject", "Xref: host alt.first:5 alt.test:8"));
    EXPECT_EQ(asked.back().groups, "alt.first,alt.test");
    EXPECT_EQ(asked.back().size, 12u);
    buf.EndNewHeaders();
    EXPECT_EQ(buf.GetStats().filtered, 1u);
    EXPECT_EQ(buf.GetStats().added, 7u);
    EXPECT_EQ(buf.GetKeyedNames().Get(kServer, kGroup), Ranges({{1, 8}}));  // the dropped one was received

    std::map<int32_t, ArticleRec> byId;
    for (const ArticleRec& rec : RecordFile(buf, buf.PrepareMerge()))
        byId[rec.GetMsgIdHash()] = rec;
    const struct {
        const char* id;
        bool unread;
        int mark, retrieval;
        bool bodyWanted;
    } expected[] = {{"<read@x>", false, 0, 0, false},  {"<ignore@x>", true, 2, 0, false},
                    {"<fetch@x>", true, 0, 0, true},   {"<mark@x>", true, 0, 1, false},
                    {"<watch@x>", true, 1, 1, false},  {"<none@x>", true, 0, 0, false},
                    {"<xwatch@x>", false, 0, 0, false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_TRUE(byId.count(HashStringPrime(e.id)));
        const ArticleRec& rec = byId[HashStringPrime(e.id)];
        EXPECT_EQ(rec.HasListBit(liststate::UnreadShown), e.unread);
        EXPECT_EQ(liststate::GetMark(rec), e.mark);
        EXPECT_EQ(liststate::GetRetrievalMark(rec), e.retrieval);
        EXPECT_EQ(rec.HasListBit(liststate::BodyWanted), e.bodyWanted);
    }
}

TEST_F(NewArticlesBufTest, FiltersRunOnlyWhenTheFolderHasThemOn)
{
    std::vector<FilterDouble::Call> asked;
    SetHeaderFilterRunMaker([&asked] { return std::make_unique<FilterDouble>(asked); });
    EditProps([](GroupPropsBase& p) { p.Set16(GP_FILTERS_FLAG, 0); });
    NewArticlesBufX& off = Buf();
    off.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    Over(off, OverLine(1, "<a@x>"));
    EXPECT_TRUE(asked.empty());
    EditProps([](GroupPropsBase& p) { p.Set16(GP_FILTERS_FLAG, 1); });
    NewArticlesBufX& on = Buf();
    on.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    Over(on, OverLine(1, "<a@x>"));
    EXPECT_EQ(asked.size(), 1u);
}

// ---- multi-part posts ---------------------------------------------------------------

TEST_F(NewArticlesBufTest, PartsGoThroughTheGrouper)
{
    EditProps([](GroupPropsBase& p) { p.Set8(600, 1); });
    std::vector<FilterDouble::Call> asked;
    NewArticlesBufX& buf = Buf();
    auto grouper = std::make_unique<GrouperDouble>();
    GrouperDouble* g = grouper.get();
    g->answers = {{0, 1}, {1, 2}, {2, 3}};
    buf.SetPartGrouper(std::move(grouper));
    buf.SetFilterRun(std::make_unique<FilterDouble>(asked), true);
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    for (int part = 1; part <= 5; ++part)
        Over(buf, OverLine(uint64_t(part), "<p" + std::to_string(part) + "@x>", "Mon, 14 Dec 2026 10:00:00 +0000",
                           "file.bin (0" + std::to_string(part) + "/05) yEnc", "", "", "100"));
    Over(buf, OverLine(6, "<plain@x>"));
    EXPECT_EQ(g->parts, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // Parts 4 and 5 start no group: ordinary rows; the filters saw the post's size.
    EXPECT_EQ(g->started, (std::vector<std::string>{"file.bin (*/05) yEnc", "file.bin (*/05) yEnc"}));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].size, 500u);   // 5 × 100
    EXPECT_EQ(asked[1].size, 5000u);  // the last part: 5 × 1,000
    EXPECT_EQ(asked[2].size, 12u);
    NewHeadersStats stats = buf.GetStats();
    EXPECT_EQ(stats.present, 1u);
    EXPECT_EQ(stats.joined, 1u);
    EXPECT_EQ(stats.added, 3u);

    g->startGroups = true;
    Over(buf, OverLine(7, "<q@x>", "Mon, 14 Dec 2026 10:00:00 +0000", "other.bin (4/5) yEnc"));
    EXPECT_EQ(buf.GetStats().added, 4u);
    EXPECT_EQ(buf.GetStats().joined, 2u);
    EXPECT_EQ(buf.GetNewRowCount(), 3u);

    // The merge lets the grouper update the rows, then drops it.
    std::shared_ptr<int32_t> applied = g->appliedTo;
    ArticleRec rows[2];
    buf.ApplyGrouper(rows, 2);
    EXPECT_EQ(*applied, 2);
}

TEST_F(NewArticlesBufTest, RenumberedRowsReachTheIndexAndTheGrouper)
{
    const std::vector<MessageSpec> specs = {sortfixture::Spec("<a@x>", "subject", 1000, "", false),
                                            sortfixture::Spec("<b@x>", "subject", 1000, "", false)};
    Build(specs);
    sortfixture::SetThreadHashes(PathOf("IDX"), specs);
    NewArticlesBufX& buf = Buf();
    auto grouper = std::make_unique<GrouperDouble>();
    GrouperDouble* g = grouper.get();
    buf.SetPartGrouper(std::move(grouper));
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);

    // Row 0 is gone: its entry never matches again; row 1 keeps its number.
    RowMap map;
    map.Reset(2);
    map.Set(1, 1);
    List().RemapRows(map, false);
    EXPECT_EQ(g->maps, std::vector<int32_t>{2});
    Over(buf, OverLine(3, "<a@x>", "Mon, 14 Dec 2026 10:00:00 +0000", "subject"));
    Over(buf, OverLine(4, "<b@x>", "Mon, 14 Dec 2026 10:00:00 +0000", "subject"));
    EXPECT_EQ(buf.GetStats().added, 1u);
    EXPECT_EQ(buf.GetStats().present, 1u);
    ArticleRec a, b;
    ASSERT_TRUE(List().GetData()->ReadRecord(0, a));
    ASSERT_TRUE(List().GetData()->ReadRecord(1, b));
    EXPECT_TRUE(buf.WasMatched(b, 1));
    EXPECT_FALSE(buf.WasMatched(a, 0));
}

// ---- the merge's side -----------------------------------------------------------------

TEST_F(NewArticlesBufTest, RecordFileForTheMerge)
{
    NewArticlesBufX& buf = Buf(RK_AllHeaders);
    buf.BeginNewHeaders(kServer, kGroup, 100, 1, 100, false);
    Over(buf, OverLine(1, "<late@x>", "Mon, 14 Dec 2026 12:00:00 +0000"));
    Over(buf, OverLine(2, "<early@x>", "Mon, 14 Dec 2026 09:00:00 +0000"));
    buf.EndNewHeaders();
    ASSERT_EQ(buf.PrepareMerge(), 2u);
    EXPECT_EQ(buf.GetNewRowCount(), 0u);

    RowMap& map = buf.NewPositionMap(3);
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_EQ(map.Get(2), -1);

    ArticleRec kept[3];
    for (int i = 0; i < 3; ++i) {
        kept[i].Init();
        kept[i].SetMsgIdHash(100 + i);
    }
    buf.AppendKeptRows(kept, 3);
    ArticleRec rows[4];
    buf.ReadMergedRows(rows, 4);  // the last four: one new row, then the kept rows
    EXPECT_EQ(rows[0].GetMsgIdHash(), HashStringPrime("<late@x>"));
    EXPECT_EQ(rows[3].GetMsgIdHash(), 102);
    EXPECT_FALSE(std::ifstream(buf.GetRecordFilePath()).good());
    try {
        buf.ReadMergedRows(rows, 1);
        FAIL() << "read a deleted file";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), 0x025C121Cu);
        EXPECT_EQ(e.GetMsgId(), 11303);
    }
    EXPECT_FALSE(buf.IsPassive());
    buf.MarkInterrupted();
    EXPECT_TRUE(buf.IsPassive());
}

TEST_F(NewArticlesBufTest, AvailabilityFromTheServersNumbers)
{
    NewArticlesBufX& buf = Buf(RK_AllHeaders);
    buf.BeginNewHeaders(kServer, kGroup, 100, 1, 100, false);
    for (std::string line : {"5", "6", "9"})
        buf.AddNumberLine(line.data());
    buf.EndNewHeaders();
    buf.BeginNewHeaders(kServer + 1, "Alt.Other", 10, 50, 60, false);
    buf.EndNewHeaders();
    const struct {
        const char* servers;
        bool available;
    } cases[] = {{"$alt.test #7 6", true}, {"$alt.test #7 7", false}, {"$ALT.TEST #7 9", true},
                 {"$alt.test #8 6", false}, {"$alt.other #8 55 $alt.test #7 1", true}, {"$alt.other #8 61", false}};
    for (const auto& c : cases) {
        std::string text = std::string("subject\tauthor\t<m@x>\t\t0\t") + c.servers + "\r\n";
        MsgHeader header;
        std::istringstream in(text);
        ASSERT_TRUE(header.ReadShort(in, 0)) << c.servers;
        EXPECT_EQ(buf.IsAvailable(header), c.available) << c.servers;
    }
}

} // namespace newarticlesbuftest

namespace newarticlesbuftest {

TEST_F(NewArticlesBufTest, TheTasksEndMergesTheNewRowsIntoTheFolder)
{
    MessageSpec old;
    old.msgId = "<old@x>";
    old.body = false;
    Build({old});
    EditProps([](GroupPropsBase& p) { p.Set8(550, 0); });  // the old row is not purged
    NewHeadersBuffer& task = Buf(RK_NewHeaders);  // as the header task holds it
    SetHave(Ranges({{1, 10}}));
    task.BeginNewHeaders(kServer, kGroup, 20, 1, 20, false);
    for (std::string line : {OverLine(11, "<root@x>", "Mon, 14 Dec 2026 10:00:00 +0000"),
                             OverLine(12, "<reply@x>", "Mon, 14 Dec 2026 11:00:00 +0000", "Re: subject", "", "<root@x>")})
        task.AddOverviewLine(line.data());
    task.EndNewHeaders();
    task.GetFolderForUpdate();
    EXPECT_TRUE(List().IsUpdating());
    EXPECT_TRUE(task.EndMerge());
    EXPECT_EQ(List().GetRowCount(), 3);
    EXPECT_FALSE(std::ifstream(m_buf->GetRecordFilePath()).good());
    task.FinishOnUi();
    EXPECT_FALSE(List().IsUpdating());
    {
        CritSectLock lock(List().GetLock());
        EXPECT_EQ(List().GetData()->GetKeyedNames().Get(kServer, kGroup), Ranges({{1, 12}}));
    }
    EXPECT_EQ(task.GetStats(), (NewHeadersStats{2, 0, 0, 0}));
    // The reply was threaded under its root through the reference list of its new row.
    std::vector<std::string> ids;
    for (int32_t row = 0; row < 3; ++row)
        ids.push_back(List().GetMsgIdText(row));
    const auto root = std::find(ids.begin(), ids.end(), "<root@x>");
    ASSERT_NE(root, ids.end());
    ASSERT_NE(root + 1, ids.end());
    EXPECT_EQ(*(root + 1), "<reply@x>");
    EXPECT_GT(List().GetRow(int32_t(root + 1 - ids.begin()), false).depth, 0);
}

// Write failures of files whose names hold the text, for one test.
class ScopedFailWrite {
public:
    explicit ScopedFailWrite(const char* name)
    {
        SetIniString("Debugging", "FailWrite", name);
        FileArrayBase::ReloadFailWrite();
    }
    ~ScopedFailWrite()
    {
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
    }
};

TEST_F(NewArticlesBufTest, RowsWhoseSectionTableCannotBeWrittenAreLeftOut)
{
    NewArticlesBufX& buf = Buf(RK_AllHeaders);
    buf.BeginNewHeaders(kServer, kGroup, 10, 1, 10, false);
    Over(buf, OverLine(1, "<kept@x>", "Mon, 14 Dec 2026 10:00:00 +0000"));
    Over(buf, OverLine(2, "<held@x>", "Mon, 14 Dec 2026 11:00:00 +0000"));
    ASSERT_EQ(buf.GetNewRowCount(), 2u);
    const uint32_t held = buf.GetNewRows()->GetRecord(1).GetStoreBlock();

    // The cache holds a changed table of the second row, and its write-back fails: a
    // copy of the data file that refuses every write.
    List().GetData()->SyncData();
    {
        std::ifstream in(HomePath(FolderFileName(kFolder, "DAT")), std::ios::binary);
        std::ofstream out(HomePath("fail.dat"), std::ios::binary);
        out << in.rdbuf();
    }
    ScopedFailWrite failing("fail.dat");
    BlkFile file(HomePath("fail.dat"), 2048, true);
    SectionCache& cache = buf.GetSectionCache();
    cache.SetDataFile(&file);
    XrefList location(kServer, kGroup, 2);
    SectionPartStrings part;
    part.subject = "subject";
    part.msgId = "<held@x>";
    cache.Create(held, SectionHeadStrings{"subject", "poster", "<held@x>", ""}, 1, 0, part, 12, location).changed = 1;

    ASSERT_EQ(buf.PrepareMerge(), 1u);
    EXPECT_EQ(RecordFile(buf, 1)[0].GetMsgIdHash(), HashStringPrime("<kept@x>"));
    EXPECT_TRUE(cache.Contains(held));
    cache.SetDataFile(nullptr);
}

// ---- the stored bytes of a large intake ---------------------------------------------

// A fixed overview text of 6,000 lines (plain and encoded subjects, references,
// cross-posts, repeats of earlier articles, lines of no number): the blocks pass
// through many runs written behind the intake, more than wait for the disk at once.
std::vector<std::string> FixedOverview()
{
    std::vector<std::string> lines;
    for (uint64_t n = 1; n <= 6000; ++n) {
        // Every 97th line repeats the article of 50 lines before.
        const uint64_t a = n % 97 == 0 ? n - 50 : n;
        const std::string id = "<id" + std::to_string(a) + "@x>";
        const std::string subject = a % 11 == 0 ? "=?ISO-8859-1?Q?caf=E9_" + std::to_string(a % 300) + "?="
                                                : "subject " + std::to_string(a % 700);
        const std::string date = "Mon, 14 Dec 2026 " + std::to_string(10 + a % 12) + ":" + std::to_string(10 + a % 50) +
                                 ":00 +0000";
        const std::string xref = a % 5 == 0 ? "Xref: host alt.test:" + std::to_string(n) + " alt.other:9" : "";
        const std::string refs = a % 3 == 0 ? "<id" + std::to_string(a / 3) + "@x> <p@x>" : "";
        lines.push_back(OverLine(n, id, date, subject, xref, refs, std::to_string(a % 400)));
        if (n % 1000 == 0)
            lines.push_back("junk " + std::to_string(n));
    }
    return lines;
}

// FNV-1a over the bytes, in hex.
std::string Digest(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The folder's data file and the merge's records after the intake are the bytes the
// intake always stored, whether the lines are taken in one by one (a small retrieval)
// or read on workers ahead of their turn (one announced as large), and however the
// blocks reach the disk.
TEST_F(NewArticlesBufTest, ALargeIntakeStoresTheSameBytes)
{
    for (const uint64_t last : {uint64_t(6000), NewRowTable::kLargeRows + 1000}) {
        SCOPED_TRACE(last);
        EmptyFolder();
        NewArticlesBufX& buf = Buf(RK_AllHeaders);
        buf.BeginNewHeaders(kServer, kGroup, last, 1, last, false);
        for (const std::string& line : FixedOverview())
            Over(buf, line);
        buf.EndNewHeaders();
        EXPECT_EQ(buf.GetLastNumber(), 6000u);
        EXPECT_EQ(buf.GetStats(), (NewHeadersStats{5939, 0, 61, 0}));
        const uint32_t rows = buf.PrepareMerge();
        ASSERT_EQ(rows, 5939u);
        std::vector<ArticleRec> records = RecordFile(buf, rows);
        std::vector<uint8_t> recordBytes(records.size() * sizeof(ArticleRec));
        std::memcpy(recordBytes.data(), records.data(), recordBytes.size());
        List().GetData()->SyncData();
        EXPECT_EQ(Digest(recordBytes), "bf0a683cebf0f34d");
        EXPECT_EQ(Digest(Bytes("DAT")), "9cdb62b8fa08b1cf");
        std::set<std::string> ids;
        for (const ArticleRec& record : records)
            ids.insert(StoredLine(record).msgId);
        EXPECT_EQ(ids.size(), records.size());
    }
}

// A data file that refuses every write fails the intake: the failure of a run written
// behind is raised by the lines that follow it (one by one: within a few runs; read
// ahead on workers: within the batches handed out), never reported as stored.
TEST_F(NewArticlesBufTest, AFailedWriteOfTheDataFileFailsTheIntake)
{
    for (const uint64_t last : {uint64_t(6000), NewRowTable::kLargeRows + 1000}) {
        SCOPED_TRACE(last);
        EmptyFolder();
        ScopedFailWrite failing(FolderFileName(kFolder, "DAT").c_str());
        NewArticlesBufX& buf = Buf(RK_AllHeaders);
        buf.BeginNewHeaders(kServer, kGroup, last, 1, last, false);
        const std::vector<std::string> lines = FixedOverview();
        size_t taken = 0;
        try {
            for (; taken < lines.size(); ++taken)
                Over(buf, lines[taken]);
            buf.EndNewHeaders();
            buf.PrepareMerge();
            FAIL() << "the intake ended as if its rows were stored";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), kWriteErrorMsg);
        }
        if (last == 6000) {
            EXPECT_LT(taken, 128u * 12);
        }
        // The numbers taken in end where the intake stopped: a retry resumes there.
        EXPECT_LE(buf.GetLastNumber(), taken + 1);
    }
}

} // namespace newarticlesbuftest
