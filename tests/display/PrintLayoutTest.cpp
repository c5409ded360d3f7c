// The printed page layout over a surface that measures every character as 10 units
// (an ideograph as 20) with lines 100 units high, so that every position on a page is
// known in advance.
#include "display/print/PrintLayout.h"
#include "display/text/DirectiveLines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct PrintLayoutStroke {
    int page = 0;
    int x = 0;
    int y = 0;
    std::wstring text;
    bool clipped = false;
    PrintRect clip;
    bool operator==(const PrintLayoutStroke& o) const
    {
        return x == o.x && y == o.y && text == o.text && clipped == o.clipped && clip == o.clip;
    }
};

class PrintLayoutSurface : public PrintSurface {
public:
    static int CharWidth(wchar_t c) { return c >= 0x2E80 ? 20 : 10; }
    void SelectFont(uint32_t locale, int& lineHeight, int& averageWidth) override
    {
        fonts.push_back(locale);
        lineHeight = 100;
        averageWidth = 10;
    }
    void Extents(std::wstring_view run, std::vector<int>& widths) override
    {
        widths.clear();
        int x = 0;
        for (wchar_t c : run)
            widths.push_back(x += CharWidth(c));
    }
    void DrawText(std::wstring_view run, int x, int y) override
    {
        strokes.push_back({page, x, y, std::wstring(run), false, {}});
    }
    void DrawClippedText(std::wstring_view run, int x, int y, const PrintRect& clip) override
    {
        strokes.push_back({page, x, y, std::wstring(run), true, clip});
    }
    // The strokes of one page that are body lines (below the page header).
    std::vector<PrintLayoutStroke> Lines(int onPage, int bodyTop) const
    {
        std::vector<PrintLayoutStroke> out;
        for (const auto& s : strokes)
            if (s.page == onPage && s.y > bodyTop)
                out.push_back(s);
        return out;
    }

    int page = 0;
    std::vector<PrintLayoutStroke> strokes;
    std::vector<uint32_t> fonts;
};

struct PrintLayoutArticle {
    std::wstring subject;
    std::string text;
    bool threadEnd = false;
};

class PrintLayoutSource : public PrintArticleSource {
public:
    explicit PrintLayoutSource(std::vector<PrintLayoutArticle> articles) : m_articles(std::move(articles)) {}
    void Rewind() override { m_next = 0; }
    bool Next(TextBuf& text, PrintArticleInfo& info) override
    {
        if (m_next >= m_articles.size())
            return false;
        const PrintLayoutArticle& a = m_articles[m_next++];
        text.Load(a.text);
        info.subject = a.subject;
        info.threadEnd = a.threadEnd;
        info.locale = 0;
        return true;
    }

private:
    std::vector<PrintLayoutArticle> m_articles;
    size_t m_next = 0;
};

// A run over the articles: every page laid out with drawing.
struct PrintLayoutRun {
    PrintLayoutRun(std::vector<PrintLayoutArticle> articles, PrintRect body, int pageBreaks = 0)
        : source(std::move(articles)), layout(source, surface, pageBreaks, 8)
    {
        layout.SetBody(body);
        layout.Begin();
    }
    int PrintAll()
    {
        int pages = 0;
        while (layout.HasPage()) {
            surface.page = ++pages;
            layout.LayoutPage(pages, true);
        }
        return pages;
    }
    PrintLayoutSurface surface;
    PrintLayoutSource source;
    ArticlePageLayout layout;
};

const PrintRect kPrintLayoutBody{450, 450, 1000, 2000};

std::wstring JoinedText(const std::vector<PrintLayoutStroke>& lines)
{
    std::wstring all;
    for (const auto& s : lines)
        all += s.text;
    return all;
}

TEST(PrintLayoutTest, DefaultMarginsAt600DpiStartTheBodyAt450)
{
    const int margins[4] = {75, 75, 75, 75};
    // A letter page at 600 dpi: 8.5 × 11 inches.
    const PrintRect body = ArticlePageLayout::BodyFromMargins(600, 600, 5100, 6600, margins);
    EXPECT_EQ(body, (PrintRect{450, 450, 4200, 5700}));
    // Margins wider than the page leave an empty body, never a negative one.
    const int wide[4] = {500, 500, 500, 500};
    EXPECT_EQ(ArticlePageLayout::BodyFromMargins(600, 600, 5100, 6600, wide), (PrintRect{3000, 3000, 0, 600}));
}

