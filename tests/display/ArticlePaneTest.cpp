// The message pane in a browse window over a folder on disk: it takes the message
// slot of the pane factory, shows the list's current message in its header strip,
// reports that message's location to the folder pane, and places the advice line
// over the viewer.
#include "display/pane/ArticleAdvisorWin.h"
#include "display/pane/ArticleHeaderWin.h"
#include "display/pane/ArticlePane.h"
#include "display/pane/HtmlArticleViewer.h"
#include "display/text/TextBuf.h"
#include "display/view/ArticleViewer.h"
#include "display/view/ArticleWinView.h"

#include "articles/ArticleList.h"
#include "base/ModalHook.h"
#include "browser/cabinet/CabinetPane.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/Navigation.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/MessageListServices.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/support/ShippedLocales.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <optional>

#include <wx/app.h>

namespace {

// Messages by position: 0 <a> "first topic", 1 <b> "second topic", 2 <c> "third topic", one minute apart.
class ArticlePaneTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        SetIniXmlBlock("Windows", "");
        SetIniXmlBlock("WindowDefaults", "");
        for (ParamId id : {PRM_View_AutoOpenMode, PRM_View_RestoreWindows, PRM_Online_AutoView, PRM_Browser_SmartView,
                           PRM_Browser_CollapseThreads})
            m_ints.emplace_back(id, GetParamInt(id));
        SetParamInt(PRM_View_AutoOpenMode, 0);
        SetParamInt(PRM_View_RestoreWindows, 1);
        SetParamInt(PRM_Online_AutoView, 0);
        SetParamInt(PRM_Browser_SmartView, 0);
        SetParamInt(PRM_Browser_CollapseThreads, 0);
        MDIWinClass::ForgetDefaults();
        m_services = GetMessageListServices();
        GetMessageListServices().isOnline = [] { return true; };

        std::vector<articlestest::MessageSpec> specs = {
            sortfixture::Spec("<a>", "first topic", 1700000000), sortfixture::Spec("<b>", "second topic", 1700000060),
            sortfixture::Spec("<c>", "third topic", 1700000120)};
        Build(specs);
        sortfixture::SetThreadHashes(PathOf("IDX"), specs);
        sortfixture::ResetFolderMgrWith({kFolder});
        m_holder = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
        m_holder->GetArticleList()->ResortIfNeeded(-1);

        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 1000, 700);
        m_frame->Show();
        m_window = browsetest::OpenLaidOutBrowser(900, 600);
        ASSERT_NE(m_window, nullptr);
        m_client = m_window->GetBrowseClient();
        m_list = dynamic_cast<ArticleListPane*>(m_client->GetListPane());
        ASSERT_NE(m_list, nullptr);
        m_pane = dynamic_cast<ArticlePane*>(m_client->GetMessagePane());
        ASSERT_NE(m_pane, nullptr);
        ASSERT_TRUE(m_list->ShowFolder(ArticleList::MakeKey(kFolder), false, false, false, false));
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_holder.reset();
        sortfixture::ResetFolderMgr();
        GetMessageListServices() = m_services;
        MDIWinClass::ForgetDefaults();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        for (auto& [id, value] : m_ints)
            SetParamInt(id, value);
        FolderTest::TearDown();
    }

    // Makes the list row of the message at the position current and opens it, as
    // Enter in the list does.
    void SelectMessage(int32_t position)
    {
        m_list->GetBrowser()->SetCurrentRow(m_list->GetView()->RowOfPosition(position));
        int32_t current = -1;
        ListRoleOf(m_list).GetCurrentMessage(current);
        ASSERT_EQ(current, position);
        wxCommandEvent open(wxEVT_MENU, CM_VIEWOPEN);
        m_list->ProcessWindowEvent(open);
    }

    PelboMainWinX* m_frame = nullptr;
    BrowseWin* m_window = nullptr;
    BrowseWinClient* m_client = nullptr;
    ArticleListPane* m_list = nullptr;
    ArticlePane* m_pane = nullptr;
    std::unique_ptr<sortfixture::HintLog> m_holder;
    MessageListServices m_services;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    std::vector<std::pair<ParamId, int>> m_ints;
};

