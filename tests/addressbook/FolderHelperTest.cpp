// The folder line's check (questions answered in order, the new-folder dialog
// scripted) and the folder helper under Xvfb: ticks, the line and the default box
// keep each other up to date without running each other's handlers, New stores at
// once, and a name with a comma survives.
#include "addressbook/store/ZContact.h"
#include "addressbook/windows/FolderHelper.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

using namespace bookwindows;

namespace {

// SetUp adds the folders in alphabetical order, so the rows used throughout are 0 for Family, 1
// for "Lists, old" and 2 for Work. The contact is a loose node outside the book's document, which
// is why the fixture frees it itself.
class FolderHelperTest : public BookFixture {
protected:
    void SetUp() override
    {
        for (const char* name : {"Family", "Lists, old", "Work"})
            zones.Add(name);
        LoadBook("");
        contact = xmlNewNode(nullptr, BAD_CAST "contact");
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        xmlFreeNode(contact);
        // Destroy() only queues a top-level window for deletion, so the event loop has to run for
        // the frame, and the dialog that is its child, to go before the next test.
        uitest::Pump(10);
    }
    // The contact's folders as stored: ids, the default marked.
    std::string Stored() { return FormatFolderValues(contact, true); }
    std::string Id(const char* name) { return zones.IdOf(name); }

    ZoneHelperDialog* Open()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "book");
        frame->Show();
        dialog = new ZoneHelperDialog(contact, book, frame);
        dialog->TransferDataToWindow();
        dialog->Show();
        uitest::Pump(20);
        return dialog;
    }
    std::string Line() { return WxToAnsi(dialog->GetFolderLine()->GetValue()); }
    std::vector<bool> Ticks()
    {
        std::vector<bool> ticks;
        for (long row = 0; row < dialog->GetFolderList()->GetItemCount(); ++row)
            ticks.push_back(dialog->GetFolderList()->IsChecked(row));
        return ticks;
    }
    // Typing into a control as the user does: its text changes and it tells so.
    static void Type(wxTextEntry* control, const char* text) { control->SetValue(AnsiToWx(text)); }

    xmlNodePtr contact = nullptr;
    wxFrame* frame = nullptr;
    // Belongs to the frame, which deletes it as its parent; a test that destroys it earlier sets
    // it back to null.
    ZoneHelperDialog* dialog = nullptr;
};

struct CheckCase {
    const char* title;
    const char* line;
    // One answer for each question, in the order of the names in asked.
    std::vector<int> answers;
    std::vector<std::string> made;  // what the new-folder dialogs make ("" cancels)
    const char* checked;
    bool stop;
    std::vector<std::string> asked;  // the names asked about
};

