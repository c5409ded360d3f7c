// The message properties dialog and the window's list of other fields (under Xvfb):
// the split description, the field lists with their fixed names, the field dialog's
// name check, the SMTP row with the system's mail client, reopening where it was
// left, and what the window takes over on OK and keeps on Cancel.
#include "compose/props/MsgPropsDlg.h"
#include "content/FontMgr.h"
#include "content/LocaleControls.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "shell/frame/Accelerators.h"
#include "tests/compose/MsgWinFixture.h"
#include "tests/support/ShippedLocales.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"

#include <wx/notebook.h>

namespace msgpropsdlgtest {

using namespace msgwin;
using msgwintest::MsgWinTest;

// The expected counts match whole-number division of the size by a fixed line length: 78 for
// encoding 0 and 63 for encoding 1, so 100000 gives 1282 and 1587. Encoding 2 gives a range, from
// size / 258 to size / 130, so 1024 becomes 3 to 7. Remainders are dropped, which is why 77 under
// encoding 0 is zero lines.
TEST(MsgPropsSplit, TheDescriptionCountsLinesOfTheEncoding)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        int encoding;
        long size;
        const char* text;
    } cases[] = {
        {0, 100000, "1282 lines"},  {1, 100000, "1587 lines"},   {2, 100000, "387 to 769 lines"},
        {0, 1024, "13 lines"},      {2, 1024, "3 to 7 lines"},   {0, 77, "0 lines"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitDescription(c.encoding, c.size), c.text) << c.encoding << " " << c.size;
}

// Adds to the window fixture a scripted answer for the field dialog and a way to read a list's
// first column. The tests call the dialog's transfer, fill and update methods themselves, since
// most of them never run it modally.
class MsgPropsDlgTest : public MsgWinTest {
protected:
    // Answers the field dialog as a user who typed the name and value and pressed OK.
    void AnswerFieldDialog(const std::string& name, const std::string& value)
    {
        // Name and value are captured by copy because the hook runs later, after this method has
        // returned. Each request's id goes into boxes before it is answered, so a test can check
        // which boxes came up and in what order.
        SetMessageBoxHook([this, name, value](const MessageBoxRequest& request) {
            boxes.push_back(uint32_t(request.MessageId()));
            // Other requests, such as the box about a name clash, get the fixture's current
            // answer.
            if (request.dialogName != "DLG_MSGADDEDITFIELD")
                return answer;
            // The request identifies the dialog only by name here, so the open object is looked up
            // by type among the top-level windows.
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<MsgPropsAddEditFieldDlg*>(window)) {
                    dialog->SetControlText(AddEditFieldDlg::ID_NAME, name);
                    dialog->SetControlText(AddEditFieldDlg::ID_VALUE, value);
                    // The transfer is where the dialog can refuse its input. A refusal is turned
                    // into Cancel, so the caller sees the same result as from a user who gave up.
                    // A box raised during the transfer comes back through this same hook.
                    return dialog->TransferDataFromWindow() ? int(ID_RESULT_OK) : int(ID_RESULT_CANCEL);
                }
            return int(ID_RESULT_CANCEL);
        });
    }
    static std::vector<std::string> Names(FListCtrl* list)
    {
        std::vector<std::string> names;
        // A null list yields an empty vector, so a missing control shows up as a failed comparison
        // and not as a crash.
        for (long row = 0; list && row < list->GetItemCount(); ++row)
            names.push_back(list->GetCellText(row, 0));
        return names;
    }
};

