// Base64 in one piece: the tokens of a SASL log-in.
#include "content/Base64.h"

#include <gtest/gtest.h>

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

} // namespace
