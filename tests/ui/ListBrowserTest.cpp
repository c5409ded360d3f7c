// The virtual list: the model's row numbering across changes, geometry and scrolling
// of a million-row model with the rows each change repaints, the selection rule, the
// keys in both scroll-lock modes, type-ahead, drag-select with auto-scroll, the
// right button's temporary selection and the wheel; the kept pixels of drawn rows that a
// scroll copies instead of drawing them again.
#include "settings/Params.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"
#include "ui/lists/ListBrowser.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

namespace {

class TestModel : public ListIterator {
public:
    explicit TestModel(int rows) : count(rows) {}
    int CountRows() override { return count; }
    bool OnRowAction(int action, int modifier, int row, const wxPoint&) override
    {
        actions.push_back({action, modifier, row});
        selectionAtAction.push_back(selection.Count() == 1 && selection.Test(row));
        return consumeActions;
    }
    int FindRowByPrefix(const std::string& typed) override
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].compare(0, typed.size(), typed) == 0)
                return int(i);
        return -1;
    }
    void OnCurrentChanged() override { ++currentNotices; }
    void OnScrolled() override { ++scrollNotices; }

    struct Action {
        int code, modifier, row;
    };
    int count;
    std::vector<std::string> names;
    std::vector<Action> actions;
    std::vector<bool> selectionAtAction;
    bool consumeActions = false;
    int currentNotices = 0;
    int scrollNotices = 0;
};

const uint32_t kListColourIds[] = {1, 2, 3, 4};

// Rows 10 pixels high (or what the test asks), and a record of every row painted.
class TestPainter : public ListPainter {
public:
    explicit TestPainter(int height = 10) : ListPainter(kListColourIds, 4), rowHeight(height) {}
    void AdjustRowSize(wxDC&, ListRowSize& size, int, int) override { size.height = rowHeight; }
    void PaintRow(wxDC& dc, int row, bool isCurrent, bool isSelected, bool isDropTarget,
                  bool dropAfterLast, bool active, const wxRect& rect,
                  const wxRect& box) override
    {
        painted.insert(row);
        ListPainter::PaintRow(dc, row, isCurrent, isSelected, isDropTarget, dropAfterLast,
                              active, rect, box);
    }
    // A row's text: its label where the test gave one.
    void PaintContents(wxDC& dc, int row, bool isCurrent, bool isSelected, bool active,
                       const wxRect& rect, const wxRect& box) override
    {
        auto label = labels.find(row);
        if (label == labels.end()) {
            ListPainter::PaintContents(dc, row, isCurrent, isSelected, active, rect, box);
            return;
        }
        dc.SetTextForeground(GetColour(isSelected && active ? 3 : 2));
        dc.SetFont(GetNormalFont());
        dc.DrawText(label->second, rect.GetTopLeft());
    }
    int rowHeight;
    std::set<int> painted;
    std::map<int, wxString> labels;
};

std::set<int> Rows(int first, int last)
{
    std::set<int> rows;
    for (int r = first; r <= last; ++r)
        rows.insert(r);
    return rows;
}

std::set<int> Selected(ListIterator& it)
{
    std::set<int> rows;
    BitSetIterator bits(it.selection);
    for (int r = bits.Next(); r != BitSetIterator::End; r = bits.Next())
        rows.insert(r);
    return rows;
}

// The list's own repaint requests, as rows (GTK 3 may repaint more than it is asked).
class RecordingList : public ListBrowser {
public:
    using ListBrowser::ListBrowser;
    void Refresh(bool erase = true, const wxRect* rect = nullptr) override
    {
        int top = GetTopRow();
        if (!rect) {
            for (int i = 0; i < GetVisibleRows(); ++i)
                requested.insert(top + i);
        } else {
            int h = GetRowHeight();
            for (int y = rect->y; y < rect->GetBottom() + 1; y += h)
                requested.insert(top + y / h);
        }
        ListBrowser::Refresh(erase, rect);
    }
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override
    {
        // The pixels move; the rows that scroll in are exposed.
        int h = GetRowHeight();
        int n = std::abs(dy) / h;
        int top = GetTopRow();
        for (int i = 0; i < n; ++i)
            requested.insert(dy < 0 ? top + GetVisibleRows() - 1 - i : top + i);
        ++scrolls;
        ListBrowser::ScrollWindow(dx, dy, rect);
    }
    std::set<int> requested;
    int scrolls = 0;
};

// What the window shows on the screen.
wxImage Shown(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxClientDC screen(window);
        wxMemoryDC copy(bitmap);
        copy.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    }
    return bitmap.ConvertToImage();
}

// The rows (offsets from the top, rowHeight pixels each) in which two pictures of a list
// differ. The right edge is left out: GTK draws its overlay scroll bar there, fading.
std::set<int> DifferentRows(const wxImage& a, const wxImage& b, int rowHeight)
{
    constexpr int kOverlayBar = 10;
    std::set<int> rows;
    if (a.GetSize() != b.GetSize())
        return {-1};
    const unsigned char* pa = a.GetData();
    const unsigned char* pb = b.GetData();
    const int stride = a.GetWidth() * 3;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < (a.GetWidth() - kOverlayBar) * 3; ++x)
            if (pa[y * stride + x] != pb[y * stride + x]) {
                rows.insert(y / rowHeight);
                break;
            }
    return rows;
}