TEST_F(MsgPropsDlgTest, TheFieldListLeavesOutShownFieldsAndNeverRemovesFixedOnes)
{
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}, {"Subject", "Lunch"}, {"Keywords", "food"},
                                    {"Organization", "Road Co"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    MsgPropsDlg dialog(window, true, client->GetProps(), 0, client->GetFormat(), client->GetFixedNames(),
                       client->GetShownNames(), 0);
    // Set before the transfer because the first filling of the list depends on it. Message-ID is
    // expected below although the test never supplies it: the new message already has one.
    SetParamBool(PRM_Message_PropsShowAllFields, false);
    dialog.TransferDataToWindow();
    auto* list = dialog.FindControlOf<FListCtrl>(MsgPropsDlg::ID_FIELDS);
    ASSERT_NE(list, nullptr);
    // Sorted without case; the window's own rows (To, Subject) are not listed.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Keywords", "Message-ID", "Organization"}));
    dialog.SetCheck(MsgPropsDlg::ID_ALL_FIELDS, true);
    // The list is refilled by hand after the check box changes. Names are collected in row order,
    // so an index into the vector is also the row to select.
    dialog.FillFieldList();
    const std::vector<std::string> all = Names(list);
    EXPECT_NE(std::find(all.begin(), all.end(), "To"), all.end());
    // A fixed name is edited but not removed.
    list->SelectAndShowItem(long(std::find(all.begin(), all.end(), "To") - all.begin()));
    dialog.UpdateFieldButtons();
    EXPECT_TRUE(dialog.FindControl(MsgPropsDlg::ID_EDIT)->IsEnabled());
    EXPECT_FALSE(dialog.FindControl(MsgPropsDlg::ID_REMOVE)->IsEnabled());
    // Called directly, past the disabled button, to prove that the method itself refuses a fixed
    // name.
    dialog.RemoveField();
    EXPECT_EQ(dialog.GetProps().GetFields().GetByName("To"), "ann@example.com");

    // Add; a name the message has is refused; edit under a new name drops the old one.
    AnswerFieldDialog("X-Road", "one");
    dialog.AddField();
    EXPECT_EQ(dialog.GetProps().GetFields().GetByName("X-Road"), "one");
    // Emptied so that the comparison below sees only the requests of the next AddField.
    boxes.clear();
    // Lower case on purpose: the clash with Keywords must be found without regard to case.
    AnswerFieldDialog("keywords", "twice");
    dialog.AddField();
    // The field dialog's own request is recorded as 0, followed by 12415 for the refused name.
    EXPECT_EQ(boxes, (std::vector<uint32_t>{0, 12415}));
    EXPECT_EQ(dialog.GetProps().GetFields().GetByName("Keywords"), "food");
    list->SelectAndShowItem(list->FindItem(-1, "Keywords"));
    AnswerFieldDialog("X-Topics", "food");
    // EditField works on the selected row. Renaming must leave a single field: the old name reads
    // back as empty, the new one holds the value.
    dialog.EditField();
    EXPECT_TRUE(dialog.GetProps().GetFields().GetByName("Keywords").empty());
    EXPECT_EQ(dialog.GetProps().GetFields().GetByName("X-Topics"), "food");
    // Keeping the name while editing is no clash.
    AnswerFieldDialog("X-Topics", "drink");
    // Nothing is selected again here, so this also relies on the renamed field still being the
    // selected row after the first edit.
    dialog.EditField();
    EXPECT_EQ(dialog.GetProps().GetFields().GetByName("X-Topics"), "drink");
    // The window's message saw none of it: the dialog edits a copy.
    EXPECT_EQ(client->GetFields().GetByName("Keywords"), "food");
    EXPECT_TRUE(client->GetFields().GetByName("X-Topics").empty());
}

