// The explanation command of a composition window (under Xvfb): mail windows only,
// from the menu command and the button, showing the report over the registered book.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactHtmlDialog.h"
#include "options/Colors.h"
#include "tests/compose/MsgWinFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"

namespace explaincommandtest {

using namespace msgwin;

// The fixture supplies an address book of two contacts and answers modal dialogs itself. The
// contacts name different personas (1 and 2) and folders (0000000A and 0000000B), which the
// advisor test needs for its conflict. What an explanation dialog held is kept in shown, so the
// tests can check it after the dialog has closed.
class ExplainCommandTest : public msgwintest::MsgWinTest {
protected:
    void SetUp() override
    {
        MsgWinTest::SetUp();
        m_dir = testsupport::MakeTempDir("explain");
        testsupport::WriteFileText(m_dir + "/contact.xml",
                                   "<addressbook version=\"19\"><metadata><layout/></metadata>"
                                   "<contact id=\"ann\" mempersonauid=\"1\"><fn>Ann</fn>"
                                   "<email>ann@example.com</email><folder>0000000A</folder></contact>"
                                   "<contact id=\"cy\" mempersonauid=\"2\"><email>cy@example.com</email>"
                                   "<folder>0000000B</folder></contact>"
                                   "</addressbook>");
        zab.Load(m_dir, nullptr, nullptr);
        SetZabMgr(&zab);
        SetMessageBoxHook([this](const MessageBoxRequest& request) {
            auto* dialog = dynamic_cast<ContactHtmlDialog*>(request.parent);
            // Any other box is cancelled at once, so an unexpected dialog cannot leave the test
            // waiting for a user.
            if (!dialog)
                return int(ID_RESULT_CANCEL);
            // Copied before the dialog runs, since the texts have to outlive it.
            shown.push_back({request.dialogName, request.helpId, WxToAnsi(dialog->GetTitle()),
                             WxToAnsi(dialog->GetView()->ToText())});
            // Shown as a user sees it, then closed with its Close button.
            dialog->CallAfter([dialog] {
                // This call is queued before runDialog, which returns only when the dialog ends;
                // the modal loop then runs it and the dialog is closed from inside.
                uitest::Screenshot(dialog, "DLG_CLOSE_HELP");
                wxCommandEvent close(wxEVT_BUTTON, ID_RESULT_OK);
                dialog->ProcessWindowEvent(close);
            });
            return request.runDialog();
        });
    }

    struct Shown {
        std::string layout;
        int help;
        std::string title;
        std::string text;
    };
    ZabMgr zab;
    std::vector<Shown> shown;

private:
    std::string m_dir;
};

TEST_F(ExplainCommandTest, MailWindowsExplainFromTheMenuAndTheButton)
{
    MsgWin* news = OpenNew(false, {{"Newsgroups", "local.test"}});
    ASSERT_NE(news, nullptr);
    EXPECT_FALSE(MenuState(news->GetMsgClient(), CM_MSGEXPLAIN).first);
    // The command is sent although the menu item is disabled, to show that the window refuses it
    // by itself.
    Command(news->GetMsgClient(), CM_MSGEXPLAIN);
    EXPECT_TRUE(shown.empty());

    MsgWin* mail = OpenNew(true, {{"To", "Ann <ann@example.com>, nobody"}});
    ASSERT_NE(mail, nullptr);
    MsgWinClient* client = mail->GetMsgClient();
    EXPECT_TRUE(MenuState(client, CM_MSGEXPLAIN).first);
    Command(client, CM_MSGEXPLAIN);
    // The button click reaches the same message box hook as the menu command, so the two ways
    // together must give exactly 2 entries, and the loop holds both to the same expectations.
    wxCommandEvent click(wxEVT_BUTTON, IDC_EXPLAIN);
    client->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        EXPECT_EQ(s.layout, "DLG_CLOSE_HELP");
        EXPECT_EQ(s.help, 13311);
        EXPECT_EQ(s.title, Resources::GetString(13311));
        // The contact of the book, and the name it does not know.
        EXPECT_NE(s.text.find("Message Properties"), std::string::npos) << s.text;
        EXPECT_NE(s.text.find("Ann <ann@example.com>"), std::string::npos) << s.text;
        EXPECT_NE(s.text.find("nobody\nDoes not match any address book entries"), std::string::npos) << s.text;
    }
}

TEST_F(ExplainCommandTest, TheAdvisorRowShowsTheVerdictsOfTheRecipients)
{
    MsgWin* mail = OpenNew(true, {{"To", "ann@example.com, cy@example.com"}});
    ASSERT_NE(mail, nullptr);
    MsgWinClient* client = mail->GetMsgClient();
    // The test asks for the analysis itself, here and again after To is emptied, so the colours
    // checked belong to the current recipients.
    client->Reanalyse(true, true);
    // Two contacts that name other personas and folders: both in conflict.
    EXPECT_TRUE(client->GetRows().AdvisorActive());
    EXPECT_EQ(client->GetControlText(IDC_ADVISOR), Resources::GetString(13601));
    EXPECT_EQ(client->FindControl(IDC_ADVISOR)->GetBackgroundColour(), GetColor(81));
    EXPECT_EQ(client->FindControl(IDC_FOLDER)->GetBackgroundColour(), GetColor(81));

    client->SetFieldControl("To", "");
    client->Reanalyse(true, true);
    EXPECT_FALSE(client->GetRows().AdvisorActive());
    // The folder control goes from colour 81 in the conflict to 79 without recipients, so a
    // conflict colour left behind would be caught here.
    EXPECT_EQ(client->FindControl(IDC_FOLDER)->GetBackgroundColour(), GetColor(79));
}

} // namespace explaincommandtest
