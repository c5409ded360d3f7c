#include "store/BlkFile.h"

#include "base/BitSet.h"
#include "base/Endian.h"
#include "base/Format.h"
#include "base/XError.h"
#include "platform/SystemError.h"
#include "store/ChainFormat.h"
#include "store/FileArray.h"
#include "settings/Params.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace {

constexpr XErrorCode kFileFullCode = MakeXErrorCode(2, 89, 1169);
constexpr uint32_t kFileFullMsg = 11307;
constexpr XErrorCode kClosedCode = MakeXErrorCode(2, 69, 958);
constexpr XErrorCode kMapDamagedCode = MakeXErrorCode(2, 89, 1170);
// The file's map disagrees with its messages (path, detail).
constexpr uint32_t kMapDamagedMsg = 14971;

constexpr uint32_t kHeaderBytes = 2048;
constexpr uint32_t kFormatByte = 511;
constexpr uint8_t kExtendedMark = 1;
constexpr uint8_t kLargeMark = 2;
constexpr uint32_t kClassicMapBytes = 511;
constexpr uint32_t kLargeMapBytes = 500;
constexpr uint32_t kMaxChainBlocks = 16;
// The extended map chain starts at the first data block of group 4088, the first
// group beyond what the classic map can name.
constexpr uint32_t kClassicGroups = 4088;
constexpr uint32_t kChainStart = kClassicGroups * 4096 + 2;

std::atomic<bool> g_largeFiles{true};

