// The HTML viewer of the message pane under Xvfb: the speed menu a right click shows
// and what its commands act on, the URL commands (Ctrl+U and the command table) with
// and without the URL manager, and the commands the viewer keeps to itself.
#include "display/pane/HtmlArticleViewer.h"

#include "base/ModalHook.h"
#include "display/article/AttachmentIconBox.h"
#include "display/article/PageRegistry.h"
#include "display/text/UrlScan.h"
#include "display/view/ArticleWinView.h"
#include "tests/display/ArticleViewDoubles.h"
#include "tests/display/PictureTestSupport.h"
#include "tests/support/ShippedLocales.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <string>
#include <vector>

namespace {

// Stands in for the URL manager and keeps what the viewer hands on, in order. The tests compare
// the whole list, so an extra or repeated call fails them just as a missing one does.
class RecordingUrls : public UrlActions {
public:
    struct Call {
        std::string text;
        bool asMessageId;
        int action;
        // Compares text, flag and action together, which lets EXPECT_EQ check whole vectors of
        // calls.
        bool operator==(const Call&) const = default;
    };
    void UrlAction(const std::string& text, bool asMessageId, int action) override
    {
        calls.push_back({text, asMessageId, action});
    }
    bool FavoritesAvailable() const override { return true; }
    std::vector<Call> calls;
};

// What a speed menu saw while it ran.
struct MenuRun {
    // The -1 values mark a field the menu runner has not filled in.
    int index = -1;
    bool attachment = false;
    int caret = -1;
    std::string link;
};

// Shows a viewer in a real frame and swaps two global hooks, the URL actions and the menu runner,
// for recording ones. A test builds a page with ShowPage, selects or clicks through the helpers,
// then looks at urls.calls and runs.
class HtmlArticleViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        frame = new wxFrame(nullptr, wxID_ANY, "html", wxDefaultPosition, wxSize(500, 300));
        // The test without a URL manager reads its message from field 0 of this bar.
        frame->CreateStatusBar();
        viewer = new HtmlArticleViewer(frame, &host, nullptr);
        host.viewer = viewer;
        frame->Show();
        // Both setters return what was installed before. TearDown puts it back, so nothing outside
        // the test is left pointing into this fixture.
        m_previousUrls = SetUrlActions(&urls);
        // Takes the place of the popup. It runs while the viewer is still handling the click, the
        // only time the link and the attachment under the pointer can be read, and it sends the
        // chosen command from there too, as a real menu would.
        m_previousRunner =
            HtmlArticleViewer::SetMenuRunner([this](HtmlArticleViewer& v, wxMenu& menu, int index, wxPoint) {
                MenuRun run;
                run.index = index;
                run.attachment = v.IsAttachmentSelection();
                int anchor = -1;
                v.GetSelection(&run.caret, &anchor);
                run.link = v.GetLinkUnderPointer();
                runs.push_back(run);
                // With choose left at 0 the menu is only recorded, as if it had been dismissed.
                if (choose) {
                    EXPECT_TRUE(menu.FindItem(choose)) << index << " has no " << choose;
                    wxCommandEvent command(wxEVT_MENU, choose);
                    v.ProcessWindowEvent(command);
                }
            });
    }
    // The hooks go back first because the runner captures this fixture and the URL hook points at
    // its member. The page is unregistered while the viewer, whose sections were registered, still
    // exists. Destroy only schedules the frame's deletion, so the events are pumped afterwards,
    // while host and urls are still alive.
    void TearDown() override
    {
        HtmlArticleViewer::SetMenuRunner(m_previousRunner);
        SetUrlActions(m_previousUrls);
        if (token)
            PageRegistry::Get().Unregister(token);
        frame->Destroy();
        uitest::Pump(20);
    }

    // Intro text, two links in a line, an attachment box for section 1, and a third
    // link far down the page.
    void ShowPage(bool withLinks = true)
    {
        // A test may show several pages; the registration of the previous one is given up before
        // its token is overwritten.
        if (token)
            PageRegistry::Get().Unregister(token);
        HtmlSectionIndeces& sections = viewer->GetSections();
        sections.Resize(3);
        // The registry gets pointers to the document's pictures and the viewer's own section
        // table, so the token must not outlive either. The 3 matches the size set above, which
        // leaves sections 0 to 2; the page uses section 1.
        token = PageRegistry::Get().Register(&doc.Pictures(), &sections, 3);
        wxString page = "<html><body><p>Intro words here</p>";
        if (withLinks)
            page += "<p><a href=\"http://example.org/one\">first link</a> middle "
                    "<a href=\"http://example.org/two\">second</a></p>";
        page += wxString::Format("<p><xmsganchor src=%s/><xmsgsection src=%s/></p>",
                                 PageRegistry::FormatSource(token, 1).c_str(),
                                 PageRegistry::FormatSource(token, 1).c_str());
        // Eighty lines are far more than the 300 pixel frame can show, so the last link starts out
        // of view. They also supply near matches: "filler 1" occurs again in "filler 10" to
        // "filler 19".
        for (int line = 0; line < 80; ++line)
            page += wxString::Format("filler %d<br>", line);
        if (withLinks)
            page += "<p>end <a href=\"http://example.org/far\">far away</a></p>";
        page += "</body></html>";
        viewer->ResetText();
        viewer->SetPageWithLocale(page, 0, 0);
        uitest::Pump(20);
    }

    // Finds the first word cell whose whole text, without trailing blanks, equals the word. "3"
    // therefore finds the number in "filler 3" and not the one in "filler 30". The word must be on
    // the page, since callers hand the result straight to On.
    const wxHtmlCell* Word(const wxString& word)
    {
        for (wxHtmlTerminalCellsInterator i(viewer->GetInternalRepresentation()->GetFirstTerminal(), nullptr); i; ++i)
            if (dynamic_cast<const wxHtmlWordCell*>(*i) && (*i)->ConvertToText(nullptr).Trim() == word)
                return *i;
        ADD_FAILURE() << "no word " << word;
        return nullptr;
    }
    const wxHtmlCell* Icon()
    {
        // The attachment box is recognised by its section number; a negative one means some other
        // kind of cell.
        for (wxHtmlTerminalCellsInterator i(viewer->GetInternalRepresentation()->GetFirstTerminal(), nullptr); i; ++i)
            if (IconHtmlCell::GetSectionOf(*i) >= 0)
                return *i;
        ADD_FAILURE() << "no attachment box";
        return nullptr;
    }
    // A point inside the cell, in the window's coordinates.
    wxPoint On(const wxHtmlCell* cell)
    {
        // GetAbsPos counts from the top of the page and mouse events from the top of the window. A
        // cell at y 500 on a page scrolled down by 450 pixels is clicked near y 50. Two pixels in
        // and half way down keeps the point off the cell's edges.
        return viewer->CalcScrolledPosition(cell->GetAbsPos() + wxPoint(2, cell->GetHeight() / 2));
    }
    // Selects the first occurrence in the page text, which has to be extracted before it can be
    // searched. The offset counts bytes and the length counts characters, so the text and what
    // precedes it must be plain ASCII.
    void Select(const wxString& text)
    {
        viewer->ExtractText();
        const size_t at = viewer->GetPageText().find(std::string(text.utf8_str()));
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_TRUE(viewer->SelectTextRange(int32_t(at), int32_t(text.length())));
    }
    // Calls the handlers directly with the press before the release; it is the release that brings
    // up the menu.
    void RightClick(const wxPoint& at)
    {
        wxMouseEvent down(wxEVT_RIGHT_DOWN);
        down.SetPosition(at);
        viewer->HandleRightDown(down);
        wxMouseEvent up(wxEVT_RIGHT_UP);
        up.SetPosition(at);
        viewer->HandleRightUp(up);
    }
    // Ctrl+U arrives as a control character whether or not Shift is down, so the Shift flag alone
    // tells opening from copying.
    void Char(int code, bool shift)
    {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.SetControlDown(true);
        event.SetShiftDown(shift);
        viewer->HandleChar(event);
    }
    bool Enabled(int id)
    {
        wxUpdateUIEvent update(id);
        // Starts out disabled, so a true result means a handler enabled the command and not that
        // nobody answered.
        update.Enable(false);
        viewer->ProcessWindowEvent(update);
        return update.GetEnabled();
    }
    std::string Selected() { return viewer->GetSelectedText(); }

    testsupport::ShippedLocales locales;
    picturetest::PictureDoc doc;
    articleviewtest::RecordingHost host;
    RecordingUrls urls;
    wxFrame* frame = nullptr;
    HtmlArticleViewer* viewer = nullptr;
    uint64_t token = 0;
    std::vector<MenuRun> runs;
    int choose = 0;

