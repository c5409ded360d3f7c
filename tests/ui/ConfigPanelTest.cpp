// Option pages bound to parameters by table, in an options dialog of three pages over
// a real settings file: what each kind of row reads, shows, takes back and stores,
// when it stores, and that Cancel leaves the file as it was. Also the option-enum
// controls: every class name builds its items and values from a layout.
#include "settings/IniFile.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/IniSave.h"
#include "tests/support/ProgramDataTree.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlgBase.h"
#include "ui/options/ConfigPanel.h"
#include "ui/options/OptionEnums.h"
#include "ui/resources/XmlHandlers.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/frame.h>

namespace {

// The object names are the numeric ids that the binding rows and the tests use to find the
// controls. 7142 sits on page A without a binding row: its enabling depends on the radio box 7139,
// and it also serves as the control whose change no row handles.
const char* const kBoundLayouts = R"(
<object class="wxDialog" name="DLG_TESTCONFIG">
  <title>Options</title>
  <style>wxDEFAULT_DIALOG_STYLE|wxRESIZE_BORDER</style>
  <object class="wxStaticText" name="8463"><label>Pages:</label></object>
  <object class="wxTreeCtrl" name="8464"><style>wxTR_HAS_BUTTONS|wxTR_HIDE_ROOT|wxTR_LINES_AT_ROOT|wxTR_SINGLE</style></object>
  <object class="wxButton" name="wxID_OK"><label>OK</label><default>1</default></object>
  <object class="wxButton" name="wxID_APPLY"><label>Apply</label></object>
  <object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object>
</object>
<object class="wxPanel" name="PNL_BIND_A">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxCheckBox" name="7115"><label>Fatal</label></object></object>
    <object class="sizeritem"><object class="NumEdit" name="7117"><size>80,-1</size></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxRestoreWins" name="7139"><label>Windows</label>
      <content><item name="7140">All</item><item name="7141">None</item></content></object></object>
    <object class="sizeritem"><object class="wxCheckBox" name="7142"><label>Ask</label></object></object>
  </object>
</object>
<object class="wxPanel" name="PNL_BIND_B">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FEdit" name="7201"/></object>
    <object class="sizeritem"><object class="FEdit" name="7202"/></object>
    <object class="sizeritem"><object class="FEdit" name="7203"><style>wxTE_PASSWORD</style></object></object>
  </object>
</object>
<object class="wxPanel" name="PNL_BIND_C">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="NumEdit" name="7301"/></object>
    <object class="sizeritem"><object class="EnumChoiceSortStatus" name="7302"/></object>
    <object class="sizeritem"><object class="FListBox" name="7303"/></object>
  </object>
</object>
)";

// The table is passed without a length, so the row with the null copier has to stay last. For the
// number row the two values after the id are the limits, 10 to 1000000. The last field makes a
// change of that control run UpdateEnabling; here it is set for the radio box alone.
const ConfigPanelBinding kRowsA[] = {
    {&CheckBoxConfigPanelCopier, PRM_Online_DoFatalErrorDialog, 7115, 0, 0, false},
    {&LongEditConfigPanelCopier, PRM_Online_MaxErrorLogItems, 7117, 10, 1000000, false},
    {&FRadioBoxConfigPanelCopier, PRM_View_RestoreWindows, 7139, 0, 0, true},
    {nullptr, PRM_Null, 0, 0, 0, false},
};
// For the plain text rows the fifth field decides about trimming: 1 for 7201, so "  ann  " is
// stored as "ann", and 0 for 7202, which keeps its blanks.
const ConfigPanelBinding kRowsB[] = {
    {&FEditConfigPanelCopier, PRM_Online_RasUserName, 7201, 0, 1, false},
    {&FEditConfigPanelCopier, PRM_Online_RasConnectedTitle, 7202, 0, 0, false},
    {&PasswordConfigPanelCopier, PRM_Online_RasPassword, 7203, 64, 0, false},
    {nullptr, PRM_Null, 0, 0, 0, false},
};
// The number row starts at 2 while SetUp stores 1, so a page that clamped its value without being
// shown would be caught.
const ConfigPanelBinding kRowsC[] = {
    {&IntEditConfigPanelCopier, PRM_Online_PriorityBodyMaxLines, 7301, 2, 1000000, false},
    {&FChoiceConfigPanelCopier, PRM_Sort_StatusDefault, 7302, 0, 0, false},
    {&FListBoxConfigPanelCopier, PRM_Sort_ColumnDefault, 7303, 0, 0, false},
    {nullptr, PRM_Null, 0, 0, 0, false},
};

