/*
 * Puts one lock around a BlkFileX and keeps, beside that file's own map of used blocks, a count of
 * how many live records name each block. The counts are built from the records' chains before the
 * first allocation or direct free, and ClaimLiveBlocks and ReleaseLiveBlocks then keep them up to
 * date, so that a block shared by records is freed only with its last naming. If the map calls a
 * counted block free, the file is marked as damaged and hands out no more blocks until the mark is
 * reset. The record source and the damage hook are called outside the lock.
 */
#include "store/BlkFile.h"

#include "base/BitSet.h"
#include "base/Format.h"
#include "base/Endian.h"
#include "base/XError.h"
#include "platform/FileApi.h"
#include "platform/SystemError.h"
#include "store/BlkFileX.h"
#include "store/ChainFormat.h"

#include <cerrno>
#include <utility>

namespace {

constexpr XErrorCode kClosedCode = MakeXErrorCode(2, 69, 958);
constexpr XErrorCode kMapDamagedCode = MakeXErrorCode(2, 89, 1170);
// The file's map disagrees with its messages (path, detail).
constexpr uint32_t kMapDamagedMsg = 14971;

} // namespace

// ---- BlockSet ----------------------------------------------------------------------

void BlockSet::Add(uint32_t block)
{
    // The high 16 bits choose a page and the low 16 a bit in it. Block 70000 is page 1, offset
    // 4464, so word 69, bit 48. Pages are filled in only when first needed, which keeps sparse
    // sets small.
    auto& words = m_pages[block >> 16];
    if (words.empty())
        words.assign(kWords, 0);
    words[(block & 0xFFFF) >> 6] |= uint64_t(1) << (block & 63);
}

bool BlockSet::Contains(uint32_t block) const
{
    auto it = m_pages.find(block >> 16);
    return it != m_pages.end() && (it->second[(block & 0xFFFF) >> 6] >> (block & 63) & 1);
}

void BlockSet::AddAll(const BlockSet& other)
{
    for (const auto& [high, words] : other.m_pages) {
        auto& mine = m_pages[high];
        if (mine.empty())
            mine.assign(kWords, 0);
        for (uint32_t w = 0; w < kWords; ++w)
            mine[w] |= words[w];
    }
}

// ---- BlkFile -----------------------------------------------------------------------

// How many live records name each block, and which records are counted (by first
// block, once per naming). A count that reaches its ceiling stays there: such a block
// is never freed before the file's repair.
struct BlkFileLive {
    // Beyond the ceiling the true number is unknown, so counting down from it could reach 0 while
    // records still name the block.
    static constexpr uint8_t kCeiling = 255;

    BlkFile::LiveRecordSource source;
    // While this is false the counts mean nothing, and Count returns 0 for each block.
    bool built = false;
    std::vector<uint8_t> counts;
    // How many times each block is counted as a record's first block (a byte a block
    // instead of a hashed set's tens: a large retrieval stores hundreds of thousands).
    std::vector<uint8_t> firsts;
    // While counts are being built outside the lock, the blocks freed meanwhile: the
    // chains read before their free must not count them.
    int building = 0;
    std::vector<uint32_t> freedWhileBuilding;

