// A folder on disk for the maintenance tests: the index and data files in a private
// data directory, stored messages in the plain layout (head line, then the article),
// and a FolderStore over them that keeps its sets behind the records the way the
// article list does.
#pragma once

#include "articles/data/ArticleRec.h"
#include "articles/folder/FolderRepair.h"
#include "articles/folder/FolderStore.h"
#include "base/ProgressHook.h"
#include "store/BlkFile.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace articlestest {

struct MessageSpec {
    std::string msgId = "<m@x>";
    std::string subject = "subject";
    bool body = true;
    size_t bodyBytes = 100;  // article text after the header
    std::string extraFields;  // further header lines, each ending in CR LF
    std::string refs;        // the head line's references column
    uint32_t sections = 0;
    int32_t date = 1000000000;
    int status = -1;  // -1: 1 with a body, 0 without
    uint16_t flags = 0;
    uint16_t listState = 0;
    std::string locations = "$alt.test #1 1";  // the head line's locations column
    int32_t size = 0;                           // the record's line count (0: left as is)
    std::string author = "author";              // the head line's author column
};

// The head line and article of a message in the plain layout.
std::string StoredText(const MessageSpec& spec);
// The whole record a chain holds, as a reader gets it.
std::string ReadChain(BlkFile& file, uint32_t block);

class TestFolderStore : public FolderStore {
public:
    explicit TestFolderStore(FolderId id);

    FolderId GetFolderId() const override { return m_id; }
    std::string GetFolderName() const override { return "Folder"; }
    FileArray<ArticleRec>& GetIndexFile() override { return *m_index; }
    BlkFile& GetDataFile() override { return *m_data; }
    ArticleRec& GetHeaderRecord() override { return m_header; }
    FolderRowSets& GetSets() override { return m_sets; }
    PurgeRules GetPurgeRules() override { return rules; }
    void SetModified() override { modified = true; }
    void ClearModified() override { modified = false; }
    void WriteState(FileArray<ArticleRec>& file) override;
    void RefreshAndSave() override { WriteState(*m_index); }
    void OnRowsMoved(const PositionMap& map) override { movedMaps.push_back(map); }
    void OnAllRowsChanged() override { ++allChanged; }

    // Reads the records and the sets behind them back from the file.
    std::vector<ArticleRec> ReadRecords();
    FolderRowSets ReadStoredSets();

    PurgeRules rules;
    bool modified = false;
    std::vector<PositionMap> movedMaps;
    int allChanged = 0;

private:
    FolderId m_id;
    std::unique_ptr<FileArray<ArticleRec>> m_index;
    std::unique_ptr<BlkFile> m_data;
    ArticleRec m_header;
    FolderRowSets m_sets;
};

// A data directory of its own; folders are built into it and reopened.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the messages and an index naming them in order (a message without a
    // record when its index in `unindexed` is listed); returns their first blocks.
    std::vector<uint32_t> Build(const std::vector<MessageSpec>& messages, const std::vector<size_t>& unindexed = {});
    // A chain of the given bytes in the data file, named by the row's record (its
    // flags gain addFlags).
    void StoreRaw(int32_t row, const std::string& bytes, uint16_t addFlags = 0);
    // A store over the folder's files (opened afresh).
    TestFolderStore& Open();
    void Close() { m_store.reset(); }
    std::string PathOf(const char* extension) const;
    std::vector<uint8_t> Bytes(const char* extension) const;

    static constexpr FolderId kFolder = 0x2A;
    std::string m_dir;
    std::unique_ptr<TestFolderStore> m_store;
    std::unique_ptr<testsupport::ScopedStrings> m_strings;
    testsupport::ScopedProgramPaths m_paths;
    std::string m_iconViews;
    int32_t m_largeBlocks = 0;
    bool m_hadDateNames = false;
};

// A repair run with the given options that is never cancelled and keeps nothing of
// what it reports.
class QuietRepairRun : public RepairRunContext {
public:
    const RepairOptions& GetOptions() const override { return options; }
    bool IsCancelled() override { return false; }
    void AdvanceBlocks(uint32_t) override {}
    void ReportFolder(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    RepairOptions options;
};

// A progress window that counts, and cancels once asked to after some advances.
class CountingProgress : public ProgressWindow {
public:
    void Show() override {}
    void SetRange(uint32_t n) override { range = n; }
    void Advance(uint32_t n) override { position += n; ++advances; }
    bool IsCancelled() override { return cancelAfter >= 0 && advances >= cancelAfter; }

    uint32_t range = 0;
    uint64_t position = 0;
    int advances = 0;
    int cancelAfter = -1;
};

} // namespace articlestest
