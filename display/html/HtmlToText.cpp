// The text of an HTML part for the places that want words, not a page (search, saving,
// quoting, the plain view): libxml2's HTML parser builds a tree in memory and the text
// is collected from it. Nothing is fetched (no network, no entities or DTDs loaded) and
// no window is needed, so any thread may call it.
#include "content/Charset.h"
#include "content/FontMgr.h"
#include "content/LineOutFilter.h"
#include "content/MessageText.h"
#include "content/MimeMapRef.h"
#include "display/html/HtmlFmtFilters.h"
#include "platform/CodePage.h"
#include "settings/XmlNodeObj.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace htmltotext {

// What an element does to the flow of text.
enum class Flow { Inline, Skip, Break, Paragraph, Cell };

struct ElementFlow {
    const char* name;
    Flow flow;
};

// libxml2 gives element names in lower case.
constexpr ElementFlow kFlows[] = {
    {"head", Flow::Skip},         {"script", Flow::Skip},       {"style", Flow::Skip},
    {"title", Flow::Skip},        {"template", Flow::Skip},     {"br", Flow::Break},
    {"div", Flow::Break},         {"tr", Flow::Break},          {"li", Flow::Break},
    {"dt", Flow::Break},          {"dd", Flow::Break},          {"form", Flow::Break},
    {"address", Flow::Break},     {"center", Flow::Break},      {"section", Flow::Break},
    {"article", Flow::Break},     {"header", Flow::Break},      {"footer", Flow::Break},
    {"nav", Flow::Break},         {"caption", Flow::Break},     {"p", Flow::Paragraph},
    {"h1", Flow::Paragraph},      {"h2", Flow::Paragraph},      {"h3", Flow::Paragraph},
    {"h4", Flow::Paragraph},      {"h5", Flow::Paragraph},      {"h6", Flow::Paragraph},
    {"pre", Flow::Paragraph},     {"blockquote", Flow::Paragraph}, {"table", Flow::Paragraph},
    {"ul", Flow::Paragraph},      {"ol", Flow::Paragraph},      {"dl", Flow::Paragraph},
    {"hr", Flow::Paragraph},      {"td", Flow::Cell},           {"th", Flow::Cell},
};

// Exact match against the table; an element not listed, such as "b" or "span", is Inline and
// leaves the lines alone.
Flow FlowOf(const xmlNode* node)
{
    const char* name = reinterpret_cast<const char*>(node->name);
    for (const ElementFlow& entry : kFlows)
        if (std::strcmp(entry.name, name) == 0)
            return entry.flow;
    return Flow::Inline;
}

// Collects UTF-8 text with blanks folded as a browser folds them, lines ended by CR LF.
class TextCollector {
public:
    // Outside preformatted text a run of blanks only sets a flag, and the next visible character
    // writes a single space for it: "a \n b" becomes "a b". The flag outlives the call, so blanks
    // split over neighbouring text nodes still fold into one.
    void Text(const char* text, bool preformatted)
    {
        for (const char* p = text; *p; ++p) {
            const char c = *p;
            if (preformatted) {
                // Preformatted text keeps its own line ends and empty lines; CR is dropped because
                // EndLine writes CR LF itself.
                if (c == '\n')
                    EndLine();
                else if (c != '\r')
                    Put(c);
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                // Blanks at the start of a line are dropped, as there is no text yet for them to
                // separate.
                m_blankPending = !m_line.empty();
                continue;
            }
            Put(c);
        }
    }
    // Ends the current line when it holds text.
    void Break()
    {
        // Nested blocks each call this, so an empty line must not be ended here: three closing
        // divs in a row still give one line end.
        if (!m_line.empty())
            EndLine();
        m_blankPending = false;
    }
    // An empty line between blocks, never two.
    void Paragraph()
    {
        Break();
        // m_emptyLast makes repeated calls harmless: after "a" the first call leaves "a\r\n\r\n"
        // and a second adds nothing. Without output so far nothing is added, so the text does not
        // open with an empty line.
        if (!m_out.empty() && !m_emptyLast) {
            m_out += "\r\n";
            m_emptyLast = true;
        }
    }
    // Ends the line even when it is empty, unlike Break, so "a<br><br>b" keeps its empty line.
    void LineBreak()
    {
        EndLine();
        m_blankPending = false;
    }
    void Blank() { m_blankPending = !m_line.empty(); }
    // Flushes the last line, then takes off the empty line a closing paragraph left: "a\r\n\r\n"
    // becomes "a\r\n". Clearing m_emptyLast ends the loop after one removal. The output is moved
    // out, so call this once, at the end.
    std::string Take()
    {
        Break();
        while (m_out.size() >= 2 && m_emptyLast && m_out.compare(m_out.size() - 2, 2, "\r\n") == 0) {
            m_out.resize(m_out.size() - 2);
            m_emptyLast = false;
        }
        return std::move(m_out);
    }

private:
    void Put(char c)
    {
        if (m_blankPending)
            m_line += ' ';
        m_blankPending = false;
        m_line += c;
    }
    void EndLine()
    {
        // Trailing spaces go in preformatted lines too, so a line of spaces alone counts as empty
        // for Paragraph.
        while (!m_line.empty() && m_line.back() == ' ')
            m_line.pop_back();
        m_emptyLast = m_line.empty();
        m_out += m_line;
        m_out += "\r\n";
        m_line.clear();
    }