TEST_F(FolderHelperTest, CheckFolderNamesAsksAboutEachUnknownName)
{
    // Cancel and a cancelled new-folder dialog both set stop, but differently. Cancel ends the
    // check: Elsewhere is never asked about and all three names come back. After Yes with a
    // cancelled dialog the loop goes on: Nowhere is dropped, Elsewhere is asked about and dropped
    // by No, and "Work" remains with stop still set.
    const CheckCase cases[] = {
        {"an empty line", "", {}, {}, "", false, {}},
        {"two folders, the default first", "Work*, Family", {}, {}, "Work*,Family", false, {}},
        {"blanks and case", "  work ,FAMILY*", {}, {}, "work,FAMILY*", false, {}},
        {"No drops the name", "Work, Nowhere, Family", {wxID_NO}, {}, "Work,Family", false, {"Nowhere"}},
        {"Cancel keeps the rest unchecked", "Nowhere, Work, Elsewhere", {wxID_CANCEL}, {},
         "Nowhere,Work,Elsewhere", true, {"Nowhere"}},
        {"Yes makes the folder, the entry kept as typed", "Newer*, Work", {wxID_YES}, {"Newer folder"},
         "Newer*,Work", false, {"Newer"}},
        {"Yes with the dialog cancelled drops and stops; a later No keeps the stop", "Nowhere, Elsewhere, Work",
         {wxID_YES, wxID_NO}, {""}, "Work", true, {"Nowhere", "Elsewhere"}},
        {"the comma of a quoted name", "\"Lists, old\"*, Work", {}, {}, "\"Lists, old\"*,Work", false, {}},
        {"an empty item goes without a question", "Work,, Family", {}, {}, "Work,Family", false, {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The zones are shared by all the cases, so the script and the record of offers are reset
        // here. Folders made by a case stay: "Newer folder" exists for the cases after it.
        zones.newFolders = c.made;
        zones.offered.clear();
        OrderedAnswers answers(c.answers);
        const CheckedFolderLine result = CheckFolderNames(book, nullptr, c.line);
        EXPECT_EQ(result.line, c.checked);
        EXPECT_EQ(result.stop, c.stop);
        std::vector<std::string> questions;
        for (const std::string& name : c.asked)
            questions.push_back(CreateQuestion(name));
        // Comparing the whole list also catches a question too many, such as one about a known
        // folder or an empty item.
        EXPECT_EQ(answers.Texts(), questions);
        for (const MessageBoxRequest& request : answers.asked) {
            EXPECT_EQ(request.title, "Create Folder");
            // Only the button bits are compared, so an icon in the style does not matter.
            EXPECT_EQ(request.style & (wxYES_NO | wxCANCEL), wxYES_NO | wxCANCEL);
        }
        // The new-folder dialog is offered the name as typed, without the mark.
        size_t yes = 0;
        for (int answer : c.answers)
            yes += answer == wxID_YES;
        // A dialog that was cancelled counts as offered too: the answers Yes, No give one offer,
        // not two.
        EXPECT_EQ(zones.offered.size(), yes);
    }
}

TEST_F(FolderHelperTest, AFolderMadeByTheCheckIsToldAsAnAddition)
{
    int added = 0;
    book.SubscribeChanges(this, [&added](int code) { added += code == ZabAdded; });
    zones.newFolders = {"Brand new"};
    OrderedAnswers answers({wxID_YES});
    EXPECT_FALSE(CheckFolderNames(book, nullptr, "Brand new").stop);
    EXPECT_EQ(zones.offered, std::vector<std::string>{"Brand new"});
    EXPECT_EQ(added, 1);
    // The handler holds a reference to the local counter, while the book outlives this function,
    // so it must be removed before the test returns.
    book.Unsubscribe(this);
}

TEST_F(FolderHelperTest, ANameWithACommaSurvivesTheLineBothWays)
{
    SetContactFolders(book.GetZoneMgr(), contact, "Work, \"Lists, old\"*");
    // The order typed is not kept: "Lists, old" comes back ahead of Work, and the mark moves with
    // its folder.
    EXPECT_EQ(Stored(), Id("Lists, old") + "*, " + Id("Work"));
    const std::string line = FormatContactFolders(book.GetZoneMgr(), contact, true);
    EXPECT_EQ(line, "\"Lists, old\"*, Work");
    const CheckedFolderLine checked = CheckFolderNames(book, nullptr, line);
    EXPECT_FALSE(checked.stop);
    xmlNodePtr copy = xmlNewNode(nullptr, BAD_CAST "contact");
    // The checked line has no blank after its commas, so this also shows that storing accepts that
    // form and reaches the same ids.
    SetContactFolders(book.GetZoneMgr(), copy, checked.line);
    EXPECT_EQ(FormatFolderValues(copy, true), Stored());
    xmlFreeNode(copy);

    // The helper writes the name as one item too when it is ticked.
    Open();
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, true, true}));
    dialog->GetFolderList()->SetChecked(0, true);
    // The line is rebuilt in row order, so Family goes in front, and the default keeps its mark
    // and its quotes.
    EXPECT_EQ(Line(), "Family, \"Lists, old\"*, Work");
    OrderedAnswers none;
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(FormatContactFolders(book.GetZoneMgr(), contact, true), "Family, \"Lists, old\"*, Work");
}

