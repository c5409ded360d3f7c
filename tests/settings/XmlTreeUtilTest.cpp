/*
 * Checks the XML tree helpers on small literal documents. Pruning cases come from a table and
 * compare the dumped root with the expected text. The ancestor searches share one document, whose
 * email subtree is finally written to a memory buffer.
 */
#include "settings/XmlNodeObj.h"
#include "settings/XmlTreeUtil.h"
#include "tests/settings/XmlFixtures.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

using xmltest::Doc;
using xmltest::Dump;

TEST(XmlTreeUtil, Pruning)
{
    struct Case {
        const char* xml;
        // Captureless lambdas convert to this plain pointer; they drop XmlPruneEmpty's result or
        // supply the attribute name.
        void (*prune)(xmlNodePtr);
        const char* result;
    } cases[] = {
        {"<c a='' b='1'><x e=''/><y><z/></y><v>t</v><w k='1'/></c>", [](xmlNodePtr n) { XmlPruneEmpty(n); },
         "<c a=\"\" b=\"1\"><v>t</v><w k=\"1\"/></c>"}, // the element keeps its own
        // The first child is text: only the element's own empty attributes go.
        {"<c a=''>t<x e=''/></c>", [](xmlNodePtr n) { XmlPruneEmpty(n); }, "<c>t<x e=\"\"/></c>"},
        {"<c><x e='' f='1'/><y>t</y><z><value>v</value></z><q><r/></q></c>", XmlPruneNoValue,
         "<c><y>t</y><z><value>v</value></z></c>"},
        {"<c a='1'><x/>t</c>", XmlClearNode, "<c/>"},
        {"<c id='1'><x id='2' k='3'><y ID='4'/></x></c>", [](xmlNodePtr n) { XmlRemoveAttrDeep(n, "id"); },
         "<c><x k=\"3\"><y/></x></c>"},
    };
    for (const Case& c : cases) {
        // The calls edit the tree in place, so every case parses afresh.
        Doc doc(c.xml);
        c.prune(doc.Root());
        EXPECT_EQ(Dump(doc.Root()), c.result) << c.xml;
    }
    EXPECT_FALSE(XmlPruneEmpty(nullptr));
    XmlClearNode(nullptr);
    XmlRemoveAttrDeep(nullptr, "id");
}

TEST(XmlTreeUtil, SearchesAndNames)
{
    Doc doc("<book><contact><email><x/></email></contact></book>");
    xmlNodePtr x = doc.Find("x");
    EXPECT_EQ(XmlFindAncestorOrSelf(x, "CONTACT"), doc.Find("contact"));
    EXPECT_EQ(XmlFindAncestorOrSelf(x, "x"), x);
    EXPECT_EQ(XmlFindAncestorOrSelf(x, "zone"), nullptr);
    EXPECT_EQ(XmlTopElement(x), doc.Root());
    EXPECT_EQ(XmlTopElement(nullptr), nullptr);
    // The document struct begins with the same fields as a node, so its type is readable through
    // the cast; it is no element, hence null.
    EXPECT_EQ(XmlTopElement(reinterpret_cast<xmlNodePtr>(doc.Get())), nullptr);

    EXPECT_TRUE(IsReservedContactElement("FN"));
    EXPECT_TRUE(IsReservedContactElement("notes"));
    EXPECT_FALSE(IsReservedContactElement("email"));

    xmlBufferPtr buffer = xmlBufferCreate();
    xmlOutputBufferPtr out = NewOutputBufferOnBuffer(buffer);
    ASSERT_NE(out, nullptr);
    xmlNodeDumpOutput(out, doc.Get(), doc.Find("email"), 0, 0, nullptr);
    // Closing flushes pending output, so the content is read only afterwards; the buffer survives
    // and needs its own free.
    xmlOutputBufferClose(out);
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlBufferContent(buffer)), "<email><x/></email>");
    xmlBufferFree(buffer);
}
