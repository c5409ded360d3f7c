/*
 * Moves filter texts, word lists and index records between disk and memory. Texts and id lists are
 * variable-length records in block files, each found by its first block number, while index
 * records have a fixed size and pass through two shared templates that convert them in batches.
 * LoadFilterSet reads both indexes into vectors; the Rewrite functions take such vectors and write
 * the index again as a whole. Texts and lists are changed record by record, so the block number
 * returned by a write is what ties an index entry to its data.
 */
#include "filters/FilterFiles.h"

#include "base/Endian.h"
#include "base/Format.h"
#include "filters/FilterLanguage.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/FileTransaction.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <bit>

namespace filterfiles {

constexpr uint32_t kDamagedMsg = 11305;

// The stored forms of the index records: their bytes, read and written at fixed
// little-endian offsets by FilterRec and WordRec.
struct FilterRecBytes {
    uint8_t bytes[FilterRec::kSize];
};
struct WordRecBytes {
    uint8_t bytes[WordRec::kSize];
};

// Records written to the temporary index per write.
constexpr size_t kFilterBatch = 2048;
constexpr size_t kWordBatch = 4096;

// The transaction of an index file that nobody keeps open: nothing to close or reopen.
class ClosedFileTransaction : public FileTransBase {
public:
    ClosedFileTransaction(const std::string& primaryPath, const char* newName)
        : FileTransBase(primaryPath, nullptr, newName)
    {
    }

protected:
    void CloseFile() override {}
    void ReopenFile(const std::string&) override {}
};

[[noreturn]] void ThrowDamaged(BlkFile& file)
{
    std::string text;
    file.FormatError(text, kDamagedMsg, std::string());
    throw XError(kFilterTextDamagedCode, kDamagedMsg, text);
}

// Entry 0 is a zeroed header, so N records make N + 1 entries and ReadIndex starts at 1. With 5000
// records and a batch of 2048, the writes start at entries 1, 2049 and 4097 and carry 2048, 2048
// and 904 records.
template <class Bytes, class Rec>
void RewriteIndex(const char* indexName, const char* newName, const std::vector<Rec>& records,
                  size_t batchSize)
{
    const std::string indexPath = FilterFilePath(indexName);
    ClosedFileTransaction transaction(indexPath, newName);
    {
        // The inner scope ends the FileArray's life before CommitAndFinish works on the same file.
        FileArray<Bytes> file(transaction.GetNewPath());
        if (file.IsClosed())
            throw XError(kFilterIndexWriteCode, kWriteErrorMsg,
                         FormatMsg(kWriteErrorMsg, file.GetPath().c_str(), std::to_string(file.GetLastError()).c_str()));
        // A temporary file left by an earlier run may be longer than what follows.
        file.SetCount(0);
        // Without records not even the header is written. ReadIndex treats a count of 0 and a
        // count of 1 alike, as an empty index.
        if (!records.empty()) {
            const Bytes header{};
            file.WriteOne(0, header);
            std::vector<Bytes> batch(std::min(batchSize, records.size()));
            int32_t at = 1;
            for (size_t first = 0; first < records.size(); first += batchSize) {
                const size_t n = std::min(batchSize, records.size() - first);
                for (size_t i = 0; i < n; ++i)
                    records[first + i].Write(batch[i].bytes);
                file.Write(at, batch.data(), int32_t(n));
                at += int32_t(n);
            }
        }
        // No flush here: the transaction syncs the file before it takes the index's
        // place, and every sync waits for the disk even when nothing is left to write.
    }
    std::string errorText;
    if (!transaction.CommitAndFinish(&errorText, false))
        throw XError(kFilterIndexWriteCode, -1, errorText);
}

template <class Bytes, class Rec>
std::vector<Rec> ReadIndex(FileArray<Bytes>& file, size_t batchSize)
{
    std::vector<Rec> records;
    const int32_t count = file.GetCount();
    if (count <= 1)
        return records;
    // The early return above also protects this subtraction: a count of 0 would become a huge
    // size_t. The header is left out of the record count.
    records.reserve(size_t(count - 1));
    std::vector<Bytes> batch(std::min(batchSize, size_t(count - 1)));
    for (int32_t at = 1; at < count; at += int32_t(batchSize)) {
        const int32_t n = std::min(int32_t(batchSize), count - at);
        // A failed batch raises an error instead of returning the records read so far, because a
        // caller could not tell a shortened vector from a complete index.
        if (!file.Read(at, batch.data(), n))
            throw XError(kFilterTextDamagedCode, kDamagedMsg, FormatMsg(kDamagedMsg, file.GetPath().c_str(), ""));
        for (int32_t i = 0; i < n; ++i)
            records.push_back(Rec::Read(batch[size_t(i)].bytes));
    }
    return records;
}

} // namespace filterfiles

