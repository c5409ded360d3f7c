// Composing the shown message for a pane that records what it is asked: the status
// block of a message whose body is not stored, the plain text of one that is, and when
// the display marks a message read.
#include "display/view/ArticlePaneHost.h"

#include "articles/ArticleList.h"
#include "display/article/Article.h"
#include "display/text/DirectiveLines.h"
#include "display/view/ArticleWinView.h"
#include "display/view/HtmlSectionIndeces.h"
#include "sessions/ServerMgrs.h"
#include "tasks/TaskMgr.h"
#include "settings/Params.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/display/ArticleViewDoubles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace showarticletest {

using articlestest::MessageSpec;
using namespace articleviewtest;

// Takes the place of the real pane for ShowArticle. Calls that act on the pane append their name
// to calls, so a test can compare the exact order, while the getters and the focus and maximized
// questions leave no trace there. GetHtmlWindow throws, so a path that reaches for the page window
// fails the test at once.
class RecordingPane : public ArticlePaneHost {
public:
    explicit RecordingPane(ArticleWinView& view) : m_view(view) {}

    ArticleWinView& GetArticleView() override { return m_view; }
    MsgSectionIndeces& GetPlainSections() override { return plainSections; }
    // Copies the text into shown, which keeps it until the next SetPlainText; clearing calls does
    // not empty it.
    void SetPlainText(TextBuf& text) override
    {
        calls.push_back("SetPlainText");
        shown = text.Text();
    }
    HtmlSectionIndeces& GetHtmlSections() override { return htmlSections; }
    FHtmlWindow& GetHtmlWindow() override { throw std::logic_error("this pane shows no pages"); }
    int32_t GetHtmlScrollPosition() override { return 0; }
    void SetHtmlScrollPosition(int32_t) override { calls.push_back("SetHtmlScrollPosition"); }
    void ResetHtmlText() override { calls.push_back("ResetHtmlText"); }
    void SetEmptyHtmlPage() override { calls.push_back("SetEmptyHtmlPage"); }
    void RefreshCurrentViewer() override { calls.push_back("RefreshCurrentViewer"); }
    bool CurrentViewerHasFocus() override { return focused; }
    // Only the row's body state is kept, not the row itself, and the two HTML flags are merged
    // into one. The font is ignored.
    void SetHeaderRow(const FontSpec&, const ArticleRow& row, bool htmlAvailable, bool showHtml) override
    {
        calls.push_back("SetHeaderRow");
        headerState = row.GetBodyState();
        headerHtml = htmlAvailable || showHtml;
    }
    void UpdateViewerChoice() override { calls.push_back("UpdateViewerChoice"); }
    void UpdateAdvisor() override { calls.push_back("UpdateAdvisor"); }
    bool IsPaneMaximized() override { return maximized; }
    bool IsCurrentPane() override { return true; }
    void PostHtmlTip() override { calls.push_back("PostHtmlTip"); }

    MsgSectionIndeces plainSections;
    HtmlSectionIndeces htmlSections;
    std::vector<std::string> calls;
    std::string shown;
    // Starts at -1 so that a header that was never set cannot pass for state 0, which a test
    // expects for a body not yet retrieved.
    int headerState = -1;
    bool headerHtml = false;
    bool focused = false;
    bool maximized = false;

private:
    ArticleWinView& m_view;
};

// A news server in the master list for the length of a test.
class ScopedNewsServer {
public:
    // Takes two copies of the list: m_saved stays untouched for the destructor, the other gets the
    // new server and replaces the whole list. The uid is known only after AddServer, and tests
    // need it to write locations that point to this server.
    explicit ScopedNewsServer(const char* host)
    {
        NewsServerMgrX::CopyServers(m_saved);
        NewsServers copy;
        NewsServerMgrX::CopyServers(copy);
        uid = copy.AddServer("News", host).GetUid();
        NewsServerMgrX::ReplaceServers(copy);
    }
    ~ScopedNewsServer() { NewsServerMgrX::ReplaceServers(m_saved); }
    uint32_t uid = 0;

private:
    NewsServers m_saved;
};

class ShowArticleTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        // The current values must be collected before the SetParamInt calls below, or TearDown
        // would put back the test's settings instead of the earlier ones.
        for (ParamId id : {PRM_Browser_MarkReadMode, PRM_Online_AutoView, PRM_Debugging_ShowArticleDetail,
                           PRM_Article_HideQuotedText, PRM_Article_ShowRaw, PRM_Article_AllowHTML})
            m_saved.emplace_back(id, GetParamInt(id));
        SetParamInt(PRM_Article_ShowRaw, 0);
        SetParamInt(PRM_Article_HideQuotedText, 0);
        // Short known texts that the expected strings are built from. For a multi-part post,
        // 12206, the runs of missing parts and 13216 join up to "[4 of 8, missing 2-4, 7]" and a
        // line break.
        m_strings = std::make_unique<testsupport::ScopedStrings>(std::map<uint32_t, std::string>{
            {10720, "[not retrieved]\r\n"}, {10722, "[later]\r\n"}, {10648, "[unavailable]\r\n"},
            {10726, "%u"}, {12206, "[%d of %d, missing "}, {13216, "]\r\n"},
            {12204, "[part %d]\r\n"}, {12205, "[part %d missing]\r\n"}});
        sortfixture::ResetFolderMgrWith({kFolder});
    }
    void TearDown() override
    {
        // The view and the list go first, while the folder manager and the strings set up for them
        // still exist. The base class comes last, mirroring SetUp.
        m_view.reset();
        m_list.reset();
        for (auto& [id, value] : m_saved)
            SetParamInt(id, value);
        sortfixture::ResetFolderMgr();
        m_strings.reset();
        FolderTest::TearDown();
    }

    // Called after the test has built its folder, and needed before Show, which uses all three
    // objects. The pane holds a reference to the view, so the view is made first.
    void Open()
    {
        m_list = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
        m_view = std::make_unique<ArticleWinView>(&m_host, &m_navigator);
        m_pane = std::make_unique<RecordingPane>(*m_view);
    }
    // Moves the view to the message at this row, then clears calls so that they hold only what
    // this ShowArticle did. The first flag asks for a new text; with false there is only a
    // repaint.
    void Show(int32_t row)
    {
        m_view->GoTo(List().GetPosition(row), -1, 0);
        m_pane->calls.clear();
        ShowArticle(*m_pane, true, false, false);
    }
    ArticleList& List() { return *m_list->GetArticleList(); }

    std::vector<std::pair<ParamId, int32_t>> m_saved;
    std::unique_ptr<testsupport::ScopedStrings> m_strings;
    std::unique_ptr<sortfixture::HintLog> m_list;
    RecordingHost m_host;
    ScriptedNavigator m_navigator;
    std::unique_ptr<ArticleWinView> m_view;
    std::unique_ptr<RecordingPane> m_pane;
};

// Has the display's own writer produce the rule, so the expected text follows its bytes without
// spelling them out here.
std::string RuleLine()
{
    std::ostringstream out;
    WriteDirectiveLine(out);
    return out.str();
}

TEST_F(ShowArticleTest, AMessageWithoutItsBodyShowsItsShortHeaderAndWhereToFetchIt)
{
    ScopedNewsServer server("news.example.com");
    std::vector<MessageSpec> specs(2);
    for (MessageSpec& spec : specs) {
        spec.body = false;
        spec.subject = "Lost";
        spec.msgId = "<lost@x>";
        spec.size = 42;
        spec.locations = "$alt.test #" + std::to_string(server.uid) + " 5";
    }
    // The two messages differ only in this status, so it alone turns the state line of row 1 into
    // "[unavailable]".
    specs[1].status = 2;
    Build(specs);
    Open();
    SetParamInt(PRM_Online_AutoView, 0);
    SetParamInt(PRM_Browser_MarkReadMode, 0);
    Show(0);
    const std::string& text = m_pane->shown;
    const std::string refs = "\r\nMessage-ID: <lost@x>\r\n\r\n\tnntp://news.example.com/alt.test/5\r\n";
    // The four fields, the state, a rule, then the references: the status block is all
    // the text there is.
    EXPECT_EQ(text.rfind("Subject: Lost\r\nFrom: author\r\nDate: ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nLines: 42\r\n[not retrieved]\r\n" + RuleLine() + refs), std::string::npos) << text;
    // The last occurrence of refs must reach exactly to the end of the text, so nothing may follow
    // the references.
    EXPECT_EQ(text.size() - text.rfind(refs), refs.size()) << text;
    EXPECT_EQ(m_pane->headerState, 0);
    EXPECT_EQ(m_pane->calls, (std::vector<std::string>{"SetHeaderRow", "SetEmptyHtmlPage", "SetPlainText",
                                                        "UpdateAdvisor"}));

    // Offline, with the body coming by itself once online, the text says so.
    ASSERT_FALSE(IsOnline());
    SetParamInt(PRM_Online_AutoView, 1);
    Show(0);
    EXPECT_NE(m_pane->shown.find("\r\nLines: 42\r\n[later]\r\n"), std::string::npos) << m_pane->shown;
    // A body the server did not have has its own text.
    Show(1);
    EXPECT_NE(m_pane->shown.find("\r\nLines: 42\r\n[unavailable]\r\n"), std::string::npos) << m_pane->shown;
}

