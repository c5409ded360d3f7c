/*
 * These tests evaluate property expressions on small XML documents and check the helpers that
 * collect, search, join, resolve and sort nodes. The first two cover expressions and the computed
 * properties whose names begin with "#"; the other three cover node lists. A test parses its own
 * Doc and works with raw node pointers into that tree, so the Doc has to stay alive as long as the
 * pointers and lists taken from it are used.
 */
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"
#include "tests/settings/XmlFixtures.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

using xmltest::Doc;
using xmltest::Dump;

namespace {
// The order of elements matters, because the tests pick nodes by running index across all levels.
// Contacts 0 to 2 are the top ones and 3 is "Inner" within the group; emails 0 and 1 belong to
// John and 2 to the route contact. An element inserted in the middle shifts these indexes.
const char kPropsBook[] = "<book>"
                     "<contact id='1'><fn>John Smith</fn><email>j@x</email><email default='true'>js@y</email></contact>"
                     "<contact id='2' type='route' nick='JJ'><email>r@x</email><folder>0001</folder></contact>"
                     "<contact id='3'><orgname>Acme</orgname><note>n</note></contact>"
                     "<group><contact type='route'><fn>Inner</fn></contact><contact><fn>Plain</fn></contact></group>"
                     "</book>";
} // namespace

TEST(NodeProperty, ExpressionTable)
{
    Doc doc(kPropsBook);
    xmlNodePtr john = doc.Find("contact", 0), route = doc.Find("contact", 1), acme = doc.Find("contact", 2);
    xmlNodePtr johnEmail = doc.Find("email", 0), routeEmail = doc.Find("email", 2);
    // Several matches are joined with ", " and the one marked default='true' gets a "*", so John's
    // emails give "j@x, js@y*". An empty expression yields the node's own text. That is why
    // "=?=%-fn%?=%-fn%:?" on the route email gives "r@x": no fn is found upwards, and the
    // else-part is empty.
    struct Case {
        xmlNodePtr node;
        const char* expression;
        const char* value;
    } cases[] = {
        {john, "email", "j@x, js@y*"},
        {john, "+email", "j@x, js@y*"},
        {route, "nick", "JJ"},
        {john, "=%fn% <%email%>", "John Smith <j@x, js@y*>"},
        {john, "=%fn%%%", "John Smith%"},
        {john, "=?=%fn%?=%fn%:=%email%?", "John Smith"},
        {route, "=?=%fn%?=%fn%:=%email%?", "r@x"},
        // A condition without its own "=" names nothing: the else-part is taken.
        {john, "=?%fn%?=%fn%:=%email%?", "j@x, js@y*"},
        // Branches are expressions: a plain word is looked up as a child or attribute.
        {route, "=?=%nick%?nick:fn?", "JJ"},
        {johnEmail, "-fn", "John Smith"},
        {johnEmail, "=?=%-fn%?=%-fn%:?", "John Smith"},
        {routeEmail, "=?=%-fn%?=%-fn%:?", "r@x"},
        {routeEmail, "-fn", ""},
        // Not a child, not an attribute: found anywhere below.
        {doc.Root(), "+fn", "John Smith, Inner, Plain"},
        {doc.Root(), "=//*/contact[@type='route']", "r@x0001, Inner"},
        {john, "#RouteOnlyContact", ""}, // two addresses
        {route, "#RouteOnlyContact", "true"},
        {john, "#NotRouteOnlyContact", "true"},
        {doc.Find("contact", 3), "#RouteOnlyContact", "true"},
        {john, "#ContactDisplayName", "John Smith"},
        {acme, "#ContactDisplayName", "Acme"},
        {route, "#ContactDisplayName", "r@x"},
        {route, "=%#ContactDisplayName%", "r@x"},
        {johnEmail, "", "j@x"},
        {john, "#Unknown", ""},
        {nullptr, "fn", ""},
        {john, "=  %fn%", ""}, // a template must begin with % or ?: this is a (faulty) XPath
    };
    // The null node in the table has to give an empty string like any property that is not found.
    for (const Case& c : cases)
        EXPECT_EQ(EvalNodeProperty(c.node, c.expression), c.value) << c.expression;
}

