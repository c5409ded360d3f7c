// The layouts and texts authored in resources/ for the framework and the store: each
// loads from the built PELBO.XRS with the controls its callers use, and every text
// that a caller formats takes exactly the arguments it is given. With
// PELBO_SCREENSHOT_DIR set (tools/screenshots.sh), each dialog is also shown and
// saved as a PNG there.
#include "base/Format.h"
#include "settings/IniFile.h"
#include "store/IniSave.h"
#include "tests/support/ProgramDataTree.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ResourceBitmap.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/Panel.h"
#include "ui/options/OptionsTreeDlg.h"
#include "ui/options/WizardDlg.h"
#include "ui/resources/Dialog.h"
#include "ui/resources/XmlHandlers.h"
#include "ui/settings/MoveDataQueryDlg.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

// The repair wizard's operation box is registered by the store's wizard; a stand-in
// lets the layout load here.
enum class LayoutRepairOp { Report = 0, Apply = 1 };
// Pairs of an enum value and the id of its radio item: the wizard test selects value 1 and expects
// item 8944.
const EnumItem kRepairOps[] = {{0, 8943}, {1, 8944}};
// An object at namespace scope, so it is constructed before any test loads a layout that uses this
// name.
EnumRadioBoxXmlRegistrar<LayoutRepairOp> g_repairOpRegistrar("EnumRadioBoxRepairOp", MakeEnumTable(kRepairOps));
// The same for the crash-report offer's choice, registered by the application shell.
enum class LayoutCrashChoice { Mail = 0, Later = 1, Delete = 2, Handled = 3 };
const EnumItem kCrashChoices[] = {{0, 8470}, {1, 8471}, {2, 8472}, {3, 8473}};
EnumRadioBoxXmlRegistrar<LayoutCrashChoice> g_crashChoiceRegistrar("EnumRadioBoxCrashDumpChoice",
                                                                   MakeEnumTable(kCrashChoices));

// The texts and gauges as the dialogs' callers fill them, for the screenshots.
void ShowAsCallersDo(ControlPanel& panel, const std::vector<int>& ids)
{
    // Without a screenshot directory the controls keep the texts of the layout.
    if (!getenv("PELBO_SCREENSHOT_DIR"))
        return;
    for (int id : ids) {
        // Read once, before anything is put in: when the path goes into an empty text, the string
        // here stays empty, and the path is not taken for a format.
        std::string text = panel.GetControlText(id);
        if (text.empty() && panel.FindControlOf<wxStaticText>(id))
            panel.SetControlText(id, "/home/user/pelbo/Data");  // a path the caller puts in
        // The conversion letters of the text in their order. Only a single d or s is filled in
        // here; a text with other conversions stays as it is.
        std::string conversions = FormatConversions(text);
        if (conversions == "d")
            panel.SetControlText(id, Format(text.c_str(), 12));
        else if (conversions == "s")
            panel.SetControlText(id, Format(text.c_str(), "3.1"));
        if (auto* gauge = panel.FindControlOf<wxGauge>(id))
            gauge->SetValue(40);
    }
}

// One row of the dialog table: a layout, the control ids it must have, and whether another test
// takes its screenshot.
struct Layout {
    const char* name;
    std::vector<int> controls;
    bool shownByItsOwnTest = false;  // its screenshot shows the texts its caller puts in
};

} // namespace

