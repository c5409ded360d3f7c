// Threads built from the hashes of the index records, their layout and marks, and
// every sort order over a large row array checked against a reference comparator.
#include "articles/sort/ArticleSorters.h"
#include "articles/data/RowSets.h"
#include "articles/headers/SubjectKey.h"
#include "base/Hash.h"
#include "content/MsgHeader.h"
#include "content/ReplyPrefixes.h"
#include "platform/CodePage.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace articlesorterstest {

struct Message {
    Message(std::string id = "", std::string subj = "topic", int32_t when = 1000, std::string references = "")
        : msgId(std::move(id)), subject(std::move(subj)), date(when), refs(std::move(references))
    {
    }
    std::string msgId;
    std::string subject;
    int32_t date;
    std::string refs;  // a raw References header
    std::string author = "Someone <s@x>";
    int32_t size = 10;
    int mark = 0;
    bool unread = false;
    int retrieval = 0;
    bool body = true;
    uint32_t deleted = 0;  // the lead block's time
};

// Row arrays of messages, with their stored heads served from memory: the store block
// of row r is r.
class Folder : public RowHeaderReader {
public:
    explicit Folder(std::vector<Message> messages) : messages(std::move(messages)) { Reset(); }

    void Reset()
    {
        rows.assign(messages.size() + 1, ArticleRec{});
        for (size_t i = 0; i < messages.size(); ++i) {
            const Message& m = messages[i];
            ArticleRec& rec = rows[i + 1];
            rec.Init();
            rec.SetStoreBlock(uint32_t(i + 1));
            rec.SetMsgIdHash(HashStringPrime(m.msgId.c_str()));
            std::string subject = m.subject;
            ComputeSubjectKey(subject, rec);
            rec.SetRefsFromHeader(m.refs);
            rec.SetDate(m.date);
            rec.SetSize(m.size);
            rec.SetStatus(m.body ? 1 : 0);
            rec.SetListBit(liststate::UnreadShown, m.unread && m.mark != 2 && m.retrieval == 0);
            liststate::SetMark(rec, m.mark);
            liststate::SetRetrievalMark(rec, m.retrieval);
        }
        indexes.resize(rows.size());
        std::iota(indexes.begin(), indexes.end(), 0u);
    }

    bool ReadRowHead(const ArticleRec& record, MsgHeader& header, MsgLead& lead) override
    {
        ++reads;
        const Message& m = messages.at(record.GetStoreBlock() - 1);
        std::istringstream in(m.subject + "\t" + m.author + "\t" + m.msgId + "\t" + m.refs + "\t0\t\r\n");
        lead.time = m.deleted;
        return header.ReadShort(in, 0);
    }

    // Threads the rows by the order; the mark map is filled from the messages' marks.
    void Thread(int32_t code)
    {
        TriStateRowMap marks;
        for (size_t i = 0; i < messages.size(); ++i)
            marks.Set(int(i), messages[i].mark);
        ThreadingRun(rows.data(), indexes.data(), uint32_t(rows.size()), this).Run(SortOrder(code), &marks);
        markMap = marks;
    }

    // The display order as message ids, and one row's values by message id.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> ids;
        for (size_t p = 1; p < indexes.size(); ++p)
            ids.push_back(messages[indexes[p] - 1].msgId);
        return ids;
    }
    const ArticleRec& Row(const std::string& id) const
    {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].msgId == id)
                return rows[i + 1];
        throw std::out_of_range(id);
    }

    std::vector<Message> messages;
    std::vector<ArticleRec> rows;
    std::vector<uint32_t> indexes;
    TriStateRowMap markMap;
    int reads = 0;
};

using Ids = std::vector<std::string>;

class ThreadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_newSubject = GetParamInt(PRM_Browser_NewSubjectStartsNewThread);
        m_subjectThreading = GetParamInt(PRM_Browser_SubjectThreading);
        m_fullAddress = GetParamInt(PRM_Article_ShowFullAddress);
        SetParamInt(PRM_Browser_NewSubjectStartsNewThread, 1);
        SetParamInt(PRM_Browser_SubjectThreading, 1);
        SetParamInt(PRM_Article_ShowFullAddress, 0);
    }
    void TearDown() override
    {
        SetParamInt(PRM_Browser_NewSubjectStartsNewThread, m_newSubject);
        SetParamInt(PRM_Browser_SubjectThreading, m_subjectThreading);
        SetParamInt(PRM_Article_ShowFullAddress, m_fullAddress);
    }
    int32_t m_newSubject = 1, m_subjectThreading = 1, m_fullAddress = 0;
};

bool IsRoot(const ArticleRec& rec) { return rec.HasListBit(liststate::ThreadRoot); }
bool IsEnd(const ArticleRec& rec) { return rec.HasListBit(liststate::ThreadEnd); }

TEST_F(ThreadingTest, RepliesHangBelowTheirParentsAndAChangedSubjectStartsAThread)
{
    Folder folder({{"<c>", "Re: topic", 300, "<a> <b>"}, {"<a>", "topic", 100}, {"<b>", "Re: topic", 200, "<a>"},
                   {"<z>", "other", 50}});
    folder.Thread(60);
    EXPECT_EQ(folder.Order(), (Ids{"<z>", "<a>", "<b>", "<c>"}));
    EXPECT_EQ(folder.Row("<a>").GetDepth(), 0);
    EXPECT_EQ(folder.Row("<b>").GetDepth(), 1);
    EXPECT_EQ(folder.Row("<c>").GetDepth(), 2);
    EXPECT_TRUE(IsRoot(folder.Row("<a>")));
    EXPECT_FALSE(IsRoot(folder.Row("<b>")));
    // A thread of one row carries both marks; the last row ends its thread.
    EXPECT_TRUE(IsRoot(folder.Row("<z>")) && IsEnd(folder.Row("<z>")));
    EXPECT_FALSE(IsEnd(folder.Row("<b>")));
    EXPECT_TRUE(IsEnd(folder.Row("<c>")));
    // <c> has more than one reference, but its parent hash hit: nothing was read.
    EXPECT_EQ(folder.reads, 0);

    folder.messages[0].subject = "new topic";
    folder.Reset();
    folder.Thread(60);
    EXPECT_EQ(folder.Order(), (Ids{"<z>", "<a>", "<b>", "<c>"}));
    EXPECT_TRUE(IsRoot(folder.Row("<c>")));
    EXPECT_EQ(folder.Row("<c>").GetDepth(), 0);
    EXPECT_TRUE(IsEnd(folder.Row("<b>")));

    // Without the parameter the subject change does not matter.
    SetParamInt(PRM_Browser_NewSubjectStartsNewThread, 0);
    folder.Reset();
    folder.Thread(60);
    EXPECT_EQ(folder.Row("<c>").GetDepth(), 2);
}

TEST_F(ThreadingTest, ReferencesThatWouldCloseALoopArePassedOver)
{
    // A is older and taken first: it hangs below B; B's only reference would close
    // a loop, so B becomes the root.
    Folder folder({{"<a>", "topic", 100, "<b>"}, {"<b>", "topic", 200, "<a>"}, {"<s>", "self", 300, "<s>"}});
    folder.Thread(60);
    EXPECT_EQ(folder.Order(), (Ids{"<b>", "<a>", "<s>"}));
    EXPECT_TRUE(IsRoot(folder.Row("<b>")));
    EXPECT_EQ(folder.Row("<a>").GetDepth(), 1);
    EXPECT_TRUE(IsRoot(folder.Row("<s>")));
}

TEST_F(ThreadingTest, AnOlderReferenceStandsInForAMissingParent)
{
    Folder folder({{"<a>", "topic", 100}, {"<x>", "Re: topic", 300, "<a> <missing>"}, {"<y>", "topic", 200}});
    SetParamInt(PRM_Browser_SubjectThreading, 0);
    folder.Thread(60);
    EXPECT_EQ(folder.Order(), (Ids{"<a>", "<x>", "<y>"}));
    EXPECT_EQ(folder.Row("<x>").GetDepth(), 1);
    EXPECT_EQ(folder.reads, 1);  // the stored head, read once for the older reference
}

