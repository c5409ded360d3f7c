// The folder choosers over a small folder tree: what the text of a folder list names,
// the checks and keys of a list for one folder, the special entries of the sent-copy
// and inbox lists both ways, the completions, and the chooser dialog with its tree and
// its kept placement.
#include "tests/browser/TreeFixture.h"

#include "base/ModalHook.h"
#include "browser/FolderChoosers.h"
#include "settings/ParamValues.h"
#include "store/GroupProps.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/AutoComplete.h"
#include "ui/controls/Panel.h"

#include <functional>
#include <wx/frame.h>

namespace browsertest {
namespace {

// The numeric names are the ids that InitFromDialog looks up. 7005 is deliberately an FEdit, so
// that a lookup of the wrong class can be tried. The tree carries wxTR_MULTIPLE because the
// chooser test adds folders to the selection one by one.
const char* const kChooserLayouts = R"(
<object class="wxPanel" name="PNL_CHOOSERS">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FolderList" name="7001"/></object>
    <object class="sizeritem"><object class="FolderList" name="7002"/></object>
    <object class="sizeritem"><object class="SentFolderList" name="7003"/></object>
    <object class="sizeritem"><object class="InboxFolderList" name="7004"/></object>
    <object class="sizeritem"><object class="FEdit" name="7005"/></object>
  </object>
</object>
<object class="wxDialog" name="DLG_CHOOSEFOLDER">
  <title>Choose</title>
  <style>wxDEFAULT_DIALOG_STYLE|wxRESIZE_BORDER</style>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FolderTreeCtrl" name="7777"><size>200,200</size><style>wxTR_MULTIPLE</style></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object></object>
  </object>
</object>
)";

// Each line is a text id and its quoted text. 10990 and 13845 are also the message ids the
// validation test expects, and the %s of 11061 receives the Inbox's name, giving "Default
// (Inbox)".
const char* const kChooserStrings = "10990 \"Name a folder.\"\n11061 \"Default (%s)\"\n11064 \"No copy\"\n"
                                    "11065 \"Default folder\"\n12410 \"(none)\"\n12452 \"Home folder\"\n"
                                    "13845 \"No folder %s.\"\n";

// Inbox 1, Trash 2 ▸ Old 3, Archive 4 ▸ 2024 5, Work 6.
class FolderChoosersTest : public FolderTreeTest {
protected:
    // The order matters: the base fixture comes first because m_root and m_mgr are used right
    // after it, and the layouts must be registered before FPanel loads PNL_CHOOSERS.
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        for (auto [id, name] : std::vector<std::pair<FolderId, const char*>>{
                 {1, "Inbox"}, {2, "Trash"}, {3, "Old"}, {4, "Archive"}, {5, "2024"}, {6, "Work"}})
            Add(id, name);
        // AddFolder returns the new node, so a chained call puts the second folder below the
        // first: 3 under 2 and 5 under 4.
        m_root->AddFolder(1);
        m_root->AddFolder(2)->AddFolder(3);
        m_root->AddFolder(4)->AddFolder(5);
        m_root->AddFolder(6);
        // The Inbox role is what unknown folders fall back to and what the default inbox label
        // names; the Trash role is what the lists opened without the Trash leave out.
        m_mgr->SetSpecialFolder(SFR_Inbox, 1);
        m_mgr->SetSpecialFolder(SFR_Trash, 2);
        uitest::UseLayouts(kChooserLayouts, kChooserStrings);
        // Cleared before and after each test, because the chooser stores its placement in this
        // parameter and a leftover would decide the size of the next dialog.
        SetParamString(PRM_View_ChooseFolderPosition, "");
        m_frame = new wxFrame(nullptr, wxID_ANY, "choosers");
        m_panel = new FPanel(m_frame, "PNL_CHOOSERS", 0);
        // Stands in for every message box: the id is recorded and OK is returned without showing
        // anything. The chooser dialog really runs when a test has set onChooser.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            asked.push_back(request.MessageId());
            if (request.dialogName == "DLG_CHOOSEFOLDER" && onChooser) {
                auto* dialog = static_cast<ChooseFolderDlg*>(request.parent);
                // Queued rather than called, because runDialog has not started the modal loop yet.
                // The loop delivers the call, so onChooser works on a running dialog and can end
                // it with EndModal.
                dialog->CallAfter([this, dialog] { onChooser(*dialog); });
                return request.runDialog();
            }
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it has to be gone before the fixture is destroyed.
        SetMessageBoxHook(m_previousHook);
        m_frame->Destroy();
        SetParamString(PRM_View_ChooseFolderPosition, "");
        FolderTreeTest::TearDown();
    }
    // The qualified call reads the text control's own content, past any GetValue that FolderList
    // may define.
    std::string Text(FolderList* list) const { return WxToAnsi(list->wxTextCtrl::GetValue()); }
    // Builds the expected path with the separator in force, so the tests don't depend on which one
    // it is. The separator goes between names, with none before the first.
    std::string Path(std::initializer_list<const char*> names) const
    {
        std::string path;
        for (const char* name : names)
            path += (path.empty() ? "" : std::string(1, FolderMgrX::GetPathSeparator())) + name;
        return path;
    }
    // Sends a key as the toolkit would: key down, then the character; true when the
    // character was consumed.
    bool Key(wxWindow* window, int code)
    {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        // A handled key down ends the sequence, as in the toolkit: the character event is not sent
        // then, and the key counts as consumed.
        if (window->GetEventHandler()->ProcessEvent(down))
            return true;
        wxKeyEvent ch(wxEVT_CHAR);
        ch.m_keyCode = code;
        ch.m_uniChar = code;
        return window->GetEventHandler()->ProcessEvent(ch);
    }

