/*
 * Exercises the address book manager through real files: most tests write a small XML book into a
 * fresh temporary directory, load it into a ZabMgr, and then look things up or change contacts.
 * Results are checked on two sides, in memory through the manager's own look-ups and counters, and
 * on disk by running xmllint over contact.xml, which sees only what has been saved. Changes by
 * another program are imitated by rewriting the file and moving its time ahead before
 * ReloadIfChanged. Message boxes and change notices are collected by recorders, which must be in
 * place before the call that raises them.
 */
#include "addressbook/store/ZabMgr.h"

#include "addressbook/store/ZabDateTime.h"
#include "base/AddressText.h"
#include "settings/XmlDoc.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "platform/CodePage.h"

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wx/thread.h>

namespace {

// The root carries version 19, the same version that a newly created book gets, and an empty
// layout. The contacts go in as raw XML, so a caller must escape special characters itself.
std::string Book(const std::string& contacts)
{
    return "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><metadata><layout/></metadata>" + contacts +
           "</addressbook>\n";
}

// The files of the directory whose names begin with the prefix.
std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, the same answer as a directory with
    // no matching file.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::string(entry->d_name).rfind(prefix, 0) == 0)
                names.push_back(entry->d_name);
        closedir(d);
    }
    return names;
}

// Moves the file's write time ahead, as a later write by another process would.
void TouchAhead(const std::string& path, int seconds)
{
    // utimensat takes the access time first and the write time second; both are set to the same
    // moment here.
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // The offset counts from now and not from the file's present time. A second call on the same
    // file therefore needs a larger number to move it clearly further, as with 2 and then 4
    // seconds in the reload test.
    times[0].tv_sec += seconds;
    times[1] = times[0];
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Records the notice codes in the order they arrive. It must be unsubscribed before it goes out of
// scope, because the fixture's manager outlives the locals of a test body.
struct Notices : Subscriber<ZabMgr> {
    void Notify(ZabMgr*, int code) override
    {
        codes.push_back(code);
        // Once false it stays false, so a single notice on another thread is enough to fail the
        // check at the end.
        onMainThread = onMainThread && wxThread::IsMain();
        if (reenter)
            reenter();
    }
    std::vector<int> codes;
    bool onMainThread = true;
    // Optional call back into the manager from inside Notify; left empty, it is skipped.
    std::function<void()> reenter;
};

// Each test gets a new fixture object, and so a manager with its counters at their start and a
// directory of its own. The manager is not loaded in SetUp, because some tests must first put a
// special file in place or pass other arguments to Load.
class ZabMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("zab");
        m_path = m_dir + "/contact.xml";
    }
    // Undoes what the test of unreadable books may leave behind if an ASSERT ends it early: a file
    // of mode 000 or a directory named contact.xml. On an ordinary file rmdir just fails and
    // removes nothing.
    void TearDown() override
    {
        chmod(m_path.c_str(), 0600);
        rmdir(m_path.c_str());
    }
    // Loads without folders or personas. Tests that need personas write the file and call Load
    // themselves.
    void LoadBook(const std::string& contacts)
    {
        xmltest::WriteFile(m_path, Book(contacts));
        m_mgr.Load(m_dir, nullptr, nullptr);
    }
    // Turns found nodes into the ids of their contacts, joined by spaces in list order, so an
    // expected text such as "a b" checks the order as well as the members.
    std::string Ids(const ZabNodeList& nodes)
    {
        std::string ids;
        for (xmlNodePtr node : nodes)
            ids += (ids.empty() ? "" : " ") + XmlGetAttrString(XmlFindAncestorOrSelfForTest(node), "id");
        return ids;
    }
    // A look-up may give a node below the contact, such as its email element, so this climbs until
    // it meets a contact. It returns null if there is none above the node.
    static xmlNodePtr XmlFindAncestorOrSelfForTest(xmlNodePtr node)
    {
        while (node && !XmlNameIs(node->name, "contact"))
            node = node->parent;
        return node;
    }
    // Evaluates the XPath count on the file and not on the manager's document, so a change that
    // has not been saved does not show. The answer is text and is compared with strings such as
    // "1".
    std::string Count(const std::string& expression)
    {
        xmltest::ProgramResult result =
            xmltest::RunProgram({"xmllint", "--xpath", "count(" + expression + ")", m_path});
        std::string count = result.output;
        // xmllint ends its output with a line break, which would make "1\n" differ from "1".
        while (!count.empty() && (count.back() == '\n' || count.back() == ' '))
            count.pop_back();
        return count;
    }

    std::string m_dir;
    std::string m_path;
    ZabMgr m_mgr;
};

