// The address-book window: what it shows when it opens, its toolbar's help texts, the
// text a message to the selection gets (through the composition's hook), the reload
// when another program rewrote the book, and the search command with the focus in the
// search box.
#include "addressbook/windows/AutoCompleteTestDialog.h"
#include "addressbook/windows/ContactGridDialog.h"
#include "addressbook/windows/PersonasDialog.h"
#include "addressbook/windows/PickAddressPanel.h"
#include "addressbook/windows/SelectAddressListCtrl.h"
#include "addressbook/windows/SelectAddressDialog.h"
#include "addressbook/windows/TheFrame.h"
#include "addressbook/windows/ZabContactListCtrl.h"
#include "articles/views/ProgramUndoList.h"
#include "base/ModalHook.h"
#include "content/MsgFields.h"
#include "dialogs/CheckListCtrl.h"
#include "dialogs/xmllist/ContactBrowser.h"
#include "dialogs/xmllist/XPathAddEditDeleteDialog.h"
#include "ui/resources/ControlPanel.h"
#include "settings/AddressBookServices.h"
#include "settings/Params.h"
#include "settings/XmlDoc.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/lists/ListBrowser.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

using namespace bookwindows;

namespace {

// What the composition's hook received last. The call count tells "never called" from "called with
// an empty text", which field and text alone would leave open; assigning a fresh ComposedText()
// resets it between steps.
struct ComposedText {
    int field = -1;
    std::string text;
    int calls = 0;
};

// Gives a test a loaded book, published as the current one, and a hook that catches composed
// messages instead of opening anything. The window is not opened here, so a test can still change
// the book's nodes before it calls Open(). Whatever SetUp replaces globally, TearDown puts back.
class TheFrameTest : public BookFixture {
protected:
    void SetUp() override
    {
        LoadBook(Contacts());
        // The setter returns the former book, which TearDown hands back. The pointer given here is
        // to a member of this fixture and must not stay registered after the test.
        m_previousBook = SetZabMgr(&book);
        // The lambda captures this, so it may not outlive the fixture either; TearDown puts the
        // former hook back for that reason.
        m_previousHook = SetComposeToContactsHook([this](int field, const std::string& text) {
            composed.field = field;
            composed.text = text;
            ++composed.calls;
            return true;
        });
        // The tests below overwrite these switches through the global settings, so the values
        // found here are kept and written back afterwards. A test that changes a further switch
        // needs it added both here and in TearDown.
        m_expand = GetParamBool(PRM_Address_Expand);
        m_hide = GetParamBool(PRM_AddressBook_HideReloadNotice);
        m_auto = GetParamBool(PRM_AddressBook_AutoReload);
        m_confirmDelete = GetParamBool(PRM_Confirm_DeleteAddress);
    }
    void TearDown() override
    {
        // The window goes first, while its book is still registered and the hook still set; the
        // pump lets pending events finish. A test that has closed the window itself must set frame
        // to null, or this would destroy it a second time.
        if (frame) {
            frame->DestroyWindow();
            uitest::Pump(10);
        }
        SetParamBool(PRM_Address_Expand, m_expand);
        SetParamBool(PRM_AddressBook_HideReloadNotice, m_hide);
        SetParamBool(PRM_AddressBook_AutoReload, m_auto);
        SetParamBool(PRM_Confirm_DeleteAddress, m_confirmDelete);
        SetComposeToContactsHook(m_previousHook);
        SetZabMgr(m_previousBook);
    }
    // Eleven entries, and the tests count on that number: 11 rows at opening, 12 after an
    // addition. They cover a name with a comma, no name, an address with a context, two addresses,
    // a routing entry, lists with and without field text, and two contacts called Twin that make
    // the member of the last list ambiguous. A new entry here means new expected counts below.
    static std::string Contacts()
    {
        return "<contact id='ann'><fn>Ann Annette</fn><email>ann@example.org</email></contact>"
               "<contact id='bob'><fn>Bob O'Brien, Jr.</fn><email>bob@example.org</email></contact>"
               "<contact id='nameless'><email formattype='2'>anon@example.org</email></contact>"
               "<contact id='ctx'><fn>Carol</fn><email context='Work'>carol@work.example</email></contact>"
               "<contact id='two'><fn>Dan Two</fn><email>dan@one.example</email><email>dan@two.example</email>"
               "</contact>"
               "<contact id='dom' type='route'><fn>Domains</fn><email>lists.example.org</email></contact>"
               "<contact id='plainlist' type='outboundmailinglist'><fn>Plain list</fn>"
               "<outboundaddresslist>Ann Annette, bob@example.org</outboundaddresslist></contact>"
               "<contact id='shown' type='outboundmailinglist'><fn>Shown list</fn>"
               "<fieldtext usefieldtext='true'>Friends of the house</fieldtext>"
               "<outboundaddresslist>Ann Annette\nbob@example.org</outboundaddresslist></contact>"
               "<contact id='twin1'><fn>Twin</fn><email>t1@example.org</email></contact>"
               "<contact id='twin2'><fn>Twin</fn><email>t2@example.org</email></contact>"
               "<contact id='amb' type='outboundmailinglist'><fn>Ambiguous list</fn>"
               "<fieldtext usefieldtext='false'></fieldtext>"
               "<outboundaddresslist>Twin</outboundaddresslist></contact>";
    }
    // Created with new and ended through its own DestroyWindow or Close, not with delete. The pump
    // lets the show and layout events run before a test looks at sizes or rows.
    void Open()
    {
        frame = new TheFrame(book, nullptr, wxID_ANY, "Pelbo", wxPoint(100, 100), wxSize(800, 600),
                             wxDEFAULT_FRAME_STYLE);
        frame->Show();
        uitest::Pump(20);
    }
    // Replaces the former selection with the rows of these ids. The assertions are fatal for this
    // helper alone: a missing id ends Select, while the calling test runs on with what was
    // selected so far.
    void Select(std::initializer_list<const char*> ids)
    {
        ZabContactListCtrl* list = frame->GetContactList();
        ASSERT_NE(list, nullptr);
        list->ClearSelection();
        for (const char* id : ids) {
            const long row = list->FindRowById(id);
            ASSERT_GE(row, 0) << id;
            list->SetRowSelected(row, true);
        }
    }
    // Asks the window directly, as the toolkit does before it draws a menu item or tool, and reads
    // the handler's verdict from the event. No idle time is needed. The handler's side effects
    // happen too, which the undo test uses to refresh its item's label.
    bool Enabled(int id)
    {
        wxUpdateUIEvent event(id);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }

