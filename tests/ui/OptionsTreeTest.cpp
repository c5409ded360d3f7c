// The options dialog with a page tree: the values' life through load, show, check and
// store, the kept tree state, moving between pages by key, measuring the page area,
// the item images, the dialog whose pages are renamed and deleted, and the single
// page dialog.
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/base/ScreenMetrics.h"
#include "ui/controls/Panel.h"
#include "ui/options/BasicOptionsDlg.h"
#include "ui/options/DynamicConfigDlg.h"
#include "ui/options/OptionsTreeDlg.h"
#include "ui/options/OverrideCheck.h"
#include "ui/resources/ControlPanel.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

namespace {

// PNL_PAGE and PNL_WIDE differ just in the width of their edit, 120 against 400, which lets the
// measuring test tell which one set the size. DLG_TESTBASIC names no style, so it gets no resizing
// border.
const char* const kTreeLayouts = R"(
<object class="wxDialog" name="DLG_TESTCONFIG">
  <title>Options</title>
  <style>wxDEFAULT_DIALOG_STYLE|wxRESIZE_BORDER</style>
  <object class="wxStaticText" name="8463"><label>Pages:</label></object>
  <object class="wxTreeCtrl" name="8464">
    <style>wxTR_HAS_BUTTONS|wxTR_HIDE_ROOT|wxTR_LINES_AT_ROOT|wxTR_SINGLE|wxTR_EDIT_LABELS</style>
  </object>
  <object class="wxButton" name="8465"><label>Add</label></object>
  <object class="wxButton" name="8466"><label>Rename</label></object>
  <object class="wxButton" name="8467"><label>Delete</label></object>
  <object class="wxButton" name="wxID_OK"><label>OK</label><default>1</default></object>
  <object class="wxButton" name="wxID_APPLY"><label>Apply</label></object>
  <object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object>
  <object class="wxButton" name="wxID_HELP"><label>Help</label></object>
</object>
<object class="wxDialog" name="DLG_TESTBASIC">
  <title>One page</title>
</object>
<object class="wxPanel" name="DLG_CONFIG_PELBOONLY">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxStaticText" name="8461"><label>Title</label></object></object>
    <object class="sizeritem"><object class="wxStaticText" name="8462"><label>As laid out</label></object></object>
  </object>
</object>
<object class="wxPanel" name="PNL_PAGE">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FEdit" name="7001"><size>120,-1</size></object></object>
  </object>
</object>
<object class="wxMenu" name="MENU_TESTPAGE">
  <object class="wxMenuItem" name="7101"><label>Reset</label></object>
  <object class="wxMenuItem" name="7102"><label>Never</label></object>
</object>
<object class="wxPanel" name="PNL_CHECK">
  <object class="wxCheckBox" name="7002"><label>Own</label><style>wxCHK_3STATE|wxCHK_ALLOW_3RD_STATE_FOR_USER</style></object>
</object>
<object class="wxPanel" name="PNL_WIDE">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FEdit" name="7001"><size>400,-1</size></object></object>
  </object>
</object>
)";

// The category pages take their title and description from these texts by number.
const char* const kTreeStrings = "900 \"General\"\n901 \"Mail\"\n902 \"About the mail pages\"\n";

// A page keeping the text of its edit; the journal records the calls in order.
class TreePage : public ChildOptionsPanel {
public:
    // The page id and the index make the key, while the help topic comes from the page id alone:
    // page 1 with index 2 has the key "1.2" and topic 301, the same topic as "1.1".
    TreePage(int pageId, uint32_t index, std::vector<std::string>& journal, const char* layout = "PNL_PAGE",
             unsigned abilities = 0)
        : ChildOptionsPanel(layout, 300 + pageId, pageId, abilities, index), m_journal(journal)
    {
    }
    std::string GetTitle() const override { return "Page " + GetPageKey(); }
    void LoadControls() override
    {
        // The key is part of the value, so a mixed-up page would show in the text.
        text = "loaded " + GetPageKey();
        Note("load");
    }
    void UpdateControls() override
    {
        SetControlText(7001, text);
        Note("fill");
    }
    // A refusal returns before the text is taken, so the page keeps its earlier value while the
    // control still holds what was typed.
    bool CheckData() override
    {
        Note("check");
        if (refuse)
            return false;
        text = GetControlText(7001);
        return true;
    }
    // The value goes into the journal instead of the settings, so a test sees both that a page was
    // saved and with what.
    void SaveControls() override { Note("save=" + text); }
    void OnWindowCreated() override { ++windowsMade; }
    // An empty name is the one refused, which gives the rename test both outcomes.
    bool Rename(const std::string& name) override { return !name.empty(); }
    bool Delete() override { return true; }

