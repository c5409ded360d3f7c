// Multi-part posts gathered into group rows while new headers are merged, message/
// partial fragments combined, and the rows of NZB file entries.
#include "articles/data/ArticleIdTable.h"
#include "articles/ArticleList.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/folder/FragmentFolderSet.h"
#include "articles/folder/MsgCombiner.h"
#include "articles/headers/NewArticlesBuf.h"
#include "articles/headers/NewHeadersServices.h"
#include "articles/headers/NewRowTable.h"
#include "articles/bodies/NzbSegment.h"
#include "articles/headers/PartGrouper.h"
#include "articles/headers/SectionCache.h"
#include "articles/headers/SubjectKey.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/RowMap.h"
#include "content/SubjectCounterLocator.h"
#include "settings/Params.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"
#include "tests/articles/SortFixture.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

namespace partgroupertest {

using articlestest::MessageSpec;

// Sets a program parameter for a scope.
class ScopedParamInt {
public:
    // The old value is read in the initializer list, before the body sets the new one. Scopes may
    // therefore nest: an inner scope saves the outer scope's value and puts that back when it
    // ends.
    ScopedParamInt(ParamId id, int32_t value) : m_id(id), m_saved(GetParamInt(id)) { SetParamInt(id, value); }
    ~ScopedParamInt() { SetParamInt(m_id, m_saved); }

private:
    ParamId m_id;
    int32_t m_saved;
};

// ---- Subject functions -------------------------------------------------------------

TEST(PartCounterEdges, DecidingCounterAndLimits)
{
    // The expectations below hold with this parameter at 1: "x.jpeg2000 (3/9)" is refused here,
    // while with 0, at the end of the test, "holiday (3/12)" is taken although no file name stands
    // in it.
    ScopedParamInt tag(PRM_Attachment_RequireFilenameWithTag, 1);
    const struct {
        const char* subject;
        bool found;
        int32_t partIndex, total;
        const char* key;
    } cases[] = {
        {"a.zip (13/12)", false, 0, 0, ""},  // part above total
        {"a.zip (3/0)", false, 0, 0, ""},    // total below 1
        {"a.zip (8000/8000)", true, 7999, 8000, "a.zip (*/8000)"},
        {"a.zip (1/8001)", false, 0, 0, ""},
        {"x.rar [01/10] (02/10)", true, 1, 10, "x.rar [01/10] (*/10)"},
        {"x.rar (01/10) junk (02/10)", true, 1, 10, "x.rar (01/10) junk (*/10)"},
        {"x.rar ((3/9)", true, 2, 9, "x.rar ((*/9)"},
        {"x.jpeg2000 (3/9)", false, 0, 0, ""},
        {"x (3/9) yEnc", true, 2, 9, "x (*/9) yEnc"},
        {"[1 of 5] x.rar", true, 0, 5, "[* of 5] x.rar"},
        {"x.rar (007/010)", true, 6, 10, "x.rar (*/010)"},
        // Numbers too long for 32 bits saturate: they never wrap into a small part.
        {"a.zip (4294967298/5)", false, 0, 0, ""},
        {"a.zip (1/4294967298)", false, 0, 0, ""},
        {"a.zip (99999999999999999999/99999999999999999999)", false, 0, 0, ""},
        // A refused deciding counter is final even when another form would do.
        {"a.zip (0/5) [2/5]", false, 0, 0, ""},
        // Counters far into a long subject, brackets on either side of a 16-character
        // block's edge, and long subjects without one.
        {"holiday pictures of the whole family, x.zip (3/9)", true, 2, 9,
         "holiday pictures of the whole family, x.zip (*/9)"},
        {"fifteen chars, [2/5] of x.zip", true, 1, 5, "fifteen chars, [*/5] of x.zip"},
        {"sixteen chars ab(4/7) x.zip", true, 3, 7, "sixteen chars ab(*/7) x.zip"},
        {"a long subject with a bracket (not a counter) and x.zip (2/3) at its end", true, 1, 3,
         "a long subject with a bracket (not a counter) and x.zip (*/3) at its end"},
        {"a long subject of x.zip without any counter in it at all, not one", false, 0, 0, ""},
        {"a long subject of x.zip that ends on an opening bracket (", false, 0, 0, ""},
    };
    // A wrong verdict ends the test, since the counter's fields mean something only for a subject
    // that was accepted. In an accepted one the part index counts from 0 and the total is kept as
    // written: "x.rar (007/010)" gives index 6 and total 10.
    for (const auto& c : cases) {
        PartCounter counter;
        ASSERT_EQ(c.found, ParsePartCounter(c.subject, false, false, counter)) << c.subject;
        if (!c.found)
            continue;
        EXPECT_EQ(c.partIndex, counter.partIndex) << c.subject;
        EXPECT_EQ(c.total, counter.total) << c.subject;
        EXPECT_EQ(c.key, MakeSubjectKey(c.subject, counter.numberOffset, counter.numberLength)) << c.subject;
    }

    // This scope lies inside that of the first parameter object. It is destroyed first and puts
    // back 1, and then the outer one puts back the value from before the test.
    ScopedParamInt noTag(PRM_Attachment_RequireFilenameWithTag, 0);
    PartCounter counter;
    ASSERT_TRUE(ParsePartCounter("holiday (3/12)", false, false, counter));
    EXPECT_EQ(2, counter.partIndex);
    EXPECT_EQ(12, counter.total);
}

// The two flags each open one form that is otherwise refused: partZero lets part 0 through, and
// single lets a total of 1 through. Part 0 comes out as index -1, because the index is the number
// less one.
TEST(PartCounterEdges, ExtractSubjectKeyAllowsWhatRecordsRefuse)
{
    ScopedParamInt tag(PRM_Attachment_RequireFilenameWithTag, 1);
    const struct {
        const char* subject;
        bool partZero, single, found;
        int32_t partIndex, total;
        const char* key;
    } cases[] = {
        {"pics.zip (0/12)", false, false, false, 0, 0, ""},
        {"pics.zip (0/12)", true, false, true, -1, 12, "pics.zip (*/12)"},
        {"pics.zip (1/1)", false, false, false, 0, 0, ""},
        {"pics.zip (1/1)", false, true, true, 0, 1, "pics.zip (*/1)"},
        {"Re: a.zip (2/5) \t ", false, false, true, 1, 5, "Re: a.zip (*/5)"},
        {"plain words", true, true, false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Values that no case expects are put in first, so that a refusal can be seen to leave the
        // caller's part index and key as they were.
        int32_t partIndex = 77, total = 77;
        std::string key = "unchanged";
        ASSERT_EQ(c.found, ExtractSubjectKey(c.subject, c.partZero, c.single, partIndex, total, key)) << c.subject;
        if (c.found) {
            EXPECT_EQ(c.partIndex, partIndex) << c.subject;
            EXPECT_EQ(c.total, total) << c.subject;
            EXPECT_EQ(c.key, key) << c.subject;
        } else {
            EXPECT_EQ(77, partIndex) << c.subject;
            EXPECT_EQ("unchanged", key) << c.subject;
        }
    }
    // Records never take those counters.
    ArticleRec rec;
    // The subject that ExtractSubjectKey takes with partZero set is refused on the way to a
    // record, so a "(0/12)" post does not enter a group through ComputeSubjectKey.
    rec.Init();
    PartCounter counter;
    std::string key;
    std::string subject = "pics.zip (0/12)";
    EXPECT_FALSE(ComputeSubjectKey(subject, rec, &counter, nullptr, &key));
}

// The limit on a stored row is the one the subject parser keeps for totals: 8000 loads and 8001
// does not. The largest 32-bit count is tried too, as a damaged row may hold any number.
TEST(SectionTableLoad, SectionCountsAbove8000AreDamage)
{
    const struct {
        uint32_t sections;
        bool loads;
    } cases[] = {{0, true}, {1, true}, {8000, true}, {8001, false}, {4294967295u, false}};
    for (const auto& c : cases) {
        // Only the head line is given, with no section lines after it. The slot count asserted
        // below therefore comes from the number in the head line and not from the lines that
        // follow, and a table whose parts are all absent still loads.
        std::istringstream in("f.bin (*/9)\tme\t<f@x>\t\t" + std::to_string(c.sections) + "\t$alt.bin #1 9\r\n");
        NamePool names;
        auto table = SectionTable::Load(in, names);
        EXPECT_EQ(table != nullptr, c.loads) << c.sections;
        // The expectation above does not stop the test, and for the refused counts the pointer is
        // null, so it has to be tested before use.
        if (table) {
            EXPECT_EQ(table->GetSlotCount(), c.sections);
        }
    }
}

// ---- The grouper on a real folder ----------------------------------------------------

class FilterDouble : public HeaderFilterRun {
public:
    void SetFolder(FolderId) override {}
    // Notes the arguments of each call and hands back the decision the test has set in action.
    // With that, a test can check both how often a completed row is filtered and what the grouper
    // does with the answer.
    void Process(std::string_view subject, std::string_view author, std::string_view newsgroups,
                 std::string_view msgId, uint32_t size, int& decided, bool& extraMark) override
    {
        // The arguments are views of the caller's text, so they are copied into strings to stay
        // readable after the call returns.
        calls.push_back({std::string(subject), std::string(author), std::string(newsgroups), std::string(msgId), size});
        decided = action;
        extraMark = false;
    }
    struct Call {
        std::string subject, author, newsgroups, msgId;
        uint32_t size;
        // Comparing all fields at once lets a test check a whole call in a single expectation.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    int action = 7;
};

// One arriving header.
struct Arrival {
    // Defaults describe an unread part of 100 lines from server 1, so a test names only what
    // matters to it. The line count becomes the record's size, and the counter in the subject
    // decides the part unless partIndex is given.
    std::string subject;
    std::string author = "poster <p@x>";
    std::string msgId;
    uint32_t server = 1;
    uint64_t article = 0;
    int32_t lines = 100;
    bool unread = true;
    int32_t partIndex = -1;  // in place of the counter's (a damaged post)
};

// Runs a retrieval by hand on a real folder. BeginRetrieval makes the grouper, cache and table of
// new rows; Offer feeds them one header at a time; EndRetrieval stores the result in the list,
// while DropRetrieval throws it away. Those three objects exist together or not at all. Several
// retrievals may follow one another in a test, and each finds the rows the earlier ones stored.
class PartGrouperTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_tag = std::make_unique<ScopedParamInt>(PRM_Attachment_RequireFilenameWithTag, 1);
        sortfixture::ResetFolderMgrWith({kFolder});
        Build({});
    }
    void TearDown() override
    {
        // Must come first: a test may leave its retrieval open, and ending it writes through the
        // list, which needs the view and the folder manager. The rest is then taken down in the
        // reverse order of SetUp.
        EndRetrieval();
        m_view.reset();
        sortfixture::ResetFolderMgr();
        m_tag.reset();
        FolderTest::TearDown();
    }

    ArticleList& List()
    {
        // The view is made on first use. A test that rebuilds the folder resets m_view, and the
        // next call opens the new contents. A reference from an earlier call must not be used
        // after that, since the list is reached through the view.
        if (!m_view)
            m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        return *m_view->GetArticleList();
    }

    // A retrieval's grouper, cache and table of new rows; existing group rows
    // registered.
    void BeginRetrieval(int32_t cacheLimit = 100)
    {
        ArticleList& list = List();
        // The cache has to exist and know its data file before the grouper is built, as the
        // grouper is given a reference to it.
        m_cache = std::make_unique<SectionCache>(cacheLimit);
        m_cache->SetDataFile(&list.GetData()->GetDataFile());
        m_grouper = std::make_unique<PartGrouperX>(list, *m_cache);
        m_rows = std::make_unique<NewRowTable>(&list, &list.GetData()->GetDataFile());
        // Handing over the grouper here is what registers the rows already in the folder. Without
        // it, a part of a post stored by an earlier retrieval would not find its row and would
        // start a second group.
        list.GetData()->BuildIdTable(m_grouper.get(), nullptr);
    }
    // The records of this retrieval's new rows, in arrival order (all undated).
    std::vector<ArticleRec> NewRows()
    {
        std::string path = m_dir + "/newrows.tmp";
        std::vector<ArticleRec> rows;
        {
            // The inner block closes the file before it is unlinked. The records are read back
            // from it rather than from the table, and the number WriteSorted returns sets the size
            // of the vector. Calling this does not use up the table: a test may look at the rows
            // and EndRetrieval can still add them.
            FileArray<ArticleRec> file(path);
            rows.resize(m_rows->WriteSorted(file, true, m_cache.get()));
            if (!rows.empty()) {
                EXPECT_TRUE(file.Read(0, rows.data(), int32_t(rows.size())));
            }
        }
        unlink(path.c_str());
        return rows;
    }
    // The end of a retrieval: the cache written back, the new rows added to the list.
    void EndRetrieval()
    {
        // Without an open retrieval there is nothing to do. TearDown relies on this, as it calls
        // here whether a test ended its retrieval, dropped it or began none.
        if (!m_grouper)
            return;
        // Parts added to a group may exist only in the cache until this point. They are written
        // before the rows enter the list, so that each row's store block leads to its full section
        // table.
        m_cache->FlushAll();
        for (ArticleRec& rec : NewRows())
            List().AddMessage(-1, rec.GetStoreBlock(), rec, rec.GetSize());
        DropRetrieval();
    }
    void DropRetrieval()
    {
        // The grouper goes before the cache it was given a reference to. Nothing is flushed or
        // added to the list here, so the new rows of the retrieval are forgotten.
        m_grouper.reset();
        m_rows.reset();
        m_cache.reset();
    }

    // What the new-headers buffer does with a header: a counter goes to the grouper,
    // which takes it into a row or starts a group; the answer, or -1 for a header that
    // became a group row, -2 for one that stayed an ordinary row.
    int Offer(const Arrival& a, FilterDouble* filters = nullptr)
    {
        ArticleRec rec;
        rec.Init();
        rec.SetListBit(liststate::UnreadShown, a.unread);
        rec.SetSize(a.lines);
        std::string subject = a.subject;
        PartCounter counter;
        std::string key;
        bool parts = ComputeSubjectKey(subject, rec, &counter, nullptr, &key);
        rec.SetMsgIdHash(HashStringPrime(a.msgId.c_str()));
        PartHeader header;
        // The header only points at the record and at the strings of this function and of the
        // arrival. It is good for this one offer and must not be kept beyond it.
        header.record = &rec;
        header.key = key.c_str();
        header.subject = subject.c_str();
        header.author = a.author.c_str();
        header.crossPostGroups = "alt.binaries.test,alt.other";
        header.msgId = a.msgId.c_str();
        header.group = "alt.binaries.test";
        header.server = a.server;
        header.article = a.article;
        if (parts) {
            header.partIndex = a.partIndex >= 0 ? a.partIndex : counter.partIndex;
            header.total = counter.total;
            // Known rows are asked first, and a group is started only when none takes the part.
            // The answers the tests below rely on are 3 for a part that was added, 1 for a known
            // part that gained a location, and 2 for a header that changed nothing. A 2 ends the
            // matter as well: the header does not become a row.
            int answer = m_grouper->AddPart(filters, header);
            if (answer != PartGrouperX::NotTaken)
                return answer;
            // Starting a group can be refused, as it is for a short reply. The header then falls
            // through and is stored as an ordinary row, just like one without a counter.
            if (m_grouper->StartGroup(*m_rows, *m_cache, header))
                return -1;
        }
        m_rows->StoreRow(rec, header, "", 0);
        return -2;
    }

    // The stored section table of a row.
    std::unique_ptr<SectionTable> StoredTable(const ArticleRec& rec)
    {
        // Reads the data file and not the cache. Parts still waiting in the cache are missing from
        // this table until FlushAll or EndRetrieval has run.
        IStreamStore in(&List().GetData()->GetDataFile(), rec.GetStoreBlock());
        return SectionTable::Load(in, m_names);
    }
    ArticleRec Row(int32_t row)
    {
        ArticleRec rec;
        // A helper that returns a value cannot use the ASSERT macros, which need a void function.
        // A failed read is therefore reported while the test goes on with the record as it stands.
        EXPECT_TRUE(List().GetData()->ReadRecord(row, rec));
        return rec;
    }

    // Makes the message id of one part of a post: PartId(2, "a") is "<a.2@x>". The part number
    // counts from 1, while the slots of a section table count from 0.
    static std::string PartId(int part, const char* post = "bin") { return Format("<%s.%d@x>", post, part); }

    std::unique_ptr<ScopedParamInt> m_tag;
    std::unique_ptr<ArticleListView> m_view;
    std::unique_ptr<SectionCache> m_cache;
    std::unique_ptr<PartGrouperX> m_grouper;
    std::unique_ptr<NewRowTable> m_rows;
    NamePool m_names;
};

// Compares the exact text that reaches the store, since later loads depend on this layout. A
// section count of 0 gives a single head line with the subject, and any other case here gives the
// key in its place and a line for the part.
TEST_F(PartGrouperTest, NewRowsStoredMessages)
{
    ArticleList& list = List();
    SectionCache cache(10);
    cache.SetDataFile(&list.GetData()->GetDataFile());
    const struct {
        const char* what;
        PartHeader header;
        uint32_t sections;
        const char* stored;
        bool cached;
    } cases[] = {
        {"an ordinary row: the head line only",
         {.subject = "hello", .author = "me <m@x>", .msgId = "<h@x>", .group = "alt.test", .server = 2, .article = 77},
         0,
         "hello\tme <m@x>\t<h@x>\t\t0\t$alt.test #2 77\r\n", false},
        {"a group row: head line with the key, the part's section line",
         {.key = "f.bin (*/4) yEnc", .subject = "f.bin (3/4) yEnc", .author = "me", .msgId = "<f3@x>",
          .partIndex = 2, .total = 4, .group = "alt.bin", .server = 1, .article = 9},
         4,
         "f.bin (*/4) yEnc\tme\t<f3@x>\t\t4\t$alt.bin #1 9\r\n"
         "2\t0\t||7|3|8||\t|\t|\t\t1\t321\t$@0 #1 9\r\n", true},
    };
    // In the group row's second line, the leading 2 is the part index, 321 the size set on the
    // record and "#1 9" the server and article. The head line holds the total of 4 although one
    // part is stored.
    for (const auto& c : cases) {
        ArticleRec rec;
        rec.Init();
        rec.SetSize(321);
        list.WriteGroupRow(&cache, rec, c.header, "", c.sections);
        ASSERT_NE(rec.GetStoreBlock(), 0u) << c.what;
        std::string stored = articlestest::ReadChain(list.GetData()->GetDataFile(), rec.GetStoreBlock());
        EXPECT_EQ(stored, c.stored) << c.what;
        // Only a row with sections goes into the cache, because it alone can gain parts later.
        EXPECT_EQ(cache.Contains(rec.GetStoreBlock()), c.cached) << c.what;
    }
}

// A 20-part post whose parts arrive out of order, in two chunks, from two servers.
TEST_F(PartGrouperTest, TwentyPartPostFromTwoServersBecomesOneCompleteRow)
{
    // The whole run is done with a roomy cache and with room for a single table, and the result
    // must not depend on the limit. Each turn starts from an empty folder, and the old view is
    // dropped so that List opens the new one.
    for (int32_t limit : {100, 1}) {
        SCOPED_TRACE(limit);
        Build({});
        m_view.reset();
        std::vector<int> order(20);
        for (int i = 0; i < 20; ++i)
            order[size_t(i)] = i + 1;
        // A fixed seed for each turn keeps the order of arrival the same from run to run, so a
        // failure can be repeated.
        std::mt19937 random{uint32_t(limit)};
        std::vector<int> answers;
        for (uint32_t server : {1u, 2u}) {
            std::shuffle(order.begin(), order.end(), random);
            // Each server's headers come in two chunks: the grouper outlives a chunk.
            if (server == 1)
                BeginRetrieval(limit);
            for (int part : order) {
                Arrival a;
                a.subject = Format("file.bin (%02d/20) yEnc", part);
                a.msgId = PartId(part);
                a.server = server;
                // Server and part can both be read back from the article number: part 7 from
                // server 2 is article 2007. The check of the locations below relies on this.
                a.article = server * 1000 + uint64_t(part);
                a.lines = 10 + part;
                answers.push_back(Offer(a));
            }
        }
        // One group row started; every other part of the first server added; every
        // part of the second only gained a location.
        EXPECT_EQ(std::count(answers.begin(), answers.begin() + 20, -1), 1);
        EXPECT_EQ(std::count(answers.begin(), answers.begin() + 20, 3), 19);
        EXPECT_EQ(std::count(answers.begin() + 20, answers.end(), 1), 20);
        // Looked at before the end, while the rows are still in the table: forty headers have made
        // one new row.
        ASSERT_EQ(NewRows().size(), 1u);
        EndRetrieval();

        ASSERT_EQ(List().GetRowCount(), 1);
        ArticleRec rec = Row(0);
        EXPECT_TRUE(rec.HasSections());
        EXPECT_EQ(rec.GetBodyState(), 0);
        // Part n has 10 + n lines, which makes 200 + (1 + 2 + ... + 20) = 410. The second server's
        // copies add nothing, or the size would be doubled.
        EXPECT_EQ(rec.GetSize(), 20 * 10 + 210);
        // The row carries the id of part 1 whichever part came first and started the group.
        EXPECT_EQ(rec.GetMsgIdHash(), HashStringPrime(PartId(1).c_str()));
        auto table = StoredTable(rec);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->GetHead().subject, "file.bin (*/20) yEnc");
        EXPECT_EQ(table->GetHead().msgId, PartId(1));
        EXPECT_EQ(table->GetSlotCount(), 20u);
        EXPECT_EQ(table->GetPresent(), 20u);
        for (uint32_t i = 0; i < 20; ++i) {
            const SectionTable::Slot& slot = table->GetSlot(i);
            EXPECT_EQ(slot.msgId, PartId(int(i) + 1)) << i;
            EXPECT_EQ(slot.subject, Format("file.bin (%02u/20) yEnc", i + 1)) << i;
            EXPECT_EQ(slot.size, int32_t(11 + i)) << i;
            ASSERT_EQ(slot.locations.GetCount(), 2u) << i;
            for (uint32_t l = 0; l < 2; ++l) {
                const XrefEntry& at = slot.locations.GetEntry(l);
                // The article is worked out from the entry's own server, so the two locations may
                // stand in either order here.
                EXPECT_EQ(at.GetArticle(), at.GetServer() * 1000 + i + 1) << i;
                EXPECT_STREQ(at.GetGroup(), "alt.binaries.test");
            }
        }
        // The list reads the row's sections as its own.
        uint32_t count = 0, linesRead = 0;
        List().GetData()->GetSectionNumbers(0, count, &linesRead);
        EXPECT_EQ(count, 20u);
        EXPECT_EQ(linesRead, 20u);
    }
}

