#include "settings/XmlError.h"
#include "settings/XmlNodeObj.h"
#include "base/ByteString.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>
#include <malloc.h>
#include <libxml/tree.h>

using xmltest::Doc;
using xmltest::Dump;

TEST(XmlText, AllAnsiBytesRoundTrip)
{
    // The program's text here is Windows-1252 (the tree is UTF-8 whatever the page).
    testsupport::ScopedAnsiCodePage windows(1252);
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += char(c);
    std::string utf8 = Latin1ToUtf8(all);
    EXPECT_EQ(Utf8ToLatin1(utf8.c_str()), all);

    // Through a tree: as an attribute and as text.
    XmlNodeObj node("x");
    node.SetAttr("a", all);
    node.SetText(all);
    EXPECT_EQ(XmlGetAttrString(node.GetNode(), "a"), all);
    EXPECT_EQ(node.GetValue(), all);
    // The euro sign of Windows-1252 is U+20AC in the tree.
    EXPECT_EQ(Latin1ToUtf8(std::string("\x80")), "\xE2\x82\xAC");
}

TEST(XmlText, Utf8ToAnsiPerCharacter)
{
    // The program's text here is Windows-1252 (the tree is UTF-8 whatever the page).
    testsupport::ScopedAnsiCodePage windows(1252);
    struct Case {
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"Jos\xC3\xA9", "Jos\xE9"},
        {"5 \xE2\x82\xAC", "5 \x80"},                             // euro: held by the code page
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD Smith", "???? Smith"}, // Cyrillic: not held, one '?' each
        {"a\xF0\x9F\x98\x80z", "a?z"},                            // outside the BMP
        {"a\xFFz", "a?z"},                                        // invalid byte
        {"a\xC3z", "a?z"},                                        // lead byte without continuation
        {"\xED\xA0\x80x", "?x"},                                  // encoded surrogate
        {"\xC0\xAFx", "??x"},                                     // overlong form
        {"end\xE2\x82", "end?"},                                  // incomplete at the very end
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToLatin1(c.utf8), c.ansi) << c.utf8;
}

