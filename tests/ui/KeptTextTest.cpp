// A text laid out once draws the pixels the toolkit's own text draw gives, in every
// font, clip, position, colour and scale it meets, and follows a change of the font,
// the scale, its text or the decoder that reads its bytes.
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/lists/KeptText.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 48;

struct Look {
    wxFont font = wxFont(wxFontInfo(9));
    wxColour colour = *wxBLACK;
    double scale = 1;
    wxPoint origin;
};

// The pixels of a white bitmap after the drawing, in the look.
std::vector<unsigned char> Paint(const Look& look, const std::function<void(wxDC&)>& draw)
{
    wxBitmap bitmap(kWidth, kHeight, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(look.font);
        dc.SetTextForeground(look.colour);
        dc.SetUserScale(look.scale, look.scale);
        dc.SetDeviceOrigin(look.origin.x, look.origin.y);
        draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    return std::vector<unsigned char>(image.GetData(), image.GetData() + kWidth * kHeight * 3);
}

std::vector<unsigned char> ByToolkit(const Look& look, const std::string& text, int x, int y, const wxRect& clip)
{
    return Paint(look, [&](wxDC& dc) { DrawTextClipped(dc, x, y, clip, text, text.size()); });
}

bool HasInk(const std::vector<unsigned char>& pixels)
{
    for (unsigned char value : pixels)
        if (value != 255)
            return true;
    return false;
}

struct Case {
    const char* name;
    std::string text;
    int x, y;
    wxRect clip;
    Look look;
};

std::vector<Case> Cases()
{
    const wxRect whole(0, 0, kWidth, kHeight);
    Look bold, italic, underlined, struck, large, red, translucent, scaled, shifted;
    bold.font = wxFont(wxFontInfo(9).Bold());
    // A slanted glyph reaches past its advance: the ink, not the advance, decides
    // whether the clip matters.
    italic.font = wxFont(wxFontInfo(11).Italic());
    underlined.font = wxFont(wxFontInfo(9).Underlined());
    struck.font = wxFont(wxFontInfo(9).Strikethrough());
    large.font = wxFont(wxFontInfo(20).Family(wxFONTFAMILY_TELETYPE));
    red.colour = wxColour(200, 20, 30);
    translucent.colour = wxColour(0, 0, 160, 128);
    scaled.scale = 1.5;
    shifted.origin = wxPoint(-7, 5);
    const std::string subject = "Holiday pictures \"IMG_2023.jpg\" yEnc (12/40)";
    return {
        {"whole", subject, 3, 4, whole, {}},
        {"cut through a glyph at the right", subject, 3, 4, wxRect(0, 0, 61, kHeight), {}},
        {"cut at the left", subject, -9, 4, wxRect(2, 0, 120, kHeight), {}},
        {"cut through the line's height", subject, 3, 4, wxRect(0, 9, kWidth, 5), {}},
        {"clip of no width", subject, 3, 4, wxRect(20, 0, 0, kHeight), {}},
        {"clip beside the text", subject, 3, 4, wxRect(0, 30, kWidth, 10), {}},
        {"ANSI letters beyond ASCII", "Gr\xf6\xdf" "e caf\xe9 \x96 \x80 5 \xbd", 3, 4, whole, {}},
        {"a tab and a control character", "left\tright \x01 end", 3, 4, whole, {}},
        {"spaces only", "     ", 3, 4, whole, {}},
        {"bold", subject, 3, 4, wxRect(0, 0, 150, kHeight), bold},
        {"italic, clipped at the last glyph", "fff ///", 3, 4, wxRect(0, 0, 52, kHeight), italic},
        {"italic whole", "fff ///", 3, 4, whole, italic},
        {"underlined", subject, 3, 4, whole, underlined},
        {"struck through and cut", subject, 3, 4, wxRect(0, 0, 90, kHeight), struck},
        {"large fixed pitch", "0O1lI|", 3, 4, wxRect(0, 0, 70, kHeight), large},
        {"coloured", subject, 3, 4, whole, red},
        {"translucent", subject, 3, 4, whole, translucent},
        {"scaled by the DC", subject, 3, 4, wxRect(0, 0, 100, 20), scaled},
        {"moved by the device origin", subject, 3, 4, wxRect(5, 0, 100, kHeight), shifted},
    };
}

TEST(KeptText, DrawsWhatTheToolkitDraws)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto expected = ByToolkit(c.look, c.text, c.x, c.y, c.clip);
        KeptText kept(c.text);
        // The first draw lays the text out; the second, on another DC of the same
        // look, draws what it kept.
        for (int draw = 0; draw < 2; ++draw)
            EXPECT_EQ(Paint(c.look, [&](wxDC& dc) { kept.Draw(dc, c.x, c.y, c.clip); }), expected) << "draw " << draw;
    }
    // The comparison sees ink at all.
    EXPECT_TRUE(HasInk(ByToolkit({}, "ink", 3, 4, wxRect(0, 0, kWidth, kHeight))));
}

