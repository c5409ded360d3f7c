// Dragging rows between lists: the drop frame on the row under the pointer, the mark
// after the last row, leaving a list, the eight cursor forms, Escape, the drop, and a
// target scrolling while the pointer rests just above it.
#include "tests/ui/UiTestSupport.h"
#include "ui/ResourceBitmap.h"
#include "ui/Resources.h"
#include "ui/lists/ListBrowser.h"
#include "ui/lists/ListDragDrop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

namespace listdragtest {

class DragModel : public ListIterator {
public:
    explicit DragModel(int rows) : count(rows) {}
    int CountRows() override { return count; }
    bool CanAcceptDrop(DragDropInfo*) override { return accept; }
    bool CanDropAt(int row, const wxPoint&, DragDropInfo* info, bool&) override
    {
        overRows.push_back(row);
        if (refuseCopy)
            info->m_copyAllowed = false;
        if (duringOver)
            duringOver();
        return true;
    }
    bool Drop(int row, const wxPoint&, DragDropInfo* info) override
    {
        drops.push_back(row);
        dropSource = info->GetSource();
        return true;
    }
    void OnDragEnd(DragDropInfo*) override { ++ends; }

    int count;
    bool accept = false;
    bool refuseCopy = false;
    std::function<void()> duringOver;
    std::vector<int> overRows;
    std::vector<int> drops;
    ListBrowser* dropSource = nullptr;
    int ends = 0;
};

const uint32_t kDragColourIds[] = {1, 2, 3, 4};

// Rows 10 pixels high; remembers the rows last painted with a drop mark.
class MarkPainter : public ListPainter {
public:
    MarkPainter() : ListPainter(kDragColourIds, 4) {}
    void AdjustRowSize(wxDC&, ListRowSize& size, int, int) override { size.height = 10; }
    void PaintRow(wxDC& dc, int row, bool isCurrent, bool isSelected, bool isDropTarget, bool dropAfterLast,
                  bool active, const wxRect& rect, const wxRect& box) override
    {
        if (isDropTarget)
            marked.insert({row, dropAfterLast});
        ListPainter::PaintRow(dc, row, isCurrent, isSelected, isDropTarget, dropAfterLast, active, rect, box);
    }
    std::set<std::pair<int, bool>> marked;
};

struct Pane {
    std::unique_ptr<DragModel> model;
    std::unique_ptr<MarkPainter> painter;
    ListBrowser* list = nullptr;
};

// Three lists side by side, 200 x 205 pixels, 20 pixels below the top of the panel:
// a source whose rows can be dragged (and copied), and two targets.
class ListDragDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousTop = wxTheApp->GetTopWindow();
        frame = new wxFrame(nullptr, wxID_ANY, "drag");
        panel = new wxPanel(frame);
        frame->SetClientSize(700, 260);
        panel->SetSize(frame->GetClientSize());
        Make(source, 10, 0, true);
        Make(targetA, 10, 230, false);
        Make(targetB, 100, 460, false);
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        uitest::Pump();
        for (Pane* pane : {&source, &targetA, &targetB}) {
            pane->list->SetClientSize(200, 205);
            pane->list->UpdateRowMetrics();
        }
        ASSERT_TRUE(uitest::PumpUntil([&] { return targetB.list->GetPageRows() == 20; }));
        source.list->SetFocus();
        ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == source.list; }));
        targetA.model->accept = true;
        targetB.model->accept = true;
    }
    void TearDown() override
    {
        frame->Destroy();
        uitest::Pump(20);
        wxTheApp->SetTopWindow(m_previousTop);
        ListBrowser::SetAutoScrollInterval(31);
    }
    void Make(Pane& pane, int rows, int x, bool dragSource)
    {
        pane.model = std::make_unique<DragModel>(rows);
        pane.painter = std::make_unique<MarkPainter>();
        pane.list = new ListBrowser(panel, wxBORDER_NONE, pane.model.get(), pane.painter.get(), dragSource,
                                    dragSource);
        pane.list->SetPosition(wxPoint(x, 20));
    }
    // A point of the pane's client area in the source's client coordinates.
    wxPoint At(const Pane& pane, int x, int y) const
    {
        return source.list->ScreenToClient(pane.list->ClientToScreen(wxPoint(x, y)));
    }
    wxPoint Row(const Pane& pane, int row) const { return At(pane, 30, (row - pane.model->top) * 10 + 5); }
    void Select(std::initializer_list<int> rows)
    {
        source.model->selection = BitSet();
        for (int row : rows)
            source.model->selection.Set(row);
    }
    // Presses on a selected source row and moves out of the start square: the drag
    // starts (no event yet); the next motion goes to the point.
    void StartDragTo(const wxPoint& point, int pressedRow = 2, int modifiers = 0)
    {
        source.list->HandlePress(Row(source, pressedRow), true, modifiers);
        ASSERT_TRUE(source.list->IsPressed());
        source.list->HandleMotion(Row(source, pressedRow) + wxPoint(3, 3), modifiers);
        ASSERT_FALSE(source.list->IsDragging());  // inside the start square
        source.list->HandleMotion(Row(source, pressedRow) + wxPoint(0, 30), modifiers);
        ASSERT_TRUE(source.list->IsDragging());
        source.list->HandleMotion(point, modifiers);
    }
    std::string Cursor() const { return ListDragCursors::Name(source.list->GetDragCursorIndex()); }
    bool Cancel()
    {
        wxCommandEvent cancel(wxEVT_MENU, 20384);
        return source.list->GetEventHandler()->ProcessEvent(cancel);
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    Pane source, targetA, targetB;

private:
    wxWindow* m_previousTop = nullptr;
};