    // Null until Open(), and to be set to null again by a test that lets the window close.
    TheFrame* frame = nullptr;
    ComposedText composed;

private:
    // The state found by SetUp. The initial values of the switches don't matter, since SetUp
    // assigns them before a test body runs.
    ZabMgrInterface* m_previousBook = nullptr;
    ComposeToContactsHook m_previousHook;
    bool m_expand = false, m_hide = true, m_auto = true, m_confirmDelete = true;
};

TEST_F(TheFrameTest, OpensTitledWithSixMenusTheToolbarAndTheWholeBook)
{
    Open();
    // The constructor got "Pelbo" alone; the window adds the rest itself.
    EXPECT_EQ(WxToAnsi(frame->GetTitle()), "Pelbo Address Book");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        titles.push_back(WxToAnsi(bar->GetMenuLabel(i)));
    // GetMenuLabel keeps the ampersands of the access keys, so a changed access key fails here as
    // well as a changed title or order.
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Action", "&Tools", "&Window", "&Help"}));
    // The numbers of these two name spelling languages too: their help is their own.
    EXPECT_EQ(WxToAnsi(bar->FindItem(CM_ZABASSIGNFOLDER)->GetHelp()), "Assign the selected entries to a folder");
    EXPECT_NE(WxToAnsi(bar->FindItem(CM_ZABCHECKRELOAD)->GetHelp()).find("another program"), std::string::npos);

    wxToolBar* tools = frame->GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetId(), TheFrame::kToolBarId);
    // Separators count as tools here: the table checked in the next test has 16 entries, of which
    // 11 carry a tool id.
    EXPECT_EQ(tools->GetToolsCount(), 16u);
    EXPECT_EQ(WxToAnsi(tools->GetToolShortHelp(CM_ZABCOMPOSETO)), "New Message To");
    EXPECT_EQ(WxToAnsi(tools->GetToolLongHelp(CM_ZABCOMPOSETO)), "Start a new message To the selected entries");
    EXPECT_EQ(WxToAnsi(tools->GetToolShortHelp(CM_HELPCONTENTS)), "Help contents");

    ZabContactListCtrl* list = frame->GetContactList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 11);
    // No saved layout: the window's own size and the first column widths.
    EXPECT_EQ(frame->GetSize(), wxSize(800, 600));
    const int widths[] = {28, 155, 101, 254, 254};
    // The last column stretches over the rest of the list.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(list->GetColumnWidth(column), widths[column]) << column;
    EXPECT_GE(list->GetColumnWidth(4), widths[4]);
}

// Needs neither book nor window, hence a plain TEST. The split is at the first line break: the
// part before it is the status text, the rest the tooltip, so "Two\nlines\nmore" gives "Two" and
// "lines\nmore". Without a break both get the whole text. An empty help leaves the tooltip empty
// and puts the fallback in the status text.
TEST(TheFrameToolHelpTest, HelpTextsSplitIntoStatusAndTooltip)
{
    struct Case {
        const char* help;
        const char* fallback;
        const char* status;
        const char* tooltip;
    };
    const Case cases[] = {
        {"Long text\nShort", "", "Long text", "Short"},
        {"Both ways", "unused", "Both ways", "Both ways"},
        {"", "The fallback", "The fallback", ""},
        {"Two\nlines\nmore", "", "Two", "lines\nmore"},
    };
    for (const Case& c : cases) {
        std::string status, tooltip;
        SplitToolHelp(c.help, c.fallback, status, tooltip);
        EXPECT_EQ(status, c.status) << c.help;
        EXPECT_EQ(tooltip, c.tooltip) << c.help;
    }
    size_t count = 0;
    const AddressBookToolEntry* table = AddressBookToolTable(count);
    ASSERT_EQ(count, 16u);
    // Entries with an id other than -1 must use the images 0, 1, 2 and so on in table order,
    // without gap or repeat. A tool put in the middle of the table therefore needs its image at
    // the same place and shifts the numbers after it.
    int images = 0;
    for (size_t i = 0; i < count; ++i)
        if (table[i].toolId != -1) {
            EXPECT_EQ(table[i].image, images++);
        }
    EXPECT_EQ(images, 11);
}

// One selection with the expansion switch, the replies to the questions it raises, and the
// outcome. Where composedCalls is 0, text is empty because the hook must not have run at all.
struct ComposeCase {
    const char* name;
    std::vector<const char*> ids;
    bool expand;
    std::vector<int> answers;  // the questions' answers, in order
    int composedCalls;
    const char* text;
};

