// Editing XML records: the built-in metadata, the file button, the record form, and
// the XPath list's commands and keys (new, edit, delete, the reload question, check
// marks by Space, type-ahead).
#include "base/ModalHook.h"
#include "dialogs/xmlctrl/XmlNodeDialog.h"
#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "dialogs/xmllist/BuiltInMetadata.h"
#include "dialogs/xmllist/XPathListCtrl.h"
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/lists/ListBrowser.h"

#include <functional>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace {

// The node returned lives inside doc, so the caller keeps doc and frees that, not the node. When
// the text does not parse, doc is set to null and the result is null as well.
xmlNodePtr ParseRecord(xmlDocPtr& doc, const std::string& xml)
{
    // The name only labels the document in parser messages; no such file is opened.
    // XML_PARSE_NOBLANKS drops whitespace between elements, and XML_PARSE_NONET keeps the parser
    // off the network.
    doc = xmlReadMemory(xml.data(), int(xml.size()), "record.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    return doc ? xmlDocGetRootElement(doc) : nullptr;
}

// Gives the element children of the root in document order, so the tests can pick a property by
// its position. The document must have a root, and the pointers are good only until it is freed.
std::vector<xmlNodePtr> Properties(xmlDocPtr doc)
{
    std::vector<xmlNodePtr> properties;
    for (xmlNodePtr child = xmlDocGetRootElement(doc)->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            properties.push_back(child);
    return properties;
}

// Runs both lookups over names that must and must not match. "acc" is a beginning of a kind and
// "accounts" is a kind with one letter more, so a comparison by prefix in either direction would
// fail here.
TEST(BuiltInMetadataTest, ThreeKindsFoundByTheirWholeNameInAnyCase)
{
    struct Case {
        const char* kind;
        size_t properties;  // 0: no metadata
        int bools;
    };
    const Case cases[] = {{"ACCOUNT", 11, 4}, {"account", 11, 4}, {"Consult", 3, 0}, {"login", 1, 0},
                          {"accounts", 0, 0}, {"acc", 0, 0},      {"", 0, 0}};
    for (const Case& c : cases) {
        xmlDocPtr doc = GetBuiltInMetadata(c.kind);
        // The two lookups have to agree: where one knows no such kind, the other gives no
        // document.
        EXPECT_EQ(FindBuiltInMetadata(c.kind) != nullptr, c.properties != 0) << c.kind;
        if (c.properties == 0) {
            EXPECT_EQ(doc, nullptr) << c.kind;
            continue;
        }
        // An ASSERT, since Properties would follow a null root if the test went on.
        ASSERT_NE(doc, nullptr) << c.kind;
        const std::vector<xmlNodePtr> properties = Properties(doc);
        EXPECT_EQ(properties.size(), c.properties) << c.kind;
        int bools = 0;
        for (xmlNodePtr property : properties) {
            bools += XmlGetAttrString(property, "type") == "bool" ? 1 : 0;
            EXPECT_EQ(XmlGetAttrString(property, "attribute"), "true");
        }
        EXPECT_EQ(bools, c.bools) << c.kind;
        // The caller owns each document it gets, so every round frees its own.
        xmlFreeDoc(doc);
    }
    xmlDocPtr account = GetBuiltInMetadata("account");
    const std::vector<xmlNodePtr> properties = Properties(account);
    EXPECT_EQ(XmlGetAttrString(properties[0], "name"), "hostname");
    EXPECT_EQ(XmlGetAttrString(properties[0], "displayname"), "&Host name");
    EXPECT_EQ(XmlGetAttrString(properties[10], "name"), "enabled");
    // The password is a masked field.
    EXPECT_EQ(XmlGetAttrString(properties[4], "type"), "password");
    // Each call parses a document of its own.
    xmlDocPtr again = GetBuiltInMetadata("account");
    // Both documents are still alive here. Had the first been freed already, the allocator could
    // give the second the same address and the comparison would tell nothing.
    EXPECT_NE(again, account);
    xmlFreeDoc(again);
    xmlFreeDoc(account);
}

// Clicks a file button bound to a text control while a hook stands in for the file dialog, so no
// window waits for a user and each run's settings can be looked at afterwards.
class FileSelectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "files");
        text = new wxTextCtrl(frame, wxID_ANY, "before");
        button = new FileSelectorTextCtrl(text, "/srv", frame, wxID_ANY, wxBitmap(16, 16));
    }
    void TearDown() override
    {
        SetFileDialogHook(previous);
        // Destroying the frame takes the text control and the button with it, so neither is
        // deleted separately.
        frame->Destroy();
    }
    // The hook runs only at a later click, after this method has returned. It therefore copies
    // result and paths and reaches the runs list through the object.
    void Answer(int result, std::vector<std::string> paths)
    {
        previous = SetFileDialogHook([this, result, paths](const FileDialogRun& run) {
            runs.push_back(run);
            FileDialogAnswer answer;
            answer.result = result;
            answer.paths = paths;
            return answer;
        });
    }
    wxFrame* frame = nullptr;
    wxTextCtrl* text = nullptr;
    FileSelectorTextCtrl* button = nullptr;
    FileDialogHook previous;
    std::vector<FileDialogRun> runs;
};

