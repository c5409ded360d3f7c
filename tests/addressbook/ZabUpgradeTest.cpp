// The upgrade of older books: fixture books of several versions run through
// ZabMgr::Upgrade over real folders and personas, the saved file compared as XML
// (contact ids, which are new, written as "ID").
#include "addressbook/store/ZabMgr.h"

#include "tests/addressbook/BookWindowsFixture.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <regex>

using namespace bookwindows;

namespace {

class MatchingPersonas : public TestPersonas {
public:
    // Builds the address from the persona's name and collects all matches instead of stopping at
    // the first, so a name held by two personas gives two results.
    void FindPersonas(const std::string& address, PersonaInfoList& list) override
    {
        for (const auto& [id, name] : personas)
            if (address == name + "@example.org")
                list.push_back(Ptr<IPersonaInfo>(new TestPersona(id, name)));
    }
};

// Keeps the folders, personas and book of one test together. A test calls Load, then Upgrade, and
// reads the result back from the file; Load does not run the upgrade.
class ZabUpgradeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Folder names are found through the folder tree.
        m_oldBlock = GetIniXmlBlock("FolderTree");
        // The folder tree root is shared by the whole process, so the earlier one is remembered
        // and TearDown puts it back.
        m_previousRoot = SetFolderTreeRoot(&m_root);
        family = zones.Add("Family");
        work = zones.Add("Work");
        // The ids are hexadecimal text, the form the upgraded book stores in its folder elements,
        // while the tree wants numbers.
        for (const std::string& id : {family, work})
            m_root.AddFolder(FolderId(std::stoul(id, nullptr, 16)));
        personas.personas = {{"P1", "me"}, {"P2", "other"}, {"P3", "other"}};
        m_dir = testsupport::MakeTempDir("upgrade");
    }
    void TearDown() override
    {
        SetFolderTreeRoot(m_previousRoot);
        // If there was no block before, an empty one is written in its place.
        SetIniXmlBlock("FolderTree", m_oldBlock ? *m_oldBlock : std::string());
    }
    void Load(const std::string& text)
    {
        xmltest::WriteFile(m_dir + "/contact.xml", "<?xml version=\"1.0\"?>\n" + text + "\n");
        // Unlike the tests of plain loading, this passes folders and personas, which the upgrade
        // needs to turn names and addresses into ids.
        book.Load(m_dir, &zones, &personas);
    }
    // The saved book without blank text, new ids as "ID".
    std::string Saved()
    {
        xmltest::Doc doc(xmltest::ReadFile(m_dir + "/contact.xml"));
        // Only ids of 36 lower-case hexadecimal digits and dashes are replaced. Ids given in a
        // fixture, such as "kept" or "c1", stay, so the comparison also shows that they were not
        // renewed.
        return std::regex_replace(xmltest::Dump(doc.Root()), std::regex("id=\"[0-9a-f-]{36}\""), "id=\"ID\"");
    }
    // The copies of the book made beside it.
    std::vector<std::string> Backups()
    {
        std::vector<std::string> names;
        // Only names with a full date and time are counted, such as
        // contact_2003-01-02_03-04-05.xml; contact.xml itself does not match.
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* entry = readdir(d))
                if (std::regex_match(entry->d_name, std::regex("contact_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.xml")))
                    names.push_back(entry->d_name);
            closedir(d);
        }
        return names;
    }

    FolderZones zones;
    FolderTree m_root;
    FolderTree* m_previousRoot = nullptr;
    std::optional<std::string> m_oldBlock;
    MatchingPersonas personas;
    std::string family, work;
    std::string m_dir;
    // Declared last and so destroyed first, while the folders and personas given to Load still
    // exist.
    ZabMgr book;
};

