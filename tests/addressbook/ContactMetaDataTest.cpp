/*
 * Checks how a new address book file is made and completed, and how contact definitions are
 * merged, looked up, learnt and compared. Most tests parse a short XML text, wrap one of its
 * elements in a metadata or property object and compare the resulting names, types or nodes with a
 * table of cases. The wrapper frees its element unless Detach is called first, so tests that wrap
 * an element owned by a parsed document or a layout let go of it at the end. A reference file and
 * the xmllint program serve as outside checks, and the last test runs the merging on several
 * threads.
 */
#include "addressbook/store/AddressBookFile.h"
#include "addressbook/store/ContactMetaData.h"
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "settings/XmlError.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The second text is the type in most tests, but the datatype in the test on learning from a
// contact.
typedef std::vector<std::pair<std::string, std::string>> NamesAndTypes;

// The "property" children as name and type ("-" for no type).
NamesAndTypes Definitions(ContactMetaData& metadata)
{
    NamesAndTypes definitions;
    for (xmlNodePtr p : metadata.GetProperties()) {
        std::string type = "-";
        // The dash stays in place when the attribute is absent, which keeps an untyped definition
        // visible in a failure message.
        XmlGetAttrStringOpt(p, "type", type);
        definitions.emplace_back(XmlGetAttrString(p, "name"), type);
    }
    return definitions;
}

std::vector<std::string> Contexts(ContactMetaData& metadata)
{
    std::vector<std::string> names;
    for (xmlNodePtr c : metadata.GetContexts())
        names.push_back(XmlGetAttrString(c, "name"));
    return names;
}

// The 16 defaults in the order they are appended. The order matters, as the lists are compared as
// vectors, and other tests use the size to tell defaults from learnt definitions.
const NamesAndTypes kDefaultDefinitions = {
    {"email", "-"}, {"tel", "-"},   {"tel", "fax"},      {"tel", "mobile"}, {"tel", "pager"}, {"tel", "tty"},
    {"adr", "-"},   {"bday", "-"},  {"category", "-"},   {"im", "-"},       {"org", "-"},     {"role", "-"},
    {"tag", "-"},   {"title", "-"}, {"url", "-"},        {"nickname", "-"},
};

std::string GoldenPath() { return testsupport::SourceDir() + "/tests/addressbook/data/new-contact.xml"; }

TEST(AddressBookFile, ANewBookIsTheReviewedFile)
{
    std::string path = testsupport::MakeTempDir("book") + "/" + kAddressBookFileName;
    XmlDocNodeObj doc;
    ASSERT_TRUE(CreateAddressBookFile(doc, path));
    // Compares the whole text, so a change in layout or whitespace fails as well as a change in
    // content.
    EXPECT_EQ(testsupport::ReadFileText(path), testsupport::ReadFileText(GoldenPath()));
    // A second opinion on well-formedness from another program; its output is shown if it objects.
    xmltest::ProgramResult lint = xmltest::RunProgram({"xmllint", "--noout", path});
    EXPECT_EQ(lint.status, 0) << lint.output;
}

TEST(AddressBookFile, MissingPartsAreAddedAndPresentOnesKept)
{
    // The last member counts only direct children of the metadata, not layout rows. That is why
    // the second case expects 0 although its layout holds a url row.
    struct Case {
        const char* book;
        bool added;
        const char* layoutRow;  // the "name" of the first standard row
        size_t definitions;
    } cases[] = {
        {"<addressbook version='19'/>", true, "email", 16},
        // Stored metadata stays as it is (the defaults it lacks come with the copies
        // handed out); only a missing layout is added.
        {"<addressbook><metadata><layout><standard><property name='url'/></standard></layout></metadata></addressbook>",
         false, "url", 0},
        {"<addressbook><metadata><property name='pet' userdefined='true'/></metadata></addressbook>", true, "email", 1},
    };
    for (const Case& c : cases) {
        xmltest::Doc doc(c.book);
        EXPECT_EQ(AddMissingBookParts(doc.Root()), c.added) << c.book;
        xmlNodePtr metadata = XmlFindChild(doc.Root(), "metadata");
        ASSERT_TRUE(metadata) << c.book;
        EXPECT_EQ(XmlCollectChildren(metadata, "property", nullptr, nullptr).size(), c.definitions) << c.book;
        xmlNodePtr standard = XmlFindChild(XmlFindChild(metadata, "layout"), "standard");
        EXPECT_EQ(XmlGetAttrString(XmlFindChild(standard, "property"), "name"), c.layoutRow) << c.book;

        // A complete book is left as it is.
        std::string complete = xmltest::Dump(doc.Root());
        // The second call finds nothing to add: it must report false and leave the dump unchanged,
        // so the function can be run on a book at each load.
        EXPECT_FALSE(AddMissingBookParts(doc.Root())) << c.book;
        EXPECT_EQ(xmltest::Dump(doc.Root()), complete);
    }
}

