// Pasting into a composition window: which values of the message replied to are
// offered and preselected, how several join, where the text lands (a field gets a
// further address, the body the text at the caret, a row of the other fields its
// value), and a pasted signature that is then not added again on sending.
#include "compose/identity/IdentityChoices.h"
#include "compose/identity/Signatures.h"
#include "compose/props/MsgPropsDlg.h"
#include "compose/window/PasteDialogs.h"
#include "display/text/TextBuf.h"
#include "tests/compose/MsgWinFixture.h"
#include "ui/controls/ListCtrl.h"

#include <wx/listbox.h>

namespace pastedialogstest {

using namespace msgwin;
using msgwintest::MsgWinTest;

// The copies a reply to a mail carries.
MsgFields ReplyCopies(bool withReplyTo)
{
    // Leaving out the Reply-To copy moves the rows after it up by one and lets the To row match
    // where Reply-To would have. The other five copies are there in both forms.
    MsgFields fields;
    fields.SetByName("X-Original-From", "Ann <ann@example.com>", 0);
    if (withReplyTo)
        fields.SetByName("X-Original-Reply-To", "list@example.com", 0);
    fields.SetByName("X-Original-To", "bob@example.com", 0);
    fields.SetByName("X-Original-Subject", "Lunch", 0);
    fields.SetByName("X-Original-Date", "Tue, 15 Dec 2026 09:00:00 +0000", 0);
    fields.SetByName("X-Original-Newsgroups", "alt.food", 0);
    return fields;
}

std::vector<std::string> ShownNames(const std::vector<PasteFieldValue>& values)
{
    // Reduces the values to their names, so that a whole selection and its order can be compared
    // in one step.
    std::vector<std::string> names;
    for (const PasteFieldValue& value : values)
        names.push_back(value.shownName);
    return names;
}

TEST(PasteFieldValuesTest, TheOfferedValuesFollowTheKindsInTableOrder)
{
    const MsgFields fields = ReplyCopies(true);
    // The kinds are bits and can be combined. A copy is offered when its kind is among them, so
    // asking for text and dates gives Subject and Date, and 0 gives an empty list even though all
    // copies exist.
    struct Case {
        uint32_t kinds;
        std::vector<std::string> names;
    } cases[] = {
        {PASTE_ADDRESSES, {"From", "Reply-To", "To"}},
        {PASTE_TEXT | PASTE_DATE, {"Subject", "Date"}},
        {PASTE_NEWSGROUPS, {"Newsgroups"}},
        {kPasteAllKinds, {"From", "Reply-To", "To", "Subject", "Date", "Newsgroups"}},
        {0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownNames(PasteFieldValues(fields, c.kinds)), c.names) << c.kinds;
    EXPECT_EQ(PasteFieldValues(fields, PASTE_ADDRESSES)[0].value, "Ann <ann@example.com>");
    EXPECT_TRUE(PasteFieldValues(MsgFields(), kPasteAllKinds).empty());
}

TEST(PasteFieldValuesTest, TheRememberedNamesPreselectTheFirstRowTheyContain)
{
    // Each row's name is looked for inside the remembered text, and the first row found wins. For
    // "Followup-To" neither From nor Reply-To is contained in it, but To is. When no row matches,
    // as with an empty text or "subject" in lower case, the choice falls back to row 0, From.
    struct Case {
        bool withReplyTo;
        const char* remembered;
        const char* preselected;
    } cases[] = {
        {true, "Reply-To", "Reply-To"},
        // Without the Reply-To copy the To row matches: its name is inside "Reply-To".
        {false, "Reply-To", "To"},
        // Of "Reply-To,From" the From row comes first in the table.
        {true, "Reply-To,From", "From"},
        {true, "Subject", "Subject"},
        {true, "", "From"},
        // Names are compared with case.
        {true, "subject", "From"},
        {true, "Followup-To", "To"},
    };
    for (const Case& c : cases) {
        const std::vector<PasteFieldValue> values = PasteFieldValues(ReplyCopies(c.withReplyTo), kPasteAllKinds);
        EXPECT_EQ(values[PreselectedPasteValue(values, c.remembered)].shownName, c.preselected) << c.remembered;
    }
}

TEST(PasteFieldValuesTest, AddressesJoinAsAListAndEverythingElseWithABlank)
{
    // The rows are 0 From, 1 Reply-To, 2 To, 3 Subject, 4 Date and 5 Newsgroups; pick() names them
    // by these numbers.
    const std::vector<PasteFieldValue> all = PasteFieldValues(ReplyCopies(true), kPasteAllKinds);
    auto pick = [&](std::initializer_list<size_t> rows) {
        std::vector<PasteFieldValue> chosen;
        for (size_t row : rows)
            chosen.push_back(all[row]);
        return JoinPasteValues(chosen);
    };
    EXPECT_EQ(pick({0}), "Ann <ann@example.com>");
    EXPECT_EQ(pick({0, 1, 2}), "Ann <ann@example.com>, list@example.com, bob@example.com");
    EXPECT_EQ(pick({3, 4}), "Lunch Tue, 15 Dec 2026 09:00:00 +0000");
    // One value that is not an address turns the whole join into blanks, even next to addresses.
    // The values keep the order they were passed in, not that of the table.
    EXPECT_EQ(pick({2, 3, 1}), "bob@example.com Lunch list@example.com");
    EXPECT_EQ(pick({}), "");
}

class PasteDialogsTest : public MsgWinTest {
protected:
    void TearDown() override
    {
        // The signatures are shared by the whole program, so those a test installed must not reach
        // the next one.
        SignatureMgrX::SetSignatures(Signatures());
        MsgWinTest::TearDown();
    }
    // The paste dialog, when it runs, gets its rows selected (by shown name) and OK.
    void AnswerPasteDialog(std::vector<std::string> names)
    {
        // The hook stands in for the modal run: it fills the dialog, sets the selection, lets the
        // dialog take its data back and returns the result, all without an event loop. The names
        // are captured by value because the parameter is gone by the time the dialog comes up. A
        // request without a paste dialog gets the fixture's usual answer.
        SetMessageBoxHook([this, names](const MessageBoxRequest& request) {
            boxes.push_back(uint32_t(request.MessageId()));
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<PasteMsgFieldsDlg*>(window)) {
                    dialog->TransferDataToWindow();
                    offered.clear();
                    FListCtrl* list = dialog->GetList();
                    for (long row = 0; row < list->GetItemCount(); ++row) {
                        const std::string name = list->GetCellText(row, 0);
                        offered.push_back(name);
                        // The selection has to be read before SelectRow changes it. Only the first
                        // selected row is noted, and only while the string is empty, so a test
                        // that looks at it again clears it first.
                        if (preselected.empty() && list->IsRowSelected(row))
                            preselected = name;
                        list->SelectRow(row, std::find(names.begin(), names.end(), name) != names.end());
                    }
                    return dialog->TransferDataFromWindow() ? int(wxID_OK) : int(ID_RESULT_CANCEL);
                }
            return answer;
        });
    }
    MsgWin* OpenReply()
    {
        // The reply carries its copies as ordinary fields next to To and Subject, so the window
        // has to recognise them by itself. There is no Reply-To copy, so From and To are the only
        // addresses on offer.
        std::vector<std::pair<std::string, std::string>> values = {{"To", "ann@example.com"}, {"Subject", "Re: Lunch"}};
        const MsgFields copies = ReplyCopies(false);
        for (uint32_t i = 0; i < copies.Count(); ++i)
            values.emplace_back(copies.NameAt(i), copies.ValueAt(i));
        return OpenNew(true, values);
    }

    std::vector<std::string> offered;
    std::string preselected;
};

TEST_F(PasteDialogsTest, FieldsGoIntoToAsAFurtherAddressAndIntoTheBodyAtTheCaret)
{
    // The last selection is kept in the settings, so it is emptied here to start without a
    // remembered choice.
    SetParamString(PRM_Message_PasteMsgFieldsSelection, "");
    MsgWin* window = OpenReply();
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    // The mask is the union of the kinds the copies can give; this reply has at least one of each.
    ASSERT_EQ(client->GetPasteMask(), PASTE_ADDRESSES | PASTE_TEXT | PASTE_DATE | PASTE_NEWSGROUPS);

    // To, caret at the end, nothing selected: the sender joins as a further address.
    client->FocusControl(IDC_TO);
    // What is offered and where the text goes depend on the focused control, so going on without
    // the focus would test something else.
    ASSERT_TRUE(FocusOn(client, IDC_TO));
    client->FindControlOf<wxTextCtrl>(IDC_TO)->SetInsertionPointEnd();
    EXPECT_TRUE(MenuState(client, CM_PASTEMSGFIELDS).first);
    AnswerPasteDialog({"From"});
    EXPECT_TRUE(Command(client, CM_PASTEMSGFIELDS));
    // The reply has five copies, but the To field takes only addresses, which leaves two of them.
    EXPECT_EQ(offered, (std::vector<std::string>{"From", "To"}));  // addresses only
    EXPECT_EQ(client->GetControlText(IDC_TO), "ann@example.com, Ann <ann@example.com>");
    EXPECT_TRUE(client->IsModified());
    EXPECT_EQ(GetParamString(PRM_Message_PasteMsgFieldsSelection), "From");

    // The body: Subject and Date, separated by a blank, at the caret.
    MsgEdit* editor = client->GetEditor();
    editor->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(editor); }, 3000));
    // With the caret at the start the pasted text runs straight into "Body text": the blank goes
    // between the chosen values and nothing is added after them.
    editor->GoToPosition(0);
    AnswerPasteDialog({"Subject", "Date"});
    EXPECT_TRUE(Command(client, CM_PASTEMSGFIELDS));
    EXPECT_EQ(offered, (std::vector<std::string>{"From", "To", "Subject", "Date", "Newsgroups"}));
    EXPECT_EQ(client->GetBodyBuffer().Text(), "Lunch Tue, 15 Dec 2026 09:00:00 +0000Body text\r\n");
    // The names chosen last preselect the next time.
    preselected.clear();
    AnswerPasteDialog({"Subject"});
    EXPECT_TRUE(Command(client, CM_PASTEMSGFIELDS));
    EXPECT_EQ(preselected, "Subject");
}

