// The e-mail address helper under Xvfb, driven as the user drives it: what the header
// form shows while the address, the format and the custom text change, the domain
// that takes no name, and what OK writes into the element.
#include "addressbook/windows/EmailHelperDialog.h"
#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "settings/XmlNodeObj.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "tests/settings/XmlFixtures.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <memory>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace bookwindows;

namespace {

class EmailHelperDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        frame = new wxFrame(nullptr, wxID_ANY, "contact");
    }
    void TearDown() override
    {
        dialog.reset();
        frame->Destroy();
        xmlFreeNode(contact);
        uitest::Pump(10);
    }
    // A contact named Ann Lee with the one address element; the helper over it.
    EmailHelperDialog& Open(const std::string& email)
    {
        dialog.reset();
        xmlFreeNode(contact);
        xmltest::Doc doc("<contact id='c1'><fn>Ann Lee</fn>" + email + "</contact>");
        contact = XmlCloneNode(doc.Root());
        element = XmlFindChild(contact, "email");
        dialog = std::make_unique<EmailHelperDialog>(element, nullptr, frame);
        dialog->TransferDataToWindow();
        return *dialog;
    }
    // The user types the whole text (the control tells of each change).
    static void Type(wxTextCtrl* control, const char* text) { control->SetValue(AnsiToWx(text)); }
    // The user clicks a format's button.
    void Click(EmailFormatType format)
    {
        wxRadioButton* button = dialog->GetFormatButton(format);
        ASSERT_NE(button, nullptr);
        button->SetValue(true);
        wxCommandEvent click(wxEVT_RADIOBUTTON, button->GetId());
        click.SetEventObject(button);
        click.SetInt(1);
        button->ProcessWindowEvent(click);
    }
    std::string Label() { return WxToAnsi(dialog->GetFormatLabel()->GetLabelText()); }
    std::string Attr(const char* name) { return XmlGetAttrString(element, name); }

    wxFrame* frame = nullptr;
    xmlNodePtr contact = nullptr;
    xmlNodePtr element = nullptr;
    std::unique_ptr<EmailHelperDialog> dialog;
};

