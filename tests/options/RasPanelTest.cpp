// The dial-up page of the Options dialog and the connect dialog over a backend the
// test drives: without dial-up the explanatory page that changes nothing; with it the
// settings, the credentials kept per entry while the dialog is open (written back only
// for the entries changed), new and edited entries, the enabling, and the connect
// dialog's fields and buttons.
#include "options/dialup/RasConnectDlg.h"
#include "options/dialup/RasPanel.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "settings/ParamValues.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/IniSave.h"
#include "tasks/dialup/RasMgrX.h"
#include "tests/support/ProgramDataTree.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/FakeDialUpBackend.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlgBase.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/app.h>

using dialuptest::FakeDialUpBackend;

namespace {

// The fixture runs real dialogs over a fake dial-up backend. A test sets up the backend, builds
// its own RasMgrX over it and passes that to Run; scripts act inside the open dialogs, and the
// results are read afterwards from the parameters and from what the backend recorded.
class RasPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previousWriter = SetIniFileWriter(nullptr);
        InstallIniFileWriter();
        // These are the program's own credentials, used when it keeps one set for all entries.
        // They differ from the backend's "hal" and "wanda" so that a test can tell which source
        // filled an edit.
        m_tree.WriteIni("[Online]\r\nRasConnection=Home\r\nRasUserName=ann\r\nRasCloseDelay=25\r\n");
        std::filesystem::copy_file(testsupport::BuildDir() + "/PELBO.XRS", m_tree.root + "/program/PELBO.XRS");
        m_tree.Start();
        // The password goes through the scrambling setter because the parameter does not hold it
        // as plain text.
        SetParamScrambled(PRM_Online_RasPassword, "secret");
        uitest::UseBuiltArchive();
        backend.entries = {"Home", "Work"};
        // The flag after the parameters tells whether a password is stored for the entry.
        backend.stored["Home"] = {{"Home", "555-0100", "", "hal", "home-pw", ""}, true};
        backend.stored["Work"] = {{"Work", "555-0200", "", "wanda", "work-pw", "CORP"}, true};
        backend.errorTexts = {{633, "The modem is in use."}};
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                // A modal dialog runs for real, with the script registered under its name, if
                // there is one. The script is copied and queued, so it runs inside the dialog's
                // loop and not before the dialog is up.
                auto it = scripts.find(request.dialogName);
                if (it != scripts.end()) {
                    auto script = it->second;
                    auto* window = request.parent;
                    wxTheApp->CallAfter([script, window] { script(window); });
                }
                return request.runDialog();
            }
            // Plain message boxes are not shown: they are kept for the test to inspect and
            // answered with OK.
            boxes.push_back(request);
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        // Run leaves this null when it completes, so there is something to destroy here only if a
        // run was cut short.
        if (dialog)
            dialog->Destroy();
        SetMessageBoxHook(m_previousHook);
        SetIniFileWriter(m_previousWriter);
    }

    // The options dialog with the row's page over the manager; the script runs while
    // it is open, then the button ends it.
    void Run(RasMgrX& mgr, std::function<void()> script, int button)
    {
        dialog = new ConfigDlgBase(nullptr, "DLG_CONFIG", 20293, PRM_View_OptionsState, PRM_View_OptionsPosition,
                                   PRM_View_OptionsSize);
        // Which class comes back depends on the manager: the dial-up settings page, or the
        // explanatory page where there is no dial-up. That is why the page is held by its base
        // type and cast where it is used.
        page = MakeRasOptionsPage(mgr);
        dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
        dialog->CallAfter([this, script, button] {
            script();
            // The script may already have ended the dialog. Otherwise the button is pressed, and a
            // dialog that stays open after it is cancelled, so that RunModal returns.
            if (!dialog->IsModal())
                return;
            wxCommandEvent click(wxEVT_BUTTON, button);
            dialog->ProcessWindowEvent(click);
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        dialog->RunModal();
        // The page goes with the dialog, yet its pointer is not reset, so Ras() and the helpers
        // built on it belong inside a script only.
        dialog->Destroy();
        dialog = nullptr;
    }
    // Null when the explanatory page is shown; the scripts check this before they use the other
    // helpers.
    RasPanel* Ras() { return dynamic_cast<RasPanel*>(page); }
    FEdit* Edit(int id) { return Ras()->FindControlOf<FEdit>(id); }
    FChoice* Entries() { return Ras()->FindControlOf<FChoice>(RasPanel::ID_ENTRY); }
    // The user types into an edit: its text, marked changed.
    void Type(int id, const std::string& text)
    {
        Edit(id)->SetText(text);
        Edit(id)->MarkDirty();
    }
    void Choose(const std::string& entry)
    {
        // wxWidgets sends no event for a selection made in code, so the choice event follows by
        // hand; it is what makes the page swap the credentials in its edits.
        Entries()->SetSelection(Entries()->FindItem(entry));
        wxCommandEvent chosen(wxEVT_CHOICE, RasPanel::ID_ENTRY);
        chosen.SetEventObject(Entries());
        Entries()->GetEventHandler()->ProcessEvent(chosen);
    }
    // A control that does not exist counts as not shown, so a false result does not tell a hidden
    // control from a missing one.
    bool Shown(int id) { return Ras()->FindControl(id) && Ras()->FindControl(id)->IsShown(); }
    bool Enabled(int id) { return Ras()->FindControl(id) && Ras()->FindControl(id)->IsEnabled(); }

    FakeDialUpBackend backend;
    ConfigDlgBase* dialog = nullptr;
    OptionsPanel* page = nullptr;
    std::map<std::string, std::function<void(wxWindow*)>> scripts;
    std::vector<MessageBoxRequest> boxes;

private:
    testsupport::ProgramDataTree m_tree;
    MessageBoxHook m_previousHook;
    IniFileWriter* m_previousWriter = nullptr;
};

// The program's backend: the row explains itself and OK changes no dial-up setting.
TEST_F(RasPanelTest, WithoutDialUpThePageExplainsAndOkChangesNothing)
{
    RasMgrX mgr(platform::GetDialUpBackend());
    std::vector<std::string> before;
    // Walks the ids from RasOpen to RasMonitor, both included, which relies on the dial-up
    // parameters being numbered in one block.
    for (int id = PRM_Online_RasOpen; id <= PRM_Online_RasMonitor; ++id)
        before.push_back(GetParamString(ParamId(id)));
    std::string description;
    Run(mgr,
        [&] {
            auto* only = dynamic_cast<PelboOnlyPanel*>(page);
            // A fatal check inside the lambda leaves only the lambda. The description then stays
            // empty, and the comparison after the run fails as well.
            ASSERT_NE(only, nullptr);
            EXPECT_EQ(only->GetPageId(), 10402);
            EXPECT_EQ(only->GetHelpId(), 10402);
            description = only->GetControlText(PelboOnlyPanel::ID_DESCRIPTION);
        },
        wxID_OK);
    // The control shows its text broken into lines, so the breaks are turned back into spaces
    // before it is compared with the resource string.
    std::replace(description.begin(), description.end(), '\n', ' ');
    EXPECT_EQ(description, Resources::GetString(11767));
    std::vector<std::string> after;
    for (int id = PRM_Online_RasOpen; id <= PRM_Online_RasMonitor; ++id)
        after.push_back(GetParamString(ParamId(id)));
    EXPECT_EQ(after, before);
}

// Where the program keeps one user name and password: no entry buttons, the stored
// credentials in the edits, the password stored scrambled.
TEST_F(RasPanelTest, OutsidePerEntryModeThePageEditsTheStoredCredentials)
{
    RasMgrX mgr(backend);
    Run(mgr,
        [&] {
            ASSERT_NE(Ras(), nullptr);
            EXPECT_FALSE(Shown(RasPanel::ID_EDIT));
            EXPECT_FALSE(Shown(RasPanel::ID_NEW));
            EXPECT_FALSE(Shown(RasPanel::ID_TITLE));
            EXPECT_TRUE(Shown(RasPanel::ID_RUN_MONITOR));
            EXPECT_EQ(Entries()->GetStringSelection().ToStdString(), "Home");
            EXPECT_EQ(Edit(RasPanel::ID_USER)->GetText(), "ann");
            EXPECT_EQ(Edit(RasPanel::ID_PASSWORD)->GetText(), "secret");
            EXPECT_EQ(Ras()->FindControlOf<NumEdit>(RasPanel::ID_DELAY)->GetNumber(), 25);
            // A letter outside ASCII, given as its two UTF-8 bytes, checks that scrambling and
            // unscrambling keep every byte.
            Type(RasPanel::ID_PASSWORD, "n\xC3\xA9w");
            Choose("Work");
            uitest::TickIn(Ras()->GetWindow(), RasPanel::ID_OPEN, true);
        },
        wxID_OK);
    EXPECT_EQ(GetParamUnscrambled(PRM_Online_RasPassword), "n\xC3\xA9w");
    // The raw parameter must differ from the typed text, while the unscrambling getter above
    // returns it unchanged.
    EXPECT_NE(GetParamString(PRM_Online_RasPassword), "n\xC3\xA9w");
    EXPECT_EQ(GetParamString(PRM_Online_RasConnection), "Work");
    EXPECT_TRUE(GetParamBool(PRM_Online_RasOpen));
    EXPECT_EQ(GetParamString(PRM_Online_RasConnectedTitle), "");
    // In this mode OK writes to the program's parameters only and must not store any credentials
    // through the backend.
    EXPECT_TRUE(backend.sets.empty());
}

// Credentials typed for one entry survive choosing another and come back to the
// system on OK; the entry only looked at is left alone.
TEST_F(RasPanelTest, PerEntryCredentialsAreKeptUntilOkAndOnlyChangedOnesStored)
{
    backend.perEntry = true;
    RasMgrX mgr(backend);
    Run(mgr,
        [&] {
            ASSERT_NE(Ras(), nullptr);
            EXPECT_TRUE(Shown(RasPanel::ID_EDIT));
            EXPECT_TRUE(Enabled(RasPanel::ID_NEW));
            // The edits now show the backend's credentials for Home, not the "ann" and "secret"
            // kept by the program.
            EXPECT_EQ(Edit(RasPanel::ID_USER)->GetText(), "hal");
            EXPECT_EQ(Edit(RasPanel::ID_PASSWORD)->GetText(), "home-pw");
            Type(RasPanel::ID_PASSWORD, "typed-pw");
            Choose("Work");
            EXPECT_EQ(Edit(RasPanel::ID_USER)->GetText(), "wanda");
            EXPECT_TRUE(dialog->IsModified());
            Choose("Home");  // the typed password comes back, still unsaved
            EXPECT_EQ(Edit(RasPanel::ID_PASSWORD)->GetText(), "typed-pw");
            // Ending on Work separates two results: the connection saved is the entry selected
            // last, while the credentials written are those of Home, the entry edited.
            Choose("Work");
        },
        wxID_OK);
    // Work was displayed twice but not edited, so a single write is expected. It carries Home's
    // full record, with the phone number and user name as before and only the password replaced.
    ASSERT_EQ(backend.sets.size(), 1u);
    EXPECT_EQ(backend.sets[0].first, (platform::DialUpParams{"Home", "555-0100", "", "hal", "typed-pw", ""}));
    EXPECT_FALSE(backend.sets[0].second);
    EXPECT_EQ(GetParamString(PRM_Online_RasConnection), "Work");
    // Nothing of it reached the program's own password.
    EXPECT_EQ(GetParamUnscrambled(PRM_Online_RasPassword), "secret");
}

TEST_F(RasPanelTest, ANewEntryIsSelectedAndKeepsWhatWasTypedForTheOthers)
{
    backend.perEntry = true;
    // The name the fake backend's entry dialog comes back with when a new entry is made.
    backend.newEntry = "Mobile";
    RasMgrX mgr(backend);
    Run(mgr,
        [&] {
            // Typed while Home is selected and not yet saved; making a new entry moves the
            // selection, and the text must be kept for Home.
            Type(RasPanel::ID_USER, "henry");
            uitest::ClickIn(Ras()->GetWindow(), RasPanel::ID_NEW);
            // An empty name asks the backend for a new entry. The Edit button passes the selected
            // entry's name instead, hence "Mobile" in the second call.
            EXPECT_EQ(backend.entryDialogs, std::vector<std::string>{""});
            EXPECT_EQ(Entries()->GetCount(), 3u);
            EXPECT_EQ(Entries()->GetStringSelection().ToStdString(), "Mobile");
            EXPECT_EQ(Edit(RasPanel::ID_USER)->GetText(), "");
            uitest::ClickIn(Ras()->GetWindow(), RasPanel::ID_EDIT);
            EXPECT_EQ(backend.entryDialogs, (std::vector<std::string>{"", "Mobile"}));
        },
        wxID_OK);
    // Only Home was typed into. Mobile was merely selected and its settings opened, so no
    // credentials are stored for it, though it becomes the saved connection.
    ASSERT_EQ(backend.sets.size(), 1u);
    EXPECT_EQ(backend.sets[0].first.entry, "Home");
    EXPECT_EQ(backend.sets[0].first.userName, "henry");
    EXPECT_EQ(GetParamString(PRM_Online_RasConnection), "Mobile");
}

// The entry dialog missing, or failing with an error: the text in an OK box with the
// exclamation icon, and the list stays as it was.
TEST_F(RasPanelTest, EntryDialogFailuresAreShownInABox)
{
    backend.perEntry = true;
    RasMgrX mgr(backend);
    const struct {
        int result;
        // A missing entry dialog has a message of its own from the resources; other errors, such
        // as 633, take the text the backend supplies.
        std::string text;
    } cases[] = {{platform::kDialUpMissing, Resources::GetString(13881)}, {633, "The modem is in use."}};
    Run(mgr,
        [&] {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.result);
                backend.entryDialogResult = c.result;
                boxes.clear();
                // New and Edit must fail alike, with one box each. The list of boxes is emptied
                // after each click so that the count of one holds for the next.
                for (int button : {int(RasPanel::ID_NEW), int(RasPanel::ID_EDIT)}) {
                    uitest::ClickIn(Ras()->GetWindow(), button);
                    ASSERT_EQ(boxes.size(), 1u);
                    EXPECT_EQ(boxes[0].text, c.text);
                    EXPECT_EQ(boxes[0].style & (wxOK | wxICON_EXCLAMATION), wxOK | wxICON_EXCLAMATION);
                    boxes.clear();
                }
                EXPECT_EQ(Entries()->GetCount(), 2u);
            }
        },
        wxID_CANCEL);
}

