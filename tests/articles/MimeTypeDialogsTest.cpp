// The MIME types page, the dialog that adds a type, the safe types dialogs and the
// question before an attachment is opened, under Xvfb. The content folder's own test
// program runs without the GUI, so they are tested here.
#include "content/MimeTypeDialogs.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/ListCtrl.h"
#include "ui/options/ConfigDlgBase.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/listbox.h>

namespace mimetypedialogstest {

// Answers each question about a type with an empty string, so that the tests do not depend on the
// programs and icons registered on the machine they run on.
class NoDesktop : public MimeRegistry {
public:
    std::string GetOpenCommand(const std::string&) override { return {}; }
    std::string GetDescription(const std::string&) override { return {}; }
    std::string GetIconFile(const std::string&) override { return {}; }
};

// Runs real dialogs without a user. The message box hook sees both modal runs and plain message
// boxes: a dialog is driven by the script filed under its name, while a box is noted in boxes and
// answered at once. The registry, launch runner and hook are shared by the whole program, so SetUp
// keeps the previous ones and TearDown puts them back.
class MimeTypeDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_launchExe = GetParamInt(PRM_Confirm_LaunchEXE);
        // Cleared before the manager is reset below, so that nothing an earlier test stored in
        // these sections is left by then.
        ClearSections();
        m_previousRegistry = SetMimeRegistry(&m_registry);
        // With this runner QueryLaunch puts up the real dialog, whose modal run then arrives at
        // the hook below.
        m_previousRunner = SetLaunchQueryRunner(RunLaunchExeQuery);
        ResetGlobalMimeMgrForTest();
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                if (request.dialogName == "DLG_CONFIG")
                    return request.runDialog();  // RunPage's script ends it
                auto it = scripts.find(request.dialogName);
                // A dialog without a script counts as cancelled and is never run, so an unexpected
                // one cannot leave the test waiting.
                if (it == scripts.end())
                    return int(ID_RESULT_CANCEL);
                // A copy, because the script runs later, from the event loop, and must outlive a
                // change to its entry in the map.
                auto script = it->second;
                auto* dialog = dynamic_cast<FDialog*>(request.parent);
                // Queued before the dialog is run: runDialog returns only when the dialog has
                // ended, so the script has to be waiting for its event loop.
                wxTheApp->CallAfter([script, dialog] {
                    script(*dialog);
                    // A script that pressed an accepted button has already ended the dialog. If it
                    // pressed nothing, or its button was refused, the dialog is cancelled here so
                    // that runDialog returns.
                    if (dialog->IsModal())
                        dialog->EndModal(ID_RESULT_CANCEL);
                });
                return request.runDialog();
            }
            // A box is noted by its text id where it has one, such as "11176", and otherwise by
            // its wording.
            boxes.push_back(request.textId ? std::to_string(request.textId) : request.text);
            return (request.style & wxYES_NO) ? confirm : int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        // RunPage leaves its dialog alive after the modal run, so it is destroyed here; the
        // pointer stays null in tests that do not call RunPage.
        if (dialog)
            dialog->Destroy();
        SetMessageBoxHook(m_previousHook);
        ResetGlobalMimeMgrForTest();
        SetLaunchQueryRunner(m_previousRunner);
        // The test's registry is a member and dies with the fixture, so the previous one must be
        // back in place before that.
        SetMimeRegistry(m_previousRegistry);
        SetParamInt(PRM_Confirm_LaunchEXE, m_launchExe);
        ClearSections();
    }
    static void ClearSections()
    {
        GetParamsStatics().Ini().ClearSection("MIMETypes");
        GetParamsStatics().Ini().ClearSection("SafeTypes");
    }
    // Sends the click straight to the window's handler. It is processed before the call returns,
    // so its effects can be checked on the next line, but it also goes through when the button is
    // disabled; use Enabled to check that.
    static void Press(wxWindow& window, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(&window);
        window.GetEventHandler()->ProcessEvent(click);
    }
    // The control must exist on the panel, since the result of the search is used without a check.
    static bool Enabled(ControlPanel& panel, int id) { return panel.FindControl(id)->IsEnabled(); }

    // The Options dialog with the MIME page; the script runs while it is open, then
    // the button ends it.
    int RunPage(std::function<void()> script, int button)
    {
        dialog = new ConfigDlgBase(nullptr, "DLG_CONFIG", 20293, PRM_View_OptionsState, PRM_View_OptionsPosition,
                                   PRM_View_OptionsSize);
        // The cast is not checked at run time, so it holds only while CreateMimeTypesPanel makes a
        // MimeTypesPanel.
        page = static_cast<MimeTypesPanel*>(CreateMimeTypesPanel());
        dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
        // Queued before RunModal, which blocks, so the script runs inside the dialog's own event
        // loop with the page already added.
        dialog->CallAfter([this, script, button] {
            script();
            if (!dialog->IsModal())
                return;
            Press(*dialog, button);
            // If the button did not end the dialog, it is cancelled here; otherwise RunModal would
            // never return.
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        return dialog->RunModal();
    }
    // Selects the row of the type as a click would.
    void SelectType(const std::string& type)
    {
        const auto& rows = page->GetWorkingCopy().GetTypes();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].GetTypeText() == type) {
                // The index in the working copy serves as the row number, so the list must show
                // the types in the order of the table.
                page->GetList()->SelectAndShowItem(long(i));
                return;
            }
        // An unknown type is reported as a failure but does not stop the test, and the selection
        // stays where it was.
        ADD_FAILURE() << type;
    }

    std::map<std::string, std::function<void(FDialog&)>> scripts;
    // Collected in the order shown over the whole test; a test that wants the boxes of one step
    // has to clear it first.
    std::vector<std::string> boxes;
    // The answer to each yes/no box until a test changes it; other boxes are answered with OK.
    int confirm = ID_RESULT_YES;
    ConfigDlgBase* dialog = nullptr;
    MimeTypesPanel* page = nullptr;

