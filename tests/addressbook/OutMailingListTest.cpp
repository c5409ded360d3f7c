// An outbound distribution list: the address check's report over one fixture book
// (its exact text, the entries it lists and how, escaping read back through an HTML
// parser) and the list's panel in the contact editor under Xvfb (the name and the
// unresolved entries that keep the editor open, the report and its contact links,
// picked addresses placed at the caret, the elements the panel adds).
#include "addressbook/store/ZContact.h"
#include "addressbook/windows/ContactEditor.h"
#include "addressbook/windows/ContactHtmlDialog.h"
#include "addressbook/windows/OutMailingListExplain.h"
#include "addressbook/windows/OutMailingListPanel.h"
#include "addressbook/windows/SelectAddressListCtrl.h"
#include "settings/XmlNodeObj.h"
#include "tests/addressbook/ContactEditorFixture.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <wx/button.h>
#include <wx/textctrl.h>

using namespace bookwindows;

namespace {

// Ann has a persona and a default folder; two contacts share the nickname "twin"; a
// contact's id and name hold characters HTML gives a meaning to; "Inner" is a list
// with a member that matches nothing.
const char kOutListBook[] =
    "<contact id='c1' mempersonauid='5'><fn>Ann Annette</fn><email>ann@example.org</email>"
    "<folder default='true'>00000040</folder></contact>"
    "<contact id='c2'><fn>Bob Twin</fn><nickname>twin</nickname><email>bob@example.org</email></contact>"
    "<contact id='c3'><fn>Cal Twin</fn><nickname>twin</nickname><email>cal@example.org</email></contact>"
    "<contact id='t&amp;1\"'><fn>Tom &lt;&amp;&gt; \"Q\"</fn><email>tq@example.org</email></contact>"
    "<contact id='l1' type='outboundmailinglist'><fn>Inner</fn>"
    "<outboundaddresslist>Nobody Inside\nann@example.org</outboundaddresslist></contact>";

// The expected pages are compared whole with EXPECT_EQ, so every space, attribute and tag in these
// constants counts. A change to the report's markup has to be repeated here character by
// character.
const char kHead[] = "<html><head></head><body bgcolor=\"#FFFFFF\"><font face=\"Tahoma\" size=\"3\">";
const char kFoot[] = "</font></body></html>";
const char kUnresolvedHeader[] =
    "<b>Unresolved Contacts</b><br><table vspace=\"4\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\" "
    "width=\"100%%\"><tr><td bgcolor=\"#ECE9D8\">Name or Email Address</td><td bgcolor=\"#ECE9D8\">Explanation</td>"
    "</tr>";
const char kResolvedHeader[] =
    "<b>Resolved Contacts</b></br><table vspace=\"4\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\" "
    "width=\"100%%\"><tr><td bgcolor=\"#ECE9D8\">Contact &amp Email Address</td><td bgcolor=\"#ECE9D8\">Memorized "
    "Persona</td><td bgcolor=\"#ECE9D8\">Folder(s)</td></tr>";
// Stands in the place of kResolvedHeader when the report has no unresolved table;
// ReportTextForTheEntriesOfAList expects one or the other, never both.
const char kAllResolvedHeader[] =
    "<b>Contact Properties</b>&nbsp;<b>&middot;</b>&nbsp;The addresses are OK</br><table vspace=\"4\" "
    "cellpadding=\"4\" cellspacing=\"0\" border=\"1\" width=\"100%%\"><tr><td bgcolor=\"#ECE9D8\">Contact &amp "
    "Email Address</td><td bgcolor=\"#ECE9D8\">Memorized Persona</td><td bgcolor=\"#ECE9D8\">Folder(s)</td></tr>";
// Ann's row depends on the fixture: "Work" is the name SetUp gives persona 5, the mempersonauid of
// contact c1, and "Lists" is the zone SetUp adds.
const char kAnnRow[] = "<tr><td bgcolor=\"white\"><a href=\"contact:c1\">Ann Annette</a>&nbsp;&lt;ann@example.org&gt;"
                       "</td><td bgcolor=\"white\">Work (Work@example.org)</td><td bgcolor=\"white\">Lists*</td></tr>";

// Puts both texts into the row as they are, without escaping. Callers must pass entries free of
// characters HTML gives a meaning to; entries with such characters are tested through ParseReport
// instead.
std::string UnresolvedRowOf(const std::string& entry, const std::string& why)
{
    return "<tr><td bgcolor=\"white\">" + entry + "</td><td bgcolor=\"white\">" + why + "</td></tr>";
}
const char kNoMatch[] = "Does not match any address book entries";
const char kAmbiguous[] = "Matches multiple address book entries";

// What an HTML parser reads from a report: the links' targets, the cells' texts and
// the number of bold elements.
struct ParsedReport {
    std::vector<std::string> links;
    std::vector<std::string> cells;
    int bold = 0;
};

// Walks siblings in the loop and descends by recursion, so links and cells are collected in
// document order and a cell's index can be worked out from the tables before it. A null node, such
// as an empty document's root or a childless element, ends the walk.
void CollectReport(xmlNodePtr node, ParsedReport& report)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (XmlNameIs(node->name, "a"))
            report.links.push_back(XmlGetAttrString(node, "href"));
        if (XmlNameIs(node->name, "b"))
            ++report.bold;
        if (XmlNameIs(node->name, "td")) {
            // The content joins the text of all descendants with entities already decoded, so a
            // cell holding a link and an address comes out as one plain string. The buffer belongs
            // to the caller and has to go back through xmlFree.
            xmlChar* text = xmlNodeGetContent(node);
            report.cells.push_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        CollectReport(node->children, report);
    }
}