TEST_F(ThreadingTest, RootsOfOneSubjectJoinTheEarliestBetweenItsRepliesByDate)
{
    Folder folder({{"<a>", "topic", 100}, {"<r1>", "Re: topic", 150, "<a>"}, {"<r2>", "Re: topic", 300, "<a>"},
                   {"<b>", "topic", 200}, {"<c>", "other", 250}});
    folder.Thread(60);
    EXPECT_EQ(folder.Order(), (Ids{"<a>", "<r1>", "<b>", "<r2>", "<c>"}));
    EXPECT_EQ(folder.Row("<b>").GetDepth(), 1);
    EXPECT_FALSE(IsRoot(folder.Row("<b>")));

    SetParamInt(PRM_Browser_SubjectThreading, 0);
    folder.Reset();
    folder.Thread(60);
    EXPECT_EQ(folder.Order(), (Ids{"<a>", "<r1>", "<r2>", "<b>", "<c>"}));
    EXPECT_TRUE(IsRoot(folder.Row("<b>")));
}

TEST_F(ThreadingTest, AWatchedReplyWatchesItsThreadButNotAnIgnoredRow)
{
    // root ← first (laid out before the watched one), root ← watched ← ignored
    Folder folder({{"<root>", "topic", 100},
                   {"<first>", "Re: topic", 200, "<root>"},
                   {"<watched>", "Re: topic", 300, "<root>"},
                   {"<ignored>", "Re: topic", 400, "<watched>"},
                   {"<other>", "other", 500}});
    folder.messages[2].mark = 1;
    folder.messages[3].mark = 2;
    folder.messages[3].retrieval = 2;
    folder.messages[3].body = false;
    folder.messages[1].retrieval = 1;
    folder.messages[1].body = false;
    folder.Reset();
    folder.Thread(60);
    EXPECT_EQ(folder.Order(), (Ids{"<root>", "<first>", "<watched>", "<ignored>", "<other>"}));
    EXPECT_EQ(liststate::GetMark(folder.Row("<root>")), 1);
    EXPECT_EQ(liststate::GetMark(folder.Row("<first>")), 1);
    EXPECT_EQ(liststate::GetMark(folder.Row("<ignored>")), 2);
    EXPECT_EQ(liststate::GetMark(folder.Row("<other>")), 0);
    EXPECT_EQ(liststate::GetRetrievalMark(folder.Row("<ignored>")), 0);
    EXPECT_EQ(liststate::GetRetrievalMark(folder.Row("<first>")), 1);
    // The mark map follows the display order.
    EXPECT_EQ(folder.markMap.Get(0), 1);
    EXPECT_EQ(folder.markMap.Get(1), 1);
    EXPECT_EQ(folder.markMap.Get(2), 1);
    EXPECT_EQ(folder.markMap.Get(3), 2);
    EXPECT_EQ(folder.markMap.Get(4), 0);

    // An ignored ancestor passes nothing up.
    folder.messages[1].mark = 0;
    folder.messages[2].mark = 2;
    folder.messages[3].mark = 1;
    folder.Reset();
    folder.Thread(60);
    EXPECT_EQ(liststate::GetMark(folder.Row("<root>")), 0);
    EXPECT_EQ(liststate::GetMark(folder.Row("<watched>")), 2);
    EXPECT_EQ(liststate::GetMark(folder.Row("<ignored>")), 2);  // inherits the ignore
}

