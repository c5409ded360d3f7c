// The contact browser over a small address book: what the views, a typed expression
// and the search text show, Enter, Reset, the notices that re-query, and the saved
// state.
#include "dialogs/ListLayout.h"
#include "dialogs/xmllist/ContactBrowser.h"
#include "settings/Params.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <string>
#include <vector>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

namespace {

// Each contact stands for a case: 1 is complete and alone has a phone number, 2 is a route without
// a name, 3 is a route with one, and 4 has a name element that is empty.
const char kContacts[] = "<contact id='1'><fn>Ann Lee</fn><email>ann@example.org</email><tel>555</tel></contact>"
                         "<contact id='2' type='route'><email>lists.example.org</email></contact>"
                         "<contact id='3' type='route'><fn>Annex Route</fn><email>annex.example.org</email></contact>"
                         "<contact id='4'><fn></fn><email>bob@example.org</email></contact>";

class ContactBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        book.CreateNew("addressbook");
        // A document needs a single root, so the four contacts are wrapped for parsing.
        const std::string xml = std::string("<x>") + kContacts + "</x>";
        xmlDocPtr source = xmlReadMemory(xml.data(), int(xml.size()), "c.xml", nullptr, XML_PARSE_NONET);
        // The nodes belong to the parsed document, which is freed below, so deep copies made for
        // the book's document are added instead.
        for (xmlNodePtr child = xmlDocGetRootElement(source)->children; child; child = child->next)
            xmlAddChild(book.GetNode(), xmlDocCopyNode(child, book.GetDocument(), 1));
        xmlFreeDoc(source);
        frame = new wxFrame(nullptr, wxID_ANY, "book", wxDefaultPosition, wxSize(700, 400));
        browser = new ContactBrowser(&book, nullptr, "//*/contact", frame, wxID_ANY, wxDefaultPosition,
                                     wxDefaultSize, wxTAB_TRAVERSAL, 6, 1);
        frame->Show();
        uitest::Pump();
        browser->ApplyView();
    }
    void TearDown() override { frame->Destroy(); }
    // Gives the ids in row order, so one string checks both which contacts are shown and how they
    // are sorted.
    std::string Ids()
    {
        std::string ids;
        ContactListCtrl* list = browser->GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
            ids += (ids.empty() ? "" : " ") + XmlGetAttrString(list->GetRowNode(row), "id");
        return ids;
    }
    // SetValue sends a text event as typing does, so the browser filters without a further call.
    void Search(const char* text) { browser->GetSearchBox()->SetValue(text); }
    void View(int index)
    {
        // SetSelection sends no event, so the one a user's choice would cause is made up and
        // processed here.
        browser->GetViewBox()->SetSelection(index);
        wxCommandEvent chosen(wxEVT_COMBOBOX, browser->GetViewBox()->GetId());
        chosen.SetEventObject(browser->GetViewBox());
        browser->GetViewBox()->GetEventHandler()->ProcessEvent(chosen);
    }

    XmlDocNodeObj book;
    wxFrame* frame = nullptr;
    ContactBrowser* browser = nullptr;
};

TEST_F(ContactBrowserTest, ViewsTypedExpressionsAndTheSearchTextChooseTheRows)
{
    ASSERT_EQ(browser->GetViewBox()->GetCount(), 8u);
    // Position 0 and no search: every contact; the list sorts by its first column.
    EXPECT_EQ(Ids(), "1 4 2 3");
    // Contacts 1 and 3 have this text in their name and address, 2 and 4 have it nowhere. The
    // first row found is also selected.
    Search("ann");
    EXPECT_EQ(Ids(), "1 3");
    EXPECT_TRUE(browser->GetList()->IsRowSelected(0));
    EXPECT_EQ(browser->GetList()->GetSelectedCount(), 1);
    // The search still holds, so the view narrows its result: of the routes 2 and 3, only 3
    // contains the text.
    View(2);  // routes
    EXPECT_EQ(Ids(), "3");
    Search("");
    EXPECT_EQ(Ids(), "2 3");
    // A typed XPath over the whole document that finds no contacts.
    browser->GetViewBox()->SetValue("=//*/email");
    EXPECT_EQ(Ids(), "");
    // A typed template tests the nodes of the base query.
    browser->GetViewBox()->SetValue("=%tel%");
    EXPECT_EQ(Ids(), "1");
    // The Name column falls back to the addresses.
    browser->GetViewBox()->SetValue("=%email%");
    ASSERT_EQ(Ids(), "1 4 2 3");
    EXPECT_EQ(browser->GetList()->OnGetItemText(0, 1), "Ann Lee");
    // Contact 4 sits in row 1, and its empty name counts as none, so its address is shown.
    EXPECT_EQ(browser->GetList()->OnGetItemText(1, 1), "bob@example.org");
}

