// Explain Filters and Routing over a mail folder filled as the mail check fills one:
// what each kind of selected message shows (a news article, a message the user sent,
// a received mail with its log record found by the tag or by the older day and offset
// fields), the windows shown after the list's lock is let go, the fresh decision the
// filters and the router would take now without training or logging, and the
// persona and folder analysis of a sent message's recipients.
#include "routing/ui/MessageExplain.h"
#include "routing/ui/AddSenderCommand.h"

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "addressbook/windows/ContactHtmlDialog.h"
#include "articles/data/ArticleListData.h"
#include "browser/list/MessageListServices.h"
#include "content/Message.h"
#include "dialogs/TextWindow.h"
#include "routing/RouterCfg.h"
#include "routing/ZoneMsgRouter.h"
#include "routing/ZoneRouter.h"
#include "routing/log/RouterLogMgr.h"
#include "base/StringUtil.h"
#include "settings/AddressBookServices.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <libxml/tree.h>

namespace messageexplaintest {

using routingtest::Book;
using routingtest::ScriptedJunkFilter;
using routingtest::TestPersonas;
using routingtest::TestZones;

// Anything in extra must be complete header lines ending in a line break, because the blank line
// that closes the header follows directly.
std::string Mail(const std::string& id, const std::string& subject, const std::string& extra = "")
{
    return "Message-ID: " + id + "\r\nFrom: Alice <alice@work.example>\r\nTo: me@example.net\r\nSubject: " + subject +
           "\r\n" + extra + "\r\nThe minutes of the meeting.\r\n";
}

// The personas TestPersonas knows, each found by its uid too ("1", "2", ...).
class UidPersonas : public TestPersonas {
public:
    // Uids count from 1 in list order. Text that is no number reads as 0 and finds nothing, and a
    // negative number becomes a huge index that fails the range check. The caller owns the new
    // object.
    IPersonaInfo* GetPersona(const std::string& id) override
    {
        const size_t index = size_t(atoi(id.c_str()));
        if (index == 0 || index > list.size())
            return nullptr;
        return new routingtest::TestPersona("", list[index - 1]->GetEmail(), {});
    }
};

// Gives each test a mail folder, an empty routing log and an address book in directories of their
// own. A router is registered only by the tests that call RegisterRouter, so without it nothing is
// routed again.
class MessageExplainTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        uitest::UseBuiltArchive();
        // Read before the directory changes, as TearDown needs it to point the log back.
        m_logDir = GetRouterLogMgr()->GetLogDir();
        GetRouterLogMgr()->SetLogDir(testsupport::MakeTempDir("explainlog"));
        m_bookDir = testsupport::MakeTempDir("explainbook");
        testsupport::WriteFileText(m_bookDir + "/contact.xml", Book());
        book.Load(m_bookDir, &zones, &personas);
        // The code under test reaches the address book through this registration, not through an
        // argument.
        m_previousBook = SetZabMgr(&book);
    }
    void TearDown() override
    {
        // The router, its configuration and the book are members of this fixture, so the program
        // must let go of them before they are destroyed.
        SetZoneRouter(nullptr, nullptr);
        SetMessageBoxHook(nullptr);
        SetZabMgr(m_previousBook);
        GetRouterLogMgr()->SetLogDir(m_logDir);
        MailFolderTest::TearDown();
    }

    // The row's index record changed as the test says.
    void EditRecord(int32_t row, const std::function<void(ArticleRec&)>& edit)
    {
        // The lock spans both reading and writing, so no other change to the row can fall between
        // the two.
        ArticleListLock lock(List());
        ArticleListData& data = *List().GetData();
        ArticleRec record;
        ASSERT_TRUE(data.ReadRecord(row, record));
        edit(record);
        data.WriteRecord(row, record);
    }
    // A day file of the program's log holding one record of that id and subject.
    void LogDay(const std::string& day, const std::string& id, const std::string& subject)
    {
        const std::string path = GetRouterLogMgr()->DayFilePath(day);
        // The id contains angle brackets, which would break the attribute if they were not
        // escaped.
        testsupport::WriteFileText(path, "<?xml version=\"1.0\"?>\n<routerlog><routeinfo logid=\"" + EscapeHtml(id) +
                                             "\" rule=\"RBI\" folder=\"00000010\" hdrsubject=\"" + subject +
                                             "\" datetime=\"2005-01-02T08:00:00.0\"><rbi rulematch=\"Sender\" "
                                             "folder=\"00000010\"/></routeinfo></routerlog>\n");
    }
    void RegisterRouter()
    {
        router.Init(&book, &junk, nullptr, nullptr);
        // Content analysis is off, so decisions rest on mail filters, the junk filter and the
        // sender's contact alone.
        cfg.SetZoneContentAnalysis(false);
        SetZoneRouter(&router, &cfg);
    }

    // Declared ahead of the book, which is given pointers to both; members are destroyed in
    // reverse order, so the book goes first. The router likewise follows the book and the junk
    // filter it is given.
    TestZones zones;
    UidPersonas personas;
    ZabMgr book;
    ScriptedJunkFilter junk;
    ZoneRouter router;
    RouterCfg cfg;