// Reply chains deeper than the depth cap, in either date direction, thread on a
// thread with the default stack.
TEST_F(ThreadingTest, ADeepReplyChainThreadsWithoutRecursion)
{
    SetParamInt(PRM_Browser_SubjectThreading, 0);
    const int n = 200000;
    for (bool reversed : {false, true}) {
        std::vector<Message> chain(n);
        for (int i = 0; i < n; ++i) {
            chain[size_t(i)].msgId = "<m" + std::to_string(i) + ">";
            chain[size_t(i)].date = reversed ? n - i : i + 1;
            if (i > 0)
                chain[size_t(i)].refs = "<m" + std::to_string(i - 1) + ">";
        }
        Folder folder(std::move(chain));
        std::thread worker([&] { folder.Thread(60); });
        worker.join();
        for (int p = 1; p <= n; ++p)
            ASSERT_EQ(folder.indexes[size_t(p)], uint32_t(p)) << p;
        EXPECT_EQ(folder.rows[1].GetDepth(), 0);
        EXPECT_EQ(folder.rows[64].GetDepth(), 63);  // the record's own cap
        EXPECT_EQ(folder.rows[size_t(n)].GetDepth(), 63);
        EXPECT_TRUE(IsEnd(folder.rows[size_t(n)]));
        EXPECT_FALSE(IsEnd(folder.rows[1000]));
    }
}

TEST_F(ThreadingTest, DescendingThreadsByNewestRowOrByRoot)
{
    Folder folder({{"<a>", "one", 100}, {"<a1>", "Re: one", 900, "<a>"}, {"<b>", "two", 200}, {"<c>", "three", 300}});
    folder.Thread(13);  // descending, by newest row
    EXPECT_EQ(folder.Order(), (Ids{"<a>", "<a1>", "<c>", "<b>"}));
    folder.Reset();
    folder.Thread(57);  // descending, by root
    EXPECT_EQ(folder.Order(), (Ids{"<c>", "<b>", "<a>", "<a1>"}));
}

// --- Every order on a large folder against a reference comparator ---

struct RefKeys {
    uint32_t status;
    uint32_t size;
    std::string subject, author;
    int32_t deleted;
    int32_t date;
};

RefKeys Keys(const Message& m)
{
    RefKeys k;
    k.status = (m.unread && m.mark != 2 && m.retrieval == 0 ? 0 : 0x100) +
               (m.mark == 0 ? 0x10 : m.mark == 2 ? 0x20 : 0) + (m.body ? 0 : m.retrieval ? 1 : 2);
    k.size = uint32_t(m.size);
    k.subject = m.subject.rfind("Re: ", 0) == 0 ? m.subject.substr(4) : m.subject;
    for (char& c : k.subject)
        c = char(tolower(static_cast<unsigned char>(c)));
    k.author = m.author.substr(0, m.author.find(" <"));
    for (char& c : k.author)
        c = char(tolower(static_cast<unsigned char>(c)));
    k.deleted = int32_t(m.deleted);
    k.date = m.date;
    return k;
}

// -1, 0 or 1 for the key of the order, then the date.
int CompareKeys(SortKey key, const RefKeys& a, const RefKeys& b)
{
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : y < x ? 1 : 0; };
    int c = 0;
    switch (key) {
    case SortKey::Status: c = cmp(a.status, b.status); break;
    case SortKey::Size: c = cmp(a.size, b.size); break;
    case SortKey::Subject: c = cmp(a.subject, b.subject); break;
    case SortKey::Author: c = cmp(a.author, b.author); break;
    case SortKey::DateDel: c = cmp(a.deleted, b.deleted); break;
    default: break;
    }
    return c;
}

std::vector<Message> RandomFolder(int n, uint32_t seed)
{
    std::mt19937 random(seed);
    const char* subjects[] = {"Alpha", "beta", "Gamma ray", "delta", "\xE9t\xE9", "zeta", ""};
    const char* authors[] = {"Ann <a@x>", "bob <b@x>", "Carl Smith <c@x>", "dora <d@x>", "Eve <e@x>"};
    std::vector<Message> messages(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Message& m = messages[size_t(i)];
        m.msgId = "<" + std::to_string(i) + "@x>";
        m.date = int32_t(random() % 5000);  // many equal dates: ties in any order
        m.subject = subjects[random() % 7];
        if (i > 0 && random() % 2) {
            int parent = int(random() % uint32_t(i));
            m.refs = "<" + std::to_string(parent) + "@x>";
            const std::string& base = messages[size_t(parent)].subject;
            m.subject = base.rfind("Re: ", 0) == 0 ? base : "Re: " + base;
        }
        m.author = authors[random() % 5];
        m.size = int32_t(random() % 40);
        m.mark = int(random() % 3);
        m.unread = random() % 2;
        m.body = random() % 2;
        m.retrieval = m.body ? 0 : int(random() % 4);
        m.deleted = random() % 4 * 1000;
    }
    return messages;
}