private:
    UrlActions* m_previousUrls = nullptr;
    HtmlArticleViewer::MenuRunner m_previousRunner;
};

TEST_F(HtmlArticleViewerTest, TheSpeedMenuFollowsWhatLiesUnderThePointer)
{
    ShowPage();
    // Taken once for all cases: ShowPage builds the same page each time, so the icon keeps its
    // position.
    const int iconPosition = viewer->GetSections().GetPosition(1);
    EXPECT_GT(iconPosition, 0);
    struct Case {
        const char* selection; // selected first, or null
        const char* target;    // a word, or null for the attachment box
        int menu;
        bool attachment;
        const char* link;
    };
    const Case cases[] = {
        {nullptr, nullptr, SPEED_ArticleIcon, true, ""},
        {nullptr, "first", SPEED_ArticleUrl, false, "http://example.org/one"},
        {nullptr, "second", SPEED_ArticleUrl, false, "http://example.org/two"},
        {nullptr, "Intro", SPEED_Article, false, ""},
        // A selection elsewhere does not count where the pointer is on plain text.
        {"filler 3", "Intro", SPEED_Article, false, ""},
        {"filler 3", "3", SPEED_ArticleSel, false, ""},
        // Inside the selection its menu wins over the link under the pointer.
        {"first link", "first", SPEED_ArticleSel, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "icon");
        ShowPage();
        if (c.selection)
            Select(c.selection);
        runs.clear();
        RightClick(On(c.target ? Word(c.target) : Icon()));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].index, c.menu);
        EXPECT_EQ(runs[0].attachment, c.attachment);
        EXPECT_EQ(runs[0].link, c.link);
        if (c.attachment) {
            // The icon's commands act on its section.
            EXPECT_EQ(runs[0].caret, iconPosition);
        }
        // What lay under the pointer is forgotten once the menu has run.
        EXPECT_EQ(viewer->GetSectionUnderPointer(), -1);
        EXPECT_EQ(viewer->GetLinkUnderPointer(), "");
    }
}

