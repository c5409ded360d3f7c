// A block file's blocks read in place: a read-only view of the blocks its shared
// reads hold still, so that many short looks into many blocks copy no block. A block
// the view does not hold (not a data block, waiting in a write batch, past the file's
// end on disk, or every block when the file could not be mapped) is read with
// ReadBlocks instead.
#pragma once

#include "platform/FileView.h"
#include "store/BlkFile.h"

#include <cstdint>

class BlkFileView {
public:
    // Maps the file while the reads hold it; the view must be gone before they are.
    explicit BlkFileView(const BlkFile::SharedReads& reads) : m_reads(reads), m_B(reads.GetBlockSize())
    {
        if (m_B != 0)
            reads.MapSettledBlocks(m_view);
    }

    // The block's B bytes, or null when the view does not hold the whole block.
    const uint8_t* GetBlock(uint32_t block) const
    {
        const uint64_t at = uint64_t(block) * m_B;
        if (!m_view.GetData() || at + m_B > m_view.GetSize() || !m_reads.IsDataBlock(block))
            return nullptr;
        return m_view.GetData() + at;
    }
    bool IsMapped() const { return m_view.GetData() != nullptr; }

private:
    const BlkFile::SharedReads& m_reads;
    uint32_t m_B;
    platform::FileView m_view;
};