TEST_F(ThreadingTest, EveryOrderAgreesWithAReferenceComparator)
{
    const int n = 10000;
    Folder folder(RandomFolder(n, 99));
    std::vector<RefKeys> keys;
    for (const Message& m : folder.messages)
        keys.push_back(Keys(m));

    int orders = 0;
    for (int code = 0; code < 64; ++code) {
        SortOrder order(code);
        if (order.GetCode() != code)
            continue;
        ++orders;
        folder.Reset();
        int sign = order.IsAscending() == 1 ? 1 : -1;
        if (!order.IsThreaded()) {
            std::unique_ptr<AlistSorter> sorter =
                MakeFlatSorter(&folder, folder.rows.data(), uint32_t(folder.rows.size()), order);
            SortRowIndexes(folder.indexes.data(), uint32_t(folder.indexes.size()), *sorter, sign > 0);
            for (int p = 2; p <= n; ++p) {
                const RefKeys& a = keys[folder.indexes[size_t(p - 1)] - 1];
                const RefKeys& b = keys[folder.indexes[size_t(p)] - 1];
                int c = CompareKeys(order.GetKey(), a, b);
                // Status ranks always rise; the direction turns the dates over.
                if (order.GetKey() != SortKey::Status)
                    c *= sign;
                if (c == 0)
                    c = sign * (a.date < b.date ? -1 : a.date > b.date ? 1 : 0);
                ASSERT_LE(c, 0) << "code " << code << " at " << p << ": " << a.subject << "|" << b.subject << "|"
                                << a.author << "|" << b.author << " " << a.date << " " << b.date;
            }
            continue;
        }

        folder.Thread(code);
        // The threads as laid out: the root, then its rows with their depths.
        struct ThreadRef {
            uint32_t root;
            std::vector<uint32_t> rows;  // display order
        };
        std::vector<ThreadRef> threads;
        for (int p = 1; p <= n; ++p) {
            uint32_t row = folder.indexes[size_t(p)];
            if (IsRoot(folder.rows[row]))
                threads.push_back({row, {}});
            ASSERT_FALSE(threads.empty());
            threads.back().rows.push_back(row);
        }
        auto threadKey = [&](const ThreadRef& t, RefKeys& k, int32_t& threadDate) {
            k = keys[t.root - 1];
            threadDate = k.date;
            int32_t newest = k.date;
            uint32_t largest = 0;
            for (uint32_t row : t.rows) {
                newest = std::max(newest, keys[row - 1].date);
                largest = std::max(largest, keys[row - 1].size);
            }
            if (order.ThreadsByNewest())
                threadDate = newest;
            k.size = largest;
            // The thread's status rank from the rows after their replies (post-order,
            // rebuilt from the laid-out depths).
            std::vector<int> depth;
            for (uint32_t row : t.rows)
                depth.push_back(folder.rows[row].GetDepth());
            std::vector<uint32_t> post;
            std::function<size_t(size_t)> walk = [&](size_t i) {
                size_t j = i + 1;
                while (j < t.rows.size() && depth[j] > depth[i])
                    j = walk(j);
                post.push_back(t.rows[i]);
                return j;
            };
            walk(0);
            int mark = 0;
            bool unread = false;
            for (uint32_t row : post) {
                const Message& m = folder.messages[row - 1];
                if (m.mark == 1)
                    mark = 1;
                else if (m.mark == 2 && mark == 0)
                    mark = 2;
                if (m.unread && m.mark != 2 && m.retrieval == 0 && mark != 2)
                    unread = true;
            }
            k.status = (unread ? 0 : 16) + (mark == 1 ? 0 : mark == 2 ? 2 : 1);
        };
        for (size_t t = 1; t < threads.size(); ++t) {
            RefKeys a, b;
            int32_t da = 0, db = 0;
            threadKey(threads[t - 1], a, da);
            threadKey(threads[t], b, db);
            int c = CompareKeys(order.GetKey(), a, b);
            if (order.GetKey() != SortKey::Status)
                c *= sign;
            if (c == 0) {
                // DateDel falls back to the root's date, the others to the thread date.
                int32_t ta = order.GetKey() == SortKey::DateDel ? a.date : da;
                int32_t tb = order.GetKey() == SortKey::DateDel ? b.date : db;
                c = sign * (ta < tb ? -1 : ta > tb ? 1 : 0);
            }
            ASSERT_LE(c, 0) << "code " << code << " thread " << t;
        }
        // Depths are capped by the record; below that every depth is one more than its
        // parent's, and replies of one parent rise by date.
        for (const ThreadRef& t : threads)
            for (size_t i = 1; i < t.rows.size(); ++i)
                ASSERT_LE(folder.rows[t.rows[i]].GetDepth(), folder.rows[t.rows[i - 1]].GetDepth() + 1);
    }
    EXPECT_EQ(orders, 32);
}

