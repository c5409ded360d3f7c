// The contact list's commands over a small book: one editor per contact, their offsets
// and their entries in the frame's Window menu, Duplicate, Delete of contacts and
// other rows, Convert, the warnings and results of Merge, and Assign to Folder's
// proposed default.
#include "addressbook/store/ZContact.h"
#include "addressbook/windows/FolderHelper.h"
#include "addressbook/windows/MergeContactsDialog.h"
#include "addressbook/windows/ZabContactListCtrl.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/XmlNodeObj.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/dialogs/TipDlg.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace bookwindows;

namespace {

// A text as the reader sees it, however the dialog wrapped it.
std::string Words(const std::string& text)
{
    std::string words;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r';
        // Leading blanks are dropped and a run becomes one space, so "\nA \r\nb" gives "A b". A
        // trailing blank remains as one space, which is why both sides of a comparison go through
        // here.
        if (blank && (words.empty() || words.back() == ' '))
            continue;
        words += blank ? ' ' : c;
    }
    return words;
}

// Gives each test a fresh frame, menu and list over the same small book. The frame owns the menu
// bar, the bar owns the menu, and the list is the frame's child, so the raw pointers below need no
// delete.
class ZabContactListCommandsTest : public BookFixture {
protected:
    void SetUp() override
    {
        ResetParams();
        // The zones come before LoadBook because Contacts() writes the ids returned here into the
        // XML.
        work = zones.Add("Work");
        home = zones.Add("Home");
        LoadBook(Contacts());
        frame = new wxFrame(nullptr, wxID_ANY, "book", wxDefaultPosition, wxSize(700, 400));
        auto* bar = new wxMenuBar;
        windowMenu = new wxMenu;
        windowMenu->Append(wxID_ANY, "&Address Book");
        bar->Append(windowMenu, "&Window");
        frame->SetMenuBar(bar);
        // The path picks up notes as well as contacts, so the list has rows that are not contacts,
        // which Delete has to treat differently.
        list = new ZabContactListCtrl(&book, "//*/contact | //*/note", nullptr, "contact",
                                      ContactBrowser::Columns(), frame, wxID_ANY);
        list->SetWindowMenu(windowMenu);
        frame->Show();
        uitest::Pump(10);
    }
    void TearDown() override
    {
        // Editors are closed while the list that keeps them still exists. Destroying a frame is
        // deferred in wxWidgets until events are handled, so the pump below completes it before
        // the next test.
        list->CloseEditors(1);
        frame->Destroy();
        uitest::Pump(10);
        ResetParams();
    }
    // c1 and c3 share the default folder Work while c2 defaults to Home, and c3 is also in Home.
    // The routes have no folder at all, so merging them raises no folder difference. The merge and
    // folder tests rely on these combinations.
    std::string Contacts() const
    {
        return "<contact id='c1'><fn>Ann Annette</fn><email>ann@example.org</email><folder default='true'>" + work +
               "</folder></contact>"
               "<contact id='c2'><fn>Bob</fn><email>bob@example.org</email><folder default='true'>" + home +
               "</folder></contact>"
               "<contact id='c3'><fn>Cal</fn><email>cal@example.org</email><folder default='true'>" + work +
               "</folder><folder>" + home + "</folder></contact>"
               "<contact id='r1' type='route'><fn>Route one</fn><email>r1@lists.example</email></contact>"
               "<contact id='r2' type='route'><fn>Route two</fn><email>r2@lists.example</email></contact>"
               "<note>kept by hand</note>";
    }
    void Select(std::initializer_list<const char*> ids)
    {
        list->ClearSelection();
        for (const char* id : ids) {
            const long row = list->FindRowById(id);
            // A failed ASSERT leaves Select but not the test that called it, so the test goes on
            // with a partial selection.
            ASSERT_GE(row, 0) << id;
            list->SetRowSelected(row, true);
        }
    }
    // The Window menu's editor entries: id and label.
    std::vector<std::pair<int, std::string>> Entries() const
    {
        // Filtering by the id range leaves out the menu's own "Address Book" item and the
        // separator.
        std::vector<std::pair<int, std::string>> entries;
        for (wxMenuItem* item : windowMenu->GetMenuItems())
            if (item->GetId() >= ZabContactListCtrl::ID_EDITOR_WINDOW_FIRST &&
                item->GetId() <= ZabContactListCtrl::ID_EDITOR_WINDOW_LAST)
                entries.emplace_back(item->GetId(), WxToAnsi(item->GetItemLabel()));
        return entries;
    }
    // The event goes straight to the list's handler and is processed before this returns, so a
    // test can check the outcome on the next line. Dialogs the command opens must therefore have
    // their answers set up beforehand.
    void Command(int id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(command);
    }

