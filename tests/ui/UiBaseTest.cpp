/*
 * Exercises small window and drawing helpers against the real toolkit: timer rounds, nested
 * freezing and busy cursors, text fitting, rectangles and fills, and bitmaps read from memory. The
 * scoped guards are checked after their inner and outer blocks end, which shows that nesting is
 * counted. Drawn results are read back as pixels, and only after the wxMemoryDC is gone, so that
 * the bitmap is no longer selected when it is converted. wxWidgets must already be running, as the
 * tests create windows and use wxTheApp.
 */
#include "base/Stopwatch.h"
#include "base/WinTimer.h"
#include "ui/base/BusyCursor.h"
#include "ui/base/Drawing.h"
#include "ui/base/TimerTicks.h"
#include "ui/base/WindowFreezer.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/utils.h>

namespace {

class Counter : public WinTimer {
public:
    explicit Counter(int32_t interval) : WinTimer(interval) {}
    void Notify(uint32_t) override { ++count; }
    int count = 0;
};

TEST(TimerTicks, ToolkitTimerDrivesTheRounds)
{
    InstallTimerTicks();
    {
        // Creating the timer is enough to start the rounds, and once it is destroyed at the end of
        // the block they are expected to stop.
        Counter timer(0);
        EXPECT_TRUE(GetWinTimerStatics().IsRunning());
        Stopwatch watch(true);
        while (timer.count < 2 && watch.Elapsed() < 3000) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        EXPECT_GE(timer.count, 2);
        // Two rounds have a full interval between them, so this bound holds however soon the first
        // one came.
        EXPECT_GE(watch.Elapsed(), 250u);  // a round every 250 ms
    }
    EXPECT_FALSE(GetWinTimerStatics().IsRunning());
    SetTimerTickSource(nullptr);
}

TEST(WindowFreezer, NestsAndFindsTheFocus)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "t");
    wxPanel* panel = new wxPanel(frame);
    wxPanel* inner = new wxPanel(panel);
    wxButton* grandchild = new wxButton(inner, wxID_ANY, "b");
    wxPanel* sibling = new wxPanel(frame);
    {
        // Both guards hold the same window, so the end of the inner one must not thaw it.
        WindowFreezer outer(panel);
        {
            WindowFreezer again(panel);
            EXPECT_TRUE(panel->IsFrozen());
        }
        EXPECT_TRUE(panel->IsFrozen());
    }
    EXPECT_FALSE(panel->IsFrozen());

    // A window counts as within itself, null is within nothing, and a parent is not within its
    // child.
    EXPECT_TRUE(IsWindowWithin(panel, panel));
    EXPECT_TRUE(IsWindowWithin(grandchild, panel));
    EXPECT_FALSE(IsWindowWithin(sibling, panel));
    EXPECT_FALSE(IsWindowWithin(nullptr, panel));
    EXPECT_FALSE(IsWindowWithin(panel, grandchild));
    // A top-level window owned by the panel is not one of its children.
    wxFrame* owned = new wxFrame(panel, wxID_ANY, "owned");
    wxButton* ownedButton = new wxButton(owned, wxID_ANY, "o");
    EXPECT_FALSE(IsWindowWithin(ownedButton, panel));
    owned->Destroy();
    frame->Destroy();
}

TEST(BusyCursor, Nests)
{
    // wxIsBusy reports one state for the whole program, so this makes sure the test starts from an
    // idle one.
    EXPECT_FALSE(wxIsBusy());
    {
        BusyCursor outer;
        {
            BusyCursor inner;
            EXPECT_TRUE(wxIsBusy());
        }
        EXPECT_TRUE(wxIsBusy());
    }
    EXPECT_FALSE(wxIsBusy());
}