// A map page: the bitmap as stored (bit j is bit j mod 8 of byte j div 8), with its
// count of set bits, its capacity and the hint where the next search starts.
class MapPage {
public:
    void Load(const uint8_t* bytes, uint32_t byteCount, uint32_t capacity)
    {
        m_bytes = byteCount;
        uint32_t* words = m_bits.GetWriteBuffer(byteCount);
        for (int i = 0; i < m_bits.WordCount(); ++i)
            words[i] = 0;
        for (uint32_t i = 0; i < byteCount; ++i)
            words[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
        m_capacity = capacity;
        // Bits beyond the capacity (a classic header's format byte) are not blocks.
        m_count = uint32_t(m_bits.Count());
        BitSetIterator beyond(m_bits, int(capacity));
        while (beyond.Next() != BitSetIterator::End)
            --m_count;
        m_hint = 0;
        m_dirty = false;
    }
    void Store(uint8_t* out) const
    {
        const uint32_t* words = m_bits.Words();
        for (uint32_t i = 0; i < m_bytes; ++i)
            out[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
    }
    // Keeps the bits below keep, clears the rest, and takes the new size.
    void Resize(uint32_t byteCount, uint32_t keep)
    {
        m_bits.Resize(int(keep));
        m_bits.GetWriteBuffer(byteCount);
        m_bytes = byteCount;
        m_capacity = std::min(m_capacity, keep);
    }
    void ClearAll()
    {
        m_bits.ClearAll();
        m_count = 0;
        m_hint = 0;
    }

    bool Test(uint32_t bit) const { return m_bits.Test(int(bit)); }
    void Set(uint32_t bit)
    {
        if (Test(bit))
            return;
        m_bits.Set(int(bit));
        ++m_count;
        m_dirty = true;
    }
    void Clear(uint32_t bit)
    {
        if (!Test(bit))
            return;
        m_bits.Clear(int(bit));
        --m_count;
        m_dirty = true;
        m_hint = std::min(m_hint, bit);
    }
    void Assign(uint32_t bit, bool on) { on ? Set(bit) : Clear(bit); }
    // A clear bit below the capacity, searched from the hint's word; -1 when full.
    int64_t FindClear() const { return m_bits.FindClear(int(m_hint), int(m_capacity)); }
    // The highest set bit; 0 when none is set.
    uint32_t Highest() const
    {
        int words = m_bits.UsedBytes() / 4;
        if (words == 0)
            return 0;
        return uint32_t((words - 1) * 32 + 31 - __builtin_clz(m_bits.Words()[words - 1]));
    }

    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    uint32_t m_hint = 0;
    bool m_dirty = false;

private:
    uint32_t m_bytes = 0;
    BitSet m_bits;
};

struct Group {
    MapPage page;
};

} // namespace

bool IsLargeFileSystem() { return g_largeFiles.load(); }
void SetLargeFileSystem(bool on) { g_largeFiles.store(on); }

// ---- BlockSet ----------------------------------------------------------------------

void BlockSet::Add(uint32_t block)
{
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

// ---- BlkFileX ----------------------------------------------------------------------

enum class BlkFormat { Raw, Classic, Extended, Large };

class BlkFileX : public FileArrayBase {
public:
    BlkFileX(BlkFile& owner, const std::string& path, uint32_t* blockSize, uint32_t hint, bool headerMode);
    ~BlkFileX() override;

    void FormatError(std::string& out, uint32_t msgId, const std::string& detail) const override
    {
        m_owner.FormatError(out, msgId, detail);
    }

    uint32_t Allocate();
    void Free(uint32_t block);
    bool IsValid(uint32_t block) const;
    bool ReadBlock(uint32_t block, void* buffer)
    {
        return IsValid(block) && (ReadPending(block, buffer) || ReadOne(int32_t(block), buffer));
    }
    void WriteBlock(uint32_t block, const void* buffer);
    // Writes the block as head, data and zeros to its end (headSize + size <= B).
    void WriteBlockPieces(uint32_t block, const void* head, uint32_t headSize, const void* data, uint32_t size);
    void SetBatching(bool on) { m_batching = on; }
    // Writes the collected run; raises the write error when that fails (the run is
    // gone either way).
    void FlushPending();
    bool IsInState(uint32_t block, bool wantAllocated, bool wantFree);
    uint64_t Length() const { return m_length; }
    void GetUsage(uint64_t& total, uint64_t& used, uint64_t& compact);
    void SetBlockStates(const BlockSet& used, bool addOnly);
    void Clear();
    void SetGroupLimit(uint32_t groups) { m_top.m_capacity = std::min(groups, m_openCapacity); }
    void Sync();
    // Reads without the element cache (see BlkFile::SharedReads).
    void ReadBlocksShared(const uint32_t* blocks, size_t count, uint8_t* out, bool* ok) const;

private:
    uint32_t Capacity(uint64_t mapBytes) const;
    Group& LoadGroup(uint32_t k);
    bool Extend();
    bool InChain(uint32_t block) const
    {
        return m_format == BlkFormat::Extended && block >= m_chainStart && block < m_chainStart + m_chainBlocks;
    }
    void Trim();
    bool IsPending(uint32_t block) const { return block >= m_pendFirst && block - m_pendFirst < m_pendCount; }
    // Where a block's bytes go in the run waiting to be written (the run grows by it,
    // or is written first when the block does not continue it), or null when the block
    // is written at once.
    uint8_t* PendingSlot(uint32_t block);
    // The lengths after a block was written: to the disk, or into the waiting run.
    void Written(uint32_t block, bool onDisk);
    bool ReadPending(uint32_t block, void* buffer) const
    {
        if (!IsPending(block))
            return false;
        memcpy(buffer, &m_pend[size_t(block - m_pendFirst) * m_B], m_B);
        return true;
    }

    BlkFile& m_owner;
    BlkFormat m_format = BlkFormat::Classic;
    std::vector<uint8_t> m_header = std::vector<uint8_t>(kHeaderBytes);
    bool m_headerDirty = false;
    MapPage m_top;
    uint32_t m_openCapacity = 0;
    uint32_t m_chainStart = 0;   // extended: first block of the map chain
    uint32_t m_chainBlocks = 0;  // extended: blocks in the chain
    uint32_t m_largeMapBytes = 0;
    uint32_t m_B;
    uint32_t m_G;
    std::unordered_map<uint32_t, std::unique_ptr<Group>> m_groups;
    Group* m_lastGroup = nullptr;
    uint32_t m_lastGroupNo = 0;
    bool m_written = false;
    uint64_t m_length = 0;
    // Write batches: the bytes the file holds on disk, and the run of blocks past
    // them that waits to be written.
    static constexpr uint32_t kPendBytes = 256 * 1024;
    bool m_batching = false;
    uint64_t m_diskLength = 0;
    uint32_t m_pendFirst = 0;
    uint32_t m_pendCount = 0;
    std::vector<uint8_t> m_pend;
    // A block put together from pieces when it is written at once.
    std::vector<uint8_t> m_scratch;
    // Runs written but not yet handed to the disk's writeback: whole megabytes are
    // handed over at once, each hand-over costing the disk a request of its own.
    static constexpr uint32_t kWriteBackBytes = 4 * 1024 * 1024;
    uint32_t m_backFirst = 0;
    uint32_t m_backCount = 0;
};

BlkFileX::BlkFileX(BlkFile& owner, const std::string& path, uint32_t* blockSize, uint32_t hint, bool headerMode)
    : FileArrayBase(headerMode ? 512 : hint, path), m_owner(owner)
{
    uint32_t mapBytes;
    if (headerMode) {
        if (Read(0, m_header.data(), 1)) {
            if (m_header[kFormatByte] == kExtendedMark) {
                m_format = BlkFormat::Extended;
                m_B = 512;
                m_chainStart = GetLE32(&m_header[0]);
                m_chainBlocks = GetLE32(&m_header[4]);
                if (m_chainBlocks > kMaxChainBlocks) {
                    m_chainBlocks = kMaxChainBlocks;
                    PutLE32(&m_header[4], m_chainBlocks);
                    m_headerDirty = true;
                }
                // The chain is only ever put at the start of group 4088. A header that
                // names another place is damaged: its map would be read from and then
                // written over block 0, a group's map, stored data, or far beyond the
                // file.
                if (m_chainStart != kChainStart) {
                    m_chainStart = kChainStart;
                    PutLE32(&m_header[0], m_chainStart);
                    m_headerDirty = true;
                }
                mapBytes = 512 * m_chainBlocks;
                std::vector<uint8_t> map(mapBytes);
                bool ok = Read(int32_t(m_chainStart), map.data(), int32_t(m_chainBlocks));
                m_top.Load(map.data(), mapBytes, Capacity(mapBytes));
                m_top.m_dirty = !ok;
            } else if (m_header[kFormatByte] == kLargeMark) {
                m_format = BlkFormat::Large;
                m_B = 2048;
                m_largeMapBytes = std::min(kLargeMapBytes, GetLE32(&m_header[0]));
                mapBytes = m_largeMapBytes;
                m_top.Load(&m_header[4], mapBytes, Capacity(mapBytes));
            } else {
                m_format = BlkFormat::Classic;
                m_B = 512;
                mapBytes = kClassicMapBytes;
                m_top.Load(m_header.data(), 512, Capacity(mapBytes));
            }
        } else {
            std::fill(m_header.begin(), m_header.end(), 0);
            if (hint == 2048 && GetParamBool(PRM_Misc_DATFileLargeBlocks)) {
                m_format = BlkFormat::Large;
                m_B = 2048;
                m_largeMapBytes = kLargeMapBytes;
                PutLE32(&m_header[0], kLargeMapBytes);
                m_header[kFormatByte] = kLargeMark;
                m_top.Load(&m_header[4], kLargeMapBytes, Capacity(kLargeMapBytes));
            } else {
                m_format = BlkFormat::Classic;
                m_B = 512;
                m_top.Load(m_header.data(), 512, Capacity(kClassicMapBytes));
            }
            m_top.m_dirty = true;
        }
    } else {
        m_format = BlkFormat::Raw;
        m_B = hint;
        std::vector<uint8_t> map(m_B);
        bool ok = Read(0, map.data(), 1);
        if (!ok)
            std::fill(map.begin(), map.end(), 0);
        m_top.Load(map.data(), m_B, Capacity(m_B - 1));
        m_top.m_dirty = !ok;
    }
    m_openCapacity = m_top.m_capacity;
    m_G = 8 * m_B;
    SetElementSize(m_B);
    m_diskLength = GetLength();
    m_length = m_diskLength / m_B * m_B;
    *blockSize = m_B;
    if (m_format == BlkFormat::Extended) {
        // The chain's blocks are never handed out as data blocks, even when group
        // 4088's map does not list them: an extension whose maps were never synced
        // (the process was killed), or a chain put back in its place above.
        MapPage& page = LoadGroup(kClassicGroups).page;
        for (uint32_t i = 0; i < m_chainBlocks; ++i)
            page.Set(kChainStart - (1 + kClassicGroups * m_G) - 1 + i);
    }
}

BlkFileX::~BlkFileX()
{
    try {
        FlushPending();
    } catch (const XError&) {
        // Only blocks past the synced end are lost: no index names them.
    }
    try {
        Trim();
    } catch (const XError&) {
        // A file left longer than it needs is still sound: the maps say what is free.
    }
}

uint32_t BlkFileX::Capacity(uint64_t mapBytes) const
{
    uint64_t limit = IsLargeFileSystem() ? uint64_t(1) << 40 : uint64_t(1) << 32;
    uint64_t groupBytes = 8 * uint64_t(m_B) * m_B;
    return uint32_t(std::min<uint64_t>(8 * mapBytes, (limit - m_B) / groupBytes));
}

Group& BlkFileX::LoadGroup(uint32_t k)
{
    if (m_lastGroup && m_lastGroupNo == k)
        return *m_lastGroup;
    auto& slot = m_groups[k];
    if (!slot) {
        slot = std::make_unique<Group>();
        std::vector<uint8_t> map(m_B);
        bool ok = ReadPending(1 + k * m_G, map.data()) || Read(int32_t(1 + k * m_G), map.data(), 1);
        if (!ok)
            std::fill(map.begin(), map.end(), 0);
        slot->page.Load(map.data(), m_B, m_G - 1);
        slot->page.m_dirty = !ok;
    }
    m_lastGroup = slot.get();
    m_lastGroupNo = k;
    return *m_lastGroup;
}

uint32_t BlkFileX::Allocate()
{
    for (;;) {
        int64_t k = m_top.FindClear();
        if (k < 0) {
            if (!Extend()) {
                std::string text;
                FormatError(text, kFileFullMsg, std::string());
                throw XError(kFileFullCode, kFileFullMsg, text);
            }
            continue;
        }
        MapPage& page = LoadGroup(uint32_t(k)).page;
        int64_t bit = page.FindClear();
        if (bit >= 0) {
            page.Set(uint32_t(bit));
            page.m_hint = uint32_t(bit) + 1;
            if (page.m_count == m_G - 1) {
                m_top.Set(uint32_t(k));
                m_top.m_hint = uint32_t(k) + 1;
            }
            return 1 + uint32_t(k) * m_G + 1 + uint32_t(bit);
        }
        page.m_hint = 0;
        m_top.Set(uint32_t(k));
        m_top.m_hint = uint32_t(k) + 1;
    }
}

bool BlkFileX::Extend()
{
    if (m_format != BlkFormat::Classic || !IsLargeFileSystem() || !GetParamBool(PRM_Misc_DATFileExtendSmallBlocks))
        return false;
    constexpr uint32_t chainBytes = 512 * kMaxChainBlocks;
    m_top.Resize(chainBytes, kClassicGroups);
    std::vector<uint8_t> map(chainBytes);
    m_top.Store(map.data());
    for (uint32_t i = 0; i < kMaxChainBlocks; ++i)
        WriteBlock(kChainStart + i, &map[512 * i]);
    std::fill(m_header.begin(), m_header.end(), 0);
    PutLE32(&m_header[0], kChainStart);
    PutLE32(&m_header[4], kMaxChainBlocks);
    m_header[kFormatByte] = kExtendedMark;
    WriteBlock(0, m_header.data());
    m_headerDirty = false;

    // The chain's own blocks are the first blocks of group 4088.
    MapPage& page = LoadGroup(kClassicGroups).page;
    for (uint32_t i = 0; i < kMaxChainBlocks; ++i)
        page.Set(kChainStart - (1 + kClassicGroups * m_G) - 1 + i);
    page.m_hint = kMaxChainBlocks;

    m_format = BlkFormat::Extended;
    m_chainStart = kChainStart;
    m_chainBlocks = kMaxChainBlocks;
    m_openCapacity = Capacity(chainBytes);
    m_top.m_capacity = m_openCapacity;
    m_top.m_hint = kClassicGroups;
    m_top.m_dirty = false;
    return true;
}

bool BlkFileX::IsValid(uint32_t block) const
{
    return block != 0 && (block - 1) % m_G != 0 && !InChain(block) && block < m_length / m_B;
}

void BlkFileX::Free(uint32_t block)
{
    if (!IsValid(block))
        return;
    uint32_t k = (block - 1) / m_G;
    MapPage& page = LoadGroup(k).page;
    bool wasFull = page.m_count == m_G - 1;
    page.Clear((block - 1) % m_G - 1);
    if (wasFull && page.m_count < m_G - 1)
        m_top.Clear(k);
}

uint8_t* BlkFileX::PendingSlot(uint32_t block)
{
    if (m_pendCount > 0 && block >= m_pendFirst && block - m_pendFirst < m_pendCount)
        return &m_pend[size_t(block - m_pendFirst) * m_B];
    if (!m_batching || uint64_t(block) * m_B < m_diskLength)
        return nullptr;
    if (m_pendCount > 0 && (block != m_pendFirst + m_pendCount || (m_pendCount + 1) * m_B > kPendBytes))
        FlushPending();
    if (m_pend.size() < kPendBytes)
        m_pend.resize(kPendBytes);
    if (m_pendCount == 0)
        m_pendFirst = block;
    return &m_pend[size_t(m_pendCount++) * m_B];
}

void BlkFileX::Written(uint32_t block, bool onDisk)
{
    if (onDisk)
        m_diskLength = std::max(m_diskLength, (uint64_t(block) + 1) * m_B);
    m_length = std::max(m_length, (uint64_t(block) + 1) * m_B);
    m_written = true;
}

void BlkFileX::WriteBlock(uint32_t block, const void* buffer)
{
    if (uint8_t* slot = PendingSlot(block)) {
        memcpy(slot, buffer, m_B);
        Written(block, false);
        return;
    }
    WriteOne(int32_t(block), buffer);
    Written(block, true);
}

void BlkFileX::WriteBlockPieces(uint32_t block, const void* head, uint32_t headSize, const void* data,
                                uint32_t size)
{
    uint8_t* slot = PendingSlot(block);
    const bool direct = slot == nullptr;
    if (direct) {
        m_scratch.resize(m_B);
        slot = m_scratch.data();
    }
    memcpy(slot, head, headSize);
    memcpy(slot + headSize, data, size);
    memset(slot + headSize + size, 0, m_B - headSize - size);
    if (direct)
        WriteOne(int32_t(block), slot);
    Written(block, direct);
}

void BlkFileX::FlushPending()
{
    if (m_pendCount == 0)
        return;
    const uint32_t first = m_pendFirst;
    const uint32_t count = std::exchange(m_pendCount, 0);
    Write(int32_t(first), m_pend.data(), int32_t(count));
    m_diskLength = std::max(m_diskLength, (uint64_t(first) + count) * m_B);
    // New blocks are synced at the next Sync: their writing starts as they gather,
    // while the caller goes on, so that the sync does not wait for a whole batch's
    // worth of them.
    if (m_backCount > 0 && first != m_backFirst + m_backCount)
        m_backCount = 0;  // not a continuation: what was collected waits for the sync
    if (m_backCount == 0)
        m_backFirst = first;
    m_backCount += count;
    if (uint64_t(m_backCount) * m_B >= kWriteBackBytes) {
        if (GetParamBool(PRM_Misc_FlushFileBuffers))
            StartWriteBack(int32_t(m_backFirst), int32_t(m_backCount));
        m_backCount = 0;
    }
}

bool BlkFileX::IsInState(uint32_t block, bool wantAllocated, bool wantFree)
{
    if (!IsValid(block))
        return false;
    if (!wantAllocated && !wantFree)
        return true;
    bool allocated = LoadGroup((block - 1) / m_G).page.Test((block - 1) % m_G - 1);
    return (wantAllocated && allocated) || (wantFree && !allocated);
}

void BlkFileX::GetUsage(uint64_t& total, uint64_t& used, uint64_t& compact)
{
    total = m_length;
    uint64_t sum = 0;
    for (uint32_t k = 0; (1 + uint64_t(k) * m_G) * m_B < m_length; ++k)
        sum += uint64_t(LoadGroup(k).page.m_count) * m_B;
    if (m_format == BlkFormat::Extended)
        sum -= std::min<uint64_t>(sum, 512 * uint64_t(m_chainBlocks));
    used = std::min(total, sum);
    compact = 0;
    if (used != 0) {
        uint64_t groupData = 8 * uint64_t(m_B) * m_B - m_B;
        uint64_t size = used + m_B;
        bool smallBlocks = m_format == BlkFormat::Classic || m_format == BlkFormat::Extended;
        if (smallBlocks && used > kClassicGroups * groupData)
            size += 512 * kMaxChainBlocks;
        size += m_B * ((size + groupData - 1) / groupData);
        compact = std::min(total, size);
    }
}

void BlkFileX::SetBlockStates(const BlockSet& used, bool addOnly)
{
    uint64_t blocks = m_length / m_B;
    int64_t current = -1;
    MapPage* page = nullptr;
    auto leaveGroup = [&] {
        if (current >= 0 && uint64_t(current) < m_top.m_capacity)
            m_top.Assign(uint32_t(current), page->m_count == m_G - 1);
    };
    for (uint64_t n = 2; n < blocks; ++n) {
        uint32_t block = uint32_t(n);
        if ((block - 1) % m_G == 0)
            continue;
        uint32_t k = (block - 1) / m_G;
        if (int64_t(k) != current) {
            leaveGroup();
            current = k;
            page = &LoadGroup(k).page;
        }
        bool inUse = used.Contains(block) || InChain(block);
        uint32_t bit = (block - 1) % m_G - 1;
        if (inUse)
            page->Set(bit);
        else if (!addOnly)
            page->Clear(bit);
    }
    leaveGroup();
    Sync();
}

void BlkFileX::Clear()
{
    m_pendCount = 0;
    m_backCount = 0;
    SetLength(0);
    m_diskLength = 0;
    m_length = 0;
    m_written = false;
    if (m_format == BlkFormat::Extended) {
        m_format = BlkFormat::Classic;
        std::fill(m_header.begin(), m_header.end(), 0);
        m_top.Load(m_header.data(), 512, Capacity(kClassicMapBytes));
        m_openCapacity = m_top.m_capacity;
        m_headerDirty = false;
    }
    m_top.ClearAll();
    m_top.m_dirty = false;
    m_groups.clear();
    m_lastGroup = nullptr;
}

void BlkFileX::Sync()
{
    // What Sync writes goes straight to the file, after the collected run.
    FlushPending();
    struct Unbatched {
        BlkFileX& file;
        bool was;
        ~Unbatched() { file.m_batching = was; }
    } unbatched{*this, std::exchange(m_batching, false)};
    if (m_top.m_dirty || m_headerDirty) {
        switch (m_format) {
        case BlkFormat::Extended: {
            if (m_headerDirty) {
                WriteBlock(0, m_header.data());
                m_headerDirty = false;
            }
            std::vector<uint8_t> map(512 * m_chainBlocks);
            m_top.Store(map.data());
            Write(int32_t(m_chainStart), map.data(), int32_t(m_chainBlocks));
            break;
        }
        case BlkFormat::Large:
            m_top.Store(&m_header[4]);
            WriteBlock(0, m_header.data());
            break;
        case BlkFormat::Classic:
        case BlkFormat::Raw: {
            std::vector<uint8_t> map(m_B);
            m_top.Store(map.data());
            WriteBlock(0, map.data());
            break;
        }
        }
        m_top.m_dirty = false;
    }
    std::vector<uint8_t> map(m_B);
    for (auto& [k, group] : m_groups) {
        if (!group->page.m_dirty)
            continue;
        group->page.Store(map.data());
        WriteBlock(1 + k * m_G, map.data());
        group->page.m_dirty = false;
    }
    if (GetParamBool(PRM_Misc_FlushFileBuffers))
        FlushOrThrow();
}

// Cuts the file behind its last allocated block, dropping whole empty groups.
void BlkFileX::Trim()
{
    if (!m_written || IsClosed())
        return;
    FlushPending();
    uint64_t length = m_length;
    while (length > m_B) {
        uint32_t k = uint32_t((length / m_B - 2) / m_G);
        const MapPage& page = LoadGroup(k).page;
        uint64_t mapBlock = 1 + uint64_t(k) * m_G;
        if (page.m_count > 0) {
            length = std::min(length, (mapBlock + 1 + page.Highest() + 1) * m_B);
            break;
        }
        length = mapBlock * m_B;
    }
    if (length != m_length) {
        SetLength(length);
        m_length = length;
        m_diskLength = length;
    }
}

// ---- BlkFile -----------------------------------------------------------------------

// How many live records name each block, and which records are counted (by first
// block, once per naming). A count that reaches its ceiling stays there: such a block
// is never freed before the file's repair.
struct BlkFileLive {
    static constexpr uint8_t kCeiling = 255;

    BlkFile::LiveRecordSource source;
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
        if (building > 0)
            freedWhileBuilding.push_back(block);
        if (!built)
            return;
        if (block < counts.size())
            counts[block] = 0;
        ForgetFirst(block);
    }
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
    std::string text;
    FormatError(text, kWriteErrorMsg, FormatSystemError(EBADF));
    throw XError(kClosedCode, kWriteErrorMsg, text);
}

void BlkFile::Close()
{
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
    m_file->SetBatching(m_batchDepth > 0);
}

void BlkFile::BeginWriteBatch()
{
    CritSectLock lock(m_lock);
    if (m_batchDepth++ == 0 && m_file)
        m_file->SetBatching(true);
}

void BlkFile::EndWriteBatch()
{
    CritSectLock lock(m_lock);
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
        m_mapDamageTold = true;
    }
    OnMapDamaged(block);
}

