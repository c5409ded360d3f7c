/*
 * Checks how the message pane answers the mouse, the keyboard and the copy command. Two table
 * tests cover the menu choice and the middle button's state with no window at all. The others put
 * a real viewer in a wxWidgets frame, over the buffer of an ArticleWinView, send it events made by
 * hand, and read the outcome from the recording host, the command double or the viewer's layout
 * model. Such a test has to call Make first, because view and viewer are null until then. The
 * fixture replaces process-wide hooks and parameters, which are put back after each test.
 */
#include "browser/list/MessageListServices.h"
#include "display/edit/EditCommands.h"
#include "display/text/DirectiveLines.h"
#include "display/view/SectionData.h"
#include "display/view/ArticleViewer.h"
#include "display/view/ArticleWinView.h"
#include "settings/Params.h"
#include "tests/display/ArticleViewDoubles.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <sstream>
#include <string>
#include <vector>

namespace articleviewertest {

using namespace articleviewtest;

// The rows fix an order of precedence: attachments, then a text selection, then a URL. The folder
// kind decides only when none of these is present, with 1 giving the trash menu, 2 the junk menu
// and 0 the ordinary one.
TEST(ArticleSpeedMenuTest, ChoiceByWhatLiesUnderThePointer)
{
    struct Case {
        bool attachments, selection, url;
        int folderKind;
        int menu;
    };
    const Case cases[] = {
        {true, false, true, 0, SPEED_ArticleIcon},  // picture lines win over a URL
        {true, true, false, 2, SPEED_ArticleIcon},
        {false, true, true, 1, SPEED_ArticleSel},
        {false, false, true, 2, SPEED_ArticleUrl},
        {false, false, false, 1, SPEED_TrashMsg},
        {false, false, false, 2, SPEED_JunkMsg},
        {false, false, false, 0, SPEED_Article},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.menu, ChooseArticleSpeedMenu(c.attachments, c.selection, c.url, c.folderKind))
            << c.attachments << c.selection << c.url << c.folderKind;
}

// With a wheel the press only arms the button and the release acts, which leaves time for a turn
// of the wheel to cancel it. Without a wheel there is nothing to wait for, so the press acts and
// the release does nothing.
TEST(WheelButtonTest, TheMiddleButtonReadsOnOncePerClickUnlessTheWheelTurned)
{
    // d down, u up, w wheel turned; the count of actions and when they ran.
    struct Case {
        bool enabled, hasWheel;
        const char* events;
        const char* runs;  // one letter per event: 1 the action ran, 0 not
    };
    // In "dwudu" the wheel cancels the first click, so its release gives 0. The second press arms
    // the button afresh and its release gives 1, hence "00001": a cancelled click must not spoil
    // the next one.
    const Case cases[] = {
        {true, true, "du", "01"},     // on release
        {true, true, "dwu", "000"},   // the wheel scrolled while held
        {true, true, "wdu", "001"},   // scrolling before the press does not count
        {true, true, "dwudu", "00001"},
        {true, false, "du", "10"},    // without a wheel, at once
        {true, false, "dwu", "100"},
        {false, true, "du", "00"},
        {false, false, "du", "00"},
    };
    for (const Case& c : cases) {
        // A new state for each case, so that a press left over from one row cannot act in the
        // next.
        WheelButtonState state;
        std::string runs;
        for (const char* e = c.events; *e; ++e) {
            bool run = false;
            if (*e == 'd')
                run = state.OnMiddleDown(c.enabled, c.hasWheel);
            else if (*e == 'u')
                run = state.OnMiddleUp(c.enabled, c.hasWheel);
            else
                state.OnWheel();
            // Wheel events add their 0 too, which keeps runs as long as events and shows at which
            // event the action ran.
            runs += run ? '1' : '0';
        }
        EXPECT_EQ(c.runs, runs) << c.events << " enabled " << c.enabled << " wheel " << c.hasWheel;
    }
}

// Keeps the parameters the viewer tests change and writes them back on destruction. As a member of
// the fixture it is built before SetUp and destroyed after TearDown, so it covers both.
class SavedViewerParams {
public:
    SavedViewerParams()
    {
        for (ParamId id : kIds)
            m_saved.push_back(GetParamString(id));
    }
    ~SavedViewerParams()
    {
        for (size_t i = 0; i < std::size(kIds); ++i)
            SetParamString(kIds[i], m_saved[i]);
    }

private:
    // A test that sets a further parameter has to add it here, or the value carries over into
    // later tests. m_saved is filled in this order, and the destructor pairs the two by index.
    static constexpr ParamId kIds[] = {PRM_Browser_EnableWheelButton, PRM_Browser_WheelButtonPagesDown,
                                       PRM_Article_DblClkOpensIndex, PRM_Article_ShowRaw, PRM_URL_DblClkLaunches};
    std::vector<std::string> m_saved;
};

// Copies text; the rest is not asked for here.
class CopyingCommands : public EditCommandHandler {
public:
    // Says yes to copying only with a text selection. When the tests see copy enabled without one,
    // the answer must have come from the viewer's own attachment rule.
    bool IsEnabled(BigEdit& edit, int id) override { return id == CM_EDITCOPY && edit.HasSelection(); }
    void Run(BigEdit&, int id, bool) override { ran.push_back(id); }
    bool InsertData(BigEdit&, TextPos, TextPos, int32_t, const DropData&, bool, bool, bool) override { return false; }
    void DeleteSelection(BigEdit&) override {}
    std::vector<int> ran;
};

// The frame and the viewer are plain pointers because wxWidgets deletes windows through their
// parents. TearDown destroys the frame, while the view is the fixture's own.
class ArticleViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_savedHandler = SetEditCommandHandler(&commands);
        // Returning null is enough: the tests ask only whether copying is possible, and that
        // depends on a maker being set.
        m_savedMaker = SetSectionDataMaker([](const DocKey&, const BitSet&) -> wxDataObject* { return nullptr; });
        SetParamBool(PRM_Article_ShowRaw, false);
        m_savedWheel = GetMessageListServices().hasWheelMouse;
        // The lambda reads hasWheel at each call, so a test can switch the mouse halfway. It holds
        // a pointer to the fixture, so TearDown must replace it before the fixture is gone.
        GetMessageListServices().hasWheelMouse = [this] { return hasWheel; };
    }
    void TearDown() override
    {
        GetMessageListServices().hasWheelMouse = m_savedWheel;
        SetEditCommandHandler(m_savedHandler);
        SetSectionDataMaker(m_savedMaker);
        // Null when a test ended before it called Make.
        if (frame)
            frame->Destroy();
        // Destroy on a frame only queues the deletion. Pumping events lets it happen now, while
        // the view and its buffer, which the viewer was showing, still exist.
        uitest::Pump(20);
    }

    // A viewer of the view's buffer holding the text.
    ArticleViewer* Make(const std::string& text)
    {
        view = std::make_unique<ArticleWinView>(&host, &navigator);
        frame = new wxFrame(nullptr, wxID_ANY, "viewer", wxDefaultPosition, wxSize(600, 400));
        viewer = new ArticleViewer(frame, &host, view.get(), false);
        // The viewer needs the view in its constructor, and the host needs the viewer, so the
        // three are tied together in this order.
        host.viewer = viewer;
        view->GetText()->Load(text);
        viewer->SetText(view->GetText());
        frame->Show();
        // Waits for the first paint before a test looks at rows or sends events. EXPECT is used
        // since the ASSERT macros cannot stand in a function that returns a value.
        EXPECT_TRUE(uitest::PumpUntil([this] { return viewer->PaintCount() > 0; }));
        return viewer;
    }
    // The caret at the start of line n (no selection).
    void CaretToLine(int n)
    {
        TextLine line = view->GetText()->LineAt(0);
        for (int i = 0; i < n; ++i)
            line = view->GetText()->NextLine(line);
        viewer->SelectRange(line.start, line.start);
    }
    // Asks by way of an update event, so the viewer's own handling is tested together with the
    // command handler behind it.
    bool CopyEnabled()
    {
        wxUpdateUIEvent update(CM_EDITCOPY);
        update.SetEventObject(viewer);
        viewer->ProcessWindowEvent(update);
        return update.GetEnabled();
    }
    wxMouseEvent Mouse(wxEventType type)
    {
        wxMouseEvent event(type);
        event.SetEventObject(viewer);
        return event;
    }
    // Numbers the lines from 0, so the text of a row tells its index and a scroll can be read off
    // the top row.
    std::string Lines(int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        return text;
    }

    SavedViewerParams params;
    RecordingHost host;
    ScriptedNavigator navigator;
    // Declared after host and navigator, and so destroyed before them, because it keeps pointers
    // to both.
    std::unique_ptr<ArticleWinView> view;
    wxFrame* frame = nullptr;
    ArticleViewer* viewer = nullptr;
    bool hasWheel = true;
    CopyingCommands commands;

