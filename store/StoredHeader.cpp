#include "store/StoredHeader.h"

#include <atomic>

namespace {

std::atomic<StoredHeaderReader> g_reader{nullptr};

} // namespace

StoredHeaderReader SetStoredHeaderReader(StoredHeaderReader reader) { return g_reader.exchange(reader); }

void ReadStoredHeader(BlkFile& file, uint32_t firstBlock, StoredHeader& out)
{
    out = StoredHeader();
    if (StoredHeaderReader reader = g_reader.load())
        reader(file, firstBlock, out);
}