    std::string work, home;
    wxFrame* frame = nullptr;
    wxMenu* windowMenu = nullptr;
    ZabContactListCtrl* list = nullptr;
};

TEST_F(ZabContactListCommandsTest, EditorsAreOnePerContactOffsetAndListedInTheWindowMenu)
{
    list->EditNode(book.FindContactNode("c1"));
    // The second call for the same contact must find the open editor and not add another.
    list->EditNode(book.FindContactNode("c1"));
    EXPECT_EQ(list->GetEditorCount(), 1);
    list->EditNode(book.FindContactNode("c2"));
    list->EditNode(book.FindContactNode("c3"));
    ASSERT_EQ(list->GetEditorCount(), 3);
    // A reference to the list's own container, so it shrinks as editors close; an index taken
    // earlier may then mean another editor.
    const auto& editors = list->GetEditors();
    // Each new window is placed 28 pixels further right and down than the one before, so the third
    // stands at 2 * 28 = 56 from the first.
    EXPECT_EQ(editors[1]->GetPosition() - editors[0]->GetPosition(), wxPoint(28, 28));
    EXPECT_EQ(editors[2]->GetPosition() - editors[0]->GetPosition(), wxPoint(56, 56));
    // The original item, one separator and three editors make five. The separator goes with the
    // last editor, which is why one item is left at the end.
    EXPECT_EQ(windowMenu->GetMenuItemCount(), 5u);
    EXPECT_TRUE(windowMenu->FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(Entries(), (std::vector<std::pair<int, std::string>>{
                             {13080, "&1. Ann Annette"}, {13081, "&2. Bob"}, {13082, "&3. Cal"}}));

    // The first closes: the others move up, each entry still its own editor's.
    ContactGridDialog* bob = editors[1];
    editors[0]->CloseWithoutSaving();
    EXPECT_EQ(Entries(), (std::vector<std::pair<int, std::string>>{{13080, "&1. Bob"}, {13081, "&2. Cal"}}));
    EXPECT_EQ(list->GetEditors().front(), bob);
    // Contact ids are matched without regard to case.
    EXPECT_EQ(list->FindEditor("C2"), bob);
    // Two editors are open, so position 5 refers to neither; the call has to return and leave them
    // closable.
    list->BringEditorToTop(5);
    list->CloseEditors(1);
    EXPECT_EQ(list->GetEditorCount(), 0);
    EXPECT_EQ(windowMenu->GetMenuItemCount(), 1u);
}

TEST_F(ZabContactListCommandsTest, TheFortiethEditorOpensUnlisted)
{
    std::string more;
    // Forty contacts, m0 to m39, are one more than the menu has places for.
    for (int i = 0; i < 40; ++i)
        more += "<contact id='m" + std::to_string(i) + "'><fn>Many " + std::to_string(i) + "</fn></contact>";
    // A second load frees the tree the list was made over (the program loads once and
    // reloads through the notice): the list is made anew over the new book.
    list->Destroy();
    LoadBook(more);
    list = new ZabContactListCtrl(&book, "//*/contact | //*/note", nullptr, "contact", ContactBrowser::Columns(),
                                  frame, wxID_ANY);
    // The list made anew knows nothing of the menu until it is given it again.
    list->SetWindowMenu(windowMenu);
    for (int i = 0; i < 40; ++i)
        list->EditNode(book.FindContactNode("m" + std::to_string(i)));
    EXPECT_EQ(list->GetEditorCount(), 40);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 39u);
    // The ids run from 13080, so the 39th entry has 13080 + 38 = 13118. The fortieth editor is
    // open and counted but has no entry.
    EXPECT_EQ(entries.back().first, 13118);
    // Closing one lists the last as 39; no id goes beyond the range.
    list->GetEditors()[3]->CloseWithoutSaving();
    EXPECT_EQ(Entries().size(), 39u);
    // With m3 closed, m38 moves from place 39 to 38 and m39, unlisted until now, takes the free
    // place. Its label combines the new place and its name.
    EXPECT_EQ(Entries().back(), (std::pair<int, std::string>{13118, "&39. Many 39"}));
}