TEST_F(EmailHelperDialogTest, TheControlsShowTheElement)
{
    const struct {
        const char* email;
        EmailFormatType ticked;
        const char* custom;
        const char* label;
    } cases[] = {
        {"<email>ann@example.org</email>", EMAIL_FORMAT_NAME, "", "Ann Lee <ann@example.org>"},
        {"<email formattype='custom' comment='Boss'>ann@example.org</email>", EMAIL_FORMAT_CUSTOM, "Boss",
         "Boss <ann@example.org>"},
        {"<email formattype='blank' comment='Boss'>ann@example.org</email>", EMAIL_FORMAT_BLANK, "Boss",
         "ann@example.org"},
        {"<email formattype='odd'>ann@example.org</email>", EMAIL_FORMAT_NAME, "", "Ann Lee <ann@example.org>"},
        // A domain stands for all its addresses: bare, whatever the format says.
        {"<email formattype='custom' comment='All'>example.org</email>", EMAIL_FORMAT_BLANK, "All", "example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        Open(c.email);
        EXPECT_EQ(dialog->GetTickedFormat(), c.ticked);
        EXPECT_EQ(WxToAnsi(dialog->GetAddressCtrl()->GetValue()), XmlGetNodeValue(element));
        EXPECT_EQ(WxToAnsi(dialog->GetCustomCtrl()->GetValue()), c.custom);
        EXPECT_EQ(dialog->GetCustomCtrl()->IsEnabled(), c.ticked == EMAIL_FORMAT_CUSTOM);
        EXPECT_EQ(Label(), c.label);
    }
}

TEST_F(EmailHelperDialogTest, TheElementAndTheHeaderFormFollowTheUser)
{
    Open("<email>ann@example.org</email>");
    // A bare domain typed while "name" is ticked switches to "blank" at once.
    Type(dialog->GetAddressCtrl(), "example.org");
    EXPECT_EQ(dialog->GetTickedFormat(), EMAIL_FORMAT_BLANK);
    EXPECT_EQ(Label(), "example.org");
    EXPECT_EQ(XmlGetNodeValue(element), "example.org");
    EXPECT_EQ(Attr("formattype"), "blank");
    // An address again: still "blank", the bare address.
    Type(dialog->GetAddressCtrl(), "ann@example.org");
    EXPECT_EQ(Label(), "ann@example.org");

    // "custom" with an empty text shows the bare address; the text field opens.
    Click(EMAIL_FORMAT_CUSTOM);
    EXPECT_EQ(Attr("formattype"), "custom");
    EXPECT_TRUE(dialog->GetCustomCtrl()->IsEnabled());
    EXPECT_EQ(Label(), "ann@example.org");
    const struct {
        const char* custom;
        const char* label;
    } texts[] = {
        {"Lee, Ann", "\"Lee, Ann\" <ann@example.org>"},
        {"Ann \"the\" Lee", "\"Ann \\\"the\\\" Lee\" <ann@example.org>"},
        // Shown as written: one "&", not a mnemonic.
        {"Lee & Sons", "Lee & Sons <ann@example.org>"},
    };
    for (const auto& t : texts) {
        Type(dialog->GetCustomCtrl(), t.custom);
        EXPECT_EQ(Attr("comment"), t.custom);
        EXPECT_EQ(Label(), t.label);
    }
    EXPECT_EQ(WxToAnsi(dialog->GetFormatLabel()->GetLabel()), "Lee && Sons <ann@example.org>");

    Click(EMAIL_FORMAT_NAME);
    EXPECT_FALSE(dialog->GetCustomCtrl()->IsEnabled());
    EXPECT_EQ(Label(), "Ann Lee <ann@example.org>");
}

TEST_F(EmailHelperDialogTest, OkWritesTheAddressTheFormatAndTheComment)
{
    Open("<email formattype='custom' comment='Old'>ann@example.org</email>");
    dialog->GetCustomCtrl()->ChangeValue(AnsiToWx("Boss")); // not written until OK
    dialog->GetAddressCtrl()->ChangeValue(AnsiToWx("ann.lee@example.org"));
    Click(EMAIL_FORMAT_BLANK);
    uitest::TickIn(dialog.get(), dialog->GetExcludeBox()->GetId(), true);
    EXPECT_TRUE(dialog->Validate());
    EXPECT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(xmltest::Dump(element),
              "<email formattype=\"blank\" comment=\"Boss\" excludefrompicker=\"true\">ann.lee@example.org</email>");
}

TEST_F(EmailHelperDialogTest, ADomainTakesNoName)
{
    OrderedAnswers answers({ID_RESULT_OK, ID_RESULT_OK});
    Open("<email>example.org</email>");
    ASSERT_EQ(dialog->GetTickedFormat(), EMAIL_FORMAT_BLANK);
    // The user ticks "name": refused, "blank" again, the cursor in the address.
    dialog->Show();
    Click(EMAIL_FORMAT_NAME);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "You cannot specify a comment or use a name for a domain-only email address");
    EXPECT_EQ(answers.asked[0].title, WxToAnsi(dialog->GetTitle()));
    EXPECT_EQ(dialog->GetTickedFormat(), EMAIL_FORMAT_BLANK);
    EXPECT_FALSE(dialog->GetFormatButton(EMAIL_FORMAT_NAME)->GetValue());
    EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(dialog->GetAddressCtrl()); }));
    EXPECT_EQ(Attr("formattype"), "");
    // The same check on OK, when "custom" is ticked by other means.
    dialog->GetFormatButton(EMAIL_FORMAT_CUSTOM)->SetValue(true);
    EXPECT_FALSE(dialog->Validate());
    EXPECT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(dialog->GetTickedFormat(), EMAIL_FORMAT_BLANK);
}

TEST_F(EmailHelperDialogTest, Screenshot)
{
    Open("<email formattype='custom' comment='Ann (work)'>ann@example.org</email>");
    dialog->Show();
    dialog->Raise();
    uitest::Pump(100);
    uitest::Screenshot(dialog.get(), "DLG_EMAIL_HELPER");
    EXPECT_EQ(Label(), "\"Ann (work)\" <ann@example.org>");
}

} // namespace
