#include "filters/FilterFiles.h"

#include "base/Endian.h"
#include "settings/IniFile.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"
#include "tests/filters/FilterTestStrings.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class FilterFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("filterfiles");
        SetHomeDirectory(m_dir + "/");
        SetFailWrite("");
    }
    void TearDown() override { SetFailWrite(""); }

    static void SetFailWrite(const std::string& names)
    {
        SetIniString("Debugging", "FailWrite", names);
        FileArrayBase::ReloadFailWrite();
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    std::string Bytes(const char* name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const char* name) const { return std::filesystem::exists(Path(name)); }

    static std::string RecordBytes(const FilterRec& r)
    {
        std::string out(FilterRec::kSize, '\0');
        r.Write(reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }
    static std::string RecordBytes(const WordRec& r)
    {
        std::string out(WordRec::kSize, '\0');
        r.Write(reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }
    static FilterRec Rec(uint32_t id, int priority)
    {
        MsgFilter f;
        f.priority = priority;
        f.action = 3;
        f.folder = 7;
        return FilterRec::FromMsgFilter(0, f, id, 100, false);
    }
    static std::string Stored(BlkFile& file, uint32_t id)
    {
        StoreReader reader(&file, id);
        std::string bytes(reader.GetLength(), '\0');
        reader.Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }

    testsupport::ScopedProgramPaths m_paths;
    filtertest::KeywordStrings m_strings;
    std::string m_dir;
};

} // namespace

TEST_F(FilterFilesTest, TextsKeepTheirIdsAndReadBackAsWritten)
{
    FilterDatFile file(Path("FILTERS.DAT"));
    const uint32_t a = file.WriteText(0, "subject: hello & !world");
    const uint32_t b = file.WriteText(0, "author: smith");
    EXPECT_GE(a, 2u);  // 0 and 1 are never ids
    EXPECT_GE(b, 2u);
    EXPECT_NE(a, b);
    // The stored record: u32 0, u32 8, the text.
    EXPECT_EQ(Stored(file.File(), a), std::string("\0\0\0\0\x08\0\0\0", 8) + "subject: hello & !world");
    // A changed text is written over the same id, longer than a block or shorter.
    const std::string longText = "subject: " + std::string(600, 'x');
    EXPECT_EQ(file.WriteText(a, longText), a);
    EXPECT_EQ(file.ReadText(a), longText);
    EXPECT_EQ(file.WriteText(a, "x"), a);
    EXPECT_EQ(file.ReadText(a), "x");
    EXPECT_EQ(file.ReadText(b), "author: smith");
    file.Sync();
    // Freed, the id names no record any more; the other filter is untouched.
    file.FreeText(a);
    EXPECT_THROW(file.ReadText(a), XError);
    EXPECT_EQ(file.ReadText(b), "author: smith");
}

TEST_F(FilterFilesTest, OlderTextsAreQuotedOutsideQuotes)
{
    FilterDatFile file(Path("FILTERS.DAT"));
    struct Case {
        std::string record;
        std::string text;
    } cases[] = {
        {"a{b}%c", "a\"{\"b\"}\"\"%\"c"},                        // 6 bytes: too short for the current form
        {"x \"{%}\" %", "x \"{%}\" \"%\""},                      // 9 bytes, first u32 not 0
        {std::string("\0\0\0\0\x08\0\0\0{a}", 11), "{a}"},      // the current form is taken as it is
    };
    for (const Case& c : cases) {
        StoreWriter writer;
        writer.Open(&file.File());
        writer.Write(c.record.data(), uint32_t(c.record.size()));
        writer.CommitAndSync();
        EXPECT_EQ(file.ReadText(writer.GetFirstBlock()), c.text) << c.record;
    }
}

TEST_F(FilterFilesTest, DamagedTextRecordsAreErrorsNotAllocations)
{
    FilterDatFile file(Path("FILTERS.DAT"));
    const uint32_t id = file.WriteText(0, "hello");
    file.Sync();
    for (uint32_t bad : {0u, 1u, id + 5}) {
        try {
            file.ReadText(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 11305) << bad;
        }
    }
    // A length far beyond the file (the old limit would have allocated 700 MB first).
    std::vector<uint8_t> block(kFilterTextBlockSize);
    ASSERT_TRUE(file.File().ReadBlock(id, block.data()));
    PutLE32(block.data(), 0x2AAAAAA0);
    file.File().WriteBlock(id, block.data());
    try {
        file.ReadText(id);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), kFilterTextDamagedCode);
        EXPECT_EQ(e.GetMsgId(), 11305);
    }
}

