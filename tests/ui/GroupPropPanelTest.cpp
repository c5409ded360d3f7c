// The frame of the folder property pages in the tree dialog: own-settings marks and
// their boxes, the tree mark, the enabling under the boxes, the defaults dialog
// without boxes, and what a page that is never shown, or only filled, leaves alone.
#include "ui/options/GroupPropPanel.h"
#include "settings/Params.h"
#include "store/GroupProps.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/Panel.h"
#include "ui/options/OptionsTreeDlg.h"
#include "ui/options/OverrideCheck.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <wx/checkbox.h>

namespace {

// PNL_FOLDER puts a three-state box before each of its two settings; PNL_DEFAULTS has the same
// settings without the boxes, so the page class must work with either.
const char* const kLayouts = R"(
<object class="wxDialog" name="DLG_TESTPROPS">
  <title>Properties</title>
  <style>wxDEFAULT_DIALOG_STYLE|wxRESIZE_BORDER</style>
  <object class="wxStaticText" name="8463"><label>Pages:</label></object>
  <object class="wxTreeCtrl" name="8464"><style>wxTR_HAS_BUTTONS|wxTR_HIDE_ROOT|wxTR_LINES_AT_ROOT|wxTR_SINGLE</style></object>
  <object class="wxButton" name="wxID_OK"><label>OK</label><default>1</default></object>
  <object class="wxButton" name="wxID_APPLY"><label>Apply</label></object>
  <object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object>
</object>
<object class="wxPanel" name="PNL_FOLDER">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxCheckBox" name="7388"><label>Own</label><style>wxCHK_3STATE|wxCHK_ALLOW_3RD_STATE_FOR_USER</style></object></object>
    <object class="sizeritem"><object class="wxCheckBox" name="7390"><label>First group</label></object></object>
    <object class="sizeritem"><object class="wxCheckBox" name="7389"><label>Own too</label><style>wxCHK_3STATE|wxCHK_ALLOW_3RD_STATE_FOR_USER</style></object></object>
    <object class="sizeritem"><object class="wxCheckBox" name="7398"><label>Second group</label></object></object>
  </object>
</object>
<object class="wxPanel" name="PNL_DEFAULTS">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxCheckBox" name="7390"><label>First group</label></object></object>
    <object class="sizeritem"><object class="wxCheckBox" name="7398"><label>Second group</label></object></object>
  </object>
</object>
)";

// Offsets of the two 16-bit marks in the record. Their values run against the look of the box: 0
// is a checked box, 1 an unchecked one and 2 an undetermined one.
constexpr int kMark1 = 178, kMark2 = 630;

