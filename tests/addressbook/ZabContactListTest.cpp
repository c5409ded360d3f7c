// The address book's contact list: its cell texts, sort values and row images, its
// painting of the search match through a recording device, the selection kept across
// a re-query, the notices of the book and of editors, both constructions, the
// context menu, and the contact browser that makes it.
#include "addressbook/store/ZContact.h"
#include "addressbook/windows/ZabContactListCtrl.h"
#include "base/Format.h"
#include "dialogs/xmllist/ContactBrowser.h"
#include "platform/CodePage.h"
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "tests/ui/RecordingDC.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/lists/ListBrowser.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

using namespace bookwindows;

namespace {

class ZabContactListTest : public BookFixture {
protected:
    void SetUp() override
    {
        work = zones.Add("Work");
        family = zones.Add("Family");
        LoadBook(Contacts());
        frame = new wxFrame(nullptr, wxID_ANY, "book", wxDefaultPosition, wxSize(700, 400));
    }
    void TearDown() override
    {
        frame->Destroy();
        uitest::Pump(10);
    }
    std::string Contacts()
    {
        return "<contact id='c1'><fn>Ann Annette</fn><email context='Work'>ann@example.org</email>"
               "<folder default='true'>" + work + "</folder><folder>" + family + "</folder>"
               "<tel context='Work' type='mobile'>555</tel><tel type='fax'>556</tel><tel type='own'>557</tel>"
               "<tel context='Home'>558</tel><tel/><tel>559</tel></contact>"
               "<contact id='c2'><orgname>Acme</orgname><email>sales@acme.example</email></contact>"
               "<contact id='c3'><email>bob@example.org</email></contact>"
               "<contact id='c4' type='route'><fn>Lists</fn><email>lists.example.org</email></contact>"
               "<contact id='c5' type='route'><fn>Mixed</fn><email>r@x.example</email><email>x.example</email>"
               "</contact>"
               "<contact id='c6' type='inboundmailinglist'><fn>In list</fn></contact>"
               "<contact id='c7' type='outboundmailinglist'><fn>Out list</fn></contact>"
               "<contact id='c8' persona='true'><fn>Me</fn><email>me@example.org</email></contact>"
               "<contact id='c9' type='unknown'><fn>Odd</fn></contact>";
    }
    ZabContactListCtrl* MakeList(const std::vector<XPathColumnDef>& columns = ContactBrowser::Columns())
    {
        list = new ZabContactListCtrl(&book, "//*/contact", nullptr, "contact", columns, frame, wxID_ANY);
        list->SetSize(frame->GetClientSize());
        frame->Show();
        uitest::Pump(20);
        list->Resort();
        return list;
    }
    std::string Ids()
    {
        std::string ids;
        for (long row = 0; row < list->GetItemCount(); ++row)
            ids += (ids.empty() ? "" : " ") + XmlGetAttrString(list->GetRowNode(row), "id");
        return ids;
    }
    std::string Selected()
    {
        std::string ids;
        for (xmlNodePtr node : list->GetSelectedNodes())
            ids += (ids.empty() ? "" : " ") + XmlGetAttrString(node, "id");
        return ids;
    }
    std::string FocusedId()
    {
        const long row = list->GetFocusedRow();
        return row < 0 ? std::string() : XmlGetAttrString(list->GetRowNode(row), "id");
    }

