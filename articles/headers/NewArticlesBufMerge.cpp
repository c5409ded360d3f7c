// The new-headers buffer's side of the merge: the merged rows' records written to a
// temporary file and read back by the folder's merge pass, what the merge asks of the
// buffer while it runs (availability on the servers, matched rows, reference lists),
// and the list's side of a retrieval's start.
#include "articles/headers/NewArticlesBuf.h"

#include "articles/data/ArticleListData.h"
#include "articles/headers/PartGrouper.h"
#include "articles/headers/XhdrSpool.h"
#include "base/XError.h"
#include "content/MsgHeader.h"
#include "platform/FileApi.h"
#include "store/BlkFile.h"

void NewArticlesBufX::GetFolderForUpdate()
{
    FlushIntake();
    if (ArticleList* list = GetArticleList())
        list->BeginUpdate();
}

uint32_t NewArticlesBufX::PrepareMerge()
{
    EndIntake();
    CloseXhdrSpool();
    bool dataOk = true;
    try {
        m_sectionCache.FlushAll();
    } catch (const XError&) {
        // The rows whose section tables could not be written are left out.
        dataOk = false;
    }
    // Every new row's stored header is written before the merge names it.
    EndWriteBatch();
    m_recordPath = TempFileName(m_folder, kRecordFileIndex);
    m_recordFile = std::make_unique<FileArray<ArticleRec>>(m_recordPath);
    // Only a file left behind is cut: cutting a file to nothing has the file system
    // write it out at its close, and deleting it then waits for that writing.
    if (m_recordFile->GetLength() != 0)
        m_recordFile->SetCount(0);
    m_recordCount = m_newRows ? m_newRows->WriteSorted(*m_recordFile, dataOk, &m_sectionCache) : 0;
    m_newRows.reset();
    return m_recordCount;
}

bool NewArticlesBufX::EndMerge()
{
    // A task whose servers all failed before their GROUP still ends the update.
    EnsureStarted();
    const uint32_t newRows = PrepareMerge();
    m_retrieve = BitSet();
    m_readRetrieve = BitSet();
    m_mergeResult = GetArticleList()->MergeNewHeaders(*this, m_props, m_retrieve, m_readRetrieve, int32_t(newRows));
    return m_mergeResult;
}

void NewArticlesBufX::FinishOnUi()
{
    GetArticleList()->FinishMerge(*this, m_mergeResult, m_positions, m_retrieve, m_readRetrieve);
}

RowMap& NewArticlesBufX::NewPositionMap(int32_t rowCount)
{
    m_positions.Reset(rowCount);
    return m_positions;
}

void NewArticlesBufX::ApplyGrouper(ArticleRec* rows, int32_t count)
{
    if (!m_grouper)
        return;
    m_grouper->ApplyToRows(rows, count);
    m_grouper.reset();
}

bool NewArticlesBufX::IsAvailable(const MsgHeader& header)
{
    std::string text = header.GetServers();
    XrefList locations(text.data(), header.GetOldGroup(), 0xFFFFFFFF);
    for (uint32_t i = 0; i < locations.GetCount(); ++i) {
        const XrefEntry& at = locations.GetEntry(i);
        for (const KeyedNameEntry& entry : m_serverNumbers)
            if (entry.Matches(at.GetServer(), at.GetGroup()) && entry.numbers.Contains(at.GetArticle()))
                return true;
    }
    return false;
}

bool NewArticlesBufX::WasMatched(const ArticleRec& record, int32_t row)
{
    return m_idTable && m_idTable->WasMatched(record, row);
}

void NewArticlesBufX::AppendKeptRows(const ArticleRec* rows, int32_t count)
{
    if (count > 0) {
        if (!m_recordFile)
            throw XError(kRecordFileError, kRecordFileMsg, m_recordPath);
        m_recordFile->Write(int32_t(m_recordCount), rows, count);
    }
    m_idTable = Ptr<ArticleIdTable>();
}

void NewArticlesBufX::ReadMergedRows(ArticleRec* rows, int32_t count)
{
    if (!m_recordFile)
        throw XError(kRecordFileError, kRecordFileMsg, m_recordPath);
    const int32_t total = m_recordFile->GetCount();
    if (count > 0 && (count > total || !m_recordFile->Read(total - count, rows, count)))
        throw XError(kRecordFileError, kRecordFileMsg, m_recordPath);
    // Read back, the file is done with: it goes without a trip to the disk (whose
    // flush would wait for everything the retrieval wrote to the data file).
    m_recordFile->CloseUnflushed();
    m_recordFile.reset();
    platform::DeleteFile(m_recordPath);
}

bool NewArticlesBufX::GetRefHashes(const ArticleRec& record, std::vector<uint32_t>& hashes)
{
    return m_refLists.Get(record.GetParentHash(), hashes);
}

void NewArticlesBufX::ReleaseNewRowMemory()
{
    m_refLists.Clear();
}

const KeyedNameList& NewArticlesBufX::GetKeyedNames()
{
    m_keyedNames.SetNewestDate(m_newestDate);
    return m_keyedNames;
}

// ---- the list's side ---------------------------------------------------------------

BlkFile* ArticleList::GetRetrievalState(bool& empty, uint32_t& newestDate)
{
    ArticleListLock lock(*this);
    empty = true;
    newestDate = 0;
    if (!m_data)
        return nullptr;
    empty = m_data->GetRowCount() == 0;
    newestDate = m_data->GetKeyedNames().GetNewestDate();
    return &m_data->GetDataFile();
}

RangeList ArticleList::GetServerNumbers(uint32_t server, const std::string& group)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->GetKeyedNames().Get(server, group) : RangeList();
}