// A kept layout belongs to the font, scale and text it was made for: a change in any
// of them draws the new one, never the old layout.
TEST(KeptText, FollowsTheFontTheScaleAndTheText)
{
    const wxRect clip(0, 0, 200, kHeight);
    KeptText kept("Kept text 123");
    auto drawn = [&](const Look& look) { return Paint(look, [&](wxDC& dc) { kept.Draw(dc, 2, 3, clip); }); };
    Look normal, bold, larger, scaled, copy;
    bold.font = wxFont(wxFontInfo(9).Bold());
    larger.font = wxFont(wxFontInfo(12));
    scaled.scale = 2;
    // An equal font in another object draws from the same layout.
    copy.font = wxFont(wxFontInfo(9));
    for (const Look* look : {&normal, &bold, &larger, &normal, &scaled, &normal, &copy})
        EXPECT_EQ(drawn(*look), ByToolkit(*look, "Kept text 123", 2, 3, clip));
    EXPECT_NE(drawn(bold), drawn(normal));
    kept.Text() += " and more";
    EXPECT_EQ(drawn(normal), ByToolkit(normal, "Kept text 123 and more", 2, 3, clip));
}

// The same bytes read by another charset's decoder (a row in another locale) are other
// characters, whichever way the text was drawn before.
TEST(KeptText, TheDecoderInForceReadsTheBytes)
{
    const std::string bytes = "\xc1\xc2\xc3 \xe1\xe2";
    const wxRect clip(0, 0, kWidth, kHeight);
    auto greek = [](std::string_view text) {
        wxString wide;
        for (unsigned char byte : text)
            wide += byte >= 0xc0 ? wxUniChar(0x391 + (byte & 0x1f)) : wxUniChar(byte);
        return wide;
    };
    auto cyrillic = [](std::string_view text) {
        wxString wide;
        for (unsigned char byte : text)
            wide += byte >= 0xc0 ? wxUniChar(0x410 + (byte & 0x1f)) : wxUniChar(byte);
        return wide;
    };
    auto drawn = [&](KeptText& kept) { return Paint({}, [&](wxDC& dc) { kept.Draw(dc, 2, 3, clip); }); };
    auto reference = [&]() { return ByToolkit({}, bytes, 2, 3, clip); };
    const auto ansi = reference();
    std::vector<unsigned char> asGreek, asCyrillic;
    {
        ScopedTextDecoder decoder(greek);
        asGreek = reference();
    }
    {
        ScopedTextDecoder decoder(cyrillic);
        asCyrillic = reference();
    }
    ASSERT_NE(ansi, asGreek);
    ASSERT_NE(asGreek, asCyrillic);
    KeptText kept(bytes);
    EXPECT_EQ(drawn(kept), ansi);
    {
        ScopedTextDecoder decoder(greek);
        EXPECT_EQ(drawn(kept), asGreek);
        EXPECT_EQ(drawn(kept), asGreek);
        ScopedTextDecoder inner(cyrillic);
        EXPECT_EQ(drawn(kept), asCyrillic);
    }
    EXPECT_EQ(drawn(kept), ansi);
}

TEST(KeptText, SameFontComparesWhatDraws)
{
    const wxFont normal(wxFontInfo(9));
    struct {
        const char* name;
        wxFont other;
        bool same;
    } cases[] = {
        {"the same object", normal, true},
        {"an equal font made anew", wxFont(wxFontInfo(9)), true},
        {"bold", wxFont(wxFontInfo(9).Bold()), false},
        {"another size", wxFont(wxFontInfo(10)), false},
        {"another family", wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)), false},
        {"underlined", wxFont(wxFontInfo(9).Underlined()), false},
        {"struck through", wxFont(wxFontInfo(9).Strikethrough()), false},
        {"no font", wxNullFont, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameFont(normal, c.other), c.same) << c.name;
        EXPECT_EQ(SameFont(c.other, normal), c.same) << c.name;
    }
}

} // namespace