// Runs the cases in one window, so selection, switch and recorded text are set anew for each.
TEST_F(TheFrameTest, ComposeToSelectionGivesEachEntrysText)
{
    // The comma in Bob's name forces the quotes, since a comma also separates the entries. Carol's
    // address has the context Work, so her short form is Carol/Work. With {"shown", "ann"} Ann
    // still comes first: the order of the ids here does not decide the order of the text. Cancel,
    // or a list member that fits two contacts, drops the whole message, including the Ann that was
    // fine by herself.
    const ComposeCase cases[] = {
        {"three names, quoted where needed", {"ann", "bob", "ctx"}, false, {}, 1,
         "Ann Annette, \"Bob O'Brien, Jr.\", Carol/Work"},
        // A header form is an address already: quoting it would break it.
        {"a contact without a name", {"nameless"}, false, {}, 1, "anon@example.org"},
        {"expanded addresses", {"ann", "ctx"}, true, {}, 1,
         "Ann Annette <ann@example.org>, Carol <carol@work.example>"},
        {"domains only give nothing", {"dom"}, false, {}, 0, ""},
        {"a list without field text keeps its name", {"plainlist"}, true, {}, 1, "Plain list"},
        {"a list by name without expansion", {"shown"}, false, {}, 1, "Shown list"},
        {"field text, Yes: its members", {"shown"}, true, {ID_RESULT_YES}, 1,
         "Ann Annette <ann@example.org>, bob@example.org"},
        {"field text, No: its name", {"shown", "ann"}, true, {ID_RESULT_NO}, 1,
         "Ann Annette <ann@example.org>, Shown list"},
        {"field text, Cancel: nothing", {"ann", "shown"}, true, {ID_RESULT_CANCEL}, 0, ""},
        {"an ambiguous member: nothing", {"ann", "amb"}, true, {ID_RESULT_OK}, 0, ""},
    };
    Open();
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook writes only when it is called, so without this a case that expects no call
        // would still see the text of the case before.
        composed = ComposedText();
        SetParamBool(PRM_Address_Expand, c.expand);
        ZabContactListCtrl* list = frame->GetContactList();
        list->ClearSelection();
        for (const char* id : c.ids)
            list->SetRowSelected(list->FindRowById(id), true);
        // Lives for one pass of the loop, so the replies of one case can't serve the next.
        OrderedAnswers answers(c.answers);
        frame->ComposeToSelection(MsgField::Cc);
        EXPECT_EQ(composed.calls, c.composedCalls);
        EXPECT_EQ(composed.text, c.text);
        // Without a call the field is still -1, so there is nothing to compare.
        if (c.composedCalls) {
            EXPECT_EQ(composed.field, MsgField::Cc);
        }
        // Fails on a missing question as well as on an extra one. The list without field text, for
        // example, has no prepared answer and so must not ask even with expansion on.
        EXPECT_EQ(answers.asked.size(), c.answers.size());
        if (!c.answers.empty()) {
            EXPECT_EQ(answers.asked.back().title, "Pelbo Address Book");
        }
    }
}

// Dan has two addresses without a context, so nothing in the book says which one is meant, and a
// dialog asks. Ann, with a single address, goes through without one.
TEST_F(TheFrameTest, TheAddressesOfAContactWithSeveralAreChosenInTheDialog)
{
    Open();
    Select({"ann", "two"});
    OrderedAnswers answers;
    int runs = 0;
    // OK with the first address unticked.
    answers.modal = [&](const MessageBoxRequest& request) {
        ++runs;
        EXPECT_EQ(request.dialogName, "DLG_OK_CANCEL_HELP");
        // The request's parent need not lie inside the dialog, so the top-level windows are
        // searched as well, and a match there takes precedence.
        auto* dialog = dynamic_cast<SelectAddressDialog*>(request.parent ? wxGetTopLevelParent(request.parent) : nullptr);
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* found = dynamic_cast<SelectAddressDialog*>(window))
                dialog = found;
        // ASSERT_NE can't be used in a lambda that returns a value, so a missing dialog is
        // reported here and then left with Cancel before the pointer is used.
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(ID_RESULT_CANCEL);
        EXPECT_EQ(WxToAnsi(dialog->GetTitle()), "Choose Email Addresses");
        CheckListCtrl* list = dialog->GetPanel()->GetList();
        EXPECT_EQ(list->GetItemCount(), 2);
        // Both addresses start ticked, so a plain OK would take the two of them.
        EXPECT_EQ(list->CountChecked(), 2);
        EXPECT_EQ(dialog->GetPanel()->GetCheckedAddresses(), "Dan Two <dan@one.example>, Dan Two <dan@two.example>");
        list->SetChecked(0, false);
        return int(ID_RESULT_OK);
    };
    frame->ComposeToSelection(MsgField::To);
    // One dialog for the two selected entries. Dan's chosen address is spelled out although Ann
    // appears by her bare name, since "Dan Two" would not tell which address was picked.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(composed.field, MsgField::To);
    EXPECT_EQ(composed.text, "Ann Annette, Dan Two <dan@two.example>");

    // Cancel leaves the contact out and goes on.
    answers.modal = [&](const MessageBoxRequest&) { return int(ID_RESULT_CANCEL); };
    // Cleared so that the text checked next can only come from the second message.
    composed = ComposedText();
    frame->ComposeToSelection(MsgField::Bcc);
    EXPECT_EQ(composed.text, "Ann Annette");
}

// A routing entry holds a domain, not an address one can write to. Alone it leaves the commands
// disabled; beside a contact it doesn't block them and is left out of the text, so "dom" with
// "ann" gives "Ann Annette".
TEST_F(TheFrameTest, ComposeCommandsNeedASendableSelection)
{
    Open();
    Select({"dom"});
    EXPECT_FALSE(Enabled(CM_ZABCOMPOSETO));
    Select({"dom", "ann"});
    EXPECT_TRUE(Enabled(CM_ZABCOMPOSETO));
    EXPECT_TRUE(Enabled(CM_ZABCOMPOSEBCC));
    wxCommandEvent command(wxEVT_MENU, CM_ZABCOMPOSEBCC);
    frame->ProcessWindowEvent(command);
    EXPECT_EQ(composed.field, MsgField::Bcc);
    EXPECT_EQ(composed.text, "Ann Annette");
}

TEST_F(TheFrameTest, SearchCommandWithTheFocusInTheSearchBoxKeepsItsText)
{
    Open();
    wxTextCtrl* search = frame->GetSearchBox();
    // ChangeValue sends no text event, unlike SetValue, so the list is not filtered by this step.
    search->ChangeValue("Ann");
    search->SetFocus();
    uitest::Pump(10);
    // The menu's command reaches the focused box first, where it would clear it.
    wxCommandEvent command(wxEVT_MENU, CM_ZABFINDFOCUS);
    command.SetEventObject(search);
    // Sent to the box and not to the frame, to take the way of a menu command while the box has
    // the focus.
    search->ProcessWindowEvent(command);
    EXPECT_EQ(WxToAnsi(search->GetValue()), "Ann");
    // Also sent to the box, yet it must select the rows of the list: the command climbs from the
    // box to the window.
    wxCommandEvent selectAll(wxEVT_MENU, CM_ZABSELECTALL);
    search->ProcessWindowEvent(selectAll);
    EXPECT_EQ(frame->GetContactList()->GetSelectedCount(), frame->GetContactList()->GetItemCount());
}

