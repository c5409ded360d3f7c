// Attachment boxes over the pictures of a stored mail: the thumbnail sizing rules, the
// text lines, painting, the plain viewer's picture lines and the HTML page's cells,
// whose sources name a registered page or nothing.
#include "display/article/AttachmentIconBox.h"

#include "base/UiStrings.h"
#include "display/article/ArticlePictures.h"
#include "display/article/PageRegistry.h"
#include "settings/Params.h"
#include "tests/display/PictureTestSupport.h"
#include "ui/SystemMetrics.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>

#include <sstream>

using namespace picturetest;

namespace attachmentboxtest {

TEST(ThumbnailRule, ExtentsAndFits)
{
    // Per cent of the space, clamped to 0..10000, or pixels (never negative).
    EXPECT_EQ(500, ThumbnailRule::Extent(500, 100, 1));
    EXPECT_EQ(167, ThumbnailRule::Extent(333, 50, 1)) << "rounded";
    EXPECT_EQ(50000, ThumbnailRule::Extent(500, 20000, 1));
    EXPECT_EQ(0, ThumbnailRule::Extent(500, -5, 1));
    EXPECT_EQ(120, ThumbnailRule::Extent(500, 120, 0));
    EXPECT_EQ(0, ThumbnailRule::Extent(500, -120, 2));

    struct Case {
        int mode, resize;
        wxSize picture, maximum, area;
    } cases[] = {
        // Mode 3, shrink only: a picture inside stays, a larger one fits with its proportions.
        {3, 0, {80, 40}, {100, 100}, {80, 40}},
        {3, 0, {200, 100}, {100, 100}, {100, 50}},
        {3, 0, {50, 300}, {100, 100}, {17, 100}},
        // Mode 3, enlarge only: smaller in either direction grows; a larger one stays.
        {3, 1, {50, 100}, {100, 100}, {50, 100}},
        {3, 1, {20, 10}, {100, 100}, {100, 50}},
        {3, 1, {300, 200}, {100, 100}, {300, 200}},
        // Mode 3, always fit.
        {3, 2, {300, 150}, {100, 100}, {100, 50}},
        // Mode 1 fits the width, mode 2 the height, each by its resize mode.
        {1, 0, {200, 100}, {100, 10}, {100, 50}},
        {1, 0, {40, 20}, {100, 10}, {40, 20}},
        {1, 1, {40, 20}, {100, 10}, {100, 50}},
        {2, 2, {40, 20}, {100, 10}, {20, 10}},
        // Mode 0 keeps the picture's size.
        {0, 0, {400, 300}, {100, 100}, {400, 300}},
    };
    for (const Case& c : cases) {
        ThumbnailRule rule;
        rule.mode = c.mode;
        rule.resizeMode = c.resize;
        EXPECT_EQ(c.area, rule.Fit(c.picture, c.maximum))
            << "mode " << c.mode << " resize " << c.resize << " picture " << c.picture.x << "x" << c.picture.y;
    }
}

class AttachmentIconBoxTest : public PictureFixture {
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        uitest::UseBuiltArchive();
        for (ParamId id : kParams)
            m_saved.push_back(GetParamInt(id));
    }
    void TearDown() override
    {
        for (size_t i = 0; i < kParams.size(); ++i)
            SetParamInt(kParams[i], m_saved[i]);
        PictureFixture::TearDown();
    }
    // Loads the part's picture, then measures its box with a memory context's font.
    AttachmentIconBox& Box(const std::string& name, bool load = true)
    {
        const int32_t index = Part(name);
        if (load)
            Load({index});
        m_boxes.push_back(std::make_unique<AttachmentIconBox>(&Pictures(), index));
        m_boxes.back()->Measure(m_dc, true);
        return *m_boxes.back();
    }

    const std::vector<ParamId> kParams = {PRM_Images_AttachShow,      PRM_Images_AttachMode,
                                          PRM_Images_AttachWidth,     PRM_Images_AttachWidthUnits,
                                          PRM_Images_AttachHeight,    PRM_Images_AttachHeightUnits,
                                          PRM_Images_AttachResizeMode, PRM_Images_InlineShow,
                                          PRM_Images_InlineMode,      PRM_Images_InlineResizeMode};
    std::vector<int32_t> m_saved;
    wxBitmap m_canvas{400, 400};
    wxMemoryDC m_dc{m_canvas};
    std::vector<std::unique_ptr<AttachmentIconBox>> m_boxes;
};