template <typename Pred>
bool WaitFor(Pred pred, int ms = 3000)
{
    wxMilliClock_t end = wxGetLocalTimeMillis() + ms;
    while (!pred()) {
        if (wxGetLocalTimeMillis() > end)
            return false;
        uitest::Pump(10);
    }
    return true;
}

// A frame holding one list whose client area is 205 pixels high: 20 whole rows of 10
// pixels and a partial 21st.
class ListBrowserTest : public ::testing::Test {
protected:
    void Open(int rows, bool dragSource = false, bool typeAhead = false,
              bool spaceAction = false, int rowHeight = 10)
    {
        model = std::make_unique<TestModel>(rows);
        painter = std::make_unique<TestPainter>(rowHeight);
        frame = new wxFrame(nullptr, wxID_ANY, "list");
        panel = new wxPanel(frame);
        list = new RecordingList(panel, wxBORDER_NONE, model.get(), painter.get(), dragSource,
                               false, typeAhead, spaceAction);
        frame->SetClientSize(300, 205);
        panel->SetSize(frame->GetClientSize());
        frame->Show();
        uitest::Pump();
        list->SetClientSize(280, 205);
        list->UpdateRowMetrics();
        ASSERT_TRUE(WaitFor([&] { return list->GetPageRows() == 205 / std::max(1, rowHeight); }));
        list->SetFocus();
        WaitFor([&] { return wxWindow::FindFocus() == list; }, 1000);
        uitest::Pump();
        painter->painted.clear();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        uitest::Pump(20);
        ListBrowser::SetAutoScrollInterval(31);
        SetParamBool(PRM_Browser_ScrollLock, false);
    }
    // The rows the change asked to repaint (or exposed by moving pixels).
    std::set<int> PaintedBy(const std::function<void()>& change)
    {
        list->requested.clear();
        change();
        return list->requested;
    }
    void Key(int key, int modifiers = wxMOD_NONE) { list->HandleKey(key, modifiers); }
    wxPoint RowPoint(int row) const
    {
        return wxPoint(20, (row - model->top) * 10 + 5);
    }

    std::unique_ptr<TestModel> model;
    std::unique_ptr<TestPainter> painter;
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    RecordingList* list = nullptr;
};

} // namespace

TEST(ListIteratorTest, RemapKeepsCursorRowsOnTheSameItems)
{
    // Rows 3 to 5 of ten removed while row 4 is current and selected.
    TestModel model(10);
    model.current = 4;
    model.anchor = 2;
    model.selection = BitSet();
    model.selection.Set(4);
    model.selection.Set(7);
    model.GetRowCount();
    RowMap map;
    map.InitForRemove(10, 3, 3);
    model.count = 7;
    model.OnRowsChanged(1, &map, 5);
    EXPECT_EQ(model.current, 3);
    EXPECT_EQ(model.anchor, 2);
    EXPECT_EQ(Selected(model), (std::set<int>{3, 4}));
    EXPECT_EQ(model.GetRowCount(), 7);

    // Not selected before: the new current row is not selected either.
    TestModel plain(10);
    plain.current = 4;
    plain.selection = BitSet(8, true);
    plain.GetRowCount();
    plain.count = 7;
    plain.OnRowsChanged(1, &map, 5);
    EXPECT_EQ(plain.current, 3);
    EXPECT_EQ(Selected(plain), (std::set<int>{5}));

    // Everything removed.
    TestModel all(10);
    all.current = all.top = all.anchor = 6;
    all.GetRowCount();
    RowMap gone;
    gone.Reset(10);
    all.count = 0;
    all.OnRowsChanged(1, &gone, 5);
    EXPECT_EQ(all.current, 0);
    EXPECT_EQ(all.top, 0);
    EXPECT_EQ(all.anchor, 0);
    EXPECT_TRUE(all.GetSelection().IsEmpty());
    EXPECT_EQ(all.GetCurrentRow(), -1);

    // Ten rows inserted above a visible current row: the top follows it.
    TestModel ins(100);
    ins.top = 10;
    ins.current = 12;
    ins.GetRowCount();
    RowMap insert;
    insert.InitForInsert(100, 0, 10);
    ins.count = 110;
    ins.OnRowsChanged(1, &insert, 5);
    EXPECT_EQ(ins.current, 22);
    EXPECT_EQ(ins.top, 20);

    // Other kinds change nothing; a pending right-button restore is remapped too.
    TestModel pending(10);
    pending.current = 8;
    pending.savedCurrent = 9;
    pending.pendingRestore = true;
    pending.GetRowCount();
    pending.OnRowsChanged(0, &map, 5);
    EXPECT_EQ(pending.current, 8);
    pending.count = 7;
    pending.OnRowsChanged(1, &map, 5);
    EXPECT_EQ(pending.current, 5);
    EXPECT_EQ(pending.savedCurrent, 6);
    EXPECT_EQ(pending.GetFocusRow(), 6);
}

