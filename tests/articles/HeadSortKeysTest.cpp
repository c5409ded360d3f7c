// Subject and author sort keys read in bulk from a folder's block file against the
// keys read one stored head at a time through the header reader and the address
// parser: the same key for every row, and the same order, whatever the head holds.
#include "articles/data/ArticleListData.h"
#include "articles/folder/FolderStore.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/sort/HeadSortKeys.h"
#include "base/Hash.h"
#include "base/RowMap.h"
#include "content/MsgHeader.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <numeric>
#include <random>

namespace headsortkeystest {

std::string ParserKey(const std::string& author, bool fullAddress)
{
    char key[kSortKeyMax + 1];
    MakeAuthorKey(author.c_str(), fullAddress, key);
    return key;
}

// The plain reading of authors answers only where it gives the parser's key, and it
// does answer for the forms authors take.
TEST(HeadSortKeysTest, PlainAuthorFormsGiveTheParsersKeys)
{
    // UTF-8, where the Windows-1252 text of an earlier build reads as Windows-1252.
    testsupport::ScopedAnsiCodePage utf8(65001);
    struct Case {
        const char* author;
        bool plain;
        const char* key;  // null: only compared with the parser's
    };
    const Case cases[] = {
        {"Ann Smith <ann@example.com>", true, "ann smith"},
        {"\"Smith, Ann\" <ann@example.com>", true, "smith, ann"},
        {"ann@example.com (Ann Smith)", true, "ann smith"},
        {"ann@example.com", true, "ann@example.com"},
        {"Ann", true, "ann"},
        {"  Ann   Smith  <a@b>  ", true, "ann smith"},
        {"Ann<a@b>", true, "ann"},
        {"\"Ann\"Smith <a@b>", true, "ann smith"},
        {"Ann <local>", true, "ann"},
        {"<a@b>", true, "<a@b>"},                          // no name: the whole text
        {"\"\" <a@b>", true, "\" <a@b>"},                  // an empty name too, one quote dropped
        {"ann@example.com ()", true, "ann@example.com ()"},
        {"=?utf-8?q?Dora?= <d@x>", true, "=?utf-8?q?dora?="},
        {"J\xC9R\xD4ME <j@x>", true, "j\xE9r\xF4me"},      // bytes above 0x7F, lower-cased by the code page
        {"J\xC3\x89R\xC3\x94ME \xD0\x9F <j@x>", true, "j\xC3\xA9r\xC3\xB4me \xD0\xBF"},  // UTF-8 by characters
        {"", true, ""},
        {"   ", true, ""},
        // The parser's own: escapes, nested comments, lists, routes, literals, a
        // comment after a name, control characters, blanks around '@'.
        {"\"Ann \\\"Q\\\" S\" <a@b>", false, "ann \"q\" s"},
        {"a@b (Ann (Work))", false, "ann (work)"},
        {"Ann <a@b>, Bob <b@c>", false, "ann"},
        {"Ann <@r:a@b>", false, nullptr},
        {"Ann <a@[10.0.0.1]>", false, nullptr},
        {"Ann <a@b> (home)", false, nullptr},
        {"Ann\x01 <a@b>", false, nullptr},
        {"a @ b (Ann)", false, nullptr},
        {"Ann <a@b> trailing", false, nullptr},
        {"(Ann) a@b", false, nullptr},
    };
    std::string scratch;
    char key[kSortKeyMax + 1];
    for (const Case& c : cases) {
        const std::string expected = ParserKey(c.author, false);
        if (c.key) {
            EXPECT_EQ(expected, c.key) << c.author;
        }
        const bool plain = MakeAuthorKeyPlain(c.author, false, scratch, key);
        EXPECT_EQ(plain, c.plain) << c.author;
        if (plain) {
            EXPECT_EQ(key, expected) << c.author;
        }
        // The whole address needs no parser.
        ASSERT_TRUE(MakeAuthorKeyPlain(c.author, true, scratch, key));
        EXPECT_EQ(key, ParserKey(c.author, true)) << c.author;
    }

    // Texts pieced together from the grammar's characters at random.
    const char* pieces[] = {"Ann", "smith", " ", "  ", "\"Q R\"", "\"\"", "\"", "<", ">", "@", "a@b", "x.y", "(",
                            ")", "(c d)", "()", ",", "\\", ":", ";", "[1.2]", "=?q?", "'", "\xE9", "\x01", "\x7F",
                            "<a@b>", "<a>", "\t", "-"};
    std::mt19937 random(11);
    int plainCount = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string author;
        for (int n = 1 + int(random() % 6); n > 0; --n)
            author += pieces[random() % (sizeof pieces / sizeof *pieces)];
        if (MakeAuthorKeyPlain(author.c_str(), false, scratch, key)) {
            ++plainCount;
            ASSERT_EQ(key, ParserKey(author, false)) << author;
        }
    }
    EXPECT_GT(plainCount, 2000);
}