private:
    std::function<bool()> m_savedWheel;
    EditCommandHandler* m_savedHandler = nullptr;
    SectionDataMaker m_savedMaker;
};

// Text, a picture line, a URL line, text.
std::string MixedText()
{
    // The tests count on these line numbers: 0 plain, 1 picture, 2 URL, 3 plain.
    std::ostringstream out;
    out << "Some words here\r\n";
    WriteAttachmentLine(out, 0);
    out << "see http://example.com/x now\r\n";
    out << "last line\r\n";
    return out.str();
}

TEST_F(ArticleViewerTest, CopyAndTheSpeedMenuFollowTheLineUnderTheCaret)
{
    Make(MixedText());
    // Without a maker of section data a picture line cannot be copied.
    SetSectionDataMaker(nullptr);
    // The caret is on the picture line, where copying would be possible with a maker, so the
    // missing maker is the only reason for the refusal.
    CaretToLine(1);
    EXPECT_FALSE(CopyEnabled());
    SetSectionDataMaker([](const DocKey&, const BitSet&) -> wxDataObject* { return nullptr; });
    struct Case {
        int line;
        bool copy;
        int menu;
    };
    const Case cases[] = {
        {0, false, SPEED_Article},
        {1, true, SPEED_ArticleIcon},  // a bare picture line is an attachment selection
        {3, false, SPEED_Article},
    };
    for (const Case& c : cases) {
        CaretToLine(c.line);
        EXPECT_EQ(c.copy, CopyEnabled()) << c.line;
        EXPECT_EQ(c.menu, viewer->SpeedMenuIndex()) << c.line;
        // The same expected value serves copying and the attachment test because no text is
        // selected in these cases, so nothing else could enable the command.
        EXPECT_EQ(c.copy, viewer->IsAttachmentSelection()) << c.line;
    }
    // The caret inside the URL.
    TextLine url = view->GetText()->NextLine(view->GetText()->NextLine(view->GetText()->LineAt(0)));
    // "see " takes offsets 0 to 3 and the URL starts at 4, so 6 lies inside it.
    viewer->SelectRange(url.start + 6, url.start + 6);
    EXPECT_EQ(SPEED_ArticleUrl, viewer->SpeedMenuIndex());
    EXPECT_FALSE(CopyEnabled());
    // A text selection; copying it is the editor's.
    viewer->SelectRange(0, 4);
    EXPECT_TRUE(CopyEnabled());
    wxCommandEvent copy(wxEVT_MENU, CM_EDITCOPY);
    viewer->ProcessWindowEvent(copy);
    // The viewer passes a text copy on to the installed handler, exactly once.
    EXPECT_EQ((std::vector<int>{CM_EDITCOPY}), commands.ran);
    EXPECT_EQ(SPEED_ArticleSel, viewer->SpeedMenuIndex());
    int caret = -1, anchor = -1;
    viewer->GetSelection(&caret, &anchor);
    // SelectRange(0, 4) puts the anchor at its first argument and the caret at its second.
    EXPECT_EQ(4, caret);
    EXPECT_EQ(0, anchor);
}