TEST(PrintLayoutTest, PageHeaderRuleAndArticleLinesArePlaced)
{
    PrintLayoutRun run({{L"First subject", "Hello\r\n", false}}, kPrintLayoutBody);
    ASSERT_EQ(run.PrintAll(), 1);
    const auto& s = run.surface.strokes;
    ASSERT_EQ(s.size(), 4u);
    // "Page 1" ends on the body's right edge; the subject is clipped one page-number
    // width before it, one line high.
    EXPECT_EQ(s[0], (PrintLayoutStroke{1, 1450 - 60, 450, L"Page 1", false, {}}));
    EXPECT_EQ(s[1], (PrintLayoutStroke{1, 450, 450, L"First subject", true, {450, 450, 1000 - 120, 100}}));
    // Two empty line heights, then the rule and the text.
    EXPECT_EQ(s[2], (PrintLayoutStroke{1, 450, 750, L"========", false, {}}));
    EXPECT_EQ(s[3], (PrintLayoutStroke{1, 450, 850, L"Hello", false, {}}));
}

TEST(PrintLayoutTest, ThreeEmptyLinesSeparateArticlesButNotAtAPageTop)
{
    // Between two articles: the empty line that ends the first, then two blank lines.
    PrintLayoutRun together({{L"A", "a\r\n"}, {L"B", "b\r\n"}}, kPrintLayoutBody);
    together.PrintAll();
    const auto lines = together.surface.Lines(1, 450);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].text, L"a");
    EXPECT_EQ(lines[2].text, L"========");
    EXPECT_EQ(lines[2].y - lines[1].y, 4 * 100);

    // The first article fills page 1 exactly: the second's rule is the first line of
    // page 2, without the blank lines; the header names the second article.
    PrintLayoutRun split({{L"A", "1\r\n2\r\n3\r\n4\r\n"}, {L"B", "b\r\n"}}, {450, 450, 1000, 1000});
    ASSERT_EQ(split.PrintAll(), 2);
    const auto second = split.surface.Lines(2, 450);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0].text, L"========");
    EXPECT_EQ(second[0].y, 450 + 300);
    EXPECT_EQ(split.surface.strokes[split.surface.strokes.size() - 3].text, L"B");
}

TEST(PrintLayoutTest, LinesWrapAtBlanksAndCutWordsWiderThanTheBody)
{
    struct Case {
        const char* line;
        std::vector<std::wstring> printed;
    };
    const Case cases[] = {
        // At the last blank that fits; the continuation starts without blanks.
        {"aaaa bbbb cccc", {L"aaaa bbbb", L"cccc"}},
        {"aaaa      bbbbbbbbb", {L"aaaa", L"bbbbbbbbb"}},
        // Trailing blanks never print or wrap.
        {"aaaa bbbb c          ", {L"aaaa bbbb", L"c"}},
        // A word wider than the body is cut at the last character that fits.
        {"abcdefghijklmno", {L"abcdefghij", L"klmno"}},
        // Indentation before a word too wide for the line keeps the word.
        {"  abcdefghijklmno", {L"  abcdefgh", L"ijklmno"}},
        // TABs count to the next stop (8 average widths).
        {"ab\tcd\tef", {L"ab\tcd", L"ef"}},
        // Ideographs are twice as wide: five fit.
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         {L"\x65e5\x672c\x8a9e\x65e5\x672c", L"\x8a9e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PrintLayoutRun run({{L"S", std::string(c.line) + "\r\n"}}, {450, 450, 100, 2000});
        run.PrintAll();
        const auto lines = run.surface.Lines(1, 450);
        std::vector<std::wstring> printed;
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i].x == 450)
                printed.push_back(lines[i].text);
        // A TAB-split line draws each run on its own; join them back by their row.
        if (std::string(c.line).find('\t') != std::string::npos) {
            printed.clear();
            int row = -1;
            for (size_t i = 1; i < lines.size(); ++i) {
                if (lines[i].y != row)
                    printed.emplace_back();
                else
                    printed.back() += L"\t";
                printed.back() += lines[i].text;
                row = lines[i].y;
            }
            EXPECT_EQ(lines[2].x, 450 + 80);
        }
        EXPECT_EQ(printed, c.printed);
    }
}

TEST(PrintLayoutTest, NotOneCharacterFittingDropsTheRestOfTheLine)
{
    PrintLayoutRun run({{L"S", "\xe6\x97\xa5\xe6\x9c\xac\r\nab\r\n"}}, {450, 450, 15, 2000});
    run.PrintAll();
    const auto lines = run.surface.Lines(1, 450);
    // The rule prints one character a line; the ideographs (20 wide) leave an empty
    // line; "ab" prints one letter per line.
    ASSERT_EQ(lines.size(), 8u + 2u);
    EXPECT_EQ(lines[7].text, L"=");
    EXPECT_EQ(lines[8].text, L"a");
    EXPECT_EQ(lines[9].text, L"b");
    EXPECT_EQ(lines[8].y - lines[7].y, 200);
}