TEST_F(PasteDialogsTest, WithoutCopiesOrAFittingFieldThereIsNothingToPaste)
{
    MsgWin* plain = OpenNew(true, {{"To", "ann@example.com"}, {"Subject", "Hello"}});
    ASSERT_NE(plain, nullptr);
    MsgWinClient* client = plain->GetMsgClient();
    EXPECT_EQ(client->GetPasteMask(), 0u);
    for (int id : {IDC_TO, IDC_SUBJECT}) {
        client->FocusControl(id);
        ASSERT_TRUE(FocusOn(client, id));
        EXPECT_FALSE(MenuState(client, CM_PASTEMSGFIELDS).first) << id;
    }
    client->GetEditor()->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(client->GetEditor()); }, 3000));
    EXPECT_FALSE(MenuState(client, CM_PASTEMSGFIELDS).first);
    plain->Destroy();
    // Destroy() on a top-level window only schedules the deletion; idle processing carries it out,
    // so the old window is gone before the next one opens.
    wxTheApp->ProcessIdle();

    // Only a Subject copy: To takes addresses, which the message cannot give; the body
    // takes anything; the command beeps rather than showing an empty choice.
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}, {"X-Original-Subject", "Lunch"}});
    ASSERT_NE(window, nullptr);
    client = window->GetMsgClient();
    EXPECT_EQ(client->GetPasteMask(), uint32_t(PASTE_TEXT));
    client->FocusControl(IDC_TO);
    ASSERT_TRUE(FocusOn(client, IDC_TO));
    EXPECT_EQ(client->GetFocusPasteKinds(), uint32_t(PASTE_ADDRESSES));
    EXPECT_FALSE(MenuState(client, CM_PASTEMSGFIELDS).first);
    // PasteFields() is called directly, past the disabled menu item, to show that the command
    // checks for itself. No dialog may come up and the field must stay as it is.
    boxes.clear();
    client->PasteFields();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(client->GetControlText(IDC_TO), "ann@example.com");
    client->GetEditor()->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(client->GetEditor()); }, 3000));
    EXPECT_EQ(client->GetFocusPasteKinds(), kPasteAllKinds);
    EXPECT_TRUE(MenuState(client, CM_PASTEMSGFIELDS).first);
}