// Counts its enabling runs; 7142 is enabled only while the radio box shows value 0.
class BoundPage : public ConfigPanel {
public:
    BoundPage(const char* layout, int pageId, const ConfigPanelBinding* rows) : ConfigPanel(layout, pageId, pageId, rows)
    {
    }
    // The count goes up before the lookup, so it also covers pages B and C. Those have no 7139,
    // which makes box null there; the test for null comes first and the enabling is then asked for
    // as false.
    void UpdateEnabling() override
    {
        ++enablingRuns;
        auto* box = FindControlOf<FRadioBox>(7139);
        EnableControl(7142, box && box->GetSelectedValue() == 0);
    }
    // The list's rows come from the page, as list pages fill theirs.
    void OnWindowCreated() override
    {
        // Only the layout of page C holds 7303, so pages A and B skip this. The rows must be there
        // before the stored index is shown: with two rows the stored 9 ends up on row 1.
        if (auto* list = FindControlOf<FListBox>(7303)) {
            list->Append("a");
            list->Append("b");
        }
    }
    int enablingRuns = 0;
};

class ConfigPanelTest : public testing::Test {
protected:
    // The order matters: the settings file is written before Start, so that the parameters are
    // read from it, and the layouts are in place before a test calls Build.
    void SetUp() override
    {
        // The call hands back the writer that was installed, which TearDown puts in place again so
        // that other tests find what they had. The file writer installed next is what lets these
        // tests compare the real file.
        m_previousWriter = SetIniFileWriter(nullptr);
        InstallIniFileWriter();
        // A start may look for the archive beside the program.
        std::filesystem::copy_file(testsupport::BuildDir() + "/PELBO.XRS", m_tree.root + "/program/PELBO.XRS");
        // Most of these values do not fit their controls: 5 lies below the limit of 10, 1 below
        // the limit of 2, 9 is past the end of a list of two rows, and 7 is the value of no radio
        // item. The tests tell by them whether a value was passed through or taken from the
        // screen.
        m_tree.WriteIni("[Online]\r\nDoFatalErrorDialog=0\r\nMaxErrorLogItems=5\r\nRasUserName=joe\r\n"
                        "PriorityBodyMaxLines=1\r\n[Sort]\r\nStatusDefault=4\r\nColumnDefault=9\r\n"
                        "[View]\r\nRestoreWindows=7\r\n");
        m_tree.Start();
        // 901 to 903 are the ids Build gives the pages, and 11660 to 11664 label the items of the
        // status choice on page C.
        uitest::UseLayouts(kBoundLayouts, "901 \"A\"\n902 \"B\"\n903 \"C\"\n11660 \"Status\"\n11661 \"Status down\"\n"
                                          "11662 \"Read\"\n11663 \"Read down\"\n11664 \"Flag\"\n");
        m_iniPath = m_tree.root + "/program/Data/PELBO.INI";
    }
    void TearDown() override
    {
        // The pointer is null when a test stopped before Build, so there may be nothing to
        // destroy.
        if (dialog)
            dialog->Destroy();
        SetIniFileWriter(m_previousWriter);
    }

