// The Colours page in an options dialog over a real settings file: the links the
// colour dialog offers, relinking and recolouring a colour with what follows it,
// saving only what changed, and the desktop's colour changes reaching an open page.
#include "options/ColorsPanel.h"

#include "base/Broadcast.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/WinChange.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/IniSave.h"
#include "tests/support/ProgramDataTree.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/options/ConfigDlgBase.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <wx/colordlg.h>
#include <wx/settings.h>

namespace {

// The broadcast hook is a plain function and cannot capture the fixture, so it reaches the running
// test's list through this pointer, which is null between tests.
std::vector<bool>* g_colourNotices = nullptr;

// Each broadcast adds one entry: true if the colours were among what changed, false for other
// parameter changes. Tests therefore count the true entries and not the size of the list.
void RecordNotice(wxEvent& event)
{
    if (g_colourNotices)
        g_colourNotices->push_back(static_cast<ParamsChangedEvent&>(event).IsChanged(PRM_Notify_Colors));
}

constexpr int kTextFG = 7;
constexpr int kBodyFG = 63;
constexpr int kBodyQuoted = 65;

// Rows follow the page's own order, not the colour ids, so an id has to be looked up before a row
// can be selected or read. The result is -1 for an id the page does not list.
int RowOf(int id)
{
    for (int row = 0; row < COLOR_COUNT; ++row)
        if (ColorsPanel::kPageOrder[row] == id)
            return row;
    return -1;
}

class ColorsPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The map is read at each call, so a test can alter a desktop colour while windows are
        // open. An index missing from the map gives (1, 2, 3), which is easy to tell from the
        // colours the tests set.
        m_previousSource = SetSystemColourSource([this](int index) {
            auto it = desktop.find(index);
            return it != desktop.end() ? it->second : wxColour(1, 2, 3);
        });
        // Setting null serves to fetch the writer in place, which TearDown puts back; the next
        // line then installs the one that really saves the file.
        m_previousWriter = SetIniFileWriter(nullptr);
        InstallIniFileWriter();
        // Message text follows the base text colour; quoted message text has its own.
        m_tree.WriteIni("[Colors]\r\nTextFG=10,20,30,0\r\nBodyFG=0,0,0,7\r\nBodyQuoted=90,90,90,0\r\n");
        // A start may look for the archive beside the program.
        std::filesystem::copy_file(testsupport::BuildDir() + "/PELBO.XRS", m_tree.root + "/program/PELBO.XRS");
        // The INI file and the archive must be in place before the start. The colour manager and
        // custom colours are reset after it, so that nothing loaded for an earlier test is carried
        // over.
        m_tree.Start();
        ResetColorMgr();
        ForgetCustomColors();
        m_iniPath = m_tree.root + "/program/Data/PELBO.INI";
        uitest::UseBuiltArchive();
        g_colourNotices = &notices;
        m_previousBroadcast = SetBroadcastHook(RecordNotice);
        // Three kinds of request arrive here. The colour dialog runs for real with the test's
        // script, the system colour chooser is answered without being shown, and a plain message
        // box gets OK. Other modal dialogs, such as the options dialog, simply run.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.dialogName == "DLG_EDITCOLOR" && editScript) {
                auto script = editScript;
                // The script is queued because runDialog blocks: it runs once the dialog's own
                // event loop is going. It works on a copy, so it does not depend on editScript
                // staying set.
                wxTheApp->CallAfter([script, request] { script(*static_cast<EditColorDlg*>(request.parent)); });
                return request.runDialog();
            }
            if (request.dialogName == "FColorDialog") {
                auto* chooser = static_cast<wxColourDialog*>(request.parent);
                chooser->GetColourData().SetColour(chosen);
                chooser->GetColourData().SetCustomColour(0, chosen);  // the user keeps it
                return int(wxID_OK);
            }
            if (request.IsModalRun())
                return request.runDialog();
            return int(ID_RESULT_OK);
        });
    }
    // The dialog goes first, then the hooks are restored, and only then is the notice pointer
    // cleared, because the list it points to ends with the fixture.
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        SetMessageBoxHook(m_previousHook);
        SetBroadcastHook(m_previousBroadcast);
        g_colourNotices = nullptr;
        SetIniFileWriter(m_previousWriter);
        SetSystemColourSource(m_previousSource);
        ResetColorMgr();
        ForgetCustomColors();
    }

    // The options dialog with the page; the script runs while it is open, then the
    // button ends it.
    int Run(std::function<void()> script, int button)
    {
        dialog = new ConfigDlgBase(nullptr, "DLG_CONFIG", 20293, PRM_View_OptionsState, PRM_View_OptionsPosition,
                                   PRM_View_OptionsSize);
        page = static_cast<ColorsPanel*>(CreateColorsPanel());
        dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
        // Queued before RunModal, this runs inside the modal loop. The script may close the dialog
        // itself, in which case no button is pressed. If the button does not end the dialog, it is
        // cancelled so that RunModal returns and the test cannot hang.
        dialog->CallAfter([this, script, button] {
            script();
            if (!dialog->IsModal())
                return;
            wxCommandEvent click(wxEVT_BUTTON, button);
            dialog->ProcessWindowEvent(click);
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        return dialog->RunModal();
    }
    // Opens the colour dialog for the colour's row; the script drives it.
    void Edit(int id, std::function<void(EditColorDlg&)> script)
    {
        editScript = std::move(script);
        page->GetList()->SetSelection(RowOf(id));
        // Returns only after the colour dialog has closed, so the script has finished by the time
        // it is cleared. Clearing it keeps a later colour dialog from running it again.
        page->EditSelected();
        editScript = nullptr;
    }
    static void ChooseLink(EditColorDlg& edit, int link)
    {
        const auto& links = edit.GetShownLinks();
        for (size_t row = 0; row < links.size(); ++row)
            if (links[row] == link) {
                // Selecting a row from code sends no event in wxWidgets, so the selection event is
                // sent by hand; without it the dialog would not learn of the new link.
                edit.GetLinkList()->SetSelection(int(row));
                wxCommandEvent chosen(wxEVT_LISTBOX, EditColorDlg::ID_LINKS);
                chosen.SetInt(int(row));
                edit.GetLinkList()->GetEventHandler()->ProcessEvent(chosen);
            }
    }
    static void Press(wxDialog& window, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        window.ProcessWindowEvent(click);
    }
    wxColour Swatch(int id) const { return page->GetList()->GetItemColour(RowOf(id)); }

    std::map<int, wxColour> desktop = {{wxSYS_COLOUR_WINDOW, wxColour(250, 250, 240)}};
    std::vector<bool> notices;
    wxColour chosen;
    std::function<void(EditColorDlg&)> editScript;
    testsupport::ProgramDataTree m_tree;
    std::string m_iniPath;
    ConfigDlgBase* dialog = nullptr;
    // Handed to the dialog by AddPage and destroyed with it, so it may be used only while that
    // dialog exists.
    ColorsPanel* page = nullptr;

private:
    SystemColourSource m_previousSource;
    IniFileWriter* m_previousWriter = nullptr;
    BroadcastHook m_previousBroadcast = nullptr;
    MessageBoxHook m_previousHook;
};

TEST_F(ColorsPanelTest, BaseColoursAreOfferedOnlyTheirOwnValueAndTheDesktopsColours)
{
    ColorMgrX copy = GetColorMgr();
    EditColorDlg text(nullptr, copy, kTextFG);
    text.TransferDataToWindow();
    // One row for the colour's own value and twelve for the desktop's colours. A base colour is
    // not offered other base colours, so it cannot follow one.
    ASSERT_EQ(text.GetShownLinks().size(), 13u);
    EXPECT_EQ(text.GetShownLinks()[0], 0);
    for (size_t row = 1; row < 13; ++row)
        EXPECT_TRUE(ColorLinks[text.GetShownLinks()[row]].isSystem) << row;
    EXPECT_EQ(text.GetControlText(EditColorDlg::ID_LABEL), Resources::GetString(ColorDefs[kTextFG].labelId));

    EditColorDlg body(nullptr, copy, kBodyFG);
    body.TransferDataToWindow();
    // The same thirteen rows plus the eleven base colours make 24.
    ASSERT_EQ(body.GetShownLinks().size(), 24u);
    EXPECT_EQ(body.GetShownLinks()[5], 23);  // the drop colour sixth
    EXPECT_EQ(body.GetLinkList()->GetString(5), Resources::GetString(13853));
    // Row and link number differ because link 23 sits at row 5 and pushes the later ones down by
    // one: link 7 is at row 8. Rows must therefore be found through GetShownLinks.
    EXPECT_EQ(body.GetLinkList()->GetSelection(), 8);  // it follows TextFG (link 7) now
    EXPECT_EQ(body.GetLinkList()->GetItemColour(8), wxColour(10, 20, 30));
    text.Destroy();
    body.Destroy();
}

TEST_F(ColorsPanelTest, RelinkingAColourChangesItsRowAndSwatch)
{
    Run([this] {
        // A base colour's row starts with "** ". The row of BodyQuoted compared below has no such
        // mark, but names its link in brackets after four spaces.
        EXPECT_EQ(page->GetList()->GetString(RowOf(kTextFG)).rfind("** ", 0), 0u);
        EXPECT_EQ(Swatch(kBodyQuoted), wxColour(90, 90, 90));
        Edit(kBodyQuoted, [](EditColorDlg& edit) {
            ChooseLink(edit, 7);
            Press(edit, wxID_OK);
        });
        const std::string row = page->GetList()->GetString(RowOf(kBodyQuoted));
        const std::string tail = "    [" + Resources::GetString(ColorLinks[7].labelId) + "]";
        EXPECT_EQ(row, Resources::GetString(ColorDefs[kBodyQuoted].labelId) + tail);
        EXPECT_EQ(Swatch(kBodyQuoted), wxColour(10, 20, 30));
        EXPECT_TRUE(dialog->IsModified());
    }, wxID_OK);
    EXPECT_EQ(GetColorMgr().Get(kBodyQuoted).link, 7);
    // The stored text holds the colour now in effect, not the former 90,90,90, followed by the
    // link number.
    EXPECT_EQ(GetParamString(ColorDefs[kBodyQuoted].paramId), "10,20,30,7");
    // Relinking one colour and pressing OK must send a single colour notice, however many other
    // parameters are saved along with it.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), true), 1);
}

TEST_F(ColorsPanelTest, ANewBaseColourRecoloursWhatFollowsItBeforeTheOptionsAreSaved)
{
    // The hook puts this into the colour chooser when ID_OWN opens it, and also into the first
    // custom colour slot, which is checked at the end.
    chosen = wxColour(200, 0, 0);
    Run([this] {
        Edit(kTextFG, [](EditColorDlg& edit) {
            Press(edit, EditColorDlg::ID_OWN);
            EXPECT_EQ(edit.GetEntry().colour, wxColour(200, 0, 0));
            EXPECT_EQ(edit.GetLinkList()->GetSelection(), 0);
            Press(edit, wxID_OK);
        });
        // The page works on its own copy of the colours. Its swatches show the new base colour and
        // its follower straight away, while GetColor still returns the old one until OK commits
        // the copy.
        EXPECT_EQ(Swatch(kTextFG), wxColour(200, 0, 0));
        EXPECT_EQ(Swatch(kBodyFG), wxColour(200, 0, 0));  // follows it at once
        EXPECT_EQ(GetColor(kBodyFG), wxColour(10, 20, 30));  // the live colours wait for OK
    }, wxID_OK);
    EXPECT_EQ(GetColor(kBodyFG), wxColour(200, 0, 0));
    // The colour kept among the custom colours is saved with the dialog's OK.
    EXPECT_EQ(GetIniString("CustomColors", "Color0", ""), "200,0,0");
    // All sixteen slots are written, not just the one in use; an untouched slot is saved as white.
    EXPECT_EQ(GetIniString("CustomColors", "Color15", ""), "255,255,255");
}

TEST_F(ColorsPanelTest, NothingChangedWritesNothingAndCancelKeepsEverything)
{
    // The options dialog keeps its own place and size: the colours are what must stay.
    auto colours = [this] {
        const std::string text = testsupport::ReadFileText(m_iniPath);
        const size_t start = text.find("[Colors]");
        // Cuts from the section's header to the next one. If it is the last section, find returns
        // npos, and the resulting huge length makes substr take the rest of the text.
        return start == std::string::npos ? std::string() : text.substr(start, text.find("\r\n[", start + 1) - start);
    };
    const std::string beforeColours = colours();
    // Without this, a missing section would compare equal to itself later and the test would prove
    // nothing.
    ASSERT_FALSE(beforeColours.empty());
    Run([this] {
        Edit(kBodyQuoted, [](EditColorDlg& edit) { Press(edit, wxID_CANCEL); });
        EXPECT_FALSE(dialog->IsModified());
    }, wxID_OK);
    EXPECT_EQ(colours(), beforeColours);
    // The dialog's own place may be saved; no colour notice goes out.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), true), 0);

    // Run overwrites the dialog pointer, and TearDown destroys only the last one, so the first
    // dialog must go here.
    dialog->Destroy();
    dialog = nullptr;
    Run([this] {
        // The change is accepted in the colour dialog but the options dialog is then cancelled, so
        // it must be lost together with the page's copy.
        Edit(kBodyQuoted, [](EditColorDlg& edit) {
            ChooseLink(edit, 7);
            Press(edit, wxID_OK);
        });
    }, wxID_CANCEL);
    EXPECT_EQ(colours(), beforeColours);
    EXPECT_EQ(GetColor(kBodyQuoted), wxColour(90, 90, 90));
    EXPECT_EQ(std::count(notices.begin(), notices.end(), true), 0);
}

TEST_F(ColorsPanelTest, TheDesktopsColourChangeReachesAnOpenPageAndDialog)
{
    Run([this] {
        // Message text follows the desktop's window text colour.
        Edit(kBodyFG, [](EditColorDlg& edit) {
            // Link 13 is the desktop's window text. The map has no entry for it yet, so the colour
            // is (1, 2, 3) until the next step changes it.
            ChooseLink(edit, 13);
            Press(edit, wxID_OK);
        });
        Edit(kBodyQuoted, [this](EditColorDlg& edit) {
            // The change arrives while both windows are open. The dialog must repaint its link
            // rows, and the page its swatch, from the same broadcast.
            desktop[wxSYS_COLOUR_WINDOWTEXT] = wxColour(0, 128, 0);
            BroadcastSysColourChange();
            const auto& links = edit.GetShownLinks();
            for (size_t row = 0; row < links.size(); ++row)
                if (links[row] == 13) {
                    EXPECT_EQ(edit.GetLinkList()->GetItemColour(int(row)), wxColour(0, 128, 0));
                }
            Press(edit, wxID_CANCEL);
        });
        // The colour dialog was cancelled, so this value can only have come from the page handling
        // the broadcast itself.
        EXPECT_EQ(Swatch(kBodyFG), wxColour(0, 128, 0));
    }, wxID_CANCEL);
}

TEST_F(ColorsPanelTest, ScreenshotsOfThePageAndTheColourDialog)
{
    Run([this] {
        uitest::Screenshot(dialog, "DLG_CONFIG_COLORS");
        Edit(kBodyFG, [](EditColorDlg& edit) {
            EXPECT_NE(edit.FindControl(EditColorDlg::ID_OWN), nullptr);
            uitest::Screenshot(&edit, "DLG_EDITCOLOR");
            Press(edit, wxID_CANCEL);
        });
    }, wxID_CANCEL);
}

} // namespace
