/*
 * Tests the main window's status bar, from a single gauge drawn on a bitmap to the whole bar fed
 * by the frame, a document window and the task display. The fixture sets the progress style and
 * builds a frame, because the style decides which fields the bar has. Text then goes in through
 * the frame or the display and is read back from the gauges. Timed behaviour is driven by passing
 * a clock value to IdleUpdateAt, so no test waits. The view parameters are shared by the whole
 * program, so the fixture saves and restores them.
 */
#include "shell/frame/StatusBar.h"
#include "options/Colors.h"
#include "settings/Params.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "tasks/TaskStatusDisplay.h"
#include "tests/support/TestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"
#include "ui/lists/ListBrowser.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

namespace {

// The view parameters the bar reads, put back afterwards.
class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // Read before anything is changed, so that TearDown puts back the values found here even
        // though MakeBar overwrites the style.
        m_style = GetParamInt(PRM_View_ProgressStyle);
        m_help = GetParamBool(PRM_View_ShowStatusBarHelp);
        m_memory = GetParamBool(PRM_Debugging_ShowMemUsage);
        SetParamBool(PRM_View_ShowStatusBarHelp, true);
    }
    void TearDown() override
    {
        SetParamInt(PRM_View_ProgressStyle, m_style);
        SetParamBool(PRM_View_ShowStatusBarHelp, m_help);
        SetParamBool(PRM_Debugging_ShowMemUsage, m_memory);
        // Stays null in a test that never called MakeBar. The idle pass that follows lets
        // wxWidgets delete the destroyed windows before the next test.
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    // The style has to be stored before the frame is created, as the bar's fields are expected to
    // match it from the start. Each call destroys the frame of the call before, so a bar pointer
    // from an earlier call must not be used again.
    PelboStatusBar* MakeBar(int style)
    {
        SetParamInt(PRM_View_ProgressStyle, style);
        if (m_frame)
            m_frame->Destroy();
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 900, 300);
        return m_frame->GetPelboStatusBar();
    }

    PelboMainWinX* m_frame = nullptr;

private:
    int32_t m_style = 0;
    bool m_help = true, m_memory = false;
};

// A document window that reports counts.
class CountingWin : public NewsMDIChild {
public:
    // With -1 the window has no counts to report, and the bar's field stays empty.
    long current = -1, total = -1;
    MDIWinClass* GetMDIWinClass() const override { return nullptr; }
    void GetItemCounts(long& c, long& t) override
    {
        c = current;
        t = total;
    }
};

wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

} // namespace

TEST(TextGauge, PercentsAreHeldAndTheFieldTextsFollowTheStyle)
{
    // A gauge without an owner is enough here: its values can be set and read without a window.
    TextGauge gauge(nullptr, 0, TextGauge::ALIGN_LEFT, 8, 0, 0, nullptr);
    struct {
        // Values above 100 are held at 100 and those below zero become -1, which stays distinct
        // from an empty bar at 0.
        int in, stored;
    } percents[] = {{250, 100}, {-5, -1}, {0, 0}, {57, 57}, {100, 100}, {-1, -1}};
    for (auto c : percents) {
        gauge.SetText("kept");
        // Set anew for each row, because SetPercent is expected to take the highlight off while
        // leaving the text alone.
        gauge.SetHighlight(true);
        gauge.SetPercent(c.in);
        EXPECT_EQ(gauge.GetPercent(), c.stored) << c.in;
        EXPECT_FALSE(gauge.IsHighlighted());
        EXPECT_EQ(gauge.GetText(), "kept");
    }
    // The value is limited before the text is made, so 250 reads "100%". Zero and negative values
    // give no text. In the text-only style a value of 40 leaves the percent at 0, so that no bar
    // is drawn, yet -1 is kept as -1.
    struct {
        int style, value;
        const char* text;
        int percent;
    } texts[] = {
        {1, 40, "40%", 40},  // bar and text
        {2, 40, "40%", 0},   // text only
        {0, 40, "", 40},     // bar only
        {1, 250, "100%", 100},
        {1, 0, "", 0},
        {2, -1, "", -1},
    };
    for (auto c : texts) {
        gauge.SetPercentText(c.style, c.value);
        EXPECT_EQ(gauge.GetText(), c.text) << c.style << " " << c.value;
        EXPECT_EQ(gauge.GetPercent(), c.percent) << c.style << " " << c.value;
    }
    gauge.SetPercent(30);
    // Highlighting drops the 30 just set to 0. Together with the loop above this shows that a bar
    // and a highlight exclude each other: whichever is set last wins.
    gauge.SetHighlight(true);
    EXPECT_EQ(gauge.GetPercent(), 0);
    EXPECT_EQ(gauge.GetText(), "");
}

