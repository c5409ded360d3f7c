// The editor's commands on large texts, through the control in a shown window (run it
// under xvfb-run): pasting 10 MB as a quote into an empty text, undoing that paste,
// and a case-insensitive find over 100 MB that hits only at the end. Beside the find,
// the floor: the same folded comparison in a few lines of plain C over one array.
#include "display/edit/BigEdit.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/frame.h>

#include <cstring>
#include <string>

// The toolkit is started once for the program, by the editor benchmarks beside these.
namespace bigeditbench {
bool StartGui();
} // namespace bigeditbench

namespace editcommandsbench {

using bigeditbench::StartGui;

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
}

// Lines of 72 bytes of words, LF-ended as the clipboard gives them.
std::string Lines(size_t total)
{
    static const char words[] = "the quick brown fox jumps over the lazy dog ";
    std::string text;
    text.reserve(total + total / 72 + 1);
    size_t column = 0;
    while (text.size() < total) {
        text += words[(text.size() * 7) % (sizeof words - 1)];
        if (++column == 72) {
            text += '\n';
            column = 0;
        }
    }
    return text;
}

struct Window {
    Window()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 700));
        edit = new BigEdit(frame, wxID_ANY, 0, false, false, false, true, true, true, 72, 8, 0,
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
    wxFrame* frame;
    BigEdit* edit;
};

void BM_PasteAsQuote10MB(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const std::string text = Lines(10u << 20);
    Window w;
    TextBuf buffer;
    w.edit->SetBuffer(&buffer);
    for (auto _ : state) {
        w.edit->InsertClipboardText(0, 0, 0, text, true, false, false);
        state.PauseTiming();
        buffer.Clear();
        w.edit->SetBuffer(&buffer);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PasteAsQuote10MB)->Unit(benchmark::kMillisecond);

void BM_UndoOfThePaste(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const std::string text = Lines(10u << 20);
    Window w;
    TextBuf buffer;
    w.edit->SetBuffer(&buffer);
    for (auto _ : state) {
        state.PauseTiming();
        w.edit->InsertClipboardText(0, 0, 0, text, true, false, false);
        state.ResumeTiming();
        w.edit->UndoEdit();
    }
}
BENCHMARK(BM_UndoOfThePaste)->Unit(benchmark::kMillisecond);

constexpr size_t kFindSize = 100u << 20;
const char kNeedle[] = "Zebra Crossing";

TextBuf& FindText()
{
    static TextBuf* buffer = [] {
        auto* b = new TextBuf;
        std::string text = Lines(kFindSize);
        for (char& c : text)
            if (c == '\n')
                c = '\r';  // one byte per break keeps the size exact
        text += "zebra crossing\r\n";
        b->Load(text);
        return b;
    }();
    return *buffer;
}

void BM_FindOver100MBIgnoringCase(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Window w;
    w.edit->SetBuffer(&FindText());
    for (auto _ : state) {
        if (!w.edit->FindFor(nullptr, true, kNeedle))
            state.SkipWithError("not found");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FindText().GetLength());
}
BENCHMARK(BM_FindOver100MBIgnoringCase)->Unit(benchmark::kMillisecond);

// The floor: a folded byte-by-byte scan with memchr for the first byte's two cases,
// over one contiguous array.
void BM_FindFloorPlainC(benchmark::State& state)
{
    std::string text = Lines(kFindSize);
    text += "zebra crossing\r\n";
    const platform::CodePage& page = platform::CodePage::Active();
    unsigned char fold[256];
    for (int i = 0; i < 256; ++i)
        fold[i] = page.ToLower(static_cast<unsigned char>(i));
    const size_t n = std::strlen(kNeedle);
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = text.data() + text.size() - n;
        const char* hit = nullptr;
        const unsigned char first = fold[static_cast<unsigned char>(kNeedle[0])];
        while (p <= end && !hit) {
            if (fold[static_cast<unsigned char>(*p)] == first) {
                size_t i = 1;
                while (i < n && fold[static_cast<unsigned char>(p[i])] == fold[static_cast<unsigned char>(kNeedle[i])])
                    ++i;
                if (i == n)
                    hit = p;
            }
            ++p;
        }
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FindFloorPlainC)->Unit(benchmark::kMillisecond);

} // namespace editcommandsbench
