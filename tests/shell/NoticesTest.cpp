/*
 * Checks when the two start-up notices appear and what each answer leaves in the settings, and
 * then how a message is handed to the system's mail client. The notice tests pass the day in as a
 * number and read the settings back, while a message box hook stands in for the user and takes its
 * replies from a list. The mail tests put a recording provider in place of a real client and
 * compare what reached it. Both fixtures start the program's data in a fresh directory tree and
 * put the replaced hook or provider back in TearDown.
 */
#include "base/ModalHook.h"
#include "base/Ptr.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "shell/app/MapiMgr.h"
#include "shell/frame/Notices.h"
#include "shell/url/UrlMgr.h"
#include "store/IniSave.h"
#include "tests/support/ProgramDataTree.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The notices over a fresh program's settings; the dialogs answered by a script: each
// run takes the next answer (a choice and a period on OK, or a close without OK).
class NoticesTest : public ::testing::Test {
protected:
    // One scripted reply. Without a period the dialog's own text stays as it is, and the result
    // decides whether the choice counts as confirmed or the dialog as closed.
    struct Answer {
        int result;
        NoticeDlg::CHOICE choice = NoticeDlg::NOW;
        std::optional<std::string> period;
    };

    void SetUp() override
    {
        InstallIniFileWriter();
        // The program's archive beside it, as an installation has it.
        std::filesystem::copy_file(testsupport::BuildDir() + "/PELBO.XRS", tree.root + "/program/PELBO.XRS");
        tree.Start();
        uitest::UseBuiltArchive();
        // The hook captures this fixture, so it must not outlive it: the hook that was set before
        // is kept and put back in TearDown.
        m_previous = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            shown.push_back(request.dialogName);
            auto* dialog = dynamic_cast<NoticeDlg*>(request.parent);
            EXPECT_NE(dialog, nullptr) << request.dialogName;
            // An empty script means a close without OK. Tests rely on this by leaving the list
            // empty, and a dialog nobody planned for still shows up in the list of names.
            if (!dialog || answers.empty())
                return int(ID_RESULT_CANCEL);
            Answer answer = answers.front();
            // Each reply is used once, in order, so one left over from an earlier step would
            // answer the next dialog.
            answers.erase(answers.begin());
            if (answer.period)
                dialog->SetPeriodText(*answer.period);
            dialog->SetChoice(answer.choice);
            // No window is run: the value returned here is taken as the button that ended the
            // dialog, after its controls were filled in as a user would have done.
            return answer.result;
        });
        // Leaves the web handler uninitialized, which the start-up test checks for before it runs
        // the notices.
        UrlMgrX::Reset();
    }
    void TearDown() override { SetMessageBoxHook(m_previous); }

    testsupport::ProgramDataTree tree;
    std::vector<Answer> answers;
    std::vector<std::string> shown;

private:
    MessageBoxHook m_previous;
};

// The day the tests count from. Steps such as kDay + 29 and kDay + 30 land on either side of a
// period without waiting for a clock.
constexpr int32_t kDay = 2461000;