TEST_F(FolderHelperTest, TicksTheLineAndTheDefaultBoxFollowEachOther)
{
    SetContactFolders(book.GetZoneMgr(), contact, "Work*");
    Open();
    wxComboBox* box = dialog->GetDefaultBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dialog->GetFolderList()->GetItemCount(), 3);
    // The list shows the bare name; the quotes belong only to the line, where a comma separates
    // items.
    EXPECT_EQ(WxToAnsi(dialog->GetFolderList()->GetItemText(1)), "Lists, old");
    EXPECT_EQ(Line(), "Work*");
    EXPECT_EQ(WxToAnsi(box->GetValue()), "Work");
    EXPECT_TRUE(box->IsEnabled());

    // The three controls tell no one when the dialog itself changes them.
    int lineEvents = 0, boxEvents = 0;
    // Skip() lets the event go on to the dialog's own handler. Without it the counter would
    // swallow the event and typing would no longer tick any row.
    dialog->GetFolderLine()->Bind(wxEVT_TEXT, [&](wxCommandEvent& e) { ++lineEvents; e.Skip(); });
    box->Bind(wxEVT_TEXT, [&](wxCommandEvent& e) { ++boxEvents; e.Skip(); });

    dialog->GetFolderList()->SetChecked(0, true);
    EXPECT_EQ(Line(), "Family, Work*");
    // Two of the three folders are ticked by now, and the box offers two.
    EXPECT_EQ(box->GetCount(), 2u);
    dialog->GetFolderList()->SetChecked(2, false);
    // Unticking the default folder takes its mark away with it; no other folder becomes the
    // default.
    EXPECT_EQ(Line(), "Family");
    EXPECT_EQ(lineEvents, 0);

    // Typing a name ticks its row, with or without the mark; the typed text stays.
    Type(dialog->GetFolderLine(), "work, family*");
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Line(), "work, family*");
    EXPECT_EQ(lineEvents, 1);
    Type(dialog->GetFolderLine(), "\"Lists, old\"");
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, true, false}));

    // Choosing a default ticks it and marks it in the line.
    Type(dialog->GetFolderLine(), "Family");
    // Earlier steps may have changed the box, so only the difference counts: one event, from the
    // SetValue in Type, and none from the dialog's own update.
    const int boxBefore = boxEvents;
    Type(box, "Work");
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Line(), "Family, Work*");
    EXPECT_EQ(WxToAnsi(box->GetValue()), "Work");
    EXPECT_EQ(boxEvents, boxBefore + 1);
    // One event for each of the three texts typed into the line; marking Work in it added none.
    EXPECT_EQ(lineEvents, 3);

    OrderedAnswers none;
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(Stored(), Id("Family") + ", " + Id("Work") + "*");
}

TEST_F(FolderHelperTest, WithOneMailFolderTheDefaultBoxIsDisabled)
{
    FolderZones single;
    single.Add("Inbox");
    ZabMgr lone;
    lone.Load(testsupport::MakeTempDir("bookwindows-lone"), &single, nullptr);
    frame = new wxFrame(nullptr, wxID_ANY, "book");
    // On the stack, so it is gone before TearDown destroys its parent frame. It is also declared
    // after the zones and the book it uses, and so is destroyed before them.
    ZoneHelperDialog helper(contact, lone, frame);
    helper.TransferDataToWindow();
    EXPECT_FALSE(helper.GetDefaultBox()->IsEnabled());
    // Ticked or not, one folder in all is what counts.
    helper.GetFolderList()->SetChecked(0, true);
    EXPECT_EQ(WxToAnsi(helper.GetFolderLine()->GetValue()), "Inbox");
    EXPECT_FALSE(helper.GetDefaultBox()->IsEnabled());
}