TEST_F(HtmlArticleViewerTest, TheLinkMenusCommandsActOnThatLink)
{
    ShowPage();
    // A selection away from the pointer must not matter: the commands below act on the link that
    // was clicked.
    Select("filler 3");
    choose = CM_COPYURL;
    RightClick(On(Word("second")));
    EXPECT_EQ(urls.calls, (std::vector<RecordingUrls::Call>{{"http://example.org/two", false, URLACTION_COPY}}));
    // Copying shows the link selected.
    EXPECT_EQ(Selected(), "second");

    urls.calls.clear();
    choose = CM_LAUNCHURL;
    RightClick(On(Word("first")));
    EXPECT_EQ(urls.calls, (std::vector<RecordingUrls::Call>{{"http://example.org/one", false, URLACTION_OPEN}}));
}

TEST_F(HtmlArticleViewerTest, CtrlUOpensAndCtrlShiftUCopiesTheLinkFromTheSelectionOrTheTopOn)
{
    struct Case {
        const char* selection;
        bool atEnd; // scrolled to the end of the page
        bool shift;
        RecordingUrls::Call call;
        std::string selectedAfter;
    };
    // "middle" stands between the two links. Opening hands over the word itself, while copying
    // passes over "first link" and takes the second address. With "first" selected the search
    // begins inside a link, so that one is taken and the selection grows to its full text.
    const Case cases[] = {
        {nullptr, false, false, {"http://example.org/one", false, URLACTION_OPEN}, ""},
        {nullptr, false, true, {"http://example.org/one", false, URLACTION_COPY}, "first link"},
        // Opening takes a selected text as it is; copying looks for a link after it.
        {"middle", false, false, {"middle", false, URLACTION_OPEN}, "middle"},
        {"middle", false, true, {"http://example.org/two", false, URLACTION_COPY}, "second"},
        {"first", false, true, {"http://example.org/one", false, URLACTION_COPY}, "first link"},
        // Nowhere near a link: the first one at or after the top of the window.
        {nullptr, true, false, {"http://example.org/far", false, URLACTION_OPEN}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selection ? c.selection : "-") + (c.atEnd ? " at end" : "") +
                     (c.shift ? " shift" : ""));
        ShowPage();
        if (c.selection)
            Select(c.selection);
        if (c.atEnd)
            viewer->Scroll(0, 10000);
        urls.calls.clear();
        Char(WXK_CONTROL_U, c.shift);
        EXPECT_EQ(urls.calls, std::vector<RecordingUrls::Call>{c.call});
        EXPECT_EQ(Selected(), c.selectedAfter);
    }

    // A page without links says so and hands nothing on.
    ShowPage(false);
    urls.calls.clear();
    // Has to exist before the key press to catch the box it brings up.
    uitest::BoxRecorder boxes;
    Char(WXK_CONTROL_U, false);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].textId, HtmlArticleViewer::kNoUrl);
    EXPECT_TRUE(urls.calls.empty());
}