TEST(ListIteratorTest, DefaultsOfTheModelAndDragInfo)
{
    TestModel model(3);
    EXPECT_EQ(Selected(model), (std::set<int>{0}));
    EXPECT_EQ(model.GetSelectedCount(), 1);
    EXPECT_EQ(model.FindRowByPrefix("x"), -1);
    std::unique_ptr<DragDropInfo> info(model.ListIterator::CreateDragDropInfo(1));
    EXPECT_EQ(info->GetSource(), nullptr);
    EXPECT_EQ(info->GetPoint(), wxPoint(0, 0));
    EXPECT_FALSE(info->IsCopyAllowed());
    TestModel empty(0);
    EXPECT_EQ(empty.GetSelectedCount(), 0);
    EXPECT_TRUE(empty.GetSelection().IsEmpty());
}

TEST_F(ListBrowserTest, ZeroRowHeightIsClampedToOne)
{
    Open(1000, false, false, false, 0);
    // A painter answering 0: the page is computed with one-pixel rows, no division by 0.
    EXPECT_EQ(list->GetRowHeight(), 1);
    list->Refresh();
    uitest::Pump();
    Key(WXK_PAGEDOWN);
    EXPECT_GT(model->current, 0);
}

TEST_F(ListBrowserTest, GeometryAndScrollBar)
{
    Open(1000000);
    EXPECT_EQ(list->GetPageRows(), 20);
    EXPECT_EQ(list->GetVisibleRows(), 21);  // the partial last row counts
    EXPECT_EQ(list->GetScrollRange(wxVERTICAL), 1000000);
    EXPECT_EQ(list->GetScrollThumb(wxVERTICAL), 20);
    EXPECT_EQ(list->GetRowRect(20), wxRect(0, 200, 280, 10));
    EXPECT_TRUE(list->GetRowRect(21).IsEmpty());

    // Growing the window at the end pulls the top back: no gap below the last row.
    model->top = 999980;
    model->current = 999990;
    list->SetClientSize(280, 305);
    ASSERT_TRUE(WaitFor([&] { return list->GetPageRows() == 30; }));
    EXPECT_EQ(model->top, 999970);
}

TEST_F(ListBrowserTest, EmptyListPaintsBackgroundOnly)
{
    Open(0);
    // Maximum 0: the toolkit reports a range of at most one position, bar kept.
    EXPECT_LE(list->GetScrollRange(wxVERTICAL), 1);
    EXPECT_EQ(list->GetScrollPos(wxVERTICAL), 0);
    list->Refresh();
    uitest::Pump();
    EXPECT_TRUE(painter->painted.empty());
    Key(WXK_DOWN);
    EXPECT_EQ(list->GetCurrentRow(), -1);
    list->SelectAll();
    EXPECT_TRUE(model->GetSelection().IsEmpty());
}

TEST_F(ListBrowserTest, ScrollingRepaintsOnlyTheChangedRuns)
{
    Open(1000000);
    // Line down: the existing pixels move up; only the row that scrolls in (and the
    // partial row below it) is painted.
    std::set<int> rows = PaintedBy([&] { list->HandleScrollEvent(wxEVT_SCROLLWIN_LINEDOWN, 0); });
    EXPECT_EQ(model->top, 1);
    EXPECT_EQ(rows, (std::set<int>{21}));
    EXPECT_EQ(list->scrolls, 1);
    EXPECT_EQ(list->GetScrollPos(wxVERTICAL), 1);

    // Page down: pageRows - 1 rows.
    list->HandleScrollEvent(wxEVT_SCROLLWIN_PAGEDOWN, 0);
    EXPECT_EQ(model->top, 20);
    // Thumb far away: the whole page is painted once.
    rows = PaintedBy([&] { list->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, 500000); });
    EXPECT_EQ(model->top, 500000);
    EXPECT_EQ(rows, Rows(500000, 500020));
    // The thumb past the end stops at the last page.
    list->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, 999999);
    EXPECT_EQ(model->top, 999980);
    list->HandleScrollEvent(wxEVT_SCROLLWIN_LINEDOWN, 0);
    EXPECT_EQ(model->top, 999980);
    // Scrolling never moves the current row.
    EXPECT_EQ(model->current, 0);

    // A selection change inside the page paints just the rows whose bit changed,
    // in runs.
    list->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, 0);
    list->SetCurrentRow(3);
    rows = PaintedBy([&] {
        list->BeginUpdate();
        model->selection.Set(7);
        model->selection.Set(8);
        model->selection.Set(12);
        list->EndUpdate(false, true, true);
    });
    EXPECT_EQ(rows, (std::set<int>{7, 8, 12}));
    // A kind-0 notice for a row outside the list repaints the nearest end row.
    list->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, 999999);
    rows = PaintedBy([&] { list->OnListChanged(model.get(), 0, 5000000); });
    EXPECT_EQ(rows, (std::set<int>{999999}));
}