TEST(TextGauge, TheBarCoversItsShareOfTheFieldAndTheRestIsUnpainted)
{
    // The owner's colours: a bar colour and the text colours, on a white bitmap.
    wxBitmap canvas(200, 20);
    wxMemoryDC dc(canvas);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // At 50 percent the bar ends near x = 100 in a field 200 wide. The probes at 98 and 102 stay
    // just off that edge, so a border pixel more or less does not matter.
    TextGauge gauge(nullptr, 0, TextGauge::ALIGN_LEFT, 8, 0, 0, nullptr);
    gauge.Update("", 50, false);
    gauge.Draw(dc, wxRect(0, 0, 200, 20));
    // The bitmap must be released from the device context before its pixels are read.
    dc.SelectObject(wxNullBitmap);
    wxImage image = canvas.ConvertToImage();
    const wxColour bar = GetColor(14);
    EXPECT_EQ(PixelAt(image, 2, 10), bar);
    EXPECT_EQ(PixelAt(image, 98, 10), bar);
    EXPECT_EQ(PixelAt(image, 102, 10), *wxWHITE);
    EXPECT_EQ(PixelAt(image, 198, 10), *wxWHITE);
}

TEST_F(StatusBarTest, TheProgressStyleDecidesTheFields)
{
    // Styles 0 to 2 have a separate percent field, style 3 draws the bar inside the task field,
    // and style 4 shows no progress at all. Where the task field has no bar, its percent reads -1
    // rather than 60.
    struct {
        int style;
        bool percentField;
        bool barInTaskField;
    } cases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, false, true}, {4, false, false}};
    for (auto c : cases) {
        PelboStatusBar* bar = MakeBar(c.style);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->GetPercentGauge() != nullptr, c.percentField) << c.style;
        // Task, [percent], online, counts, connection A, connection B, the two key
        // indicators, update alert.
        EXPECT_EQ(bar->GetGaugeCount(), c.percentField ? 9 : 8) << c.style;
        // The toolkit's own field count has to agree with the number of gauges.
        EXPECT_EQ(bar->GetFieldsCount(), bar->GetGaugeCount());
        bar->SetTaskText("Reading", 60, false);
        EXPECT_EQ(bar->GetTaskGauge()->GetText(), "Reading");
        EXPECT_EQ(bar->GetTaskGauge()->GetPercent(), c.barInTaskField ? 60 : -1) << c.style;
        if (c.percentField) {
            EXPECT_EQ(bar->GetPercentGauge()->GetText(), c.style == 0 ? "" : "60%") << c.style;
        }
    }
    // Takes effect on the next bar built, which then has the nine fields of style 1 and a memory
    // field as the tenth. That field is filled by the idle update.
    SetParamBool(PRM_Debugging_ShowMemUsage, true);
    PelboStatusBar* bar = MakeBar(1);
    ASSERT_TRUE(bar->GetMemoryGauge());
    EXPECT_EQ(bar->GetGaugeCount(), 10);
    bar->IdleUpdateAt(0);
    EXPECT_NE(bar->GetMemoryGauge()->GetText().find(" / "), std::string::npos);
}

