// Reducing an address field to a paste mode, the choice of modes, and the dialog that
// turns one header field of a message into a filter term.
#include "filters/PasteModes.h"
#include "filters/ui/PasteFieldDlg.h"

#include "base/UiStrings.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/ui/UiTestSupport.h"

#include "filters/FilterLanguage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/frame.h>

namespace pastefieldtest {

// ReduceAddress rewrites the string it is given and reports whether the mode found its part. On
// false the text must come back untouched, so the rows with false carry the input as their result.
// With several addresses only the last counts: the first one's display name is not used when the
// last has none.
TEST(ReduceAddressTest, EachModeTakesItsPartOfTheLastAddress)
{
    const std::string named = "\"A B\" <a@b.example>";
    // Both halves are 250 characters long, the domain being 246 letters and ".org". Each half is
    // cut to 200 on its own, so the expected address has 200 + 1 + 200 = 401 characters and has
    // lost its ".org".
    const std::string longLocal(250, 'l');
    const std::string longDomain = std::string(246, 'd') + ".org";
    struct Case {
        int mode;
        std::string text;
        bool ok;
        std::string result;
    } cases[] = {
        {MsgFilter::PASTE_NAME, named, true, "A B"},
        {MsgFilter::PASTE_ADDRESS, named, true, "a@b.example"},
        {MsgFilter::PASTE_DOMAIN, named, true, "b.example"},
        {MsgFilter::PASTE_WHOLE, named, true, named},
        // Without a display name the caller keeps the whole text.
        {MsgFilter::PASTE_NAME, "a@b.example", false, "a@b.example"},
        {MsgFilter::PASTE_ADDRESS, "first@one.example, Last <last@two.example>", true, "last@two.example"},
        {MsgFilter::PASTE_NAME, "First <first@one.example>, last@two.example", false,
         "First <first@one.example>, last@two.example"},
        {MsgFilter::PASTE_ADDRESS, longLocal + "@" + longDomain, true,
         longLocal.substr(0, 200) + "@" + longDomain.substr(0, 200)},
        {7, named, false, named},
        {-1, named, false, named},
    };
    for (const Case& c : cases) {
        // The call needs a fresh copy, since it changes its argument and the untouched input is
        // still wanted for the failure message.
        std::string text = c.text;
        EXPECT_EQ(ReduceAddress(c.mode, text), c.ok) << c.mode << " " << c.text;
        EXPECT_EQ(text, c.result) << c.mode << " " << c.text;
    }
}

class PasteModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_frame = new wxFrame(nullptr, wxID_ANY, "paste modes");
    }
    // The frame takes its child windows with it, so the tests create their controls with new and
    // leave deleting them to this call.
    void TearDown() override { m_frame->Destroy(); }

    // Reads the rows as pairs of mode and label in display order. The mode is kept as item data,
    // so a row's position says nothing about its mode.
    std::vector<std::pair<int, std::string>> Rows(PasteModeComboBox* choice)
    {
        std::vector<std::pair<int, std::string>> rows;
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            rows.emplace_back(int(choice->GetItemDataAt(int(i))), choice->GetItemText(int(i)));
        return rows;
    }

    wxFrame* m_frame = nullptr;
};

// SetPasteModes finds the control by its id under the given parent. Asking for the domain puts
// mode 3 between modes 1 and 0; the other rows keep their order.
TEST_F(PasteModeTest, TheChoiceOffersTheDomainOnlyWhenAsked)
{
    auto* choice = new PasteModeComboBox;
    choice->Create(m_frame, 7944);
    auto* other = new FChoice;
    other->Create(m_frame, 7945);
    other->Append("kept");
    const auto label = [](uint32_t id) { return Resources::GetString(id); };

    SetPasteModes(m_frame, 7944, true);
    EXPECT_EQ(Rows(choice), (std::vector<std::pair<int, std::string>>{
                                {2, label(11033)}, {1, label(11032)}, {3, label(11034)}, {0, label(11031)}}));
    // The same control is filled a second time: three rows, not seven, show that the old ones are
    // replaced rather than added to.
    SetPasteModes(m_frame, 7944, false);
    EXPECT_EQ(Rows(choice),
              (std::vector<std::pair<int, std::string>>{{2, label(11033)}, {1, label(11032)}, {0, label(11031)}}));
    // Another kind of control under the id is left alone.
    SetPasteModes(m_frame, 7945, true);
    EXPECT_EQ(other->GetCount(), 1u);

    EXPECT_EQ(PasteModeName(MsgFilter::PASTE_NAME), label(11031));
    EXPECT_EQ(PasteModeName(MsgFilter::PASTE_DOMAIN), label(11034));
    // A number that is no mode gets the label of mode 2.
    EXPECT_EQ(PasteModeName(9), label(11033));
    // Guards the checks above: if the lookups gave one and the same text for different ids, they
    // would pass without proving anything.
    EXPECT_NE(label(11031), label(11033));
}

class PasteFieldDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        // The quoting reads the language's keywords from the archive's strings, not
        // from whatever tables an earlier test left them read from.
        FILTScanStatics::Reload();
        // The settings outlive a test, so both values are read before they are overwritten and
        // TearDown writes them back.
        m_fields = GetParamString(PRM_EMailFilters_PasteFields);
        m_last = GetParamString(PRM_EMailFilters_LastPasteField);
        // The list mixes commas and spaces and names From twice. The rows expected below show From
        // once, so both separators must work and a repeated name must add no second row.
        SetParamString(PRM_EMailFilters_PasteFields, "Any-Sender, From,Subject To,From");
        SetParamString(PRM_EMailFilters_LastPasteField, "Any-Sender");
    }
    void TearDown() override
    {
        SetParamString(PRM_EMailFilters_PasteFields, m_fields);
        SetParamString(PRM_EMailFilters_LastPasteField, m_last);
    }
    // Builds the label of a sender row. The same text is what the dialog stores as the last
    // choice, so the tests use it both for rows and for the remembered setting.
    std::string Mode(int mode) { return "Any-Sender (" + PasteModeName(mode) + ")"; }

    std::string m_fields, m_last;
};

// Sender rows come in the mode order 2, 1, 3, 0. The whole sender keeps its capitals, while the
// address and domain are lowered. Date comes first in the message but last here, because it is not
// in the list. Blank fields get no row, and a Reply-To serves as the sender when there is no From.
TEST_F(PasteFieldDlgTest, TheRowsOfferTheSenderInEveryModeThenTheListedThenTheOtherFields)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> fields;
        std::vector<std::string> rows;
    } cases[] = {
        {"named sender",
         {{"Date", "Mon, 1 Jun 2026 10:00:00 +0000"},
          {"From", "\"Jo Smith\" <Jo@Example.COM>"},
          {"X-Empty", " "},
          {"Subject", "Re: Re: Hello"},
          {"To", "team@example.org"}},
         {Mode(2) + ": \"Jo Smith\" <Jo@Example.COM>", Mode(1) + ": jo@example.com", Mode(3) + ": example.com",
          Mode(0) + ": Jo Smith", "From: \"Jo Smith\" <Jo@Example.COM>", "Subject: Hello", "To: team@example.org",
          "Date: Mon, 1 Jun 2026 10:00:00 +0000"}},
        // Without a display name neither the address nor the name is offered.
        {"bare sender", {{"Reply-To", "Back@Example.net"}, {"Subject", ""}},
         {Mode(2) + ": Back@Example.net", Mode(3) + ": example.net", "Reply-To: Back@Example.net"}},
        {"no sender", {{"Subject", "Plain"}, {"To", "a@b.example"}}, {"Subject: Plain", "To: a@b.example"}},
    };
    for (const Case& c : cases) {
        MsgFields fields;
        for (const auto& [name, value] : c.fields)
            fields.Add(name, value);
        PasteFieldDlg dialog(nullptr, fields, PRM_EMailFilters_LastPasteField);
        EXPECT_EQ(dialog.GetFullTexts(), c.rows) << c.what;
        // No label carries the bare remembered name: the first row is chosen.
        EXPECT_EQ(dialog.GetSelectedRow(), 0) << c.what;
    }
}

TEST_F(PasteFieldDlgTest, TheChosenLabelIsRememberedAndTheValueBecomesFilterWords)
{
    MsgFields fields;
    fields.Add("From", "Jo Smith <jo@example.com>");
    fields.Add("Subject", "Re: this and that, done!");
    {
        PasteFieldDlg dialog(nullptr, fields, PRM_EMailFilters_LastPasteField);
        dialog.Show();
        uitest::Screenshot(&dialog, "DLG_PASTEFIELD");
        // The rows here are the sender as whole, address, domain and name (0 to 3), then From (4)
        // and Subject (5). Row 2 is therefore the domain.
        dialog.SelectRow(2);
        // Accepting does two things: it builds the filter term that GetText returns, and it stores
        // the row's label. The term names plain Any-Sender, while the stored label keeps the mode,
        // so that the next dialog can find the same row.
        ASSERT_TRUE(dialog.TransferDataFromWindow());
        EXPECT_EQ(dialog.GetText(), "Any-Sender: example.com");
    }
    EXPECT_EQ(GetParamString(PRM_EMailFilters_LastPasteField), Mode(3));
    {
        PasteFieldDlg dialog(nullptr, fields, PRM_EMailFilters_LastPasteField);
        EXPECT_EQ(dialog.GetSelectedRow(), 2);
        dialog.SelectRow(5);
        ASSERT_TRUE(dialog.TransferDataFromWindow());
        // A keyword of the filter language is quoted; separators collapse.
        EXPECT_EQ(dialog.GetText(), "Subject: this \"and\" that done");
    }
    EXPECT_EQ(GetParamString(PRM_EMailFilters_LastPasteField), "Subject");

    testsupport::ScriptedBoxes boxes;
    // The answer must be scripted before RunModal, which would otherwise wait for a user.
    boxes.AnswerDialog("DLG_PASTEFIELD", ID_RESULT_CANCEL);
    PasteFieldDlg dialog(nullptr, fields, PRM_EMailFilters_LastPasteField);
    // Row 0 differs from the remembered Subject, so a cancel that stored its choice would show up
    // in the last check.
    dialog.SelectRow(0);
    EXPECT_EQ(dialog.RunModal(), ID_RESULT_CANCEL);
    EXPECT_EQ(dialog.GetText(), "");
    EXPECT_EQ(GetParamString(PRM_EMailFilters_LastPasteField), "Subject");
}

} // namespace pastefieldtest