TEST(ContactMetaData, DefaultsMergeByNameAndType)
{
    struct Case {
        const char* metadata;
        NamesAndTypes appended;  // after the stored definitions
        std::vector<std::string> contexts;
    } cases[] = {
        {"<metadata/>", kDefaultDefinitions, {"Work", "Home"}},
        // Everything but Fax: only Fax is added, at the end.
        {"<metadata><property name='email'/><property name='tel'/><property name='tel' type='mobile'/>"
         "<property name='tel' type='pager'/><property name='tel' type='tty'/><property name='adr'/>"
         "<property name='bday'/><property name='category'/><property name='im'/><property name='org'/>"
         "<property name='role'/><property name='tag'/><property name='title'/><property name='url'/>"
         "<property name='nickname'/><context name='Home'/><context name='Work'/></metadata>",
         {{"tel", "fax"}},
         {"Home", "Work"}},
        // A phone of another kind stands for Phone, not for Fax.
        {"<metadata><property name='tel' type='car'/><context name='Cottage'/></metadata>",
         {{"email", "-"}, {"tel", "fax"}, {"tel", "mobile"}, {"tel", "pager"}, {"tel", "tty"}, {"adr", "-"},
          {"bday", "-"}, {"category", "-"}, {"im", "-"}, {"org", "-"}, {"role", "-"}, {"tag", "-"}, {"title", "-"},
          {"url", "-"}, {"nickname", "-"}},
         {"Cottage", "Work", "Home"}},
    };
    for (const Case& c : cases) {
        xmltest::Doc doc(c.metadata);
        // Counted from the parsed text before the metadata object is made, so it marks where
        // appended definitions begin. In the Fax case 15 are stored and the sixteenth must be tel
        // with type fax.
        size_t stored = XmlCollectChildren(doc.Root(), "property", nullptr, nullptr).size();
        ContactMetaData metadata(doc.Root());
        NamesAndTypes all = Definitions(metadata);
        // Without this check the iterator below could be moved past the end of the list.
        ASSERT_GE(all.size(), stored);
        EXPECT_EQ(NamesAndTypes(all.begin() + long(stored), all.end()), c.appended) << c.metadata;
        EXPECT_EQ(Contexts(metadata), c.contexts) << c.metadata;
        // The element belongs to the parsed document; Detach keeps the metadata object from
        // freeing it a second time.
        metadata.Detach();
    }
    // A standalone copy is made whole and freed with its object.
    ContactMetaData fresh;
    EXPECT_EQ(Definitions(fresh), kDefaultDefinitions);
    EXPECT_EQ(XmlGetAttrString(fresh.FindProperty("adr"), "datatype"), "string:40,3");
    EXPECT_TRUE(XmlHasAttrNamed(fresh.FindProperty("tag"), "displayname"));
}

