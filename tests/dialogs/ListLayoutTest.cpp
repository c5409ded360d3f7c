// Column layouts in XML: the golden form a list writes, what damaged or unusual
// layouts load as, replacing and finding the layout element, the selection helper,
// and the same round trip on the toolkit's own list.
#include "dialogs/ListLayout.h"
#include "settings/XmlNodeObj.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string>
#include <vector>
#include <wx/frame.h>
#include <wx/listctrl.h>

namespace {

// No indentation or line breaks are added, so the result can be compared as one exact string. The
// text is copied before the buffer that holds it is freed.
std::string DumpLayout(xmlNodePtr node)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
}

class ListLayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "layout", wxDefaultPosition, wxSize(500, 200));
        list = new PropNameListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(480, 180));
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        xmlFreeDoc(doc);
    }
    // Each call frees the document of the one before, so nodes from an earlier Parse must not be
    // used afterwards. Input that yields no document gives null.
    xmlNodePtr Parse(const std::string& xml)
    {
        xmlFreeDoc(doc);
        doc = xmlReadMemory(xml.data(), int(xml.size()), "layout.xml", nullptr, XML_PARSE_NONET);
        return doc ? xmlDocGetRootElement(doc) : nullptr;
    }
    // A column lives in two places, the control and the record vector, joined by index only. Both
    // are appended together here to keep them in step; the property is held by the record alone.
    void AddColumn(const char* heading, const char* property, int width, int format)
    {
        list->GetColumnRecords().push_back(PropNameColumn{heading, property});
        const int at = list->InsertColumn(list->GetColumnCount(), AnsiToWx(heading), format);
        list->SetColumnWidth(at, width);
    }
    // "heading:property" per column, the headings from the list, the properties from
    // the record at the same index.
    std::vector<std::string> Columns()
    {
        std::vector<std::string> columns;
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            // A column without a record shows as a dash, which keeps it apart from a record whose
            // property is empty.
            const PropNameColumn* record = list->GetColumnRecord(c);
            columns.push_back(WxToAnsi(list->GetColumnHeading(c)) + ":" + (record ? record->property : "-"));
        }
        return columns;
    }

    wxFrame* frame = nullptr;
    PropNameListCtrl* list = nullptr;
    xmlDocPtr doc = nullptr;
};

TEST_F(ListLayoutTest, ALayoutWrittenAndReadBackIsTheSameList)
{
    AddColumn("Name", "fn", 120, 0);
    AddColumn("Size", "=%size% KB", 64, 1);
    AddColumn(platform::Utf8ToAnsi("Caf\xC3\xA9").c_str(), "+orgname", 90, 2);
    xmlNodePtr parent = Parse("<window/>");
    xmlNodePtr layout = SaveListLayout(list, parent, "columns");
    ASSERT_NE(layout, nullptr);
    // xmlGetProp returns a copy that the caller has to free with xmlFree.
    xmlChar* name = xmlGetProp(xmlLastElementChild(layout), BAD_CAST "name");
    // Text goes into the tree as UTF-8.
    EXPECT_STREQ(reinterpret_cast<const char*>(name), "Caf\xc3\xa9");
    xmlFree(name);
    // The document names no encoding, so the serialiser writes the non-ASCII letter as a character
    // reference, though the tree holds it as UTF-8.
    EXPECT_EQ(DumpLayout(parent), "<window><columns>"
                            "<column order=\"0\" property=\"fn\" name=\"Name\" width=\"120\" format=\"0\"/>"
                            "<column order=\"1\" property=\"=%size% KB\" name=\"Size\" width=\"64\" format=\"1\"/>"
                            "<column order=\"2\" property=\"+orgname\" name=\"Caf&#xE9;\" width=\"90\" format=\"2\"/>"
                            "</columns></window>");

    // The list is emptied and given a foreign column, so what is found after loading must come
    // from the XML, and Other must be gone.
    list->DeleteAllColumns();
    list->GetColumnRecords().clear();
    AddColumn("Other", "x", 10, 0);
    // The element is found in another letter case as well, and it is the one written above, not a
    // copy.
    ASSERT_EQ(LoadListLayout(list, parent, "COLUMNS"), layout);
    // On the way back the heading is turned from UTF-8 into the ANSI code page, in both the
    // control and the record.
    const std::string cafe = platform::Utf8ToAnsi("Caf\xC3\xA9");
    EXPECT_EQ(Columns(), (std::vector<std::string>{"Name:fn", "Size:=%size% KB", cafe + ":+orgname"}));
    EXPECT_EQ(list->GetColumnRecord(2)->name, cafe);
    EXPECT_EQ(list->GetColumnWidth(0), 120);
    EXPECT_EQ(list->GetColumnWidth(2), 90);
    EXPECT_EQ(list->GetColumnFormat(1), 1);
    EXPECT_EQ(list->GetColumnFormat(2), 2);
}