// Records the window's notices.
struct ClosingNotices : Subscriber<AddressBookWindow> {
    void Notify(AddressBookWindow*, int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// Closes the window twice over the same changed editor: first with Cancel, which must leave
// everything as it was, then with No, which drops the change. The book itself must stay untouched
// both times.
TEST_F(TheFrameTest, AnEditorWithChangesThatRefusesKeepsTheWindowOpen)
{
    Open();
    ClosingNotices notices;
    frame->Subscribe(&notices);
    Select({"ann"});
    wxCommandEvent edit(wxEVT_MENU, CM_ZABEDITCONTACT);
    frame->ProcessWindowEvent(edit);
    ZabContactListCtrl* list = frame->GetContactList();
    ASSERT_EQ(list->GetEditorCount(), 1);
    ContactGridDialog* editor = list->GetEditors().front();
    auto* name = dynamic_cast<wxTextCtrl*>(editor->FindWindow("mptxtName"));
    ASSERT_NE(name, nullptr);
    name->SetValue("Ann Changed");
    // SetValue marks the control as unmodified, so the flag is set by hand to stand for typing;
    // the count of modified editors below depends on it.
    name->MarkDirty();
    uitest::Pump(5);
    EXPECT_EQ(frame->CountModifiedEditors(), 1);
    // The window's entry for the editor.
    EXPECT_NE(frame->GetMenuBar()->FindItem(ZabContactListCtrl::ID_EDITOR_WINDOW_FIRST), nullptr);

    {
        OrderedAnswers answers({ID_RESULT_CANCEL});
        // Close() returns false when the window vetoes it. One question is asked for the one
        // changed editor.
        EXPECT_FALSE(frame->Close());
        uitest::Pump(5);
        EXPECT_EQ(answers.asked.size(), 1u);
    }
    // The closing notice may go out only once the close is certain: a subscriber told too early
    // would let go of a window that stays.
    EXPECT_TRUE(notices.codes.empty());
    EXPECT_EQ(list->GetEditorCount(), 1);
    EXPECT_FALSE(frame->IsBeingDeleted());

    // Discarded, the window closes and says so.
    {
        OrderedAnswers answers({ID_RESULT_NO});
        frame->Close();
    }
    // The whole vector is compared, so a second notice for the same close would fail too.
    EXPECT_EQ(notices.codes, std::vector<int>{AddressBookWindow::kClosing});
    // The window is on its way out; with the pointer cleared, TearDown leaves it alone.
    frame = nullptr;
    uitest::Pump(10);
    // The editor's text must not have reached the book's node. The condition keeps a missing
    // contact from being read through a null pointer and makes it a plain mismatch instead.
    EXPECT_EQ(Contact("ann") ? XmlGetNodeValue(XmlFindChild(Contact("ann"), "fn")) : "", "Ann Annette");
}

TEST_F(TheFrameTest, NewContactCommandOpensAnEditorWhoseOkAddsItToTheFile)
{
    Open();
    wxCommandEvent command(wxEVT_MENU, CM_ZABNEWCONTACT);
    frame->ProcessWindowEvent(command);
    ZabContactListCtrl* list = frame->GetContactList();
    ASSERT_EQ(list->GetEditorCount(), 1);
    ContactGridDialog* editor = list->GetEditors().front();
    // The source and creation date must be on the new element as soon as the editor opens, before
    // anything is saved.
    EXPECT_TRUE(editor->IsNew());
    EXPECT_EQ(XmlGetAttrString(editor->GetElement(), "source"), "user");
    EXPECT_FALSE(XmlGetAttrString(editor->GetElement(), "createdate").empty());
    auto* name = dynamic_cast<wxTextCtrl*>(editor->FindWindow("mptxtName"));
    ASSERT_NE(name, nullptr);
    name->SetValue("Eve Newcomer");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    editor->OnOK(ok);
    uitest::Pump(10);
    EXPECT_EQ(list->GetEditorCount(), 0);
    // Looks in the file on disk, not in the tree in memory, so an OK that adds the contact without
    // saving fails here.
    EXPECT_NE(xmltest::ReadFile(book.GetFileName()).find("Eve Newcomer"), std::string::npos);
    EXPECT_EQ(list->GetItemCount(), 12);
}

// The dialog is never shown; its fields are reached by window name. A text typed in one field must
// appear escaped in one and plain in another, and be the value of the dialog's element.
TEST_F(TheFrameTest, TheAutoCompleteTestShowsATextsXmlForms)
{
    Open();
    AutoCompleteTestDialog dialog(frame, book);
    wxTextCtrl* xml = dynamic_cast<wxTextCtrl*>(dialog.FindWindow("ID_TXT_XML"));
    ASSERT_NE(xml, nullptr);
    // Characters outside ASCII and the ones XML escapes keep every character.
    xml->SetValue(AnsiToWx("a<b & \xc3\xa9\"q\""));
    // In element text < and & must be escaped, while quotes may stay, and the accented letter is
    // kept as a character and not turned into a numeric reference.
    EXPECT_EQ(WxToAnsi(static_cast<wxTextCtrl*>(dialog.FindWindow("ID_TXT_VAL_XML"))->GetValue()),
              "<Test>a&lt;b &amp; \xc3\xa9\"q\"</Test>");
    EXPECT_EQ(WxToAnsi(static_cast<wxTextCtrl*>(dialog.FindWindow("ID_TXT_PROP_XML"))->GetValue()),
              "a<b & \xc3\xa9\"q\"");
    EXPECT_EQ(XmlGetNodeValue(dialog.GetElement()), "a<b & \xc3\xa9\"q\"");
    // The multi-address field completes from the book through the dialog's handler.
    EXPECT_EQ(dialog.GetMultiHandler().GetControl(), dialog.GetMultiField());
    EXPECT_NE(dialog.GetMultiHandler().GetHelper(), nullptr);
}

// The help topics the window's commands asked for.
std::vector<int>& HelpTopicsShown()
{
    // The hook's lambda captures nothing and so reaches the list through this function. The list
    // lasts for the whole run, which is why it is cleared before use.
    static std::vector<int> topics;
    return topics;
}

TEST_F(TheFrameTest, TheCommandsNoMenuCarriesAndTheHelpTopics)
{
    Open();
    wxMenuBar* bar = frame->GetMenuBar();
    // Returns whether the window handled the command itself; the loop over the ids without effect
    // relies on that.
    auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        return frame->ProcessWindowEvent(event);
    };
    // An item of 13050 swaps its label between its two texts, and leaves any other.
    wxMenu* edit = bar->GetMenu(1);
    // Appended for the test so that the command has an item whose label it can swap. The ampersand
    // has to survive the swap in both directions.
    wxMenuItem* swapped = edit->Append(13050, "Show &Details");
    command(13050);
    EXPECT_EQ(WxToAnsi(swapped->GetItemLabel()), "Hide &Details");
    command(13050);
    EXPECT_EQ(WxToAnsi(swapped->GetItemLabel()), "Show &Details");
    swapped->SetItemLabel("Other");
    command(13050);
    EXPECT_EQ(WxToAnsi(swapped->GetItemLabel()), "Other");
    {
        OrderedAnswers answers({ID_RESULT_OK});
        command(12897);
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0].title, "Export CSV");
        EXPECT_EQ(answers.asked[0].text, "Not implemented");
    }
    // Taken here without effect, never passed on to the application.
    for (int id : {12895, 13053, 13658})
        EXPECT_TRUE(command(id)) << id;
    // Has the effect of Select All: the selected count must reach the row count.
    command(13070);
    EXPECT_EQ(frame->GetContactList()->GetSelectedCount(), frame->GetContactList()->GetItemCount());

    // The Help menu's topics.
    HelpTopicsShown().clear();
    HelpTopicHook previous = SetHelpTopicHook([](int id) { HelpTopicsShown().push_back(id); });
    for (int id : {CM_ZABHELPTOPICWINDOW, CM_ZABHELPTOPICLISTS, CM_ZABHELPTOPICPERSONAS}) {
        ASSERT_NE(bar->FindItem(id), nullptr) << id;
        command(id);
    }
    SetHelpTopicHook(previous);
    // One topic per command, in the order sent: 20820 for the window, 20821 for the lists, 20824
    // for the personas.
    EXPECT_EQ(HelpTopicsShown(), (std::vector<int>{20820, 20821, 20824}));
}

