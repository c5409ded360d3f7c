// The pick-address dialog over a small book: what the search lists under each filter
// (checked against xmllint), the text the selection picks (parsed back as a header
// would be), exclude and include with the row the user was on, the options shared by
// every open picker, the pick list's icons and cells, and the buttons the opener gets.
#include "addressbook/store/ZContact.h"
#include "addressbook/windows/OutMailingListPanel.h"
#include "addressbook/windows/PickAddressPanel.h"
#include "addressbook/windows/SelectAddressListCtrl.h"
#include "settings/XPathObj.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <set>
#include <utility>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

using namespace bookwindows;

namespace {

// Records what the dialog hands its opener.
class PickOpenerDouble : public AddressSelectHandler {
public:
    void OnAddressesSelected(SelectAddressProvider& provider) override
    {
        picked.push_back(provider.GetSelectedAddresses(", "));
    }
    void OnPickButton(wxCommandEvent& event) override
    {
        for (const Ptr<PickBtnInfo>& info : buttons)
            if (info->button == event.GetEventObject())
                pressed.push_back(info->label);
    }
    PickBtnInfoList buttons{Ptr<PickBtnInfo>(new PickBtnInfo("&To", true)),
                            Ptr<PickBtnInfo>(new PickBtnInfo("&Cc", false))};
    std::vector<std::string> picked;
    std::vector<std::string> pressed;
};

class PickAddressDialogTest : public BookFixture {
protected:
    void SetUp() override
    {
        ResetParams();
        LoadBook(Contacts());
        frame = new wxFrame(nullptr, wxID_ANY, "opener", wxDefaultPosition, wxSize(300, 200));
        frame->Show();
    }
    void TearDown() override
    {
        for (PickAddressDialog* dialog : dialogs)
            dialog->Destroy();
        frame->Destroy();
        uitest::Pump(10);
        ResetParams();
    }
    static std::string Contacts()
    {
        return "<contact id='c1'><fn>Ann Annette</fn><email context='Work'>ann@example.org</email>"
               "<email excludefrompicker='true'>ann.home@example.org</email><notes>plays the violin</notes>"
               "</contact>"
               "<contact id='c2'><fn>O'Neil \"Bob\"</fn><email context='Home'>bob@x.example</email></contact>"
               "<contact id='c3'><email>cal@example.net</email></contact>"
               "<contact id='c4' type='route'><fn>Routes</fn><email>r@lists.example</email></contact>"
               "<contact id='c5' type='route'><fn>Domain</fn><email>example.com</email></contact>"
               "<contact id='c6' type='outboundmailinglist'><fn>Team, Core</fn>"
               "<outboundaddresslist>ann@example.org\r\ncal@example.net</outboundaddresslist>"
               "<fieldtext usefieldtext='true'>undisclosed-recipients:;</fieldtext></contact>"
               "<contact id='c7' type='outboundmailinglist' excludefrompicker='true'><fn>Hidden list</fn>"
               "<outboundaddresslist>x@y.example</outboundaddresslist></contact>"
               "<contact id='c8' type='outboundmailinglist' context='Home'><fn>Plain</fn>"
               "<outboundaddresslist>bob@x.example</outboundaddresslist></contact>";
    }
    PickAddressDialog* Open(bool showExcluded, bool showRoutes, PickOpenerDouble* opener = nullptr)
    {
        SetParamBool(PRM_Message_PickerShowExcluded, showExcluded);
        SetParamBool(PRM_Message_PickerShowRoutes, showRoutes);
        auto* dialog = new PickAddressDialog(opener, &book, opener ? opener->buttons : PickBtnInfoList(), "test",
                                             frame, "Pick Addresses", "Pressing To inserts the:");
        dialogs.push_back(dialog);
        dialog->ShowAndRaise();
        uitest::Pump(10);
        return dialog;
    }
    static SelectAddressListCtrl* List(PickAddressDialog* dialog) { return dialog->GetPanel()->GetList(); }
    // Each row by its address, or a list's name.
    static std::vector<std::string> Rows(PickAddressDialog* dialog)
    {
        std::vector<std::string> rows;
        SelectAddressListCtrl* list = List(dialog);
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows.push_back(WxToAnsi(list->OnGetItemText(row, 3)));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static long RowOf(PickAddressDialog* dialog, const std::string& key)
    {
        SelectAddressListCtrl* list = List(dialog);
        for (long row = 0; row < list->GetItemCount(); ++row)
            if (WxToAnsi(list->OnGetItemText(row, 3)) == key)
                return row;
        return -1;
    }
    static std::string Selected(PickAddressDialog* dialog)
    {
        SelectAddressListCtrl* list = List(dialog);
        const long row = list->GetNextSelected(-1);
        return row < 0 ? std::string() : WxToAnsi(list->OnGetItemText(row, 3));
    }
    static void Select(PickAddressDialog* dialog, const std::vector<std::string>& keys)
    {
        SelectAddressListCtrl* list = List(dialog);
        list->ClearSelection();
        for (const std::string& key : keys) {
            const long row = RowOf(dialog, key);
            ASSERT_GE(row, 0) << key;
            list->SetRowSelected(row, true);
        }
    }
    static void Type(PickAddressDialog* dialog, const std::string& text)
    {
        dialog->GetPanel()->GetSearchBox()->SetValue(AnsiToWx(text));
    }
    static void Click(wxWindow* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    wxFrame* frame = nullptr;
    std::vector<PickAddressDialog*> dialogs;
};

struct PickSearchCase {
    const char* text;
    bool showExcluded;
    bool showRoutes;
    std::vector<std::string> rows;
    // Rows the queries find that the list leaves out: domain-only contacts.
    int domainOnly;
};

TEST_F(PickAddressDialogTest, TheSearchListsWhatTheFiltersAndTheTextAllow)
{
    const std::string all[] = {"Plain", "Team, Core", "ann@example.org", "bob@x.example", "cal@example.net"};
    const PickSearchCase cases[] = {
        // Every filter combination over the empty text.
        {"", true, true,
         {"Hidden list", "Plain", "Team, Core", "ann.home@example.org", "ann@example.org", "bob@x.example",
          "cal@example.net", "r@lists.example"},
         1},
        {"", true, false,
         {"Hidden list", "Plain", "Team, Core", "ann.home@example.org", "ann@example.org", "bob@x.example",
          "cal@example.net"},
         0},
        {"", false, true,
         {"Plain", "Team, Core", "ann@example.org", "bob@x.example", "cal@example.net", "r@lists.example"}, 1},
        {"", false, false, {all, all + 5}, 0},
        // contains() is case-sensitive; a word of the notes finds the contact's
        // addresses.
        {"annette", true, true, {}, 0},
        {"Annette", true, true, {"ann.home@example.org", "ann@example.org"}, 0},
        {"violin", false, true, {"ann@example.org"}, 0},
        // Both quote kinds enter the query as text.
        {"O'Neil", true, true, {"bob@x.example"}, 0},
        {"O'Neil \"Bob\"", true, true, {"bob@x.example"}, 0},
        {"\"Bob\"", true, true, {"bob@x.example"}, 0},
        {"example.com", true, true, {}, 1},
        {"lists", true, true, {"r@lists.example"}, 0},
        {"x.example", true, true, {"Plain", "bob@x.example"}, 0},
    };
    PickAddressDialog* dialog = Open(true, true);
    for (const PickSearchCase& test : cases) {
        SCOPED_TRACE(testing::Message() << "'" << test.text << "' " << test.showExcluded << test.showRoutes);
        dialog->GetPanel()->SetShowExcluded(test.showExcluded);
        dialog->GetPanel()->SetShowRoutes(test.showRoutes);
        Type(dialog, test.text);
        std::vector<std::string> expected = test.rows;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Rows(dialog), expected);

        // The same queries in another XPath engine find the rows and the domain-only
        // ones the list leaves out.
        const std::string literal = XPathLiteral(test.text);
        const std::string email = std::string("//*/contact[contains(.,") + literal + ")]" +
                                  (test.showRoutes ? "" : "[not(@type='route')]") + "/email" +
                                  (test.showExcluded ? "" : "[not(@excludefrompicker='true')]");
        const std::string lists = "//*/outboundaddresslist/ancestor::contact[contains(.," + literal + ")]" +
                                  (test.showExcluded ? "" : "[not(@excludefrompicker='true')]");
        const auto lint = xmltest::RunProgram(
            {"xmllint", "--xpath", "count(" + email + ") + count(" + lists + ")", book.GetFileName()});
        ASSERT_EQ(lint.status, 0) << lint.output;
        EXPECT_EQ(std::stoi(lint.output), int(test.rows.size()) + test.domainOnly);
    }
}

// The list holds every entry from the first paint on, and again once the search
// is cleared: the rows the joined queries find over the empty text (no domain-only
// contact) in the order the list's own sort gives them, equal names in document
// order, in either direction of the name column; a dialog shown without the opener's
// call searches before it shows.
TEST_F(PickAddressDialogTest, TheFullListShowsOnOpeningAndAfterTheSearchIsCleared)
{
    LoadBook("<contact id='p1'><fn>bob</fn><email>b1@example.org</email><email context='Home'>b2@example.org</email>"
             "</contact><contact id='p2'><fn>Bob</fn><email>b3@example.org</email></contact>"
             "<contact id='p3'><fn>\xC3\x89mile</fn><email>e@example.org</email></contact>"
             "<contact id='p4'><fn>emile</fn><email>e2@example.org</email>"
             "<email excludefrompicker='true'>e3@example.org</email></contact>"
             "<contact id='p5'><email>Zed@example.org</email></contact>"
             "<contact id='p6' type='route'><fn>Route</fn><email>r@lists.example</email></contact>"
             "<contact id='p7' type='route'><fn>Domain</fn><email>example.com</email></contact>"
             "<contact id='p8' type='outboundmailinglist'><fn>bob</fn>"
             "<outboundaddresslist>b1@example.org</outboundaddresslist></contact>"
             "<contact id='p9'><fn>Ann</fn><email>a@example.org</email><email>a2@example.org</email></contact>"
             "<contact id='p10'><fn>ann</fn><email>a3@example.org</email></contact>");
    const auto nodes = [](PickAddressDialog* dialog) {
        std::vector<xmlNodePtr> rows;
        for (long row = 0; row < List(dialog)->GetItemCount(); ++row)
            rows.push_back(List(dialog)->GetRowNode(row));
        return rows;
    };
    // What the list held before its rows were found by a walk and sorted its own way.
    const auto expected = [this](PickAddressDialog* dialog, bool showExcluded, bool showRoutes, bool ascending) {
        XPathObj rows(book.GetRoot(), PickSearchExpression("", showExcluded, showRoutes));
        for (unsigned i = rows.GetCount(); i > 0; --i)
            if (IsDomainOnlyContact(SelectAddressListCtrl::ContactOf(rows.GetNodeAt(i - 1))))
                rows.RemoveAt(i - 1);
        List(dialog)->GetSorter().SortBy(&rows, SelectAddressListCtrl::Columns()[1].property, ascending, 1);
        std::vector<xmlNodePtr> order;
        for (unsigned i = 0; i < rows.GetCount(); ++i)
            order.push_back(rows.GetNodeAt(i));
        return order;
    };
    for (const auto& [showExcluded, showRoutes] : {std::pair(true, true), std::pair(false, true), std::pair(false, false)}) {
        SCOPED_TRACE(testing::Message() << showExcluded << showRoutes);
        PickAddressDialog* dialog = Open(showExcluded, showRoutes);
        const std::vector<xmlNodePtr> all = expected(dialog, showExcluded, showRoutes, true);
        ASSERT_GE(all.size(), 10u);
        EXPECT_EQ(nodes(dialog), all);
        EXPECT_EQ(WxToAnsi(List(dialog)->OnGetItemText(0, 1)), "Ann");
        Type(dialog, "bob");
        EXPECT_EQ(List(dialog)->GetItemCount(), 3);
        Click(dialog->GetPanel()->GetResetButton());
        EXPECT_EQ(nodes(dialog), all);
        // Descending by the name, then the search cleared by typing.
        List(dialog)->OnColumnClick(1);
        Type(dialog, "e");
        Type(dialog, "");
        EXPECT_EQ(nodes(dialog), expected(dialog, showExcluded, showRoutes, false));
        List(dialog)->OnColumnClick(1);
    }
    // A dialog shown directly has searched too.
    auto* shown = new PickAddressDialog(nullptr, &book, PickBtnInfoList(), "shown", frame);
    dialogs.push_back(shown);
    shown->Show();
    EXPECT_EQ(nodes(shown), expected(shown, false, false, true));
}

TEST_F(PickAddressDialogTest, TheRowStaysWhenAFilterIsToggled)
{
    PickAddressDialog* dialog = Open(true, true);
    PickAddressPanel* panel = dialog->GetPanel();
    // The rows sort by name: the row after the excluded one moves up when excluded
    // rows go, and back down when they come back.
    Select(dialog, {"cal@example.net"});
    panel->SetShowExcluded(false);
    panel->Search(true, false, true);
    EXPECT_EQ(Selected(dialog), "cal@example.net");
    EXPECT_EQ(List(dialog)->GetSelectedCount(), 1);
    panel->SetShowExcluded(true);
    panel->Search(true, false, true);
    EXPECT_EQ(Selected(dialog), "cal@example.net");
    panel->SetShowRoutes(false);
    panel->Search(false, true, true);
    Select(dialog, {"cal@example.net"});
    panel->SetShowRoutes(true);
    panel->Search(false, true, true);
    EXPECT_EQ(Selected(dialog), "cal@example.net");
    // A row beyond the rows selects nothing.
    Select(dialog, {"r@lists.example"});
    Type(dialog, "Ann");
    EXPECT_EQ(List(dialog)->GetSelectedCount(), 0);
}

struct PickedTextCase {
    std::vector<std::string> rows;
    bool expand;
    std::vector<int> answers;
    const char* text;
    // The header's reading of the text: address or phrase of each item.
    std::vector<std::string> items;
};

TEST_F(PickAddressDialogTest, TheSelectionPicksAsHeaderText)
{
    const PickedTextCase cases[] = {
        // A name with a context is quoted as a whole where it needs quoting (the
        // book reads "name/context" back); an address without a name is its header
        // form.
        {{"ann@example.org"}, false, {}, "Ann Annette/Work", {}},
        {{"bob@x.example"}, false, {}, "\"O'Neil \\\"Bob\\\"/Home\"", {"O'Neil \"Bob\"/Home"}},
        {{"cal@example.net"}, false, {}, "cal@example.net", {"cal@example.net"}},
        {{"ann@example.org"}, true, {}, "Ann Annette <ann@example.org>", {"ann@example.org"}},
        // A list: its quoted name (the context after the quotes), or with expand its
        // name unquoted without a field text.
        {{"Plain"}, false, {}, "Plain/Home", {"Plain/Home"}},
        {{"Team, Core"}, false, {}, "\"Team, Core\"", {"Team, Core"}},
        {{"Plain"}, true, {}, "Plain", {"Plain"}},
        // A list with a field text asks: Yes expands, No keeps the name, Cancel picks
        // nothing at all.
        {{"Team, Core"}, true, {ID_RESULT_YES}, "ann@example.org, cal@example.net",
         {"ann@example.org", "cal@example.net"}},
        {{"Team, Core"}, true, {ID_RESULT_NO}, "\"Team, Core\"", {"Team, Core"}},
        {{"cal@example.net", "Team, Core"}, true, {ID_RESULT_CANCEL}, "", {}},
        {{"cal@example.net", "Plain"}, false, {}, "cal@example.net, Plain/Home", {"cal@example.net", "Plain/Home"}},
    };
    PickAddressDialog* dialog = Open(true, true);
    std::vector<std::string> parse = {"python3", "-c",
                                      "import sys, email.utils\n"
                                      "for text in sys.argv[1:]:\n"
                                      "    for name, address in email.utils.getaddresses([text]):\n"
                                      "        print(address or name)\n"
                                      "    print('--')\n"};
    std::string expected;
    for (const PickedTextCase& test : cases) {
        SCOPED_TRACE(test.text);
        OrderedAnswers answers(test.answers);
        Select(dialog, test.rows);
        const std::string text = dialog->GetPanel()->GetSelectedAddresses(", ", test.expand);
        EXPECT_EQ(text, test.text);
        EXPECT_EQ(answers.asked.size(), test.answers.size());
        for (const MessageBoxRequest& request : answers.asked)
            EXPECT_EQ(request.textId, 11270u);
        if (test.items.empty())
            continue;
        parse.push_back(text);
        for (const std::string& item : test.items)
            expected += item + "\n";
        expected += "--\n";
    }
    // Read back as a header's address list: each item whole.
    const auto parsed = xmltest::RunProgram(parse);
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_EQ(parsed.output, expected);
}

TEST_F(PickAddressDialogTest, AnAmbiguousListKeepsItsMembersUnexpanded)
{
    // "Ann" names two contacts: the list's text is picked as it stands.
    LoadBook("<contact id='a1'><fn>Ann</fn><email>a1@example.org</email></contact>"
             "<contact id='a2'><fn>Ann</fn><email>a2@example.org</email></contact>"
             "<contact id='l1' type='outboundmailinglist'><fn>Both</fn>"
             "<outboundaddresslist>Ann\r\nb@example.org</outboundaddresslist><fieldtext/></contact>");
    PickAddressDialog* dialog = Open(true, true);
    Select(dialog, {"Both"});
    EXPECT_EQ(dialog->GetPanel()->GetSelectedAddresses(", ", true), "Ann,b@example.org");
}

TEST_F(PickAddressDialogTest, ExcludeHidesTheRowsAndIncludeTakesThemBack)
{
    PickOpenerDouble opener;
    PickAddressDialog* dialog = Open(false, true, &opener);
    PickAddressPanel* panel = dialog->GetPanel();
    EXPECT_FALSE(panel->GetIncludeButton()->IsEnabled());
    const int saves = book.GetSaveCount();
    Select(dialog, {"bob@x.example"});
    const long row = List(dialog)->GetNextSelected(-1);
    Click(panel->GetExcludeButton());
    EXPECT_EQ(RowOf(dialog, "bob@x.example"), -1);
    EXPECT_EQ(List(dialog)->GetNextSelected(-1), row);
    EXPECT_EQ(XmlGetAttrString(XmlFindChild(Contact("c2"), "email"), "excludefrompicker"), "true");
    EXPECT_GT(book.GetSaveCount(), saves);

    // With the excluded rows shown, Include takes it in again in place.
    dialog->GetShowExcludedBox()->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, dialog->GetShowExcludedBox()->GetId());
    tick.SetEventObject(dialog->GetShowExcludedBox());
    dialog->GetShowExcludedBox()->GetEventHandler()->ProcessEvent(tick);
    EXPECT_TRUE(panel->GetIncludeButton()->IsEnabled());
    Select(dialog, {"bob@x.example"});
    Click(panel->GetIncludeButton());
    EXPECT_EQ(XmlGetAttrString(XmlFindChild(Contact("c2"), "email"), "excludefrompicker"), "false");
    EXPECT_EQ(Selected(dialog), "bob@x.example");
}

TEST_F(PickAddressDialogTest, EveryOpenPickerFollowsTheOptions)
{
    PickAddressDialog* first = Open(false, true);
    PickAddressDialog* second = Open(false, true);
    EXPECT_EQ(RowOf(second, "ann.home@example.org"), -1);
    wxCheckBox* box = first->GetShowExcludedBox();
    box->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, box->GetId());
    tick.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(tick);
    EXPECT_TRUE(GetParamBool(PRM_Message_PickerShowExcluded));
    EXPECT_TRUE(second->GetShowExcludedBox()->GetValue());
    EXPECT_GE(RowOf(second, "ann.home@example.org"), 0);
    EXPECT_TRUE(second->GetPanel()->GetIncludeButton()->IsEnabled());

