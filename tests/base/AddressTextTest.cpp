/*
 * Checks the functions that find an address in free text and split it into name, local part,
 * domain and route, along with the parsing of colon-separated server settings. ExtractAddress
 * relies on the list parser and turns to a scan around "@" where the text does not parse, so
 * sentences still yield an address, while the validity checks refuse them. Results come back
 * through optional output pointers, and the tables check both the values and which outputs stay
 * untouched.
 */
#include "base/AddressText.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressText, WordCharacters)
{
    // The separators of the address syntax and the blank end a word, while "@" and "." belong to
    // it, so a scan can take a whole address as one word.
    for (char c : std::string("()<>,;:\\\"[] "))
        EXPECT_FALSE(IsAddressWordChar(c)) << c;
    // The limit among the control characters lies between 0x1a and 0x1b, and bytes above ASCII are
    // refused.
    EXPECT_FALSE(IsAddressWordChar('\x1a'));
    EXPECT_FALSE(IsAddressWordChar('\xe9'));
    EXPECT_TRUE(IsAddressWordChar('\x1b'));
    for (char c : std::string("@.a0_-+!"))
        EXPECT_TRUE(IsAddressWordChar(c)) << c;
}

TEST(AddressText, ExtractAddressTable)
{
    struct Case {
        const char* text;
        // An address without a domain is returned without its "@": "joe@" gives "joe".
        const char* address;
        // A null pointer means that the name is not checked in this row.
        const char* name;
        const char* local;
        const char* domain;
    } cases[] = {
        {"John <john@example.com>", "john@example.com", "John", "john", "example.com"},
        {"john@example.com", "john@example.com", "", "john", "example.com"},
        {"\"Doe, Jane\" <jane@x.org>", "jane@x.org", "Doe, Jane", "jane", "x.org"},
        {"joe@", "joe", "", "joe", ""},
        // Does not parse: the scan around '@' returns it as it stands.
        {"@example.com", "@example.com", "", "", "example.com"},
        // A single word without '@' is a host name.
        {"news.example.com", "", "", "", "news.example.com"},
        // A sentence: the address word found by the scan (the display name holds
        // whatever words the parser read before its error).
        {"please write to joe@example.com today", "joe@example.com", nullptr, "joe", "example.com"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh strings for each row, so an output left unset reads as empty and not as the value
        // of the row before.
        std::string name, local, domain;
        EXPECT_EQ(ExtractAddress(c.text, &name, &local, &domain), c.address);
        if (c.name) {
            EXPECT_EQ(name, c.name);
        }
        EXPECT_EQ(local, c.local);
        EXPECT_EQ(domain, c.domain);
    }
}

TEST(AddressText, RouteAndWithoutOutputs)
{
    std::string route, domain;
    // Null is accepted for the outputs a caller does not want, here the name and the local part.
    EXPECT_EQ(ExtractAddress("John <@a.com,@b.com:joe@c.com>", nullptr, nullptr, &domain, &route), "joe@c.com");
    EXPECT_EQ(route, "@a.com,@b.com:");
    EXPECT_EQ(domain, "c.com");
    // Without a domain output a lone word stays a display name: no address.
    EXPECT_EQ(ExtractAddress("hostname"), "");
}

TEST(AddressText, ValidAddressesAndLists)
{
    EXPECT_TRUE(IsValidEmailAddress("joe@example.com"));
    // The text must be the bare address; a display name makes it invalid even if the address
    // inside is good.
    EXPECT_FALSE(IsValidEmailAddress("Joe <joe@example.com>"));
    EXPECT_FALSE(IsValidEmailAddress("joe"));
    EXPECT_FALSE(IsValidEmailAddress("@example.com"));

    EXPECT_TRUE(IsAddressList("a@b.c, Joe <d@e.f>"));
    // A trailing comma announces an entry that never comes, so the list is refused.
    EXPECT_FALSE(IsAddressList("a@b.c, "));
    EXPECT_FALSE(IsAddressList("please write to joe@example.com today"));
}

TEST(AddressText, FindAddressInText)
{
    std::string name = "kept", local, domain;
    // Parentheses are not word characters, so the scan stops at them on both sides of the address.
    EXPECT_EQ(FindAddressInText("word (joe@example.com)", &name, &local, &domain), "joe@example.com");
    EXPECT_EQ(name, "kept");  // no '<': the display name is left alone
    EXPECT_EQ(local, "joe");
    // The words before "<" become the name, without the blank between them. The local part may be
    // empty.
    EXPECT_EQ(FindAddressInText("x <@host>", &name), "@host");
    EXPECT_EQ(name, "x");
    EXPECT_EQ(FindAddressInText("@start"), "@start");
    EXPECT_EQ(FindAddressInText("no address here", &name), "");
}

TEST(AddressText, ServerSpecTable)
{
    // The order is host, port, user and a flag, and the port may be left out, which gives 110. A 0
    // is not taken as a port: in "pop:0:joe" it becomes the user, and "joe" then stands where the
    // flag belongs and does not set it. The flag ignores case, and a trailing carriage return is
    // dropped.
    struct Case {
        const char* text;
        bool ok;
        const char* first;
        uint32_t port;
        const char* second;
        bool apop;
    } cases[] = {
        {"pop:995:joe:APOP", true, "pop", 995, "joe", true},
        {"pop:joe", true, "pop", 110, "joe", false},
        {"pop:0:joe", true, "pop", 110, "0", false},
        {"pop:joe\r", true, "pop", 110, "joe", false},
        {"pop.example.com:110:jane:x", true, "pop.example.com", 110, "jane", false},
        {"pop:joe:apop", true, "pop", 110, "joe", true},
        {"pop:", true, "pop", 110, "", false},
        {"nocolon", false, "", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string first, second;
        // The row without a colon expects these starting values back.
        uint32_t port = 0;
        bool apop = false;
        EXPECT_EQ(ParseServerSpec(c.text, &first, &second, &port, &apop), c.ok);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(apop, c.apop);
    }
}

} // namespace

namespace {

TEST(AddressText, DomainAlone)
{
    // An "@" rules a domain out even when nothing follows it, as in "joe@".
    struct Case {
        const char* text;
        bool domain;
    } cases[] = {
        {"example.com", true},
        {"mail.example.co.uk", true},
        {"joe@example.com", false},
        {"Joe <joe@example.com>", false},
        {"Joe example.com", false},  // two words: a display name, no domain
        {"joe@", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDomainAddress(c.text), c.domain) << c.text;
}

} // namespace
