// The contact editor dialog with its contact panel and persona chooser under Xvfb,
// over a book in a directory of its own: what OK stores and asks, when closing asks,
// Esc during a cell edit, the saved geometry against a 1,280 x 1,024 screen, the
// persona choices, the panel's checks and keys, and the editor as the program's
// contact-editor seam runs it.
#include "addressbook/windows/ContactGridDialog.h"
#include "addressbook/store/ContactMetaData.h"
#include "addressbook/windows/ContactEditor.h"
#include "addressbook/windows/ContactGrid.h"
#include "addressbook/windows/ContactGridPanel.h"
#include "addressbook/windows/ContactGridTable.h"
#include "addressbook/windows/PersonaControl.h"
#include "settings/Params.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"
#include "tests/addressbook/ContactEditorFixture.h"
#include "ui/base/ScreenMetrics.h"
#include "ui/dialogs/WindowLayoutManager.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

using namespace bookwindows;

namespace {

// A null node, an absent child and an empty child all give an empty string. Tests that must tell
// absence from emptiness use XmlFindChild.
std::string XmlGetChildText(xmlNodePtr node, const char* name)
{
    xmlNodePtr child = node ? XmlFindChild(node, name) : nullptr;
    return child ? XmlGetNodeValue(child) : std::string();
}

// One display at the origin whose client area is the whole screen, so the positions expected after
// correction do not depend on the machine running the tests.
class FakeScreen : public IScreenMetrics {
public:
    ScreenLayout GetLayout() const override
    {
        ScreenLayout layout;
        layout.primary = layout.primaryClient = layout.allDisplays = wxRect(0, 0, 1280, 1024);
        return layout;
    }
};

// Records what the open editor tells its subscribers. Both kinds of notice add a code, but only
// one with data adds a name, so the two lists need not have the same length.
class EditorNotices : public Subscriber<ContactGridDialog> {
public:
    void Notify(ContactGridDialog*, int code) override { codes.push_back(code); }
    void NotifyWithData(ContactGridDialog*, int code, void* data) override
    {
        codes.push_back(code);
        // The data is taken as a contact element, and its name is copied at once, so nothing here
        // holds on to the node after the call.
        names.push_back(XmlGetChildText(static_cast<xmlNodePtr>(data), "fn"));
    }
    std::vector<int> codes;
    std::vector<std::string> names;
};

// Three contacts are the base of the counts below: c1 has a name and an address, c2 has a persona
// outside the list given in SetUp, and c3 is an element without any text.
const char kBook[] = "<contact id='c1'><fn>Ann Lee</fn><email>ann@example.org</email></contact>"
                     "<contact id='c2' mempersonauid='7'><fn>Bob</fn></contact>"
                     "<contact id='c3'/>";

// Adds a subscriber to the shared editor fixture. Notices are followed from Open until
// CloseDialog, so whatever OK sends is still caught.
class ContactGridDialogTest : public ContactEditorFixture {
protected:
    void SetUp() override { StartBook(kBook, {{"5", "Work"}, {"6", "Home"}}); }
    // A dialog over a copy of the stored contact, or over a new element.
    ContactGridDialog& Open(const std::string& id, bool isNew = false, const char* fresh = nullptr)
    {
        // A fresh element is cloned out of its temporary document, which makes it detached, and
        // the editor takes it over. A stored contact still hangs in the book and is copied, so the
        // book's own node stays as it was until OK.
        ContactGridDialog& opened =
            OpenOver(fresh ? XmlCloneNode(xmltest::Doc(fresh).Root()) : Contact(id), isNew);
        // Subscribed only after OpenOver, which first closes any previous editor and with it ends
        // the old subscription.
        opened.Subscribe(&notices);
        return opened;
    }
    // OpenOver and TearDown both come through here by the virtual call. Unsubscribing has to come
    // first, because the base version destroys the dialog and clears the pointer.
    void CloseDialog() override
    {
        if (dialog)
            dialog->Unsubscribe(&notices);
        ContactEditorFixture::CloseDialog();
    }
    ContactGridPanel& Panel() { return *dialog->GetContactPanel(); }
    // Gives a marker for a contact that is no longer in the book, so that a deleted one is not
    // mistaken for one without a name.
    std::string StoredName(const std::string& id)
    {
        xmlNodePtr contact = Contact(id);
        return contact ? XmlGetChildText(contact, "fn") : std::string("<gone>");
    }
    void SetName(const std::string& name)
    {
        auto* text = dynamic_cast<wxTextCtrl*>(Panel().FindWindow("mptxtName"));
        ASSERT_NE(text, nullptr);
        // As typed: the control counts it as an edit.
        text->SetValue(AnsiToWx(name));
        // Has to come after SetValue, which resets the modified flag.
        text->MarkDirty();
    }
    // Counts only contact elements directly below the root; text nodes and elements of other names
    // are passed over.
    size_t ContactCount()
    {
        size_t count = 0;
        for (xmlNodePtr node = book.GetRoot()->children; node; node = node->next)
            if (node->type == XML_ELEMENT_NODE && XmlNameIs(node->name, "contact"))
                ++count;
        return count;
    }