// The same post through the new-headers buffer: overview lines of two servers, the
// first server's in two chunks (the folder already has 1 and 12-15 from it, and the
// gap between is asked for).
TEST_F(PartGrouperTest, TwentyPartPostThroughTheNewHeadersBuffer)
{
    // The buffer decides by the group's properties whether parts are combined, so the folder needs
    // them set before the buffer is made.
    GroupPropsBase props;
    List().GetGroupProps(props, true);
    for (int group = 0; group < GROUPPROPS_GROUP_COUNT; ++group)
        props.SetGroupFlag(group, 0);
    props.Set8(600, 1);  // combine parts
    List().SetGroupProps(props, false);
    RangeList have;
    // With 1 and 12 to 15 already there, the range 1 to 25 leaves 2 to 11 and 16 to 25. These are
    // two chunks of ten articles, one for each of the twenty parts.
    have.Add(1);
    for (uint64_t n = 12; n <= 15; ++n)
        have.Add(n);
    {
        CritSectLock lock(List().GetLock());
        List().GetData()->GetKeyedNames().Set(1, "alt.binaries.test", have);
    }
    // Builds an overview line with its fields divided by tabs: number, subject, author, date,
    // message id, empty references, bytes and lines. The article number and the part are separate
    // arguments, so that parts can arrive out of order under rising numbers.
    auto line = [](uint64_t number, int part) {
        std::string text = Format("%llu\tfile.bin (%02d/20) yEnc\tposter <p@x>\tMon, 14 Dec 2026 10:00:00 +0000\t",
                                  (unsigned long long)number, part) +
                           PartId(part) + "\t\t100000\t" + std::to_string(100 + part);
        return text;
    };
    std::vector<int> order(20);
    for (int i = 0; i < 20; ++i)
        order[size_t(i)] = i + 1;
    std::mt19937 random{20};
    auto buf = std::make_unique<NewArticlesBufX>(nullptr, kFolder, RK_NewHeaders);
    buf->SetTraceSink([](const std::string&) {});
    buf->Begin();
    // Server 1: articles 2-11 and 16-25 in two chunks; parts out of order.
    std::shuffle(order.begin(), order.end(), random);
    buf->BeginNewHeaders(1, "alt.binaries.test", 25, 1, 25, true);
    uint64_t first = 0, last = 0;
    buf->GetChunkRange(first, last);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(last, 11u);
    for (size_t i = 0; i < 20; ++i) {
        if (i == 10) {
            ASSERT_TRUE(buf->AdvanceChunk());
            buf->GetChunkRange(first, last);
            EXPECT_EQ(first, 16u);
        }
        // Turns the loop index into an article number that skips the gap: 0 to 9 give 2 to 11, and
        // 10 to 19 give 16 to 25. The chunk has to be advanced before the first number past the
        // gap is added.
        std::string text = line(i < 10 ? i + 2 : i + 6, order[i]);
        buf->AddOverviewLine(text.data());
    }
    buf->EndNewHeaders();
    // Server 2: all twenty in another order.
    std::shuffle(order.begin(), order.end(), random);
    buf->BeginNewHeaders(2, "alt.binaries.test", 20, 501, 520, false);
    for (size_t i = 0; i < 20; ++i) {
        std::string text = line(501 + i, order[i]);
        buf->AddOverviewLine(text.data());
    }
    buf->EndNewHeaders();
    ASSERT_EQ(buf->PrepareMerge(), 1u);
    ArticleRec rec;
    // The merged record is copied out before the buffer is destroyed. The checks after that go
    // through the record's store block to the folder's data file.
    buf->ReadMergedRows(&rec, 1);
    buf.reset();

    EXPECT_TRUE(rec.HasSections());
    EXPECT_EQ(rec.GetBodyState(), 0);
    auto table = StoredTable(rec);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetHead().subject, "file.bin (*/20) yEnc");
    EXPECT_EQ(table->GetPresent(), 20u);
    for (uint32_t i = 0; i < 20; ++i) {
        const SectionTable::Slot& slot = table->GetSlot(i);
        EXPECT_EQ(slot.msgId, PartId(int(i) + 1)) << i;
        ASSERT_EQ(slot.locations.GetCount(), 2u) << i;
        EXPECT_EQ(slot.locations.GetEntry(0).GetServer(), 1u) << i;
        EXPECT_EQ(slot.locations.GetEntry(1).GetServer(), 2u) << i;
    }
}