TEST_F(ListDragDropTest, TheFrameFollowsThePointerAcrossLists)
{
    Select({2, 3});
    StartDragTo(Row(targetA, 4));
    EXPECT_EQ(targetA.list->GetDropRow(), 4);
    EXPECT_EQ(Cursor(), "CURSOR_DRAGMULM");
    ASSERT_TRUE(uitest::PumpUntil([&] { return targetA.painter->marked.count({4, false}) == 1; }));

    // Below the last row: the mark after the last row, drawn on row 9.
    source.list->HandleMotion(At(targetA, 30, 150), 0);
    EXPECT_EQ(targetA.list->GetDropRow(), 10);
    targetA.painter->marked.clear();
    ASSERT_TRUE(uitest::PumpUntil([&] { return targetA.painter->marked.count({9, true}) == 1; }));

    // To the other list: the first one hears that the pointer left it.
    source.list->HandleMotion(Row(targetB, 1), 0);
    EXPECT_EQ(targetB.list->GetDropRow(), 1);
    EXPECT_EQ(targetA.list->GetDropRow(), -1);

    // Over no list: no mark anywhere and the refused form of the cursor.
    source.list->HandleMotion(At(targetB, 100, -15), 0);
    EXPECT_EQ(targetB.list->GetDropRow(), -1);
    EXPECT_EQ(Cursor(), "CURSOR_DRGMULMX");

    // The drop goes to the list under the pointer; then every list hears the end.
    source.list->HandleMotion(Row(targetA, 3), 0);
    source.list->HandleLeftRelease(Row(targetA, 3), 0);
    EXPECT_EQ(targetA.model->drops, (std::vector<int>{3}));
    EXPECT_EQ(targetA.model->dropSource, source.list);
    EXPECT_TRUE(targetB.model->drops.empty());
    EXPECT_EQ(source.model->ends, 1);
    EXPECT_EQ(targetA.model->ends, 1);
    EXPECT_EQ(targetB.model->ends, 1);
    EXPECT_EQ(targetA.list->GetDropRow(), -1);
    EXPECT_FALSE(source.list->IsDragging());
    EXPECT_FALSE(source.list->IsPressed());
    // The selection is left as it was: a drag is no click.
    EXPECT_EQ(source.model->GetSelectedCount(), 2);
}

