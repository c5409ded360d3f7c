// The contact editor's property table without a grid: which rows a contact shows and
// in which order (the layout's standard rows, blank rows for missing ones, the rest
// sorted), what each cell reads and writes, the names a row may not take, the
// modified flag and the removal of empty rows.
#include "addressbook/windows/ContactGridTable.h"
#include "addressbook/store/ContactMetaData.h"
#include "addressbook/store/ZContact.h"
#include "settings/XmlNodeObj.h"
#include "tests/settings/XmlFixtures.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A detached copy of a contact parsed from text, as the editor dialog edits one.
xmlNodePtr ParseContact(const std::string& text)
{
    xmltest::Doc doc(text);
    return XmlCloneNode(doc.Root());
}

xmlNodePtr ParseTableElement(const std::string& text)
{
    xmltest::Doc doc(text);
    return XmlCloneNode(doc.Root());
}

class ContactGridTableTest : public testing::Test {
protected:
    ~ContactGridTableTest() override
    {
        table.reset();
        xmlFreeNode(contact);
    }
    ContactGridTable& Open(const std::string& contactText)
    {
        table.reset();
        xmlFreeNode(contact);
        contact = ParseContact(contactText);
        table = std::make_unique<ContactGridTable>(contact, metadata, layout);
        return *table;
    }
    // Each row as name[type](context)=value, "*" for a standard row.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int row = 0; row < table->GetNumberRows(); ++row) {
            xmlNodePtr element = table->GetRowNode(row);
            if (!element) {
                rows.push_back("-");
                continue;
            }
            std::string text = reinterpret_cast<const char*>(element->name);
            std::string value;
            if (XmlGetAttrStringOpt(element, "type", value))
                text += "[" + value + "]";
            if (XmlGetAttrStringOpt(element, "context", value))
                text += "(" + value + ")";
            text += "=" + XmlGetNodeValue(element);
            if (XmlHasAttrNamed(element, "standard"))
                text += "*";
            rows.push_back(text);
        }
        return rows;
    }
    std::string Cell(int row, int col) { return WxToAnsi(table->GetValue(row, col)); }
    int RowNamed(const char* name)
    {
        for (int row = 0; row < table->GetNumberRows(); ++row)
            if (xmlNodePtr element = table->GetRowNode(row); element && XmlNameIs(element->name, name))
                return row;
        return -1;
    }

    ContactMetaData metadata;
    ContactLayout layout;
    xmlNodePtr contact = nullptr;
    std::unique_ptr<ContactGridTable> table;
};

TEST_F(ContactGridTableTest, TheDefaultLayoutPlacesStandardRowsFirst)
{
    // Two addresses, a fax and no mobile number: both addresses, a blank mobile row,
    // a blank Home row, a blank Work row followed by the fax, then the rest sorted;
    // the name, the folder and the notes are no rows.
    Open("<contact id='c'><fn>Ann</fn><url>http://ann.example</url><tel type='fax'>556</tel>"
         "<email>b@example.org</email><email>a@example.org</email><org>Acme</org>"
         "<folder>00000040</folder><notes>hello</notes></contact>");
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"email=a@example.org*", "email=b@example.org*", "tel[mobile]=*", "tel(Home)=*",
                                        "tel(Work)=*", "tel[fax]=556*", "org=Acme", "url=http://ann.example"}));
    // The blank rows are elements of the contact now.
    EXPECT_EQ(XmlCollectChildren(contact, "tel", nullptr, nullptr).size(), 4u);
    EXPECT_FALSE(table->IsModified());
    // Rows the layout names exactly take their place; the group row gathers the other
    // telephone numbers after its own, in the definition's order.
    Open("<contact id='c'><tel context='Work'>560</tel><tel type='own'>557</tel><tel context='Home'>558</tel>"
         "<tel type='pager' context='Work'>561</tel><tel type='fax'>556</tel><tel type='Mobile'>555</tel>"
         "<tel context='HOME'>559</tel><email>a@example.org</email></contact>");
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"email=a@example.org*", "tel[Mobile]=555*", "tel(Home)=558*", "tel(HOME)=559*",
                                        "tel(Work)=560*", "tel[fax]=556*", "tel[own]=557*", "tel[pager](Work)=561*"}));
}