// The list keeps the theme's font and colours (a paint would ask the toolkit's style
// for them); what is set on it stays its own when the desktop's look changes, what is
// not follows the theme again.
TEST_F(ListBrowserTest, OwnFontAndColoursOutliveAChangeOfTheDesktopsLook)
{
    Open(100);
    const wxFont themeFont = list->GetFont();
    const wxColour themeBackground = list->GetBackgroundColour();
    ASSERT_TRUE(themeFont.IsOk());
    ASSERT_TRUE(themeBackground.IsOk());
    wxSysColourChangedEvent changed;
    list->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(list->GetFont(), themeFont);
    EXPECT_EQ(list->GetBackgroundColour(), themeBackground);
    const wxFont own(wxFontInfo(15).Bold());
    list->SetFont(own);
    list->SetForegroundColour(wxColour(1, 2, 3));
    list->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(list->GetFont(), own);
    EXPECT_EQ(list->GetForegroundColour(), wxColour(1, 2, 3));
    EXPECT_EQ(list->GetBackgroundColour(), themeBackground);
    // Its own font given back: the theme's again.
    list->SetFont(wxNullFont);
    list->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(list->GetFont(), themeFont);
}

TEST_F(ListBrowserTest, SelectionRuleOfClicks)
{
    struct Step {
        int row;
        int modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::set<int> selected;
        int anchor;
    };
    const Case cases[] = {
        {"plain", {{2, 0}, {5, 0}}, {5}, 5},
        {"ctrl adds", {{2, 0}, {5, wxMOD_CONTROL}}, {2, 5}, 5},
        {"ctrl toggles off", {{2, 0}, {5, wxMOD_CONTROL}, {2, wxMOD_CONTROL}}, {5}, 2},
        {"shift range", {{2, 0}, {5, wxMOD_SHIFT}}, {2, 3, 4, 5}, 2},
        {"shift replaces", {{2, 0}, {5, wxMOD_SHIFT}, {4, wxMOD_SHIFT}}, {2, 3, 4}, 2},
        {"ctrl shift keeps others", {{9, 0}, {2, wxMOD_CONTROL}, {5, wxMOD_CONTROL | wxMOD_SHIFT}},
         {2, 3, 4, 5, 9}, 2},
        // The anchor row was deselected by Ctrl: the range takes its state.
        {"shift after ctrl off", {{2, 0}, {6, wxMOD_CONTROL}, {6, wxMOD_CONTROL}, {3, wxMOD_SHIFT}},
         {}, 6},
        {"ctrl shift after ctrl off",
         {{2, 0}, {6, wxMOD_CONTROL}, {6, wxMOD_CONTROL}, {4, wxMOD_CONTROL | wxMOD_SHIFT}},
         {2}, 6},
    };
    Open(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step& s : c.steps) {
            list->HandlePress(RowPoint(s.row), true, s.modifiers);
            list->HandleLeftRelease(RowPoint(s.row), s.modifiers);
            EXPECT_EQ(model->current, s.row);
        }
        EXPECT_EQ(Selected(*model), c.selected);
        EXPECT_EQ(model->anchor, c.anchor);
    }
    // Press reports action 0 with the row before the selection changes.
    ASSERT_FALSE(model->actions.empty());
    EXPECT_EQ(model->actions.back().code, LIST_ACTION_PRESS);
    EXPECT_EQ(model->actions.back().row, 4);
    EXPECT_EQ(model->actions.back().modifier, 1);
}