TEST(PrintLayoutTest, PageBreaksFollowArticlesOrThreadEnds)
{
    const std::vector<PrintLayoutArticle> articles = {
        {L"A", "a\r\n", false}, {L"B", "b\r\n", true}, {L"C", "c\r\n", false}};
    struct Case {
        int pageBreaks;
        std::vector<int> rulePages;
    };
    for (const Case& c : {Case{0, {1, 1, 1}}, Case{1, {1, 2, 3}}, Case{2, {1, 1, 2}}}) {
        SCOPED_TRACE(c.pageBreaks);
        PrintLayoutRun run(articles, kPrintLayoutBody, c.pageBreaks);
        run.PrintAll();
        std::vector<int> rulePages;
        for (const auto& s : run.surface.strokes)
            if (s.text == L"========") {
                rulePages.push_back(s.page);
                // A forced page starts with the rule at the top.
                if (rulePages.size() > 1 && s.page != rulePages[rulePages.size() - 2]) {
                    EXPECT_EQ(s.y, 450 + 300);
                }
            }
        EXPECT_EQ(rulePages, c.rulePages);
        EXPECT_EQ(run.layout.CountPages(), c.rulePages.back());
    }
}

TEST(PrintLayoutTest, APageLaidOutAfterSkippedPagesMatchesAFullRun)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "line " + std::to_string(i) + " of the first article\r\n";
    const std::vector<PrintLayoutArticle> articles = {{L"One", text}, {L"Two", "two\r\n"}, {L"Three", text}};
    const PrintRect body{450, 450, 1500, 1500};
    PrintLayoutRun full(articles, body);
    const int pages = full.PrintAll();
    ASSERT_GE(pages, 5);

    PrintLayoutRun skipping(articles, body);
    EXPECT_EQ(skipping.layout.CountPages(), pages);
    for (int page : {3, 5, 2}) {
        SCOPED_TRACE(page);
        skipping.surface.strokes.clear();
        skipping.surface.page = page;
        ASSERT_TRUE(skipping.layout.PrintPage(page));
        std::vector<PrintLayoutStroke> expected;
        for (const auto& s : full.surface.strokes)
            if (s.page == page)
                expected.push_back(s);
        EXPECT_EQ(skipping.surface.strokes, expected);
    }
    EXPECT_FALSE(skipping.layout.PrintPage(pages + 1));
}

TEST(PrintLayoutTest, DirectiveLinesPrintAsAPlaceholder)
{
    std::ostringstream text;
    text << "before\r\n";
    WriteSectionTitleLine(text, "part.bin");
    text << "after\r\n";
    PrintLayoutRun run({{L"S", text.str()}}, kPrintLayoutBody);
    run.PrintAll();
    const auto lines = run.surface.Lines(1, 450);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].text, L"[data goes here]");
    EXPECT_EQ(lines[3].text, L"after");
}

TEST(PrintLayoutTest, ABodyUnderThreeLinesPrintsNothing)
{
    PrintLayoutRun run({{L"S", "text\r\n"}}, {450, 450, 1000, 299});
    EXPECT_EQ(run.layout.CountPages(), 0);
    EXPECT_EQ(run.PrintAll(), 0);
    EXPECT_TRUE(run.surface.strokes.empty());
    // No articles: no pages either.
    PrintLayoutRun none({}, kPrintLayoutBody);
    EXPECT_EQ(none.layout.CountPages(), 0);
}

TEST(PrintLayoutTest, AVeryLongLinePrintsEveryCharacter)
{
    // Longer than the text's line records (16,384 bytes), which cut it inside
    // characters: every character comes out, in order, in any script.
    struct Case {
        const char* name;
        std::string word;
    };
    for (const Case& c : {Case{"latin", "x"}, Case{"words", "word "}, Case{"cyrillic", "\xd0\x96\xd0\xb8\xd0\xb2 "},
                          Case{"ideographs", "\xe6\x97\xa5\xe6\x9c\xac"}}) {
        SCOPED_TRACE(c.name);
        std::string line;
        while (line.size() < 40000)
            line += c.word;
        PrintLayoutRun run({{L"S", line + "\r\nend\r\n"}}, {450, 450, 1000, 100000});
        run.PrintAll();
        auto lines = run.surface.Lines(1, 450);
        ASSERT_GT(lines.size(), 3u);
        EXPECT_EQ(lines.back().text, L"end");
        lines.erase(lines.begin());
        lines.pop_back();
        std::wstring expected = LocaleTextToChars(line, 0);
        std::erase(expected, L' ');
        std::wstring printed = JoinedText(lines);
        std::erase(printed, L' ');
        EXPECT_EQ(printed, expected);
        for (const auto& s : lines) {
            int width = 0;
            for (wchar_t ch : s.text)
                width += PrintLayoutSurface::CharWidth(ch);
            EXPECT_LE(width, 1000);
        }
    }
}

} // namespace
