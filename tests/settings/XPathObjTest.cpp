#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <libxml/valid.h>

using xmltest::Doc;
using xmltest::Dump;

namespace {

const char kBook[] =
    "<addressbook>"
    "<contact type='route' id='1'><fn>Ann</fn><email>ann@x</email><folder>0001</folder></contact>"
    "<contact id='2'><fn>O'Brien \"Jr\"</fn><email default='true'>ob@x</email><email>o'b@x</email></contact>"
    "<contact id='3' source='user'><fn>Jos\xC3\xA9</fn><orgname>Acme</orgname><email>j@x</email>"
    "<contact id='3a'><fn>Nested</fn><email>n@x</email></contact></contact>"
    "<list name='a&apos;b'><email>l@x</email></list>"
    "</addressbook>";

std::string DumpAll(XPathObj& query)
{
    std::string text;
    for (unsigned i = 0; i < query.GetCount(); ++i)
        text += Dump(query.GetNodeAt(i)) + "\n";
    return text;
}

std::vector<std::string> Ids(XPathObj& query)
{
    std::vector<std::string> ids;
    for (unsigned i = 0; i < query.GetCount(); ++i)
        ids.push_back(XmlGetAttrString(query.GetNodeAt(i), "id"));
    return ids;
}

} // namespace

TEST(XPathObj, ResultsEqualXmllint)
{
    std::string dir = testsupport::MakeTempDir("xpath");
    std::string path = dir + "/book.xml";
    xmltest::WriteFile(path, kBook);
    Doc doc(kBook);

    struct Case {
        std::string ours;   // as the program writes it
        std::string xmllint; // the same query as xmllint is given it
    } cases[] = {
        {"//*/email", "//*/email"},
        {"//contact[@type='route']", "//contact[@type='route']"},
        {"/addressbook/contact[2]/email[@default]", "/addressbook/contact[2]/email[@default]"},
        {"//contact[fn='Jos\xE9']", "//contact[fn='Jos\xC3\xA9']"},
        {"//contact/@id", "//contact/@id"},
        {"//contact[count(email)>1]/fn", "//contact[count(email)>1]/fn"},
        // Outside text through the literal builder, next to a literal of the query's own.
        {"//contact[fn=" + XPathLiteral("O'Brien \"Jr\"") + " and @id='2']", "//contact[@id='2']"},
        {"//contact[email=" + XPathLiteral("o'b@x") + "]", "//contact[email=\"o'b@x\"]"},
        // An apostrophe inside a literal between apostrophes is repaired.
        {"//list[@name='a'b']", "//list[@name=\"a'b\"]"},
        {"//nothing", "//nothing"},
    };
    for (const Case& c : cases) {
        XPathObj query(doc.Root(), c.ours);
        xmltest::ProgramResult lint = xmltest::RunProgram({"xmllint", "--xpath", c.xmllint, path});
        EXPECT_EQ(DumpAll(query), lint.status == 0 ? lint.output : "") << c.ours;
    }
}

TEST(XPathObj, LiteralBuilder)
{
    EXPECT_EQ(XPathLiteral("plain"), "'plain'");
    EXPECT_EQ(XPathLiteral("o'b"), "\"o'b\"");
    EXPECT_EQ(XPathLiteral("say \"x\""), "'say \"x\"'");
    EXPECT_EQ(XPathLiteral("'a\"b'"), "concat('',\"'\",'a\"b',\"'\",'')");
    // Whatever the text, the literal selects exactly the element holding it.
    for (std::string text : {"", "'", "\"", "'\"'", "a'b\"c'd", "]['x']", "\x80 \xE9"}) {
        Doc doc("<r><v>other</v><v/></r>");
        XmlSetNodeText(doc.Find("v", 1), text);
        XPathObj query(doc.Root(), "/r/v[.=" + XPathLiteral(text) + "]");
        ASSERT_EQ(query.GetCount(), 1u) << text;
        EXPECT_EQ(query.GetNodeAt(0), doc.Find("v", 1));
    }
}

TEST(XPathObj, QuoteRepairOnlyWhereNeeded)
{
    EXPECT_EQ(NormalizeXPathQuotes("//x[@a='b']"), "//x[@a='b']");
    EXPECT_EQ(NormalizeXPathQuotes("//x[@a='a'b']"), "//x[@a=\"a'b\"]");
    // Two literals in one predicate compile as written and stay as they are.
    EXPECT_EQ(NormalizeXPathQuotes("//x[@a='1' or @b='2']"), "//x[@a='1' or @b='2']");
    EXPECT_EQ(NormalizeXPathQuotes("//x[@a='\xE9']"), "//x[@a='\xC3\xA9']");
}