TEST(ContactMetaData, LookUpsFindTheFirstExactMatch)
{
    xmltest::Doc doc("<metadata><layout><standard><property name='tel' type='' context='Home'/></standard></layout>"
                     "<property name='tel' displayname='Phone'/><property name='tel' type='fax' displayname=\"O'Neil\"/>"
                     "<property name='Tel' type='Fax' displayname='x'/>"
                     "<context name='Work'/><context name=\"x' or '1'='1\"/></metadata>");
    ContactMetaData metadata(doc.Root());
    // Find counts in document order, layout rows included: index 0 is the row inside the layout, 1
    // the Phone definition and 2 the fax one.
    xmlNodePtr layoutRow = doc.Find("property", 0);
    std::string fax = "fax", none;
    EXPECT_EQ(metadata.FindProperty("tel"), layoutRow);  // a layout row that comes first wins
    EXPECT_EQ(metadata.FindProperty("tel", &fax), doc.Find("property", 2));
    EXPECT_EQ(metadata.FindProperty("tel", &none), layoutRow);
    // Names are matched with their letter case: the book has tel and Tel, but no TEL.
    EXPECT_EQ(metadata.FindProperty("TEL"), nullptr);

    xmltest::Doc data("<c><tel type='fax'>1</tel><tel>2</tel><tel type=''>3</tel></c>");
    // The data's own name and type choose the definition. A missing type and an empty one lead to
    // the same row, as the next two checks show.
    EXPECT_EQ(metadata.FindPropertyFor(data.Find("tel", 0)), doc.Find("property", 2));
    EXPECT_EQ(metadata.FindPropertyFor(data.Find("tel", 1)), layoutRow);
    EXPECT_EQ(metadata.FindPropertyFor(data.Find("tel", 2)), layoutRow);
    EXPECT_EQ(metadata.FindPropertyFor(nullptr), nullptr);

    // Outside text matches as a whole, whatever quotes it holds.
    EXPECT_EQ(metadata.FindPropertyByDisplayName("O'Neil"), doc.Find("property", 2));
    EXPECT_EQ(metadata.FindPropertyByDisplayName("x' or '1'='1"), nullptr);
    // Read as part of the query, this text would close the comparison and add a second path that
    // finds the Work context. Null shows that it was only compared as a name.
    EXPECT_EQ(metadata.FindPropertyByDisplayName("Phone'] | //*[@name='Work"), nullptr);
    // Found because a context really bears this odd name; the similar text on the next line names
    // none and must find nothing.
    EXPECT_EQ(metadata.FindContext("x' or '1'='1"), doc.Find("context", 1));
    EXPECT_EQ(metadata.FindContext("Home' or '1'='1"), nullptr);
    EXPECT_EQ(metadata.FindContext("O'Neil"), nullptr);
    // The fax definition exists, so a result here would mean that the name had been read as XPath.
    EXPECT_EQ(metadata.FindProperty("tel\"][@type='fax"), nullptr);
    metadata.Detach();
}

TEST(ContactMetaData, QueryTextsSelectWhatXmllintSelects)
{
    xmltest::Doc book(testsupport::ReadFileText(testsupport::SourceDir() + "/tests/addressbook/data/queries-book.xml"));
    // The manager hands out a standalone copy of the metadata; xmllint reads the same
    // element as a file of its own.
    xmlNodePtr copy = xmlDocCopyNode(XmlFindChild(book.Root(), "metadata"), nullptr, 1);
    ContactMetaData metadata(copy);
    std::string path = testsupport::MakeTempDir("meta") + "/metadata.xml";
    // Written after the metadata object has taken the copy, so the file and our own queries see
    // the same tree.
    xmltest::WriteFile(path, xmltest::Dump(copy));

    std::string fax = "fax", empty;
    // Covers a type that is not given, given and empty, and names with quotes. The one with both
    // kinds is the hard case, since an XPath 1.0 literal has no escape and cannot hold both.
    const std::string texts[] = {
        PropertyQueryText("tel", nullptr),   PropertyQueryText("tel", &fax),     PropertyQueryText("tel", &empty),
        PropertyQueryText("O'Neil", nullptr), DisplayNameQueryText("O'Neil"),     DisplayNameQueryText("x' or '1'='1"),
        DisplayNameQueryText("a'\"b"),        ContextQueryText("Home"),           ContextQueryText("x' or '1'='1"),
    };
    for (const std::string& text : texts) {
        XPathObj ours(copy, text);
        std::string dumped;
        for (unsigned i = 0; i < ours.GetCount(); ++i)
            dumped += xmltest::Dump(ours.GetNodeAt(i)) + "\n";
        xmltest::ProgramResult lint = xmltest::RunProgram({"xmllint", "--xpath", text, path});
        // xmllint ends with an error status when nothing is selected, so its message is replaced
        // by an empty text, which our dump must then equal.
        EXPECT_EQ(dumped, lint.status == 0 ? lint.output : "") << text;
    }
}