// A folder whose heads hold what stored heads hold: lead blocks, reply prefixes, case,
// ties, empty columns, bytes above 0x7F, CR and NUL inside a column, no author column,
// heads with bodies and heads longer than a block (chained records), and rows that
// name damaged or missing records.
class HeadKeysFolderTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_fullAddress = GetParamInt(PRM_Article_ShowFullAddress);
    }
    void TearDown() override
    {
        m_data.reset();
        SetParamInt(PRM_Article_ShowFullAddress, m_fullAddress);
        FolderTest::TearDown();
    }

    static std::string Head(std::mt19937& random, int i)
    {
        static const char* subjects[] = {"Alpha", "alpha", "ALPHA beta", "Re: alpha", "RE: Alpha", "Re: Re: alpha",
                                         "re:alpha", "=?iso-8859-1?q?caf=E9?=", "caf\xE9", "Caf\xC9", "", "Re: ",
                                         "\xE9t\xE9", "zeta", "Sub\rject", "x"};
        static const char* authors[] = {"Ann <a@x>", "ann <a@y>", "\"Bob B\" <b@x>", "bob b <b@z>", "c@x",
                                        "c@x (Cid C)", "=?utf-8?q?Dora?= <d@x>", "", "\"Ed \\\"E\\\"\" <e@x>",
                                        "a@b (Ann (Work))", "F <f@x>, G <g@x>", "\xC9mile <e@x>", "Zed"};
        std::string subject = subjects[random() % (sizeof subjects / sizeof *subjects)];
        if (i % 97 == 5)
            subject = "Long " + std::string(5000, char('a' + i % 26));  // past the key's length and a block
        if (i % 89 == 7)
            subject.assign("nu\0ll", 5);
        const std::string author = authors[random() % (sizeof authors / sizeof *authors)];
        std::string head;
        if (random() % 4 == 0) {
            head.assign(32, '\0');  // a lead block
            head[0] = char(6400 & 0xFF);
            head[1] = char(6400 >> 8);
        }
        switch (random() % 12) {
        case 0: head += subject + "\r\n"; break;  // no author column
        case 1: head += "\r\n"; break;
        case 2: head += subject + "\t" + author + "\n"; break;
        case 3:  // references past the first block
            head += subject + "\t" + author + "\t<" + std::to_string(i) + "@t>\t" + std::string(3000, 'r') + "\t0\t$\r\n";
            break;
        default: head += subject + "\t" + author + "\t<" + std::to_string(i) + "@t>\t\t0\t$alt.test #1 1\r\n"; break;
        }
        if (random() % 5 == 0)
            head += "Subject: body follows\r\n\r\n" + std::string(3000, 'b');
        return head;
    }

    // Writes n generated heads and an index naming them; a few rows then name damaged
    // records or none. Returns the damaged rows (record numbers).
    std::vector<uint32_t> BuildFolder(int n, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<ArticleRec> records(1);
        memset(records[0].bytes, 0xFF, 8);
        memset(records[0].bytes + 8, 0, 24);
        uint32_t hugeLength = 0, badEntry = 0;
        {
            BlkFile data(PathOf("DAT"), 2048, true);
            for (int i = 0; i < n; ++i) {
                std::string head = Head(random, i);
                if (i == 3 || i == 4)
                    head = "chained\tZed <z@x>\t" + std::string(3000, 'c');
                StoreWriter writer;
                writer.Open(&data);
                writer.Write(head.data(), uint32_t(head.size()));
                writer.Commit();
                ArticleRec rec;
                rec.Init();
                rec.SetStoreBlock(writer.GetFirstBlock());
                rec.SetMsgIdHash(HashStringPrime(("<" + std::to_string(i) + "@t>").c_str()));
                rec.SetDate(int32_t(random() % 40));  // ties of key and date
                records.push_back(rec);
            }
            data.Sync();
            hugeLength = records[4].GetStoreBlock();
            badEntry = records[5].GetStoreBlock();
        }
        // Record 4's length is more than the file holds; record 5's first data block is 0.
        int fd = open(PathOf("DAT").c_str(), O_RDWR);
        const uint8_t length[4] = {0xFF, 0xFF, 0xFF, 0x7F}, zero[4] = {0, 0, 0, 0};
        EXPECT_EQ(pwrite(fd, length, 4, off_t(hugeLength) * 2048), 4);
        EXPECT_EQ(pwrite(fd, zero, 4, off_t(badEntry) * 2048 + 8), 4);
        close(fd);
        records[6].SetStoreBlock(0);
        records[7].SetStoreBlock(1);        // the first map block
        records[8].SetStoreBlock(1000000);  // past the end
        indexheader::SetCount(records[0], uint32_t(records.size()));
        FileArray<ArticleRec> index(PathOf("IDX"));
        index.Replace(records.data(), int32_t(records.size()));
        return {4, 5, 6, 7, 8};
    }

    ArticleListData& Load()
    {
        m_data.reset();
        m_data = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{}, kFolder);
        return *m_data;
    }

    // The rows' records, entry 0 empty.
    std::vector<ArticleRec> Records(ArticleListData& data)
    {
        std::vector<ArticleRec> rows(size_t(data.GetRowCount()) + 1);
        ReadIndexRecords(data, rows.data() + 1, data.GetRowCount());
        return rows;
    }

    std::unique_ptr<ArticleListData> m_data;
    int32_t m_fullAddress = 0;
};

