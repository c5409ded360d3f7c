#include "ui/lists/KeptText.h"

#include "ui/WxText.h"
#include "ui/base/Drawing.h"

#include <pango/pangocairo.h>
#include <utility>
#include <vector>
#include <wx/fontutil.h>
#include <wx/graphics.h>

namespace {

int g_toolkitDraws = 0;

// What of a cairo context shapes a layout made on it: the scale and rotation (not the
// shift) and the font options of its target and its own.
struct ContextLook {
    double xx = 1, yx = 0, xy = 0, yy = 1;
    cairo_font_options_t* options = cairo_font_options_create();

    explicit ContextLook(cairo_t* cr)
    {
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        xx = matrix.xx;
        yx = matrix.yx;
        xy = matrix.xy;
        yy = matrix.yy;
        cairo_surface_get_font_options(cairo_get_target(cr), options);
        cairo_font_options_t* own = cairo_font_options_create();
        cairo_get_font_options(cr, own);
        cairo_font_options_merge(options, own);
        cairo_font_options_destroy(own);
    }
    ContextLook(const ContextLook&) = delete;
    ContextLook& operator=(const ContextLook&) = delete;
    ~ContextLook() { cairo_font_options_destroy(options); }

    bool operator==(const ContextLook& other) const
    {
        return xx == other.xx && yx == other.yx && xy == other.xy && yy == other.yy &&
               cairo_font_options_equal(options, other.options);
    }
};

} // namespace

// A text's layout on the look of the context it was made on, and its glyphs as cairo
// takes them, positioned from the layout's top left as pango's own renderer positions
// them, run by run with each run's font.
struct KeptLayout {
    struct Run {
        cairo_scaled_font_t* font;
        std::vector<cairo_glyph_t> glyphs;
    };

    explicit KeptLayout(cairo_t* cr) : look(cr), layout(pango_cairo_create_layout(cr)) {}
    KeptLayout(const KeptLayout&) = delete;
    KeptLayout& operator=(const KeptLayout&) = delete;
    ~KeptLayout()
    {
        for (Run& run : runs)
            cairo_scaled_font_destroy(run.font);
        g_object_unref(layout);
    }

    // Takes the glyphs; false when they alone would not draw what the layout draws:
    // attributes (underline, strike-through) and glyphs no font has (drawn as boxes
    // with the code) take pango's renderer.
    bool TakeGlyphs();

    ContextLook look;
    PangoLayout* layout;
    std::vector<Run> runs;
    bool glyphsOnly = false;
    // Laid out from the text as a decoder of another charset read it (ScopedTextDecoder):
    // the characters it gave.
    bool decoded = false;
    std::string decodedUtf8;
    // Where the glyphs put ink, from the layout's top left, in whole pixels.
    wxRect ink;
};

