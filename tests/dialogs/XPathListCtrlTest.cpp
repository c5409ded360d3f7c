// The list of XML records over a small contact file: rows and cells from the result,
// replacing and adding rows, what subscribers hear, the column stretch, sorting by a
// click on a heading, the saved column and sort state, every property as a column,
// row images and check marks.
#include "dialogs/xmllist/XPathListCtrl.h"
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/RecordingDC.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/lists/HeaderWin.h"
#include "ui/lists/ListBrowser.h"

#include <cstring>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/frame.h>

namespace {

// Heading first, property second: the heading is shown, while the property names the attribute or
// child element that a cell reads. Column numbers in the tests and saved sort keys index this
// list, so 0 is fn, 1 is email and 2 is org.
const std::vector<XPathColumnDef> kColumns = {
    {"Name", "fn"},
    {"E-mail", "email"},
    {"Organisation", "org"},
};

// One thing the list told its subscribers; node stays null when the notice came without data.
struct Notice {
    int code;
    xmlNodePtr node;
};

// Keeps both kinds of notice in one vector, so their order and number can be checked together.
class NoticeRecorder : public Subscriber<XPathListCtrl> {
public:
    void Notify(XPathListCtrl*, int code) override { notices.push_back({code, nullptr}); }
    void NotifyWithData(XPathListCtrl*, int code, void* data) override
    {
        // The cast holds because the list passes the row's node as the data, which the tests
        // compare with nodes looked up in the document.
        notices.push_back({code, static_cast<xmlNodePtr>(data)});
    }
    std::vector<Notice> notices;
};

// Serialises one element as text. Level 0 and format 0 add no indentation or line breaks, so the
// result can be compared with a literal character for character.
std::string DumpRecords(xmlNodePtr node)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    // The string copies the text out, since the buffer's content goes with xmlBufferFree.
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
}

// Gives each test its own document and frame; the list appears when a test calls Open. The list
// reads from the document member, which outlives it because the frame is pumped away in TearDown,
// before the members are destroyed.
class XPathListCtrlTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(document.LoadFile(testsupport::SourceDir() + "/tests/dialogs/data/records.xml", nullptr));
        frame = new wxFrame(nullptr, wxID_ANY, "records", wxDefaultPosition, wxSize(520, 300));
    }
    void TearDown() override
    {
        // The recorder belongs to the fixture, so it leaves the list before the windows go. The
        // pointer is null in a test that destroyed its list itself, and it can also be a
        // replacement list that the recorder never joined.
        if (list)
            list->Unsubscribe(&recorder);
        frame->Destroy();
        // Destroying a top-level window is put off until idle time, so events are pumped here to
        // let the frame and its child list really go.
        uitest::Pump(10);
    }
    // Makes the list, names it and shows it. The label matters beyond display: the key for the
    // saved state is made from it, \"Contacts\" giving xpathlistctrl-contacts. Subscribing after
    // construction keeps whatever the constructor announces out of the record.
    XPathListCtrl* Open(const std::string& query = "contact")
    {
        list = new XPathListCtrl(query, &document, "contact", kColumns, frame, wxID_ANY);
        list->SetLabel("Contacts");
        list->SetSize(frame->GetClientSize());
        list->Subscribe(&recorder);
        frame->Show();
        uitest::Pump();
        return list;
    }
    // Reads a column's texts from top to bottom through the same call that supplies the cells, so
    // the result shows the current row order after a sort or a new query.
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> texts;
        for (long row = 0; row < list->GetItemCount(); ++row)
            texts.push_back(list->OnGetItemText(row, column).ToStdString());
        return texts;
    }
    // Returns the image number on each heading, with -1 where there is no arrow, and checks on the
    // way that the header window agrees with the list.
    std::vector<int> Arrows()
    {
        std::vector<int> images;
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            images.push_back(list->GetColumnImage(c));
            // What the header draws is what the list holds.
            EXPECT_EQ(list->GetHeader()->GetColumnImage(c), list->GetColumnImage(c));
        }
        return images;
    }
    // Looks a contact up by id in the document and not in the list, so the answer doesn't depend
    // on sorting or on the rows present. It gives null unless exactly one contact matches.
    xmlNodePtr Contact(const char* id)
    {
        XPathObj found(document.GetNode(), std::string("contact[@id='") + id + "']");
        return found.GetCount() == 1 ? found.GetNodeAt(0) : nullptr;
    }

    XmlDocNodeObj document;
    wxFrame* frame = nullptr;
    XPathListCtrl* list = nullptr;
    NoticeRecorder recorder;
};

