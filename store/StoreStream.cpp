#include "store/StoreStream.h"

#include "base/BitSet.h"
#include "base/XError.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/FileArray.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace storestream {

constexpr uint32_t kDamagedMsg = 11305;
constexpr XErrorCode kFirstUnreadableCode = MakeXErrorCode(2, 81, 735);
constexpr XErrorCode kChainUnreadableCode = MakeXErrorCode(2, 81, 616);
constexpr XErrorCode kTooLongCode = MakeXErrorCode(2, 81, 640);

} // namespace storestream

// ---- StoreReader -----------------------------------------------------------------

void StoreReader::Open(BlkFile* file, uint32_t firstBlock, uint32_t start)
{
    m_file = file;
    m_B = file ? file->GetBlockSize() : 512;
    m_inlineMax = m_B - 8;
    m_entries = chain::EntriesPerIndexBlock(m_B);
    m_first = firstBlock;
    m_start = start;
    Load();
}

void StoreReader::SetRange(uint32_t firstBlock, uint32_t start, uint32_t maxLength)
{
    m_first = firstBlock;
    m_start = start;
    Load();
    if (maxLength < m_end - m_start)
        m_end = m_start + maxLength;
}

void StoreReader::Seek(uint32_t position)
{
    m_start = position;
    Load();
}

void StoreReader::Load()
{
    m_position = 0;
    m_indexPos = 0;
    if (!m_file || !m_file->ReadBlock(m_first, m_index)) {
        Fail();
        m_inline = true;
        return;
    }
    // A length that does not fit in the file belongs to a damaged chain.
    uint32_t length = GetLE32(m_index);
    m_end = length < m_file->GetLength() ? length : 0;
    m_inline = m_end <= m_inlineMax;
    if (m_start >= m_end) {
        m_start = m_end;
    } else if (!m_inline && m_start != 0) {
        uint64_t perIndexBlock = uint64_t(m_entries) * m_B;
        uint64_t covered = 0;
        while (m_start >= covered + perIndexBlock) {
            if (!m_file->ReadBlock(GetLE32(m_index + 4), m_index))
                return Fail();
            covered += perIndexBlock;
        }
        m_indexPos = uint32_t((m_start - covered) / m_B);
        if (m_start % m_B != 0) {
            if (!m_file->ReadBlock(chain::Entry(m_index, m_indexPos), m_data))
                return Fail();
            ++m_indexPos;
        }
    }
    m_position = m_start;
}

uint32_t StoreReader::Read(void* buffer, uint32_t n)
{
    n = std::min(n, m_end - m_position);
    auto* out = static_cast<uint8_t*>(buffer);
    if (m_inline) {
        memcpy(out, m_index + 8 + m_position, n);
        m_position += n;
        return n;
    }
    uint32_t copied = 0;
    while (copied < n) {
        uint32_t offset = m_position % m_B;
        if (offset == 0) {
            if (m_indexPos == m_entries) {
                if (!m_file->ReadBlock(GetLE32(m_index + 4), m_index)) {
                    m_end = m_position;
                    break;
                }
                m_indexPos = 0;
            }
            if (!m_file->ReadBlock(chain::Entry(m_index, m_indexPos++), m_data)) {
                m_end = m_position;
                break;
            }
        }
        uint32_t take = std::min(n - copied, m_B - offset);
        memcpy(out + copied, m_data + offset, take);
        copied += take;
        m_position += take;
    }
    return copied;
}

// ---- StoreWriter -----------------------------------------------------------------

StoreWriter::~StoreWriter()
{
    try {
        Abandon();
    } catch (const XError&) {
        // The maps stay as they were on disk; a later repair reclaims the blocks.
    }
}

void StoreWriter::Bind(BlkFile* file)
{
    Abandon();
    m_file = file;
    m_B = file->GetBlockSize();
    m_inlineMax = m_B - 8;
    m_entries = chain::EntriesPerIndexBlock(m_B);
}