private:
    NoDesktop m_registry;
    MimeRegistry* m_previousRegistry = nullptr;
    LaunchQueryRunner m_previousRunner = nullptr;
    MessageBoxHook m_previousHook;
    int32_t m_launchExe = 1;
};

TEST(MimeToken, ValidCharacters)
{
    // Empty text passes as a token, so a missing part needs a check of its own: the add dialog
    // refuses an empty subtype with box 11179 and a malformed one with 11178. Separators, blanks
    // and bytes beyond ASCII are refused.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},          {"x-my.type+zip", true}, {"a/b", false}, {"a|b", false}, {"a b", false},
        {"a\tb", false},     {"a=b", false},          {"a\"b", false}, {"(a)", false}, {"a;b", false},
        {"\xE9t\xE9", false}, {"~!#$%&'*^_`{}", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidMimeToken(c.text), c.valid) << c.text;
}

// Every text the dialogs format takes exactly the one type text or key it is given.
TEST_F(MimeTypeDialogsTest, AuthoredTextsTakeTheirArguments)
{
    const struct {
        uint32_t id;
        const char* conversions;
    } strings[] = {
        {10404, ""},  {10414, ""},  {10584, ""},  {10660, "s"}, {11131, "s"}, {11176, "s"},
        {11177, "s"}, {11178, "s"}, {11179, "s"}, {11211, "s"}, {11212, ""},
    };
    for (const auto& s : strings) {
        const std::string text = Resources::GetString(s.id);
        EXPECT_FALSE(text.empty()) << s.id;
        // The whole result is compared, so an extra conversion in a text fails just as a missing
        // one does.
        EXPECT_EQ(FormatConversions(text), s.conversions) << s.id << ": " << text;
    }
    // The dialog is built but not run, as only the text of its check box is needed.
    FDialog query(nullptr, "DLG_LAUNCHEXEQUERY", 0);
    EXPECT_EQ(FormatConversions(query.GetControlText(LaunchExeQueryDlg::ID_ASK_AGAIN)), "s");
}

