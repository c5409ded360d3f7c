// A text laid out once and drawn many times. The toolkit's text draw lays its text
// out anew at every call and measures it once more besides, which costs several times
// the drawing of the glyphs; a list draws the same texts in the same font again and
// again as rows scroll in.
#pragma once

#include <memory>
#include <string>
#include <wx/dc.h>
#include <wx/font.h>

struct KeptLayout;

// Whether two fonts draw alike: the same font object, or the same native description
// with the same underline and strike-through. The toolkit's own comparison measures
// text in both fonts, which costs more than the drawing it would spare.
bool SameFont(const wxFont& a, const wxFont& b);

class KeptText {
public:
    KeptText();
    explicit KeptText(std::string text);
    KeptText(KeptText&& other) noexcept;
    KeptText& operator=(KeptText&& other) noexcept;
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;
    ~KeptText();

    // The program's ANSI text.
    const std::string& Text() const { return m_text; }
    std::string& Text();

    // Draws as DrawTextClipped(dc, x, y, clip, Text(), Text().size()) does, pixel for
    // pixel: at (x, y), clipped to the rectangle, in the text foreground and the DC's
    // font. The layout is made at the first draw and again only when the font, the
    // scale or the font options of the target change; its glyphs are then handed to
    // cairo as they are unless the layout needs its own drawing (underline,
    // strike-through, a glyph the fonts lack). A DC that cannot take it (no cairo
    // context, a solid text background, another logical function) gets the toolkit's
    // own draw.
    void Draw(wxDC& dc, int x, int y, const wxRect& clip);

    // While one lives, every kept text is drawn by the toolkit's own text draw: what
    // a kept drawing must look like, for comparisons.
    class ToolkitDraw {
    public:
        ToolkitDraw();
        ~ToolkitDraw();
        ToolkitDraw(const ToolkitDraw&) = delete;
        ToolkitDraw& operator=(const ToolkitDraw&) = delete;
    };

private:
    std::string m_text;
    wxFont m_font; // the font the layout was made in
    std::unique_ptr<KeptLayout> m_layout;
};