    std::string text;
    bool refuse = false;
    // Counts the windows built for this page. A page can outlive its window, so the count may
    // differ from the number of pages.
    int windowsMade = 0;

private:
    void Note(const std::string& what) { m_journal.push_back(GetPageKey() + " " + what); }
    // All pages write to the fixture's one list, which keeps the order of calls across pages.
    std::vector<std::string>& m_journal;
};

// The dialog owns the pages, and the fixture just points at them. A test that needs a second
// dialog destroys the first and calls Build again, which also renews the page pointers.
class OptionsTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseLayouts(kTreeLayouts, kTreeStrings);
        // The dialog keeps its state in these settings, so they are emptied before and after each
        // test. Otherwise the selection, open items or placement of one test would steer the next.
        for (ParamId id : {PRM_View_OptionsState, PRM_View_OptionsPosition, PRM_View_OptionsSize})
            SetParamString(id, "");
    }
    void TearDown() override
    {
        // Some tests build no tree dialog and leave this null.
        if (dialog)
            dialog->Destroy();
        for (ParamId id : {PRM_View_OptionsState, PRM_View_OptionsPosition, PRM_View_OptionsSize})
            SetParamString(id, "");
    }

    // Two categories with two pages each, the first holding a nested page:
    // 900 ▸ {1.1 ▸ {3.1}, 1.2}, 901 ▸ {2.1, 2.2}.
    void Build(bool dynamic = false)
    {
        if (dynamic)
            dialog = new DynamicConfigDlg(nullptr, "DLG_TESTCONFIG", 20404, PRM_View_OptionsState,
                                          PRM_View_OptionsPosition, PRM_View_OptionsSize);
        else
            dialog = new OptionsDlg(nullptr, "DLG_TESTCONFIG", 20293, PRM_View_OptionsState, PRM_View_OptionsPosition,
                                    PRM_View_OptionsSize, false, std::string());
        // The second number is the title's text and the third the description's. A description of
        // 0 leaves the text from the layout in place.
        general = new PelboOnlyPanel(0, 900, 0);
        mail = new PelboOnlyPanel(0, 901, 902);
        // A parent is added before its children, since AddPage hangs a page below its parent's
        // tree item. The order of the calls is also the order in the tree.
        dialog->AddPage(OptionsDlg::ITEM_CATEGORY, nullptr, general);
        a = Add(OptionsDlg::ITEM_NESTED, general, 1, 1);
        nested = Add(OptionsDlg::ITEM_NESTED, a, 3, 1);
        b = Add(OptionsDlg::ITEM_NESTED, general, 1, 2);
        dialog->AddPage(OptionsDlg::ITEM_CATEGORY, nullptr, mail);
        // c may be deleted and d renamed, one ability each, so the tests can tell the two buttons
        // apart.
        c = Add(OptionsDlg::ITEM_NESTED, mail, 2, 1, OptionsPanel::CAN_DELETE);
        d = Add(OptionsDlg::ITEM_NESTED, mail, 2, 2, OptionsPanel::CAN_RENAME);
    }
    TreePage* Add(int kind, OptionsPanel* parent, int pageId, uint32_t index, unsigned abilities = 0)
    {
        auto* page = new TreePage(pageId, index, journal, "PNL_PAGE", abilities);
        dialog->AddPage(kind, parent, page);
        return page;
    }
    // Runs the dialog modally; the script runs inside the modal loop, which it
    // ends with Cancel unless it ended it itself.
    int Run(std::function<void()> script)
    {
        // RunModal does not return until the dialog ends, so the script is queued first and runs
        // once the modal loop handles pending calls.
        dialog->CallAfter([this, script] {
            script();
            // A script that clicked OK has already ended the loop. Ending it again would replace
            // its result with Cancel.
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        return dialog->RunModal();
    }
    // Goes through the tree, as a user's click does, so the page being left can refuse and the
    // selection can stay where it was.
    void Select(OptionsPanel* page) { dialog->GetTree()->SelectItem(page->GetTreeItem()); }
    OptionsPanel* Shown() const { return dialog->GetCurrentPage(); }
    bool Expanded(OptionsPanel* page) const { return dialog->GetTree()->IsExpanded(page->GetTreeItem()); }
    void Click(int id)
    {
        // The event is handled before the call returns, so the script can check the effect on its
        // next line.
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dialog->FindControl(id));
        dialog->ProcessWindowEvent(click);
    }
    bool ApplyEnabled() const { return dialog->FindControl(wxID_APPLY)->IsEnabled(); }
    // Hands over the journal and empties it, so each check sees just the calls made since the last
    // one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(journal);
        return taken;
    }

    OptionsDlg* dialog = nullptr;
    PelboOnlyPanel* general = nullptr;
    PelboOnlyPanel* mail = nullptr;
    TreePage *a = nullptr, *nested = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    std::vector<std::string> journal;
};