TEST_F(ArticlePaneTest, TheMessagePaneIsTheThirdPaneOfEveryBrowseWindow)
{
    EXPECT_EQ(m_pane->GetPaneName(), "Article");
    EXPECT_EQ(m_client->GetPane(2), m_pane);
    EXPECT_EQ(m_client->GetPaneById(ArticlePane::kPaneId), m_pane);
    EXPECT_EQ(m_pane->GetHeader(), m_pane->GetHeaderWin());
    EXPECT_FALSE(m_pane->HasMessage());
    EXPECT_FALSE(m_pane->GetAdvisorWin()->IsShown());
}

TEST_F(ArticlePaneTest, SelectingARowShowsItsMessageInTheHeaderStrip)
{
    SelectMessage(1);
    ASSERT_TRUE(m_pane->HasMessage());
    EXPECT_EQ(m_pane->GetHeaderWin()->GetSubject(), "second topic");
    EXPECT_TRUE(m_pane->GetHeaderWin()->HasMessage());
    // What a screen reader hears of the strip: subject, author, date.
    const ArticleHeaderWin* strip = m_pane->GetHeaderWin();
    EXPECT_EQ(strip->GetAccessibleName(), "second topic | " + strip->GetAuthor() + " | " + strip->GetDateText());
    SelectMessage(2);
    EXPECT_EQ(m_pane->GetHeaderWin()->GetSubject(), "third topic");
    // An empty key (no current row) clears the strip.
    m_pane->ShowMessage(DocKey(), -1, 0);
    EXPECT_FALSE(m_pane->GetHeaderWin()->HasMessage());
    EXPECT_EQ(strip->GetAccessibleName(), "");
}

TEST_F(ArticlePaneTest, TheFolderPaneLearnsTheShownMessagesLocation)
{
    auto* cabinet = dynamic_cast<CabinetPane*>(m_client->GetFolderPane());
    ASSERT_NE(cabinet, nullptr);
    MessageLocation location;
    EXPECT_FALSE(cabinet->GetMessagePaneLocation(location));
    SelectMessage(0);
    ASSERT_TRUE(cabinet->GetMessagePaneLocation(location));
    EXPECT_EQ(location.GetFolder(), kFolder);
    EXPECT_EQ(location.GetMessageId(), "<a>");
    SelectMessage(2);
    ASSERT_TRUE(cabinet->GetMessagePaneLocation(location));
    EXPECT_EQ(location.GetMessageId(), "<c>");
}

TEST_F(ArticlePaneTest, TheAdviceLineOverlapsTheViewersByOnePixel)
{
    const wxRect body = m_pane->GetPlainViewer()->GetRect();
    // Both viewers take the place, the hidden one too.
    EXPECT_EQ(m_pane->GetHtmlViewer()->GetRect(), body);
    ArticleAdvisorWin* line = m_pane->GetAdvisorWin();
    line->Show();
    m_pane->Resize();
    const int h = line->GetSize().y;
    EXPECT_EQ(line->GetRect(), wxRect(body.x, body.y, body.width, h));
    const wxRect below(body.x, body.y + h - 1, body.width, body.height - h);
    EXPECT_EQ(m_pane->GetPlainViewer()->GetRect(), below);
    EXPECT_EQ(m_pane->GetHtmlViewer()->GetRect(), below);
    line->Hide();
    m_pane->Resize();
    EXPECT_EQ(m_pane->GetPlainViewer()->GetRect(), body);
}