TEST_F(ZabUpgradeTest, AnUnversionedBookRunsEveryStep)
{
    // Without a version every step applies, so this book holds something for each: the old root
    // name, a second layout outside the metadata, definitions and elements with the x- prefix,
    // flags in place of contact types, a folder named "Gone" that does not exist, and contacts
    // without ids.
    const std::string old =
        "<contacts>"
        "<layout><standard showstandard=\"true\"/></layout>"
        "<metadata>"
        "<property name=\"tel\" type=\"string\" subtype=\"fax\" displayname=\"Fax\"/>"
        "<property name=\"x-pager2\" displayname=\"Pager 2\" subtype=\"string:20\"/>"
        "<property name=\"x-unused\" displayname=\"Unused\"/>"
        "<context name=\"Work\"/>"
        "<layout><standard showstandard=\"true\"/><column namecolwidth=\"70\" valuecolwidth=\"100\"/></layout>"
        "</metadata>"
        "<contact inboundmailinglist=\"true\" note=\"\"><fn>List</fn><email>list@example.org</email><nickname/>"
        "</contact>"
        "<contact><email>example.net</email></contact>"
        "<contact mrupersona=\"me@example.org\" mru=\"2003-01-02T03:04:05.0\"><fn>Pat</fn>"
        "<email formatttype=\"custom\" comment=\"P\" junkdetect=\"true\">pat@example.com</email>"
        "<x-pager2>123</x-pager2><zone>Family</zone><zone>Gone</zone></contact>"
        "<contact id=\"kept\" outboundaddresslist=\"true\"><fn>Out</fn>"
        "<outboundaddresslist>a@example.org</outboundaddresslist></contact>"
        "</contacts>";
    Load(old);
    EXPECT_TRUE(book.Upgrade());
    const std::string expected =
        "<addressbook version=\"19\">"
        "<metadata>"
        "<property name=\"tel\" displayname=\"Fax\" datatype=\"string\" type=\"fax\"/>"
        "<property name=\"pager2\" displayname=\"Pager 2\" datatype=\"string:20\" userdefined=\"true\"/>"
        "<context name=\"Work\"/>"
        "<layout><standard showstandard=\"true\"/><column namecolwidth=\"70\" valuecolwidth=\"214\"/></layout>"
        "<property name=\"email\" displayname=\"Email\"/>"
        "<property name=\"tel\" type=\"mobile\" displayname=\"Mobile\"/>"
        "<property name=\"tel\" type=\"pager\" displayname=\"Pager\"/>"
        "<property name=\"tel\" type=\"tty\" displayname=\"TTY\"/>"
        "<property name=\"adr\" displayname=\"Address\" datatype=\"string:40,3\"/>"
        "<property name=\"bday\" displayname=\"Birthdate\"/>"
        "<property name=\"category\" displayname=\"Category\"/>"
        "<property name=\"im\" displayname=\"IM\"/>"
        "<property name=\"org\" displayname=\"Organization\"/>"
        "<property name=\"role\" displayname=\"Role\"/>"
        "<property name=\"tag\" displayname=\"\"/>"
        "<property name=\"title\" displayname=\"Title\"/>"
        "<property name=\"url\" displayname=\"URL\"/>"
        "<property name=\"nickname\" displayname=\"Nickname\"/>"
        "<context name=\"Home\"/>"
        // The metadata learns the data the contacts hold, lists' members included.
        "<property name=\"outboundaddresslist\" displayname=\"Outboundaddresslist\" datatype=\"string\" "
        "userdefined=\"true\"/>"
        "</metadata>"
        "<contact note=\"\" id=\"ID\" type=\"inboundmailinglist\"><fn>List</fn><email>list@example.org</email></contact>"
        "<contact id=\"ID\" type=\"route\"><email>example.net</email></contact>"
        "<contact id=\"ID\" junkdetect=\"true\" mempersonauid=\"P1\" mru=\"2003-01-02T03:04:05.0\"><fn>Pat</fn>"
        "<email comment=\"P\" junkdetect=\"true\" mempersonauid=\"P1\" mru=\"2003-01-02T03:04:05.0\" "
        "formattype=\"custom\">pat@example.com</email>"
        "<pager2>123</pager2><folder>" + family + "</folder><folder>00000000</folder></contact>"
        "<contact id=\"kept\" type=\"outboundmailinglist\"><fn>Out</fn>"
        "<outboundaddresslist>a@example.org</outboundaddresslist></contact>"
        "</addressbook>";
    EXPECT_EQ(Saved(), expected);
    // One copy for the whole upgrade, however many steps run.
    ASSERT_EQ(Backups().size(), 1u);
    // The old element name shows that the copy was taken before any step changed the book.
    EXPECT_NE(xmltest::ReadFile(m_dir + "/" + Backups().front()).find("x-pager2"), std::string::npos);
    // The index knows the book as it is now.
    EXPECT_EQ(book.FindContactIdForAddress("pat@example.com").size(), 36u);
}