// A news article's header block is longer than half the pane: the separator and
// the body below it are painted too, down to the end mark.
TEST_F(ArticleViewerTest, ABodyBelowALongHeaderBlockIsPainted)
{
    std::ostringstream text;
    for (const char* field : {"Xref: pelbo.test local.test:3", "From: Writer 3 <writer3@example.com>",
                              "Newsgroups: local.test", "Subject: Re: Topic 000",
                              "Date: Tue, 14 Nov 2023 22:16:20 +0000", "Message-ID: <a3.t0@example.com>",
                              "Path: pelbo.test!not-for-mail", "References: <a1.t0@example.com> <a2.t0@example.com>",
                              "Lines: 1", "Organization: none", "User-Agent: test", "X-Trace: none"})
        text << field << "\r\n";
    WriteDirectiveLine(text);
    text << "Article 3 of thread 0.\r\n";
    // Twelve header fields, the separator and one body line. Adding a field above means raising
    // this number.
    const int lines = 14;
    Make(text.str());
    const EditLayout& lay = viewer->Model();
    // The pane holds every line, and more than twice the header's first half.
    ASSERT_GT(lay.visibleRows, lines);
    // Fewer than 28 visible rows. Together with the check above, this ties the test to the frame
    // size in Make and to the font's row height.
    ASSERT_LT(lay.visibleRows, 2 * lines);
    const int paints = viewer->PaintCount();
    // The qualified call goes straight to wxWindow and passes by any Refresh of the viewer. The
    // paint count taken before it tells the new paint from the one Make waited for.
    viewer->wxWindow::Refresh(false);
    ASSERT_TRUE(uitest::PumpUntil([&] { return viewer->PaintCount() > paints; }));
    EXPECT_EQ(viewer->PaintedRows(), lines);
}