    // Kept out of SetUp so that a test can first read the settings file or set up a message
    // recorder. The pages are added in the order A, B, C, and A is the one that shows first.
    void Build()
    {
        dialog = new ConfigDlgBase(nullptr, "DLG_TESTCONFIG", 20293, PRM_View_OptionsState, PRM_View_OptionsPosition,
                                   PRM_View_OptionsSize);
        a = Add("PNL_BIND_A", 901, kRowsA);
        b = Add("PNL_BIND_B", 902, kRowsB);
        c = Add("PNL_BIND_C", 903, kRowsC);
    }
    // Every page goes to the top level of the tree. The returned pointer is what Select later uses
    // to find the page's tree item.
    BoundPage* Add(const char* layout, int id, const ConfigPanelBinding* rows)
    {
        auto* page = new BoundPage(layout, id, rows);
        dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
        return page;
    }
    // The script runs inside the modal loop, which then ends with the button.
    int Run(std::function<void()> script, int button = wxID_OK)
    {
        // CallAfter only queues the lambda. It runs once RunModal below is handling events, so it
        // must be queued first; after RunModal it would come too late. A failed ASSERT inside the
        // script leaves just the script, and the lines after it still end the loop.
        dialog->CallAfter([this, script, button] {
            script();
            // The script may have closed the dialog itself, and EndModal must not be called on a
            // dialog that is not modal.
            if (!dialog->IsModal())
                return;
            if (button == wxID_OK) {
                // OK is sent as a button event, so that the dialog's own handling runs, with its
                // checks and its saving, instead of a bare end of the loop.
                wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                dialog->ProcessWindowEvent(click);
            }
            // Reached for Cancel, and also when OK was refused and the dialog stayed open. Without
            // it a refused OK would keep the loop running and hang the test; this way Run returns
            // wxID_CANCEL, which a test expecting wxID_OK reports.
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        return dialog->RunModal();
    }
    // Going through the tree makes the dialog leave the current page as it does for a user: the
    // page's data is checked and taken, and the change may be refused.
    void Select(OptionsPanel* page) { dialog->GetTree()->SelectItem(page->GetTreeItem()); }
    void Type(OptionsPanel* page, int id, const std::string& text) { page->SetControlText(id, text); }

    testsupport::ProgramDataTree m_tree;
    std::string m_iniPath;
    IniFileWriter* m_previousWriter = nullptr;
    ConfigDlgBase* dialog = nullptr;
    BoundPage *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(ConfigPanelTest, APageNeverShownWritesBackWhatItRead)
{
    // Read before Build, so that whatever the dialog does counts as a change.
    const std::string before = testsupport::ReadFileText(m_iniPath);
    Build();
    // Page A shows first; B and C are never selected. The stored 1 lies below C's
    // limits and 4 is a choice value: both go back unchanged.
    EXPECT_EQ(Run([] {}), wxID_OK);
    // 1 would have become 2 had page C been shown, since its row starts at 2.
    EXPECT_EQ(GetParamInt(PRM_Online_PriorityBodyMaxLines), 1);
    EXPECT_EQ(GetParamInt(PRM_Sort_StatusDefault), 4);
    // Likewise 9 would have become 1, the last row of the list, after a visit to page C.
    EXPECT_EQ(GetParamInt(PRM_Sort_ColumnDefault), 9);
    EXPECT_EQ(GetParamString(PRM_Online_RasUserName), "joe");
    // Page A was shown and left by OK: its clamped number and its unmapped radio
    // value are saved as shown.
    EXPECT_EQ(GetParamInt(PRM_Online_MaxErrorLogItems), 10);
    // The stored 7 belongs to no item, so the box fell back to its first one, and OK stored that
    // item's value.
    EXPECT_EQ(GetParamInt(PRM_View_RestoreWindows), 1);  // the first item (7140) carries 1
    // The file must differ, because 5 became 10 and 7 became 1.
    EXPECT_NE(testsupport::ReadFileText(m_iniPath), before);
}

TEST_F(ConfigPanelTest, ShownValuesAreClampedAndSavedOnlyAfterTheyWereShown)
{
    Build();
    Run([this] {
        auto* edit = a->FindControlOf<NumEdit>(7117);
        // A missing edit ends the script here, before the pointer is used; Run then closes the
        // dialog.
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetText(), "10");  // 5 shown clamped
        // Showing a value does not write it back: the edit reads 10 while the dialog's store keeps
        // 5 until the page is left.
        EXPECT_EQ(dialog->GetIntValue(7117), 5);  // the store still holds what was read
        auto* box = a->FindControlOf<FRadioBox>(7139);
        EXPECT_EQ(box->GetSelectedItemId(), 7140);  // 7 is no item's value
        // The fallback item carries 1, and 7142 is enabled for 0 alone.
        EXPECT_FALSE(a->FindControl(7142)->IsEnabled());  // enabling ran on the shown value

        // Leaving page A moves its controls into the dialog's store, so 5 turns into 10 and 7 into
        // 1 before OK is pressed. The parameters themselves are checked after Run.
        Select(c);
        EXPECT_EQ(dialog->GetIntValue(7117), 10);  // leaving took the shown number
        EXPECT_EQ(dialog->GetIntValue(7139), 1);
        // The choice and the list show what was read; a list index past the end
        // selects the last row.
        EXPECT_EQ(c->FindControlOf<FChoice>(7302)->GetSelectedItemData(), 4u);
        // Index 9 with the rows "a" and "b" is held to the last index, 1.
        EXPECT_EQ(c->FindControlOf<FListBox>(7303)->GetSelection(), 1);
        // Nothing selected: a choice stores 0, a list -1.
        c->FindControlOf<FChoice>(7302)->SetSelection(wxNOT_FOUND);
        c->FindControlOf<FListBox>(7303)->SetSelection(wxNOT_FOUND);
        // 12 lies within 2 to 1000000, so the page accepts it and can be left; a number out of
        // range would hold the dialog on this page.
        Type(c, 7301, "12abc");  // read as typed: the leading number
        // This visit to B is what takes the emptied choice and list of page C into the store.
        Select(b);
    });
    EXPECT_EQ(GetParamInt(PRM_Sort_StatusDefault), 0);
    // The list row stores the index itself, so no selection is kept as -1, whereas the choice
    // stores its item's data and falls back to 0.
    EXPECT_EQ(GetParamInt(PRM_Sort_ColumnDefault), -1);
    EXPECT_EQ(GetParamInt(PRM_Online_PriorityBodyMaxLines), 12);
    EXPECT_EQ(GetParamInt(PRM_Online_MaxErrorLogItems), 10);
}

TEST_F(ConfigPanelTest, TextRowsTrimOnlyWhenAskedAndPasswordsNever)
{
    Build();
    Run([this] {
        // The page has to be shown first, since it is the controls of a shown page that are read
        // back on OK.
        Select(b);
        EXPECT_EQ(b->GetControlText(7201), "joe");
        Type(b, 7201, "  ann  ");
        Type(b, 7202, "  title  ");
        Type(b, 7203, "  secret ");
    });
    EXPECT_EQ(GetParamString(PRM_Online_RasUserName), "ann");
    EXPECT_EQ(GetParamString(PRM_Online_RasConnectedTitle), "  title  ");
    // Read through the unscrambling getter because the stored form differs from the typed text.
    // The blanks on both sides must survive, as they are part of a password.
    EXPECT_EQ(GetParamUnscrambled(PRM_Online_RasPassword), "  secret ");
    // Never in the clear in the settings file.
    EXPECT_EQ(testsupport::ReadFileText(m_iniPath).find("secret"), std::string::npos);
}

TEST_F(ConfigPanelTest, ANumberOutOfRangeKeepsThePage)
{
    // The recorder is created before the dialog runs, so that the message about the refused number
    // ends up in boxes.seen.
    uitest::BoxRecorder boxes;
    Build();
    Run([this, &boxes] {
        // 3 lies below the limit of 10, so the next Select must be refused.
        Type(a, 7117, "3");
        Select(b);
        // The tree was told to go to B, yet the current page is still A, and exactly one message
        // was shown.
        EXPECT_EQ(dialog->GetCurrentPage(), a);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].textId, 11166u);
        // Apply makes the same check as a page change, so a bad number cannot be saved by that way
        // either.
        EXPECT_FALSE(dialog->Apply());
        // 5 is the value read from the file: neither the clamped 10 first shown nor the typed 3
        // has reached the store.
        EXPECT_EQ(dialog->GetIntValue(7117), 5);  // nothing was taken
        // A disabled edit is not checked.
        a->EnableControl(7117, false);
        // The edit still holds 3, but being disabled it no longer keeps the dialog on the page.
        Select(b);
        EXPECT_EQ(dialog->GetCurrentPage(), b);
    }, wxID_CANCEL);
    // The dialog ended with Cancel, so the number from the file stands in the parameter.
    EXPECT_EQ(GetParamInt(PRM_Online_MaxErrorLogItems), 5);
}