ParsedReport ParseReport(const std::string& html)
{
    ParsedReport report;
    // The encoding is passed explicitly because the page's head declares none. The two silencing
    // flags keep the parser's complaints about loose markup out of the test output, and NONET
    // forbids network access.
    htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    // If the parser yields no document, the report stays empty, and the size assertions in the
    // tests fail before any cell is indexed.
    if (doc) {
        CollectReport(xmlDocGetRootElement(doc), report);
        xmlFreeDoc(doc);
    }
    return report;
}

class OutMailingListTest : public ContactEditorFixture {
protected:
    // The zone and the persona name set up here are what the expected folder and persona cells are
    // made of; renaming either one breaks kAnnRow.
    void SetUp() override
    {
        zones.Add("Lists");
        StartBook(kOutListBook, {{"5", "Work"}});
    }
    void TearDown() override
    {
        // CheckShowsTheReportOrSaysTheAddressesAreOk installs a runner whose lambda captures the
        // fixture. It is cleared here, which also happens after a failed assertion, so that no
        // later test calls into a destroyed fixture.
        SetContactEditorRunner(nullptr);
        ContactEditorFixture::TearDown();
    }
    // Builds a new explainer for each call, so no state passes from one report to the next. The
    // count is read after GetHtml because building the page is what determines it.
    std::string Report(const std::string& text, int* count = nullptr)
    {
        OutMailingListExplain explain(book, [text] { return text; });
        std::string html;
        explain.GetHtml(html);
        if (count)
            *count = explain.GetUnresolvedCount();
        return html;
    }
    // Needs an open dialog whose panel is the distribution list's, as after OpenNew or after
    // OpenOver on a list contact; the cast's result is dereferenced without a check.
    OutMailingListPanel& Panel() { return *dynamic_cast<OutMailingListPanel*>(dialog->GetPanel()); }
    wxTextCtrl& Text(const char* name)
    {
        auto* control = dynamic_cast<wxTextCtrl*>(Panel().FindWindow(name));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    // Opens the editor over a bare contact element and turns it into a list. The type has to be
    // set before BuildPanel so that the list's panel is built, and the texts are entered after
    // TransferDataToWindow, which would otherwise overwrite them with the element's empty values.
    OutMailingListPanel& OpenNew(const std::string& name, const std::string& addresses)
    {
        OpenOver(xmlNewNode(nullptr, BAD_CAST "contact"), true);
        XmlSetAttrString(dialog->GetElement(), "type", "outboundmailinglist");
        dialog->BuildPanel();
        dialog->TransferDataToWindow();
        Text("mptxtName").SetValue(AnsiToWx(name));
        Text("mptxtAddresses").SetValue(AnsiToWx(addresses));
        return Panel();
    }
    // Counts the root's direct children whose type marks them as outbound lists, under the book's
    // lock. The fixture's own "Inner" is included, so tests compare with an earlier count instead
    // of a fixed number.
    int CountLists()
    {
        ZabMgr::Lock lock(book);
        int lists = 0;
        for (xmlNodePtr node = xmlDocGetRootElement(book.GetDocument()->GetDocument())->children; node; node = node->next)
            lists += node->type == XML_ELEMENT_NODE && XmlGetAttrString(node, "type") == "outboundmailinglist";
        return lists;
    }
};

// The button of the dialog's column labelled "&Pick".
wxButton* FindPickButton(wxWindow* window)
{
    // Depth first: a child is tested before its own children are searched, and the first match
    // ends the search. Null means that no such button exists below the window.
    for (wxWindow* child : window->GetChildren()) {
        // GetLabel keeps the ampersand that marks the mnemonic, so the comparison has to include
        // it.
        if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == "&Pick")
            return button;
        if (wxButton* found = FindPickButton(child))
            return found;
    }
    return nullptr;
}

