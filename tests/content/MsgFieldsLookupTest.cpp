#include "base/AbsDate.h"
#include "content/MsgFields.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <sstream>
#include <string>

namespace msgfieldslookuptest {

std::string WrittenFields(const MsgFields& fields)
{
    std::ostringstream out;
    fields.WriteAll(out);
    return out.str();
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Spam with thousands of distinct fields: every field is found by name in any case,
// removals leave the others and their order alone, sequence numbers are not reused,
// and a copy is a set of its own.
TEST(MsgFieldsLookupTest, ThousandsOfDistinctFields)
{
    constexpr int kFields = 5000;
    MsgFields fields;
    fields.Add("Subject", "spam");
    for (int i = 0; i < kFields; ++i)
        fields.Add("X-Spam-" + std::to_string(i), "v" + std::to_string(i));
    ASSERT_EQ(uint32_t(kFields + 1), fields.Count());
    for (int i = 0; i < kFields; i += 7) {
        const std::string name = "x-spam-" + std::to_string(i);
        EXPECT_EQ("v" + std::to_string(i), fields.GetByName(UpperCase(name))) << name;
        EXPECT_EQ(i + 1, fields.IndexOfName(name));
        EXPECT_EQ("X-Spam-" + std::to_string(i), fields.NameAt(uint32_t(i + 1)));
    }
    EXPECT_FALSE(fields.HasByName("X-Spam-" + std::to_string(kFields)));

    // Remove all odd ones (enough to make the set drop its dead entries).
    for (int i = 1; i < kFields; i += 2)
        fields.RemoveByName("X-SPAM-" + std::to_string(i));
    EXPECT_EQ(uint32_t(kFields + 1), fields.Count());
    EXPECT_EQ("", fields.NameAt(2));   // X-Spam-1, removed
    EXPECT_EQ("v2", fields.ValueAt(3));
    EXPECT_EQ(kFields - 1, fields.IndexOfName("X-Spam-" + std::to_string(kFields - 2)));
    for (int i = 0; i < kFields; i += 97)
        EXPECT_EQ(i % 2 == 0, fields.HasByName("X-Spam-" + std::to_string(i))) << i;

    // Written: Subject first, then the even ones in the order they were added.
    std::string expected = "Subject: spam\r\n";
    for (int i = 0; i < kFields; i += 2)
        expected += "X-Spam-" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
    EXPECT_EQ(expected, WrittenFields(fields));

    // A name added again after its removal comes last, with a new number.
    fields.Add("x-spam-1", "again");
    EXPECT_EQ(kFields + 1, fields.IndexOfName("X-Spam-1"));
    EXPECT_EQ(expected + "x-spam-1: again\r\n", WrittenFields(fields));

    MsgFields copy = fields;
    copy.RemoveByName("X-Spam-0");
    copy.Set(MsgField::Subject, "changed", 0);
    EXPECT_EQ("v0", fields.GetByName("X-Spam-0"));
    EXPECT_EQ("spam", fields.Get(MsgField::Subject));
    EXPECT_FALSE(copy.HasByName("X-Spam-0"));

    // Compaction renumbers in the old order; look-ups still work afterwards.
    std::set<std::string> none;
    fields.Compact(true, none);
    EXPECT_EQ(uint32_t(kFields / 2 + 2), fields.Count());
    EXPECT_EQ(2, fields.IndexOfName("X-Spam-2"));
    EXPECT_EQ("x-spam-1", fields.NameAt(uint32_t(kFields / 2 + 1)));
    EXPECT_EQ("v4998", fields.GetByName("X-SPAM-4998"));
    fields.KeepOnly(0x001);
    EXPECT_EQ("again", fields.GetByName("X-Spam-1"));
    fields.Clear();
    EXPECT_EQ(0u, fields.Count());
    EXPECT_FALSE(fields.HasByName("X-Spam-2"));
}

// A field that happens to carry the unknown-field row's name is written once.
TEST(MsgFieldsLookupTest, UnknownRowNameWrittenOnce)
{
    MsgFields fields;
    fields.SetByName("X-Own", "a", 0);
    fields.SetByName("X-Field-Unknown", "b", 0);
    EXPECT_EQ("X-Field-Unknown: b\r\nX-Own: a\r\n", WrittenFields(fields));
}

TEST(MsgFieldsLookupTest, ReceivedFieldAndItsTime)
{
    MsgFields fields;
    EXPECT_EQ(0, fields.GetReceivedTime());
    fields.SetByName("X-Pelbo-Received", "from news.example.com no date here", 0);
    EXPECT_EQ(0, fields.GetReceivedTime());
    // The text after the last ';' is the date.
    fields.SetByName("X-Pelbo-Received", "from a;b; Tue, 1 Jul 2003 10:52:37 +0000", 0);
    EXPECT_EQ(1057056757, fields.GetReceivedTime());
    fields.SetByName("X-Pelbo-Received", "from x; Tue, 1 Jul 2003 12:52:37 +0200", 0);
    EXPECT_EQ(1057056757, fields.GetReceivedTime());

    const std::string server(300, 's');
    const int64_t before = int64_t(std::time(nullptr));
    fields.AddReceived(server);
    const int64_t after = int64_t(std::time(nullptr));
    const std::string value = fields.Get(MsgField::PelboReceived);
    EXPECT_EQ("from " + std::string(200, 's') + "; ", value.substr(0, 207));
    EXPECT_GE(fields.GetReceivedTime(), before);
    EXPECT_LE(fields.GetReceivedTime(), after);
}

TEST(MsgFieldsLookupTest, InReplyToId)
{
    struct Case {
        const char* value;  // null: no field
        bool found;
        const char* id;
    } cases[] = {
        {nullptr, false, ""},
        {"<1234@example.com>", true, "<1234@example.com>"},
        {"Your message of Tue, 1 Jul 2003 <abc.def@host.example>", true, "<abc.def@host.example>"},
        {"no id at all", false, ""},
        {"<no-at-sign>", false, ""},
        {"<@>", false, ""},
        {"a@b", false, ""},
    };
    for (const Case& c : cases) {
        MsgFields fields;
        if (c.value)
            fields.Set(MsgField::InReplyTo, c.value, 4);
        std::string out = "unchanged";
        EXPECT_EQ(c.found, fields.GetInReplyToId(out)) << (c.value ? c.value : "(none)");
        EXPECT_EQ(c.found ? std::string(c.id) : std::string("unchanged"), out);
    }
    // A long hostile value (every start backtracks over the rest) ends within the
    // search budget as no match instead of running for minutes.
    MsgFields hostile;
    std::string value = ">";
    for (int i = 0; i < 4000; ++i)
        value += "<@";
    hostile.Set(MsgField::InReplyTo, value, 4);
    std::string out = "unchanged";
    EXPECT_FALSE(hostile.GetInReplyToId(out));
    EXPECT_EQ("unchanged", out);
}

} // namespace msgfieldslookuptest
