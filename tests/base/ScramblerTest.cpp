/*
 * Checks that UnscrambleText undoes ScrambleText, whose output is upper-case hex with two digits
 * per byte, and pins exact outputs and the handling of odd lengths.
 */
#include "base/Scrambler.h"

#include <gtest/gtest.h>

namespace {

TEST(ScramblerTest, TextsOfEveryLengthComeBackAsUpperCaseHex)
{
    const std::string source = "Pa$$w0rd \xE9\xFF\x01~Zz-+=/;:";
    for (size_t n = 0; n <= 20; ++n) {
        std::string text = source.substr(0, n);
        std::string hex = ScrambleText(text);
        EXPECT_EQ(hex.size(), 2 * n);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
        EXPECT_EQ(UnscrambleText(hex), text) << "length " << n;
    }
}

TEST(ScramblerTest, StoredFormsStayReadable)
{
    // Passwords already stored depend on these exact forms.
    EXPECT_EQ(ScrambleText(""), "");
    EXPECT_EQ(ScrambleText("a"), "BB");
    EXPECT_EQ(ScrambleText("secret"), "BFDA7A9EA00A");
    EXPECT_EQ(ScrambleText("0123456789abcdefXY"), "8BC54E8E644FA0F6361C6419787E003899CA");
    // Encoding writes upper case, but decoding has to accept lower-case digits as well.
    EXPECT_EQ(UnscrambleText("bfda7a9ea00a"), "secret");
}

TEST(ScramblerTest, OddFormsLoseTheirLastCharacter)
{
    // Three characters give six digits; the appended seventh has no partner and is dropped.
    EXPECT_EQ(UnscrambleText(ScrambleText("abc") + "7"), "abc");
    EXPECT_EQ(UnscrambleText("B"), "");
}

TEST(ScramblerTest, HexDecodeReadsPairs)
{
    uint8_t out[3] = {};
    // Five digits hold two pairs, 0a and Ff; the result counts bytes written, not digits read.
    EXPECT_EQ(HexDecode("0aFf7", 5, out), 2u);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    const uint8_t bytes[] = {0x00, 0x9C, 0xE1};
    EXPECT_EQ(HexEncode(bytes, 3), "009CE1");
}

} // namespace