using namespace filterfiles;

std::string FilterFilePath(const char* name) { return HomePath(name); }

FilterDatFile::FilterDatFile(const std::string& path)
    : m_file(std::make_unique<BlkFile>(path, kFilterTextBlockSize, false))
{
}

FilterDatFile::~FilterDatFile() = default;

std::string FilterDatFile::ReadRecord(uint32_t id)
{
    BlkFile& file = *m_file;
    std::vector<uint8_t> first(file.GetBlockSize());
    // The tests run from left to right: an id below 2 is refused without touching the file, and
    // the block is read only once its state has been accepted.
    if (id < 2 || !file.IsBlockInState(id, true, false) || !file.ReadBlock(id, first.data()))
        ThrowDamaged(file);
    // The length names at most the file itself: a longer one is damage, and reading it
    // would first allocate that much.
    const uint32_t length = GetLE32(first.data());
    if (length >= file.GetLength())
        ThrowDamaged(file);
    StoreReader reader(&file, id);
    std::string record(length, '\0');
    // The stream's own length must agree with the one in the first block, and a short read counts
    // as damage rather than as a shorter text.
    if (reader.GetLength() != length || reader.Read(record.data(), length) != length)
        ThrowDamaged(file);
    return record;
}

std::string FilterDatFile::ReadText(uint32_t id) { return FilterTextToUI(DecodeFilterText(ReadRecord(id))); }

// Keywords are translated first and the result is encoded; ReadText undoes the two steps in
// reverse order, so a change to either step needs its counterpart there.
uint32_t FilterDatFile::WriteText(uint32_t id, const std::string& uiText)
{
    const std::string record = EncodeFilterText(FilterTextToBase(uiText));
    StoreWriter writer;
    if (id == 0)
        writer.Open(m_file.get());
    else
        writer.OpenReplace(m_file.get(), id);
    writer.Write(record.data(), uint32_t(record.size()));
    writer.Commit();
    return writer.GetFirstBlock();
}

void FilterDatFile::FreeText(uint32_t id)
{
    // Ids below 2 are ignored here, whereas ReadRecord raises an error for them.
    if (id >= 2)
        FreeStoredMessage(m_file.get(), id);
}

void FilterDatFile::Sync() { m_file->Sync(); }

void FilterIdList::Load(BlkFile& file, uint32_t block)
{
    m_ids.clear();
    m_changed = false;
    if (block == 0)
        return;
    StoreReader reader(&file, block);
    // Four bytes make one id and a remainder is dropped, so a record of 10 bytes gives two ids.
    const uint32_t count = std::min(reader.GetLength() / 4, kMaxFiltersPerWord);
    std::vector<uint8_t> bytes(size_t(count) * 4);
    const uint32_t got = reader.Read(bytes.data(), uint32_t(bytes.size())) / 4;
    // Room is rounded up to a power of two, at least 2, which Add then doubles: five ids read
    // reserve space for eight, so three more fit without a reallocation.
    m_ids.reserve(std::bit_ceil(std::max<size_t>(got, 2)));
    for (uint32_t i = 0; i < got; ++i)
        m_ids.push_back(GetLE32(bytes.data() + 4 * i));
}

