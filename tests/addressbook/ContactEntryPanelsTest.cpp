// The contact editor's panels of an inbound mailing list and of a routing address,
// in the editor under Xvfb over a book of their own: the elements a panel makes, the
// first address only, what counts as a change, the e-mail helper's way back, the
// folder question on storing, and the routing address turned into a contact.
#include "addressbook/store/ContactMetaData.h"
#include "addressbook/store/ZContact.h"
#include "addressbook/windows/ContactEntryPanels.h"
#include "addressbook/windows/ContactGridDialog.h"
#include "addressbook/windows/ContactGridPanel.h"
#include "addressbook/windows/EmailHelperDialog.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "tests/addressbook/ContactEditorFixture.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

using namespace bookwindows;

namespace {

// Each entry is there for a case: l1 has a second address that must survive an edit of the first,
// l2 has neither address nor notes so the panel has to make both, and r1 turns junkdetect off
// explicitly. There is no white space between the elements, so an element's next sibling is the
// next element.
const char kEntryBook[] =
    "<contact id='l1' type='inboundmailinglist'><fn>List</fn><email>list@example.org</email>"
    "<email>second@example.org</email></contact>"
    "<contact id='l2' type='inboundmailinglist'><fn>Bare</fn></contact>"
    "<contact id='r1' type='route' junkdetect='false'><fn>Route</fn><email>route@example.org</email>"
    "<notes>kept</notes></contact>";

// Works on the dialog that OpenOver leaves in the fixture. OK only hides that dialog; the pointer
// stays good until CloseDialog, which is why the tests may still ask IsShown after Ok.
class ContactEntryPanelsTest : public ContactEditorFixture {
protected:
    // A single persona makes the chooser's length predictable: the entry for none plus Work gives
    // 2.
    void SetUp() override { StartBook(kEntryBook, {{"5", "Work"}}); }
    ContactGridDialog& Open(const std::string& id) { return OpenOver(Contact(id), false); }
    // Holds only while the editor shows a mailing list or a route. Once a route has been
    // converted, the panel is reached through GetContactPanel.
    SingleAddressPanel& Panel() { return *dynamic_cast<SingleAddressPanel*>(dialog->GetPanel()); }
    template <class T>
    T& Control(const char* name)
    {
        // The lookup goes by window name, and a failure is reported with that name. ASSERT_NE
        // cannot be used here, since it returns without a value and this function must return a
        // reference.
        T* control = dynamic_cast<T*>(Panel().FindWindow(name));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    wxTextCtrl& Text(const char* name) { return Control<wxTextCtrl>(name); }
    void Type(const char* name, const std::string& text)
    {
        // SetValue clears the control's modified flag, so MarkDirty has to follow it; the other
        // way round, the text would not count as typed by the user.
        Text(name).SetValue(AnsiToWx(text));
        Text(name).MarkDirty();
    }
    int CountChildren(xmlNodePtr node, const char* name)
    {
        int count = 0;
        // A null node counts as 0. The type test keeps text nodes out, and each match adds 1
        // through the bool.
        for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
            count += child->type == XML_ELEMENT_NODE && XmlNameIs(child->name, name);
        return count;
    }
};

} // namespace

// Opens one entry of each type in turn; the second Open closes the first editor by way of
// OpenOver.
TEST_F(ContactEntryPanelsTest, EachTypeGetsItsPanelAndTheElementsItEdits)
{
    Open("l2");
    ASSERT_NE(dynamic_cast<InMailingListPanel*>(dialog->GetPanel()), nullptr);
    EXPECT_EQ(dialog->GetHelpId(), int(ContactGridDialog::HELP_INBOUND));
    EXPECT_EQ(dialog->GetLayoutKey(), "wxdialog-contactgriddialog-inboundmailinglist");
    // A list without an address gets an empty one (and notes) to bind to.
    xmlNodePtr edited = dialog->GetElement();
    EXPECT_EQ(CountChildren(edited, "email"), 1);
    EXPECT_EQ(CountChildren(edited, "notes"), 1);
    EXPECT_EQ(Control<wxComboBox>("9115").GetCount(), 2u);  // none, Work
    // The address and notes elements added for binding must not look like an edit, or closing an
    // untouched list would ask about saving.
    EXPECT_FALSE(Panel().IsModified());

    Open("r1");
    ASSERT_NE(dynamic_cast<RoutePanel*>(dialog->GetPanel()), nullptr);
    EXPECT_EQ(dialog->GetHelpId(), int(ContactGridDialog::HELP_ROUTE));
    EXPECT_EQ(Panel().FindWindow(InMailingListPanel::ID_PERSONA), nullptr);
    EXPECT_EQ(WxToAnsi(Text("mptxtNotes").GetValue()), "kept");
    EXPECT_FALSE(Control<wxCheckBox>("mpchkJunkDetect").GetValue());
}

// Stores over l1, which has two addresses, to show that the second is neither shown nor dropped
// nor moved.
TEST_F(ContactEntryPanelsTest, OnlyTheFirstAddressIsShownAndStored)
{
    Open("l1");
    EXPECT_EQ(WxToAnsi(Text("mptxtEmail").GetValue()), "list@example.org");
    Type("mptxtEmail", "changed@example.org");
    Ok();
    EXPECT_FALSE(dialog->IsShown());
    xmlNodePtr stored = Contact("l1");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(XmlChildValue(stored, "email"), "changed@example.org");
    EXPECT_EQ(CountChildren(stored, "email"), 2);
    // XmlFindChild returns the first address, so its next sibling has to be the old second one,
    // still in its place.
    EXPECT_EQ(XmlGetNodeValue(XmlFindChild(stored, "email")->next), "second@example.org");
}

// Flips one box per case and leaves everything else alone, so a panel that watched only one of the
// two switches would fail on the other.
TEST_F(ContactEntryPanelsTest, EitherSwitchAloneIsAChange)
{
    const struct {
        const char* id;
        const char* box;
        const char* attribute;
    } cases[] = {
        {"l1", "mpchkJunkDetect", "junkdetect"},
        {"l1", "mpchkImageDownload", "imagedownload"},
        {"r1", "mpchkJunkDetect", "junkdetect"},
        {"r1", "mpchkImageDownload", "imagedownload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.box);
        // The editor goes before the book it refers to is loaded again; Open would close it too,
        // but only after LoadBook. The fresh load undoes what the previous case stored.
        CloseDialog();
        LoadBook(kEntryBook);
        Open(c.id);
        ASSERT_FALSE(Panel().IsModified());
        wxCheckBox& box = Control<wxCheckBox>(c.box);
        const bool was = box.GetValue();
        box.SetValue(!was);
        // Setting a check box from code sends no event, so the click is delivered by hand with the
        // box as its source and the new state as its value.
        wxCommandEvent click(wxEVT_CHECKBOX, box.GetId());
        click.SetEventObject(&box);
        click.SetInt(!was);
        box.GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(Panel().IsModified());
        EXPECT_EQ(dialog->GetChangeState(), ContactGridDialog::ASK);
        Ok();
        // Starts from the old value, so that a read which leaves the variable alone fails the
        // comparison below instead of passing by chance.
        bool stored = was;
        EXPECT_TRUE(XmlGetAttrBool(Contact(c.id), c.attribute, stored));
        EXPECT_EQ(stored, !was);
    }
}

// Runs the helper twice over the same editor, first cancelled and then accepted. The name typed
// before the first run must outlast both, since opening the helper may not reset the panel's other
// fields.
TEST_F(ContactEntryPanelsTest, EmailHelperOkShowsTheNewAddressAndCancelPutsTheElementBack)
{
    Open("l1");
    auto* panel = dynamic_cast<InMailingListPanel*>(dialog->GetPanel());
    ASSERT_NE(panel, nullptr);
    xmlNodePtr email = XmlFindChild(dialog->GetElement(), "email");
    const std::string before = xmltest::Dump(email);

    OrderedAnswers answers;
    int runs = 0;
    // The script replaces the helper's modal run, so it fills the controls itself. Here it changes
    // both the address and the custom field and then cancels, which gives the panel something to
    // undo.
    answers.modal = [&](const MessageBoxRequest& request) {
        ++runs;
        auto* helper = dynamic_cast<EmailHelperDialog*>(request.parent);
        EXPECT_NE(helper, nullptr);
        if (!helper)
            return int(ID_RESULT_CANCEL);
        helper->TransferDataToWindow();
        helper->GetAddressCtrl()->SetValue(AnsiToWx("example.net"));
        helper->GetCustomCtrl()->SetValue(AnsiToWx("All of them"));
        return int(ID_RESULT_CANCEL);
    };
    Type("mptxtName", "Typed first");
    panel->OnEmailHelper();
    EXPECT_EQ(runs, 1);
    // Fetched again, so the comparison is with the element now in the contact and does not rely on
    // the earlier pointer. The dump compares attributes as well as the text.
    email = XmlFindChild(dialog->GetElement(), "email");
    EXPECT_EQ(xmltest::Dump(email), before);
    EXPECT_EQ(WxToAnsi(Text("mptxtEmail").GetValue()), "list@example.org");
    EXPECT_EQ(WxToAnsi(Text("mptxtName").GetValue()), "Typed first");

    answers.modal = [&](const MessageBoxRequest& request) {
        auto* helper = dynamic_cast<EmailHelperDialog*>(request.parent);
        if (!helper)
            return int(ID_RESULT_CANCEL);
        helper->TransferDataToWindow();
        helper->GetAddressCtrl()->SetValue(AnsiToWx("new.list@example.org"));
        // Nobody else reads the controls in a scripted run, so the new address must be carried
        // into the element before OK is returned.
        helper->TransferDataFromWindow();
        return int(ID_RESULT_OK);
    };
    panel->OnEmailHelper();
    EXPECT_EQ(WxToAnsi(Text("mptxtEmail").GetValue()), "new.list@example.org");
    EXPECT_TRUE(Panel().IsModified());
    Ok();
    EXPECT_EQ(XmlChildValue(Contact("l1"), "email"), "new.list@example.org");
    EXPECT_EQ(XmlChildValue(Contact("l1"), "fn"), "Typed first");
}

// Presses OK twice on the same editor. The first answer is Cancel; the folder is still unknown
// afterwards, so the second OK has to ask again.
TEST_F(ContactEntryPanelsTest, AnUnknownFolderIsAskedAboutOnceAndCancelKeepsTheEditorOpen)
{
    Open("r1");
    Type("9114", "Lists");
    Type("mptxtName", "Route renamed");
    // Cancel: nothing stored in the book, the editor stays, the panel's values are in
    // the edited element already.
    {
        OrderedAnswers answers({ID_RESULT_CANCEL});
        Ok();
        EXPECT_EQ(answers.Texts(), std::vector<std::string>{CreateQuestion("Lists")});
        EXPECT_TRUE(dialog->IsShown());
        EXPECT_EQ(XmlChildValue(Contact("r1"), "fn"), "Route");
        EXPECT_EQ(XmlChildValue(dialog->GetElement(), "fn"), "Route renamed");
    }
    // Yes: the folder is made and the routing address files into it.
    zones.newFolders = {"Lists"};
    // The first answers object has left its block and put the old hook back, so this one starts
    // with its own list. On Yes, FolderZones takes Lists from newFolders and makes it under its
    // first id, 00000040, which FormatContactFolders turns back into the name.
    OrderedAnswers answers({ID_RESULT_YES});
    Ok();
    EXPECT_EQ(answers.asked.size(), 1u);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(XmlChildValue(Contact("r1"), "fn"), "Route renamed");
    EXPECT_EQ(FormatContactFolders(book.GetZoneMgr(), Contact("r1"), false), "Lists");
}

// The button belongs to the panel that is to be replaced, so the element changes during the click
// while the panel is exchanged later, from the event loop.
TEST_F(ContactEntryPanelsTest, ConvertingARouteStoresItsValuesAndReplacesThePanelAfterTheClick)
{
    Open("r1");
    Type("9114", "Elsewhere");
    Type("mptxtName", "Now a contact");
    wxWindow* before = dialog->GetPanel();
    {
        // The folder is not made: the conversion goes on all the same.
        OrderedAnswers answers({ID_RESULT_NO});
        wxWindow* button = Panel().FindWindow(RoutePanel::ID_TO_CONTACT);
        ASSERT_NE(button, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, RoutePanel::ID_TO_CONTACT);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(answers.Texts(), std::vector<std::string>{CreateQuestion("Elsewhere")});
        // Still the same panel while the click is handled.
        EXPECT_EQ(dialog->GetPanel(), before);
        // The type attribute is already gone at this point, although the route's panel is still
        // the one in the dialog.
        EXPECT_FALSE(XmlHasAttrNamed(dialog->GetElement(), "type"));
    }
    // Pumping events lets the postponed exchange happen; GetContactPanel gives null until the
    // contact panel is in place.
    ASSERT_TRUE(uitest::PumpUntil([&] { return dialog->GetContactPanel() != nullptr; }));
    EXPECT_EQ(dialog->GetTypeCode(), 0);
    EXPECT_EQ(dialog->GetHelpId(), int(ContactGridDialog::HELP_CONTACT));
    EXPECT_EQ(dialog->GetLayoutKey(), "wxdialog-contactgriddialog-contact");
    auto* name = dynamic_cast<wxTextCtrl*>(dialog->GetContactPanel()->FindWindow("mptxtName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(WxToAnsi(name->GetValue()), "Now a contact");
    Ok();
    xmlNodePtr stored = Contact("r1");
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(XmlHasAttrNamed(stored, "type"));
    EXPECT_EQ(XmlChildValue(stored, "fn"), "Now a contact");
    // The address was not touched, so it must come through the change of panel as well as the
    // store.
    EXPECT_EQ(XmlChildValue(stored, "email"), "route@example.org");
}

// Checks the tab order of both panels and takes a picture of each, l1 for the mailing list and r1
// for the route.
TEST_F(ContactEntryPanelsTest, Screenshot)
{
    Open("l1");
    uitest::ExpectTabFollowsReading(dialog, "PNL_IN_MAILING_LIST");
    uitest::Screenshot(dialog, "PNL_IN_MAILING_LIST");
    Open("r1");
    uitest::ExpectTabFollowsReading(dialog, "PNL_ROUTE");
    uitest::Screenshot(dialog, "PNL_ROUTE");
}
