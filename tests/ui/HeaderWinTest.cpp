// The column header: units and pixels, edge drags with their clamps, and clicks that
// count only when released inside the pressed column.
#include "tests/ui/UiTestSupport.h"
#include "ui/lists/HeaderWin.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/frame.h>

namespace {

class RecordingHandler : public BrowseHeaderMsgHandler {
public:
    RecordingHandler() : BrowseHeaderMsgHandler(nullptr) {}
    void OnColumnClick(wxMouseEvent&, int column, int offset, bool right) override
    {
        clicks.push_back({column, offset, right});
    }
    void BeginColumnDrag(int x) override
    {
        events.push_back("begin " + std::to_string(x));
        BrowseHeaderMsgHandler::BeginColumnDrag(x);
    }
    void MoveColumnDrag(int x) override
    {
        events.push_back("move " + std::to_string(x));
        BrowseHeaderMsgHandler::MoveColumnDrag(x);
    }
    void EndColumnDrag(int x) override
    {
        events.push_back("end " + std::to_string(x));
        BrowseHeaderMsgHandler::EndColumnDrag(x);
    }
    void OnColumnsResized() override { events.push_back("resized"); }
    struct Click {
        int column, offset;
        bool right;
    };
    std::vector<Click> clicks;
    std::vector<std::string> events;
};

// Three columns at 7 pixels per unit in a header 400 pixels wide over a list window.
class HeaderWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "header", wxDefaultPosition, wxSize(420, 300));
        list = new wxWindow(frame, wxID_ANY, wxPoint(0, 40), wxSize(400, 200));
        header = new HeaderWin(frame, list, &handler, 0, 3, true, false);
        header->SetSize(0, 0, 400, header->GetSize().y);
        header->GetLayout().unit = 7;
        const int starts[] = {2000, 3000};
        header->SetColumnPositions(starts);
        header->SetActive(true);
        frame->Show();
        uitest::Pump();
    }
    void TearDown() override
    {
        frame->Destroy();
        uitest::Pump(20);
    }
    int Start(int c) { return header->GetLayout().Start(c); }
    void Drag(int from, int to, int y = 5)
    {
        header->HandleMotion(wxPoint(from, y));
        header->HandleLeftDown(wxPoint(from, y));
        header->HandleMotion(wxPoint(to, y));
        header->HandleLeftUp(wxPoint(to, y));
    }

    RecordingHandler handler;
    wxFrame* frame = nullptr;
    wxWindow* list = nullptr;
    HeaderWin* header = nullptr;
};

} // namespace

TEST_F(HeaderWinTest, UnitsAndPositions)
{
    EXPECT_EQ(header->UnitsToPixels(2000), 140);
    EXPECT_EQ(header->PixelsToUnits(141), 2014);
    EXPECT_EQ(header->PixelsToUnits(140), 2000);
    int pixels[3];
    header->GetColumnPixels(pixels);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 140);
    EXPECT_EQ(pixels[2], 210);
    // Starts never run backwards; minimum widths push later columns on.
    const int backwards[] = {500, 100};
    header->SetColumnPositions(backwards);
    int starts[2];
    header->GetColumnPositions(starts);
    EXPECT_EQ(starts[0], 500);
    EXPECT_EQ(starts[1], 501);
    header->SetColumnMinWidth(1, 70);  // 70 px = 1000 units
    header->GetColumnPositions(starts);
    EXPECT_EQ(starts[1], 1500);
    EXPECT_EQ(header->GetLayout().columns[3].start, INT_MAX);
}

TEST_F(HeaderWinTest, EdgeDragMovesTheColumnAndLaterOnes)
{
    handler.SetList(list);
    Drag(140, 141);
    EXPECT_EQ(Start(1), 2014);
    EXPECT_EQ(Start(2), 3014);  // the later column keeps its width
    ASSERT_EQ(handler.events.size(), 4u);
    EXPECT_EQ(handler.events[0], "begin 140");
    EXPECT_EQ(handler.events[1], "move 141");
    EXPECT_EQ(handler.events[2], "end 141");
    EXPECT_EQ(handler.events[3], "resized");
    EXPECT_EQ(handler.GetLineX(), -1);  // the drag line is gone
    EXPECT_TRUE(handler.clicks.empty());

    // Clamps: the previous column's minimum width, and one pixel short of the margin.
    header->SetColumnMinWidth(0, 50);
    Drag(141, 10);
    EXPECT_EQ(header->UnitsToPixels(Start(1)), 50);
    header->SetRightMargin(20);
    int edge2 = header->UnitsToPixels(Start(2));
    Drag(edge2, 399);
    EXPECT_EQ(header->UnitsToPixels(Start(2)), 379);
    // The left edge of column 0 never resizes.
    header->HandleMotion(wxPoint(1, 5));
    EXPECT_FALSE(header->IsResizing());
}

TEST_F(HeaderWinTest, CoincidingEdgesSplitAtTheFirstStart)
{
    const int same[] = {2000, 2000};  // column 2 starts one unit later, same pixel
    header->SetColumnPositions(same);
    Drag(140, 120);  // left of the split: the first column's edge
    EXPECT_EQ(header->UnitsToPixels(Start(1)), 120);
    header->SetColumnPositions(same);
    Drag(140, 180);
    EXPECT_EQ(Start(1), 2000);
    EXPECT_EQ(header->UnitsToPixels(Start(2)), 180);
}

TEST_F(HeaderWinTest, ClickCountsOnlyWhenReleasedInside)
{
    header->HandleMotion(wxPoint(160, 5));
    header->HandleLeftDown(wxPoint(160, 5));
    EXPECT_TRUE(header->IsPressedLook());
    header->HandleMotion(wxPoint(300, 5));
    EXPECT_FALSE(header->IsPressedLook());
    header->HandleLeftUp(wxPoint(300, 5));
    EXPECT_TRUE(handler.clicks.empty());
    // Back inside before the release: a click on column 1, 20 px into it.
    header->HandleLeftDown(wxPoint(160, 5));
    header->HandleMotion(wxPoint(300, 5));
    header->HandleMotion(wxPoint(170, 5));
    header->HandleLeftUp(wxPoint(170, 5));
    ASSERT_EQ(handler.clicks.size(), 1u);
    EXPECT_EQ(handler.clicks[0].column, 1);
    EXPECT_EQ(handler.clicks[0].offset, 20);
    EXPECT_FALSE(handler.clicks[0].right);
    // Right button: reported with the column under the press.
    header->HandleRightDown(wxPoint(250, 5));
    header->HandleRightUp(wxPoint(250, 5));
    ASSERT_EQ(handler.clicks.size(), 2u);
    EXPECT_EQ(handler.clicks[1].column, 2);
    EXPECT_TRUE(handler.clicks[1].right);
    // An inactive header only passes the focus on.
    header->SetActive(false);
    header->HandleLeftDown(wxPoint(160, 5));
    EXPECT_FALSE(header->IsPressed());
    header->HandleLeftUp(wxPoint(160, 5));
    EXPECT_EQ(handler.clicks.size(), 2u);
}