TEST_F(TheFrameTest, ThePersonasItemListsAddsAndEditsTheBooksPersonas)
{
    // Set in the loaded tree before the window opens, which makes Ann the one persona listed at
    // first.
    XmlSetAttrString(Contact("ann"), "persona", "true");
    Open();
    ASSERT_NE(frame->GetMenuBar()->FindItem(CM_ZABPERSONAS), nullptr);
    wxCommandEvent open(wxEVT_MENU, CM_ZABPERSONAS);
    frame->ProcessWindowEvent(open);
    XPathAddEditDeleteDialog* dialog = frame->GetPersonasDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    // Not modal, so the dialog and the window's editors can be used side by side, as the steps
    // below do.
    EXPECT_FALSE(dialog->IsModal());
    auto* personas = dynamic_cast<PersonaContactListCtrl*>(dialog->GetList());
    ASSERT_NE(personas, nullptr);
    ASSERT_EQ(personas->GetItemCount(), 1);
    EXPECT_EQ(XmlGetAttrString(personas->GetRowNode(0), "id"), "ann");
    // Sends the click to the dialog with the button as its source, then pumps so that work put off
    // by the handler is done before the next check.
    auto press = [&](int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dialog->FindWindow(id));
        dialog->GetEventHandler()->ProcessEvent(click);
        uitest::Pump(5);
    };

    // Add: a new persona in the window's own editor, listed once saved.
    ZabContactListCtrl* list = frame->GetContactList();
    press(ID_XMLLIST_NEW);
    ASSERT_EQ(list->GetEditorCount(), 1);
    ContactGridDialog* editor = list->GetEditors().front();
    // The persona mark is on the new element before saving; without it the saved contact would be
    // missing from this list.
    EXPECT_EQ(XmlGetAttrString(editor->GetElement(), "persona"), "true");
    auto* name = dynamic_cast<wxTextCtrl*>(editor->FindWindow("mptxtName"));
    ASSERT_NE(name, nullptr);
    name->SetValue("Me At Work");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    editor->OnOK(ok);
    uitest::Pump(10);
    EXPECT_EQ(list->GetEditorCount(), 0);
    // The dialog learns of the saved contact through events, so the wait is for the result and not
    // for a fixed time.
    ASSERT_TRUE(uitest::PumpUntil([&] { return personas->GetItemCount() == 2; }));
    // A persona is an ordinary entry as well and also counts in the window's list: 11 and the new
    // one.
    EXPECT_EQ(list->GetItemCount(), 12);

    // Edit opens the window's editor; Delete of the entry being edited asks first.
    personas->SelectRow(long(personas->FindRowById("ann")));
    press(ID_XMLLIST_EDIT);
    ASSERT_EQ(list->GetEditorCount(), 1);
    // An editor that was merely opened has no changes, so the question that follows comes from the
    // deletion and not from unsaved work.
    EXPECT_EQ(frame->CountModifiedEditors(), 0);
    {
        OrderedAnswers answers({ID_RESULT_NO});
        press(ID_XMLLIST_DELETE);
        EXPECT_EQ(answers.asked.size(), 1u);
    }
    EXPECT_NE(Contact("ann"), nullptr);
    frame->CloseEditors(1);

    // Close hides it; the command shows the same dialog again.
    press(wxID_CANCEL);
    EXPECT_FALSE(dialog->IsShown());
    frame->ProcessWindowEvent(open);
    // Closing only hides the dialog: the same pointer comes back, so pointers taken from it
    // earlier, such as the list, remain good.
    EXPECT_EQ(frame->GetPersonasDialog(), dialog);
    EXPECT_TRUE(dialog->IsShown());
}

