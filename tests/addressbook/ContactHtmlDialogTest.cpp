// The report view whose contact links open the contact editor (under Xvfb): which
// links edit a contact, what OK and Cancel of the editor leave, a contact deleted
// since the report was built, and links that must never be loaded by the view.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "addressbook/windows/ContactHtmlDialog.h"
#include "base/ModalHook.h"
#include "display/text/UrlScan.h"
#include "settings/XmlNodeObj.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

namespace contacthtmldialogtest {

// Counts the pages asked for; each page names the count.
class CountingProvider : public IHtmlContentProvider {
public:
    void GetHtml(std::string& html) override
    {
        // Raised before the text is built, so the first page reads "page 1" and a rebuilt page
        // differs from the one before it.
        ++pages;
        html = "<html><body>page " + std::to_string(pages) + "</body></html>";
    }
    int pages = 0;
};

// Stands in for the URL manager: each call is kept with its text and action in order of arrival,
// and nothing is opened. The bool is not recorded.
class RecordingUrls : public UrlActions {
public:
    void UrlAction(const std::string& text, bool, int action) override { calls.push_back({text, action}); }
    bool FavoritesAvailable() const override { return false; }
    std::vector<std::pair<std::string, int>> calls;
};

// Gives each test a book with the single contact kim-1 and swaps the URL actions, the message box
// hook and the editor runner for recorders. A test follows a link in the view and then reads what
// the recorders hold, so no window waits for a user.
class ContactHtmlDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("zabhtml");
        xmltest::WriteFile(m_dir + "/contact.xml",
                           "<addressbook version=\"19\"><metadata><layout/></metadata>"
                           "<contact id=\"kim-1\"><fn>Kim Park</fn><email>kim@example.com</email></contact>"
                           "</addressbook>");
        book.Load(m_dir, nullptr, nullptr);
        // The old access is kept here, as are the old URL actions and box hook below, so that
        // TearDown can put them back for tests that run later in the same process.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        m_previousUrls = SetUrlActions(&urls);
        // Records the id and parent of each box and answers OK at once; a real box would block the
        // test.
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(uint32_t(request.MessageId()));
            parents.push_back(request.parent);
            return int(ID_RESULT_OK);
        });
        // Takes the place of the editor and notes the id of the contact it was given. The answer
        // is read when the runner is called, so a test can change editorAnswer between two links.
        SetContactEditorRunner([this](wxWindow*, ZabMgr&, xmlNodePtr contact, ContactMetaData&, bool) {
            edited.push_back(XmlGetAttrString(contact, "id"));
            return editorAnswer;
        });
    }
    // The hooks hold pointers to this fixture and its members, so they must be gone before the
    // object is destroyed.
    void TearDown() override
    {
        SetContactEditorRunner(nullptr);
        SetMessageBoxHook(m_previousBoxes);
        SetUrlActions(m_previousUrls);
        Resources::SetArchiveAccess(m_previousAccess);
    }

    ZabMgr book;
    CountingProvider provider;
    RecordingUrls urls;
    std::vector<uint32_t> boxes;
    std::vector<wxWindow*> parents;
    std::vector<std::string> edited;
    int editorAnswer = ID_RESULT_OK;

private:
    std::string m_dir;
    UrlActions* m_previousUrls = nullptr;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
    MessageBoxHook m_previousBoxes;
};

TEST_F(ContactHtmlDialogTest, ContactLinksEditTheContactAndRebuildThePage)
{
    ContactHtmlDialog dialog(nullptr, "DLG_CLOSE_HELP", 13311, book, provider, wxSize(600, 400));
    ZabHtmlWindow* view = dialog.GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetName(), "htmlWindow");
    // Building the dialog already asks the provider for one page, so the counts in the loop are
    // compared with a value read just before each link.
    EXPECT_EQ(provider.pages, 1);
    EXPECT_EQ(dialog.GetSize(), wxSize(600, 400));

    // The prefix is matched in any letter case and quotes around the link are dropped, even a lone
    // closing one: "CONTACT:kim-1" in quotes must still hand kim-1 to the editor. Cancel runs the
    // editor too but neither saves nor rebuilds.
    struct Case {
        const char* link;
        int answer;
        const char* edited;  // the contact the editor got, "" none
        bool rebuilt;        // the page was asked for again and the book saved once
    } cases[] = {
        {"\"CONTACT:kim-1\"", ID_RESULT_OK, "kim-1", true},
        {"contact:kim-1", ID_RESULT_CANCEL, "kim-1", false},
        {"Contact:kim-1\"", ID_RESULT_OK, "kim-1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        edited.clear();
        editorAnswer = c.answer;
        // Both counters run on through the cases: pages goes from 1 to 2 after the first OK, stays
        // at 2 after Cancel and ends at 3.
        const int pages = provider.pages;
        const unsigned saves = book.GetSaveCount();
        view->FollowLink(c.link);
        EXPECT_EQ(edited, c.edited[0] ? std::vector<std::string>{c.edited} : std::vector<std::string>{});
        EXPECT_EQ(provider.pages, pages + (c.rebuilt ? 1 : 0));
        EXPECT_EQ(book.GetSaveCount(), saves + (c.rebuilt ? 1u : 0u));
        EXPECT_TRUE(boxes.empty());
    }
    // Contact links are handled by the dialog itself and must not reach the URL manager as well.
    EXPECT_TRUE(urls.calls.empty());
}

TEST_F(ContactHtmlDialogTest, ADeletedContactIsReportedAndOtherLinksNeverLoad)
{
    ContactHtmlDialog dialog(nullptr, "DLG_CLOSE_HELP", 13311, book, provider, wxSize(600, 400));
    ZabHtmlWindow* view = dialog.GetView();
    // Taken before the first link is followed, as the reference for the comparison at the end.
    const wxString page = view->ToText();

    // The page was built while the contact existed, so its link now names a contact that is gone.
    // The save count is read after the deletion, so a save made by the deletion itself would not
    // count against the link.
    book.DeleteContact("kim-1");
    const unsigned saves = book.GetSaveCount();
    view->FollowLink("contact:kim-1");
    EXPECT_EQ(boxes, std::vector<uint32_t>{13474});
    // One entry that is null: the box was shown once and had no parent window, like the dialog
    // here.
    EXPECT_EQ(parents, std::vector<wxWindow*>{nullptr});
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(book.GetSaveCount(), saves);

    // Web, mail and news links go to the URL manager; anything else is dropped.
    for (const char* link : {"http://example.com/a", "https://example.com/b", "mailto:kim@example.com",
                             "news:local.test", "file:///etc/passwd", "javascript:alert(1)", "page.html"})
        view->FollowLink(link);
    const std::vector<std::pair<std::string, int>> handed = {{"http://example.com/a", URLACTION_OPEN},
                                                             {"https://example.com/b", URLACTION_OPEN},
                                                             {"mailto:kim@example.com", URLACTION_OPEN},
                                                             {"news:local.test", URLACTION_OPEN}};
    // The order counts too. The file, javascript and relative links were followed as well and must
    // leave no entry.
    EXPECT_EQ(urls.calls, handed);
    // The view still shows the provider's page: nothing was loaded into it.
    EXPECT_EQ(view->ToText(), page);
    // Still the page from construction: neither the link to the deleted contact nor the other
    // links asked for a new one.
    EXPECT_EQ(provider.pages, 1);
}

} // namespace contacthtmldialogtest