TEST_F(ContactGridTableTest, WithoutStandardRowsTheRowsAreSorted)
{
    xmlNodePtr bare = ParseTableElement("<layout><standard/></layout>");
    layout.SetNode(bare);
    // Name; a type before none; a context before none; value; all ignoring case.
    Open("<contact id='c'><tel>2</tel><email>b@example.org</email><tel context='Home'>1</tel>"
         "<tel type='fax'>3</tel><Email>A@example.org</Email><tel type='FAX' context='work'>4</tel></contact>");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Email=A@example.org", "email=b@example.org", "tel[FAX](work)=4",
                                                "tel[fax]=3", "tel(Home)=1", "tel=2"}));
}

TEST_F(ContactGridTableTest, AContactWithoutPropertiesGetsABlankRowPerShownStandardRow)
{
    Open("<contact id='c'><fn>Bob</fn></contact>");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"email=*", "tel[mobile]=*", "tel(Home)=*", "tel(Work)=*"}));
    // The type names the row: a blank mobile row reads "Mobile".
    EXPECT_EQ(Cell(1, 0), "Mobile");
    EXPECT_EQ(Cell(2, 0), "Phone");
    EXPECT_EQ(Cell(2, 2), "Home");

    // A standard row that is not shown blank gets none; a layout row naming a
    // reserved element is never a row.
    xmlNodePtr own = ParseTableElement("<layout><standard><property name='email' showifblank='false'/>"
                                  "<property name='folder'/><property name='url'/></standard></layout>");
    layout.SetNode(own);
    Open("<contact id='c'><fn>Bob</fn></contact>");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"url=*"}));
    EXPECT_EQ(XmlFindChild(contact, "folder"), nullptr);
}

TEST_F(ContactGridTableTest, CellsAndTheMetadataTheContactTeaches)
{
    Open("<contact id='c'><tel type='fax' context='Work'>556</tel><shoe context='Gym'>44</shoe>"
         "<adr><value>Main St 1\nTown</value></adr><url displayname='Blog'>http://x.example</url></contact>");
    const int fax = RowNamed("tel") + 3; // after the blank mobile, Home and Work rows
    EXPECT_EQ(Cell(fax, 0), "Fax");
    EXPECT_EQ(Cell(fax, 1), "556");
    EXPECT_EQ(Cell(fax, 2), "Work");
    EXPECT_EQ(WxToAnsi(table->GetTypeName(fax, 1)), "string");
    // A property the metadata did not know is learned with its name capitalised, and
    // so is a context.
    const int shoe = RowNamed("shoe");
    EXPECT_EQ(Cell(shoe, 0), "Shoe");
    EXPECT_NE(metadata.FindContext("Gym"), nullptr);
    // An address keeps its value in a child; its datatype is the grid's cell type.
    const int adr = RowNamed("adr");
    EXPECT_EQ(Cell(adr, 1), "Main St 1\nTown");
    EXPECT_EQ(WxToAnsi(table->GetTypeName(adr, 1)), "string:40,3");
    EXPECT_EQ(WxToAnsi(table->GetTypeName(adr, 0)), "string");
    // A row's own display name comes first.
    EXPECT_EQ(Cell(RowNamed("url"), 0), "Blog");
    EXPECT_EQ(WxToAnsi(table->GetColLabelValue(2)), "Context");
    // Outside the table: empty, "string".
    EXPECT_EQ(Cell(99, 1), "");
    EXPECT_EQ(Cell(0, 7), "");
    EXPECT_EQ(WxToAnsi(table->GetTypeName(-1, 1)), "string");
    EXPECT_TRUE(table->CanGetValueAs(0, 1, AnsiToWx("STRING")));
    EXPECT_FALSE(table->CanSetValueAs(0, 1, AnsiToWx("long")));
}