TEST_F(ZabUpgradeTest, AVersion18BookOnlyNamesItsFoldersByTheirIds)
{
    // The three folder elements cover the three outcomes: a known id is kept, the unknown 000000FF
    // becomes 00000000, and the name Family becomes its id.
    Load("<addressbook version=\"18\"><metadata><layout><standard/><column/></layout></metadata>"
         "<contact id=\"c1\" type=\"domain\"><email formatttype=\"name\">a@example.org</email>"
         "<folder>" + work + "</folder><folder>000000FF</folder><folder>Family</folder></contact>"
         "</addressbook>");
    EXPECT_TRUE(book.Upgrade());
    // The type "domain" and the attribute formatttype, which the upgrade of older books changes,
    // stay here: a book of version 18 no longer passes through those steps.
    EXPECT_EQ(Saved(), "<addressbook version=\"19\"><metadata><layout><standard/><column/></layout></metadata>"
                       "<contact id=\"c1\" type=\"domain\"><email formatttype=\"name\">a@example.org</email>"
                       "<folder>" + work + "</folder><folder>00000000</folder><folder>" + family +
                           "</folder></contact></addressbook>");
}

TEST_F(ZabUpgradeTest, AVersion16BookRoutesItsDomainContacts)
{
    // The first contact has the old type for domains. The second has only a name and an address
    // and must not be turned into a route.
    Load("<addressbook version=\"16\"><metadata><layout><standard/><column/></layout></metadata>"
         "<contact id=\"c1\" type=\"domain\"><email>example.com</email></contact>"
         "<contact id=\"c2\"><fn>Only routes</fn><email>b@example.org</email></contact>"
         "</addressbook>");
    EXPECT_TRUE(book.Upgrade());
    EXPECT_EQ(Saved(), "<addressbook version=\"19\"><metadata><layout><standard/><column/></layout></metadata>"
                       "<contact id=\"c1\" type=\"route\"><email>example.com</email></contact>"
                       "<contact id=\"c2\"><fn>Only routes</fn><email>b@example.org</email></contact>"
                       "</addressbook>");
}

TEST_F(ZabUpgradeTest, AVersion2BookKeepsTheFirstOfEachDefinition)
{
    // Definitions count as the same if name and type agree, without regard to letter case. "PAGER"
    // thus repeats "pager", while the pager of type work is a definition of its own.
    Load("<addressbook version=\"2\"><metadata>"
         "<property name=\"pager\" displayname=\"One\"/><property name=\"PAGER\" displayname=\"Two\"/>"
         "<property name=\"pager\" subtype=\"work\" displayname=\"Three\"/>"
         "<context name=\"Work\"/><context name=\"work\"/><context name=\"Home\"/>"
         "<layout><standard/><column/></layout></metadata>"
         "<contact id=\"c1\"><fn>A</fn><pager>1</pager></contact></addressbook>");
    EXPECT_TRUE(book.Upgrade());
    // The upgrade also adds standard definitions to the metadata, so this test looks for certain
    // entries instead of comparing the whole file.
    xmltest::Doc saved(xmltest::ReadFile(m_dir + "/contact.xml"));
    std::vector<std::string> kept;
    // Each definition becomes name/type/displayname, with an empty part for a missing attribute:
    // the first pager is "pager//One" and the context Work is "Work//".
    for (xmlNodePtr child = saved.Find("metadata")->children; child; child = child->next)
        if (XmlNameIs(child->name, "property") || XmlNameIs(child->name, "context"))
            kept.push_back(XmlGetAttrString(child, "name") + "/" + XmlGetAttrString(child, "type") + "/" +
                           XmlGetAttrString(child, "displayname"));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "pager//One"), 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "PAGER//Two"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "pager/work/Three"), 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "Work//"), 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "work//"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "Home//"), 1);
}