TEST_F(MsgPropsDlgTest, ItReopensOnItsPageAndFieldAndTheSmtpRowFollowsTheMailClient)
{
    SmtpServers saved;
    // The server list and the mail client switch are reached through static calls and outlive this
    // test, so the list is copied here and both are put back at the end.
    SmtpServerMgrX::CopyServers(saved);
    SmtpServers servers;
    // One server gives the row something to choose, so it is enabled as long as the system's mail
    // client is off.
    servers.CreateServer("Loopback mail", "127.0.0.1", 0, "", false, "", false, 0);
    SmtpServerMgrX::ReplaceServers(servers);
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}, {"Keywords", "food"}, {"Summary", "short"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    {
        // The inner scope destroys this dialog before the second is built, so page and field can
        // only reach the second through what was stored outside the object.
        MsgPropsDlg dialog(window, true, client->GetProps(), 0, client->GetFormat(), client->GetFixedNames(),
                           client->GetShownNames(), 0);
        dialog.TransferDataToWindow();
        EXPECT_TRUE(dialog.FindControl(MsgPropsDlg::ID_SERVER)->IsEnabled());
        auto* list = dialog.FindControlOf<FListCtrl>(MsgPropsDlg::ID_FIELDS);
        list->SelectAndShowItem(list->FindItem(-1, "Summary"));
        dialog.FindControlOf<wxNotebook>(MsgPropsDlg::ID_NOTEBOOK)->SetSelection(2);
        // The dialog is never shown, so the test makes the call that remembers the open page and
        // the selected field.
        dialog.OnHidden();
    }
    // Switched on before the second dialog is built and filled, so its server row starts out
    // disabled.
    MapiMgrX::SetMapiEnabled(true);
    MsgPropsDlg again(window, true, client->GetProps(), 0, client->GetFormat(), client->GetFixedNames(),
                      client->GetShownNames(), 0);
    again.TransferDataToWindow();
    EXPECT_EQ(again.FindControlOf<wxNotebook>(MsgPropsDlg::ID_NOTEBOOK)->GetSelection(), 2);
    auto* list = again.FindControlOf<FListCtrl>(MsgPropsDlg::ID_FIELDS);
    EXPECT_EQ(list->GetCellText(list->GetFirstSelected(), 0), "Summary");
    // The system's mail client carries the mail: no server to choose.
    EXPECT_FALSE(again.FindControl(MsgPropsDlg::ID_SERVER)->IsEnabled());
    EXPECT_FALSE(again.FindControl(MsgPropsDlg::ID_SERVER_LABEL)->IsEnabled());
    // The split description follows the size and the encoding.
    again.SetCheck(MsgPropsDlg::ID_SPLIT, true);
    // 100000 over 78 characters a line gives the 1282 lines expected below. The description is
    // recomputed by an explicit call, after both the check box and the size are set.
    again.SetControlText(MsgPropsDlg::ID_SPLIT_SIZE, "100000");
    again.UpdateSplitDescription();
    EXPECT_EQ(again.GetControlText(MsgPropsDlg::ID_SPLIT_TEXT), "1282 lines");
    again.TransferDataFromWindow();
    EXPECT_EQ(again.GetFormat().split, 1);
    EXPECT_EQ(again.GetFormat().splitSize, 100000u);
    MapiMgrX::SetMapiEnabled(false);
    SmtpServerMgrX::ReplaceServers(saved);
}