bool KeptLayout::TakeGlyphs()
{
    if (pango_layout_get_attributes(layout))
        return false;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    bool drawable = true;
    do {
        PangoGlyphItem* run = pango_layout_iter_get_run_readonly(iter);
        if (!run)
            continue; // the end of a line
        PangoFont* font = run->item->analysis.font;
        cairo_scaled_font_t* scaled =
            font && PANGO_IS_CAIRO_FONT(font) ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
        if (!scaled) {
            drawable = false;
            break;
        }
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(iter, nullptr, &logical);
        const int baseline = pango_layout_iter_get_baseline(iter);
        runs.push_back({cairo_scaled_font_reference(scaled), {}});
        std::vector<cairo_glyph_t>& glyphs = runs.back().glyphs;
        int position = logical.x;
        for (int i = 0; i < run->glyphs->num_glyphs && drawable; ++i) {
            const PangoGlyphInfo& glyph = run->glyphs->glyphs[i];
            if (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                drawable = false;
            else if (glyph.glyph != PANGO_GLYPH_EMPTY)
                glyphs.push_back({glyph.glyph, double(position + glyph.geometry.x_offset) / PANGO_SCALE,
                                  double(baseline + glyph.geometry.y_offset) / PANGO_SCALE});
            position += glyph.geometry.width;
        }
    } while (drawable && pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return drawable;
}

bool SameFont(const wxFont& a, const wxFont& b)
{
    if (a.GetRefData() == b.GetRefData())
        return true;
    if (!a.IsOk() || !b.IsOk())
        return false;
    const wxNativeFontInfo* first = a.GetNativeFontInfo();
    const wxNativeFontInfo* second = b.GetNativeFontInfo();
    return first && second && pango_font_description_equal(first->description, second->description) &&
           a.GetUnderlined() == b.GetUnderlined() && a.GetStrikethrough() == b.GetStrikethrough();
}

KeptText::ToolkitDraw::ToolkitDraw() { ++g_toolkitDraws; }

KeptText::ToolkitDraw::~ToolkitDraw() { --g_toolkitDraws; }

KeptText::KeptText() = default;

KeptText::KeptText(std::string text) : m_text(std::move(text)) {}

KeptText::KeptText(KeptText&& other) noexcept = default;

KeptText& KeptText::operator=(KeptText&& other) noexcept = default;

KeptText::~KeptText() = default;

std::string& KeptText::Text()
{
    // The caller may change the text: the layout no longer shows it.
    m_layout.reset();
    return m_text;
}

void KeptText::Draw(wxDC& dc, int x, int y, const wxRect& clip)
{
    wxGraphicsContext* context = dc.GetGraphicsContext();
    cairo_t* cr = context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
    const wxFont& font = dc.GetFont();
    if (g_toolkitDraws || !cr || !font.IsOk() || !font.GetNativeFontInfo() ||
        dc.GetBackgroundMode() == wxBRUSHSTYLE_SOLID || dc.GetLogicalFunction() != wxCOPY) {
        DrawTextClipped(dc, x, y, clip, m_text, m_text.size());
        return;
    }
    if (m_text.empty())
        return;
    // The same bytes read by another charset's decoder are other characters.
    const bool decoding = TextDecoderActive();
    std::string decodedUtf8;
    if (decoding) {
        const wxString wide = AnsiToWx(m_text);
        const wxScopedCharBuffer utf8 = wide.utf8_str();
        decodedUtf8.assign(utf8.data(), utf8.length());
    }
    // Pango's own update of a layout to a context lays it out anew at every call: the
    // comparison is ours.
    if (m_layout && SameFont(m_font, font) && m_layout->look == ContextLook(cr) &&
        m_layout->decoded == decoding && m_layout->decodedUtf8 == decodedUtf8) {
        // The next draw in this font object costs a pointer comparison.
        m_font = font;
    } else {
        m_layout.reset();
        // Made as the toolkit makes the layout of its own text draw, so that the
        // glyphs land on the same pixels.
        m_layout = std::make_unique<KeptLayout>(cr);
        pango_layout_set_font_description(m_layout->layout, font.GetNativeFontInfo()->description);
        if (decoding) {
            pango_layout_set_text(m_layout->layout, decodedUtf8.data(), int(decodedUtf8.size()));
            m_layout->decoded = true;
            m_layout->decodedUtf8 = std::move(decodedUtf8);
        } else {
            // The buffer may point into the string's own conversion: the string stays.
            const wxString wide = AnsiToWx(m_text);
            const wxScopedCharBuffer utf8 = wide.utf8_str();
            pango_layout_set_text(m_layout->layout, utf8.data(), int(utf8.length()));
        }
        font.GTKSetPangoAttrs(m_layout->layout);
        m_font = font;
        m_layout->glyphsOnly = m_layout->TakeGlyphs();
        PangoRectangle ink;
        pango_layout_get_pixel_extents(m_layout->layout, &ink, nullptr);
        m_layout->ink = wxRect(ink.x, ink.y, ink.width, ink.height);
    }
    const wxColour colour = dc.GetTextForeground();
    cairo_save(cr);
    // Clipped glyphs take cairo's slower way through a mask: a text whose ink lies
    // inside the rectangle is drawn without.
    const wxRect ink(m_layout->ink.x + x, m_layout->ink.y + y, m_layout->ink.width, m_layout->ink.height);
    if (!ink.IsEmpty() && !clip.Contains(ink)) {
        cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
        cairo_clip(cr);
    }
    if (colour.IsOk())
        cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                              colour.Alpha() / 255.0);
    if (m_layout->glyphsOnly) {
        // An integral shift moves every glyph by whole pixels, as the offsets pango
        // adds to each glyph do.
        cairo_translate(cr, x, y);
        for (const KeptLayout::Run& run : m_layout->runs) {
            cairo_set_scaled_font(cr, run.font);
            cairo_show_glyphs(cr, run.glyphs.data(), int(run.glyphs.size()));
        }
    } else {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, m_layout->layout);
        // The path is no part of the saved state: the next drawing starts without
        // this text's position.
        cairo_new_path(cr);
    }
    cairo_restore(cr);
}