TEST(XPathObj, EvaluationOnAnInnerNode)
{
    Doc doc(kBook);
    xmlNodePtr contact = doc.Find("contact", 2); // id 3, with a nested contact
    xmlNodePtr prev = contact->prev, next = contact->next;
    XPathObj emails(contact, "//*/email");
    ASSERT_EQ(emails.GetCount(), 2u);
    EXPECT_EQ(emails.GetNodeAt(0), doc.Find("email", 3));
    EXPECT_EQ(emails.GetNodeAt(1), doc.Find("email", 4));
    // Back in its place, between the same siblings, in its document.
    EXPECT_EQ(contact->prev, prev);
    EXPECT_EQ(contact->next, next);
    EXPECT_EQ(contact->doc, doc.Get());
    EXPECT_EQ(contact->parent, doc.Root());

    XPathObj self(contact, "/");
    ASSERT_EQ(self.GetCount(), 1u);
    EXPECT_EQ(self.GetNodeAt(0), contact);
    XPathObj mixed(contact, "/ | /contact");
    EXPECT_EQ(mixed.GetCount(), 1u);
    EXPECT_EQ(mixed.GetNodeAt(0), contact);

    // A detached node stays detached.
    xmlNodePtr loose = xmlNewNode(nullptr, BAD_CAST "contact");
    xmlNewChild(loose, nullptr, BAD_CAST "email", BAD_CAST "z@x");
    XPathObj looseQuery(loose, "//*/email");
    EXPECT_EQ(looseQuery.GetCount(), 1u);
    EXPECT_EQ(loose->parent, nullptr);
    EXPECT_EQ(loose->doc, nullptr);
    looseQuery.Clear();
    xmlFreeNode(loose);
}

// A query on an inner node leaves its document's ID table as it was: the IDs of the
// node's subtree are still found afterwards, by the table and by id().
TEST(XPathObj, AnInnerQueryKeepsTheDocumentsIds)
{
    Doc doc("<r><c xml:id='c1'><e xml:id='e1'/></c><c xml:id='c2'/></r>");
    ASSERT_NE(xmlGetID(doc.Get(), BAD_CAST "e1"), nullptr);
    XPathObj inner(doc.Find("c"), "//*");
    EXPECT_EQ(inner.GetCount(), 2u);
    const std::pair<const char*, xmlNodePtr> ids[] = {
        {"c1", doc.Find("c")}, {"e1", doc.Find("e")}, {"c2", doc.Find("c", 1)}};
    for (const auto& [id, element] : ids) {
        xmlAttrPtr attr = xmlGetID(doc.Get(), BAD_CAST id);
        ASSERT_NE(attr, nullptr) << id;
        EXPECT_EQ(attr->parent, element) << id;
    }
    XPathObj byId(doc.Root(), "id('e1')");
    ASSERT_EQ(byId.GetCount(), 1u);
    EXPECT_EQ(byId.GetNodeAt(0), doc.Find("e"));
}

TEST(XPathObj, SetOperations)
{
    Doc doc(kBook);
    XPathObj none(doc.Root(), "//nothing");
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(none.RemoveAt(0), nullptr);
    none.AddNode(doc.Find("fn"));
    EXPECT_EQ(none.GetCount(), 1u);

    XPathObj contacts(doc.Root(), "//contact");
    EXPECT_EQ(Ids(contacts), (std::vector<std::string>{"1", "2", "3", "3a"}));
    contacts.AddNode(doc.Find("contact"));
    EXPECT_EQ(contacts.GetCount(), 4u);
    EXPECT_EQ(contacts.FindIndex("CONTACT", "source", "USER"), 2);
    EXPECT_EQ(contacts.FindIndex(nullptr, "type", nullptr), 0);
    EXPECT_EQ(contacts.FindIndex("fn", nullptr, nullptr), -1);
    EXPECT_EQ(contacts.FindIndexByAncestorAttr("source", "user"), 2);
    EXPECT_EQ(contacts.FindIndexByAncestorAttr(nullptr, nullptr), 0);
    EXPECT_EQ(contacts.IndexOf(doc.Find("contact", 3)), 3);
    contacts.Reverse();
    EXPECT_EQ(Ids(contacts), (std::vector<std::string>{"3a", "3", "2", "1"}));
    EXPECT_EQ(contacts.RemoveAt(1), doc.Find("contact", 2));
    EXPECT_EQ(Ids(contacts), (std::vector<std::string>{"3a", "2", "1"}));

    struct RouteView : IXmlNodeFilterFunctor {
        bool Accept(xmlNodePtr node) override { return XmlHasAttrNamed(node, "type"); }
    } view;
    XPathObj routes;
    FilterXPathObj(contacts, view, routes);
    EXPECT_EQ(Ids(routes), (std::vector<std::string>{"1"}));

    contacts.ResetToContext();
    ASSERT_EQ(contacts.GetCount(), 1u);
    EXPECT_EQ(contacts.GetNodeAt(0), doc.Root());

    // A faulty expression selects nothing and says so on the error channel.
    XPathObj faulty;
    faulty.Evaluate(doc.Root(), "//contact[");
    EXPECT_EQ(faulty.GetCount(), 0u);
}

