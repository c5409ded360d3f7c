/*
 * Breaks articles into printed pages with a step machine that keeps its place from one page to the
 * next. LayoutPage alternates PrintPiece, which prints one line of the pending text, with Advance,
 * which supplies the next text or moves to the next step. The step, the current line and the
 * unprinted rest live in members, so pages must be laid out in order. Counting and skipping pages
 * run the same code with drawing off. Widths depend on the font selected last, so an article's
 * font is selected before its text is measured.
 */
#include "display/print/PrintLayout.h"

#include "content/FontMgr.h"
#include "content/MimeMapRef.h"
#include "display/text/DirectiveLines.h"

#include <algorithm>

namespace printlayout {

// The layout steps: start an article, two blank lines, the rule, the article's lines,
// and the end of the document.
enum Step { kStart = 0, kBlank1 = 1, kBlank2 = 2, kRule = 3, kLines = 4, kDone = 5 };

constexpr wchar_t kRuleText[] = L"========";
constexpr wchar_t kDirectiveText[] = L"[data goes here]";
// Widths are asked for in runs of at most this many characters, so that a very long
// line costs no more than the part of it that fits.
constexpr size_t kMeasureChunk = 256;

bool IsBlankChar(wchar_t c) { return c == L' ' || c == L'\t'; }

} // namespace printlayout

std::wstring Utf16ToChars(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, so wchar_t
            // must be wide enough for that. A surrogate without its partner is kept as it is.
            out.push_back(wchar_t(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00)));
            ++i;
        } else {
            out.push_back(wchar_t(c));
        }
    }
    return out;
}

std::wstring LocaleTextToChars(std::string_view text, uint32_t locale)
{
    return Utf16ToChars(LocaleTextToWide(text, locale));
}

ArticlePageLayout::ArticlePageLayout(PrintArticleSource& source, PrintSurface& surface, int pageBreaks,
                                     int tabColumns)
    : m_source(source), m_surface(surface), m_pageBreaks(pageBreaks), m_tabColumns(std::max(1, tabColumns))
{
    Begin();
}

// At 300 ppi a margin of 75 is 225 pixels, so a width of 2400 with that margin on both sides
// leaves 1950. Margins larger than the page give 0, not a negative size.
PrintRect ArticlePageLayout::BodyFromMargins(int ppiX, int ppiY, int w, int h, const int margins[4])
{
    PrintRect body;
    body.x = MulDiv(margins[0], ppiX, 100);
    body.y = MulDiv(margins[1], ppiY, 100);
    body.width = std::max(0, w - MulDiv(margins[2], ppiX, 100) - body.x);
    body.height = std::max(0, h - MulDiv(margins[3], ppiY, 100) - body.y);
    return body;
}

std::wstring ArticlePageLayout::PageText(int page) { return L"Page " + std::to_wstring(page); }

void ArticlePageLayout::Begin()
{
    m_source.Rewind();
    m_y = 0;
    m_remaining = -1;
    m_pending.clear();
    m_cursor = 0;
    m_step = printlayout::kStart;
    m_reserve = 0;
    m_pagesDone = 0;
    m_line = TextLine{TextPos::Invalid, 0};
}

// Fetching the article before the page is laid out gives LayoutPage the subject and font for the
// header. A second call in a row changes nothing, as the step has left kStart.
bool ArticlePageLayout::HasPage()
{
    if (m_step == printlayout::kStart)
        StartNextArticle();
    return m_step != printlayout::kDone;
}

void ArticlePageLayout::StartNextArticle()
{
    if (!m_source.Next(m_text, m_article)) {
        m_step = printlayout::kDone;
        return;
    }
    int average = 1;
    m_surface.SelectFont(m_article.locale, m_lineHeight, average);
    m_hasFont = true;
    m_lineHeight = std::max(1, m_lineHeight);
    // At least 1, because NextTabStop divides by it.
    m_tabWidth = std::max(1, m_tabColumns * std::max(1, average));
    m_step = m_body.height < 3 * m_lineHeight ? printlayout::kDone : printlayout::kBlank1;
    m_line = m_text.LineAt(0);
}

