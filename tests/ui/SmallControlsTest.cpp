/*
 * Tests the HTML form of a colour, the progress bar and the image panel. Drawing is checked by
 * painting into an off-screen bitmap over a known ground colour and reading single pixels back, so
 * no stored pictures are needed. Only the repaint test relies on real paint events, and it
 * therefore waits for its frame to reach the screen. The controls are children of a frame that
 * each fixture makes and destroys.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/base/ColourText.h"
#include "ui/controls/ImgPanel.h"
#include "ui/controls/ProgressBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace {

TEST(ColourText, HtmlFormIsLowerCaseAndPadded)
{
    // Each channel takes two digits: 255 gives ff, 8 is padded to 08 and 0 gives 00.
    EXPECT_EQ(ColourToHtml(wxColour(255, 8, 0)), "#ff0800");
    EXPECT_EQ(ColourToHtml(*wxBLACK), "#000000");
}

// Renders a window's drawing into a bitmap of the size that starts out in the
// colour given, and hands back the picture.
template <class Paint>
wxImage Render(const wxSize& size, const wxColour& ground, Paint paint)
{
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The inner block ends the life of the DC before the bitmap is converted, because a bitmap
        // should not be read while a memory DC still has it selected.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(ground));
        dc.Clear();
        paint(dc);
    }
    return bitmap.ConvertToImage();
}

wxColour Pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The leftmost column that holds a pixel of another colour than the ground.
int LeftmostInk(const wxImage& image, const wxColour& ground)
{
    // Goes column by column from the left, so the first hit is the leftmost one whatever its
    // height. The result is -1 if the whole picture has the ground colour.
    for (int x = 0; x < image.GetWidth(); ++x)
        for (int y = 0; y < image.GetHeight(); ++y)
            if (Pixel(image, x, y) != ground)
                return x;
    return -1;
}

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bar");
        frame->Show();
    }
    // Destroying the frame also destroys the child controls that the tests create with new.
    void TearDown() override { frame->Destroy(); }
    wxFrame* frame = nullptr;
};

TEST_F(ProgressBarTest, PercentModesGiveTextAndShare)
{
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // The filled part is told from the empty part by colour alone, so the counts below mean
    // nothing if the theme gives both the same colour.
    ASSERT_NE(highlight, face);
    // Mode 1 sets text and share, mode 2 the text only and mode 0 the share only. A percentage
    // above 100 is capped, while a negative one gives no text, is kept as the share and fills
    // nothing.
    struct Case {
        int mode, percent;
        const char* text;
        int share;
        int filledPixels;  // of 100, in the bottom row, below the text
    } cases[] = {
        {1, 150, "100%", 100, 100},  // capped
        {1, 0, "0%", 0, 0},
        {2, 40, "40%", 0, 0},  // the text alone
        {0, 40, "", 40, 40},   // the share alone
        {1, -1, "", -1, 0},
        {3, -7, "", -7, 0},
    };
    for (const auto& c : cases) {
        // A bar on the stack removes itself from the frame when it is destroyed, so each case
        // starts with a new one.
        ProgressBar bar(frame, 1, 2);
        bar.SetPercent(c.mode, c.percent);
        EXPECT_EQ(bar.GetText(), c.text) << c.mode << " " << c.percent;
        EXPECT_EQ(bar.GetShare(), c.share) << c.mode << " " << c.percent;
        wxImage shown = Render(wxSize(100, 40), *wxGREEN, [&](wxDC& dc) { bar.Draw(dc, wxRect(0, 0, 100, 40)); });
        int filled = 0;
        for (int x = 0; x < 100; ++x) {
            wxColour pixel = Pixel(shown, x, 39);
            // The ground is green, so a pixel that the bar left unpainted would match neither
            // colour and fail here.
            EXPECT_TRUE(pixel == highlight || pixel == face) << x;
            filled += pixel == highlight;
        }
        EXPECT_EQ(filled, c.filledPixels) << c.mode << " " << c.percent;
        // The count does not say where the fill lies. For 40 percent, column 39 must be filled as
        // well, which is the last column of a fill that starts at the left edge.
        if (c.filledPixels > 0 && c.filledPixels < 100) {
            EXPECT_EQ(Pixel(shown, c.filledPixels - 1, 39), highlight);
        }
    }
}

TEST_F(ProgressBarTest, RepaintsOnlyWhenTextOrShareChange)
{
    auto* bar = new ProgressBar(frame, 1, 0);
    bar->SetSize(200, 20);
    // The bar's first paints have to be over before counting starts, or they would be taken for
    // the effect of SetPercent.
    ASSERT_TRUE(uitest::PumpUntil([&] { return bar->IsShownOnScreen(); }));
    uitest::Pump();
    int paints = 0;
    bar->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        // The bound handler runs before the bar's own one; without Skip the bar would not paint
        // itself.
        event.Skip();
    });
    bar->SetPercent(1, 40);
    ASSERT_TRUE(uitest::PumpUntil([&] { return paints > 0; }));
    uitest::Pump();
    int afterFirst = paints;
    bar->SetPercent(1, 40);
    // Mode 1 at 40 percent already gave the text "40%" and the share 40, so neither this call nor
    // the repeated one before it changes anything.
    bar->SetProgress("40%", 40);
    uitest::Pump();
    EXPECT_EQ(paints, afterFirst);
    // Mode 2 keeps the text "40%" but drops the share from 40 to 0, and that alone has to cause a
    // repaint.
    bar->SetPercent(2, 40);  // the same text, another share
    EXPECT_TRUE(uitest::PumpUntil([&] { return paints > afterFirst; }));
}

TEST_F(ProgressBarTest, CentredTextNeverStartsLeftOfTheOffset)
{
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    auto inkAt = [&](int mode, int offset, int width) {
        ProgressBar bar(frame, mode, offset);
        // Mode 2 leaves the share at 0, and the ground is the face colour, so whatever LeftmostInk
        // finds is part of the text.
        bar.SetPercent(2, 100);  // "100%" over an empty bar
        return LeftmostInk(Render(wxSize(width, 30), face, [&](wxDC& dc) { bar.Draw(dc, wxRect(0, 0, width, 30)); }),
                           face);
    };
    // Narrower than its text: the centred text starts at the offset.
    int flush = inkAt(1, 0, 12);
    ASSERT_GE(flush, 0);
    EXPECT_EQ(inkAt(1, 5, 12), flush + 5);
    // Wide: centred, well right of the offset; the other mode starts at the offset.
    EXPECT_GT(inkAt(1, 5, 300), flush + 100);
    EXPECT_EQ(inkAt(2, 5, 300), flush + 5);
}

// Bars as the address book's status bar shows them, for tools/screenshots.sh.
TEST_F(ProgressBarTest, ScreenshotBars)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const struct {
        int textMode, mode, percent;
    } bars[] = {{1, 1, 45}, {1, 1, 100}, {0, 2, 40}, {1, 0, 70}};
    // The first number of each entry goes to the constructor and places the text, while the second
    // selects what SetPercent shows.
    for (const auto& b : bars) {
        auto* bar = new ProgressBar(frame, b.textMode, 4);
        bar->SetMinSize(wxSize(240, 20));
        sizer->Add(bar, 0, wxALL, 4);
        bar->SetPercent(b.mode, b.percent);
    }
    frame->SetSizerAndFit(sizer);
    uitest::Pump(100);
    uitest::Screenshot(frame, "PROGRESSBAR");
}

// Left half red, right half blue, the top row transparent.
wxBitmap* TwoHalves(int width, int height)
{
    wxImage image(width, height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            // For a width of 32, columns 0 to 15 are red and 16 to 31 are blue.
            bool left = x < width / 2;
            image.SetRGB(x, y, left ? 255 : 0, 0, left ? 0 : 255);
        }
    // The mask colour appears in neither half, so only the top row, which is overwritten with it
    // below, becomes transparent.
    image.SetMaskColour(1, 2, 3);
    for (int x = 0; x < width; ++x)
        image.SetRGB(x, 0, 1, 2, 3);
    return new wxBitmap(image);
}

class ImgPanelTest : public ::testing::Test {
protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "image"); }
    void TearDown() override { frame->Destroy(); }
    wxFrame* frame = nullptr;
};

TEST_F(ImgPanelTest, SizesToTheBitmapAndStretchesItOverTheClientArea)
{
    auto* panel = new ImgPanel(frame, wxID_ANY, wxPoint(7, 9), wxSize(5, 5));
    // The panel takes ownership of the bitmap, so the test never deletes it.
    panel->SetBitmap(TwoHalves(32, 32));
    EXPECT_EQ(panel->GetSize(), wxSize(32, 32));
    EXPECT_EQ(panel->GetPosition(), wxPoint(7, 9));
    EXPECT_EQ(panel->GetName(), "panel");

    // The picture is 64 wide and the panel only 32, which leaves room to see whether anything is
    // drawn past its edge.
    wxImage plain = Render(wxSize(64, 32), *wxGREEN, [&](wxDC& dc) { panel->Draw(dc, panel->GetClientSize()); });
    EXPECT_EQ(Pixel(plain, 15, 10), *wxRED);
    EXPECT_EQ(Pixel(plain, 16, 10), *wxBLUE);
    EXPECT_EQ(Pixel(plain, 33, 10), *wxGREEN);  // nothing beyond the panel
    EXPECT_EQ(Pixel(plain, 10, 0), *wxGREEN);   // the transparent row stays unpainted

    // Doubling the width moves the border between the colours from column 16 to column 32. Columns
    // 30 and 33 lie on either side of it, clear of any blending at the join.
    panel->SetSize(64, 32);
    wxImage wide = Render(wxSize(64, 32), *wxGREEN, [&](wxDC& dc) { panel->Draw(dc, panel->GetClientSize()); });
    EXPECT_EQ(Pixel(wide, 30, 10), *wxRED);
    EXPECT_EQ(Pixel(wide, 33, 10), *wxBLUE);
    EXPECT_EQ(Pixel(wide, 63, 31), *wxBLUE);
    EXPECT_EQ(Pixel(wide, 40, 0), *wxGREEN);

    // A second bitmap replaces (and frees) the first and sizes the panel anew.
    wxBitmap* second = TwoHalves(16, 8);
    panel->SetBitmap(second);
    // Comparing pointers shows that the panel keeps the very object it was given, not a copy.
    EXPECT_EQ(panel->GetBitmap(), second);
    EXPECT_EQ(panel->GetSize(), wxSize(16, 8));
    EXPECT_EQ(panel->GetPosition(), wxPoint(7, 9));
}

TEST_F(ImgPanelTest, AnImageWithoutAreaDrawsNothing)
{
    auto* panel = new ImgPanel(frame, wxID_ANY);
    // Covers both an invalid bitmap and no bitmap at all; in each case the picture must stay
    // entirely green.
    for (wxBitmap* bitmap : {new wxBitmap(), static_cast<wxBitmap*>(nullptr)}) {
        panel->SetBitmap(bitmap);
        wxImage shown = Render(wxSize(20, 20), *wxGREEN, [&](wxDC& dc) { panel->Draw(dc, wxSize(20, 20)); });
        EXPECT_EQ(LeftmostInk(shown, *wxGREEN), -1);
    }
    std::unique_ptr<wxObject> byName(wxCreateDynamicObject("ImgPanel"));
    EXPECT_NE(dynamic_cast<ImgPanel*>(byName.get()), nullptr);
}

} // namespace