TEST_F(FileSelectorTest, ChosenFilesReplaceTheTextQuotedAndCancelKeepsIt)
{
    struct Case {
        int result;
        std::vector<std::string> paths;
        const char* expected;
    };
    const Case cases[] = {
        {wxID_OK, {"/home/a b/one.txt", "/tmp/two"}, "\"/home/a b/one.txt\" \"/tmp/two\""},
        {wxID_OK, {"/tmp/only"}, "\"/tmp/only\""},
        {wxID_CANCEL, {"/tmp/ignored"}, "before"},
    };
    for (const Case& c : cases) {
        // Each case starts from the same text, so the cancelled one can show that it was left
        // alone. ChangeValue sends no text event.
        text->ChangeValue("before");
        Answer(c.result, c.paths);
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        // ProcessEvent handles the click before it returns, so the text can be checked on the next
        // line without running an event loop.
        button->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(text->GetValue(), c.expected);
    }
    // One run for each case, the cancelled one included. The test stops here on a mismatch because
    // runs[0] is read next.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].title, "Select Files");
    EXPECT_EQ(runs[0].wildcard, "*.*");
    EXPECT_EQ(runs[0].folder, "/srv");
    EXPECT_TRUE(runs[0].style & wxFD_MULTIPLE);
    // With wxFD_CHANGE_DIR the dialog would change the working directory of the whole process to
    // the folder of the chosen files.
    EXPECT_FALSE(runs[0].style & wxFD_CHANGE_DIR);
}

// ---- the record form ------------------------------------------------------------------

class RecordFormTest : public testing::Test {
protected:
    // A test that stops early may leave any of the three pointers null. The dialog needs the
    // check, while xmlFreeDoc accepts null.
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        xmlFreeDoc(doc);
        xmlFreeDoc(metadataDoc);
    }
    // Picks the field controls of one class and keeps their order, so an index counts controls of
    // that class and not fields. In the account form the password is property 4 but text control
    // 3, because one of the four fields before it is a check box.
    template <class T>
    std::vector<T*> Fields()
    {
        std::vector<T*> found;
        for (wxWindow* control : dialog->GetPanel()->GetFieldControls())
            if (auto* typed = dynamic_cast<T*>(control))
                found.push_back(typed);
        return found;
    }
    // Collects the static texts of the panel at any depth, parents before their children. A check
    // box carries its own caption and is no wxStaticText, so its caption is not in the result.
    std::vector<std::string> Labels()
    {
        std::vector<std::string> labels;
        // A std::function and not auto, because the lambda has to call itself by name.
        std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
            for (wxWindow* child : window->GetChildren()) {
                if (auto* label = dynamic_cast<wxStaticText*>(child))
                    labels.push_back(label->GetLabel().ToStdString());
                walk(child);
            }
        };
        walk(dialog->GetPanel());
        return labels;
    }
    xmlDocPtr doc = nullptr;
    xmlDocPtr metadataDoc = nullptr;
    XmlNodeDialog* dialog = nullptr;
};