TEST_F(ArticleViewerTest, ShiftWithTheWheelTowardTheUserGoesToTheList)
{
    Make(Lines(200));
    // Reads the model on every call, so it gives the top row as it is after the latest event.
    auto top = [this] { return std::string(viewer->Model().rows.RowText(viewer->Model().topRow)); };
    wxMouseEvent wheel = Mouse(wxEVT_MOUSEWHEEL);
    // A negative rotation is toward the user, and 120 over a delta of 120 makes one notch.
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    wheel.SetShiftDown(true);
    viewer->ProcessWindowEvent(wheel);
    EXPECT_EQ(1, host.listActivations);
    // The shifted turn is used up by the change to the list and must not scroll the text as well.
    EXPECT_EQ("line 0", top());
    // Away from the user: nothing.
    wheel.m_wheelRotation = 120;
    viewer->ProcessWindowEvent(wheel);
    EXPECT_EQ(1, host.listActivations);
    // Without shift the text scrolls.
    wheel.SetShiftDown(false);
    wheel.m_wheelRotation = -120;
    viewer->ProcessWindowEvent(wheel);
    EXPECT_EQ(1, host.listActivations);
    EXPECT_EQ("line 3", top());
}

TEST_F(ArticleViewerTest, TheMiddleButtonRunsThePanesReadOnAction)
{
    Make(Lines(20));
    // Sends a whole click through the viewer's event handling, with or without a turn of the wheel
    // while the button is held.
    auto click = [this](bool turnWheel) {
        wxMouseEvent down = Mouse(wxEVT_MIDDLE_DOWN);
        viewer->ProcessWindowEvent(down);
        if (turnWheel) {
            wxMouseEvent wheel = Mouse(wxEVT_MOUSEWHEEL);
            wheel.m_wheelRotation = -120;
            wheel.m_wheelDelta = 120;
            viewer->ProcessWindowEvent(wheel);
        }
        wxMouseEvent up = Mouse(wxEVT_MIDDLE_UP);
        viewer->ProcessWindowEvent(up);
    };
    SetParamBool(PRM_Browser_EnableWheelButton, true);
    SetParamBool(PRM_Browser_WheelButtonPagesDown, false);
    click(true);
    EXPECT_TRUE(host.wheelButtons.empty());
    click(false);
    // The host is told the paging parameter's value, so the recorded false is an action that ran
    // and not a failure. The click before it, with the wheel turned, recorded nothing.
    EXPECT_EQ((std::vector<bool>{false}), host.wheelButtons);
    SetParamBool(PRM_Browser_WheelButtonPagesDown, true);
    hasWheel = false;
    // Without a wheel mouse the action runs on the press, so the turn that follows comes too late
    // to cancel it. The new entry is true because paging is now on.
    click(true);
    EXPECT_EQ((std::vector<bool>{false, true}), host.wheelButtons);
    SetParamBool(PRM_Browser_EnableWheelButton, false);
    click(false);
    hasWheel = true;
    click(false);
    // Neither kind of mouse adds an entry while the button is disabled, so the count stays at the
    // two from above.
    EXPECT_EQ(2u, host.wheelButtons.size());
}

TEST_F(ArticleViewerTest, KeysGoToThePaneFirstAndDoubleClicksAfterTheWord)
{
    Make(Lines(50));
    auto down = [this] {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_DOWN;
        viewer->HandleViewerKeyDown(key);
    };
    CaretToLine(0);
    host.takeKeys = true;
    down();
    // A key the host takes never reaches the text, so the caret stays. The host still records it,
    // which is why two keys are expected below.
    EXPECT_EQ(0, viewer->Model().caret);
    host.takeKeys = false;
    down();
    EXPECT_GT(viewer->Model().caret, 0);
    EXPECT_EQ((std::vector<int>{WXK_DOWN, WXK_DOWN}), host.keys);

    // A double click selects the word, then the pane acts; with DblClkOpensIndex the
    // pane acts alone.
    SetParamBool(PRM_Article_DblClkOpensIndex, false);
    CaretToLine(3);
    wxMouseEvent dbl = Mouse(wxEVT_LEFT_DCLICK);
    viewer->HandleLeftDouble(dbl);
    EXPECT_TRUE(viewer->HasSelection());
    EXPECT_EQ(1, host.doubleClicks);
    SetParamBool(PRM_Article_DblClkOpensIndex, true);
    // Placing the caret also clears the word selected by the first double click. Otherwise the
    // check for no selection would fail on what that click left behind.
    CaretToLine(4);
    viewer->HandleLeftDouble(dbl);
    EXPECT_FALSE(viewer->HasSelection());
    EXPECT_EQ(2, host.doubleClicks);
}

} // namespace articleviewertest
