/*
 * Checks how text typed as recipients is resolved against an address book: into addresses, into
 * the contacts behind them, and into the folders those contacts route to. Most tests run on a
 * fixture that writes a small book to a temporary directory and loads it into a manager, which
 * they then query with tables of cases. The sending test reaches the same manager through a
 * recipient expander. The last two tests need no book and pass handmade records straight to the
 * functions that combine folders and personas.
 */
#include "addressbook/store/ContactFolders.h"
#include "addressbook/store/ZabMgr.h"

#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Destinations by zone id, the names the route lines show.
class NamedZones : public NullZoneMgr {
public:
    std::string GetZoneName(const std::string& id) override
    {
        if (id == "0000000A")
            return "Friends";
        if (id == "0000000B")
            return "Work";
        if (id == "0000000C")
            return "Family";
        return std::string();
    }
};

// Joins with a bar and not a comma, because a folder name may itself contain a comma, as "X, Y"
// does below. The set keeps its items sorted, so the expected text does not depend on insertion
// order.
std::string Joined(const NoCaseStringSet& set)
{
    std::string text;
    for (const std::string& item : set)
        text += (text.empty() ? "" : "|") + item;
    return text;
}

// SetUp runs before each test, so each one gets its own book and manager, and nothing a test does
// to them reaches the next.
class ExpansionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("zabexp");
        // The contacts are chosen to collide. Both twins have the same name, shareA and shareB
        // have the same address, and dana has two addresses under one name. Team and Others list
        // each other, which would recurse forever without a guard, and Mixed contains the
        // ambiguous name Twin. Changing a contact here can alter the expected values of several
        // tests.
        xmltest::WriteFile(
            m_dir + "/contact.xml",
            "<addressbook version=\"19\"><metadata><layout/></metadata>"
            "<contact id=\"kim\"><fn>Kim Park</fn><nickname>kimmy</nickname><email>kim@example.com</email>"
            "<folder>0000000A</folder><folder>0000000B</folder></contact>"
            "<contact id=\"dana\"><fn>Dana Two</fn><email>d1@example.com</email>"
            "<email formattype=\"blank\">d2@example.com</email>"
            "<folder>0000000B</folder><folder default=\"true\">0000000C</folder></contact>"
            "<contact id=\"twin1\" mempersonauid=\"P1\"><fn>Twin</fn><email>t1@example.com</email>"
            "<folder>0000000A</folder></contact>"
            "<contact id=\"twin2\" mempersonauid=\"P2\"><fn>Twin</fn><email>t2@example.com</email>"
            "<folder>0000000C</folder></contact>"
            "<contact id=\"shareA\"><fn>Share A</fn><email>shared@example.com</email></contact>"
            "<contact id=\"shareB\"><fn>Share B</fn><email>shared@example.com</email></contact>"
            "<contact id=\"lou\"><fn>Lou</fn><email>lou@example.com</email></contact>"
            "<contact id=\"team\" type=\"outboundmailinglist\"><fn>Team</fn>"
            "<outboundaddresslist>kim@example.com, Lou, Others</outboundaddresslist></contact>"
            "<contact id=\"others\" type=\"outboundmailinglist\"><fn>Others</fn>"
            "<outboundaddresslist>lou@example.com\nTeam</outboundaddresslist>"
            "<fieldtext usefieldtext=\"true\">Undisclosed team</fieldtext></contact>"
            "<contact id=\"bad\" type=\"outboundmailinglist\"><fn>Mixed</fn>"
            "<outboundaddresslist>Twin, kim@example.com</outboundaddresslist></contact>"
            "</addressbook>");
        m_mgr.Load(m_dir, &m_zones, nullptr);
    }

    std::string m_dir;
    // Declared before the manager, which is given a pointer to it, so that it is destroyed after
    // the manager.
    NamedZones m_zones;
    ZabMgr m_mgr;
};

