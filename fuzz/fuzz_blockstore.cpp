// A block file as it may be found on disk: its header, its allocation maps and the
// chains of its records. The first input byte picks the form (header mode with 512- or
// 2048-byte blocks, or raw mode with 64 to 512) and which records are touched; the
// rest is the file. A header-mode file may first be set to the other block size (as
// the repair sets a file whose form byte was damaged). Every record is read, some are
// freed, and a new record is written: whatever the damage, it must read back as
// written.
#include "base/XError.h"
#include "fuzz/FuzzFiles.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/StoreStream.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzNoFlush();
    if (size < 1 || size > (1u << 20))
        return 0;
    static const uint32_t kHints[] = {512, 2048, 64, 128, 256, 512, 512, 2048};
    const uint8_t mode = data[0];
    const uint32_t hint = kHints[mode & 7];
    const bool headerMode = (mode & 7) < 2 || (mode & 7) > 5;
    const std::string path = FuzzDir() + "/store.DAT";
    FuzzWriteFile(path, data + 1, size - 1);
    try {
        BlkFile file(path, hint, headerMode);
        if (file.IsClosed())
            return 0;
        if (headerMode && (mode & 0x40)) {
            const uint32_t other = file.GetBlockSize() == 2048 ? 512 : 2048;
            if (file.SetHeaderBlockSize(other) && file.GetBlockSize() != other)
                __builtin_trap();
            if (file.IsClosed())
                return 0;
        }
        uint64_t total, used, compact;
        const uint32_t B = file.GetUsage(total, used, compact);
        const uint32_t blocks = uint32_t(std::min<uint64_t>(file.GetLength() / B, 64));
        std::vector<char> buffer(4096);
        for (uint32_t first = 2; first < blocks; ++first) {
            if (!file.IsBlockInState(first, true, false))
                continue;
            std::vector<chain::ChainBlock> chainBlocks;
            chain::ReadChainBlocks(file, first, nullptr, chainBlocks);
            StoreReader reader(&file, first);
            uint32_t got = 0;
            while (uint32_t n = reader.Read(buffer.data(), uint32_t(buffer.size()))) {
                got += n;
                if (got > (8u << 20))
                    break;
            }
            // Every other record goes, as a deletion would take it.
            if ((first + (mode >> 3)) % 2 == 0)
                FreeStoredMessage(&file, first);
        }
        std::vector<uint8_t> record(size_t(mode) * 37 + 1);
        for (size_t i = 0; i < record.size(); ++i)
            record[i] = uint8_t(i * 7 + mode);
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(record.data(), uint32_t(record.size()));
        writer.CommitAndSync();
        std::vector<uint8_t> back(record.size() + 1);
        StoreReader reader(&file, writer.GetFirstBlock());
        if (reader.GetLength() != record.size() || reader.Read(back.data(), uint32_t(back.size())) != record.size() ||
            memcmp(back.data(), record.data(), record.size()) != 0)
            __builtin_trap();
    } catch (const XError&) {
        // A damaged file that cannot be used is an error the caller reports.
    }
    return 0;
}