TEST_F(PartGrouperTest, MergeAnswersOnAnExistingRow)
{
    // Leaves a stored row with two of its three parts, of 100 lines each. Body state 3 is what the
    // tests here expect of a row with parts missing, and 0 of a complete one.
    BeginRetrieval();
    for (int part : {1, 2})
        Offer({.subject = Format("a.zip (%d/3)", part), .msgId = PartId(part, "a"), .article = uint64_t(part)});
    EndRetrieval();
    ASSERT_EQ(List().GetRowCount(), 1);
    const ArticleRec before = Row(0);
    EXPECT_EQ(before.GetBodyState(), 3);

    BeginRetrieval();
    PartGrouperX::RowState state;
    ASSERT_TRUE(m_grouper->GetRowState(0, state));
    EXPECT_FALSE(state.completeAtStart);
    // The cases run in order against the same row and build on one another: the second repeats the
    // location the first one added, and only the last brings the missing part. The post of another
    // author has the same key but starts a group of its own, which leaves row 0 untouched.
    const struct {
        const char* what;
        Arrival arrival;
        int answer;
        uint32_t present;
    } cases[] = {
        {"a part again from a second server", {.subject = "a.zip (2/3)", .msgId = PartId(2, "a"), .server = 2, .article = 7}, 1, 2},
        {"the same location again", {.subject = "a.zip (2/3)", .msgId = PartId(2, "a"), .server = 2, .article = 7}, 2, 2},
        {"an index past the row's total", {.subject = "a.zip (3/3)", .msgId = PartId(4, "a"), .article = 9, .partIndex = 3}, 2, 2},
        {"another poster's post of that key", {.subject = "a.zip (3/3)", .author = "other <o@x>", .msgId = "<o@x>"}, -1, 2},
        {"the missing part", {.subject = "a.zip (3/3)", .msgId = PartId(3, "a"), .article = 3, .lines = 40}, 3, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Offer(c.arrival), c.answer) << c.what;
        ASSERT_TRUE(m_grouper->GetRowState(0, state)) << c.what;
        // A refusal before the section table keeps the entry's own count.
        EXPECT_EQ(state.present, c.present) << c.what;
    }
    EXPECT_TRUE(state.complete);
    EXPECT_TRUE(state.gainedUnread);
    // The existing row was written at once: complete, one part larger.
    ArticleRec after = Row(0);
    EXPECT_EQ(after.GetBodyState(), 0);
    // The row grows from 200 to 240 lines: the new part counts, but the second server's copy of
    // part 2 does not.
    EXPECT_EQ(after.GetSize(), before.GetSize() + 40);

    std::vector<ArticleRec> rows{after};
    // Both bits are cleared in the copy first, so finding them set afterwards shows that
    // ApplyToRows did it. It works on the array it is given, one record for each row of the list.
    rows[0].SetListBit(liststate::UnreadShown | liststate::NewRow, false);
    m_grouper->ApplyToRows(rows.data(), 1);
    EXPECT_TRUE(rows[0].HasListBit(liststate::NewRow));
    EXPECT_TRUE(rows[0].HasListBit(liststate::UnreadShown));
    EndRetrieval();

    // Another poster's post became a row of its own; the stored row holds three parts,
    // the second with both servers.
    ASSERT_EQ(List().GetRowCount(), 2);
    auto table = StoredTable(Row(0));
    EXPECT_EQ(table->GetPresent(), 3u);
    EXPECT_EQ(table->GetSlot(1).locations.GetCount(), 2u);
    EXPECT_EQ(StoredTable(Row(1))->GetHead().author, "other <o@x>");

    // A row complete when registered is left alone at the end, and a row with its body
    // refuses parts.
    BeginRetrieval();
    ASSERT_TRUE(m_grouper->GetRowState(0, state));
    EXPECT_TRUE(state.completeAtStart);
    // The part is known and only gains a third location. That is taken, but it must not make a row
    // that was complete from the start look new.
    EXPECT_EQ(Offer({.subject = "a.zip (1/3)", .msgId = PartId(1, "a"), .server = 3, .article = 5}), 1);
    rows = {Row(0)};
    rows[0].SetListBit(liststate::NewRow, false);
    m_grouper->ApplyToRows(rows.data(), 1);
    EXPECT_FALSE(rows[0].HasListBit(liststate::NewRow));
    ArticleRec withBody = Row(0);
    // The status changes after the row was registered, and the next offer is still refused
    // although server 4 would be a new location. The grouper thus has to go by the row's present
    // record, not by what it saw when the retrieval began.
    withBody.SetStatus(1);
    List().GetData()->WriteRecord(0, withBody);
    EXPECT_EQ(Offer({.subject = "a.zip (2/3)", .msgId = PartId(2, "a"), .server = 4, .article = 5}), 2);
}