void ArticlePageLayout::LayoutPage(int page, bool draw)
{
    m_y = 0;
    if (draw && m_hasFont) {
        int average = 1;
        m_surface.SelectFont(m_article.locale, m_lineHeight, average);
        m_lineHeight = std::max(1, m_lineHeight);
        const std::wstring number = PageText(page);
        const int numberWidth = TextWidth(number);
        m_surface.DrawText(number, m_body.Right() - numberWidth, m_body.y);
        // The subject stops one number width short of the number: in a body 800 wide with a number
        // of 60, the clip is 680 wide and the number starts at 740.
        PrintRect clip{m_body.x, m_body.y, std::max(0, m_body.Right() - 2 * numberWidth - m_body.x), m_lineHeight};
        m_surface.DrawClippedText(m_article.subject, m_body.x, m_body.y, clip);
    }
    // Once text has been pending, m_reserve holds back one line height: with a body of 1000 and
    // lines of 20, text starts at 60 and the last line goes at 960, since 980 fails the test.
    m_y = 3 * m_lineHeight;
    while (m_step != printlayout::kDone && m_y < m_body.height - m_reserve)
        if (PrintPiece(draw))
            Advance();
    ++m_pagesDone;
}

void ArticlePageLayout::Advance()
{
    using namespace printlayout;
    switch (m_step) {
    case kStart:
        StartNextArticle();
        break;
    case kBlank1:
    case kBlank2:
        // Blank lines between articles, none at the top of a page.
        if (m_y > 3 * m_lineHeight)
            m_y += m_lineHeight;
        ++m_step;
        break;
    case kRule:
        SetPending(kRuleText);
        m_step = kLines;
        break;
    case kLines: {
        if (m_line.start == TextPos::PastEnd) {
            // Moving m_y to the body height ends the page; the following article is then started
            // by HasPage.
            if (m_pageBreaks == 1 || (m_pageBreaks == 2 && m_article.threadEnd))
                m_y = m_body.height;
            m_step = kStart;
            break;
        }
        // A line longer than one record of the text arrives as several records, each
        // following on the one before: they are joined, so every byte is printed and
        // no character is split between two records.
        const char* bytes = m_text.LineText(m_line);
        if (IsDirectiveLineStart(bytes, m_line.length)) {
            SetPending(kDirectiveText);
            m_line = m_text.NextLine(m_line);
            break;
        }
        // Copied, because LineText may return the buffer's scratch area, which the next LineText
        // call in the loop can overwrite.
        std::string line(bytes, size_t(std::max(0, m_line.length)));
        TextLine next = m_text.NextLine(m_line);
        // A continuing record starts exactly where this one ends: after {0, 5}, a next start of 5
        // is joined, while 7 means that a CR LF lies between.
        while (m_line.start.IsValid() && next.start.IsValid() && next.start == m_line.start + m_line.length &&
               m_line.length > 0) {
            m_line = next;
            line.append(m_text.LineText(m_line), size_t(std::max(0, m_line.length)));
            next = m_text.NextLine(m_line);
        }
        m_line = next;
        SetPending(LocaleTextToChars(line, m_article.locale));
        break;
    }
    default:
        m_y = m_body.height;
        break;
    }
}

// Empty text leaves m_remaining at 0, not -1, so PrintPiece still gives it one blank line.
void ArticlePageLayout::SetPending(std::wstring text)
{
    m_pending = std::move(text);
    m_cursor = 0;
    m_remaining = int64_t(m_pending.size());
    m_reserve = m_lineHeight;
}

