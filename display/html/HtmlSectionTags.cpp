// The section tags of a message page: anchors and attachment boxes.
#include "display/html/HtmlSectionTags.h"

#include "display/article/AttachmentIconBox.h"
#include "display/article/PageRegistry.h"
#include "display/view/HtmlSectionIndeces.h"
#include "ui/WxText.h"

#include <wx/html/htmldefs.h>
#include <wx/html/htmltag.h>
#include <wx/html/winpars.h>

namespace htmlsectiontags {

// The markers are written "<xmsganchor src=T.n/>": the parser keeps the slash of the
// empty-element form in an unquoted value.
wxString MarkerSource(const wxHtmlTag& tag)
{
    // An unquoted marker value "T.3/" arrives with its slash and leaves here as "T.3"; a value
    // without one passes unchanged.
    wxString source = tag.GetParam("SRC");
    if (source.EndsWith("/"))
        source.RemoveLast();
    return source;
}

} // namespace htmlsectiontags

// Turns a marker's source into the table and index it names, or nullopt when the token is unknown,
// the page has no section table or the number is out of range. With a table of 5 and a part count
// of 3, sections 0 to 2 pass and 3 is refused.
std::optional<PageMarker> ResolvePageMarker(const wxString& source)
{
    // Starts at -1, so a section number that is never filled in fails the range check below.
    int32_t section = -1;
    const PageEntry* page = PageRegistry::Get().Resolve(WxToAnsi(source), section);
    if (!page || !page->sections || section < 0 || section >= page->sections->GetCount() ||
        section >= page->partCount)
        return std::nullopt;
    return PageMarker{page->sections, section};
}

PelboAnchorCell::PelboAnchorCell(const wxString& source)
{
    m_Width = 0;
    m_Height = 0;
    if (const auto marker = ResolvePageMarker(source)) {
        // The table gets this cell's own pointer, so the entry is good only as long as the cell
        // lives.
        marker->sections->SetCell(marker->index, this);
        m_section = marker->index;
        m_anchorName = wxString::Format("xmsganchor.%d", int(marker->index));
    }
}

void PelboAnchorCell::Draw(wxDC&, int, int, int, int, wxHtmlRenderingInfo&) {}

const wxHtmlCell* PelboAnchorCell::Find(int condition, const void* param) const
{
    // An unnamed cell must not match, or a lookup for an empty anchor name would land on a refused
    // marker.
    if (condition == wxHTML_COND_ISANCHOR && !m_anchorName.empty() && param &&
        *static_cast<const wxString*>(param) == m_anchorName)
        return this;
    return wxHtmlCell::Find(condition, param);
}

class wxHTML_Handler_PELBOICON : public wxHtmlWinTagHandler {
public:
    wxString GetSupportedTags() override { return "XMSGSECTION"; }
    bool HandleTag(const wxHtmlTag& tag) override
    {
        wxHtmlWindowInterface* windowInterface = m_WParser->GetWindowInterface();
        wxWindow* window = windowInterface ? windowInterface->GetHTMLWindow() : nullptr;
        // The box stands in a paragraph of its own.
        m_WParser->CloseContainer();
        // A fresh container keeps the text before the box out of its paragraph; the second close
        // and open do the same for the text after it.
        m_WParser->OpenContainer();
        m_WParser->GetContainer()->InsertCell(
            new IconHtmlCell(WxToAnsi(htmlsectiontags::MarkerSource(tag)), m_WParser->GetDC(), window));
        m_WParser->CloseContainer();
        m_WParser->OpenContainer();
        // False tells the parser that the handler has not parsed the tag's inner content, so it
        // goes on with it as usual.
        return false;
    }
};

class wxHTML_Handler_PELBOANCHOR : public wxHtmlWinTagHandler {
public:
    wxString GetSupportedTags() override { return "XMSGANCHOR"; }
    bool HandleTag(const wxHtmlTag& tag) override
    {
        m_WParser->GetContainer()->InsertCell(new PelboAnchorCell(htmlsectiontags::MarkerSource(tag)));
        return false;
    }
};

void AddSectionTagHandlers(wxHtmlWinParser* parser)
{
    // The parser owns the handlers and deletes them with itself.
    parser->AddTagHandler(new wxHTML_Handler_PELBOICON);
    parser->AddTagHandler(new wxHTML_Handler_PELBOANCHOR);
}