TEST_F(PartGrouperTest, RepliesGroupOnlyWithReplies)
{
    // The cases share one grouper, so their order matters. A reply needs at least 500 lines to
    // start a group, but once a group of replies exists a short one may join it. A part that is no
    // reply has no such limit: it starts its group with 100 lines, and it does so beside the reply
    // group of the same file and total.
    BeginRetrieval();
    const struct {
        const char* what;
        Arrival arrival;
        int answer;
    } cases[] = {
        {"a short reply without a reply group", {.subject = "Re: a.zip (2/5)", .msgId = "<r1@x>", .lines = 499}, -2},
        {"a long reply starts one", {.subject = "Re: a.zip (2/5)", .msgId = "<r2@x>", .lines = 500}, -1},
        {"a short reply joins it", {.subject = "Re: a.zip (3/5)", .msgId = "<r3@x>", .lines = 10}, 3},
        {"a part of the post is no reply", {.subject = "a.zip (3/5)", .msgId = "<p3@x>"}, -1},
        {"the post's next part", {.subject = "a.zip (4/5)", .msgId = "<p4@x>"}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Offer(c.arrival), c.answer) << c.what;
    std::vector<ArticleRec> rows = NewRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].HasSections());  // the short reply: an ordinary row
    EXPECT_TRUE(rows[1].IsReplySubject());
    EXPECT_FALSE(rows[2].IsReplySubject());
}