// --- Text orders from kept keys against the comparator that folds on each comparison ---

// Subjects and authors with ties, case, reply prefixes, encoded words (kept as they
// stand: the key is the stored text), long common beginnings and bytes above 0x7F.
std::vector<Message> TextFolder(int n, uint32_t seed)
{
    std::mt19937 random(seed);
    const char* subjects[] = {"Alpha", "alpha", "ALPHA beta", "Re: alpha", "RE: Alpha", "Re: Re: alpha", "re:alpha",
                              "=?iso-8859-1?q?caf=E9?=", "=?ISO-8859-1?Q?Caf=E9?=", "caf\xE9", "Caf\xC9",
                              "Subject number 1", "Subject number 10", "subject number 1", "Subject numbe",
                              "Subject", "", "Re: ", "\xE9t\xE9", "zeta"};
    const char* authors[] = {"Ann <a@x>", "ann <a@y>", "\"Bob B\" <b@x>", "bob b <b@z>", "c@x",
                             "=?utf-8?q?Dora?= <d@x>", "Eve Long-Name Person <e@x>", "Eve Long-Name <e@y>", ""};
    std::vector<Message> messages(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Message& m = messages[size_t(i)];
        m.msgId = "<" + std::to_string(i) + "@t>";
        m.date = int32_t(random() % 50);  // many ties of key and date
        m.subject = subjects[random() % (sizeof subjects / sizeof *subjects)];
        m.author = authors[random() % (sizeof authors / sizeof *authors)];
    }
    return messages;
}

// The order the comparator of the sorter without kept keys gives, ties by row.
std::vector<uint32_t> OldOrder(Folder& folder, const SortOrder& order)
{
    std::unique_ptr<AlistSorter> plain = MakeFlatSorter(&folder, folder.rows.data(), uint32_t(folder.rows.size()), order);
    std::vector<uint32_t> rows(folder.rows.size() - 1);
    std::iota(rows.begin(), rows.end(), 1u);
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return plain->Less(a, b); });
    if (order.IsAscending() != 1)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<uint32_t> SortedRows(Folder& folder, const SortOrder& order, SortKeyCache* cache)
{
    folder.Reset();
    std::unique_ptr<AlistSorter> sorter =
        MakeFlatSorter(&folder, folder.rows.data(), uint32_t(folder.rows.size()), order, cache);
    SortRowIndexes(folder.indexes.data(), uint32_t(folder.indexes.size()), *sorter, order.IsAscending() == 1);
    return std::vector<uint32_t>(folder.indexes.begin() + 1, folder.indexes.end());
}