TEST_F(NoticesTest, TheServiceOfferComesAtOnceAndFollowsTheChoices)
{
    // First check ever: offered at once; a close without OK reminds after the period.
    EXPECT_TRUE(ServiceOfferNotice(kDay));
    EXPECT_EQ(shown, std::vector<std::string>{"DLG_ENABLEFREEKXS"});
    // Closing without OK still moves the last day, so the period starts anew from here. The
    // default is 30 days: 29 days on is too early, 30 is due.
    EXPECT_EQ(GetParamInt(PRM_Misc_LastFreeKXSNag), kDay);
    EXPECT_EQ(GetParamInt(PRM_Misc_FreeKXSNagTommorrow), 0);
    EXPECT_FALSE(ServiceOfferNotice(kDay + 29));
    // Thirty days later: remind tomorrow, with a new period.
    answers = {{ID_RESULT_OK, NoticeDlg::TOMORROW, std::string("7")}};
    EXPECT_TRUE(ServiceOfferNotice(kDay + 30));
    EXPECT_EQ(GetParamInt(PRM_Misc_FreeKXSNagPeriod), 7);
    // This setting holds the day on which "tomorrow" was chosen, not the day the offer is due. It
    // stays quiet on that same day and comes on kDay + 31, although the new period of 7 would wait
    // until kDay + 37.
    EXPECT_EQ(GetParamInt(PRM_Misc_FreeKXSNagTommorrow), kDay + 30);
    EXPECT_EQ(GetParamInt(PRM_Misc_LastFreeKXSNag), kDay + 30);
    // Tomorrow counts, whatever the period.
    EXPECT_FALSE(ServiceOfferNotice(kDay + 30));
    answers = {{ID_RESULT_OK, NoticeDlg::NEVER, std::nullopt}};
    EXPECT_TRUE(ServiceOfferNotice(kDay + 31));
    // Choosing never clears the enabling setting, so no distance in days brings the offer back.
    EXPECT_FALSE(GetParamBool(PRM_Misc_EnableFreeKXSNag));
    EXPECT_FALSE(ServiceOfferNotice(kDay + 400));
    EXPECT_EQ(shown.size(), 3u);

    // An account of the service: no more offers.
    SetParamBool(PRM_Misc_EnableFreeKXSNag, true);
    SetParamBool(PRM_Misc_FreeKXSAccountCreated, true);
    // The offer was switched on again just before, so only the account can be what holds it back.
    EXPECT_FALSE(OfferServiceAtStartup());
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(NoticesTest, TheWhatsNewNoticeWaitsAPeriodAndRemembersCancel)
{
    // The first check only records its day.
    EXPECT_FALSE(WhatsNewNotice(kDay));
    // Unlike the service offer, a last day of 0 shows nothing here but starts the wait, so the
    // notice first comes 90 days later.
    EXPECT_EQ(GetParamInt(PRM_Misc_LastWhatsNewNag), kDay);
    EXPECT_FALSE(WhatsNewNotice(kDay + 89));
    EXPECT_TRUE(shown.empty());
    // Due: cancelled, so it comes again at the next start.
    EXPECT_TRUE(WhatsNewNotice(kDay + 90));
    // Cancel leaves the last day at kDay, so the notice is still overdue on the next day. The
    // service offer differs: there a close moves the day.
    EXPECT_EQ(GetParamInt(PRM_Misc_LastWhatsNewNag), kDay);
    answers = {{ID_RESULT_OK, NoticeDlg::AFTER_PERIOD, std::string("1")}};
    EXPECT_TRUE(WhatsNewNotice(kDay + 91));
    EXPECT_EQ(GetParamInt(PRM_Misc_WhatsNewNagPeriod), 1);
    // Only the confirmed answer moves the day and stores the new period.
    EXPECT_EQ(GetParamInt(PRM_Misc_LastWhatsNewNag), kDay + 91);
    EXPECT_EQ(shown, (std::vector<std::string>{"DLG_WHATSNEW", "DLG_WHATSNEW"}));
    // Off: nothing at all.
    SetParamBool(PRM_Misc_EnableWhatsNewNag, false);
    // Day 500 is far beyond the period of 1, so the switch alone keeps the notice away.
    EXPECT_FALSE(WhatsNewNotice(kDay + 500));
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(NoticesTest, WithoutAWebHandlerNoNoticeComesAtStartUp)
{
    // A last day of 1 makes the notice long overdue; 0 would count as a first check and show
    // nothing anyway, which would prove nothing here.
    SetParamInt(PRM_Misc_LastWhatsNewNag, 1);
    EXPECT_FALSE(UrlMgrX::IsInitialized());
    EXPECT_FALSE(RunStartupNotices());
    EXPECT_TRUE(shown.empty());
    // Still 0, so the service offer was not made either: a first offer would have stored its day.
    EXPECT_EQ(GetParamInt(PRM_Misc_LastFreeKXSNag), 0);
}

TEST_F(NoticesTest, TheWhatsNewAddressIsExact)
{
    EXPECT_EQ(WhatsNewUrl(),
              "http://www.quarn.invalid/whatsnew?version=7.20&build=1218&bit=32&language=en&distributor=Quarn");
}

TEST_F(NoticesTest, ThePeriodLabelFollowsTheNumberAndNeverDisablesIt)
{
    // Both dialogs run through the same checks by way of their common base; only the default
    // period and the control ids differ.
    for (bool offer : {false, true}) {
        std::unique_ptr<NoticeDlg> dialog;
        if (offer)
            dialog = std::make_unique<EnableFreeKxsDlg>(30);
        else
            dialog = std::make_unique<WhatsNewDlg>(90);
        const NoticeDlg::Ids& ids = offer ? EnableFreeKxsDlg::kIds : WhatsNewDlg::kIds;
        EXPECT_EQ(dialog->GetChoice(), NoticeDlg::NOW);
        EXPECT_EQ(dialog->GetPeriod(), offer ? 30 : 90);
        EXPECT_EQ(dialog->GetPeriodChoiceText(), offer ? "Remind me again in 30 days" : "Remind me again in 90 days");
        dialog->SetPeriodText("1");
        // The label is rebuilt as the number changes, with the singular for 1 only.
        EXPECT_EQ(dialog->GetPeriodChoiceText(), "Remind me again in 1 day");
        dialog->SetPeriodText("2");
        EXPECT_EQ(dialog->GetPeriodChoiceText(), "Remind me again in 2 days");
        dialog->SetChoice(NoticeDlg::NEVER);
        // The last words of the test's name mean the choice "never": it disables the number and
        // both labels, and another choice enables the number again.
        for (int id : {ids.period, ids.label1, ids.label2})
            EXPECT_FALSE(dialog->FindWindow(id)->IsEnabled()) << id;
        dialog->SetChoice(NoticeDlg::TOMORROW);
        EXPECT_TRUE(dialog->FindWindow(ids.period)->IsEnabled());
        dialog->Show();
        uitest::Screenshot(dialog.get(), ids.layout);
    }
    // A label that does not take one whole number is shown as it is.
    EXPECT_EQ(NoticeDlg::PeriodLabel("in %s days", 3), "in %s days");
    EXPECT_EQ(NoticeDlg::PeriodLabel("in %d days, %d", 3), "in %d days, %d");
    EXPECT_EQ(NoticeDlg::PeriodLabel("every %d days", 3), "every 3 days");
}

// ---- the system's mail client, with a provider of the test's own

class FakeMapiProvider : public MapiMgrX::Provider {
public:
    // The attempt is counted even when it is refused. The session number only has to come back
    // unchanged in SendMail, which shows that the manager passes on what the log-on gave it.
    bool Logon(uint64_t& session) override
    {
        ++logons;
        session = 42;
        return acceptLogon;
    }
    int SendMail(uint64_t session, const MapiMgrX::OutgoingMessage& message) override
    {
        EXPECT_EQ(session, 42u);
        sent.push_back(message);
        return 1;  // whatever the client says is not looked at
    }
    void Logoff(uint64_t) override { ++logoffs; }

    bool acceptLogon = true;
    int logons = 0, logoffs = 0;
    // Grows over the whole test, so an index is the order of sending and the counts below are
    // running totals.
    std::vector<MapiMgrX::OutgoingMessage> sent;
};

class MapiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallIniFileWriter();
        // The program's archive beside it, as an installation has it.
        std::filesystem::copy_file(testsupport::BuildDir() + "/PELBO.XRS", tree.root + "/program/PELBO.XRS");
        tree.Start();
        uitest::UseBuiltArchive();
        // The manager holds a plain pointer to this member, so TearDown has to put the previous
        // provider back before the fixture is destroyed.
        m_previous = MapiMgrX::SetProvider(&provider);
    }
    void TearDown() override { MapiMgrX::SetProvider(m_previous); }

    // An e-mail being composed.
    static std::unique_ptr<Message> Mail(const std::string& to, const std::string& cc = "", const std::string& bcc = "")
    {
        // To is set even when empty, which is how a message without recipients is made; empty Cc
        // and Bcc fields are left out altogether.
        Ptr<MsgFields> fields(new MsgFields);
        fields->SetByName("From", "Ann Author <ann@example.org>", 0);
        fields->SetByName("To", to, 0);
        if (!cc.empty())
            fields->SetByName("Cc", cc, 0);
        if (!bcc.empty())
            fields->SetByName("Bcc", bcc, 0);
        fields->SetByName("Subject", "Greetings", 0);
        return std::make_unique<Message>(true, fields, Ptr<std::string>(new std::string("Hello\r\n")), 0);
    }

    testsupport::ProgramDataTree tree;
    FakeMapiProvider provider;

private:
    MapiMgrX::Provider* m_previous = nullptr;
};