// A page with two marks: 7390 (record offset 2) under the first box, 7398 (offset
// 632) under the second. Filling it calls SetModified, as the pages' handlers do.
class TwoMarkPage : public GroupPropPanel2 {
public:
    TwoMarkPage(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
        : GroupPropPanel2(defaults ? "PNL_DEFAULTS" : "PNL_FOLDER", 0, 900, record, globals, defaults, kMark1, kMark2)
    {
    }
    // The base call comes first because UpdateEnabling at the end goes by the state of the boxes.
    // SetModified is called although no user changed anything, and Apply must stay disabled all
    // the same.
    void UpdateControls() override
    {
        GroupPropPanel2::UpdateControls();
        SetCheck(7390, Record().Get16(2) != 0);
        SetCheck(7398, Record().Get8(632) != 0);
        SetModified();
        UpdateEnabling();
    }
    void UpdateEnabling() override
    {
        EnableControl(7390, EnabledByOwnSettings());
        EnableControl(7398, EnabledBySecondOwnSettings());
    }
    // The settings are written back as 0 or 1, so a record survives the round trip byte for byte
    // only if it held one of these; the tests store 1.
    bool CheckData() override
    {
        GroupPropPanel2::CheckData();
        Record().Set16(2, GetCheck(7390) ? 1 : 0);
        Record().Set8(632, GetCheck(7398) ? 1 : 0);
        return true;
    }
};

// Writes out a copy of the whole record, so comparing two results reveals a change in any field
// that is written, not just in the two the page edits.
std::string Bytes(GroupPropsBase record)
{
    std::ostringstream out;
    record.Write(out);
    return out.str();
}

class GroupPropPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseLayouts(kLayouts, "900 \"Reading\"\n901 \"Other\"\n");
        // The dialog is given this parameter for its state, so it is emptied before and after each
        // test to keep one test's dialog from affecting the next.
        SetParamString(PRM_View_GroupPropState, "");
    }
    void TearDown() override
    {
        // Null if the test never built a dialog or has already destroyed it, which keeps it from
        // being destroyed twice.
        if (dialog)
            dialog->Destroy();
        SetParamString(PRM_View_GroupPropState, "");
    }
    // The dialog with the page and a second page that is never shown.
    void Build(bool defaults)
    {
        dialog = new OptionsDlg(nullptr, "DLG_TESTPROPS", 0, PRM_View_GroupPropState, PRM_Null, PRM_Null, false,
                                std::string());
        // Shares the record with the shown page. If Apply stored this page's unfilled controls as
        // well, the record's values would be lost and the comparisons after the run would fail.
        other = new TwoMarkPage(record, globals, defaults);
        page = new TwoMarkPage(record, globals, defaults);
        dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, other);
        dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
    }
    // Selecting the tree item shows the page, and the script then runs inside the modal loop. The
    // loop is ended here unless the script has done so, or RunModal would not return. Locals that
    // a script captures by reference stay valid, because this call outlasts it.
    int Run(const std::function<void()>& script)
    {
        dialog->CallAfter([this, script] {
            dialog->GetTree()->SelectItem(page->GetTreeItem());
            script();
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        return dialog->RunModal();
    }
    int Box(int id) const { return page->GetCheck3State(id); }
    bool Enabled(int id) const { return page->FindControl(id)->IsEnabled(); }
    bool ApplyEnabled() const { return dialog->FindControl(wxID_APPLY)->IsEnabled(); }

    GroupPropsBase record{true};
    GroupPropsGlobals globals;
    OptionsDlg* dialog = nullptr;
    TwoMarkPage* page = nullptr;
    TwoMarkPage* other = nullptr;
};

TEST_F(GroupPropPanelTest, MarksShowAsBoxStatesAndComeBackUnchanged)
{
    // Mark → box state (0 unchecked, 1 checked, 2 undetermined), enabling, tree mark.
    const struct {
        // In the first row mark 0 checks the first box and enables 7390, while mark 1 leaves the
        // second box unchecked and 7398 disabled; one such mark is enough for the tree mark. In
        // the third row mark 2 gives an undetermined box: the tree mark is set, but the group
        // stays disabled.
        uint16_t mark1, mark2;
        int box1, box2;
        bool enabled1, enabled2, treeMark;
    } cases[] = {
        {0, 1, 1, 0, true, false, true}, {1, 1, 0, 0, false, false, false}, {2, 1, 2, 0, false, false, true},
        {1, 0, 0, 1, false, true, true}, {1, 2, 0, 2, false, false, true},
    };
    for (const auto& c : cases) {
        record = GroupPropsBase(true);
        record.Set16(kMark1, c.mark1);
        record.Set16(kMark2, c.mark2);
        // Both settings are nonzero, so a page that cleared a value under a disabled control would
        // be caught by the comparison of the bytes.
        record.Set16(2, 1);
        record.Set8(632, 1);
        const std::string before = Bytes(record);
        Build(false);
        // Only the first mark counts here: in the last row the second mark is 2 and IsMulti is
        // still false.
        EXPECT_EQ(page->IsMulti(), c.mark1 == 2) << c.mark1;
        Run([&] {
            EXPECT_EQ(page->IsItemOverridden(), c.treeMark) << c.mark1 << c.mark2;
            EXPECT_EQ(Box(GroupPropPanel::ID_OWN_SETTINGS), c.box1) << c.mark1;
            EXPECT_EQ(Box(GroupPropPanel::ID_OWN_SETTINGS2), c.box2) << c.mark2;
            EXPECT_EQ(Enabled(7390), c.enabled1) << c.mark1;
            EXPECT_EQ(Enabled(7398), c.enabled2) << c.mark2;
            // Filling the page changed nothing of the user's.
            EXPECT_FALSE(ApplyEnabled());
            // Apply is called even though its button is disabled, to show that storing an
            // untouched page changes no byte.
            EXPECT_TRUE(dialog->Apply());
        });
        EXPECT_EQ(Bytes(record), before) << c.mark1 << " " << c.mark2;
        // The next row builds another dialog into the same pointer, so this one goes now, and the
        // null keeps TearDown away from it.
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(GroupPropPanelTest, UncheckingABoxDisablesItsGroupAndClearsTheTreeMark)
{
    record.Set16(kMark1, 0);
    record.Set16(kMark2, 1);
    Build(false);
    Run([&] {
        EXPECT_TRUE(page->IsItemOverridden());
        uitest::TickIn(page->GetWindow(), GroupPropPanel::ID_OWN_SETTINGS, false);
        EXPECT_FALSE(Enabled(7390));
        EXPECT_FALSE(page->IsItemOverridden());
        // A change made by the user enables Apply, unlike the same SetModified call made while
        // filling.
        EXPECT_TRUE(ApplyEnabled());
        // The second box alone keeps the mark.
        uitest::TickIn(page->GetWindow(), GroupPropPanel::ID_OWN_SETTINGS2, true);
        EXPECT_TRUE(Enabled(7398));
        EXPECT_TRUE(page->IsItemOverridden());
        EXPECT_TRUE(dialog->Apply());
    });
    // The marks have changed places: the unchecked box is stored as 1 and the ticked one as 0.
    EXPECT_EQ(record.Get16(kMark1), 1);
    EXPECT_EQ(record.Get16(kMark2), 0);
}

TEST_F(GroupPropPanelTest, TheDefaultsShowNoBoxesAndLeaveTheMarksAlone)
{
    // On a folder page these marks would show a checked and an undetermined box. Here neither may
    // have any effect, and both must survive Apply.
    record.Set16(kMark1, 0);
    record.Set16(kMark2, 2);
    Build(true);
    Run([&] {
        EXPECT_FALSE(page->IsItemOverridden());
        EXPECT_FALSE(page->HasControl(GroupPropPanel::ID_OWN_SETTINGS));
        // With no box to depend on, both settings are enabled, even the second, whose mark of 2
        // would disable it on a folder page.
        EXPECT_TRUE(Enabled(7390));
        EXPECT_TRUE(Enabled(7398));
        EXPECT_FALSE(page->HasOwnSettingsChecked());
        page->SetCheck(7390, true);
        EXPECT_TRUE(dialog->Apply());
    });
    // The setting itself is stored while both marks keep the values they started with.
    EXPECT_EQ(record.Get16(2), 1);
    EXPECT_EQ(record.Get16(kMark1), 0);
    EXPECT_EQ(record.Get16(kMark2), 2);
}

TEST_F(GroupPropPanelTest, DialogModesAndThePageTable)
{
    // The modes come in pairs: the odd number of each is the one for several folders. 0 and 1 are
    // direct, 4 and 5 are for schemes, and 2 and 3 are neither.
    const struct {
        int mode;
        bool scheme, several, direct;
    } modes[] = {{0, false, false, true}, {1, false, true, true},  {2, false, false, false},
                 {3, false, true, false}, {4, true, false, false}, {5, true, true, false}};
    for (const auto& m : modes) {
        EXPECT_EQ(IsSchemeMode(m.mode), m.scheme) << m.mode;
        EXPECT_EQ(IsSeveralFoldersMode(m.mode), m.several) << m.mode;
        EXPECT_EQ(IsDirectMode(m.mode), m.direct) << m.mode;
    }
    // The training and name pages have a layout of their own for schemes; the others
    // use the folder layout.
    EXPECT_STREQ(GroupPropPageLayout(PAGE_TRAINING, false, true), "DLG_SCHEMEGROUPPROP_TRAINING");
    EXPECT_STREQ(GroupPropPageLayout(PAGE_PURGE, false, true), "DLG_GROUPPROP_PURGE");
    // The first flag selects the defaults dialog and the second a scheme, so the same page gets
    // another layout here than in the line above.
    EXPECT_STREQ(GroupPropPageLayout(PAGE_PURGE, true, false), "DLG_DEFGROUPPROP_PURGE");
    // The help number is looked up with the same page and flags as the layout.
    EXPECT_EQ(GroupPropPageHelpId(PAGE_NAMEICON, false, true), 20900);
    EXPECT_EQ(GroupPropPageHelpId(PAGE_TRAINING, false, true), 20857);
    EXPECT_EQ(GroupPropPageHelpId(PAGE_SENDFILE_EMAIL, true, false), 20701);
}

} // namespace