TEST_F(PasteDialogsTest, InsertingIntoATextControlAppendsOnlyAddressesAtTheEnd)
{
    auto* edit = new wxTextCtrl(m_frame, wxID_ANY);
    struct Case {
        const char* before;
        long from, to;  // selection (equal: the caret)
        uint32_t kinds;
        const char* after;
    } cases[] = {
        {"ann@example.com", 15, 15, PASTE_ADDRESSES, "ann@example.com, bob@example.com"},
        {"ann@example.com, ", 17, 17, PASTE_ADDRESSES, "ann@example.com, bob@example.com"},
        {"", 0, 0, PASTE_ADDRESSES, "bob@example.com"},
        // Not at the end, a selection, or other kinds too: the text goes in as it is.
        {"ann@example.com", 0, 0, PASTE_ADDRESSES, "bob@example.comann@example.com"},
        {"ann@example.com", 0, 3, PASTE_ADDRESSES, "bob@example.com@example.com"},
        {"ann@example.com", 15, 15, PASTE_ADDRESSES | PASTE_TEXT, "ann@example.combob@example.com"},
    };
    for (const Case& c : cases) {
        // ChangeValue sets the text without sending a change event. Each case starts from its own
        // text, and the selection has to be set afterwards because new text moves the caret.
        edit->ChangeValue(c.before);
        edit->SetSelection(c.from, c.to);
        InsertPasteText(*edit, "bob@example.com", c.kinds);
        EXPECT_EQ(WxToAnsi(edit->GetValue()), c.after) << c.before << " " << c.from << "-" << c.to;
    }
    edit->Destroy();
}