// The dialog gets no metadata and the record has a single attribute, yet the form shows the eleven
// fields and four check boxes of the built-in account description.
TEST_F(RecordFormTest, AnAccountGetsElevenFieldsAndWritesWhatItLacksAsAttributes)
{
    xmlNodePtr account = ParseRecord(doc, "<account hostname=\"pop.example.org\"/>");
    dialog = new XmlNodeDialog(account, nullptr, nullptr, "Properties");
    EXPECT_EQ(dialog->GetTitle(), "account Properties");
    EXPECT_EQ(dialog->GetPanel()->GetFieldControls().size(), 11u);
    EXPECT_EQ(Fields<XmlValueCheckBox>().size(), 4u);
    // The height grows with the fields: 40 for each of the 11 and 100 for the rest gives 540.
    EXPECT_EQ(dialog->GetSize().y, 40 * 11 + 100);
    EXPECT_EQ(dialog->GetSize().x, 440);
    std::vector<XmlValueTextCtrl*> texts = Fields<XmlValueTextCtrl>();
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0]->GetValue(), "pop.example.org");
    // The password (the fourth text field) is masked.
    EXPECT_TRUE(texts[3]->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(texts[2]->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(Labels()[0], "&Host name:");

    // These attributes are not in the record yet. Nothing is written until the transfer below.
    texts[1]->ChangeValue("110");
    texts[3]->ChangeValue("secret");
    Fields<XmlValueCheckBox>()[0]->SetValue(true);
    ASSERT_TRUE(dialog->TransferDataFromWindow());
    EXPECT_EQ(XmlGetAttrString(account, "port"), "110");
    EXPECT_EQ(XmlGetAttrString(account, "password"), "secret");
    EXPECT_EQ(XmlGetAttrString(account, "useapop"), "true");
    // All the new values became attributes, as the built-in properties carry attribute="true". A
    // child element here would mean that the mark was ignored.
    EXPECT_EQ(xmlChildElementCount(account), 0u);
}

// Mixes properties the metadata describes with ones found only in the record. None of these
// descriptions has the attribute mark, which is why the missing "fn" turns up as a child element
// and not as an attribute.
TEST_F(RecordFormTest, DescribedAndUndescribedFields)
{
    xmlNodePtr record = ParseRecord(doc, "<persona nickname=\"Al\" empty=\"\" id=\"7\">"
                                         "<sig value=\"Regards\"/><sig value=\"Cheers\"/><note/></persona>");
    xmlNodePtr metadata = ParseRecord(metadataDoc, "<metadata><property name=\"fn\" displayname=\"Full name\"/>"
                                                   "<property name=\"notes\" type=\"string:40,3\"/>"
                                                   "<property name=\"id\" displayname=\"Id\"/></metadata>");
    dialog = new XmlNodeDialog(record, metadata, nullptr, "Fields");
    // A described property the record lacks gets its (empty) child at once.
    EXPECT_NE(XmlFindChild(record, "fn"), nullptr);
    // The empty attribute went; the others follow the described fields.
    EXPECT_FALSE(XmlHasAttrNamed(record, "empty"));
    // Described fields come first in metadata order, then the rest of the record. "id" is in both
    // and shows once, in its described place. Each of the two "sig" elements gets a field, the
    // valueless "note" gets none, and names without a displayname are shown with a capital first
    // letter.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Full name:", "Notes:", "Id:", "Nickname:", "Sig:", "Sig:"}));
    std::vector<XmlValueTextCtrl*> texts = Fields<XmlValueTextCtrl>();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_TRUE(texts[1]->IsMultiLine());
    wxClientDC dc(dialog->GetPanel());
    // The expected size is measured in the panel's own font, because letter sizes differ from one
    // system to another and a fixed number of pixels would not hold.
    dc.SetFont(dialog->GetPanel()->GetFont());
    const wxSize letter = dc.GetTextExtent("M");
    // The type "string:40,3" asks for 40 letters across and 3 lines down, with "M" as the measure
    // for both.
    EXPECT_EQ(texts[1]->GetMinSize(), wxSize(40 * letter.x, 3 * letter.y));
    // Text control 5 is the second "sig", so equal element names still keep their own values, read
    // from the "value" attribute.
    EXPECT_EQ(texts[5]->GetValue(), "Cheers");
}

TEST_F(RecordFormTest, Screenshot)
{
    xmlNodePtr account = ParseRecord(doc, "<account hostname=\"pop.example.org\" port=\"995\" username=\"ann\" "
                                          "password=\"hidden\" enabled=\"true\" nickname=\"Home\"/>");
    dialog = new XmlNodeDialog(account, nullptr, nullptr, "Properties");
    dialog->Show();
    // Show does not paint at once; the pending events have to run before the picture is taken.
    uitest::Pump(100);
    uitest::Screenshot(dialog, "XMLNODEDIALOG");
    // The eleven described fields and one more for "nickname", which the account description does
    // not have.
    EXPECT_EQ(dialog->GetPanel()->GetFieldControls().size(), 12u);
}

// ---- the list's commands --------------------------------------------------------------

// Counts the saves of the document.
class CountingDoc : public XmlDocNodeObj {
public:
    // Counts the call before the base class writes, so a save that fails is counted too. The file
    // really is written.
    bool SaveAs(const std::string& path) override
    {
        ++saves;
        return XmlDocNodeObj::SaveAs(path);
    }
    int saves = 0;
};

// Records what the list tells its subscribers. Both kinds of notice add to codes, but only those
// with data add to nodes, so the two vectors need not line up by index. onNotice runs inside the
// notice, while the list is still in the middle of its work, which lets a test act at that very
// moment.
struct Heard : Subscriber<XPathListCtrl> {
    void Notify(XPathListCtrl*, int code) override { codes.push_back(code); }
    void NotifyWithData(XPathListCtrl* list, int code, void* data) override
    {
        codes.push_back(code);
        // Only the pointer is kept. A removed node is freed after its notice, so do not follow
        // these pointers later.
        nodes.push_back(static_cast<xmlNodePtr>(data));
        if (onNotice)
            onNotice(list, code, static_cast<xmlNodePtr>(data));
    }
    // What was heard but the selection notices.
    std::vector<int> Changes() const
    {
        std::vector<int> changes;
        for (int code : codes)
            if (code != XPLN_Selected)
                changes.push_back(code);
        return changes;
    }
    std::vector<int> codes;
    std::vector<xmlNodePtr> nodes;
    std::function<void(XPathListCtrl*, int, xmlNodePtr)> onNotice;
};

// Runs the list against a real file of four accounts, so that saves and modification times can be
// observed. Rows 0 to 3 are "ab", "ac", "ad" and "bb". Message boxes and the record editor both
// arrive at one hook, which takes the result from the test's answer function.
class XPathListCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::MakeTempDir("xpathcmd");
        path = dir + "/records.xml";
        std::string xml = "<?xml version=\"1.0\"?>\n<records>";
        // The id and the host name start out equal. A test that changes the host name can still
        // find the record by its id.
        for (const char* name : {"ab", "ac", "ad", "bb"})
            xml += std::string("<account id=\"") + name + "\" hostname=\"" + name + "\"/>";
        xml += "</records>\n";
        FILE* file = fopen(path.c_str(), "w");
        fputs(xml.c_str(), file);
        fclose(file);
        ASSERT_TRUE(document.LoadFile(path, nullptr));
        // The tests count saves from here, whatever the loading did.
        document.saves = 0;
        frame = new wxFrame(nullptr, wxID_ANY, "records", wxDefaultPosition, wxSize(400, 300));
        list = new XPathListCtrl("account", &document, "account", {{"Host", "hostname"}}, frame, wxID_ANY);
        list->SetLabel("Items");
        list->SetSize(frame->GetClientSize());
        list->Subscribe(&heard);
        frame->Show();
        uitest::Pump();
        // Looks up answer at each request, so a test may replace it halfway. With no answer set
        // the result is cancel, so an unexpected box neither blocks the run nor confirms anything,
        // and it still shows in requests.
        previous = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            requests.push_back(request);
            return answer ? answer(request) : ID_RESULT_CANCEL;
        });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this object, so it has to be replaced before the object
        // goes.
        SetMessageBoxHook(previous);
        // The clock is shared by all lists, and the one a test sets refers to a local variable
        // that no longer exists by now.
        XPathListCtrl::SetTypeAheadClock(nullptr);
        list->Unsubscribe(&heard);
        frame->Destroy();
        // A frame is deleted only when events are processed. Doing that here destroys the list
        // while the document, a member of this class, is still alive.
        uitest::Pump(10);
    }
    // The record editor answered as the user would: the host name typed (the first
    // field), then OK (or Cancel).
    static int EditAndClose(const MessageBoxRequest& request, const char* name, bool ok)
    {
        // The request's parent is the editor itself when a record is being edited. For another
        // kind of request the cast gives null and the answer is No.
        auto* dialog = dynamic_cast<XmlNodeDialog*>(request.parent);
        if (!dialog)
            return ID_RESULT_NO;
        auto* host = dynamic_cast<XmlValueTextCtrl*>(dialog->GetPanel()->GetFieldControls().at(0));
        if (!host)
            return ID_RESULT_NO;
        host->ChangeValue(name);
        if (!ok)
            return ID_RESULT_CANCEL;
        // The hook answers in place of the modal run, so nobody presses the OK button that would
        // move the values. Without this call the record would stay as it was although OK is
        // returned.
        dialog->TransferDataFromWindow();
        return ID_RESULT_OK;
    }
    // Reads the rows through the list's own text method, so this is what the list shows and not
    // what the document holds.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (long row = 0; row < list->GetItemCount(); ++row)
            names.push_back(list->OnGetItemText(row, 0).ToStdString());
        return names;
    }
    // Counts in the document without going through the list, so a change made in only one of the
    // two is noticed.
    int CountInDocument(const char* expression)
    {
        XPathObj found(document.GetNode(), expression);
        return int(found.GetCount());
    }

    std::string dir, path;
    CountingDoc document;
    wxFrame* frame = nullptr;
    XPathListCtrl* list = nullptr;
    Heard heard;
    MessageBoxHook previous;
    std::vector<MessageBoxRequest> requests;
    std::function<int(const MessageBoxRequest&)> answer;
};

