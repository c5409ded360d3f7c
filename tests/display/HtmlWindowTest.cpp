// The program's HTML window under Xvfb: fonts from the message locale, followed links,
// tab stops.
#include "display/html/FHtmlWindow.h"

#include "base/Format.h"
#include "settings/ParamsStatics.h"
#include "shell/app/SingleInstance.h"
#include "tests/support/ShippedLocales.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/statusbr.h>

#include <string>
#include <vector>

namespace {

// Stored as the UID of the test locale by SetLocaleFonts() and passed with each page, which is how
// a page comes to use that locale's fonts.
constexpr uint32_t kLocaleId = 301;

// Counts the pages set, so that a reset of the fonts (an empty page first) shows.
class CountingHtmlWindow : public FHtmlWindow {
public:
    // SetPage is virtual, so the pages that FHtmlWindow sets from within SetPageWithLocale() are
    // recorded here too, in the order they are set.
    bool SetPage(const wxString& source) override
    {
        pages.push_back(source);
        return FHtmlWindow::SetPage(source);
    }
    std::vector<wxString> pages;
};

// Every cell of the page in document order.
void CollectCells(const wxHtmlCell* cell, std::vector<const wxHtmlCell*>& out)
{
    for (; cell; cell = cell->GetNext()) {
        out.push_back(cell);
        CollectCells(cell->GetFirstChild(), out);
    }
}

// The window owns the cells and replaces them with its next page, so a list must be fetched again
// after each page that is set.
std::vector<const wxHtmlCell*> Cells(wxHtmlWindow* window)
{
    std::vector<const wxHtmlCell*> cells;
    CollectCells(window->GetInternalRepresentation(), cells);
    return cells;
}

template <class T>
std::vector<const T*> CellsOf(wxHtmlWindow* window)
{
    std::vector<const T*> found;
    for (const wxHtmlCell* cell : Cells(window)) {
        if (auto* typed = dynamic_cast<const T*>(cell))
            found.push_back(typed);
    }
    return found;
}

// The word cell that holds the text.
const wxHtmlCell* WordCell(wxHtmlWindow* window, const wxString& word)
{
    // The text must match the whole cell, and the first match in document order wins. Tab cells
    // are passed over. Without a match the result is null, which callers check before they use the
    // cell.
    for (const wxHtmlCell* cell : Cells(window)) {
        if (dynamic_cast<const wxHtmlWordCell*>(cell) && !dynamic_cast<const TabCell*>(cell) &&
            cell->ConvertToText(nullptr) == word)
            return cell;
    }
    return nullptr;
}

// Gives each test a window whose pages take their fonts from one stored locale. The settings, the
// font manager, the URL opener and the tab width are shared by the whole process, so TearDown()
// puts them back for the next test.
class HtmlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        // The number after the face name is the size in tenths of a point: 120 comes out as a
        // normal size of 12.
        SetLocaleFonts("Sans, 120, 0,0, 0,0,0, 1", "Monospace, 100, 0,0, 0,0,0, 1");
        frame = new wxFrame(nullptr, wxID_ANY, "html", wxDefaultPosition, wxSize(500, 300));
        frame->CreateStatusBar();
        window = new CountingHtmlWindow;
        window->Create(frame, wxID_ANY);
        frame->Show();
        // The pump runs before the list is cleared, so pages set while the window is being shown
        // do not count in a test.
        uitest::Pump(20);
        window->pages.clear();  // creating the window sets an empty page of its own
    }
    void TearDown() override
    {
        // The window goes first, and the pump completes its delayed deletion before the settings
        // it draws on are cleared. The font manager is reset last, once the locale has left the
        // settings, or it would keep the test fonts.
        frame->Destroy();
        uitest::Pump(20);
        SetUrlOpener(nullptr);
        SetHtmlTabWidth(8);
        GetParamsStatics().Ini().ClearSection("Language1");
        ResetFontMgrForTest();
    }

    // One stored locale with these two fonts, loaded afresh.
    static void SetLocaleFonts(const std::string& proportional, const std::string& fixed)
    {
        IniFile& ini = GetParamsStatics().Ini();
        ini.SetValue("Language1", "Name", "Test", false);
        ini.SetValue("Language1", "UID", std::to_string(kLocaleId), false);
        ini.SetValue("Language1", "Charset", "1252", false);
        ini.SetValue("Language1", "Variable", proportional, false);
        ini.SetValue("Language1", "Fixed", fixed, false);
        // The manager has to be dropped after the values are written: the call to TheFontMgr()
        // then builds it from the new ones.
        ResetFontMgrForTest();
        TheFontMgr();
    }

    // The link keeps just a pointer to the event, which is enough because the click is handled
    // before this returns. A null event stands for the keyboard.
    void Click(const wxString& href, const wxMouseEvent* event)
    {
        wxHtmlLinkInfo link(href);
        link.SetEvent(event);
        window->OnLinkClicked(link);
    }

    testsupport::ShippedLocales locales;
    wxFrame* frame = nullptr;
    CountingHtmlWindow* window = nullptr;
};