TEST_F(ConfigPanelTest, CancelLeavesTheSettingsFileAsItWas)
{
    const std::string before = testsupport::ReadFileText(m_iniPath);
    Build();
    Run([this] {
        // The script changes something on every page and visits them in turn, so the new values
        // reach the dialog's store. Cancel then has to drop values already taken, not just text
        // still in the edits.
        a->SetCheck(7115, true);
        Select(b);
        Type(b, 7201, "other");
        Select(c);
        Type(c, 7301, "77");
        Select(a);
    }, wxID_CANCEL);
    // Whole texts are compared, so a rewrite that changed only the order or the line ends would
    // fail too.
    EXPECT_EQ(testsupport::ReadFileText(m_iniPath), before);
    EXPECT_EQ(GetParamString(PRM_Online_RasUserName), "joe");
    EXPECT_FALSE(GetParamBool(PRM_Online_DoFatalErrorDialog));
}

TEST_F(ConfigPanelTest, ChangesMarkTheDialogAndRefreshRowsRunTheEnabling)
{
    Build();
    Run([this] {
        EXPECT_FALSE(dialog->IsModified());  // filling the page is no change
        // Showing the page has already run the enabling, so later counts are compared with this
        // one and not with 0.
        const int runs = a->enablingRuns;
        // Sends the event to the page's window with the control as its source, as it would arrive
        // from a click. The control's own state does not change, so a test sets that first where
        // it matters.
        auto send = [this](wxEventType type, int id) {
            wxCommandEvent event(type, id);
            event.SetEventObject(a->FindControl(id));
            a->GetWindow()->GetEventHandler()->ProcessEvent(event);
        };
        send(wxEVT_CHECKBOX, 7115);  // a row without the refresh flag
        EXPECT_EQ(a->enablingRuns, runs);
        EXPECT_TRUE(dialog->IsModified());
        // Without clearing the mark, the next IsModified would be true from the event before and
        // prove nothing.
        dialog->ClearModified();
        send(wxEVT_CHECKBOX, 7142);  // a control without a row
        EXPECT_EQ(a->enablingRuns, runs);
        EXPECT_TRUE(dialog->IsModified());
        // 7141 carries the value 0, the one that enables 7142. The selection must come before the
        // event, because UpdateEnabling reads the box while the event is handled.
        a->FindControlOf<FRadioBox>(7139)->SelectItemId(7141);
        send(wxEVT_RADIOBOX, 7139);
        EXPECT_EQ(a->enablingRuns, runs + 1);
        EXPECT_TRUE(a->FindControl(7142)->IsEnabled());
    }, wxID_CANCEL);
}