TEST_F(ExpansionTest, NamesAndListsBecomeAddresses)
{
    struct Case {
        const char* text;
        bool expandLists;
        const char* addresses;
        const char* recordIds;    // the records' contact ids, "-" for an address the book lacks
        const char* alternatives; // item=count of its alternatives
    } cases[] = {
        {"kimmy, new@example.net", true, "Kim Park <kim@example.com>, new@example.net", "kim -", ""},
        {"Twin", true, "Twin <t1@example.com>, Twin <t2@example.com>", "twin1 twin2", "Twin=2"},
        {"Dana Two", true, "Dana Two <d1@example.com>, d2@example.com", "dana dana", "Dana Two=2"},
        {"Team", true, "kim@example.com, Lou <lou@example.com>, lou@example.com", "kim lou lou", ""},
        {"Team", false, "Team", "team", ""},
        // Two lists that name each other: each is expanded once.
        {"Others", true, "lou@example.com, kim@example.com, Lou <lou@example.com>", "lou kim lou", ""},
        {"Nobody, lou@example.com", true, "lou@example.com", "lou", ""},
        {"Kim Park, Kim Park", true, "Kim Park <kim@example.com>", "kim", ""},
    };
    for (const Case& c : cases) {
        ContactRouteInfoList records;
        AddressAlternatives alternatives;
        EXPECT_EQ(m_mgr.ExpandAddressList(c.text, c.expandLists, &records, &alternatives), c.addresses)
            << c.text;
        std::string ids;
        // An address that is not in the book still gets a record, with an empty id, so the records
        // stay in step with the addresses.
        for (const ContactRouteInfo& record : records)
            ids += (ids.empty() ? "" : " ") + (record.id.empty() ? std::string("-") : record.id);
        EXPECT_EQ(ids, c.recordIds) << c.text;
        std::string offered;
        // No separator is needed, as no case offers alternatives for more than one item.
        for (const auto& [item, choices] : alternatives)
            offered += item + "=" + std::to_string(choices.size());
        EXPECT_EQ(offered, c.alternatives) << c.text;
    }
    // Without the optional lists the addresses are the same.
    EXPECT_EQ(m_mgr.ExpandAddressList("Twin", true), "Twin <t1@example.com>, Twin <t2@example.com>");
}

TEST_F(ExpansionTest, ValidationReportsWhatNamesNoSingleEntry)
{
    struct Case {
        const char* text;
        const char* unresolved;
        size_t records;
    } cases[] = {
        {"shared@example.com", "shared@example.com", 0},
        {"kim@example.com, kimmy, Lou", "", 3},
        // Every member of both lists resolves; each list is checked once.
        {"Team", "", 1},
        {"Mixed", "Twin", 1},
        {"Twin, Nobody, new@example.net, Twin", "new@example.net|Nobody|Twin", 0},
    };
    for (const Case& c : cases) {
        NoCaseStringSet unresolved;
        ContactRouteInfoList records;
        m_mgr.ValidateAddresses(c.text, unresolved, &records);
        EXPECT_EQ(Joined(unresolved), c.unresolved) << c.text;
        EXPECT_EQ(records.size(), c.records) << c.text;
    }
}

// A list gives its members as written, joined by plain commas and not expanded further, so Others
// still contains Team. Other items give their formatted addresses.
TEST_F(ExpansionTest, RecipientFieldTextOfOneItem)
{
    struct Case {
        const char* item;
        bool found;
        const char* addresses;
        const char* fieldText;
        bool useFieldText;
    } cases[] = {
        {"Others", true, "lou@example.com,Team", "Undisclosed team", true},
        {"Team", true, "kim@example.com,Lou,Others", "", false},
        {"Twin", true, "Twin <t1@example.com>,Twin <t2@example.com>", "", false},
        {"kimmy", true, "Kim Park <kim@example.com>", "", false},
        {"lou@example.com", true, "Lou <lou@example.com>", "", false},
        {"Nobody", false, "before", "kept", true},
        {"", false, "before", "kept", true},
    };
    for (const Case& c : cases) {
        // A failed lookup must leave all three outputs untouched, so they start with recognisable
        // values. A successful one also resets what it has no value for: Team clears "kept" and
        // turns the flag off.
        std::string addresses = c.found ? "" : "before";
        std::string fieldText = "kept";
        bool useFieldText = true;
        EXPECT_EQ(m_mgr.ExpandRecipientField(c.item, addresses, fieldText, useFieldText), c.found) << c.item;
        EXPECT_EQ(addresses, c.addresses) << c.item;
        EXPECT_EQ(fieldText, c.fieldText) << c.item;
        EXPECT_EQ(useFieldText, c.useFieldText) << c.item;
    }
}