    std::string work, family;
    wxFrame* frame = nullptr;
    ZabContactListCtrl* list = nullptr;
};

struct CellCase {
    const char* contact;
    const char* property;
    const char* text;
};

TEST_F(ZabContactListTest, CellTextsFollowTheirRules)
{
    const std::string folders = "Family, Work*";
    const CellCase cases[] = {
        // The browser's name column in both spellings: fn, else the organisation,
        // else the address.
        {"c1", "=?=%fn%?=%fn%:=%email%?", "Ann Annette"},
        {"c2", "=?%fn%?=%fn%:=%email%?", "Acme"},
        {"c3", "=?=%fn%?=%fn%:=%email%?", "bob@example.org"},
        {"c1", "folder", folders.c_str()},
        {"c1", "+folder", folders.c_str()},
        {"c1", "-FOLDER", folders.c_str()},
        {"c3", "folder", ""},
        {"c4", "type", ""},
        {"c1", "=%fn% <%email%>", "Ann Annette <ann@example.org>"},
        // Each value with its context and the type's display name; an empty value
        // adds only its separator.
        {"c1", "tel", "555 (Work Mobile), 556 (Fax), 557 (own), 558 (Home), , 559"},
        {"c1", "email", "ann@example.org (Work)"},
        {"c3", "email", "bob@example.org"},
        {"c3", "tel", ""},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(std::string(c.contact) + " " + c.property);
        EXPECT_EQ(ZabContactListCtrl::GetCellText(&book, Contact(c.contact), c.property), c.text);
    }
    EXPECT_EQ(ZabContactListCtrl::GetCellText(&book, nullptr, "email"), "");
    // A row that is not a contact but one of its elements shows its own value.
    xmlNodePtr email = XmlCollectChildren(Contact("c1"), "email", nullptr, nullptr).front();
    EXPECT_EQ(ZabContactListCtrl::GetCellText(&book, email, "EMAIL"), "ann@example.org");
}

TEST_F(ZabContactListTest, SortValuesAndOrder)
{
    ZabXPathObjSorter sorter(&book);
    const struct {
        const char* contact;
        const char* type;
    } types[] = {{"c1", "contact"}, {"c4", "Domain"}, {"c5", "route"}, {"c6", "inboundmailinglist"},
                 {"c7", "outboundmailinglist"}, {"c9", "unknown"}};
    for (const auto& t : types)
        EXPECT_EQ(sorter.SortValue(Contact(t.contact), "TYPE"), t.type) << t.contact;
    EXPECT_EQ(sorter.SortValue(Contact("c1"), "folder"), "Family, Work*");

    XPathObj rows(book.GetRoot(), "//*/contact[@id='c7' or @id='c5' or @id='c6' or @id='c4' or @id='c1']");
    sorter.SortBy(&rows, "type", true, 0);
    std::string order;
    for (unsigned i = 0; i < rows.GetCount(); ++i)
        order += XmlGetAttrString(rows.GetNodeAt(i), "id") + " ";
    // "Domain" falls between "contact" and "inboundmailinglist".
    EXPECT_EQ(order, "c1 c4 c6 c7 c5 ");

    MakeList();
    list->SortByColumn(3, true);  // Email, as the column shows it: those without first
    const std::string first = Ids().substr(0, 8);
    for (const char* id : {"c6", "c7", "c9"})
        EXPECT_NE(first.find(id), std::string::npos) << first;
    list->SortByColumn(2, false);  // Folder, descending: the one contact with folders first
    EXPECT_EQ(Ids().substr(0, 2), "c1");
}

// The sort's collation keys order texts as StrICmp does, in UTF-8 (with text an
// older build stored in Windows-1252), in a single-byte page and in a double-byte
// page: case, accents, digits before letters, symbols, prefixes, scripts beyond
// Latin, characters outside the BMP and bytes that are no valid text.
TEST(ZabCollationKey, OrdersTextsAsStrICmp)
{
    const std::vector<std::string> texts = {
        "", "a", "A", "ab", "aB", "Ab", "b", "B", "abc", "a b", "a-b", "a_b", "a.b", "a/b", "1", "10", "9", "a1",
        "a10", "a9", "Person 00012 Smith", "person 00012 smith", "Person 00012 Smit", "Person 0001 Smith", "O'Neil",
        "o'neil", "~", "!", "\x7f", "\xC3\xA9", "\xC3\x89", "e", "E", "\xC3\xA9mile", "Emile", "emile", "\xC3\x9F",
        "ss", "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0",
        "\xE5\xB1\xB1\xE7\x94\xB0", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" "a", "\xEF\xBF\xBD", "caf\xE9",
        "CAF\xC9", "cafe", "\xE9", "\xC9", "\xFF", "\x80", "\x81\x40", "\x82\xA0", "\x88\x9F", "A\x82\xA0",
        "Z\xC3\xBC", "z\xC3\x9C", "zz"};
    const unsigned previous = platform::CodePage::SetActiveForTest(65001);
    for (unsigned page : {65001u, 1252u, 1251u, 932u}) {
        platform::CodePage::SetActiveForTest(page);
        for (const std::string& a : texts)
            for (const std::string& b : texts) {
                const int expected = StrICmp(a.c_str(), b.c_str());
                const int got = ZabCollationKey(a).compare(ZabCollationKey(b));
                EXPECT_EQ(got < 0, expected < 0) << page << " '" << a << "' '" << b << "'";
                EXPECT_EQ(got == 0, expected == 0) << page << " '" << a << "' '" << b << "'";
            }
    }
    platform::CodePage::SetActiveForTest(previous);
}

// The list's quick sort puts the rows where the sorter's own sort puts them, for
// each column, both directions and the earlier columns' keys behind the first.
TEST_F(ZabContactListTest, SortRowsOrdersAsTheSorter)
{
    LoadBook(Contacts() +
             "<contact id='d1'><fn>ann annette</fn><email>z@example.org</email><email>y@example.org</email></contact>"
             "<contact id='d2'><fn>ANN ANNETTE</fn><email>x@example.org</email></contact>"
             "<contact id='d3'><fn>\xC3\x89mile</fn><email>e@example.org</email></contact>"
             "<contact id='d4'><fn>emile</fn><email>e2@example.org</email><folder>" + work + "</folder></contact>"
             "<contact id='d5'><fn>Ann Annette</fn><email>ann@example.org</email></contact>");
    const std::vector<XPathColumnDef>& columns = ContactBrowser::Columns();
    for (const char* query : {"//*/contact", "//*/email | //*/contact[not(email)]"}) {
        ZabXPathObjSorter sorter(&book);
        for (size_t first = 0; first < columns.size(); ++first)
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(testing::Message() << query << " " << columns[first].property << " " << ascending);
                XPathObj bySort(book.GetRoot(), query);
                XPathObj byRows(book.GetRoot(), query);
                ASSERT_GT(bySort.GetCount(), 10u);
                sorter.SortBy(&bySort, columns[first].property, ascending, int(first));
                sorter.SetTarget(&byRows, columns[first].property, ascending, int(first));
                sorter.SortRows(byRows);
                for (unsigned i = 0; i < bySort.GetCount(); ++i)
                    EXPECT_EQ(byRows.GetNodeAt(i), bySort.GetNodeAt(i)) << i;
            }
        EXPECT_EQ(sorter.GetKeys().size(), columns.size());
    }
}

