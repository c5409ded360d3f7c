// The editor control on large texts, through the control itself in a shown window
// (run it under xvfb-run; it needs a display, and the built PELBO.XRS of build/ for
// its menu): the first paint of a 100 MB text, Ctrl+End and Page Down there, a layout
// from the top of 50 rows of long wrapped lines, a click in a 16,384-character row,
// and typing into a 900-character line with its repaint.
#include "display/edit/BigEdit.h"
#include "ui/Resources.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <memory>
#include <string>

namespace bigeditbench {

bool StartGui()
{
    static const bool started = [] {
        static int argc = 1;
        static char name[] = "bench_display";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv))
            return false;
        Resources::Install();
        Resources::InitFrom({std::string(PELBO_SOURCE_DIR) + "/build"}, "");
        // Paint events are dispatched only inside an active loop.
        static wxGUIEventLoop loop;
        wxEventLoopBase::SetActive(&loop);
        return true;
    }();
    return started;
}

// False (the benchmark skipped) without a display.
bool Ready(benchmark::State& state)
{
    if (StartGui())
        return true;
    state.SkipWithError("no display");
    return false;
}

void Pump()
{
    for (int i = 0; i < 20 && wxTheApp->Pending(); ++i)
        wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

// Sentences of words, CR LF every lineLength bytes.
std::string Text(size_t total, size_t lineLength)
{
    static const char words[] = "the quick brown fox jumps over the lazy dog ";
    std::string text;
    text.reserve(total + total / lineLength * 2 + 2);
    size_t column = 0;
    while (text.size() < total) {
        text += words[(text.size() * 7) % (sizeof words - 1)];
        if (++column == lineLength) {
            text += "\r\n";
            column = 0;
        }
    }
    return text;
}

// A shown window of 100 x 40 characters or so with the control filling it.
struct Window {
    explicit Window(int wrapColumn = 72)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 700));
        edit = new BigEdit(frame, wxID_ANY, 0, false, false, false, true, true, true, wrapColumn, 8, 0,
                           FontSpec("Monospace", 0, 100), kEditorColourIds, ">", nullptr, PRM_Message_ScrollLock);
        frame->Show();
        for (int i = 0; i < 200 && edit->PaintCount() == 0; ++i) {
            Pump();
            edit->Update();
            wxMilliSleep(10);
        }
    }
    ~Window()
    {
        frame->Destroy();
        Pump();
    }
    bool Key(int code, bool ctrl)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetControlDown(ctrl);
        edit->HandleKeyDown(event);
        return !event.GetSkipped();
    }
    wxFrame* frame;
    BigEdit* edit;
};

TextBuf& Big()
{
    static std::unique_ptr<TextBuf> buffer = [] {
        auto b = std::make_unique<TextBuf>();
        b->Load(Text(100u << 20, 300));
        return b;
    }();
    return *buffer;
}

