// The Options dialog's link types page, alone in the dialog, over a manager whose
// desktop knows one scheme (irc); and the bare-address question.
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "shell/url/UrlMgr.h"
#include "shell/url/UrlTypeQueryDlg.h"
#include "shell/url/UrlTypesPanel.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/options/ConfigDlg.h"
#include "ui/resources/XmlHandlers.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

namespace {

using testsupport::WriteFileText;

// Runs the real options dialog modally and drives it from inside with a script. Run stores the
// script and the closing button, the message box hook recognises the DLG_CONFIG request, queues
// the script, and enters the modal loop, which then executes it. The dialog and page pointers are
// set only while the script runs, so helpers that use page, such as Select and Mode, may be called
// only from within a script.
class UrlTypesPanelTest : public ::testing::Test {
public:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_savedHome = HomePath();
        root = testsupport::MakeTempDir("urlpage");
        std::filesystem::create_directories(root + "/home");
        std::filesystem::create_directories(root + "/data/applications");
        SetHomeDirectory(root + "/home/");
        WriteFileText(root + "/data/applications/chat.desktop",
                      "[Desktop Entry]\nName=Chat\nExec=chat %u\nMimeType=x-scheme-handler/irc;\n");
        // The home directory and the desktop entry are already in place here, and the scan folder
        // is set before Init, so the manager starts from the test's own files.
        UrlMgrX::Reset();
        UrlMgrX::Get().Scan().SetFolders({root + "/data/applications"});
        UrlMgrX::Get().Init();
        // Swapping in an empty map is how the full set of factories is obtained; the next call
        // installs the link types page alone. The full set stays in m_factories for TearDown.
        m_factories = ReplaceConfigPageFactories({});
        ReplaceConfigPageFactories({{configrow::URL_TYPES, m_factories.at(configrow::URL_TYPES)}});
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            // Only the modal run of the options dialog is scripted. Every other box gets the
            // default answer for its style, so it cannot hold up the test.
            if (!request.IsModalRun() || request.dialogName != "DLG_CONFIG")
                return DefaultMessageBoxAnswer(request.style);
            auto* shown = dynamic_cast<ConfigDlg*>(request.parent);
            // Queued before runDialog, because that call blocks until the dialog ends; the
            // function runs once the modal loop handles pending events.
            wxTheApp->CallAfter([this, shown] {
                dialog = shown;
                page = dynamic_cast<UrlTypesPanel*>(shown->GetCurrentPage());
                // If the current page is another type the cast gives null: the script is skipped,
                // but the dialog is still closed below.
                if (page)
                    m_script();
                dialog = nullptr;
                page = nullptr;
                // The script may have ended the dialog itself, so the button is pressed only if
                // the modal loop is still running.
                if (shown->IsModal())
                    uitest::ClickIn(shown, m_button);
            });
            return request.runDialog();
        });
    }
    void TearDown() override
    {
        SetFileDialogHook(nullptr);
        SetMessageBoxHook(m_previousHook);
        ReplaceConfigPageFactories(std::move(m_factories));
        UrlMgrX::Reset();
        SetHomeDirectory(m_savedHome);
        // The dialog stores parameters, such as the type shown last, which would otherwise carry
        // over into the next test.
        ResetParams();
        std::filesystem::remove_all(root);
    }
    // The dialog at the page; the script runs on it, then OK or Cancel ends it.
    void Run(std::function<void()> script, int button)
    {
        // Kept in members because the hook installed by SetUp uses them later, inside
        // RunConfigDlg. That returns only after the dialog has closed, so a script can capture the
        // test's locals by reference.
        m_script = std::move(script);
        m_button = button;
        RunConfigDlg(nullptr, "10379|10406");
    }
    // Picks the type's row as a click does.
    void Select(const std::string& type)
    {
        auto* list = page->FindControlOf<wxListBox>(UrlTypesPanel::ID_LIST);
        ASSERT_NE(list, nullptr);
        // Row i of the list is taken to be entry i of this copy, so the index found here also
        // serves as the selection.
        const auto& types = page->GetTypesCopy();
        for (size_t i = 0; i < types.size(); ++i) {
            if (types[i].Type != type)
                continue;
            list->SetSelection(int(i));
            // Setting the selection from code sends no event in wxWidgets, so one is built by
            // hand. ProcessWindowEvent handles it at once, so the page has reacted before Select
            // returns.
            wxCommandEvent event(wxEVT_LISTBOX, UrlTypesPanel::ID_LIST);
            event.SetEventObject(list);
            event.SetInt(int(i));
            list->ProcessWindowEvent(event);
            return;
        }
        FAIL() << "no type " << type;
    }
    void Mode(int mode)
    {
        auto* radio = page->FindControlOf<FRadioBox>(UrlTypesPanel::ID_MODE);
        ASSERT_NE(radio, nullptr);
        radio->SelectValue(mode);
        // Unlike the list event, this one carries no selection; a handler has to ask the radio box
        // for its value.
        wxCommandEvent event(wxEVT_RADIOBOX, UrlTypesPanel::ID_MODE);
        event.SetEventObject(radio);
        radio->ProcessWindowEvent(event);
    }
    // A control that is not found counts as disabled, so an id in a "disabled" list also passes
    // when the page has no such control.
    bool Enabled(int id) { return page->FindControl(id) && page->FindControl(id)->IsEnabled(); }
    bool ModeItemEnabled(int mode)
    {
        auto* radio = page->FindControlOf<FRadioBox>(UrlTypesPanel::ID_MODE);
        // Takes a mode value, not a position: FindValue turns it into the item's index. A disabled
        // box makes all its modes count as disabled.
        return radio && radio->IsEnabled() && radio->IsItemEnabled(unsigned(radio->FindValue(mode)));
    }
    int ShownMode() { return page->FindControlOf<FRadioBox>(UrlTypesPanel::ID_MODE)->GetSelectedValue(); }

    std::string root;
    ConfigDlg* dialog = nullptr;
    UrlTypesPanel* page = nullptr;

