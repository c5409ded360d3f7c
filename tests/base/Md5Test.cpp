/*
 * Checks the MD5 class in two ways: against fixed digests of known texts and against OpenSSL's own
 * MD5 for random data. OracleHex gives the expected text for that data, so the sweep over lengths
 * needs no stored digests. The same bytes go in through the constructors or through Update in
 * pieces, and each route has to end in the same digest.
 */
#include "base/Md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

namespace {

std::string OracleHex(const std::vector<uint8_t>& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr), 1);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        // Two hex digits and the terminating zero.
        char two[3];
        snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

TEST(Md5, Rfc1321TestSuite)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Md5(c.text).HexDigest(), c.digest) << c.text;
        EXPECT_EQ(Md5(std::string(c.text)).HexDigest(), c.digest) << c.text;
    }
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole)
{
    Md5 split;
    split.Update("ab", 2);
    split.Update("c", 1);
    EXPECT_EQ(split.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");

    // Lengths around the padding and block boundaries, fed at once and in random
    // pieces, against the reference implementation.
    std::mt19937 random(7);
    // MD5 pads with one byte and an 8-byte length, so 55 bytes still fit one 64-byte block (55 + 1
    // + 8 = 64) and 56 need a second; 119 and 120 are the same edge one block later.
    for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 1u << 20}) {
        std::vector<uint8_t> data(length);
        for (uint8_t& b : data)
            b = uint8_t(random());
        std::string expected = OracleHex(data);
        EXPECT_EQ(Md5(data.data(), uint32_t(length)).HexDigest(), expected) << length;

        Md5 pieces;
        for (size_t at = 0; at < length;) {
            // The remainder of 150 can be 0, so empty updates are covered as well; pieces go up to
            // 149 bytes and can span block borders.
            size_t n = std::min<size_t>(length - at, random() % 150);
            pieces.Update(data.data() + at, uint32_t(n));
            at += n;
        }
        EXPECT_EQ(pieces.HexDigest(), expected) << length;
    }
}

TEST(Md5, FinalIsIdempotent)
{
    Md5 md5("abc");
    Md5::Digest first = md5.Final();
    // The first Final closes the digest, so this Update must leave no trace in the second one.
    md5.Update("more", 4);
    EXPECT_EQ(md5.Final(), first);
    EXPECT_EQ(first[0], 0x90);
    EXPECT_EQ(first[15], 0x72);
}

} // namespace