TEST_F(ZabContactListCommandsTest, DuplicateOpensANamedCopyOrRaisesTheOpenEditor)
{
    Select({"c1"});
    Command(CM_ZABDUPLICATE);
    // The copy is open in an editor but new, so it is not yet a contact of the book. c1 remains
    // selected, and the second command has to recognise the open copy instead of making another.
    ASSERT_EQ(list->GetEditorCount(), 1);
    ContactGridDialog* copy = list->GetEditors().front();
    EXPECT_TRUE(copy->IsNew());
    EXPECT_EQ(XmlGetNodeValue(XmlFindChild(copy->GetElement(), "fn")), "Copy of Ann Annette");
    Command(CM_ZABDUPLICATE);
    EXPECT_EQ(list->GetEditorCount(), 1);
}

TEST_F(ZabContactListCommandsTest, DeleteRemovesContactsThroughTheBookAndOtherRowsDirectly)
{
    // A second list over the same book, of contacts only. It shows whether a deletion made through
    // one list reaches the others.
    auto* other = new ZabContactListCtrl(&book, "//*/contact", nullptr, "contact", ContactBrowser::Columns(), frame,
                                         wxID_ANY);
    const long before = other->GetRowCount();
    // Asked with the count; No keeps everything.
    {
        // The inner scope ends these answers before the next set is created. Answering No must
        // leave both routes in the book.
        OrderedAnswers answers({ID_RESULT_NO});
        Select({"r1", "r2"});
        Command(CM_ZABDELETE);
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0].text, "Delete the 2 selected item(s) from the address book?");
    }
    EXPECT_NE(book.FindContactNode("r1"), nullptr);

    // Without the question: the last rows go and the new last row is selected.
    SetParamBool(PRM_Confirm_DeleteAddress, false);
    OrderedAnswers none;
    list->ClearSelection();
    const long count = list->GetRowCount();
    // Selecting the last two rows takes in the note and one contact, so both ways of deleting run
    // in one command.
    list->SetRowSelected(count - 1, true);
    list->SetRowSelected(count - 2, true);
    // The nodes are examined before the command, because their pointers must not be followed once
    // the rows are deleted. The two flags record that the selection held both kinds.
    const std::vector<xmlNodePtr> doomed = list->GetSelectedNodes();
    bool noteGone = false, contactGone = false;
    for (xmlNodePtr node : doomed) {
        const std::string name = reinterpret_cast<const char*>(node->name);
        (name == "note" ? noteGone : contactGone) = true;
    }
    const int saves = book.GetSaveCount();
    Command(CM_ZABDELETE);
    EXPECT_EQ(list->GetRowCount(), count - 2);
    // With six rows, rows 4 and 5 go, four remain and the selection falls on row 3, which is count
    // - 3.
    EXPECT_EQ(list->GetNextSelected(-1), count - 3);
    EXPECT_GT(book.GetSaveCount(), saves);
    EXPECT_TRUE(noteGone && contactGone);
    EXPECT_EQ(XmlFindChild(book.GetRoot(), "note"), nullptr);
    // The other list let go of the removed contact.
    EXPECT_EQ(other->GetRowCount(), before - 1);
}

TEST_F(ZabContactListCommandsTest, DeleteRefusesWhileASelectedContactIsEdited)
{
    list->EditNode(book.FindContactNode("c1"));
    list->EditNode(book.FindContactNode("c2"));
    OrderedAnswers answers({ID_RESULT_OK});
    Select({"c1", "c2"});
    Command(CM_ZABDELETE);
    // One message in total: the refusal comes instead of the usual question about deleting.
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "One or more of the selected items are currently being edited.\r\n\r\nYou must "
                                     "close those windows before you can delete the selected items.");
    EXPECT_NE(book.FindContactNode("c1"), nullptr);
}