void FilterIdList::Add(uint32_t id)
{
    if (std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end())
        return;
    if (m_ids.size() >= kMaxFiltersPerWord)
        throw XError(kFilterWordLimitCode, -1, "Filters per word limit exceeded");
    if (m_ids.size() == m_ids.capacity())
        m_ids.reserve(std::max<size_t>(2, m_ids.capacity() * 2));
    m_ids.push_back(id);
    m_changed = true;
}

void FilterIdList::Remove(uint32_t id)
{
    const auto end = std::remove(m_ids.begin(), m_ids.end(), id);
    if (end != m_ids.end()) {
        m_ids.erase(end, m_ids.end());
        m_changed = true;
    }
}

uint32_t FilterIdList::Save(BlkFile& file, uint32_t block)
{
    // This test comes before the one for changes, so an empty list gives up its record even when
    // nothing marked it changed. The caller has to store the returned block number, since it
    // becomes 0 here and a new number when block was 0.
    if (m_ids.empty()) {
        if (block != 0)
            FreeStoredMessage(&file, block);
        m_changed = false;
        return 0;
    }
    if (!m_changed)
        return block;
    std::vector<uint8_t> bytes(m_ids.size() * 4);
    for (size_t i = 0; i < m_ids.size(); ++i)
        PutLE32(bytes.data() + 4 * i, m_ids[i]);
    StoreWriter writer;
    if (block == 0)
        writer.Open(&file);
    else
        writer.OpenReplace(&file, block);
    writer.Write(bytes.data(), uint32_t(bytes.size()));
    writer.Commit();
    m_changed = false;
    return writer.GetFirstBlock();
}

void RewriteFilterIndex(int type, const std::vector<FilterRec>& records)
{
    const FilterFileNames& names = GetFilterFileNames(type);
    RewriteIndex<FilterRecBytes>(names.index, names.newIndex, records, kFilterBatch);
}

void RewriteWordIndex(int type, const std::vector<WordRec>& records)
{
    const FilterFileNames& names = GetFilterFileNames(type);
    RewriteIndex<WordRecBytes>(names.wordIndex, names.newWordIndex, records, kWordBatch);
}

FilterSetFiles::FilterSetFiles() = default;
FilterSetFiles::~FilterSetFiles() = default;
FilterSetFiles::FilterSetFiles(FilterSetFiles&&) noexcept = default;
FilterSetFiles& FilterSetFiles::operator=(FilterSetFiles&&) noexcept = default;

FilterSetFiles LoadFilterSet(int type)
{
    const FilterFileNames& names = GetFilterFileNames(type);
    FilterSetFiles set;
    set.type = type;
    set.texts = std::make_unique<FilterDatFile>(FilterFilePath(names.texts));
    set.wordLists = std::make_unique<BlkFile>(FilterFilePath(names.wordLists), kWordListBlockSize, false);
    {
        FileArray<WordRecBytes> wordIndex(FilterFilePath(names.wordIndex));
        // The order of the two repairs matters. Cutting the word index here leaves both files
        // empty, so the next test does nothing. In the other direction, an index holding just its
        // header counts as empty and the lists are cleared. Either way, words comes out empty and
        // NeedsWordRebuild reports true if there are filters.
        if (set.wordLists->GetLength() == 0 && wordIndex.GetLength() != 0)
            wordIndex.SetCount(0);
        if (wordIndex.GetCount() <= 1 && set.wordLists->GetLength() != 0)
            set.wordLists->Clear();
        set.words = ReadIndex<WordRecBytes, WordRec>(wordIndex, kWordBatch);
    }
    set.todayOffset = FilterToday();
    FileArray<FilterRecBytes> filterIndex(FilterFilePath(names.index));
    set.filters = ReadIndex<FilterRecBytes, FilterRec>(filterIndex, kFilterBatch);
    return set;
}