// Gives back what an uncommitted record allocated. The blocks it meant to drop from
// an old record still belong to that record.
void StoreWriter::Abandon()
{
    m_dropped.clear();
    m_collect = nullptr;
    if (m_allocated.empty())
        return;
    std::vector<uint32_t> blocks;
    std::swap(blocks, m_allocated);
    for (uint32_t block : blocks)
        m_file->FreeBlock(block);
    m_file->Sync();
}

uint32_t StoreWriter::Allocate()
{
    uint32_t block = m_file->AllocateBlock();
    m_allocated.push_back(block);
    return block;
}

void StoreWriter::Drop(uint32_t block)
{
    if (m_collect)
        m_collect->Set(int(block));
    else
        m_dropped.push_back(block);
}

// An empty record in m_firstBlock.
void StoreWriter::StartEmpty()
{
    memset(m_firstBuf, 0, m_B);
    m_written = 0;
    m_indexPos = 0;
    m_indexBlock = m_firstBlock;
    m_firstDataBlock = 0;
    m_filling = m_firstData;
}

void StoreWriter::Open(BlkFile* file)
{
    Bind(file);
    m_firstBlock = Allocate();
    StartEmpty();
}

void StoreWriter::OpenReplace(BlkFile* file, uint32_t firstBlock)
{
    if (firstBlock == 0)
        return Open(file);
    Bind(file);
    m_firstBlock = firstBlock;
    // The file's live blocks are counted while the old chain is still on disk.
    m_file->PrepareLiveBlocks();
    chain::VisitDroppedBlocks(*m_file, firstBlock, 0, 0, [&](uint32_t block) { Drop(block); });
    StartEmpty();
}

void StoreWriter::OpenAppend(BlkFile* file, uint32_t firstBlock, uint32_t keepLength)
{
    if (firstBlock == 0)
        return Open(file);
    Bind(file);
    m_firstBlock = firstBlock;
    Reopen(keepLength);
}

void StoreWriter::OpenAppendCollecting(BlkFile* file, uint32_t firstBlock, uint32_t keepLength, BitSet& collect)
{
    Bind(file);
    m_firstBlock = firstBlock;
    Reopen(keepLength, &collect);
}

void StoreWriter::ThrowDamaged(uint32_t errorCode) const
{
    std::string text;
    m_file->FormatError(text, storestream::kDamagedMsg, std::string());
    throw XError(errorCode, storestream::kDamagedMsg, text);
}