// Joins two fixed addresses with whatever separator the caller passes, so the text that arrives in
// the control shows which separator the handler asked for. With a line break the result is 11 + 1
// + 11 = 23 characters long.
class PickedAddresses : public SelectAddressProvider {
public:
    std::string GetSelectedAddresses(const std::string& separator) override
    {
        return "b@y.example" + separator + "c@z.example";
    }
};

} // namespace

TEST_F(OutMailingListTest, ReportTextForTheEntriesOfAList)
{
    const std::string resolvedOnly = std::string(kHead) + kAllResolvedHeader + kAnnRow + "</table>" + kFoot;
    // An empty html means that no page is produced at all, not a page with empty tables. The
    // unresolved number counts the rows of the first table.
    struct Case {
        const char* text;
        std::string html;
        int unresolved;
    } cases[] = {
        {"", "", 0},
        {" \n , ", "", 0},
        // An address the book does not hold is fine and gives no row.
        {"stranger@example.net", "", 0},
        {"ann@example.org", resolvedOnly, 0},
        // The same entry twice, in another case, is listed once.
        {"Ann Annette\nANN ANNETTE, stranger@example.net", resolvedOnly, 0},
        {"Nobody Known",
         std::string(kHead) + kUnresolvedHeader + UnresolvedRowOf("Nobody Known", kNoMatch) + "</table>" + kFoot, 1},
        // Unresolved entries come ordered ignoring case; a shared nickname is
        // ambiguous; then the resolved table under its other heading.
        {"zed unknown, twin, ann@example.org, Able Unknown",
         std::string(kHead) + kUnresolvedHeader + UnresolvedRowOf("Able Unknown", kNoMatch) +
             UnresolvedRowOf("twin", kAmbiguous) + UnresolvedRowOf("zed unknown", kNoMatch) + "</table>" +
             kResolvedHeader + kAnnRow + "</table>" + kFoot,
         3},
        // A nested list's member that matches nothing is reported; its members are not
        // listed as resolved; the list itself is, without an address.
        {"Inner",
         std::string(kHead) + kUnresolvedHeader + UnresolvedRowOf("Nobody Inside", kNoMatch) + "</table>" +
             kResolvedHeader +
             "<tr><td bgcolor=\"white\"><a href=\"contact:l1\">Inner</a>&nbsp;</td><td bgcolor=\"white\"></td>"
             "<td bgcolor=\"white\"></td></tr></table>" + kFoot,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value no case expects, so a count that was not filled in cannot pass as
        // zero.
        int count = -1;
        EXPECT_EQ(Report(c.text, &count), c.html);
        EXPECT_EQ(count, c.unresolved);
    }
}

TEST_F(OutMailingListTest, EntriesNamesAndIdsAreEscapedInTheReport)
{
    int count = 0;
    // The comma splits the text into an address that belongs to contact t&1" and an entry made of
    // markup characters that matches nothing, so one report exercises both tables.
    const std::string html = Report("tq@example.org, <b>&\"x\" y</b>", &count);
    EXPECT_EQ(count, 1);
    const ParsedReport report = ParseReport(html);
    // The two headings' bold texts only: nothing of the entries became markup.
    EXPECT_EQ(report.bold, 2);
    EXPECT_EQ(report.links, std::vector<std::string>{"contact:t&1\""});
    // The unresolved table gives 2 heading cells and 2 for its row, the resolved one 3 and 3,
    // together 10. Index 2 is therefore the unresolved entry, and index 4 + 3 = 7 is the contact
    // cell of the resolved row.
    ASSERT_EQ(report.cells.size(), 10u);
    EXPECT_EQ(report.cells[2], "<b>&\"x\" y</b>");
    // The two bytes C2 A0 are the non-breaking space in UTF-8, which the parser makes of the
    // &nbsp; between the link and the address.
    EXPECT_EQ(report.cells[7], "Tom <&> \"Q\"\xC2\xA0<tq@example.org>");

    // A persona's name is the user's own text.
    personas.personas = {{"5", "Me & <you>"}};
    // The personas are replaced after the book was started, and the new name still appears, so the
    // report looks names up when it is built. With the resolved table alone there are 3 + 3 cells,
    // and index 4 is the persona column.
    const ParsedReport withPersona = ParseReport(Report("ann@example.org"));
    ASSERT_EQ(withPersona.cells.size(), 6u);
    EXPECT_EQ(withPersona.cells[4], "Me & <you> (Me & <you>@example.org)");
}

TEST_F(OutMailingListTest, ARebuildLeavesNothingOfTheLastReport)
{
    std::string text = "Nobody Known";
    // The text is captured by reference, so the assignment below changes what the explainer reads
    // on its next build.
    OutMailingListExplain explain(book, [&text] { return text; });
    std::string html;
    explain.GetHtml(html);
    EXPECT_EQ(explain.GetUnresolvedCount(), 1);
    // Held: the next request gets the same page even though the text changed.
    explain.SetRebuild(false);
    text = "stranger@example.net";
    std::string again;
    explain.GetHtml(again);
    EXPECT_EQ(again, html);
    // The hold covers a single request: this call builds again although SetRebuild(true) was never
    // called. The string still contains the old page, so the empty result also shows that GetHtml
    // replaces its content and does not append.
    explain.GetHtml(again);
    EXPECT_EQ(again, "");
    EXPECT_EQ(explain.GetUnresolvedCount(), 0);
}

TEST_F(OutMailingListTest, TheEditorOpensAListInItsPanelAndAddsTheMissingElements)
{
    EXPECT_TRUE(HasContactPanel(CONTACT_TYPE_OUTBOUND_MAILING_LIST));
    OpenOver(Contact("l1"), false);
    ASSERT_NE(dynamic_cast<OutMailingListPanel*>(dialog->GetPanel()), nullptr);
    EXPECT_EQ(dialog->GetHelpId(), int(ContactGridDialog::HELP_OUTBOUND));
    xmlNodePtr edited = dialog->GetElement();
    // The fixture's entry for l1 has neither of these elements, so their presence shows that
    // opening the editor added them.
    EXPECT_NE(XmlFindChild(edited, "fieldtext"), nullptr);
    EXPECT_NE(XmlFindChild(edited, "notes"), nullptr);
    EXPECT_EQ(WxToAnsi(Text("mptxtAddresses").GetValue()), "Nobody Inside\nann@example.org");
    // The elements added on opening must not count as an edit by the user.
    EXPECT_FALSE(Panel().IsModified());

    // The protection text follows its switch at once and keeps its text.
    auto* use = dynamic_cast<XmlValueCheckBox*>(Panel().FindWindow("mpchkUseFieldText"));
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(Text("mptxtFieldText").IsEnabled());
    for (bool on : {true, false}) {
        use->SetValue(on);
        // Setting a wxCheckBox from code sends no event, so the click is built by hand to reach
        // the handler that enables or disables the text.
        wxCommandEvent click(wxEVT_CHECKBOX, use->GetId());
        click.SetEventObject(use);
        click.SetInt(on);
        use->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(Text("mptxtFieldText").IsEnabled(), on);
    }
    use->SetValue(false);

    // The picker switch alone is a change.
    auto* exclude = dynamic_cast<XmlValueCheckBox*>(Panel().FindWindow("mpchkExcludeFromPicker"));
    ASSERT_NE(exclude, nullptr);
    exclude->SetValue(true);
    // No event was sent for this box, so the panel finds the change by itself when asked. The
    // protection switch is back to off, as it was on opening, and cannot be the cause.
    EXPECT_TRUE(Panel().IsModified());

    // Check is offered only for a text.
    auto* check = dynamic_cast<wxButton*>(Panel().FindWindow("mpbtnCheckAddresses"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->IsEnabled());
    // Unlike the check boxes above, wxTextCtrl::SetValue sends a text event itself, so no event
    // has to be made here.
    Text("mptxtAddresses").SetValue("");
    EXPECT_FALSE(check->IsEnabled());
}

TEST_F(OutMailingListTest, ConfirmingNeedsANameAndResolvedAddresses)
{
    const int before = CountLists();
    {
        OrderedAnswers answers({ID_RESULT_OK});
        // A name of blanks alone counts as missing. The address resolves, so the name is the one
        // thing that can hold the editor back.
        OpenNew("  ", "ann@example.org");
        Ok();
        EXPECT_EQ(answers.Texts(), std::vector<std::string>{"The outbound distribution list must have a name"});
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0].title, "New Outbound Distribution List");
        EXPECT_EQ(CountLists(), before);
    }
    {
        OrderedAnswers answers;
        std::vector<std::string> pages;
        answers.modal = [&](const MessageBoxRequest& request) {
            // The request's parent is the report dialog itself, which lets the hook read the page
            // while the dialog is up. Other requests are answered with OK and leave no page, so
            // the size check below would notice them.
            auto* report = dynamic_cast<ContactHtmlDialog*>(request.parent);
            if (report) {
                pages.push_back(WxToAnsi(report->GetView()->ToText()));
                EXPECT_EQ(WxToAnsi(report->GetTitle()), "Distribution List Addresses");
            }
            return int(ID_RESULT_OK);
        };
        OpenNew("Team", "ann@example.org\nNobody Known");
        Ok();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NE(pages[0].find("Unresolved Contacts"), std::string::npos);
        EXPECT_NE(pages[0].find("Nobody Known"), std::string::npos);
        EXPECT_EQ(CountLists(), before);
        // The report takes the place of a message box: nothing was asked besides it.
        EXPECT_TRUE(answers.asked.empty());

        // Resolved (or plain) addresses store without a word; the text as it stands.
        pages.clear();
        // The editor is still open after the refused confirmation, so the text is corrected in the
        // same dialog and confirmed again.
        Text("mptxtAddresses").SetValue("ann@example.org\nstranger@example.net");
        Ok();
        EXPECT_TRUE(pages.empty());
        EXPECT_TRUE(answers.asked.empty());
    }
    // One more over the whole test: neither refused confirmation stored anything.
    EXPECT_EQ(CountLists(), before + 1);
    // The lock stays held to the end of the test because the stored pointer refers to a node
    // inside the book's document.
    ZabMgr::Lock lock(book);
    xmlNodePtr stored = nullptr;
    for (xmlNodePtr node = xmlDocGetRootElement(book.GetDocument()->GetDocument())->children; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE && XmlChildValue(node, "fn") == "Team")
            stored = node;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(XmlChildValue(stored, "outboundaddresslist"), "ann@example.org\nstranger@example.net");
}