TEST_F(XPathListCtrlTest, CellsShowEachRowsPropertyAndNothingOutsideTheRowsAndColumns)
{
    Open();
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetColumnHeading(2), "Organisation");
    // This is the order in the file: opening a list sorts nothing. The sort tests below start from
    // Carol, alice, Bob, Dave.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Carol Jones", "alice Smith", "Bob Brown", "Dave Black"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"Acme", "Zeta", "Acme", "Beta"}));
    // Four rows and three columns make 0 to 3 and 0 to 2 the valid numbers. The checks take the
    // first number beyond each end, and an empty text or a null node is the answer instead of a
    // read past the result.
    EXPECT_EQ(list->OnGetItemText(4, 0), "");
    EXPECT_EQ(list->OnGetItemText(-1, 0), "");
    EXPECT_EQ(list->OnGetItemText(0, 3), "");
    EXPECT_EQ(list->OnGetItemText(0, -1), "");
    EXPECT_EQ(list->GetRowNode(4), nullptr);
    // A list made from a query selects nothing.
    EXPECT_EQ(list->GetSelectedCount(), 0);
}

TEST_F(XPathListCtrlTest, AQueryOfOneNodeSelectsItsRowAndAnEmptyResultShowsNoRows)
{
    Open();
    // A result of a single node selects and focuses its row at once, unlike the four rows that
    // Open just showed.
    list->SetQuery("contact[@id='3']");
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_TRUE(list->IsRowSelected(0));
    EXPECT_EQ(list->GetFocusedRow(), 0);
    EXPECT_EQ(list->GetSelectedNodes(), std::vector<xmlNodePtr>{Contact("3")});

    // The previous row was selected, so this also checks that the selection doesn't survive a
    // result without rows.
    list->SetQuery("contact[@id='99']");
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetSelectedCount(), 0);
    EXPECT_EQ(list->OnGetItemText(0, 0), "");
}

TEST_F(XPathListCtrlTest, ABorrowedResultOutlivesItsReplacementAndAnOwnedOneGoesWithTheList)
{
    Open();
    auto borrowed = std::make_unique<XPathObj>(document.GetNode(), "contact[org='Acme']");
    // The second argument says whether the list takes ownership, the third which row to select,
    // with -1 for none. Carol and Bob are the two at Acme, so row 1 is Bob, id 3.
    list->SetResult(borrowed.get(), false, 1);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(list->IsRowSelected(1));
    // This replaces a borrowed result by an owned one: the list must let go of the first without
    // deleting it, and must delete the second itself unless it is detached.
    list->SetResult(new XPathObj(document.GetNode(), "contact"), true, -1);
    EXPECT_EQ(list->GetItemCount(), 4);
    // The sanitizer run would report a use of freed memory here if the list had
    // released what it did not own.
    EXPECT_EQ(borrowed->GetCount(), 2u);
    EXPECT_EQ(borrowed->GetNodeAt(1), Contact("3"));

    // Detaching hands ownership to the caller, hence the delete below. The list is left without
    // rows and no longer claims to own a result, or it would free the same object again.
    XPathObj* detached = list->DetachResult();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_FALSE(list->OwnsResult());
    EXPECT_EQ(detached->GetCount(), 4u);
    delete detached;
}

TEST_F(XPathListCtrlTest, AddingANodeWithoutAResultMakesOneAndTellsTheSubscribers)
{
    Open("");
    // The list starts without a result, so the first AddNode has to create one to hold the node.
    ASSERT_EQ(list->GetResult(), nullptr);
    EXPECT_EQ(list->GetItemCount(), 0);
    xmlNodePtr carol = Contact("1");
    xmlNodePtr bob = Contact("3");
    list->AddNode(carol);
    list->AddNode(bob);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->OnGetItemText(1, 0), "Bob Brown");
    // One notice for each added node, in the order of the calls, so index 1 belongs to Bob.
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[1].code, XPLN_Added);
    EXPECT_EQ(recorder.notices[1].node, bob);

    list->RemoveNode(carol);
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->OnGetItemText(0, 0), "Bob Brown");
    ASSERT_EQ(recorder.notices.size(), 3u);
    EXPECT_EQ(recorder.notices[2].code, XPLN_Removed);
    // The node can still be compared after its removal because the row goes and the element stays
    // in the document.
    EXPECT_EQ(recorder.notices[2].node, carol);
    // A node that is not a row is not removed and not told.
    list->RemoveNode(carol);
    EXPECT_EQ(recorder.notices.size(), 3u);
    // The document itself is not changed by either.
    EXPECT_EQ(Contact("1"), carol);
}