TEST_F(FolderHelperTest, NewStoresTheFolderAtOnceAlsoWhenTheHelperIsCancelled)
{
    SetContactFolders(book.GetZoneMgr(), contact, "Work*");
    Open();
    zones.newFolders = {"Projects"};
    uitest::ClickIn(dialog, ZoneHelperDialog::ID_BTN_NEW_ZONE);
    // New starts with an empty name, unlike the folder check, which passes on the name typed.
    EXPECT_EQ(zones.offered, std::vector<std::string>{""});
    EXPECT_EQ(Stored(), Id("Work") + "*, " + Id("Projects"));
    EXPECT_EQ(dialog->GetFolderList()->GetItemCount(), 4);
    // Projects sorts in as row 2 and pushes Work to row 3, so the ticks must follow the folders
    // and not the row numbers.
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, true, true}));
    // The line follows the rows, whereas the contact, as stored above, has the new folder after
    // Work.
    EXPECT_EQ(Line(), "Projects, Work*");

    // A cancelled new-folder dialog changes nothing.
    zones.newFolders = {""};
    uitest::ClickIn(dialog, ZoneHelperDialog::ID_BTN_NEW_ZONE);
    EXPECT_EQ(Stored(), Id("Work") + "*, " + Id("Projects"));
    // Closes the helper without TransferDataFromWindow, as a cancel would; what New stored must
    // remain.
    dialog->Destroy();
    dialog = nullptr;
    EXPECT_EQ(Stored(), Id("Work") + "*, " + Id("Projects"));
}

TEST_F(FolderHelperTest, OkChecksTheLineAndACancelledCheckKeepsTheHelperOpen)
{
    SetContactFolders(book.GetZoneMgr(), contact, "Family");
    Open();
    Type(dialog->GetFolderLine(), "Work*, Nowhere");
    {
        OrderedAnswers answers({wxID_CANCEL});
        EXPECT_FALSE(dialog->TransferDataFromWindow());
    }
    // Work is a known folder, yet it is not stored either: a stopped check leaves the contact as
    // it was.
    EXPECT_EQ(Stored(), Id("Family"));
    {
        OrderedAnswers answers({wxID_NO});
        EXPECT_TRUE(dialog->TransferDataFromWindow());
    }
    // The line replaces the whole set: Nowhere is dropped by No, and Family goes because the line
    // no longer names it.
    EXPECT_EQ(Stored(), Id("Work") + "*");
}

TEST_F(FolderHelperTest, RunFolderHelperGivesTheNewLineOrTheOldOneWhenCancelled)
{
    SetContactFolders(book.GetZoneMgr(), contact, "Family*");
    OrderedAnswers answers;
    std::string title;
    int closeWith = wxID_OK;
    answers.modal = [&](const MessageBoxRequest& request) {
        EXPECT_EQ(request.dialogName, "DLG_ZONE_HELPER");
        EXPECT_EQ(request.helpId, 13073);
        auto* helper = dynamic_cast<ZoneHelperDialog*>(request.parent);
        EXPECT_NE(helper, nullptr);
        title = WxToAnsi(helper->GetTitle());
        // Queued before the dialog runs, so the tick and the click happen inside its modal loop;
        // clicking directly would try to close a dialog that is not yet running.
        helper->CallAfter([helper, &closeWith] {
            helper->GetFolderList()->SetChecked(2, true);
            uitest::ClickIn(helper, closeWith);
        });
        return request.runDialog();
    };
    frame = new wxFrame(nullptr, wxID_ANY, "book");
    FolderHelperResult result = RunFolderHelper(contact, book, frame, "Folder Helper");
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.line, "Family*, Work");
    EXPECT_EQ(title, "Folder Helper");

    // The hook holds closeWith by reference, so the same script now presses Cancel.
    closeWith = wxID_CANCEL;
    SetContactFolders(book.GetZoneMgr(), contact, "Family*");
    result = RunFolderHelper(contact, book, frame, "Assign to Folder");
    EXPECT_TRUE(result.cancelled);
    // Work was ticked before Cancel here too, but the line returned is the one from before the
    // helper opened.
    EXPECT_EQ(result.line, "Family*");
    EXPECT_EQ(title, "Assign to Folder");
    EXPECT_EQ(Stored(), Id("Family") + "*");
}

TEST_F(FolderHelperTest, Screenshot)
{
    SetContactFolders(book.GetZoneMgr(), contact, "Work*, \"Lists, old\"");
    Open();
    dialog->Raise();
    // Gives the raised window time to paint before its picture is taken.
    uitest::Pump(100);
    uitest::Screenshot(dialog, "DLG_ZONE_HELPER");
    EXPECT_EQ(dialog->GetSize(), wxSize(408, 343));
}

} // namespace