// The list's own reader without its block file: every head is read one at a time.
class RowByRowReader : public RowHeaderReader {
public:
    explicit RowByRowReader(ArticleListData& data) : m_inner(data) {}
    bool ReadRowHead(const ArticleRec& record, MsgHeader& header, MsgLead& lead) override
    {
        return m_inner.ReadRowHead(record, header, lead);
    }

private:
    ListDataHeaderReader m_inner;
};

TEST_F(HeadKeysFolderTest, BulkKeysAreTheKeysOfTheRowByRowReading)
{
    const int n = 3000;
    const std::vector<uint32_t> damaged = BuildFolder(n, 3);
    ArticleListData& data = Load();
    std::vector<ArticleRec> rows = Records(data);
    const uint32_t count = uint32_t(rows.size());
    std::vector<uint32_t> all(count - 1);
    std::iota(all.begin(), all.end(), 1u);

    for (bool fullAddress : {false, true}) {
        SetParamInt(PRM_Article_ShowFullAddress, fullAddress);
        for (int code : {49, 50}) {
            const SortOrder order(code);
            RowByRowReader rowByRow(data);
            ListDataHeaderReader bulk(data);
            std::unique_ptr<AlistSorter> one = MakeFlatSorter(&rowByRow, rows.data(), count, order);
            std::unique_ptr<AlistSorter> many = MakeFlatSorter(&bulk, rows.data(), count, order);
            auto& expected = dynamic_cast<AlistSorterStr&>(*one);
            auto& got = dynamic_cast<AlistSorterStr&>(*many);
            for (uint32_t r = 1; r < count; ++r)
                ASSERT_STREQ(got.GetKey(r), expected.GetKey(r)) << "row " << r << " code " << code;

            // The batch alone, on one thread and on three: a key it gives is the row's
            // key; the damaged rows and the few it cannot tell are left.
            const HeadKeyBatch::Kind kind = code == 49 ? HeadKeyBatch::Subjects : HeadKeyBatch::Authors;
            for (unsigned threads : {1u, 3u}) {
                HeadKeyBatch batch(kind, fullAddress);
                std::vector<const char*> keys = batch.Run(data.GetDataFile(), rows.data(), all, threads);
                size_t left = 0;
                for (uint32_t r = 1; r < count; ++r) {
                    if (!keys[r - 1]) {
                        ++left;
                        continue;
                    }
                    ASSERT_STREQ(keys[r - 1], expected.GetKey(r)) << "row " << r << " threads " << threads;
                }
                for (uint32_t r : damaged)
                    EXPECT_EQ(keys[r - 1], nullptr) << r;
                EXPECT_LT(left, size_t(n / (fullAddress || code == 49 ? 25 : 3))) << code;
            }
        }
    }
}