    wxCheckBox* routes = second->GetShowRoutesBox();
    routes->SetValue(false);
    wxCommandEvent untick(wxEVT_CHECKBOX, routes->GetId());
    untick.SetEventObject(routes);
    routes->GetEventHandler()->ProcessEvent(untick);
    EXPECT_FALSE(first->GetShowRoutesBox()->GetValue());
    EXPECT_EQ(RowOf(first, "r@lists.example"), -1);
}

TEST_F(PickAddressDialogTest, TheListShowsIconsNamesAndAddresses)
{
    xmlNodePtr route = XmlFindChild(Contact("c4"), "email");
    PickAddressDialog* dialog = Open(true, true);
    SelectAddressListCtrl* list = List(dialog);
    EXPECT_EQ(list->ImageOf(route), ZabContactListCtrl::IMAGE_ROUTE_IN);
    XmlSetAttrString(route, "excludefrompicker", "true");
    EXPECT_EQ(list->ImageOf(route), ZabContactListCtrl::IMAGE_ROUTE_EX);
    EXPECT_EQ(list->ImageOf(Contact("c7")), ZabContactListCtrl::IMAGE_LISTOUT_EX);
    EXPECT_EQ(list->ImageOf(XmlFindChild(Contact("c3"), "email")), ZabContactListCtrl::IMAGE_CONTACT_IN);

    const long ann = RowOf(dialog, "ann@example.org");
    EXPECT_EQ(WxToAnsi(list->OnGetItemText(ann, 1)), "Ann Annette/Work");
    // No full name: the address in both columns; a list's name in the address column.
    const long cal = RowOf(dialog, "cal@example.net");
    EXPECT_EQ(WxToAnsi(list->OnGetItemText(cal, 1)), "cal@example.net");
    EXPECT_GE(RowOf(dialog, "Team, Core"), 0);
    // Painting gives no contact an id.
    xmlNodePtr noId = XmlFindChild(Contact("c3"), "email");
    xmlUnsetProp(Contact("c3"), BAD_CAST "id");
    list->CellText(noId, "=?=%-fn%?=%-fn%:?");
    EXPECT_FALSE(xmlHasProp(noId->parent, BAD_CAST "id"));

    // Without an opener an activated row does nothing.
    Select(dialog, {"ann@example.org"});
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    activate.m_itemIndex = ann;
    list->OnActivate(activate);
    EXPECT_EQ(dialog->GetClosingCode(), 0);
}