TEST_F(PartGrouperTest, RowsFollowTheListAndRemovedRowsNeverMatch)
{
    BeginRetrieval();
    Offer({.subject = "a.zip (1/3)", .msgId = PartId(1, "a")});
    Offer({.subject = "b.zip (1/3)", .msgId = PartId(1, "b")});
    EndRetrieval();

    BeginRetrieval();
    // Row 0 is removed while the retrieval runs; row 1 moves up.
    BitSet gone;
    gone.Set(0);
    ASSERT_TRUE(List().GetData()->DeleteRows(gone, true));
    RowMap map;
    // The map is as long as the old list and gives the new place of each row. Row 0 is left unset,
    // which marks it as removed. Deleting from the data and telling the grouper are separate steps
    // here, and both are needed for its row numbers to stay right.
    map.Reset(2);
    map.Set(1, 0);
    m_grouper->OnRowsChanged(map);
    PartGrouperX::RowState state;
    EXPECT_TRUE(m_grouper->GetRowState(0, state));
    EXPECT_FALSE(m_grouper->GetRowState(1, state));
    // b.zip's parts find its row at its new place; a.zip's no longer find a row.
    EXPECT_EQ(Offer({.subject = "b.zip (2/3)", .msgId = PartId(2, "b")}), 3);
    // The new a.zip part starts a fresh group. If the grouper still held the removed row, the part
    // would go to row 0, where b.zip now stands.
    EXPECT_EQ(Offer({.subject = "a.zip (2/3)", .msgId = PartId(2, "a")}), -1);
    EXPECT_EQ(StoredTable(Row(0))->GetPresent(), 1u);  // b.zip's table still in the cache
    m_cache->FlushAll();
    EXPECT_EQ(StoredTable(Row(0))->GetHead().subject, "b.zip (*/3)");
    EXPECT_EQ(StoredTable(Row(0))->GetPresent(), 2u);
}