    uint8_t Count(uint32_t block) const { return block < counts.size() ? counts[block] : 0; }
    void Add(uint32_t block)
    {
        // Grows by half as much again, so rising block numbers do not resize each time: block 1000
        // gives 1501 entries.
        if (block >= counts.size())
            counts.resize(size_t(block) + 1 + block / 2);
        if (counts[block] < kCeiling)
            ++counts[block];
    }
    void Drop(uint32_t block)
    {
        if (block < counts.size() && counts[block] > 0 && counts[block] < kCeiling)
            --counts[block];
    }
    bool IsFirst(uint32_t block) const { return block < firsts.size() && firsts[block] != 0; }
    void AddFirst(uint32_t block)
    {
        if (block >= firsts.size())
            firsts.resize(size_t(block) + 1 + block / 2);
        if (firsts[block] < kCeiling)
            ++firsts[block];
    }
    // One naming fewer (a count at its ceiling stays, as the block counts do).
    void DropFirst(uint32_t block)
    {
        if (block < firsts.size() && firsts[block] > 0 && firsts[block] < kCeiling)
            --firsts[block];
    }
    void ForgetFirst(uint32_t block)
    {
        if (block < firsts.size())
            firsts[block] = 0;
    }
    // A freed block is part of no record.
    void Forget(uint32_t block)
    {
        // Noted even though the counts are not built yet, because a build running on another
        // thread may already have read a chain that names this block.
        if (building > 0)
            freedWhileBuilding.push_back(block);
        if (!built)
            return;
        if (block < counts.size())
            counts[block] = 0;
        ForgetFirst(block);
    }
    // The source is kept, so the next change builds the counts afresh. The list of blocks freed
    // during a build is kept too, as a running build still needs it.
    void Reset()
    {
        built = false;
        counts.clear();
        firsts.clear();
    }
};

BlkFile::BlkFile(const std::string& path, uint32_t blockSizeHint, bool headerMode)
    : m_path(path), m_hint(blockSizeHint ? blockSizeHint : 512), m_headerMode(headerMode),
      m_live(std::make_unique<BlkFileLive>())
{
    m_file = std::make_unique<BlkFileX>(*this, m_path, &m_blockSize, m_hint, m_headerMode);
}

BlkFile::~BlkFile()
{
    CritSectLock lock(m_lock);
    m_file.reset();
}

void BlkFile::FormatError(std::string& out, uint32_t msgId, const std::string& detail) const
{
    out = FormatMsg(msgId, m_path.c_str(), detail.c_str());
}

void BlkFile::ThrowClosed() const
{
    // Nothing is written here; the message reports a write on a bad file descriptor, since the
    // file is no longer open.
    std::string text;
    FormatError(text, kWriteErrorMsg, FormatSystemError(EBADF));
    throw XError(kClosedCode, kWriteErrorMsg, text);
}

void BlkFile::Close()
{
    // The path, the record source and the batch depth outlive the file, so Reopen can carry on
    // with them.
    CritSectLock lock(m_lock);
    m_file.reset();
    m_live->Reset();
    m_mapDamaged = m_mapDamageTold = false;
}

void BlkFile::Reopen(const std::string& path)
{
    CritSectLock lock(m_lock);
    m_file.reset();
    m_live->Reset();
    m_mapDamaged = m_mapDamageTold = false;
    m_path = path;
    m_file = std::make_unique<BlkFileX>(*this, m_path, &m_blockSize, m_hint, m_headerMode);
    // The new BlkFileX knows nothing of a batch begun on the old one, so the mode is set again
    // from the depth.
    m_file->SetBatching(m_batchDepth > 0);
}

bool BlkFile::SetHeaderBlockSize(uint32_t blockSize)
{
    CritSectLock lock(m_lock);
    // Works only in header mode, on an open file and for the two sizes 512 and 2048.
    if (!m_headerMode || (blockSize != 512 && blockSize != 2048) || !m_file)
        return false;
    if (blockSize == m_blockSize)
        return true;
    // Closed without a sync: nothing read under the wrong size is written back.
    m_file.reset();
    m_live->Reset();
    m_mapDamaged = m_mapDamageTold = false;
    bool ok = false;
    uint32_t error = 0;
    platform::FileHandle handle = platform::OpenFileAlways(m_path, &error);
    if (handle != platform::kInvalidFile) {
        uint8_t header[512];
        size_t done = 0;
        // A file shorter than 512 bytes fails here and is left unpatched.
        if (platform::ReadFileAt(handle, 0, header, sizeof header, &done, &error) && done == sizeof header) {
            if (blockSize == 2048) {
                header[blkfile::kFormatByte] = blkfile::kLargeMark;
                // The value at the start of the header is cut to the limit for the large format; a
                // smaller one is kept.
                if (GetLE32(header) > blkfile::kLargeMapBytes)
                    PutLE32(header, blkfile::kLargeMapBytes);
            } else {
                header[blkfile::kFormatByte] = 0;
            }
            ok = platform::WriteFileAt(handle, 0, header, sizeof header, &done, &error) && done == sizeof header &&
                 platform::FlushFile(handle, &error);
        }
        platform::CloseFile(handle);
    }
    // Opened again even when the patch failed, so the object is not left closed. The result is
    // true only if the reopened file also reports the size asked for.
    m_file = std::make_unique<BlkFileX>(*this, m_path, &m_blockSize, m_hint, m_headerMode);
    m_file->SetBatching(m_batchDepth > 0);
    return ok && m_blockSize == blockSize;
}

