// A small owner-drawn bar that shows a share as a filled part on the left, with a
// text such as "45%" drawn over the whole width: the characters over the filled part
// in the highlight colours, the rest in the button colours.
#pragma once

#include <string>
#include <wx/window.h>

class ProgressBar : public wxWindow {
public:
    // textMode 1 centres the text (never left of textOffset); any other mode starts
    // it at textOffset. The bar takes the parent's font.
    ProgressBar(wxWindow* parent, int textMode, int textOffset);

    // mode 0: the share without text; 1: the share with its percentage as text; any
    // other mode: the percentage as text over an empty bar. A negative percent clears
    // both; a percent above 100 counts as 100.
    void SetPercent(int mode, int percent);
    // Stores the text and the filled share and repaints at once, unless both are
    // what the bar already shows.
    void SetProgress(const std::string& text, int percent);

    const std::string& GetText() const { return m_text; }
    // The filled share in percent; -1 until first set.
    int GetShare() const { return m_percent; }

    // Paints the bar into the rectangle (the client area when painting the window).
    void Draw(wxDC& dc, const wxRect& area);

private:
    void OnPaint(wxPaintEvent& event);

    int m_textMode;
    int m_textOffset;
    int m_percent = -1;
    std::string m_text;

    wxDECLARE_EVENT_TABLE();
};