private:
    std::string m_logDir;
    std::string m_bookDir;
    ZabMgrInterface* m_previousBook = nullptr;
};

// Builds a selection from row numbers; a row need not exist in the list.
BitSet Rows(std::initializer_list<int> rows)
{
    BitSet set;
    for (int row : rows)
        set.Set(row);
    return set;
}

TEST_F(MessageExplainTest, EachKindOfSelectedMessageGetsItsExplanation)
{
    const int32_t news = Receive(Mail("<news@x>", "an article"));
    const int32_t sent = Receive("Message-ID: <sent@x>\r\nFrom: me@example.net\r\nTo: nobody@else.example\r\n"
                                 "Subject: sent\r\n\r\nHi.\r\n");
    const int32_t tagged = Receive(Mail("<tagged@x>", "tagged", "X-Pelbo-Log-Tag: 2009-03-07.512\r\n"));
    const int32_t older = Receive(Mail("<older@x>", "older", "X-LogDate: 2005-01-02\r\nX-LogOffset: 17\r\n"));
    const int32_t unlogged = Receive(Mail("<unlogged@x>", "unlogged"));
    const int32_t headerOnly = Receive(Mail("<head@x>", "head only"));
    // Received like the others, then stripped of the mail flag, which is what makes it count as a
    // news article.
    EditRecord(news, [](ArticleRec& r) { r.SetFlag(ArticleRec::FlagMail, false); });
    EditRecord(sent, [](ArticleRec& r) {
        r.SetFlag(ArticleRec::FlagOutgoing, true);
        r.SetStatus(5);
    });
    MakeHeaderOnly(headerOnly);
    LogDay("2009-03-07", "<tagged@x>", "tagged");
    // Only the day counts of a tag: the offset 17 finds the record anywhere in it.
    LogDay("2005-01-02", "<older@x>", "older");

    std::vector<MessageExplanation> explanations;
    {
        // Explaining needs the list locked by the caller, and the block ends the lock before the
        // results are looked at.
        ArticleListLock lock(List());
        EXPECT_TRUE(ExplainMessages(List(), Rows({news, sent, tagged, older, unlogged, headerOnly, 900}),
                                    explanations));
    }
    // The header-only row and the row past the end are passed over.
    ASSERT_EQ(explanations.size(), 5u);
    EXPECT_EQ(explanations[0].title, "Analysis");
    EXPECT_EQ(explanations[0].text, "Usenet message");
    // The only recipient is not in the address book, so neither a folder nor a persona can be
    // worked out.
    EXPECT_EQ(explanations[1].title, "Analysis");
    EXPECT_NE(explanations[1].text.find("Unable to determine filing folder\n"), std::string::npos)
        << explanations[1].text;
    EXPECT_NE(explanations[1].text.find("Unable to determine persona\n"), std::string::npos);
    for (size_t i : {2, 3}) {
        ASSERT_TRUE(explanations[i].inbound) << i;
        ASSERT_NE(explanations[i].inbound->GetLogged(), nullptr) << i;
    }
    // The subject tells the two log files apart, so this also checks that each message found the
    // record of its own day.
    EXPECT_EQ(XmlGetAttrString(explanations[2].inbound->GetLogged(), "hdrsubject"), "tagged");
    EXPECT_EQ(XmlGetAttrString(explanations[3].inbound->GetLogged(), "hdrsubject"), "older");
    ASSERT_TRUE(explanations[4].inbound);
    // A received mail without a record still gets an inbound explanation; only its logged part is
    // null.
    EXPECT_EQ(explanations[4].inbound->GetLogged(), nullptr);
    // Without a router nothing is routed again.
    EXPECT_EQ(explanations[4].inbound->GetCurrent(), nullptr);
    EXPECT_TRUE(ExplainMessages(List(), BitSet(), explanations));
}

