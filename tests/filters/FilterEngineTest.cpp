#include "filters/FilterEngine.h"
#include "filters/MsgFilters.h"

#include "base/BitSet.h"
#include "base/Endian.h"
#include "content/MsgFields.h"
#include "platform/CodePage.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/FileTransaction.h"
#include "store/StoreStream.h"
#include "tests/filters/FilterTestStrings.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FilterEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("filterengine");
        SetHomeDirectory(m_dir + "/");
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
    }

    std::string Path(const char* name) const { return m_dir + "/" + name; }
    std::string Bytes(const char* name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replacing a file gives it a new inode: an unchanged inode means not rewritten.
    ino_t Inode(const char* name) const
    {
        struct stat st {};
        return stat(Path(name).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    static MsgFilter Filter(const std::string& text, int priority, int action, FilterFolderId folder = 0)
    {
        MsgFilter f;
        f.text = text;
        f.priority = priority;
        f.action = action;
        f.folder = folder;
        return f;
    }
    static FilterDecision Usenet(MsgFiltersX& x, const std::string& subject, FilterFolderId folder = 0)
    {
        AlwaysList always;
        x.FillAlwaysList(always, folder);
        return x.RunUsenet(subject, "Jo <jo@example.com>", "alt.test", "<1@x>", 10, folder, always);
    }
    static MsgFields Mail(const std::string& subject, const std::string& from = "jo@example.com")
    {
        MsgFields fields;
        fields.Add("From", from);
        fields.Add("To", "me@example.com");
        fields.Add("Subject", subject);
        return fields;
    }
    static BitSet All(size_t n)
    {
        BitSet set;
        for (size_t i = 0; i < n; ++i)
            set.Set(int(i));
        return set;
    }
    std::vector<FilterRec> ReadIndex(const char* name) const
    {
        const std::string bytes = Bytes(name);
        std::vector<FilterRec> out;
        for (size_t at = 16; at + 16 <= bytes.size(); at += 16)
            out.push_back(FilterRec::Read(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
        return out;
    }

    testsupport::ScopedProgramPaths m_paths;
    filtertest::KeywordStrings m_strings;
    std::string m_dir;
};

} // namespace

TEST_F(FilterEngineTest, TheFirstMatchByPriorityActionAndIdDecides)
{
    struct Case {
        std::vector<MsgFilter> filters;
        size_t winner;  // index into filters; filters.size(): no decision
    } cases[] = {
        {{Filter("hello", 100, 3), Filter("world", 500, 4)}, 1},           // higher priority
        {{Filter("hello", 300, 4), Filter("world", 300, 1)}, 1},           // equal priority: lower action
        {{Filter("hello", 300, 2), Filter("world", 300, 2)}, 0},           // equal both: lower id
        {{Filter("hello & nobody", 900, 0), Filter("world", 1, 5)}, 1},    // a candidate that fails
        {{Filter("zebra", 900, 0), Filter("giraffe*", 1, 5)}, 2},          // no candidate at all
        {{Filter("[0, 20]", 10, 3), Filter("zebra", 900, 0)}, 0},          // no index words: always a candidate
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        MsgFiltersX x(0);
        std::vector<uint32_t> ids;
        for (const MsgFilter& f : cases[n].filters)
            ids.push_back(x.AddFilter(f));
        const FilterDecision d = Usenet(x, "Re: hello world");
        if (cases[n].winner == cases[n].filters.size()) {
            EXPECT_EQ(d.action, FilterDecision::kNoDecision) << n;
            continue;
        }
        EXPECT_EQ(d.action, cases[n].filters[cases[n].winner].action) << n;
        if (n == 2) {
            EXPECT_LT(ids[0], ids[1]);
        }
    }
}

TEST_F(FilterEngineTest, ACollectorListsEveryMatchWhileTheFirstDecides)
{
    MsgFiltersX x(1);
    const uint32_t low = x.AddFilter(Filter("subject: report", 100, 3, 40));
    const uint32_t high = x.AddFilter(Filter("from: jo", 800, 4, 41));
    x.AddFilter(Filter("subject: nothing", 900, 0));
    AlwaysList always;
    x.FillAlwaysList(always, 0);
    std::vector<FilterMatch> matches;
    uint32_t matched = 0;
    const FilterDecision d = x.RunMail(Mail("Weekly report"), 5, always, &matches, &matched);
    EXPECT_EQ(d.action, 4);
    EXPECT_EQ(d.folder, 41u);
    EXPECT_EQ(matched, high);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].text, "from: jo");
    EXPECT_EQ(matches[0].priority, 800);
    EXPECT_EQ(matches[1].text, "subject: report");
    EXPECT_EQ(matches[1].folder, 40u);
    // Without a collector the first match ends the run.
    uint32_t only = 0;
    x.RunMail(Mail("Weekly report", "someone@else"), 5, always, nullptr, &only);
    EXPECT_EQ(only, low);
}

TEST_F(FilterEngineTest, DisabledAndOtherFolderFiltersAreNoCandidates)
{
    MsgFiltersX x(0);
    MsgFilter off = Filter("hello", 900, 0);
    off.disabled = true;
    x.AddFilter(off);
    MsgFilter scoped = Filter("hello", 500, 1, 7);
    scoped.scope = 1;
    x.AddFilter(scoped);
    x.AddFilter(Filter("hello", 100, 3));
    EXPECT_EQ(Usenet(x, "hello", 7).action, 1);  // the group's own filter
    EXPECT_EQ(Usenet(x, "hello", 8).action, 3);  // another group's filter is skipped
    EXPECT_EQ(Usenet(x, "hello", 0).action, 1);  // no group: scoped filters take part
    // The same for filters without index words, which come through the always list.
    MsgFiltersX mail(1);
    MsgFilter always = Filter("[0, *]", 900, 0);
    always.disabled = true;
    mail.AddFilter(always);
    AlwaysList list;
    mail.FillAlwaysList(list, 0);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(mail.RunMail(Mail("x"), 1, list, nullptr, nullptr).action, FilterDecision::kNoDecision);
}

TEST_F(FilterEngineTest, DeletingAFilterTakesItOutOfEveryWordList)
{
    MsgFiltersX x(0);
    // "hello & planet" is indexed under its longest word, "planet".
    const uint32_t a = x.AddFilter(Filter("hello & planet", 500, 0));
    const uint32_t b = x.AddFilter(Filter("hello", 100, 3));
    EXPECT_EQ(Bytes("WORDS.IDX").size(), 8u * 3);
    EXPECT_EQ(Usenet(x, "hello planet").action, 0);
    x.DeleteFilters({a, b}, BitSet(0, true));
    EXPECT_EQ(x.Count(), 1);
    EXPECT_EQ(Bytes("WORDS.IDX").size(), 8u * 2);
    EXPECT_EQ(Usenet(x, "hello planet").action, 3);
    // Deleting the last filter of a word empties its list, which leaves the index.
    x.DeleteFilters({b}, All(1));
    EXPECT_EQ(x.Count(), 0);
    EXPECT_EQ(Bytes("WORDS.IDX"), "");
    EXPECT_EQ(Bytes("FILTERS.IDX"), "");
    EXPECT_EQ(Usenet(x, "hello planet").action, FilterDecision::kNoDecision);
    // An id that is gone is skipped.
    x.DeleteFilters({a}, All(1));
    EXPECT_EQ(x.GetFilter(a).text, "INVALID FILTER");
    EXPECT_EQ(x.GetFilter(a).action, 2);
}

// Filter A's text names the first data block of filter B's text in its chain (a
// damaged text file). Changing A's text or deleting A, then adding filters, leaves B's
// text as it was.
TEST_F(FilterEngineTest, ADamagedTextChainNeverGivesAwayAnotherFiltersText)
{
    const std::string textA = "subject: " + std::string(900, 'a');
    const std::string textB = "subject: " + std::string(900, 'b');
    for (bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "A deleted" : "A's text changed");
        for (const char* name : {"FILTERS.IDX", "FILTERS.DAT", "WORDS.IDX", "WORDS.DAT"})
            std::filesystem::remove(Path(name));
        uint32_t a = 0, b = 0;
        {
            MsgFiltersX x(0);
            a = x.AddFilter(Filter(textA, 500, 3));
            b = x.AddFilter(Filter(textB, 400, 3));
        }
        uint32_t named = 0;
        {
            BlkFile file(Path("FILTERS.DAT"), kFilterTextBlockSize, false);
            std::vector<uint8_t> first(kFilterTextBlockSize), other(kFilterTextBlockSize);
            ASSERT_TRUE(file.ReadBlock(a, first.data()));
            ASSERT_TRUE(file.ReadBlock(b, other.data()));
            named = GetLE32(other.data() + 8);
            PutLE32(first.data() + 8 + 4, named);
            file.WriteBlock(a, first.data());
            file.Sync();
        }
        MsgFiltersX x(0);
        if (deleting) {
            x.DeleteFilters({a}, All(1));
        } else {
            MsgFilter change;
            change.text = "subject: short";
            x.ModifyFilters({a}, All(1), change, FC_TEXT);
        }
        for (char c : {'c', 'd', 'e'})
            x.AddFilter(Filter("subject: " + std::string(900, c), 100, 3));
        EXPECT_EQ(x.GetFilter(b).text, textB);
    }
}