TEST_F(ListBrowserTest, SelectionRuleOfKeys)
{
    Open(100);
    Key(WXK_DOWN);
    Key(WXK_DOWN, wxMOD_SHIFT);
    Key(WXK_DOWN, wxMOD_SHIFT);
    EXPECT_EQ(Selected(*model), (std::set<int>{1, 2, 3}));
    // Ctrl moves the focus frame only; Ctrl+Space then toggles that row.
    Key(WXK_DOWN, wxMOD_CONTROL);
    Key(WXK_DOWN, wxMOD_CONTROL);
    EXPECT_EQ(model->current, 5);
    EXPECT_EQ(Selected(*model), (std::set<int>{1, 2, 3}));
    Key(WXK_SPACE, wxMOD_CONTROL);
    EXPECT_EQ(Selected(*model), (std::set<int>{1, 2, 3, 5}));
    Key(WXK_SPACE, wxMOD_CONTROL);
    EXPECT_EQ(Selected(*model), (std::set<int>{1, 2, 3}));
    // Plain Space in a list without type-ahead or space action selects the row.
    Key(WXK_SPACE);
    EXPECT_EQ(Selected(*model), (std::set<int>{5}));
    Key(WXK_UP, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_EQ(model->current, 4);
    EXPECT_EQ(Selected(*model), (std::set<int>{5}));
    // Enter goes to the model with the focus row.
    Key(WXK_RETURN, wxMOD_SHIFT);
    ASSERT_FALSE(model->actions.empty());
    EXPECT_EQ(model->actions.back().code, LIST_ACTION_ENTER);
    EXPECT_EQ(model->actions.back().row, 4);
    EXPECT_EQ(model->actions.back().modifier, 1);
    // Alt combinations pass on untouched.
    EXPECT_FALSE(list->HandleKey(WXK_DOWN, wxMOD_ALT));
    EXPECT_EQ(model->current, 4);
}

// What a command said in the status bar stays while keys leave the selection as it
// was, and goes when the user moves it.
TEST_F(ListBrowserTest, AMovedSelectionEndsWhatTheLastCommandSaid)
{
    Open(100);
    wxStatusBar* bar = frame->CreateStatusBar();
    auto shown = [&] { return WxToAnsi(bar->GetStatusText()); };
    Key(WXK_HOME, wxMOD_CONTROL);
    ASSERT_EQ(model->current, 0);
    ShowStatusLine(list, "Nothing is marked.");
    EXPECT_EQ(shown(), "Nothing is marked.");
    Key(WXK_UP);  // at the top already: nothing moves
    Key(WXK_HOME, wxMOD_CONTROL);
    EXPECT_EQ(shown(), "Nothing is marked.");
    Key(WXK_DOWN);
    EXPECT_EQ(model->current, 1);
    EXPECT_EQ(shown(), "");
    // A text set since then is another's: a moved selection leaves it.
    ShowStatusLine(list, "Nothing is marked.");
    bar->SetStatusText("Other text");
    Key(WXK_DOWN);
    EXPECT_EQ(shown(), "Other text");
}

TEST_F(ListBrowserTest, EndHomeAndPagesInBothModes)
{
    Open(1000000);
    // End without Ctrl: last fully visible row, no scrolling.
    Key(WXK_END);
    EXPECT_EQ(model->current, 19);
    EXPECT_EQ(model->top, 0);
    // Ctrl+End: the last row, scrolled into view, selected alone.
    Key(WXK_END, wxMOD_CONTROL);
    EXPECT_EQ(model->current, 999999);
    EXPECT_EQ(model->top, 999980);
    EXPECT_EQ(Selected(*model), (std::set<int>{999999}));
    Key(WXK_HOME);
    EXPECT_EQ(model->current, 999980);
    EXPECT_EQ(model->top, 999980);
    Key(WXK_HOME, wxMOD_CONTROL);
    EXPECT_EQ(model->current, 0);
    EXPECT_EQ(model->top, 0);
    // Page Down moves pageRows - 1 and keeps the scroll margin of two rows below.
    Key(WXK_PAGEDOWN);
    EXPECT_EQ(model->current, 19);
    EXPECT_EQ(model->top, 2);
    Key(WXK_DOWN);
    EXPECT_EQ(model->top, 3);

    // Scroll-lock mode: Up, Down and the pages scroll; Home and End still move.
    Key(WXK_SCROLL);
    EXPECT_TRUE(list->IsScrollLock());
    EXPECT_TRUE(GetParamBool(PRM_Browser_ScrollLock));
    Key(WXK_PAGEDOWN);
    EXPECT_EQ(model->top, 22);
    EXPECT_EQ(model->current, 20);
    Key(WXK_DOWN);
    Key(WXK_UP);
    Key(WXK_UP);
    EXPECT_EQ(model->top, 21);
    EXPECT_EQ(model->current, 20);
    Key(WXK_END);
    EXPECT_EQ(model->current, 40);
    // MoveCurrent moves as Down does, scroll lock or not.
    list->MoveCurrent(true);
    EXPECT_EQ(model->current, 41);
    EXPECT_TRUE(list->IsScrollLock());
    Key(WXK_SCROLL);
    EXPECT_FALSE(list->IsScrollLock());

    // A real Page Down through the window system.
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == list; }));
    int before = model->current;
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_PAGEDOWN);
    sim.KeyUp(WXK_PAGEDOWN);
    EXPECT_TRUE(WaitFor([&] { return model->current == before + 19; }));
}