void BlkFile::BeginWriteBatch()
{
    CritSectLock lock(m_lock);
    // Only the outermost batch switches the mode. The depth is counted without a file too, so that
    // Reopen can apply it.
    if (m_batchDepth++ == 0 && m_file)
        m_file->SetBatching(true);
}

void BlkFile::EndWriteBatch()
{
    CritSectLock lock(m_lock);
    // An end without a begin is ignored, and an inner end only counts down: with two begins, the
    // first end takes the depth from 2 to 1 and flushes nothing.
    if (m_batchDepth == 0 || --m_batchDepth > 0 || !m_file)
        return;
    m_file->SetBatching(false);
    m_file->FlushPending();
}

bool BlkFile::IsClosed() const
{
    CritSectLock lock(m_lock);
    return !m_file || m_file->IsClosed();
}

uint32_t BlkFile::GetBlockSize() const
{
    CritSectLock lock(m_lock);
    return m_blockSize;
}

std::string BlkFile::GetPath() const
{
    CritSectLock lock(m_lock);
    return m_path;
}

// Has to be called before m_lock is taken, because building the counts calls the record source,
// which may take its owner's locks. Without a source, or once the counts are built, it does
// nothing.
void BlkFile::PrepareBeforeChange()
{
    bool due;
    {
        CritSectLock lock(m_lock);
        due = m_live->source && !m_live->built;
    }
    if (due)
        PrepareLiveBlocks();
}

bool BlkFile::IsMapDamaged() const
{
    CritSectLock lock(m_lock);
    return m_mapDamaged;
}

void BlkFile::TellMapDamaged(uint32_t block)
{
    {
        CritSectLock lock(m_lock);
        if (!m_mapDamaged || m_mapDamageTold)
            return;
        // Set under the lock before the hook runs, so two threads that find the damage together
        // report it only once.
        m_mapDamageTold = true;
    }
    OnMapDamaged(block);
}

void BlkFile::ThrowMapDamaged(uint32_t block)
{
    // The hook hears of the damage once until the flags are reset, but each refused allocation
    // still throws.
    TellMapDamaged(block);
    std::string text;
    FormatError(text, kMapDamagedMsg, std::to_string(block));
    throw XError(kMapDamagedCode, kMapDamagedMsg, text);
}

// The block handed out is not counted yet; ClaimLiveBlocks does that for the record that takes it.
// A block that already has a count belongs to a stored record, so it is refused and the file is
// marked as damaged.
uint32_t BlkFile::AllocateBlock()
{
    PrepareBeforeChange();
    uint32_t damagedAt;
    {
        CritSectLock lock(m_lock);
        if (!m_file)
            ThrowClosed();
        if (!m_mapDamaged) {
            const uint32_t block = m_file->Allocate();
            if (m_live->Count(block) == 0)
                return block;
            // The map held a block of a stored message free: it is marked used
            // again (which it is), and nothing more is handed out.
            m_mapDamaged = true;
            m_damagedBlock = block;
        }
        damagedAt = m_damagedBlock;
    }
    // Thrown after the lock is released, since it may call the damage hook.
    ThrowMapDamaged(damagedAt);
}