TEST_F(ZabContactListTest, RowImagesByKindAndNoneForAPersona)
{
    MakeList();
    const struct {
        const char* contact;
        int image;
    } images[] = {{"c1", ZabContactListCtrl::IMAGE_CONTACT}, {"c4", ZabContactListCtrl::IMAGE_DOMAIN},
                  {"c5", ZabContactListCtrl::IMAGE_ROUTE},   {"c6", ZabContactListCtrl::IMAGE_LISTIN},
                  {"c7", ZabContactListCtrl::IMAGE_LISTOUT}, {"c8", -1},
                  {"c9", ZabContactListCtrl::IMAGE_CONTACT}};
    for (const auto& i : images)
        EXPECT_EQ(list->OnGetItemImage(list->FindRowById(i.contact)), i.image) << i.contact;
    EXPECT_EQ(list->OnGetItemImage(-1), -1);
    EXPECT_EQ(list->OnGetItemImage(99), -1);
    // The fifteen images of the table, each as big as the contact's.
    wxImageList* images15 = list->GetSmallImages();
    ASSERT_NE(images15, nullptr);
    EXPECT_EQ(images15->GetImageCount(), ZabContactListCtrl::IMAGE_COUNT);
    EXPECT_EQ(images15->GetSize(), wxSize(16, 16));
    // Every one is a picture from the archive, none the blank stand-in of a missing one.
    for (int i = 0; i < images15->GetImageCount(); ++i) {
        const wxImage image = images15->GetBitmap(i).ConvertToImage();
        int opaque = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                opaque += !image.HasAlpha() || image.GetAlpha(x, y) > 128;
        EXPECT_GT(opaque, 10) << i;
    }
    EXPECT_EQ(XPathListCtrl::GetSortAscendingImage(), ZabContactListCtrl::IMAGE_ASCEND);
    EXPECT_EQ(XPathListCtrl::GetSortDescendingImage(), ZabContactListCtrl::IMAGE_DESCEND);
}