// Contacts, lists and personas deleted in the window come back with Edit > Undo (its
// item names what it takes back, Ctrl+Z its shortcut), with every value they had, and
// the book is saved; newest first, and nothing is left to undo after.
TEST_F(TheFrameTest, DeletedEntriesComeBackWithEditUndoNewestFirst)
{
    // The undo list is shared by the whole program. Entries left by an earlier test would make the
    // first check, that there is nothing to undo, fail.
    ProgramUndoList::Get().Clear();
    XmlSetAttrString(Contact("ann"), "persona", "true");
    Open();
    ZabContactListCtrl* list = frame->GetContactList();
    ASSERT_NE(list, nullptr);
    wxMenuItem* undoItem = frame->GetMenuBar()->FindItem(CM_EDITUNDO);
    ASSERT_NE(undoItem, nullptr);
    auto undoLabel = [&] {
        Enabled(CM_EDITUNDO);  // the update sets the label
        return WxToAnsi(undoItem->GetItemLabel());
    };
    EXPECT_FALSE(Enabled(CM_EDITUNDO));
    EXPECT_EQ(undoLabel(), "Can't Undo\tCtrl+Z");

    // The entries by their full names, as the book holds them now.
    auto named = [&](const std::string& name) {
        // Searched by name because a restored entry has a new id. The result is a vector so that
        // an entry restored twice shows up as two.
        std::vector<xmlNodePtr> found;
        for (xmlNodePtr node = book.GetRoot()->children; node; node = node->next)
            if (node->type == XML_ELEMENT_NODE && XmlGetNodeValue(XmlFindChild(node, "fn")) == name)
                found.push_back(node);
        return found;
    };
    auto text = [](xmlNodePtr node) { return xmltest::Dump(node); };
    // Kept as text, since the nodes themselves are gone from the book after the deletion.
    const std::string bobBefore = text(Contact("bob"));
    const std::string listBefore = text(Contact("shown"));
    const std::string routeBefore = text(Contact("dom"));
    const int rows = list->GetItemCount();

    // A contact, then a list with a routing address in one go, from the window.
    SetParamBool(PRM_Confirm_DeleteAddress, true);
    {
        OrderedAnswers answers({ID_RESULT_YES, ID_RESULT_YES});
        Select({"bob"});
        wxCommandEvent remove(wxEVT_MENU, CM_ZABDELETE);
        frame->ProcessWindowEvent(remove);
        Select({"shown", "dom"});
        // Two entries, one question, and later one undo step: the command counts, not the number
        // of entries.
        frame->ProcessWindowEvent(remove);
        EXPECT_EQ(answers.asked.size(), 2u);
    }
    // A persona from the persona list.
    wxCommandEvent openPersonas(wxEVT_MENU, CM_ZABPERSONAS);
    frame->ProcessWindowEvent(openPersonas);
    XPathAddEditDeleteDialog* dialog = frame->GetPersonasDialog();
    ASSERT_NE(dialog, nullptr);
    auto* personas = dynamic_cast<PersonaContactListCtrl*>(dialog->GetList());
    ASSERT_NE(personas, nullptr);
    const std::string annBefore = text(Contact("ann"));
    {
        OrderedAnswers answers({ID_RESULT_YES});
        personas->SelectRow(long(personas->FindRowById("ann")));
        wxCommandEvent click(wxEVT_BUTTON, ID_XMLLIST_DELETE);
        click.SetEventObject(dialog->FindWindow(ID_XMLLIST_DELETE));
        dialog->GetEventHandler()->ProcessEvent(click);
        uitest::Pump(5);
    }
    EXPECT_EQ(personas->GetItemCount(), 0);
    // Four entries are gone: Bob, the list, the route and Ann. From 11 rows that leaves 7, and
    // Ann, deleted in the persona dialog, must have left the window's list too.
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetItemCount() == rows - 4; }));
    EXPECT_TRUE(named("Bob O'Brien, Jr.").empty());

    const struct {
        const char* name;
        // Refers to the strings taken above, which live until the end of the test.
        const std::string& before;
        // With 11 rows at the start, the undos go from 7 to 8, then 10, then 11. The step of two
        // comes from the list and the route deleted by one command.
        int rowsAfter;
    } steps[] = {{"Ann Annette", annBefore, rows - 3},
                 {"Domains", routeBefore, rows - 1},  // the list and the route came back together
                 {"Bob O'Brien, Jr.", bobBefore, rows}};
    for (const auto& step : steps) {
        ASSERT_TRUE(Enabled(CM_EDITUNDO)) << step.name;
        EXPECT_EQ(undoLabel(), "&Undo Delete\tCtrl+Z") << step.name;
        const int saves = book.GetSaveCount();
        wxCommandEvent undo(wxEVT_MENU, CM_EDITUNDO);
        frame->ProcessWindowEvent(undo);
        // An undo has to save the book at once; how many saves that takes is left open.
        EXPECT_GT(book.GetSaveCount(), saves) << step.name;
        ASSERT_TRUE(uitest::PumpUntil([&] { return list->GetItemCount() == step.rowsAfter; })) << step.name;
        const std::vector<xmlNodePtr> back = named(step.name);
        ASSERT_EQ(back.size(), 1u) << step.name;
        // A new id and new dates, every other value as it was.
        auto withoutIdAndDates = [](std::string text) {
            // Cuts from the blank before the name to the closing quote, and repeats until none is
            // left. For id="bob" with its leading blank, the prefix is 5 long, the closing quote
            // is found 8 after the start, and 9 characters go. The leading blank keeps the search
            // from matching the end of a longer attribute name.
            for (const char* attribute : {" id=\"", " createdate=\"", " moddate=\""})
                for (size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute))
                    text.erase(at, text.find('"', at + strlen(attribute)) + 1 - at);
            return text;
        };
        EXPECT_EQ(withoutIdAndDates(text(back[0])), withoutIdAndDates(step.before)) << step.name;
    }
    // Came back in the same step as Domains but is not in the table, so it is checked here by
    // itself.
    EXPECT_EQ(named("Shown list").size(), 1u);
    // Ann's persona mark was restored with her, and the open dialog lists her again without being
    // reopened.
    EXPECT_EQ(personas->GetItemCount(), 1);
    EXPECT_FALSE(Enabled(CM_EDITUNDO));
    EXPECT_EQ(undoLabel(), "Can't Undo\tCtrl+Z");
}