// The primary key moves to the front with the given direction and column; the
// other keys keep their order, and a moved key keeps its own spelling.
TEST(XPathObjSorter, SetPrimarySortKeyMovesOrInsertsAKey)
{
    using Key = XPathObjSorter::SortKey;
    struct Case {
        const char* what;
        std::vector<Key> before;
        Key primary;
        std::vector<Key> after;
    } cases[] = {
        {"empty list", {}, {"fn", false, 3}, {{"fn", false, 3}}},
        {"already first", {{"fn", true, 1}, {"o", true, 2}}, {"fn", false, 7}, {{"fn", false, 7}, {"o", true, 2}}},
        {"last of three",
         {{"a", true, 1}, {"b", false, 2}, {"c", true, 3}},
         {"c", false, 9},
         {{"c", false, 9}, {"a", true, 1}, {"b", false, 2}}},
        {"middle of three",
         {{"a", true, 1}, {"b", false, 2}, {"c", true, 3}},
         {"b", true, 4},
         {{"b", true, 4}, {"a", true, 1}, {"c", true, 3}}},
        {"letter case differs",
         {{"a", true, 1}, {"EMail", true, 2}},
         {"email", false, 5},
         {{"EMail", false, 5}, {"a", true, 1}}},
        {"new key", {{"a", true, 1}}, {"z", true, 0}, {{"z", true, 0}, {"a", true, 1}}},
    };
    for (const Case& c : cases) {
        XPathObjSorter sorter;
        // Built back to front: each call puts its key first.
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it)
            sorter.SetPrimarySortKey(it->name, it->ascending, it->type);
        sorter.SetPrimarySortKey(c.primary.name, c.primary.ascending, c.primary.type);
        const std::vector<Key>& keys = sorter.GetKeys();
        ASSERT_EQ(keys.size(), c.after.size()) << c.what;
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].name, c.after[i].name) << c.what << " #" << i;
            EXPECT_EQ(keys[i].ascending, c.after[i].ascending) << c.what << " #" << i;
            EXPECT_EQ(keys[i].type, c.after[i].type) << c.what << " #" << i;
        }
    }
}

TEST(XPathObjSorter, KeysDirectionsAndStability)
{
    Doc doc("<r><c id='1'><fn>b</fn><o>2</o></c><c id='2'><fn>A</fn><o>1</o></c><c id='3'><fn>c</fn><o>1</o></c>"
            "<c id='4'><fn>B</fn><o>1</o></c></r>");
    XPathObj query(doc.Root(), "c");
    XPathObjSorter sorter;
    sorter.SortBy(&query, "fn", true, 0);
    // b and B are equal ignoring case: they keep their document order.
    EXPECT_EQ(Ids(query), (std::vector<std::string>{"2", "1", "4", "3"}));
    sorter.SortBy(&query, "fn", false, 0);
    EXPECT_EQ(Ids(query), (std::vector<std::string>{"3", "1", "4", "2"}));

    // A second key: "o" first, then "fn" (still descending).
    sorter.SortBy(&query, "o", true, 0);
    EXPECT_EQ(sorter.GetKeys().size(), 2u);
    EXPECT_EQ(Ids(query), (std::vector<std::string>{"3", "4", "2", "1"}));
    EXPECT_TRUE(sorter.IsAscending());

    // Naming the second key again makes it first; the former first moves down.
    sorter.SetPrimarySortKey("FN", true, 5);
    ASSERT_EQ(sorter.GetKeys().size(), 2u);
    EXPECT_EQ(sorter.GetKeys()[0].name, "fn");
    EXPECT_EQ(sorter.GetKeys()[0].type, 5);
    EXPECT_EQ(sorter.GetKeys()[1].name, "o");
    sorter.SetAscending(false);
    EXPECT_FALSE(sorter.IsAscending());

    XPathObjSorter empty;
    EXPECT_TRUE(empty.IsAscending());
    empty.Sort();
}
