/*
 * Checks how ZabMgr matches recipients against the address book and what it writes back once they
 * are used. ResolveRecipients fills a RecipientInfoList from address text, and RecordRecipientsUse
 * later takes that list and updates the book, so a list can be older than the contacts it points
 * to. Results are read from the list entries, the notices and the save count, and from the saved
 * contact.xml, which xmllint queries independently of the manager.
 */
#include "addressbook/store/ZabMgr.h"

#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

namespace {

// Keeps the codes in order of arrival, so a test can compare the whole sequence. The fixture's
// manager outlives a test's local subscriber, so each test unsubscribes it before returning.
struct UseNotices : Subscriber<ZabMgr> {
    void Notify(ZabMgr*, int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

class RecipientUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("zabrcp");
        // The contacts differ in what can be assigned: kim has folders, kept already has a
        // persona, dom is a route holding a bare domain, and the twins share one name.
        xmltest::WriteFile(
            m_dir + "/contact.xml",
            "<addressbook version=\"19\"><metadata><layout/></metadata>"
            "<contact id=\"kim\"><fn>Kim</fn><email>kim@example.com</email>"
            "<folder>0000000A</folder><folder default=\"true\">0000000B</folder></contact>"
            "<contact id=\"lou\"><fn>Lou</fn><email>lou@example.com</email></contact>"
            "<contact id=\"kept\" mempersonauid=\"4\"><email>kept@example.com</email></contact>"
            "<contact id=\"dom\" type=\"route\"><email>example.org</email></contact>"
            "<contact id=\"twin1\"><fn>Twin</fn><email>t1@example.com</email></contact>"
            "<contact id=\"twin2\"><fn>Twin</fn><email>t2@example.com</email></contact>"
            "</addressbook>");
        m_mgr.Load(m_dir, nullptr, nullptr);
    }
    // Sees only what has reached the disk, because the query runs on the file and not on the
    // manager's tree.
    std::string Count(const std::string& expression)
    {
        std::string count =
            xmltest::RunProgram({"xmllint", "--xpath", "count(" + expression + ")", m_dir + "/contact.xml"}).output;
        // The program's output can end in a newline, which would make "1" compare unequal.
        while (!count.empty() && (count.back() == '\n' || count.back() == ' '))
            count.pop_back();
        return count;
    }

    std::string m_dir;
    ZabMgr m_mgr;
};

TEST_F(RecipientUseTest, EachItemResolvesToWhatTheBookHolds)
{
    struct Case {
        const char* item;
        bool personaSetting;
        int state;
        const char* id;
        bool assignPersona;
        bool assignFolder;
        const char* folders;
    } cases[] = {
        {"kim@example.com", true, RecipientResolved, "kim", true, false, "0000000A, 0000000B*"},
        {"Lou <lou@example.com>", true, RecipientResolved, "lou", true, false, ""},
        {"Lou <lou@example.com>", false, RecipientResolved, "lou", false, false, ""},
        {"kept@example.com", true, RecipientResolved, "kept", false, false, ""},
        {"x@sub.example.org", true, RecipientResolved, "dom", false, true, ""},
        {"new@example.net", true, RecipientUnknown, "", true, true, ""},
        {"Twin", true, RecipientAmbiguous, "", false, false, ""},
        {"Nobody Known", true, RecipientUnknown, "", false, false, ""},
    };
    for (const Case& c : cases) {
        RecipientInfoList list;
        m_mgr.ResolveRecipients(c.item, true, "7", c.personaSetting, true, "0000000C", true, list);
        ASSERT_EQ(list.size(), 1u) << c.item;
        const RecipientInfo& info = list.front();
        EXPECT_EQ(info.state, c.state) << c.item;
        EXPECT_EQ(info.contactId, c.id) << c.item;
        EXPECT_EQ(info.assignPersona, c.assignPersona) << c.item;
        EXPECT_EQ(info.assignFolder, c.assignFolder) << c.item;
        EXPECT_EQ(info.contactFolders, c.folders) << c.item;
    }
}

TEST_F(RecipientUseTest, RecordingStampsRemembersAndAddsOnce)
{
    UseNotices notices;
    m_mgr.Subscribe(&notices);
    RecipientInfoList list;
    // Both spellings of the new address are resolved before either is in the book, so the list
    // keeps five entries.
    m_mgr.ResolveRecipients("\"New Person\" <new@example.net>, lou@example.com, x@example.org, "
                            "NEW@example.net, Twin",
                            true, "7", true, true, "0000000C", true, list);
    ASSERT_EQ(list.size(), 5u);
    m_mgr.RecordRecipientsUse(list, true, "reply", false);
    // One save covers the whole list. Twin is ambiguous and gives no notice, which leaves four
    // codes for five entries.
    EXPECT_EQ(m_mgr.GetSaveCount(), 1u);
    // The second spelling of the new address updates the contact the first one added.
    EXPECT_EQ(notices.codes, (std::vector<int>{ZabAdded, ZabUpdated, ZabUpdated, ZabUpdated}));

    EXPECT_EQ(Count("//contact[email='new@example.net' and @source='reply' and @mempersonauid='7' and @mru]"
                    "[fn='New Person']"),
              "1");
    EXPECT_EQ(Count("//contact/email[translate(.,'NEW','new')='new@example.net']"), "1");
    EXPECT_EQ(Count("//contact[@id='lou' and @mempersonauid='7' and @mru and not(folder)]"), "1");
    // Use turns the route into an ordinary contact with the folder passed to ResolveRecipients.
    EXPECT_EQ(Count("//contact[@id='dom' and @type='contact' and @mru and not(@mempersonauid)]"
                    "/folder[.='0000000C']"),
              "1");
    EXPECT_EQ(Count("//contact[starts-with(@id,'twin') and @mru]"), "0");

    // Without adding new addresses only the known ones are stamped.
    notices.codes.clear();
    RecipientInfoList second;
    m_mgr.ResolveRecipients("other@example.net", true, "7", true, true, "", true, second);
    m_mgr.RecordRecipientsUse(second, false, "reply", false);
    EXPECT_TRUE(notices.codes.empty());
    EXPECT_EQ(m_mgr.GetSaveCount(), 1u);
    m_mgr.Unsubscribe(&notices);
}

TEST_F(RecipientUseTest, DeletedContactsAndUnknownNamesLeaveTheBookAlone)
{
    RecipientInfoList list;
    m_mgr.ResolveRecipients("lou@example.com, Nobody Known", true, "7", true, true, "", true, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].state, RecipientUnknown);
    // The list still holds the id lou after this, so recording meets a contact that is gone.
    m_mgr.DeleteContact("lou");
    // Taken after the deletion, so that its own save is not counted.
    const unsigned saves = m_mgr.GetSaveCount();
    UseNotices notices;
    m_mgr.Subscribe(&notices);
    m_mgr.RecordRecipientsUse(list, true, "reply", false);
    m_mgr.Unsubscribe(&notices);
    EXPECT_TRUE(notices.codes.empty());
    EXPECT_EQ(m_mgr.GetSaveCount(), saves);
    // Six contacts less lou; Nobody Known added none.
    EXPECT_EQ(Count("//contact"), "5");
}

} // namespace
