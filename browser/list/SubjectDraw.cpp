#include "browser/list/SubjectDraw.h"

#include "browser/list/ArticleListPane.h"
#include "settings/Params.h"
#include "ui/base/Drawing.h"
#include "ui/lists/KeptText.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace subjectdraw {

// What one subject in one cell width comes to: the texts to draw, each at its offset
// in the cell and clipped to its box, and the width drawn. Each text keeps its layout:
// a drawing then costs the glyphs alone.
struct Piece {
    int x = 0;
    int boxWidth = 0;
    KeptText text;
};
struct Layout {
    std::vector<Piece> pieces;
    int width = 0;
};

// The widths that depend on the font alone, for the font last measured: rows are
// painted one after another in the same font. Beside them the layouts of the subjects
// drawn in that font: a repaint draws the same subjects in the same widths again, and
// measuring a text costs as much as drawing it.
struct FontWidths {
    wxFont font;
    int partWidth = 0, ellipsisWidth = 0, avgCharWidth = 1, charHeight = 0;
    std::unordered_map<std::string, Layout> layouts;
};
// Enough layouts for several screens of rows; beyond it the cache starts afresh.
constexpr size_t kMaxLayouts = 4096;

// The fonts last drawn in, newest first: rows switch between a few fonts (unread rows
// in bold), and each keeps its widths and layouts. Never destroyed: a font must not
// outlive the toolkit in a static destructor.
constexpr size_t kMaxFonts = 4;
std::vector<std::unique_ptr<FontWidths>>& Fonts()
{
    static auto* fonts = new std::vector<std::unique_ptr<FontWidths>>;
    return *fonts;
}

// The entry of the font, made (and measured by the caller) when it is new.
FontWidths& WidthsOf(const wxFont& font, bool& isNew)
{
    auto& fonts = Fonts();
    isNew = false;
    for (auto& entry : fonts) {
        if (entry->font.IsOk() && font.IsOk() && SameFont(entry->font, font)) {
            // The next look-up of this font object costs a pointer comparison.
            entry->font = font;
            return *entry;
        }
    }
    if (fonts.size() >= kMaxFonts)
        fonts.pop_back();
    fonts.insert(fonts.begin(), std::make_unique<FontWidths>());
    fonts.front()->font = font.IsOk() ? font : wxNullFont;
    isNew = true;
    return *fonts.front();
}

std::string LayoutKey(const char* text, size_t length, int width, bool mail, bool shrink, int minFileNameWidth)
{
    std::string key;
    key.reserve(length + 16);
    key.append(text, length);
    key += '\0';
    key.append(reinterpret_cast<const char*>(&width), sizeof width);
    key.append(reinterpret_cast<const char*>(&minFileNameWidth), sizeof minFileNameWidth);
    key += char((mail ? 1 : 0) | (shrink ? 2 : 0));
    return key;
}

} // namespace subjectdraw

SubjectMeasure::SubjectMeasure(wxDC& dc) : m_dc(dc)
{
    bool isNew = false;
    subjectdraw::FontWidths& widths = subjectdraw::WidthsOf(dc.GetFont(), isNew);
    if (isNew) {
        Measure("*999", widths.partWidth);
        Measure("...", widths.ellipsisWidth);
        widths.avgCharWidth = std::max(1, int(dc.GetCharWidth()));
        widths.charHeight = int(dc.GetCharHeight());
    }
    m_widths = &widths;
    m_metrics.partWidth = widths.partWidth;
    m_metrics.ellipsisWidth = widths.ellipsisWidth;
    m_metrics.avgCharWidth = widths.avgCharWidth;
    m_metrics.minFileNameWidth =
        std::max(0, int(GetParamInt(PRM_Browser_MinSubjectFilenameWidth))) * m_metrics.avgCharWidth;
}

void SubjectMeasure::Prepare(const char* text, size_t length)
{
    m_text = nullptr;
    m_length = 0;
    // Each byte must be one character for the prefix widths to line up with offsets.
    const wxString wide = wxString::From8BitData(text, length);
    if (wide.length() != length || !m_dc.GetPartialTextExtents(wide, m_prefix) || m_prefix.size() != length)
        return;
    m_text = text;
    m_length = length;
}