TEST_F(ShowArticleTest, AMultiPartPostNamesItsMissingParts)
{
    std::vector<MessageSpec> specs(1);
    specs[0].body = false;
    specs[0].status = 3;
    Build(specs);
    // Parts 1, 5, 6 and 8 of 8 known.
    {
        // The stored record is one short line followed by a full entry for each known part.
        // WriteFullAfter needs the short line as a parsed header, so it is read back from out
        // before the parts are appended to the same stream.
        std::ostringstream out;
        XrefList locations(1, "alt.bin", 10);
        MsgHeader::WriteShort("Big (1/8)", "poster", "<p1@x>", "", 8, locations, out);
        std::istringstream shortIn(out.str());
        MsgHeader shortLine(shortIn, 0);
        // Sections count from 0 while ids and shown part numbers count from 1: section 4 is part
        // 5, with id <p5@x> and article number 14.
        for (uint32_t section : {0u, 4u, 5u, 7u}) {
            XrefList here(1, "alt.bin", 10 + section);
            std::string id = "<p" + std::to_string(section + 1) + "@x>";
            MsgHeader::WriteFullAfter(shortLine, &locations, section, "Big", "poster", id.c_str(), "", 100, here, out);
        }
        // Replaces the record Build made for row 0, before Open creates the list over the folder.
        StoreRaw(0, out.str(), ArticleRec::FlagSections);
    }
    Open();
    SetParamInt(PRM_Online_AutoView, 0);
    Show(0);
    // Four of the eight parts have an entry; 2, 3, 4 and 7 have none, and neighbours are joined
    // into a run.
    EXPECT_NE(m_pane->shown.find("[4 of 8, missing 2-4, 7]\r\n[not retrieved]\r\n"), std::string::npos)
        << m_pane->shown;
    EXPECT_NE(m_pane->shown.find("[part 1]\r\n"), std::string::npos) << m_pane->shown;
    EXPECT_NE(m_pane->shown.find("[part 2 missing]\r\n"), std::string::npos) << m_pane->shown;
}

TEST_F(ShowArticleTest, TheDisplayMarksReadByTheMarkReadMode)
{
    std::vector<MessageSpec> specs(1);
    Build(specs);
    Open();
    // In mode 1 the message is marked only when the viewer has the focus. In mode 0 it is marked
    // unless the pane is maximized without focus. In mode 2 even focus does not mark it.
    struct Case {
        int mode;
        bool maximized, focused, marked;
    } cases[] = {
        {1, false, false, false}, {1, false, true, true},  {0, false, false, true},
        {0, true, false, false},  {0, true, true, true},   {2, false, true, false},
    };
    for (const Case& c : cases) {
        SetParamInt(PRM_Browser_MarkReadMode, c.mode);
        // Each case starts unread again, as an earlier one may have marked the message.
        List().SetRead(0, false);
        m_pane->maximized = c.maximized;
        m_pane->focused = c.focused;
        Show(0);
        EXPECT_EQ(!List().IsUnread(0), c.marked) << c.mode << c.maximized << c.focused;
    }
}

TEST_F(ShowArticleTest, WithoutARowNothingIsWrittenOrMarked)
{
    Build(std::vector<MessageSpec>(1));
    Open();
    SetParamInt(PRM_Browser_MarkReadMode, 0);
    m_pane->calls.clear();
    // Called directly because Show would first move the view to a row. The header is still set,
    // with the state for no row.
    ShowArticle(*m_pane, true, false, false);
    EXPECT_TRUE(m_pane->shown.empty()) << m_pane->shown;
    EXPECT_EQ(m_pane->headerState, ARS_NoRow);

    // Only a repaint when nothing asks for a new text.
    m_pane->calls.clear();
    ShowArticle(*m_pane, false, false, false);
    EXPECT_EQ(m_pane->calls,
              (std::vector<std::string>{"SetHeaderRow", "RefreshCurrentViewer", "UpdateAdvisor"}));
}

} // namespace showarticletest