// ---- loading ------------------------------------------------------------------------

TEST_F(ZabMgrTest, AnEmptyDirectoryGetsANewBookOnDisk)
{
    // No contact.xml exists yet, so Load itself has to create and write one.
    m_mgr.Load(m_dir, nullptr, nullptr);
    // With --noout xmllint prints only errors, so a status of 0 means the new file is well-formed.
    xmltest::ProgramResult lint = xmltest::RunProgram({"xmllint", "--noout", m_path});
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(Count("/addressbook[@version='19']"), "1");
    EXPECT_EQ(Count("/addressbook/metadata/property"), "16");
    EXPECT_EQ(Count("/addressbook/metadata/context[@name='Work' or @name='Home']"), "2");
    EXPECT_EQ(Count("/addressbook/metadata/layout/standard/property"), "4");
    EXPECT_EQ(Count("/addressbook/contact"), "0");
}

// The end tag of contact comes while fn is still open, which stops the parser. The manager must
// then keep the user's bytes in a copy before an empty book takes the original name.
TEST_F(ZabMgrTest, ABookThatDoesNotParseIsReportedCopiedAsideAndStartsEmpty)
{
    const std::string broken = "<addressbook version=\"19\"><contact id=\"a\"><fn>Ann</contact>";
    xmltest::WriteFile(m_path, broken);
    uitest::BoxRecorder boxes;
    m_mgr.Load(m_dir, nullptr, nullptr);

    // Two boxes in a fixed order: the parser's message, then the one that names the file.
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].title, "XML Processing Error");
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the path message.
    EXPECT_EQ(boxes.seen[1].text.rfind("Failed to load " + m_path, 0), 0u) << boxes.seen[1].text;
    std::vector<std::string> copies = FilesStartingWith(m_dir, "contact_");
    ASSERT_EQ(copies.size(), 1u);
    // The copy must equal the broken text byte for byte; it is the one place where the old
    // contents survive.
    EXPECT_EQ(xmltest::ReadFile(m_dir + "/" + copies[0]), broken);
    EXPECT_EQ(Count("/addressbook[@version='19']/metadata/layout"), "1");
    EXPECT_EQ(Count("//contact"), "0");
}

// A save killed before its rename leaves "contact.xml.tmp": the next load removes it
// and reads the book as it was.
TEST_F(ZabMgrTest, TheTemporaryFileOfAKilledSaveIsRemovedAtLoad)
{
    LoadBook("<contact id=\"a\"><fn>Ann</fn></contact>");
    xmltest::WriteFile(m_path + ".tmp", "<addressbook version=\"19\"><contact id=\"half");
    // A second manager reads the directory afresh, as the program would at its next start; the
    // first one has already loaded the book.
    ZabMgr again;
    again.Load(m_dir, nullptr, nullptr);
    EXPECT_FALSE(testsupport::FileExists(m_path + ".tmp"));
    EXPECT_EQ(Count("//contact[fn='Ann']"), "1");
}