bool SubjectMeasure::Measure(std::string_view text, int& width)
{
    if (m_text && text.data() >= m_text && text.data() + text.size() <= m_text + m_length) {
        const size_t start = size_t(text.data() - m_text);
        const size_t end = start + text.size();
        width = (end ? m_prefix[end - 1] : 0) - (start ? m_prefix[start - 1] : 0);
        if (text.empty())
            width = 0;
        return true;
    }
    wxCoord w = 0, h = 0;
    m_dc.GetTextExtent(wxString::From8BitData(text.data(), text.size()), &w, &h);
    width = w;
    return true;
}

namespace subjectdraw {

Layout MakeLayout(SubjectMeasure& measure, const char* text, size_t length, const wxRect& cell, bool mail,
                  bool shrink)
{
    wxDC& dc = measure.GetDC();
    Layout layout;
    std::string whole(text, length);
    int width = 0;
    measure.Measure(whole, width);
    if (width <= cell.width) {
        layout.pieces.push_back({0, cell.width, KeptText(std::move(whole))});
        layout.width = width;
        return layout;
    }
    SubjectShrinker shrinker;
    if (mail || !shrink || !shrinker.Parse(text, length)) {
        measure.Prepare(nullptr, 0);
        std::string fitted = FitTextToWidth(dc, nullptr, cell.width, FIT_End, whole);
        measure.Measure(fitted, width);
        layout.pieces.push_back({0, cell.width, KeptText(std::move(fitted))});
        layout.width = std::min(width, cell.width);
        return layout;
    }
    measure.Prepare(text, length);
    shrinker.FitToWidth(measure, measure.Metrics(), cell.width);
    const int right = cell.width;
    int x = 0;
    const auto& segments = shrinker.Segments();
    // A segment that ends exactly where its text ends (no room kept behind it, not
    // clipped) is drawn together with the next one: one text draw for the run, and
    // drawing costs as much per call as per character.
    bool joinNext = false;
    for (size_t i = 0; i < segments.size() && x < right; ++i) {
        const SubjectShrinker::Segment& segment = segments[i];
        const int boxRight = i + 1 == segments.size() ? right : std::min(right, x + segment.Width());
        if (boxRight - x > 0) {
            if (joinNext) {
                Piece& run = layout.pieces.back();
                run.text.Text() += segment.Shown();
                run.boxWidth = boxRight - run.x;
            } else {
                layout.pieces.push_back({x, boxRight - x, KeptText(segment.Shown())});
            }
            joinNext = segment.padding == 0 && segment.extraWidth == 0 && boxRight == x + segment.Width();
        } else {
            joinNext = false;
        }
        x += segment.Width();
    }
    layout.width = std::min(x, right);
    return layout;
}

} // namespace subjectdraw

int DrawSubjectInCell(SubjectMeasure& measure, const char* text, size_t length, const wxRect& cell, int y, bool mail,
                      bool shrink)
{
    if (cell.width <= 0 || !text)
        return 0;
    subjectdraw::FontWidths& widths = measure.Widths();
    const std::string key = subjectdraw::LayoutKey(text, length, cell.width, mail, shrink,
                                                   measure.Metrics().minFileNameWidth);
    auto found = widths.layouts.find(key);
    if (found == widths.layouts.end()) {
        if (widths.layouts.size() >= subjectdraw::kMaxLayouts)
            widths.layouts.clear();
        found = widths.layouts.emplace(key, subjectdraw::MakeLayout(measure, text, length, cell, mail, shrink)).first;
    }
    wxDC& dc = measure.GetDC();
    for (subjectdraw::Piece& piece : found->second.pieces) {
        const wxRect box(cell.x + piece.x, cell.y, piece.boxWidth, cell.height);
        piece.text.Draw(dc, box.x, y, box);
    }
    return found->second.width;
}

int DrawShrunkSubject(wxDC& dc, const std::string& subject, bool mail, bool shrink, const wxRect& cell)
{
    SubjectMeasure measure(dc);
    int y = cell.y + std::max(0, (cell.height - measure.Widths().charHeight) / 2);
    return DrawSubjectInCell(measure, subject.data(), subject.size(), cell, y, mail, shrink);
}

namespace subjectdraw {

// The list pane draws its subjects through the shortener.
struct Registration {
    Registration()
    {
        SetSubjectDrawer([](wxDC& dc, const wxRect& cell, int textTop, const std::string& subject, bool mail,
                            bool shrink) {
            SubjectMeasure measure(dc);
            DrawSubjectInCell(measure, subject.data(), subject.size(), cell, cell.y + textTop, mail, shrink);
        });
    }
} g_registration;

} // namespace subjectdraw
