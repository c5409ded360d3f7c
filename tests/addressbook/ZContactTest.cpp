/*
 * Checks contacts kept as XML: how wrappers find or create their node, how addresses, mailing
 * lists and folders turn into text and back, how shared properties are merged, and which contacts
 * the zone and persona queries select. The tests build small documents in memory or parse a book
 * from the test data, call the code on its nodes, and compare the outcome as text, so that order
 * and duplicates count too. A wrapper that still holds a node of a document is detached from it
 * before its destructor runs, as the node stays with the document. The active code page is state
 * shared beyond a single test, so the test that switches it also restores it.
 */
#include "addressbook/store/ZContact.h"
#include "base/AddressText.h"
#include "platform/CodePage.h"
#include "settings/RoutingServices.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/ServiceDoubles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <utility>
#include <vector>

namespace {

// The book is reached in two ways, as text to parse here and as a path for the xmllint program.
// Both must name the same file, since the two selections are compared with each other.
std::string BookText() { return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/addressbook/data/queries-book.xml"); }

std::string BookPath() { return testsupport::SourceDir() + "/tests/addressbook/data/queries-book.xml"; }

// The ids of the result's contacts (of the enclosing contact for other nodes).
std::string ContactIds(XPathObj& query)
{
    std::string ids;
    for (unsigned i = 0; i < query.GetCount(); ++i) {
        xmlNodePtr node = query.GetNodeAt(i);
        // A query may return an email or another inner node, so the walk climbs until it meets the
        // enclosing contact; a contact itself is taken as it is.
        while (node && !XmlNameIs(node->name, "contact"))
            node = node->parent;
        // Two nodes of one contact give its id twice, so the text also shows duplicates and the
        // order of the result.
        ids += (ids.empty() ? "" : " ") + XmlGetAttrString(node, "id");
    }
    return ids;
}

// Writes each folder's stored value, a star if it has a default attribute, whatever that attribute
// says, and a semicolon. A marked folder A followed by a plain B gives "A*;B;".
std::string FolderElements(xmlNodePtr contact)
{
    std::string text;
    for (xmlNodePtr folder : CollectFolderNodes(contact))
        text += XmlGetNodeValue(folder) + (XmlHasAttrNamed(folder, "default") ? "*" : "") + ";";
    return text;
}

TEST(ContactTypes, WordsNamesAndTitles)
{
    // Codes outside the known kinds, here 7 and -1, fall back to the ordinary contact instead of
    // giving no text.
    EXPECT_STREQ(GetContactTypeName(7), "Contact");
    EXPECT_STREQ(GetContactTypeTitle(-1), "Contact");
    EXPECT_STREQ(GetContactTypeName(2), "Outbound distribution list");
    EXPECT_STREQ(GetContactTypeTitle(3), "Routing Address");
    EXPECT_STREQ(ContactTypeWord(1), "inboundmailinglist");
    ContactType type = CONTACT_TYPE_UNKNOWN;
    // The result is 0 for the unknown word "friend" as well as for "ROUTE", so it does not tell a
    // caller that the fallback to an ordinary contact was taken.
    EXPECT_EQ(ParseContactType("ROUTE", type), 0);
    EXPECT_EQ(type, CONTACT_TYPE_ROUTE);
    EXPECT_EQ(ParseContactType("friend", type), 0);
    EXPECT_EQ(type, CONTACT_TYPE_CONTACT);

    // Format words are matched without regard to case, while "1" and the empty word both give the
    // name format.
    struct Case {
        const char* word;
        EmailFormatType type;
    } cases[] = {{"name", EMAIL_FORMAT_NAME}, {"Custom", EMAIL_FORMAT_CUSTOM}, {"BLANK", EMAIL_FORMAT_BLANK},
                 {"1", EMAIL_FORMAT_NAME},    {"", EMAIL_FORMAT_NAME}};
    for (const Case& c : cases)
        EXPECT_EQ(EmailFormatTypeFromWord(c.word), c.type) << c.word;
    EXPECT_STREQ(EmailFormatTypeWord(EMAIL_FORMAT_CUSTOM), "custom");
    EXPECT_TRUE(IsSystemProperty("JunkDetect"));
    EXPECT_FALSE(IsSystemProperty("email"));
}

TEST(ZContact, WrappingFindsTheContactAndGivesItAnId)
{
    xmltest::Doc doc("<addressbook><contact><fn>A</fn><email>a@x</email></contact>"
                     "<contact id='keep'><email>b@x</email></contact><other><email>c@x</email></other></addressbook>");
    // The wrapper is given the email, not the contact, and has to climb to the parent.
    ZContact first(doc.Find("email", 0));
    EXPECT_EQ(first.GetNode(), doc.Find("contact", 0));
    // The id is read from the document rather than from the wrapper, which shows that wrapping a
    // contact without an id writes one into the tree. Its 36 characters fit 32 lower-case hex
    // digits and four hyphens, though the places of the hyphens are not checked.
    std::string id = XmlGetAttrString(doc.Find("contact", 0), "id");
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    first.Detach();

    ZContact second(doc.Find("contact", 1));
    EXPECT_EQ(second.GetId(), "keep");
    // The third email sits in an element that is no contact. The call fails and also lets go of
    // the contact held before, so the wrapper ends up empty instead of staying on "keep".
    EXPECT_FALSE(second.SetNode(doc.Find("email", 2)));
    EXPECT_EQ(second.GetNode(), nullptr);
    EXPECT_EQ(xmlChildElementCount(doc.Find("contact", 1)), 1u);  // untouched, still in the book

    // New contacts: standalone, or the last child of a book; a clone is a copy.
    ZContact standalone;
    EXPECT_EQ(standalone.GetId().size(), 36u);
    ZContact appended(doc.Get());
    EXPECT_EQ(appended.GetNode(), doc.Root()->last);
    appended.SetFullName("New");
    appended.SetType(CONTACT_TYPE_ROUTE);
    EXPECT_EQ(XmlGetAttrString(appended.GetNode(), "type"), "route");
    EXPECT_EQ(appended.GetType(), CONTACT_TYPE_ROUTE);
    Ptr<ZContact> clone = appended.Clone();
    // A clone keeps the id of its original, so putting both into one book would give two contacts
    // the same id. It has no parent, which is why it is not detached from a document.
    EXPECT_EQ(clone->GetId(), appended.GetId());
    EXPECT_EQ(clone->GetFullName(), "New");
    EXPECT_EQ(clone->GetNode()->parent, nullptr);
    appended.Detach();
}

TEST(EmailAddressObj, HeaderFormByFormatType)
{
    // The name format, also used when no formattype is given, puts the contact's fn before the
    // address, and the custom format puts the comment there. A custom format without a comment
    // gives the bare address and does not fall back to fn. A bare domain such as example.org gets
    // no name under either format. A name with a comma or a quote is put in quotes, with inner
    // quotes escaped by a backslash, because a bare comma would separate two addresses in a
    // header.
    struct Case {
        const char* contact;
        const char* form;
    } cases[] = {
        {"<contact><fn>Doe, Jane</fn><email>jane@x.org</email></contact>", "\"Doe, Jane\" <jane@x.org>"},
        {"<contact><fn>Jane Doe</fn><email formattype='name'>jane@x.org</email></contact>", "Jane Doe <jane@x.org>"},
        {"<contact><fn>Jane</fn><email formattype='blank'>jane@x.org</email></contact>", "jane@x.org"},
        {"<contact><fn>Jane</fn><email formattype='custom'>jane@x.org</email></contact>", "jane@x.org"},
        {"<contact><fn>Jane</fn><email formattype='custom' comment='The boss'>jane@x.org</email></contact>",
         "The boss <jane@x.org>"},
        {"<contact><fn>Jane</fn><email formattype='1' comment='ignored'>jane@x.org</email></contact>",
         "Jane <jane@x.org>"},
        {"<contact><fn>Domain, Inc.</fn><email>example.org</email></contact>", "example.org"},
        {"<contact><fn>Domain</fn><email formattype='custom' comment='x'>example.org</email></contact>", "example.org"},
        {"<contact><email>jane@x.org</email></contact>", "jane@x.org"},
        {"<contact><fn>Say \"hi\"</fn><email>a@b</email></contact>", "\"Say \\\"hi\\\"\" <a@b>"},
    };
    for (const Case& c : cases) {
        xmltest::Doc doc(c.contact);
        // This wrapper stays on the email element itself; the name it formats comes from the
        // contact around it.
        EmailAddressObj email(doc.Find("email"));
        EXPECT_EQ(email.FormatAddress(), c.form) << c.contact;
        email.Detach();
    }
    xmltest::Doc doc("<contact><email>a@b</email></contact>");
    EmailAddressObj email(doc.Find("email"));
    EXPECT_FALSE(email.HasComment());
    // The setters write to the element at once, so the attribute can be read from the document
    // without a separate save.
    email.SetFormatType(EMAIL_FORMAT_CUSTOM);
    email.SetComment("Al");
    EXPECT_EQ(XmlGetAttrString(doc.Find("email"), "formattype"), "custom");
    EXPECT_EQ(email.GetFormatType(), EMAIL_FORMAT_CUSTOM);
    EXPECT_EQ(email.FormatAddress(), "Al <a@b>");
    EXPECT_TRUE(email.IsModified());
    email.Detach();
}

TEST(ZContact, DisplayTextAndDomainOnly)
{
    struct Case {
        const char* contact;
        const char* display;
        bool domainOnly;
    } cases[] = {
        {"<contact><fn>Ann</fn><email>a@x</email></contact>", "Ann", false},
        {"<contact><email formattype='custom' comment='A, B'>a@x</email><email>b@y</email></contact>",
         "\"A, B\" <a@x>, b@y", false},
        {"<contact><nickname>annie</nickname><nickname>an</nickname></contact>", "annie, an", false},
        {"<contact nickname='attr'/>", "attr", false},
        {"<contact><email>example.org</email><email>mail.example.com</email></contact>",
         "example.org, mail.example.com", true},
        {"<contact type='route'><email>example.org</email></contact>", "example.org", true},
        {"<contact type='inboundmailinglist'><email>example.org</email></contact>", "example.org", false},
        {"<contact><email>example.org</email><email>a@example.org</email></contact>", "example.org, a@example.org",
         false},
        {"<contact><fn>None</fn></contact>", "None", false},
    };
    for (const Case& c : cases) {
        xmltest::Doc doc(c.contact);
        ZContact contact(doc.Root());
        EXPECT_EQ(contact.GetDisplayText(), c.display) << c.contact;
        EXPECT_EQ(contact.IsDomainOnly(), c.domainOnly) << c.contact;
        contact.Detach();
    }
}

// A contact is domain-only exactly when the address parser finds each of its
// addresses domain-only: plain addresses are told without the parser, everything
// else goes through it. Checked in UTF-8 and in Windows-1252 over plain and quoted
// local parts, comments and names, routes, literals, international domains, blanks
// and broken text.
TEST(ZContact, DomainOnlyAgreesWithTheAddressParser)
{
    // Some literals are split after \xBC because a hex escape takes in every hex digit that
    // follows it; written in one piece, it would swallow the c of "cher".
    const char* const addresses[] = {
        "a@b", "a@b.c", "ann.lee+tag@mail.example.org", "a..b@c", ".a@b", "a.@b", "a@b.", "a@.b", "a@b..c",
        "~!#$%&'*+-/=?^_`{|}@x.example", "a=b@c", "@example.com", "a@", "@", "example.com", "mail.example.com",
        "localhost", "a", ".", "example.com.", "-x-.example", "\"quoted local\"@example.com", "\"a@b\"@c.example",
        "\"\"@example.com", "\"ann\"", "Ann <a@b.example>", "<a@b.example>", "<example.com>", "Ann <example.com>",
        "a@b.example (Ann)", "(Ann) a@b.example", "(c) example.com", "example.com (c)", "a@[192.0.2.1]",
        "[192.0.2.1]", "@a.example,@b.example:c@d.example", "a@b.example, c@d.example", "example.com, a@b.example",
        "a@b@c", "a b@c", "a@b c", " a@b.c", "a@b.c ", "\ta@b.c", "a@b.c\r\n", "a\\@b.c", "a;b@c", "a:b@c",
        "a<b@c", "a,b@c", "a]b@c", "user@b\xC3\xBC" "cher.example", "\xD0\xBF\xD1\x80\xD0\xB8@\xD0\xBF\xD1\x80\xD0\xB8.\xD1\x80\xD1\x84",
        "b\xC3\xBC" "cher.example", "xn--bcher-kva.example", "user@xn--bcher-kva.example", "\xE5\xB1\xB1@\xE7\x94\xB0",
        "\xC3\xA9@example.com", "a@\xC3\xA9", "\"", "(", "<", "a@b\"c", "\x7f@b", "a@\x7f", ""};
    // The former code page is kept so that it can be put back at the end. The checks in between
    // are EXPECT, which record a failure and go on, so a failed case does not skip the restoring.
    const unsigned previous = platform::CodePage::SetActiveForTest(65001);
    for (unsigned page : {65001u, 1252u}) {
        platform::CodePage::SetActiveForTest(page);
        int domains = 0;
        for (const char* address : addresses) {
            SCOPED_TRACE(testing::Message() << page << " '" << address << "'");
            for (const char* type : {"", " type='route'"}) {
                xmltest::Doc doc(std::string("<contact") + type + "><email/></contact>");
                xmlNodePtr email = doc.Find("email");
                // xmlNodeAddContent takes raw text, so addresses with & or < go in as they stand.
                // Building them into the parsed string above would need escaping.
                xmlNodeAddContent(email, BAD_CAST address);
                // The expected answer comes from the value read back out of the tree, so both
                // sides judge the same text even where the bytes are broken.
                const bool parsed = IsDomainAddress(XmlGetNodeValue(email));
                EXPECT_EQ(IsDomainOnlyContact(doc.Root()), parsed);
                domains += parsed;
                // Beside a full address the contact is never domain-only; beside a
                // domain it is what this address is.
                xmlNodePtr full = xmlNewChild(doc.Root(), nullptr, BAD_CAST "email", BAD_CAST "x@y.example");
                EXPECT_FALSE(IsDomainOnlyContact(doc.Root()));
                xmlNodeSetContent(full, BAD_CAST "y.example");
                EXPECT_EQ(IsDomainOnlyContact(doc.Root()), parsed);
            }
        }
        // Agreement would also hold if both sides always said no, so each code page must yield
        // enough domains. Every address is counted under two types, so more than 10 means at least
        // six different addresses.
        EXPECT_GT(domains, 10);
    }
    platform::CodePage::SetActiveForTest(previous);
    // The value as the book reads it: a "value" child, or text split by a comment.
    for (const auto& [text, domain] : std::vector<std::pair<std::string, bool>>{
             {"<contact><email><value>a@b.example</value></email></contact>", false},
             {"<contact><email><value>example.com</value>a@b.example</email></contact>", true},
             {"<contact><email>exam<!-- c -->ple.com</email></contact>", true},
             {"<contact><email>a<!-- c -->@b.example</email></contact>", false},
             {"<contact><email><![CDATA[example.com]]></email></contact>", true},
             {"<contact type='outboundmailinglist'><email>example.com</email></contact>", false},
             {"<contact><fn>no address</fn></contact>", false}}) {
        xmltest::Doc doc(text);
        EXPECT_EQ(IsDomainOnlyContact(doc.Root()), domain) << text;
    }
}

TEST(ZContact, OutboundListInfo)
{
    xmltest::Doc doc("<contact type='outboundmailinglist'><outboundaddresslist>a@x\r\n\r\n \"B, b\" &lt;b@y&gt;\r\n"
                     "</outboundaddresslist><fieldtext usefieldtext='false'>undisclosed</fieldtext></contact>");
    ZContact list(doc.Root());
    OutboundListInfo info;
    ASSERT_TRUE(list.GetOutboundListInfo(info));
    EXPECT_FALSE(info.useFieldText);
    // Line breaks become commas, while empty lines and the blanks around an entry are dropped. The
    // comma inside the quoted "B, b" does not split the entry.
    EXPECT_EQ(info.members, "a@x,\"B, b\" <b@y>");
    EXPECT_EQ(info.fieldText, "undisclosed");
    // The effective text follows the switch: the members while useFieldText is off, the field text
    // once it is on.
    EXPECT_EQ(info.effective, info.members);

    info.useFieldText = true;
    info.fieldText = "Friends: ;";
    list.SetOutboundListInfo(info);
    OutboundListInfo back;
    ASSERT_TRUE(list.GetOutboundListInfo(back));
    EXPECT_TRUE(back.useFieldText);
    EXPECT_EQ(back.effective, "Friends: ;");
    info.useFieldText = false;
    list.SetOutboundListInfo(info);
    // Storing with the switch off removes the whole element, so the text is gone from the contact
    // even though info still carries "Friends: ;".
    EXPECT_EQ(XmlFindChild(doc.Root(), "fieldtext"), nullptr);
    list.Detach();

    xmltest::Doc plain("<contact><outboundaddresslist>a@x</outboundaddresslist></contact>");
    ZContact contact(plain.Root());
    // A contact that is not an outbound list refuses to be read as one, even with an address list
    // inside. Writing to it changes nothing: the list stays a@x although info holds two members.
    EXPECT_FALSE(contact.GetOutboundListInfo(back));
    contact.SetOutboundListInfo(info);
    EXPECT_EQ(XmlGetNodeValue(XmlFindChild(plain.Root(), "outboundaddresslist")), "a@x");
    contact.Detach();

    // A bare line feed separates entries just as CR LF does, and empty entries vanish. Blanks and
    // tabs are trimmed only around an entry, so the one between the quoted name and <j@x> stays.
    EXPECT_EQ(NormalizeAddressList("a@x\n\nb@y"), "a@x,b@y");
    EXPECT_EQ(NormalizeAddressList(" \"Doe, J\" <j@x> ,\tk@y\r\n"), "\"Doe, J\" <j@x>,k@y");
    EXPECT_EQ(NormalizeAddressList(""), "");
}

TEST(Folders, ZoneIdsRoundTripWithTheDefaultMark)
{
    xmltest::Doc doc("<contact><folder>old</folder></contact>");
    // The new list replaces the folders already there, so "old" disappears. The star in the text
    // becomes the default attribute and is not part of the stored value.
    SetContactFolderList(doc.Root(), "00000001*, 0000000A");
    EXPECT_EQ(FolderElements(doc.Root()), "00000001*;0000000A;");
    EXPECT_EQ(FormatFolderValues(doc.Root(), true), "00000001*, 0000000A");
    EXPECT_EQ(FormatFolderValues(doc.Root(), false), "00000001, 0000000A");
    EXPECT_EQ(GetDefaultFolderRef(doc.Root()), "00000001");
    SetContactFolderList(doc.Root(), "0000000B, 0000000a*");
    // The formatted order is not the order given: the list was set with 0000000B first and comes
    // back with 0000000a first. The spelling of the ids is kept.
    EXPECT_EQ(FormatFolderValues(doc.Root(), true), "0000000a*, 0000000B");

    struct Case {
        const char* folders;
        const char* newDefault;
        const char* after;
    } cases[] = {
        {"<folder default='true'>A</folder><folder>B</folder>", "b", "A;B*;"},
        {"<folder default='true'>A</folder><folder>B</folder>", "a", "A*;B;"},
        // An id the contact has no folder for is added; no folder is overwritten.
        {"<folder default='true'>A</folder><folder>B</folder>", "C", "A;B;C*;"},
        {"<folder>A</folder>", "C", "A;C*;"},
        {"", "C", "C*;"},
        {"<folder default='true'>A</folder><folder>B</folder>", "", "A;B;"},
    };
    for (const Case& c : cases) {
        xmltest::Doc contact(std::string("<contact>") + c.folders + "</contact>");
        // The id is matched without regard to case and the stored spelling stays, so "b" marks the
        // folder B. An empty id only takes the mark away and adds no folder.
        SetDefaultFolderRef(contact.Root(), c.newDefault);
        EXPECT_EQ(FolderElements(contact.Root()), c.after) << c.folders << " -> " << c.newDefault;
    }
}

TEST(Folders, NamesRoundTripThroughTheZoneManager)
{
    testsupport::FakeZoneMgr zones({{"00000001", "Inbox"}, {"0000000A", "Lists, old"}, {"0000000B", "Work"},
                                    {"0000000C", "Say \"hi\""}});
    // Names are listed alphabetically, not in document order, by id or with the default first: in
    // the third case Work is the default and has the lower id, yet comes last. Names with a comma
    // or a quote are quoted, with inner quotes doubled here rather than escaped by a backslash,
    // and the star stands after the closing quote.
    struct Case {
        const char* folders;
        const char* line;
    } cases[] = {
        {"<folder>0000000B</folder><folder default='true'>00000001</folder>", "Inbox*, Work"},
        {"<folder>0000000B</folder><folder default='true'>0000000A</folder><folder>00000001</folder>",
         "Inbox, \"Lists, old\"*, Work"},
        {"<folder>0000000C</folder><folder default='true'>0000000B</folder>", "\"Say \"\"hi\"\"\", Work*"},
    };
    for (const Case& c : cases) {
        xmltest::Doc contact(std::string("<contact>") + c.folders + "</contact>");
        std::string ids = FormatFolderValues(contact.Root(), true);
        std::string line = FormatContactFolders(&zones, contact.Root(), true);
        EXPECT_EQ(line, c.line);
        // Read back: the same folders, the same default.
        xmltest::Doc back("<contact/>");
        SetContactFolders(&zones, back.Root(), line);
        // The ids are compared, not the elements, because the folders read back stand in the order
        // of the line, while the original may hold them in another.
        EXPECT_EQ(FormatFolderValues(back.Root(), true), ids) << line;
    }
    // Unknown ids give empty names, which are kept; unknown names are dropped.
    xmltest::Doc unknown("<contact><folder default='true'>DEADBEEF</folder><folder>0000000B</folder></contact>");
    EXPECT_EQ(FormatContactFolders(&zones, unknown.Root(), true), "*, Work");
    // The unknown name takes its default mark with it, so the contact is left with one folder and
    // no default. "work" finds Work, as the case of names does not matter.
    SetContactFolders(&zones, unknown.Root(), "Nowhere*, work");
    EXPECT_EQ(FolderElements(unknown.Root()), "0000000B;");
    EXPECT_EQ(GetDefaultFolderName(&zones, unknown.Root()), "");
    // The contact has no such folder, so its id 0000000A is added and marked. The empty name below
    // removes only the mark, and the added folder remains.
    SetDefaultFolderByName(&zones, unknown.Root(), "Lists, old");
    EXPECT_EQ(GetDefaultFolderName(&zones, unknown.Root()), "Lists, old");
    SetDefaultFolderByName(&zones, unknown.Root(), "");
    EXPECT_EQ(FolderElements(unknown.Root()), "0000000B;0000000A;");
}

TEST(SystemProperties, MergingReportsConflicts)
{
    xmltest::Doc doc("<book><contact junkdetect='true'><fn>Ann</fn><folder default='true'>A</folder></contact>"
                     "<contact><fn>ANN</fn><folder default='true'>A</folder></contact>"
                     "<contact mempersonauid='p1' imagedownload='false'><fn>Ann</fn></contact></book>");
    XmlNodePtrList contacts = XmlCollectChildren(doc.Root(), "contact", nullptr, nullptr);
    SystemPropertyValues values;
    // True means that at least one property differs. Only junkdetect does: the first contact says
    // true, and the others, which lack the attribute, count as false. "Ann" and "ANN" agree, with
    // the first spelling kept, and the third contact's missing folder adds no value of its own.
    EXPECT_TRUE(CollectSystemPropertyValues(contacts, values));
    EXPECT_EQ(values.Format(), "fn=[Ann]\r\nfolder=[A*]\r\nimagedownload=[false]\r\njunkdetect=[false, true]\r\n"
                               "mempersonauid=[p1]\r\n");
    ContactSystemProperties merged;
    merged.FromValues(values);
    EXPECT_EQ(merged.fullName, "Ann");
    EXPECT_EQ(merged.folders, "A*");
    EXPECT_EQ(merged.personaId, "p1");
    EXPECT_FALSE(merged.junkDetect);  // in conflict: left as it was

    SystemPropertyValues agreeing;
    // The first contact was the only one with junkdetect set, so without it the others agree. The
    // property is still listed, under a name found without regard to case.
    contacts.pop_front();
    EXPECT_FALSE(CollectSystemPropertyValues(contacts, agreeing));
    ASSERT_NE(agreeing.Find("JUNKDETECT"), nullptr);
    EXPECT_EQ(agreeing.Find("nothing"), nullptr);

    // Read and write: switches that are off never clear stored ones.
    ContactSystemProperties read;
    read.Read(doc.Find("contact", 0));
    EXPECT_TRUE(read.junkDetect);
    EXPECT_EQ(read.folders, "A*");
    xmltest::Doc target("<contact junkdetect='true'><fn>old</fn><folder>Z</folder></contact>");
    ContactSystemProperties written;
    // Only the folders are set, but the empty full name is written as well and turns "old" into an
    // empty fn. The folder list replaces Z entirely.
    written.folders = "B*, C";
    written.Write(target.Root());
    EXPECT_EQ(xmltest::Dump(target.Root()),
              "<contact junkdetect=\"true\"><fn/><folder default=\"true\">B</folder><folder>C</folder></contact>");
}

TEST(ZoneXPathObj, KeepsOnlyContactsOfTheZone)
{
    xmltest::Doc book(BookText());
    // An empty zone asks only for some folder, whatever its value. Otherwise the whole value must
    // match: c4, whose folder is 10000000A, is not in the zone 0000000A. Quotes in a zone are
    // plain text, so x' or '1'='1 selects just c7, whose folder holds exactly that value.
    struct Case {
        const char* zone;
        const char* contacts;
        const char* withEmail;
    } cases[] = {
        {"", "c1 c3 c4 c5 c6 c7", "c1 c3 c4 c7"},
        {"0000000A", "c1 c3", "c1 c3"},
        {" 0000000a ", "", ""},  // the query's contains() is exact about case
        {"000A", "", ""},        // contained in ids, equal to none
        {"O'Neil", "c6", ""},
        {"x' or '1'='1", "c7", "c7"},
        {"x') or ('1'='1", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContactIds(*NewZoneContactQuery(book.Root(), c.zone)), c.contacts) << c.zone;
        EXPECT_EQ(ContactIds(*NewZoneEmailContactQuery(book.Root(), c.zone)), c.withEmail) << c.zone;
    }
    // With an empty zone the persona query needs no folder, so it returns c2, which the zone query
    // leaves out.
    EXPECT_EQ(ContactIds(*NewPersonaContactQuery(book.Root(), "")), "c1 c2");
    // Here case does not matter: c1 is found by 0000000a although its folder is stored as
    // 0000000A.
    EXPECT_EQ(ContactIds(*NewPersonaContactQuery(book.Root(), "0000000a")), "c1");
    EXPECT_EQ(ContactIds(*NewPersonaWithEmailQuery(book.Root(), "")), "c1");
    Ptr<ZoneXPathObj> emails = NewPersonaEmailQuery(book.Root(), "0000000A");
    // The next line reads the first node, so the test must stop here if there is none.
    ASSERT_EQ(emails->GetCount(), 1u);
    EXPECT_EQ(XmlGetNodeValue(emails->GetNodeAt(0)), "me@home.example");
    EXPECT_EQ(NewPersonaEmailQuery(book.Root(), "00000001")->GetCount(), 0u);
}

// The zone query is answered by a walk of the tree; the XPath engine, given the same
// expression with a space after it, must select the same contacts in the same order:
// nested contacts, a folder deep inside a contact, mixed and CDATA folder values, a
// folder in a namespace, a contact without children and a context below the root.
TEST(ZoneXPathObj, WalkSelectsWhatTheXPathEngineSelects)
{
    xmltest::Doc book(
        "<addressbook xmlns:x='urn:x'>"
        "<contact id='a'><folder>0000000A</folder></contact>"
        "<contact id='b'/>"
        "<contact id='c'><group><contact id='d'><folder>0000000B</folder></contact></group>"
        "<adr><folder>0000000A</folder></adr></contact>"
        "<contact id='e'><folder>0000<!-- cut -->000A</folder><folder default='true'>0000000A</folder></contact>"
        "<contact id='f'><folder><![CDATA[0000000A]]></folder></contact>"
        "<contact id='g'><x:folder>0000000A</x:folder><folder>00000001</folder></contact>"
        "<contact id='h'><folder><b>0000000A</b></folder><contact id='i'/></contact>"
        "<folder>0000000A</folder>"
        "<contact id='j'><folder>0000000a</folder></contact>"
        "</addressbook>");
    xmlNodePtr root = book.Root();
    // Two steps from contact a lead to c only because the text has no blanks between the elements;
    // the parser would keep such a blank as a node of its own.
    xmlNodePtr third = root->children->next->next;  // contact c: a context below the root
    for (xmlNodePtr context : {root, third})
        for (const char* zone : {"", "0000000A", "0000000B", "000A", "0000000a", "1", "x' or '1'='1"}) {
            Ptr<ZoneXPathObj> walked = NewZoneContactQuery(context, zone);
            ZoneXPathObj evaluated(context, walked->GetExpression() + " ", zone);
            EXPECT_EQ(ContactIds(*walked), ContactIds(evaluated)) << zone;
        }
    // Spelling out the ids guards against both sides being wrong in the same way. Contacts b and i
    // have no folder and are missing, and a contact inside another is listed in its own right.
    // Started at c, the query includes c itself.
    EXPECT_EQ(ContactIds(*NewZoneContactQuery(root, "")), "a c d e f g h j");
    EXPECT_EQ(ContactIds(*NewZoneContactQuery(third, "")), "c d");
}

TEST(ContactQueries, TextsSelectWhatXmllintSelects)
{
    xmltest::Doc book(BookText());
    const std::string texts[] = {
        NewFolderQuery(book.Root())->GetExpression(),
        PersonaContactsQueryText(),
        AllContactsQueryText(),
        NonPersonaContactsQueryText(),
        NewPersonaContactQuery(book.Root(), "")->GetExpression(),
        NewPersonaWithEmailQuery(book.Root(), "")->GetExpression(),
        NewPersonaEmailQuery(book.Root(), "")->GetExpression(),
        NewZoneContactQuery(book.Root(), "0000000A")->GetExpression(),
        NewZoneContactQuery(book.Root(), "O'Neil")->GetExpression(),
        NewZoneContactQuery(book.Root(), "x' or '1'='1")->GetExpression(),
        NewZoneContactQuery(book.Root(), "a'\"b")->GetExpression(),
        NewZoneEmailContactQuery(book.Root(), "0000000A")->GetExpression(),
        NewZoneEmailContactQuery(book.Root(), "x' or '1'='1")->GetExpression(),
        DefaultFolderQueryText(),
        FolderValueQueryText("0000000A"),
        FolderValueQueryText("O'Neil"),
        FolderValueQueryText("x' or '1'='1"),
    };
    for (const std::string& text : texts) {
        // The plain query class is used so that the expression text alone decides. A zone query's
        // text may select more here than the zone query itself, which also compares whole folder
        // values.
        XPathObj ours(book.Root(), text);
        std::string dumped;
        for (unsigned i = 0; i < ours.GetCount(); ++i)
            dumped += xmltest::Dump(ours.GetNodeAt(i)) + "\n";
        xmltest::ProgramResult lint = xmltest::RunProgram({"xmllint", "--xpath", text, BookPath()});
        // xmllint ends with a nonzero status when the node set is empty, so such a run stands for
        // no selection and its message is not compared.
        EXPECT_EQ(dumped, lint.status == 0 ? lint.output : "") << text;
    }
}

TEST(ContactQueries, RemovingFolderElements)
{
    xmltest::Doc book(BookText());
    // The text is compared as a value, so the seventh contact loses its folder and the sixth keeps
    // O'Neil.
    RemoveFolderElements(book.Root(), "x' or '1'='1");
    EXPECT_EQ(FolderElements(book.Find("contact", 6)), "");
    EXPECT_EQ(FolderElements(book.Find("contact", 5)), "O'Neil;");
    // Only folders whose whole value matches, case included, are removed. 10000000A and 0000000a
    // stay, and the third contact keeps its other folder along with the default mark.
    RemoveFolderElements(book.Root(), "0000000A");
    EXPECT_EQ(FolderElements(book.Find("contact", 0)), "");
    EXPECT_EQ(FolderElements(book.Find("contact", 2)), "00000001*;");
    EXPECT_EQ(FolderElements(book.Find("contact", 3)), "10000000A;");
    EXPECT_EQ(FolderElements(book.Find("contact", 4)), "0000000a;");
}

} // namespace

TEST(ZContact, SetTypeWritesTheKindsWordAndMarksTheContact)
{
    // The unknown kind has a word of its own, whereas the codes 5 and -1, which stand for no kind,
    // are written as "contact".
    const std::pair<int, const char*> cases[] = {
        {CONTACT_TYPE_CONTACT, "contact"},   {CONTACT_TYPE_INBOUND_MAILING_LIST, "inboundmailinglist"},
        {CONTACT_TYPE_OUTBOUND_MAILING_LIST, "outboundmailinglist"}, {CONTACT_TYPE_ROUTE, "route"},
        {CONTACT_TYPE_UNKNOWN, "unknown"},   {5, "contact"}, {-1, "contact"},
    };
    for (const auto& [code, word] : cases) {
        ZContact contact;
        // A new contact already has an id but does not count as modified, so the mark seen after
        // SetType must come from that call.
        EXPECT_FALSE(contact.IsModified());
        contact.SetType(code);
        EXPECT_EQ(XmlGetAttrString(contact.GetNode(), "type"), word) << code;
        EXPECT_TRUE(contact.IsModified());
    }
}
