// The matched mail filters a routing-log record keeps: the XML form, its defaults
// and its round trip.
#include "routing/MatchedFilter.h"
#include "settings/XmlNodeObj.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace matchedfiltertest {

xmlNodePtr Parse(xmlDocPtr& doc, const char* text)
{
    InitXmlLibrary();
    doc = xmlReadMemory(text, int(strlen(text)), nullptr, nullptr, XML_PARSE_NONET);
    return doc ? xmlDocGetRootElement(doc) : nullptr;
}

TEST(MatchedFilterList, WritingAndReadingBackKeepsEveryFieldInOrder)
{
    // Its texts are Windows-1252 program text (an earlier build's, as old files hold).
    testsupport::ScopedAnsiCodePage windows(1252);
    MatchedFilterList list;
    list.push_back({"Subject contains \"sale\" & <b>", 1, 4294967295u, 0xFFFFFFFFu});
    list.push_back({"", -3, 0, 0});
    list.push_back({"From is \xE9t\xE9", 7, 12, 0x2A});

    xmlNodePtr element = list.ToXml();
    EXPECT_STREQ(reinterpret_cast<const char*>(element->name), "filters");
    ASSERT_EQ(xmlChildElementCount(element), 3u);
    // The numbers are plain decimal text.
    xmlNodePtr first = xmlFirstElementChild(element);
    EXPECT_STREQ(reinterpret_cast<const char*>(first->name), "filter");
    EXPECT_EQ(XmlGetAttrString(first, "priority"), "4294967295");
    EXPECT_EQ(XmlGetAttrString(first, "folder"), "4294967295");
    EXPECT_EQ(XmlGetAttrString(xmlNextElementSibling(first), "action"), "-3");

    MatchedFilterList back;
    back.FromXml(element);
    EXPECT_EQ(back, list);
    // Reading appends to what the list holds.
    back.FromXml(element);
    EXPECT_EQ(back.size(), 6u);
    xmlFreeNode(element);

    xmlNodePtr named = list.ToXml("matches");
    EXPECT_STREQ(reinterpret_cast<const char*>(named->name), "matches");
    xmlFreeNode(named);
}

TEST(MatchedFilterList, EmptyListsAndMissingAttributesReadAsDefaults)
{
    MatchedFilterList empty;
    xmlNodePtr element = empty.ToXml();
    EXPECT_EQ(xmlChildElementCount(element), 0u);
    MatchedFilterList back;
    back.FromXml(element);
    EXPECT_TRUE(back.empty());
    xmlFreeNode(element);

    // Element names in any case; other children are not filters; each entry starts
    // from the defaults, not from the entry before it.
    xmlDocPtr doc = nullptr;
    xmlNodePtr root = Parse(doc, "<filters><FILTER expn='a' action='2' priority='9' folder='5'/>"
                                 "<other action='1'/><filter/><filter priority='3'/></filters>");
    ASSERT_NE(root, nullptr);
    MatchedFilterList read;
    read.FromXml(root);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], (MatchedFilter{"a", 2, 9, 5}));
    EXPECT_EQ(read[1], (MatchedFilter{"", 7, 0, 0}));
    EXPECT_EQ(read[2], (MatchedFilter{"", 7, 3, 0}));
    xmlFreeDoc(doc);

    MatchedFilterList none;
    none.FromXml(nullptr);
    EXPECT_TRUE(none.empty());
}

} // namespace matchedfiltertest