    EditorNotices notices;
};

} // namespace

// Walks through what OK does depending on whether the entry is new, has any text and is still in
// the book. Counts start at 3: deleting c1 and answering Yes gives 3 - 1 + 1 = 3, No leaves 2, and
// a new contact with text gives 4.
TEST_F(ContactGridDialogTest, OkStoresAddsOrAsksAsTheContactStands)
{
    struct Case {
        const char* what;
        bool isNew;
        bool hasText;
        bool deleted;
        int answer;  // to "Create Contact?" (0: not asked)
        // Expected:
        bool closed;
        int contactsAfter;
        bool notice;
    } cases[] = {
        {"existing, updated", false, true, false, 0, true, 3, true},
        {"existing, deleted, Yes adds it again", false, true, true, ID_RESULT_YES, true, 3, false},
        {"existing, deleted, No closes", false, true, true, ID_RESULT_NO, true, 2, false},
        {"existing, deleted, Cancel stays", false, true, true, ID_RESULT_CANCEL, false, 2, false},
        {"existing without text", false, false, false, 0, true, 3, false},
        {"existing without text, deleted", false, false, true, 0, true, 2, false},
        {"new with text", true, true, false, 0, true, 4, false},
        {"new without text", true, false, false, 0, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same three contacts. The editor of the case before was closed
        // at the end of the loop, so none is open over the book while it is loaded.
        LoadBook(kBook);
        notices.codes.clear();
        OrderedAnswers answers;
        if (c.answer)
            answers.Add(c.answer);
        // c3 serves as the entry without text, c1 as the one with text.
        const char* id = c.hasText ? "c1" : "c3";
        if (c.isNew)
            Open("", true, c.hasText ? "<contact><fn>Cy New</fn></contact>" : "<contact/>");
        else
            Open(id);
        if (c.hasText)
            SetName("Ann Changed");
        // Deleted only after the editor has opened. The editor works on its own copy, so it still
        // holds the contact when OK finds it gone from the book.
        if (c.deleted)
            book.DeleteContact(id);
        Ok();
        EXPECT_EQ(answers.asked.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(answers.asked[0].text, "Cannot find Ann Changed in the address book.\n\nDo you want to create "
                                             "Ann Changed?");
        }
        EXPECT_EQ(!dialog->IsShown(), c.closed);
        if (c.closed) {
            EXPECT_EQ(dialog->GetReturnCode(), ID_RESULT_OK);
        }
        // An editor that closes lets go of its element, whereas one kept open by Cancel must still
        // have it for another try.
        EXPECT_EQ(dialog->GetElement() == nullptr, c.closed);
        EXPECT_EQ(int(ContactCount()), c.contactsAfter);
        // Subscribers hear code 1 only when an existing contact was updated in place; adding one,
        // even a deleted one again, sends them nothing.
        EXPECT_EQ(notices.codes, c.notice ? std::vector<int>{1} : std::vector<int>{});
        if (!c.isNew && c.hasText && !c.deleted) {
            EXPECT_EQ(StoredName("c1"), "Ann Changed");
        }
        CloseDialog();
    }
    // The file holds what the book holds.
    LoadBook(kBook);
    // Repeats the plain update so that a second manager can read the result from disk, which shows
    // the change went to the file and not just into the tree in memory.
    Open("c1");
    SetName("Ann Saved");
    Ok();
    CloseDialog();
    ZabMgr reread;
    // Load takes a directory, so the name is cut at its last slash: dir/contact.xml becomes dir.
    reread.Load(book.GetFileName().substr(0, book.GetFileName().rfind('/')), &zones, &personas);
    EXPECT_EQ(XmlGetChildText(reread.FindContactNode("c1"), "fn"), "Ann Saved");
}

// A persona the editor stores is told with its name and its addresses (domains left
// out), so that the composition offers them as senders; other entries, and a persona
// that was not stored, are not.
TEST_F(ContactGridDialogTest, AStoredPersonaIsToldWithItsAddresses)
{
    struct Told {
        std::string name;
        std::vector<std::string> addresses;
    };
    std::vector<Told> told;
    // The hook writes into a local of this test, so the previous one is put back at the end.
    PersonaStoredHook previous = SetPersonaStoredHook(
        [&](const std::string& name, const std::vector<std::string>& addresses) { told.push_back({name, addresses}); });
    // Two entries are stored as personas and must be told; the plain contact is stored but is no
    // persona, and the last one is a persona that was never stored.
    const struct {
        const char* what;
        const char* fresh;  // a new entry, else the stored c1 made a persona
        int answer;         // to "Create Contact?" after c1 went (0: c1 stays)
        bool expected;
    } cases[] = {
        {"a new persona", "<contact persona='true'><fn>Me \xD0\x98\xE6\x97\xA5</fn><email>me@example.org</email>"
                          "<email>example.net</email><email>work@example.com</email></contact>", 0, true},
        {"a new contact", "<contact><fn>Cy</fn><email>cy@example.org</email></contact>", 0, false},
        {"a stored contact made a persona", nullptr, 0, true},
        {"a persona gone meanwhile, not created again", nullptr, ID_RESULT_NO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadBook(kBook);
        told.clear();
        OrderedAnswers answers;
        if (c.answer)
            answers.Add(c.answer);
        if (c.fresh) {
            Open("", true, c.fresh);
        } else {
            // Set on the stored node before opening, so that the editor's copy already carries it.
            XmlSetAttrString(Contact("c1"), "persona", "true");
            Open("c1");
            // The same text as before, but marked dirty, so the entry counts as edited while the
            // expected name stays Ann Lee.
            SetName("Ann Lee");
            if (c.answer)
                book.DeleteContact("c1");
        }
        Ok();
        // Stops here on a wrong count, because the checks below index the first entry.
        ASSERT_EQ(told.size(), c.expected ? 1u : 0u);
        if (c.expected && c.fresh) {
            // The bytes outside ASCII must arrive unchanged after passing through the name
            // control.
            EXPECT_EQ(told[0].name, "Me \xD0\x98\xE6\x97\xA5");
            // Three e-mail elements give two addresses: example.net has no local part and is a
            // domain, so it is dropped, and the other two keep their order.
            EXPECT_EQ(told[0].addresses, (std::vector<std::string>{"me@example.org", "work@example.com"}));
        } else if (c.expected) {
            EXPECT_EQ(told[0].name, "Ann Lee");
            EXPECT_EQ(told[0].addresses, std::vector<std::string>{"ann@example.org"});
        }
        CloseDialog();
    }
    SetPersonaStoredHook(previous);
}

namespace {

// A contact list that keeps its editors open beside it, in a window that selects new
// contacts.
class EditorListDouble : public wxPanel, public ContactEditorList {
public:
    explicit EditorListDouble(wxWindow* parent) : wxPanel(parent) {}
    // Reads the return code during the call, which demands that the editor has set it before it
    // tells its list.
    void OnEditorClosed(ContactGridDialog* editor) override { closed.push_back(editor->GetReturnCode()); }
    std::vector<int> closed;
};

// Sits above the list as its parent window and records which list was asked to select which
// contact. Name and id are joined with a # so that one comparison covers both.
class SelectorFrameDouble : public wxFrame, public NewContactSelector {
public:
    SelectorFrameDouble() : wxFrame(nullptr, wxID_ANY, "contacts") {}
    void SelectNewContact(wxWindow* list, const std::string& name, const std::string& id) override
    {
        selected.push_back({list, name + "#" + id});
    }
    std::vector<std::pair<wxWindow*, std::string>> selected;
};

} // namespace

// Builds its editors directly instead of through Open, since each needs a list as its parent. They
// are therefore not known to the fixture, and every case has to destroy its own windows.
TEST_F(ContactGridDialogTest, AModelessEditorTellsItsListAndANewContactIsSelected)
{
    struct Case {
        const char* what;
        bool isNew;
        const char* element;
        bool ok;
        int closedWith;
        size_t contactsAfter;
        bool selected;
    } cases[] = {
        {"new with text", true, "<contact><fn>Fay New</fn></contact>", true, ID_RESULT_OK, 4, true},
        {"new and empty", true, "<contact/>", true, ID_RESULT_OK, 3, false},
        {"existing", false, nullptr, true, ID_RESULT_OK, 3, false},
        {"cancelled", true, "<contact><fn>Gus</fn></contact>", false, ID_RESULT_CANCEL, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadBook(kBook);
        auto* frame = new SelectorFrameDouble;
        auto* list = new EditorListDouble(frame);
        // The new elements are detached clones that the editor takes over; c1 is still part of the
        // book and gets copied.
        xmlNodePtr element = c.element ? XmlCloneNode(xmltest::Doc(c.element).Root()) : Contact("c1");
        auto* editor = new ContactGridDialog(element, c.isNew, book, *metadata, list);
        editor->LoadLayout();
        editor->TransferDataToWindow();
        editor->Show();
        uitest::Pump(10);
        if (c.ok) {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            editor->OnOK(ok);
        } else {
            editor->CloseWithoutSaving();
        }
        EXPECT_FALSE(editor->IsShown());
        EXPECT_EQ(editor->GetElement(), nullptr);
        // Comparing the whole list also shows that the editor reported its closing exactly once,
        // for OK and for Cancel alike.
        EXPECT_EQ(list->closed, std::vector<int>{c.closedWith});
        EXPECT_EQ(ContactCount(), c.contactsAfter);
        ASSERT_EQ(frame->selected.size(), c.selected ? 1u : 0u);
        if (c.selected) {
            // The id the book gave the new contact, copied before the editor let go.
            xmlNodePtr added = book.GetRoot()->children;
            // The id is given by the book and cannot be known beforehand, so the new contact is
            // looked up by its name.
            while (added && XmlGetChildText(added, "fn") != "Fay New")
                added = added->next;
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(frame->selected[0].first, list);
            EXPECT_EQ(frame->selected[0].second, "contact#" + XmlGetAttrString(added, "id"));
            EXPECT_FALSE(XmlGetAttrString(added, "id").empty());
        }
        // Top-level windows are deleted later, from the event loop. Waiting until none is left
        // keeps this case's windows out of the next one.
        editor->Destroy();
        frame->Destroy();
        EXPECT_TRUE(uitest::PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }));
    }
}

// Asks the editor for its decision in each state without closing it, then closes one for real. The
// confirmation setting only matters once there is something to lose: a change gives ASK with it on
// and SAVE with it off, and an unchanged entry gives DISCARD either way.
TEST_F(ContactGridDialogTest, ClosingAsksOnlyWhenAChangeWouldBeLost)
{
    struct Case {
        const char* what;
        bool confirm;
        bool isNew;
        bool modify;
        bool hasText;
        int expected;
    } cases[] = {
        {"unchanged", true, false, false, true, ContactGridDialog::DISCARD},
        {"changed", true, false, true, true, ContactGridDialog::ASK},
        {"changed, confirmation off", false, false, true, true, ContactGridDialog::SAVE},
        {"unchanged, confirmation off", false, false, false, true, ContactGridDialog::DISCARD},
        {"new and empty though edited", true, true, true, false, ContactGridDialog::DISCARD},
        {"new with a name", true, true, true, true, ContactGridDialog::ASK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetParamBool(PRM_Confirm_EditAddress, c.confirm);
        if (c.isNew)
            Open("", true, "<contact/>");
        else
            Open("c1");
        if (c.modify)
            SetName(c.hasText ? "Someone" : "");
        // The empty name was already marked dirty by SetName; the notes are marked too, so two
        // fields count as edited while the contact still has no text. DISCARD must win over both.
        if (c.modify && !c.hasText)
            dynamic_cast<wxTextCtrl*>(Panel().FindWindow("mpctlNotes"))->MarkDirty();
        EXPECT_EQ(dialog->GetChangeState(), c.expected);
        CloseDialog();
    }
    // The fixture runs with confirmation on, and the last part relies on it: a question could be
    // asked there, and none may be.
    SetParamBool(PRM_Confirm_EditAddress, true);

    // The close box on a new, empty contact asks nothing and stores nothing.
    OrderedAnswers none;
    Open("", true, "<contact/>");
    // False lets the dialog refuse to close, as with the close box, so a hidden dialog afterwards
    // shows that it agreed without asking.
    dialog->Close(false);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), ID_RESULT_CANCEL);
    EXPECT_EQ(ContactCount(), 3u);
    EXPECT_TRUE(none.asked.empty());
}