uint32_t BlkFile::WriteNewBlock(const void* head, uint32_t headSize, const void* data, uint32_t size)
{
    PrepareBeforeChange();
    uint32_t damagedAt;
    {
        CritSectLock lock(m_lock);
        if (!m_file)
            ThrowClosed();
        // Returns 0, with nothing allocated, when the head and data together do not fit in one
        // block.
        if (uint64_t(headSize) + size > m_blockSize)
            return 0;
        if (!m_mapDamaged) {
            const uint32_t block = m_file->Allocate();
            if (m_live->Count(block) == 0) {
                try {
                    m_file->WriteBlockPieces(block, head, headSize, data, size);
                } catch (...) {
                    // A failed write gives the block back, or it would stay marked as used with no
                    // record naming it.
                    m_file->Free(block);
                    throw;
                }
                // Counted at once as a record of a single block, both as a block and as a first
                // block. Claiming it again would count it twice.
                if (m_live->built) {
                    m_live->Add(block);
                    m_live->AddFirst(block);
                }
                return block;
            }
            m_mapDamaged = true;
            m_damagedBlock = block;
        }
        damagedAt = m_damagedBlock;
    }
    ThrowMapDamaged(damagedAt);
}

// Frees without asking whether other records name the block and wipes its count; ReleaseLiveBlocks
// is the one that respects sharing.
void BlkFile::FreeBlock(uint32_t block)
{
    PrepareBeforeChange();
    CritSectLock lock(m_lock);
    if (m_file)
        m_file->Free(block);
    m_live->Forget(block);
}

void BlkFile::FreeBlocks(const BitSet& blocks)
{
    PrepareBeforeChange();
    CritSectLock lock(m_lock);
    if (!m_file)
        return;
    BitSetIterator it(blocks);
    for (int block; (block = it.Next()) != BitSetIterator::End;) {
        m_file->Free(uint32_t(block));
        m_live->Forget(uint32_t(block));
    }
}

void BlkFile::FreeBlockSet(const BlockSet& blocks)
{
    PrepareBeforeChange();
    CritSectLock lock(m_lock);
    if (m_file)
        blocks.ForEach([&](uint32_t block) {
            m_file->Free(block);
            m_live->Forget(block);
        });
}

// The lock is held for the object's whole life, so a series of reads sees no change by another
// thread, and other threads wait until it is destroyed.
BlkFile::SharedReads::SharedReads(BlkFile& file) : m_file(file) { m_file.m_lock.Enter(); }

BlkFile::SharedReads::~SharedReads() { m_file.m_lock.Leave(); }

// Gives 0 for a closed file, whereas BlkFile::GetBlockSize keeps returning the last size.
uint32_t BlkFile::SharedReads::GetBlockSize() const { return m_file.m_file ? m_file.m_blockSize : 0; }

uint64_t BlkFile::SharedReads::GetLength() const { return m_file.m_file ? m_file.m_file->Length() : 0; }

void BlkFile::SharedReads::ReadBlocks(const uint32_t* blocks, size_t count, uint8_t* out, bool* ok) const
{
    if (m_file.m_file)
        m_file.m_file->ReadBlocksShared(blocks, count, out, ok);
    else
        std::fill(ok, ok + count, false);
}

bool BlkFile::SharedReads::MapSettledBlocks(platform::FileView& view) const
{
    return m_file.m_file && m_file.m_file->MapShared(view, m_file.m_file->SettledLength());
}

bool BlkFile::SharedReads::IsDataBlock(uint32_t block) const { return m_file.m_file && m_file.m_file->IsValid(block); }

bool BlkFile::ReadBlock(uint32_t block, void* buffer)
{
    CritSectLock lock(m_lock);
    return m_file && m_file->ReadBlock(block, buffer);
}

void BlkFile::WriteBlock(uint32_t block, const void* buffer)
{
    CritSectLock lock(m_lock);
    if (!m_file)
        ThrowClosed();
    m_file->WriteBlock(block, buffer);
}