TEST_F(StatusBarTest, AHintLastsFiveSecondsOrUntilACommand)
{
    PelboStatusBar* bar = MakeBar(1);
    m_frame->SetStatusText("Opens the folder");
    ASSERT_TRUE(bar->HasHint());
    EXPECT_EQ(bar->GetHint(), "Opens the folder");
    // Measuring from the bar's own start time makes the limit exact: at 4999 milliseconds the hint
    // is still there, at 5000 it has gone.
    uint32_t start = bar->GetHintStart();
    bar->IdleUpdateAt(start + 4999);
    EXPECT_TRUE(bar->HasHint());
    bar->IdleUpdateAt(start + 5000);
    EXPECT_FALSE(bar->HasHint());
    m_frame->SetStatusText("Again");
    ASSERT_TRUE(bar->HasHint());
    m_frame->ClearStatusHint();  // what a menu command does
    EXPECT_FALSE(bar->HasHint());
    // An empty text is no hint; switched off, menu help does not show.
    m_frame->SetStatusText("");
    EXPECT_FALSE(bar->HasHint());
    SetParamBool(PRM_View_ShowStatusBarHelp, false);
    m_frame->SetStatusText("Hidden");
    EXPECT_FALSE(bar->HasHint());
}

// What a command says of itself (why it did nothing) stays past the hint's time, under
// the menu help that comes and goes, whatever the help switch says, until the next
// command or a moved selection.
TEST_F(StatusBarTest, ANoteLastsUntilTheNextCommandOrSelection)
{
    for (bool help : {true, false}) {
        SCOPED_TRACE(help ? "with menu help" : "without menu help");
        SetParamBool(PRM_View_ShowStatusBarHelp, help);
        PelboStatusBar* bar = MakeBar(1);
        // What the user would read: the hint or note when there is one, otherwise the task text
        // beneath it. A null result means that nothing covers the task field.
        auto shown = [&] {
            const std::string* text = bar->GetShownHint();
            return text ? *text : bar->GetTaskGauge()->GetText();
        };
        bar->SetTaskText("Idle", 0, false);
        ShowStatusLine(m_frame, "No message is marked.");
        EXPECT_EQ(shown(), "No message is marked.");
        // The text held by the toolkit's status bar has to follow the note as well, not just the
        // drawn gauge.
        EXPECT_EQ(WxToAnsi(m_frame->GetStatusBar()->GetStatusText()), "No message is marked.");
        // A minute is far past the five seconds after which an ordinary hint ends.
        bar->IdleUpdateAt(bar->GetHintStart() + 60000);
        EXPECT_EQ(shown(), "No message is marked.");
        // A menu's help passes over it and leaves it.
        m_frame->SetStatusText("Opens the folder");
        EXPECT_EQ(shown(), help ? "Opens the folder" : "No message is marked.");
        m_frame->SetStatusText("");
        EXPECT_EQ(shown(), "No message is marked.");
        // The toolkit puts the note back as a status text when the help goes; that
        // hint growing old leaves the note.
        m_frame->SetStatusText("Opens the folder");
        m_frame->SetStatusText("No message is marked.");
        bar->IdleUpdateAt(bar->GetHintStart() + 6000);
        EXPECT_EQ(shown(), "No message is marked.");
        EXPECT_EQ(bar->GetNote(), "No message is marked.");
        m_frame->ClearStatusHint(); // a command chosen
        EXPECT_EQ(shown(), "Idle");
        EXPECT_EQ(WxToAnsi(m_frame->GetStatusBar()->GetStatusText()), "");
        ShowStatusLine(m_frame, "Nothing to paste.");
        EXPECT_EQ(shown(), "Nothing to paste.");
        EndStatusLine(); // a selection moved
        EXPECT_EQ(shown(), "Idle");
        EXPECT_EQ(bar->GetNote(), "");
    }
}