// Loads each layout of the table, checks its controls, then runs it as a modal dialog for the tab
// order and the screenshot. The part that needs a running dialog is queued with CallAfter and ends
// the dialog itself, so no user is needed.
TEST(AuthoredLayouts, DialogsLoadWithTheirControls)
{
    uitest::UseBuiltArchive();
    // A fixed application title for the dialogs; it is removed at the end of the test because the
    // hook is global.
    SetAppTitleHook([] { return std::string("Pelbo"); });
    const Layout dialogs[] = {
        {"DLG_PROGRESS", {7001, 7717, wxID_CANCEL}},
        {"DLG_PROGRESSNOCANCEL", {7001, 7717}},
        {"DLG_PROGRESSNOGAUGE", {7717, wxID_CANCEL}},
        {"DLG_DELETEATTACHDIRQUERY", {9048, 9049, 9050, 9051, 9054, wxID_OK, wxID_CANCEL}},
        {"DLG_UPGRADE30INTRO", {8846, 8847, 8848, 8849, wxID_OK, wxID_CANCEL}},
        {"DLG_MOVEDATAQUERY", {9203, 9204, 9205, 9207, 9208, 9209, 9210, wxID_OK, wxID_CANCEL}, true},
        {"DLG_STARTLOG", {7734, 7735, 7736, wxID_OK, wxID_CANCEL}},
        {"DLG_CRASHDUMP", {8469, 8474, wxID_OK, wxID_CANCEL}},
    };
    for (const auto& layout : dialogs) {
        FDialog dialog(nullptr, layout.name, 0);
        for (int id : layout.controls)
            EXPECT_TRUE(dialog.HasControl(id)) << layout.name << " " << id;
        // A percent sign left in the title would be a placeholder that nobody filled in.
        EXPECT_EQ(WxToAnsi(dialog.GetTitle()).find('%'), std::string::npos) << layout.name;
        // The lookup gives null in a dialog without this gauge, and the check is then skipped.
        if (auto* gauge = dialog.FindControlOf<wxGauge>(7001)) {
            EXPECT_EQ(gauge->GetRange(), 100);
        }
        // Queued now and run by the modal loop that RunModal starts below. The references stay
        // valid, as RunModal returns before the dialog and the table row go away.
        dialog.CallAfter([&dialog, &layout] {
            uitest::ExpectTabFollowsReading(&dialog, layout.name);
            ShowAsCallersDo(dialog, layout.controls);
            if (!layout.shownByItsOwnTest)
                uitest::Screenshot(&dialog, layout.name);
            dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(dialog.RunModal(), wxID_CANCEL);
    }

    // A second instance that is never shown, to look at the choice as the layout alone sets it.
    FDialog remove(nullptr, "DLG_DELETEATTACHDIRQUERY", 0);
    FRadioBox* choice = FRadioBox::Find(&remove, 9051);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->GetSelectedItemId(), 9053);  // keep is chosen when it opens
    // The first item is 9052, so the item chosen at the start, 9053, is not simply the first one.
    EXPECT_EQ(choice->GetItemId(0), 9052);
    EXPECT_NE(remove.FindControlOf<wxCheckBox>(9054), nullptr);

    SetAppTitleHook(nullptr);
}

// The data-move question as a start shows it, with the texts the start puts in: the
// longer explanation is wrapped, and the dialog fits a small screen.
TEST(AuthoredLayouts, TheDataMoveQueryAsAStartShowsIt)
{
    testsupport::ProgramDataTree tree;
    std::filesystem::copy_file(testsupport::BuildDir() + "/PELBO.XRS", tree.root + "/program/PELBO.XRS");
    Resources::Install();
    // Passing null takes the current writer out and returns it, so that the end of the test can
    // put it back.
    IniFileWriter* previousWriter = SetIniFileWriter(nullptr);
    InstallIniFileWriter();
    // Gives the program directory a Data directory with a file in it; the source shown by the
    // dialog must end in /Data.
    testsupport::WriteFileText(tree.root + "/program/Data/folders.dat", "x");
    tree.Start();
    SetAppTitleHook([] { return std::string("Pelbo"); });
    MoveDataQueryDlg dialog(nullptr, true);
    dialog.CallAfter([&dialog] {
        auto* explanation = dialog.FindControlOf<wxStaticText>(MoveDataQueryDlg::ID_EXPLANATION);
        ASSERT_NE(explanation, nullptr);
        std::string shown = WxToAnsi(explanation->GetLabel());
        // Wrapping puts line breaks where spaces stood. Turned back into spaces, the label must
        // equal the control's unwrapped text, which shows that no word was lost or doubled.
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        EXPECT_EQ(shown, dialog.GetControlText(MoveDataQueryDlg::ID_CURRENT_TEXT));
        // At least 11 spaces: the comparison above would also hold for two empty texts, and a
        // short one would need no wrapping.
        EXPECT_GT(std::count(shown.begin(), shown.end(), ' '), 10);
        EXPECT_NE(WxToAnsi(explanation->GetLabel()).find('\n'), std::string::npos) << "not wrapped";
        EXPECT_LE(dialog.GetSize().x, 640);
        EXPECT_TRUE(dialog.GetControlText(MoveDataQueryDlg::ID_SOURCE).ends_with("/Data"));
        uitest::Screenshot(&dialog, "DLG_MOVEDATAQUERY");
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.RunModal(), wxID_CANCEL);
    SetAppTitleHook(nullptr);
    SetIniFileWriter(previousWriter);
}

// Walks a wizard of two pages from inside its modal loop: the first page is checked, a Next event
// leads to the second, and that one is filled with sample results before the wizard is ended.
TEST(AuthoredLayouts, TheWizardWithTheRepairPages)
{
    uitest::UseBuiltArchive();
    SetAppTitleHook([] { return std::string("Pelbo"); });
    WizardDlg wizard(nullptr, "DLG_WIZARD", 0, PRM_Null, PRM_Null);
    // The casts bring the ids of two different enums to one type, which the braced list needs.
    for (int id : {int(WizardDlg::ID_BACK), int(WizardDlg::ID_NEXT), int(wxID_CANCEL), int(wxID_HELP)})
        EXPECT_TRUE(wizard.HasControl(id)) << id;
    auto* config = new WizardPanel("DLG_REPAIR_CONFIG", 0, 20810, 20811);
    auto* run = new WizardPanel("DLG_REPAIR_RUN", 0, 20811, 0);
    wizard.AddPage(config);
    wizard.AddPage(run);
    // Captures by reference, which holds because RunModal below does not return before the wizard
    // is ended.
    wizard.CallAfter([&] {
        for (int id : {8519, 8940, 8941, 8942, 8945, 8946, 8947, 8948})
            EXPECT_TRUE(config->HasControl(id)) << id;
        FRadioBox* op = FRadioBox::Find(config->GetWindow(), 8942);
        ASSERT_NE(op, nullptr);
        // Selects by enum value, while the check reads the item id paired with it in kRepairOps: 1
        // gives 8944.
        op->SelectValue(1);
        EXPECT_EQ(op->GetSelectedItemId(), 8944);
        EXPECT_EQ(config->GetControlText(8519), "Step 1: choose what to look for");
        uitest::ExpectTabFollowsReading(&wizard, "DLG_REPAIR_CONFIG");
        uitest::Screenshot(&wizard, "DLG_REPAIR_CONFIG");

        // A made-up click on Next. ProcessWindowEvent handles it before it returns, so the
        // controls of the second page can be checked right after.
        wxCommandEvent next(wxEVT_BUTTON, WizardDlg::ID_NEXT);
        wizard.ProcessWindowEvent(next);
        for (int id : {8519, 8949, 8950, 8952, 8953, 8954, 8955})
            EXPECT_TRUE(run->HasControl(id)) << id;
        auto* results = run->FindControlOf<FListCtrl>(8954);
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(results->GetColumnCount(), 6);
        // InsertItem makes the row and sets column 0; the loop fills the five number columns, 1 to
        // 5.
        results->InsertItem(0, "alt.test (0000002A.IDX/DAT)");
        for (int column = 1; column < 6; ++column)
            results->SetItem(0, column, "12");
        results->StretchColumn();
        // The folder column takes the width the right-aligned numbers leave.
        int numbers = 0;
        for (int column = 1; column < 6; ++column) {
            wxListItem item;
            // The mask tells GetColumn which fields to fetch; without the format bit the alignment
            // would not be asked for.
            item.SetMask(wxLIST_MASK_FORMAT);
            results->GetColumn(column, item);
            EXPECT_EQ(item.GetAlign(), wxLIST_FORMAT_RIGHT) << column;
            numbers += results->GetColumnWidth(column);
        }
        // The six widths must add up to the client width exactly: less would leave a gap at the
        // right, more would push a column out of view.
        EXPECT_EQ(results->GetColumnWidth(0) + numbers, results->GetTargetWindow()->GetClientSize().x);
        // Each gauge has its label just before it.
        for (int id : {8953, 8950}) {
            wxWindow* gauge = run->FindControlOf<wxGauge>(id);
            // A missing gauge gives a null sizer, so one assertion covers both the gauge and its
            // sizer.
            wxSizer* sizer = gauge ? gauge->GetContainingSizer() : nullptr;
            ASSERT_NE(sizer, nullptr) << id;
            wxSizerItemList& items = sizer->GetChildren();
            auto at = std::find_if(items.begin(), items.end(), [&](wxSizerItem* i) { return i->GetWindow() == gauge; });
            // Being past the first item is what makes std::prev below valid; a gauge at the very
            // start would have no label before it.
            ASSERT_TRUE(at != items.begin() && at != items.end()) << id;
            // If the item before the gauge is a spacer, its window is null and the cast gives
            // null, which the next assertion reports.
            auto* label = dynamic_cast<wxStaticText*>((*std::prev(at))->GetWindow());
            ASSERT_NE(label, nullptr) << id;
            EXPECT_FALSE(label->GetLabel().IsEmpty()) << id;
        }
        // Values of a repair under way, put in for the screenshot.
        run->SetControlText(8952, "Folder 1 of 1: alt.test");
        run->FindControlOf<wxGauge>(8950)->SetValue(60);
        run->FindControlOf<wxGauge>(8953)->SetValue(30);
        // On the last page the Next button reads Finish.
        EXPECT_EQ(wizard.GetControlText(WizardDlg::ID_NEXT), "Finish");
        uitest::ExpectTabFollowsReading(&wizard, "DLG_REPAIR_RUN");
        uitest::Screenshot(&wizard, "DLG_REPAIR_RUN");
        wizard.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(wizard.RunModal(), wxID_CANCEL);
    SetAppTitleHook(nullptr);
}

// Compares the conversion letters in a text with the arguments its callers pass. A translator or
// editor who drops, adds or reorders one would make the formatting read the wrong argument: "dd"
// stands for two integers, "gg" for two floating-point numbers, and an empty string for a text
// used without arguments.
TEST(AuthoredLayouts, FormattedTextsTakeTheirCallersArguments)
{
    uitest::UseBuiltArchive();
    struct Text {
        const char* layout;
        int id;
        const char* conversions;
    } texts[] = {
        {"DLG_DELETEATTACHDIRQUERY", 9049, "d"},  // the number of files
        {"DLG_UPGRADE30INTRO", 8846, "s"},        // the version text, in each
        {"DLG_UPGRADE30INTRO", 8847, "s"},
        {"DLG_UPGRADE30INTRO", 8848, "s"},
        {"DLG_UPGRADE30INTRO", 8849, "s"},
    };
    for (const auto& t : texts) {
        // Loaded but never shown; the text is read straight from the control.
        FDialog dialog(nullptr, t.layout, 0);
        EXPECT_EQ(FormatConversions(dialog.GetControlText(t.id)), t.conversions) << t.layout << " " << t.id;
    }
    const struct {
        uint32_t id;
        const char* conversions;
    } strings[] = {
        {10639, "s"},  {10640, ""}, {11166, "dd"}, {11785, ""}, {11786, ""}, {11997, "gg"}, {11998, ""},
        {11999, ""},   {12000, ""}, {12001, ""},   {12002, ""}, {12410, ""}, {13383, ""},   {13384, ""},
        {13385, ""},
        // The option controls, the colour page and the folder choosers.
        {10393, ""},   {10419, ""}, {10990, ""},   {11061, "s"}, {11064, ""}, {11065, ""},   {11579, "s"},
        {11613, ""},   {12452, ""}, {13845, "s"},
    };
    for (const auto& s : strings) {
        std::string text = Resources::GetString(s.id);
        // Needed beside the comparison below: an empty text has no conversions and would pass in
        // the rows that expect none.
        EXPECT_FALSE(text.empty()) << s.id;
        EXPECT_EQ(FormatConversions(text), s.conversions) << s.id << ": " << text;
    }
}

namespace {

// A page without settings under a title of its own, as the options dialogs' callers
// make their category pages.
class TitledPage : public PelboOnlyPanel {
public:
    // The description goes to the base class, while the title is kept here for GetTitle and for
    // the title control.
    TitledPage(int pageId, const char* title, const char* description)
        : PelboOnlyPanel(0, pageId, std::string(description)), m_title(title)
    {
    }
    std::string GetTitle() const override { return m_title; }
    void OnWindowCreated() override
    {
        // The base class handles the new window first; only then is the title written into its
        // control.
        PelboOnlyPanel::OnWindowCreated();
        SetControlText(ID_TITLE, m_title);
    }

private:
    std::string m_title;
};

} // namespace

// Checks the tree's bitmaps, then builds both options layouts with the same small tree: two
// categories, the first with two nested pages and the second with one.
TEST(AuthoredLayouts, TheOptionsDialogs)
{
    uitest::UseBuiltArchive();
    Resources::Install();  // the bitmaps are read through the archive access
    for (const char* name : {"BITMAP_TREEFOLDERCLOSED", "BITMAP_TREEFOLDEROPEN", "BITMAP_PROPTOP", "BITMAP_PROPNESTED",
                             "BITMAP_PROPDEFTOP", "BITMAP_PROPDEFNESTED", "BITMAP_PROPDISTOP", "BITMAP_PROPDISNESTED",
                             "BITMAP_PROPDEFDISTOP", "BITMAP_PROPDEFDISNESTED", "BITMAP_PROPOVERTOP",
                             "BITMAP_PROPOVERNESTED"}) {
        wxBitmap bitmap = LoadResourceBitmap(name);
        // Stops the test here, since the size of a bitmap that did not load says nothing.
        ASSERT_TRUE(bitmap.IsOk()) << name;
        EXPECT_EQ(bitmap.GetSize(), wxSize(OptionsDlg::kImageWidth, OptionsDlg::kImageHeight)) << name;
    }
    // The flag tells whether the dialog has the three extra controls 8465 to 8467.
    for (auto [layout, edit] : {std::pair{"DLG_CONFIG", false}, std::pair{"DLG_SERVEROPT", true}}) {
        OptionsDlg dialog(nullptr, layout, 0, PRM_Null, PRM_Null, PRM_Null, edit, std::string());
        for (int id : {8463, 8464, int(wxID_OK), int(wxID_APPLY), int(wxID_CANCEL), int(wxID_HELP)})
            EXPECT_TRUE(dialog.HasControl(id)) << layout << " " << id;
        // Comparing with the flag checks both ways: the controls must be there in DLG_SERVEROPT
        // and must be absent in DLG_CONFIG.
        for (int id : {8465, 8466, 8467})
            EXPECT_EQ(dialog.HasControl(id), edit) << layout << " " << id;
        auto* first = new TitledPage(1, edit ? "News servers" : "General",
                                     "Choose a page of this group in the tree on the left.");
        dialog.AddPage(OptionsDlg::ITEM_CATEGORY, nullptr, first);
        // A nested page is added with its category page as the parent, so the category is added
        // before it.
        dialog.AddPage(OptionsDlg::ITEM_NESTED, first, new TitledPage(2, edit ? "news.example.com" : "Reading", ""));
        dialog.AddPage(OptionsDlg::ITEM_NESTED, first, new TitledPage(3, edit ? "nntp.example.org" : "Posting", ""));
        auto* second = new TitledPage(4, edit ? "Mail servers" : "Mail", "");
        dialog.AddPage(OptionsDlg::ITEM_CATEGORY, nullptr, second);
        auto* marked = new TitledPage(5, edit ? "smtp.example.com" : "Sending", "");
        dialog.AddPage(OptionsDlg::ITEM_NESTED, second, marked);
        marked->SetItemDefault(true);
        // The init capture copies the pointer into an ordinary variable, because layout is a
        // structured binding and not every compiler lets a lambda capture one directly.
        dialog.CallAfter([&dialog, &first, layout = layout] {
            dialog.ExpandAll();
            // The page added first is the current one when the dialog opens, and expanding the
            // tree does not change that.
            EXPECT_EQ(dialog.GetCurrentPage(), first);
            EXPECT_TRUE(first->HasControl(8461) && first->HasControl(8462));
            uitest::Screenshot(&dialog, layout);
            dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(dialog.RunModal(), wxID_CANCEL);
    }
}