TEST_F(OutMailingListTest, CheckShowsTheReportOrSaysTheAddressesAreOk)
{
    OutMailingListPanel& panel = OpenNew("Team", "stranger@example.net");
    OrderedAnswers answers({ID_RESULT_OK});
    std::vector<std::string> pages;
    answers.modal = [&](const MessageBoxRequest& request) {
        auto* report = dynamic_cast<ContactHtmlDialog*>(request.parent);
        EXPECT_NE(report, nullptr);
        if (!report)
            return int(ID_RESULT_OK);
        pages.push_back(WxToAnsi(report->GetView()->ToText()));
        // A contact followed from the report and changed with OK: the page is rebuilt.
        SetContactEditorRunner([this](wxWindow*, ZabMgr&, xmlNodePtr contact, ContactMetaData&, bool) {
            XmlSetNodeText(XmlFindChild(contact, "fn"), "Ann Changed");
            book.UpdateContact(contact);
            return int(ID_RESULT_OK);
        });
        // The rebuild is finished when FollowLink returns, so the next line already reads the new
        // page.
        report->GetView()->FollowLink("contact:c1");
        pages.push_back(WxToAnsi(report->GetView()->ToText()));
        return int(ID_RESULT_OK);
    };
    // Nothing to list: a message box.
    wxCommandEvent press(wxEVT_BUTTON, panel.FindWindow("mpbtnCheckAddresses")->GetId());
    // The address in the panel is unknown to the book but valid, which makes the report empty; the
    // button then shows a message box and the hook for the report is not reached.
    panel.FindWindow("mpbtnCheckAddresses")->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(answers.Texts(), std::vector<std::string>{"The addresses are OK"});
    EXPECT_TRUE(pages.empty());

    Text("mptxtAddresses").SetValue("ann@example.org");
    // With true the report is shown even though everything resolves. The result tells whether the
    // addresses are in order, not whether a page was shown; the Screenshot test gets false for a
    // text with unresolved entries.
    EXPECT_TRUE(panel.CheckAddresses(true));
    // One page from before the link was followed and one from after it.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("Contact Properties"), std::string::npos);
    EXPECT_NE(pages[0].find("Ann Annette"), std::string::npos);
    EXPECT_NE(pages[1].find("Ann Changed"), std::string::npos);
    EXPECT_EQ(pages[1].find("Ann Annette"), std::string::npos);
}