void BlkFile::ThrowMapDamaged(uint32_t block)
{
    TellMapDamaged(block);
    std::string text;
    FormatError(text, kMapDamagedMsg, std::to_string(block));
    throw XError(kMapDamagedCode, kMapDamagedMsg, text);
}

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
        if (uint64_t(headSize) + size > m_blockSize)
            return 0;
        if (!m_mapDamaged) {
            const uint32_t block = m_file->Allocate();
            if (m_live->Count(block) == 0) {
                try {
                    m_file->WriteBlockPieces(block, head, headSize, data, size);
                } catch (...) {
                    m_file->Free(block);
                    throw;
                }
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

void BlkFileX::ReadBlocksShared(const uint32_t* blocks, size_t count, uint8_t* out, bool* ok) const
{
    // A run reads at most this much at once, so that a reader's buffer need not
    // hold all of a long run.
    constexpr size_t kMaxRunBytes = 1 << 20;
    const size_t maxRun = std::max<size_t>(1, kMaxRunBytes / m_B);
    size_t i = 0;
    while (i < count) {
        const uint32_t first = blocks[i];
        uint8_t* at = out + i * m_B;
        if (!IsValid(first)) {
            ok[i++] = false;
            continue;
        }
        if (ReadPending(first, at)) {
            ok[i++] = true;
            continue;
        }
        size_t end = i + 1;
        while (end < count && end - i < maxRun && blocks[end] == blocks[end - 1] + 1 && IsValid(blocks[end]) &&
               !IsPending(blocks[end]))
            ++end;
        const size_t done = ReadShared(uint64_t(first) * m_B, at, (end - i) * m_B);
        for (size_t k = i; k < end; ++k)
            ok[k] = (k - i + 1) * m_B <= done;
        i = end;
    }
}

BlkFile::SharedReads::SharedReads(BlkFile& file) : m_file(file) { m_file.m_lock.Enter(); }

BlkFile::SharedReads::~SharedReads() { m_file.m_lock.Leave(); }

uint32_t BlkFile::SharedReads::GetBlockSize() const { return m_file.m_file ? m_file.m_blockSize : 0; }

uint64_t BlkFile::SharedReads::GetLength() const { return m_file.m_file ? m_file.m_file->Length() : 0; }

void BlkFile::SharedReads::ReadBlocks(const uint32_t* blocks, size_t count, uint8_t* out, bool* ok) const
{
    if (m_file.m_file)
        m_file.m_file->ReadBlocksShared(blocks, count, out, ok);
    else
        std::fill(ok, ok + count, false);
}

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
    m_live->Reset();
    m_live->source = std::move(source);
}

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
        ++m_live->building;
    }
    // The chains are read outside the lock: the source may take its owner's locks.
    // Every data block a chain names counts, whatever the map says: a map that lost
    // its bits must not make a stored message's blocks look free.
    BlkFileLive built;
    std::vector<uint32_t> chainBlocks;
    const uint32_t blockSize = GetBlockSize();
    const uint64_t blocks = blockSize ? GetLength() / blockSize : 0;
    try {
        source([&](uint32_t first) {
            // A first block past the file's end is damage that no free can reach.
            if (first < 2 || first >= blocks)
                return;
            chain::NamedBlocks(*this, first, chainBlocks);
            built.AddFirst(first);
            built.Add(first);
            for (uint32_t block : chainBlocks)
                built.Add(block);
        });
    } catch (...) {
        CritSectLock lock(m_lock);
        if (--m_live->building == 0)
            m_live->freedWhileBuilding.clear();
        throw;
    }
    uint32_t damagedAt = 0;
    {
        CritSectLock lock(m_lock);
        const bool last = --m_live->building == 0;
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
    if (damagedAt)
        TellMapDamaged(damagedAt);
    return true;
}

void BlkFile::ClaimLiveBlocks(uint32_t firstBlock, const std::vector<uint32_t>& blocks)
{
    CritSectLock lock(m_lock);
    if (!m_live->built || blocks.empty())
        return;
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
    bool counted = m_live->IsFirst(firstBlock);
    return m_live->Count(block) > (counted ? 1 : 0);
}

void BlkFile::ReleaseLiveBlocks(uint32_t firstBlock, const std::vector<uint32_t>& blocks, bool free)
{
    // Most commits drop nothing: no lock for them.
    if (blocks.empty())
        return;
    CritSectLock lock(m_lock);
    if (!m_live->built) {
        if (free && m_file)
            for (uint32_t block : blocks) {
                m_file->Free(block);
                m_live->Forget(block);
            }
        return;
    }
    if (m_live->IsFirst(firstBlock)) {
        for (uint32_t block : blocks)
            m_live->Drop(block);
        if (std::find(blocks.begin(), blocks.end(), firstBlock) != blocks.end())
            m_live->DropFirst(firstBlock);
    }
    if (!free || !m_file)
        return;
    for (uint32_t block : blocks) {
        if (m_live->Count(block) == 0) {
            m_file->Free(block);
            m_live->Forget(block);
        }
    }
}