TEST_F(MimeTypeDialogsTest, NewTypesAreCheckedInOrderAndDuplicatesRefused)
{
    // A copy of the manager, so the dialog checks for duplicates against the usual types without
    // working on the shared table.
    GlobalMimeMgrX table = GetGlobalMimeMgr();
    AddMimeTypeDlg add(nullptr, table);
    const struct {
        const char* type;
        const char* subtype;
        const char* box;  // the warning, or "" when the type is taken
        int focus;
    } cases[] = {
        {"Text", "Plain", "11176", 0},  // the table has text/plain: types compare without case
        {"text", "", "11179", AddMimeTypeDlg::ID_SUBTYPE},
        {"a", "b/c", "11178", AddMimeTypeDlg::ID_SUBTYPE},
        {"a", "b|c", "11178", AddMimeTypeDlg::ID_SUBTYPE},
        {"a", "b c", "11178", AddMimeTypeDlg::ID_SUBTYPE},
        {"a b", "b c", "11177", AddMimeTypeDlg::ID_TYPE},  // the type is checked first
        {"  video ", " x-new\t", "", 0},                    // trimmed
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the comparison below also catches a second warning for
        // the same input.
        boxes.clear();
        add.SetControlText(AddMimeTypeDlg::ID_TYPE, c.type);
        add.SetControlText(AddMimeTypeDlg::ID_SUBTYPE, c.subtype);
        // The first character of the box text is its end only when the text is empty, so "11176"
        // expects a refusal and "" expects the type to be taken.
        EXPECT_EQ(add.TransferDataFromWindow(), !*c.box) << c.type << "/" << c.subtype;
        EXPECT_EQ(boxes, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.type;
    }
    // The last case is the only one accepted, so the new row comes from it, with the blanks and
    // the tab around both parts gone.
    const MimeTypeRec& row = add.GetNewRow();
    EXPECT_EQ(row.GetTypeText(), "video/x-new");
    EXPECT_FALSE(row.builtIn);
    EXPECT_TRUE(row.program.empty() && row.extensions.empty());
}

TEST_F(MimeTypeDialogsTest, ThePageShowsTheSelectedRowAndApplyKeepsTheSafeTypes)
{
    // One run of the dialog covers both outcomes: the first OK is refused because the table has
    // text/plain, and the second is accepted and ends the dialog.
    scripts["DLG_ADDMIMETYPE"] = [this](FDialog& add) {
        add.SetControlText(AddMimeTypeDlg::ID_TYPE, "Text");
        add.SetControlText(AddMimeTypeDlg::ID_SUBTYPE, "Plain");
        Press(add, wxID_OK);
        EXPECT_TRUE(add.IsModal());  // refused, the dialog stays
        add.SetControlText(AddMimeTypeDlg::ID_TYPE, "video");
        add.SetControlText(AddMimeTypeDlg::ID_SUBTYPE, "x-test");
        Press(add, wxID_OK);
    };
    RunPage(
        [this] {
            SelectType("image/gif");
            EXPECT_FALSE(Enabled(*page, MimeTypesPanel::ID_SHOW_INLINE));
            EXPECT_FALSE(Enabled(*page, MimeTypesPanel::ID_SHOW_INLINE_ATTACHED));
            EXPECT_FALSE(Enabled(*page, MimeTypesPanel::ID_DELETE));  // built in
            EXPECT_TRUE(Enabled(*page, MimeTypesPanel::ID_PROGRAM));
            SelectType("text/html");
            EXPECT_TRUE(Enabled(*page, MimeTypesPanel::ID_SHOW_INLINE));
            EXPECT_TRUE(Enabled(*page, MimeTypesPanel::ID_SHOW_INLINE_ATTACHED));
            EXPECT_TRUE(page->GetCheck(MimeTypesPanel::ID_SHOW_INLINE));
            EXPECT_FALSE(page->GetCheck(MimeTypesPanel::ID_SHOW_INLINE_ATTACHED));

            // Returns only after the script above has finished with the nested dialog, so the box
            // and the new row can be checked at once.
            page->Add();
            EXPECT_EQ(boxes, std::vector<std::string>{"11176"});
            ASSERT_NE(page->GetCurrentRow(), nullptr);
            EXPECT_EQ(page->GetCurrentRow()->GetTypeText(), "video/x-test");
            EXPECT_TRUE(Enabled(*page, MimeTypesPanel::ID_DELETE));  // the user's own
            EXPECT_FALSE(Enabled(*page, MimeTypesPanel::ID_SHOW_INLINE));

            // What is typed reaches the row when another row is selected.
            page->SetControlText(MimeTypesPanel::ID_PROGRAM, "player --fullscreen \"%1\"");
            page->SetControlText(MimeTypesPanel::ID_EXTENSIONS, "vt");
            // Noted while the new row is still selected, because the next step moves the selection
            // and the typed text is then looked up in this row.
            const long added = page->GetList()->GetFirstSelected();
            SelectType("text/plain");
            EXPECT_EQ(page->GetList()->GetCellText(added, 1), "vt");
            EXPECT_EQ(page->GetControlText(MimeTypesPanel::ID_EXTENSIONS),
                      page->GetWorkingCopy().FindType("text/plain")->extensions);

            // Meanwhile another page made a type safe.
            GetGlobalMimeMgr().AddSafeTypeAndSave("pdf");
        },
        wxID_OK);
    // The page's working copy was made before "pdf" became safe in the manager. OK must bring over
    // the edited types without putting the copy's older safe types in place of the current ones.
    const MimeTypeRec* row = GetGlobalMimeMgr().FindType("video/x-test");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->program, "player --fullscreen \"%1\"");
    EXPECT_EQ(row->extensions, "vt");
    EXPECT_TRUE(GetGlobalMimeMgr().IsSafeType("pdf"));
}

