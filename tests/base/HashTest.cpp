#include "base/Hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Hash, PrimeHashKeepsTheStoredArithmetic)
{
    struct Case {
        const char* text;
        int32_t hash;
    } cases[] = {
        {"", 0},
        {"abc", 1601891},
        {"zzzzz", -10534942},  // h × 128 passes 2^31 and wraps
        {"\xE9", -23},         // bytes from 128 on count as negative
        {"\x01\x80", 1},       // 1 × 128 − 128 = 0 becomes 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, HashStringPrime(c.text)) << c.text;

    // A long text of high bytes wraps many times and still ends positive here.
    std::string id = "<" + std::string(200, '\xFF') + "@example.invalid>";
    EXPECT_EQ(19561926, HashStringPrime(id.c_str()));
}

TEST(Hash, FoldsAndElfHash)
{
    EXPECT_EQ(29051, HashStringPrime16("abc"));
    EXPECT_EQ(uint16_t(0xFFFF ^ 0xFFE9), HashStringPrime16("\xE9"));  // -23 folded
    EXPECT_EQ(26499u, HashString("abc"));
    EXPECT_EQ(0u, HashString(""));
    EXPECT_EQ(26499, HashString16("abc"));
    // Long texts fold the high nibble back in.
    EXPECT_EQ(0x077905A6u, HashString("printf"));
    EXPECT_EQ(0x0BB9A310u, HashString("abcdefghijklmnop"));
    EXPECT_EQ(0xA310 ^ 0x0BB9, HashString16("abcdefghijklmnop"));
}

TEST(Hash, NextHashSize)
{
    struct Case {
        uint32_t n, size;
    } cases[] = {{0, 53},           {53, 53},           {54, 97},          {100, 193},
                 {786433, 786433},  {786434, 1572869},  {10000000, 1572869}, {UINT32_MAX, 1572869}};
    for (const Case& c : cases)
        EXPECT_EQ(c.size, NextHashSize(c.n)) << c.n;
}

} // namespace
