/*
 * Measures and paints list rows with colours and fonts that come from replaceable providers or,
 * without them, from the desktop. Colours are cached per painter by ReloadColours, and fonts by
 * MeasureRowSize, which therefore has to run before rows are painted with the list's font.
 * PaintRow then layers a row: background, contents, current-row frame, drop mark. Contents, drop
 * mark and row size are virtual steps that a derived painter can replace singly.
 */
#include "ui/lists/ListPainter.h"

#include <algorithm>
#include <utility>
#include <wx/dc.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/window.h>

namespace listpainter {

ListColourProvider& ColourProvider()
{
    // A function-local static is built on first call, so a provider can be installed even during
    // static initialisation.
    static ListColourProvider provider;
    return provider;
}

ListFontProvider& FontProvider()
{
    static ListFontProvider provider;
    return provider;
}

// Without the colour manager (tests, early start) the desktop's list colours stand in
// for the indices the base painter uses.
wxColour FallbackColour(int index)
{
    switch (index) {
    case 1: return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    case 2: return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    case 3: return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    // Lists with a second text colour (unread rows): blue, and on a selection the
    // selection's text colour.
    case 4: return wxColour(0, 0, 160);
    case 5: return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    // Covers index 0, the normal background, and every index above 5.
    default: return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    }
}

} // namespace listpainter

ListColourProvider SetListColourProvider(ListColourProvider provider)
{
    // Handing back the old provider lets a caller put it back later. Painters that already exist
    // keep their cached colours until ReloadColours.
    return std::exchange(listpainter::ColourProvider(), std::move(provider));
}

ListFontProvider SetListFontProvider(ListFontProvider provider)
{
    return std::exchange(listpainter::FontProvider(), std::move(provider));
}

wxColour LookupListColour(uint32_t colourId, const wxColour& fallback)
{
    auto& provider = listpainter::ColourProvider();
    return provider ? provider(colourId) : fallback;
}

// The id array is kept by pointer and read again on each ReloadColours, so it must outlive the
// painter. A negative count is taken as 0.
ListPainter::ListPainter(const uint32_t* colourIds, int count)
    : m_colourIds(colourIds), m_colourCount(std::max(0, count))
{
    ReloadColours();
}

std::string ListPainter::GetRowText(int) { return std::string(); }

void ListPainter::ReloadColours()
{
    // The provider is asked by colour id, the fallback by position in the array, so the order of
    // the ids matters: background, selected background, text, selected text.
    m_colours.assign(size_t(m_colourCount), wxColour());
    auto& provider = listpainter::ColourProvider();
    for (int i = 0; i < m_colourCount; ++i)
        m_colours[size_t(i)] =
            provider ? provider(m_colourIds[i]) : listpainter::FallbackColour(i);
}

const wxColour& ListPainter::GetColour(int index) const
{
    static const wxColour black(0, 0, 0);
    // Lets painters with short id arrays ask for higher indices: with four ids, index 10 gives
    // black.
    if (index < 0 || index >= int(m_colours.size()))
        return black;
    return m_colours[size_t(index)];
}

wxFont LookupListFont(int kind)
{
    if (auto& provider = listpainter::FontProvider())
        return provider(kind);
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (kind == 1)
        font.SetWeight(wxFONTWEIGHT_BOLD);
    return font;
}

wxFont ListPainter::GetFont(int kind) { return LookupListFont(kind); }