TEST_F(MimeTypeDialogsTest, DeleteAsksAndKeepsASelection)
{
    // Both types go into the manager before RunPage creates the page, so that its working copy
    // holds them, one after the other.
    GetGlobalMimeMgr().AddType(MimeTypeRec::Make(false, "video", "x-one", "", "", false, false));
    GetGlobalMimeMgr().AddType(MimeTypeRec::Make(false, "video", "x-two", "", "", false, false));
    const size_t count = GetGlobalMimeMgr().GetTypes().size();
    RunPage(
        [this, count] {
            SelectType("video/x-one");
            // The refusal comes first: the question is asked, but the number of rows must stay the
            // same.
            confirm = ID_RESULT_NO;
            page->DeleteSelected();
            EXPECT_EQ(page->GetWorkingCopy().GetTypes().size(), count);
            confirm = ID_RESULT_YES;
            page->DeleteSelected();
            EXPECT_EQ(page->GetWorkingCopy().FindType("video/x-one"), nullptr);
            EXPECT_EQ(page->GetList()->GetItemCount(), long(count - 1));
            ASSERT_NE(page->GetCurrentRow(), nullptr);  // the row that followed
            EXPECT_EQ(page->GetCurrentRow()->GetTypeText(), "video/x-two");
            page->DeleteSelected();
            ASSERT_NE(page->GetCurrentRow(), nullptr);  // the last row now
            EXPECT_EQ(page->GetCurrentRow()->GetTypeText(), page->GetWorkingCopy().GetTypes().back().GetTypeText());
            // One question for each call of DeleteSelected: the one answered with No, then those
            // for x-one and x-two.
            EXPECT_EQ(boxes.size(), 3u);
        },
        wxID_CANCEL);
    EXPECT_NE(GetGlobalMimeMgr().FindType("video/x-one"), nullptr);  // cancelled: the manager keeps them
}