bool ArticlePageLayout::PrintPiece(bool draw)
{
    using printlayout::IsBlankChar;
    if (m_remaining < 0)
        return true;
    if (m_remaining == 0) {
        m_remaining = -1;
        m_y += m_lineHeight;
        return true;
    }
    const std::wstring_view rest(m_pending.data() + m_cursor, size_t(m_remaining));
    // Trailing blanks and TABs never print.
    size_t end = rest.size();
    while (end > 0 && IsBlankChar(rest[end - 1]))
        --end;
    size_t take = 0;
    if (end > 0) {
        // With "alpha beta gamma" and 8 characters fitting, the search goes back to k = 5 and
        // prints "alpha"; with 10 fitting, rest[10] is already a blank and "alpha beta" is kept.
        const size_t fit = FitChars(rest.substr(0, end), m_body.width);
        if (fit == end) {
            take = end;
        } else {
            // The last word end that fits; a line whose first word alone is too wide
            // (blanks before it or not) is cut at the last character that fits.
            for (size_t k = fit; k > 0; --k)
                if (k < end && IsBlankChar(rest[k]) && !IsBlankChar(rest[k - 1])) {
                    take = k;
                    break;
                }
            if (take == 0)
                take = fit;
        }
    }
    if (draw && take > 0)
        DrawTabbed(rest.substr(0, take), m_body.x, m_body.y + m_y);
    if (take > 0) {
        // The blanks at the break are used up with the piece, so the next one starts with a word.
        // After the last piece this also takes the trailing blanks and brings m_remaining to 0.
        size_t next = take;
        while (next < rest.size() && IsBlankChar(rest[next]))
            ++next;
        m_cursor += next;
        m_remaining -= int64_t(next);
    } else {
        // Not even one character fits: the rest of the line is dropped.
        m_remaining = 0;
    }
    m_y += m_lineHeight;
    if (m_remaining == 0)
        m_remaining = -1;
    return m_remaining < 0;
}

// With a tab width of 80, x = 0 and x = 79 give 80, and x = 80 gives 160.
int ArticlePageLayout::NextTabStop(int x) const { return (x / m_tabWidth + 1) * m_tabWidth; }

// Positions count from the start of the piece, as in DrawTabbed, so measured and drawn tab stops
// agree. A TAB whose stop lies beyond the width does not fit.
size_t ArticlePageLayout::FitChars(std::wstring_view text, int width)
{
    int x = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L'\t') {
            const int stop = NextTabStop(x);
            if (stop > width)
                return i;
            x = stop;
            ++i;
            continue;
        }
        const size_t tab = text.find(L'\t', i);
        const size_t runEnd = tab == std::wstring_view::npos ? text.size() : tab;
        const size_t count = std::min(runEnd - i, printlayout::kMeasureChunk);
        m_surface.Extents(text.substr(i, count), m_widths);
        // The widths are ends measured from the start of the run: with x = 0, a width of 100 and
        // ends 40, 80, 120, two characters fit.
        for (size_t k = 0; k < count && k < m_widths.size(); ++k)
            if (x + m_widths[k] > width)
                return i + k;
        x += m_widths.empty() ? 0 : m_widths.back();
        i += count;
    }
    return text.size();
}

int ArticlePageLayout::TextWidth(std::wstring_view text)
{
    int x = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L'\t') {
            x = NextTabStop(x);
            ++i;
            continue;
        }
        const size_t tab = text.find(L'\t', i);
        const size_t runEnd = tab == std::wstring_view::npos ? text.size() : tab;
        m_surface.Extents(text.substr(i, runEnd - i), m_widths);
        x += m_widths.empty() ? 0 : m_widths.back();
        i = runEnd;
    }
    return x;
}

void ArticlePageLayout::DrawTabbed(std::wstring_view text, int x, int y)
{
    int at = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L'\t') {
            at = NextTabStop(at);
            ++i;
            continue;
        }
        const size_t tab = text.find(L'\t', i);
        const size_t runEnd = tab == std::wstring_view::npos ? text.size() : tab;
        const std::wstring_view run = text.substr(i, runEnd - i);
        m_surface.DrawText(run, x + at, y);
        m_surface.Extents(run, m_widths);
        at += m_widths.empty() ? 0 : m_widths.back();
        i = runEnd;
    }
}

// Uses the same state as printing, so a PrintPage after it has to lay out the earlier pages again.
int ArticlePageLayout::CountPages()
{
    Begin();
    int pages = 0;
    while (HasPage())
        LayoutPage(++pages, false);
    Begin();
    return pages;
}

bool ArticlePageLayout::PrintPage(int page)
{
    if (page < 1)
        return false;
    // The pages before it, laid out without drawing, so that the page shows what it
    // shows in a whole run; a page asked for again starts the run over.
    if (page <= m_pagesDone)
        Begin();
    // After page 5, page 6 is drawn at once; a request for page 3 begins again, lays out 1 and 2
    // and then draws 3.
    while (m_pagesDone < page - 1) {
        if (!HasPage())
            return false;
        LayoutPage(m_pagesDone + 1, false);
    }
    if (!HasPage())
        return false;
    LayoutPage(page, true);
    return true;
}