TEST_F(FilterFilesTest, WordListsHoldEachIdOnceUpToTheLimit)
{
    BlkFile file(Path("WORDS.DAT"), kWordListBlockSize, false);
    FilterIdList list;
    list.Add(9);
    list.Add(4);
    list.Add(9);
    list.Add(2);
    EXPECT_EQ(list.Ids(), (std::vector<uint32_t>{9, 4, 2}));  // in the order added, no duplicates
    const uint32_t block = list.Save(file, 0);
    EXPECT_NE(block, 0u);
    EXPECT_EQ(Stored(file, block), std::string("\x09\0\0\0\x04\0\0\0\x02\0\0\0", 12));
    // Unchanged: not written again; changed: written over the same record.
    EXPECT_FALSE(list.IsChanged());
    EXPECT_EQ(list.Save(file, block), block);
    list.Remove(4);
    EXPECT_EQ(list.Save(file, block), block);
    FilterIdList again;
    again.Load(file, block);
    EXPECT_EQ(again.Ids(), (std::vector<uint32_t>{9, 2}));
    // Emptied, the list gives its record up.
    again.Remove(9);
    again.Remove(2);
    EXPECT_EQ(again.Save(file, block), 0u);
    EXPECT_TRUE(file.IsBlockInState(block, false, true));

    // A record of more ids than a list may hold is read up to the limit.
    std::string many;
    for (uint32_t id = 1; id <= kMaxFiltersPerWord + 1; ++id) {
        uint8_t le[4];
        PutLE32(le, id + 1);
        many.append(reinterpret_cast<const char*>(le), 4);
    }
    StoreWriter writer;
    writer.Open(&file);
    writer.Write(many.data(), uint32_t(many.size()));
    writer.CommitAndSync();
    FilterIdList full;
    full.Load(file, writer.GetFirstBlock());
    ASSERT_EQ(full.Ids().size(), kMaxFiltersPerWord);
    EXPECT_EQ(full.Ids().back(), kMaxFiltersPerWord + 1);
    // A full list refuses one more id and stays as it was; an id it has is no error.
    try {
        full.Add(1);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), kFilterWordLimitCode);
        EXPECT_STREQ(e.what(), "Filters per word limit exceeded");
    }
    full.Add(2);
    EXPECT_EQ(full.Ids().size(), kMaxFiltersPerWord);
    EXPECT_FALSE(full.IsChanged());
}

TEST_F(FilterFilesTest, IndexesAreWrittenWholeWithAHeaderRecord)
{
    const FilterRec r1 = Rec(2, 500), r2 = Rec(9, 1);
    RewriteFilterIndex(0, {r1, r2});
    EXPECT_EQ(Bytes("FILTERS.IDX"), std::string(16, '\0') + RecordBytes(r1) + RecordBytes(r2));
    WordRec w;
    w.block = 5;
    w.key = 0x12345678;
    RewriteWordIndex(1, {w});
    EXPECT_EQ(Bytes("MWORDS.IDX"), std::string(8, '\0') + std::string("\x05\0\0\0\x78\x56\x34\x12", 8));
    // More records than one batch.
    std::vector<FilterRec> many;
    for (uint32_t id = 2; id < 2 + 5000; ++id)
        many.push_back(Rec(id, int(id % 1000)));
    RewriteFilterIndex(1, many);
    const std::string bytes = Bytes("MFILTERS.IDX");
    ASSERT_EQ(bytes.size(), 16u * 5001);
    EXPECT_EQ(bytes.substr(16 * 4097, 16), RecordBytes(many[4096]));
    EXPECT_EQ(bytes.substr(16 * 5000), RecordBytes(many.back()));
    // An empty set leaves indexes of length 0; no temporary file stays behind.
    RewriteFilterIndex(0, {});
    RewriteWordIndex(1, {});
    EXPECT_TRUE(Exists("FILTERS.IDX"));
    EXPECT_EQ(Bytes("FILTERS.IDX"), "");
    EXPECT_EQ(Bytes("MWORDS.IDX"), "");
    for (const char* name : {"FILTIDX.TMP", "MFILTIDX.TMP", "WORDSIDX.TMP", "MWORDIDX.TMP"})
        EXPECT_FALSE(Exists(name)) << name;
}

