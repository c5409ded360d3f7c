// Controls bound to XML values in a dialog made from a layout: what the dialog's own
// data transfer moves between the controls and the elements.
#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

// The numeric names serve as the control ids the tests look up. 7303 and 7306 come with a text of
// their own, to show that it survives a missing attribute or no binding at all. The label's
// "&amp;" is XML escaping for a plain "&".
const char* const kXmlLayouts = R"(
<object class="wxDialog" name="DLG_XMLCTRLS">
  <title>Record</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="XmlValueTextCtrl" name="7301"><style>wxTE_MULTILINE</style></object></object>
    <object class="sizeritem"><object class="XmlValueTextCtrl" name="7302"/></object>
    <object class="sizeritem"><object class="XmlValueTextCtrl" name="7303"><value>typed before</value></object></object>
    <object class="sizeritem"><object class="XmlValueCheckBox" name="7304"><label>&amp;Default</label></object></object>
    <object class="sizeritem"><object class="XmlValueCheckBox" name="7305"><label>Hidden</label></object></object>
    <object class="sizeritem"><object class="XmlValueTextCtrl" name="7306"><value>never bound</value></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label></object></object>
  </object>
</object>
)";

// Gives each test a fresh record and a dialog whose controls are not bound yet; the tests bind
// them to nodes of the record themselves.
class XmlValueCtrlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The values are chosen for their edges: a text with a line break, an element with text
        // both of its own and in a child, and "yes" and "no" for the check boxes. The attributes
        // "title" and "archived" are absent, and tests rely on that.
        const std::string xml = "<contact hidden=\"no\" nick=\"Al\">"
                                "<notes>a\nb</notes>"
                                "<fn>Alice<sort>Smith</sort></fn>"
                                "<default>yes</default>"
                                "</contact>";
        doc = xmlReadMemory(xml.data(), int(xml.size()), "contact.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        ASSERT_NE(doc, nullptr);
        // The layouts must be in place before the dialog is made, since it is built from the one
        // with its name.
        uitest::UseLayouts(kXmlLayouts);
        dialog = new FDialog(nullptr, "DLG_XMLCTRLS", 0);
    }
    void TearDown() override
    {
        dialog->Destroy();
        xmlFreeDoc(doc);
    }
    xmlNodePtr Root() { return xmlDocGetRootElement(doc); }
    // Looks only at direct children of the root and gives the first match, or null. The nested
    // "sort" cannot be found this way.
    xmlNodePtr Child(const char* name)
    {
        for (xmlNodePtr child = Root()->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST name))
                return child;
        return nullptr;
    }
    // Dumps the node without added indentation, so the result can be compared exactly.
    std::string Xml(xmlNodePtr node)
    {
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, doc, node, 0, 0);
        std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        return text;
    }
    // Reports a missing control but still returns null, as an ASSERT cannot be used in a function
    // with a result. The callers therefore check the pointers before they use them.
    template <class T>
    T* Control(int id)
    {
        auto* control = dialog->FindControlOf<T>(id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    xmlDocPtr doc = nullptr;
    FDialog* dialog = nullptr;
};

} // namespace

TEST_F(XmlValueCtrlsTest, LayoutsMakeTheControlsWithForwardingValidators)
{
    auto* notes = Control<XmlValueTextCtrl>(7301);
    auto* box = Control<XmlValueCheckBox>(7304);
    ASSERT_TRUE(notes && box);
    EXPECT_TRUE(notes->IsMultiLine());
    EXPECT_NE(dynamic_cast<XmlValueTextCtrlValidator*>(notes->GetValidator()), nullptr);
    EXPECT_NE(dynamic_cast<XmlValueCheckBoxValidator*>(box->GetValidator()), nullptr);
    EXPECT_EQ(WxToAnsi(box->GetLabel()), "&Default");
    EXPECT_EQ(box->GetBoundNode(), nullptr);  // bound later, by the code that knows the record

    // Unbound controls validate and transfer without touching anything.
    const std::string before = Xml(Root());
    EXPECT_TRUE(dialog->Validate());
    EXPECT_TRUE(dialog->TransferDataToWindow());
    EXPECT_EQ(WxToAnsi(Control<XmlValueTextCtrl>(7306)->GetValue()), "never bound");
    EXPECT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(Xml(Root()), before);
}