// The data file cut short while the folder is open (another program, a damaged disk):
// the batch reads the heads still there in place and leaves the rows whose records
// the cut took, without reading past the file's end.
TEST_F(HeadKeysFolderTest, BulkKeysOfAFileCutShortLeaveTheLostRows)
{
    BuildFolder(1500, 5);
    ArticleListData& data = Load();
    std::vector<ArticleRec> rows = Records(data);
    const uint32_t count = uint32_t(rows.size());
    std::vector<uint32_t> all(count - 1);
    std::iota(all.begin(), all.end(), 1u);
    RowByRowReader rowByRow(data);
    std::unique_ptr<AlistSorter> one = MakeFlatSorter(&rowByRow, rows.data(), count, SortOrder(49));
    auto& expected = dynamic_cast<AlistSorterStr&>(*one);

    // Half of the file goes, the last block kept cut in the middle.
    const uint32_t B = data.GetDataFile().GetBlockSize();
    const uint32_t cut = uint32_t(data.GetDataFile().GetLength() / B / 2);
    ASSERT_EQ(truncate(PathOf("DAT").c_str(), off_t(cut) * B + B / 2), 0);
    for (unsigned threads : {1u, 3u}) {
        HeadKeyBatch batch(HeadKeyBatch::Subjects, false);
        std::vector<const char*> keys = batch.Run(data.GetDataFile(), rows.data(), all, threads);
        size_t made = 0;
        for (uint32_t r = 1; r < count; ++r) {
            if (rows[r].GetStoreBlock() >= cut) {
                EXPECT_EQ(keys[r - 1], nullptr) << "row " << r;
            }
            if (keys[r - 1]) {
                ++made;
                ASSERT_STREQ(keys[r - 1], expected.GetKey(r)) << "row " << r;
            }
        }
        EXPECT_GT(made, size_t(count / 3)) << threads;
    }
}

// The folder re-sorted by subject or author comes out in the order of the comparator
// over the row-by-row keys, on its first sort and on the next one from kept keys.
TEST_F(HeadKeysFolderTest, AFolderSortedByTextTakesTheRowByRowOrder)
{
    BuildFolder(2000, 8);
    for (int code : {49, 50, 58, 59}) {
        ArticleListData& data = Load();
        for (int pass = 0; pass < 2; ++pass) {
            RowMap positions;
            if (pass == 1)
                data.SetSortOrder(51, positions);  // moves every row; the keys stay kept
            // The stored messages in the comparator's order, ties by the rows' places.
            std::vector<ArticleRec> rows = Records(data);
            const uint32_t count = uint32_t(rows.size());
            RowByRowReader rowByRow(data);
            std::unique_ptr<AlistSorter> plain = MakeFlatSorter(&rowByRow, rows.data(), count, SortOrder(code));
            std::vector<uint32_t> indexes(count);
            std::iota(indexes.begin(), indexes.end(), 0u);
            SortRowIndexes(indexes.data(), count, *plain, SortOrder(code).IsAscending() == 1);
            std::vector<uint32_t> expected;
            for (uint32_t i = 1; i < count; ++i)
                expected.push_back(rows[indexes[i]].GetStoreBlock() ^ uint32_t(rows[indexes[i]].GetMsgIdHash()));

            data.SetSortOrder(code, positions);
            std::vector<ArticleRec> sorted = Records(data);
            std::vector<uint32_t> got;
            for (uint32_t i = 1; i < count; ++i)
                got.push_back(sorted[i].GetStoreBlock() ^ uint32_t(sorted[i].GetMsgIdHash()));
            EXPECT_EQ(got, expected) << "code " << code << " pass " << pass;
        }
    }
}

} // namespace headsortkeystest