TEST_F(ZabContactListTest, TheSearchMatchIsPaintedBoldOnceIgnoringCase)
{
    MakeList({{"", "type"}, {"Name", "fn"}, {"Email", "email"}});
    list->SetFindText("aN");
    const long ann = list->FindRowById("c1");
    const long persona = list->FindRowById("c8");
    auto bitmaps = [](const uitest::RecordingDC& dc) {
        return std::count_if(dc.ops.begin(), dc.ops.end(),
                             [](const uitest::DrawnOp& op) { return op.kind == uitest::DrawnOp::Bitmap; });
    };
    {
        uitest::RecordingDC dc;
        list->PaintRowsTo(dc, int(ann), 1);
        const std::vector<uitest::DrawnOp> texts = dc.Texts();
        ASSERT_EQ(texts.size(), 4u);
        // "Ann Annette": the first "An" bold, the rest after it regular.
        EXPECT_EQ(texts[0].text, "An");
        EXPECT_TRUE(texts[0].bold);
        EXPECT_EQ(texts[1].text, "n Annette");
        EXPECT_FALSE(texts[1].bold);
        EXPECT_EQ(texts[1].box.x, texts[0].box.GetRight() + 1);
        // "ann@example.org (Work)": the match at the start.
        EXPECT_EQ(texts[2].text, "an");
        EXPECT_TRUE(texts[2].bold);
        EXPECT_EQ(texts[3].text, "n@example.org (Work)");
        EXPECT_FALSE(texts[3].bold);
        // Each piece lies in its column.
        const std::vector<int> starts = list->GetColumnStarts();
        EXPECT_EQ(texts[0].clip, wxRect(starts[1], 0, starts[2] - starts[1], texts[0].clip.height));
        EXPECT_EQ(texts[3].clip.x, starts[2]);
        // Column 0 shows the contact's image.
        EXPECT_EQ(bitmaps(dc), 1);
    }
    {
        // No match: each cell in one regular piece; a persona gets the person picture.
        uitest::RecordingDC dc;
        list->PaintRowsTo(dc, int(persona), 1);
        const std::vector<uitest::DrawnOp> texts = dc.Texts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, "Me");
        EXPECT_FALSE(texts[0].bold);
        EXPECT_EQ(texts[1].text, "me@example.org");
        EXPECT_EQ(bitmaps(dc), 1);
    }
    {
        // A row partly under the header paints nothing of its own; the next one does.
        uitest::RecordingDC dc;
        list->PaintRowsTo(dc, int(ann), 2, -3);
        const std::vector<uitest::DrawnOp> texts = dc.Texts();
        ASSERT_FALSE(texts.empty());
        for (const uitest::DrawnOp& text : texts)
            EXPECT_GT(text.box.y, 0);
    }
    {
        // A selected row while the list has the focus: the highlight colours.
        list->ClearSelection();
        list->SetRowSelected(ann, true);
        uitest::RecordingDC dc;
        list->PaintRowsTo(dc, int(ann), 1);
        EXPECT_EQ(dc.Texts().front().foreground, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        EXPECT_EQ(dc.Texts().front().background, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    }
}

TEST(SearchTextSplit, TheFirstMatchIgnoringCase)
{
    const struct {
        const char* text;
        const char* search;
        const char* before;
        const char* match;
        const char* after;
    } cases[] = {
        {"Annette Ann", "ANN", "", "Ann", "ette Ann"},
        {"Bob Ann", "ann", "Bob ", "Ann", ""},
        {"Bob", "x", "Bob", "", ""},
        {"Bob", "", "Bob", "", ""},
        {"", "a", "", "", ""},
        {"Gr\xC3\xBC\xC3\x9F Gott", "\xC3\x9F", "Gr\xC3\xBC", "\xC3\x9F", " Gott"},
    };
    for (const auto& c : cases) {
        const SearchTextSplit split = SplitAtSearchText(c.text, c.search);
        EXPECT_EQ(split.before, c.before) << c.text;
        EXPECT_EQ(split.match, c.match) << c.text;
        EXPECT_EQ(split.after, c.after) << c.text;
    }
}

TEST_F(ZabContactListTest, TheSelectionComesBackFromItsSavedState)
{
    MakeList();
    list->ClearSelection();
    list->SetRowSelected(list->FindRowById("c3"), true);
    list->SetRowSelected(list->FindRowById("c5"), true);
    list->SetFocusedRow(list->FindRowById("c5"));
    SavedListState state = list->SaveState();
    EXPECT_EQ(XmlGetNodeValue(state.get()), list->FindRowById("c3") < list->FindRowById("c5") ? "c3,c5" : "c5,c3");
    EXPECT_EQ(XmlGetAttrString(state.get(), "focus"), "c5");

    list->ClearSelection();
    list->RestoreState(state.get());
    EXPECT_EQ(FocusedId(), "c5");
    EXPECT_EQ(list->GetSelectedCount(), 2);

    // Ids that are gone are skipped (case is ignored); a focus that is gone leaves the
    // focus where it is.
    xmltest::Doc saved("<selection topitem='0' focus='gone'>C3,gone</selection>");
    list->RestoreState(saved.Root());
    EXPECT_EQ(Selected(), "c3");
    EXPECT_EQ(FocusedId(), "c5");
    // No valid id: row 0, selected and focused.
    xmltest::Doc none("<selection>x,y</selection>");
    list->RestoreState(none.Root());
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_TRUE(list->IsRowSelected(0));
    EXPECT_EQ(list->GetFocusedRow(), 0);
    EXPECT_EQ(list->FindRowById("C9"), list->FindRowById("c9"));
    EXPECT_EQ(list->FindRowById("nobody"), -1);
}

TEST_F(ZabContactListTest, TheSavedTopRowBecomesTheFirstShown)
{
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += Format("<contact id='m%02d'><fn>Person %02d</fn></contact>", i, i);
    const std::string dir = testsupport::MakeTempDir("zablist-tall");
    xmltest::WriteFile(dir + "/contact.xml", "<?xml version=\"1.0\"?>\n<addressbook version=\"19\">" + many +
                                                 "</addressbook>\n");
    ZabMgr tall;
    tall.Load(dir, &zones, &personas);
    frame->SetClientSize(400, 200);
    frame->Show();
    list = new ZabContactListCtrl(&tall, "//*/contact", nullptr, "contact", ContactBrowser::Columns(), frame,
                                  wxID_ANY);
    list->SetSize(frame->GetClientSize());
    uitest::Pump(20);
    list->Resort();
    ASSERT_EQ(list->GetItemCount(), 60);
    ASSERT_LT(list->GetCountPerPage(), 20);
    xmltest::Doc state("<selection topitem='25'>m30</selection>");
    list->RestoreState(state.Root());
    EXPECT_EQ(list->GetTopItem(), 25);
    xmltest::Doc back("<selection topitem='3'>m04</selection>");
    list->RestoreState(back.Root());
    EXPECT_EQ(list->GetTopItem(), 3);
    // A re-query with the saved state keeps the rows where they were shown (the
    // focused row is made visible last).
    list->SetFocusedRow(list->FindRowById("m05"));
    list->Requery(list->SaveState());
    EXPECT_EQ(list->GetTopItem(), 3);
    EXPECT_EQ(Selected(), "m04");
    // The list goes before its book.
    list->Destroy();
    list = nullptr;
}

class NoticeRecorder : public Subscriber<XPathListCtrl> {
public:
    void Notify(XPathListCtrl*, int code) override { codes.push_back(code); }
    void NotifyWithData(XPathListCtrl*, int code, void* data) override
    {
        codes.push_back(code);
        nodes.push_back(static_cast<xmlNodePtr>(data));
    }
    std::vector<int> codes;
    std::vector<xmlNodePtr> nodes;
};

// Fills the list's rows with the whole query, counting the fills.
class CountingFill : public IXPathListCtrlDataMgr {
public:
    explicit CountingFill(xmlNodePtr root) : m_root(root) {}
    void FillResult(XPathObj& result) override
    {
        ++fills;
        result.Evaluate(m_root, "//*/contact");
    }
    int fills = 0;

private:
    xmlNodePtr m_root;
};

TEST_F(ZabContactListTest, NoticesOfTheBookAndOfEditors)
{
    MakeList();
    CountingFill filler(book.GetRoot());
    list->SetDataMgr(&filler);
    const long count = list->GetItemCount();
    // A change the list caused itself is not queried again.
    xmlNodePtr added = xmlNewChild(book.GetRoot(), nullptr, BAD_CAST "contact", nullptr);
    XmlSetAttrString(added, "id", "quiet");
    book.Publisher<ZabMgr>::Notify(ZabRemoved, static_cast<XPathListCtrl*>(list));
    EXPECT_EQ(filler.fills, 0);
    EXPECT_EQ(list->GetItemCount(), count);
    // Any other notice re-queries through the data manager, keeping the selection by
    // id.
    list->ClearSelection();
    list->SetRowSelected(list->FindRowById("c3"), true);
    xmlNodePtr copy = book.FindContactById("c3");
    XmlSetNodeText(XmlFindOrCreateChild(copy, "fn"), "Zed");
    ASSERT_TRUE(book.UpdateContact(copy));
    xmlFreeNode(copy);
    EXPECT_EQ(filler.fills, 1);
    EXPECT_EQ(list->GetItemCount(), count + 1);
    EXPECT_EQ(Selected(), "c3");
    EXPECT_EQ(WxToAnsi(list->OnGetItemText(list->FindRowById("c3"), 1)), "Zed");
    // After a removal the rows are queried without the state: an empty selection
    // stays empty (a restored state would select row 0).
    list->ClearSelection();
    book.DeleteContact("c5");
    EXPECT_EQ(filler.fills, 2);
    EXPECT_EQ(list->GetItemCount(), count);
    EXPECT_EQ(list->FindRowById("c5"), -1);
    EXPECT_EQ(list->GetSelectedCount(), 0);
    xmlNodePtr again = book.FindContactById("c1");
    ASSERT_TRUE(book.UpdateContact(again));
    xmlFreeNode(again);
    EXPECT_TRUE(list->IsRowSelected(0));
    list->SetDataMgr(nullptr);

    // An editor that saved its contact is told on as an edit; other codes are not.
    NoticeRecorder recorder;
    list->Subscribe(&recorder);
    list->NotifyWithData(static_cast<ContactGridDialog*>(nullptr), ContactGridSaved, Contact("c1"));
    list->NotifyWithData(static_cast<ContactGridDialog*>(nullptr), 2, Contact("c1"));
    list->Unsubscribe(&recorder);
    EXPECT_EQ(recorder.codes, std::vector<int>{XPLN_Edited});
    EXPECT_EQ(recorder.nodes, std::vector<xmlNodePtr>{Contact("c1")});
}

TEST_F(ZabContactListTest, TheTwoStepConstructionAndItsBook)
{
    auto* late = new ZabContactListCtrl();
    ASSERT_TRUE(late->PropNameListCtrl::Create(frame, wxID_ANY));
    EXPECT_EQ(late->GetItemCount(), 0);
    late->Init(&book, "//*/contact", "contact", ContactBrowser::Columns());
    EXPECT_EQ(late->GetZabMgr(), &book);
    EXPECT_EQ(late->GetItemCount(), 9);
    EXPECT_EQ(late->GetSortColumn(), 1);
    EXPECT_EQ(late->GetSmallImages()->GetImageCount(), ZabContactListCtrl::IMAGE_COUNT);
    EXPECT_TRUE(book.IsSubscribed(late));
    // A second book takes the first one's place.
    ZabMgr other;
    other.Load(testsupport::MakeTempDir("zablist-other"), &zones, &personas);
    late->Init(&other, "//*/contact", "contact", {{"", "type"}, {"Name", "fn"}});
    EXPECT_FALSE(book.IsSubscribed(late));
    EXPECT_TRUE(other.IsSubscribed(late));
    EXPECT_EQ(late->GetItemCount(), 0);
    EXPECT_EQ(late->GetColumnCount(), 2);
    // Its events are bound once: a right click shows one menu.
    int menus = 0;
    XPathListCtrl::MenuRunner previous =
        XPathListCtrl::SetMenuRunner([&menus](XPathListCtrl*, wxMenu&, const wxPoint&) { ++menus; });
    late->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 0, -1, wxPoint(5, 5));
    XPathListCtrl::SetMenuRunner(previous);
    EXPECT_EQ(menus, 1);
    late->Destroy();
    EXPECT_TRUE(wxString(wxClassInfo::FindClass("ZabContactListCtrl")->GetBaseClassName1()) == "XPathListCtrl");
}