TEST_F(HtmlArticleViewerTest, TheCommandTableHandsTheUrlCommandsOnAndKeepsRot13ToPlainText)
{
    const int needText[] = {CM_LAUNCHURL, CM_COPYURL, CM_JUMPTOMSG, CM_ADDURLTOADRSBOOK, CM_EDITFIND};
    viewer->ClearPage();
    for (int id : needText)
        EXPECT_FALSE(Enabled(id)) << id << " on an empty page";
    ShowPage();
    for (int id : needText)
        EXPECT_TRUE(Enabled(id)) << id;

    struct Case {
        int id;
        RecordingUrls::Call call;
    };
    // With "middle" selected, four commands pass the word on and differ in the action or, for
    // CM_JUMPTOMSG, in the message-ID flag. Only copying looks for a link and ends at the second
    // one.
    const Case cases[] = {
        {CM_LAUNCHURL, {"middle", false, URLACTION_OPEN}},
        {CM_JUMPTOMSG, {"middle", true, URLACTION_OPEN}},
        {CM_ADDTOFAVORITES, {"middle", false, URLACTION_FAVORITES}},
        {CM_ADDURLTOADRSBOOK, {"middle", false, URLACTION_ADDRESSBOOK}},
        {CM_COPYURL, {"http://example.org/two", false, URLACTION_COPY}},
    };
    for (const Case& c : cases) {
        // Selected anew for each command, because copying moves the selection to the link it
        // found.
        Select("middle");
        urls.calls.clear();
        wxCommandEvent command(wxEVT_MENU, c.id);
        viewer->ProcessWindowEvent(command);
        EXPECT_EQ(urls.calls, std::vector<RecordingUrls::Call>{c.call}) << c.id;
    }

    uitest::BoxRecorder boxes;
    wxCommandEvent rot13(wxEVT_MENU, CM_EDITROT13);
    viewer->ProcessWindowEvent(rot13);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].textId, HtmlArticleViewer::kRot13PlainOnly);
    EXPECT_TRUE(boxes.seen[0].style & wxICON_INFORMATION);
}

TEST_F(HtmlArticleViewerTest, WithoutAUrlManagerACopyReachesTheClipboardAndAnOpenSaysSo)
{
    // The returned pointer can be dropped: SetUp has already saved the one that TearDown restores.
    SetUrlActions(nullptr);
    ShowPage();
    Char(WXK_CONTROL_U, false);
    const std::string status(frame->GetStatusBar()->GetStatusText(0).utf8_str());
    EXPECT_NE(status.find("http://example.org/one"), std::string::npos) << status;
    EXPECT_NE(status.find("not available"), std::string::npos) << status;

    Char(WXK_CONTROL_U, true);
    wxString copied;
    {
        // GetData needs an open clipboard. The locker opens it here and closes it at the end of
        // the block.
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        wxTextDataObject data;
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        copied = data.GetText();
    }
    EXPECT_EQ(copied, "http://example.org/one");
}