TEST_F(HtmlWindowTest, FontSizesFollowTheLocaleFontAndTheMode)
{
    // The expected sizes fit the factors 0.7, 0.8, 1, 1.2, 1.6, 2.2 and 3, rounded to whole
    // points. For 120 tenths, 12 points give 8.4, 9.6, 12, 14.4, 19.2, 26.4 and 36, hence 8, 10,
    // 12, 14, 19, 26 and 36. Mode 1 differs in the second size alone, which is raised to the
    // third.
    struct Case {
        int tenths, mode;
        std::array<int, 7> sizes;
    } cases[] = {
        {120, 0, {8, 10, 12, 14, 19, 26, 36}},
        {120, 1, {8, 12, 12, 14, 19, 26, 36}},
        {100, 0, {7, 8, 10, 12, 16, 22, 30}},
        {100, 1, {7, 10, 10, 12, 16, 22, 30}},
        // Halves round away from zero: 9.5 -> 10, 28.5 -> 29.
        {95, 0, {7, 8, 10, 11, 15, 21, 29}},
        // A font without a size counts as 10 points.
        {0, 0, {7, 8, 10, 12, 16, 22, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FHtmlWindow::ComputeFontSizes(c.tenths, c.mode), c.sizes) << c.tenths << " mode " << c.mode;

    window->SetPageWithLocale("<p>text</p>", kLocaleId, FHtmlWindow::kFontModeNormal);
    EXPECT_EQ(window->GetFontSizes(), (std::array<int, 7>{8, 10, 12, 14, 19, 26, 36}));
    EXPECT_EQ(window->GetPageLocale(), kLocaleId);

    // What the parser lays out: in mode 1, size-2 text is as tall as normal text.
    const wxString page = "<font size=2>Small</font><br><font size=3>Normal</font>";
    window->SetPageWithLocale(page, kLocaleId, FHtmlWindow::kFontModeNormal);
    ASSERT_TRUE(WordCell(window, "Small") && WordCell(window, "Normal"));
    EXPECT_LT(WordCell(window, "Small")->GetHeight(), WordCell(window, "Normal")->GetHeight());
    window->SetPageWithLocale(page, kLocaleId, FHtmlWindow::kFontModeSmallFonts);
    // HTML sizes count from 1 and the array from 0, so size 2 is entry 1.
    EXPECT_EQ(window->GetFontSizes()[1], 12);
    EXPECT_EQ(WordCell(window, "Small")->GetHeight(), WordCell(window, "Normal")->GetHeight());
}

TEST_F(HtmlWindowTest, FontsAreResetOnlyWhenTheModeOrAFontChanges)
{
    // The first page applies the fonts: an empty page goes first.
    window->SetPageWithLocale("<p>one</p>", kLocaleId, 0);
    EXPECT_EQ(window->pages, (std::vector<wxString>{"", "<p>one</p>"}));

    window->pages.clear();
    // Locale, mode and fonts are as before, so no empty page goes ahead of either text, whether
    // the text is repeated or new.
    window->SetPageWithLocale("<p>one</p>", kLocaleId, 0);
    window->SetPageWithLocale("<p>two</p>", kLocaleId, 0);
    EXPECT_EQ(window->pages, (std::vector<wxString>{"<p>one</p>", "<p>two</p>"}));

    window->pages.clear();
    // The text is the one already shown, so the empty page can come from nothing but the new mode.
    window->SetPageWithLocale("<p>two</p>", kLocaleId, FHtmlWindow::kFontModeSmallFonts);
    EXPECT_EQ(window->pages, (std::vector<wxString>{"", "<p>two</p>"}));
    EXPECT_EQ(window->GetFontMode(), FHtmlWindow::kFontModeSmallFonts);

    // A changed fixed font alone resets them as well.
    SetLocaleFonts("Sans, 120, 0,0, 0,0,0, 1", "Monospace, 140, 0,0, 0,0,0, 1");
    window->pages.clear();
    window->SetPageWithLocale("<p>two</p>", kLocaleId, FHtmlWindow::kFontModeSmallFonts);
    EXPECT_EQ(window->pages, (std::vector<wxString>{"", "<p>two</p>"}));
}

TEST_F(HtmlWindowTest, RefreshFontsTakesChangedSettings)
{
    window->RefreshFonts();  // no page yet: nothing to refresh
    // Entry 2 is the normal size, and 0 shows that no fonts have been applied yet.
    EXPECT_EQ(window->GetFontSizes()[2], 0);

    window->SetPageWithLocale("<p>x</p>", kLocaleId, 0);
    EXPECT_EQ(window->GetFontSizes()[2], 12);
    SetLocaleFonts("Sans, 200, 0,0, 0,0,0, 1", "Monospace, 100, 0,0, 0,0,0, 1");
    window->RefreshFonts();
    EXPECT_EQ(window->GetFontSizes(), (std::array<int, 7>{14, 16, 20, 24, 32, 44, 60}));
    // The page stays; only a new page is laid out with the new fonts.
    EXPECT_EQ(window->pages.size(), 2u);
}

TEST_F(HtmlWindowTest, OnlyLeftReleasesDoubleClicksAndTheKeyboardFollowLinks)
{
    std::vector<std::string> opened;
    // The opener refers to a local vector, so it must not outlive the test body by more than
    // TearDown(), which sets it to null.
    SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    window->SetPageWithLocale("<a href=\"http://example.org/a\">link</a>", kLocaleId, 0);

    struct Case {
        wxEventType type;  // 0: no mouse event (the keyboard)
        bool follows;
    } cases[] = {
        {wxEVT_RIGHT_UP, false}, {wxEVT_RIGHT_DOWN, false}, {wxEVT_LEFT_DOWN, false},
        {wxEVT_MIDDLE_UP, false}, {wxEVT_RIGHT_DCLICK, false}, {wxEVT_LEFT_UP, true},
        {wxEVT_LEFT_DCLICK, true}, {0, true},
    };
    for (const Case& c : cases) {
        opened.clear();
        // For type 0 the event is built but not passed on; Click() gets a null pointer instead.
        wxMouseEvent event(c.type ? c.type : wxEVT_NULL);
        Click("http://example.org/a", c.type ? &event : nullptr);
        EXPECT_EQ(opened.size(), c.follows ? 1u : 0u) << c.type;
        if (!opened.empty()) {
            EXPECT_EQ(opened[0], "http://example.org/a");
        }
    }
}

TEST_F(HtmlWindowTest, WithoutAUrlManagerTheStatusBarSaysSo)
{
    window->SetPageWithLocale("<p>x</p>", kLocaleId, 0);
    // No opener is set in this test, so the link has nowhere to go and its address appears in the
    // status bar. This relies on TearDown() having cleared the opener of earlier tests.
    Click("https://example.org/page", nullptr);
    const std::string status = std::string(frame->GetStatusBar()->GetStatusText(0).utf8_str());
    EXPECT_NE(status.find("https://example.org/page"), std::string::npos) << status;
    EXPECT_NE(status.find("not available"), std::string::npos) << status;
    // The text takes the link as its one argument.
    EXPECT_EQ(FormatConversions(Resources::GetString(20861)), "s");
}

TEST_F(HtmlWindowTest, AnAnchorLinkScrollsWithinThePage)
{
    std::vector<std::string> opened;
    SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    wxString page;
    // The 200 lines put the anchor well below the first view, so reaching it needs a scroll; the
    // lines after it leave room to scroll further.
    for (int i = 0; i < 200; ++i)
        page += wxString::Format("line %d<br>", i);
    page += "<a name=\"far\"></a>far away<br>";
    for (int i = 0; i < 50; ++i)
        page += "more<br>";
    window->SetPageWithLocale(page, kLocaleId, 0);
    EXPECT_EQ(window->GetViewStart().y, 0);

    // An anchor the page lacks (common in mail) neither scrolls nor raises a warning.
    int warnings = 0;
    struct CountingLog : wxLog {
        int* count;
        explicit CountingLog(int* c) : count(c) {}
        void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
        {
            // In wxLog a lower level is more severe, so this counts errors as well as warnings.
            if (level <= wxLOG_Warning)
                ++*count;
        }
    };
    wxLog* previous = wxLog::SetActiveTarget(new CountingLog(&warnings));
    Click("#nowhere", nullptr);
    // SetActiveTarget() hands back the target it replaces without deleting it. Here that is the
    // counting log, which is deleted while the previous one takes over again.
    delete wxLog::SetActiveTarget(previous);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(window->GetViewStart().y, 0);

    // The anchor exists this time, so the unmoved view shows that the rule for mouse events covers
    // links within the page too.
    wxMouseEvent right(wxEVT_RIGHT_UP);
    Click("#far", &right);
    EXPECT_EQ(window->GetViewStart().y, 0);
    Click("#far", nullptr);
    EXPECT_GT(window->GetViewStart().y, 0);
    EXPECT_TRUE(opened.empty());
}

TEST_F(HtmlWindowTest, TabCellsReachTheNextMultipleOfTheTabWidth)
{
    wxClientDC dc(window);
    // The width is what is left to the next stop. With stops every 32 pixels, x = 10 leaves 22 and
    // x = 63 leaves 1, while x = 32 already stands on a stop and takes a full 32. A tab of 0
    // pixels has no width.
    struct Case {
        int tabPixels, x, width;
    } cases[] = {
        {32, 0, 32}, {32, 10, 22}, {32, 32, 32}, {32, 63, 1}, {32, 64, 32}, {0, 10, 0},
    };
    for (const Case& c : cases) {
        TabCell cell(dc, c.tabPixels);
        // The width depends on x, so the cell must be placed before its width is read.
        cell.SetPos(c.x, 5);
        EXPECT_EQ(cell.GetWidth(), c.width) << c.tabPixels << " at " << c.x;
        EXPECT_EQ(cell.GetPosX(), c.x);
        EXPECT_EQ(cell.GetPosY(), 5);
    }
}

TEST_F(HtmlWindowTest, TabsOfAPageLineUpAndCopyAsTabs)
{
    SetHtmlTabWidth(4);
    // -1 means that no page has measured the tab since the width was set.
    EXPECT_EQ(GetHtmlTabPixels(), -1);
    window->SetPageWithLocale("a<t>b<br>abcdefg<t>c<br><t>d", kLocaleId, 0);
    const int tab = GetHtmlTabPixels();
    ASSERT_GT(tab, 0);
    EXPECT_EQ(tab % 4, 0);  // four average characters of the page's font

    const auto tabs = CellsOf<TabCell>(window);
    ASSERT_EQ(tabs.size(), 3u);
    for (const TabCell* cell : tabs)
        EXPECT_EQ(cell->GetTabPixels(), tab);
    // The text after each tab starts on a tab stop of its paragraph.
    for (const char* word : {"b", "c", "d"}) {
        const wxHtmlCell* cell = WordCell(window, word);
        ASSERT_TRUE(cell) << word;
        // The remainder tests for some stop, not a particular one, as the longer text before c may
        // pass the first stop.
        EXPECT_EQ(cell->GetPosX() % tab, 0) << word << " at " << cell->GetPosX();
        EXPECT_GT(cell->GetPosX(), 0) << word;
    }

    window->SelectAll();
    EXPECT_EQ(window->SelectionToText(), "a\tb\nabcdefg\tc\n\td");

    // A new page width drops the cached pixels.
    SetHtmlTabWidth(8);
    EXPECT_EQ(GetHtmlTabPixels(), -1);
    window->SetPageWithLocale("<p>a<t>b</p>", kLocaleId, 0);
    // Eight characters in place of four, in the same font, make the tab exactly twice as wide.
    EXPECT_EQ(GetHtmlTabPixels(), 2 * tab);
}

} // namespace
