#include "browser/list/SubjectDraw.h"

#include "browser/list/ArticleListPane.h"
#include "settings/Params.h"
#include "ui/base/Drawing.h"

#include <algorithm>

SubjectMeasure::SubjectMeasure(wxDC& dc) : m_dc(dc)
{
    Measure("*999", m_metrics.partWidth);
    Measure("...", m_metrics.ellipsisWidth);
    m_metrics.avgCharWidth = std::max(1, int(dc.GetCharWidth()));
    m_metrics.minFileNameWidth =
        std::max(0, int(GetParamInt(PRM_Browser_MinSubjectFilenameWidth))) * m_metrics.avgCharWidth;
}

bool SubjectMeasure::Measure(std::string_view text, int& width)
{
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
        std::string fitted = FitTextToWidth(dc, nullptr, cell.width, FIT_End, whole);
        DrawTextClipped(dc, cell.x, y, cell, fitted, fitted.size());
        measure.Measure(fitted, width);
        return std::min(width, cell.width);
    }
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