TEST_F(HtmlArticleViewerTest, ARightPressKeepsTheSelectionAndTheMenuKeyShowsTheFolderMenu)
{
    ShowPage();
    Select("filler 3");
    struct Case {
        const char* word;
        bool goesOn;
    };
    for (const Case& c : {Case{"3", false}, Case{"Intro", true}}) {
        runs.clear();
        wxMouseEvent down(wxEVT_RIGHT_DOWN);
        down.SetPosition(On(Word(c.word)));
        viewer->HandleRightDown(down);
        // Skipped means the press goes on to further handling. Inside the selection the viewer
        // keeps it to itself; on "Intro", outside it, the press goes on, and the selection must
        // survive that too.
        EXPECT_EQ(down.GetSkipped(), c.goesOn) << c.word;
        // The toolkit's context-menu request of the press waits for the release.
        wxContextMenuEvent press(wxEVT_CONTEXT_MENU, viewer->GetId(), viewer->ClientToScreen(down.GetPosition()));
        viewer->HandleContextMenu(press);
        EXPECT_TRUE(runs.empty());
        wxMouseEvent up(wxEVT_RIGHT_UP);
        up.SetPosition(down.GetPosition());
        viewer->HandleRightUp(up);
    }
    EXPECT_EQ(Selected(), "filler 3");

    runs.clear();
    // The default position marks a request from the keyboard. No release will follow, so the menu
    // comes at once, and it is the general one although text is still selected.
    wxContextMenuEvent key(wxEVT_CONTEXT_MENU, viewer->GetId(), wxDefaultPosition);
    viewer->HandleContextMenu(key);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].index, SPEED_Article);
}

} // namespace

namespace {

TEST_F(HtmlArticleViewerTest, FindSelectsTheMatchAndFindNextGoesOnAfterIt)
{
    ShowPage();
    struct Case {
        bool fromStart;
        const char* text;
        bool found;
        const char* selected;
    };
    // The order matters, as all cases share one page and a search that is not from the start goes
    // on from the selection the previous case left. The first three land in "filler 1", "filler
    // 10" and "filler 11".
    const Case cases[] = {
        {true, "FILLER 1", true, "filler 1"},  // any case, over two cells
        {false, "filler 1", true, "filler 1"}, // inside "filler 10": a part of a cell
        {false, "ller 1", true, "ller 1"},     // inside "filler 11"
        {true, "far away", true, "far away"},
        // No wrap-around: the last match stays selected.
        {false, "far away", false, "far away"},
        {true, "zebra", false, "far away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new recorder for each case, so the count below covers this search alone.
        uitest::BoxRecorder boxes;
        EXPECT_EQ(viewer->FindFor(nullptr, c.fromStart, c.text), c.found);
        EXPECT_EQ(Selected(), c.selected);
        ASSERT_EQ(boxes.seen.size(), c.found ? 0u : 1u);
        if (!c.found) {
            EXPECT_EQ(boxes.seen[0].textId, HtmlArticleViewer::kNotFound);
            EXPECT_NE(boxes.seen[0].text.find(c.text), std::string::npos) << boxes.seen[0].text;
        }
    }
    // The second match lies in "filler 10", after the first one.
    ASSERT_TRUE(viewer->FindFor(nullptr, true, "filler 1"));
    int firstCaret = 0, anchor = 0;
    viewer->GetSelection(&firstCaret, &anchor);
    ASSERT_TRUE(viewer->FindFor(nullptr, false, "filler 1"));
    int secondCaret = 0;
    viewer->GetSelection(&secondCaret, &anchor);
    // Both matches read "filler 1", so only the caret can show that the second search moved on.
    EXPECT_GT(secondCaret, firstCaret);
}

} // namespace
