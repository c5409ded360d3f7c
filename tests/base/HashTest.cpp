#include "base/Hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The stored arithmetic written plainly, with the division: what the fast forms
// must give for every text.
int32_t PlainPrimeHash(std::string_view text)
{
    int32_t h = 0;
    for (char c : text) {
        int32_t shifted = int32_t(uint32_t(h) * 128u + uint32_t(int32_t(static_cast<signed char>(c))));
        h = shifted % 33554393;
    }
    return text.empty() ? 0 : h == 0 ? 1 : h;
}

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

// Every form of the prime hash (terminated, by length, several side by side, fed
// a character at a time) against the plain arithmetic: 8-bit texts, texts whose
// value wraps and goes negative, long Message-IDs and reference lists, lengths that
// leave the side-by-side walk uneven.
TEST(Hash, PrimeHashFormsAgreeWithThePlainArithmetic)
{
    std::vector<std::string> texts = {
        "", "a", "abc", "zzzzz", "\xE9", "\x01\x80", "\x80", "\xFF\xFF\xFF", std::string(600, '\xFF'),
        std::string(600, '\x7F'), "<part17.3f2a9c01.4242@reader7.eu-west.news-service-example.net>",
        "Re: Holiday pictures 0001 - \"album0001.rar\" yEnc (*/5)", "M\xFC\x6Cler <m\xFCller@example.org>"};
    std::mt19937 random(75);
    for (int i = 0; i < 400; ++i) {
        std::string text(random() % (i < 200 ? 90 : 1200), ' ');
        for (char& c : text)
            c = char(1 + random() % 255);
        texts.push_back(text);
    }
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<int32_t> batch(texts.size());
    HashStringPrimes(views.data(), views.size(), batch.data());
    for (size_t i = 0; i < texts.size(); ++i) {
        const int32_t want = PlainPrimeHash(texts[i]);
        EXPECT_EQ(want, HashStringPrime(texts[i].c_str())) << i;
        EXPECT_EQ(want, HashStringPrime(texts[i].data(), texts[i].size())) << i;
        EXPECT_EQ(want, batch[i]) << i;
    }
    // Batches of every size up to a few groups, starting anywhere.
    for (size_t start = 0; start < 6; ++start)
        for (size_t count = 0; count <= 9; ++count) {
            std::vector<int32_t> out(count, 7);
            HashStringPrimes(views.data() + start, count, out.data());
            for (size_t k = 0; k < count; ++k)
                EXPECT_EQ(PlainPrimeHash(views[start + k]), out[k]) << start << " " << count << " " << k;
        }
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