void StoreWriter::Reopen(uint32_t keepLength, BitSet* collect)
{
    Abandon();
    m_collect = collect;
    m_file->PrepareLiveBlocks();
    if (!m_file->ReadBlock(m_firstBlock, m_firstBuf))
        ThrowDamaged(storestream::kFirstUnreadableCode);
    uint32_t length = GetLE32(m_firstBuf);
    if (length >= m_file->GetLength())
        length = 0;  // read as an empty record, like a reader does
    uint32_t keep = std::min(keepLength, length);
    m_indexPos = 0;
    m_indexBlock = m_firstBlock;
    m_firstDataBlock = 0;
    m_filling = m_firstData;
    m_written = keep;
    if (length <= m_inlineMax)
        return;

    uint32_t firstEntry = chain::Entry(m_firstBuf, 0);
    if (keep <= m_inlineMax) {
        // The kept bytes move back into the first block; the whole chain goes.
        if (keep > 0 && !m_file->ReadBlock(firstEntry, m_dataBuf))
            ThrowDamaged(storestream::kChainUnreadableCode);
        chain::VisitDroppedBlocks(*m_file, m_firstBlock, 0, 0, [&](uint32_t block) { Drop(block); });
        memcpy(m_firstBuf + 8, m_dataBuf, keep);
        return;
    }

    // Walk to the index block that lists the block holding byte `keep`. A kept length
    // that ends exactly where an index block's entries end stays with that index
    // block, full: the next flush links a new one.
    uint64_t perIndexBlock = uint64_t(m_entries) * m_B;
    uint64_t covered = 0;
    uint32_t ordinal = 0;
    while (keep - covered > perIndexBlock) {
        uint32_t next = GetLE32(CurrentIndexBuffer() + 4);
        if (!m_file->ReadBlock(next, m_indexBuf))
            ThrowDamaged(storestream::kChainUnreadableCode);
        m_indexBlock = next;
        covered += perIndexBlock;
        ++ordinal;
    }
    m_indexPos = uint32_t((keep - covered) / m_B);

    if (keep >= m_B) {
        // The first data block stays where it is and is rewritten at commit, so that
        // PatchStart can still change it.
        if (!m_file->ReadBlock(firstEntry, m_firstData))
            ThrowDamaged(storestream::kChainUnreadableCode);
        m_firstDataBlock = firstEntry;
        m_filling = m_dataBuf;
        if (keep % m_B != 0 && !m_file->ReadBlock(chain::Entry(CurrentIndexBuffer(), m_indexPos), m_dataBuf))
            ThrowDamaged(storestream::kChainUnreadableCode);
    } else if (!m_file->ReadBlock(firstEntry, m_firstData)) {
        ThrowDamaged(storestream::kChainUnreadableCode);
    }
    // The partly kept block goes too: its bytes are in memory and reach a new block at
    // the next flush.
    chain::VisitDroppedBlocks(*m_file, m_firstBlock, keep / m_B, ordinal, [&](uint32_t block) { Drop(block); });
}

void StoreWriter::Reserve(uint64_t n)
{
    if (n <= kMaxLength - m_written)
        return;
    // The length field has 32 bits: a longer record would wrap and name a short one.
    std::string text;
    m_file->FormatError(text, kWriteErrorMsg, FormatSystemError(EFBIG));
    throw XError(storestream::kTooLongCode, kWriteErrorMsg, text);
}

void StoreWriter::Write(const void* data, uint32_t n)
{
    Reserve(n);
    auto* in = static_cast<const uint8_t*>(data);
    if (uint64_t(m_written) + n <= m_inlineMax) {
        memcpy(m_firstBuf + 8 + m_written, in, n);
        m_written += n;
        return;
    }
    if (m_written <= m_inlineMax) {
        // The record outgrows its first block: the inline bytes start the first data
        // block, and the first block takes the entries.
        memcpy(m_firstData, m_firstBuf + 8, m_written);
        m_filling = m_firstData;
    }
    while (n > 0) {
        uint32_t offset = m_written % m_B;
        uint32_t take = std::min(n, m_B - offset);
        memcpy(m_filling + offset, in, take);
        in += take;
        n -= take;
        m_written += take;
        if (m_written % m_B == 0)
            FlushBlock();
    }
}

void StoreWriter::FlushBlock()
{
    uint32_t block = Allocate();
    if (m_filling == m_firstData) {
        m_firstDataBlock = block;
        m_filling = m_dataBuf;
    } else {
        m_file->WriteBlock(block, m_dataBuf);
    }
    if (m_indexPos == m_entries) {
        uint32_t next = Allocate();
        PutLE32(CurrentIndexBuffer() + 4, next);
        if (m_indexBlock != m_firstBlock)
            m_file->WriteBlock(m_indexBlock, m_indexBuf);
        m_indexBlock = next;
        memset(m_indexBuf, 0, m_B);
        m_indexPos = 0;
    }
    PutLE32(CurrentIndexBuffer() + 8 + 4 * m_indexPos, block);
    ++m_indexPos;
}

void StoreWriter::PatchStart(const void* data, uint32_t n)
{
    n = std::min(n, m_inlineMax);
    memcpy(m_written <= m_inlineMax ? m_firstBuf + 8 : m_firstData, data, n);
}

