// Builds the one HTML page the message pane shows for a stored message: a head with the
// page colours and code page, then section by section the header blocks, plain text
// parts turned into HTML, the bodies of HTML parts folded into the page and a marker
// for every other part.
//
// The page carries the program's own tags: <t> for a tab, <xmsganchor src=T.n/> at the
// start of section n and <xmsgsection src=T.n/> for the attachment box of part n. T is
// a random token of 16 hexadecimal digits made for this page alone: the page names no
// object by its address, and the tag handlers accept a marker only while T is the page
// being set (FormatMessage registers it with its article, section table and part count;
// Finish drops it once the page is set). Message HTML cannot forge these tags: the HTML
// filter writes the "<" of any tag with one of their names as "&lt;".
//
// Use: construct, FormatMessage (the message document does it under its message lock),
// then Finish into the window; the formatter is made for one page.
#pragma once

#include "base/CharStream.h"
#include "display/article/Article.h"

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class FHtmlWindow;
class HeaderFieldChoice;
class HtmlHtmlFmtFilter;
class HtmlPlainFmtFilter;
class HtmlSectionIndeces;
class Message;
class StoreReader;
struct Attachment;

struct HtmlPageOptions {
    // HTML parts (and the HTML alternative) shown as HTML; off: plain alternatives, and
    // a notice in place of an HTML part.
    bool html = true;
    // Plain text may wrap at its blanks.
    bool wrap = true;
    // Plain text, headers and section markers in <tt>.
    bool monospace = false;
    // "<hr size=1>" between sections instead of "<br>".
    bool rule = true;
    // URLs in plain text become links.
    bool urls = true;
    // Characters of a tab stop, for the tab cells of the page.
    int tabWidth = 8;
    // The viewer's colour slots as "#rrggbb": 0 page background, 2 text, 4 quoted text,
    // 7 links (the body colours, ids 61 to 69, in that order).
    std::array<std::string, 9> colours;
    // A line whose first character is one of these is quoted.
    std::string quoteCharacters = ">";
    // The message locale of the page, shared with the viewer: the first text part sets
    // it when it is 0. Null: the formatter keeps its own.
    uint32_t* pageLocale = nullptr;
    // Passed on to the picture loading after the page is set.
    bool forceImages = false;

    // The colours of the body colour ids 61 to 69 as the options hold them.
    static std::array<std::string, 9> BodyColours();
};

class HtmlPageFormatter : public ArticleHtmlFormatter {
public:
    HtmlPageFormatter(Article* article, HtmlSectionIndeces* sections, const HtmlPageOptions& options);
    ~HtmlPageFormatter() override;
    HtmlPageFormatter(const HtmlPageFormatter&) = delete;
    HtmlPageFormatter& operator=(const HtmlPageFormatter&) = delete;

    // Header modes: 0 none, 1 the fields of the list (every field when the list is
    // empty), 2 every displayable field. The attached list and mode take over after the
    // first section. Writes every section of the stored message into the page body.
    void FormatMessage(int headerMode, HeaderFieldChoice* headerList, int attachedMode,
                       HeaderFieldChoice* attachedList, Message& message);
    // The message document's call, under its message lock.
    bool FormatMessage(Article& article, Message& message, int headerMode, HeaderFieldChoice& headers,
                       int attachedMode, HeaderFieldChoice& attached) override;

    // Text written here goes through the plain-text filter into the body (escaped,
    // URLs linked, "<br>" per line): what the pane says about a message without a
    // stored body. FlushText hands over a last line without a line end.
    std::ostream& TextStream() { return *m_plainOut; }
    void FlushText();
    // A table of names and values (each value escaped), before the message.
    void WriteHeaderTable(const std::vector<std::pair<std::string, std::string>>& rows);

    // Closes the body, makes the whole page (head + body; the body is emptied) in the
    // page locale's bytes.
    std::string MakePage();
    // Makes the page, sets it into the window with the page locale and font mode while
    // the article is the image handlers' current one, starts the picture loads, and
    // writes the page to [Debugging] HTMLDebugFile when it names a file.
    void Finish(FHtmlWindow& window);

    // "#xmsganchor.<index>": the anchor a viewer loads to scroll to a section.
    static std::string GetSectionAnchorName(uint32_t index);

    // The page's token as its markers write it (16 hexadecimal digits; registered by
    // FormatMessage), and the part count registered with it.
    const std::string& Token() const { return m_tokenText; }
    int32_t PartCount() const { return m_partCount; }
    // 1 when the message comes from a mail program whose fonts are too small.
    int FontMode() const { return m_smallFonts ? 1 : 0; }
    uint32_t PageLocale() const { return *m_pageLocale; }
    // The body written so far (tests).
    std::string Body() const;

    // Tests fix the token to compare whole pages.
    void SetTokenForTest(const std::string& token)
    {
        m_tokenText = token;
        m_tokenFixed = true;
    }

private:
    struct Walk;
    int32_t WriteSections(Walk& walk, uint16_t level, int32_t first, int32_t only);
    bool WriteHeaders(Walk& walk, int mode, HeaderFieldChoice* list, const Attachment& part);
    void WriteTextPart(Walk& walk, int32_t index, const Attachment& part);
    void WriteTitle(const std::string& text);
    void Marker(const char* tag, int32_t index);
    int32_t ChooseHtmlAlternative(Walk& walk, uint16_t level, int32_t first);
    // What the page needs of the HTML window's module, the message document and the
    // page registry.
    void PrepareStatics();
    bool MatchesSmallFonts(Message& message);
    void ForgetPictureRequests();
    void Register();
    void Unregister();

    Article* m_article;
    HtmlSectionIndeces* m_sections;
    HtmlPageOptions m_options;
    uint32_t m_ownLocale = 0;
    uint32_t* m_pageLocale;
    bool m_localeChosen = false;
    uint64_t m_token = 0;
    std::string m_tokenText;
    bool m_tokenFixed = false;
    int32_t m_partCount = 0;
    bool m_smallFonts = false;
    bool m_registered = false;
    FastCharOStream m_body;
    std::unique_ptr<HtmlPlainFmtFilter> m_plain;
    std::unique_ptr<HtmlHtmlFmtFilter> m_html;
    std::unique_ptr<std::ostream> m_plainOut;
};