void ListPainter::PaintRow(wxDC& dc, int row, bool isCurrent, bool isSelected,
                           bool isDropTarget, bool dropAfterLast, bool active,
                           const wxRect& rect, const wxRect& updateBox)
{
    // Offset into the colour pairs: 0 picks background 0 and text 2, 1 picks background 1 and text
    // 3. A selected row in an inactive list is painted like an unselected one.
    int sa = isSelected && active ? 1 : 0;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetColour(sa)));
    dc.DrawRectangle(rect);
    dc.SetTextBackground(GetColour(sa));
    PaintContents(dc, row, isCurrent, isSelected, active, rect, updateBox);
    if (isCurrent) {
        dc.SetTextForeground(GetColour(sa + 2));
        // A dotted frame in the text colour; the platform renderer's focus rectangle
        // ignores the colour on GTK.
        dc.SetPen(wxPen(GetColour(sa + 2), 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
    }
    // Drawn last, so that neither the contents nor the frame can cover it.
    if (isDropTarget)
        PaintDropMark(dc, row, rect, sa != 0, dropAfterLast);
}

void ListPainter::PaintContents(wxDC& dc, int row, bool, bool isSelected, bool active,
                                const wxRect& rect, const wxRect&)
{
    dc.SetTextForeground(GetColour(isSelected && active ? 3 : 2));
    // The font is invalid until MeasureRowSize has run; the device context then keeps the font it
    // has.
    if (m_font[0].IsOk())
        dc.SetFont(m_font[0]);
    dc.DrawText(wxString::Format("record %ld", long(row)), rect.GetTopLeft());
}

void ListPainter::PaintDropMark(wxDC& dc, int, const wxRect& rect, bool, bool)
{
    dc.SetPen(wxPen(GetColour(1), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(rect);
}

void ListPainter::PaintInsertionMark(wxDC& dc, int, const wxRect& rect, bool, bool atEnd)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetColour(10)));
    int x = rect.x;
    // Rows of the figure count downward from the top edge, or upward from the bottom.
    auto y = [&](int k) { return atEnd ? rect.y + rect.height - 1 - k : rect.y + k; };
    // The bar is two pixels high and drawn downward, so at the end it starts one pixel above the
    // bottom row. For a row at y 0 with height 20 it covers 18 and 19, otherwise 0 and 1.
    int barTop = atEnd ? y(1) : y(0);
    dc.DrawRectangle(x + 1, barTop, std::max(0, rect.width - 1), 2);
    dc.DrawRectangle(x, y(0), 1, 1);
    dc.DrawRectangle(x + 2, y(2), 1, 1);
    dc.DrawRectangle(x + 3, y(2), 1, 1);
    dc.DrawRectangle(x + 3, y(3), 1, 1);
}

ListRowSize ListPainter::MeasureRowSize(wxDC& dc)
{
    for (int kind = 0; kind < 2; ++kind) {
        m_font[kind] = GetFont(kind);
        m_fontColour[kind] = GetColour(2);
    }
    ListRowSize size;
    MeasureRow(size, dc, m_font[0], m_font[1]);
    return size;
}

void ListPainter::MeasureRow(ListRowSize& size, wxDC& dc, const wxFont& font0,
                             const wxFont& font1)
{
    int lineHeight[2], baseline[2];
    int charWidth = 1;
    const wxFont* fonts[2] = {&font0, &font1};
    for (int k = 0; k < 2; ++k) {
        dc.SetFont(*fonts[k]);
        wxFontMetrics m = dc.GetFontMetrics();
        lineHeight[k] = m.height + m.externalLeading;
        // Distance from the top of the line to the baseline, with the external leading counted
        // above the text as in lineHeight.
        baseline[k] = m.externalLeading + m.ascent;
        if (k == 0)
            charWidth = m.averageWidth;
    }
    size = ListRowSize{std::max(lineHeight[0], lineHeight[1]), charWidth};
    // Must come before the text positions, which are centred in the adjusted height.
    AdjustRowSize(dc, size, lineHeight[0], lineHeight[1]);
    // The font with the deeper baseline is centred and the other is shifted down to match. With
    // line heights 16 and 18, baselines 12 and 14 and row height 18, the tops become 2 and 0, and
    // both stored baselines are 13.
    int big = baseline[1] > baseline[0] ? 1 : 0;
    int other = 1 - big;
    m_textTop[big] = (size.height - lineHeight[big]) / 2;
    m_textTop[other] = m_textTop[big] + (baseline[big] - baseline[other]);
    for (int k = 0; k < 2; ++k)
        m_baseline[k] = baseline[k] + m_textTop[k] - 1;
}

void ListPainter::AdjustRowSize(wxDC&, ListRowSize&, int, int) {}