// Presses Esc twice: the first only ends the cell edit, the second is taken as a wish to close and
// asks because of the changed name.
TEST_F(ContactGridDialogTest, EscCancelsACellEditFirstThenAsks)
{
    Open("c1");
    ContactGrid& grid = *Panel().GetGrid();
    // A row other than an e-mail row: the first edit of one shows a tip.
    int row = 0;
    // Column 0 holds the property's name, so this stops at the first row that is not an address.
    while (row < grid.GetNumberRows() && WxToAnsi(grid.GetCellValue(row, 0)) == "Email")
        ++row;
    ASSERT_LT(row, grid.GetNumberRows());
    grid.SetGridCursor(row, ContactGridTable::COL_VALUE);
    grid.EnableCellEditControl();
    uitest::Pump(10);
    ASSERT_TRUE(Panel().IsEditorShown());
    EXPECT_TRUE(Panel().IsModified());  // an edit in progress counts
    dialog->OnEscape();
    EXPECT_FALSE(Panel().IsEditorShown());
    EXPECT_TRUE(dialog->IsShown());
    SetName("Ann Esc");
    OrderedAnswers answers({ID_RESULT_CANCEL});
    dialog->OnEscape();
    // The question carries the name as edited, not the stored one, and Cancel leaves both the
    // editor and the book's contact alone.
    ASSERT_EQ(answers.Texts(), std::vector<std::string>{"Save your changes to Ann Esc?"});
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(StoredName("c1"), "Ann Lee");
}