// A book that exists but cannot be read is treated differently from one that does not parse: one
// box instead of two, no copy, and no new book. Saving is refused from then on, because a save
// would replace contacts the manager never saw.
TEST_F(ZabMgrTest, ABookThatCannotBeReadIsLeftAsItIs)
{
    struct Case {
        const char* what;
        bool directory;
    };
    std::vector<Case> cases = {{"a directory in the file's place", true}};
    // Permissions do not keep the superuser out.
    if (geteuid() != 0)
        cases.push_back({"a file of mode 000", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Book("<contact id=\"k\"><email>k@example.com</email></contact>");
        if (c.directory) {
            ASSERT_EQ(mkdir(m_path.c_str(), 0700), 0);
        } else {
            xmltest::WriteFile(m_path, bytes);
            ASSERT_EQ(chmod(m_path.c_str(), 0), 0);
        }
        uitest::BoxRecorder boxes;
        // A new manager for each case, so that the refusal to save left by one case cannot carry
        // over to the next.
        ZabMgr mgr;
        mgr.Load(m_dir, nullptr, nullptr);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].text.find("Failed to load"), std::string::npos);

        // Gives the manager a change worth saving, so that the false from Save is a refusal and
        // not a lack of anything to write.
        mgr.AddContact(ZContact().Detach());
        EXPECT_FALSE(mgr.Save());
        EXPECT_EQ(mgr.GetSaveCount(), 0u);
        EXPECT_TRUE(FilesStartingWith(m_dir, "contact_").empty());
        if (c.directory) {
            struct stat info;
            EXPECT_TRUE(stat(m_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
            rmdir(m_path.c_str());
        } else {
            // The mode must be restored before the bytes can be read back for the comparison.
            chmod(m_path.c_str(), 0600);
            EXPECT_EQ(xmltest::ReadFile(m_path), bytes);
            // The path is cleared at the end of either branch, since the next case puts something
            // else under the same name.
            unlink(m_path.c_str());
        }
    }
}

// ---- the e-mail index ------------------------------------------------------------------

TEST_F(ZabMgrTest, TheIndexFollowsTheSavedDocument)
{
    // The two contacts share one address in different letter case, and the first also has an empty
    // email element, which must not become a key of its own.
    LoadBook("<contact id=\"a\"><email>Ann@Example.com</email><email></email></contact>"
             "<contact id=\"b\"><email>ann@example.COM</email></contact>");
    // The look-up returns a pointer to a list of nodes, so the lock is held for as long as the
    // list is used.
    ZabMgr::Lock lock(m_mgr);
    const ZabNodeList* shared = m_mgr.LookupEmailIndex("\"Ann\" <ANN@example.com>");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Ids(*shared), "a b");
    // An empty text and an empty quoted name both give null, not a list and not the contact with
    // the empty email.
    EXPECT_EQ(m_mgr.LookupEmailIndex(""), nullptr);
    EXPECT_EQ(m_mgr.LookupEmailIndex("\"\""), nullptr);

    ZContact added;
    xmlNodePtr email = xmlNewChild(added.GetNode(), nullptr, BAD_CAST "email", BAD_CAST "new@example.com");
    ASSERT_NE(email, nullptr);
    m_mgr.AddContact(added.Detach());
    // Taken after AddContact, so the next checks show that a look-up of an unsaved address neither
    // finds it nor triggers a rebuild. Save then rebuilds exactly once, and the address is found.
    unsigned builds = m_mgr.GetIndexBuildCount();
    EXPECT_EQ(m_mgr.LookupEmailIndex("new@example.com"), nullptr);
    EXPECT_EQ(m_mgr.GetIndexBuildCount(), builds);
    ASSERT_TRUE(m_mgr.Save());
    EXPECT_NE(m_mgr.LookupEmailIndex("new@example.com"), nullptr);
    EXPECT_EQ(m_mgr.GetIndexBuildCount(), builds + 1);
}

// Whatever ExtractAddress makes of a stored text must lead back to the contact holding it, also
// for odd forms such as two dots in a row or a dot at the end.
TEST_F(ZabMgrTest, IndexKeysAgreeWithTheAddressesLookedUp)
{
    const char* stored[] = {"first.last+tag@sub.example.com", "o'neil@example.com", "x_y-z@example.org",
                            "\"Quoted Name\" <q@example.net>", "a..b@example.com", "trailing@example.com."};
    std::string contacts;
    for (size_t i = 0; i < std::size(stored); ++i) {
        xmlNodePtr text = xmlNewText(BAD_CAST stored[i]);
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, nullptr, text, 0, 0);
        contacts += "<contact id=\"c" + std::to_string(i) + "\"><email>" +
                    reinterpret_cast<const char*>(xmlBufferContent(buffer)) + "</email></contact>";
        xmlBufferFree(buffer);
        xmlFreeNode(text);
    }
    LoadBook(contacts);
    for (size_t i = 0; i < std::size(stored); ++i) {
        std::string address = ExtractAddress(stored[i]);
        EXPECT_EQ(m_mgr.FindContactIdForAddress("Someone <" + address + ">"), "c" + std::to_string(i)) << stored[i];
    }
}