TEST_F(PartGrouperTest, ANewRowCompletedWithAnUnreadPartIsFilteredOnce)
{
    // Each case gives the filter's decision and what must show on the row for it: 3 sets
    // BodyWanted, 4 sets the retrieval mark, and 7 leaves both clear.
    const struct {
        int action;
        bool unreadLast;
        size_t calls;
        uint16_t bits;
        int retrievalMark;
    } cases[] = {
        {4, true, 1, 0, 1},
        {3, true, 1, liststate::BodyWanted, 0},
        {7, true, 1, 0, 0},
        {4, false, 1, 0, 1},  // an unread part before the last counts as well
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        BeginRetrieval();
        FilterDouble filters;
        filters.action = c.action;
        // The group starts with part 1 (read); part 2 arrives (read or unread); part 3
        // completes the post unread.
        Offer({.subject = "c.zip (1/3)", .msgId = PartId(1, "c"), .lines = 50, .unread = false}, &filters);
        Offer({.subject = "c.zip (2/3)", .msgId = PartId(2, "c"), .lines = 50, .unread = !c.unreadLast}, &filters);
        // The filter must wait for the whole post, so two of three parts do not call it, whether
        // they are read or unread.
        EXPECT_TRUE(filters.calls.empty());
        Offer({.subject = "c.zip (3/3)", .msgId = PartId(3, "c"), .lines = 20, .unread = c.unreadLast}, &filters);
        ASSERT_EQ(filters.calls.size(), c.calls);
        // The filter sees the row and not the last header: the subject is the key with its star
        // and the size is the sum 50 + 50 + 20 = 120. The message id is that of the part which
        // completed the post.
        EXPECT_EQ(filters.calls[0], (FilterDouble::Call{"c.zip (*/3)", "poster <p@x>", "alt.binaries.test,alt.other",
                                                        PartId(3, "c"), 120}));
        // Later parts change nothing any more.
        Offer({.subject = "c.zip (3/3)", .msgId = PartId(3, "c"), .server = 2, .article = 1}, &filters);
        EXPECT_EQ(filters.calls.size(), c.calls);
        const ArticleRec rec = NewRows().front();
        EXPECT_EQ(rec.GetListState() & liststate::BodyWanted, c.bits);
        EXPECT_EQ(liststate::GetRetrievalMark(rec), c.retrievalMark);
        EXPECT_EQ(rec.GetBodyState(), 0);
        // The rows are dropped and not stored. Otherwise the next case's c.zip parts would find
        // the complete row in the folder instead of starting a new one.
        DropRetrieval();
    }

    // Without an unread part the completed row is not filtered.
    BeginRetrieval();
    FilterDouble filters;
    for (int part : {1, 2, 3})
        Offer({.subject = Format("d.zip (%d/3)", part), .msgId = PartId(part, "d"), .unread = false}, &filters);
    EXPECT_TRUE(filters.calls.empty());
}

// ---- Fragments ----------------------------------------------------------------------

class JoinRecorder {
public:
    // Puts itself in place of the program's row joiner and restores the old one when destroyed.
    // The joiner keeps a pointer to this object, so the object must stay where it is while it is
    // installed. It reports every row it is given as joined, which is where the counts returned by
    // the combiner come from.
    JoinRecorder()
    {
        m_old = SetRowJoiner([this](ArticleList& list, const ArticleListData::JoinItem* pairs, uint32_t count, int flag) {
            // The items are copied, since the pointer belongs to the caller. This happens before
            // onJoin runs, so that a test's function can find the current join at the back of
            // joins.
            joins.emplace_back(pairs, pairs + count);
            flags.push_back(flag);
            if (onJoin)
                onJoin(list);
            return int32_t(count);
        });
    }
    ~JoinRecorder() { SetRowJoiner(m_old); }
    using Pairs = std::vector<std::pair<int32_t, uint32_t>>;
    // Reduces each join to its pairs of row and fragment number, which can be compared with a list
    // written out in a test.
    std::vector<Pairs> Joined() const
    {
        std::vector<Pairs> out;
        for (const auto& join : joins) {
            Pairs pairs;
            for (const auto& item : join)
                pairs.emplace_back(item.row, item.section);
            out.push_back(pairs);
        }
        return out;
    }
    std::vector<std::vector<ArticleListData::JoinItem>> joins;
    std::vector<int> flags;
    std::function<void(ArticleList&)> onJoin;

private:
    RowJoiner m_old;
};

// Makes the row of one message/partial fragment. Numbers count from 0 here, and FlagB3 marks the
// last fragment, so the size of the set is known only once that one has been seen: a last fragment
// with number 2 means three in all.
MessageSpec Fragment(const char* id, uint32_t number, bool last)
{
    MessageSpec spec;
    spec.msgId = id;
    spec.sections = 0;
    spec.subject = Format("fragment %u", number);
    spec.flags = uint16_t(ArticleRec::FlagPartial | (last ? ArticleRec::FlagB3 : 0));
    spec.refs = "";
    // The Sections column of a fragment's short line holds its number.
    spec.extraFields = "";
    spec.sections = number;
    return spec;
}

