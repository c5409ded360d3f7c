/*
 * Checks the routing records that link a message's address to a contact's folders and settings.
 * Records are built from a `cri` element, a contact or one of its `email` children, or filled by
 * hand, and then compared field by field. Later tests write a list to XML and read it back, render
 * it for display, mark ranges of it and filter out the records whose routing is disabled. The
 * tests share no state, so they can run in any order.
 */
#include "addressbook/store/ContactRouteInfo.h"

#include "addressbook/store/ZContact.h"
#include "settings/XmlNodeObj.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/ServiceDoubles.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <string>
#include <vector>

namespace {

// A bare element gives type 4 with its switches off. Type names match without regard to case
// ("Route" gives 3), and both "yes" here and "true" in the round-trip test turn junkdetect on.
TEST(ContactRouteInfo, CriElementsReadTheirKindAndSwitches)
{
    struct Case {
        const char* attrs;
        int type;
        bool junk;
    } cases[] = {
        {"", 4, false},
        {"type=\"Route\" junkdetect=\"yes\"", 3, true},
        {"type=\"other\" junkdetect=\"false\"", 0, false},
        {"type=\"inboundmailinglist\"", 1, false},
    };
    for (const Case& c : cases) {
        xmltest::Doc doc(std::string("<cri ") + c.attrs + "/>");
        ContactRouteInfo info;
        info.FromNode(doc.Root());
        EXPECT_EQ(info.type, c.type) << c.attrs;
        EXPECT_EQ(info.junkdetect, c.junk) << c.attrs;
        EXPECT_FALSE(info.persona);
        EXPECT_FALSE(info.disablerouting);
    }
}

TEST(ContactRouteInfo, RecordsFromContactsAndTheirAddresses)
{
    // Contact d holds a whole domain, p has two addresses of which the second is shown without a
    // name, and l is an outbound list. The index given to Find counts from 0 in document order, so
    // email 0 belongs to d.
    xmltest::Doc doc("<addressbook>"
                     "<contact id=\"d\" type=\"route\" junkdetect=\"true\" mempersonauid=\"7\">"
                     "<email disablerouting=\"true\">@example.org</email>"
                     "<folder>0000000A</folder><folder default=\"true\">0000000B</folder></contact>"
                     "<contact id=\"p\" mempersonauid=\"3\"><fn>Pat Doe</fn>"
                     "<email>pat@one.example</email><email formattype=\"blank\">pat@two.example</email></contact>"
                     "<contact id=\"l\" type=\"outboundmailinglist\"><fn>Team</fn>"
                     "<outboundaddresslist>a@example.com\nb@example.com</outboundaddresslist></contact>"
                     "</addressbook>");
    struct Case {
        const char* what;
        xmlNodePtr node;
        const char* foundBy;
        const char* id;
        const char* email;
        const char* actual;
        const char* folder;
        const char* defaultFolder;
        const char* persona;
        bool disabled;
    } cases[] = {
        {"domain entry", doc.Find("email", 0), "Sam <sam@mail.example.org>", "d", "@example.org",
         "Sam <sam@mail.example.org>", "0000000A, 0000000B*", "0000000B", "7", true},
        {"contact, matching address", doc.Find("contact", 1), "PAT@two.example", "p", "pat@two.example",
         "pat@two.example", "", "", "3", false},
        {"contact, unknown address", doc.Find("contact", 1), "Other <o@example.com>", "p", "o@example.com",
         "Other <o@example.com>", "", "", "", false},
        {"contact, no text", doc.Find("contact", 1), nullptr, "p", "pat@one.example", "Pat Doe <pat@one.example>",
         "", "", "", false},
        {"distribution list", doc.Find("contact", 2), nullptr, "l", "a@example.com,b@example.com",
         "a@example.com,b@example.com", "", "", "", false},
    };
    for (const Case& c : cases) {
        ContactRouteInfo info;
        info.FromNode(c.node, c.foundBy);
        EXPECT_EQ(info.id, c.id) << c.what;
        EXPECT_EQ(info.email, c.email) << c.what;
        EXPECT_EQ(info.actualemail, c.actual) << c.what;
        EXPECT_EQ(info.folder, c.folder) << c.what;
        EXPECT_EQ(info.defaultfolder, c.defaultFolder) << c.what;
        EXPECT_EQ(info.mempersonauid, c.persona) << c.what;
        EXPECT_EQ(info.disablerouting, c.disabled) << c.what;
        // A null foundBy is stored as empty text. It is mapped here because comparing a
        // std::string with a null pointer is undefined.
        EXPECT_EQ(info.foundBy, c.foundBy ? c.foundBy : "") << c.what;
    }
    ContactRouteInfo list;
    list.FromNode(doc.Find("contact", 2));
    EXPECT_EQ(list.GetAddress(), "Team");
}

TEST(ContactRouteInfo, XmlFormRoundTripsAndDisplays)
{
    ContactRouteInfoList list;
    ContactRouteInfo full;
    full.foundBy = "To";
    full.id = "id-1";
    full.type = 3;
    full.junkdetect = true;
    // Escape (0x1b) is not a legal XML 1.0 character, so the written form must replace it or the
    // text could not be parsed again. The space after 1b also ends the hex escape, which would
    // otherwise take in any hex digits that follow.
    full.fn = "Esc\x1b Name";
    full.email = "e@example.com";
    full.actualemail = "E <e@example.com>";
    full.folder = "0000000A, 0000000B*";
    full.defaultfolder = "0000000B";
    full.mempersonauid = "5";
    full.source = "routing";
    full.persona = true;
    list.push_back(full);
    ContactRouteInfo plain;
    plain.MakePlain("x@example.com");
    list.push_back(plain);

    XmlNodeObj element(list.ToXml("contacts"));
    const std::string text = element.GetXml();
    EXPECT_NE(text.find("folder=\"0000000A,0000000B*\""), std::string::npos) << text;
    EXPECT_NE(text.find("Esc? Name"), std::string::npos) << text;
    // Only the plain record can match this, since the full one has values in these attributes. It
    // shows that empty fields are written out and not left off.
    EXPECT_NE(text.find("mempersonauid=\"\" source=\"\" persona=\"false\""), std::string::npos) << text;
    // The attribute order of the written form.
    EXPECT_NE(text.find("<cri sourcefield=\"To\" id=\"id-1\" type=\"route\" fn=\"Esc? Name\" email=\"e@example.com\" "
                        "actualemail=\"E &lt;e@example.com&gt;\" junkdetect=\"true\" disablerouting=\"false\""),
              std::string::npos)
        << text;

    xmltest::Doc reread(text);
    ContactRouteInfoList back;
    back.FromXml(reread.Root());
    // Stops the test here if the count is wrong, because the checks below index both records.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].fn, "Esc? Name");
    // The space after the comma was dropped in writing and does not come back, so a reread folder
    // text differs from the original "0000000A, 0000000B*".
    EXPECT_EQ(back[0].folder, "0000000A,0000000B*");
    EXPECT_EQ(back[0].type, 3);
    EXPECT_TRUE(back[0].junkdetect && back[0].persona);
    EXPECT_EQ(back[0].source, "routing");
    EXPECT_EQ(back[1].type, 4);
    EXPECT_EQ(back[1].foundBy, "x@example.com");
    EXPECT_EQ(back[1].actualemail, "x@example.com");

    testsupport::FakeZoneMgr zones({{"0000000A", "Lists"}, {"0000000B", "Friends"}});
    // Zone ids are replaced by names, while the asterisk stays on the default folder.
    EXPECT_EQ(full.DisplayText(&zones), "E <e@example.com> (Lists, Friends*)");
    EXPECT_EQ(plain.DisplayText(&zones), "x@example.com (no folder)");
}

// The range includes both ends and is clamped to the list. With five records, -1 as the end means
// the last one (2 to -1 marks 2, 3 and 4), a start of -5 becomes 0, and an end of 9 becomes 4.
TEST(ContactRouteInfo, FoundByOverARangeAndAttributeRenaming)
{
    struct Case {
        int from;
        int to;
        const char* marks;
    } cases[] = {{2, -1, "..XXX"}, {-5, 1, "XX..."}, {1, 3, ".XXX."}, {4, 9, "....X"}};
    for (const Case& c : cases) {
        ContactRouteInfoList list;
        list.resize(5);
        list.SetFoundBy("X", c.from, c.to);
        std::string marks;
        for (const ContactRouteInfo& info : list)
            marks += info.foundBy.empty() ? "." : info.foundBy;
        EXPECT_EQ(marks, c.marks) << c.from << ".." << c.to;
    }

    // XML treats Zone and zone as two attributes, but the rename ignores case and takes the first
    // match only. The renamed attribute keeps its place and value, and a name that is absent
    // changes nothing.
    xmltest::Doc doc("<contact Zone=\"1\" zone=\"2\"/>");
    RenameAttribute(doc.Root(), "ZONE", "folder");
    RenameAttribute(doc.Root(), "missing", "x");
    EXPECT_EQ(xmltest::Dump(doc.Root()), "<contact folder=\"1\" zone=\"2\"/>");
}

TEST(ContactRouteInfo, RoutingDisabledRecordsAreRemovedAndNamed)
{
    auto record = [](const char* fn, const char* email, int type, bool disabled, const char* foundBy) {
        ContactRouteInfo info;
        info.fn = fn;
        info.email = email;
        info.type = type;
        info.disablerouting = disabled;
        info.foundBy = foundBy;
        return info;
    };
    ContactRouteInfoList list;
    list.push_back(record("Ann", "ann@example.com", 0, true, "To"));
    list.push_back(record("Kept", "kept@example.com", 0, false, "To"));
    list.push_back(record("Bob", "", 0, true, "Cc"));
    list.push_back(record("", "c@example.com", 4, true, "c@example.com"));
    // An outbound list's address is its name.
    list.push_back(record("Team", "ignored@example.com", 2, true, "To"));
    list.push_back(record("Also kept", "", 4, false, "Cc"));
    // The temporary string lives until the end of this statement, so its pointer stays valid
    // during the call. The 500-character name is cut to 400, which leaves no room for the address
    // in a label limited to 400 as well.
    list.push_back(record(std::string(500, 'n').c_str(), "d@example.com", 0, true, "To"));

    std::vector<std::string> lines;
    // Lines arrive in list order, one for each removed record. The label is the name with the
    // address in angle brackets, or whichever of the two exists.
    RemoveRoutingDisabled(list, [&](const std::string& line) { lines.push_back(line); });

    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fn, "Kept");
    EXPECT_EQ(list[1].fn, "Also kept");
    const std::vector<std::string> expected = {
        "Ann <ann@example.com> disabled for routing.", "Bob disabled for routing.",
        "c@example.com disabled for routing.", "Team <Team> disabled for routing.",
        // The name is cut at 400 characters, then the whole label is.
        std::string(400, 'n') + " disabled for routing."};
    EXPECT_EQ(lines, expected);

    // Without a log the same records go, and a list with nothing disabled stays whole.
    ContactRouteInfoList quiet;
    quiet.push_back(record("A", "a@example.com", 0, true, "To"));
    quiet.push_back(record("B", "b@example.com", 0, false, "To"));
    RemoveRoutingDisabled(quiet);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0].fn, "B");
    RemoveRoutingDisabled(quiet);
    EXPECT_EQ(quiet.size(), 1u);
}

} // namespace