    wxFrame* m_frame = nullptr;
    FPanel* m_panel = nullptr;
    // Message ids in the order the boxes were requested, including that of the chooser dialog.
    std::vector<long> asked;
    // What the test does inside the running chooser. While it is empty, a chooser request is
    // answered with OK and the dialog is not run.
    std::function<void(ChooseFolderDlg&)> onChooser;
    MessageBoxHook m_previousHook;
};

TEST_F(FolderChoosersTest, TheTextNamesFoldersAndSpecialEntries)
{
    FolderList* multi = FolderList::InitFromDialog(m_panel, m_frame, 7001, 4, true, false, true, true);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(Text(multi), "Archive");
    // Items cut at commas and line breaks; a trailing star names the folder itself;
    // unknown names drop out; "/" and "\" both separate names.
    multi->SetValue(AnsiToWx("Work,\r\n  Archive/2024*\nNowhere, Trash\\Old"));
    std::vector<FolderId> folders;
    multi->GetFolders(folders);
    // The ids follow the order of the text, not of the tree: Work 6, Archive/2024 5, Trash\Old 3,
    // with Nowhere skipped.
    EXPECT_EQ(folders, (std::vector<FolderId>{6, 5, 3}));
    EXPECT_EQ(multi->GetChosen(), folders);
    // With several folders named, GetFolder gives the first one.
    EXPECT_EQ(multi->GetFolder(), 6u);
    multi->SetFolders(folders);
    // Writing the ids back gives the canonical text: full paths with one kind of separator, joined
    // by a comma and a space, without the star and the line breaks.
    EXPECT_EQ(Text(multi), "Work, " + Path({"Archive", "2024"}) + ", " + Path({"Trash", "Old"}));
    EXPECT_TRUE(multi->Validate());  // several folders are not checked

    // The entry of folder 0 stands in the text and names 0.
    FolderList* none = FolderList::InitFromDialog(m_panel, m_frame, 7002, 0, true, true, false, false);
    EXPECT_EQ(Text(none), "(none)");
    EXPECT_EQ(none->GetFolder(), 0u);
    std::vector<FolderId> ids;
    none->GetFolders(ids);
    EXPECT_EQ(ids, std::vector<FolderId>{0});
    EXPECT_EQ(none->GetValidFolderText(), "(none)");
    // A deleted (unknown) folder given to a list that must name one becomes the Inbox.
    none = FolderList::InitFromDialog(m_panel, m_frame, 7002, 99, true, false, false, false);
    EXPECT_EQ(Text(none), "Inbox");
    // Another class at the id gives no list.
    EXPECT_EQ(FolderList::InitFromDialog(m_panel, m_frame, 7005, 0, true, false, false, true), nullptr);
}