private:
    std::string m_savedHome;
    std::map<int, ConfigPageFactory> m_factories;
    MessageBoxHook m_previousHook;
    std::function<void()> m_script;
    int m_button = wxID_CANCEL;
};

constexpr int kSystem = UrlMgrX::SystemDefault, kApp = UrlMgrX::Application, kOwn = UrlMgrX::Internal;

TEST_F(UrlTypesPanelTest, EnablingFollowsTheTypeAndTheControls)
{
    // The cases share one open dialog and run in order, so edits add up: irc is checked as it
    // opens before a later case turns it off. The act runs after the type is selected and before
    // the checks; shownMode is the mode expected after it. Ids in neither list are not checked.
    struct Case {
        const char* type;
        std::function<void(UrlTypesPanelTest&)> act;
        int shownMode;
        std::vector<int> enabled, disabled;
        std::vector<int> modesEnabled, modesDisabled;
    } cases[] = {
        // http is http: its box is ticked and fixed; no desktop handler, no own one.
        {"http", nullptr, kApp, {8143, 8139, 8144, 8145, 8147, 8148, 8149}, {8159, 8151, 8157}, {kApp}, {kSystem, kOwn}},
        // https opens like http until its box is cleared.
        {"https", nullptr, kApp, {8143, 8159}, {8139, 8144, 8147, 8148, 8149}, {}, {kSystem, kApp, kOwn}},
        {"https", [](UrlTypesPanelTest& t) { uitest::TickIn(t.page->GetWindow(), 8159, false); }, kApp,
         {8139, 8144, 8147, 8149}, {}, {kApp}, {kSystem, kOwn}},
        // Only the program's own schemes may be handled by the program.
        {"mailto", nullptr, kOwn, {8139, 8159}, {8145, 8147, 8148, 8149}, {kApp, kOwn}, {kSystem}},
        {"nntp", [](UrlTypesPanelTest& t) { t.Mode(kApp); }, kApp, {8147, 8148, 8149}, {8151}, {kApp, kOwn}, {kSystem}},
        // Only a scheme the desktop knows may go to the desktop's application.
        {"irc", nullptr, kSystem, {8139}, {8147, 8149}, {kSystem, kApp}, {kOwn}},
        // A type turned off: nothing else of it can be set.
        {"irc", [](UrlTypesPanelTest& t) { uitest::TickIn(t.page->GetWindow(), 8143, false); }, kSystem, {8143},
         {8159, 8139, 8144, 8145, 8146, 8147, 8148, 8149, 8150, 8151, 8152, 8153, 8154, 8155, 8156, 8157}, {},
         {kSystem, kApp, kOwn}},
        // The message fields follow their box.
        {"http", [](UrlTypesPanelTest& t) { uitest::TickIn(t.page->GetWindow(), 8149, true); }, kApp,
         {8150, 8151, 8152, 8153, 8154, 8155, 8156, 8157}, {}, {kApp}, {}},
    };
    Run(
        [&] {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.type);
                Select(c.type);
                if (c.act)
                    c.act(*this);
                EXPECT_EQ(ShownMode(), c.shownMode);
                for (int id : c.enabled)
                    EXPECT_TRUE(Enabled(id)) << id;
                for (int id : c.disabled)
                    EXPECT_FALSE(Enabled(id)) << id;
                for (int mode : c.modesEnabled)
                    EXPECT_TRUE(ModeItemEnabled(mode)) << "mode " << mode;
                for (int mode : c.modesDisabled)
                    EXPECT_FALSE(ModeItemEnabled(mode)) << "mode " << mode;
            }
            // The last case left http selected, so the box read here is the one for http.
            EXPECT_TRUE(page->FindControlOf<wxCheckBox>(8159)->GetValue());  // http's box stays ticked
        },
        wxID_CANCEL);
}

