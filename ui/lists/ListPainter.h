// The drawing side of a virtual list: measures the row height and paints one row at a
// time. Colours are looked up by the pane's colour ids and fonts by kind (0 normal,
// 1 bold) through providers that the program installs at start-up; the colour and
// font managers live in folders above this one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

class wxDC;

struct ListRowSize {
    int height = 0;
    int charWidth = 0;
};

using ListColourProvider = std::function<wxColour(uint32_t colourId)>;
using ListFontProvider = std::function<wxFont(int kind)>;
// Install (or with an empty function remove) the providers; returns the previous one.
ListColourProvider SetListColourProvider(ListColourProvider provider);
ListFontProvider SetListFontProvider(ListFontProvider provider);
// The colour of a colour id through the provider; the fallback without one.
wxColour LookupListColour(uint32_t colourId, const wxColour& fallback);
// The list font of a kind through the provider; without one the desktop's GUI font
// (in bold for kind 1).
wxFont LookupListFont(int kind);

class ListPainter {
public:
    ListPainter(const uint32_t* colourIds, int count);
    virtual ~ListPainter() = default;

    virtual void PaintRow(wxDC& dc, int row, bool isCurrent, bool isSelected,
                          bool isDropTarget, bool dropAfterLast, bool active,
                          const wxRect& rect, const wxRect& updateBox);
    // (row height, character width); the list clamps the height to at least 1.
    virtual ListRowSize MeasureRowSize(wxDC& dc);
    virtual void PaintContents(wxDC& dc, int row, bool isCurrent, bool isSelected,
                               bool active, const wxRect& rect, const wxRect& updateBox);
    virtual void PaintDropMark(wxDC& dc, int row, const wxRect& rect, bool selectedActive,
                               bool dropAfterLast);
    virtual void MeasureRow(ListRowSize& size, wxDC& dc, const wxFont& font0,
                            const wxFont& font1);
    virtual void AdjustRowSize(wxDC& dc, ListRowSize& size, int lineHeight0, int lineHeight1);
    // kind 0: the browser's normal font; kind 1: the same in bold.
    virtual wxFont GetFont(int kind);
    // The row as words, for those who cannot see it drawn (a screen reader, the
    // accessibility tree): what its columns show, a reply indented under what it
    // answers. Empty: the list has no text to give.
    virtual std::string GetRowText(int row);

    void ReloadColours();
    const wxColour& GetColour(int index) const;
    void PaintInsertionMark(wxDC& dc, int row, const wxRect& rect, bool selectedActive,
                            bool atEnd);

    const wxFont& GetNormalFont() const { return m_font[0]; }
    const wxFont& GetSecondFont() const { return m_font[1]; }
    int GetTextTop(int font) const { return m_textTop[font]; }
    int GetBaseline(int font) const { return m_baseline[font]; }

protected:
    const uint32_t* m_colourIds;
    int m_colourCount;
    std::vector<wxColour> m_colours;
    wxFont m_font[2];
    wxColour m_fontColour[2];
    int m_textTop[2] = {0, 0};
    int m_baseline[2] = {0, 0};
};