TEST(ContactMetaData, LearningFromAContact)
{
    // The datatype follows the lines of the value: one line gives string, two lines give
    // string:40,3 and twelve give string:40,10. In the case with two value elements the inner one
    // has a line break, but the result is plain string, so only the outer one was learnt from.
    struct Case {
        const char* contact;
        NamesAndTypes added;        // name and datatype
        std::vector<std::string> displayNames;
        std::vector<std::string> contexts;
    } cases[] = {
        {"<contact><pet>Rex\r\nthe dog</pet></contact>", {{"pet", "string:40,3"}}, {"Pet"}, {}},
        {"<contact><SHOESIZE>44</SHOESIZE></contact>", {{"SHOESIZE", "string"}}, {"Shoesize"}, {}},
        {"<contact><poem>1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12</poem></contact>", {{"poem", "string:40,10"}}, {"Poem"},
         {}},
        {"<contact><adr><value>a\r\nb</value></adr><value>x</value></contact>", {{"value", "string"}}, {"Value"}, {}},
        // Reserved elements are never contact data; contexts are learnt from any data.
        {"<contact><fn>A</fn><n/><folder>1</folder><notes>a\nb</notes><source>x</source><zone>z</zone>"
         "<tel context='Cottage'>1</tel><tel type='fax' context='Work'>2</tel></contact>",
         {},
         {},
         {"Cottage"}},
    };
    for (const Case& c : cases) {
        xmltest::Doc contact(c.contact);
        ContactMetaData metadata;
        metadata.LearnFromContact(contact.Root());
        XmlNodePtrList properties = metadata.GetProperties();
        ASSERT_GE(properties.size(), kDefaultDefinitions.size());
        NamesAndTypes added;
        std::vector<std::string> displayNames;
        // Definitions before this index are the defaults; those after it came from the contact.
        for (size_t i = kDefaultDefinitions.size(); i < properties.size(); ++i) {
            added.emplace_back(XmlGetAttrString(properties[i], "name"), XmlGetAttrString(properties[i], "datatype"));
            displayNames.push_back(XmlGetAttrString(properties[i], "displayname"));
            EXPECT_EQ(XmlGetAttrString(properties[i], "userdefined"), "true");
            EXPECT_FALSE(XmlHasAttrNamed(properties[i], "type"));
        }
        EXPECT_EQ(added, c.added) << c.contact;
        EXPECT_EQ(displayNames, c.displayNames) << c.contact;
        std::vector<std::string> contexts = Contexts(metadata);
        // Skips the default Work and Home. The contact uses Work too, but as it is already known
        // only Cottage may follow.
        EXPECT_EQ(std::vector<std::string>(contexts.begin() + 2, contexts.end()), c.contexts) << c.contact;
    }
    ContactMetaData metadata;
    // An empty label is made from the name, so PAGER2 becomes Pager2, while a label that is given
    // is kept as it stands.
    xmlNodePtr added = metadata.AddProperty("PAGER2", "", "beeper", "string:40,4");
    EXPECT_EQ(XmlGetAttrString(added, "displayname"), "Pager2");
    EXPECT_EQ(XmlGetAttrString(added, "type"), "beeper");
    EXPECT_EQ(XmlGetAttrString(metadata.AddProperty("x", "My label"), "displayname"), "My label");
    EXPECT_TRUE(metadata.IsModified());
}