TEST_F(FilterEngineTest, APriorityChangeRewritesTheFilterIndexOnly)
{
    MsgFiltersX x(0);
    const uint32_t id = x.AddFilter(Filter("subject: hello", 100, 3));
    const ino_t words = Inode("WORDS.IDX");
    const ino_t filters = Inode("FILTERS.IDX");
    MsgFilter change;
    change.priority = 700;
    x.ModifyFilters({id}, All(1), change, FC_PRIORITY);
    EXPECT_EQ(Inode("WORDS.IDX"), words);
    EXPECT_NE(Inode("FILTERS.IDX"), filters);
    EXPECT_EQ(ReadIndex("FILTERS.IDX").at(0).Priority(), 700);
    EXPECT_EQ(x.GetFilter(id).action, 3);
    // A new text moves the filter to its new words.
    change.text = "subject: goodbye";
    x.ModifyFilters({id}, All(1), change, FC_TEXT);
    EXPECT_NE(Inode("WORDS.IDX"), words);
    EXPECT_EQ(Usenet(x, "hello").action, FilterDecision::kNoDecision);
    EXPECT_EQ(Usenet(x, "goodbye").action, 3);
    EXPECT_EQ(x.GetFilter(id).text, "subject: goodbye");
}

// Runs keep each filter's expression read once; a changed text must never be judged
// by its earlier reading, whether the filter is found by its words or is always
// evaluated (and whether or not the run's always list was refreshed in between).
TEST_F(FilterEngineTest, AChangedTextIsNeverJudgedByItsEarlierReading)
{
    MsgFiltersX x(0);
    const uint32_t indexed = x.AddFilter(Filter("subject: alpha & !subject: beta", 500, 3));
    const uint32_t always = x.AddFilter(Filter("[5, *]", 100, 4));
    AlwaysList list;
    x.FillAlwaysList(list, 0);
    auto run = [&](const char* subject, uint32_t lines) {
        return x.RunUsenet(subject, "Jo", "alt.test", "<1@x>", lines, 0, list).action;
    };
    EXPECT_EQ(run("alpha gamma", 1), 3);
    EXPECT_EQ(run("alpha beta", 1), FilterDecision::kNoDecision);
    EXPECT_EQ(run("other", 10), 4);

    // The same index word, the opposite meaning.
    MsgFilter change;
    change.text = "subject: alpha & subject: beta";
    x.ModifyFilters({indexed}, All(1), change, FC_TEXT);
    EXPECT_EQ(run("alpha gamma", 1), FilterDecision::kNoDecision);
    EXPECT_EQ(run("alpha beta", 1), 3);

    change.text = "[50, *]";
    x.ModifyFilters({always}, All(1), change, FC_TEXT);
    x.RefreshAlwaysList(list);
    EXPECT_EQ(run("other", 10), FilterDecision::kNoDecision);
    EXPECT_EQ(run("other", 60), 4);
    // Changed back: the text read first applies again.
    change.text = "[5, *]";
    x.ModifyFilters({always}, All(1), change, FC_TEXT);
    x.RefreshAlwaysList(list);
    EXPECT_EQ(run("other", 10), 4);

    // A filter added after a delete (it may take the freed id): its own text decides.
    x.DeleteFilters({indexed}, All(1));
    x.AddFilter(Filter("subject: alpha & subject: delta", 500, 5));
    EXPECT_EQ(run("alpha beta", 1), FilterDecision::kNoDecision);
    EXPECT_EQ(run("alpha delta", 1), 5);
}

