// Folders into which new headers are merged: a buffer double that holds the new rows
// and the numbers the servers reported, and a list opened on a built folder.
#pragma once

#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"

#include "articles/ArticleList.h"
#include "articles/data/KeyedNameList.h"
#include "articles/headers/NewHeadersMergeSource.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mergefixture {

// The new-headers buffer as the merge sees it. New rows carry, in their parent-hash
// slot, 1 + the index of their reference list here.
class MergeBuffer : public NewHeadersMergeSource {
public:
    RowMap& NewPositionMap(int32_t rowCount) override
    {
        positions.Reset(rowCount);
        return positions;
    }
    void ApplyGrouper(ArticleRec* rows, int32_t count) override
    {
        if (grouper)
            grouper(rows, count);
    }
    bool IsAvailable(const MsgHeader& header) override;
    bool WasMatched(const ArticleRec&, int32_t row) override { return matched.count(row) != 0; }
    void AppendKeptRows(const ArticleRec* rows, int32_t count) override
    {
        file = newRows;
        file.insert(file.end(), rows, rows + count);
        appended = count;
    }
    void ReadMergedRows(ArticleRec* rows, int32_t count) override;
    bool GetRefHashes(const ArticleRec& record, std::vector<uint32_t>& hashes) override
    {
        uint32_t slot = record.GetParentHash();
        if (slot == 0 || slot > refLists.size() || released)
            return false;
        hashes = refLists[slot - 1];
        return true;
    }
    void ReleaseNewRowMemory() override { released = true; }
    bool IsPassive() const override { return passive; }
    bool HasKeyedNames() const override { return keyedNamesOn; }
    const KeyedNameList& GetKeyedNames() override
    {
        if (throwOnNames)
            throw std::runtime_error("names");
        names.SetNewestDate(newestDate);
        return names;
    }

    // Adds a new row with its references (newest first).
    void AddNew(ArticleRec record, std::vector<uint32_t> refs = {})
    {
        refLists.push_back(std::move(refs));
        record.SetParentHash(uint32_t(refLists.size()));
        newRows.push_back(record);
    }

    RowMap positions;
    std::function<void(ArticleRec*, int32_t)> grouper;
    std::set<std::string> available;  // Message-IDs still on the servers
    int availabilityReads = 0;
    std::set<int32_t> matched;
    std::vector<ArticleRec> newRows, file;
    std::vector<std::vector<uint32_t>> refLists;
    int32_t appended = -1;
    bool released = false, passive = false, keyedNamesOn = false, failRead = false, throwOnNames = false;
    int readDelayMs = 0;
    KeyedNameList names;
    uint32_t newestDate = 0;
};

class MergeTest : public articlestest::FolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the folder (sort code in the header; 0 gives the default threaded date
    // order) and opens its list.
    void OpenFolder(const std::vector<articlestest::MessageSpec>& specs, uint8_t sortCode = 0);
    ArticleList& List() { return *m_view->GetArticleList(); }
    ArticleListData& Data() { return *List().GetData(); }
    FolderRowSets& Sets() { return Data().GetSets(); }
    // The folder's properties with purging of news on and the given modes (unread
    // header, unread body, read header, read body; ages in days, 30 each).
    GroupPropsBase Props(uint16_t headerUnread = 3, uint16_t bodyUnread = 3, uint16_t headerRead = 3,
                         uint16_t bodyRead = 3);
    // A new header stored in the folder's data file, unread, status 0.
    ArticleRec NewRecord(const articlestest::MessageSpec& spec);
    bool Merge(const GroupPropsBase& props);
    // The Message-IDs of the rows in order.
    std::vector<std::string> Rows();
    int32_t RowOf(const std::string& msgId);

    std::unique_ptr<sortfixture::HintLog> m_view;
    MergeBuffer m_buffer;
    BitSet m_retrieve, m_readRetrieve;
    int m_params[4] = {};
};

// Seconds now, less the days.
int32_t DaysAgo(int days);

} // namespace mergefixture