// This test does without the fixture: no settings file is written and no program start takes
// place, and the null parameters leave the dialog nothing to remember.
TEST(ConfigPanelStore, UnwrittenKeysReadEmptyAndAPageWithoutTableDoesNothingOfItsOwn)
{
    uitest::UseLayouts(kBoundLayouts, "");
    auto* dialog = new ConfigDlgBase(nullptr, "DLG_TESTCONFIG", 0, PRM_Null, PRM_Null, PRM_Null);
    EXPECT_EQ(dialog->GetStringValue(1), "");
    EXPECT_EQ(dialog->GetIntValue(1), 0);
    EXPECT_FALSE(dialog->GetBoolValue(1));
    // Booleans and numbers share one store under the same key, so true written to key 2 reads as
    // the number 1.
    dialog->SetBoolValue(2, true);
    EXPECT_EQ(dialog->GetIntValue(2), 1);

    auto* page = new BoundPage("PNL_BIND_A", 901, nullptr);
    dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
    // With a null table there is no row to copy from, so the key 7117 stays unwritten and reads 0.
    page->LoadControls();
    EXPECT_EQ(dialog->GetIntValue(7117), 0);
    // The window must exist before UpdateControls, whose enabling looks up the page's controls.
    // The count of 1 afterwards shows that the enabling runs even without a table.
    page->CreateWindow();
    page->UpdateControls();
    EXPECT_EQ(page->enablingRuns, 1);
    // There is no row with limits, so the empty number edit 7117 does not block.
    EXPECT_TRUE(page->CheckData());
    dialog->Destroy();
}