TEST_F(MessageExplainTest, TheCommandShowsItsWindowsOnceTheListIsFree)
{
    const int32_t news = Receive(Mail("<news@x>", "an article"));
    const int32_t mail = Receive(Mail("<older@x>", "older", "X-LogDate: 2005-01-02\r\nX-LogOffset: 17\r\n"));
    EditRecord(news, [](ArticleRec& r) { r.SetFlag(ArticleRec::FlagMail, false); });
    LogDay("2005-01-02", "<older@x>", "older");
    // One entry for each window, with the state of the list's lock at the moment it appeared.
    struct Shown {
        std::string dialog, title, text;
        bool listFree;
    };
    std::vector<Shown> shown;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        // Tries the lock and gives it back at once: a failure means the list was still held while
        // a window was opening.
        const bool free = List().GetLock().TryEnter();
        if (free)
            List().GetLock().Leave();
        if (auto* html = dynamic_cast<ContactHtmlDialog*>(request.parent)) {
            shown.push_back({request.dialogName, WxToAnsi(html->GetTitle()), WxToAnsi(html->GetView()->ToText()), free});
            EXPECT_EQ(request.helpId, 13294);
            EXPECT_EQ(html->GetSize(), wxSize(600, 400));
            // Queued before the dialog runs, so it is carried out inside the modal loop and ends
            // it; without it runDialog would wait for a user.
            html->CallAfter([html] {
                uitest::Screenshot(html, "DLG_CLOSE_HELP-explanation");
                html->EndModal(ID_RESULT_OK);
            });
            return request.runDialog();
        }
        // The plain text window is only recorded and answered with OK, without being run.
        if (auto* text = dynamic_cast<TextWindow*>(request.parent))
            shown.push_back({request.dialogName, request.title, text->GetText(), free});
        return int(ID_RESULT_OK);
    });
    InstallMessageExplanation();
    ASSERT_TRUE(GetMessageListServices().explainRouting);
    // The selection brings two windows, one for each message, and the single-row service one more:
    // three in all, the last two for the same mail.
    ExplainSelection(List(), Rows({news, mail}), nullptr);
    GetMessageListServices().explainRouting(List(), mail, nullptr);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].dialog, "TextWindow");
    EXPECT_EQ(shown[0].title, "Analysis");
    EXPECT_EQ(shown[0].text, "Usenet message");
    for (size_t i : {1, 2}) {
        EXPECT_EQ(shown[i].dialog, "DLG_CLOSE_HELP");
        EXPECT_EQ(shown[i].title, "Filter and Routing Explanation");
        // The log record has folder 00000010, which the test zones call Work.
        EXPECT_NE(shown[i].text.find("The message routed to Work"), std::string::npos) << shown[i].text;
    }
    for (const Shown& s : shown)
        EXPECT_TRUE(s.listFree) << s.dialog;
}

// A mail filter of the given priority that files everything into Other.
uint32_t g_filterPriority = 0;
class FilingFilter : public MailFilterRun {
public:
    void Process(const MsgFields&, uint32_t, MailFilterResult& result, FolderId& destination) override
    {
        result.matched = true;
        result.priority = int(g_filterPriority);
        result.matches = {MailFilterMatch{"subject: minutes", 3, g_filterPriority, 0x13}};
        destination = 0x13;
    }
    void FilterUsed() override {}
};
// The factory is given nothing but a folder id, so the priority of each case reaches the filter
// through the global variable.
std::unique_ptr<MailFilterRun> MakeFilingFilter(FolderId) { return std::make_unique<FilingFilter>(); }

