// The tags that tie a message page to its message: <xmsganchor src=T.n/> starts
// section n, <xmsgsection src=T.n/> stands for the box of part n (an IconHtmlCell).
// T is the token under which the page formatter registered the page
// (display/article/PageRegistry.h). An anchor is honoured only for a registered token
// and a section below both the page's section table size and its part count, so
// message HTML cannot reach the program's objects through a forged marker.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/html/htmlcell.h>

class HtmlSectionIndeces;
class wxHtmlWinParser;

// What a section marker names: the page's section table and the section. Only for a
// registered page's token and a section below the table size and the part count.
struct PageMarker {
    HtmlSectionIndeces* sections = nullptr;
    int32_t index = 0;
};
std::optional<PageMarker> ResolvePageMarker(const wxString& source);

// The start of a section: draws nothing; a marker of the current page enters the cell
// into the page's section table and names it "xmsganchor.n", the anchor the viewer
// scrolls to. Any other marker leaves an unnamed cell.
class PelboAnchorCell : public wxHtmlCell {
public:
    explicit PelboAnchorCell(const wxString& source);
    // -1 when the marker was not honoured.
    int32_t GetSection() const { return m_section; }
    const wxString& GetAnchorName() const { return m_anchorName; }
    void Draw(wxDC& dc, int x, int y, int view_y1, int view_y2, wxHtmlRenderingInfo& info) override;
    const wxHtmlCell* Find(int condition, const void* param) const override;

private:
    int32_t m_section = -1;
    wxString m_anchorName;
};

// Adds the handlers of <xmsgsection> and <xmsganchor> to a parser (the module does).
void AddSectionTagHandlers(wxHtmlWinParser* parser);
