/*
 * Checks the operations of ZabMgr that change contacts: merging one contact's XML into another,
 * importing, finding or making the contact of an address, and storing an edited copy. The merge
 * test works on free-standing documents, while the others start from a fixture book in which two
 * contacts share an address and a third has its own. Results are read from the libxml nodes,
 * mostly as the text built by Children, and from the manager's save count. Nodes looked up with
 * FindContactNode belong to the book and are used here under its Lock.
 */
#include "addressbook/store/ZabMgr.h"

#include "tests/settings/XmlFixtures.h"
#include "tests/support/ServiceDoubles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

namespace {

// The element children as "name=value[context]" joined with ";".
std::string Children(xmlNodePtr node)
{
    std::string text;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        text += std::string(reinterpret_cast<const char*>(child->name)) + "=" + XmlGetNodeValue(child);
        std::string context = XmlGetAttrString(child, "context");
        if (!context.empty())
            text += "[" + context + "]";
        std::string format = XmlGetAttrString(child, "formattype");
        if (!format.empty())
            text += "{" + format + "}";
        text += ";";
    }
    return text;
}

TEST(ZabMerge, ChildrenMergeByNameValueContextAndDate)
{
    // The dates decide the order of merged notes, older first: target T of 2020 and source S of
    // 2021 give "T\nS", and swapped dates give "S\nT". An empty target note is the exception,
    // staying in front even when the target is newer, which gives "\nS".
    const char* older = "moddate=\"2020-01-01T00:00:00.0\"";
    const char* newer = "moddate=\"2021-01-01T00:00:00.0\"";
    // Addresses and contexts are compared without regard to case, so "Work" and "work" are the
    // same entry and overwrite takes the source's version, while "Home" makes a second entry. With
    // system off, the name and folder of the source are ignored, which is why "Alexander" survives
    // the shorter "Bob" there.
    struct Case {
        const char* what;
        std::string target;
        std::string source;
        bool overwrite;
        bool mergeNotes;
        bool system;
        const char* result;
    } cases[] = {
        {"shorter name wins, source side", "<c><fn>Alexander</fn></c>", "<c><fn>Bob</fn></c>", false, false, true,
         "fn=Bob;"},
        {"shorter name wins, target side", "<c><fn>Bob</fn></c>", "<c><fn>Alexander</fn></c>", false, false, true,
         "fn=Bob;"},
        {"overwrite takes the source's name", "<c><fn>Bob</fn></c>", "<c><fn>Alexander</fn></c>", true, false, true,
         "fn=Alexander;"},
        {"system properties left out", "<c><fn>Alexander</fn></c>", "<c><fn>Bob</fn><folder>0000000A</folder></c>",
         false, false, false, "fn=Alexander;"},
        {"same address, other context", "<c><email context=\"Work\">a@example.com</email></c>",
         "<c><email context=\"Home\">A@example.com</email></c>", false, false, false,
         "email=a@example.com[Work];email=A@example.com[Home];"},
        {"same address and context, overwrite", "<c><email context=\"Work\">a@example.com</email></c>",
         "<c><email context=\"work\" formattype=\"blank\">a@example.com</email></c>", true, false, false,
         "email=a@example.com[work]{blank};"},
        {"new data appended", "<c><tel>1</tel></c>", "<c><tel>2</tel></c>", false, false, false, "tel=1;tel=2;"},
        {"notes replaced without merging", "<c><notes>T</notes></c>", "<c><notes>S</notes></c>", false, false,
         false, "notes=S;"},
        {"older target's note first", std::string("<c ") + older + "><notes>T</notes></c>",
         std::string("<c ") + newer + "><tel>1</tel><notes>S</notes></c>", false, true, false,
         "notes=T\nS;tel=1;"},
        {"newer target's note last", std::string("<c ") + newer + "><notes>T</notes></c>",
         std::string("<c ") + older + "><notes>S</notes></c>", false, true, false, "notes=S\nT;"},
        {"an undated target counts as newer", "<c><notes>T</notes></c>",
         std::string("<c ") + newer + "><notes>S</notes></c>", false, true, false, "notes=S\nT;"},
        {"empty target note", std::string("<c ") + newer + "><notes></notes></c>",
         std::string("<c ") + older + "><notes>S</notes></c>", false, true, false, "notes=\nS;"},
    };
    // No book is loaded, as the merge works on the two nodes passed in. It edits the target in
    // place, so the documents are parsed afresh for each case.
    ZabMgr mgr;
    for (const Case& c : cases) {
        xmltest::Doc target(c.target);
        xmltest::Doc source(c.source);
        mgr.MergeContactData(target.Root(), source.Root(), c.overwrite, c.mergeNotes, c.system);
        EXPECT_EQ(Children(target.Root()), c.result) << c.what;
    }
}

class ZabChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("zabchg");
        xmltest::WriteFile(m_dir + "/contact.xml",
                           "<addressbook version=\"19\"><metadata><layout/></metadata>"
                           "<contact id=\"one\"><fn>One</fn><email>shared@example.com</email></contact>"
                           "<contact id=\"two\"><fn>Two</fn><email>shared@example.com</email></contact>"
                           "<contact id=\"solo\"><fn>Solo</fn><email>solo@example.com</email><tel>1</tel></contact>"
                           "</addressbook>");
        m_mgr.Load(m_dir, &m_zones, nullptr);
    }

    std::string m_dir;
    // Must stay above m_mgr: the manager is given its address and has to be destroyed first.
    testsupport::FakeZoneMgr m_zones{{{"0000000A", "Lists"}}};
    ZabMgr m_mgr;
};

// The cases run in order on one book. Two contacts with the address leave no single one to merge
// into, so the import is added even with merge on. The skipped import must leave no trace, hence
// no tel=2 in the final state, and the merged one brings its phone number but not its id or
// persona flag.
TEST_F(ZabChangesTest, ImportsAddMergeOrSkip)
{
    struct Case {
        const char* what;
        const char* contact;
        bool merge;
        int result;
    } cases[] = {
        {"two matches", "<contact><fn>Other</fn><email>shared@example.com</email></contact>", true,
         ZabImportAdded},
        {"one match, merge off", "<contact><email>solo@example.com</email><tel>2</tel></contact>", false,
         ZabImportSkipped},
        {"one match, merged", "<contact persona=\"true\" id=\"x\"><email>solo@example.com</email><tel>3</tel></contact>",
         true, ZabImportMerged},
        {"no match", "<contact><fn>New</fn><email>new@example.com</email></contact>", true, ZabImportAdded},
    };
    for (const Case& c : cases) {
        xmltest::Doc imported(c.contact);
        EXPECT_EQ(m_mgr.ImportContactNode(imported.Root(), c.merge), c.result) << c.what;
    }
    ZabMgr::Lock lock(m_mgr);
    xmlNodePtr solo = m_mgr.FindContactNode("solo");
    EXPECT_EQ(Children(solo), "fn=Solo;email=solo@example.com;tel=1;tel=3;");
    EXPECT_FALSE(XmlHasAttrNamed(solo, "persona"));
    EXPECT_EQ(m_mgr.FindContactNode("x"), nullptr);
    ContactRouteInfoList added;
    // The import returns a result code and no id, so the new contact is found by its name.
    m_mgr.LookupName("New", added);
    ASSERT_EQ(added.size(), 1u);
    xmlNodePtr made = m_mgr.FindContactNode(added[0].id);
    EXPECT_EQ(XmlGetAttrString(made, "source"), "import");
}