TEST_F(ContactGridTableTest, SettingACellRenamesTypesAndStoresWhereTheElementKeepsIt)
{
    struct Case {
        const char* contact;
        const char* element; // the row's element name
        int col;
        const char* text;
        const char* expected; // the element afterwards
    };
    const Case cases[] = {
        // A metadata display name gives the element its name and type (or none).
        {"<contact id='c'><tel type='mobile'>555</tel></contact>", "tel", 0, "Phone",
         "<tel displayname=\"Phone\">555</tel>"},
        {"<contact id='c'><url type='home'>http://x</url></contact>", "url", 0, " Fax ",
         "<tel type=\"fax\" displayname=\"Fax\">http://x</tel>"},
        // Other text is made an element name.
        {"<contact id='c'><url>http://x</url></contact>", "url", 0, "2nd phone",
         "<x2nd_phone displayname=\"2nd phone\">http://x</x2nd_phone>"},
        // A reserved name keeps the element's own name and type.
        {"<contact id='c'><tel type='mobile'>555</tel></contact>", "tel", 0, "Folder",
         "<tel type=\"mobile\" displayname=\"Folder\">555</tel>"},
        {"<contact id='c'><url>http://x</url></contact>", "url", 0, "Contact",
         "<url displayname=\"Contact\">http://x</url>"},
        {"<contact id='c'><url>http://x</url></contact>", "url", 0, "FN", "<url displayname=\"FN\">http://x</url>"},
        // Values: an address in its child "value", an organisation in "orgname".
        {"<contact id='c'><adr/></contact>", "adr", 1, " Main St 1 ", "<adr><value>Main St 1</value></adr>"},
        {"<contact id='c'><org>Old</org></contact>", "org", 1, "Acme", "<org>Old<orgname>Acme</orgname></org>"},
        {"<contact id='c'><url>old</url></contact>", "url", 1, "\thttp://new\r\n", "<url>http://new</url>"},
        {"<contact id='c'><url>old</url></contact>", "url", 2, "Home ", "<url context=\"Home\">old</url>"},
    };
    xmlNodePtr bare = ParseTableElement("<layout><standard/></layout>");
    layout.SetNode(bare);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.contact) + " " + c.text);
        Open(c.contact);
        const int row = RowNamed(c.element);
        ASSERT_GE(row, 0);
        table->SetValue(row, c.col, AnsiToWx(c.text));
        EXPECT_EQ(xmltest::Dump(table->GetRowNode(row)), c.expected);
        EXPECT_TRUE(table->IsModified());
    }
    // The new display name shows until the editor removes it on OK.
    Open("<contact id='c'><tel type='mobile'>555</tel></contact>");
    table->SetValue(RowNamed("tel"), 0, AnsiToWx("Phone"));
    EXPECT_EQ(Cell(RowNamed("tel"), 0), "Phone");
}

TEST_F(ContactGridTableTest, WritesOutsideTheTableChangeNothing)
{
    Open("<contact id='c'><url>http://x</url></contact>");
    const std::string before = xmltest::Dump(contact);
    const int rows = table->GetNumberRows();
    table->SetValue(rows, 1, AnsiToWx("x"));
    table->SetValue(-1, 0, AnsiToWx("x"));
    table->SetValue(0, 3, AnsiToWx("x"));
    table->SetValueAsLong(rows, 1, 5);
    EXPECT_EQ(xmltest::Dump(contact), before);
    EXPECT_FALSE(table->IsModified());
    // Without a grid no row is appended; a position outside deletes nothing.
    EXPECT_FALSE(table->AppendRows(1));
    EXPECT_FALSE(table->DeleteRows(size_t(-1), 1));
    EXPECT_FALSE(table->DeleteRows(size_t(rows), 1));
    EXPECT_EQ(table->GetNumberRows(), rows);
    EXPECT_FALSE(table->IsModified());
}