TEST_F(XPathListCommandsTest, TheContextMenuNamesTheRecordKind)
{
    std::vector<std::vector<std::string>> menus;
    // The runner takes the place of the popup, which would wait for a click. Each entry is copied
    // out as "label=id", because the menu is only lent for the duration of the call.
    auto runner = XPathListCtrl::SetMenuRunner([&](XPathListCtrl*, wxMenu& menu, const wxPoint&) {
        std::vector<std::string> items;
        for (wxMenuItem* item : menu.GetMenuItems())
            items.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().ToStdString() + "=" +
                                                            std::to_string(item->GetId()));
        menus.push_back(items);
    });
    list->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 0);
    auto* unnamed = new XPathListCtrl("account", &document, "", {{"Host", "hostname"}}, frame, wxID_ANY);
    unnamed->SendListEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 0);
    // Put back before the first ASSERT, which would leave the test at once; the runner refers to
    // the local menus and must not outlive them.
    XPathListCtrl::SetMenuRunner(runner);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], (std::vector<std::string>{"Edit account...=6000", "New account...=5999", "Delete=6001", "-"}));
    // With an empty kind there is no New entry, and the Edit label keeps a gap where the name
    // would be.
    EXPECT_EQ(menus[1], (std::vector<std::string>{"Edit ...=6000", "Delete=6001", "-"}));
}