uint64_t StoreWriter::GetStoredSize() const
{
    if (m_written <= m_inlineMax)
        return m_B;
    uint64_t dataBlocks = (uint64_t(m_written) + m_B - 1) / m_B;
    return (dataBlocks + (dataBlocks + m_entries - 1) / m_entries) * m_B;
}

void StoreWriter::Commit()
{
    if (m_written > m_inlineMax && m_written % m_B != 0)
        FlushBlock();
    // The first block goes last: until it is written the old record (or none) is what
    // the file holds, whatever else reached the disk.
    if (m_firstDataBlock != 0)
        m_file->WriteBlock(m_firstDataBlock, m_firstData);
    if (m_indexBlock != m_firstBlock)
        m_file->WriteBlock(m_indexBlock, m_indexBuf);
    // A record rewritten in its first block may be named by an index already: the
    // blocks it now names are allocated on disk before the first block names them,
    // or a crash in between would leave them free for the next record to take.
    if (!m_allocated.empty() && m_allocated.front() != m_firstBlock)
        m_file->Sync();
    PutLE32(m_firstBuf, m_written);
    m_file->WriteBlock(m_firstBlock, m_firstBuf);
    m_file->ClaimLiveBlocks(m_firstBlock, m_allocated);
    m_allocated.clear();
    // A dropped block that another record's (damaged) chain names as well stays.
    m_file->ReleaseLiveBlocks(m_firstBlock, m_dropped, true);
    m_dropped.clear();
}

void StoreWriter::CommitAndSync()
{
    Commit();
    m_file->Sync();
}

void StoreWriter::CommitAndReopen(uint32_t keepLength)
{
    CommitAndSync();
    Reopen(keepLength);
}

// ---- free functions --------------------------------------------------------------

uint32_t StoreShortRecord(BlkFile& file, const void* data, uint32_t n)
{
    // An inline record's first block: its length, four bytes no chain uses, the bytes.
    uint8_t head[8] = {};
    PutLE32(head, n);
    return file.WriteNewBlock(head, sizeof head, data, n);
}

void FreeMessageBlocks(BlkFile* file, uint32_t firstBlock, BitSet* collect)
{
    if (!collect)
        file->PrepareLiveBlocks();
    std::vector<uint32_t> blocks;
    chain::VisitDroppedBlocks(*file, firstBlock, 0, 0, [&](uint32_t block) { blocks.push_back(block); });
    if (!collect) {
        file->ReleaseLiveBlocks(firstBlock, blocks, true);
        return;
    }
    for (uint32_t block : blocks)
        collect->Set(int(block));
}

bool CollectStoredMessage(BlkFile& file, uint32_t firstBlock, const BlockSet* inUse, BlockSet& blocks)
{
    std::vector<chain::ChainBlock> chainBlocks;
    if (!chain::ReadChainBlocks(file, firstBlock, inUse, chainBlocks))
        return false;
    blocks.Add(firstBlock);
    for (const chain::ChainBlock& b : chainBlocks)
        blocks.Add(b.block);
    return true;
}

bool FreeStoredMessage(BlkFile* file, uint32_t firstBlock, const BlockSet* inUse)
{
    const bool counted = file->PrepareLiveBlocks();
    std::vector<chain::ChainBlock> chainBlocks;
    bool intact = chain::ReadChainBlocks(*file, firstBlock, inUse, chainBlocks);
    std::vector<uint32_t> blocks;
    blocks.reserve(chainBlocks.size() + 1);
    blocks.push_back(firstBlock);
    for (const chain::ChainBlock& b : chainBlocks)
        blocks.push_back(b.block);
    // A chain that names a block of another live record is damaged: the record goes,
    // its blocks stay until the file's repair.
    for (size_t i = 0; counted && intact && i < blocks.size(); ++i)
        intact = !file->IsNamedByOther(firstBlock, blocks[i]);
    file->ReleaseLiveBlocks(firstBlock, blocks, intact);
    return intact;
}