// A name is ambiguous when it matches several contacts, not when one contact has several
// addresses. Twin is therefore reported and Dana Two is not, though both expand to two addresses.
TEST_F(ExpansionTest, SendingAsksTheBookForBareNames)
{
    BookRecipientExpander book(&m_mgr);
    struct Case {
        const char* name;
        const char* ambiguous;
        bool found;
        const char* addresses;
        bool useFieldText;
    } cases[] = {
        {"Twin", "Twin", true, "Twin <t1@example.com>,Twin <t2@example.com>", false},
        // One contact's two addresses both go out: no choice to make.
        {"Dana Two", "", true, "Dana Two <d1@example.com>,d2@example.com", false},
        {"Others", "", true, "lou@example.com,Team", true},
        {"Nobody", "", false, "", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ambiguous;
        book.ExpandAddressList(c.name, ambiguous);
        EXPECT_EQ(ambiguous.empty() ? "" : ambiguous.front(), std::string(c.ambiguous)) << c.name;
        // Created anew for each case, so that the Nobody row sees the default values and not the
        // previous result.
        RecipientExpander::Expansion found;
        EXPECT_EQ(book.ExpandRecipientField(c.name, found), c.found) << c.name;
        EXPECT_EQ(found.addresses, c.addresses) << c.name;
        EXPECT_EQ(found.useFieldText, c.useFieldText) << c.name;
    }
}

// The returned text holds the shared folders if there are any, otherwise all of them. kim has A
// and B and dana has B and C, so B is returned; the twins have only A and only C, so both come
// back. A contact without folders does not count against the others: t1 with lou still gives A.
TEST_F(ExpansionTest, FoldersTheContactsOfATextAgreeOn)
{
    struct Case {
        const char* text;
        const char* folders;
        const char* shared;
        const char* all;
    } cases[] = {
        {"kim@example.com, Dana Two", "0000000B", "0000000B", "0000000A|0000000B|0000000C"},
        {"t1@example.com, t2@example.com", "0000000A, 0000000C", "", "0000000A|0000000C"},
        {"t1@example.com\nlou@example.com", "0000000A", "0000000A", "0000000A"},
        {"nobody@example.net", "", "", ""},
    };
    for (const Case& c : cases) {
        ContactRouteInfoList records;
        NoCaseStringSet all, shared;
        EXPECT_EQ(m_mgr.FoldersForAddresses(c.text, records, all, shared), c.folders) << c.text;
        EXPECT_EQ(Joined(shared), c.shared) << c.text;
        EXPECT_EQ(Joined(all), c.all) << c.text;
    }
}

// Each line ends with a line feed and shows folder names, with an asterisk on the default one. A
// contact without folders still gets a line, while an address the book lacks gets none.
TEST_F(ExpansionTest, RouteLinesOnePerContact)
{
    EXPECT_EQ(DescribeAddressRoutes(m_mgr, "Twin"), "Twin <t1@example.com> (Friends)\nTwin <t2@example.com> (Family)\n");
    EXPECT_EQ(DescribeAddressRoutes(m_mgr, "lou@example.com, d2@example.com"),
              "Lou <lou@example.com> (no folder)\nd2@example.com (Work, Family*)\n");
    EXPECT_EQ(DescribeAddressRoutes(m_mgr, "nobody@example.net"), "");

    NoCaseStringSet all, shared;
    LookupContactFolders(m_mgr, "kim@example.com, t2@example.com", all, shared);
    // kim brings A and B and t2 brings C, so the union has three folders and the intersection is
    // empty.
    EXPECT_EQ(Joined(all), "0000000A|0000000B|0000000C");
    EXPECT_EQ(Joined(shared), "");
}

// Builds one record per string, in order. An empty string makes a record that has no folders,
// which is not the same as having no record.
ContactRouteInfoList RecordsWithFolders(std::initializer_list<const char*> folders)
{
    ContactRouteInfoList records;
    for (const char* folder : folders) {
        ContactRouteInfo record;
        record.folder = folder;
        records.push_back(record);
    }
    return records;
}

// The first record that names a folder replaces the starting set, and later ones narrow it. "A, B"
// then "b, C" leaves B, matched without regard to case and in its first spelling. Records without
// folders are passed over, so if none names a folder the set keeps what it held. Quotes protect a
// comma, which makes "X, Y" a single folder.
TEST(ContactFoldersTest, SharedAndAllFolders)
{
    struct Case {
        std::initializer_list<const char*> folders;
        const char* shared; // the set starts as {kept}
        const char* all;
    } cases[] = {
        {{"A, B", "b, C"}, "B", "A|B|C"},
        {{"A, B", ""}, "A|B", "A|B"},
        {{"", " , "}, "kept", ""},
        {{}, "kept", ""},
        {{"A*", "A"}, "", "A"},
        {{"\"X, Y\", Z", "z"}, "Z", "X, Y|Z"},
    };
    for (const Case& c : cases) {
        ContactRouteInfoList records = RecordsWithFolders(c.folders);
        NoCaseStringSet all, shared{"kept"};
        CollectContactFolders(records, all, shared);
        EXPECT_EQ(Joined(shared), c.shared) << c.all;
        EXPECT_EQ(Joined(all), c.all) << c.all;
    }
}

// Empty personas are ignored, and the rest must agree apart from case; the first spelling is
// returned. Once two differ the answer stays empty: in 7, 8, 7 the last 7 does not bring it back.
// The set gathers the distinct values met, whether they agree or not.
TEST(ContactFoldersTest, CommonMemberPersona)
{
    struct Case {
        std::initializer_list<const char*> personas;
        const char* common;
        const char* met;
    } cases[] = {
        {{"7", "", "7"}, "7", "7"},
        {{"7", "8"}, "", "7|8"},
        {{"7", "8", "7"}, "", "7|8"},
        {{"a7", "A7"}, "a7", "a7"},
        {{"", ""}, "", ""},
    };
    for (const Case& c : cases) {
        ContactRouteInfoList records;
        for (const char* persona : c.personas) {
            ContactRouteInfo record;
            record.mempersonauid = persona;
            records.push_back(record);
        }
        NoCaseStringSet met;
        EXPECT_EQ(CommonMemberPersona(records, met), c.common) << c.met;
        EXPECT_EQ(Joined(met), c.met);
    }
}

} // namespace