TEST_F(XmlValueCtrlsTest, TextsMoveBothWaysWithTheirLineEnds)
{
    auto* notes = Control<XmlValueTextCtrl>(7301);
    auto* nick = Control<XmlValueTextCtrl>(7302);
    auto* missing = Control<XmlValueTextCtrl>(7303);
    ASSERT_TRUE(notes && nick && missing);
    // Bind reads the value at once, without a transfer by the dialog. A null attribute name binds
    // to the element's text, any other name to that attribute.
    notes->Bind(Child("notes"), nullptr);
    nick->Bind(Root(), "nick");
    missing->Bind(Root(), "title");
    EXPECT_EQ(notes->GetNumberOfLines(), 2);
    EXPECT_EQ(WxToAnsi(notes->GetLineText(1)), "b");
    EXPECT_EQ(WxToAnsi(nick->GetValue()), "Al");
    EXPECT_EQ(WxToAnsi(missing->GetValue()), "typed before");  // no attribute: the text stays

    // Typing touches nothing until the dialog transfers.
    nick->ChangeValue("Alfred");
    EXPECT_EQ(Xml(Root()).find("Alfred"), std::string::npos);
    EXPECT_TRUE(dialog->TransferDataFromWindow());
    // The line break comes back as the single "\n" it was read as; a carriage return added on the
    // way would fail here.
    EXPECT_EQ(Xml(Child("notes")), "<notes>a\nb</notes>");
    const std::string root = Xml(Root());
    EXPECT_NE(root.find("nick=\"Alfred\""), std::string::npos) << root;
    // Binding left the control's own text standing, and the transfer then creates the missing
    // attribute from it.
    EXPECT_NE(root.find("title=\"typed before\""), std::string::npos) << root;

    // The dialog's transfer to the window reads the values again.
    nick->ChangeValue("scratch");
    EXPECT_TRUE(dialog->TransferDataToWindow());
    EXPECT_EQ(WxToAnsi(nick->GetValue()), "Alfred");
}

TEST_F(XmlValueCtrlsTest, ClearedTextsRemoveTheAttributeOrTheTextOnly)
{
    auto* name = Control<XmlValueTextCtrl>(7301);
    auto* nick = Control<XmlValueTextCtrl>(7302);
    ASSERT_TRUE(name && nick);
    name->Bind(Child("fn"), nullptr);
    nick->Bind(Root(), "nick");
    EXPECT_EQ(WxToAnsi(name->GetValue()), "AliceSmith");  // the element's whole text
    name->ChangeValue("");
    nick->ChangeValue("");
    EXPECT_TRUE(dialog->TransferDataFromWindow());
    // Reading joins the texts of all levels, but clearing removes only the element's own text.
    // "Alice" goes, while the child with "Smith" stays.
    EXPECT_EQ(Xml(Child("fn")), "<fn><sort>Smith</sort></fn>");
    EXPECT_EQ(xmlHasProp(Root(), BAD_CAST "nick"), nullptr);
    EXPECT_TRUE(dialog->TransferDataFromWindow());  // an absent attribute stays absent
    EXPECT_EQ(xmlHasProp(Root(), BAD_CAST "nick"), nullptr);
}

TEST_F(XmlValueCtrlsTest, CheckBoxesReadYesAndWriteTrueAndKnowWhenChanged)
{
    auto* byText = Control<XmlValueCheckBox>(7304);
    auto* byAttribute = Control<XmlValueCheckBox>(7305);
    ASSERT_TRUE(byText && byAttribute);
    byText->Bind(Child("default"), nullptr);
    byAttribute->Bind(Root(), "hidden");
    EXPECT_TRUE(byText->GetValue());
    EXPECT_FALSE(byAttribute->GetValue());
    // Reading "yes" or "no" counts as no change; the state is measured against what was last read.
    EXPECT_FALSE(byText->IsModified());
    EXPECT_FALSE(byAttribute->IsModified());

    byAttribute->SetValue(true);
    EXPECT_TRUE(byAttribute->IsModified());
    EXPECT_TRUE(dialog->TransferDataFromWindow());
    // This box was never touched, yet the transfer writes it too, and "yes" becomes "true".
    EXPECT_EQ(Xml(Child("default")), "<default>true</default>");
    EXPECT_NE(Xml(Root()).find("hidden=\"true\""), std::string::npos);
    EXPECT_TRUE(byAttribute->IsModified());  // until the next transfer to the window
    EXPECT_TRUE(dialog->TransferDataToWindow());
    EXPECT_FALSE(byAttribute->IsModified());

    // A missing value reads false.
    byAttribute->Bind(Root(), "archived");
    EXPECT_FALSE(byAttribute->GetValue());
    byText->Bind(Child("notes"), nullptr);  // "a\nb" is no number and no "yes"
    EXPECT_FALSE(byText->GetValue());
}