TEST_F(ListDragDropTest, ADropBelowTheLastRowPassesTheRowCount)
{
    Select({5});
    StartDragTo(At(targetA, 30, 190), 5);
    EXPECT_EQ(targetA.list->GetDropRow(), 10);
    source.list->HandleLeftRelease(At(targetA, 30, 190), 0);
    EXPECT_EQ(targetA.model->drops, (std::vector<int>{10}));

    // A list that does not take the payload shows no mark and takes no drop.
    targetA.model->accept = false;
    StartDragTo(Row(targetA, 2), 5);
    EXPECT_EQ(targetA.list->GetDropRow(), -1);
    EXPECT_EQ(Cursor(), "CURSOR_DRGONEMX");
    source.list->HandleLeftRelease(Row(targetA, 2), 0);
    EXPECT_EQ(targetA.model->drops, (std::vector<int>{10}));
    EXPECT_EQ(targetA.model->ends, 2);
}

TEST_F(ListDragDropTest, TheEightCursorForms)
{
    struct Case {
        bool several;
        bool ctrl;
        bool overTarget;
        bool targetRefusesCopy;
        const char* cursor;
    } cases[] = {
        {false, false, true, false, "CURSOR_DRAGONEM"}, {false, true, true, false, "CURSOR_DRAGONEC"},
        {true, false, true, false, "CURSOR_DRAGMULM"},  {true, true, true, false, "CURSOR_DRAGMULC"},
        {false, false, false, false, "CURSOR_DRGONEMX"}, {false, true, false, false, "CURSOR_DRGONECX"},
        {true, false, false, false, "CURSOR_DRGMULMX"},  {true, true, false, false, "CURSOR_DRGMULCX"},
        // A target may refuse the copy: the move form shows although Ctrl is held.
        {false, true, true, true, "CURSOR_DRAGONEM"},   {true, true, true, true, "CURSOR_DRAGMULM"},
    };
    for (const Case& c : cases) {
        targetA.model->refuseCopy = c.targetRefusesCopy;
        Select(c.several ? std::initializer_list<int>{2, 4} : std::initializer_list<int>{2});
        const wxPoint point = c.overTarget ? Row(targetA, 1) : At(targetA, 30, -15);
        StartDragTo(point);
        if (c.ctrl) {
            EXPECT_TRUE(source.list->HandleKey(WXK_CONTROL, wxMOD_CONTROL));
            source.list->HandleMotion(point, wxMOD_CONTROL);
        }
        EXPECT_EQ(Cursor(), c.cursor) << c.several << c.ctrl << c.overTarget << c.targetRefusesCopy;
        EXPECT_TRUE(source.list->GetCursor().IsSameAs(ListDragCursors::Get(source.list->GetDragCursorIndex())));
        if (c.ctrl) {
            // Releasing Ctrl goes back to the move form at once.
            EXPECT_TRUE(source.list->HandleKeyUp(WXK_CONTROL, 0));
            EXPECT_EQ(source.list->GetDragCursorIndex() & 1, 0) << Cursor();
        }
        EXPECT_TRUE(source.list->HandleKey('A', 0));  // other keys are swallowed
        source.list->HandleLeftRelease(point, 0);
        EXPECT_FALSE(source.list->GetCursor().IsOk());  // the list's own cursor again
    }

    // The press itself shows the form at once; Ctrl held at the press starts a copy.
    Select({2});
    targetA.model->refuseCopy = false;
    source.list->HandlePress(Row(source, 2), true, wxMOD_CONTROL);
    EXPECT_EQ(Cursor(), "CURSOR_DRAGONEC");
    source.list->HandleLeftRelease(Row(source, 2), wxMOD_CONTROL);
    EXPECT_FALSE(source.list->GetCursor().IsOk());
}