TEST_F(MimeTypeDialogsTest, SafeTypesAreAddedOnceAndRemovedBySelection)
{
    // A known list fixes the rows used below: gif is row 1, png row 2 and txt row 3.
    GetGlobalMimeMgr().SetSafeTypes({"jpg", "gif", "png", "txt", "zip"});
    auto edit = SafeTypesEdit::Create();
    int added = 0;
    scripts["DLG_ADDSAFETYPE"] = [this, &added](FDialog& add) {
        // The first run gives the text with blanks, a dot and capitals, which is kept as "PDF";
        // the second gives "pdf", which has to count as the same type.
        add.SetControlText(AddSafeTypeDlg::ID_TEXT, added == 0 ? " .PDF " : "pdf");
        ++added;
        Press(add, wxID_OK);
    };
    ManageSafeTypesDlg manage(nullptr, *edit);
    FListBox* list = manage.GetList();
    ASSERT_EQ(list->GetCount(), 5u);
    EXPECT_TRUE(list->IsSelected(0));
    EXPECT_EQ(list->GetSelectedCount(), 1);

    Press(manage, ManageSafeTypesDlg::ID_ADD);
    // The new type goes to the end, as row 5 after the five given ones, with its capitals kept.
    EXPECT_EQ(list->GetItemText(5), "PDF");
    Press(manage, ManageSafeTypesDlg::ID_ADD);  // refused: the same without regard to case
    EXPECT_EQ(list->GetCount(), 6u);
    EXPECT_EQ(boxes, std::vector<std::string>{"11211"});

    // Removing "gif" and "txt" selects what followed "gif".
    list->DeselectAll();
    // Row 0 was selected at the start and had to be deselected, or jpg would go too. Removing rows
    // 1 and 3 from jpg, gif, png, txt, zip, PDF leaves jpg, png, zip, PDF.
    list->SetSelection(1);
    list->SetSelection(3);
    manage.RemoveSelected();
    EXPECT_EQ(list->GetCount(), 4u);
    wxArrayInt selected;
    ASSERT_EQ(list->GetSelections(selected), 1);
    EXPECT_EQ(list->GetItemText(selected[0]), "png");
    EXPECT_TRUE(Enabled(manage, ManageSafeTypesDlg::ID_REMOVE));

    // The edit object is compared only after this call, which carries the rows of the list over to
    // it.
    ASSERT_TRUE(manage.TransferDataFromWindow());
    EXPECT_EQ(edit->GetList(), (std::vector<std::string>{"jpg", "png", "zip", "PDF"}));
    // With no rows left there is nothing to select, so both remove buttons must be disabled.
    manage.RemoveAll();
    EXPECT_FALSE(Enabled(manage, ManageSafeTypesDlg::ID_REMOVE));
    EXPECT_FALSE(Enabled(manage, ManageSafeTypesDlg::ID_REMOVE_ALL));
}

TEST_F(MimeTypeDialogsTest, AnEmptySafeTypeIsRefused)
{
    auto edit = SafeTypesEdit::Create();
    ManageSafeTypesDlg manage(nullptr, *edit);
    AddSafeTypeDlg add(&manage);
    // Once the blanks and the dot are taken off nothing remains, which has a warning of its own,
    // different from the 11211 for a duplicate.
    add.SetControlText(AddSafeTypeDlg::ID_TEXT, " . ");
    EXPECT_FALSE(add.TransferDataFromWindow());
    EXPECT_EQ(boxes, std::vector<std::string>{"11212"});
}

// The launch question as QueryLaunch asks it, answered by pressing the dialog's keys.
TEST_F(MimeTypeDialogsTest, TheLaunchQuestion)
{
    // Sets the parameter that governs the question, so that the result does not depend on the
    // value found at the start; TearDown restores that value.
    SetParamInt(PRM_Confirm_LaunchEXE, 1);
    struct Case {
        const char* key;
        bool allowCancel;
        bool untick;
        int key_or_button;  // a button id, or WXK_ESCAPE
        int result;
        bool safeAfter;
    } cases[] = {
        {"pdf", false, false, WXK_ESCAPE, ID_RESULT_NO, false},  // no Cancel: Escape is No
        {"pdf", true, false, WXK_ESCAPE, ID_RESULT_CANCEL, false},
        {"pdf", true, false, wxID_CANCEL, ID_RESULT_CANCEL, false},
        {"exe", true, true, wxID_YES, ID_RESULT_YES, false},  // a program never becomes safe
        {"pdf", false, true, wxID_NO, ID_RESULT_NO, true},    // unticked: safe, whatever the answer
    };
    // The cases share one manager, so their order matters: the last one makes "pdf" safe, and an
    // earlier "pdf" case placed after it would no longer find the type unsafe.
    for (const Case& c : cases) {
        bool cancelShown = true;
        // Starts out empty, so that the search for the key below fails if the dialog was never
        // shown.
        std::string label;
        // Locals are captured by reference, which works because QueryLaunch returns only after the
        // script has run; each pass replaces the script of the one before.
        scripts["DLG_LAUNCHEXEQUERY"] = [&](FDialog& query) {
            cancelShown = query.FindControl(wxID_CANCEL)->IsShown();
            label = query.GetControlText(LaunchExeQueryDlg::ID_ASK_AGAIN);
            // No must have the focus when the dialog opens, so that a careless key press does not
            // launch the file.
            EXPECT_TRUE(uitest::FocusIsIn(query.FindControl(wxID_NO)));
            if (c.untick)
                query.SetCheck(LaunchExeQueryDlg::ID_ASK_AGAIN, false);
            if (c.key_or_button == WXK_ESCAPE) {
                // A wxWidgets dialog handles Escape in its char hook event, so the key is sent as
                // that event and not as a button click.
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                query.GetEventHandler()->ProcessEvent(key);
            } else {
                Press(query, c.key_or_button);
            }
        };
        EXPECT_EQ(QueryLaunch("report.pdf", c.key, c.allowCancel), c.result) << c.key << " " << c.key_or_button;
        EXPECT_EQ(cancelShown, c.allowCancel) << c.key;
        EXPECT_NE(label.find(c.key), std::string::npos) << label;
        EXPECT_EQ(GetGlobalMimeMgr().IsSafeType(c.key), c.safeAfter) << c.key;
    }
}