void BM_FirstPaintOf100MB(benchmark::State& state)
{
    if (!Ready(state))
        return;
    TextBuf& big = Big();
    Window w;
    const int before = w.edit->PaintCount();
    for (auto _ : state) {
        w.edit->SetBuffer(&big);
        w.edit->Update();
        state.PauseTiming();
        w.edit->SetBuffer(nullptr);
        w.edit->Update();
        state.ResumeTiming();
    }
    // One paint for the text and one for the empty control each round.
    state.counters["paints"] = benchmark::Counter(w.edit->PaintCount() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstPaintOf100MB)->Unit(benchmark::kMillisecond);

void BM_CtrlEndIn100MB(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Window w;
    w.edit->SetBuffer(&Big());
    for (auto _ : state) {
        w.Key(WXK_END, true);
        state.PauseTiming();
        w.edit->GoToPosition(0);
        w.edit->Update();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CtrlEndIn100MB)->Unit(benchmark::kMillisecond);

void BM_PageDownIn100MB(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Window w;
    w.edit->SetBuffer(&Big());
    w.edit->GoToPosition(Big().GetLength() / 2);
    w.edit->Update();
    for (auto _ : state)
        w.Key(WXK_PAGEDOWN, false);
}
BENCHMARK(BM_PageDownIn100MB)->Unit(benchmark::kMillisecond);

// The layout alone, measured on a memory context with the control's font.
void BM_LayoutFromTopOf50WrappedRows(benchmark::State& state)
{
    if (!Ready(state))
        return;
    TextBuf buffer;
    buffer.Load(Text(200 * 1000, 1000));
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    wxFont font;
    FontSpec("Monospace", 0, 100).CreateFont(font);
    dc.SetFont(font);
    DcEditMeasure measure(dc);
    EditLayout lay(&measure);
    lay.options.wrapColumn = 72;
    lay.buffer = &buffer;
    const int average = dc.GetCharWidth(), height = dc.GetCharHeight();
    lay.SetMetrics(height, average, 0, 4);
    lay.SetClientSize(100 * average, 50 * height);
    for (auto _ : state) {
        lay.topPos = 0;
        lay.LayoutFromTop();
    }
    state.counters["rows"] = lay.rows.Count();
}
BENCHMARK(BM_LayoutFromTopOf50WrappedRows)->Unit(benchmark::kMillisecond);

void BM_ClickInALongOneWordRow(benchmark::State& state)
{
    if (!Ready(state))
        return;
    TextBuf buffer;
    buffer.Load(std::string(16384, 'x') + "\r\nnext\r\n");
    Window w(0);
    w.edit->SetBuffer(&buffer);
    w.edit->Update();
    EditLayout& lay = w.edit->Model();
    if (lay.rows.RowLength(lay.topRow) != 16384) {
        state.SkipWithError("the row was not laid out");
        return;
    }
    int x = 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lay.PositionAtPoint(wxPoint(x, 2), false));
        x = x % 800 + 37;
    }
}
BENCHMARK(BM_ClickInALongOneWordRow)->Unit(benchmark::kMicrosecond);

void BM_TypingIntoA900CharacterLine(benchmark::State& state)
{
    if (!Ready(state))
        return;
    TextBuf buffer;
    buffer.Load(Text(900, 900) + "second line\r\n");
    Window w(0);
    w.edit->SetBuffer(&buffer);
    w.edit->SelectRange(450, 450);
    w.edit->Update();
    int typed = 0;
    for (auto _ : state) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = 'a' + typed % 26;
        event.m_uniChar = static_cast<wxChar>(event.m_keyCode);
        w.edit->HandleChar(event);
        if (++typed % 500 == 0) {
            state.PauseTiming();
            buffer.Load(Text(900, 900) + "second line\r\n");
            w.edit->SetBuffer(&buffer);
            w.edit->SelectRange(450, 450);
            w.edit->Update();
            state.ResumeTiming();
        }
    }
    state.counters["layouts"] = w.edit->LayoutCount();
}
BENCHMARK(BM_TypingIntoA900CharacterLine)->Unit(benchmark::kMicrosecond);

// The floors of the two above: the toolkit's own cost of measuring a row's characters
// once (and, for typing, of drawing the row once) on the same window, with nothing of
// the control around it.
void BM_FloorExtentsOf16384(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Window w(0);
    wxClientDC dc(w.edit);
    wxFont font;
    FontSpec("Monospace", 0, 100).CreateFont(font);
    dc.SetFont(font);
    const wxString row(wxT('x'), 16384);
    wxArrayInt widths;
    for (auto _ : state) {
        dc.GetPartialTextExtents(row, widths);
        benchmark::DoNotOptimize(widths.size());
    }
}
BENCHMARK(BM_FloorExtentsOf16384)->Unit(benchmark::kMicrosecond);

void BM_FloorMeasureAndDraw900(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Window w(0);
    wxFont font;
    FontSpec("Monospace", 0, 100).CreateFont(font);
    const wxString row = wxString::FromAscii(Text(900, 1000).c_str());
    wxArrayInt widths;
    for (auto _ : state) {
        wxClientDC dc(w.edit);
        dc.SetFont(font);
        dc.GetPartialTextExtents(row, widths);
        dc.DrawText(row, 4, 0);
        w.edit->Update();
    }
}
BENCHMARK(BM_FloorMeasureAndDraw900)->Unit(benchmark::kMicrosecond);

} // namespace bigeditbench