TEST(NodeProperty, RouteOnlyRule)
{
    // One address alone makes a contact route-only. A second address, a notes child, or one of the
    // attributes mru, mempersonauid and source='User' turns the answer to false, while
    // source='import' does not.
    struct Case {
        const char* xml;
        bool routeOnly;
    } cases[] = {
        {"<contact><fn>a</fn><folder>1</folder><email>e</email></contact>", true},
        {"<contact><email>e</email><email>f</email></contact>", false},
        {"<contact mru='1'><email>e</email></contact>", false},
        {"<contact mempersonauid='u'/>", false},
        {"<contact source='User'/>", false},
        {"<contact source='import'><contact/></contact>", true},
        {"<contact><notes>x</notes></contact>", false},
    };
    for (const Case& c : cases) {
        Doc doc(c.xml);
        // The marker text proves that the functor writes its result in both outcomes: a false
        // answer must replace it with an empty string, not leave it as it was.
        std::string text = "unchanged";
        // The name is given in lower case here and in mixed case elsewhere, so the lookup has to
        // ignore case.
        EXPECT_EQ(EvalNodePropFunctor(doc.Root(), "#routeonlycontact", &text), c.routeOnly) << c.xml;
        EXPECT_EQ(text, c.routeOnly ? "true" : "") << c.xml;
        // A computed property reads as present exactly when it holds.
        bool flag = false;
        EXPECT_EQ(XmlGetAttrBool(doc.Root(), "#NotRouteOnlyContact", flag), !c.routeOnly) << c.xml;
        EXPECT_EQ(flag, !c.routeOnly) << c.xml;
    }
    EXPECT_EQ(FindNodePropFunctor("#nope"), nullptr);
    // Destroying the registry must not be final: the next lookup has to find the built-in functors
    // again.
    DestroyNodePropRegistry();
    EXPECT_NE(FindNodePropFunctor("#ContactDisplayName"), nullptr);
}

TEST(NodeList, ValueListsRoundTrip)
{
    Doc doc("<contact><fn>x</fn><email>old</email></contact>");
    // The quotes keep the comma inside the second value from splitting it, and the closing "*"
    // becomes default="true". The new values take the place of the old email rather than joining
    // it.
    XmlSetChildValueList(doc.Root(), "email", "a@x, \"Smith, J\" <b@y>*", true);
    // The upper case name must still match the email elements.
    XmlNodePtrList emails = XmlCollectChildren(doc.Root(), "EMAIL", nullptr, nullptr);
    ASSERT_EQ(emails.size(), 2u);
    EXPECT_EQ(Dump(emails[1]), "<email default=\"true\">Smith, J &lt;b@y&gt;</email>");
    EXPECT_EQ(Dump(doc.Root()), "<contact><fn>x</fn><email>a@x</email>"
                                "<email default=\"true\">Smith, J &lt;b@y&gt;</email></contact>");
    // The joined text holds the plain values without quotes; the flag only decides whether the
    // default one is marked with "*".
    EXPECT_EQ(XmlNodeListJoinValues(emails, true), "a@x, Smith, J <b@y>*");
    EXPECT_EQ(XmlNodeListJoinValues(emails, false), "a@x, Smith, J <b@y>");

    EXPECT_EQ(XmlCollectChildren(doc.Root(), "email", "default", "TRUE").size(), 1u);
    EXPECT_EQ(XmlCollectChildren(nullptr, "email", nullptr, nullptr).size(), 0u);
    // A null value asks only that the attribute exists. The last argument is the index to start
    // from, and the result counts from the start of the list, not from that index.
    EXPECT_EQ(XmlNodeListFind(emails, "email", "default", nullptr, 0), 1);
    EXPECT_EQ(XmlNodeListFind(emails, "email", nullptr, nullptr, 1), 1);
    EXPECT_EQ(XmlNodeListFind(emails, "fn", nullptr, nullptr, 0), -1);
    EXPECT_EQ(XmlNodeListIndexOf(emails, emails[1]), 1);
    EXPECT_EQ(XmlNodeListIndexOf(emails, doc.Root()), -1);
}

TEST(NodeList, ResolveProperty)
{
    Doc doc("<c nick='n'><fn>f</fn></c>");
    std::string attr;
    // For an attribute the result is the node that carries it, with the name in attr. For a child
    // element it is the child itself, with attr emptied.
    EXPECT_EQ(XmlResolveProperty(doc.Root(), "nick", attr, false), doc.Root());
    EXPECT_EQ(attr, "nick");
    EXPECT_EQ(XmlResolveProperty(doc.Root(), "fn", attr, true), doc.Find("fn"));
    EXPECT_EQ(attr, "");
    // With true as the last argument a missing name is only reported, as a possible attribute of
    // the node, and the tree stays unchanged. This has to run before the call below, which creates
    // the zip child.
    EXPECT_EQ(XmlResolveProperty(doc.Root(), "zip", attr, true), doc.Root());
    EXPECT_EQ(attr, "zip");
    xmlNodePtr created = XmlResolveProperty(doc.Root(), "zip", attr, false);
    EXPECT_EQ(attr, "");
    EXPECT_EQ(created, doc.Find("zip"));
    EXPECT_EQ(XmlResolveProperty(nullptr, "zip", attr, false), nullptr);
}

TEST(NodeList, SortByPropertyIsStable)
{
    // Expected order: item 4 has no fn and sorts as empty, then "A" (2), then "b" (1) and "B" (3),
    // which are equal when case is ignored and so keep their document order.
    Doc doc("<r><c id='1'><fn>b</fn></c><c id='2'><fn>A</fn></c><c id='3'><fn>B</fn></c><c id='4'/></r>");
    XmlNodePtrList list = XmlCollectChildren(doc.Root(), "c", nullptr, nullptr);
    SortNodeListByProperty(list, "fn");
    std::string ids;
    for (xmlNodePtr node : list)
        ids += XmlGetAttrString(node, "id");
    EXPECT_EQ(ids, "4213");
}
