/*
 * Turns a mode and a percentage into a text and a filled share, stores the pair and paints it.
 * SetPercent goes through SetProgress, and Draw only reads what that stored.
 */
#include "ui/controls/ProgressBar.h"

#include "base/Format.h"
#include "ui/base/Drawing.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/settings.h>

wxBEGIN_EVENT_TABLE(ProgressBar, wxWindow)
    EVT_PAINT(ProgressBar::OnPaint)
wxEND_EVENT_TABLE()

ProgressBar::ProgressBar(wxWindow* parent, int textMode, int textOffset)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"),
      m_textMode(textMode),
      m_textOffset(textOffset)
{
    SetFont(parent->GetFont());
}

void ProgressBar::SetPercent(int mode, int percent)
{
    // For example, mode 1 with 130 gives "100%" and share 100, mode 2 with 45 gives "45%" and
    // share 0, mode 0 with 45 gives no text and share 45.
    percent = std::min(percent, 100);
    if (percent >= 0 && mode != 0)
        SetProgress(Format("%d%%", percent), mode == 1 ? percent : 0);
    else
        SetProgress(std::string(), percent);
}

void ProgressBar::SetProgress(const std::string& text, int percent)
{
    if (text == m_text && percent == m_percent)
        return;
    m_text = text;
    m_percent = percent;
    // Update paints before returning, so the bar moves even while the caller keeps the event loop
    // waiting.
    Refresh(true);
    Update();
}

void ProgressBar::Draw(wxDC& dc, const wxRect& area)
{
    dc.SetFont(GetFont());
    int textX = m_textOffset;
    // With width 200, offset 10 and a text of 40 pixels, 70 is added and the text starts at 80; a
    // text of 190 pixels would give -5, so it stays at 10.
    if (m_textMode == 1)
        textX += std::max(0, (area.width - GetTextWidth(dc, m_text)) / 2 - m_textOffset);
    // Each part is filled in its background colour, then the whole text is drawn
    // clipped to it, so a character cut by the edge of the share shows half in each.
    auto part = [&](const wxRect& rect, wxSystemColour text, wxSystemColour back) {
        if (rect.width <= 0)
            return;
        wxColour background = wxSystemSettings::GetColour(back);
        FillRectColour(dc, rect, background);
        dc.SetTextForeground(wxSystemSettings::GetColour(text));
        dc.SetTextBackground(background);
        dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        DrawTextClipped(dc, area.x + textX, area.y + 1, rect, m_text, m_text.size());
    };
    int rest = area.x;
    if (m_percent > 0) {
        // Rounded down: 33 percent of 150 pixels fills 49.
        int fill = area.width * m_percent / 100;
        part(wxRect(area.x, area.y, fill, area.height), wxSYS_COLOUR_HIGHLIGHTTEXT, wxSYS_COLOUR_HIGHLIGHT);
        rest = area.x + fill;
    }
    // GetRight is the last pixel inside, hence the 1: after a fill of 49 in 150, the rest is 101
    // wide.
    part(wxRect(rest, area.y, area.GetRight() + 1 - rest, area.height), wxSYS_COLOUR_BTNTEXT, wxSYS_COLOUR_BTNFACE);
}

void ProgressBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc, wxRect(GetClientSize()));
}