TEST(ContactProperty, MatchingAndOrderingData)
{
    ContactLayout layout;
    // The third row of the default standard layout. The matches below need it to be an untyped tel
    // row with the context Home.
    xmlNodePtr homeRow = XmlCollectChildren(XmlFindChild(layout.GetNode(), "standard"), "property", nullptr, nullptr)[2];
    ContactProperty home(homeRow);
    xmltest::Doc data("<contact><tel context='home'>1</tel><tel type='fax' context='Home'>2</tel>"
                      "<TEL context='HOME' type=''>3</TEL><tel>4</tel><email context='Home'>5</email></contact>");
    std::vector<bool> matches;
    for (xmlNodePtr n = data.Root()->children; n; n = n->next)
        matches.push_back(home.Matches(n));
    // Name and context ignore letter case and an empty type equals none, so the first and third
    // match. The second has a type, the fourth lacks the context and the fifth has another name.
    EXPECT_EQ(matches, (std::vector<bool>{true, false, true, false, false}));
    XmlNodePtrList collected = home.CollectMatching(data.Root());
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(XmlGetNodeValue(collected[1]), "3");
    EXPECT_FALSE(home.IsGroup());
    // The row is part of the layout, which still owns it.
    home.Detach();

    // The definition's own kind first, then by name, type, context and value.
    xmltest::Doc def("<property name='tel' type='mobile'/>");
    ContactProperty mobile(def.Root());
    xmltest::Doc items("<c><tel type='fax'>b</tel><adr>x</adr><tel type='mobile'>B</tel><tel type='car'>a</tel>"
                       "<tel type='mobile'>a</tel><tel>z</tel></c>");
    std::vector<xmlNodePtr> nodes;
    for (xmlNodePtr n = items.Root()->children; n; n = n->next)
        nodes.push_back(n);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&mobile](xmlNodePtr a, xmlNodePtr b) { return mobile.CompareData(a, b) < 0; });
    std::string order;
    for (xmlNodePtr n : nodes)
        order += XmlGetAttrString(n, "type") + ":" + XmlGetNodeValue(n) + " ";
    // The two mobile numbers lead, with a before B because case is ignored. The other tel items
    // follow by type, the untyped one first. The adr item comes last, although its name sorts
    // before tel, since it is not of the definition's name.
    EXPECT_EQ(order, "mobile:a mobile:B :z car:a fax:b :x ");
    mobile.Detach();

    // The first argument is the preferred text. Two values that both equal it tie, and a single
    // one wins from either side. With no preference the order is alphabetical without regard to
    // case, so home comes before Work.
    EXPECT_EQ(ComparePreferred("Home", "home", "HOME"), 0);
    EXPECT_EQ(ComparePreferred("Home", "home", "Work"), -1);
    EXPECT_EQ(ComparePreferred("Home", "Work", "home"), 1);
    EXPECT_LT(ComparePreferred(nullptr, "home", "Work"), 0);
}

TEST(ContactProperty, MissingMembersAreReported)
{
    XmlErrorHandler errors;
    // The handler is a local object, so it must be taken out again before the test ends.
    SetXmlErrorFunc(&errors);
    ContactProperty property;
    EXPECT_EQ(property.GetName(), "");
    EXPECT_EQ(property.GetType(), "");
    property.SetAttr("context", "Home");
    EXPECT_EQ(property.GetContext(), "Home");
    SetXmlErrorFunc(nullptr);
    // Name and type were read before being set and each left one message, joined without a
    // separator. The context was set first, so reading it adds none.
    EXPECT_EQ(errors.GetText(), "Accessing uninitialized member NameAccessing uninitialized member Type");
}

// Defaults are parsed on several threads at once while other documents are parsed:
// nothing of the XML library's process-wide state is changed or torn down.
TEST(ContactMetaData, MergingOnSeveralThreadsAtOnce)
{
    const std::string book = testsupport::ReadFileText(GoldenPath());
    std::vector<std::thread> threads;
    // One counter for each thread. No lock is needed, as no two threads write the same element and
    // the counts are read only after the joins.
    std::vector<int> failures(3, 0);
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 200; ++i) {
                ContactMetaData metadata;
                ContactLayout layout;
                // Each round must yield the full 16 defaults and a layout with a column; anything
                // less counts as a failure instead of stopping the thread.
                if (metadata.GetProperties().size() != 16 || !XmlFindChild(layout.GetNode(), "column"))
                    ++failures[size_t(t)];
            }
        });
    // The third thread parses the reference book meanwhile, sharing its text with the main thread
    // for reading only.
    threads.emplace_back([&failures, &book] {
        for (int i = 0; i < 200; ++i) {
            xmltest::Doc doc(book);
            if (XmlCollectChildren(XmlFindChild(doc.Root(), "metadata"), "property", nullptr, nullptr).size() != 16)
                ++failures[2];
        }
    });
    // The threads use local variables of this test, so all must end before the counters are read
    // and the locals go. Destroying a thread that was not joined would also end the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0, 0}));
}

} // namespace