TEST_F(ContactGridDialogTest, SavedGeometryIsPulledOntoTheScreenAndKeptAboveTheMinimum)
{
    FakeScreen screen;
    // Kept in order to be restored at the end, since the fake screen is a local of this test.
    IScreenMetrics* previous = SetScreenMetrics(&screen);
    XmlDocNodeObj layouts("layouts");
    GetWindowLayoutManager().SetDocument(&layouts);
    // The second case needs 1000 + 600 = 1600 of 1280 across and 600 + 700 = 1300 of 1024 down, so
    // it moves to 1280 - 600 = 680 and 1024 - 700 = 324. In the third the window would start at
    // 1280, where no column of the screen is left, so it is centred. The fourth grows from 200 x
    // 100 to at least 496 x 480.
    struct Case {
        const char* what;
        const char* position;
        const char* size;
        bool centred;
        wxPoint at;
        wxSize expected;
    } cases[] = {
        {"fits", "100,50", "600,700", false, wxPoint(100, 50), wxSize(600, 700)},
        {"partly off to the right and bottom", "1000,600", "600,700", false, wxPoint(680, 324), wxSize(600, 700)},
        {"x at the right edge", "1280,10", "600,700", true, wxPoint(), wxSize(600, 700)},
        {"below the minimum", "10,10", "200,100", false, wxPoint(10, 10), wxSize(496, 480)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xmlNodePtr saved = GetWindowLayoutManager().GetLayoutNode("wxdialog-contactgriddialog-contact", true);
        ASSERT_NE(saved, nullptr);
        // Written before Open, because OpenOver loads the layout while it builds the editor; later
        // changes would not reach this dialog.
        XmlSetAttrString(saved, "position", c.position);
        XmlSetAttrString(saved, "size", c.size);
        Open("c1");
        EXPECT_EQ(dialog->GetLayoutKey(), "wxdialog-contactgriddialog-contact");
        if (!c.centred) {
            EXPECT_EQ(dialog->GetPosition(), c.at);
        }
        // Never below the type's minimum (the content may ask for more).
        if (c.expected.x == 496)
            EXPECT_GE(dialog->GetSize().x, 496);
        else
            EXPECT_EQ(dialog->GetSize().x, c.expected.x);
        // The height is held to the minimum only, whatever the case asked for.
        EXPECT_GE(dialog->GetSize().y, 480);
        CloseDialog();
    }
    // Stored per type: a routing address has its own key.
    Open("", false, "<contact id='r1' type='route'><fn>Route</fn></contact>");
    // With a key for each type, resizing the editor of a route leaves the contact's saved size
    // alone.
    EXPECT_EQ(dialog->GetLayoutKey(), "wxdialog-contactgriddialog-route");
    CloseDialog();
    // Without a saved layout the contact's default text applies: 496 wide.
    RemoveLayoutElements(GetWindowLayoutManager().GetLayoutNode("", false), "wxdialog-contactgriddialog-contact");
    Open("c1");
    // The upper bound leaves the content some room beyond the 496 of the default, yet would catch
    // a width left over from the cases above.
    EXPECT_GE(dialog->GetSize().x, 496);
    EXPECT_LE(dialog->GetSize().x, 600);
    // Saving has to make the layout element again, as it was removed before the editor opened.
    dialog->SaveLayout();
    xmlNodePtr stored = GetWindowLayoutManager().GetLayoutNode("wxdialog-contactgriddialog-contact", false);
    ASSERT_NE(stored, nullptr);
    for (const char* name : {"namecolwidth", "valuecolwidth", "contextcolwidth", "splitter", "properties", "grid"})
        EXPECT_FALSE(XmlGetAttrString(stored, name).empty()) << name;
    EXPECT_EQ(XmlGetAttrString(stored, "notes"), "-1,-1");
    // Closed while the layout document and the fake screen, both locals, still exist.
    CloseDialog();
    SetScreenMetrics(previous);
}

// A name in the entry is the title whatever else holds. Without one, the title names the kind of
// entry, with New in front only when the entry is new.
TEST_F(ContactGridDialogTest, TitleNamesTheEntryOrWhatANewOneIs)
{
    struct Case {
        const char* element;
        bool isNew;
        const char* title;
    } cases[] = {
        {"<contact><fn>Ann</fn></contact>", false, "Ann"},
        {"<contact/>", true, "New Contact"},
        {"<contact/>", false, "Contact"},
        {"<contact persona='true'/>", true, "New Persona"},
        {"<contact type='route'/>", true, "New Routing Address"},
        {"<contact type='outboundmailinglist'/>", true, "New Outbound Distribution List"},
    };
    for (const Case& c : cases) {
        Open("", c.isNew, c.element);
        EXPECT_EQ(WxToAnsi(dialog->GetTitle()), c.title) << c.element;
        CloseDialog();
    }
    // An outbound list without a panel of its own cannot be opened in the contact panel.
    ContactPanelMaker outbound = SetContactPanelMaker(CONTACT_TYPE_OUTBOUND_MAILING_LIST, nullptr);
    xmltest::Doc list("<contact type='outboundmailinglist'><fn>L</fn></contact>");
    // With its panel maker taken away, the type has nothing to be shown in, and the call returns
    // its own code for that instead of OK or Cancel. The maker is put back afterwards, as it is
    // shared by the whole program.
    EXPECT_EQ(RunContactGridDialog(nullptr, book, list.Root(), *metadata, false), ContactEditorUnavailable);
    SetContactPanelMaker(CONTACT_TYPE_OUTBOUND_MAILING_LIST, outbound);
}

// Takes the chooser through its whole round, from the stored attribute to the list, the selection
// and the attribute written back, without an editor around it.
TEST_F(ContactGridDialogTest, PersonaChoicesAndWhatSavingWrites)
{
    personas.personas = {{"5", "Work"}, {"6", "Home"}};
    // With 5 stored, Work at entry 1 is selected, and choosing entry 0 removes the attribute. The
    // id 9 is not a mail persona but is found among all of them, so Old is appended as entry 3.
    // The id 42 is found nowhere: entry 0 is selected, which differs from what is stored, so it
    // counts as modified and saving removes the attribute.
    struct Case {
        const char* what;
        const char* stored;  // nullptr: no attribute
        const char* hidden;  // a persona only in the other list
        int choose;          // -1: keep
        std::vector<std::string> entries;
        int selected;
        const char* after;  // nullptr: removed
        bool modified;
    } cases[] = {
        {"none stored", nullptr, nullptr, -1, {"(none)", "Work", "Home"}, 0, nullptr, false},
        {"a listed one", "6", nullptr, -1, {"(none)", "Work", "Home"}, 2, "6", false},
        {"an unlisted one found elsewhere", "9", "9", -1, {"(none)", "Work", "Home", "Old"}, 3, "9", false},
        {"entry 0 chosen", "5", nullptr, 0, {"(none)", "Work", "Home"}, 1, nullptr, true},
        {"an unknown id", "42", nullptr, -1, {"(none)", "Work", "Home"}, 0, nullptr, true},
    };
    // Widens the full list beyond the mail personas. The chooser should take from it only the
    // persona the contact refers to, which is why a second one, Never shown, is put there as well.
    class AllPersonas : public TestPersonas {
    public:
        PersonaInfoList GetAllPersonas() override
        {
            PersonaInfoList list = GetMailPersonas();
            for (const auto& [id, name] : others)
                list.push_back(Ptr<IPersonaInfo>(new TestPersona(id, name)));
            return list;
        }
        std::vector<std::pair<std::string, std::string>> others;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the book that is given its address, so it is destroyed after it.
        AllPersonas all;
        all.personas = personas.personas;
        if (c.hidden)
            all.others = {{c.hidden, "Old"}, {"10", "Never shown"}};
        // The persona manager is handed over on loading, so each case needs a book of its own. It
        // has no contacts; the chooser works on the separate document below.
        ZabMgr local;
        local.Load(testsupport::MakeTempDir("persona-book"), &zones, &all);
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "p");
        // Given the id that the chooser is constructed with, which is how the two come together
        // inside the frame.
        auto* combo = new wxComboBox(frame, ContactGridPanel::ID_PERSONA, wxString(), wxDefaultPosition,
                                     wxDefaultSize, 0, nullptr, wxCB_READONLY);
        xmltest::Doc doc(c.stored ? Format("<contact mempersonauid='%s'><email/></contact>", c.stored)
                                  : std::string("<contact><email/></contact>"));
        // Bound through a child element: the contact is found above it.
        PersonaControl control(frame, ContactGridPanel::ID_PERSONA, local, doc.Root()->children);
        EXPECT_EQ(control.GetContact(), doc.Root());
        control.TransferToWindow();
        std::vector<std::string> entries;
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            entries.push_back(WxToAnsi(combo->GetString(i)));
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(combo->GetSelection(), c.selected);
        if (c.choose >= 0)
            combo->SetSelection(c.choose);
        // Asked before the transfer back, which writes the choice into the contact and so would
        // remove the very difference being checked.
        EXPECT_EQ(control.IsModified(), c.modified);
        control.TransferFromWindow();
        std::string after;
        // The result tells whether the attribute exists at all, so a removed one is not confused
        // with one left empty.
        const bool has = XmlGetAttrStringOpt(doc.Root(), "mempersonauid", after);
        EXPECT_EQ(has, c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(after, c.after);
        }
        frame->Destroy();
        uitest::Pump(5);
    }
}