TEST_F(FolderChoosersTest, AListForOneFolderChecksItsTextAndRefusesSeparators)
{
    FolderList* list = FolderList::InitFromDialog(m_panel, m_frame, 7001, 6, true, false, false, false);
    list->ChangeValue("Archive/2024");
    EXPECT_TRUE(list->Validate());
    list->ChangeValue("Work, Nowhere");
    EXPECT_FALSE(list->Validate());
    list->ChangeValue("   ");
    EXPECT_FALSE(list->Validate());
    // One box for each failed check: 13845 for the unknown name, 10990 for the blank text. The
    // valid path before them raised none.
    EXPECT_EQ(asked, (std::vector<long>{13845, 10990}));
    // A disabled list passes whatever it holds; the text is still the blank one that was refused a
    // moment ago.
    list->Disable();
    EXPECT_TRUE(list->Validate());
    list->Enable();

    // A comma, Enter and line feed are refused (consumed, nothing typed).
    for (int key : std::initializer_list<int>{',', WXK_RETURN, '\n'})
        EXPECT_TRUE(Key(list, key)) << key;
    FolderList* multi = FolderList::InitFromDialog(m_panel, m_frame, 7002, 6, true, false, true, true);
    multi->SetInsertionPointEnd();
    // Key returns true for a refused comma as well as for one the completion types, so the text
    // has to be compared afterwards to tell the two apart.
    EXPECT_TRUE(Key(multi, ','));  // typed, by the completion
    EXPECT_EQ(Text(multi), "Work,");
}

TEST_F(FolderChoosersTest, ChangesOfTheFirstFolderAreToldAsAChoice)
{
    FolderList* list = FolderList::InitFromDialog(m_panel, m_frame, 7001, 6, true, false, false, false);
    std::vector<int> told;
    // Bound on the panel, since command events travel up from the control to its parent.
    m_panel->Bind(wxEVT_CHOICE, [&told](wxCommandEvent& e) { told.push_back(e.GetId()); });
    EXPECT_TRUE(told.empty());  // not while it was set up
    list->SetFolder(4);
    list->SetFolder(4);
    list->SetValue("Work");
    list->SetValue("Nowhere");  // names nothing: no notice
    // Four changes, two notices: Work to Archive, then Archive back to Work. Setting folder 4
    // again changes nothing, and Nowhere names no folder.
    EXPECT_EQ(told, (std::vector<int>{7001, 7001}));

    // A renamed folder shows its new name.
    list->SetFolder(5);
    // The renamed folder is the parent of the one shown, so the list must rebuild the whole path
    // and not just its last name.
    Node(4)->Rename("Old things");
    EXPECT_EQ(Text(list), Path({"Old things", "2024"}));
}

TEST_F(FolderChoosersTest, TheSentCopyModesBothWays)
{
    // Each row is a stored mode and folder, the text shown for them, and the mode written back.
    // The last row shows that the round trip can normalise: mode 7 with folder 6 reads as Work and
    // is saved as 2.
    struct Case {
        uint8_t mode;
        FolderId folder;
        const char* shown;
        int storedMode;  // what GetSetting writes back
    } cases[] = {
        {0, 0, "No copy", 0},          {1, 0, "Default folder", 1}, {3, 0, "Home folder", 3},
        {2, 6, "Work", 2},             {2, 99, "Default folder", 1},  // a deleted folder: the default
        {7, 6, "Work", 2},
    };
    constexpr size_t kOffset = 70;  // the mail filing record
    int id = 7100;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        GroupPropsBase props;
        // The record keeps the mode in one byte at the offset and the folder id in four bytes from
        // offset + 2.
        props.Set8(kOffset, c.mode);
        props.Set32(kOffset + 2, c.folder);
        // Every case gets a new control under a new id, from 7101 on, so no state carries over
        // from the case before. The panel is its parent and deletes it.
        auto* control = new SentFolderList();
        control->Create(m_panel, ++id, wxString(), wxDefaultPosition, wxDefaultSize, 0, FEditValidator());
        SentFolderList* list = SentFolderList::InitFromDialog(m_panel, m_frame, id, props, kOffset);
        // InitFromDialog must find and set up the control that already has the id, not make
        // another.
        ASSERT_EQ(list, control);
        EXPECT_EQ(Text(list), c.shown);
        GroupPropsBase out;
        EXPECT_EQ(list->GetSetting(out, kOffset), c.storedMode);
        EXPECT_EQ(out.Get8(kOffset), c.storedMode);
        // A folder id is stored with mode 2 alone. For the deleted folder 99 the mode becomes 1
        // and the id 0, so the dead id does not survive saving.
        EXPECT_EQ(out.Get32(kOffset + 2), c.storedMode == 2 ? c.folder : 0u);
        // Typed in by its label, any case.
        list->ChangeValue("no COPY");
        EXPECT_EQ(list->GetSetting(out, kOffset), 0);
    }
    // The layout's list: the same rules from its record.
    GroupPropsBase props;
    props.Set8(kOffset, 2);
    props.Set32(kOffset + 2, 4);
    EXPECT_EQ(Text(SentFolderList::InitFromDialog(m_panel, m_frame, 7003, props, kOffset)), "Archive");
}