TEST_F(FilterEngineTest, ARenewalIsWrittenWhenTheRunEnds)
{
    const int32_t today = FilterToday();
    uint32_t id = 0;
    {
        MsgFiltersX x(0);
        MsgFilter f = Filter("hello", 100, 3);
        f.expires = true;
        f.renewOnHit = true;
        f.expiryDays = 30;
        id = x.AddFilter(f);
    }
    // Five days left.
    std::vector<FilterRec> records = ReadIndex("FILTERS.IDX");
    records.at(0).expiry = uint16_t((records[0].expiry & ~8191) | ((today + 5) & 8191));
    RewriteFilterIndex(0, records);
    const std::string before = Bytes("FILTERS.IDX");
    MsgFiltersX x(0);
    EXPECT_EQ(x.GetFilter(id).daysLeft, 5);
    EXPECT_EQ(Usenet(x, "hello").action, 3);
    EXPECT_EQ(x.GetFilter(id).daysLeft, 30);
    EXPECT_EQ(Bytes("FILTERS.IDX"), before);  // not yet written
    x.SaveIfDirty();
    EXPECT_EQ(ReadIndex("FILTERS.IDX").at(0).ExpiryDay(), uint32_t((today + 30) & 8191));
}

TEST_F(FilterEngineTest, OnlyFiltersExpiredByTheThirteenBitRuleAreDeleted)
{
    const int32_t today = FilterToday();
    std::vector<uint32_t> ids;
    {
        MsgFiltersX x(1);
        for (int i = 0; i < 4; ++i) {
            MsgFilter f = Filter("word" + std::to_string(i), 100, 3, 9);
            f.expires = true;
            f.expiryDays = 10;
            ids.push_back(x.AddFilter(f));
        }
    }
    // Expiry days: yesterday, today, in ten days, and 5000 days ago (which, kept in
    // 13 bits, reads as 3192 days ahead).
    const int32_t days[] = {today - 1, today, today + 10, today - 5000};
    std::vector<FilterRec> records = ReadIndex("MFILTERS.IDX");
    for (FilterRec& r : records) {
        const size_t i = size_t(std::find(ids.begin(), ids.end(), r.id) - ids.begin());
        r.expiry = uint16_t((r.expiry & ~8191) | (uint32_t(days[i]) & 8191));
    }
    RewriteFilterIndex(1, records);
    MsgFiltersX x(1);
    x.DeleteExpired(false);
    EXPECT_EQ(x.Count(), 4);
    x.DeleteExpired(true);
    EXPECT_EQ(x.Count(), 2);
    EXPECT_EQ(x.GetFilter(ids[0]).text, "INVALID FILTER");
    EXPECT_EQ(x.GetFilter(ids[1]).text, "INVALID FILTER");
    EXPECT_EQ(x.GetFilter(ids[2]).text, "word2");
    EXPECT_EQ(x.GetFilter(ids[3]).text, "word3");
}

