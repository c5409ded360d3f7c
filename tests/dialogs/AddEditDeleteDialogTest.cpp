// The dialog around an XPath list: opened first centred at the caller's size,
// reopened where it was left with the list sorted as before; the close box saves,
// "&Close" does not.
#include "dialogs/xmllist/XPathAddEditDeleteDialog.h"
#include "dialogs/xmllist/XPathListCtrl.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <string>
#include <vector>
#include <wx/frame.h>

namespace {

// The layouts' document, kept in memory.
class LayoutDoc : public XmlDocNodeObj {
public:
    LayoutDoc() : XmlDocNodeObj("dab") {}
    bool SaveAs(const std::string&) override
    {
        // Counting the call and reporting success keeps the layouts off the disk.
        ++saves;
        return true;
    }
    int saves = 0;
};

class AddEditDeleteDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        records.CreateNew("records");
        // The names are in neither ascending nor descending order, so an unsorted list cannot pass
        // for a sorted one.
        for (const char* name : {"delta", "alpha", "charlie", "bravo"}) {
            xmlNodePtr persona = xmlNewChild(records.GetNode(), nullptr, BAD_CAST "persona", nullptr);
            xmlSetProp(persona, BAD_CAST "name", BAD_CAST name);
        }
        GetWindowLayoutManager().SetDocument(&layouts);
        frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(300, 250), wxSize(600, 500));
    }
    void TearDown() override
    {
        // The manager was given a pointer to this fixture's document, so it must let go before the
        // fixture is destroyed.
        GetWindowLayoutManager().SetDocument(nullptr);
        frame->Destroy();
        // Destroying a frame only queues it; the event loop has to run for the deletion to happen
        // while the records still exist.
        uitest::Pump(10);
    }
    XPathAddEditDeleteDialog* Open()
    {
        // The list is created under the frame and then handed to the dialog, which becomes its
        // parent.
        auto* list = new XPathListCtrl("persona", &records, "persona", {{"Name", "name"}}, frame, wxID_ANY);
        list->SetLabel("Personas");
        return new XPathAddEditDeleteDialog(list, "Personas", 0, wxDefaultPosition, wxSize(520, 320));
    }
    std::vector<std::string> Names(XPathListCtrl* list)
    {
        std::vector<std::string> names;
        for (long row = 0; row < list->GetItemCount(); ++row)
            names.push_back(list->OnGetItemText(row, 0).ToStdString());
        return names;
    }

    XmlDocNodeObj records;
    LayoutDoc layouts;
    wxFrame* frame = nullptr;
};

TEST_F(AddEditDeleteDialogTest, FirstOpenedCentredThenWhereItWasLeftSortedAsBefore)
{
    XPathAddEditDeleteDialog* dialog = Open();
    EXPECT_EQ(dialog->GetList()->GetParent(), dialog);
    EXPECT_EQ(dialog->GetParent(), frame);
    EXPECT_EQ(dialog->GetSize(), wxSize(520, 320));
    // Centred over its owner.
    const wxRect owner = frame->GetRect();
    const wxRect rect = dialog->GetRect();
    EXPECT_NEAR(rect.x + rect.width / 2, owner.x + owner.width / 2, 2);
    EXPECT_NEAR(rect.y + rect.height / 2, owner.y + owner.height / 2, 2);
    for (int id : {ID_XMLLIST_NEW, ID_XMLLIST_EDIT, ID_XMLLIST_DELETE, int(wxID_HELP), int(wxID_CANCEL)})
        EXPECT_NE(dialog->FindWindow(id), nullptr) << id;

    dialog->SetSize(30, 40, 560, 340);
    // The first click on the heading sorts ascending and the second turns the order round, so
    // delta comes first. That order differs from both the document's and a single click's.
    dialog->GetList()->OnColumnClick(0);
    dialog->GetList()->OnColumnClick(0);
    EXPECT_EQ(Names(dialog->GetList()), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
    dialog->SaveListState();
    dialog->Destroy();

    // This is a new dialog with a new list, so the rectangle and the order have to come from what
    // was stored. The 520 by 320 passed by Open gives way to the stored 560 by 340.
    dialog = Open();
    EXPECT_EQ(dialog->GetRect(), wxRect(30, 40, 560, 340));
    EXPECT_EQ(Names(dialog->GetList()), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
    dialog->Destroy();
}

TEST_F(AddEditDeleteDialogTest, TheCloseBoxSavesAndCloseDoesNot)
{
    XPathAddEditDeleteDialog* dialog = Open();
    dialog->SetSize(10, 20, 560, 340);
    // "&Close": the dialog ends with Cancel and nothing is stored.
    dialog->CallAfter([dialog] { uitest::ClickIn(dialog, wxID_CANCEL); });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    EXPECT_EQ(GetWindowLayoutManager().FindWindowLayoutNode(dialog, false), nullptr);

    // The close box: the same answer, and the placement and the list's state stored.
    dialog->CallAfter([dialog] { dialog->Close(); });
    // Ending a modal run leaves the object alive, so the same dialog can be shown again; it has to
    // be destroyed by hand at the end.
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    xmlNodePtr element = GetWindowLayoutManager().FindWindowLayoutNode(dialog, false);
    ASSERT_NE(element, nullptr);
    EXPECT_NE(XmlFindChild(element, "xpathlistctrl-personas"), nullptr);
    dialog->Destroy();
}

TEST_F(AddEditDeleteDialogTest, Screenshot)
{
    XPathAddEditDeleteDialog* dialog = Open();
    dialog->GetList()->OnColumnClick(0);
    // Rows count in the shown order: after one ascending click, row 1 is bravo.
    dialog->GetList()->SelectRow(1);
    dialog->Show();
    uitest::Pump(100);
    uitest::Screenshot(dialog, "XPATHADDEDITDELETE");
    EXPECT_EQ(Names(dialog->GetList()), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    dialog->Destroy();
}

} // namespace