TEST_F(MsgPropsDlgTest, TheWindowTakesTheDialogsCopyOnOkAndNothingOnCancel)
{
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}, {"Keywords", "food"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    // Cancel: the message and the window stay as they were.
    answer = ID_RESULT_CANCEL;
    // The command counts as handled even when the dialog is cancelled. The box recorded for it
    // carries the dialog's help id.
    EXPECT_TRUE(Command(client, CM_MESSAGEPROPS));
    EXPECT_EQ(boxes, std::vector<uint32_t>{MsgPropsDlg::kHelpId});
    EXPECT_FALSE(client->IsModified());

    // OK after a field was added and the split switched on.
    SetMessageBoxHook([this](const MessageBoxRequest& request) {
        boxes.push_back(uint32_t(request.MessageId()));
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<MsgPropsDlg*>(top)) {
                // The hook answers in place of the modal run, so the controls are filled here
                // first. Filling them after the split box was checked would overwrite that choice.
                // The transfer back then moves the controls into the format that the window takes
                // over on OK.
                dialog->TransferDataToWindow();
                dialog->GetProps().GetFields().SetByName("X-Road", "yes", 2);
                dialog->SetCheck(MsgPropsDlg::ID_SPLIT, true);
                dialog->TransferDataFromWindow();
                return int(ID_RESULT_OK);
            }
        return int(ID_RESULT_CANCEL);
    });
    EXPECT_TRUE(client->EditProperties());
    EXPECT_TRUE(client->IsModified());
    EXPECT_EQ(client->GetFields().GetByName("X-Road"), "yes");
    EXPECT_EQ(client->GetFormat().split, 1);
    // The window's list shows the new field; Keywords can go, the fixed To cannot.
    auto* list = client->FindControlOf<FListCtrl>(IDC_OTHER_FIELDS);
    ASSERT_NE(list, nullptr);
    // The list is reloaded explicitly before rows are looked up by name; FindItem gives -1 for a
    // name that is not there.
    client->LoadOtherFieldsList();
    const long road = list->FindItem(-1, "X-Road");
    EXPECT_GE(road, 0);
    list->SelectAndShowItem(list->FindItem(-1, "Keywords"));
    client->UpdateOtherFieldButtons();
    EXPECT_TRUE(client->FindControl(IDC_OTHER_REMOVE)->IsEnabled());
    // Removes the selected field from the message and its row from the list; both are checked.
    client->RemoveOtherField();
    EXPECT_TRUE(client->GetFields().GetByName("Keywords").empty());
    EXPECT_EQ(list->FindItem(-1, "Keywords"), -1);
}

TEST_F(MsgPropsDlgTest, ALocaleShowsItsEncodingUnlessTheEncodingWasChosenByHand)
{
    testsupport::ShippedLocales locales;
    // The shipped locales send mail quoted-printable with MIME-encoded headers; one
    // more sends it in base64 with headers as they are.
    ASSERT_FALSE(TheFontMgr().Locales().empty());
    // A copy, so it stays valid whatever adding a locale does to the list. It also serves as the
    // model for the new locale.
    const MsgLocale western = TheFontMgr().Locales().front();
    // The premises of the test: were the shipped values to change, the expected pairs below would
    // no longer tell the two locales apart.
    ASSERT_EQ(western.emailEncoding, 2);
    ASSERT_TRUE(western.emailMimeHeaders);
    MsgLocale* added = TheFontMgr().AddLocale("Plain headers", "enu", &western);
    ASSERT_NE(added, nullptr);
    added->emailEncoding = 3;
    added->emailMimeHeaders = false;
    // The dialog takes and returns locales by uid, so the test compares uids and not names.
    const uint32_t first = western.uid, second = added->uid;
    using Shown = std::pair<ItemValue, bool>;  // 8096's encoding, 8097

    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    MsgPropsDlg dialog(window, true, client->GetProps(), first, client->GetFormat(), client->GetFixedNames(),
                       client->GetShownNames(), 0);
    dialog.TransferDataToWindow();
    LocaleComboBox* choice = FindLocaleComboBox(&dialog, MsgPropsDlg::ID_LOCALE);
    ASSERT_NE(choice, nullptr);
    // Selecting from code raises no choice event in wxWidgets, so one is sent by hand.
    // ProcessWindowEvent runs the handler before it returns, and the two controls can be read at
    // once.
    const auto choose = [&](uint32_t locale) {
        choice->Select(locale);
        wxCommandEvent event(wxEVT_CHOICE, MsgPropsDlg::ID_LOCALE);
        event.SetEventObject(choice);
        dialog.ProcessWindowEvent(event);
        return Shown(dialog.FindControlOf<FChoice>(MsgPropsDlg::ID_TEXT_ENCODING)->GetSelectedItemData(),
                     dialog.GetCheck(MsgPropsDlg::ID_MIME_HEADERS));
    };
    dialog.SetCheck(MsgPropsDlg::ID_EXPLICIT, false);
    EXPECT_EQ(choose(first), Shown(2, true));
    // Chosen by hand: another locale leaves them.
    dialog.SetCheck(MsgPropsDlg::ID_EXPLICIT, true);
    // The second locale stands for 3 and false, yet the pair stays at 2 and true while the
    // explicit box is checked.
    EXPECT_EQ(choose(second), Shown(2, true));
    dialog.SetCheck(MsgPropsDlg::ID_EXPLICIT, false);
    // The same locale is chosen again: with the box cleared, the event now brings in its values.
    EXPECT_EQ(choose(second), Shown(3, false));
    dialog.TransferDataFromWindow();
    EXPECT_EQ(dialog.GetLocale(), second);
    EXPECT_EQ(dialog.GetFormat().explicitEncoding, 0);
}