namespace {

class NoWords : public FILTParser::Iterator {
public:
    void Word(const char*, bool) override {}
};

} // namespace

// A set whose word index is lost is rebuilt when it is loaded, and the rebuilt index
// misses no filter: every message's matches are exactly those of evaluating every
// filter, in the decision order.
TEST_F(FilterEngineTest, ALostWordIndexIsRebuiltWithTheSameCandidates)
{
    const int32_t today = FilterToday();
    std::vector<FilterRec> records;
    std::vector<std::string> texts;
    {
        FilterDatFile file(Path("MFILTERS.DAT"));
        for (int i = 0; i < 1000; ++i) {
            std::string text = "subject: w" + std::to_string(i % 300) + " | from: xyz" + std::to_string(i % 13) + "*";
            if (i % 50 == 0)
                text = "[2, " + std::to_string(i % 4) + "]";  // no index words: always evaluated
            else if (i % 7 == 0)
                text = "subject: w" + std::to_string(i % 300) + " & !from: xyz3*";
            NoWords none;
            const bool noIndexWords = FILTParser(FILTER_SET_MAIL, text).CollectWords(none);
            const uint32_t id = file.WriteText(0, text);
            records.push_back(FilterRec::FromMsgFilter(1, Filter(text, i % 40, 3 + i % 3, 5), id, today, noIndexWords));
            texts.push_back(text);
        }
        file.Sync();
    }
    RewriteFilterIndex(1, records);
    // The decision order by hand: priority down, action up, id up.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const FilterRec &ra = records[a], &rb = records[b];
        if (ra.Priority() != rb.Priority())
            return ra.Priority() > rb.Priority();
        if (ra.Action() != rb.Action())
            return ra.Action() < rb.Action();
        return ra.id < rb.id;
    });

    MsgFiltersX x(1);
    EXPECT_GT(Bytes("MWORDS.IDX").size(), 8u * 250);
    AlwaysList always;
    x.FillAlwaysList(always, 0);
    size_t matched = 0;
    for (int m = 0; m < 600; ++m) {
        const MsgFields fields = Mail("w" + std::to_string(m % 350) + " news w" + std::to_string(m * 7 % 310),
                                      "xyz" + std::to_string(m % 17) + "@example.com");
        std::vector<FilterMatch> matches;
        x.RunMail(fields, uint32_t(m % 5), always, &matches, nullptr);
        MailSearchTarget target(fields);
        target.TokenizeAll(nullptr);
        std::vector<std::string> expected;
        for (const size_t i : order)
            if (FILTParser(FILTER_SET_MAIL, texts[i]).Evaluate(target, uint32_t(m % 5)))
                expected.push_back(texts[i]);
        std::vector<std::string> got;
        for (const FilterMatch& match : matches)
            got.push_back(match.text);
        ASSERT_EQ(got, expected) << m;
        matched += got.size();
    }
    EXPECT_GT(matched, 600u);
}