TEST_F(MessageExplainTest, TheFreshDecisionIsReportedOnly)
{
    RegisterRouter();
    const int32_t known = Receive(Mail("<fresh@x>", "fresh"));
    const int32_t stranger = Receive("Message-ID: <prize@x>\r\nFrom: Prize Desk <prizes@lottery.example>\r\n"
                                     "To: me@example.net\r\nSubject: You won\r\n\r\nClaim it now.\r\n");
    const std::string logDir = GetRouterLogMgr()->GetLogDir();
    // One row for each stage that can decide. Priority 900 is above the 500 set below, so the
    // filter wins over the sender's folder that decides in the first row for the very same
    // message.
    const struct {
        int32_t row;
        double junk;
        uint32_t filterPriority;  // 0: no filter
        const char* rule;
    } cases[] = {
        {known, 0.01, 0, "RBI"},                // the sender's folder
        {stranger, 0.99, 0, "Junk Filter"},     // junk
        {known, 0.01, 900, "Email Filters"},    // a filter at or above RBIPriority decides
    };
    // Remembered because the test needs a fixed threshold, whatever the program's settings hold.
    const int32_t rbiPriority = GetParamInt(PRM_EMailFilters_RBIPriority);
    SetParamInt(PRM_EMailFilters_RBIPriority, 500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        junk.probability = c.junk;
        g_filterPriority = c.filterPriority;
        // Installed for this case alone and taken out before the first check of the result, so a
        // failing check cannot leave it behind.
        MailFilterRunFactory previous = SetMailFilterRunFactory(c.filterPriority ? &MakeFilingFilter : nullptr);
        std::unique_ptr<Message> message = List().GetMessage(c.row);
        ASSERT_TRUE(message);
        xmlNodePtr record = ReplayRouting(*message, 3);
        SetMailFilterRunFactory(previous);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(XmlGetAttrString(record, "rule"), c.rule);
        xmlNodePtr filters = XmlFindChild(record, "filters");
        ASSERT_NE(filters, nullptr);
        // The element is there even when no filter ran; it then has no children.
        EXPECT_EQ(xmlChildElementCount(filters), c.filterPriority ? 1u : 0u);
        // ReplayRouting returns an element that belongs to no document, and the caller frees it.
        xmlFreeNode(record);
    }
    SetParamInt(PRM_EMailFilters_RBIPriority, rbiPriority);
    // Nothing was logged, and the message keeps its fields.
    EXPECT_TRUE(std::filesystem::is_empty(logDir));
    std::unique_ptr<Message> message = List().GetMessage(known);
    MsgFields fields;
    message->LoadFields(fields);
    // Filing a message would add this field; the replay decides without writing it.
    EXPECT_TRUE(fields.GetByName("X-Pelbo-Folder").empty());
}

TEST_F(MessageExplainTest, PersonaAndFolderOfTheRecipients)
{
    // Nobody known: neither persona nor folder.
    std::string folder, reasoning;
    EXPECT_EQ(AnalyzePersonaAndFolder("stranger@else.example", "", folder, &reasoning), "");
    EXPECT_EQ(folder, "");
    EXPECT_EQ(reasoning, "No MRU. Using folder matching\n");

    // Alice (Work) and Carol (Family) remember different personas and share no folder:
    // the persona stays unsettled.
    const std::string dir = testsupport::MakeTempDir("explainpersonas");
    // The remembered persona is a uid, which UidPersonas resolves by position: the first one added
    // below is 1, the second 2. Each contact has one folder, and the two differ.
    testsupport::WriteFileText(dir + "/contact.xml",
                               "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><metadata><layout/></metadata>"
                               "<contact id=\"alice\" mempersonauid=\"1\"><fn>Alice</fn><email>alice@work.example</email>"
                               "<folder>00000010</folder></contact>"
                               "<contact id=\"carol\" mempersonauid=\"2\"><fn>Carol</fn><email>carol@example.com</email>"
                               "<folder>00000011</folder></contact></addressbook>\n");
    personas.Add("me@work.example", {});
    personas.Add("me@home.example", {});
    ZabMgr remembering;
    remembering.Load(dir, &zones, &personas);
    SetZabMgr(&remembering);
    // Emptied so that the comparison covers this call alone.
    reasoning.clear();
    const std::string persona =
        AnalyzePersonaAndFolder("alice@work.example", "carol@example.com", folder, &reasoning);
    EXPECT_EQ(persona, "");
    EXPECT_EQ(folder, "");
    EXPECT_EQ(reasoning, "Most recently used personas found: me@home.example, me@work.example\n");

    // Alice alone: one common folder, one remembered persona, no personas of the folder.
    reasoning.clear();
    // The steps in turn: one remembered persona, one folder, no persona assigned to that folder,
    // so the remembered one is used. With Carol among the recipients both the first and the second
    // step failed to settle on one.
    EXPECT_EQ(AnalyzePersonaAndFolder("alice@work.example", "", folder, &reasoning), "me@work.example");
    EXPECT_EQ(folder, "00000010");
    EXPECT_EQ(reasoning, "Most recently used personas found: me@work.example\nOne common folder: 00000010\n"
                         "No personas for folder: 00000010\nUsing single persona: me@work.example\n");

    // The same analysis as shown to the user: the folder appears by its name, Work, where the
    // reasoning above had the id.
    const std::string text = OutgoingAnalysisText("me@example.net", "alice@work.example", "");
    EXPECT_EQ(text.rfind("Folder routing analysis:\nTo:\n", 0), 0u) << text;
    EXPECT_NE(text.find("One common folder: Work\n"), std::string::npos) << text;
    EXPECT_NE(text.find("No personas are assigned to that folder\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nFiling analysis:\nFiling folder: Work\n"), std::string::npos) << text;
    // The other book is local to this test, so the fixture's book is registered again before it is
    // destroyed.
    SetZabMgr(&book);
}