// Four addresses, of which two are broken, one is written with an upper-case element name and one
// is empty. Only the broken ones are complained about.
TEST_F(ContactGridDialogTest, PanelChecksEveryAddressAndLeavesTheCursorOnTheLast)
{
    Open("", false,
         "<contact id='c9'><fn>Dee</fn><email>&lt;first@example.org</email><EMAIL>ok@example.org</EMAIL><email/>"
         "<email>&lt;broken@example.org</email></contact>");
    OrderedAnswers answers({ID_RESULT_OK, ID_RESULT_OK});
    EXPECT_FALSE(Panel().Validate());
    // The later address is reported first, so the rows are checked from the bottom up and a first
    // error does not end the check. Both answers are used up.
    ASSERT_EQ(answers.asked.size(), 2u) << testing::PrintToString(answers.Texts());
    EXPECT_EQ(answers.asked[0].text,
              "<broken@example.org is not a valid email address.\r\n\r\nYou may want to use the Edit button to help resolve "
              "the problem.\r\nTo run the Email Helper press the Edit button on the contact form.");
    EXPECT_EQ(answers.asked[0].title, "Email Address Error");
    // The cursor rests on the value of the address checked last, which is the topmost broken one,
    // ready to be corrected.
    ContactGrid& grid = *Panel().GetGrid();
    EXPECT_EQ(WxToAnsi(grid.GetCellValue(grid.GetGridCursorRow(), 1)), "<first@example.org");
    EXPECT_EQ(grid.GetGridCursorCol(), 1);
}