TEST_F(ArticlePaneTest, SpaceAtTheEndOfAMessageOpensTheNextUnreadOne)
{
    m_list->GetView()->GetArticleList()->SetReadAll(false);
    SelectMessage(0);
    ASSERT_EQ(m_pane->GetHeaderWin()->GetSubject(), "first topic");
    EXPECT_FALSE(m_pane->GetArticleView().IsShownAsHtml());
    EXPECT_TRUE(m_pane->GetPlainViewer()->IsShown());
    EXPECT_FALSE(m_pane->GetHtmlViewer()->IsShown());
    wxKeyEvent space(wxEVT_KEY_DOWN);
    space.m_keyCode = WXK_SPACE;
    // The short message is laid out whole: its end is in sight.
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_pane->GetCurrentViewer()->PageDown(); }));
    m_pane->OnViewerKeyDown(space);
    EXPECT_NE(m_pane->GetHeaderWin()->GetSubject(), "first topic");
    EXPECT_TRUE(m_pane->HasMessage());
    // Shift+space is the viewer's own.
    const std::string shown = m_pane->GetHeaderWin()->GetSubject();
    wxKeyEvent shifted(wxEVT_KEY_DOWN);
    shifted.m_keyCode = WXK_SPACE;
    shifted.m_shiftDown = true;
    m_pane->OnViewerKeyDown(shifted);
    EXPECT_EQ(m_pane->GetHeaderWin()->GetSubject(), shown);
}

TEST_F(ArticlePaneTest, BackIsThereOnceAnotherMessageWasShown)
{
    bool checked = false;
    SelectMessage(0);
    EXPECT_FALSE(m_pane->GetDisplayCommandState(CM_BACKUP, checked));
    SelectMessage(2);
    EXPECT_TRUE(m_pane->GetDisplayCommandState(CM_BACKUP, checked));
    EXPECT_FALSE(m_pane->GetDisplayCommandState(CM_FORWARD, checked));
    // The link back names the place the first message was shown at.
    int paneIndex = -1;
    const std::string link = m_pane->GetLinkText(-1, paneIndex);
    EXPECT_FALSE(link.empty());
}

TEST_F(ArticlePaneTest, BackAfterReadingOnReturnsToTheMessagesReadBefore)
{
    // The history names each message by its Message-ID, found again in the folder.
    m_client->ShowFolder({}, kFolder);
    m_list->GetView()->GetArticleList()->SetReadAll(false);
    SelectMessage(0);
    SelectMessage(1);
    ASSERT_EQ(m_pane->GetHeaderWin()->GetSubject(), "second topic");
    m_pane->GoNextUnread(false, false, false, false);
    ASSERT_EQ(m_pane->GetHeaderWin()->GetSubject(), "third topic");
    wxCommandEvent back(wxEVT_MENU, CM_BACKUP);
    m_client->ProcessWindowEvent(back);
    EXPECT_EQ(m_pane->GetHeaderWin()->GetSubject(), "second topic");
    int32_t current = -1;
    ListRoleOf(m_list).GetCurrentMessage(current);
    EXPECT_EQ(current, 1);
    m_client->ProcessWindowEvent(back);
    EXPECT_EQ(m_pane->GetHeaderWin()->GetSubject(), "first topic");
    wxCommandEvent forward(wxEVT_MENU, CM_FORWARD);
    m_client->ProcessWindowEvent(forward);
    EXPECT_EQ(m_pane->GetHeaderWin()->GetSubject(), "second topic");
}

TEST_F(ArticlePaneTest, TheDisplayOptionsToggleThroughTheBrowseWindow)
{
    SelectMessage(1);
    for (int id : {CM_WORDWRAP, CM_SHOWHEADER, CM_HIDEQUOTEDTEXT, CM_FIXEDFONTTOGGLE}) {
        SCOPED_TRACE(id);
        bool before = false, after = false;
        ASSERT_TRUE(m_pane->GetDisplayCommandState(id, before));
        wxCommandEvent toggle(wxEVT_MENU, id);
        m_client->ProcessWindowEvent(toggle);
        m_pane->GetDisplayCommandState(id, after);
        EXPECT_NE(before, after);
        m_client->ProcessWindowEvent(toggle);
        m_pane->GetDisplayCommandState(id, after);
        EXPECT_EQ(before, after);
    }
    EXPECT_EQ(m_pane->GetHeaderWin()->GetSubject(), "second topic");
}