TEST_F(XPathListCtrlTest, AClickOnARowTellsItsNodeAsSelected)
{
    Open();
    ListBrowser* rows = list->GetListWindow();
    const int height = rows->GetRowHeight();
    // The point is half a row below the top of row 2, which is Bob's, and far enough right to miss
    // the box at the row's start. A click is a press followed by a release at the same place.
    rows->HandlePress(wxPoint(60, 2 * height + height / 2), true, wxMOD_NONE);
    rows->HandleLeftRelease(wxPoint(60, 2 * height + height / 2), wxMOD_NONE);
    EXPECT_TRUE(list->IsRowSelected(2));
    ASSERT_FALSE(recorder.notices.empty());
    // The last notice is the one that counts; the click may announce other things before it.
    EXPECT_EQ(recorder.notices.back().code, XPLN_Selected);
    EXPECT_EQ(recorder.notices.back().node, Contact("3"));
}

// Checks the width arithmetic alone, without a window. The columns should end 4 pixels short of
// the width, or 24 short when a vertical scroll bar needs room, and the last column is the one
// that gives way.
TEST(XPathListStretch, TheLastColumnThatBeginsWithinTheWidthTakesWhatIsLeft)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        // The narrowest width allowed for a column, by column number; an empty vector sets no
        // limit.
        std::vector<int> least;
        int width;
        bool scrollBar;
        std::vector<int> expected;
    };
    // In the first case 300 - 4 - 50 leaves 246, and with a scroll bar 300 - 24 - 50 leaves 226.
    // Where the third column begins at 350, beyond 300, nothing moves. With 200 - 4 - 180 only 16
    // would be left, so the heading's 40 wins. Widths adding up to 296 in 298 are neither too wide
    // nor more than 4 short, so they stay.
    const Case cases[] = {
        {"narrow, no scroll bar: 4 short", {50, 60}, {}, 300, false, {50, 246}},
        {"narrow, scroll bar: 24 short", {50, 60}, {}, 300, true, {50, 226}},
        {"too wide, last column narrows", {100, 300}, {}, 300, false, {100, 196}},
        {"too wide, a column past the edge: unchanged", {100, 250, 100}, {}, 300, false, {100, 250, 100}},
        {"never below the heading", {180, 60}, {0, 40}, 200, false, {180, 40}},
        {"exactly fitting: unchanged", {96, 200}, {}, 298, false, {96, 200}},
        {"no columns", {}, {}, 300, false, {}},
    };
    for (const Case& c : cases) {
        // StretchColumns changes the vector in place, so it works on a copy of the case's widths.
        std::vector<int> widths = c.widths;
        XPathListCtrl::StretchColumns(widths, c.least, c.width, c.scrollBar);
        EXPECT_EQ(widths, c.expected) << c.name;
    }
}

TEST_F(XPathListCtrlTest, ResizingStretchesTheLastColumnOfTheRealList)
{
    Open();
    // Known starting widths make the sum predictable: columns 0 and 1 keep 80 each, and the last
    // grows from 80 to 236.
    for (int c = 0; c < 3; ++c)
        list->SetColumnWidth(c, 80);
    list->StretchToWidth(400);
    EXPECT_EQ(list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2), 400 - 4);
    // More rows than a page: the scroll bar's margin.
    list->SetSize(520, 60);
    // The new height has to reach the row window before the page count changes, so the test waits
    // until fewer than the four rows fit.
    uitest::PumpUntil([&] { return list->GetCountPerPage() < 4; });
    ASSERT_GT(list->GetItemCount(), list->GetCountPerPage());
    // The stretch above widened the last column, so the widths are set back before the second
    // calculation.
    for (int c = 0; c < 3; ++c)
        list->SetColumnWidth(c, 80);
    list->StretchToWidth(400);
    EXPECT_EQ(list->GetColumnWidth(2), 400 - 24 - 160);
}

