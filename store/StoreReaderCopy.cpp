/*
 * Copies the rest of a reader's record into a writer in pieces of up to 4096 bytes, calling an
 * optional global hook after each piece when asked to.
 */
#include "store/StoreStream.h"

namespace storereadercopy {

CopyYieldHook g_yield = nullptr;

} // namespace storereadercopy

CopyYieldHook SetCopyYieldHook(CopyYieldHook hook)
{
    CopyYieldHook previous = storereadercopy::g_yield;
    storereadercopy::g_yield = hook;
    return previous;
}

void StoreReader::CopyAllTo(StoreWriter& writer, bool keepAlive)
{
    char buffer[4096];
    for (;;) {
        const uint32_t n = Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        writer.Write(buffer, n);
        if (keepAlive && storereadercopy::g_yield)
            storereadercopy::g_yield();
    }
}

uint32_t StoreReader::CopyToFile(BlkFile* file, uint64_t& size)
{
    StoreWriter writer;
    writer.Open(file);
    CopyAllTo(writer, true);
    // If a write throws before this commit, the writer's destructor gives back the blocks
    // allocated so far.
    writer.Commit();
    size = writer.GetStoredSize();
    return writer.GetFirstBlock();
}
