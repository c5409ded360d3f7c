#include "browser/list/SubjectDraw.h"

#include "browser/list/ArticleListPane.h"
#include "settings/Params.h"
#include "ui/base/Drawing.h"

#include <algorithm>

namespace subjectdraw {

// The widths that depend on the font alone, for the font last measured: rows are
// painted one after another in the same font.
struct FontWidths {
    wxFont font;
    int partWidth = 0, ellipsisWidth = 0, avgCharWidth = 1;
};
// Never destroyed: a font must not outlive the toolkit in a static destructor.
FontWidths& LastFont()
{
    static FontWidths* widths = new FontWidths;
    return *widths;
}

} // namespace subjectdraw

SubjectMeasure::SubjectMeasure(wxDC& dc) : m_dc(dc)
{
    subjectdraw::FontWidths& widths = subjectdraw::LastFont();
    const wxFont& font = dc.GetFont();
    if (!font.IsOk() || !widths.font.IsOk() || !(font == widths.font)) {
        Measure("*999", widths.partWidth);
        Measure("...", widths.ellipsisWidth);
        widths.avgCharWidth = std::max(1, int(dc.GetCharWidth()));
        widths.font = font.IsOk() ? font : wxNullFont;
    }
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

int DrawSubjectInCell(SubjectMeasure& measure, const char* text, size_t length, const wxRect& cell, int y, bool mail,
                      bool shrink)
{
    wxDC& dc = measure.GetDC();
    if (cell.width <= 0 || !text)
        return 0;
    std::string whole(text, length);
    int width = 0;
    measure.Measure(whole, width);
    if (width <= cell.width) {
        DrawTextClipped(dc, cell.x, y, cell, whole, whole.size());
        return width;
    }
    SubjectShrinker shrinker;
    if (mail || !shrink || !shrinker.Parse(text, length)) {
        measure.Prepare(nullptr, 0);
        std::string fitted = FitTextToWidth(dc, nullptr, cell.width, FIT_End, whole);
        DrawTextClipped(dc, cell.x, y, cell, fitted, fitted.size());
        measure.Measure(fitted, width);
        return std::min(width, cell.width);
    }
    measure.Prepare(text, length);
    shrinker.FitToWidth(measure, measure.Metrics(), cell.width);
    const int right = cell.GetRight() + 1;
    int x = cell.x;
    const auto& segments = shrinker.Segments();
    for (size_t i = 0; i < segments.size() && x < right; ++i) {
        int boxRight = i + 1 == segments.size() ? right : std::min(right, x + segments[i].Width());
        wxRect box(x, cell.y, std::max(0, boxRight - x), cell.height);
        std::string shown = segments[i].Shown();
        if (box.width > 0)
            DrawTextClipped(dc, x, y, box, shown, shown.size());
        x += segments[i].Width();
    }
    return std::min(x, right) - cell.x;
}

int DrawShrunkSubject(wxDC& dc, const std::string& subject, bool mail, bool shrink, const wxRect& cell)
{
    SubjectMeasure measure(dc);
    int y = cell.y + std::max(0, (cell.height - int(dc.GetCharHeight())) / 2);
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