TEST_F(MsgPropsDlgTest, ItsShortcutsShowEachPage)
{
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    MsgPropsDlg dialog(window, true, client->GetProps(), 0, client->GetFormat(), client->GetFixedNames(),
                       client->GetShownNames(), 0);
    // Starting on page 0 makes the first key, which goes to page 2, a real change.
    SetParamInt(PRM_Message_PropsPanel, 0);
    dialog.TransferDataToWindow();
    auto* notebook = dialog.FindControlOf<wxNotebook>(MsgPropsDlg::ID_NOTEBOOK);
    ASSERT_NE(notebook, nullptr);
    const std::vector<wxAcceleratorEntry> keys = LoadAcceleratorEntries(MsgPropsDlg::kAccelerators);
    ASSERT_EQ(keys.size(), 3u);
    // Last page first, so that every key changes the page.
    for (int page = 2; page >= 0; --page) {
        // The entries must be in page order, because the index of the key is the page it has to
        // show.
        const wxAcceleratorEntry& key = keys[size_t(page)];
        EXPECT_EQ(key.GetFlags(), wxACCEL_ALT);
        // Page 2 expects Alt+3, since '1' + 2 is '3', and page 0 expects Alt+1.
        EXPECT_EQ(key.GetKeyCode(), '1' + page);
        // wxWidgets delivers an accelerator as a menu command, so sending that command tests the
        // handler without a real key press.
        wxCommandEvent command(wxEVT_MENU, key.GetCommand());
        EXPECT_TRUE(dialog.ProcessWindowEvent(command));
        EXPECT_EQ(notebook->GetSelection(), page);
    }
}

TEST_F(MsgPropsDlgTest, Screenshots)
{
    MsgWin* window = OpenNew(false, {{"Newsgroups", "alt.test"}, {"Keywords", "road"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    // Without a hook the dialogs really run modally, which the screenshots need.
    SetMessageBoxHook(nullptr);
    for (int page = 0; page < 3; ++page) {
        // The stored page decides which one a dialog opens on, so each round sets it before
        // building a new dialog.
        SetParamInt(PRM_Message_PropsPanel, page);
        MsgPropsDlg dialog(window, false, client->GetProps(), 0, client->GetFormat(), client->GetFixedNames(),
                           client->GetShownNames(), 0);
        // Queued before RunModal, which blocks, and carried out once its event loop is running.
        // The reference stays valid because the dialog outlives the modal run that this callback
        // ends.
        dialog.CallAfter([&dialog, page] {
            uitest::Screenshot(&dialog, "DLG_MESSAGEPROPS-" + std::to_string(page));
            dialog.EndModal(ID_RESULT_CANCEL);
        });
        EXPECT_EQ(dialog.RunModal(), ID_RESULT_CANCEL);
    }
    MsgPropsAddEditFieldDlg field(window, client->GetFields(), HeaderFieldEntry{}, {}, 0);
    field.CallAfter([&field] {
        uitest::Screenshot(&field, "DLG_MSGADDEDITFIELD");
        field.EndModal(ID_RESULT_CANCEL);
    });
    EXPECT_EQ(field.RunModal(), ID_RESULT_CANCEL);
}

} // namespace msgpropsdlgtest