// ---- the option-enum controls ----------------------------------------------------

struct EnumCase {
    const char* className;
    bool radio;
    std::vector<std::pair<int, int>> entries;  // value, id: in item order for choices
};

// Both order and values count here. EnumChoiceNewThreadMode lists 0, 2, 1, so its second item must
// carry 2 and not its position; in EnumRadioBoxUnreadPos the lower id has the higher value.
const EnumCase kEnumCases[] = {
    {"EnumRadioBoxRestoreWins", true, {{0, 7141}, {1, 7140}}},
    {"EnumRadioBoxHTMLDisplayMode", true, {{0, 7163}, {1, 7164}}},
    {"EnumChoiceImageDisplayMode", false, {{0, 13452}, {1, 13453}, {2, 13454}, {3, 13455}}},
    {"EnumChoiceImageResizeMode", false, {{0, 13447}, {1, 13448}, {2, 13449}}},
    {"EnumChoiceImageSizeUnits", false, {{0, 13450}, {1, 13451}}},
    {"EnumRadioBoxMarkRead", true, {{0, 7181}, {1, 7182}, {2, 7183}}},
    {"EnumRadioBoxPreviewShowMode", true, {{0, 8969}, {1, 8968}}},
    {"EnumRadioBoxUnreadPos", true, {{1, 7195}, {0, 7196}}},
    {"EnumRadioBoxUnreadStyle", true, {{0, 7198}, {1, 7199}}},
    {"EnumRadioBoxFolderUnreadStyle", true, {{0, 7201}, {1, 7202}}},
    {"EnumChoiceInitialThreadMode", false, {{1, 10930}, {0, 10929}, {2, 10931}, {3, 10932}}},
    {"EnumChoiceNewThreadMode", false, {{0, 10933}, {2, 10935}, {1, 10934}}},
    {"EnumRadioBoxLineCountMode", true, {{0, 7218}, {1, 7219}}},
    {"EnumRadioBoxSortDefault", true, {{0, 8477}, {1, 8478}, {2, 8479}}},
    {"EnumChoiceSortStatus", false, {{3, 11660}, {4, 11661}, {1, 11662}, {2, 11663}, {6, 11664}}},
    {"EnumChoiceSortSize", false, {{53, 11665}, {54, 11666}, {18, 11667}, {19, 11668}}},
    {"EnumChoiceSortSubject", false, {{49, 11669}, {58, 11670}, {26, 11671}, {27, 11672}}},
    {"EnumChoiceSortAuthor", false, {{50, 11673}, {59, 11674}, {34, 11675}, {35, 11676}}},
    {"EnumChoiceSortDate", false, {{51, 11677}, {52, 11678}, {60, 11679}, {57, 11680}, {6, 11664}}},
    {"EnumChoiceSortDateDel", false, {{55, 11682}, {56, 11683}, {42, 11684}, {43, 11685}}},
    {"EnumChoiceSortInitial", false, {{3, 11686},  {4, 11687},  {1, 11688},  {2, 11689},  {6, 11690},  {53, 11691},
                                      {54, 11692}, {18, 11693}, {19, 11694}, {49, 11695}, {58, 11696}, {26, 11697},
                                      {27, 11698}, {50, 11699}, {59, 11700}, {34, 11701}, {35, 11702}, {51, 11703},
                                      {52, 11704}, {60, 11705}, {57, 11706}, {13, 11707}}},
    {"EnumChoiceXPostAction", false, {{0, 10903}, {1, 10904}, {2, 10905}}},
    {"EnumRadioBoxURLSearch", true, {{0, 8166}, {1, 8167}, {2, 8168}}},
    {"EnumChoiceAmbiguousNames", false, {{0, 10918}, {1, 10919}, {2, 10920}, {3, 10921}}},
};