// The scroll and selection keys as the window system delivers them (XTest): the key
// codes and modifiers of real key presses, with the character events some of them
// bring along, reach the list's rules. Each step waits for the state it expects.
TEST_F(ListBrowserTest, ScrollAndSelectionKeysThroughTheWindowSystem)
{
    struct Step {
        const char* name;
        int key;
        int modifiers;
        int current, top;
        std::set<int> selected;
        bool scrollLock;
    };
    const std::set<int> range4to23 = Rows(4, 23);
    const Step steps[] = {
        {"down", WXK_DOWN, wxMOD_NONE, 1, 0, {1}, false},
        {"shift down", WXK_DOWN, wxMOD_SHIFT, 2, 0, {1, 2}, false},
        {"shift down again", WXK_DOWN, wxMOD_SHIFT, 3, 0, {1, 2, 3}, false},
        {"ctrl down moves the focus frame only", WXK_DOWN, wxMOD_CONTROL, 4, 0, {1, 2, 3}, false},
        {"ctrl space adds the focus row", WXK_SPACE, wxMOD_CONTROL, 4, 0, {1, 2, 3, 4}, false},
        {"space selects the row alone", WXK_SPACE, wxMOD_NONE, 4, 0, {4}, false},
        {"shift page down extends over the page", WXK_PAGEDOWN, wxMOD_SHIFT, 23, 6, range4to23, false},
        {"page up", WXK_PAGEUP, wxMOD_NONE, 4, 2, {4}, false},
        {"ctrl end", WXK_END, wxMOD_CONTROL, 999999, 999980, {999999}, false},
        {"home: the top row", WXK_HOME, wxMOD_NONE, 999980, 999980, {999980}, false},
        {"ctrl home", WXK_HOME, wxMOD_CONTROL, 0, 0, {0}, false},
        {"end: the last whole row", WXK_END, wxMOD_NONE, 19, 0, {19}, false},
        // The row left the two rows' margin at the bottom: the list scrolls by one.
        {"up", WXK_UP, wxMOD_NONE, 18, 1, {18}, false},
        {"scroll lock on", WXK_SCROLL, wxMOD_NONE, 18, 1, {18}, true},
        {"page down scrolls", WXK_PAGEDOWN, wxMOD_NONE, 18, 20, {18}, true},
        {"down scrolls", WXK_DOWN, wxMOD_NONE, 18, 21, {18}, true},
        {"shift up scrolls", WXK_UP, wxMOD_SHIFT, 18, 20, {18}, true},
        {"end still moves", WXK_END, wxMOD_NONE, 39, 20, {39}, true},
        {"scroll lock off", WXK_SCROLL, wxMOD_NONE, 39, 20, {39}, false},
        {"down moves again, keeping the margin", WXK_DOWN, wxMOD_NONE, 40, 23, {40}, false},
    };
    Open(1000000);
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == list; }));
    wxUIActionSimulator sim;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(sim.Char(step.key, step.modifiers));
        EXPECT_TRUE(WaitFor([&] {
            return model->current == step.current && model->top == step.top && Selected(*model) == step.selected &&
                   list->IsScrollLock() == step.scrollLock;
        })) << "current " << model->current << ", top " << model->top << ", " << Selected(*model).size()
            << " selected, scroll lock " << list->IsScrollLock();
    }
    // Enter goes to the model with the focus row and Shift.
    model->actions.clear();
    ASSERT_TRUE(sim.Char(WXK_RETURN, wxMOD_SHIFT));
    ASSERT_TRUE(WaitFor([&] { return !model->actions.empty(); }));
    EXPECT_EQ(model->actions.back().code, LIST_ACTION_ENTER);
    EXPECT_EQ(model->actions.back().row, 40);
    EXPECT_EQ(model->actions.back().modifier, 1);
}

// The keyboard's context-menu keys (Shift+F10 and the Menu key) through the window
// system ask the model for the current row's menu, as the right button does.
TEST_F(ListBrowserTest, TheContextMenuKeysAskForTheCurrentRowsMenu)
{
    Open(50);
    list->SetCurrentRow(7);
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == list; }));
    wxUIActionSimulator sim;
    for (auto [key, modifiers] : {std::pair<int, int>{WXK_F10, wxMOD_SHIFT}, {WXK_MENU, wxMOD_NONE}}) {
        SCOPED_TRACE(key);
        model->actions.clear();
        ASSERT_TRUE(sim.Char(key, modifiers));
        ASSERT_TRUE(WaitFor([&] { return !model->actions.empty(); }));
        EXPECT_EQ(model->actions.back().code, LIST_ACTION_RIGHT);
        EXPECT_EQ(model->actions.back().row, 7);
    }
}

TEST_F(ListBrowserTest, TypeAheadBeepsAndBacksUp)
{
    Open(6, false, true);
    model->names = {"alpha", "beta", "bravo", "charlie", "delta", "echo"};
    int beeps = 0;
    auto previous = ListBrowser::SetBeepHook([&] { ++beeps; });
    list->SetCurrentRow(4);
    list->HandleChar('b', 0);
    EXPECT_EQ(model->current, 1);
    list->HandleChar('r', 0);
    EXPECT_EQ(model->current, 2);
    list->HandleChar('x', 0);  // "brx" matches nothing: beep, prefix stays "br"
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(list->GetTypeAheadPrefix(), "br");
    EXPECT_EQ(model->current, 2);
    Key(WXK_BACK);
    EXPECT_EQ(model->current, 1);
    Key(WXK_BACK);  // empty prefix: back where typing began
    EXPECT_EQ(model->current, 4);
    EXPECT_EQ(Selected(*model), (std::set<int>{4}));
    Key(WXK_BACK);
    EXPECT_EQ(model->current, 4);
    // Plain Space in a type-ahead list is a typed character; a click empties the prefix.
    EXPECT_FALSE(list->HandleKey(WXK_SPACE, 0));
    list->HandleChar('c', 0);
    EXPECT_EQ(list->GetTypeAheadPrefix(), "c");
    list->HandlePress(RowPoint(0), true, 0);
    list->HandleLeftRelease(RowPoint(0), 0);
    EXPECT_EQ(list->GetTypeAheadPrefix(), "");
    ListBrowser::SetBeepHook(previous);
}

