// One long binary subject drawn shortened into a list cell (a memory bitmap), as the
// message list paints each visible row. Run it under xvfb-run: it needs a display.
#include "browser/list/SubjectDraw.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>

namespace cabinetbench {
bool StartGui();
}

namespace subjectshrinkbench {

void BM_DrawShortenedSubject(benchmark::State& state)
{
    if (!cabinetbench::StartGui()) {
        state.SkipWithError("no display for the benchmark");
        return;
    }
    wxBitmap bitmap(400, 20, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(wxFontInfo(9)));
    const std::string subject = "Holiday pictures of the whole family \"IMG_20230812_summer_beach.jpg\" yEnc (12/40)";
    const wxRect cell(0, 0, 260, 20);
    int drawn = 0;
    for (auto _ : state)
        drawn += DrawShrunkSubject(dc, subject, false, true, cell);
    benchmark::DoNotOptimize(drawn);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DrawShortenedSubject);

// The same subject drawn whole by the toolkit's own text draw, once: what each piece
// of a shortened subject cost before the pieces kept their layouts.
void BM_DrawSubjectToolkitOnce(benchmark::State& state)
{
    if (!cabinetbench::StartGui()) {
        state.SkipWithError("no display for the benchmark");
        return;
    }
    wxBitmap bitmap(400, 20, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(wxFontInfo(9)));
    const wxString subject = "... \"IMG_202308...ummer_beach.jpg\" ... (12/40)";
    for (auto _ : state) {
        wxDCClipper clip(dc, wxRect(0, 0, 260, 20));
        dc.DrawText(subject, 0, 2);
    }
}
BENCHMARK(BM_DrawSubjectToolkitOnce);

// The floor: the glyphs the shortened subject shows, shaped beforehand, handed to cairo
// in one call per piece as plain C would draw them.
void BM_DrawShortenedSubjectFloor(benchmark::State& state)
{
    if (!cabinetbench::StartGui()) {
        state.SkipWithError("no display for the benchmark");
        return;
    }
    wxBitmap bitmap(400, 20, 24);
    wxMemoryDC dc(bitmap);
    const wxFont font(wxFontInfo(9));
    dc.SetFont(font);
    cairo_t* cr = static_cast<cairo_t*>(dc.GetGraphicsContext()->GetNativeContext());
    struct Run {
        cairo_scaled_font_t* font;
        std::vector<cairo_glyph_t> glyphs;
    };
    std::vector<Run> runs;
    const std::pair<const char*, int> pieces[] = {{"... \"IMG_202308...ummer_beach.jpg\"", 0}, {" ... (12/40)", 229}};
    for (const auto& [text, left] : pieces) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
        pango_layout_set_text(layout, text, -1);
        const double baseline = 2 + pango_layout_get_baseline(layout) / double(PANGO_SCALE);
        for (GSList* item = pango_layout_get_line_readonly(layout, 0)->runs; item; item = item->next) {
            auto* run = static_cast<PangoGlyphItem*>(item->data);
            Run drawn{pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font)), {}};
            double x = left;
            for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
                const PangoGlyphInfo& glyph = run->glyphs->glyphs[i];
                drawn.glyphs.push_back({glyph.glyph, x + glyph.geometry.x_offset / double(PANGO_SCALE), baseline});
                x += glyph.geometry.width / double(PANGO_SCALE);
            }
            cairo_scaled_font_reference(drawn.font);
            runs.push_back(std::move(drawn));
        }
        g_object_unref(layout);
    }
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const Run& run : runs) {
            cairo_set_scaled_font(cr, run.font);
            cairo_show_glyphs(cr, run.glyphs.data(), int(run.glyphs.size()));
        }
    }
    for (const Run& run : runs)
        cairo_scaled_font_destroy(run.font);
}
BENCHMARK(BM_DrawShortenedSubjectFloor);

} // namespace subjectshrinkbench
