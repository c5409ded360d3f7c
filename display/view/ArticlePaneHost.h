// What composing a message for display needs of the message pane it composes for. The
// pane owns the message view, the two viewers, the header strip and the advice line;
// the composition reaches them only through this interface, so that it can be driven
// (and its calls recorded) without a browse window.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class ArticleList;
class ArticleRow;
class FontSpec;
class ArticleWinView;
class BitSet;
class FHtmlWindow;
class HtmlSectionIndeces;
class MsgSectionIndeces;
class TextBuf;

class ArticlePaneHost {
public:
    virtual ~ArticlePaneHost() = default;

    // The pane's message view: its options, row, message document and text buffer.
    virtual ArticleWinView& GetArticleView() = 0;

    // The plain viewer: its section table and the buffer it shows (ArticleViewer::SetText).
    virtual MsgSectionIndeces& GetPlainSections() = 0;
    virtual void SetPlainText(TextBuf& text) = 0;

    // The HTML viewer: its section table, the window the page formatter sets its page
    // into, its scroll position, and forgetting the text extracted from its last page.
    virtual HtmlSectionIndeces& GetHtmlSections() = 0;
    virtual FHtmlWindow& GetHtmlWindow() = 0;
    virtual int32_t GetHtmlScrollPosition() = 0;
    virtual void SetHtmlScrollPosition(int32_t position) = 0;
    virtual void ResetHtmlText() = 0;
    // An empty page, so the hidden HTML viewer holds nothing of an earlier message.
    virtual void SetEmptyHtmlPage() = 0;

    // The viewer shown now (plain or HTML): lay out again and repaint; whether its
    // window has the keyboard focus.
    virtual void RefreshCurrentViewer() = 0;
    virtual bool CurrentViewerHasFocus() = 0;

    // The header strip, for the row: the body font, whether the message can be shown as
    // HTML ([Article] AllowHTML and an HTML part) and whether it is.
    virtual void SetHeaderRow(const FontSpec& bodyFont, const ArticleRow& row, bool htmlAvailable, bool showHtml) = 0;
    // Shows the viewer that matches the view's shown-as-HTML state.
    virtual void UpdateViewerChoice() = 0;
    // Refreshes the advice line.
    virtual void UpdateAdvisor() = 0;

    // The browse window's maximized-pane flag, and whether this pane is its current pane.
    virtual bool IsPaneMaximized() = 0;
    virtual bool IsCurrentPane() = 0;
    // Posts the menu command that shows the one-time HTML tip (CM_BUSTEDHTMLTIP) to the pane.
    virtual void PostHtmlTip() = 0;
};

// Composes the current message of the pane's view and shows it in the matching
// viewer: plain text with any status block after it, or an HTML page with the status
// block before it; marks the message read when [Browser] MarkReadMode says so.
// `reformat` false only repaints unless the form changed or the row needs a status
// block; `keepPosition` keeps the HTML viewer's scroll position; `fetchImages` starts
// the message's picture downloads whatever the download policy says.
void ShowArticle(ArticlePaneHost& pane, bool reformat, bool keepPosition, bool fetchImages);

// "Lines" of a short header: the text of 10727 from 2,000,000 lines on, else 10726.
void FormatLineCount(std::string& out, uint32_t lines);
// The body states whose body is not in the store: the message pane and a printout
// show such a row by its short header and the status text.
bool LacksStoredBody(int state);
// The short header of a row without a stored body, from what its index line holds:
// Subject, From, Date and Lines, each a field name and its text.
std::vector<std::pair<std::string, std::string>> ShortHeaderFields(const ArticleRow& row);
// Why the row has no body to show, as lines: the parts present and missing of a
// partial row, then not retrieved (yet, or once online), marked, queued or no longer
// on the server; nothing for other states.
void WriteStatusText(std::ostream& out, int state, ArticleList* list, int32_t row);
// One run of missing part numbers: ", " unless it is the first, then "from" or "from-to".
void WritePartRange(std::ostream& out, bool first, uint32_t from, uint32_t to);
// The missing parts of 1 to parts (part i is missing when bit i - 1 of known is clear)
// as runs: "2-4, 7".
void WriteMissingParts(std::ostream& out, uint32_t parts, const BitSet& known);
// The one-time HTML tip shows once per program run; tests arm it again.
void RearmHtmlTip();