TEST_F(FilterFilesTest, ReplacingAnIndexCutsALeftoverAndNeverLosesTheOld)
{
    RewriteFilterIndex(0, {Rec(2, 1), Rec(3, 2)});
    // A longer temporary file left by a crash does not leave its tail in the new index.
    testsupport::WriteFileText(Path("FILTIDX.TMP"), std::string(1000, '\x7F'));
    RewriteFilterIndex(0, {Rec(4, 3)});
    EXPECT_EQ(Bytes("FILTERS.IDX"), std::string(16, '\0') + RecordBytes(Rec(4, 3)));
    EXPECT_FALSE(Exists("FILTIDX.TMP"));

    // A write that fails leaves the index as it was, for each set's own temporary name.
    struct Case {
        int type;
        const char* tmp;
        const char* index;
        bool words;
    } cases[] = {
        {0, "FILTIDX.TMP", "FILTERS.IDX", false},
        {1, "MFILTIDX.TMP", "MFILTERS.IDX", false},
        {0, "WORDSIDX.TMP", "WORDS.IDX", true},
        {1, "MWORDIDX.TMP", "MWORDS.IDX", true},
    };
    for (const Case& c : cases) {
        WordRec w;
        w.block = 3;
        w.key = 4;
        if (c.words)
            RewriteWordIndex(c.type, {w, w});
        else
            RewriteFilterIndex(c.type, {Rec(2, 1), Rec(3, 2)});
        const std::string old = Bytes(c.index);
        SetFailWrite(c.tmp);
        if (c.words)
            EXPECT_THROW(RewriteWordIndex(c.type, {w}), XError) << c.tmp;
        else
            EXPECT_THROW(RewriteFilterIndex(c.type, {Rec(5, 1)}), XError) << c.tmp;
        SetFailWrite("");
        EXPECT_EQ(Bytes(c.index), old) << c.index;
        EXPECT_FALSE(Exists(c.tmp)) << c.tmp;
    }
}

TEST_F(FilterFilesTest, LoadingReadsBothIndexesAndKeepsThemConsistent)
{
    // A set written as the engine writes it.
    std::vector<FilterRec> filters;
    uint32_t listBlock = 0;
    {
        FilterDatFile texts(Path("FILTERS.DAT"));
        BlkFile lists(Path("WORDS.DAT"), kWordListBlockSize, false);
        for (const char* text : {"hello", "world & cats", "[10, *]"})
            filters.push_back(Rec(texts.WriteText(0, text), 7));
        texts.Sync();
        FilterIdList list;
        list.Add(filters[0].id);
        listBlock = list.Save(lists, 0);
        lists.Sync();
        WordRec w;
        w.block = listBlock;
        w.key = WordKey("hello", false);
        RewriteWordIndex(0, {w});
        RewriteFilterIndex(0, filters);
    }
    {
        FilterSetFiles set = LoadFilterSet(0);
        ASSERT_EQ(set.filters.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(RecordBytes(set.filters[i]), RecordBytes(filters[i]));
        ASSERT_EQ(set.words.size(), 1u);
        EXPECT_EQ(set.words[0].block, listBlock);
        EXPECT_EQ(set.words[0].key, WordKey("HELLO", false));
        EXPECT_FALSE(set.NeedsWordRebuild());
        EXPECT_EQ(set.texts->ReadText(filters[1].id), "world & cats");
        EXPECT_EQ(set.todayOffset, FilterToday());
    }
    // The word index gone: the word lists are emptied and the words must be rebuilt.
    std::filesystem::remove(Path("WORDS.IDX"));
    {
        FilterSetFiles set = LoadFilterSet(0);
        EXPECT_TRUE(set.words.empty());
        EXPECT_TRUE(set.NeedsWordRebuild());
        EXPECT_EQ(set.filters.size(), 3u);
    }
    EXPECT_EQ(std::filesystem::file_size(Path("WORDS.DAT")), 0u);
    // The word lists gone: the word index is cut to nothing.
    WordRec w;
    w.block = 2;
    w.key = 1;
    RewriteWordIndex(0, {w});
    std::filesystem::remove(Path("WORDS.DAT"));
    {
        FilterSetFiles set = LoadFilterSet(0);
        EXPECT_TRUE(set.words.empty());
    }
    EXPECT_EQ(Bytes("WORDS.IDX"), "");
    // A set that never existed loads empty and needs nothing.
    FilterSetFiles mail = LoadFilterSet(1);
    EXPECT_TRUE(mail.filters.empty());
    EXPECT_FALSE(mail.NeedsWordRebuild());
}