TEST_F(PickAddressDialogTest, TheOpenerGetsItsButtonsTheSelectionAndEnter)
{
    PickOpenerDouble opener;
    PickAddressDialog* dialog = Open(true, true, &opener);
    ASSERT_NE(opener.buttons[0]->button, nullptr);
    EXPECT_EQ(WxToAnsi(static_cast<wxButton*>(opener.buttons[1]->button)->GetLabel()), "&Cc");
    Select(dialog, {"cal@example.net"});
    Click(opener.buttons[1]->button);
    EXPECT_EQ(opener.pressed, std::vector<std::string>{"&Cc"});
    EXPECT_EQ(dialog->GetSelectedAddresses(", "), "cal@example.net");

    // A row activated, then Enter in the search box: the opener takes the selection
    // each time; Enter resets the search.
    Select(dialog, {"ann@example.org"});
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, List(dialog)->GetId());
    List(dialog)->OnActivate(activate);
    Type(dialog, "Routes");
    Select(dialog, {"r@lists.example"});
    wxCommandEvent enter(wxEVT_TEXT_ENTER, dialog->GetPanel()->GetSearchBox()->GetId());
    enter.SetEventObject(dialog->GetPanel()->GetSearchBox());
    dialog->GetPanel()->GetSearchBox()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(opener.picked, (std::vector<std::string>{"Ann Annette/Work", "Routes"}));
    EXPECT_EQ(WxToAnsi(dialog->GetPanel()->GetSearchBox()->GetValue()), "");
    EXPECT_EQ(Rows(dialog).size(), 8u);

    // Showing it again clears the search and the selection; closing hides it and
    // keeps its layout with the list's state.
    Type(dialog, "Ann");
    dialog->ShowAndRaise();
    EXPECT_EQ(WxToAnsi(dialog->GetPanel()->GetSearchBox()->GetValue()), "");
    wxCommandEvent close(wxEVT_BUTTON, wxID_CLOSE);
    dialog->GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetClosingCode(), wxID_CANCEL);
    EXPECT_EQ(dialog->GetLayoutKey(), "test-Pick Addresses");
}

} // namespace