TEST(Drawing, FitsTextOnADeviceContext)
{
    wxBitmap bitmap(200, 50);
    wxMemoryDC dc(bitmap);
    dc.SetFont(*wxNORMAL_FONT);
    std::string name = "comp.lang.c.moderated";
    int full = GetTextWidth(dc, name);
    ASSERT_GT(full, 0);
    EXPECT_EQ(FitTextToWidth(dc, nullptr, full, FIT_DottedName, name), name);
    // One pixel too few is enough to shorten the name: its first part, comp, becomes c and the
    // rest stays whole.
    std::string fitted = FitTextToWidth(dc, nullptr, full - 1, FIT_DottedName, name);
    EXPECT_EQ(fitted, "c.lang.c.moderated");
    std::string cut = FitTextToWidth(dc, nullptr, full / 2, FIT_End, name);
    EXPECT_LE(GetTextWidth(dc, cut), full / 2);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");

    // A bigger font for the call only: wider, and the context keeps its own.
    wxFont big = wxNORMAL_FONT->Scaled(3.0f);
    DcTextMeasure measure(dc, &big);
    int bigWidth = 0;
    ASSERT_TRUE(measure.Measure(name, bigWidth));
    EXPECT_GT(bigWidth, full * 2);
    EXPECT_EQ(dc.GetFont(), *wxNORMAL_FONT);

    int height = -1, line = -1, points = -1, untouched = -7;
    GetFontMetrics(dc, &big, nullptr, &height, nullptr, &line, nullptr, nullptr, &points);
    EXPECT_GT(height, 0);
    EXPECT_GE(line, height);
    EXPECT_GT(points, wxNORMAL_FONT->GetPointSize());
    GetFontMetrics(dc, nullptr, &untouched, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_GT(untouched, 0);
}

TEST(Drawing, RectanglesAndFills)
{
    // Moving an edge keeps the opposite one in place. The right edge is 10 + 30 = 40, so left 15
    // gives width 25; then right 50 gives 50 - 15 = 35, and bottom 30 gives 30 - 20 = 10.
    wxRect r(10, 20, 30, 40);
    RectSetLeft(r, 15);
    EXPECT_EQ(r, wxRect(15, 20, 25, 40));
    RectSetRight(r, 50);
    EXPECT_EQ(r.width, 35);
    RectSetBottom(r, 30);
    EXPECT_EQ(r.height, 10);

    wxBitmap bitmap(20, 20, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetPen(*wxGREEN_PEN);
        dc.SetBrush(*wxBLUE_BRUSH);
        FillRectColour(dc, wxRect(0, 0, 20, 20), *wxWHITE);
        // The last two numbers are the far corner, not a size, and lie outside the fill: pixels 5
        // to 9 turn red and 10 stays white.
        FillRectCoords(dc, 5, 5, 10, 10, *wxRED_BRUSH);
        EXPECT_EQ(dc.GetPen(), *wxGREEN_PEN);  // put back
        EXPECT_EQ(dc.GetBrush(), *wxBLUE_BRUSH);
    }
    wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(wxColour(image.GetRed(5, 5), image.GetGreen(5, 5), image.GetBlue(5, 5)), *wxRED);
    EXPECT_EQ(wxColour(image.GetRed(9, 9), image.GetGreen(9, 9), image.GetBlue(9, 9)), *wxRED);
    EXPECT_EQ(wxColour(image.GetRed(10, 10), image.GetGreen(10, 10), image.GetBlue(10, 10)), *wxWHITE);
    EXPECT_EQ(wxColour(image.GetRed(4, 5), image.GetGreen(4, 5), image.GetBlue(4, 5)), *wxWHITE);
}

TEST(Drawing, ClippedTextStaysInItsRectangle)
{
    wxBitmap bitmap(80, 30, 24);
    // Tells whether a column from fromX on has a pixel that is not pure white, so the grey edge of
    // a smoothed letter counts as ink too.
    auto inkOutside = [&](int fromX) {
        wxImage image = bitmap.ConvertToImage();
        for (int x = fromX; x < 80; ++x)
            for (int y = 0; y < 30; ++y)
                if (image.GetRed(x, y) != 255 || image.GetGreen(x, y) != 255 || image.GetBlue(x, y) != 255)
                    return true;
        return false;
    };
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(*wxNORMAL_FONT);
        dc.SetTextForeground(*wxBLACK);
        DrawTextClipped(dc, 0, 0, wxRect(0, 0, 10, 30), "WWWWWWWW", 8);
    }
    EXPECT_FALSE(inkOutside(10));
    {
        // Draws on the same bitmap with a wide rectangle. It proves that the text does pass column
        // 10 when allowed to, without which the check above would say nothing about clipping.
        wxMemoryDC dc(bitmap);
        dc.SetFont(*wxNORMAL_FONT);
        dc.SetTextForeground(*wxBLACK);
        DrawTextClipped(dc, 0, 0, wxRect(0, 0, 80, 30), "WWWWWWWW", 8);
    }
    EXPECT_TRUE(inkOutside(10));
}

