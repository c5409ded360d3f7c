// Base64 in one piece: the tokens of a SASL log-in.
#include "content/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

TEST(Base64Test, EncodesWithoutLineBreaksAndDecodesChallenges)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"Username:", "VXNlcm5hbWU6"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(EncodeBase64(std::string(plain)), encoded);
        EXPECT_EQ(DecodeBase64Text(encoded), plain);
    }
    std::string bytes(100, '\xff');
    EXPECT_EQ(EncodeBase64(bytes).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodeBase64Text(EncodeBase64(bytes)), bytes);
}

// Long values go through the vector path where the processor has one: every length
// around its 24- and 48-byte steps, at odd addresses, with every byte value, reads back.
TEST(Base64Test, LongValuesOfEveryLengthReadBack)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += char((i * 37 + i / 256) & 255);
    for (size_t offset : {0, 1, 5}) {
        for (size_t length = 0; length + offset <= bytes.size(); ++length) {
            const std::string value = bytes.substr(offset, length);
            const std::string encoded = EncodeBase64(value.data(), value.size());
            ASSERT_EQ(encoded.size(), (length + 2) / 3 * 4) << length;
            ASSERT_EQ(DecodeBase64Text(encoded), value) << offset << " " << length;
            // Each vector encoder the processor has, alone: whole groups, the same text.
            for (const Base64BlockKernel& kernel : Base64BlockKernels()) {
                std::string out(length / 3 * 4 + 64, '#');
                const size_t taken = kernel.encode((const unsigned char*)value.data(), length, out.data());
                ASSERT_EQ(taken % 3, 0u) << kernel.name << " " << length;
                ASSERT_LE(taken, length) << kernel.name;
                ASSERT_EQ(out.substr(0, taken / 3 * 4), encoded.substr(0, taken / 3 * 4)) << kernel.name << " " << length;
                ASSERT_EQ(out[taken / 3 * 4], '#') << kernel.name << " " << length;
            }
        }
    }
}

// Lines of 76 characters: every length around whole lines, each line the value of its
// 57 bytes.
TEST(Base64Test, LinesOf76CharactersEachEndedByCrLf)
{
    std::string bytes;
    for (int i = 0; i < 400; ++i)
        bytes += char((i * 53 + i / 7) & 255);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        std::string expected;
        for (size_t at = 0; at < length; at += 57)
            expected += EncodeBase64(bytes.substr(at, std::min<size_t>(57, length - at))) + "\r\n";
        std::string out((length + 56) / 57 * 78 + 64, '#');
        const size_t n = EncodeBase64Lines(bytes.data(), length, out.data());
        ASSERT_EQ(out.substr(0, n), expected) << length;
        ASSERT_EQ(out[n], '#') << length;
    }
}

} // namespace