namespace {

TEST_F(PickAddressDialogTest, Screenshot)
{
    PickOpenerDouble opener;
    opener.buttons.push_back(Ptr<PickBtnInfo>(new PickBtnInfo("&Bcc", false)));
    PickAddressDialog* dialog = Open(false, true, &opener);
    Select(dialog, {"ann@example.org"});
    uitest::Screenshot(dialog, "DLG_PICK_ADDRESS");
    EXPECT_TRUE(dialog->IsShown());
}

} // namespace

namespace {

TEST_F(PickAddressDialogTest, EditingAnAddressRowOpensItsContact)
{
    PickAddressDialog* dialog = Open(true, true);
    Select(dialog, {"bob@x.example"});
    // The menu of the list.
    std::vector<std::pair<int, bool>> items;
    XPathListCtrl::MenuRunner previous = XPathListCtrl::SetMenuRunner([&](XPathListCtrl*, wxMenu& menu, const wxPoint&) {
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator())
                items.emplace_back(item->GetId(), item->IsEnabled());
    });
    List(dialog)->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, List(dialog)->GetNextSelected(-1), -1, wxPoint(5, 5));
    XPathListCtrl::SetMenuRunner(previous);
    EXPECT_EQ(items, (std::vector<std::pair<int, bool>>{{CM_ZABNEWCONTACT, true},
                                                         {CM_ZABNEWDISTLIST, true},
                                                         {CM_ZABEDITCONTACT, true},
                                                         {CM_ZABDELETE, true}}));
    wxCommandEvent edit(wxEVT_MENU, CM_ZABEDITCONTACT);
    edit.SetEventObject(List(dialog));
    List(dialog)->GetEventHandler()->ProcessEvent(edit);
    ASSERT_EQ(List(dialog)->GetEditorCount(), 1);
    EXPECT_EQ(XmlGetAttrString(List(dialog)->GetEditors()[0]->GetElement(), "id"), "c2");
    EXPECT_FALSE(xmlHasProp(XmlFindChild(Contact("c2"), "email"), BAD_CAST "id"));
    List(dialog)->CloseEditors(1);
    EXPECT_EQ(List(dialog)->GetEditorCount(), 0);

    // A new distribution list opens in the list's own panel.
    wxCommandEvent newList(wxEVT_MENU, CM_ZABNEWDISTLIST);
    newList.SetEventObject(List(dialog));
    List(dialog)->GetEventHandler()->ProcessEvent(newList);
    ASSERT_EQ(List(dialog)->GetEditorCount(), 1);
    EXPECT_NE(dynamic_cast<OutMailingListPanel*>(List(dialog)->GetEditors()[0]->GetPanel()), nullptr);
    List(dialog)->CloseEditors(1);
}

} // namespace