// A 2 × 1 bitmap of 4 bits per pixel with the given colours used.
std::string Bmp4(uint32_t coloursUsed)
{
    uint32_t entries = coloursUsed ? coloursUsed : 16;
    // The file header takes 14 bytes, the info header 40 and each palette entry 4, so the pixels
    // start at 118 with 16 entries and at 62 with two.
    uint32_t offset = 14 + 40 + entries * 4;
    std::string b;
    auto u16 = [&](uint32_t v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    b += "BM";
    u32(offset + 4), u32(0), u32(offset);
    u32(40), u32(2), u32(1), u16(1), u16(4), u32(0), u32(4), u32(2835), u32(2835), u32(coloursUsed), u32(0);
    for (uint32_t i = 0; i < entries; ++i)
        u32(i == 1 ? 0x00FF0000 : 0x000000FF);  // entry 1 red, the others blue
    // Written low byte first, so 0x10 leads the row and its high half is the left pixel. The other
    // three bytes pad the row to a multiple of four.
    u32(0x00000010);  // pixels: entry 1, entry 0
    return b;
}

TEST(Drawing, DibBitmapAndItsPalette)
{
    std::string file = Bmp4(0);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(file.data()) + 14;
    EXPECT_EQ(DibPaletteColours(header, file.size() - 14).size(), 16u);
    EXPECT_EQ(DibPaletteColours(header, 40).size(), 0u);  // no room for the table

    std::string used = Bmp4(2);
    std::vector<wxColour> two =
        DibPaletteColours(reinterpret_cast<const uint8_t*>(used.data()) + 14, used.size() - 14);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], *wxRED);

    std::string deep = file;
    // The bit count sits 14 bytes into the info header, which itself follows the 14-byte file
    // header; this is its low byte.
    deep[14 + 14] = 24;  // 24 bits per pixel, no colours used: no palette
    EXPECT_TRUE(DibPaletteColours(reinterpret_cast<const uint8_t*>(deep.data()) + 14, deep.size() - 14).empty());

    DibBitmap dib;
    ASSERT_TRUE(dib.LoadFromMemory(file.data(), file.size()));
    EXPECT_EQ(dib.GetSize(), wxSize(2, 1));
    EXPECT_TRUE(dib.GetPalette().IsOk());
    wxBitmap target(4, 4, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dib.Draw(dc);
    }
    wxImage image = target.ConvertToImage();
    EXPECT_EQ(wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0)), *wxRED);
    EXPECT_EQ(wxColour(image.GetRed(1, 0), image.GetGreen(1, 0), image.GetBlue(1, 0)), *wxBLUE);
    EXPECT_EQ(wxColour(image.GetRed(2, 0), image.GetGreen(2, 0), image.GetBlue(2, 0)), *wxWHITE);
    dib.Free();
    EXPECT_EQ(dib.GetSize(), wxSize());
    EXPECT_FALSE(dib.LoadFromMemory("not a bitmap", 12));
}

} // namespace