// A filter whose words go beyond ASCII, listed in a word index of an older version that
// cut such words byte by byte: loading the set enters its words again, so the filter
// finds them; a second load has nothing to enter and leaves the index as it is.
TEST_F(FilterEngineTest, LoadingEntersWordsBeyondAsciiAnOlderIndexKeyedOtherwise)
{
    const struct {
        unsigned page;
        const char* filter;    // UTF-8
        const char* subject;   // UTF-8
        const char* oldPiece;  // in the page: a piece of the word the older version keyed
    } cases[] = {
        {65001, "привет", "ПРИВЕТ всем", "\xD0\x9F\xD1"},
        {1251, "чай", "Зелёный ЧАЙ", "\xE0\xE9"},  // Che was no letter there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        testsupport::ScopedAnsiCodePage page(c.page);
        for (const char* name : {"FILTERS.IDX", "FILTERS.DAT", "WORDS.IDX", "WORDS.DAT"})
            std::filesystem::remove(Path(name));
        const std::string subject = platform::Utf8ToAnsi(c.subject);
        uint32_t id = 0;
        {
            MsgFiltersX x(0);
            id = x.AddFilter(Filter(platform::Utf8ToAnsi(c.filter), 1, 3));
            EXPECT_EQ(Usenet(x, subject).action, 3);
        }
        {
            BlkFile lists(Path("WORDS.DAT"), kWordListBlockSize, false);
            FilterIdList list;
            list.Add(id);
            WordRec w;
            w.block = list.Save(lists, 0);
            w.key = WordKey(c.oldPiece, false);
            lists.Sync();
            RewriteWordIndex(0, {w});
        }
        {
            MsgFiltersX x(0);
            EXPECT_EQ(Usenet(x, subject).action, 3);
        }
        const ino_t index = Inode("WORDS.IDX");
        MsgFiltersX again(0);
        EXPECT_EQ(Usenet(again, subject).action, 3);
        EXPECT_EQ(Inode("WORDS.IDX"), index);
    }
}

TEST_F(FilterEngineTest, AFullWordListRefusesTheFilterAndChangesNoFile)
{
    // A word whose list already holds the most ids a list may hold.
    {
        BlkFile lists(Path("WORDS.DAT"), kWordListBlockSize, false);
        FilterIdList list;
        for (uint32_t id = 0; id < kMaxFiltersPerWord; ++id)
            list.Add(1000 + id);
        WordRec w;
        w.block = list.Save(lists, 0);
        w.key = WordKey("spam", false);
        lists.Sync();
        RewriteWordIndex(0, {w});
    }
    MsgFiltersX x(0);
    const uint32_t kept = x.AddFilter(Filter("other", 1, 3));
    const char* names[] = {"FILTERS.IDX", "FILTERS.DAT", "WORDS.IDX", "WORDS.DAT"};
    std::vector<std::string> before;
    for (const char* name : names)
        before.push_back(Bytes(name));
    try {
        x.AddFilter(Filter("spam & !cheap", 1, 0));
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), kFilterWordLimitCode);
    }
    MsgFilter change;
    change.text = "subject: spam";
    EXPECT_THROW(x.ModifyFilters({kept}, All(1), change, FC_TEXT), XError);
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_TRUE(Bytes(names[i]) == before[i]) << names[i];
    EXPECT_FALSE(std::filesystem::exists(Path("FILTIDX.TMP")));
    EXPECT_FALSE(std::filesystem::exists(Path("WORDSIDX.TMP")));
    EXPECT_EQ(x.Count(), 1);
    EXPECT_EQ(x.GetFilter(kept).text, "other");
}