// Saves a picture of the window and its dialogs and checks their tab order, with a few row counts
// to show that the pictures have content.
TEST_F(TheFrameTest, Screenshot)
{
    Open();
    Select({"ann"});
    frame->GetContactList()->GetListWindow()->Refresh();
    uitest::Pump(100);
    uitest::ExpectTabFollowsReading(frame, "TheFrame");
    uitest::Screenshot(frame, "TheFrame");
    {
        // The block ends this dialog before the next one is built, so the two are not on screen
        // together.
        SelectAddressDialog dialog(Contact("two"), frame, "Choose Email Addresses", wxSize(400, 200));
        dialog.Show();
        uitest::Pump(50);
        uitest::ExpectTabFollowsReading(&dialog, "SelectAddressDialog");
        uitest::Screenshot(&dialog, "SelectAddressDialog");
        EXPECT_EQ(dialog.GetPanel()->GetList()->GetItemCount(), 2);
    }
    AutoCompleteTestDialog dialog(frame, book);
    dialog.Show();
    uitest::Pump(50);
    uitest::ExpectTabFollowsReading(&dialog, "AutoCompleteTestDialog");
    uitest::Screenshot(&dialog, "AutoCompleteTestDialog");
    EXPECT_NE(dialog.GetBookField(), nullptr);
    dialog.Hide();
    // Marked before the personas dialog is first shown here, so that its list is built with two
    // rows.
    XmlSetAttrString(Contact("ann"), "persona", "true");
    XmlSetAttrString(Contact("ctx"), "persona", "true");
    XPathAddEditDeleteDialog* personas = frame->ShowPersonas();
    uitest::Pump(50);
    uitest::ExpectTabFollowsReading(personas, "PersonasDialog");
    uitest::Screenshot(personas, "PersonasDialog");
    EXPECT_EQ(personas->GetList()->GetItemCount(), 2);
}

// Adds a way to change the book's file behind the window's back. The window doesn't have to notice
// by itself: the tests call CheckReload() when they want it to look.
class TheFrameReloadTest : public TheFrameTest {
protected:
    // Another program writes the book with one more contact, a second later.
    void Rewrite(const std::string& contacts)
    {
        const std::string path = book.GetFileName();
        xmltest::WriteFile(path, "<?xml version=\"1.0\"?>\n<addressbook version=\"19\">" + contacts + "</addressbook>\n");
        auto when = std::filesystem::last_write_time(path);
        // The file time is moved ahead of the real write time by 2 seconds on the first call, 4 on
        // the second, 6 on the third. Quick rewrites in one test thus still get clearly different
        // times, even where the file system keeps them coarsely.
        std::filesystem::last_write_time(path, when + std::chrono::seconds(++m_bump * 2));
    }
    int m_bump = 0;
};

// Goes through three rewrites in one window: asked and accepted with the box ticked, then silent
// without reading, then silent with reading. The contact "new" shows each time which version the
// list holds.
TEST_F(TheFrameReloadTest, TheNoticeAndItsStoredAnswerDecide)
{
    const std::string more = Contacts() + "<contact id='new'><fn>Newcomer</fn><email>new@example.org</email></contact>";
    Open();
    ZabContactListCtrl* list = frame->GetContactList();
    Select({"ann"});

    // Asked; Yes with the box ticked: reloaded, and the answer kept.
    SetParamBool(PRM_AddressBook_HideReloadNotice, false);
    Rewrite(more);
    {
        OrderedAnswers answers({ID_RESULT_YES});
        bool ticked = true;
        // A hook of its own, because the box has to be ticked as well as answered. It still
        // records into answers.asked, so the checks read the same as elsewhere.
        SetMessageBoxHook([&](const MessageBoxRequest& request) {
            answers.asked.push_back(request);
            // A message without a check box has no state to write to.
            if (request.checkState)
                *request.checkState = ticked;
            return int(ID_RESULT_YES);
        });
        frame->CheckReload();
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0].title, "Address Book Data Has Changed");
        EXPECT_EQ(answers.asked[0].checkLabel, "Don't show this notification in the future");
        EXPECT_EQ(answers.asked[0].helpId, 13071);
    }
    // The tick hides the notice from now on, and the Yes becomes the stored answer for the time
    // when nobody is asked.
    EXPECT_TRUE(GetParamBool(PRM_AddressBook_HideReloadNotice));
    EXPECT_TRUE(GetParamBool(PRM_AddressBook_AutoReload));
    EXPECT_GE(list->FindRowById("new"), 0);
    // The selection is carried over the new tree.
    EXPECT_EQ(list->GetSelectedCount(), 1);

    // Hidden, and not to reload: nothing is asked or read, until the file changes again.
    SetParamBool(PRM_AddressBook_AutoReload, false);
    Rewrite(Contacts());
    {
        OrderedAnswers none;
        frame->CheckReload();
        // The declined change counts as seen, though "new", missing from the file by now, is still
        // in the list.
        EXPECT_FALSE(book.IsChangedOnDisk());
        EXPECT_GE(list->FindRowById("new"), 0);
    }
    // Hidden and to reload: silently.
    SetParamBool(PRM_AddressBook_AutoReload, true);
    // The same content is written again on purpose: the change before was already taken as seen,
    // and without a new file time there would be nothing to reload.
    Rewrite(Contacts());
    {
        OrderedAnswers none;
        frame->CheckReload();
    }
    EXPECT_LT(list->FindRowById("new"), 0);
}

// With the switches set to reload silently, a file that can't be parsed must still be reported,
// must not replace the loaded entries, and must be kept as a copy.
TEST_F(TheFrameReloadTest, ABrokenFileKeepsTheBookAndIsCopiedAside)
{
    Open();
    SetParamBool(PRM_AddressBook_HideReloadNotice, true);
    SetParamBool(PRM_AddressBook_AutoReload, true);
    const std::string path = book.GetFileName();
    xmltest::WriteFile(path, "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><contact>");
    // Moves the time ahead so that the change is noticed even when the test runs within one tick
    // of the file time.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    OrderedAnswers answers({ID_RESULT_OK});
    frame->CheckReload();
    ASSERT_EQ(answers.asked.size(), 1u);
    // rfind with position 0 looks at the start alone, so this checks that the text begins with the
    // path and this sentence.
    EXPECT_EQ(answers.asked[0].text.rfind(path + " was modified by another program.\n\nWhile reloading", 0), 0u)
        << answers.asked[0].text;
    EXPECT_NE(answers.asked[0].text.find("The reload has been canceled and the currently loaded contact data will be used."),
              std::string::npos);
    EXPECT_EQ(frame->GetContactList()->GetItemCount(), 11);
    int copies = 0;
    // Counts the .xml files beside the book. The check holds as long as nothing else puts one into
    // that directory.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        if (entry.path().filename() != "contact.xml" && entry.path().extension() == ".xml")
            ++copies;
    EXPECT_EQ(copies, 1);
}