TEST_F(ThreadingTest, TextOrdersFromKeptKeysMatchTheFoldingComparator)
{
    const int n = 3000;
    Folder folder(TextFolder(n, 5));
    // The subject order of the comparator, folded on each comparison, as plain text.
    auto folded = [&](uint32_t row) {
        // Folded as the page folds a whole text (under UTF-8 by characters, a text
        // that is no UTF-8 as Windows-1252).
        return platform::CodePage::Active().Lower(SkipReplyPrefixes(folder.messages[row - 1].subject.c_str()));
    };
    for (bool fullAddress : {false, true}) {
        SetParamInt(PRM_Article_ShowFullAddress, fullAddress);
        SortKeyCache cache;
        for (int code : {49, 50, 58, 59}) {  // subject and author, up and down
            SortOrder order(code);
            ASSERT_FALSE(order.IsThreaded());
            std::vector<uint32_t> expected = OldOrder(folder, order);
            EXPECT_EQ(SortedRows(folder, order, nullptr), expected) << code;
            folder.reads = 0;
            EXPECT_EQ(SortedRows(folder, order, &cache), expected) << code;
            // The second sort of the kind reads no stored head.
            folder.reads = 0;
            EXPECT_EQ(SortedRows(folder, order, &cache), expected) << code;
            EXPECT_EQ(folder.reads, 0) << code;
            if (order.GetKey() == SortKey::Subject) {
                for (size_t p = 1; p < expected.size(); ++p) {
                    uint32_t a = expected[p - 1], b = expected[p];
                    std::string ka = folded(a), kb = folded(b);
                    int c = ka < kb ? -1 : kb < ka ? 1 : 0;
                    if (c == 0)
                        c = folder.rows[a].GetDate() < folder.rows[b].GetDate() ? -1
                            : folder.rows[a].GetDate() > folder.rows[b].GetDate() ? 1 : 0;
                    ASSERT_LE(c * (order.IsAscending() == 1 ? 1 : -1), 0) << p << ": " << ka << " | " << kb;
                }
            }
        }
    }
}

// A large block, whose keys share long beginnings and tie often, comes out in the
// comparator's order, ties of text and date by row, both ways.
TEST_F(ThreadingTest, ALargeTextOrderKeepsTheComparatorsOrder)
{
    Folder folder(TextFolder(70000, 9));
    for (int code : {49, 58, 50}) {
        SortOrder order(code);
        EXPECT_EQ(SortedRows(folder, order, nullptr), OldOrder(folder, order)) << code;
    }
}

TEST_F(ThreadingTest, AKeptKeyFollowsItsStoredMessage)
{
    Folder folder({Message("<a>", "Beta", 10), Message("<b>", "alpha", 20), Message("<c>", "Gamma", 30)});
    SortKeyCache cache;
    const SortOrder bySubject(49), byAuthor(50);
    EXPECT_EQ(SortedRows(folder, bySubject, &cache), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(cache.GetCount(SortKeyCache::SubjectKeys), 3u);

    // Another message in row 1's place (same block, another Message-ID) is read anew.
    folder.messages[0] = Message("<a2>", "Zulu", 10);
    folder.reads = 0;
    EXPECT_EQ(SortedRows(folder, bySubject, &cache), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(folder.reads, 1);

    // Author keys are kept apart, and made again when the way authors show changes.
    folder.messages[0].author = "Zed <z@x>";
    folder.messages[1].author = "Adam <z@a>";
    folder.messages[2].author = "mia <a@b>";
    folder.reads = 0;
    EXPECT_EQ(SortedRows(folder, byAuthor, &cache), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(folder.reads, 3);
    SetParamInt(PRM_Article_ShowFullAddress, 1);
    folder.reads = 0;
    EXPECT_EQ(SortedRows(folder, byAuthor, &cache), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(folder.reads, 3);

    // A threaded order takes its roots' keys from the same place.
    folder.reads = 0;
    folder.Reset();
    ThreadingRun run(folder.rows.data(), folder.indexes.data(), uint32_t(folder.rows.size()), &folder);
    run.SetKeyCache(&cache);
    run.Run(SortOrder(26), nullptr);
    EXPECT_EQ(folder.Order(), (Ids{"<b>", "<c>", "<a2>"}));
    EXPECT_EQ(folder.reads, 0);
}

} // namespace articlesorterstest