TEST_F(ListBrowserTest, DragSelectAutoScrollsWhileHeld)
{
    Open(1000);
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == list; }));
    ListBrowser::SetAutoScrollInterval(5);
    list->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, 100);
    list->HandlePress(RowPoint(105), true, 0);
    ASSERT_TRUE(list->IsPressed());
    list->HandleMotion(RowPoint(108), 0);
    EXPECT_EQ(Selected(*model), Rows(105, 108));
    list->HandleMotion(RowPoint(102), 0);
    EXPECT_EQ(Selected(*model), Rows(102, 105));
    // Held above the list: one row per interval, the selection following the top row.
    list->HandleMotion(wxPoint(20, -5), 0);
    EXPECT_TRUE(list->IsAutoScrolling());
    ASSERT_TRUE(WaitFor([&] { return model->top <= 90; }));
    list->HandleLeftRelease(wxPoint(20, -5), 0);
    EXPECT_FALSE(list->IsAutoScrolling());
    int top = model->top;
    EXPECT_EQ(model->current, top);
    EXPECT_EQ(Selected(*model), Rows(top, 105));
    uitest::Pump(30);
    EXPECT_EQ(model->top, top);

    // At the first row nothing scrolls.
    list->SetCurrentRow(0);
    list->HandlePress(RowPoint(0), true, 0);
    list->HandleMotion(wxPoint(20, -5), 0);
    EXPECT_FALSE(list->IsAutoScrolling());
    list->HandleLeftRelease(RowPoint(0), 0);
}

TEST_F(ListBrowserTest, PressOnSelectionOfDragSourceSelectsAtRelease)
{
    Open(20, true);
    list->HandlePress(RowPoint(2), true, 0);
    list->HandleLeftRelease(RowPoint(2), 0);
    list->HandlePress(RowPoint(6), true, wxMOD_SHIFT);
    list->HandleLeftRelease(RowPoint(6), wxMOD_SHIFT);
    EXPECT_EQ(Selected(*model), Rows(2, 6));
    // A press on a selected row keeps the multiple selection until the release.
    list->HandlePress(RowPoint(4), true, 0);
    EXPECT_EQ(Selected(*model), Rows(2, 6));
    EXPECT_EQ(model->current, 4);
    list->HandleMotion(RowPoint(4) + wxPoint(2, 2), 0);
    list->HandleLeftRelease(RowPoint(4), 0);
    EXPECT_EQ(Selected(*model), (std::set<int>{4}));
    // The model taking the press consumes the click.
    model->consumeActions = true;
    list->HandlePress(RowPoint(9), true, 0);
    list->HandleLeftRelease(RowPoint(9), 0);
    EXPECT_EQ(Selected(*model), (std::set<int>{4}));
}

TEST_F(ListBrowserTest, RightButtonSelectionIsTemporary)
{
    Open(20);
    list->SetCurrentRow(3);
    Key(WXK_DOWN, wxMOD_SHIFT);
    ASSERT_EQ(Selected(*model), Rows(3, 4));
    list->HandleRightPress(RowPoint(10), 0);
    EXPECT_EQ(Selected(*model), (std::set<int>{10}));
    EXPECT_EQ(model->GetFocusRow(), 4);  // the frame stays on the saved row meanwhile
    list->HandleRightRelease(RowPoint(10), 0);
    ASSERT_FALSE(model->actions.empty());
    EXPECT_EQ(model->actions.back().code, LIST_ACTION_RIGHT);
    EXPECT_EQ(model->actions.back().row, 10);
    EXPECT_TRUE(model->selectionAtAction.back());  // shown selected during action 2
    EXPECT_EQ(Selected(*model), Rows(3, 4));
    EXPECT_EQ(model->current, 4);

    // Kept when the pane asks; not saved at all when the parameter is off.
    list->HandleRightPress(RowPoint(12), 0);
    list->KeepTemporarySelection();
    list->HandleRightRelease(RowPoint(12), 0);
    EXPECT_EQ(Selected(*model), (std::set<int>{12}));
    SetParamBool(PRM_Browser_RightButtonSavesSelection, false);
    list->HandleRightPress(RowPoint(15), 0);
    list->HandleRightRelease(RowPoint(15), 0);
    SetParamBool(PRM_Browser_RightButtonSavesSelection, true);
    EXPECT_EQ(Selected(*model), (std::set<int>{15}));
}

TEST_F(ListBrowserTest, WheelStepsAccumulate)
{
    Open(1000);
    list->HandleWheel(-40, 120, 3, false);
    list->HandleWheel(-40, 120, 3, false);
    EXPECT_EQ(model->top, 0);
    list->HandleWheel(-40, 120, 3, false);
    EXPECT_EQ(model->top, 3);
    list->HandleWheel(-240, 120, 3, false);
    EXPECT_EQ(model->top, 9);
    list->HandleWheel(-120, 120, 3, true);  // Ctrl: a page less one row
    EXPECT_EQ(model->top, 28);
    list->HandleWheel(120, 120, -1, false);  // whole-page wheel setting
    EXPECT_EQ(model->top, 9);
    EXPECT_EQ(model->current, 0);
}