TEST_F(ListLayoutTest, UnusualLayoutsLoadWithEachPropertyUnderItsOwnHeading)
{
    struct Case {
        const char* name;
        const char* columns;
        std::vector<std::string> expected;
    };
    // A column is inserted at its order and pushes later ones right. In the repeated case A goes
    // to 0; B asks for 0 again and takes 1, the count so far; C then goes in at 1 and moves B to
    // 2, giving A, C, B. An order beyond the end, such as 4000000000 or 7, amounts to appending.
    const Case cases[] = {
        {"empty layout: no columns, no records", "", {}},
        {"a repeated order takes the count of columns before it",
         "<column order='0' name='A' property='a'/><column order='0' name='B' property='b'/>"
         "<column order='1' name='C' property='c'/>",
         {"A:a", "C:c", "B:b"}},
        {"orders given out of turn",
         "<column order='2' name='A' property='a'/><column order='0' name='B' property='b'/>"
         "<column order='1' name='C' property='c'/>",
         {"B:b", "C:c", "A:a"}},
        {"a missing order repeats the one before it",
         "<column order='0' name='A' property='a'/><column name='B' property='b'/>",
         {"A:a", "B:b"}},
        {"a name in other letter case counts; other nodes do not",
         "<COLUMN order='0' name='A' property='a'/><!-- note -->text<row order='1' name='X'/>"
         "<Column order='1' name='B'/>",
         {"A:a", "B:"}},
        {"orders far past the columns of a damaged file",
         "<column order='0' name='A' property='a'/><column order='4000000000' name='B' property='b'/>"
         "<column order='7' name='C' property='c'/><column order='-1' name='D' property='d'/>",
         {"A:a", "B:b", "C:c", "D:d"}},
    };
    for (const Case& c : cases) {
        // Each round starts with a column to be replaced, so even the empty layout has something
        // to clear.
        AddColumn("Old", "old", 30, 0);
        xmlNodePtr layout = Parse(std::string("<layout>") + c.columns + "</layout>");
        ListCtrlLayoutSerializer().ReadLayout(layout, list);
        EXPECT_EQ(Columns(), c.expected) << c.name;
        // The record count is checked separately, because Columns would not see records left over
        // past the last column.
        EXPECT_EQ(list->GetColumnRecords().size(), c.expected.size()) << c.name;
    }
}

TEST_F(ListLayoutTest, WidthAndFormatLeftOutKeepThoseOfTheColumnBefore)
{
    // B takes width 70 and format 1 from A. C sets its own width of 40 yet still takes format 1,
    // so the two values are carried on separately.
    xmlNodePtr layout = Parse("<layout><column order='0' name='A' width='70' format='1'/>"
                              "<column order='1' name='B'/><column order='2' name='C' width='40'/></layout>");
    ListCtrlLayoutSerializer().ReadLayout(layout, list);
    ASSERT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetColumnWidth(1), 70);
    EXPECT_EQ(list->GetColumnFormat(1), 1);
    EXPECT_EQ(list->GetColumnWidth(2), 40);
    EXPECT_EQ(list->GetColumnFormat(2), 1);
}