// Follows the order and the arrow through a series of clicks. A click on the column already sorted
// by flips the direction, and a click on another one starts ascending.
TEST_F(XPathListCtrlTest, ClicksOnHeadingsSortFlipAndMoveTheArrow)
{
    Open();
    const int up = XPathListCtrl::GetSortAscendingImage();
    const int down = XPathListCtrl::GetSortDescendingImage();
    ASSERT_EQ(up, 0);
    ASSERT_EQ(down, 1);
    // The comparison ignores case: by character codes the lower-case \"alice\" would come after
    // \"Dave\".
    const std::vector<std::string> byName = {"alice Smith", "Bob Brown", "Carol Jones", "Dave Black"};
    const std::vector<std::string> byNameDown = {"Dave Black", "Carol Jones", "Bob Brown", "alice Smith"};

    // The first click on the first column sorts (the list was never sorted).
    list->OnColumnClick(0);
    EXPECT_EQ(Column(0), byName);
    EXPECT_EQ(Arrows(), (std::vector<int>{up, -1, -1}));
    list->OnColumnClick(0);
    EXPECT_EQ(Column(0), byNameDown);
    EXPECT_EQ(Arrows(), (std::vector<int>{down, -1, -1}));
    list->OnColumnClick(0);
    EXPECT_EQ(Column(0), byName) << "two clicks give back the order before them";
    EXPECT_EQ(Arrows(), (std::vector<int>{up, -1, -1}));

    // Turns the names to descending first, so that the next sort can show whether ties keep their
    // order. Carol then stands before Bob, and both are at Acme; sorted ascending by name, Bob
    // would come first.
    list->OnColumnClick(0);
    // Another column sorts ascending, keeping the earlier order among equal values.
    list->OnColumnClick(2);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Carol Jones", "Bob Brown", "Dave Black", "alice Smith"}));
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, -1, up}));
    // And back: ascending again, not a flip of the earlier direction.
    list->OnColumnClick(0);
    EXPECT_EQ(Column(0), byName);
    EXPECT_EQ(Arrows(), (std::vector<int>{up, -1, -1}));
    EXPECT_EQ(list->GetSortColumn(), 0);
}

TEST_F(XPathListCtrlTest, TheSelectedAndFocusedNodesFollowTheirRowsThroughASort)
{
    Open();
    // Before the sort alice is row 1 and Dave row 3. Sorting by name moves alice to row 0 and
    // leaves Dave at 3, so the selection has to be carried by node and not by row number.
    list->SelectRow(3);  // Dave
    list->SelectRow(1);  // alice, focused last
    list->OnColumnClick(0);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_TRUE(list->IsRowSelected(0));
    EXPECT_TRUE(list->IsRowSelected(3));
    EXPECT_EQ(list->GetFocusedRow(), 0);
    // With the whole list selected the second click turns the order round, and the focus has to go
    // with alice from row 0 to row 3.
    list->SelectAllRows();
    list->OnColumnClick(0);
    EXPECT_EQ(list->GetSelectedCount(), 4);
    EXPECT_EQ(list->GetRowNode(list->GetFocusedRow()), Contact("2"));
}

TEST_F(XPathListCtrlTest, AListOfOneRowGetsTheArrowButNoSort)
{
    Open("contact[@id='4']");
    list->OnColumnClick(1);
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, XPathListCtrl::GetSortAscendingImage(), -1}));
    // The arrow and the sort column change, but no sort key is stored because one row has no order
    // to establish.
    EXPECT_TRUE(list->GetSorter().GetKeys().empty());
    // Without rows a click does nothing at all.
    list->SetQuery("nothing");
    list->OnColumnClick(2);
    // The click on column 2 is ignored, so the sort column is still 1 from the click before.
    EXPECT_EQ(list->GetSortColumn(), 1);
}