TEST_F(ZabContactListCommandsTest, ConvertTurnsRoutesIntoContacts)
{
    OrderedAnswers answers({ID_RESULT_YES});
    Select({"r1", "r2"});
    Command(CM_ZABCONVERT);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "Convert the 2 selected routing addresses to contacts?");
    // The type is rewritten to "contact" on the same entry, which is still found under its old id.
    EXPECT_EQ(XmlGetAttrString(book.FindContactNode("r1"), "type"), "contact");
    EXPECT_EQ(XmlGetAttrString(book.FindContactNode("r2"), "type"), "contact");
}

// One selection and the warning expected for it. The personas go to the first two ids, with null
// meaning that contact gets none, so a case needs at least two ids.
struct MergeWarningCase {
    std::vector<const char*> ids;
    const char* persona1;
    const char* persona2;
    uint32_t warning;
};

TEST_F(ZabContactListCommandsTest, MergeWarnsWhenFoldersOrPersonasDiffer)
{
    // 13712 stands for different folders, 13713 for different personas and 13715 for both. In the
    // first case one contact alone has a persona, and that does not count as a difference. c1 and
    // c3 share their default folder but still differ, since c3 is also in Home.
    const MergeWarningCase cases[] = {
        {{"c1", "c2", "c3"}, "p1", nullptr, 13712},
        {{"c1", "c3"}, "p1", "p2", 13715},
        {{"c1", "c2"}, "p1", "p2", 13715},
        {{"r1", "r2"}, "p1", "p2", 13713},
    };
    for (const MergeWarningCase& test : cases) {
        SCOPED_TRACE(test.warning);
        const char* personas[] = {test.persona1, test.persona2};
        for (size_t i = 0; i < 2; ++i)
            if (personas[i])
                XmlSetAttrString(book.FindContactNode(test.ids[i]), "mempersonauid", personas[i]);
        std::string shown;
        OrderedAnswers answers;
        // Runs while the warning is open and reads its text from the dialog's own control. Cancel
        // then stops the merge, which keeps the contacts for the next case.
        answers.modal = [&](const MessageBoxRequest& request) {
            if (auto* text = dynamic_cast<wxStaticText*>(request.parent->FindWindow(TipDlg::ID_TEXT)))
                shown = WxToAnsi(text->GetLabel());
            return ID_RESULT_CANCEL;
        };
        // Done by hand because Select takes an initializer list and the ids here are in a vector.
        list->ClearSelection();
        for (const char* id : test.ids)
            list->SetRowSelected(list->FindRowById(id), true);
        Command(CM_ZABMERGE);
        // Cancelled at the warning: nothing merged.
        EXPECT_EQ(Words(shown), Words(Resources::GetString(test.warning)));
        EXPECT_NE(book.FindContactNode(test.ids[0]), nullptr);
        // The attributes were written into the shared book, so they are removed again; left in
        // place, they would change the differences the next case sees.
        for (size_t i = 0; i < 2; ++i)
            xmlUnsetProp(book.FindContactNode(test.ids[i]), BAD_CAST "mempersonauid");
    }
}