void AddLiveBlocks(BlkFile& file, uint32_t firstBlock, BlockSet& blocks)
{
    std::vector<chain::ChainBlock> chainBlocks;
    chain::ReadChainBlocks(file, firstBlock, nullptr, chainBlocks);
    blocks.Add(firstBlock);
    for (const chain::ChainBlock& b : chainBlocks)
        blocks.Add(b.block);
}

void ReplaceStoredRange(BlkFile* file, uint32_t firstBlock, uint32_t offset, uint32_t oldLength, const void* data,
                        uint32_t newLength)
{
    file->PrepareLiveBlocks();
    // A range that runs past the record keeps nothing after it (no 32-bit wrap).
    StoreReader rest(file, firstBlock, uint32_t(std::min<uint64_t>(uint64_t(offset) + oldLength, UINT32_MAX)));
    BitSet collected;
    {
        StoreWriter writer;
        writer.OpenAppendCollecting(file, firstBlock, offset, collected);
        writer.Write(data, newLength);
        char buffer[4096];
        while (uint32_t n = rest.Read(buffer, sizeof buffer))
            writer.Write(buffer, n);
        writer.CommitAndSync();
    }
    std::vector<uint32_t> dropped;
    BitSetIterator it(collected);
    for (int block; (block = it.Next()) != BitSetIterator::End;)
        dropped.push_back(uint32_t(block));
    file->ReleaseLiveBlocks(firstBlock, dropped, true);
}

// ---- IStreamFileBuf --------------------------------------------------------------

bool IStreamFileBuf::MoveTo(uint64_t target)
{
    if (target > UINT32_MAX)
        return false;
    m_reader.Seek(uint32_t(target));
    return true;
}

IStreamStore::IStreamStore(StoreReader& reader) : std::istream(nullptr), m_reader(reader), m_buf(reader)
{
    rdbuf(&m_buf);
}

IStreamStore::IStreamStore(BlkFile* file, uint32_t firstBlock, uint32_t start)
    : std::istream(nullptr), m_own(file, firstBlock, start), m_reader(m_own), m_buf(m_own)
{
    rdbuf(&m_buf);
}

// ---- OStreamFileBuf --------------------------------------------------------------

OStreamFileBuf::OStreamFileBuf(StoreWriter& writer) : m_writer(writer) { setp(m_area, m_area + kArea); }

OStreamFileBuf::~OStreamFileBuf()
{
    try {
        WritePending();
    } catch (const XError&) {
        // Reported to whoever flushed; a destructor has no one to tell.
    }
}

void OStreamFileBuf::WritePending()
{
    uint32_t pending = uint32_t(pptr() - pbase());
    if (pending == 0)
        return;
    // The area is emptied first, so that a failed write is not repeated.
    setp(m_area, m_area + kArea);
    m_writer.Write(m_area, pending);
}

OStreamFileBuf::int_type OStreamFileBuf::overflow(int_type c)
{
    WritePending();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize OStreamFileBuf::xsputn(const char* s, std::streamsize n)
{
    if (n <= epptr() - pptr()) {
        memcpy(pptr(), s, size_t(n));
        pbump(int(n));
    } else {
        WritePending();
        m_writer.Reserve(uint64_t(n));
        m_writer.Write(s, uint32_t(n));
    }
    return n;
}

int OStreamFileBuf::sync()
{
    WritePending();
    return 0;
}

OStreamFileBuf::pos_type OStreamFileBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which)
{
    if (off == 0 && dir == std::ios_base::cur && (which & std::ios_base::out))
        return pos_type(off_type(m_writer.GetLength()) + (pptr() - pbase()));
    return pos_type(off_type(-1));
}

OStreamStore::OStreamStore(StoreWriter& writer) : std::ostream(nullptr), m_buf(writer)
{
    rdbuf(&m_buf);
    exceptions(std::ios_base::badbit);
}
