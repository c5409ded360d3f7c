#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

namespace {

TEST(Uuid, StringFormAndUniqueness)
{
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::unordered_set<std::string> seen;
    for (int i = 0; i < 100000; ++i) {
        std::string uuid = NewUuidString();
        if (i < 100) {
            ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
        }
        ASSERT_EQ(uuid.size(), 36u);
        ASSERT_TRUE(seen.insert(uuid).second) << "repeated " << uuid;
    }
}

TEST(Uuid, RecordCarriesTheVersion)
{
    UuidRecord a = NewUuid(), b = NewUuid();
    EXPECT_EQ((a.data[1] >> 28) & 0xF, 4u);  // the third field's version digit
    EXPECT_EQ(a.data[2] & 0xC0, 0x80u);     // the variant bits of byte 8
    EXPECT_FALSE(a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] &&
                 a.data[3] == b.data[3]);
}

TEST(Uuid, TimeUniqueText)
{
    const std::regex form("[0-9a-v]{40}");
    std::unordered_set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string text = MakeTimeUniqueText();
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        ASSERT_TRUE(seen.insert(text).second);
    }
    // Each 5-byte group is a little-endian 40-bit number, lowest 5 bits first.
    uint8_t bytes[25] = {};
    bytes[0] = 0x21;  // 00001 00001 → "11"
    bytes[5] = 0xFF;
    bytes[9] = 0x80;  // bit 39 → the group's eighth character is 16 ('g')
    EXPECT_EQ(EncodeUniqueIdBytes(bytes), "11000000" "v700000g" + std::string(24, '0'));
}

} // namespace