TEST_F(FolderChoosersTest, TheInboxListAndItsText)
{
    InboxFolderList* list = InboxFolderList::InitFromDialog(m_panel, m_frame, 7004, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Text(list), "Default (Inbox)");
    // The default entry stays folder 0 even though its label names the Inbox; it is not resolved
    // to folder 1.
    EXPECT_EQ(list->GetFolder(), 0u);
    EXPECT_EQ(InboxFolderText(0), "Default (Inbox)");
    EXPECT_EQ(InboxFolderText(5), Path({"Archive", "2024"}));
}

TEST_F(FolderChoosersTest, CompletionsOfferLabelsAndPathsButNotTheTrash)
{
    // The first flag is false here, which keeps the Trash out of the completions; the second list
    // below passes true and offers it.
    FolderList* list = FolderList::InitFromDialog(m_panel, m_frame, 7001, 6, false, false, false, false);
    list->AddSpecialEntry(42, "Trial entry");
    std::deque<std::string> names;
    int exact = -1;
    // The 8 is the cursor position, here the end of the text. Only the item at the cursor, "tr",
    // is completed, not the "Work" before the comma.
    list->GetCompletions("Work, tr", 8, names, exact);
    EXPECT_EQ(names, std::deque<std::string>{"Trial entry"});  // the Trash is left out
    names.clear();
    list->GetCompletions("trial entry", 3, names, exact);
    // The cursor stands after "tri", yet the whole item is compared, ignoring case. exact receives
    // the index of the full match in names.
    EXPECT_EQ(exact, 0);
    names.clear();
    exact = -1;
    list->GetCompletions("Arch", 4, names, exact);
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Archive");

    FolderList* withTrash = FolderList::InitFromDialog(m_panel, m_frame, 7002, 6, true, false, false, false);
    names.clear();
    withTrash->GetCompletions("Tr", 2, names, exact);
    EXPECT_EQ(names, std::deque<std::string>{"Trash"});
}

TEST_F(FolderChoosersTest, TypedPathsCompleteFromThePopup)
{
    FolderList* list = FolderList::InitFromDialog(m_panel, m_frame, 7002, 6, true, false, true, true);
    m_frame->Show();
    list->SetFocus();
    // Focus arrives through the event loop, so the test waits for it before typing.
    ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == list; }));
    AutoCompleteHandler& handler = list->GetAutoCompleteHandler();
    EXPECT_EQ(handler.GetHelper(), list);
    list->SetInsertionPointEnd();
    for (int key : {',', ' ', 'a', 'r'})
        EXPECT_TRUE(Key(list, key));
    ASSERT_TRUE(handler.IsListShown());
    AcListCtrl* shown = handler.GetListWindow()->GetListCtrl();
    // "ar" offers the top-level Archive alone; the folder below it appears once a separator has
    // been typed.
    ASSERT_EQ(shown->GetCount(), 1u);
    EXPECT_EQ(WxToAnsi(shown->GetString(0)), "Archive");
    EXPECT_TRUE(Key(list, WXK_DOWN));
    const char separator = FolderMgrX::GetPathSeparator();
    // The separator accepts the highlighted row and is then added to it, turning "ar" into
    // "Archive" plus the separator while "Work, " stays untouched.
    EXPECT_TRUE(Key(list, separator));  // on into the folder: the list follows
    EXPECT_EQ(Text(list), "Work, Archive" + std::string(1, separator));
    ASSERT_TRUE(handler.IsListShown());
    EXPECT_EQ(WxToAnsi(shown->GetString(0)), "Archive");  // the exact match, highlighted
    EXPECT_EQ(shown->GetSelection(), 0);
    ASSERT_EQ(shown->GetCount(), 2u);
    EXPECT_EQ(WxToAnsi(shown->GetString(1)), Path({"Archive", "2024"}));
    // Row 0 is already selected as the exact match, so one step down reaches Archive/2024 in row
    // 1.
    EXPECT_TRUE(Key(list, WXK_DOWN));
    // While the popup is shown Enter accepts the row; it does not reach the text as a line break.
    EXPECT_TRUE(Key(list, WXK_RETURN));
    EXPECT_EQ(Text(list), "Work, " + Path({"Archive", "2024"}));
    EXPECT_FALSE(handler.IsListShown());
    std::vector<FolderId> folders;
    list->GetFolders(folders);
    EXPECT_EQ(folders, (std::vector<FolderId>{6, 5}));
    // Nothing completes "x": no popup.
    EXPECT_TRUE(Key(list, ','));
    EXPECT_TRUE(Key(list, 'x'));
    EXPECT_FALSE(handler.IsListShown());
}