TEST_F(ZabUpgradeTest, AVersion5BookKeepsThePersonaItRemembered)
{
    // Here the persona is remembered in two ways: as an address on the contact, for the first two,
    // and as an id on the email, for the third.
    Load("<addressbook version=\"5\"><metadata><layout><standard/><column/></layout></metadata>"
         "<contact id=\"c1\" mrupersona=\"me@example.org\"><fn>A</fn><email>a@example.org</email>"
         "<email>a2@example.org</email></contact>"
         "<contact id=\"c2\" mrupersona=\"other@example.org\"><fn>B</fn><email>b@example.org</email></contact>"
         "<contact id=\"c3\"><fn>C</fn><email mrupersonaid=\"P2\" mrufromaddress=\"x\">c@example.org</email>"
         "</contact></addressbook>");
    EXPECT_TRUE(book.Upgrade());
    // The address of c1 belongs to P1 alone, so the contact and both its emails get that id. For
    // c3 the id moves the other way, from the email up to the contact, and mrufromaddress
    // disappears. The column had no value width and gets 214.
    EXPECT_EQ(Saved(),
              "<addressbook version=\"19\"><metadata><layout><standard/><column valuecolwidth=\"214\"/></layout>"
              "</metadata><contact id=\"c1\" mempersonauid=\"P1\"><fn>A</fn><email mempersonauid=\"P1\">a@example.org</email>"
              "<email mempersonauid=\"P1\">a2@example.org</email></contact>"
              // Two personas answer to that address: none is remembered, and what is left
              // only routes mail.
              "<contact id=\"c2\" type=\"route\"><fn>B</fn><email>b@example.org</email></contact>"
              "<contact id=\"c3\" mempersonauid=\"P2\"><fn>C</fn><email mempersonaid=\"P2\">c@example.org</email>"
              "</contact></addressbook>");
}

// The book holds a misspelled attribute and a folder given by name, both of which an upgrade of an
// older book would alter. With version 19 they must stay, along with every byte of the file.
TEST_F(ZabUpgradeTest, ACurrentBookIsOnlyIndexed)
{
    const std::string text = "<addressbook version=\"19\"><metadata><layout><standard/><column/></layout></metadata>"
                             "<contact id=\"c1\"><email formatttype=\"x\">a@example.org</email>"
                             "<folder>Family</folder></contact></addressbook>";
    Load(text);
    const std::string before = xmltest::ReadFile(m_dir + "/contact.xml");
    // Both counters are read after Load, so that only the work of Upgrade is measured.
    const unsigned saves = book.GetSaveCount();
    const unsigned builds = book.GetIndexBuildCount();
    EXPECT_FALSE(book.Upgrade());
    EXPECT_EQ(xmltest::ReadFile(m_dir + "/contact.xml"), before);
    EXPECT_EQ(book.GetSaveCount(), saves);
    // Even with nothing to convert, Upgrade builds the index again; it does so without a save or a
    // copy.
    EXPECT_GT(book.GetIndexBuildCount(), builds);
    EXPECT_TRUE(Backups().empty());
    // A later version is left as it is too.
    Load("<addressbook version=\"20\"><metadata><layout><standard/><column/></layout></metadata></addressbook>");
    // False means that nothing was upgraded, and it is the answer for a newer book as well as for
    // a current one.
    EXPECT_FALSE(book.Upgrade());
}

} // namespace