// An address already in the book yields the stored contact, whatever its case. Otherwise one is
// made, of type 3 for the "routing" source or a bare domain and of type 0 here for the rest. Of
// the two folders asked for, 0000000A is kept with its default mark; 0000000F is not among the
// fixture's zones.
TEST_F(ZabChangesTest, TheContactOfAnAddress)
{
    struct Case {
        const char* address;
        const char* source;
        const char* folders;
        bool isNew;
        const char* email;
        int type;
        const char* fn;
        const char* folder;
    } cases[] = {
        {"Solo <SOLO@example.com>", "addsender", "", false, "solo@example.com", 0, "Solo", ""},
        {"\"Rita R\" <rita@example.com>", "routing", "0000000A*, 0000000F", true, "rita@example.com", 3, "Rita R",
         "0000000A*"},
        {"example.net", "addsender", "", true, "example.net", 3, "", ""},
        {"Pat <pat@example.com>", "reply", "", true, "pat@example.com", 0, "Pat", ""},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of the expected value, so the call has to write it.
        bool isNew = !c.isNew;
        xmlNodePtr email = nullptr;
        xmlNodePtr contact =
            m_mgr.GetOrMakeContactForAddress(c.address, c.folders, c.source, false, false, &isNew, &email);
        ASSERT_NE(contact, nullptr) << c.address;
        EXPECT_EQ(isNew, c.isNew) << c.address;
        EXPECT_EQ(XmlGetNodeValue(email), c.email) << c.address;
        ZContact wrapped(contact);
        EXPECT_EQ(wrapped.GetType(), c.type) << c.address;
        EXPECT_EQ(wrapped.GetFullName(), c.fn) << c.address;
        EXPECT_EQ(wrapped.GetFolderValues(true), c.folder) << c.address;
        // Detached first, so the wrapper does not refer to a node that is about to be freed. A new
        // contact is not yet in the book and is the test's to free; a found one still belongs to
        // the book.
        wrapped.Detach();
        if (isNew)
            xmlFreeNode(contact);
    }

    bool isNew = false;
    // The count of 1 also shows that the four lookups above saved nothing. Asking again returns
    // the same id without another save.
    std::string id = m_mgr.AddContactForAddressId("new@example.com", "", "addsender", true, true, isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(m_mgr.GetSaveCount(), 1u);
    EXPECT_EQ(m_mgr.FindContactIdForAddress("new@example.com"), id);
    EXPECT_EQ(m_mgr.AddContactForAddressId("new@example.com", "", "addsender", true, true, isNew), id);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(m_mgr.GetSaveCount(), 1u);
}

TEST_F(ZabChangesTest, UpdatingStoresTheEditedCopyWhole)
{
    // FindContactById returns a copy that the caller edits and frees, unlike FindContactNode,
    // which returns the book's own node.
    xmlNodePtr copy = m_mgr.FindContactById("solo");
    ASSERT_NE(copy, nullptr);
    xmlNodePtr fn = XmlFindChild(copy, "fn");
    // xmlFreeNode does not take a node out of its parent, so it must be unlinked first or the copy
    // would keep a dangling child.
    xmlUnlinkNode(fn);
    xmlFreeNode(fn);
    XmlSetAttrString(copy, "junkdetect", "true");
    EXPECT_TRUE(m_mgr.UpdateContact(copy));
    xmlFreeNode(copy);

    // An id the book does not hold and a missing id are both refused, and neither adds to the save
    // count.
    xmltest::Doc unknown("<contact id=\"gone\"/>");
    EXPECT_FALSE(m_mgr.UpdateContact(unknown.Root()));
    xmltest::Doc noId("<contact/>");
    EXPECT_FALSE(m_mgr.UpdateContact(noId.Root()));
    EXPECT_EQ(m_mgr.GetSaveCount(), 1u);

    ZabMgr::Lock lock(m_mgr);
    xmlNodePtr stored = m_mgr.FindContactNode("solo");
    // The removed name is gone from the stored contact too: an update replaces and does not merge.
    // The fixture gave this contact no moddate, so the one found below was set by the update.
    EXPECT_EQ(Children(stored), "email=solo@example.com;tel=1;");
    EXPECT_EQ(XmlGetAttrString(stored, "junkdetect"), "true");
    EXPECT_FALSE(XmlGetAttrString(stored, "moddate").empty());
}

} // namespace