// Filters added together are committed once, read back from the files by a new set,
// and a full word list in the middle keeps the filters before it.
TEST_F(FilterEngineTest, FiltersAddedTogetherAreCommittedOnce)
{
    std::vector<uint32_t> ids;
    {
        MsgFiltersX x(0);
        const int commits = x.CommitCount();
        ids = x.AddFilters({Filter("subject: alpha", 100, 3), Filter("beta & gamma", 200, 4), Filter("[1, 5]", 50, 2)});
        EXPECT_EQ(x.CommitCount(), commits + 1);
        ASSERT_EQ(ids.size(), 3u);
        EXPECT_EQ(x.AddFilters({}), std::vector<uint32_t>{});
        EXPECT_EQ(x.CommitCount(), commits + 1);
    }
    MsgFiltersX again(0);
    EXPECT_EQ(again.Count(), 3);
    EXPECT_EQ(again.GetFilter(ids[1]).text, "beta & gamma");
    EXPECT_EQ(again.GetFilter(ids[1]).priority, 200);
    EXPECT_EQ(Usenet(again, "alpha").action, 3);
    EXPECT_EQ(Usenet(again, "beta gamma").action, 4);

    // A word list full after the first filter of a batch: that one stays.
    {
        BlkFile lists(Path("WORDS.DAT"), kWordListBlockSize, false);
        FilterIdList list;
        for (uint32_t id = 0; id < kMaxFiltersPerWord - 1; ++id)
            list.Add(1000 + id);
        WordRec w;
        w.block = list.Save(lists, 0);
        w.key = WordKey("spam", false);
        lists.Sync();
        RewriteWordIndex(0, {w});
    }
    std::filesystem::remove(Path("FILTERS.IDX"));
    std::filesystem::remove(Path("FILTERS.DAT"));
    {
        MsgFiltersX x(0);
        EXPECT_THROW(x.AddFilters({Filter("spam", 1, 0), Filter("spam & eggs", 1, 0), Filter("other", 1, 3)}),
                     XError);
        EXPECT_EQ(x.Count(), 1);
    }
    MsgFiltersX reread(0);
    EXPECT_EQ(reread.Count(), 1);
    EXPECT_EQ(Usenet(reread, "spam").action, 0);
}

TEST_F(FilterEngineTest, FoldersTakeTheirBoundFiltersWithThem)
{
    MsgFiltersX news(0), mail(1);
    MsgFilter scoped = Filter("a", 1, 0, 12);
    scoped.scope = 1;
    news.AddFilter(scoped);
    news.AddFilter(Filter("b", 1, 3, 12));  // not scoped: only remembers the folder
    mail.AddFilter(Filter("c", 1, 3, 12));  // files into the folder
    mail.AddFilter(Filter("d", 1, 0, 12));  // kills: the folder is no destination
    mail.AddFilter(Filter("e", 1, 3, 13));
    news.DeleteFiltersOfFolder(12);
    mail.DeleteFiltersOfFolder(12);
    EXPECT_EQ(news.Count(), 1);
    EXPECT_EQ(mail.Count(), 2);
}

TEST_F(FilterEngineTest, FindNextSearchesTheListedTextsInOrder)
{
    MsgFiltersX x(0);
    const MsgFilterIndex index = {x.AddFilter(Filter("subject: Apple", 1, 0)), x.AddFilter(Filter("pear", 1, 0)),
                                  x.AddFilter(Filter("author: apple*", 1, 0))};
    EXPECT_EQ(x.FindNext("APPLE", index, 0, nullptr), 0);
    EXPECT_EQ(x.FindNext("apple", index, 1, nullptr), 2);
    EXPECT_EQ(x.FindNext("plum", index, 0, nullptr), -1);
    int asked = 0;
    EXPECT_EQ(x.FindNext("apple", index, 1, [&] { return ++asked == 2; }), -1);
}

namespace {

class CountingView : public View {
public:
    void OnDocChange(int32_t hint, int32_t, intptr_t) override { hints.push_back(hint); }
    std::vector<int32_t> hints;
};

} // namespace