TEST_F(AttachmentIconBoxTest, AThumbnailIsSizedByTheParametersOfItsKind)
{
    // The defaults: 100 per cent of the space, fit both, only shrink.
    AttachmentIconBox& png = Box("logo.png");
    ASSERT_TRUE(png.IsThumbnail());
    ASSERT_TRUE(png.HasPicture());
    EXPECT_FALSE(png.IsInline());
    EXPECT_EQ(0u, png.GetDetails().find("40x30 / ")) << png.GetDetails();
    png.Layout(wxSize(300, 300));
    EXPECT_EQ(wxSize(40, 30), png.GetPictureArea()) << "a picture inside the maximum keeps its size";
    EXPECT_EQ(png.GetPictureArea().y + png.GetTextHeight(), png.GetBoxSize().y);
    EXPECT_GE(png.GetBoxSize().x, 42) << "the framed picture fits";

    // Always fit: per cent 100 gives the available width less 2.
    SetParamInt(PRM_Images_AttachResizeMode, 2);
    png.Layout(wxSize(202, 2000));
    EXPECT_EQ(wxSize(200, 150), png.GetPictureArea());
    // A height of 50 per cent leaves less than the text needs for the picture: 0.
    SetParamInt(PRM_Images_AttachHeight, 50);
    png.Layout(wxSize(202, png.GetTextHeight()));
    EXPECT_EQ(wxSize(0, 0), png.GetPictureArea());
    // Pixels: a maximum of 22 x 20 (22 less 2 for the frame).
    SetParamInt(PRM_Images_AttachWidthUnits, 0);
    SetParamInt(PRM_Images_AttachHeightUnits, 0);
    SetParamInt(PRM_Images_AttachWidth, 22);
    SetParamInt(PRM_Images_AttachHeight, 20 + png.GetTextHeight());
    SetParamInt(PRM_Images_AttachResizeMode, 0);
    png.Layout(wxSize(1000, 1000));
    EXPECT_EQ(wxSize(20, 15), png.GetPictureArea());
    // Enlarging with mode 3 and resize mode 1.
    SetParamInt(PRM_Images_AttachWidth, 82);
    SetParamInt(PRM_Images_AttachHeight, 1000);
    SetParamInt(PRM_Images_AttachResizeMode, 1);
    png.Layout(wxSize(1000, 1000));
    EXPECT_EQ(wxSize(80, 60), png.GetPictureArea());

    // The inline JPEG follows the inline parameters.
    SetParamInt(PRM_Images_InlineMode, 0);
    AttachmentIconBox& jpeg = Box("photo.jpg");
    EXPECT_TRUE(jpeg.IsInline());
    jpeg.Layout(wxSize(4, 4));
    EXPECT_EQ(wxSize(16, 8), jpeg.GetPictureArea()) << "mode 0 keeps the size";
}

TEST_F(AttachmentIconBoxTest, StatusTextsAndIconBoxes)
{
    // Not loaded yet: pending; no picture: not a picture.
    AttachmentIconBox& pending = Box("logo.png", false);
    EXPECT_FALSE(pending.HasPicture());
    EXPECT_EQ(Resources::GetString(kPicturePendingMsg), pending.GetStatusText());
    EXPECT_FALSE(pending.GetStatusText().empty());
    pending.Layout(wxSize(300, 300));
    EXPECT_EQ(pending.GetLineHeight() + 2 * GetFrameBorderY(), pending.GetPictureArea().y) << "one framed line";
    AttachmentIconBox& broken = Box("broken.png");
    EXPECT_EQ(Resources::GetString(kPictureUnreadableMsg), broken.GetStatusText());

    // Pictures off: the icon form. The mail's GIF has no description and no status,
    // so only its name and details lines count; the rows cover the box, rounded up.
    SetParamInt(PRM_Images_AttachShow, 0);
    AttachmentIconBox& gif = Box("dot.gif");
    EXPECT_FALSE(gif.IsThumbnail());
    EXPECT_EQ(2, gif.GetLineCount());
    int width = 0, rows = 0;
    gif.MeasureLines(m_dc, wxSize(300, 300), width, rows);
    EXPECT_EQ(gif.GetBoxSize().x, width);
    const int lineHeight = gif.GetLineHeight();
    EXPECT_EQ((gif.GetBoxSize().y + lineHeight - 1) / lineHeight, rows);
    EXPECT_GT(rows * lineHeight, gif.GetBoxSize().y - lineHeight);

    // A part with nothing to say but its size counts the details line only.
    AttachmentIconBox empty(&Pictures(), 0);
    empty.Measure(m_dc, true);
    EXPECT_FALSE(empty.IsThumbnail());
    EXPECT_EQ(1, empty.GetLineCount());
}

