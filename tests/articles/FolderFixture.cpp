/*
 * Builds a small message folder in a temporary home directory and opens it as a store for tests.
 * The folder is a data file of message chains plus an index whose record 0 is a header, with the
 * row sets stored behind the last record. SetUp has to run first, because the file paths depend on
 * the home directory it sets; Build then writes both files and Open loads them. The count in the
 * header ties the parts together: it includes the header itself and marks where the stored state
 * begins.
 */
#include "tests/articles/FolderFixture.h"

#include "articles/data/ArticleListData.h"
#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/StoreStream.h"

#include <fstream>
#include <unistd.h>
#include <iterator>

namespace articlestest {

std::string StoredText(const MessageSpec& spec)
{
    std::string text = spec.subject + "\t" + spec.author + "\t" + spec.msgId + "\t" + spec.refs + "\t" +
                       std::to_string(spec.sections) + "\t" + spec.locations + "\r\n";
    // One line per section, numbered from 0 at the start and from 1 at the end: with two sections
    // the lines begin with 0 and 1 and end with 1 and 2.
    for (uint32_t s = 0; s < spec.sections; ++s)
        text += Format("%u\t0\t|\t|\t|\t\t1\t10\t$@0 #1 %u\r\n", s, s + 1);
    if (!spec.body)
        return text;
    // The last CR LF makes the blank line that ends the header, so extraFields must bring its own
    // line ends.
    text += "Message-ID: " + spec.msgId + "\r\nSubject: " + spec.subject + "\r\n" + spec.extraFields + "\r\n";
    // Every 60th byte is a line feed, the first at i = 59; the others run through the alphabet by
    // position, so i = 26 gives 'a' again.
    for (size_t i = 0; i < spec.bodyBytes; ++i)
        text += (i % 60 == 59) ? '\n' : char('a' + i % 26);
    return text;
}

std::string ReadChain(BlkFile& file, uint32_t block)
{
    StoreReader reader(&file, block);
    std::string text(reader.GetLength(), '\0');
    // Cuts the text to what was really read, so a short read leaves no trailing zero bytes.
    text.resize(reader.Read(text.data(), uint32_t(text.size())));
    return text;
}

TestFolderStore::TestFolderStore(FolderId id) : m_id(id)
{
    m_index = std::make_unique<FileArray<ArticleRec>>(HomePath(FolderFileName(id, "IDX")));
    // As the program opens a folder's data file: its live records are the index's.
    m_data = std::make_unique<FolderDatFile>(HomePath(FolderFileName(id, "DAT")), id);
    // Without a readable header the folder counts as empty: a count of 1 is the header alone, with
    // no rows.
    if (!m_index->ReadOne(0, m_header)) {
        memset(m_header.bytes, 0, sizeof m_header.bytes);
        indexheader::SetCount(m_header, 1);
    }
    // Needs the count in m_header, which tells where the state starts.
    m_sets = ReadStoredSets();
}

// The state behind the records: a marker standing for the property block, then the
// sets in the article list's order.
void TestFolderStore::WriteState(FileArray<ArticleRec>& file)
{
    // ReadStoredSets skips these five bytes and reads the sets in this same order; a change here
    // must be made there too.
    std::string state = "PROPS";
    m_sets.unread.Write(state);
    m_sets.retrievalMarks.First().Write(state);
    m_sets.markMap.First().Write(state);
    m_sets.markMap.Second().Write(state);
    m_sets.keep.Write(state);
    m_sets.body.Write(state);
    m_sets.retrievalMarks.Second().Write(state);
    file.WriteOne(0, m_header);
    file.WriteBytesAndCut(int32_t(indexheader::GetCount(m_header)), state.data(), uint32_t(state.size()));
}

std::vector<ArticleRec> TestFolderStore::ReadRecords()
{
    // Element 0 is the header, so row r is element r + 1. The count comes from m_header in memory,
    // not from the file.
    std::vector<ArticleRec> records(indexheader::GetCount(m_header));
    if (!records.empty())
        m_index->Read(0, records.data(), int32_t(records.size()));
    return records;
}

FolderRowSets TestFolderStore::ReadStoredSets()
{
    FolderRowSets sets;
    int32_t count = int32_t(indexheader::GetCount(m_header));
    int32_t bytes = m_index->BytesFrom(count);
    std::vector<uint8_t> state(size_t(std::max(bytes, 0)));
    state.resize(m_index->ReadRaw(state.data(), uint32_t(state.size())));
    // Too short to hold even the marker: the sets stay as constructed.
    if (state.size() < 5)
        return sets;
    size_t at = 5;
    int rows = count - 1;
    // Each Read returns the bytes it used, which places the next set. The min keeps the remaining
    // length at 0 instead of wrapping around if the position passes the end.
    for (CountedBitSet* set : {&sets.unread, &sets.retrievalMarks.First(), &sets.markMap.First(),
                               &sets.markMap.Second(), &sets.keep, &sets.body, &sets.retrievalMarks.Second()})
        at += set->Read(state.data() + at, state.size() - std::min(at, state.size()), rows);
    return sets;
}

void FolderTest::SetUp()
{
    m_dir = testsupport::MakeTempDir("articles");
    SetHomeDirectory(m_dir + "/");
    // The message views kept per folder icon are a setting the folder manager reads
    // when it is made: a fresh home starts without them, and the next test does not
    // see the views this one chose.
    m_iconViews = GetParamString(PRM_Browser_MessageViews);
    SetParamString(PRM_Browser_MessageViews, "");
    m_largeBlocks = GetParamInt(PRM_Misc_DATFileLargeBlocks);
    SetParamInt(PRM_Misc_DATFileLargeBlocks, 1);
    // The names of months and weekdays are read from the UI strings when a date is
    // first made. Under the small table below they would be empty, and stay so for
    // every later test in the program: a test that made the first date drops them.
    m_hadDateNames = g_absDateStatics.Exists();
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    m_strings = std::make_unique<testsupport::ScopedStrings>(std::map<uint32_t, std::string>{
        {11304, "Cannot replace the file %s (step %s failed): %s."},
        {11305, "The file %s holds a damaged record that cannot be read."},
        {12565, "The recovered messages of %s cannot be read."}});
}

void FolderTest::TearDown()
{
    // The store is closed while the strings and settings of the test are still in place.
    m_store.reset();
    m_strings.reset();
    if (!m_hadDateNames)
        g_absDateStatics.Destroy();
    SetParamString(PRM_Browser_MessageViews, m_iconViews);
    SetParamInt(PRM_Misc_DATFileLargeBlocks, m_largeBlocks);
}

// The chain is written and synced, and the data file closed, before the record names it. The chain
// the record named before is not freed here.
void FolderTest::StoreRaw(int32_t row, const std::string& bytes, uint16_t addFlags)
{
    uint32_t block;
    {
        BlkFile file(PathOf("DAT"), 2048, true);
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.Commit();
        block = writer.GetFirstBlock();
        file.Sync();
    }
    FileArray<ArticleRec> index(PathOf("IDX"));
    ArticleRec record;
    // Record 0 is the header, so row 0 is record 1. A missing row fails the test and leaves the
    // index unchanged.
    ASSERT_TRUE(index.ReadOne(row + 1, record));
    record.SetStoreBlock(block);
    record.SetFlags(uint16_t(record.GetFlags() | addFlags));
    index.WriteOne(row + 1, record);
}

std::vector<uint32_t> FolderTest::Build(const std::vector<MessageSpec>& messages, const std::vector<size_t>& unindexed)
{
    // Closes the store before its files are removed and built anew.
    m_store.reset();
    for (const char* extension : {"IDX", "DAT"})
        unlink(PathOf(extension).c_str());
    std::vector<uint32_t> blocks;
    std::vector<ArticleRec> records(1);
    memset(records[0].bytes, 0xFF, 8);  // the header's other fields are the list's
    memset(records[0].bytes + 8, 0, 24);
    {
        BlkFile data(PathOf("DAT"), 2048, true);
        for (size_t i = 0; i < messages.size(); ++i) {
            const MessageSpec& spec = messages[i];
            std::string text = StoredText(spec);
            StoreWriter writer;
            writer.Open(&data);
            writer.Write(text.data(), uint32_t(text.size()));
            writer.Commit();
            blocks.push_back(writer.GetFirstBlock());
            // The message is already in the data file and its block in the result; only the record
            // is left out. Four messages with {2} give four blocks but three rows, so later rows
            // move up by one.
            if (std::find(unindexed.begin(), unindexed.end(), i) != unindexed.end())
                continue;
            ArticleRec rec;
            rec.Init();
            rec.SetStoreBlock(writer.GetFirstBlock());
            rec.SetMsgIdHash(HashStringPrime(spec.msgId.c_str()));
            rec.SetFlags(uint16_t(rec.GetFlags() | spec.flags));
            rec.SetStatus(spec.status >= 0 ? spec.status : spec.body ? 1 : 0);
            rec.SetDate(spec.date);
            rec.SetListBit(spec.listState, true);
            if (spec.size != 0)
                rec.SetSize(spec.size);
            records.push_back(rec);
        }
        data.Sync();
    }
    indexheader::SetCount(records[0], uint32_t(records.size()));
    FileArray<ArticleRec> index(PathOf("IDX"));
    index.Replace(records.data(), int32_t(records.size()));
    // Only the marker follows the records, so a store opened on this finds no bytes for any set.
    index.WriteBytesAndCut(int32_t(records.size()), "PROPS", 5);
    return blocks;
}

TestFolderStore& FolderTest::Open()
{
    // The new store is built before the old one is destroyed; references from an earlier Open end
    // here.
    m_store = std::make_unique<TestFolderStore>(kFolder);
    return *m_store;
}

std::string FolderTest::PathOf(const char* extension) const { return HomePath(FolderFileName(kFolder, extension)); }

std::vector<uint8_t> FolderTest::Bytes(const char* extension) const
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(PathOf(extension), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace articlestest