TEST_F(UrlTypesPanelTest, OkHandsTheEditedTypesToTheManager)
{
    const std::string file = UrlMgrX::TypesFilePath();
    // OK without a change leaves the file alone.
    std::filesystem::remove(file);
    Run([] {}, wxID_OK);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Stands in for the user's choice in the file dialog. It answers the Browse click below and
    // stays set until TearDown.
    SetFileDialogHook([](const FileDialogRun&) {
        FileDialogAnswer answer;
        answer.result = wxID_OK;
        answer.path = "/opt/Program Files/Internet Explorer/IEXPLORE.EXE";
        return answer;
    });
    Run(
        [&] {
            // The box is cleared before the mode is set, as a user would have to do: the https
            // cases above expect every mode disabled until 8159 is cleared.
            Select("ftp");
            uitest::TickIn(page->GetWindow(), 8159, false);
            Mode(kApp);  // and no application: the desktop's
            Select("gopher");
            uitest::TickIn(page->GetWindow(), 8159, false);
            Mode(kApp);
            // The path comes from the hook; the page itself then ticks 8149 and fills 8153, and OK
            // stores these as UseDde and DdeApp.
            uitest::ClickIn(page->GetWindow(), UrlTypesPanel::ID_BROWSE);
            EXPECT_TRUE(page->FindControlOf<wxCheckBox>(8149)->GetValue());
            EXPECT_EQ(page->GetControlText(8153), "IExplore");
            Select("telnet");
            uitest::TickIn(page->GetWindow(), 8159, false);
            Mode(kApp);
            // SetValue sends a text event, as typing does, so the page hears of the change. Telnet
            // is also the last type selected, which the reopening check below relies on.
            page->FindControlOf<wxTextCtrl>(8147)->SetValue("term -e \"telnet\" %1");
        },
        wxID_OK);
    UrlMgrX& manager = UrlMgrX::Get();
    EXPECT_TRUE(std::filesystem::exists(file));
    // Mode(kApp) was chosen with no application given, so the stored mode is the system default
    // instead.
    EXPECT_EQ(manager.FindType("ftp")->Mode, kSystem);
    EXPECT_FALSE(manager.FindType("ftp")->UseHttp);
    const UrlType* gopher = manager.FindType("gopher");
    EXPECT_EQ(gopher->Mode, kApp);
    EXPECT_EQ(gopher->App, "/opt/Program Files/Internet Explorer/IEXPLORE.EXE");
    EXPECT_TRUE(gopher->UseDde);
    EXPECT_EQ(gopher->DdeApp, "IExplore");
    EXPECT_EQ(manager.FindType("telnet")->App, "term -e \"telnet\" %1");
    // The page opens again at the type shown last.
    EXPECT_EQ(GetParamString(PRM_View_URLTabItem), "telnet");
    std::string shown;
    // The name is copied out because page is null again once the script ends.
    Run([&] { shown = page->GetTypesCopy()[size_t(page->GetCurrent())].Type; }, wxID_CANCEL);
    EXPECT_EQ(shown, "telnet");

    // Cancel hands nothing over.
    Run(
        [&] {
            Select("wais");
            uitest::TickIn(page->GetWindow(), 8143, false);
        },
        wxID_CANCEL);
    // The box was cleared only in the page's copy, so the manager's own entry is still enabled.
    EXPECT_TRUE(manager.FindType("wais")->Enable);
}

TEST_F(UrlTypesPanelTest, TheBareAddressQuestion)
{
    // In the last case the radio box is set to Mail but the dialog is closed: the result is 0 and
    // the parameter keeps its -1, so a choice counts only with a button.
    struct Case {
        bool messageId;
        int button;     // 0: closed
        int future;     // the radio box's value when the button is pressed
        int result, stored;
    } cases[] = {
        {false, UrlTypeQueryDlg::ID_MAIL, UrlMgrX::Ask, 1, UrlMgrX::Ask},
        {true, UrlTypeQueryDlg::ID_NEWS, UrlMgrX::Guess, 2, UrlMgrX::Guess},
        {true, 0, UrlMgrX::Mail, 0, -1},
    };
    // Replaces the fixture's hook, which would give this dialog a default answer instead of
    // running it. TearDown puts back the hook from before SetUp.
    SetMessageBoxHook([](const MessageBoxRequest& request) { return request.runDialog ? request.runDialog() : 0; });
    for (const Case& c : cases) {
        // A marker value that shows afterwards whether the dialog wrote the parameter.
        SetParamInt(PRM_URL_AmbigiousAction, -1);
        UrlTypeQueryDlg dialog(nullptr, "abc1234567@host", c.messageId);
        // Queued before ShowModal, which blocks. The references stay valid because dialog and c
        // outlive the modal loop.
        dialog.CallAfter([&] {
            dialog.FindControlOf<FRadioBox>(UrlTypeQueryDlg::ID_FUTURE)->SelectValue(c.future);
            // Taken only when the variable is set, and only for the second case, the one with both
            // a message id and a button.
            if (getenv("PELBO_SCREENSHOT_DIR") && c.messageId && c.button)
                uitest::Screenshot(&dialog, "DLG_URLTYPEQUERY");
            uitest::ClickIn(&dialog, c.button ? c.button : wxID_CANCEL);
        });
        dialog.ShowModal();
        EXPECT_EQ(dialog.GetResult(), c.result);
        EXPECT_EQ(GetParamInt(PRM_URL_AmbigiousAction), c.stored);
    }
}

} // namespace