TEST_F(FolderChoosersTest, TheChooserPicksFoldersAndKeepsItsPlace)
{
    FolderList* list = FolderList::InitFromDialog(m_panel, m_frame, 7001, 6, false, false, true, true);
    list->ChangeValue("Work, Nowhere");
    // Cancel: what the text named, in canonical form.
    onChooser = [](ChooseFolderDlg& dialog) {
        FolderTreeCtrl* tree = dialog.GetTree();
        EXPECT_FALSE(tree->FindItem(2).IsOk());  // no Trash
        EXPECT_FALSE(tree->FindItem(3).IsOk());  // nor what lies below it
        EXPECT_EQ(tree->GetSelectedFolder(), 6u);
        dialog.SetSize(20, 30, 300, 320);
        dialog.EndModal(wxID_CANCEL);
    };
    list->Browse();
    // Cancelling still rewrites the text from the folders it named, so Nowhere is gone.
    EXPECT_EQ(Text(list), "Work");
    WindowPlacement placement;
    ASSERT_TRUE(GetParamWindowPlacement(PRM_View_ChooseFolderPosition, placement));
    // The placement is kept on Cancel too: the width of 300 set inside the dialog is what was
    // stored.
    EXPECT_EQ(placement.normalPosition.right - placement.normalPosition.left, 300);

    // OK: the folders selected, in id order; the dialog opens where it was left.
    onChooser = [](ChooseFolderDlg& dialog) {
        EXPECT_EQ(dialog.GetSize(), wxSize(300, 320));
        FolderTreeCtrl* tree = dialog.GetTree();
        // These add to the selection, which already holds Work from the list's text. They are
        // picked as 5, then 1, so the result Inbox, Archive/2024, Work shows that the order of
        // picking does not count.
        tree->SelectItem(tree->FindItem(5), true);
        tree->SelectItem(tree->FindItem(1), true);
        // Sent as a button press so that the dialog's own OK handling runs, where the first
        // chooser was ended directly with EndModal.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.ProcessWindowEvent(ok);
    };
    list->Browse();
    EXPECT_EQ(Text(list), "Inbox, " + Path({"Archive", "2024"}) + ", Work");
    onChooser = nullptr;
}

TEST_F(FolderChoosersTest, ScreenshotOfTheChooser)
{
    // Replaces the small test layouts, so the picture shows the real dialog. The next SetUp
    // registers the test layouts again.
    Resources::InitFrom({testsupport::BuildDir()}, "");  // the built layout
    FolderList* list = FolderList::InitFromDialog(m_panel, m_frame, 7001, 5, false, false, false, false);
    onChooser = [](ChooseFolderDlg& dialog) {
        // Folder 5 lies below Archive, so this also checks that a nested folder is preselected.
        EXPECT_EQ(dialog.GetTree()->GetSelectedFolder(), 5u);
        uitest::Screenshot(&dialog, "DLG_CHOOSEFOLDER");
        dialog.EndModal(wxID_CANCEL);
    };
    list->Browse();
    onChooser = nullptr;
}

TEST_F(FolderChoosersTest, ScreenshotOfTheCompletionPopup)
{
    FolderList* list = FolderList::InitFromDialog(m_panel, m_frame, 7001, 0, true, false, true, true);
    m_frame->SetSize(360, 260);
    m_frame->Show();
    list->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == list; }));
    // Starts from an empty text, so that "a" is the whole item being completed.
    list->ChangeValue("");
    Key(list, 'a');
    ASSERT_TRUE(list->GetAutoCompleteHandler().IsListShown());
    Key(list, WXK_DOWN);
    uitest::Screenshot(m_frame, "FolderListCompletion");
    EXPECT_TRUE(list->GetAutoCompleteHandler().IsListShown());  // the shot took no focus
}

} // namespace
} // namespace browsertest
