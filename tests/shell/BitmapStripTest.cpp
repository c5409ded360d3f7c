#include "shell/frame/BitmapStrip.h"

#include "ui/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

wxBitmap Solid(int width, int height, const wxColour& colour)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

// White on the left half (background shows), black on the right (icon).
wxBitmap HalfMask(int width, int height)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width / 2, height), 255, 255, 255);
    image.SetRGB(wxRect(width / 2, 0, width - width / 2, height), 0, 0, 0);
    return wxBitmap(image);
}

const wxColour Background(0, 200, 0);

// Three columns: 2 states of 8x8 red (with a half mask) and 10x8 yellow, 1 state of
// 12x16 blue, 1 state of 6x4 magenta.
BitmapStrip MakeStrip(bool compact)
{
    return BitmapStrip({2, 1, 1},
                       {Solid(8, 8, *wxRED), HalfMask(8, 8), Solid(10, 8, *wxYELLOW), wxBitmap(),
                        Solid(12, 16, *wxBLUE), wxBitmap(), Solid(6, 4, wxColour(255, 0, 255)), wxBitmap()},
                       compact);
}

wxImage DrawRow(const BitmapStrip& strip, int rowHeight, const std::vector<int>& states, int* end = nullptr)
{
    wxBitmap canvas(64, 32);
    wxMemoryDC dc(canvas);
    dc.SetBackground(wxBrush(Background));
    dc.Clear();
    const int x = strip.Draw(dc, wxPoint(2, 4), rowHeight, states);
    if (end)
        *end = x;
    dc.SelectObject(wxNullBitmap);
    return canvas.ConvertToImage();
}

wxColour At(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(BitmapStrip, GeometryAndHitTest)
{
    const BitmapStrip strip = MakeStrip(false);
    EXPECT_EQ(strip.ColumnWidth(0), 10);
    EXPECT_EQ(strip.ColumnWidth(1), 12);
    EXPECT_EQ(strip.ColumnWidth(2), 6);
    EXPECT_EQ(strip.Size(), wxSize(28, 16));

    struct Case {
        int x;
        int column;
    } cases[] = {{99, -1}, {100, 0}, {109, 0}, {110, 1}, {121, 1}, {122, 2}, {127, 2}, {128, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(strip.HitTest(100, c.x), c.column) << c.x;
}

TEST(BitmapStrip, CompactRowsCloseTheGapsOfEmptyColumns)
{
    int end = 0;
    const wxImage wide = DrawRow(MakeStrip(false), 16, {1, -1, 0}, &end);
    EXPECT_EQ(end, 2 + 28);
    EXPECT_EQ(At(wide, 2 + 22 + 1, 4 + 8), wxColour(255, 0, 255));  // third column in place
    EXPECT_EQ(At(wide, 2 + 10 + 1, 4 + 8), Background);           // gap stays

    const wxImage compact = DrawRow(MakeStrip(true), 16, {1, -1, 0}, &end);
    EXPECT_EQ(end, 2 + 10 + 6);
    EXPECT_EQ(At(compact, 2 + 10 + 1, 4 + 8), wxColour(255, 0, 255));  // moved left
}

TEST(BitmapStrip, IconsAreCentredAndMasksAreTransparent)
{
    // Row of 16: the 8-high icon starts 4 below the origin; the masked left half
    // shows the background, the right half the icon.
    const wxImage row = DrawRow(MakeStrip(false), 16, {0, -1, -1});
    EXPECT_EQ(At(row, 2 + 1, 4 + 4 + 1), Background);
    EXPECT_EQ(At(row, 2 + 6, 4 + 4 + 1), *wxRED);
    EXPECT_EQ(At(row, 2 + 6, 4 + 3), Background);  // above the icon
    EXPECT_EQ(At(row, 2 + 6, 4 + 12), Background); // below it

    // Row of 8 with the 16-high icon: it starts 4 above the row's top.
    const wxImage tall = DrawRow(MakeStrip(false), 8, {-1, 0, -1});
    EXPECT_EQ(At(tall, 2 + 10 + 1, 0), *wxBLUE);
    EXPECT_EQ(At(tall, 2 + 10 + 1, 4 + 11), *wxBLUE);
    EXPECT_EQ(At(tall, 2 + 10 + 1, 4 + 12), Background);
}

TEST(BitmapStrip, OverridesFillEmptyColumns)
{
    const BitmapStrip strip = MakeStrip(true);
    const wxBitmap green = Solid(4, 4, wxColour(0, 0, 0));
    wxBitmap canvas(64, 32);
    wxMemoryDC dc(canvas);
    dc.SetBackground(wxBrush(Background));
    dc.Clear();
    const std::vector<const wxBitmap*> overrides = {nullptr, &green, nullptr};
    EXPECT_EQ(strip.Draw(dc, wxPoint(0, 0), 4, {-1, -1, -1}, overrides), 12);
}

// The archive's icons drawn in a strip, saved for a look by eye when asked.
TEST(BitmapStrip, ScreenshotOfArchiveIcons)
{
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");
    const BitmapStrip strip({2, 1, 1},
                            {"BITMAP_FOLDER_MAILS", "", "BITMAP_FOLDER_GROUPS", "", "BITMAP_FOLDER_TRASHS", "",
                             "BITMAP_FOLDER_JUNKS", ""},
                            true);
    ASSERT_EQ(strip.Size(), wxSize(48, 16));
    wxBitmap canvas(120, 48);
    wxMemoryDC dc(canvas);
    dc.SetBackground(wxBrush(wxColour(255, 255, 200)));
    dc.Clear();
    int x = strip.Draw(dc, wxPoint(4, 4), 20, {0, 0, 0}) + 8;
    x = strip.Draw(dc, wxPoint(x, 4), 20, {1, -1, 0});
    strip.Draw(dc, wxPoint(4, 26), 20, {-1, 0, 0});
    dc.SelectObject(wxNullBitmap);
    const wxImage image = canvas.ConvertToImage();
    // A corner of a folder icon is transparent: the background shows through.
    EXPECT_EQ(At(image, 4, 4), wxColour(255, 255, 200));
    if (const char* dir = std::getenv("PELBO_SCREENSHOT_DIR"))
        image.SaveFile(wxString::FromUTF8(std::string(dir) + "/BitmapStrip.png"), wxBITMAP_TYPE_PNG);
}

} // namespace