TEST_F(PasteDialogsTest, TheFieldDialogsPasteButtonFillsTheValue)
{
    MsgFields fields = ReplyCopies(true);
    AnswerPasteDialog({"Reply-To"});
    // The dialog is told to offer addresses only, although the fields also hold a subject, a date
    // and newsgroups. The Paste button is therefore on just for names that can take an address.
    MsgPropsAddEditFieldDlg dialog(m_frame, fields, HeaderFieldEntry{}, FieldNamesOf(fields), PASTE_ADDRESSES);
    // The message offers addresses: Reply-To takes them, a field outside the table
    // takes anything, Newsgroups only newsgroups.
    for (const auto& [name, on] : {std::pair<const char*, bool>{"Reply-To", true}, {"X-Topics", true},
                                   {"Newsgroups", false}}) {
        dialog.SetControlText(AddEditFieldDlg::ID_NAME, name);
        // The change event is sent by hand, so that the dialog looks at the new name and sets its
        // button again, as it would after typing.
        wxCommandEvent changed(wxEVT_TEXT, AddEditFieldDlg::ID_NAME);
        dialog.GetEventHandler()->ProcessEvent(changed);
        EXPECT_EQ(dialog.FindControl(MsgPropsAddEditFieldDlg::ID_PASTE)->IsEnabled(), on) << name;
    }
    // The loop ended on Newsgroups, where the button is off, so the name goes back to one that can
    // be pasted into.
    dialog.SetControlText(AddEditFieldDlg::ID_NAME, "Reply-To");
    wxCommandEvent changed(wxEVT_TEXT, AddEditFieldDlg::ID_NAME);
    dialog.GetEventHandler()->ProcessEvent(changed);
    dialog.SetControlText(AddEditFieldDlg::ID_VALUE, "me@example.com");
    // The caret must be at the end for the address to be appended after a comma, as in the To
    // field of the window.
    dialog.FindControlOf<wxTextCtrl>(AddEditFieldDlg::ID_VALUE)->SetInsertionPointEnd();
    uitest::ClickIn(&dialog, MsgPropsAddEditFieldDlg::ID_PASTE);
    EXPECT_EQ(offered, (std::vector<std::string>{"From", "Reply-To", "To"}));
    EXPECT_EQ(dialog.GetControlText(AddEditFieldDlg::ID_VALUE), "me@example.com, list@example.com");
}