    std::string m_out;
    std::string m_line;
    bool m_blankPending = false;
    bool m_emptyLast = true;
};

// Goes through a node and its following siblings, descending into the children of each element, so
// text is collected in document order. A null node, as for an element without children, ends at
// once.
void Walk(const xmlNode* node, TextCollector& text, bool preformatted)
{
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                text.Text(reinterpret_cast<const char*>(node->content), preformatted);
            continue;
        }
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const Flow flow = FlowOf(node);
        switch (flow) {
        case Flow::Skip:
            // This continues the sibling loop, not just the switch, so the children of a skipped
            // element are never visited.
            continue;
        case Flow::Break:
            // "br" shares Flow::Break with the blocks but has to end a line every time, and it has
            // no closing side to handle.
            if (std::strcmp(reinterpret_cast<const char*>(node->name), "br") == 0) {
                text.LineBreak();
                continue;
            }
            text.Break();
            break;
        case Flow::Paragraph:
            text.Paragraph();
            break;
        case Flow::Cell:
            text.Blank();
            break;
        case Flow::Inline:
            break;
        }
        // Inherited by the children, so text in a "b" inside "pre" keeps its line ends as well.
        const bool pre = preformatted || std::strcmp(reinterpret_cast<const char*>(node->name), "pre") == 0;
        Walk(node->children, text, pre);
        // The closing side repeats the opening one, so text after a block does not run on from it:
        // "a<p>b</p>c" gives three lines with an empty line between each two.
        if (flow == Flow::Paragraph)
            text.Paragraph();
        else if (flow == Flow::Break)
            text.Break();
        else if (flow == Flow::Cell)
            text.Blank();
    }
}

std::string TextOfUtf8(const std::string& html)
{
    InitXmlLibrary();
    // The parser takes the length as an int; a larger page yields no text instead of a wrongly
    // converted length.
    if (html.size() > size_t(std::numeric_limits<int>::max()))
        return std::string();
    const int options = HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    // The encoding is given explicitly because the bytes were already converted to UTF-8; a
    // charset named in the page's own meta tag would no longer fit them.
    htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options);
    if (!doc)
        return std::string();
    TextCollector text;
    // The collector copies the characters it is given, so the tree can be freed before the text is
    // taken.
    Walk(xmlDocGetRootElement(doc), text, false);
    xmlFreeDoc(doc);
    return text.Take();
}

// Zero, a negative number or a number without a known code page falls back to the active code
// page.
const platform::CodePage& PageOf(int32_t number)
{
    const platform::CodePage* page = number > 0 ? platform::CodePage::ForNumber(unsigned(number)) : nullptr;
    return page ? *page : platform::CodePage::Active();
}

// Converts to UTF-8 for the parser and back, so the result is in the same code page as the input.
std::string TextOf(const char* text, size_t length, const platform::CodePage& page)
{
    if (!text || length == 0)
        return std::string();
    return page.FromUtf8(TextOfUtf8(page.ToUtf8(std::string_view(text, length))));
}

// The display's HTML side of the message text renderer.
class HtmlServices : public HtmlTextServices {
public:
    class PageFilter : public HtmlHtmlFmtFilter {
    public:
        explicit PageFilter(std::ostream& page) : HtmlHtmlFmtFilter(page) { Reset(); }
    };
    std::unique_ptr<LineOutFilter> NewPageFilter(std::ostream& page) override
    {
        return std::make_unique<PageFilter>(page);
    }
    std::string PageToText(const char* page, size_t length, MimeMapRef& map) override
    {
        const Charset* local = map.Local();
        // Without a usable local charset the number is 0, which PageOf turns into the active code
        // page.
        return TextOf(page, length, PageOf(local && !local->IsNone() ? local->GetCodePage() : 0));
    }
};

HtmlServices g_services;

struct Registration {
    Registration() { SetHtmlTextServices(&g_services); }
};
// Its constructor hands over the address of g_services during static initialisation. Objects of
// one source file are constructed in the order they are defined, so this must stay below
// g_services.
Registration g_registration;

} // namespace htmltotext

const platform::CodePage& CodePageOfLocale(uint32_t locale)
{
    const std::string codePage = GetLocaleCodePage(locale, 0);
    // Text that does not start with a number converts to 0 and so selects the active code page.
    return htmltotext::PageOf(int32_t(std::strtol(codePage.c_str(), nullptr, 10)));
}

std::string HtmlToText(const char* text, size_t length, uint32_t locale)
{
    return htmltotext::TextOf(text, length, CodePageOfLocale(locale));
}