TEST_F(ZabContactListTest, TheContextMenuEnablesTheListCommandsByTheSelection)
{
    MakeList();
    std::vector<int> ids;
    std::vector<bool> enabled;
    std::vector<std::string> labels;
    XPathListCtrl::MenuRunner previous = XPathListCtrl::SetMenuRunner([&](XPathListCtrl*, wxMenu& menu, const wxPoint&) {
        ids.clear();
        enabled.clear();
        labels.clear();
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator()) {
                ids.push_back(item->GetId());
                enabled.push_back(item->IsEnabled());
                labels.push_back(WxToAnsi(item->GetItemLabel()));
            }
    });
    // One contact: all but Merge; Duplicate and Convert name what they do.
    list->ClearSelection();
    list->SelectRow(list->FindRowById("c1"));
    list->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 0, -1, wxPoint(10, 10));
    EXPECT_EQ(ids, (std::vector<int>{CM_ZABEDITCONTACT, CM_ZABDUPLICATE, CM_ZABCONVERT, CM_ZABMERGE,
                                     CM_ZABASSIGNFOLDER, CM_ZABDELETE}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(labels[1], "D&uplicate Contact");
    EXPECT_EQ(labels[2], "&Convert to Routing Address");
    // A contact and a routing address: no Edit, Duplicate or Convert; Merge.
    list->SelectRow(list->FindRowById("c4"));
    list->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 0, -1, wxPoint(10, 10));
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true, true, true}));
    // Nothing selected: only Assign to Folder, which has no rule.
    list->ClearSelection();
    list->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 0, -1, wxPoint(10, 10));
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, true, false}));
    XPathListCtrl::SetMenuRunner(previous);
}