TEST_F(ListDragDropTest, TheCursorsComeFromTheArchive)
{
    Resources::Install();
    uitest::UseBuiltArchive();
    for (int i = 0; i < ListDragCursors::kCount; ++i) {
        const wxBitmap picture = LoadResourceBitmap(ListDragCursors::Name(i));
        ASSERT_TRUE(picture.IsOk()) << ListDragCursors::Name(i);
        EXPECT_EQ(picture.GetSize(), wxSize(32, 32));
        EXPECT_TRUE(picture.HasAlpha());
    }
    EXPECT_EQ(ListDragCursors::IndexOf(true, false, false), 0);
    EXPECT_EQ(ListDragCursors::IndexOf(false, true, true), 7);
    EXPECT_TRUE(ListDragCursors::Get(5).IsOk());
}

TEST_F(ListDragDropTest, EscapeEndsTheDragWithoutADrop)
{
    Select({2});
    StartDragTo(Row(targetA, 4));
    ASSERT_EQ(targetA.list->GetDropRow(), 4);
    EXPECT_TRUE(Cancel());
    EXPECT_FALSE(source.list->IsDragging());
    EXPECT_FALSE(source.list->IsPressed());
    EXPECT_EQ(targetA.model->ends, 1);
    EXPECT_TRUE(targetA.model->drops.empty());
    EXPECT_EQ(targetA.list->GetDropRow(), -1);
    // The release that follows does nothing more; without a drag 20384 passes on.
    source.list->HandleLeftRelease(Row(targetA, 4), 0);
    EXPECT_TRUE(targetA.model->drops.empty());
    EXPECT_FALSE(Cancel());
}

TEST_F(ListDragDropTest, ACaptureLostWhileATargetWorksEndsTheDragAfterwards)
{
    Select({2});
    // The target opens something that takes the mouse while it handles the event:
    // the drag survives the dispatch and ends right after it.
    targetA.model->duringOver = [&] {
        wxMouseCaptureLostEvent lost(source.list->GetId());
        source.list->GetEventHandler()->ProcessEvent(lost);
        EXPECT_TRUE(source.list->IsDragging());
        EXPECT_EQ(targetA.model->ends, 0);
    };
    StartDragTo(Row(targetA, 4));
    EXPECT_FALSE(source.list->IsDragging());
    EXPECT_EQ(targetA.model->ends, 1);
    EXPECT_EQ(targetA.list->GetDropRow(), -1);
}

TEST_F(ListDragDropTest, ATargetScrollsWhileThePointerRestsJustAboveIt)
{
    ListBrowser::SetAutoScrollInterval(5);
    targetB.list->SetCurrentRow(50);
    const int top = targetB.list->GetTopRow();
    ASSERT_GT(top, 5);
    Select({2});
    StartDragTo(At(targetB, 30, -4));
    EXPECT_EQ(targetB.list->GetDropRow(), -1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return targetB.list->GetTopRow() <= top - 3; }));
    // Into the list: the scrolling stops and the frame shows.
    source.list->HandleMotion(Row(targetB, targetB.list->GetTopRow() + 2), 0);
    EXPECT_FALSE(targetB.list->IsDropScrolling());
    EXPECT_GE(targetB.list->GetDropRow(), 0);
    // The drag ends without a drop: the list returns to its earlier top row.
    EXPECT_TRUE(Cancel());
    EXPECT_EQ(targetB.list->GetTopRow(), top);
    EXPECT_EQ(targetB.list->GetDropRow(), -1);

    // Just below a list that cannot scroll further down, nothing scrolls.
    targetA.list->SetCurrentRow(0);
    StartDragTo(At(targetA, 30, 207));
    uitest::Pump(30);
    EXPECT_FALSE(targetA.list->IsDropScrolling());
    EXPECT_EQ(targetA.list->GetTopRow(), 0);
    source.list->HandleLeftRelease(At(targetA, 30, 207), 0);
}

} // namespace listdragtest