TEST_F(OutMailingListTest, PickedAddressesGoOnLinesOfTheirOwnAtTheCaret)
{
    OutMailingListPanel& panel = OpenNew("Team", "");
    struct Case {
        const char* text;
        long caret;
        const char* after;
        long caretAfter;
    } cases[] = {
        {"", 0, "b@y.example\nc@z.example", 23},
        {"a@x.example", 0, "b@y.example\nc@z.example\na@x.example", 24},
        {"a@x.example", 3, "a@x\nb@y.example\nc@z.example\n.example", 28},
        {"a@x.example", 11, "a@x.example\nb@y.example\nc@z.example", 35},
        {"a@x.example\nd@w.example", 12, "a@x.example\nb@y.example\nc@z.example\nd@w.example", 36},
        {"a@x.example\n", 12, "a@x.example\nb@y.example\nc@z.example", 35},
        // The caret counts characters: a name beyond ASCII is cut between two of them.
        {"Анна 李", 2, "Ан\nb@y.example\nc@z.example\nна 李", 27},
    };
    OutMailAddressSelectHandler handler(panel);
    PickedAddresses picked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wxTextCtrl& addresses = Text("mptxtAddresses");
        // The order matters: SetValue moves the caret, so the caret is placed after it, and
        // DiscardEdits comes last so that the modified flag checked below can come from the
        // handler alone.
        addresses.SetValue(AnsiToWx(c.text));
        addresses.SetInsertionPoint(c.caret);
        addresses.DiscardEdits();
        handler.OnAddressesSelected(picked);
        EXPECT_EQ(WxToAnsi(addresses.GetValue()), c.after);
        EXPECT_EQ(addresses.GetInsertionPoint(), c.caretAfter);
        EXPECT_TRUE(addresses.IsModified());
    }
}