TEST_F(ZabContactListCommandsTest, MergeRemovesTheOriginalsOnlyWhenTheMergedContactWasStored)
{
    // The two routes agree on everything: no warning, no merge dialog, the editor.
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        OrderedAnswers answers;
        // Counts the editors opened, to show that the command reached this step once per pass.
        int editors = 0;
        answers.modal = [&](const MessageBoxRequest& request) {
            // The names differ: the merge dialog keeps the first one's.
            if (dynamic_cast<MergeContactsDialog*>(request.parent))
                return ID_RESULT_OK;
            auto* editor = dynamic_cast<ContactGridDialog*>(request.parent);
            if (!editor)
                return ID_RESULT_CANCEL;
            ++editors;
            // An editor that ends with OK having stored nothing (an emptied contact
            // is not added), or one whose OK stores the merged contact.
            if (!empty) {
                // Calling the handler directly does what pressing OK would, so the merged contact
                // is stored before the modal result is returned.
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                editor->OnOK(ok);
            }
            return ID_RESULT_OK;
        };
        Select({"r1", "r2"});
        Command(CM_ZABMERGE);
        EXPECT_EQ(editors, 1);
        // The originals may go only once their replacement is stored, so they are still there
        // exactly when the editor stored nothing.
        EXPECT_EQ(book.FindContactNode("r1") != nullptr, empty);
        EXPECT_EQ(book.FindContactNode("r2") != nullptr, empty);
    }
    // After the second pass the merged contact is the one selected row. It keeps the first route's
    // name and has the addresses of both.
    const std::vector<xmlNodePtr> selected = list->GetSelectedNodes();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(XmlGetNodeValue(XmlFindChild(selected[0], "fn")), "Route one");
    EXPECT_EQ(XmlCollectChildren(selected[0], "email", nullptr, nullptr).size(), 2u);
}

TEST_F(ZabContactListCommandsTest, AssignToFolderProposesTheDefaultAllShare)
{
    // Defaults Work, Home, Work: none is proposed; the dialog's answer is Cancel.
    std::string line = "unseen";
    // The line starts as "unseen" so that a dialog that did not open is told apart from one with
    // an empty line.
    std::string title;
    OrderedAnswers answers;
    answers.modal = [&](const MessageBoxRequest& request) {
        if (auto* dialog = dynamic_cast<ZoneHelperDialog*>(request.parent)) {
            line = WxToAnsi(dialog->GetFolderLine()->GetValue());
            title = WxToAnsi(dialog->GetTitle());
        }
        return ID_RESULT_CANCEL;
    };
    Select({"c1", "c2", "c3"});
    Command(CM_ZABASSIGNFOLDER);
    // The line holds the folders of all three contacts together. No folder is starred because c2
    // defaults to Home and the other two to Work.
    EXPECT_EQ(line, "Home, Work");
    EXPECT_EQ(title, "Assign to Folder");
    // Cancelled: nothing changed.
    EXPECT_EQ(FormatContactFolders(book.GetZoneMgr(), book.FindContactNode("c2"), true), "Home*");
    Select({"c1", "c3"});
    // An id three above the base command must open the same dialog. Both contacts now default to
    // Work, so it carries the star.
    Command(CM_ZABASSIGNFOLDER + 3);
    EXPECT_EQ(line, "Home, Work*");

    // OK: every selected contact takes the helper's line, the default with it.
    answers.modal = [&](const MessageBoxRequest&) { return ID_RESULT_OK; };
    const int saves = book.GetSaveCount();
    Select({"c1", "c2"});
    Command(CM_ZABASSIGNFOLDER);
    // The proposed line had no star, as these two contacts disagree on the default, so accepting
    // it unchanged leaves both without one. c3 was not selected and keeps its own.
    EXPECT_EQ(FormatContactFolders(book.GetZoneMgr(), book.FindContactNode("c1"), true), "Home, Work");
    EXPECT_EQ(FormatContactFolders(book.GetZoneMgr(), book.FindContactNode("c2"), true), "Home, Work");
    EXPECT_EQ(FormatContactFolders(book.GetZoneMgr(), book.FindContactNode("c3"), true), "Home, Work*");
    EXPECT_GT(book.GetSaveCount(), saves);
}

TEST_F(ZabContactListCommandsTest, Screenshot)
{
    // The warning before contacts of different folders are merged.
    bool shown = false;
    OrderedAnswers answers;
    answers.modal = [&](const MessageBoxRequest& request) {
        // Assigned for each dialog that opens, so the last one decides. Cancelling at the warning
        // keeps further dialogs from following.
        shown = request.dialogName == "DLG_MERGE_WARNING";
        uitest::Screenshot(request.parent, "DLG_MERGE_WARNING");
        return ID_RESULT_CANCEL;
    };
    Select({"c1", "c2"});
    Command(CM_ZABMERGE);
    EXPECT_TRUE(shown);
}

} // namespace