TEST_F(ListBrowserTest, SelectAllAndNotices)
{
    Open(1000000);
    wxUpdateUIEvent update(ID_LIST_SELECT_ALL);
    list->ProcessWindowEvent(update);
    EXPECT_TRUE(update.GetEnabled());
    list->SelectAll();
    EXPECT_EQ(model->GetSelectedCount(), 1000000);
    // A row inserted at the top keeps the current row on its item and visible.
    list->SetCurrentRow(5);
    int notices = model->currentNotices;
    RowMap map;
    map.InitForInsert(1000000, 0, 1);
    model->count = 1000001;
    list->OnListChanged(model.get(), 1, 0, &map);
    EXPECT_EQ(model->current, 6);
    EXPECT_EQ(list->GetScrollRange(wxVERTICAL), 1000001);
    EXPECT_GT(model->currentNotices, notices);
}

// After each change the list shows exactly what a paint of every row afresh shows, while
// a scroll draws only the rows that came into view or changed: the rest are copied from
// the rows the list kept.
TEST_F(ListBrowserTest, ScrolledRowsShowWhatAFreshPaintShows)
{
    Open(1000000);
    list->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, 1000);
    list->SetCurrentRow(1005);
    model->selection.Set(1003);
    model->selection.Set(1010);
    list->Refresh();
    uitest::Pump();
    auto scroll = [&](int n) {
        list->BeginUpdate();
        list->ScrollBy(n);
        list->EndUpdate(false, false, true);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::set<int> drawn;  // the rows the change may draw
    };
    const Case cases[] = {
        {"a line down", [&] { list->HandleScrollEvent(wxEVT_SCROLLWIN_LINEDOWN, 0); }, {1021}},
        {"a line up", [&] { list->HandleScrollEvent(wxEVT_SCROLLWIN_LINEUP, 0); }, {1000}},
        {"three rows by the wheel", [&] { list->HandleWheel(-120, 120, 3, false); }, Rows(1021, 1023)},
        {"two rows back by the wheel", [&] { list->HandleWheel(120, 120, 2, false); }, Rows(1001, 1002)},
        // A row that changes its text, then a scroll before the list is painted.
        {"a changed row, then a scroll",
         [&] {
             painter->labels[1008] = "changed in view";
             list->OnListChanged(model.get(), 0, 1008);
             scroll(1);
         },
         {1008, 1022}},
        // A row changed while just out of view comes back before any paint.
        {"a row changed out of view",
         [&] {
             scroll(1);
             painter->labels[1002] = "changed out of view";
             list->OnListChanged(model.get(), 0, 1002);
             scroll(-1);
         },
         {1002}},
        // The pane repaints everything after a change of its columns.
        {"a repaint of the whole list, then a scroll",
         [&] {
             painter->labels[1010] = "new columns";
             list->Refresh();
             scroll(1);
         },
         Rows(1002, 1023)},
        {"a new current row and selection while scrolling",
         [&] {
             list->BeginUpdate();
             list->ScrollBy(1);
             model->selection.Set(1020);
             model->current = 1012;
             list->EndUpdate(true, false, true);
         },
         {1005, 1012, 1020, 1024}},
        // The focus leaves: the selection takes its inactive colours, other rows stay.
        {"the focus elsewhere, then a scroll",
         [&] {
             list->SetActiveLook(false);
             panel->SetFocus();
             scroll(-1);
         },
         {1003, 1005, 1010, 1020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        painter->painted.clear();
        c.change();
        list->Update();
        uitest::Pump();
        const std::set<int> drawn = painter->painted;
        for (int row : drawn)
            EXPECT_TRUE(c.drawn.count(row)) << "drew row " << row;
        const wxImage scrolled = Shown(list);
        list->Refresh();
        list->Update();
        uitest::Pump();
        const wxImage fresh = Shown(list);
        EXPECT_EQ(DifferentRows(scrolled, fresh, list->GetRowHeight()), std::set<int>());
    }
    // The labels show where they belong.
    list->HandleScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, 1008);
    list->Update();
    uitest::Pump();
    const wxImage withLabel = Shown(list);
    painter->labels.erase(1008);
    list->OnListChanged(model.get(), 0, 1008);
    list->Update();
    uitest::Pump();
    EXPECT_EQ(DifferentRows(withLabel, Shown(list), list->GetRowHeight()), (std::set<int>{0}));
}

// A new row height (another font) draws every row again at the new height.
TEST_F(ListBrowserTest, NewRowHeightDrawsEveryRowAgain)
{
    Open(1000);
    list->HandleScrollEvent(wxEVT_SCROLLWIN_LINEDOWN, 0);
    uitest::Pump();
    painter->rowHeight = 14;
    list->UpdateRowMetrics();
    painter->painted.clear();
    list->HandleScrollEvent(wxEVT_SCROLLWIN_LINEDOWN, 0);
    list->Update();
    uitest::Pump();
    EXPECT_EQ(painter->painted, Rows(2, 2 + list->GetVisibleRows() - 1));
    const wxImage scrolled = Shown(list);
    list->Refresh();
    list->Update();
    uitest::Pump();
    EXPECT_EQ(DifferentRows(scrolled, Shown(list), 14), std::set<int>());
}
