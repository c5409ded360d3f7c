// Views over address-book nodes: what each kind accepts, their XML form and the
// factories that make them again, the manager's look-ups, and the eight built-in
// views' queries checked against xmllint on a small address book.
#include "dialogs/xmllist/XPathViews.h"
#include "base/ModuleStatics.h"
#include "store/FolderMgr.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <string>

namespace {

// The contacts differ in the points the tests need: an attribute with searchable text, a folder
// reference, several types, a missing name, a junkdetect attribute and a comment. There is no
// white space between elements, so a sibling pointer leads straight to the next node. Changing a
// contact changes the expected ids of the built-in views below.
const char kBook[] = "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><metadata><layout/></metadata>"
                     "<contact id=\"1\" note=\"secret\"><fn>Ann Lee</fn><email>ann@example.org</email>"
                     "<folder>0000001A</folder></contact>"
                     "<contact id=\"2\" type=\"contact\"><fn>Bob</fn><email>bob@example.org</email></contact>"
                     "<contact id=\"3\" type=\"route\"><email>lists.example.org</email></contact>"
                     "<contact id=\"4\" type=\"inboundmailinglist\"><email>news.example.org</email></contact>"
                     "<contact id=\"5\" type=\"outboundmailinglist\" junkdetect=\"true\"><fn>Team</fn></contact>"
                     "<contact id=\"6\"><email>example.net</email><!-- note --></contact>"
                     "</addressbook>\n";

class XPathViewsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The size leaves out the terminating zero, which isn't part of the XML.
        doc = xmlReadMemory(kBook, int(sizeof kBook - 1), "contact.xml", nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override { xmlFreeDoc(doc); }
    // Gives null unless exactly one contact has the id.
    xmlNodePtr Contact(const char* id)
    {
        XPathObj found(xmlDocGetRootElement(doc), std::string("contact[@id='") + id + "']");
        return found.GetCount() == 1 ? found.GetNodeAt(0) : nullptr;
    }
    xmlDocPtr doc = nullptr;
};

// Runs views of several kinds over an element, a text node and a comment. An entry that starts
// with = is an XPath expression evaluated on the node; one without it is plain text to search for.
TEST_F(XPathViewsTest, WhatEachViewAccepts)
{
    xmlNodePtr ann = Contact("1");
    xmlNodePtr fnText = XmlFindChild(ann, "fn")->children;
    // The comment follows the email element, the last element child of contact 6. The check below
    // guards this step against a change in the book.
    xmlNodePtr comment = xmlLastElementChild(Contact("6"))->next;
    ASSERT_EQ(comment->type, XML_COMMENT_NODE);
    // Neither the expression nor the text fits Ann, and an include list that isn't empty turns
    // away whatever it doesn't match.
    XPathExcludeIncludeView includeNone;
    includeNone.include = {"=@nothing", "nickname"};
    XPathExcludeIncludeView excludeRoutes;
    excludeRoutes.exclude = {"=self::contact[@type='route']"};
    XPathXPathView junk("junk", "", "=@junkdetect");
    ContactSearchView contactAnn("ann");
    struct Case {
        const char* name;
        // Points at the views declared in this test, so nothing is freed through it.
        IXmlNodeFilterFunctor* view;
        xmlNodePtr node;
        bool accepted;
    };
    XPathSearchView all("all", "");
    XPathSearchView nested("nested", "LEE");
    XPathSearchView inAttribute("attr", "secret");
    XPathSearchView byReference("ref", "0000001a");
    XPathXPathView noXPath("plain", "bob", "");
    const Case cases[] = {
        {"an empty search accepts an element", &all, ann, true},
        {"but not a text node", &all, fnText, false},
        {"nor a comment", &all, comment, false},
        {"text of a nested element, any case", &nested, ann, true},
        {"an attribute's value is never searched", &inAttribute, ann, false},
        {"a folder is not found by its reference", &byReference, ann, false},
        {"an empty xpath is a plain search", &noXPath, Contact("2"), true},
        {"an empty xpath is a plain search (no match)", &noXPath, ann, false},
        {"an expression with a value", &junk, Contact("5"), true},
        {"an expression without", &junk, ann, false},
        {"nothing included: rejected", &includeNone, ann, false},
        {"excluded", &excludeRoutes, Contact("3"), false},
        {"not excluded", &excludeRoutes, Contact("2"), true},
        {"a contact with the text", &contactAnn, ann, true},
        {"not a contact", &contactAnn, XmlFindChild(ann, "fn"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.view->Accept(c.node), c.accepted) << c.name;
    // With both lists empty nothing is filtered out, but the search text still applies as a
    // further condition.
    XPathExcludeIncludeView empty;
    EXPECT_TRUE(empty.Accept(ann));
    empty.SetSearch("nobody");
    EXPECT_FALSE(empty.Accept(ann));
}

// A folder element is searched by the path of the folder it names, never by the
// reference stored for it; a reference to no folder matches nothing.
TEST_F(XPathViewsTest, AFolderIsSearchedByItsPath)
{
    // Stands in for a tree node; the search takes the folder's path from GetPath, and the other
    // two methods have nothing to do here.
    class Node : public FolderTreeNode {
    public:
        std::string GetPath() const override { return "Work/Projects"; }
        void Refresh() override {}
        void SetCounters(uint32_t, uint32_t, uint32_t) override {}
    } node;
    // Finds the folder manager among the module statics by its type and destroys it. It runs first
    // so that the test begins without folders from elsewhere, and again at the end because the
    // record points at the local node, which mustn't outlive the function in a shared manager.
    auto reset = [] {
        for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
            if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
                folders->Destroy();
    };
    reset();
    GetFolderMgr()->MarkLoaded();
    {
        FolderRec rec;
        // The book stores the reference as 0000001A, which read as hexadecimal is this id.
        rec.id = 0x1A;
        rec.name = "Projects";
        rec.state = FOLDER_LOADED;
        rec.treeNode = &node;
        // The lock lasts to the end of the block, so it is released before the searches below look
        // folders up.
        CritSectLock lock(GetFolderMgr()->GetLock());
        GetFolderMgr()->InsertRecord(rec);
    }
    xmlNodePtr ann = Contact("1");
    ASSERT_NE(ann, nullptr);
    // \"work/proj\" spans the separator, so it can match just the path and not the folder's name
    // alone. \"0000001a\" and \"1A\" are parts of the stored reference and must not match.
    struct Case {
        const char* text;
        bool found;
    } cases[] = {{"work/proj", true}, {"PROJECTS", true}, {"Ann", true}, {"0000001a", false}, {"1A", false},
                 {"Home", false}};
    for (const Case& c : cases)
        EXPECT_EQ(MatchesSearchText(ann, c.text), c.found) << c.text;
    XPathSearchView view("v", "proj");
    EXPECT_TRUE(view.Accept(ann));
    // Contact 2 has no folder element, so the path can't make it match.
    EXPECT_FALSE(view.Accept(Contact("2")));
    reset();
    EXPECT_FALSE(MatchesSearchText(ann, "proj"));  // the folder is gone
}

// Writes a view to XML, makes one again from it, then tries class names one by one.
TEST_F(XPathViewsTest, TheXmlFormAndTheFactories)
{
    ContactBrowserViewMgr manager;
    ContactSearchView contacts("Lee");
    xmlNodePtr element = contacts.ToXml();
    // The class written is that of the plain search view, while the name still says
    // ContactSearchView. The factory goes by the class, so the limit to contacts is lost on the
    // way back: the fn element is accepted below.
    EXPECT_EQ(XmlGetAttrString(element, "class"), "XPathSearchView");
    EXPECT_EQ(XmlGetAttrString(element, "name"), "ContactSearchView");
    EXPECT_EQ(XmlGetAttrString(element, "search"), "Lee");
    std::unique_ptr<XPathViewFunctor> made(manager.CreateView(element));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassName(), "XPathSearchView");
    // Made again it is a plain search view: any element with the text passes.
    EXPECT_TRUE(made->Accept(XmlFindChild(Contact("1"), "fn")));
    // The element was never put into a document, so it has to be freed by itself.
    xmlFreeNode(element);

    struct Case {
        const char* xml;
        const char* madeClass;  // null: none made
    };
    // Class names are matched without regard to case. The base class and ContactSearchView can't
    // be made by name, and neither can a view without a class.
    const Case cases[] = {
        {"<view class='xpathsearchview' name='a'/>", "XPathSearchView"},
        {"<view class='XPathXPathView' xpath='=@id'/>", "XPathXPathView"},
        {"<view class='XPathTrueContactView'/>", "XPathTrueContactView"},
        {"<view class='XPathExcludeIncludeView'/>", "XPathExcludeIncludeView"},
        {"<view class='XPathViewFunctor'/>", nullptr},
        {"<view class='ContactSearchView'/>", nullptr},
        {"<view name='no class'/>", nullptr},
    };
    for (const Case& c : cases) {
        xmlDocPtr view = xmlReadMemory(c.xml, int(strlen(c.xml)), "view.xml", nullptr, XML_PARSE_NONET);
        std::unique_ptr<XPathViewFunctor> created(manager.CreateView(xmlDocGetRootElement(view)));
        // An empty name stands for no view made, so both outcomes fit one comparison.
        const std::string madeClass = created ? created->GetClassName() : std::string();
        EXPECT_EQ(madeClass, c.madeClass ? c.madeClass : "") << c.xml;
        xmlFreeDoc(view);
    }
}

TEST_F(XPathViewsTest, ExcludeAndIncludeListsAreWrittenJoinedAndReadSplit)
{
    // The quotes keep the comma inside the first item, and the spaces around c are trimmed, which
    // gives two items. The empty include attribute has to clear the list.
    const char xml[] = "<view class='XPathExcludeIncludeView' name='n' search='s' "
                       "exclude='\"=@a,b\", c ' include=''/>";
    xmlDocPtr source = xmlReadMemory(xml, int(sizeof xml - 1), "view.xml", nullptr, XML_PARSE_NONET);
    XPathExcludeIncludeView view;
    // Left over on purpose, to show that reading replaces a list and doesn't add to it.
    view.include = {"stale"};
    view.FromXml(xmlDocGetRootElement(source));
    EXPECT_EQ(view.exclude, (std::vector<std::string>{"=@a,b", "c"}));
    EXPECT_TRUE(view.include.empty());
    xmlNodePtr written = view.ToXml();
    // Written without quotes: read back, the quoted item falls apart at its comma.
    EXPECT_EQ(XmlGetAttrString(written, "exclude"), "=@a,b, c");
    XPathExcludeIncludeView again;
    again.FromXml(written);
    // Two items have become three, so writing and reading back keeps a list intact just when no
    // item holds a comma.
    EXPECT_EQ(again.exclude, (std::vector<std::string>{"=@a", "b", "c"}));
    EXPECT_EQ(again.GetName(), "n");
    EXPECT_EQ(again.GetSearch(), "s");
    xmlFreeNode(written);
    xmlFreeDoc(source);
}

TEST_F(XPathViewsTest, LoadingViewsAndFindingThemByName)
{
    // Of the four children two become views: the other element is skipped, VIEW counts in spite of
    // its case, and the unknown class makes nothing.
    const char xml[] = "<views><view class='XPathSearchView' name='Everyone'/><other/>"
                       "<VIEW class='XPathXPathView' name='Lists' xpath='=@type'/><view class='Unknown' name='x'/></views>";
    xmlDocPtr source = xmlReadMemory(xml, int(sizeof xml - 1), "views.xml", nullptr, XML_PARSE_NONET);
    ContactBrowserViewMgr manager;
    manager.LoadViews(xmlDocGetRootElement(source), manager.views);
    ASSERT_EQ(manager.views.size(), 2u);
    EXPECT_EQ(FindViewByName(manager.views, "LISTS"), manager.views[1].Get());
    EXPECT_EQ(FindViewByName(manager.views, "nobody"), nullptr);
    xmlFreeDoc(source);
}

TEST_F(XPathViewsTest, TheBuiltInViewsQueriesAgreeWithXmllint)
{
    // xmllint is a separate program, so the book has to be a file it can open.
    const std::string path = testsupport::MakeTempDir("views") + "/contact.xml";
    FILE* file = fopen(path.c_str(), "w");
    fputs(kBook, file);
    fclose(file);
    ContactBrowserViewMgr manager;
    manager.AddBuiltInViews();
    ASSERT_EQ(manager.views.size(), 8u);
    EXPECT_EQ(manager.views[0]->GetClassName(), "XPathSearchView");
    // Indexed like the views. The first entry is unused, since view 0 is a plain search without a
    // query. Entry 1, for example, holds everyone but contact 3, the route, and entry 3 those
    // whose type is contact or missing.
    const char* expectedIds[] = {"", "1 2 4 5 6", "3", "1 2 6", "4", "5", "3 6", "5"};
    for (size_t i = 1; i < manager.views.size(); ++i) {
        auto* view = dynamic_cast<XPathXPathView*>(manager.views[i].Get());
        ASSERT_NE(view, nullptr) << i;
        // Drops the leading = that marks an expression; what remains is plain XPath that both
        // sides can evaluate.
        const std::string query = view->GetXPath().substr(1);
        XPathObj found(xmlDocGetRootElement(doc), query);
        std::string ids;
        for (unsigned n = 0; n < found.GetCount(); ++n)
            ids += (ids.empty() ? "" : " ") + XmlGetAttrString(found.GetNodeAt(n), "id");
        EXPECT_EQ(ids, expectedIds[i]) << query;
        const testsupport::ProgramResult counted =
            testsupport::RunProgram({"xmllint", "--xpath", "count(" + query + ")", path});
        ASSERT_EQ(counted.status, 0) << query;
        // xmllint confirms the number of matches; which contacts they are is checked against the
        // list above.
        EXPECT_EQ(std::stoi(counted.output), int(found.GetCount())) << query;
    }
}

} // namespace
