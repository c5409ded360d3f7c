/*
 * Checks an allocator that cuts pieces one after another from larger chunks and frees them only
 * together. The tests compare addresses to show that pieces adjoin, and read ChunkCount to see
 * when a request opened a new chunk. The last test repeats the main cases with chunks on large
 * pages.
 */
#include "base/Arena.h"
#include "platform/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(Arena, ZeroBlockSizeMeansThirtyThousand)
{
    Arena arena(0);
    EXPECT_EQ(arena.BlockSize(), 30000u);
    // No chunk exists until the first request.
    EXPECT_EQ(arena.ChunkCount(), 0u);
    char* a = static_cast<char*>(arena.Alloc(29999));
    // 29999 + 1 fills the 30000 bytes exactly, so the last byte of a chunk must be usable.
    char* b = static_cast<char*>(arena.Alloc(1));
    EXPECT_EQ(b, a + 29999);
    EXPECT_EQ(arena.ChunkCount(), 1u);
}

TEST(Arena, PiecesPackIntoChunksAndOversizedRequestsGetTheirOwn)
{
    Arena arena(100);
    char* a = static_cast<char*>(arena.Alloc(40));
    EXPECT_EQ(arena.ChunkCount(), 1u);
    char* b = static_cast<char*>(arena.Alloc(40));
    EXPECT_EQ(b, a + 40);
    EXPECT_EQ(arena.ChunkCount(), 1u);
    arena.Alloc(40); // 20 bytes left: a new chunk
    EXPECT_EQ(arena.ChunkCount(), 2u);

    char* big = static_cast<char*>(arena.Alloc(250));
    // Writes the whole piece, which would run past a chunk of the usual 100 bytes.
    std::memset(big, 'x', 250);
    EXPECT_EQ(arena.ChunkCount(), 3u);
    arena.Alloc(10); // the oversized chunk is full at once
    EXPECT_EQ(arena.ChunkCount(), 4u);
}

TEST(Arena, ZeroByteRequestsAreDistinctOneBytePieces)
{
    Arena arena(100);
    char* a = static_cast<char*>(arena.Alloc(0));
    char* b = static_cast<char*>(arena.Alloc(0));
    // A request for nothing still uses one byte, so two such pieces never share an address.
    EXPECT_EQ(b, a + 1);
}

TEST(Arena, FreeAllEmptiesAndTheNextRequestStartsAChunk)
{
    Arena arena(100);
    arena.Alloc(10);
    arena.Alloc(200);
    arena.FreeAll();
    EXPECT_EQ(arena.ChunkCount(), 0u);
    arena.Alloc(10);
    EXPECT_EQ(arena.ChunkCount(), 1u);
}

TEST(Arena, StrDupCopiesTexts)
{
    // Blocks of 16 bytes hold "hello" with its terminator, but the second text needs 29 bytes and
    // must get a chunk of its own.
    Arena arena(16);
    const char* a = arena.StrDup("hello");
    const char* b = arena.StrDup("a text longer than one block");
    // Copies three characters and adds the terminator that the comparison below relies on.
    const char* c = arena.StrDup("abcdef", 3);
    EXPECT_STREQ(a, "hello");
    EXPECT_STREQ(b, "a text longer than one block");
    EXPECT_STREQ(c, "abc");
}

TEST(Arena, ObjectsBuiltInTheArenaAreAligned)
{
    struct Pair {
        double value;
        int64_t count;
    };
    Arena arena(64);
    // Three bytes here, and one after each object below, leave the next free address unaligned, so
    // placement new has to skip ahead. Ten objects do not fit in 64 bytes, so the first place in
    // later chunks is tested as well.
    arena.Alloc(3);
    for (int i = 0; i < 10; ++i) {
        Pair* p = new (arena) Pair{1.5 * i, i};
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(p->count, i);
        arena.Alloc(1);
    }
}

TEST(Arena, ResetKeepsTheOldestChunkForReuse)
{
    Arena arena(100);
    char* first = static_cast<char*>(arena.Alloc(60));
    arena.Alloc(60);
    arena.Alloc(300);
    EXPECT_EQ(arena.ChunkCount(), 3u);
    arena.Reset();
    EXPECT_EQ(arena.ChunkCount(), 1u);
    // All 100 bytes fit at the old address only if Reset also set the chunk's fill level back to
    // zero.
    EXPECT_EQ(arena.Alloc(100), first);
    EXPECT_EQ(arena.ChunkCount(), 1u);
}

// An arena on large pages behaves like one on the heap: the same packing, oversized
// chunks, Reset and FreeAll; only its chunks sit at the start of 2 MiB-aligned blocks.
TEST(Arena, LargePageChunksPackResetAndFreeLikeHeapChunks)
{
    const size_t block = Arena::kLargePageBlock;
    // The first piece may begin a little after the 2 MiB boundary, but less than 64 bytes from it.
    auto inLargeBlock = [](const void* piece) {
        return reinterpret_cast<uintptr_t>(piece) % platform::kLargePageSize < 64;
    };
    Arena arena(block, true);
    EXPECT_EQ(arena.BlockSize(), block);
    char* first = static_cast<char*>(arena.Alloc(block - 10));
    EXPECT_TRUE(inLargeBlock(first));
    std::memset(first, 'a', block - 10);
    char* rest = static_cast<char*>(arena.Alloc(10));
    EXPECT_EQ(rest, first + block - 10);
    std::memset(rest, 'b', 10);
    EXPECT_EQ(arena.ChunkCount(), 1u);

    // Three large pages for one oversized piece, written to its end.
    const size_t oversized = 2 * platform::kLargePageSize + 5;
    char* big = static_cast<char*>(arena.Alloc(oversized));
    EXPECT_TRUE(inLargeBlock(big));
    std::memset(big, 'c', oversized);
    EXPECT_EQ(arena.ChunkCount(), 2u);
    // The oversized chunk has no room left, so even eight bytes open a third one.
    auto* aligned = static_cast<double*>(arena.AllocAligned(sizeof(double), alignof(double)));
    *aligned = 2.5;
    EXPECT_EQ(arena.ChunkCount(), 3u);
    // Read again after all the writes, to show that no piece overlaps another.
    EXPECT_EQ(first[0], 'a');
    EXPECT_EQ(rest[9], 'b');
    EXPECT_EQ(big[oversized - 1], 'c');

    arena.Reset();
    EXPECT_EQ(arena.ChunkCount(), 1u);
    EXPECT_EQ(arena.Alloc(100), first);
    arena.FreeAll();
    EXPECT_EQ(arena.ChunkCount(), 0u);
    // The arena can be used again after FreeAll and takes a new chunk on demand.
    EXPECT_STREQ(arena.StrDup("again"), "again");
    EXPECT_EQ(arena.ChunkCount(), 1u);
}
