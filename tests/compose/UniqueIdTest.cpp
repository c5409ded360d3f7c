// Unique ids and Message-IDs: the 40-character layout, ids that never repeat across
// threads, the right-hand side and the rule for writing a Message-ID.
#include "compose/send/UniqueId.h"

#include "content/MsgFields.h"
#include "settings/Params.h"
#include "tests/compose/EncoderTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using encodertest::ScopedParamInt;
using encodertest::ScopedParamString;

// The 25 bytes an id was made from: 5 bits a character, lowest first, 8 characters to
// each 5 bytes.
std::vector<unsigned> IdBytes(const std::string& id)
{
    // A character's index in this alphabet is its 5-bit value. The id must hold at least 40
    // characters from it, as the loops index up to 39 and find gives npos for a foreign one.
    const std::string alphabet = "0123456789abcdefghijklmnopqrstuv";
    std::vector<unsigned> out;
    for (int group = 0; group < 5; ++group) {
        uint64_t bits = 0;
        // Going from the last character down to the first leaves character 0 in the lowest 5 bits.
        // An id starting "oj" gives 19 << 5 | 24 = 0x278 there, so the first byte out is 0x78.
        for (int k = 7; k >= 0; --k)
            bits = bits << 5 | alphabet.find(id[size_t(group * 8 + k)]);
        for (int i = 0; i < 5; ++i, bits >>= 8)
            out.push_back(unsigned(bits & 255));
    }
    return out;
}

TEST(UniqueIdTest, FortyCharactersStartingWithTheTime)
{
    const std::string id = MakeUniqueId(0x12345678u);
    ASSERT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
    // The time stands in the first four bytes, lowest byte first.
    std::vector<unsigned> bytes = IdBytes(id);
    EXPECT_EQ(bytes[0], 0x78u);
    EXPECT_EQ(bytes[1], 0x56u);
    EXPECT_EQ(bytes[2], 0x34u);
    EXPECT_EQ(bytes[3], 0x12u);
    // The same time never gives the same id: 16 bytes come from the kernel's random source.
    const std::string again = MakeUniqueId(0x12345678u);
    EXPECT_NE(again, id);
    // Six characters carry 30 of the time's 32 bits. The seventh mixes its last two bits with
    // three bits of the next byte, so it may differ between two ids.
    EXPECT_EQ(again.substr(0, 6), id.substr(0, 6));
    EXPECT_NE(IdBytes(again), bytes);
    EXPECT_EQ(NewUniqueId().size(), 40u);
}

TEST(UniqueIdTest, ThreadsNeverShareAnId)
{
    // The six lists exist before any thread starts, so the references stay valid, and each thread
    // fills only its own list without a lock.
    std::vector<std::vector<std::string>> made(6);
    std::vector<std::thread> threads;
    for (auto& list : made)
        threads.emplace_back([&list] {
            // Every call passes the same time, so the ids can differ only in their other bytes.
            for (int i = 0; i < 2000; ++i)
                list.push_back(MakeUniqueId(1000));
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::string> all;
    for (const auto& list : made)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 6u * 2000u);
}

TEST(UniqueIdTest, MessageIdsTakeTheRightHandSideSetting)
{
    MsgFields fields;
    {
        ScopedParamString rhs(PRM_Message_MsgIdRHS, "news.example.org");
        GenerateMessageId(fields, 77);
    }
    std::string id = fields.Get(MsgField::MessageId);
    // The angle brackets, the 40-character id, the '@' and the 16 characters of the domain make
    // 59.
    ASSERT_EQ(id.size(), 1u + 40u + 1u + 16u + 1u) << id;
    EXPECT_EQ(id.front(), '<');
    EXPECT_EQ(id.substr(41), "@news.example.org>");
    EXPECT_EQ(IdBytes(id.substr(1, 40))[0], 77u);

    ScopedParamString empty(PRM_Message_MsgIdRHS, "");
    GenerateMessageId(fields, 78);
    std::string fallback = fields.Get(MsgField::MessageId);
    EXPECT_EQ(fallback.substr(41), "@" + std::string(kDefaultMsgIdDomain) + ">");

    ScopedParamString longer(PRM_Message_MsgIdRHS, std::string(300, 'd'));
    GenerateMessageId(fields, 79);
    // A right-hand side of 300 characters is cut to 200, which makes 243 in all.
    EXPECT_EQ(fields.Get(MsgField::MessageId).size(), 1u + 40u + 1u + 200u + 1u);
}

TEST(UniqueIdTest, WhenAMessageIdIsWritten)
{
    struct Case {
        int generate, newsFormat, mailFormat;
        bool news, mail;
    };
    // Setting 0 writes no id and 1 writes both, whatever the formats say. With 2, and likewise
    // with 7, news and mail each follow their own format: 0 or 1 writes the id, 2 leaves it out.
    const Case cases[] = {
        {0, 0, 0, false, false}, {1, 2, 2, true, true},  {2, 0, 0, true, true},
        {2, 2, 0, false, true},  {2, 0, 2, true, false}, {7, 2, 1, false, true},
    };
    for (const Case& c : cases) {
        ScopedParamInt generate(PRM_Message_GenerateId, c.generate);
        ScopedParamInt news(PRM_Message_NewsIdFormat, c.newsFormat);
        ScopedParamInt mail(PRM_Message_MailIdFormat, c.mailFormat);
        EXPECT_EQ(ShouldWriteMessageId(false), c.news) << c.generate << c.newsFormat << c.mailFormat;
        EXPECT_EQ(ShouldWriteMessageId(true), c.mail) << c.generate << c.newsFormat << c.mailFormat;
    }
}

} // namespace