TEST_F(ContactGridDialogTest, KeysLeaveTheGridAtItsEndsAndReturnAddsARow)
{
    Open("c1");
    ContactGridPanel& panel = Panel();
    ContactGrid& grid = *panel.GetGrid();
    const int rows = grid.GetNumberRows();
    // The last cell of the last row: Tab has no further cell to go to and leaves for the Add
    // button. From the first cell, going backwards leads to the zone helper button instead.
    grid.SetGridCursor(rows - 1, 2);
    EXPECT_TRUE(panel.HandleKey(WXK_TAB, false));
    // The focus may change only once events are handled. The wait does not fail by itself, so the
    // line after it makes the check.
    uitest::PumpUntil([&] { return wxWindow::FindFocus() == panel.FindWindow("mpbtnAdd"); });
    EXPECT_EQ(wxWindow::FindFocus(), panel.FindWindow("mpbtnAdd"));
    grid.SetGridCursor(0, 0);
    EXPECT_TRUE(panel.HandleKey(WXK_TAB, true));
    uitest::PumpUntil([&] { return wxWindow::FindFocus() == panel.FindWindow("mpbtnZoneHelper"); });
    EXPECT_EQ(wxWindow::FindFocus(), panel.FindWindow("mpbtnZoneHelper"));
    // Return elsewhere is the grid's; on the last row it adds a row and edits its name.
    EXPECT_FALSE(panel.HandleKey(WXK_RETURN, false));
    // The last row is the one place where Return is taken by the panel.
    grid.SetGridCursor(rows - 1, 1);
    EXPECT_TRUE(panel.HandleKey(WXK_NUMPAD_ENTER, false));
    EXPECT_EQ(grid.GetNumberRows(), rows + 1);
    // Rows count from 0, so the old number of rows is the index of the one just added.
    EXPECT_EQ(grid.GetGridCursorRow(), rows);
    EXPECT_EQ(grid.GetGridCursorCol(), 0);
    EXPECT_TRUE(panel.IsEditorShown());
}