using Lines = std::vector<std::string>;

TEST_F(OptionsTreeTest, TheValuesLife)
{
    Build();
    int result = Run([this] {
        // Every page loaded once, the first category shown, every category open.
        EXPECT_EQ(Take(), (Lines{"1.1 load", "3.1 load", "1.2 load", "2.1 load", "2.2 load"}));
        EXPECT_EQ(Shown(), general);
        EXPECT_TRUE(Expanded(general) && Expanded(mail) && Expanded(a));
        EXPECT_EQ(general->GetControlText(PelboOnlyPanel::ID_TITLE), "General");
        EXPECT_FALSE(ApplyEnabled());

        Select(a);  // filling a page is no change
        // The values were loaded at the start, so showing the page fills its controls without
        // loading again.
        EXPECT_EQ(Take(), Lines{"1.1 fill"});
        EXPECT_EQ(a->GetControlText(7001), "loaded 1.1");
        EXPECT_FALSE(ApplyEnabled());
        EXPECT_EQ(dialog->GetHelpId(), 301);  // F1 opens the page's topic

        a->SetControlText(7001, "typed");
        // The script marks the change itself.
        a->SetModified();
        EXPECT_TRUE(ApplyEnabled());
        Select(b);  // leaving checks and takes the controls
        EXPECT_EQ(Take(), (Lines{"1.1 check", "1.2 fill"}));
        // The window is gone once the page is left, so the value must have been taken into the
        // page before that.
        EXPECT_EQ(a->GetWindow(), nullptr);
        EXPECT_EQ(a->text, "typed");
        EXPECT_TRUE(ApplyEnabled());  // showing a page keeps an earlier change

        b->refuse = true;  // a refusing page keeps the user on it
        Select(c);
        EXPECT_EQ(Shown(), b);
        EXPECT_NE(b->GetWindow(), nullptr);
        EXPECT_FALSE(dialog->Apply());
        EXPECT_TRUE(ApplyEnabled());  // a refused Apply stores nothing
        // One check comes from the refused move and one from the refused Apply, with no save after
        // either.
        EXPECT_EQ(Take(), (Lines{"1.2 check", "1.2 check"}));
        b->refuse = false;

        EXPECT_TRUE(dialog->Apply());  // Apply checks the page shown, then saves all
        // 3.1 was not shown at all, yet it is saved with the value it loaded. Saving must
        // therefore work without a window.
        EXPECT_EQ(Take(), (Lines{"1.2 check", "1.1 save=typed", "3.1 save=loaded 3.1", "1.2 save=loaded 1.2",
                                 "2.1 save=loaded 2.1", "2.2 save=loaded 2.2"}));
        EXPECT_FALSE(ApplyEnabled());
        // This ends the loop with OK, so Run does not send its Cancel.
        Click(wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // One check of the page shown and five saves make six.
    EXPECT_EQ(Take().size(), 6u);  // OK checked and saved once more

    // Cancel after visiting pages stores nothing.
    dialog->Destroy();
    Build();
    Run([this] {
        Select(c);
        c->SetControlText(7001, "changed");
        // Leaving c takes "changed" into the page, so Cancel has a real change to drop.
        Select(d);
    });
    for (const std::string& line : Take())
        EXPECT_EQ(line.find("save"), std::string::npos) << line;
}

TEST_F(OptionsTreeTest, TheTreeStateIsKept)
{
    Build();
    Run([this] {
        Select(nested);
        dialog->GetTree()->Collapse(mail->GetTreeItem());
    });
    // The first path is the selected page and the rest are the open items, parted by commas.
    // Within a path the keys from the category down are joined by "|". 901 is absent because it
    // was collapsed. The state is stored although the dialog ended with Cancel.
    EXPECT_EQ(GetParamString(PRM_View_OptionsState), "900|1.1|3.1,900,900|1.1");

    dialog->Destroy();
    Build();
    Run([this] {
        EXPECT_EQ(Shown(), nested);
        EXPECT_TRUE(Expanded(general));
        EXPECT_TRUE(Expanded(a));
        EXPECT_FALSE(Expanded(mail));
    });

    // A saved page that is gone: the first item; the other paths still apply, stale
    // ones are skipped.
    SetParamString(PRM_View_OptionsState, "900|7.1,901,900|9.9");
    dialog->Destroy();
    Build();
    Run([this] {
        EXPECT_EQ(Shown(), general);
        EXPECT_TRUE(Expanded(mail));
        EXPECT_FALSE(Expanded(general));
        dialog->GetTree()->Unselect();
        // "0" stands in the first place when nothing is selected, so the open items keep their
        // positions in the text.
        EXPECT_EQ(dialog->GetTreeState(), "0,901");
    });

    // A first page path wins over the saved selection.
    dialog->Destroy();
    // The last argument is the path of the page to show first. PRM_Null is passed for the position
    // and the size, so this dialog is given no setting for them.
    dialog = new OptionsDlg(nullptr, "DLG_TESTCONFIG", 0, PRM_View_OptionsState, PRM_Null, PRM_Null, false,
                            "901|2.2");
    dialog->AddPage(OptionsDlg::ITEM_CATEGORY, nullptr, new PelboOnlyPanel(0, 900, 0));
    auto* other = new PelboOnlyPanel(0, 901, 0);
    dialog->AddPage(OptionsDlg::ITEM_CATEGORY, nullptr, other);
    auto* wanted = new TreePage(2, 2, journal);
    dialog->AddPage(OptionsDlg::ITEM_NESTED, other, wanted);
    Run([&] { EXPECT_EQ(Shown(), wanted); });
}

TEST_F(OptionsTreeTest, KeysMoveBetweenPages)
{
    Build();
    Run([this] {
        // Returns whether the dialog took the key for itself.
        auto key = [this](int code, int modifiers) { return uitest::SendCharHook(dialog, code, modifiers); };
        // The keys walk the visible items from top to bottom: 900, 1.1, 3.1, 1.2, 901, 2.1, 2.2.
        // Ctrl+Tab, Ctrl+PageDown and Alt+Right go down. Ctrl+Shift+Tab, Ctrl+PageUp and Alt+Left
        // go up.
        Select(b);
        EXPECT_TRUE(key(WXK_TAB, wxMOD_CONTROL));  // the last page of a category: the next category
        EXPECT_EQ(Shown(), mail);
        EXPECT_TRUE(key(WXK_PAGEDOWN, wxMOD_CONTROL));
        EXPECT_EQ(Shown(), c);
        key(WXK_RIGHT, wxMOD_ALT);
        EXPECT_EQ(Shown(), d);
        // The walk does not wrap round to the first item.
        key(WXK_TAB, wxMOD_CONTROL);  // the last item: nothing
        EXPECT_EQ(Shown(), d);
        key(WXK_PAGEUP, wxMOD_CONTROL);
        EXPECT_EQ(Shown(), c);
        key(WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT);
        EXPECT_EQ(Shown(), mail);
        key(WXK_LEFT, wxMOD_ALT);  // the previous visible item: the nested page
        EXPECT_EQ(Shown(), b);
        key(WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT);
        // Going up from 1.2 leads to 3.1, the row above it, and not to its sibling 1.1.
        EXPECT_EQ(Shown(), nested);

        nested->refuse = true;  // a refusing page holds the keys too
        key(WXK_TAB, wxMOD_CONTROL);
        EXPECT_EQ(Shown(), nested);
        nested->refuse = false;
        // The hook must report a plain Tab as not taken, or the focus could no longer move between
        // the controls.
        EXPECT_FALSE(key(WXK_TAB, wxMOD_NONE));  // plain keys are the controls'
    });
}

TEST_F(OptionsTreeTest, EachLayoutIsMeasuredOnce)
{
    dialog = new OptionsDlg(nullptr, "DLG_TESTCONFIG", 0, PRM_Null, PRM_Null, PRM_Null, false, std::string());
    auto* first = new TreePage(1, 1, journal);
    auto* second = new TreePage(1, 2, journal);
    auto* wide = new TreePage(2, 1, journal, "PNL_WIDE");
    for (TreePage* page : {first, second, wide})
        dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
    // The layout is also named directly. This must not cost the pages that share it a further
    // window.
    dialog->AddMeasureLayout("PNL_PAGE");
    wxSize size = dialog->MeasurePages();
    // first and second share PNL_PAGE, so building one of them is enough. wide has a layout of its
    // own and is built too.
    EXPECT_EQ(first->windowsMade, 1);
    EXPECT_EQ(second->windowsMade, 0);
    EXPECT_EQ(wide->windowsMade, 1);
    // The window made for measuring is removed again, and the page gets a new one when it is
    // shown.
    EXPECT_EQ(first->GetWindow(), nullptr);
    // The 400 pixel edit of PNL_WIDE sets the least width. With PNL_PAGE alone, 120 would have
    // been enough.
    EXPECT_GE(size.x, 400);
}

TEST_F(OptionsTreeTest, ItemImagesShowTheMarks)
{
    // {top, enabled, default, overridden} → image.
    struct Case {
        // Images come in pairs, the even one for a top item and the next for a nested one. The
        // pairs start at 2 for enabled, 4 for enabled and default, 6 for disabled, 8 for disabled
        // and default, and 10 for overridden. Overridden wins over the other marks: the case that
        // is also disabled and default still gives 10.
        bool top, enabled, isDefault, overridden;
        int image;
    } cases[] = {
        {true, true, false, false, 2},  {false, true, false, false, 3}, {true, true, true, false, 4},
        {false, true, true, false, 5},  {true, false, false, false, 6}, {false, false, false, false, 7},
        {true, false, true, false, 8},  {false, false, true, false, 9}, {true, false, true, true, 10},
        {false, true, false, true, 11},
    };
    for (const Case& k : cases)
        EXPECT_EQ(OptionsDlg::GetItemImage(k.top, k.enabled, k.isDefault, k.overridden), k.image)
            << k.top << k.enabled << k.isDefault << k.overridden;

    Build();
    wxTreeCtrl* tree = dialog->GetTree();
    // A category uses images 0 and 1, closed and open, which is why the marks above start at 2.
    EXPECT_EQ(tree->GetItemImage(general->GetTreeItem()), 0);
    EXPECT_EQ(tree->GetItemImage(general->GetTreeItem(), wxTreeItemIcon_Expanded), 1);
    EXPECT_EQ(tree->GetItemImage(a->GetTreeItem()), 3);
    // The mark moves a from 3 to 5 at once. Disabling it as well leads to 9, and the image for the
    // selected state follows along.
    a->SetItemDefault(true);
    EXPECT_EQ(tree->GetItemImage(a->GetTreeItem()), 5);
    a->SetItemEnabled(false);
    EXPECT_EQ(tree->GetItemImage(a->GetTreeItem(), wxTreeItemIcon_Selected), 9);
    // Two category images and five pairs of marks make 12.
    EXPECT_EQ(tree->GetImageList()->GetImageCount(), 12);
    // This archive has no pictures: each place is left empty, not filled with
    // whatever the bitmap's memory held.
    wxImage image = tree->GetImageList()->GetBitmap(3).ConvertToImage();
    ASSERT_TRUE(image.IsOk());
    ASSERT_TRUE(image.HasAlpha());
    // Counts the pixels that are not fully transparent; the comparison adds 1 for each.
    int opaque = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            opaque += image.GetAlpha(x, y) != 0;
    EXPECT_EQ(opaque, 0);
}

TEST_F(OptionsTreeTest, PageKeysAndPaths)
{
    Build();
    // The key is the page id and the index joined by a dot, while a category uses the number of
    // its title text.
    EXPECT_EQ(a->GetPageKey(), "1.1");
    EXPECT_EQ(b->GetPageKey(), "1.2");  // one page id, distinct keys
    EXPECT_EQ(general->GetPageKey(), "900");
    EXPECT_EQ(dialog->GetItemPath(nested->GetTreeItem()), "900|1.1|3.1");
    EXPECT_EQ(dialog->FindPageByPath(dialog->GetRoot(), "901|2.2"), d);
    // The path starts below the page asked, so the category's own key is left out.
    EXPECT_EQ(general->FindChildPage("1.1|3.1"), nested);
    EXPECT_EQ(dialog->FindPageByPath(dialog->GetRoot(), "901|2.3"), nullptr);
    // An invalid item gives the same "0" that the saved state uses for no selection.
    EXPECT_EQ(dialog->GetItemPath(wxTreeItemId()), "0");

    // A page added to a loaded dialog opens its way and loads its values.
    Run([this] {
        dialog->GetTree()->Collapse(mail->GetTreeItem());
        // Drops the loads made when the dialog opened, so that the next check sees the late page
        // alone.
        Take();
        auto* late = new TreePage(2, 3, journal);
        mail->AddChildPage(late);
        EXPECT_TRUE(Expanded(mail));
        EXPECT_EQ(Take(), Lines{"2.3 load"});
        // The category has no window while another page is shown, and reading a control then gives
        // an empty text.
        EXPECT_EQ(mail->GetControlText(PelboOnlyPanel::ID_DESCRIPTION), "");  // not shown
        Select(mail);
        EXPECT_EQ(mail->GetControlText(PelboOnlyPanel::ID_DESCRIPTION), "About the mail pages");
        Select(general);
        EXPECT_EQ(general->GetControlText(PelboOnlyPanel::ID_DESCRIPTION), "As laid out");
    });
}

TEST_F(OptionsTreeTest, PagesAreRenamedAndDeletedByTheirAbilities)
{
    Build(true);
    Run([this] {
        Select(c);
        // The buttons follow the selected page's abilities, and each page has one of the two.
        EXPECT_TRUE(dialog->FindControl(OptionsDlg::ID_EDIT_DELETE)->IsEnabled());
        EXPECT_FALSE(dialog->FindControl(OptionsDlg::ID_EDIT_RENAME)->IsEnabled());
        Select(d);
        EXPECT_FALSE(dialog->FindControl(OptionsDlg::ID_EDIT_DELETE)->IsEnabled());
        EXPECT_TRUE(dialog->FindControl(OptionsDlg::ID_EDIT_RENAME)->IsEnabled());

        // A page refusing the new label keeps the old one.
        wxTreeCtrl* tree = dialog->GetTree();
        for (const char* label : {"", "News"}) {
            // The end of a label edit is sent by hand, as no editor is opened. The dialog asks the
            // page and vetoes the event when it refuses: "" is vetoed and "News" is let through.
            wxTreeEvent end(wxEVT_TREE_END_LABEL_EDIT, tree, d->GetTreeItem());
            end.SetLabel(label);
            tree->GetEventHandler()->ProcessEvent(end);
            EXPECT_EQ(end.IsAllowed(), *label != 0) << label;
        }

        Select(c);
        // Neither selecting pages nor the accepted label has enabled Apply, so the deletion below
        // must be what does.
        EXPECT_FALSE(ApplyEnabled());
        Click(OptionsDlg::ID_EDIT_DELETE);
        EXPECT_EQ(dialog->FindPageByPath(dialog->GetRoot(), "901|2.1"), nullptr);
        EXPECT_TRUE(ApplyEnabled());
    });
}

TEST_F(OptionsTreeTest, ThePositionStaysOnTheScreen)
{
    int screenW = GetScreenSize().x;
    // The strip is two scroll bars wide, with 16 pixels taken for a bar if the system gives no
    // width.
    int strip = 2 * GetSystemMetricOr(wxSYS_VSCROLL_X, nullptr, 16);
    WindowPlacement far;
    // The place is too far to the right and above the top edge, so both axes need correcting.
    far.normalPosition = WindowRect{100000, -500, 100010, -490};
    SetParamWindowPlacement(PRM_View_OptionsPosition, far);
    Build();
    Run([&] {
        wxPoint at = dialog->GetPosition();
        // On a screen 1920 wide with bars of 16 pixels, the strip is 32 and the dialog lands at
        // 1888.
        EXPECT_EQ(at.x, screenW - strip);  // a strip of V pixels stays visible
        EXPECT_EQ(at.y, 0);
    });
}

// The tree dialog choosing an item of each context menu it pops up.
class MenuChoosingDlg : public OptionsDlg {
public:
    using OptionsDlg::OptionsDlg;
    std::vector<wxMenu*> shown;
    int choose = 7101;

protected:
    // Replaces the real popup, which would wait for a user, and remembers the menu without owning
    // it.
    void PopupPageMenu(wxMenu* menu) override
    {
        shown.push_back(menu);
        menu->SendEvent(choose);  // what the toolkit sends for a chosen item
    }
};

TEST_F(OptionsTreeTest, AContextMenuSendsItsCommandsToItsPage)
{
    auto* menuDialog = new MenuChoosingDlg(nullptr, "DLG_TESTCONFIG", 20293, PRM_View_OptionsState,
                                           PRM_View_OptionsPosition, PRM_View_OptionsSize, false, std::string());
    dialog = menuDialog;
    general = new PelboOnlyPanel(0, 900, 0);
    dialog->AddPage(OptionsDlg::ITEM_CATEGORY, nullptr, general);
    // Both pages use the same menu layout and so the same command ids. The receiver has to be
    // found by the page clicked, as the id cannot tell them apart.
    auto* withMenu = new ChildOptionsPanel("PNL_PAGE", 301, 1, 0, 1, "MENU_TESTPAGE");
    auto* other = new ChildOptionsPanel("PNL_PAGE", 302, 1, 0, 2, "MENU_TESTPAGE");
    dialog->AddPage(OptionsDlg::ITEM_NESTED, general, withMenu);
    dialog->AddPage(OptionsDlg::ITEM_NESTED, general, other);
    std::vector<std::string> seen;
    // Three listeners record who gets the command. A command sent to the wrong page or to the
    // dialog would appear in the list under another name.
    withMenu->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { seen.push_back("page " + std::to_string(e.GetId())); });
    other->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { seen.push_back("other " + std::to_string(e.GetId())); });
    dialog->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { seen.push_back("dialog " + std::to_string(e.GetId())); });
    // Disabling an item here proves that the page was asked about its menu before the menu was
    // shown.
    withMenu->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, 7102);
    // Sends the tree's right click event through its handler stack, without moving the selection.
    auto rightClick = [&](OptionsPanel* page) {
        wxTreeEvent click(wxEVT_TREE_ITEM_RIGHT_CLICK, dialog->GetTree(), page->GetTreeItem());
        dialog->GetTree()->GetEventHandler()->ProcessEvent(click);
    };
    Run([&] {
        rightClick(general);  // a page without a menu shows none
        EXPECT_TRUE(menuDialog->shown.empty());
        // The page clicked need not be the one shown: its menu's command reaches it.
        Select(other);
        rightClick(withMenu);
        // Stops the script here if no menu came, as the next line reads the first entry.
        ASSERT_EQ(menuDialog->shown.size(), 1u);
        EXPECT_EQ(menuDialog->shown[0], withMenu->GetContextMenu());
        EXPECT_FALSE(withMenu->GetContextMenu()->IsEnabled(7102)) << "the page's update-UI ran first";
        EXPECT_EQ(seen, std::vector<std::string>{"page 7101"});
        EXPECT_EQ(Shown(), other) << "a right click does not change the page shown";
    });
}