TEST_F(FilterEngineTest, TheDocumentTellsItsViewsOfEveryCommit)
{
    CountingView view;
    auto* doc = dynamic_cast<MsgFilters*>(view.Attach(MsgFiltersKey(1)));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetType(), 1);
    EXPECT_FALSE(doc->IsFull());
    const uint32_t id = doc->X().AddFilter(Filter("hello", 1, 3));
    doc->X().DeleteFilters({id}, All(1));
    EXPECT_EQ(view.hints, (std::vector<int32_t>{MsgFilters::kChangeCommitted, MsgFilters::kChangeCommitted}));
    // A renewal alone is no commit.
    Usenet(doc->X(), "hello");
    EXPECT_EQ(view.hints.size(), 2u);
}

// A run on another thread never sees a filter half changed, and once the change is
// committed it no longer matches the filter that was switched off.
TEST_F(FilterEngineTest, ARunOnAnotherThreadSeesACommittedChange)
{
    MsgFiltersX x(0);
    const uint32_t id = x.AddFilter(Filter("hello", 1, 3));
    std::atomic<bool> disabled{false};
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    std::atomic<int> lateMatches{0};
    std::thread worker([&] {
        const AlwaysList always;
        while (!stop) {
            const bool after = disabled.load();
            const FilterDecision d = x.RunUsenet("hello", "a", "b", "<c>", 1, 0, always);
            if (after && d.action != FilterDecision::kNoDecision)
                ++lateMatches;
            ++runs;
        }
    });
    auto waitForRuns = [&](int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (runs < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    waitForRuns(20);
    MsgFilter off;
    off.disabled = true;
    x.ModifyFilters({id}, All(1), off, FC_DISABLED);
    disabled = true;
    const int atChange = runs;
    waitForRuns(atChange + 20);
    stop = true;
    worker.join();
    EXPECT_GE(runs, atChange + 20);
    EXPECT_EQ(lateMatches, 0);
}

// A process killed at any moment of adding filters in batches leaves the set as it
// was before a batch or after it, never a part of one: the next process loads it,
// finds every committed filter through the word index and adds more.
TEST_F(FilterEngineTest, AKillWhileAddingBatchesLeavesWholeBatches)
{
    constexpr int kBatch = 5;
    constexpr int kRounds = 25;
    const auto text = [](int n) { return "subject: w" + std::to_string(n); };
    // A kill loses nothing the system already has: flushing to the disk would only
    // slow the rounds down.
    struct NoFlush {
        const bool flush = GetParamBool(PRM_Misc_FlushFileBuffers);
        NoFlush() { SetParamBool(PRM_Misc_FlushFileBuffers, false); }
        ~NoFlush() { SetParamBool(PRM_Misc_FlushFileBuffers, flush); }
    } noFlush;
    std::mt19937 random(29);
    int committed = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            MsgFiltersX x(FILTER_SET_USENET);
            const char word = 'b';
            if (write(ready[1], &word, 1) != 1)
                _exit(2);
            for (int n = x.Count();; n += kBatch) {
                std::vector<MsgFilter> batch;
                for (int i = 0; i < kBatch; ++i)
                    batch.push_back(Filter(text(n + i), 1, 3));
                x.AddFilters(batch);
            }
        }
        close(ready[1]);
        char word = 0;
        ASSERT_EQ(read(ready[0], &word, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // What a start does before the set is opened.
        RemoveStaleTransactionFiles();

        MsgFiltersX x(FILTER_SET_USENET);
        const int count = x.Count();
        ASSERT_EQ(count % kBatch, 0) << count;
        ASSERT_GE(count, committed);
        for (int n = 0; n < count; ++n)
            ASSERT_EQ(Usenet(x, "w" + std::to_string(n)).action, 3) << n;
        EXPECT_EQ(Usenet(x, "w" + std::to_string(count)).action, FilterDecision::kNoDecision);
        committed = count;
    }
    // The set the kills left still takes a batch whole.
    MsgFiltersX x(FILTER_SET_USENET);
    x.AddFilters({Filter(text(committed), 1, 4), Filter(text(committed + 1), 1, 4)});
    MsgFiltersX reread(FILTER_SET_USENET);
    EXPECT_EQ(reread.Count(), committed + 2);
    EXPECT_EQ(Usenet(reread, "w" + std::to_string(committed + 1)).action, 4);
}
