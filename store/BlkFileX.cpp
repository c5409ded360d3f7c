#include "store/BlkFileX.h"

#include "base/Endian.h"
#include "base/Format.h"
#include "base/XError.h"
#include "platform/SystemError.h"
#include "settings/Params.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr XErrorCode kFileFullCode = MakeXErrorCode(2, 89, 1169);
constexpr uint32_t kFileFullMsg = 11307;

using blkfile::kExtendedMark;
using blkfile::kFormatByte;
using blkfile::kLargeMapBytes;
using blkfile::kLargeMark;
constexpr uint32_t kClassicMapBytes = 511;
constexpr uint32_t kMaxChainBlocks = 16;
// The extended map chain starts at the first data block of group 4088, the first
// group beyond what the classic map can name.
constexpr uint32_t kClassicGroups = 4088;
constexpr uint32_t kChainStart = kClassicGroups * 4096 + 2;

std::atomic<bool> g_largeFiles{true};

} // namespace

bool IsLargeFileSystem() { return g_largeFiles.load(); }
void SetLargeFileSystem(bool on) { g_largeFiles.store(on); }

// ---- BlkFileX ----------------------------------------------------------------------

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
        // The thread of writes behind ends before the runs it writes from are gone.
        FinishWritesBehind();
    } catch (const XError&) {
        // As above.
    }
    m_behind.clear();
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

BlkFileX::Group& BlkFileX::LoadGroup(uint32_t k)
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
    // A block of a run on its way to the disk is written again once the run is there
    // (and then at once, as every block on disk): one block is never in two writes
    // that the system may do in either order.
    if (!m_behind.empty() && BehindRun(block))
        DrainBehind();
    if (!m_batching || uint64_t(block) * m_B < m_diskLength)
        return nullptr;
    // A run ends where the file's next whole kPendBytes begin: runs that cover whole
    // aligned stretches of the file let the page cache take them in large pages rather
    // than page by page, with partly written pages at both ends of every write.
    if (m_pendCount > 0 && (block != m_pendFirst + m_pendCount || (m_pendCount + 1) * m_B > kPendBytes ||
                            uint64_t(block) * m_B % kPendBytes == 0))
        HandOffPending();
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
    // The whole rest of the block is cleared, though a slot of the run may hold zeros
    // there already: the writing of the run copies every byte of it, and bytes this
    // leaves in the cache are cheaper to copy than ones it skipped.
    memset(slot + headSize + size, 0, m_B - headSize - size);
    if (direct)
        WriteOne(int32_t(block), slot);
    Written(block, direct);
}

void BlkFileX::OnDisk(uint32_t first, uint32_t count)
{
    m_diskLength = std::max(m_diskLength, (uint64_t(first) + count) * m_B);
    // Written blocks are synced on a thread while the caller goes on, a few megabytes
    // at a time, so that the next Sync does not wait for all of them.
    m_backCount += count;
    if (uint64_t(m_backCount) * m_B >= kWriteBackBytes) {
        if (GetParamBool(PRM_Misc_FlushFileBuffers))
            SyncWrittenInBackground();
        m_backCount = 0;
    }
}

void BlkFileX::FlushPending()
{
    if (m_behind.empty()) {
        // Nothing on its way: the last run is written here, without a thread.
        if (m_pendCount > 0) {
            const uint32_t first = m_pendFirst;
            const uint32_t count = std::exchange(m_pendCount, 0);
            Write(int32_t(first), m_pend.data(), int32_t(count));
            OnDisk(first, count);
        }
    } else {
        try {
            HandOffPending();
        } catch (const XError&) {
            try {
                DrainBehind();
            } catch (const XError&) {
                // One failure is raised: the first.
            }
            throw;
        }
    }
    // Also raises a failed run that was dropped as ended before.
    DrainBehind();
    if (!m_batching)
        FinishWritesBehind();
}

void BlkFileX::HandOffPending()
{
    if (m_pendCount == 0)
        return;
    ReapBehind();
    if (WriteBehindFailed())
        DrainBehind();  // raises the failure before more is handed over
    if (m_behind.size() >= kBehindRuns) {
        WaitWritesBehind(m_behind.front().number);
        ReapBehind();
    }
    Run run;
    run.first = m_pendFirst;
    run.count = std::exchange(m_pendCount, 0);
    run.bytes = std::move(m_pend);
    m_pend.clear();
    if (!m_spareRuns.empty()) {
        m_pend = std::move(m_spareRuns.back());
        m_spareRuns.pop_back();
    }
    run.number = WriteBehind(int32_t(run.first), run.bytes.data(), int32_t(run.count));
    m_behind.push_back(std::move(run));
}

void BlkFileX::ReapBehind()
{
    const uint64_t ended = WritesBehindEnded();
    while (!m_behind.empty() && m_behind.front().number <= ended) {
        Run& run = m_behind.front();
        OnDisk(run.first, run.count);
        if (m_spareRuns.size() < 2)
            m_spareRuns.push_back(std::move(run.bytes));
        m_behind.pop_front();
    }
}

void BlkFileX::DrainBehind()
{
    try {
        // With nothing on its way, a failure of a run dropped as ended is raised.
        WaitWritesBehind(m_behind.empty() ? 0 : m_behind.back().number);
    } catch (const XError&) {
        ReapBehind();
        throw;
    }
    ReapBehind();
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
    try {
        DrainBehind();
    } catch (const XError&) {
        // What failed to reach the file is cut from it now.
    }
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