TEST(Mapi, TheProgramHasNoProvider)
{
    // No fixture here: this is the state without a provider set by a test.
    EXPECT_FALSE(MapiMgrX::IsAvailable());
    EXPECT_FALSE(MapiMgrX::IsMapiEnabled());
}

TEST_F(MapiTest, RecipientsSubjectBodyAndOriginator)
{
    auto message = Mail("Bob <bob@example.org>, carol@example.org", "dave@example.org", "Eve <eve@example.org>");
    MapiMgrX::SendMail(*message);
    ASSERT_EQ(provider.sent.size(), 1u);
    const MapiMgrX::OutgoingMessage& sent = provider.sent[0];
    EXPECT_EQ(sent.subject, "Greetings");
    EXPECT_EQ(sent.noteText, "Hello\r\n");
    EXPECT_EQ(sent.originator.recipClass, MapiMgrX::MAPI_ORIG);
    // The display name is dropped and the bare address is put into the default format.
    EXPECT_EQ(sent.originator.address, "[SMTP:ann@example.org]");
    // The bare address inside the template, as name and address, by class in order.
    std::vector<std::pair<int, std::string>> recipients;
    // Flattened into pairs, so that one comparison covers class, address and order together.
    for (const auto& r : sent.recipients) {
        EXPECT_EQ(r.name, r.address);
        recipients.push_back({r.recipClass, r.address});
    }
    EXPECT_EQ(recipients, (std::vector<std::pair<int, std::string>>{{MapiMgrX::MAPI_TO, "[SMTP:bob@example.org]"},
                                                                     {MapiMgrX::MAPI_TO, "[SMTP:carol@example.org]"},
                                                                     {MapiMgrX::MAPI_CC, "[SMTP:dave@example.org]"},
                                                                     {MapiMgrX::MAPI_BCC, "[SMTP:eve@example.org]"}}));
    // Without recipients the mail client still gets the message.
    MapiMgrX::SendMail(*Mail(""));
    ASSERT_EQ(provider.sent.size(), 2u);
    EXPECT_TRUE(provider.sent[1].recipients.empty());
}