TEST_F(MimeTypeDialogsTest, TheTypeChoiceListsTheTable)
{
    // Any dialog would do here, as it only hosts the choice box and, being its parent, deletes it.
    FDialog parent(nullptr, "DLG_ADDSAFETYPE", 0);
    auto* choice = new MimeTypesComboBox;
    choice->Create(&parent, wxID_ANY);
    // The box is made by hand, so the test itself makes this call before it looks at the items.
    choice->OnCreated();
    const auto& rows = GetGlobalMimeMgr().GetTypes();
    // Stops the test on a wrong count, because the lines below read the first and the last item by
    // index.
    ASSERT_EQ(choice->GetCount(), unsigned(rows.size()));
    EXPECT_EQ(choice->GetItemText(0), rows[0].GetTypeText());
    EXPECT_EQ(choice->GetItemText(int(rows.size() - 1)), rows.back().GetTypeText());
}

TEST_F(MimeTypeDialogsTest, ScreenshotsOfThePageAndTheDialogs)
{
    // The scripts in this test take pictures and leave the dialogs unanswered, so the hook cancels
    // each one after its script.
    scripts["DLG_ADDMIMETYPE"] = [](FDialog& add) {
        add.SetControlText(AddMimeTypeDlg::ID_TYPE, "application");
        add.SetControlText(AddMimeTypeDlg::ID_SUBTYPE, "x-example");
        uitest::Screenshot(&add, "DLG_ADDMIMETYPE");
    };
    RunPage(
        [this] {
            SelectType("text/html");
            uitest::Screenshot(dialog, "DLG_CONFIG_MIME");
            page->Add();
        },
        wxID_CANCEL);

    auto edit = SafeTypesEdit::Create();
    scripts["DLG_ADDSAFETYPE"] = [](FDialog& add) {
        add.SetControlText(AddSafeTypeDlg::ID_TEXT, "pdf");
        uitest::Screenshot(&add, "DLG_ADDSAFETYPE");
    };
    // Pressing Add opens a second dialog inside this one, so its picture is taken while the manage
    // dialog is still open; both are then cancelled, the inner one first.
    scripts["DLG_MANAGESAFETYPES"] = [](FDialog& manage) {
        uitest::Screenshot(&manage, "DLG_MANAGESAFETYPES");
        Press(manage, ManageSafeTypesDlg::ID_ADD);
    };
    ManageSafeTypesDlg manage(nullptr, *edit);
    manage.RunModal();

    SetParamInt(PRM_Confirm_LaunchEXE, 1);
    scripts["DLG_LAUNCHEXEQUERY"] = [](FDialog& query) { uitest::Screenshot(&query, "DLG_LAUNCHEXEQUERY"); };
    // Cancel is allowed and the script presses nothing, so the result is the hook's own cancel.
    // The long file name shows how the dialog lays out its text.
    EXPECT_EQ(QueryLaunch("Quarterly report with a rather long name, final version.pdf", "pdf", true),
              ID_RESULT_CANCEL);
}

} // namespace mimetypedialogstest