TEST_F(PasteDialogsTest, APastedSignatureIsNotAddedAgain)
{
    Signatures signatures;
    const uint32_t formal = signatures.AddSignature("Formal", "-- \r\nAnn Example\r\n", "").GetUid();
    signatures.AddSignature("Short", "-- Ann\r\n", "");
    // The signatures are installed before the window opens, so that its signature box can list
    // them.
    SignatureMgrX::SetSignatures(signatures);
    MsgWin* window = OpenNew(true, {{"To", "bob@example.com"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    auto* choice = client->FindControlOf<SigChoice>(IDC_SIGNATURE);
    ASSERT_NE(choice, nullptr);
    choice->SelectItemData(ItemValue(formal));
    EXPECT_TRUE(MenuState(client, CM_PASTESIGNATURE).first);

    // The list preselects the message's signature; the user takes "Short".
    std::string shownSelected;
    // This hook handles the signature dialog in the same way as the one for fields: it notes the
    // preselected entry, picks another and returns the result without a modal loop.
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        boxes.push_back(uint32_t(request.MessageId()));
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<PasteSigDlg*>(top)) {
                auto* list = dialog->FindControlOf<SigListBox>(PasteSigDlg::ID_LIST);
                shownSelected = list->GetItemText(list->GetSelection());
                list->SetSelection(list->FindItem("Short"));
                return dialog->TransferDataFromWindow() ? int(wxID_OK) : int(ID_RESULT_CANCEL);
            }
        return answer;
    });
    client->GetEditor()->GoToPosition(0);
    EXPECT_TRUE(Command(client, CM_PASTESIGNATURE));
    EXPECT_EQ(boxes, std::vector<uint32_t>{uint32_t(PasteSigDlg::kHelpId)});
    EXPECT_EQ(shownSelected, "Formal");
    EXPECT_EQ(client->GetBodyBuffer().Text(), "-- Ann\r\nBody text\r\n");
    // 0 stands for no signature. Had "Formal" stayed chosen, sending would add it below the one
    // just pasted.
    EXPECT_EQ(client->GetSelectedSignature(), 0u);
    EXPECT_TRUE(client->IsModified());

    // Cancelled: the choice stays.
    choice->SelectItemData(ItemValue(formal));
    SetMessageBoxHook([this](const MessageBoxRequest& request) {
        boxes.push_back(uint32_t(request.MessageId()));
        return int(ID_RESULT_CANCEL);
    });
    client->PasteSignature();
    EXPECT_EQ(client->GetSelectedSignature(), formal);
    EXPECT_EQ(client->GetBodyBuffer().Text(), "-- Ann\r\nBody text\r\n");

    // Without signatures there is nothing to choose from.
    window->Destroy();
    wxTheApp->ProcessIdle();
    SignatureMgrX::SetSignatures(Signatures());
    MsgWin* bare = OpenNew(true, {{"To", "bob@example.com"}});
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(MenuState(bare->GetMsgClient(), CM_PASTESIGNATURE).first);
}

TEST_F(PasteDialogsTest, Screenshots)
{
    const MsgFields fields = ReplyCopies(true);
    PasteMsgFieldsDlg fieldsDialog(m_frame, fields, kPasteAllKinds);
    fieldsDialog.TransferDataToWindow();
    // Queued before the dialog is shown, this runs inside its modal loop. The short pump gives the
    // window time to paint before the picture is taken, and EndModal then lets ShowModal return.
    // The reference stays valid because the dialog lives until after that.
    fieldsDialog.CallAfter([&fieldsDialog] {
        uitest::Pump(100);
        uitest::Screenshot(&fieldsDialog, "DLG_PASTEMSGFIELDS");
        fieldsDialog.EndModal(wxID_CANCEL);
    });
    // The qualified call goes to wxDialog's own ShowModal and not to an override in the dialog's
    // class, so the window really appears on the screen.
    fieldsDialog.wxDialog::ShowModal();

    Signatures signatures;
    signatures.AddSignature("Formal", "-- \r\nAnn Example\r\n", "");
    signatures.AddSignature("Short", "-- Ann\r\n", "");
    SignatureMgrX::SetSignatures(signatures);
    PasteSigDlg sigDialog(0);
    sigDialog.CallAfter([&sigDialog] {
        uitest::Pump(100);
        uitest::Screenshot(&sigDialog, "DLG_PASTESIGNATURE");
        sigDialog.EndModal(wxID_CANCEL);
    });
    sigDialog.wxDialog::ShowModal();
}

} // namespace pastedialogstest