TEST_F(AttachmentIconBoxTest, PaintingDrawsThePictureOnceScaledPerSize)
{
    SetParamInt(PRM_Images_AttachResizeMode, 2);
    AttachmentIconBox& png = Box("logo.png");
    png.Layout(wxSize(82, 1000));
    ASSERT_EQ(wxSize(80, 60), png.GetPictureArea());
    m_dc.SetBackground(*wxWHITE_BRUSH);
    m_dc.Clear();
    m_dc.SetTextForeground(*wxBLACK);
    m_dc.SetTextBackground(*wxWHITE);
    png.Paint(m_dc, 10, 10);
    png.Paint(m_dc, 10, 10);
    EXPECT_EQ(1, png.GetScaleCount());
    m_dc.SelectObject(wxNullBitmap);
    const wxImage shot = m_canvas.ConvertToImage();
    m_dc.SelectObject(m_canvas);
    // A column through the picture area holds the picture's colour (200, 10, 20) on
    // exactly the area's 60 rows.
    int found = 0;
    for (int y = 10; y < 10 + png.GetBoxSize().y; ++y)
        if (shot.GetRed(10 + 41, y) == 200 && shot.GetGreen(10 + 41, y) == 10 && shot.GetBlue(10 + 41, y) == 20)
            ++found;
    EXPECT_EQ(60, found);
    png.Layout(wxSize(42, 1000));
    png.Paint(m_dc, 10, 10);
    EXPECT_EQ(2, png.GetScaleCount()) << "a new size scales again";
}

TEST_F(AttachmentIconBoxTest, PictureLinesOfThePlainViewerUseTheMessagesBoxes)
{
    AttachmentIconBoxList list;
    EXPECT_EQ(0, list.Count());
    list.SetPictures(&Pictures());
    const int32_t png = Part("logo.png");
    EXPECT_GT(list.Count(), png);
    Load({png});
    std::ostringstream line, forged;
    WriteAttachmentLine(line, png);
    WriteAttachmentLine(forged, list.Count());
    const std::string text = line.str().substr(0, line.str().size() - 2);
    int w = 0, h = 0;
    ASSERT_TRUE(MeasureAttachmentLine(text.data(), int32_t(text.size()), list, m_dc, 300, w, h));
    EXPECT_GE(w, 42);
    EXPECT_GT(h, 30);
    EXPECT_TRUE(DrawAttachmentLine(text.data(), int32_t(text.size()), list, m_dc, 0, 0));
    const std::string bad = forged.str().substr(0, forged.str().size() - 2);
    EXPECT_FALSE(MeasureAttachmentLine(bad.data(), int32_t(bad.size()), list, m_dc, 300, w, h));
    EXPECT_EQ(0, w);
    list.Clear();
    EXPECT_EQ(0, list.Count());
}

TEST_F(AttachmentIconBoxTest, CellSourcesNameARegisteredPageOrNothing)
{
    const int32_t png = Part("logo.png");
    PageRegistry& registry = PageRegistry::Get();
    const uint64_t token = registry.Register(&Pictures(), nullptr, png + 1);
    const uint64_t other = registry.Register(&Pictures(), nullptr, png + 1);
    EXPECT_NE(token, other);
    registry.Unregister(other);

    uint64_t readToken = 0;
    uint32_t readSection = 0;
    const std::string source = PageRegistry::FormatSource(token, uint32_t(png));
    EXPECT_EQ(16u, source.find('.'));
    ASSERT_TRUE(PageRegistry::ParseSource(source, readToken, readSection));
    EXPECT_EQ(token, readToken);
    EXPECT_EQ(uint32_t(png), readSection);

    IconHtmlCell cell(source, &m_dc, nullptr);
    EXPECT_EQ(png, IconHtmlCell::GetSectionOf(&cell));
    cell.Layout(300);
    EXPECT_GT(cell.GetWidth(), 1);
    EXPECT_TRUE(cell.Launch(true));
    EXPECT_EQ((std::vector<std::pair<int32_t, bool>>{{png, true}}), m_doc->launches);

    // Forged, stale or out of range: an empty box that opens nothing.
    const std::string forged[] = {
        PageRegistry::FormatSource(other, uint32_t(png)),       // unregistered page
        PageRegistry::FormatSource(token, uint32_t(png + 1)),   // beyond the page's parts
        "7f3a2b10.2",                                            // the short form of an address
        source + "0000000000",                                   // section too large
        "g" + source.substr(1),                                  // not hexadecimal
        source.substr(0, 17),                                    // no section
        "",
    };
    for (const std::string& text : forged) {
        IconHtmlCell empty(text, &m_dc, nullptr);
        EXPECT_EQ(-1, IconHtmlCell::GetSectionOf(&empty)) << text;
        empty.Layout(300);
        EXPECT_FALSE(empty.GetBox().IsThumbnail()) << text;
        EXPECT_FALSE(empty.Launch(false)) << text;
        wxHtmlRenderingInfo info;
        empty.Draw(m_dc, 0, 0, 0, 400, info);
    }
    EXPECT_EQ(1u, m_doc->launches.size());

    // A document that goes takes its pages along.
    registry.ForgetPictures(&Pictures());
    EXPECT_EQ(nullptr, registry.Find(token));
}

} // namespace attachmentboxtest