// The search's walk of the tree finds the nodes the XPath engine finds for the joined
// queries, in the same order, over a book with what the engine reads in its own way:
// nested contacts, contacts below other elements, a name split over elements, CDATA,
// comments, namespaced look-alikes and attributes; text the walk cannot answer for
// is left to the engine.
TEST(PickSearchWalk, FindsWhatTheJoinedQueriesFind)
{
    const std::string text =
        "<?xml version='1.0'?><addressbook xmlns:z='urn:z'>"
        "<contact id='a'><fn>Ann <b>Lee</b></fn><email>ann@a.example</email><!-- Lee -->"
        "<email excludefrompicker='true'>ann2@a.example</email><email z:excludefrompicker='true'>z@a.example</email>"
        "<contact id='in'><fn>Inner Lee</fn><email>inner@a.example</email>"
        "<outboundaddresslist>m@a.example</outboundaddresslist></contact>"
        "<email>ann3@a.example</email></contact>"
        "<group><contact type='route'><fn><![CDATA[R\xC3\xA9my Lee]]></fn><email>r@b.example</email></contact>"
        "<contact type='outboundmailinglist' excludefrompicker='true'><fn>List Lee</fn>"
        "<x><outboundaddresslist>p@b.example</outboundaddresslist></x></contact></group>"
        "<z:contact><fn>Lee</fn><email>ns@c.example</email></z:contact>"
        "<contact type='Route'><fn>Lee</fn><z:email>ns2@c.example</z:email><email>cap@c.example</email>"
        "</contact><contact id='u'><fn>Анна 山田 \xF0\x9F\x98\x80</fn><email>anna@d.example</email></contact>"
        "</addressbook>";
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "book.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    for (const char* search : {"", "Lee", "AnnLee", "Ann Lee", "Lee ann", "R\xC3\xA9my", "m@a", "'\"", "zzz", "Анна", "анна", "山田",
                               "\xF0\x9F\x98\x80"}) {
        for (int filters = 0; filters < 4; ++filters) {
            const bool showExcluded = filters & 1, showRoutes = filters & 2;
            SCOPED_TRACE(testing::Message() << "'" << search << "' " << filters);
            std::vector<xmlNodePtr> walked;
            ASSERT_TRUE(PickSearchNodes(root, search, showExcluded, showRoutes, walked));
            XPathObj engine(root, PickSearchExpression(search, showExcluded, showRoutes));
            std::vector<xmlNodePtr> evaluated;
            for (unsigned i = 0; i < engine.GetCount(); ++i)
                evaluated.push_back(engine.GetNodeAt(i));
            EXPECT_EQ(walked, evaluated);
        }
    }
    std::vector<xmlNodePtr> walked;
    EXPECT_FALSE(PickSearchNodes(root, "a\x01", true, true, walked));
    EXPECT_FALSE(PickSearchNodes(root, "\xC3", true, true, walked));
    EXPECT_TRUE(walked.empty());
    xmlFreeDoc(doc);
}