TEST_F(ContactBrowserTest, EnterEditsOneSelectedContactResetEmptiesTheSearch)
{
    int edits = 0;
    // A handler bound later runs first and, as it does not skip, ends the event here, so Enter is
    // measured by a count.
    browser->GetList()->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++edits; }, ID_CONTACTLIST_EDIT);
    auto enter = [&] {
        wxCommandEvent event(wxEVT_TEXT_ENTER, browser->GetSearchBox()->GetId());
        event.SetEventObject(browser->GetSearchBox());
        browser->GetSearchBox()->GetEventHandler()->ProcessEvent(event);
    };
    // No selected row and two selected rows are both refused; exactly one starts an edit.
    browser->GetList()->ClearSelection();
    enter();
    browser->GetList()->SelectRow(0);
    browser->GetList()->SelectRow(1);
    enter();
    EXPECT_EQ(edits, 0);
    SelectOnlyRow(browser->GetList(), 1);
    enter();
    EXPECT_EQ(edits, 1);

    // Reset is pressed with both a view and a search in force: the search goes, view 2 stays, and
    // contact 2 is back in the list.
    View(2);
    Search("annex");
    EXPECT_EQ(Ids(), "3");
    uitest::ClickIn(browser, browser->GetResetButton()->GetId());
    EXPECT_EQ(browser->GetSearchBox()->GetValue(), "");
    EXPECT_EQ(browser->GetViewIndex(), 2);
    EXPECT_EQ(Ids(), "2 3");
}

TEST_F(ContactBrowserTest, OnlyAnEditNoticeRequeries)
{
    xmlNodePtr added = xmlNewChild(book.GetNode(), nullptr, BAD_CAST "contact", nullptr);
    xmlSetProp(added, BAD_CAST "id", BAD_CAST "5");
    // The contact is already in the book, yet the first two notices leave the list at four rows.
    // XPLN_Edited runs the query again and finds the fifth.
    browser->GetList()->Notify(XPLN_Added, added);
    browser->GetList()->Notify(XPLN_Removed, added);
    EXPECT_EQ(browser->GetList()->GetItemCount(), 4);
    browser->GetList()->Notify(XPLN_Edited, added);
    EXPECT_EQ(browser->GetList()->GetItemCount(), 5);
}

TEST_F(ContactBrowserTest, TheStateIsSavedAndRestored)
{
    XmlDocNodeObj layout("window");
    View(2);
    Search("ann");
    xmlNodePtr state = browser->SaveState(layout.GetNode());
    XmlSetAttrString(state, "focus", "elsewhere");
    // The focus outside both controls removes an earlier "focus".
    frame->SetFocus();
    // Saving again writes into the same element: state is used further on and is what RestoreState
    // returns.
    browser->SaveState(layout.GetNode());
    EXPECT_EQ(XmlGetAttrString(XmlFindChild(XmlFindChild(layout.GetNode(), "contactbrowser"), "view"), "viewindex"),
              "2");
    EXPECT_NE(XmlFindChild(XmlFindChild(state, "xpathlistctrl-contactlistctrl"), "selection"), nullptr);

    // Another name in "viewtext": entry 2 chosen, the text shown; the search stays empty.
    XmlSetAttrString(XmlFindChild(state, "view"), "viewtext", "My routes");
    // ChangeValue sends no text event, so the box is emptied without a new query.
    browser->GetSearchBox()->ChangeValue("");
    browser->GetViewBox()->SetSelection(0);
    // The empty search expected below depends on this setting; checking it first tells a changed
    // default from a failure in restoring.
    ASSERT_TRUE(GetParamBool(PRM_AddressBook_ClearSearchOnOpen));
    ASSERT_EQ(browser->RestoreState(layout.GetNode()), state);
    EXPECT_EQ(browser->GetViewIndex(), 2);
    EXPECT_EQ(browser->GetViewBox()->GetValue(), "My routes");
    // The routes, without the saved search ("ann" would leave only one).
    EXPECT_EQ(Ids(), "2 3");
    EXPECT_EQ(browser->GetSearchBox()->GetValue(), "");
    XmlDocNodeObj empty("window");
    // Without a saved element there is nothing to restore, and null comes back.
    EXPECT_EQ(browser->RestoreState(empty.GetNode()), nullptr);
}

TEST_F(ContactBrowserTest, Screenshot)
{
    Search("ann");
    uitest::Pump(100);
    uitest::ExpectTabFollowsReading(frame, "CONTACTBROWSER");
    uitest::Screenshot(frame, "CONTACTBROWSER");
    EXPECT_EQ(Ids(), "1 3");
}

} // namespace