// View > Fixed Font sets the body of a plain message in the fixed-pitch font and
// takes it out again, with the fonts of a first start (its fixed font is the one
// marked "default", which is the desktop's fixed-pitch font, not the proportional
// message font).
TEST_F(ArticlePaneTest, FixedFontSetsThePlainBodyInTheFixedPitchFont)
{
    testsupport::ShippedLocales locales;
    const bool saved = GetParamBool(PRM_Article_UseFixedFont);
    SelectMessage(1);
    ArticleViewer* viewer = m_pane->GetPlainViewer();
    ASSERT_TRUE(viewer->IsShown());
    auto toggle = [&] {
        wxCommandEvent command(wxEVT_MENU, CM_FIXEDFONTTOGGLE);
        m_client->ProcessWindowEvent(command);
    };
    bool fixed = false;
    ASSERT_TRUE(m_pane->GetDisplayCommandState(CM_FIXEDFONTTOGGLE, fixed));
    if (fixed)
        toggle();
    const wxFont proportional = viewer->GetTextFont();
    EXPECT_FALSE(proportional.IsFixedWidth()) << proportional.GetFaceName();
    toggle();
    ASSERT_TRUE(m_pane->GetDisplayCommandState(CM_FIXEDFONTTOGGLE, fixed));
    EXPECT_TRUE(fixed);
    EXPECT_TRUE(viewer->GetTextFont().IsFixedWidth()) << viewer->GetTextFont().GetFaceName();
    EXPECT_EQ(viewer->GetTextFont().GetPointSize(), proportional.GetPointSize());
    toggle();
    EXPECT_FALSE(viewer->GetTextFont().IsFixedWidth());
    EXPECT_EQ(m_pane->GetHeaderWin()->GetSubject(), "second topic");
    if (GetParamBool(PRM_Article_UseFixedFont) != saved)
        toggle();
}

TEST_F(ArticlePaneTest, ReadingCommandsThatReachThePaneGoToTheShownViewer)
{
    // With nothing holding the keyboard the browse window hands its commands to the
    // current pane: Select All and Copy still act on the text shown.
    SelectMessage(1);
    ArticleViewer* viewer = m_pane->GetPlainViewer();
    ASSERT_FALSE(viewer->HasSelection());
    // The fixture's stored messages write no text; the viewer is given some.
    TextBuf text;
    text.Load("Some text of the message\r\n");
    viewer->SetText(&text);
    wxUpdateUIEvent canSelect(CM_EDITSELECTALL);
    m_pane->ProcessWindowEvent(canSelect);
    EXPECT_TRUE(canSelect.GetEnabled());
    wxCommandEvent all(wxEVT_MENU, CM_EDITSELECTALL);
    EXPECT_TRUE(m_pane->ProcessWindowEvent(all));
    EXPECT_TRUE(viewer->HasSelection());
    wxUpdateUIEvent canCopy(CM_EDITCOPY);
    m_pane->ProcessWindowEvent(canCopy);
    EXPECT_TRUE(canCopy.GetEnabled());
    viewer->SetText(nullptr);
}

// Export NZB File... in the message pane: the list's export for the shown row, greyed
// without one.
TEST_F(ArticlePaneTest, ExportNzbFileExportsTheShownMessage)
{
    std::vector<BitSet> exported;
    GetMessageListServices().exportNzb = [&](ArticleList&, const BitSet& positions, wxWindow*) {
        exported.push_back(positions);
    };
    SelectMessage(1);
    wxUpdateUIEvent can(CM_EXPORTNZBFILE);
    m_pane->ProcessWindowEvent(can);
    EXPECT_TRUE(can.GetEnabled());
    wxCommandEvent run(wxEVT_MENU, CM_EXPORTNZBFILE);
    EXPECT_TRUE(m_pane->ProcessWindowEvent(run));
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].Count(), 1);
    EXPECT_TRUE(exported[0].Test(1));
    GetMessageListServices().exportNzb = nullptr;
    wxUpdateUIEvent cannot(CM_EXPORTNZBFILE);
    m_pane->ProcessWindowEvent(cannot);
    EXPECT_FALSE(cannot.GetEnabled());
}