TEST_F(OutMailingListTest, ThePickButtonKeepsOneDialogWithOnePickButton)
{
    OutMailingListPanel& panel = OpenNew("Team", "");
    panel.OnPickAddresses();
    PickAddressDialog* first = panel.GetPickDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLayoutKey(), "outboundmailinglist-Pick Addresses");
    EXPECT_EQ(WxToAnsi(first->GetTitle()), "Pick Addresses");
    first->Hide();
    panel.OnPickAddresses();
    // Hiding the dialog does not end it: the second press shows the same object again instead of
    // creating another.
    EXPECT_EQ(panel.GetPickDialog(), first);
    EXPECT_TRUE(first->IsShown());

    // Its one button inserts the selected row.
    SelectAddressListCtrl* list = first->GetPanel()->GetList();
    long row = -1;
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (WxToAnsi(list->OnGetItemText(i, 3)) == "ann@example.org")
            row = i;
    // Stops the test if the address is not listed, before -1 is used as a row.
    ASSERT_GE(row, 0);
    list->SetRowSelected(row, true);
    Text("mptxtAddresses").SetValue("bob@example.org");
    // The picked entry goes in at the caret, so the caret is moved behind Bob's address to make
    // the expected order definite.
    Text("mptxtAddresses").SetInsertionPointEnd();
    wxButton* button = FindPickButton(first);
    ASSERT_NE(button, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, button->GetId());
    press.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(press);
    // The picker inserts names (its address expansion is off).
    EXPECT_EQ(WxToAnsi(Text("mptxtAddresses").GetValue()), "bob@example.org\nAnn Annette");
}

TEST_F(OutMailingListTest, Screenshot)
{
    OpenOver(Contact("l1"), false);
    // Covers an entry without a match, a resolved address, an ambiguous nickname and a name with
    // markup characters, so the captured report has both tables filled.
    Text("mptxtAddresses").SetValue("Nobody Inside\nann@example.org\ntwin\nTom <&> \"Q\"");
    uitest::Screenshot(dialog, "PNL_OUT_MAILING_LIST");
    OrderedAnswers answers;
    answers.modal = [&](const MessageBoxRequest& request) {
        if (auto* report = dynamic_cast<ContactHtmlDialog*>(request.parent)) {
            // The hook runs in place of the modal loop, so the dialog has to be shown by hand and
            // events pumped until it is on screen; a capture taken earlier could miss the drawn
            // page.
            report->Show();
            uitest::PumpUntil([report] { return report->IsShownOnScreen(); });
            uitest::Pump(20);
            uitest::Screenshot(report, "DLG_OUTLIST_CHECK");
            report->Hide();
        }
        return int(ID_RESULT_OK);
    };
    EXPECT_FALSE(Panel().CheckAddresses(true));
}