TEST(OptionEnums, EveryClassNameBuildsItsItemsFromALayout)
{
    // One panel per class; a radio box lists its items in descending id order so
    // that the values follow the ids, not the positions. Every UI string reads "s<id>".
    std::string layouts, strings;
    for (const EnumCase& c : kEnumCases) {
        // Each class gets a panel of its own, so the control id 7000 can be used again: the
        // lookups below search inside one panel.
        layouts += std::string("<object class=\"wxPanel\" name=\"PNL_") + c.className + "\"><object class=\"" +
                   c.className + "\" name=\"7000\">";
        if (c.radio) {
            layouts += "<label>Box</label><content>";
            // Walking the table backwards puts the last entry first in the box, so an item that
            // took its value from its position would get the wrong one.
            for (auto it = c.entries.rbegin(); it != c.entries.rend(); ++it)
                layouts += "<item name=\"" + std::to_string(it->second) + "\">i</item>";
            layouts += "</content>";
        } else {
            // 11664 belongs to two classes and is written twice, both times as "s11664". Radio
            // boxes take their labels from the layout, so their ids need no string.
            for (const auto& [value, id] : c.entries)
                strings += std::to_string(id) + " \"s" + std::to_string(id) + "\"\n";
        }
        layouts += "</object></object>";
    }
    uitest::UseLayouts(layouts, strings);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "enums");
    for (const EnumCase& c : kEnumCases) {
        SCOPED_TRACE(c.className);
        auto* panel = new FPanel(frame, (std::string("PNL_") + c.className).c_str(), 0);
        const size_t n = c.entries.size();
        if (c.radio) {
            auto* box = FRadioBox::Find(panel, 7000);
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box->GetCount(), n);
            for (size_t i = 0; i < n; ++i) {
                // Undoes the reversal: with three entries, position 0 holds entry 2, so for
                // EnumRadioBoxMarkRead the first item is 7183 with the value 2.
                const auto& [value, id] = c.entries[n - 1 - i];
                EXPECT_EQ(box->GetItemId(unsigned(i)), id);
                EXPECT_EQ(box->GetItemValue(unsigned(i)), value);
            }
        } else {
            auto* choice = panel->FindControlOf<FChoice>(7000);
            ASSERT_NE(choice, nullptr);
            ASSERT_EQ(choice->GetCount(), n);
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(choice->GetItemText(int(i)), "s" + std::to_string(c.entries[i].second));
                // The table holds int while items carry ItemValue, so the expected value is
                // converted to the same type first.
                EXPECT_EQ(choice->GetItemDataAt(int(i)), ItemValue(c.entries[i].first));
            }
            EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);  // a fresh choice selects nothing
        }
        panel->Destroy();
    }
    frame->Destroy();
}

} // namespace
