/*
 * Keeps one process-wide reader in an atomic pointer, so swapping it may overlap with reads; the
 * output is reset before the pointer is looked up.
 */
#include "store/StoredHeader.h"

#include <atomic>

namespace storedheader {

std::atomic<StoredHeaderReader> g_reader{nullptr};

} // namespace storedheader

StoredHeaderReader SetStoredHeaderReader(StoredHeaderReader reader) { return storedheader::g_reader.exchange(reader); }

void ReadStoredHeader(BlkFile& file, uint32_t firstBlock, StoredHeader& out)
{
    out = StoredHeader();
    if (StoredHeaderReader reader = storedheader::g_reader.load())
        reader(file, firstBlock, out);
}