// Another program rewrites the book (a copy moved over it, as editors save); each
// combination of the two switches and the answer decides whether it is read, and what
// is kept for the next time.
TEST_F(TheFrameReloadTest, ARewriteByAnotherProcessFollowsTheSwitchesAndTheAnswer)
{
    // The first three fields are the starting point and the reply, the last three the outcome. Yes
    // without the tick reloads and leaves both switches. No turns AutoReload off even without the
    // tick, but the notice stays on; with the tick it is hidden too. When it is hidden from the
    // start, AutoReload alone decides.
    struct Case {
        bool hide, autoReload;
        int answer;  // 0: not asked
        bool tick;
        bool reloaded, hideAfter, autoAfter;
    } cases[] = {
        {false, true, ID_RESULT_YES, false, true, false, true},
        {false, true, ID_RESULT_NO, false, false, false, false},
        {false, false, ID_RESULT_NO, true, false, true, false},
        {true, true, 0, false, true, true, true},
        {true, false, 0, false, false, true, false},
    };
    Open();
    ZabContactListCtrl* list = frame->GetContactList();
    const std::string path = book.GetFileName();
    // Beside the book, so that mv can rename it over the old file in one step, and no half-written
    // book is ever seen.
    const std::string copy = path + ".new";
    // Whether the window's list should hold "new" at the moment; carried from case to case, since
    // the window stays open.
    bool withNew = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hide << c.autoReload << c.answer << c.tick);
        SetParamBool(PRM_AddressBook_HideReloadNotice, c.hide);
        SetParamBool(PRM_AddressBook_AutoReload, c.autoReload);
        // Writes the opposite of what is loaded, so the list shows whether the file was read. Over
        // the five cases "new" is written, dropped, dropped, dropped and written; the list takes
        // over the first and the fourth.
        const bool wantNew = !withNew;
        xmltest::WriteFile(copy, "<?xml version=\"1.0\"?>\n<addressbook version=\"19\">" + Contacts() +
                                     (wantNew ? "<contact id='new'><fn>Newcomer</fn></contact>" : "") +
                                     "</addressbook>\n");
        // Two seconds later than the book it replaces. The rename keeps this time, so the book's
        // time grows with every case.
        std::filesystem::last_write_time(copy, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
        ASSERT_EQ(testsupport::RunProgram({"mv", copy, path}).status, 0);
        {
            OrderedAnswers answers;
            SetMessageBoxHook([&](const MessageBoxRequest& request) {
                answers.asked.push_back(request);
                if (request.checkState)
                    *request.checkState = c.tick;
                return c.answer;
            });
            frame->CheckReload();
            EXPECT_EQ(answers.asked.size(), c.answer ? 1u : 0u);
            // Read or not, the change counts as seen: asked again only after the next one.
            answers.asked.clear();
            frame->CheckReload();
            EXPECT_TRUE(answers.asked.empty());
        }
        // A rewrite that wasn't read leaves the expectation as it was, and the next case builds on
        // it.
        if (c.reloaded)
            withNew = wantNew;
        EXPECT_EQ(list->FindRowById("new") >= 0, withNew);
        EXPECT_EQ(GetParamBool(PRM_AddressBook_HideReloadNotice), c.hideAfter);
        EXPECT_EQ(GetParamBool(PRM_AddressBook_AutoReload), c.autoAfter);
    }
}

// A pick dialog kept open beside the window, and the personas dialog, list the
// reloaded book at once and paint from it; the old tree is gone by then.
TEST_F(TheFrameReloadTest, AnOpenPickDialogFollowsTheReloadAndRepaints)
{
    Open();
    XPathListCtrl* personas = frame->ShowPersonas()->GetList();
    // Made with new and ended with Destroy() at the end of the test, while the book it points to
    // still exists.
    auto* pick = new PickAddressDialog(nullptr, &book, PickBtnInfoList(), "reloadtest", frame, "Pick Addresses");
    pick->ShowAndRaise();
    uitest::Pump(10);
    SelectAddressListCtrl* rows = pick->GetPanel()->GetList();
    const long before = rows->GetItemCount();
    ASSERT_GT(before, 0);
    SetParamBool(PRM_AddressBook_HideReloadNotice, true);
    SetParamBool(PRM_AddressBook_AutoReload, true);
    // One entry that is a persona and has an address, so it belongs in the window's list, the
    // personas dialog and the pick dialog alike.
    Rewrite("<contact id='solo' persona='true'><fn>Solo Person</fn><email>solo@example.org</email></contact>");
    frame->CheckReload();
    ASSERT_EQ(personas->GetItemCount(), 1);
    // Compares the node itself and not its text: a row that still pointed into the old tree could
    // look right and yet refer to freed memory.
    EXPECT_EQ(personas->GetRowNode(0), Contact("solo"));
    personas->Refresh();
    // Update() paints at once instead of waiting for the event loop, so a stale row would be used
    // right here, where the test can be blamed for it.
    personas->Update();
    EXPECT_EQ(rows->GetItemCount(), 1);
    EXPECT_EQ(WxToAnsi(rows->OnGetItemText(0, 3)), "solo@example.org");
    EXPECT_EQ(frame->GetContactList()->GetItemCount(), 1);
    rows->Refresh();
    rows->Update();
    pick->Refresh();
    pick->Update();
    uitest::Pump(20);
    pick->Destroy();
    // Destroy() on a top-level window puts off the deletion; this lets it happen before TearDown
    // takes the frame and the book away.
    uitest::Pump(10);
}

} // namespace