TEST_F(ContactGridTableTest, TypedValues)
{
    xmlNodePtr bare = ParseTableElement("<layout><standard/></layout>");
    layout.SetNode(bare);
    Open("<contact id='c'><url>x</url></contact>");
    const struct {
        const char* text;
        long asLong;
        double asDouble;
        bool asBool;
    } reads[] = {{" 12abc", 12, 12, true}, {"abc", 0, 0, false}, {"1.5e3", 1, 1500, true},
                 {"-7", -7, -7, true},     {"yes", 0, 0, true},  {"0", 0, 0, false}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.text);
        XmlSetNodeText(table->GetRowNode(0), r.text);
        EXPECT_EQ(table->GetValueAsLong(0, 1), r.asLong);
        EXPECT_DOUBLE_EQ(table->GetValueAsDouble(0, 1), r.asDouble);
        EXPECT_EQ(table->GetValueAsBool(0, 1), r.asBool);
    }
    // Writes go to the element's own text, whatever the column.
    table->SetValueAsLong(0, 2, -42);
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(0)), "-42");
    table->SetValueAsDouble(0, 1, 2.5);
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(0)), "2.5");
    table->SetValueAsBool(0, 1, false);
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(0)), "false");
    table->SetValueAsBool(0, 1, true);
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(0)), "true");
    EXPECT_TRUE(table->IsModified());
}

TEST_F(ContactGridTableTest, ADeletionIsAChangeAndEmptyRowsGoWithoutMovingTheOthers)
{
    Open("<contact id='c'><email>a@example.org</email><url>http://x</url></contact>");
    // email, blank mobile, Home and Work rows, url.
    ASSERT_EQ(table->GetNumberRows(), 5);
    EXPECT_TRUE(table->DeleteRows(4, 1));
    EXPECT_TRUE(table->IsModified());
    EXPECT_EQ(XmlFindChild(contact, "url"), nullptr);
    EXPECT_EQ(table->GetNumberRows(), 4);

    table->RemoveEmptyRows();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"email=a@example.org*", "-", "-", "-"}));
    EXPECT_EQ(XmlCollectChildren(contact, "tel", nullptr, nullptr).size(), 0u);
    // An emptied row reads empty and takes no writes.
    EXPECT_EQ(Cell(2, 0), "");
    table->SetValue(2, 1, AnsiToWx("555"));
    EXPECT_EQ(Rows()[2], "-");
    // A row whose value lives in a "value" child is not empty even when that is.
    Open("<contact id='c'><adr><value/></adr></contact>");
    const int rows = table->GetNumberRows();
    table->RemoveEmptyRows();
    EXPECT_EQ(table->GetNumberRows(), rows);
    EXPECT_NE(XmlFindChild(contact, "adr"), nullptr);
}

TEST_F(ContactGridTableTest, ARowNamedAsAFolderSurvivesTheFolderTransfer)
{
    // The folder line replaces every "folder" element of the contact when the editor
    // stores it; a row that had become one would point at a freed element (the
    // sanitizer run of this test checks the reads and the removal below).
    Open("<contact id='c'><folder default='true'>00000040</folder><url>http://x</url><im/></contact>");
    const int url = RowNamed("url");
    const int im = RowNamed("im");
    table->SetValue(url, 0, AnsiToWx("Folder"));
    table->SetValue(im, 0, AnsiToWx("contact"));
    SetContactFolderList(contact, "00000041*");
    EXPECT_EQ(Cell(url, 0), "Folder");
    EXPECT_EQ(Cell(url, 1), "http://x");
    EXPECT_EQ(Cell(im, 0), "contact");
    table->RemoveEmptyRows();
    EXPECT_EQ(table->GetRowNode(im), nullptr);
    EXPECT_EQ(FormatFolderValues(contact, true), "00000041*");
    EXPECT_EQ(XmlCollectChildren(contact, "contact", nullptr, nullptr).size(), 0u);
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(url)), "http://x");
}

} // namespace