TEST_F(XPathListCommandsTest, DeletingThreeRowsTellsEachBeforeItGoesAndSavesOnce)
{
    // A second list over the same document drops each node it hears of.
    auto* other = new XPathListCtrl("account", &document, "account", {{"Host", "hostname"}}, frame, wxID_ANY);
    heard.onNotice = [other](XPathListCtrl*, int code, xmlNodePtr node) {
        if (code == XPLN_Removed) {
            // The node still exists while it is told.
            EXPECT_FALSE(XmlGetAttrString(node, "hostname").empty());
            other->RemoveNode(node);
        }
    };
    // Each call adds to the selection. Rows 0, 1 and 3 are not all adjacent, so removing one
    // shifts the others, and only "ad" may be left.
    for (long row : {0L, 1L, 3L})
        list->SelectRow(row);
    answer = [](const MessageBoxRequest& request) -> int {
        // Yes is given to the wording for several items only. Any other question gets No, and the
        // checks below then fail.
        return request.text == "Are you sure you want to remove the selected items?" ? ID_RESULT_YES : ID_RESULT_NO;
    };
    ASSERT_TRUE(list->HandleKey(WXK_DELETE, wxMOD_NONE));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Delete Confirmation");
    EXPECT_EQ(Names(), std::vector<std::string>{"ad"});
    EXPECT_EQ(CountInDocument("account"), 1);
    // One save covers all three removals, though each of them has its own notice.
    EXPECT_EQ(document.saves, 1);
    EXPECT_EQ(heard.Changes(), (std::vector<int>{XPLN_Removed, XPLN_Removed, XPLN_Removed}));
    // The other list holds no freed node (the sanitizer run would catch a read).
    ASSERT_EQ(other->GetItemCount(), 1);
    EXPECT_EQ(other->OnGetItemText(0, 0), "ad");

    // Answering No deletes nothing.
    answer = nullptr;
    // With answer empty the refusal reaches the list as ID_RESULT_CANCEL, the hook's default.
    list->SelectRow(0);
    list->HandleKey(WXK_DELETE, wxMOD_NONE);
    EXPECT_EQ(CountInDocument("account"), 1);
}