TEST_F(XPathListCtrlTest, TheSavedStateIsTheColumnLayoutWithTheSortKeys)
{
    Open();
    const int widths[] = {120, 150, 90};
    // These three clicks leave two keys: organisation descending, since it was clicked twice, and
    // below it the name ascending from the first click.
    list->OnColumnClick(0);
    list->OnColumnClick(2);
    list->OnColumnClick(2);
    for (int c = 0; c < 3; ++c)
        list->SetColumnWidth(c, widths[c]);
    XmlDocNodeObj state("layout");
    xmlNodePtr saved = list->SaveSortState(state.GetNode());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(list->GetSortStateKey(), "xpathlistctrl-contacts");
    // The keys are written with the primary one first, although it was clicked last. Each
    // sortcolid is a column's position, and the widths are those set above.
    EXPECT_EQ(DumpRecords(state.GetNode()),
              "<layout><xpathlistctrl-contacts>"
              "<column order=\"0\" property=\"fn\" name=\"Name\" width=\"120\" format=\"0\"/>"
              "<column order=\"1\" property=\"email\" name=\"E-mail\" width=\"150\" format=\"0\"/>"
              "<column order=\"2\" property=\"org\" name=\"Organisation\" width=\"90\" format=\"0\"/>"
              "<sort><sortkey sortcolid=\"2\" sortascending=\"false\"/>"
              "<sortkey sortcolid=\"0\" sortascending=\"true\"/></sort>"
              "</xpathlistctrl-contacts></layout>");
    // Saving again replaces the element.
    saved = list->SaveSortState(state.GetNode());
    EXPECT_EQ(xmlChildElementCount(state.GetNode()), 1u);

    // A fresh list over the same records takes up columns, widths and keys, and
    // sorts by them.
    list->Unsubscribe(&recorder);
    list->Destroy();
    // Starts with a single unrelated column, so the three columns found below can only have come
    // from the saved state. The label has to match the first list's before loading, as it forms
    // the key.
    list = new XPathListCtrl("contact", &document, "contact", {{"Other", "id"}}, frame, wxID_ANY);
    list->SetLabel("Contacts");
    ASSERT_EQ(list->LoadSortState(state.GetNode()), saved);
    ASSERT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetColumnWidth(1), 150);
    EXPECT_EQ(list->GetColumnRecord(2)->property, "org");
    EXPECT_EQ(list->GetSortColumn(), 2);
    // Descending by organisation gives Zeta, Beta, Acme; within Acme the second key puts Bob
    // before Carol.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"alice Smith", "Dave Black", "Bob Brown", "Carol Jones"}));
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, -1, XPathListCtrl::GetSortDescendingImage()}));
}