TEST_F(MapiTest, LogOnOnceOrPerMessageAndNothingAfterARefusal)
{
    MapiMgrX::SendMail(*Mail("bob@example.org"));
    MapiMgrX::SendMail(*Mail("bob@example.org"));
    // By default the first message logs on and the session is kept for later ones. Shutdown ends
    // it once; a second Shutdown finds no session and does nothing.
    EXPECT_EQ(provider.logons, 1);
    EXPECT_EQ(provider.logoffs, 0);
    MapiMgrX::Shutdown();
    EXPECT_EQ(provider.logoffs, 1);
    MapiMgrX::Shutdown();
    EXPECT_EQ(provider.logoffs, 1);

    SetParamBool(PRM_MAPI_LoginOnce, false);
    MapiMgrX::SendMail(*Mail("bob@example.org"));
    MapiMgrX::SendMail(*Mail("bob@example.org"));
    // Now each message has its own session: 1 + 2 log-ons and 1 + 2 log-offs.
    EXPECT_EQ(provider.logons, 3);
    EXPECT_EQ(provider.logoffs, 3);

    provider.acceptLogon = false;
    MapiMgrX::SendMail(*Mail("bob@example.org"));
    // Two messages from each round make 4; the refused one never reached the provider, and without
    // a session there is nothing to log off.
    EXPECT_EQ(provider.sent.size(), 4u);
    EXPECT_EQ(provider.logoffs, 3);
}

TEST_F(MapiTest, TheAddressFormatExpandsTheEnvironmentButNeverTheAddress)
{
    // PATH gets a value so that a wrong second expansion of the address would show in the result.
    testsupport::ScopedEnvironment env({{"MAPITYPE", "SMTP"}, {"PATH", "/bin"}});
    // The cases also fix the edges: an unset name stays as written, a format without %1 gets the
    // address after a blank, and only the first %1 is replaced.
    struct {
        const char* format;
        const char* address;
        const char* result;
    } cases[] = {
        {"[SMTP:%1]", "bob@example.org", "[SMTP:bob@example.org]"},
        {"[%MAPITYPE%:%1]", "bob@example.org", "[SMTP:bob@example.org]"},
        {"%UNSET_PELBO_NAME%:%1", "b@x", "%UNSET_PELBO_NAME%:b@x"},
        {"SMTP", "b@x", "SMTP b@x"},
        {"%1 and %1", "b@x", "b@x and %1"},
        // The address is put in after the expansion: its own references stay.
        {"[SMTP:%1]", "%PATH%@example.org", "[SMTP:%PATH%@example.org]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapiMgrX::ExpandAddressFormat(c.format, c.address), c.result) << c.format;
    // A full address is kept whole when asked for.
    SetParamBool(PRM_MAPI_UseFullAddress, true);
    EXPECT_EQ(MapiMgrX::MakeRecipient("Bob <bob@example.org>", MapiMgrX::MAPI_TO).address,
              "[SMTP:Bob <bob@example.org>]");
}

} // namespace