TEST_F(OptionsTreeTest, AResizableDialogOpensAtItsSavedSize)
{
    WindowPlacement saved;
    // The rectangle holds edges, not a size: left 40, top 30, right 940 and bottom 730 give 900 by
    // 700.
    saved.normalPosition = WindowRect{40, 30, 40 + 900, 30 + 700};
    SetParamWindowPlacement(PRM_View_OptionsPosition, saved);
    Build();
    Run([&] {
        EXPECT_EQ(dialog->GetSize(), wxSize(900, 700));
        EXPECT_EQ(dialog->GetPosition(), wxPoint(40, 30));
    });
    // A saved size below the fitted one gives the fitted size.
    dialog->Destroy();
    // This one is 10 by 10, far too small for the controls.
    saved.normalPosition = WindowRect{40, 30, 50, 40};
    SetParamWindowPlacement(PRM_View_OptionsPosition, saved);
    Build();
    const wxSize fitted = dialog->GetBestSize();
    Run([&] {
        // Each axis is checked on its own, as each must reach the fitted size.
        EXPECT_GE(dialog->GetSize().x, fitted.x);
        EXPECT_GE(dialog->GetSize().y, fitted.y);
    });
}

TEST_F(OptionsTreeTest, TheSinglePageDialog)
{
    auto* page = new TreePage(5, 1, journal);
    // This dialog lives on the stack and the fixture's dialog stays null, so TearDown has nothing
    // to destroy.
    BasicOptionsDlg basic(nullptr, "DLG_TESTBASIC", 20500, page);
    EXPECT_FALSE(basic.HasFlag(wxRESIZE_BORDER));
    wxSize fitted = basic.GetSize();
    // Queued ahead of RunModal for the same reason as in Run. Capturing by reference is fine
    // because RunModal returns after the script has ended the loop.
    basic.CallAfter([&] {
        EXPECT_EQ(basic.GetSize(), fitted);  // no resizing border: the fitted size
        EXPECT_EQ(page->GetControlText(7001), "loaded 5.1");
        // The dialog's own topic is used here, where the tree dialog takes the topic of the page
        // shown, which would be 305.
        EXPECT_EQ(basic.GetHelpId(), 20500);
        page->SetControlText(7001, "typed");
        // Click works on the fixture's dialog, so the event is built here for this one.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(basic.FindControl(wxID_OK));
        basic.ProcessWindowEvent(ok);
    });
    EXPECT_EQ(basic.RunModal(), wxID_OK);
    // The same four steps as in the tree, once each and in this order, with the typed text taken
    // by the check before the save.
    EXPECT_EQ(Take(), (Lines{"5.1 load", "5.1 fill", "5.1 check", "5.1 save=typed"}));
}

TEST_F(OptionsTreeTest, OverrideCheckBoxes)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "page");
    auto* panel = new FPanel(frame, "PNL_CHECK", 0);
    // Own values are checked, inherited ones unchecked, mixed ones undetermined.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 0}, {2, 2}};
    for (auto [flag, state] : cases) {
        SetOverrideCheck(*panel, 7002, flag);
        EXPECT_EQ(panel->GetCheck3State(7002), state) << flag;
        EXPECT_EQ(GetOverrideCheck(*panel, 7002), flag);
    }
    // An id without a control reads as 1, the flag for inherited.
    EXPECT_EQ(GetOverrideCheck(*panel, 7999), 1);
    // TearDown knows just the dialog, so the test removes its own frame and the panel with it.
    frame->Destroy();
}

} // namespace
