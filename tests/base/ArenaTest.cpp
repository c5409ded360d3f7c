#include "base/Arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(Arena, ZeroBlockSizeMeansThirtyThousand)
{
    Arena arena(0);
    EXPECT_EQ(arena.BlockSize(), 30000u);
    EXPECT_EQ(arena.ChunkCount(), 0u);
    char* a = static_cast<char*>(arena.Alloc(29999));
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
    Arena arena(16);
    const char* a = arena.StrDup("hello");
    const char* b = arena.StrDup("a text longer than one block");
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
    EXPECT_EQ(arena.Alloc(100), first);
    EXPECT_EQ(arena.ChunkCount(), 1u);
}