TEST_F(RasPanelTest, TheHangUpDetailsFollowTheirSwitchAndTheCredentialsAnEntry)
{
    backend.entries.clear();
    RasMgrX mgr(backend);
    Run(mgr,
        [&] {
            // Starting and ending with on covers both changes of the switch, whatever state the
            // page opened in.
            for (bool on : {true, false, true}) {
                uitest::TickIn(Ras()->GetWindow(), RasPanel::ID_CLOSE, on);
                for (int id : {RasPanel::ID_CLOSE_OURS_ONLY, RasPanel::ID_DELAY_LABEL, RasPanel::ID_DELAY})
                    EXPECT_EQ(Enabled(id), on) << id;
            }
            // With no entries there is nothing to select, so the user name and password edits are
            // disabled together with their labels.
            for (int id : {RasPanel::ID_USER, RasPanel::ID_USER_LABEL, RasPanel::ID_PASSWORD,
                           RasPanel::ID_PASSWORD_LABEL})
                EXPECT_FALSE(Enabled(id)) << id;
            uitest::Screenshot(dialog, "Options_RAS");
        },
        wxID_CANCEL);
}

// The connect dialog: the stored credentials (the system's per entry, the password
// only when one is stored), "Don't Connect" disabled from the connect command, and
// what Connect hands back.
TEST_F(RasPanelTest, TheConnectDialogShowsTheStoredCredentialsAndHandsBackTheChoice)
{
    for (bool perEntry : {false, true}) {
        SCOPED_TRACE(perEntry);
        backend.perEntry = perEntry;
        // The text "home-pw" stays in the record and only the flag is cleared. Per entry, the
        // dialog must therefore go by the flag and show an empty password; in the other mode the
        // program's own password is used and this has no effect.
        backend.stored["Home"].hasPassword = false;
        RasMgrX mgr(backend);
        for (bool interactive : {true, false}) {
            std::map<int, std::string> texts;
            bool save = true, declineEnabled = false;
            // Replaced in each round because it captures that round's variables by reference. They
            // are still alive when it runs, since that happens inside RunRasConnectDlg.
            scripts["DLG_OPENCONNECTION"] = [&](wxWindow* window) {
                auto* shown = dynamic_cast<RasConnectDlg*>(window);
                ASSERT_NE(shown, nullptr);
                for (int id : {RasConnectDlg::ID_USER, RasConnectDlg::ID_PASSWORD, RasConnectDlg::ID_PHONE})
                    texts[id] = shown->GetControlText(id);
                // The password text and the check box are read before anything is typed, so they
                // show what the dialog filled in by itself.
                save = shown->GetCheck(RasConnectDlg::ID_SAVE_PASSWORD);
                declineEnabled = shown->FindControl(RasConnectDlg::ID_DECLINE)->IsEnabled();
                if (interactive)
                    uitest::Screenshot(shown, "DLG_OPENCONNECTION");
                shown->SetControlText(RasConnectDlg::ID_PASSWORD, "typed");
                uitest::ClickIn(shown, RasConnectDlg::ID_CONNECT);
            };
            platform::DialUpParams params;
            bool savePassword = false;
            // Blocks until the script presses Connect, which yields this result; the two output
            // arguments are then filled from the dialog.
            EXPECT_EQ(RunRasConnectDlg(mgr, interactive, params, savePassword), 5103);
            EXPECT_EQ(declineEnabled, !interactive);
            if (perEntry) {
                EXPECT_EQ(texts[RasConnectDlg::ID_USER], "hal");
                EXPECT_EQ(texts[RasConnectDlg::ID_PASSWORD], "");
                EXPECT_EQ(texts[RasConnectDlg::ID_PHONE], "555-0100");
                EXPECT_FALSE(save);
            } else {
                EXPECT_EQ(texts[RasConnectDlg::ID_USER], "ann");
                EXPECT_EQ(texts[RasConnectDlg::ID_PASSWORD], "secret");
                EXPECT_TRUE(save);
            }
            EXPECT_EQ(params.entry, "Home");
            EXPECT_EQ(params.password, "typed");
            // The callback number handed back is "*" in both modes, although the record for Home
            // has an empty one.
            EXPECT_EQ(params.callbackNumber, "*");
            // The script leaves the check box alone, so the choice handed back equals its first
            // state: off per entry without a stored password, on in the other mode.
            EXPECT_EQ(savePassword, save);
        }
    }
    // The last script still refers to variables of a finished loop round, so it is removed before
    // any other dialog could run it.
    scripts.clear();
}

} // namespace
