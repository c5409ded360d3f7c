/*
 * Checks that the password dialog shows the server and user of a credentials record and writes the
 * answer back into it only when confirmed. The first test fills the controls and calls the
 * transfer by hand; the second goes through the shell's task host and has a queued callback press
 * the button while the modal dialog runs. Both look at the record afterwards, since that is where
 * the caller finds the password.
 */
#include "shell/app/AppServices.h"
#include "shell/app/ShellTaskHost.h"
#include "shell/frame/PasswordDlg.h"
#include "tasks/TaskServices.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

namespace {
CredentialsRecord MakeRecord(bool retry)
{
    CredentialsRecord record;
    record.serverText = "news.example.com";
    record.userName = "reader";
    record.retry = retry;
    return record;
}
} // namespace

TEST(PasswordDlg, ShowsTheServerAndStoresTheAnswer)
{
    Resources::InitFrom({testsupport::BuildDir()}, "");
    // The flag picks the dialog's layout and is used again below as the state of the check box, so
    // both states are covered.
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry);
        CredentialsRecord record = MakeRecord(retry);
        PasswordDlg dialog(record);
        EXPECT_EQ(dialog.GetName(), retry ? "DLG_PASSWORDRETRY" : "DLG_PASSWORD");
        auto* server = dynamic_cast<wxStaticText*>(dialog.FindWindow(PasswordDlg::ID_SERVER));
        auto* user = dynamic_cast<wxStaticText*>(dialog.FindWindow(PasswordDlg::ID_USERNAME));
        auto* password = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(PasswordDlg::ID_PASSWORD));
        auto* save = dynamic_cast<wxCheckBox*>(dialog.FindWindow(PasswordDlg::ID_SAVEPASSWORD));
        // The casts give null for a missing control as well as for one of another type.
        ASSERT_TRUE(server && user && password && save);
        EXPECT_EQ(WxToAnsi(server->GetLabel()), "news.example.com");
        EXPECT_EQ(WxToAnsi(user->GetLabel()), "reader");
        EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));
        // The literal is split because "c" is a hex digit and would otherwise be read as part of
        // the \xA9 escape.
        const std::string secret = platform::Utf8ToAnsi("s\xC3\xA9" "cret");
        password->SetValue(AnsiToWx(secret));
        save->SetValue(retry);
        EXPECT_TRUE(record.password.empty());  // nothing before OK
        EXPECT_TRUE(dialog.TransferDataFromWindow());
        EXPECT_EQ(record.password, secret);
        EXPECT_EQ(record.savePassword, retry);
    }

    // A server text longer than its control is shortened with "...".
    CredentialsRecord record = MakeRecord(false);
    // 400 + 12 = 412 characters, too wide for the control.
    record.serverText = std::string(400, 'n') + ".example.com";
    PasswordDlg dialog(record);
    std::string shown = WxToAnsi(dynamic_cast<wxStaticText*>(dialog.FindWindow(PasswordDlg::ID_SERVER))->GetLabel());
    EXPECT_LT(shown.size(), record.serverText.size());
    EXPECT_NE(shown.find("..."), std::string::npos);
}

TEST(PasswordDlg, TheHostRunsItModallyAndReturnsTheButton)
{
    Resources::InitFrom({testsupport::BuildDir()}, "");
    for (int button : {wxID_OK, wxID_CANCEL}) {
        SCOPED_TRACE(button);
        CredentialsRecord record = MakeRecord(false);
        // The user types a password and presses the button.
        wxTheApp->CallAfter([button] {
            // Runs inside the dialog's own modal loop. It has to be queued before RunPasswordDlg,
            // which does not return until a button ends the dialog.
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<PasswordDlg*>(window); dialog && dialog->IsModal()) {
                    dynamic_cast<wxTextCtrl*>(dialog->FindWindow(PasswordDlg::ID_PASSWORD))->SetValue("typed");
                    wxCommandEvent press(wxEVT_BUTTON, button);
                    press.SetEventObject(dialog->FindWindow(button));
                    dialog->GetEventHandler()->ProcessEvent(press);
                }
        });
        int closed = GetShellTaskHost().RunPasswordDlg(record);
        EXPECT_EQ(closed, button);
        // The text was typed in both runs, so an empty password after Cancel shows that it was
        // discarded.
        EXPECT_EQ(record.password, button == wxID_OK ? "typed" : "");
    }
}