// Under UTF-8 the tree's text is the program's as it is: every character survives, a
// byte that is no UTF-8 becomes U+FFFD; the program's text that is no UTF-8 (an earlier
// build's Windows-1252) enters the tree as the characters it was.
TEST(XmlText, Utf8KeepsEveryCharacter)
{
    testsupport::ScopedAnsiCodePage utf8(65001);
    for (const char* text : {"Jos\xC3\xA9", "5 \xE2\x82\xAC", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD Smith",
                             "a\xF0\x9F\x98\x80z", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}) {
        EXPECT_EQ(Utf8ToLatin1(text), text);
        EXPECT_EQ(Latin1ToUtf8(text), text);
        XmlNodeObj node("x");
        node.SetAttr("a", text);
        node.SetText(text);
        EXPECT_EQ(XmlGetAttrString(node.GetNode(), "a"), text);
        EXPECT_EQ(node.GetValue(), text);
    }
    EXPECT_EQ(Utf8ToLatin1("a\xFFz"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(Latin1ToUtf8("Jos\xE9 \x80"), "Jos\xC3\xA9 \xE2\x82\xAC");
}

TEST(XmlNodeFunctions, AttributesIgnoreCaseButPreferExactNames)
{
    Doc doc("<c Type='route' mru='x' MRU='y' n='12' b='Yes' z='0'/>");
    xmlNodePtr c = doc.Root();
    EXPECT_EQ(XmlGetAttrString(c, "type"), "route");
    EXPECT_EQ(XmlGetAttrString(c, "mru"), "x");
    EXPECT_EQ(XmlGetAttrString(c, "MRU"), "y");
    EXPECT_EQ(XmlGetAttrString(c, "Mru"), "x");
    long n = 0;
    EXPECT_TRUE(XmlGetAttrLong(c, "N", n));
    EXPECT_EQ(n, 12);
    bool b = false;
    EXPECT_TRUE(XmlGetAttrBool(c, "b", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(XmlGetAttrBool(c, "z", b));
    EXPECT_FALSE(b);
    int untouched = 7;
    EXPECT_FALSE(XmlGetAttrInt(c, "missing", untouched));
    EXPECT_EQ(untouched, 7);

    // Setting a differently spelt name updates the attribute rather than adding one.
    XmlSetAttrString(c, "TYPE", "contact");
    EXPECT_EQ(Dump(c), "<c Type=\"contact\" mru=\"x\" MRU=\"y\" n=\"12\" b=\"Yes\" z=\"0\"/>");
    EXPECT_EQ(XmlRemoveAttrNamed(c, "B"), 0);
    EXPECT_FALSE(XmlHasAttrNamed(c, "b"));
    EXPECT_EQ(XmlRemoveAttrNamed(c, "b"), 0);
}

TEST(XmlNodeFunctions, TextKeepsElementChildren)
{
    Doc doc("<fn>old<b>bold</b>tail</fn>");
    XmlSetNodeText(doc.Root(), "new <&> text");
    EXPECT_EQ(Dump(doc.Root()), "<fn>new &lt;&amp;&gt; text<b>bold</b>tail</fn>");

    Doc noText("<fn><b/></fn>");
    XmlSetNodeText(noText.Root(), "x");
    EXPECT_EQ(Dump(noText.Root()), "<fn><b/>x</fn>");
    XmlSetNodeText(noText.Root(), "");
    EXPECT_EQ(Dump(noText.Root()), "<fn><b/></fn>");
}

TEST(XmlNodeFunctions, ValuesAndFinders)
{
    Doc doc("<c><Value></Value><email>A@x</email><email default='1'>b@x</email><fn>Ann</fn></c>");
    std::string out = "unchanged";
    EXPECT_TRUE(XmlGetValueChildText(doc.Root(), out));
    EXPECT_EQ(out, "");
    Doc bare("<c><fn/></c>");
    out = "unchanged";
    EXPECT_FALSE(XmlGetValueChildText(bare.Root(), out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_FALSE(XmlGetValueChildText(nullptr, out));

    EXPECT_EQ(XmlFindChildWithValue(doc.Root(), "EMAIL", "a@X"), doc.Find("email"));
    EXPECT_EQ(XmlFindChildByAttr(doc.Root(), nullptr, "default", "1"), doc.Find("email", 1));
    EXPECT_EQ(XmlFindChildByAttr(doc.Root(), "fn", "default", nullptr), nullptr);
    EXPECT_EQ(XmlFindSelfOrChild(doc.Root(), "C"), doc.Root());
    EXPECT_EQ(XmlFindChild(nullptr, "x"), nullptr);
    xmlNodePtr created = XmlFindOrCreateChild(doc.Root(), "notes");
    EXPECT_EQ(created, XmlFindChild(doc.Root(), "notes"));
    EXPECT_EQ(created->parent, doc.Root());
}

TEST(XmlNodeObj, Copies)
{
    Doc doc("<r><a x='1'>text<k/></a><b y='2'>own<keep/></b><c z='3'><first q='1'/></c><d><first/></d></r>");
    XmlNodeObj a(doc.Find("a")), b(doc.Find("b")), c(doc.Find("c")), d(doc.Find("d"));

    // The source has children: the target takes copies of them in place of its own.
    a.CopyTo(b);
    EXPECT_EQ(Dump(b.GetNode()), "<b x=\"1\">text<k/></b>");
    EXPECT_FALSE(b.IsModified());

    // A source without children: the target keeps its elements, loses its first text.
    XmlNodeObj empty("e");
    empty.SetAttr("w", "9");
    XmlNodeObj target(doc.Find("a"));
    target.CopyFrom(empty);
    EXPECT_EQ(Dump(target.GetNode()), "<a w=\"9\"><k/></a>");

    // Attributes only, and those of equally named first children.
    c.CopyAttrsTo(d);
    EXPECT_EQ(Dump(d.GetNode()), "<d z=\"3\"><first q=\"1\"/></d>");
    EXPECT_TRUE(d.IsModified());
    a.CopyTo(a);
    EXPECT_EQ(Dump(a.GetNode()), "<a w=\"9\"><k/></a>");
}

namespace xmlnodeobjtest {

// Overwrites every block libxml2 frees, so that a read of freed memory shows.
void PoisoningFree(void* block)
{
    if (block)
        memset(block, 0xDD, malloc_usable_size(block));
    free(block);
}

class ScopedPoisoningFree {
public:
    ScopedPoisoningFree()
    {
        xmlMemGet(&m_free, &m_malloc, &m_realloc, &m_strdup);
        xmlMemSetup(PoisoningFree, m_malloc, m_realloc, m_strdup);
    }
    ~ScopedPoisoningFree() { xmlMemSetup(m_free, m_malloc, m_realloc, m_strdup); }

private:
    xmlFreeFunc m_free = nullptr;
    xmlMallocFunc m_malloc = nullptr;
    xmlReallocFunc m_realloc = nullptr;
    xmlStrdupFunc m_strdup = nullptr;
};

} // namespace xmlnodeobjtest

// A node copied into one of its ancestors: the copy is taken before the ancestor's
// children (the source among them) are freed.
TEST(XmlNodeObj, CopyIntoAnAncestor)
{
    Doc doc("<r><p old='1'>gone<s a='1'>t<k n='2'/></s></p><q/></r>");
    xmlnodeobjtest::ScopedPoisoningFree poison;
    XmlCopyNodeInto(doc.Find("s"), doc.Find("p"));
    EXPECT_EQ(Dump(doc.Root()), "<r><p a=\"1\">t<k n=\"2\"/></p><q/></r>");
    XmlCopyNodeInto(doc.Find("k"), doc.Root());
    EXPECT_EQ(Dump(doc.Root()), "<r n=\"2\"><p a=\"1\">t<k n=\"2\"/></p><q/></r>");  // no children: kept
    XmlCopyNodeInto(doc.Find("p"), doc.Root());
    EXPECT_EQ(Dump(doc.Root()), "<r a=\"1\">t<k n=\"2\"/></r>");
}

TEST(XmlNodeObj, MembersAndOwnership)
{
    // The program's text here is Windows-1252 (the tree is UTF-8 whatever the page).
    testsupport::ScopedAnsiCodePage windows(1252);
    XmlNodeObj none;
    EXPECT_EQ(none.GetXml(), "<null/>");

    XmlNodeObj contact("contact");
    contact.SetChildValue("fn", "Ann");
    contact.SetChildValue("fn", "Bea");
    EXPECT_EQ(contact.GetChildValue("FN"), "Bea");
    // Indented as a child of a document's root element.
    EXPECT_EQ(contact.GetXml(), "<contact>\n    <fn>Bea</fn>\n  </contact>");
    EXPECT_TRUE(contact.IsModified());
    contact.SetAttr("type", "Route");
    EXPECT_EQ(contact.GetType(), 3);
    contact.SetAttr("type", "nonsense");
    EXPECT_EQ(contact.GetType(), 0);

    ByteString utf8;
    utf8.Assign("\xC3\xA9", 2);
    contact.AddChildText("email", utf8);
    EXPECT_EQ(contact.GetChildValue("email"), "\xE9");

    // "#" names are computed properties, not attributes.
    EXPECT_TRUE(contact.HasAttr("#RouteOnlyContact"));
    EXPECT_FALSE(contact.HasAttr("RouteOnlyContact"));

    // A missing id is reported on the XML error channel.
    XmlErrorHandler errors;
    SetXmlErrorFunc(&errors);
    EXPECT_EQ(contact.GetId(), "");
    SetXmlErrorFunc(nullptr);
    EXPECT_EQ(errors.GetText(), "Accessing uninitialized member id");
    contact.SetId("7");
    EXPECT_EQ(contact.GetId(), "7");

    // A node inside a document stays there when its holder lets go.
    Doc doc("<r><a/></r>");
    {
        XmlNodeObj held(doc.Find("a"));
        held.ReleaseNode();
        EXPECT_EQ(held.GetNode(), nullptr);
    }
    EXPECT_EQ(Dump(doc.Root()), "<r><a/></r>");
}

TEST(XmlNodeFunctions, NumbersClonesAndFieldValues)
{
    Doc doc("<c n='12abc' m=' -7' z='abc'><fn>x<VALUE>y</VALUE></fn><email>first</email><email>second</email>"
            "<org>plain</org></c>");
    xmlNodePtr c = doc.Root();

    // Numbers read as atoi reads them; a missing attribute leaves the value alone.
    const std::pair<const char*, int> reads[] = {{"n", 12}, {"m", -7}, {"z", 0}};
    for (const auto& [name, value] : reads) {
        int out = 99;
        EXPECT_TRUE(XmlGetAttrInt(c, name, out)) << name;
        EXPECT_EQ(out, value) << name;
    }
    XmlSetAttrInt(c, "i", INT32_MIN);
    XmlSetAttrUInt(c, "u", UINT32_MAX);
    XmlSetAttrULong(c, "l", 4000000000u);
    EXPECT_EQ(XmlGetAttrString(c, "i"), "-2147483648");
    EXPECT_EQ(XmlGetAttrString(c, "u"), "4294967295");
    EXPECT_EQ(XmlGetAttrString(c, "l"), "4000000000");
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(FormatUInt(4294967295u), "4294967295");

    // A field's "value" child (any case) wins over the element's own text.
    EXPECT_EQ(XmlGetNodeValue(doc.Find("fn")), "y");
    EXPECT_EQ(XmlGetNodeValue(doc.Find("org")), "plain");
    EXPECT_EQ(XmlGetNodeValue(nullptr), "");
    EXPECT_EQ(XmlChildValue(c, "FN"), "y");
    EXPECT_EQ(XmlChildValue(c, "email"), "first");
    EXPECT_EQ(XmlChildValue(c, "phone"), "");
    EXPECT_EQ(XmlChildValue(nullptr, "fn"), "");

    // A clone is a detached deep copy the caller owns.
    xmlNodePtr clone = XmlCloneNode(c);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->parent, nullptr);
    EXPECT_EQ(Dump(clone), Dump(c));
    XmlSetAttrString(clone, "n", "1");
    XmlSetNodeText(XmlFindChild(clone, "org"), "changed");
    EXPECT_EQ(XmlGetAttrString(c, "n"), "12abc");
    EXPECT_EQ(XmlChildValue(c, "org"), "plain");
    xmlFreeNode(clone);
    EXPECT_EQ(XmlCloneNode(nullptr), nullptr);
}