// ---- look-ups ----------------------------------------------------------------------------

TEST_F(ZabMgrTest, AnAddressIsFoundItselfElseByItsDomains)
{
    // The first contact also lies under mail.example.org, which the second one covers, so it shows
    // that an exact hit leaves the domain contact out.
    LoadBook("<contact id=\"exact\"><email>a@x.mail.example.org</email></contact>"
             "<contact id=\"dom\" type=\"route\"><email>mail.example.org</email></contact>"
             "<contact id=\"tld\" type=\"route\"><email>test</email></contact>"
             "<contact id=\"at\" type=\"route\"><email>@example.net</email></contact>");
    struct Case {
        const char* text;
        const char* ids;
        bool byDomain;
    } cases[] = {
        {"a@x.mail.example.org", "exact", false},
        {"b@x.mail.example.org", "dom", true},
        {"Bee <b@mail.example.org>", "dom", true},
        {"c@deep.sub.test", "tld", true},
        {"c@example.org", "", false},
        {"c@testing.invalid", "", false},
        {"mail.example.org", "dom", false},
    };
    ZabMgr::Lock lock(m_mgr);
    for (const Case& c : cases) {
        ZabNodeList nodes;
        // Starts as the opposite of the expected value, so a call that leaves the flag alone
        // fails. The flag is compared only where something is found.
        bool byDomain = !c.byDomain;
        m_mgr.FindAddress(c.text, nodes, &byDomain);
        EXPECT_EQ(Ids(nodes), c.ids) << c.text;
        if (*c.ids) {
            EXPECT_EQ(byDomain, c.byDomain) << c.text;
        }
    }
}