// Loads hand-written states and checks the sorter's keys, the sort column and the resulting row
// order together.
TEST_F(XPathListCtrlTest, SavedSortKeysComeBackInTheirOrder)
{
    struct Case {
        const char* name;
        const char* sort;
        std::vector<std::string> keys;  // property and direction, primary first
        int sortColumn;
        std::vector<std::string> firstColumn;
    };
    // The older form holds one column number on the outer element and no sort element; it sorts
    // ascending, and Carol stays before Bob as in the file. Column 9 doesn't exist among three
    // columns, so its key is dropped, the sort column becomes -1 and the file order remains.
    const Case cases[] = {
        {"three keys, the first primary",
         "<sort><sortkey sortcolid='2' sortascending='false'/><sortkey sortcolid='1'/>"
         "<sortkey sortcolid='0' sortascending='true'/></sort>",
         {"org-", "email+", "fn+"},
         2,
         {"alice Smith", "Dave Black", "Bob Brown", "Carol Jones"}},
        {"a key without direction is ascending", "<sort><sortkey sortcolid='1'/></sort>", {"email+"}, 1,
         {"alice Smith", "Bob Brown", "Carol Jones", "Dave Black"}},
        {"the older form on the element", "", {"org+"}, 2,
         {"Carol Jones", "Bob Brown", "Dave Black", "alice Smith"}},
        {"a column this list does not have", "<sort><sortkey sortcolid='9'/></sort>", {}, -1,
         {"Carol Jones", "alice Smith", "Bob Brown", "Dave Black"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a new list, since the keys and rows left by the case before would hide
        // what this state does.
        Open();
        // A case without a sort element puts the column number on the outer element instead, which
        // makes the older form.
        const std::string attrs = *c.sort ? "" : " sortcolid='2'";
        const std::string xml = "<layout><xpathlistctrl-contacts" + attrs +
                                "><column order='0' property='fn' name='Name'/>"
                                "<column order='1' property='email' name='E-mail'/>"
                                "<column order='2' property='org' name='Organisation'/>" +
                                c.sort + "</xpathlistctrl-contacts></layout>";
        xmlDocPtr state = xmlReadMemory(xml.data(), int(xml.size()), "state.xml", nullptr, XML_PARSE_NONET);
        ASSERT_NE(list->LoadSortState(xmlDocGetRootElement(state)), nullptr);
        std::vector<std::string> keys;
        for (const XPathObjSorter::SortKey& key : list->GetSorter().GetKeys())
            keys.push_back(key.name + (key.ascending ? "+" : "-"));
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(list->GetSortColumn(), c.sortColumn);
        EXPECT_EQ(Column(0), c.firstColumn);
        // Neither a sort nor a click reads a record of a column that is not there.
        list->Resort();
        // In the last case this passes -1 as the column, and the list has to take that without
        // looking up a column record.
        list->SortByColumn(list->GetSortColumn(), true);
        xmlFreeDoc(state);
        list->Unsubscribe(&recorder);
        list->Destroy();
        // Cleared so that TearDown doesn't unsubscribe from a list that is already destroyed.
        list = nullptr;
    }
}

TEST_F(XPathListCtrlTest, LoadingAStateThatIsNotThereChangesNothing)
{
    Open();
    XmlDocNodeObj state("layout");
    EXPECT_EQ(list->LoadSortState(state.GetNode()), nullptr);
    EXPECT_EQ(list->GetColumnCount(), 3);
    // Column 0 is the value a new list begins with, so it shows that nothing was loaded, not that
    // a sort took place.
    EXPECT_EQ(list->GetSortColumn(), 0);
}

TEST_F(XPathListCtrlTest, ShowAllPropertiesMakesAColumnOfEveryAttributeAndChild)
{
    // Selects Carol and alice. Their properties are joined in the order they first turn up, so
    // enabled comes last: Carol lacks it, and alice's record adds it after Carol's five.
    Open("contact[@id<3]");
    list->OnShowAllProperties();
    std::vector<std::string> properties, headings;
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        properties.push_back(list->GetColumnRecord(c)->property);
        headings.push_back(list->GetColumnHeading(c).ToStdString());
    }
    EXPECT_EQ(properties, (std::vector<std::string>{"id", "source", "fn", "email", "org", "enabled"}));
    EXPECT_EQ(headings, (std::vector<std::string>{"Id", "Source", "Fn", "Email", "Org", "Enabled"}));
    EXPECT_EQ(list->OnGetItemText(1, 5), "true");
    // The headings were written to the document's metadata (an existing one is kept).
    xmlNodePtr metadata = XmlFindChild(document.GetNode(), "metadata");
    ASSERT_NE(metadata, nullptr);
    // The display name is kept per property, in a property element whose name attribute holds the
    // property.
    EXPECT_EQ(XmlGetAttrString(XmlFindChildByAttr(metadata, "property", "name", "email"), "displayname"), "Email");

    // Without a document there is nothing to name the columns from.
    auto* bare = new XPathListCtrl(new XPathObj(document.GetNode(), "contact"), true, nullptr, "contact", kColumns,
                                   frame, wxID_ANY);
    bare->OnShowAllProperties();
    // The three columns given to the constructor are gone too; they aren't kept as a fallback.
    EXPECT_EQ(bare->GetColumnCount(), 0);
}

TEST_F(XPathListCtrlTest, RowImagesComeFromTheElementNameAndTheContactsSource)
{
    Open();
    struct Case {
        const char* xml;
        int image;
    };
    // Names and sources are compared without regard to case. A contact is told apart by its
    // source, and one without a source gets 7; a proxythread is told apart by its type. An unknown
    // element or thread type gives -1, no image.
    const Case cases[] = {
        {"<contact source='GMAIL'/>", 10}, {"<contact source='gmail'/>", 10},
        {"<contact source='wab'/>", 5},    {"<contact source='Outlook'/>", 3},
        {"<contact source='mapi'/>", 4},   {"<contact source='yahoo'/>", 9},
        {"<contact source='pelbo'/>", 11}, {"<contact source='csv'/>", 12},
        {"<contact source='palmtop'/>", 7}, {"<contact/>", 7},
        {"<Folder/>", 6},                  {"<msg/>", 8},
        {"<ACCOUNT/>", 13},                {"<persona/>", -1},
        {"<proxythread type='NntpProxyServer'/>", 16}, {"<proxythread type='popclientthread'/>", 18},
        {"<proxythread type='LocalServerClientThread'/>", 21}, {"<proxythread type='Unknown'/>", -1},
    };
    for (const Case& c : cases) {
        // The element comes from a document of its own, so the image has to follow from the node
        // alone and not from the list's rows.
        xmlDocPtr doc = xmlReadMemory(c.xml, int(strlen(c.xml)), "node.xml", nullptr, XML_PARSE_NONET);
        EXPECT_EQ(list->GetNodeImage(xmlDocGetRootElement(doc)), c.image) << c.xml;
        xmlFreeDoc(doc);
    }
    EXPECT_EQ(list->OnGetItemImage(0), 10);
    EXPECT_EQ(list->OnGetItemImage(3), 7);
    // Row 9 is past the four rows and gives no image.
    EXPECT_EQ(list->OnGetItemImage(9), -1);
    // Images 0 to 21; the highest number expected above is 21, so a picture added or removed in
    // the middle would shift these numbers.
    EXPECT_EQ(list->GetSmallImages()->GetImageCount(), 22);
}

// Whether the row's painted box holds a dark pixel inside its frame (the tick).
bool TickShown(XPathListCtrl* list, int row)
{
    const int height = list->GetListWindow()->GetRowHeight();
    // Room for four rows from the top, so row must be from 0 to 3.
    wxBitmap bitmap(200, 4 * height, 24);
    {
        // The inner block ends the DC before the bitmap is converted, because a bitmap should no
        // longer be selected into a DC when it is read.
        wxMemoryDC dc(bitmap);
        list->PaintRowsTo(dc, 0, 4);
    }
    const wxImage image = bitmap.ConvertToImage();
    // The 16-pixel box image starts 2 pixels into the row; its frame is 11 pixels
    // from (2, 2).
    const int left = 2 + 4, top = row * height + (height - 16) / 2 + 4;
    // The frame covers x 4 to 14, and the search covers 6 to 12, which stays clear of its dark
    // lines. A pixel counts as dark when red, green and blue are each below 100.
    for (int y = top; y < top + 7; ++y)
        for (int x = left; x < left + 7; ++x)
            if (image.GetRed(x, y) < 100 && image.GetGreen(x, y) < 100 && image.GetBlue(x, y) < 100)
                return true;
    return false;
}

TEST_F(XPathListCtrlTest, EachCellIsPaintedInItsColumnWithBoxImageAndText)
{
    Open();
    list->EnableCheckBoxes(true);
    // Records the drawing calls with their text, box and clip, so positions can be checked exactly
    // instead of by pixels.
    uitest::RecordingDC dc;
    list->PaintRowsTo(dc, 0, 1);
    // Holds one more entry than there are columns, the last being the right edge; the width check
    // below reads starts[c + 1] for the last column too.
    const std::vector<int> starts = list->GetColumnStarts();
    const std::vector<uitest::DrawnOp> texts = dc.Texts();
    ASSERT_EQ(texts.size(), 3u);
    const char* const expected[] = {"Carol Jones", "carol@example.org", "Acme"};
    for (size_t c = 0; c < texts.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(texts[c].text, expected[c]);
        EXPECT_FALSE(texts[c].bold);
        // Each text lies in its column, clipped to it; column 0's after the box and
        // the image.
        EXPECT_EQ(texts[c].box.x, starts[c] + (c == 0 ? 40 : 4));
        EXPECT_EQ(texts[c].clip.x, starts[c]);
        EXPECT_EQ(texts[c].clip.width, starts[c + 1] - starts[c]);
    }
    // The check box and the row's image, both in column 0.
    std::vector<int> pictures;
    // The operations are kept in drawing order, so the box at 2 comes before the row's image at
    // 20.
    for (const uitest::DrawnOp& op : dc.ops)
        if (op.kind == uitest::DrawnOp::Bitmap)
            pictures.push_back(op.box.x);
    EXPECT_EQ(pictures, (std::vector<int>{2, 20}));
}

TEST_F(XPathListCtrlTest, CheckBoxesShowAndToggleTheEnabledAttribute)
{
    Open();
    list->EnableCheckBoxes(true);
    list->Refresh();
    uitest::Pump();
    // alice is enabled, Dave's "false" and Carol's missing attribute are not.
    EXPECT_FALSE(list->IsItemChecked(0));
    EXPECT_TRUE(list->IsItemChecked(1));
    EXPECT_FALSE(list->IsItemChecked(3));
    EXPECT_FALSE(TickShown(list, 0));
    EXPECT_TRUE(TickShown(list, 1));
    EXPECT_FALSE(TickShown(list, 3));

    // A click on the box toggles: "true" set, then the attribute removed.
    ListBrowser* rows = list->GetListWindow();
    const int height = rows->GetRowHeight();
    // x 8 falls on the box, which begins 2 pixels into the row, and y is the middle of row 3,
    // Dave's.
    const wxPoint box(8, 3 * height + height / 2);
    rows->HandlePress(box, true, wxMOD_NONE);
    rows->HandleLeftRelease(box, wxMOD_NONE);
    EXPECT_EQ(XmlGetAttrString(Contact("4"), "enabled"), "true");
    EXPECT_TRUE(TickShown(list, 3));
    ASSERT_FALSE(recorder.notices.empty());
    EXPECT_EQ(recorder.notices.back().code, XPLN_Checked);
    EXPECT_EQ(recorder.notices.back().node, Contact("4"));
    // The click on the box does not select its row.
    EXPECT_FALSE(list->IsRowSelected(3));
    // The same click again takes the attribute away altogether, so Dave doesn't get back the
    // \"false\" he had at the start.
    rows->HandlePress(box, true, wxMOD_NONE);
    rows->HandleLeftRelease(box, wxMOD_NONE);
    EXPECT_FALSE(XmlHasAttrNamed(Contact("4"), "enabled"));
}

// The return value tells the three outcomes apart: 1 for a row selected, 0 for a row that doesn't
// exist and -1 for a cleared selection.
TEST_F(XPathListCtrlTest, SelectRowAddsFocusesOrClearsTheSelection)
{
    Open();
    ASSERT_GE(list->GetItemCount(), 3);
    list->ClearSelection();
    // Counts the notices so far, so that a clear with nothing selected can be shown to send none.
    const size_t heard = recorder.notices.size();
    // Clearing nothing changes nothing.
    EXPECT_EQ(list->SelectRow(-1), -1);
    EXPECT_EQ(list->GetSelectedCount(), 0);
    EXPECT_EQ(recorder.notices.size(), heard);

    EXPECT_EQ(list->SelectRow(2), 1);
    EXPECT_TRUE(list->IsRowSelected(2));
    EXPECT_EQ(list->GetFocusedRow(), 2);
    // Another row joins the selection and takes the focus.
    EXPECT_EQ(list->SelectRow(0), 1);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_EQ(list->GetFocusedRow(), 0);
    // A row the list lacks selects nothing.
    EXPECT_EQ(list->SelectRow(list->GetItemCount()), 0);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_EQ(list->SelectRow(-1), -1);
    EXPECT_EQ(list->GetSelectedCount(), 0);
}

TEST_F(XPathListCtrlTest, ShownWithParentsNeedsEveryWindowUpTheChainShown)
{
    Open();
    EXPECT_TRUE(IsShownWithParents(list));
    list->Hide();
    EXPECT_FALSE(IsShownWithParents(list));
    list->Show();
    // Hiding the frame leaves the list's own shown state as it was, so the answer has to come from
    // looking at the parents as well.
    frame->Hide();
    EXPECT_FALSE(IsShownWithParents(list));
    EXPECT_FALSE(IsShownWithParents(frame));
    frame->Show();
    EXPECT_TRUE(IsShownWithParents(list));
    EXPECT_FALSE(IsShownWithParents(nullptr));
}

// Sets up a view with boxes, an arrow, a selected row and stretched columns for the saved picture.
// The test itself checks just that the list is on screen.
TEST_F(XPathListCtrlTest, Screenshot)
{
    Open();
    list->EnableCheckBoxes(true);
    list->OnColumnClick(0);
    list->SelectRow(1);
    list->SetColumnWidth(0, 150);
    list->SetColumnWidth(1, 170);
    list->StretchToWidth(list->GetClientSize().x);
    uitest::Pump(100);
    uitest::Screenshot(frame, "XPATHLISTCTRL");
    EXPECT_TRUE(list->IsShownOnScreen());
}

} // namespace
