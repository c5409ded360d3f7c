// The printed page layout's costs: counting the pages of 1,000 articles of 100 lines
// each (what printing does before the first page), and starting a print at page 500
// (every page before it laid out without drawing). The surface measures a character
// as a fixed width, so the figures are the engine's own.
#include "display/print/PrintLayout.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace printlayoutbench {

class FixedSurface : public PrintSurface {
public:
    void SelectFont(uint32_t, int& lineHeight, int& averageWidth) override
    {
        lineHeight = 100;
        averageWidth = 50;
    }
    void Extents(std::wstring_view run, std::vector<int>& widths) override
    {
        widths.resize(run.size());
        for (size_t i = 0; i < run.size(); ++i)
            widths[i] = int(i + 1) * 50;
    }
    void DrawText(std::wstring_view, int, int) override {}
    void DrawClippedText(std::wstring_view, int, int, const PrintRect&) override {}
};

class ArticlesSource : public PrintArticleSource {
public:
    ArticlesSource(size_t articles, size_t lines)
    {
        std::mt19937 rng(7);
        m_texts.resize(articles);
        for (std::string& text : m_texts)
            for (size_t line = 0; line < lines; ++line) {
                const size_t words = 4 + rng() % 14;
                for (size_t w = 0; w < words; ++w) {
                    text.append(2 + rng() % 8, char('a' + rng() % 26));
                    text += ' ';
                }
                text += "\r\n";
            }
    }
    void Rewind() override { m_next = 0; }
    bool Next(TextBuf& text, PrintArticleInfo& info) override
    {
        if (m_next >= m_texts.size())
            return false;
        text.Load(m_texts[m_next++]);
        info.subject = L"A subject of a benchmark article";
        info.threadEnd = m_next % 5 == 0;
        return true;
    }

private:
    std::vector<std::string> m_texts;
    size_t m_next = 0;
};

// Letter paper at 600 dpi with the default margins.
const PrintRect kBody{450, 450, 4200, 5700};

void CountPages(benchmark::State& state)
{
    FixedSurface surface;
    ArticlesSource source(1000, 100);
    ArticlePageLayout layout(source, surface, 0, 8);
    layout.SetBody(kBody);
    int pages = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pages = layout.CountPages());
    state.counters["pages"] = pages;
}
BENCHMARK(CountPages)->Unit(benchmark::kMillisecond);

void StartAtPage500(benchmark::State& state)
{
    FixedSurface surface;
    ArticlesSource source(1000, 100);
    ArticlePageLayout layout(source, surface, 0, 8);
    layout.SetBody(kBody);
    for (auto _ : state) {
        layout.Begin();
        benchmark::DoNotOptimize(layout.PrintPage(500));
    }
}
BENCHMARK(StartAtPage500)->Unit(benchmark::kMillisecond);

} // namespace printlayoutbench