// A full match on a name ends the search, so "Ann" gives the contact Ann and not Ann Smith.
// "Smith" matches no full name and is then found as a word, with one record for each of the two
// addresses. "Anna" is only part of Annabel and gives nothing, and neither does "ann" in the wrong
// case.
TEST_F(ZabMgrTest, NamesAreFoundExactlyThenAsWholeWords)
{
    LoadBook("<contact id=\"smith\"><fn>Ann Smith</fn>"
             "<email context=\"Work\">ann@work.example</email><email context=\"Home\">ann@home.example</email>"
             "</contact>"
             "<contact id=\"ann\"><fn>Ann</fn><email>ann2@example.com</email></contact>"
             "<contact id=\"lee\"><fn>Annabel Lee</fn><nickname>Bel</nickname><email>bel@example.com</email></contact>"
             "<contact id=\"oneil\"><fn>O'Neil</fn><email>oneil@example.com</email></contact>"
             "<contact id=\"bjork\"><fn>Bj\xC3\xB6rk</fn><email>bjork@example.com</email></contact>");
    struct Case {
        const char* text;
        // A context after the slash picks the address of that context, while the star puts both
        // addresses into one record, joined by a comma. Records are separated by "|" here, which
        // keeps these two outcomes apart.
        const char* records; // "id:actualemail" per record
    } cases[] = {
        {"Ann", "ann:Ann <ann2@example.com>"},
        {"Smith", "smith:Ann Smith <ann@work.example>|smith:Ann Smith <ann@home.example>"},
        {"Anna", ""},
        {"ann", ""},
        {"Ann Smith/Work", "smith:Ann Smith <ann@work.example>"},
        {"Smith/Home", "smith:Ann Smith <ann@home.example>"},
        {"Ann Smith/*", "smith:Ann Smith <ann@work.example>, Ann Smith <ann@home.example>"},
        {"Bel", "lee:Annabel Lee <bel@example.com>"},
        {"O'Neil", "oneil:O'Neil <oneil@example.com>"},
    };
    // The book's name in the program's text, in the ANSI page whichever it is.
    const std::string bjork = "bjork:" + platform::Utf8ToAnsi("Bj\xC3\xB6rk") + " <bjork@example.com>";
    for (const Case& c : cases) {
        ContactRouteInfoList records;
        bool found = m_mgr.LookupName(c.text, records);
        std::string text;
        for (const ContactRouteInfo& record : records)
            text += (text.empty() ? "" : "|") + record.id + ":" + record.actualemail;
        EXPECT_EQ(text, c.records) << c.text;
        // The return value must agree with the list: true exactly when there are records.
        EXPECT_EQ(found, *c.records != 0) << c.text;
    }
    ContactRouteInfoList records;
    // "Bj" finds Björk although it is only the beginning of the name, unlike "Anna" for Annabel;
    // here a letter outside ASCII follows it.
    EXPECT_TRUE(m_mgr.LookupName("Bj", records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id + ":" + records[0].actualemail, bjork);
}

TEST_F(ZabMgrTest, NamesFollowTheBooksChanges)
{
    LoadBook("<contact id=\"ann\"><fn>Ann Lee</fn><email>ann@example.com</email></contact>"
             "<contact id=\"bo\"><fn>Bo</fn><nickname>Bobby</nickname><email>bo@example.com</email></contact>");
    // Starts with an empty list on each call, so every answer reflects the book at that moment.
    auto ids = [&](const char* name) {
        ContactRouteInfoList records;
        m_mgr.LookupName(name, records);
        std::string text;
        for (const ContactRouteInfo& record : records)
            text += (text.empty() ? "" : " ") + record.id;
        return text;
    };
    EXPECT_EQ(ids("Lee"), "ann");
    EXPECT_EQ(ids("Bobby"), "bo");
    {
        ZabMgr::Lock lock(m_mgr);
        // This is the node in the book itself, not a copy, so the change of name alters the
        // document directly. The lock covers both the edit and the save.
        ZContact ann(m_mgr.FindContactNode("ann"));
        ann.SetFullName("Ann Park");
        // Lets go of the node before the wrapper ends; it still belongs to the book.
        ann.Detach();
        ASSERT_TRUE(m_mgr.Save());
    }
    // After the save the old surname is gone from the name look-up and the new name is there.
    EXPECT_EQ(ids("Lee"), "");
    EXPECT_EQ(ids("Ann Park"), "ann");
    // No call to Save follows: DeleteContact brings the names up to date by itself.
    m_mgr.DeleteContact("bo");
    EXPECT_EQ(ids("Bobby"), "");
    // Written by another process: the names of the file taken up.
    xmltest::WriteFile(m_path, Book("<contact id=\"cy\"><fn>Cy</fn><email>cy@example.com</email></contact>"));
    // The rewrite may fall so close to the manager's own save that the times look alike; two
    // seconds ahead makes the change visible.
    TouchAhead(m_path, 2);
    ASSERT_TRUE(m_mgr.ReloadIfChanged());
    EXPECT_EQ(ids("Cy"), "cy");
    EXPECT_EQ(ids("Park"), "");
}

TEST_F(ZabMgrTest, SharedAddressesAreNotSingleAndImagesFollowTheSenderOrAList)
{
    LoadBook("<contact id=\"one\"><fn>One</fn><email>shared@example.com</email></contact>"
             "<contact id=\"two\"><fn>Two</fn><email>shared@example.com</email></contact>"
             "<contact id=\"sender\"><email>sender@example.com</email></contact>"
             "<contact id=\"list\" type=\"inboundmailinglist\" imagedownload=\"true\">"
             "<email>list@example.com</email></contact>"
             "<contact id=\"pics\" imagedownload=\"true\"><email>pics@example.com</email></contact>");
    ContactRouteInfoList records;
    // Two contacts share the address, so there is no single answer, yet the list is still filled
    // with both.
    EXPECT_FALSE(m_mgr.ResolveSingle("shared@example.com", &records));
    EXPECT_EQ(records.size(), 2u);
    // The list is optional; null asks only whether there is exactly one match. A name works as
    // well as an address.
    EXPECT_TRUE(m_mgr.ResolveSingle("pics@example.com", nullptr));
    EXPECT_TRUE(m_mgr.ResolveSingle("Two", nullptr));

    // The first row is allowed because of the list among the other addresses, although the
    // sender's own contact lacks the permission; the answer still names the sender, who is in the
    // book. A stranger is allowed only through a mailing list, and then the list's address is
    // given. The last row shows that the permission of an ordinary contact among the others does
    // not help a stranger.
    struct Case {
        const char* sender;
        const char* others;
        bool allowed;
        int type;
        const char* answered;
    } cases[] = {
        {"sender@example.com", "x@example.com, list@example.com", true, 0, "sender@example.com"},
        {"Pics <pics@example.com>", "", true, 0, "Pics <pics@example.com>"},
        {"sender@example.com", "x@example.com", false, 0, "sender@example.com"},
        {"stranger@example.org", "list@example.com", true, 1, "list@example.com"},
        {"stranger@example.org", "pics@example.com", false, 4, ""},
    };
    for (const Case& c : cases) {
        // A value that no case expects, so a call that does not set the type is noticed.
        int type = -1;
        std::string answered;
        EXPECT_EQ(m_mgr.IsImageDownloadAllowed(c.sender, c.others, type, answered), c.allowed) << c.sender;
        EXPECT_EQ(type, c.type) << c.sender;
        EXPECT_EQ(answered, c.answered) << c.sender;
    }
}

// Four addresses meet four kinds of contact, and only the one without a name takes the name from
// the mail. The persona stays unnamed, the named contact keeps "Kept", and the domain contact must
// not be named after one of its senders. The whole list costs one save.
TEST_F(ZabMgrTest, LearningNamesNamesUnnamedContactsAndSavesOnce)
{
    LoadBook("<contact id=\"plain\"><email>plain@example.com</email></contact>"
             "<contact id=\"me\" persona=\"true\"><email>me@example.com</email></contact>"
             "<contact id=\"named\"><fn>Kept</fn><email>named@example.com</email></contact>"
             "<contact id=\"dom\" type=\"route\"><email>example.org</email></contact>");
    ContactRouteInfoList records;
    m_mgr.LookupAddressesLearningNames("\"Plain Person\" <plain@example.com>, Me <me@example.com>, "
                                       "Other <named@example.com>, Domain <x@example.org>",
                                       records);
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(m_mgr.GetSaveCount(), 1u);
    EXPECT_EQ(Count("//contact[@id='plain']/fn[.='Plain Person']"), "1");
    EXPECT_EQ(Count("//contact[@id='me']/fn"), "0");
    EXPECT_EQ(Count("//contact[@id='named']/fn[.='Kept']"), "1");
    EXPECT_EQ(Count("//contact[@id='dom']/fn"), "0");
    // Every record but the domain's came straight from its element.
    EXPECT_EQ(records[3].actualemail, "Domain <x@example.org>");
}

TEST_F(ZabMgrTest, MemberPersonasComeFromExactAddresses)
{
    // Knows the ids 1 and 2 and gives null for others, so the contact with id 9 points to a
    // persona that does not exist.
    struct Personas : NullPersonaMgr {
        IPersonaInfo* GetPersona(const std::string& id) override
        {
            struct Info : IPersonaInfo {
                std::string email;
                std::string GetId() override { return "1"; }
                std::string GetName() override { return "P"; }
                std::string GetEmail() override { return email; }
                ZoneInfoList GetFolders() override { return ZoneInfoList(); }
                IZoneInfo* GetDefaultFolder() override { return nullptr; }
            };
            if (id != "1" && id != "2")
                return nullptr;
            Info* info = new Info;
            info->email = id == "1" ? "me@example.com" : "work@example.com";
            return info;
        }
    } personas;
    // The second and fourth contacts differ only in the case of the address and have the same
    // persona.
    xmltest::WriteFile(m_path, Book("<contact mempersonauid=\"1\"><email>a@example.com</email></contact>"
                                    "<contact mempersonauid=\"2\"><email>b@example.com</email></contact>"
                                    "<contact mempersonauid=\"9\"><email>c@example.com</email></contact>"
                                    "<contact mempersonauid=\"2\"><email>B@example.com</email></contact>"));
    m_mgr.Load(m_dir, nullptr, &personas);
    EXPECT_EQ(m_mgr.GetMemberPersonaEmails("A <a@example.com>, b@example.com, c@example.com"),
              "me@example.com, work@example.com");
    // Letter case counts here, unlike in the e-mail index, so this finds no persona.
    EXPECT_EQ(m_mgr.GetMemberPersonaEmails("A@EXAMPLE.COM"), "");
    EXPECT_EQ(m_mgr.GetMemPersonas("b@example.com"), "work@example.com");
}

// ---- contact operations and notices -----------------------------------------------------

TEST_F(ZabMgrTest, ContactOperationsSaveAndTellAsTheyPromise)
{
    LoadBook("<contact id=\"a\"><email>a@example.com</email><folder>0000000A</folder></contact>"
             "<contact id=\"b\"><email>b@example.com</email><folder default=\"true\">0000000A</folder>"
             "<folder>0000000B</folder></contact>");
    Notices notices;
    m_mgr.Subscribe(&notices);

    // FindContactById gives a copy, so changing its id and adding it makes another contact and
    // leaves "a" as it was.
    xmlNodePtr copy = m_mgr.FindContactById("a");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(m_mgr.FindContactById(""), nullptr);
    XmlSetAttrString(copy, "id", "stale");
    m_mgr.AddContact(copy);
    // AddContact replaces the id that came with the node by a new one of 36 characters. The node
    // is still read through the same pointer afterwards.
    std::string newId = XmlGetAttrString(copy, "id");
    EXPECT_EQ(newId.size(), 36u);
    EXPECT_EQ(XmlGetAttrString(copy, "createdate"), XmlGetAttrString(copy, "moddate"));
    // AddContact leaves the saving to its caller.
    EXPECT_EQ(m_mgr.GetSaveCount(), 0u);

    // Deleting unknown ids still saves, once for the whole list and not once for each id.
    m_mgr.DeleteContacts({"nobody", "nothing"});
    EXPECT_EQ(m_mgr.GetSaveCount(), 1u);

    unsigned saves = m_mgr.GetSaveCount();
    m_mgr.RemoveFolderReferences("0000000C");
    // No contact refers to this folder, so the file is not written.
    EXPECT_EQ(m_mgr.GetSaveCount(), saves);
    // Through the interface the folder manager calls when a folder is deleted.
    ZabMgrInterface* asFolderManagerSeesIt = &m_mgr;
    asFolderManagerSeesIt->RemoveFolderReferences("0000000A");
    EXPECT_EQ(m_mgr.GetSaveCount(), saves + 1);
    // The folder was referred to by "a", its copy and "b"; one save covers them all, and the other
    // folder of "b" remains.
    EXPECT_EQ(Count("//folder[.='0000000A']"), "0");
    EXPECT_EQ(Count("//contact[@id='b']/folder[.='0000000B']"), "1");

    m_mgr.DeleteContact(newId);
    // Three removals are told although just one contact was really deleted, so the notices do not
    // count deleted contacts.
    EXPECT_EQ(notices.codes, (std::vector<int>{ZabAdded, ZabRemoved, ZabRemoved, ZabRemoved}));
    m_mgr.Unsubscribe(&notices);
}

TEST_F(ZabMgrTest, AChangeOnAWorkerThreadIsToldOnTheUiThreadOnly)
{
    LoadBook("<contact id=\"a\"><email>a@example.com</email></contact>");
    Notices notices;
    int reentered = 0;
    notices.reenter = [&] {
        ContactRouteInfoList records;
        reentered += m_mgr.LookupAddresses("w@example.com", records) ? 1 : 0;
    };
    m_mgr.Subscribe(&notices);
    std::vector<int> functionCodes;
    // The address of the vector serves as the key of this subscription, and the same address ends
    // it below.
    m_mgr.SubscribeChanges(&functionCodes, [&](int code) { functionCodes.push_back(code); });

    std::thread worker([this] {
        bool isNew = false;
        m_mgr.AddContactForAddress("w@example.com", "", "routing", false, false, isNew);
        m_mgr.DeleteContact("a");
    });
    worker.join();
    // The worker is done, but the event loop has not run since, so nothing may have been told yet.
    EXPECT_TRUE(notices.codes.empty());
    // Running the event loop on this thread delivers the waiting notices, in the order of the
    // changes.
    EXPECT_TRUE(uitest::PumpUntil([&] { return notices.codes.size() == 2; }));
    EXPECT_EQ(notices.codes, (std::vector<int>{ZabAdded, ZabRemoved}));
    EXPECT_EQ(functionCodes, notices.codes);
    EXPECT_TRUE(notices.onMainThread);
    EXPECT_EQ(reentered, 2);
    m_mgr.Unsubscribe(&notices);
    m_mgr.Unsubscribe(&functionCodes);
}

TEST_F(ZabMgrTest, AFileChangedElsewhereIsTakenUpOnceAndABrokenOneIsKeptAside)
{
    LoadBook("<contact id=\"a\"><email>a@example.com</email></contact>");
    Notices notices;
    m_mgr.Subscribe(&notices);

    // Replaces the book behind the manager's back with one that shares no contact with it.
    xmltest::WriteFile(m_path, Book("<contact id=\"b\"><email>b@example.com</email></contact>"));
    TouchAhead(m_path, 2);
    EXPECT_TRUE(m_mgr.ReloadIfChanged());
    // The first call took up the new file, so the second finds nothing new and sends no second
    // notice.
    EXPECT_FALSE(m_mgr.ReloadIfChanged());
    EXPECT_EQ(notices.codes, std::vector<int>{ZabReplaced});
    EXPECT_EQ(m_mgr.FindContactIdForAddress("b@example.com"), "b");
    EXPECT_EQ(m_mgr.FindContactIdForAddress("a@example.com"), "");

    const std::string broken = "<addressbook><contact id=\"c\">";
    xmltest::WriteFile(m_path, broken);
    // Further ahead than the 2 seconds used before, so the time differs from the one already taken
    // up.
    TouchAhead(m_path, 4);
    {
        uitest::BoxRecorder boxes;
        EXPECT_FALSE(m_mgr.ReloadIfChanged());
        // The broken file is reported once; asking again about the same file stays quiet.
        EXPECT_FALSE(m_mgr.ReloadIfChanged());
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text.rfind(m_path + " was modified by another program.", 0), 0u);
    }
    EXPECT_EQ(notices.codes, std::vector<int>{ZabReplaced});
    // The last good book stays in use while the file on disk is broken.
    EXPECT_EQ(m_mgr.FindContactIdForAddress("b@example.com"), "b");
    // Copied aside at once, and not again before the save.
    std::vector<std::string> copies = FilesStartingWith(m_dir, "contact_");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(xmltest::ReadFile(m_dir + "/" + copies[0]), broken);
    // The save puts the good book back over the broken file, and the earlier copy is enough.
    ASSERT_TRUE(m_mgr.Save());
    EXPECT_EQ(FilesStartingWith(m_dir, "contact_").size(), 1u);
    EXPECT_EQ(Count("//contact[@id='b']"), "1");
    m_mgr.Unsubscribe(&notices);
}

