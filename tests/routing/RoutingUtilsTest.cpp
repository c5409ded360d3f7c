/*
 * Checks the router's small helpers: telling received from sent mail by a record's flags, putting
 * addresses in angle brackets, joining string sets, comparing text without case and looking up
 * remembered personas. The first two tests work on plain values; the third depends on whether a
 * fake address book exists yet.
 */
#include "routing/RoutingUtils.h"
#include "tests/support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <set>

TEST(RoutingUtils, RecordTests)
{
    struct Case {
        int level;
        uint16_t bits;
        bool mail, sent;
    } cases[] = {
        {2, 0x20, true, false}, {2, 0x10, false, true}, {3, 0x30, true, true}, {7, 0x20, true, false},
        {1, 0x30, false, false}, {0, 0x30, false, false}, {2, 0x0F, false, false}, {2, 0xC0, false, false},
    };
    for (const Case& c : cases) {
        ArticleRec rec;
        // The level fills the high byte: level 2 with 0x20 gives 0x0220. Levels 0 and 1 count as
        // neither kind, whatever the bits.
        rec.SetFlags(uint16_t(c.level << 8 | c.bits));
        EXPECT_EQ(IsMailRecord(rec), c.mail) << c.level << " " << c.bits;
        EXPECT_EQ(IsSentRecord(rec), c.sent) << c.level << " " << c.bits;
    }
}

TEST(RoutingUtils, Texts)
{
    // Longer than the helper keeps: 500 characters come back as 400 between the brackets.
    const std::string longAddress(500, 'a');
    const std::pair<std::string, std::string> angles[] = {
        {"", ""},
        {"a@example.org", "<a@example.org>"},
        {"<a@example.org>", "<a@example.org>"},
        {"Ann <a@example.org>", "Ann <a@example.org>"},
        {"x<", "x<"},
        {longAddress, "<" + std::string(400, 'a') + ">"},
        {"100%s@example.org", "<100%s@example.org>"},  // the text is an argument, never a format
    };
    for (const auto& [text, angled] : angles)
        EXPECT_EQ(AngleAddress(text), angled) << text;

    EXPECT_EQ(JoinStrings(std::set<std::string>{}), "");
    EXPECT_EQ(JoinStrings(std::set<std::string>{"b@y", "a@x"}), "a@x, b@y");
    // An empty member still gets its separator.
    EXPECT_EQ(JoinStrings(std::set<std::string>{"", "a"}), ", a");
    // The spelling inserted first stays, so a@X is dropped.
    NoCaseStringSet personas{"b@Y", "A@x", "a@X"};
    EXPECT_EQ(personas.size(), 2u);  // case alone makes no new entry
    EXPECT_EQ(JoinStrings(personas), "A@x, b@Y");
    NoCaseLess less;
    EXPECT_TRUE(less("a", "B"));
    EXPECT_FALSE(less("B", "a"));
    EXPECT_FALSE(less("a", "A"));
    EXPECT_FALSE(less("A", "a"));
}

TEST(RoutingUtils, RememberedPersonas)
{
    EXPECT_EQ(GetRememberedPersonas("a@x"), "");  // no address book
    testsupport::FakeZabMgr book;
    book.remembered["Ann <a@x>, b@y"] = "me@home, me@work";
    EXPECT_EQ(GetRememberedPersonas("Ann <a@x>, b@y"), "me@home, me@work");
    EXPECT_EQ(GetRememberedPersonas("c@z"), "");
    EXPECT_EQ(GetRememberedPersonas(""), "");
    // Three lookups but two questions: empty text never reaches the book.
    EXPECT_EQ(book.asked, (std::vector<std::string>{"Ann <a@x>, b@y", "c@z"}));
}