TEST_F(ListLayoutTest, SavingReplacesTheElementOfThatNameAndLoadingAMissingOneChangesNothing)
{
    AddColumn("Name", "fn", 100, 0);
    xmlNodePtr parent = Parse("<window><Columns old='1'/><other/></window>");
    xmlNodePtr layout = SaveListLayout(list, parent, "columns");
    // The old element is replaced although its letter case differs: other and the new element make
    // two children, and the new one stands last, not in the former place.
    EXPECT_EQ(xmlChildElementCount(parent), 2u);
    EXPECT_EQ(xmlLastElementChild(parent), layout);
    EXPECT_FALSE(XmlHasAttrNamed(layout, "old"));

    EXPECT_EQ(LoadListLayout(list, parent, "missing"), nullptr);
    EXPECT_EQ(Columns(), std::vector<std::string>{"Name:fn"});

    // A list with no columns writes an empty element.
    list->DeleteAllColumns();
    list->GetColumnRecords().clear();
    EXPECT_EQ(DumpLayout(SaveListLayout(list, parent, "columns")), "<columns/>");
}

TEST_F(ListLayoutTest, ReadingShowsAHiddenListAndReapplyingDropsHeaderImages)
{
    AddColumn("Name", "fn", 100, 0);
    AddColumn("Mail", "email", 80, 0);
    // The written layout has no attribute for a header image, so reapplying it keeps heading,
    // property and width but leaves the image at -1.
    list->SetColumnImage(1, 0);
    list->Hide();
    ReapplyListLayout(list);
    EXPECT_TRUE(list->IsShown());
    EXPECT_EQ(Columns(), (std::vector<std::string>{"Name:fn", "Mail:email"}));
    EXPECT_EQ(list->GetColumnWidth(1), 80);
    EXPECT_EQ(list->GetColumnImage(1), -1);
}

TEST_F(ListLayoutTest, SelectOnlyRowSelectsAndFocusesExactlyThatRow)
{
    AddColumn("Name", "fn", 100, 0);
    list->SetItemCount(5);
    list->SetRowSelected(1, true);
    list->SetRowSelected(3, true);
    // Rows run from 0 to 4, so both values lie just outside; they leave the earlier selection of
    // two rows untouched instead of clearing it.
    for (long outside : {-1L, 5L}) {
        SelectOnlyRow(list, outside);
        EXPECT_EQ(list->GetSelectedCount(), 2) << outside;
    }
    SelectOnlyRow(list, 4);
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_TRUE(list->IsRowSelected(4));
    EXPECT_EQ(list->GetFocusedRow(), 4);
}

TEST(ListLayoutWx, TheToolkitsListMakesTheSameRoundTrip)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "layout", wxDefaultPosition, wxSize(500, 200));
    auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(480, 180), wxLC_REPORT);
    list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 110);
    list->InsertColumn(1, "Size", wxLIST_FORMAT_RIGHT, 60);
    xmlDocPtr doc = xmlReadMemory("<w/>", 4, "w.xml", nullptr, XML_PARSE_NONET);
    xmlNodePtr layout = SaveListLayout(list, xmlDocGetRootElement(doc), "columns");
    // This list has no property records, so the property attribute is left out; the rest has the
    // same form as above.
    EXPECT_EQ(DumpLayout(layout), "<columns><column order=\"0\" name=\"Name\" width=\"110\" format=\"0\"/>"
                            "<column order=\"1\" name=\"Size\" width=\"60\" format=\"1\"/></columns>");
    list->DeleteAllColumns();
    ASSERT_EQ(LoadListLayout(list, xmlDocGetRootElement(doc), "columns"), layout);
    ASSERT_EQ(list->GetColumnCount(), 2);
    wxListItem item;
    // The mask says which fields GetColumn fills in; without the format bit the alignment would
    // not be read.
    item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    list->GetColumn(1, item);
    EXPECT_EQ(item.GetText(), "Size");
    EXPECT_EQ(item.GetAlign(), wxLIST_FORMAT_RIGHT);
    EXPECT_EQ(list->GetColumnWidth(1), 60);
    xmlFreeDoc(doc);
    frame->Destroy();
}

} // namespace