// Where a text has both separators the slash decides: "Ann\\Home/x" keeps the backslash in the
// name. Without a separator both outputs must stay untouched, which the "-" placeholders show.
TEST(ZabHelpers, SplittingJoiningAndSumming)
{
    struct Case {
        const char* text;
        bool split;
        const char* name;
        const char* context;
    } cases[] = {
        {"Ann/Work", true, "Ann", "Work"},
        {"Ann\\Home/x", true, "Ann\\Home", "x"},
        {"Ann\\Home", true, "Ann", "Home"},
        {"Ann", false, "-", "-"},
    };
    for (const Case& c : cases) {
        std::string name = "-", context = "-";
        EXPECT_EQ(SplitContext(c.text, name, context), c.split) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(context, c.context) << c.text;
    }
    EXPECT_EQ(JoinStringList({"a", "b", "c"}), "a, b, c");
    EXPECT_EQ(SumChars("ab"), 97 + 98);
    // The characters are summed as signed values: 0xE9 is 233, and 233 - 256 is -23.
    EXPECT_EQ(SumChars("\xE9"), -23);
    bool whole = false;
    // Case is ignored and the hyphen bounds a word, so "ann" is found in Mary-Ann. The flag tells
    // whether the word is the whole text, which holds only for the last pair.
    EXPECT_TRUE(IsWordOf("Mary-Ann Lee", "ann", &whole));
    EXPECT_FALSE(whole);
    EXPECT_FALSE(IsWordOf("Annabel", "Ann"));
    EXPECT_TRUE(IsWordOf("Ann", "ANN", &whole));
    EXPECT_TRUE(whole);
}

} // namespace
