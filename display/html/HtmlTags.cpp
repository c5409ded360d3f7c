// The tab stop tag and the wxHTML module that gives every parser of the program its
// own tags.
#include "display/html/FHtmlWindow.h"

#include <wx/dc.h>
#include <wx/html/htmldefs.h>
#include <wx/html/winpars.h>
#include <wx/module.h>

namespace htmltags {

// The tab width of the page being laid out: characters as the formatter set them, and
// pixels once the first tab of the page has measured its font.
int g_tabChars = 8;
int g_tabPixels = -1;

} // namespace htmltags

void SetHtmlTabWidth(int characters)
{
    htmltags::g_tabChars = characters < 0 ? 0 : characters;
    htmltags::g_tabPixels = -1;
}

int GetHtmlTabWidth() { return htmltags::g_tabChars; }

int GetHtmlTabPixels() { return htmltags::g_tabPixels; }

// --- TabCell ---------------------------------------------------------------------

TabCell::TabCell(const wxDC& dc, int tabPixels) : wxHtmlWordCell(wxString('\t'), dc), m_tabPixels(tabPixels)
{
    m_Width = tabPixels > 0 ? tabPixels : 0;
}

void TabCell::SetPos(int x, int y)
{
    wxHtmlWordCell::SetPos(x, y);
    if (m_tabPixels <= 0) {
        m_Width = 0;
        return;
    }
    // Positions left of the container's edge do not occur; keep the arithmetic
    // right for them all the same.
    int rest = x % m_tabPixels;
    if (rest < 0)
        rest += m_tabPixels;
    m_Width = m_tabPixels - rest;
}

void TabCell::Draw(wxDC& dc, int x, int y, int, int, wxHtmlRenderingInfo& info)
{
    if (m_Width <= 0 || m_Height <= 0)
        return;
    const bool selected = info.GetState().GetSelectionState() != wxHTML_SEL_OUT;
    wxColour fill;
    if (selected)
        fill = info.GetStyle().GetSelectedTextBgColour(dc.GetTextBackground());
    else if (dc.GetBackgroundMode() == wxBRUSHSTYLE_SOLID)
        fill = dc.GetTextBackground();
    if (!fill.IsOk())
        return;  // the page's own background shows through, as behind a blank
    const wxBrush oldBrush = dc.GetBrush();
    const wxPen oldPen = dc.GetPen();
    dc.SetBrush(wxBrush(fill));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(x + m_PosX, y + m_PosY, m_Width, m_Height);
    dc.SetBrush(oldBrush);
    dc.SetPen(oldPen);
}

wxString TabCell::ConvertToText(wxHtmlSelection* sel) const
{
    // An end cell of a selection counts when the selection covers its middle; every
    // cell between the ends is copied whole.
    if (sel && (this == sel->GetFromCell() || this == sel->GetToCell())) {
        const int middle = GetAbsPos().x + m_Width / 2;
        if (this == sel->GetFromCell() && sel->GetFromPos() != wxDefaultPosition && sel->GetFromPos().x > middle)
            return wxString();
        if (this == sel->GetToCell() && sel->GetToPos() != wxDefaultPosition && sel->GetToPos().x <= middle)
            return wxString();
    }
    return wxString('\t');
}

// --- Tag handlers and the module ----------------------------------------------------

class wxHTML_Handler_TAB : public wxHtmlWinTagHandler {
public:
    wxString GetSupportedTags() override { return "T"; }
    bool HandleTag(const wxHtmlTag&) override
    {
        wxDC* dc = m_WParser->GetDC();
        if (!dc)
            return false;
        if (htmltags::g_tabPixels == -1)
            htmltags::g_tabPixels = htmltags::g_tabChars * dc->GetCharWidth();
        m_WParser->GetContainer()->InsertCell(new TabCell(*dc, htmltags::g_tabPixels));
        return false;
    }
};

// Registered with the toolkit's class information, so the toolkit initialises it with
// its other modules and every HTML parser of the program gets the handlers.
class wxHTML_ModulePelboHtml : public wxHtmlTagsModule {
public:
    void FillHandlersTable(wxHtmlWinParser* parser) override
    {
        parser->AddTagHandler(new wxHTML_Handler_TAB);
    }

private:
    wxDECLARE_DYNAMIC_CLASS(wxHTML_ModulePelboHtml);
};

wxIMPLEMENT_DYNAMIC_CLASS(wxHTML_ModulePelboHtml, wxHtmlTagsModule);