bool BlkFile::IsBlockInState(uint32_t block, bool wantAllocated, bool wantFree)
{
    CritSectLock lock(m_lock);
    return m_file && m_file->IsInState(block, wantAllocated, wantFree);
}

uint64_t BlkFile::GetLength()
{
    CritSectLock lock(m_lock);
    return m_file ? m_file->Length() : 0;
}

uint32_t BlkFile::GetUsage(uint64_t& total, uint64_t& used, uint64_t& compact)
{
    CritSectLock lock(m_lock);
    // Cleared first, so a closed file reports zeros instead of whatever the caller passed in.
    total = used = compact = 0;
    if (m_file)
        m_file->GetUsage(total, used, compact);
    return m_blockSize;
}

void BlkFile::SetBlockStates(const BlockSet& used, bool addOnly)
{
    CritSectLock lock(m_lock);
    if (!m_file)
        ThrowClosed();
    m_file->SetBlockStates(used, addOnly);
    // The old counts may no longer match the new map, so the next change builds them again from
    // the chains.
    m_live->Reset();
    // Rebuilt from the chains: the map agrees with them again (a map only added to
    // is checked again at the next count).
    m_mapDamaged = m_mapDamageTold = false;
}

void BlkFile::Clear()
{
    CritSectLock lock(m_lock);
    if (!m_file)
        ThrowClosed();
    m_file->Clear();
    m_live->Reset();
    m_mapDamaged = m_mapDamageTold = false;
}

void BlkFile::SetGroupLimit(uint32_t groups)
{
    CritSectLock lock(m_lock);
    if (m_file)
        m_file->SetGroupLimit(groups);
}

void BlkFile::Sync()
{
    CritSectLock lock(m_lock);
    if (!m_file)
        ThrowClosed();
    m_file->Sync();
}

// ---- live records ------------------------------------------------------------------

void BlkFile::SetLiveRecordSource(LiveRecordSource source)
{
    CritSectLock lock(m_lock);
    // Counts taken from the old source say nothing about the new one. With an empty source no
    // counts are built, and ReleaseLiveBlocks then frees what it is given without checking for
    // sharing.
    m_live->Reset();
    m_live->source = std::move(source);
}

// Copies the source under the lock, reads the chains into a private set of counts without it, then
// takes the lock again to install them. Returns false only when there is no source; damage found
// in the map is reported through the hook and still gives true.
bool BlkFile::PrepareLiveBlocks()
{
    LiveRecordSource source;
    {
        CritSectLock lock(m_lock);
        if (!m_live->source)
            return false;
        if (m_live->built)
            return true;
        source = m_live->source;
        // Raised under the same lock that copies the source, so each block forgotten from here on
        // is written down for this build.
        ++m_live->building;
    }
    // The chains are read outside the lock: the source may take its owner's locks.
    // Every data block a chain names counts, whatever the map says: a map that lost
    // its bits must not make a stored message's blocks look free.
    BlkFileLive built;
    std::vector<uint32_t> chainBlocks;
    const uint32_t blockSize = GetBlockSize();
    // Whole blocks only: a length of 5120 with blocks of 512 gives 10, so first blocks 2 to 9 are
    // accepted.
    const uint64_t blocks = blockSize ? GetLength() / blockSize : 0;
    try {
        source([&](uint32_t first) {
            // A first block past the file's end is damage that no free can reach.
            if (first < 2 || first >= blocks)
                return;
            chain::NamedBlocks(*this, first, chainBlocks);
            built.AddFirst(first);
            // The first block is counted apart from the blocks the chain names, so a record gives
            // each of them its own naming.
            built.Add(first);
            for (uint32_t block : chainBlocks)
                built.Add(block);
        });
    } catch (...) {
        CritSectLock lock(m_lock);
        // The list is shared by all running builds, so only the last one to end may clear it.
        if (--m_live->building == 0)
            m_live->freedWhileBuilding.clear();
        throw;
    }
    uint32_t damagedAt = 0;
    {
        CritSectLock lock(m_lock);
        const bool last = --m_live->building == 0;
        // Another thread may have installed its counts meanwhile, or the source may have been
        // taken away; this result is then dropped.
        if (m_live->source && !m_live->built) {
            // What was freed while the chains were read is no longer theirs.
            for (uint32_t block : m_live->freedWhileBuilding) {
                if (block < built.counts.size())
                    built.counts[block] = 0;
                built.ForgetFirst(block);
            }
            m_live->counts = std::move(built.counts);
            m_live->firsts = std::move(built.firsts);
            m_live->built = true;
            // The map against the chains, before anything is handed out.
            for (uint32_t block = 0; m_file && !m_mapDamaged && block < m_live->counts.size(); ++block) {
                // Asks whether the map holds a counted block free. The search stops at the first
                // such block, which becomes the one named in the error.
                if (m_live->counts[block] != 0 && m_file->IsInState(block, false, true)) {
                    m_mapDamaged = true;
                    m_damagedBlock = block;
                }
            }
            if (m_mapDamaged)
                damagedAt = m_damagedBlock;
        }
        if (last)
            m_live->freedWhileBuilding.clear();
    }
    // Reported only now that the lock is released; 0 stands for no damage.
    if (damagedAt)
        TellMapDamaged(damagedAt);
    return true;
}