// Add Sender of the message list: known authors are told apart, and the editor opens
// on the author's contact or on a new one for the address.
TEST_F(MessageExplainTest, AddSenderOpensTheEditorOnTheAuthor)
{
    const int32_t known = Receive(Mail("<known@x>", "from Alice"));
    const int32_t unknown =
        Receive("Message-ID: <new@x>\r\nFrom: Dave New <dave@new.example>\r\nTo: me@example.net\r\n"
                "Subject: hello\r\n\r\nHi.\r\n");
    MessageListServices& services = GetMessageListServices();
    ASSERT_TRUE(services.addSender && services.senderKnown);
    EXPECT_TRUE(services.senderKnown(List(), known));
    EXPECT_FALSE(services.senderKnown(List(), unknown));
    // A row that does not exist counts as an unknown sender and is not an error.
    EXPECT_FALSE(services.senderKnown(List(), 900));

    struct Edit {
        bool isNew;
        std::string id, email;
    };
    std::vector<Edit> edits;
    // Stands in for the editor window: it records which contact was opened and cancels, so nothing
    // is saved.
    ContactEditorRunner previous =
        SetContactEditorRunner([&](wxWindow*, ZabMgr&, xmlNodePtr contact, ContactMetaData&, bool isNew) {
            // The contact is read here, during the call, and only copies of its texts are kept for
            // the checks.
            edits.push_back({isNew, XmlGetAttrString(contact, "id"), XmlChildValue(contact, "email")});
            return int(ID_RESULT_CANCEL);
        });
    services.addSender(List(), known, nullptr);
    services.addSender(List(), unknown, nullptr);
    services.addSender(List(), 900, nullptr);  // no such row: nothing opens
    // Put back before the checks, so a failed assertion cannot leave a runner that refers to the
    // local list.
    SetContactEditorRunner(previous);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_FALSE(edits[0].isNew);
    EXPECT_EQ(edits[0].id, "alice");
    EXPECT_TRUE(edits[1].isNew);
    EXPECT_EQ(edits[1].email, "dave@new.example");
    // Cancelled: the book did not take the new contact.
    ContactRouteInfoList records;
    book.LookupAddresses("dave@new.example", records);
    EXPECT_TRUE(records.empty());
}

// The scheme is recognised in any case, and whatever follows the question mark is cut off. Text
// without the scheme comes back whole, display name included, and a link without an address gives
// an empty text.
TEST(AddSenderCommand, AMailLinkGivesItsAddress)
{
    const struct {
        const char* text;
        const char* address;
    } cases[] = {
        {"mailto:ann@example.org", "ann@example.org"},
        {"MAILTO:ann@example.org?subject=Hi", "ann@example.org"},
        {"Ann Lee <ann@example.org>", "Ann Lee <ann@example.org>"},
        {"mailto:", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressOfMailLink(c.text), c.address) << c.text;
}

} // namespace messageexplaintest