TEST_F(ZabContactListTest, TheContactBrowserMakesTheBooksListOverTheBook)
{
    ZabMgrInterface* previous = SetZabMgr(&book);
    auto* browser = new ContactBrowser(book.GetDocument(), nullptr, "//*/contact", frame, wxID_ANY,
                                       wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 6, 1);
    auto* made = dynamic_cast<ZabContactListCtrl*>(browser->GetList());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetZabMgr(), &book);
    // The search text reaches the list's painting; a re-query runs through the
    // browser's view and search.
    browser->ApplyView();
    browser->GetSearchBox()->SetValue("ann");
    EXPECT_EQ(made->GetSearchText(), "ann");
    const long shown = made->GetItemCount();
    made->Requery();
    EXPECT_EQ(made->GetItemCount(), shown);
    EXPECT_LT(shown, 9);
    browser->Destroy();

    // A browser over another document gets the plain list.
    XmlDocNodeObj elsewhere;
    elsewhere.CreateNew("addressbook");
    auto* plain = new ContactBrowser(&elsewhere, nullptr, "//*/contact", frame, wxID_ANY, wxDefaultPosition,
                                     wxDefaultSize, wxTAB_TRAVERSAL, 6, 1);
    EXPECT_EQ(dynamic_cast<ZabContactListCtrl*>(plain->GetList()), nullptr);
    plain->Destroy();
    SetZabMgr(previous);
}

TEST_F(ZabContactListTest, Screenshot)
{
    frame->SetSize(720, 300);
    MakeList();
    list->SetFindText("an");
    list->SetColumnWidth(0, 28);
    list->SetColumnWidth(1, 155);
    list->SetColumnWidth(2, 120);
    list->SetColumnWidth(3, 230);
    list->SelectRow(list->FindRowById("c1"));
    list->GetListWindow()->Refresh();
    uitest::Pump(100);
    uitest::Screenshot(frame, "ZabContactListCtrl");
    EXPECT_GT(list->GetItemCount(), 0);
}

} // namespace