void BlkFile::ClaimLiveBlocks(uint32_t firstBlock, const std::vector<uint32_t>& blocks)
{
    CritSectLock lock(m_lock);
    // Without built counts there is nothing to update: a later build reads the chains itself.
    if (!m_live->built || blocks.empty())
        return;
    // A list that holds the first block stands for a new record. Claiming {10, 11} for first block
    // 10 counts both and enters 10 as a first block; a later claim of {12} for 10 adds only block
    // 12.
    bool isNew = std::find(blocks.begin(), blocks.end(), firstBlock) != blocks.end();
    // Blocks of a record that is not counted are not counted either: its release would
    // never take them off again.
    if (!isNew && !m_live->IsFirst(firstBlock))
        return;
    for (uint32_t block : blocks)
        m_live->Add(block);
    if (isNew)
        m_live->AddFirst(firstBlock);
}

bool BlkFile::IsNamedByOther(uint32_t firstBlock, uint32_t block)
{
    CritSectLock lock(m_lock);
    if (!m_live->built)
        return false;
    // The record's own naming is taken off before comparing. If it is counted, a block with count
    // 2 is shared and one with count 1 is not; if it is not counted, a count of 1 already belongs
    // to another record. False before the counts are built.
    bool counted = m_live->IsFirst(firstBlock);
    return m_live->Count(block) > (counted ? 1 : 0);
}

// Takes a record's namings off the given blocks and, with free set, frees those that no record
// names any more. A block counted twice drops to 1 and is kept; the release of the second record
// brings it to 0 and frees it.
void BlkFile::ReleaseLiveBlocks(uint32_t firstBlock, const std::vector<uint32_t>& blocks, bool free)
{
    // Most commits drop nothing: no lock for them.
    if (blocks.empty())
        return;
    CritSectLock lock(m_lock);
    // With no counts to consult, the caller's list is taken at its word and each block in it is
    // freed.
    if (!m_live->built) {
        if (free && m_file)
            for (uint32_t block : blocks) {
                m_file->Free(block);
                m_live->Forget(block);
            }
        return;
    }
    // A record that was never counted has nothing to take off; dropping here would remove another
    // record's naming.
    if (m_live->IsFirst(firstBlock)) {
        for (uint32_t block : blocks)
            m_live->Drop(block);
        // The first block in the list means that the record itself goes, not just some of its
        // later blocks.
        if (std::find(blocks.begin(), blocks.end(), firstBlock) != blocks.end())
            m_live->DropFirst(firstBlock);
    }
    if (!free || !m_file)
        return;
    for (uint32_t block : blocks) {
        // A block at the ceiling never gets down to 0, so it is kept.
        if (m_live->Count(block) == 0) {
            m_file->Free(block);
            m_live->Forget(block);
        }
    }
}