// A command chosen from a menu or the toolbar, or given by a key, ends the hint; a
// list's focus notice and the program's posted commands, which a command's own dialog
// sets off, leave what that command said.
TEST_F(StatusBarTest, OnlyAChosenCommandEndsTheHint)
{
    wxMenu menu;
    // A plain frame is enough, since only the kinds of the event sources matter. The tool bar and
    // the list are its children and are deleted with it, while the menu belongs to this function.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "hint");
    auto* tools = new wxToolBar(frame, wxID_ANY);
    auto* list = new wxWindow(frame, wxID_ANY);
    // The source and the key flag are judged together with the id. CM_EXIT without a source ends
    // the hint only if it came from a key; the focus notice never ends it here, not even with the
    // key flag set.
    struct Case {
        const char* what;
        int id;
        wxObject* source;
        bool fromKey;
        bool ends;
    } cases[] = {
        {"a menu item", CM_EXIT, &menu, false, true},
        {"a tool", CM_EXIT, tools, false, true},
        {"a key table's command", CM_EXIT, nullptr, true, true},
        {"a list's focus notice", ID_LIST_FOCUS_CHANGED, list, false, false},
        {"a list's focus notice after Tab", ID_LIST_FOCUS_CHANGED, list, true, false},
        {"a posted command", CM_EXIT, nullptr, false, false},
    };
    for (const Case& c : cases) {
        wxCommandEvent command(wxEVT_MENU, c.id);
        command.SetEventObject(c.source);
        EXPECT_EQ(CommandEndsHint(command, c.fromKey), c.ends) << c.what;
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

TEST_F(StatusBarTest, TheTaskStatusDisplayShowsAndHidesTheFirstTask)
{
    PelboStatusBar* bar = MakeBar(1);
    TaskStatusDisplay display;
    display.SetStatusBar(bar);
    // The updates below carry the same id, 7, and so reach the bar.
    display.SetFirstTask(7);
    display.SetStatusText(7, "Retrieving headers", 25);
    EXPECT_EQ(bar->GetTaskGauge()->GetText(), "Retrieving headers");
    EXPECT_EQ(bar->GetPercentGauge()->GetText(), "25%");
    display.SetProgress(7, 80);
    EXPECT_EQ(bar->GetPercentGauge()->GetText(), "80%");
    // The entry has no text of its own; the ended flag alone is what empties both fields.
    TaskLogEntry ended;
    ended.taskId = 7;
    ended.flags = TLF_ENDED;
    display.OnLogLine(ended);
    EXPECT_EQ(bar->GetTaskGauge()->GetText(), "");
    EXPECT_EQ(bar->GetPercentGauge()->GetText(), "");
    // Both 0 and -1 are accepted, as neither draws a bar.
    EXPECT_LE(bar->GetPercentGauge()->GetPercent(), 0);
    // A highlighted line shows in the error colour's flag.
    display.SetFirstTask(8);
    TaskLogEntry line;
    line.taskId = 8;
    line.flags = TLF_HIGHLIGHT;
    line.text = "Server refused";
    display.OnLogLine(line);
    EXPECT_EQ(bar->GetTaskGauge()->GetText(), "Server refused");
    EXPECT_TRUE(bar->GetTaskGauge()->IsHighlighted());
}

TEST_F(StatusBarTest, CountsOnlineTextConnectionsAndTheUpdateMark)
{
    PelboStatusBar* bar = MakeBar(1);
    bar->IdleUpdateAt(0);
    EXPECT_EQ(bar->GetCountsGauge()->GetText(), "");
    // The bar asks this window for its counts at each idle update, so a changed number shows only
    // after the next IdleUpdateAt call.
    auto* window = new CountingWin();
    ASSERT_TRUE(window->Create(0, 0, nullptr, nullptr, nullptr, false, wxDefaultPosition, wxDefaultSize));
    window->current = 12;
    window->total = 500000;
    bar->IdleUpdateAt(0);
    EXPECT_EQ(bar->GetCountsGauge()->GetText(), "12 / 500000");
    window->total = -1;
    bar->IdleUpdateAt(0);
    EXPECT_EQ(bar->GetCountsGauge()->GetText(), "");

    m_frame->SetOnlineText("Online, 2 tasks");
    m_frame->SetOnlineFlag(true);
    EXPECT_EQ(bar->GetOnlineGauge()->GetText(), "Online, 2 tasks");
    EXPECT_TRUE(bar->GetOnlineGauge()->IsHighlighted());
    // The first argument picks the connection and the second its state: false is field 4, true is
    // field 5.
    m_frame->SetConnectionState(false, true);
    m_frame->SetConnectionState(true, true);
    // These indexes hold only because style 1 has a percent field at index 1. In styles 3 and 4
    // the connection fields would each sit one place lower.
    EXPECT_EQ(bar->GetGauge(4)->GetText(), Resources::GetString(11099));
    EXPECT_EQ(bar->GetGauge(5)->GetText(), Resources::GetString(11100));
    m_frame->SetConnectionState(false, false);
    EXPECT_EQ(bar->GetGauge(4)->GetText(), "");
    m_frame->SetUpdateAlert(true);
    EXPECT_TRUE(bar->GetUpdateGauge()->IsOn());
    // The key indicators: 0 scroll lock, any other value overwrite.
    m_frame->SetIndicator(0, true);
    // An arbitrary value other than 0, to show that it lands in the second indicator.
    m_frame->SetIndicator(7, true);
    EXPECT_EQ(bar->GetIndicatorGauge(0)->GetText(), Resources::GetString(13864));
    EXPECT_EQ(bar->GetIndicatorGauge(1)->GetText(), Resources::GetString(13868));
    EXPECT_FALSE(bar->GetIndicatorGauge(0)->GetText().empty());
    // Switching one indicator off must leave the other as it was.
    m_frame->SetIndicator(0, false);
    EXPECT_EQ(bar->GetIndicatorGauge(0)->GetText(), "");
    EXPECT_EQ(bar->GetIndicatorGauge(1)->GetText(), Resources::GetString(13868));
    EXPECT_EQ(bar->GetUpdateGauge()->GetLabel(), Resources::GetString(12527));
    EXPECT_TRUE(bar->GetUpdateGauge()->GetSpeedMenu());
    EXPECT_TRUE(bar->GetTaskGauge()->GetSpeedMenu());
    EXPECT_EQ(bar->GetTaskGauge()->GetCommand(), CM_WINDOWTASKMON);

    // A sticky task text goes with the normal icon.
    m_frame->SetTaskText("3 new messages", 0, true);
    m_frame->ShowNewMailIcon();
    EXPECT_EQ(bar->GetTaskGauge()->GetText(), "3 new messages");
    m_frame->ShowNormalIcon();
    EXPECT_EQ(bar->GetTaskGauge()->GetText(), "");
    // Destroyed together with an idle pass, so the window is gone before TearDown destroys the
    // frame.
    window->Destroy();
    wxTheApp->ProcessIdle();
}

// A new font replaces the bar object, so everything shown has to be carried over: the task text
// with its percent and sticky mark, the update mark and the indicators.
TEST_F(StatusBarTest, ANewStatusBarFontRebuildsTheBarWithItsFields)
{
    PelboStatusBar* bar = MakeBar(1);
    bar->SetTaskText("Kept across", 40, true);
    m_frame->SetUpdateAlert(true);
    m_frame->SetIndicator(1, true);
    ParamsChangedEvent event;
    event.SetChanged(PRM_View_StatusBarFont);
    // Handled before the call returns, so the new bar can be fetched right away.
    m_frame->ProcessWindowEvent(event);
    // The old pointer may no longer be used to reach a bar; from here on it serves only for
    // comparing addresses.
    PelboStatusBar* rebuilt = m_frame->GetPelboStatusBar();
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, bar);
    EXPECT_EQ(rebuilt->GetTaskGauge()->GetText(), "Kept across");
    EXPECT_EQ(rebuilt->GetPercentGauge()->GetText(), "40%");
    EXPECT_TRUE(rebuilt->GetUpdateGauge()->IsOn());
    EXPECT_EQ(rebuilt->GetIndicatorGauge(1)->GetText(), Resources::GetString(13868));
    rebuilt->ClearTaskText();  // sticky: cleared
    EXPECT_EQ(rebuilt->GetTaskGauge()->GetText(), "");
}