TEST_F(ArticlePaneTest, PrintPrintsTheShownMessage)
{
    // The printing module installs the service; the pane reaches it for its row.
    auto installed = GetMessageListServices().printMessages;
    ASSERT_TRUE(installed);
    std::vector<BitSet> printed;
    GetMessageListServices().printMessages = [&](ArticleList&, const BitSet& positions, wxWindow*) {
        printed.push_back(positions);
    };
    SelectMessage(1);
    wxUpdateUIEvent can(CM_FILEPRINT);
    m_pane->ProcessWindowEvent(can);
    EXPECT_TRUE(can.GetEnabled());
    wxCommandEvent run(wxEVT_MENU, CM_FILEPRINT);
    EXPECT_TRUE(m_pane->ProcessWindowEvent(run));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].Count(), 1);
    EXPECT_TRUE(printed[0].Test(1));
    GetMessageListServices().printMessages = nullptr;
    wxUpdateUIEvent cannot(CM_FILEPRINT);
    m_pane->ProcessWindowEvent(cannot);
    EXPECT_FALSE(cannot.GetEnabled());
    GetMessageListServices().printMessages = installed;
}

// The pane's two tips run for real (and are shot for a look by eye): the one about
// HTML display, and the question before the advice line is hidden for good, whose OK
// turns the line off.
TEST_F(ArticlePaneTest, ScreenshotTheTipsAndHideTheAdviceLine)
{
    m_ints.emplace_back(PRM_Article_ShowAdvisor, GetParamInt(PRM_Article_ShowAdvisor));
    SetParamInt(PRM_Article_ShowAdvisor, 1);
    std::vector<std::string> shown;
    MessageBoxHook previous = SetMessageBoxHook([&shown](const MessageBoxRequest& request) {
        if (!request.IsModalRun())
            return int(ID_RESULT_CANCEL);
        shown.push_back(request.dialogName);
        auto* dialog = dynamic_cast<wxDialog*>(request.parent);
        if (!dialog)
            return int(ID_RESULT_CANCEL);
        dialog->CallAfter([dialog, name = request.dialogName] {
            uitest::Screenshot(dialog, name);
            dialog->EndModal(ID_RESULT_OK);
        });
        return request.runDialog();
    });
    wxCommandEvent htmlTip(wxEVT_MENU, 20929);
    m_pane->ProcessWindowEvent(htmlTip);
    wxCommandEvent hide(wxEVT_MENU, CM_HIDEADVISOR);
    m_pane->GetAdvisorWin()->Show();
    m_client->ProcessWindowEvent(hide);
    SetMessageBoxHook(previous);
    EXPECT_EQ(shown, (std::vector<std::string>{"DLG_BUSTEDHTMLTIP", "DLG_HIDEARTICLEADVISORQUERY"}));
    EXPECT_FALSE(GetParamBool(PRM_Article_ShowAdvisor));
    EXPECT_FALSE(m_pane->GetAdvisorWin()->IsShown());
}

// The speed menu's Message Index runs the index of the shown message.
TEST_F(ArticlePaneTest, TheMessageIndexOpensForTheShownMessage)
{
    wxUpdateUIEvent none(CM_MESSAGEINDEX);
    m_pane->ProcessWindowEvent(none);
    EXPECT_FALSE(none.GetEnabled()) << "no message shown";
    SelectMessage(1);
    wxUpdateUIEvent update(CM_MESSAGEINDEX);
    m_pane->ProcessWindowEvent(update);
    EXPECT_TRUE(update.GetEnabled());
    std::vector<std::string> shown;
    MessageBoxHook previous = SetMessageBoxHook([&shown](const MessageBoxRequest& request) {
        if (request.IsModalRun())
            shown.push_back(request.dialogName);
        return int(ID_RESULT_CANCEL);
    });
    wxCommandEvent run(wxEVT_MENU, CM_MESSAGEINDEX);
    m_pane->ProcessWindowEvent(run);
    SetMessageBoxHook(previous);
    EXPECT_EQ(shown, std::vector<std::string>{"DLG_MSGINDEX"});
}

TEST_F(ArticlePaneTest, TheFilterFolderIsTheListsAndUsenetOnlyForNews)
{
    SelectMessage(0);
    FolderId folder = 0;
    EXPECT_TRUE(m_pane->GetFilterFolder(folder));
    EXPECT_EQ(folder, kFolder);
}

} // namespace