TEST_F(PartGrouperTest, CompleteFragmentSetsAreJoinedInNumberOrder)
{
    JoinRecorder joiner;
    // Each pair is a row and its fragment number, in number order. In the first case fragment 0
    // stands in row 1, fragment 1 in row 2 and fragment 2 in row 0. A set needs its last fragment
    // and each number before it. Counting rows would not do: the set 0, 2, 2 has three rows and a
    // total of three, yet 1 is missing and nothing is joined.
    const struct {
        const char* what;
        std::vector<MessageSpec> rows;
        JoinRecorder::Pairs joined;  // empty: nothing joined
    } cases[] = {
        {"out of order, total on the last", {Fragment("<f@x>", 2, true), Fragment("<f@x>", 0, false), Fragment("<f@x>", 1, false)},
         {{1, 0}, {2, 1}, {0, 2}}},
        {"a second copy is ignored",
         {Fragment("<f@x>", 1, false), Fragment("<f@x>", 0, false), Fragment("<f@x>", 1, false), Fragment("<f@x>", 2, true)},
         {{1, 0}, {0, 1}, {3, 2}}},
        {"without the last fragment", {Fragment("<f@x>", 0, false), Fragment("<f@x>", 1, false), Fragment("<f@x>", 2, false)}, {}},
        {"a number missing", {Fragment("<f@x>", 0, false), Fragment("<f@x>", 2, true), Fragment("<f@x>", 2, true)}, {}},
        {"another id is another set", {Fragment("<f@x>", 0, false), Fragment("<g@x>", 1, true)}, {}},
    };
    for (const auto& c : cases) {
        m_view.reset();
        Build(c.rows);
        joiner.joins.clear();
        joiner.flags.clear();
        int32_t result = List().CombinePartialMessages();
        if (c.joined.empty()) {
            EXPECT_TRUE(joiner.joins.empty()) << c.what;
            EXPECT_EQ(result, 0) << c.what;
        } else {
            EXPECT_EQ(joiner.Joined(), std::vector<JoinRecorder::Pairs>{c.joined}) << c.what;
            EXPECT_EQ(joiner.flags, std::vector<int>{1}) << c.what;
            EXPECT_EQ(result, int32_t(c.joined.size())) << c.what;
        }
    }

    // A run's set of folders with fragments combines each folder's list.
    m_view.reset();
    Build({Fragment("<f@x>", 1, true), Fragment("<f@x>", 0, false)});
    joiner.joins.clear();
    FragmentFolderSet set;
    set.Add(ArticleList::MakeKey(kFolder));
    set.CombineAll();
    EXPECT_EQ(joiner.Joined(), (std::vector<JoinRecorder::Pairs>{{{1, 0}, {0, 1}}}));
}

TEST_F(PartGrouperTest, FragmentsFollowRowsTheJoinsRenumber)
{
    JoinRecorder joiner;
    ArticleList& list = List();
    // The combiner is fed by hand with row, id hash, id, fragment number and the mark of the last
    // one. The folder itself is empty, which does no harm because the recorder does not touch the
    // rows.
    MsgCombiner combiner(list);
    combiner.AddFragment(0, 11, "<a@x>", 0, false);
    combiner.AddFragment(1, 11, "<a@x>", 1, true);
    combiner.AddFragment(2, 22, "<b@x>", 0, false);
    combiner.AddFragment(3, 22, "<b@x>", 1, true);
    combiner.AddFragment(4, 33, "<c@x>", 0, false);
    combiner.AddFragment(5, 33, "<c@x>", 1, true);
    EXPECT_EQ(combiner.GetSetCount(), 3u);
    // Row 1 removed, the later rows up by one: set b moves, set a lost a row, and so
    // did set c (row 4).
    RowMap map;
    // The map covers the six old rows, and 1 and 4 stay unset as removed. A set that lost a
    // fragment is no longer complete, so Finish joins set b alone and returns its 2 rows.
    map.Reset(6);
    map.Set(0, 0);
    map.Set(2, 1);
    map.Set(3, 2);
    map.Set(5, 3);
    combiner.OnDocChange(ALH_Renumbered, 0, reinterpret_cast<intptr_t>(&map));
    EXPECT_EQ(combiner.Finish(), 2);
    EXPECT_EQ(joiner.Joined(), (std::vector<JoinRecorder::Pairs>{{{1, 0}, {2, 1}}}));
}

TEST_F(PartGrouperTest, ManyFragmentSetsOutgrowTheFirstTable)
{
    JoinRecorder joiner;
    MsgCombiner combiner(List());
    constexpr int32_t kSets = 4000;  // past the 1,543 buckets the table starts with
    for (int32_t set = 0; set < kSets; ++set) {
        std::string id = Format("<set%d@x>", set);
        // Half the sets share one hash: their texts tell them apart.
        int32_t hash = set % 2 ? 5 : HashStringPrime(id.c_str());
        // The last fragment is added before the first, so the sets are put in order as well. Set
        // 3, for example, has fragment 1 in row 7 and fragment 0 in row 6, both under the shared
        // hash 5.
        combiner.AddFragment(2 * set + 1, hash, id.c_str(), 1, true);
        combiner.AddFragment(2 * set, hash, id.c_str(), 0, false);
    }
    EXPECT_EQ(combiner.GetSetCount(), uint32_t(kSets));
    EXPECT_EQ(combiner.Finish(), 2 * kSets);
    ASSERT_EQ(joiner.joins.size(), size_t(kSets));
    // The order in which sets are joined is left open. As many joins as sets, with each set seen,
    // means that each was joined exactly once.
    std::vector<bool> seen(kSets);
    for (const auto& join : joiner.joins) {
        ASSERT_EQ(join.size(), 2u);
        EXPECT_EQ(join[0].row % 2, 0);
        EXPECT_EQ(join[1].row, join[0].row + 1);
        seen[size_t(join[0].row / 2)] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kSets);
}

TEST_F(PartGrouperTest, EachJoinsRenumberingReachesTheCombinerBeforeTheNextJoin)
{
    // Three sets of two fragments, interleaved; each join deletes its second row, as
    // the join of rows does with the parts it took in.
    std::vector<MessageSpec> rows;
    for (const char* id : {"<a@x>", "<b@x>", "<c@x>"})
        for (uint32_t n : {0u, 1u}) {
            rows.push_back(Fragment(id, n, n == 1));
            // The subject carries the id in its first five characters and the number at position
            // 6, as in "<b@x> 1". That lets the joiner's rows be recognised after they have moved.
            rows.back().subject = Format("%s %u", id, n);
        }
    std::swap(rows[1], rows[4]);  // a0 c1 b0 b1 a1 c0
    Build(rows);
    JoinRecorder joiner;
    // The joiner checks the rows it is handed against the folder as it stands, then
    // removes the second one.
    std::vector<std::string> joinedSubjects;
    // The removal goes through the folder's data alone, and the test does not call the combiner
    // itself. The new row numbers have to reach it through the list before it hands over the next
    // pair. When set a is joined, for instance, its second row is deleted and each row below it
    // moves up by one, so an old number would name the wrong message.
    joiner.onJoin = [&joinedSubjects, &joiner](ArticleList& list) {
        ArticleListData& data = *list.GetData();
        const auto& pairs = joiner.joins.back();
        for (const auto& item : pairs) {
            ArticleRec rec;
            ASSERT_TRUE(data.ReadRecord(item.row, rec));
            joinedSubjects.push_back(data.GetRowSubject(rec));
        }
        BitSet gone;
        gone.Set(pairs[1].row);
        ASSERT_TRUE(data.DeleteRows(gone, true));
    };
    EXPECT_EQ(List().CombinePartialMessages(), 6);
    ASSERT_EQ(joinedSubjects.size(), 6u);
    for (size_t i = 0; i < 6; i += 2) {
        // Both rows of a join must have the same id, with fragment 0 first. A stale row number
        // would show up here as a mixed pair or a wrong fragment.
        EXPECT_EQ(joinedSubjects[i].substr(0, 5), joinedSubjects[i + 1].substr(0, 5)) << i;
        EXPECT_EQ(joinedSubjects[i].substr(6), "0") << i;
        EXPECT_EQ(joinedSubjects[i + 1].substr(6), "1") << i;
    }
    EXPECT_EQ(List().GetRowCount(), 3);
}