// Empties the grid through the panel's own command and stores the result, to show that removed
// rows are also removed from the book.
TEST_F(ContactGridDialogTest, DeletingEveryRowStoresAContactWithoutProperties)
{
    Open("c1");
    ContactGrid& grid = *Panel().GetGrid();
    while (grid.GetNumberRows() > 0) {
        // The cursor is set before each deletion, because DeleteRow is given no row. Every
        // deletion moves the next row up to 0, so the loop ends when none is left.
        grid.SetGridCursor(0, 0);
        Panel().DeleteRow();
    }
    Ok();
    xmlNodePtr stored = Contact("c1");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(XmlFindChild(stored, "email"), nullptr);
    // The name has a field of its own outside the grid, so deleting all the rows does not touch
    // it.
    EXPECT_EQ(XmlGetChildText(stored, "fn"), "Ann Lee");
}

TEST_F(ContactGridDialogTest, TheSeamRunsTheEditorOverACopyAndStoresOnlyOnOk)
{
    // From here on RunContactEditor leads to the real dialog; the former runner is restored at the
    // end.
    ContactEditorRunner previous = SetContactEditorRunner(&RunContactGridDialog);
    const std::string before = xmltest::ReadFile(book.GetFileName());
    // Cancel goes first: the file can be compared with its first state only as long as nothing has
    // been stored.
    for (int answer : {int(ID_RESULT_CANCEL), int(ID_RESULT_OK)}) {
        SCOPED_TRACE(answer);
        OrderedAnswers answers;
        // Takes the place of the modal loop: it receives the running editor as the request's
        // parent, works its controls, and returns the editor's code as the loop would.
        answers.modal = [&](const MessageBoxRequest& request) {
            auto* editor = dynamic_cast<ContactGridDialog*>(request.parent);
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return int(ID_RESULT_CANCEL);
            auto* name = dynamic_cast<wxTextCtrl*>(editor->GetContactPanel()->FindWindow("mptxtName"));
            // Only the text is set, without marking it dirty; OK is expected to store it all the
            // same.
            name->SetValue("Ann Runner");
            if (answer == ID_RESULT_OK) {
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                editor->OnOK(ok);
            } else {
                editor->CloseWithoutSaving();
            }
            return editor->GetReturnCode();
        };
        // Detached like the elements given to Open, but the seam edits a copy of it, so this one
        // stays with the caller, who frees it.
        xmlNodePtr copy = XmlCloneNode(Contact("c1"));
        EXPECT_EQ(RunContactEditor(nullptr, book, copy, *metadata), answer);
        // The caller's copy is its own: untouched.
        EXPECT_EQ(XmlGetChildText(copy, "fn"), "Ann Lee");
        xmlFreeNode(copy);
        if (answer == ID_RESULT_CANCEL) {
            EXPECT_EQ(xmltest::ReadFile(book.GetFileName()), before);
        }
        else
            EXPECT_EQ(StoredName("c1"), "Ann Runner");
    }
    // A new contact is added on OK.
    OrderedAnswers answers;
    // Accepts the contact just as it was handed in. Being new and having text, it is added without
    // a question.
    answers.modal = [&](const MessageBoxRequest& request) {
        auto* editor = dynamic_cast<ContactGridDialog*>(request.parent);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        editor->OnOK(ok);
        return editor->GetReturnCode();
    };
    xmltest::Doc fresh("<contact><fn>Eve</fn><email>eve@example.org</email></contact>");
    EXPECT_EQ(RunContactEditor(nullptr, book, fresh.Root(), *metadata, true), int(ID_RESULT_OK));
    // The round with OK only updated c1, so the new contact makes 3 + 1 = 4.
    EXPECT_EQ(ContactCount(), 4u);
    SetContactEditorRunner(previous);
}

// Checks the tab order and takes the picture with c1, so that the name and the grid have something
// to show.
TEST_F(ContactGridDialogTest, Screenshot)
{
    Open("c1");
    uitest::ExpectTabFollowsReading(dialog, "DLG_CONTACT_OK_CANCEL_HELP");
    uitest::Screenshot(dialog, "DLG_CONTACT_OK_CANCEL_HELP");
}