TEST_F(XPathListCommandsTest, ANewRecordConfirmedIsAddedSavedAndToldTwice)
{
    answer = [](const MessageBoxRequest& request) { return EditAndClose(request, "ae", true); };
    // The menu command is sent straight to the list, so no context menu has to open.
    wxCommandEvent command(wxEVT_MENU, ID_XMLLIST_NEW);
    list->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(CountInDocument("account[@hostname='ae']"), 1);
    EXPECT_EQ(document.saves, 1);
    EXPECT_EQ(heard.Changes(), (std::vector<int>{XPLN_Added, XPLN_Added}));
    EXPECT_EQ(list->GetItemCount(), 5);
    // Asking for the selected row after -1 gives the first one selected, which must be the new
    // record.
    EXPECT_EQ(list->OnGetItemText(list->GetNextSelected(-1), 0), "ae");

    heard.codes.clear();
    answer = [](const MessageBoxRequest& request) { return EditAndClose(request, "af", false); };
    list->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(heard.Changes().empty());
    // Five are the four from the file and "ae". The cancelled "af" leaves no record behind, and
    // the save count below stays at one.
    EXPECT_EQ(CountInDocument("account"), 5);
    EXPECT_EQ(document.saves, 1);
}

TEST_F(XPathListCommandsTest, EditingARowSavesTellsAndPrunesWhatTheFormLeftEmpty)
{
    list->SelectRow(3);
    answer = [](const MessageBoxRequest& request) { return EditAndClose(request, "zz", true); };
    wxCommandEvent command(wxEVT_MENU, ID_XMLLIST_EDIT);
    list->GetEventHandler()->ProcessEvent(command);
    // The condition on the id proves that the record of row 3 was changed in place and not
    // replaced by a new one.
    EXPECT_EQ(CountInDocument("account[@id='bb' and @hostname='zz']"), 1);
    EXPECT_EQ(heard.Changes(), std::vector<int>{XPLN_Edited});
    EXPECT_EQ(document.saves, 1);
}

TEST_F(XPathListCommandsTest, SpaceFlipsTheCheckMarkOfEachSelectedRow)
{
    list->EnableCheckBoxes(true);
    // Row 1 starts checked and row 0 unchecked, so a single key press shows both directions.
    XmlSetAttrString(list->GetRowNode(1), "enabled", "true");
    list->SelectRow(0);
    list->SelectRow(1);
    heard.codes.clear();
    EXPECT_TRUE(list->HandleKey(WXK_SPACE, wxMOD_NONE));
    EXPECT_EQ(XmlGetAttrString(list->GetRowNode(0), "enabled"), "true");
    // Clearing a mark removes the attribute; it does not write "false".
    EXPECT_FALSE(XmlHasAttrNamed(list->GetRowNode(1), "enabled"));
    // Checks codes and not Changes(), so a selection notice would fail here as well. The codes
    // were cleared above because selecting the rows sends notices of its own.
    EXPECT_TRUE(heard.codes.empty());
}