// ---- NZB file rows ----------------------------------------------------------------------

// A locator of "(n/total)" counters only: enough to see where the row's subject comes
// from.
class ParenLocator : public SubjectCounterLocator {
public:
    ParenLocator(const std::string& subject, uint32_t total) : m_subject(subject)
    {
        // The global Format is named in full because the class has a member of that name. The
        // search runs from the end, so the last counter with this total is used. For "movie.mkv
        // (1/5)" and 5, m_begin is 11 and m_end 12, just around the digit 1.
        std::string tail = ::Format("/%u)", total);
        size_t at = subject.rfind(tail);
        if (at == std::string::npos)
            return;
        size_t open = subject.rfind('(', at);
        if (open != std::string::npos) {
            m_begin = open + 1;
            m_end = at;
        }
    }
    // Puts n in place of the number, or a star for a negative n, which gives the row's key. A
    // subject without a fitting counter comes back unchanged for any n.
    std::string Format(int32_t n) const override
    {
        if (m_begin == std::string::npos)
            return m_subject;
        return m_subject.substr(0, m_begin) + (n < 0 ? std::string("*") : std::to_string(n)) + m_subject.substr(m_end);
    }

private:
    std::string m_subject;
    size_t m_begin = std::string::npos, m_end = std::string::npos;
};

// The cases fit ten lines plus one for each full 128 bytes beyond 400: 527 bytes are still 10
// lines and 528 are 11. Sizes below 400 have to stay at 10, as the byte count is unsigned and a
// plain subtraction would wrap.
TEST(NzbLines, Estimate)
{
    const struct {
        uint64_t bytes;
        int32_t lines;
    } cases[] = {{0, 10}, {400, 10}, {401, 10}, {527, 10}, {528, 11}, {656, 12}, {128400, 1010}};
    for (const auto& c : cases)
        EXPECT_EQ(EstimateNzbLines(c.bytes), c.lines) << c.bytes;
}

TEST_F(PartGrouperTest, NzbFileEntriesBecomeRows)
{
    SubjectCounterLocatorMaker old = SetSubjectCounterLocatorMaker(
        [](const std::string& subject, uint32_t total) -> std::unique_ptr<SubjectCounterLocator> {
            return std::make_unique<ParenLocator>(subject, total);
        });
    const std::vector<NzbSegment> one{{1, 5000, "<one@x>"}};
    int32_t single = List().AddNzbMessage("single.bin\t(1/1)", "poster", 1700000000, 5000, 1, one, false);
    // Segment 3 is left out while the total given below is 5, so the post is incomplete. The four
    // sizes add up to the 2112 bytes passed with it.
    const std::vector<NzbSegment> four{
        {1, 528, "<s1@x>"}, {2, 528, "<s2@x>"}, {4, 400, "<s4@x>"}, {5, 656, "<s5@x>"}};
    int32_t group = List().AddNzbMessage("movie.mkv (1/5)", "=?UTF-8?Q?P=C3=B6ster?=", 1700000001, 2112, 5, four, true);
    // The old maker is put back before the first ASSERT, which could leave the test early and
    // would otherwise leave this one installed for later tests.
    SetSubjectCounterLocatorMaker(old);

    ASSERT_EQ(List().GetRowCount(), 2);
    ArticleRec rec = Row(single);
    EXPECT_FALSE(rec.HasSections());
    EXPECT_EQ(rec.GetBodyState(), 0);
    EXPECT_EQ(rec.GetSize(), EstimateNzbLines(5000));
    EXPECT_EQ(rec.GetDate(), 1700000000);
    MsgHeader head;
    {
        IStreamStore in(&List().GetData()->GetDataFile(), rec.GetStoreBlock());
        ASSERT_TRUE(head.ReadShort(in, 0));
        EXPECT_STREQ(head.GetSubject(), "single.bin (1/1)");  // the tab a blank
        EXPECT_EQ(head.GetSections(), 0u);
        EXPECT_STREQ(head.GetMsgId(), "<one@x>");
    }

    rec = Row(group);
    EXPECT_TRUE(rec.HasSections());
    EXPECT_EQ(rec.GetBodyState(), 3);  // four of five segments listed
    // The row's size is estimated once from the bytes of the whole file, which gives 23 lines. It
    // is not the sum of the slots' own estimates, 11 + 11 + 10 + 12 = 44.
    EXPECT_EQ(rec.GetSize(), EstimateNzbLines(2112));
    EXPECT_EQ(rec.GetMsgIdHash(), HashStringPrime("<s1@x>"));
    EXPECT_EQ(rec.GetSubjectHash(), uint32_t(HashStringPrime("movie.mkv (*/5)")));
    // The last argument of AddNzbMessage makes the difference: the row added with true is marked,
    // the one added with false is not.
    EXPECT_EQ(List().GetRow(group, false).rowState, ARS_Marked);
    EXPECT_NE(List().GetRow(single, false).rowState, ARS_Marked);
    auto table = StoredTable(rec);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetHead().subject, "movie.mkv (*/5)");
    // The author was passed as an encoded word in UTF-8 and is stored decoded, in the program's
    // ANSI code page.
    EXPECT_EQ(table->GetHead().author, platform::Utf8ToAnsi("P\xC3\xB6ster"));
    EXPECT_EQ(table->GetSlotCount(), 5u);
    EXPECT_EQ(table->GetPresent(), 4u);
    const struct {
        uint32_t slot;
        const char* subject;
        const char* msgId;
        int32_t lines;
    } slots[] = {{0, "movie.mkv (1/5)", "<s1@x>", 11},
                 {1, "movie.mkv (2/5)", "<s2@x>", 11},
                 {3, "movie.mkv (4/5)", "<s4@x>", 10},
                 {4, "movie.mkv (5/5)", "<s5@x>", 12}};
    // A segment's slot is its number less one, so segment 4 is in slot 3. Each slot has its own
    // subject, made from the one subject given by putting in the segment's number.
    for (const auto& s : slots) {
        EXPECT_EQ(table->GetSlot(s.slot).subject, s.subject);
        EXPECT_EQ(table->GetSlot(s.slot).msgId, s.msgId);
        EXPECT_EQ(table->GetSlot(s.slot).size, s.lines);
    }
    // The slot of the segment that was not listed is still there, with size -1 to tell it from a
    // part that is present.
    EXPECT_EQ(table->GetSlot(2).size, -1);
}

} // namespace partgroupertest
