// The page layout of an article printout, apart from any printer: articles come from a
// source one at a time as formatted text, and every width and every stroke goes
// through a surface, so the same engine counts pages, prints them and runs in tests
// over a surface that only measures.
//
// Each page carries "Page n" at the top right and the current article's subject at
// the top left, the text from three line heights down. Each article begins with a
// "========" rule after two blank lines (left out at the top of a page); its lines
// are wrapped at the last blank that fits, a word wider than the page is cut at the
// last character that fits. Text is laid out in characters, never in bytes, so no
// character of any script is cut in two.
#pragma once

#include "display/text/TextBuf.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PrintRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int Right() const { return x + width; }
    bool operator==(const PrintRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// What the engine draws on and measures with.
class PrintSurface {
public:
    virtual ~PrintSurface() = default;
    // Makes the print font of the message locale current; its line height (character
    // height and external leading) and average character width.
    virtual void SelectFont(uint32_t locale, int& lineHeight, int& averageWidth) = 0;
    // For a run without TABs: the width from its start to the end of each character.
    virtual void Extents(std::wstring_view run, std::vector<int>& widths) = 0;
    virtual void DrawText(std::wstring_view run, int x, int y) = 0;
    // Draws the run at (x, y), showing only what lies inside the clip.
    virtual void DrawClippedText(std::wstring_view run, int x, int y, const PrintRect& clip) = 0;
};

// One article as the engine prints it.
struct PrintArticleInfo {
    std::wstring subject;
    // The last article of its thread.
    bool threadEnd = false;
    // The message locale whose local charset the text is in.
    uint32_t locale = 0;
};

// The articles to print, in order.
class PrintArticleSource {
public:
    virtual ~PrintArticleSource() = default;
    // Back before the first article.
    virtual void Rewind() = 0;
    // Formats the next article that has a stored body into the text (its content
    // replaced); false when none is left.
    virtual bool Next(TextBuf& text, PrintArticleInfo& info) = 0;
};

class ArticlePageLayout {
public:
    // pageBreaks: 0 none, 1 after every article, 2 after the last article of a thread.
    // tabColumns: tab stops every so many average character widths.
    ArticlePageLayout(PrintArticleSource& source, PrintSurface& surface, int pageBreaks, int tabColumns);

    // The text area of a page of w × h printer pixels at the resolution given, for
    // margins in hundredths of an inch (left, top, right, bottom).
    static PrintRect BodyFromMargins(int ppiX, int ppiY, int w, int h, const int margins[4]);

    void SetBody(const PrintRect& body) { m_body = body; }
    const PrintRect& Body() const { return m_body; }

    // Starts again from the first article.
    void Begin();
    // Whether another page has content (starts the next article when one is due).
    bool HasPage();
    // Lays out the next page, drawing it when asked.
    void LayoutPage(int page, bool draw);
    // Pages laid out since Begin.
    int PagesDone() const { return m_pagesDone; }
    // Lays out every page without drawing: their number. Begins again afterwards.
    int CountPages();
    // Draws page `page`, laying out the pages before it without drawing when they are
    // not the ones just laid out. False when the document has no such page.
    bool PrintPage(int page);

    // The "Page n" text of a page.
    static std::wstring PageText(int page);

private:
    void StartNextArticle();
    void Advance();
    // One printed line of the pending text; true when that finished it.
    bool PrintPiece(bool draw);
    void SetPending(std::wstring text);
    // How many characters of the text fit into the width, TABs expanded.
    size_t FitChars(std::wstring_view text, int width);
    int TextWidth(std::wstring_view text);
    void DrawTabbed(std::wstring_view text, int x, int y);
    int NextTabStop(int x) const;

    PrintArticleSource& m_source;
    PrintSurface& m_surface;
    const int m_pageBreaks;
    const int m_tabColumns;

    PrintRect m_body;
    TextBuf m_text;
    TextLine m_line;
    PrintArticleInfo m_article;
    bool m_hasFont = false;
    int m_lineHeight = 1;
    int m_tabWidth = 8;
    int m_step = 0;
    int m_y = 0;
    int m_reserve = 0;
    std::wstring m_pending;
    size_t m_cursor = 0;
    // Characters of the pending line not yet printed; -1 when nothing is pending.
    int64_t m_remaining = -1;
    int m_pagesDone = 0;
    std::vector<int> m_widths;
};

// Text of a message locale's local charset as characters.
std::wstring LocaleTextToChars(std::string_view text, uint32_t locale);
// UTF-16 as characters (surrogate pairs joined).
std::wstring Utf16ToChars(std::u16string_view text);