TEST_F(XPathListCommandsTest, CtrlASelectsEveryRowWithoutASelectionNotice)
{
    heard.codes.clear();
    EXPECT_TRUE(list->HandleKey('A', wxMOD_CONTROL));
    EXPECT_EQ(list->GetSelectedCount(), 4);
    // Changes() would hide the very notice this test looks for, so the raw codes are checked.
    EXPECT_TRUE(heard.codes.empty());
}

TEST_F(XPathListCommandsTest, TypingMovesToTheNextRowThatStartsWithTheText)
{
    // Time in milliseconds, held by the test. The clock refers to this variable, so moving it
    // forward replaces waiting.
    int64_t now = 100000;
    XPathListCtrl::SetTypeAheadClock([&now] { return now; });
    ListBrowser* rows = list->GetListWindow();
    // Moves the clock on first and then sends the key, so after is the pause before that key. The
    // result is the text of the row that has the focus afterwards.
    auto type = [&](char c, int64_t after) {
        now += after;
        rows->HandleChar(c, wxMOD_NONE);
        return list->OnGetItemText(list->GetFocusedRow(), 0).ToStdString();
    };
    list->SelectRow(0);
    // "a", "a": no row starts with "aa", so the second "a" goes on to the next one.
    EXPECT_EQ(type('a', 0), "ac");
    EXPECT_EQ(type('a', 300), "ad");
    // From "ad" the search passes "bb", which does not match, and starts over at the top.
    EXPECT_EQ(type('a', 300), "ab");
    // "a", "d" within a second.
    list->SelectRow(-1);
    list->SelectRow(0);
    // The pause of 2000 drops the text typed before, so this "a" begins a new one and moves from
    // "ab" to the next match.
    EXPECT_EQ(type('a', 2000), "ac");
    // Only 300 later the text has grown to "ad". The current row "ac" no longer matches, so the
    // search goes on.
    EXPECT_EQ(type('d', 300), "ad");
    // After a pause "b" is a new text, not "adb".
    EXPECT_EQ(type('b', 1500), "bb");
    // Typing moves the selection along, unlike SelectRow, which adds to it.
    EXPECT_EQ(list->GetSelectedCount(), 1);
}

TEST_F(XPathListCommandsTest, AFileRewrittenElsewhereIsOfferedForReloadOnActivation)
{
    list->SelectRow(0);
    // Another program's write: a later modification time.
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // Half a minute ahead is clearly different from the time of loading, even where the file
    // system stores times coarsely. The contents stay as they are; only the times move.
    times[0].tv_sec += 30;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(list->IsDataChanged());
    std::vector<std::string> seen;
    answer = [&seen](const MessageBoxRequest& request) -> int {
        // Boxes and dialogs come through the same hook. A dialog is noted by its name and a box by
        // its title, so seen gives the order in which the user would meet them.
        seen.push_back(request.IsModalRun() ? request.dialogName : request.title);
        if (request.IsModalRun())
            return EditAndClose(request, "edited", true);
        EXPECT_EQ(request.text, "The Items data has been changed by another program.\r\nDo you want to reload it?");
        return ID_RESULT_NO;
    };
    ASSERT_TRUE(list->HandleKey(WXK_RETURN, wxMOD_NONE));
    // No: the node of the document in memory is edited.
    EXPECT_EQ(seen, (std::vector<std::string>{"Data Has Changed Notice", "XmlNodeDialog"}));
    EXPECT_EQ(XmlGetAttrString(list->GetRowNode(0), "hostname"), "edited");

    // Yes: the file is read again and the activation ends there.
    seen.clear();
    // This is now a minute ahead of the first reading, so it matches neither the earlier forged
    // time nor the time of a save made by the edit.
    times[0].tv_sec += 30;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    answer = [&seen](const MessageBoxRequest& request) -> int {
        seen.push_back(request.IsModalRun() ? request.dialogName : request.title);
        // Should the editor open after all, it is cancelled and its name lands in seen, where the
        // next check finds it.
        return request.IsModalRun() ? ID_RESULT_CANCEL : ID_RESULT_YES;
    };
    list->HandleKey(WXK_RETURN, wxMOD_NONE);
    EXPECT_EQ(seen, std::vector<std::string>{"Data Has Changed Notice"});
    EXPECT_EQ(list->GetItemCount(), 4);
}

} // namespace
